/*
 * Shows the way from the root to the current folder, then its subfolders, as indented rows, and
 * moves through the tree as rows are opened. SetDirectory rebuilds the rows from a normalized
 * path, passes the folder to the linked file list and then emits DirectoryChanged. Double-click
 * and Enter both reach it through OpenItem, which takes the path stored with the row, not the
 * row's text.
 */
#include "ui/DirectoryListBox.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>

#include "ui/Controls.h"
#include "ui/FileListBox.h"

namespace {

constexpr int LevelRole = Qt::UserRole;
constexpr int PathRole = Qt::UserRole + 1;
constexpr int IndentPerLevel = 8;

// Rows of 16 pixels, each indented by its level in the folder tree.
class TFolderDelegate final : public TRowHeightDelegate {
public:
    explicit TFolderDelegate(QObject* Parent) : TRowHeightDelegate(16, Parent) {}
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        QStyleOptionViewItem option(Option);
        // Just the left edge moves, so the row still ends at the list's right side; level 3 starts
        // 24 pixels in.
        option.rect.adjust(Index.data(LevelRole).toInt() * IndentPerLevel, 0, 0, 0);
        TRowHeightDelegate::paint(Painter, option, Index);
    }
};

// Small yellow folders: open for the current folder and its ancestors, closed for subfolders.
QIcon FolderPicture(bool Open) {
    // The same size as the constructor's setIconSize, so the picture is drawn without scaling.
    QPixmap picture(15, 12);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    const QColor edge(128, 96, 0), back(255, 216, 96), front(255, 240, 160);
    p.setPen(edge);
    p.setBrush(back);
    p.drawPolygon(QPolygon({{0, 1}, {5, 1}, {6, 2}, {12, 2}, {12, 11}, {0, 11}}));
    if (Open) {
        p.setBrush(front);
        p.drawPolygon(QPolygon({{3, 5}, {14, 5}, {11, 11}, {0, 11}}));
    } else {
        p.setPen(front);
        p.drawLine(1, 4, 11, 4);
    }
    p.end();
    QIcon icon(picture);
    icon.addPixmap(picture, QIcon::Selected);  // not tinted by the selection
    return icon;
}

