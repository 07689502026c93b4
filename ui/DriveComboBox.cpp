/*
 * Fills a combo box with the mounted volumes that can hold user files and keeps it in step with a
 * folder list. Each row carries its mount path as raw bytes, which also key the map of folders
 * last shown. A pick goes through DriveActivated to the folder list; its DirectoryChanged signal
 * leads back to SelectVolumeOf, which selects the row and remembers the folder. This cannot loop,
 * since activated is raised only by a user's choice.
 */
#include "ui/DriveComboBox.h"

#include <algorithm>
#include <array>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QStorageInfo>

#include "ui/DirectoryListBox.h"

namespace {

// Kernel and service file systems, which hold no user files.
bool IsPseudoFileSystem(const QByteArray& Type) {
    static constexpr std::array<const char*, 22> pseudo{
        "proc",       "sysfs",   "devtmpfs",  "devpts",     "cgroup",      "cgroup2",
        "securityfs", "debugfs", "tracefs",   "configfs",   "fusectl",     "mqueue",
        "hugetlbfs",  "pstore",  "bpf",       "autofs",     "binfmt_misc", "efivarfs",
        "rpc_pipefs", "nsfs",    "selinuxfs", "fuse.portal"};
    return std::any_of(pseudo.begin(), pseudo.end(), [&](const char* t) { return Type == t; });
}

// The added slash keeps "/device" from counting as "/dev". Below "/run", a mount such as
// "/run/media/user/usb" is let through, as removable media are mounted there.
bool IsSystemMount(const std::string& Root) {
    for (const char* base : {"/proc", "/sys", "/dev", "/run"}) {
        const std::string b(base);
        if (Root == b || Root.rfind(b + "/", 0) == 0)
            return !(b == "/run" && Root.rfind("/run/media/", 0) == 0);
    }
    return false;
}

// "/media/usb" holds "/media/usb/a" but not "/media/usb2". The root needs its own case, because
// adding a slash to it would give "//".
bool Contains(const std::string& Root, const std::string& Folder) {
    if (Root == "/") return true;
    return Folder == Root || Folder.rfind(Root + "/", 0) == 0;
}

QString VolumeText(const QStorageInfo& Volume) {
    return VolumeCaption(Volume.rootPath(), Volume.name());
}

std::string RootOf(const QStorageInfo& Volume) {
    return QFile::encodeName(Volume.rootPath()).toStdString();
}

}  // namespace

QString VolumeCaption(const QString& RootPath, const QString& Name) {
    return Name.isEmpty() ? RootPath : RootPath + QStringLiteral(" [") + Name.toUpper() + u']';
}

TDriveComboBox::TDriveComboBox(QWidget* Parent) : QComboBox(Parent) {
    ReadVolumes();
    connect(this, &QComboBox::activated, this, &TDriveComboBox::DriveActivated);
}

void TDriveComboBox::SetDirList(TDirectoryListBox* DirList) {
    FDirList = DirList;
    connect(FDirList, &TDirectoryListBox::DirectoryChanged, this,
            [this] { SelectVolumeOf(FDirList->Directory()); });
}

std::string TDriveComboBox::Drive() const { return currentData().toByteArray().toStdString(); }

void TDriveComboBox::ReadVolumes() {
    struct Volume {
        std::string Root;
        QString Text;
    };
    std::vector<Volume> volumes;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady() || IsPseudoFileSystem(v.fileSystemType())) continue;
        const std::string root = RootOf(v);
        if (IsSystemMount(root) || !QFileInfo(v.rootPath()).isDir()) continue;
        // A mount path can be reported more than once when one mount covers another; the first is
        // kept, so roots stay distinct.
        if (std::any_of(volumes.begin(), volumes.end(),
                        [&](const Volume& o) { return o.Root == root; }))
            continue;
        volumes.push_back({root, VolumeText(v)});
    }
    std::sort(volumes.begin(), volumes.end(),
              [](const Volume& a, const Volume& b) { return a.Root < b.Root; });

    const QSignalBlocker blocker(this);
    clear();
    for (const auto& v : volumes) addItem(v.Text, QByteArray::fromStdString(v.Root));
    // Clearing lost the selection, so it is worked out again from the folder list's folder.
    if (FDirList && !FDirList->Directory().empty()) SelectVolumeOf(FDirList->Directory());
}

void TDriveComboBox::showPopup() {
    ReadVolumes();
    QComboBox::showPopup();
}

void TDriveComboBox::SelectVolumeOf(const std::string& Folder) {
    int best = -1;
    std::size_t bestLength = 0;
    // Mounts nest, so the longest root wins: for "/media/usb/a", "/media/usb" with 10 bytes beats
    // "/" with 1.
    for (int i = 0; i < count(); ++i) {
        const std::string root = itemData(i).toByteArray().toStdString();
        if (Contains(root, Folder) && (best < 0 || root.size() > bestLength)) {
            best = i;
            bestLength = root.size();
        }
    }
    if (best < 0) {
        // A folder on a volume that the list leaves out still shows where it lies.
        const QStorageInfo volume(QFile::decodeName(QByteArray::fromStdString(Folder)));
        const QSignalBlocker blocker(this);
        // This row goes at the end, outside the sorted order, and lasts until ReadVolumes next
        // clears the list.
        addItem(VolumeText(volume), QByteArray::fromStdString(RootOf(volume)));
        best = count() - 1;
    }
    const QSignalBlocker blocker(this);
    setCurrentIndex(best);
    FFolders[itemData(best).toByteArray().toStdString()] = Folder;
}

void TDriveComboBox::DriveActivated(int Index) {
    if (!FDirList || Index < 0) return;
    const std::string root = itemData(Index).toByteArray().toStdString();
    const auto remembered = FFolders.find(root);
    // The root is tried only when the remembered folder fails. When both fail, the box already
    // shows the new pick and has to be set back.
    const std::string folder = remembered != FFolders.end() ? remembered->second : root;
    // A volume that has gone or cannot be read leaves the folder list as it was.
    if (!FDirList->SetDirectory(folder) && !FDirList->SetDirectory(root))
        SelectVolumeOf(FDirList->Directory());
}
