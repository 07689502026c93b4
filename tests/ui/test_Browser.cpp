// The folder list and the drive selector, chained to a file list.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <unistd.h>

#include "support/TempFile.h"
#include "ui/DirectoryListBox.h"
#include "ui/DriveComboBox.h"
#include "ui/FileListBox.h"
#include "ui/WindowTest.h"

namespace fs = std::filesystem;

TEST(NormalFolderPath, AbsoluteWithoutDotsOrTrailingSlash) {
    // Both "." and the empty path stand for the current folder, so their expected result is read
    // at run time.
    const std::string cwd = fs::current_path().string();
    const struct {
        std::string in, out;
    } cases[] = {{"/", "/"},        {"//", "/"},         {"/a/b/", "/a/b"},
                 {"/a//b", "/a/b"}, {"/a/./b/..", "/a"}, {"/..", "/"},
                 {".", cwd},        {"", cwd},           {"/a/b/../../..", "/"}};
    // Climbing past the root stays there: "/a/b/../../.." uses up b and a, and the third step
    // leaves "/".
    for (const auto& [in, out] : cases) EXPECT_EQ(NormalFolderPath(in), out) << in;
}

TEST(VolumeCaption, MountPathThenTheNameInUpperCase) {
    EXPECT_EQ(VolumeCaption("/media/usb", "Backup 2"), "/media/usb [BACKUP 2]");
    // The u with umlaut must change as well, which an ASCII-only conversion would not do. An empty
    // name, as in the last check, leaves out the brackets.
    EXPECT_EQ(VolumeCaption("/media/stick", QString::fromUtf8("f\u00fcr")),
              QString::fromUtf8("/media/stick [F\u00dcR]"));
    EXPECT_EQ(VolumeCaption("/", ""), "/");
}

class Tree : public ::testing::Test {
protected:
    void SetUp() override {
        // Root is resolved through symbolic links because the tests compare it as a string with
        // the paths the list reports.
        Root = fs::canonical(Dir.path()).string();
        for (const char* sub : {"beta", "Alpha", "gamma", ".hidden", "Alpha/inner"})
            fs::create_directory(Dir.path() / sub);
        // The target is relative to the folder that holds the link, so it leads to gamma beside
        // it.
        fs::create_directory_symlink("gamma", Dir.path() / "link");
        Dir.write("file.cda", Str("x"));
        Dir.write("Alpha/inner.cda", Str("x"));
        Folders.SetFileList(&Files);
        Files.SetMask("*.cda");
    }
    QStringList Rows() const {
        QStringList rows;
        for (int i = 0; i < Folders.count(); ++i) rows << Folders.item(i)->text();
        return rows;
    }
    TempDir Dir;
    std::string Root;
    TDirectoryListBox Folders;
    TFileListBox Files;
};

TEST_F(Tree, ShowsAncestorsThenVisibleSubfoldersAndFeedsTheFileList) {
    ASSERT_TRUE(Folders.SetDirectory(Root));
    QStringList expected{"/"};
    // relative_path drops the leading slash, which already has its own row. A root of /tmp/x would
    // give the rows "/", "tmp" and "x", with the current row at 2.
    for (const auto& part : fs::path(Root).relative_path()) expected << Q(part.string());
    const int current = int(expected.size()) - 1;
    expected << "Alpha"
             << "beta"
             << "gamma"
             << "link";
    EXPECT_EQ(Rows(), expected);
    EXPECT_EQ(Folders.currentRow(), current);
    EXPECT_EQ(Folders.Directory(), Root);
    EXPECT_EQ(Folders.ItemPath(0), "/");
    EXPECT_EQ(Folders.ItemPath(current + 1), Root + "/Alpha");
    EXPECT_EQ(Files.Directory(), Root);
    // Only file.cda counts, since inner.cda lies one level further down.
    EXPECT_EQ(Files.Count(), 1);
    EXPECT_EQ(Folders.sizeHintForRow(0), 16);
}

