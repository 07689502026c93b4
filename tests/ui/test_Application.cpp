// Message boxes, the font and the window helpers.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QRawFont>
#include <QStandardPaths>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "support/TempFile.h"
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/Dialogs.h"
#include "ui/WindowTest.h"

// The recorder lives in an inner block so that its destructor runs before the second half, where
// ShowMessage has to open a real box again.
TEST(ShowMessage, GoesToTheSinkWhileOneIsSet) {
    {
        MessageRecorder recorder;
        ShowMessage("one");
        ShowMessage("two");
        EXPECT_EQ(recorder.Texts, (std::vector<QString>{"one", "two"}));
    }
    SeenBox box;
    // The catcher must be in place before the message is shown, because box is read as soon as
    // ShowMessage returns.
    CatchNextMessageBox(box);
    ShowMessage("three");
    EXPECT_TRUE(box.Seen);  // the recorder has gone, the box is back
}

namespace {
// A style that asks for pictures on dialog buttons, as some desktops' styles do.
class ButtonIconStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Only the one hint is forced to 1. Other hints go to the wrapped style, so the dialog differs
    // from the usual one only in the request for button pictures.
    int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                  QStyleHintReturn* Return) const override {
        return Hint == SH_DialogButtonBox_ButtonsHaveIcons
                   ? 1
                   : QProxyStyle::styleHint(Hint, Option, Widget, Return);
    }
};
}  // namespace

TEST(ShowMessage, PlainTextNoIconOneOkUnderTheApplicationTitle) {
    QApplication::setApplicationDisplayName("Some Title");
    // The name is taken first because setStyle deletes the style it replaces. It then creates both
    // the style wrapped here and the plain one put back at the end.
    const QString styleName = QApplication::style()->name();
    QApplication::setStyle(new ButtonIconStyle(QStyleFactory::create(styleName)));
    SeenBox box;
    CatchNextMessageBox(box);
    // Read as rich text, this message would lose its <b> tags and its line break, so an unchanged
    // text and the PlainText format belong together.
    ShowMessage("The file does not exist: /x/<b>bold</b> & co\n.cda");
    ASSERT_TRUE(box.Seen);
    EXPECT_EQ(box.Title, "Some Title");
    EXPECT_EQ(box.Text, "The file does not exist: /x/<b>bold</b> & co\n.cda");
    EXPECT_EQ(box.Format, Qt::PlainText);
    EXPECT_EQ(box.Icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.Buttons, "OK");
    // The style in force asks for pictures, so false here means the box decides against them
    // itself.
    EXPECT_FALSE(box.ButtonIcons);
    QApplication::setStyle(QStyleFactory::create(styleName));
}

TEST(DefaultFont, MsSansSerifOfElevenPixelsWithGlyphs) {
    const QFont font = DefaultFont();
    EXPECT_EQ(font.pixelSize(), 11);
    EXPECT_EQ(font.families(), (QStringList{"MS Sans Serif", "Liberation Sans", "DejaVu Sans"}));
    // The checks above read back only what the font requests, which needs no installed font. Those
    // below need the bitmap font itself.
    if (QStandardPaths::locate(QStandardPaths::GenericDataLocation, "wine/fonts/sserife.fon")
            .isEmpty())
        GTEST_SKIP() << "fonts-wine is not installed";
    QFont bitmap("MS Sans Serif");
    bitmap.setPixelSize(11);
    // QFontInfo tells which family was really matched; QFont would repeat the requested name even
    // if another font had taken its place.
    EXPECT_EQ(QFontInfo(bitmap).family(), "MS Sans Serif");
    // Without a character map Qt finds glyph 0 for every character and falls back.
    const QRawFont raw = QRawFont::fromFont(bitmap);
    EXPECT_EQ(raw.familyName(), "MS Sans Serif");
    // The last character, U+00E9, lies outside ASCII, so the map has to cover more than the basic
    // letters.
    for (quint32 glyph : raw.glyphIndexesForString("Valid format: 0123 sec.\u00e9"))
        EXPECT_NE(glyph, 0u);
}

