/*
 * Lists the plain files of one folder that match a mask and lets the user select one. Setting the
 * mask or the folder runs Refill, which reads and sorts the names anew, swaps them into the model
 * and then raises Changed. The names stay the file system's bytes throughout, so the path from
 * FileName is exact even where a row shows "?" for a character. Rows are numbers into the current
 * names and mean nothing after the next refill.
 */
#include "ui/FileListBox.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include <QAbstractListModel>
#include <QFile>
#include <QKeyEvent>
#include <QSignalBlocker>

#include "platform/Text.h"
#include "ui/Controls.h"

namespace {

constexpr std::array<unsigned char, 256> MakeFoldTable() {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = static_cast<unsigned char>(tagscope::LowerAscii(char(c)));
    return t;
}
constexpr auto Fold = MakeFoldTable();

// The cast comes first because a plain char may be signed: a byte from 0x80 up would otherwise
// index before the table.
inline unsigned char Folded(char C) { return Fold[static_cast<unsigned char>(C)]; }

// "?" stands for one character, which in a UTF-8 name may take several bytes.
std::size_t CharLength(std::string_view S, std::size_t I) {
    std::size_t n = 1;
    // Only a UTF-8 lead byte takes its continuation bytes along: "é" (C3 A9) counts 2. ASCII and
    // stray continuation bytes count 1, so a name that is not valid UTF-8 still moves on.
    if (static_cast<unsigned char>(S[I]) >= 0xC0)
        while (I + n < S.size() && (static_cast<unsigned char>(S[I + n]) & 0xC0) == 0x80) ++n;
    return n;
}

bool MatchesAny(std::string_view Name, const std::vector<std::string>& Patterns) {
    if (Patterns.empty()) return true;
    for (const auto& p : Patterns)
        if (MatchesPattern(Name, p)) return true;
    return false;
}

}  // namespace

namespace {

// Eight bytes with the ASCII capitals made small, all at once: a byte gets 0x20 added when
// its value lies in 'A'..'Z'.
inline std::uint64_t FoldWord(std::uint64_t X) {
    constexpr std::uint64_t ones = 0x0101010101010101u, high = 0x8080808080808080u;
    const std::uint64_t low7 = X & ~high;
    // The sums set a byte's high bit from 'A' up and from 'Z' + 1 up; with low7 at most 0x7F no
    // byte carries into its neighbour. For 'A', 0x41 + 0x3F = 0x80 but 0x41 + 0x25 = 0x66, so it
    // is a capital, and 0x80 >> 2 is the 0x20 to add. ~X leaves out bytes such as 0xC1, whose low
    // seven bits look like a letter.
    const std::uint64_t atLeastA = low7 + (0x80 - 'A') * ones;
    const std::uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * ones;
    const std::uint64_t capital = atLeastA & ~aboveZ & ~X & high;
    return X | (capital >> 2);
}

inline std::uint64_t LoadBigEndian(const char* P) {
    std::uint64_t x;
    std::memcpy(&x, P, sizeof x);
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    return x;
}

}  // namespace

// FoldWord and Fold must fold alike, since a name's length and the position decide which of them
// handles a character.
bool NameLess(const std::string& A, const std::string& B) {
    const std::size_t n = std::min(A.size(), B.size());
    std::size_t i = 0;
    // Words compared as big-endian numbers order like their bytes one by one.
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t a = FoldWord(LoadBigEndian(A.data() + i)),
                            b = FoldWord(LoadBigEndian(B.data() + i));
        if (a != b) return a < b;
    }
    for (; i < n; ++i) {
        const unsigned char a = Folded(A[i]), b = Folded(B[i]);
        if (a != b) return a < b;
    }
    // Equal so far, the shorter name comes first; names that differ in case alone fall to their
    // bytes, "README" before "readme". Only identical names tie, so the sorted order does not
    // depend on the order of reading.
    if (A.size() != B.size()) return A.size() < B.size();
    return A < B;
}

std::vector<std::string> SplitMask(std::string_view Mask) {
    std::vector<std::string> patterns;
    while (true) {
        // Without a further ";" find gives npos, which min turns into the rest of the mask; that
        // also ends the loop.
        const std::size_t end = std::min(Mask.find(';'), Mask.size());
        std::string_view p = Mask.substr(0, end);
        while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
        while (!p.empty() && p.back() == ' ') p.remove_suffix(1);
        if (!p.empty()) patterns.emplace_back(p);
        if (end == Mask.size()) break;
        Mask.remove_prefix(end + 1);
    }
    return patterns;
}

