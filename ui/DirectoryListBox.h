#pragma once
// The folder list of a folder browser: the current folder's ancestors, indented level by
// level, then its subfolders. A folder opens on double-click or Enter.
#include <QListWidget>
#include <string>

class TFileListBox;

class TDirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TDirectoryListBox(QWidget* Parent = nullptr);

    // The folder shown, as 8-bit path (the file system's bytes), absolute, without a
    // trailing "/" except for the root.
    const std::string& Directory() const { return FDirectory; }
    // Shows Folder and makes the file list list it; false, with nothing changed, when Folder
    // names no folder.
    bool SetDirectory(const std::string& Folder);
    void SetFileList(TFileListBox* FileList) { FFileList = FileList; }

    // The folder that a row stands for.
    std::string ItemPath(int Row) const;
    // Opens the folder of a row; when it has gone meanwhile, the nearest folder still there.
    void OpenItem(int Row);

signals:
    void DirectoryChanged();

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    std::string FDirectory;
    TFileListBox* FFileList = nullptr;
};

// Folder made absolute against the process's current folder, with "." and ".." resolved by
// name and without empty components or a trailing "/".
std::string NormalFolderPath(const std::string& Folder);
