#pragma once
// The drive selector of a folder browser: the mounted volumes, each shown as its mount path
// followed by its volume name in upper case when it has one. Picking one shows the folder
// last shown on it (at first its root) in the folder list.
#include <QComboBox>
#include <map>
#include <string>

class TDirectoryListBox;

// How a volume is listed: "/media/usb [BACKUP]", or the mount path alone without a name.
QString VolumeCaption(const QString& RootPath, const QString& Name);

class TDriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDriveComboBox(QWidget* Parent = nullptr);

    // Follows the folder list and drives it.
    void SetDirList(TDirectoryListBox* DirList);
    // The mount path of the volume shown, as 8-bit path.
    std::string Drive() const;
    // Reads the mounted volumes anew, keeping the one shown.
    void ReadVolumes();

protected:
    void showPopup() override;

private:
    void DriveActivated(int Index);
    void SelectVolumeOf(const std::string& Folder);

    TDirectoryListBox* FDirList = nullptr;
    std::map<std::string, std::string> FFolders;  // volume root -> the folder last shown on it
};
