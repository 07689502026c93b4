// The window of cdatrack_test: layout, keyboard, and what a selection shows.
#include <gtest/gtest.h>

#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <sys/stat.h>

#include "cdatrack_test/Main.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"
#include "ui/WindowTest.h"

namespace fs = std::filesystem;

// Lets the tests see whether the form still holds its TrackInfo, which must be gone once the
// window has closed.
struct MainFormProbe {
    static bool HasReader(const TMainForm& Form) { return Form.TrackInfo != nullptr; }
};

namespace {

// The disc database in the code page: "Caf\xE9" is "Café", 0x80 the euro sign. The title is
// under the track number and the one before it, so either way of counting finds it.
const Bytes DiscDatabase = Str("[1A2B3C4D]\r\nartist=Some Artist\r\ntitle=Some Album\r\n"
                               "2=Caf\xE9 <b>x</b> & \x80\r\n3=Caf\xE9 <b>x</b> & \x80\r\n");

// One temporary folder serves both as the Windows folder with the disc database and as the current
// folder with one valid track. SetUp does not create the form, so a test can add files before it
// calls Open.
class CDAtrackViewer : public ::testing::Test {
protected:
    void SetUp() override {
        Dir.write("cdplayer.ini", DiscDatabase);
        // Start and length count in CD frames, 75 to the second. The disc number 1A2B3C4D is the
        // section name in DiscDatabase, which ties this track to its title, artist and album.
        Dir.write("Track03.cda", build::CdaHeader(3, 0x1A2B3C4D, 33000, 13500));
        qputenv("WINDIR", QByteArray::fromStdString(Dir.path().string()));
        Cwd = std::make_unique<CurrentFolder>(Dir.path());
        InitApplication();
    }
    void TearDown() override {
        // The form goes first, while its folder and WINDIR still stand. The folder itself is
        // removed later, by the destructor of Dir.
        Form.reset();
        Cwd.reset();
        qunsetenv("WINDIR");
    }
    // Replaces any earlier form, so a test may call it repeatedly. It waits until the window is
    // active, because QApplication::focusWidget() has nothing to give without an active window.
    void Open() {
        Form = std::make_unique<TMainForm>();
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }
    void Select(const std::string& Name) { SelectFile(*Form->FileList, Name); }
    // The order matters to the tests that use an index: 0 is the validity and 4 the duration.
    std::vector<QString> Fields() const {
        return FieldTexts(*Form, {"ValidFormatText", "TitleText", "ArtistText", "AlbumText",
                                  "DurationText", "TrackText", "PositionText"});
    }
    std::string Path(const std::string& Name) const { return Dir.path().string() + "/" + Name; }

    TempDir Dir;
    std::unique_ptr<CurrentFolder> Cwd;
    std::unique_ptr<TMainForm> Form;
    // One empty string for each of the seven names in Fields: a panel that shows nothing, not even
    // "No".
    const std::vector<QString> Empty = std::vector<QString>(7);
};

}  // namespace

TEST_F(CDAtrackViewer, ControlsInDeclarationOrderAtTheirPlaces) {
    Open();
    // The numbers after a name are left, top, width and height. The seven rows of the panel are 24
    // pixels apart, from 208 to 352, and the last one ends at 371, inside the bevel that ends at
    // 385.
    ExpectViewerWindow(
        *Form, "CDAtrack Test", QSize(601, 401),
        {{"DriveList", {16, 16, 201, 19}},        {"FolderList", {16, 48, 201, 129}},
         {"FileList", {232, 16, 257, 161}},       {"CloseButton", {504, 360, 83, 25}},
         {"InfoBevel", {16, 192, 473, 193}},      {"IconImage", {528, 168, 32, 32}},
         {"ValidFormatLabel", {32, 208, 81, 17}}, {"ValidFormatText", {128, 208, 345, 19}},
         {"TitleText", {128, 232, 345, 19}},      {"TitleLabel", {32, 232, 81, 17}},
         {"ArtistLabel", {32, 256, 81, 17}},      {"ArtistText", {128, 256, 345, 19}},
         {"AlbumLabel", {32, 280, 81, 17}},       {"AlbumText", {128, 280, 345, 19}},
         {"DurationText", {128, 304, 345, 19}},   {"DurationLabel", {32, 304, 81, 17}},
         {"TrackLabel", {32, 328, 81, 17}},       {"TrackText", {128, 328, 345, 19}},
         {"PositionText", {128, 352, 345, 19}},   {"PositionLabel", {32, 352, 81, 17}}},
        {{"ValidFormatLabel", "Valid format:"},
         {"TitleLabel", "Title:"},
         {"ArtistLabel", "Artist:"},
         {"AlbumLabel", "Album:"},
         {"DurationLabel", "Duration:"},
         {"TrackLabel", "Track:"},
         {"PositionLabel", "Position:"}});
    EXPECT_EQ(Form->FileList->Mask(), "*.cda");
}

