// The window of mpegplus_test: layout, keyboard, and what a selection shows.
#include <gtest/gtest.h>

#include <QLocale>
#include <QTest>
#include <filesystem>
#include <sys/stat.h>

#include "mpegplus_test/Main.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"
#include "ui/WindowTest.h"

namespace fs = std::filesystem;

// Shows whether the form still holds its reader; the last test asks before and after the window
// closes.
struct MainFormProbe {
    static bool HasReader(const TMainForm& Form) { return Form.StreamInfo != nullptr; }
};

namespace {

// A version-7 header: "MP+" and 7, the frame count, then b10 = profile, b11 = channel mode.
Bytes HeaderV7(std::uint32_t Frames, std::uint8_t Profile = 0xA0, std::uint8_t Mode = 0x40) {
    return build::Mpc7(Frames, Profile, Mode);
}

class MPEGplusViewer : public ::testing::Test {
protected:
    // The form is not made here: a test adds its own files first and then calls Open(), so that
    // they are in the folder when the form lists it.
    void SetUp() override {
        // 10000 frames of 1152 samples at 44100 Hz last 261.224 seconds, and 3000000 bytes over
        // that time make 91.9 kbit, shown as 92.
        Write("stream.mpc", HeaderV7(10000), 3000000);
        Cwd = std::make_unique<CurrentFolder>(Dir.path());
        InitApplication();
    }
    // The window goes before the folder guard, and Dir, a member, is destroyed only after both, so
    // neither outlives the folder it works in.
    void TearDown() override {
        Form.reset();
        Cwd.reset();
    }
    // A file of Size bytes that begins with Head; the rest is a hole that reads as zeros.
    void Write(const std::string& Name, const Bytes& Head, std::int64_t Size = -1) {
        Dir.write(Name, Head);
        if (Size >= 0) fs::resize_file(Path(Name), std::uintmax_t(Size));
    }
    void Open() {
        Form = std::make_unique<TMainForm>();
        Form->show();
        // Key presses and focusWidget() need an active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }
    void Select(const std::string& Name) { SelectFile(*Form->FileList, Name); }
    std::vector<QString> Fields() const {
        // Tests rely on this order by index: 0 is the validity, 2 the file size, 6 the duration.
        return FieldTexts(*Form, {"ValidHeaderText", "ChannelModeText", "FileSizeText",
                                  "FrameCountText", "BitRateText", "TypeText", "DurationText"});
    }
    std::string Path(const std::string& Name) const { return Dir.path().string() + "/" + Name; }

    TempDir Dir;
    std::unique_ptr<CurrentFolder> Cwd;
    std::unique_ptr<TMainForm> Form;
    // One string for each name in Fields(); a null QString compares equal to the empty text of an
    // edit.
    const std::vector<QString> Empty = std::vector<QString>(7);
};

}  // namespace

TEST_F(MPEGplusViewer, ControlsInDeclarationOrderAtTheirPlaces) {
    Open();
    ExpectViewerWindow(
        *Form, "DEDOrede Dede", QSize(601, 453),
        {{"DriveList", {16, 16, 201, 19}},         {"FolderList", {16, 48, 201, 137}},
         {"FileList", {232, 16, 257, 169}},        {"CloseButton", {504, 416, 83, 25}},
         {"InfoBevel", {16, 200, 473, 241}},       {"IconImage", {528, 192, 32, 32}},
         {"ValidHeaderLabel", {32, 216, 120, 17}}, {"FileSizeLabel", {32, 280, 120, 17}},
         {"ValidHeaderText", {168, 216, 305, 19}}, {"ChannelModeText", {168, 248, 305, 19}},
         {"ChannelModeLabel", {32, 248, 120, 17}}, {"BitRateLabel", {32, 344, 120, 17}},
         {"FrameCountLabel", {32, 312, 120, 17}},  {"DurationLabel", {32, 408, 120, 17}},
         {"BitRateText", {168, 344, 305, 19}},     {"FrameCountText", {168, 312, 305, 19}},
         {"DurationText", {168, 408, 305, 19}},    {"FileSizeText", {168, 280, 305, 19}},
         {"TypeLabel", {32, 376, 120, 17}},        {"TypeText", {168, 376, 305, 19}}},
        {{"ValidHeaderLabel", "Valid header:"},
         {"ChannelModeLabel", "Channel mode:"},
         {"FileSizeLabel", "File size:"},
         {"FrameCountLabel", "Frame count:"},
         {"BitRateLabel", "Bit rate:"},
         {"TypeLabel", "Type:"},
         {"DurationLabel", "Duration:"}});
    EXPECT_EQ(Form->FileList->Mask(), "*.mpc;*.mp+");
}

TEST_F(MPEGplusViewer, TabCyclesThroughTheBrowserAndCloseSkippingTheEdits) {
    Open();
    // Focus starts on the button, the last of the ring of four, so four Tabs visit each stop once
    // and end where they began.
    EXPECT_EQ(QApplication::focusWidget(), Form->CloseButton);
    std::vector<QString> visited;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget()->objectName());
    }
    EXPECT_EQ(visited,
              (std::vector<QString>{"DriveList", "FolderList", "FileList", "CloseButton"}));
    // Only direct children are the form's own edits; one nested in another control is left out.
    // ClickFocus lets the mouse into an edit but keeps Tab out.
    for (auto* edit : Form->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(edit->isReadOnly());
        EXPECT_EQ(edit->focusPolicy(), Qt::ClickFocus);
    }
}

