/*
 * Builds a window in which choosing a file in the folder browser leads to a load by the derived
 * class. The constructor creates and links the controls but reads no folder. The first showEvent
 * connects the file list's Changed signal to FileListChange and then sets the folder, which starts
 * the flow of changes. LoadSelectedFile is there for the derived class to call with its own
 * reader. Closing cuts the connection before FormClose runs.
 */
#include "ui/BrowserForm.h"

#include <QCloseEvent>
#include <QPixmap>
#include <QShortcut>

#include "platform/Text.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

using tagscope::FileExists;

// Qt::CustomizeWindowHint turns off the default title bar hints, so the buttons are those listed
// here; there is no maximize button, in keeping with the fixed size.
TBrowserForm::TBrowserForm(const QString& Caption, const TBrowserLayout& Layout,
                           const std::string& Mask, const QString& IconBase, QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(Caption);
    setWindowIcon(ProgramIcon(IconBase));
    setFixedSize(Layout.Client);
    ApplyFont(this);

    DriveList = MakeChild<TDriveComboBox>(this, "DriveList", Layout.DriveList);
    FolderList = MakeChild<TDirectoryListBox>(this, "FolderList", Layout.FolderList);
    FileList = MakeChild<TFileListBox>(this, "FileList", Layout.FileList);
    CloseButton =
        MakeChild<QPushButton>(this, "CloseButton", Layout.CloseButton, QStringLiteral("Close"));
    InfoBevel = MakeChild<TBevel>(this, "InfoBevel", Layout.InfoBevel);
    IconImage = MakeChild<TImage>(this, "IconImage", Layout.IconImage);

    // The links must exist before showEvent sets the first folder, since FolderList hands its
    // folder on just when it has a file list.
    DriveList->SetDirList(FolderList);
    FolderList->SetFileList(FileList);
    FileList->SetMask(Mask);
    IconImage->SetPicture(QPixmap(IconBase + QStringLiteral("-32.png")));
    InfoBevel->lower();

    CloseButton->setAutoDefault(true);
    connect(CloseButton, &QPushButton::clicked, this, [this] { CloseButtonClick(); });
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Esc goes through click(), so it takes the button's own path and does nothing while the
    // button is disabled.
    connect(cancel, &QShortcut::activated, CloseButton, &QPushButton::click);

    setTabOrder(DriveList, FolderList);
    setTabOrder(FolderList, FileList);
    setTabOrder(FileList, CloseButton);
    CloseButton->setFocus();
}

// The derived window and its reader are gone when this runs: a change raised while the lists
// are taken down must not reach FileListChange.
TBrowserForm::~TBrowserForm() { disconnect(FChange); }

void TBrowserForm::showEvent(QShowEvent* Event) {
    // Later shows keep the folder the user had reached, and do not connect again after closeEvent
    // has disconnected.
    if (!FStarted) {
        FStarted = true;
        FChange = connect(FileList, &TFileListBox::Changed, this, [this] { FileListChange(); });
        FolderList->SetDirectory(".");
    }
    QWidget::showEvent(Event);
}

void TBrowserForm::closeEvent(QCloseEvent* Event) {
    disconnect(FChange);
    FormClose();
    QWidget::closeEvent(Event);
}

bool TBrowserForm::LoadSelectedFile(const std::function<bool(const std::string&)>& Load,
                                    const QString& FailurePhrase) {
    if (FileList->FileName().empty()) return false;
    // The test and Load get the file name's own bytes; DisplayName, which may put "?" for a
    // character, serves the messages.
    if (!FileExists(FileList->FileName())) {
        ShowMessage(QStringLiteral("The file does not exist: ") +
                    DisplayName(FileList->FileName()));
        return false;
    }
    if (!Load(FileList->FileName())) {
        ShowMessage(FailurePhrase + DisplayName(FileList->FileName()));
        return false;
    }
    return true;
}