TEST_F(CDAtrackViewer, TabCyclesThroughTheBrowserAndCloseSkippingTheEdits) {
    Open();
    // The focus starts on the last stop of the cycle, so four Tab presses visit all four controls
    // and come back to it.
    EXPECT_EQ(QApplication::focusWidget(), Form->CloseButton);
    std::vector<QString> visited;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget()->objectName());
    }
    EXPECT_EQ(visited,
              (std::vector<QString>{"DriveList", "FolderList", "FileList", "CloseButton"}));
    // Only the form's own edits are meant, so the search does not descend into other controls.
    // ClickFocus keeps them out of the Tab order and still lets the mouse reach them.
    for (auto* edit : Form->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_EQ(edit->focusPolicy(), Qt::ClickFocus);
        EXPECT_FALSE(edit->hasFrame());
    }
}

TEST_F(CDAtrackViewer, StartsOnTheCurrentFolderWithEmptyFields) {
    MessageRecorder messages;
    Open();
    // The temporary folder may be reached through a symbolic link, so the expected path is
    // resolved before the comparison.
    const std::string folder = fs::canonical(Dir.path()).string();
    EXPECT_EQ(Form->FolderList->Directory(), folder);
    EXPECT_EQ(Form->FileList->Directory(), folder);
    // The slash added to the drive makes the match end at a whole path component: a drive "/mnt/a"
    // must not match the folder "/mnt/ab".
    EXPECT_TRUE(Form->DriveList->Drive() == "/" ||
                folder.rfind(Form->DriveList->Drive() + "/", 0) == 0);
    // The folder also holds cdplayer.ini, which the mask "*.cda" leaves out.
    EXPECT_EQ(Form->FileList->Count(), 1);
    EXPECT_EQ(Form->FileList->ItemIndex(), -1);
    EXPECT_EQ(Fields(), Empty);
    EXPECT_TRUE(messages.Texts.empty());
}

TEST_F(CDAtrackViewer, ValidTrackFillsEveryField) {
    MessageRecorder messages;
    Open();
    Select("Track03.cda");
    // The length is 13500 / 75 = 180 seconds and the position 33000 / 75 = 440 seconds. The title
    // must come through with its "<b>" and "&" as plain characters.
    EXPECT_EQ(Fields(), (std::vector<QString>{
                            "Yes", QString::fromUtf8("Caf\u00e9 <b>x</b> & \u20ac"), "Some Artist",
                            "Some Album", "180.000 sec.", "3", "440.000 sec."}));
    EXPECT_TRUE(messages.Texts.empty());
}

TEST_F(CDAtrackViewer, ShortTrackFromTheStartAndNoDatabaseEntry) {
    // 65535 is the largest track number that 16 bits hold, and disc 99 has no section in the
    // database. A length of 60 frames is 60 / 75 = 0.8 seconds, shown without a zero before the
    // separator.
    Dir.write("short.cda", build::CdaHeader(65535, 0x99, 0, 60));
    Open();
    Select("short.cda");
    EXPECT_EQ(Fields(),
              (std::vector<QString>{"Yes", "", "", "", ".800 sec.", "65535", ".000 sec."}));
}

TEST_F(CDAtrackViewer, NoTrackFileShowsNo) {
    MessageRecorder messages;
    Dir.write("empty.cda", {});
    Dir.write("text.cda", Str("This is a text file and no CD audio track at all."));
    Open();
    for (const char* name : {"empty.cda", "text.cda"}) {
        // A valid track is selected first each time, so values left over from it would show up in
        // the comparison.
        Select("Track03.cda");
        Select(name);
        EXPECT_EQ(Fields(), (std::vector<QString>{"No", "", "", "", "", "", ""})) << name;
    }
    EXPECT_TRUE(messages.Texts.empty());
}

TEST_F(CDAtrackViewer, VanishedFileIsReportedWithItsPathAsText) {
    // The literal is split because a hex escape takes every hex digit that follows: unsplit,
    // "\xBCbe" would be read as one escape. The two bytes C3 BC are "ü" in UTF-8.
    const std::string name = "<b>x<b> & \xC3\xBC"
                             "ber.cda";
    Dir.write(name, build::CdaHeader(1, 1, 1, 1));
    MessageRecorder messages;
    Open();
    Select("Track03.cda");
    // Removed only after Open has filled the list, so the name can still be selected.
    fs::remove(Path(name));
    Select(name);
    EXPECT_EQ(messages.Texts, (std::vector<QString>{"The file does not exist: " + Q(Path(name))}));
    EXPECT_EQ(Fields(), Empty);
}