TEST_F(MPEGplusViewer, ListsBothExtensionsInAnyCase) {
    Dir.write("b.MPC", {});
    Dir.write("c.mp+", {});
    Dir.write("d.mp3", {});
    Dir.write(".e.mpc", {});
    MessageRecorder messages;
    Open();
    std::vector<std::string> names;
    names.reserve(std::size_t(Form->FileList->Count()));
    for (int row = 0; row < Form->FileList->Count(); ++row)
        names.push_back(Form->FileList->Item(row));
    EXPECT_EQ(names, (std::vector<std::string>{"b.MPC", "c.mp+", "stream.mpc"}));
    EXPECT_EQ(Fields(), Empty);
    EXPECT_TRUE(messages.Texts.empty());
}

TEST_F(MPEGplusViewer, StreamVersion7FillsEveryField) {
    MessageRecorder messages;
    Open();
    Select("stream.mpc");
    EXPECT_EQ(Fields(),
              (std::vector<QString>{"Yes", "Joint Stereo", "3000000 bytes", "10000", "92 kbit",
                                    "Stream version 7, profile Standard", "261.224 sec."}));
    EXPECT_TRUE(messages.Texts.empty());
}

// Both headers can be read, so the fields are filled and only the first one tells of the damage.
// In fast.mpc one byte more would make 65535.66 kbit, which rounds to 65536, one past 16 bits.
TEST_F(MPEGplusViewer, CorruptedStreamStillFillsTheFields) {
    // One frame in 213,993 bytes makes 65535.36 kbit: the largest bit rate, never negative.
    Write("fast.mpc", HeaderV7(1, 0xA1, 0x00), 213993);
    // No frames means no duration, and the rate must then come out as 0 and not from a division by
    // zero.
    Write("silent.mp+", HeaderV7(0), 5000);
    Open();
    Select("fast.mpc");
    EXPECT_EQ(Fields(), (std::vector<QString>{"Yes (file corrupted)", "Stereo", "213993 bytes", "1",
                                              "65535 kbit", "Stream version 7, profile Unknown",
                                              ".026 sec."}));
    Select("silent.mp+");
    EXPECT_EQ(Fields(),
              (std::vector<QString>{"Yes (file corrupted)", "Joint Stereo", "5000 bytes", "0",
                                    "0 kbit", "Stream version 7, profile Standard", ".000 sec."}));
}

TEST_F(MPEGplusViewer, OlderStreamVersionsShowNoProfile) {
    // Version 4: bit rate 128 in the header, 1000 frames in b6..b7; version 5 with profile bits set.
    Write("v4.mpc", Bytes{0x00, 0x06, 0x00, 0x40, 0x00, 0x00, 0xE8, 0x03, 0, 0, 0xA0, 0}, 5000);
    // The rate is worked out here: 100000 bytes over 26.122 seconds make 30.6 kbit, shown as 31.
    // The same sum for v4.mpc would give 2, so its 128 can only come from the header.
    Write("v5.mpc", Bytes{0x00, 0x0E, 0x01, 0x00} + LE32(1000) + Bytes{0, 0, 0xA0, 0x40}, 100000);
    Open();
    Select("v4.mpc");
    EXPECT_EQ(Fields(), (std::vector<QString>{"Yes", "Stereo", "5000 bytes", "1000", "128 kbit",
                                              "Stream version 4", "26.122 sec."}));
    Select("v5.mpc");
    EXPECT_EQ(Fields(), (std::vector<QString>{"Yes", "Joint Stereo", "100000 bytes", "1000",
                                              "31 kbit", "Stream version 5", "26.122 sec."}));
}