TEST_F(Tree, OpensOnEnterAndDoubleClick) {
    Folders.SetDirectory(Root);
    Folders.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Folders));
    // The spies are created after the first SetDirectory, so they count only what the keys and
    // clicks cause.
    QSignalSpy changed(&Folders, &TDirectoryListBox::DirectoryChanged);
    QSignalSpy refilled(&Files, &TFileListBox::Changed);

    Folders.setCurrentRow(Folders.currentRow() + 1);  // Alpha
    QTest::keyClick(&Folders, Qt::Key_Return);
    EXPECT_EQ(Folders.Directory(), Root + "/Alpha");
    EXPECT_EQ(Files.Directory(), Root + "/Alpha");
    EXPECT_EQ(Files.Count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(refilled.count(), 1);

    // The parent is the row above the current folder.
    const int parent = Folders.currentRow() - 1;
    // The rectangle is in viewport coordinates, so the mouse events go to the viewport and not to
    // the list itself.
    const QRect rect = Folders.visualItemRect(Folders.item(parent));
    QTest::mouseClick(Folders.viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(Folders.Directory(), Root + "/Alpha");  // one click only selects
    QTest::mouseDClick(Folders.viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(Folders.Directory(), Root);
    EXPECT_EQ(changed.count(), 2);

    // Moving through the rows opens nothing.
    QTest::keyClick(&Folders, Qt::Key_Down);
    EXPECT_EQ(Folders.Directory(), Root);
}

TEST_F(Tree, FolderThatHasGoneLeavesTheNearestOneStillThere) {
    Folders.SetDirectory(Root);
    // The row is looked up while the folder still exists. The list keeps showing it after the
    // removal, until OpenItem finds it gone and reads the parent again.
    const int beta = int(Rows().indexOf("beta"));
    fs::remove(Dir.path() / "beta");
    Folders.OpenItem(beta);
    EXPECT_EQ(Folders.Directory(), Root);
    EXPECT_FALSE(Rows().contains("beta"));

    // This time the current folder itself disappears, so the list has to climb to Alpha.
    Folders.SetDirectory(Root + "/Alpha/inner");
    fs::remove(Dir.path() / "Alpha/inner");
    Folders.OpenItem(Folders.currentRow());
    EXPECT_EQ(Folders.Directory(), Root + "/Alpha");
}

TEST_F(Tree, RefusesWhatIsNoFolder) {
    Folders.SetDirectory(Root);
    EXPECT_FALSE(Folders.SetDirectory(Root + "/file.cda"));
    EXPECT_FALSE(Folders.SetDirectory(Root + "/missing"));
    EXPECT_EQ(Folders.Directory(), Root);
}

TEST_F(Tree, DriveSelectorShowsTheVolumeOfTheFolder) {
    TDriveComboBox drives;
    drives.SetDirList(&Folders);
    Folders.SetDirectory(Root);
    ASSERT_GT(drives.count(), 0);
    const std::string drive = drives.Drive();
    // rfind with position 0 is a prefix test. The added slash keeps /media/usb from matching
    // /media/usb2, and "/" is tested on its own because "//" would match nothing.
    EXPECT_TRUE(drive == "/" || Root.rfind(drive + "/", 0) == 0) << drive;
    for (int i = 0; i < drives.count(); ++i) {
        const QString root = drives.itemData(i).toString();
        EXPECT_TRUE(drives.itemText(i).startsWith(root)) << drives.itemText(i).toStdString();
        EXPECT_FALSE(root.startsWith("/proc") || root.startsWith("/sys")) << root.toStdString();
    }

    // Picking the volume again shows the folder last shown on it.
    Folders.SetDirectory(Root + "/Alpha");
    Folders.SetDirectory("/");
    const int index = drives.findData(QByteArray::fromStdString(drive));
    ASSERT_GE(index, 0);
    // The combo box emits activated only for a choice by the user, so the test emits it directly.
    emit drives.activated(index);
    // If the temporary folder is on the root volume, the step to "/" was the last folder shown
    // there and replaces Alpha. On a separate volume, Alpha is still the one remembered.
    if (drive != "/") {
        EXPECT_EQ(Folders.Directory(), Root + "/Alpha");
    } else {
        EXPECT_EQ(Folders.Directory(), "/");
    }
}