bool IsFolder(const std::string& Path) {
    struct stat st;
    return stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string CurrentFolder() {
    std::vector<char> buffer(4096);
    // ERANGE means the path did not fit, so the buffer doubles from 4096 bytes and the call is
    // repeated. Another error, such as a current folder that was deleted, or a buffer already
    // above 1 MiB, falls back to the root.
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() > (1u << 20)) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// Visible subfolders (links to folders included), sorted by name without regard to case.
std::vector<std::string> ReadSubfolders(const std::string& Folder) {
    std::vector<std::string> names;
    const tagscope::FolderHandle dir(opendir(Folder.c_str()));
    // A folder that cannot be opened looks the same as one without subfolders.
    if (!dir) return names;
    const int fd = dirfd(dir.get());
    while (const dirent* e = readdir(dir.get())) {
        if (e->d_name[0] == '.') continue;
        // The entry type spares a stat for plain folders. Links, and entries whose file system
        // reports no type, need one; flag 0 makes fstatat follow the link, so a broken link is
        // left out.
        if (e->d_type != DT_DIR) {
            if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
            struct stat st;
            if (fstatat(fd, e->d_name, &st, 0) != 0 || !S_ISDIR(st.st_mode)) continue;
        }
        names.emplace_back(e->d_name);
    }
    std::sort(names.begin(), names.end(), NameLess);
    return names;
}

// Empty parts are dropped, so doubled and trailing slashes do not matter: "//usr/lib/" gives "usr"
// and "lib", and "/" gives nothing.
std::vector<std::string> Components(const std::string& Path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < Path.size()) {
        std::size_t end = Path.find('/', start);
        if (end == std::string::npos) end = Path.size();
        if (end > start) parts.push_back(Path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

// Works on the text alone and does not resolve links: "/usr/./lib/../share" becomes "/usr/share".
// A ".." at the root is ignored, and an empty or relative path counts from the process's current
// folder. The result starts with "/" and ends with one just for the root itself.
std::string NormalFolderPath(const std::string& Folder) {
    const std::string absolute =
        !Folder.empty() && Folder.front() == '/' ? Folder : CurrentFolder() + "/" + Folder;
    std::vector<std::string> kept;
    for (auto& part : Components(absolute)) {
        if (part == ".") continue;
        if (part == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(std::move(part));
    }
    std::string path;
    for (const auto& part : kept) path += "/" + part;
    return path.empty() ? "/" : path;
}

TDirectoryListBox::TDirectoryListBox(QWidget* Parent) : QListWidget(Parent) {
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new TFolderDelegate(this));
    setIconSize(QSize(15, 12));
    // Opening on double-click only: itemActivated fires on one click under some styles.
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* Item) { OpenItem(row(Item)); });
}

bool TDirectoryListBox::SetDirectory(const std::string& Folder) {
    const std::string folder = NormalFolderPath(Folder);
    // Checked before anything changes: on failure the rows, FDirectory and the file list stay as
    // they were, which OpenItem relies on.
    if (!IsFolder(folder)) return false;
    FDirectory = folder;

    clear();
    // Made on the first call and then shared by the rows; a QPixmap needs the application object,
    // so these cannot be globals built at program start.
    static const QIcon open = FolderPicture(true), closed = FolderPicture(false);
    const auto add = [this](const QIcon& Icon, const QString& Text, int Level,
                            const std::string& Path) {
        auto* item = new QListWidgetItem(Icon, Text, this);
        item->setData(LevelRole, Level);
        // The path is kept as bytes because the shown text may have "?" in place of some
        // characters and could not be opened.
        item->setData(PathRole, QByteArray(Path.data(), static_cast<qsizetype>(Path.size())));
    };
    add(open, QStringLiteral("/"), 0, "/");
    std::string path;
    int level = 0;
    for (const auto& part : Components(folder)) {
        path += "/" + part;
        add(open, DisplayName(part), ++level, path);
    }
    // Taken before the subfolders are added, while the last row is still the current folder. For
    // "/usr/share" the rows "/", "usr" and "share" have levels 0 to 2, so this is row 2 and the
    // subfolders get level 3.
    const int currentRow = count() - 1;
    const std::string prefix = folder == "/" ? folder : folder + "/";
    for (const auto& name : ReadSubfolders(folder))
        add(closed, DisplayName(name), level + 1, prefix + name);
    setCurrentRow(currentRow);
    scrollToItem(item(currentRow));

    // The file list is given the folder before the signal, so a receiver of DirectoryChanged runs
    // after that call.
    if (FFileList) FFileList->SetDirectory(FDirectory);
    emit DirectoryChanged();
    return true;
}

std::string TDirectoryListBox::ItemPath(int Row) const {
    const QListWidgetItem* it = item(Row);
    if (!it) return {};
    return it->data(PathRole).toByteArray().toStdString();
}

// When the row's folder has gone, the current one is read again so that the stale row disappears.
// If that has gone too, the loop climbs until a folder opens: "/a/b" becomes "/a/b/..", which is
// "/a", and the root is the last try.
void TDirectoryListBox::OpenItem(int Row) {
    if (Row < 0 || Row >= count()) return;
    if (SetDirectory(ItemPath(Row))) return;
    std::string folder = FDirectory;
    while (!SetDirectory(folder) && folder != "/") folder = NormalFolderPath(folder.append("/.."));
}

// Enter is used up here and not passed to QListWidget. With no current row, currentRow() is -1,
// which OpenItem ignores.
void TDirectoryListBox::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
        OpenItem(currentRow());
        return;
    }
    QListWidget::keyPressEvent(Event);
}