TEST_F(CDAtrackViewer, FileThatCannotBeOpenedIsReported) {
    MessageRecorder messages;
    Open();
    // Replaced by a FIFO after the list was filled: it exists, but reading it fails.
    fs::remove(Path("Track03.cda"));
    // If no FIFO were made, the file would simply be missing and the other message would appear,
    // so the test stops here on failure.
    ASSERT_EQ(mkfifo(Path("Track03.cda").c_str(), 0600), 0);
    Select("Track03.cda");
    EXPECT_EQ(messages.Texts,
              (std::vector<QString>{"Can not read track data: " + Q(Path("Track03.cda"))}));
    EXPECT_EQ(Fields(), Empty);
}

TEST_F(CDAtrackViewer, MessageBoxCarriesTheApplicationTitle) {
    Open();
    fs::remove(Path("Track03.cda"));
    SeenBox box;
    // This has to be set up before the selection, because the message box opens while Select is
    // still running.
    CatchNextMessageBox(box);
    Select("Track03.cda");
    ASSERT_TRUE(box.Seen);
    EXPECT_EQ(box.Title, "CDAtrack Test");
    EXPECT_EQ(box.Text, "The file does not exist: " + Q(Path("Track03.cda")));
    EXPECT_EQ(box.Icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.Buttons, "OK");
}

TEST_F(CDAtrackViewer, ChangeOfFolderClearsThePanel) {
    fs::create_directory(Dir.path() / "other");
    Open();
    Select("Track03.cda");
    // Shows that the panel was filled; without this, the final check for empty fields could pass
    // though nothing had been cleared.
    ASSERT_EQ(Fields()[0], "Yes");
    Form->FolderList->SetDirectory(Path("other"));
    EXPECT_EQ(Form->FileList->Count(), 0);
    EXPECT_EQ(Fields(), Empty);
}

TEST_F(CDAtrackViewer, KeyboardSelectsTheFirstFile) {
    Open();
    // From CloseButton, three Tab presses lead over DriveList and FolderList to FileList.
    for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), Form->FileList);
    QTest::keyClick(Form->FileList, Qt::Key_Down);
    EXPECT_EQ(Fields()[0], "Yes");
    EXPECT_EQ(Fields()[4], "180.000 sec.");
}

// Run once as it is and once more under a German locale, by its own ctest entry.
TEST_F(CDAtrackViewer, NumbersUseTheLocaleSeparator) {
    const QString separator = QLocale::system().decimalPoint().left(1);
    // Under the German run this makes sure that the locale really took effect. Otherwise the
    // checks below would pass with a point and prove nothing about the comma.
    if (qgetenv("LC_ALL").startsWith("de_DE")) {
        EXPECT_EQ(separator, ",");
    }
    Dir.write("short.cda", build::CdaHeader(1, 0x99, 0, 60));
    Open();
    Select("Track03.cda");
    EXPECT_EQ(Fields()[4], "180" + separator + "000 sec.");
    Select("short.cda");
    EXPECT_EQ(Fields()[4], separator + "800 sec.");
}

TEST_F(CDAtrackViewer, EscapeClosesAndEndsTheProgram) {
    Open();
    ASSERT_TRUE(MainFormProbe::HasReader(*Form));
    Form->FileList->setFocus();
    // Both timers are set before exec() and fire only once its loop runs. The guard's code 99
    // tells a loop that had to be stopped from one that ended with 0 by itself.
    QTimer::singleShot(0, [this] { QTest::keyClick(Form->FileList, Qt::Key_Escape); });
    QTimer::singleShot(10000, [] { QApplication::exit(99); });  // a guard, should the loop go on
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_FALSE(MainFormProbe::HasReader(*Form));
}

TEST_F(CDAtrackViewer, CloseButtonClosesLikeTheCloseBox) {
    Open();
    QTest::mouseClick(Form->CloseButton, Qt::LeftButton);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_FALSE(MainFormProbe::HasReader(*Form));
}

TEST_F(CDAtrackViewer, EscapeClosesFromEveryControl) {
    for (const char* name : {"DriveList", "FolderList", "FileList", "CloseButton", "TitleText"}) {
        // Escape closes the window, so every control needs a new form. TitleText is included
        // because setFocus reaches it although Tab does not.
        Open();
        auto* control = Form->findChild<QWidget*>(name);
        control->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), control) << name;
        QTest::keyClick(control, Qt::Key_Escape);
        EXPECT_FALSE(Form->isVisible()) << name;
        EXPECT_FALSE(MainFormProbe::HasReader(*Form)) << name;
    }
}
