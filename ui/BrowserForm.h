#pragma once
// What the two viewer windows share: a fixed-size window with a drive selector, a folder
// list and a file list chained into a folder browser, the frame of the information panel,
// the program's picture and a "Close" button that Esc presses. Each window adds its fields
// and handles the file list's change.
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <string>

#include "ui/Controls.h"
#include "ui/DirectoryListBox.h"
#include "ui/DriveComboBox.h"
#include "ui/FileListBox.h"

struct TBrowserLayout {
    QSize Client;
    QRect DriveList, FolderList, FileList, CloseButton, InfoBevel, IconImage;
};

class TBrowserForm : public QWidget {
    Q_OBJECT
public:
    // IconBase names the program's icon files without "-16.png" / "-32.png".
    TBrowserForm(const QString& Caption, const TBrowserLayout& Layout, const std::string& Mask,
                 const QString& IconBase, QWidget* Parent = nullptr);
    ~TBrowserForm() override;

    TDriveComboBox* DriveList;
    TDirectoryListBox* FolderList;
    TFileListBox* FileList;
    QPushButton* CloseButton;
    TBevel* InfoBevel;
    TImage* IconImage;

    virtual void CloseButtonClick() = 0;
    virtual void FileListChange() = 0;
    virtual void FormClose() = 0;

protected:
    // What both viewers do first with a selection: nothing selected ends quietly; a file that
    // does not exist, or that Load cannot read, gets a message ending in the full path, the
    // latter FailurePhrase's. True when Load read the selected file.
    bool LoadSelectedFile(const std::function<bool(const std::string&)>& Load,
                          const QString& FailurePhrase);

    // The browser starts on the process's current folder when the window is first shown,
    // so that the file list's first change reaches a window that is complete.
    void showEvent(QShowEvent* Event) override;
    // FormClose frees the reader; the file list's changes stop reaching the window then, so
    // a window that is shown again or embedded elsewhere never uses the freed reader.
    void closeEvent(QCloseEvent* Event) override;

private:
    bool FStarted = false;
    QMetaObject::Connection FChange;
};