TEST_F(MPEGplusViewer, UnrecognisedHeaderShowsNo) {
    MessageRecorder messages;
    Dir.write("text.mp+", Str("This is a text file and no MPEGplus stream."));
    // 0x17 has 7 in its low four bits, but that alone must not make the header a recognised one.
    Dir.write("wrong.mpc", Str("MP+\x17") + Zeros(20));
    Open();
    for (const char* name : {"text.mp+", "wrong.mpc"}) {
        // Fills the panel first, so that a value left over from the file before would show up.
        Select("stream.mpc");
        Select(name);
        EXPECT_EQ(Fields(), (std::vector<QString>{"No", "", "", "", "", "", ""})) << name;
    }
    EXPECT_TRUE(messages.Texts.empty());
}

TEST_F(MPEGplusViewer, HeaderThatCannotBeReadIsReported) {
    Dir.write("empty.mpc", {});
    // Eleven bytes, one short of the twelve a header takes. The literal is in two parts because
    // \x07 would otherwise take the digits after it into the escape.
    Dir.write("short.mpc", Str("MP+\x07"
                               "1234567"));
    MessageRecorder messages;
    Open();
    Select("stream.mpc");
    Select("empty.mpc");
    EXPECT_EQ(Fields(), Empty);
    Select("short.mpc");
    EXPECT_EQ(messages.Texts,
              (std::vector<QString>{"Can not read header in the file: " + Q(Path("empty.mpc")),
                                    "Can not read header in the file: " + Q(Path("short.mpc"))}));
    EXPECT_EQ(Fields(), Empty);
}

TEST_F(MPEGplusViewer, VanishedFileIsReportedWithItsPathAsText) {
    // Markup in the name must appear in the message as it is. The literal is split since b and e
    // are hex digits and would extend \xBC.
    const std::string name = "<b>x<b> & \xC3\xBC"
                             "ber.mpc";
    Write(name, HeaderV7(10), 2000);
    MessageRecorder messages;
    Open();
    Select("stream.mpc");
    // The list was filled when the window opened, so the name can still be selected.
    fs::remove(Path(name));
    Select(name);
    EXPECT_EQ(messages.Texts, (std::vector<QString>{"The file does not exist: " + Q(Path(name))}));
    EXPECT_EQ(Fields(), Empty);
}

TEST_F(MPEGplusViewer, MessageBoxCarriesTheApplicationTitle) {
    Dir.write("empty.mpc", {});
    Open();
    SeenBox box;
    CatchNextMessageBox(box);
    Select("empty.mpc");
    ASSERT_TRUE(box.Seen);
    EXPECT_EQ(box.Title, "DEDOrede Dede");
    EXPECT_EQ(box.Text, "Can not read header in the file: " + Q(Path("empty.mpc")));
    EXPECT_EQ(box.Icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.Buttons, "OK");
}

TEST_F(MPEGplusViewer, ChangeOfFolderClearsThePanel) {
    fs::create_directory(Dir.path() / "other");
    Open();
    Select("stream.mpc");
    // Without this check a panel that never filled would pass as cleared.
    ASSERT_EQ(Fields()[0], "Yes");
    Form->FolderList->SetDirectory(Path("other"));
    EXPECT_EQ(Fields(), Empty);
}

// Run once as it is and once more under a German locale, by its own ctest entry.
TEST_F(MPEGplusViewer, NumbersUseTheLocaleSeparator) {
    const QString separator = QLocale::system().decimalPoint().left(1);
    // If the German locale were not in effect, the separator could be a point and the test would
    // pass without trying the comma; this makes it fail instead.
    if (qgetenv("LC_ALL").startsWith("de_DE")) {
        EXPECT_EQ(separator, ",");
    }
    Open();
    Select("stream.mpc");
    EXPECT_EQ(Fields()[6], "261" + separator + "224 sec.");
    EXPECT_EQ(Fields()[2], "3000000 bytes");  // no grouping
}

TEST_F(MPEGplusViewer, EscapeClosesAndEndsTheProgram) {
    Open();
    ASSERT_TRUE(MainFormProbe::HasReader(*Form));
    // Posted now but run by exec(), because the program can only end from within a running loop.
    QTimer::singleShot(0, [this] { QTest::keyClick(Form->CloseButton, Qt::Key_Escape); });
    QTimer::singleShot(10000, [] { QApplication::exit(99); });  // a guard, should the loop go on
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(Form->isVisible());
    // The form object still exists until TearDown(); closing the window alone lets the reader go.
    EXPECT_FALSE(MainFormProbe::HasReader(*Form));
}