TEST(Controls, EditLabelBevelAndPlacement) {
    QWidget form;
    auto* edit = MakeChild<TEdit>(&form, "SomeText", {128, 208, 345, 19});
    auto* label = MakeChild<TLabel>(&form, "SomeLabel", {32, 208, 81, 17}, QString("<b>x</b>"));
    auto* bevel = MakeChild<TBevel>(&form, "SomeBevel", {16, 192, 473, 193});
    EXPECT_EQ(edit->objectName(), "SomeText");
    EXPECT_EQ(edit->geometry(), QRect(128, 208, 345, 19));
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_FALSE(edit->hasFrame());
    EXPECT_EQ(edit->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(edit->textMargins(), QMargins(1, 1, 1, 1));
    // These 203 characters are far wider than the 345 pixels of the field. QLineEdit puts the
    // cursor at the end of new text, so SetText has to move it back to 0.
    edit->SetText(QString(200, 'x') + "end");
    EXPECT_EQ(edit->cursorPosition(), 0);  // the start shows, not the end
    // Byte 0x80 tells the code pages apart: it is the euro sign in Windows-1252 but a control
    // character in Latin-1. 0xE9 is the same letter in both.
    edit->SetAnsiText("Caf\xE9 \x80");
    EXPECT_EQ(edit->text(), QString::fromUtf8("Caf\u00e9 \u20ac"));

    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(label->text(), "<b>x</b>");
    EXPECT_EQ(label->geometry(), QRect(32, 208, 81, 17));
    EXPECT_EQ(bevel->frameStyle(), QFrame::Panel | QFrame::Sunken);
    // The bevel's rectangle, x from 16 to 488 and y from 192 to 384, encloses the edit and the
    // label, so it must let clicks through to them.
    EXPECT_TRUE(bevel->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(Controls, DisplayNameAndPathText) {
    // The literal is split because c is a hex digit and would otherwise be read as part of \x7F.
    // Both the line feed and the DEL character turn into a question mark.
    EXPECT_EQ(DisplayName("a\nb\x7F"
                          "c.cda"),
              "a?b?c.cda");
    EXPECT_EQ(DisplayName("\xC3\x9C"
                          "ber.cda"),
              QString::fromUtf8("\u00dcber.cda"));
    // Unlike DisplayName, PathText keeps the line feed, so its result still names the same file.
    EXPECT_EQ(PathText("/x/a\nb"), "/x/a\nb");
}

TEST(Controls, DisplayNameHidesWhatBreaksOrReordersTheLine) {
    // Name holds the raw bytes of a file name and Shown the expected text in UTF-8.
    const struct {
        const char* Name;
        const char* Shown;
    } cases[] = {
        {"song\xE2\x80\xAE"
         "adc.mpc",
         "song?adc.mpc"},  // right-to-left override
        {"a\xE2\x80\xAB"
         "b\xE2\x80\xAC"
         "c",
         "a?b?c"},  // embedding and its end
        {"a\xE2\x81\xA7"
         "b\xE2\x81\xA9"
         "c",
         "a?b?c"},  // isolate and its end
        {"a\xE2\x80\x8F"
         "b\xD8\x9C"
         "c",
         "a?b?c"},  // right-to-left marks
        {"a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c",
         "a?b?c"},  // line, paragraph separator
        {"a\xC2\x85"
         "b\xC2\x9B"
         "c\r\t",
         "a?b?c??"},  // C1 and C0 controls
        {"/x/\n/y\xE2\x80\xAE"
         ".cda",
         "/x/?/y?.cda"},  // a whole path
        // Characters that are text stay: joiners, no-break space, right-to-left letters.
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 \xC2\xA0\xD7\xA9\xD7\x99\xD7\xA8.mpc",
         "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 \xC2\xA0\xD7\xA9\xD7\x99\xD7\xA8.mpc"},
        {"bad\xFF.cda", "bad\xEF\xBF\xBD.cda"},
    };
    // Replacement goes by character, not by byte: the three bytes E2 80 AE give one question mark,
    // while \r\t gives two. A byte that is not valid UTF-8, such as FF, becomes U+FFFD instead.
    for (const auto& [name, shown] : cases)
        EXPECT_EQ(DisplayName(name), QString::fromUtf8(shown)) << name;
}

namespace {
// XDG_RUNTIME_DIR and TMPDIR as a test sets them, restored afterwards.
class RuntimeEnvironment {
public:
    // qgetenv returns an empty array both for an unset variable and for an empty one, so whether
    // each was set is stored separately.
    RuntimeEnvironment()
        : FRuntime(qgetenv("XDG_RUNTIME_DIR")), FTmp(qgetenv("TMPDIR")),
          FHadRuntime(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")),
          FHadTmp(qEnvironmentVariableIsSet("TMPDIR")) {}
    // A variable that was not set before is removed again rather than left behind as an empty
    // string.
    ~RuntimeEnvironment() {
        FHadRuntime ? qputenv("XDG_RUNTIME_DIR", FRuntime) : qunsetenv("XDG_RUNTIME_DIR");
        FHadTmp ? qputenv("TMPDIR", FTmp) : qunsetenv("TMPDIR");
    }

private:
    QByteArray FRuntime, FTmp;
    bool FHadRuntime, FHadTmp;
};

// A Qt message handler is a plain function pointer and cannot carry an object, so the messages are
// collected in this shared list.
QStringList Warnings;
void RecordWarning(QtMsgType, const QMessageLogContext&, const QString& Message) {
    Warnings << Message;
}
}  // namespace

TEST(RuntimeFolder, MadePrivateWhenUnsetOrEmptyAndRemovedWithItsContent) {
    const RuntimeEnvironment restore;
    TempDir tmp;
    // With TMPDIR pointing to the test's own folder, the parent of the new runtime folder is known
    // and can be compared below.
    qputenv("TMPDIR", QByteArray::fromStdString(tmp.path().string()));
    for (const char* unset : {"unset", "empty"}) {
        SCOPED_TRACE(unset);
        // The string_view compares characters; two plain char pointers would be compared by
        // address.
        std::string_view(unset) == "unset" ? qunsetenv("XDG_RUNTIME_DIR")
                                           : qputenv("XDG_RUNTIME_DIR", "");
        std::string made;
        {
            const tagscope::RuntimeFolder folder;
            // The path is copied because it is needed after the folder object has been destroyed.
            made = folder.Path();
            ASSERT_EQ(std::filesystem::path(made).parent_path(), tmp.path());
            struct stat st {};
            ASSERT_EQ(stat(made.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            // The mask 07777 also takes in the setuid, setgid and sticky bits, so the mode must be
            // exactly 0700 with none of them set.
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR").toStdString(), made);
            // The list outlives each pass of the loop, so it is emptied first. The recording
            // handler is installed for the Qt query alone, and the previous one is put back before
            // anything is checked.
            Warnings.clear();
            const QtMessageHandler before = qInstallMessageHandler(RecordWarning);
            const QString runtime =
                QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
            qInstallMessageHandler(before);
            EXPECT_EQ(runtime, QString::fromStdString(made));
            EXPECT_EQ(Warnings, QStringList{});
            // A folder with a file in it cannot be removed by a plain rmdir, so this makes the
            // destructor delete the content too.
            std::ofstream(made + "/socket") << "x";  // what a library may leave in it
        }
        EXPECT_FALSE(std::filesystem::exists(made));
        // The variable ends up unset in both passes, even in the one that started with an empty
        // value.
        EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"));
    }
}

TEST(RuntimeFolder, ASetVariableIsLeftAlone) {
    const RuntimeEnvironment restore;
    TempDir own;
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(own.path().string()));
    {
        const tagscope::RuntimeFolder folder;
        // An empty path means that no folder was made, so the destructor has nothing to delete and
        // own must still exist afterwards.
        EXPECT_EQ(folder.Path(), "");
        EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR").toStdString(), own.path().string());
    }
    EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR").toStdString(), own.path().string());
    EXPECT_TRUE(std::filesystem::is_directory(own.path()));
}

// The small icons are drawn pixel by pixel; the PNG files that the programs carry must be
// those drawings, not a stale or scaled picture.
TEST(ProgramIcon, SmallIconsAreTheirPixelDrawings) {
    for (const char* name : {"cdatrack_test", "mpegplus_test"}) {
        SCOPED_TRACE(name);
        const QString base = QStringLiteral(TAGSCOPE_SOURCE_DIR "/icons/") + name;
        const QImage drawing(base + "-16.xpm"), png(base + "-16.png");
        // An image that fails to load has size 0 x 0 and stops the test here; otherwise two failed
        // loads would compare as equal.
        ASSERT_EQ(drawing.size(), QSize(16, 16));
        // Both sides are brought to one format because XPM and PNG files may load with different
        // pixel layouts, and only the colours matter.
        EXPECT_EQ(png.convertToFormat(QImage::Format_ARGB32),
                  drawing.convertToFormat(QImage::Format_ARGB32));
        const QIcon icon = ProgramIcon(base);
        EXPECT_EQ(icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32),
                  drawing.convertToFormat(QImage::Format_ARGB32));
    }
}