// Greedy, with one point of return: starP is the place after the last "*", starN where the name
// goes on after its run. "a.b.c" against "*.c" first pairs ".b" with ".c", fails, and lets the "*"
// grow until ".c" fits the end. Earlier stars need no second try.
bool MatchesPattern(std::string_view Name, std::string_view Pattern) {
    if (Pattern == "*.*") return true;
    constexpr std::size_t none = std::string_view::npos;
    std::size_t n = 0, p = 0, starP = none, starN = 0;
    while (n < Name.size()) {
        if (p < Pattern.size() && Pattern[p] == '*') {
            starP = ++p;
            starN = n;
        } else if (p < Pattern.size() && Pattern[p] == '?') {
            n += CharLength(Name, n);
            ++p;
        } else if (p < Pattern.size() && Folded(Name[n]) == Folded(Pattern[p])) {
            ++n;
            ++p;
        } else if (starP != none) {
            // Let the last "*" take one more byte and try the rest again.
            p = starP;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < Pattern.size() && Pattern[p] == '*') ++p;
    // Pattern left over means the name was too short: "a" does not match "a?".
    return p == Pattern.size();
}

std::vector<std::string> ReadFileNames(const std::string& Folder,
                                       const std::vector<std::string>& Patterns) {
    std::vector<std::string> names;
    if (Folder.empty()) return names;
    const tagscope::FolderHandle dir(opendir(Folder.c_str()));
    if (!dir) return names;
    const int fd = dirfd(dir.get());
    while (const dirent* e = readdir(dir.get())) {
        const std::string_view name(e->d_name);
        // The leading dot also drops the entries "." and "..".
        if (name.front() == '.' || !MatchesAny(name, Patterns)) continue;
        // Only links and entries of unknown kind need a look at what they are.
        if (e->d_type != DT_REG) {
            if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
            struct stat st;
            // Looked up relative to the open folder and through links; a broken link fails here
            // and is left out. The descriptor belongs to dir and must not be closed separately.
            if (fstatat(fd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        }
        names.emplace_back(name);
    }
    std::sort(names.begin(), names.end(), NameLess);
    return names;
}

// Holds the names as bytes; a row's text is made only when the view asks for it.
class TFileListModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& Parent) const override {
        return Parent.isValid() ? 0 : static_cast<int>(FNames.size());
    }
    QVariant data(const QModelIndex& Index, int Role) const override {
        if (Role != Qt::DisplayRole || !Index.isValid()) return {};
        return DisplayName(FNames[static_cast<std::size_t>(Index.row())]);
    }
    // Names receives the previous list in exchange.
    void Reset(std::vector<std::string>& Names) {
        beginResetModel();
        FNames.swap(Names);
        endResetModel();
    }
    const std::vector<std::string>& Names() const { return FNames; }

private:
    std::vector<std::string> FNames;
};

TFileListBox::TFileListBox(QWidget* Parent) : QListView(Parent), FModel(new TFileListModel(this)) {
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new TRowHeightDelegate(13, this));
    setModel(FModel);
    // Connected after setModel, which gives the view a new selection model.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &TFileListBox::Changed);
}

void TFileListBox::SetMask(const std::string& Mask) {
    FMask = Mask;
    FPatterns = SplitMask(Mask);
    Refill();
}

void TFileListBox::SetDirectory(const std::string& Folder) {
    FDirectory = Folder;
    Refill();
}

void TFileListBox::Refill() {
    std::vector<std::string> names = ReadFileNames(FDirectory, FPatterns);
    {
        // The selection model stays silent during the reset; Changed follows once the new names
        // are in place, so its receivers can call Item and FileName.
        const QSignalBlocker blocker(selectionModel());
        FModel->Reset(names);
    }
    emit Changed();
}

int TFileListBox::Count() const { return static_cast<int>(FModel->Names().size()); }

// The reference holds until the next refill. A row out of range, -1 included, throws
// std::out_of_range.
const std::string& TFileListBox::Item(int Row) const {
    return FModel->Names().at(static_cast<std::size_t>(Row));
}

int TFileListBox::ItemIndex() const {
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TFileListBox::SetItemIndex(int Row) {
    if (Row < 0 || Row >= Count()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = FModel->index(Row);
    setCurrentIndex(index);
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

std::string TFileListBox::FileName() const {
    const int row = ItemIndex();
    if (row < 0) return {};
    std::string path = FDirectory;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + Item(row);
}

// Down on the numeric keypad counts too; with Shift, Ctrl or Alt held the key goes to the view.
void TFileListBox::keyPressEvent(QKeyEvent* Event) {
    // Focus alone makes row 0 current without selecting it; the first Down selects row 0.
    if (Event->key() == Qt::Key_Down && !(Event->modifiers() & ~Qt::KeypadModifier) &&
        ItemIndex() < 0 && Count() > 0) {
        SetItemIndex(0);
        return;
    }
    QListView::keyPressEvent(Event);
}
