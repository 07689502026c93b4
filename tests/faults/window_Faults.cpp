// The windows over hostile folders, built once for each program: a listed file that is gone
// or has become something else when it is selected, names that are no plain text, and a
// walk over every fixture that must leave the folder as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <climits>
#include <fstream>
#include <memory>

#include <linux/capability.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "faults/Fixtures.h"
#include "faults/Watch.h"
#include "testkit/Checks.h"
#include "testkit/Builders.h"
#include "support/TempFile.h"
#include "ui/Controls.h"
#include "ui/WindowTest.h"

#if defined(TAGSCOPE_WINDOW_CDATRACK)
#include "cdatrack_test/Main.h"
// Both branches define the same names, so each test below is written once and compiles against
// whichever window's Main.h is included. A name added to one branch is needed in the other too.
const char* const Extension = ".cda";
const QString CannotRead = QStringLiteral("Can not read track data: ");
Bytes GoodFile() { return build::Track(); }
QLineEdit* FirstField(TMainForm& f) { return f.ValidFormatText; }
#else
#include "mpegplus_test/Main.h"
const char* const Extension = ".mpc";
const QString CannotRead = QStringLiteral("Can not read header in the file: ");
Bytes GoodFile() { return build::TaggedStream(); }
QLineEdit* FirstField(TMainForm& f) { return f.ValidHeaderText; }
#endif

namespace {

namespace fs = std::filesystem;

const QString Missing = QStringLiteral("The file does not exist: ");

// One window on one folder, its message boxes recorded.
class Window {
public:
    explicit Window(const fs::path& Folder) {
        // Only FolderList is told the folder. The expectation checks that FileList has followed
        // it, because Select searches FileList and would otherwise fail for a misleading reason.
        FForm->show();
        FForm->FolderList->SetDirectory(Folder.string());
        EXPECT_EQ(FForm->FileList->Directory(), Folder.string());
    }
    ~Window() { FForm->close(); }
    TMainForm& Form() { return *FForm; }
    std::vector<QString>& Messages() { return FMessages->Texts; }

    // Selects the listed file of this name; false when it is not listed.
    bool Select(const std::string& Name) {
        for (int row = 0; row < FForm->FileList->Count(); ++row)
            if (FForm->FileList->Item(row) == Name) {
                FForm->FileList->SetItemIndex(row);
                return true;
            }
        return false;
    }
    // findChildren searches the whole tree below the form, so a line edit added to the window
    // later is covered without a change here.
    bool FieldsEmpty() {
        for (QLineEdit* e : FForm->findChildren<QLineEdit*>())
            if (!e->text().isEmpty()) return false;
        return true;
    }

private:
    // Declared before the form, so it is built first and destroyed last: messages are recorded for
    // the form's whole life, closing included.
    std::unique_ptr<MessageRecorder> FMessages = std::make_unique<MessageRecorder>();
    std::unique_ptr<TMainForm> FForm = std::make_unique<TMainForm>();
};

struct Replacement {
    const char* Name;
    // False means this system cannot make the replacement, and the row is skipped.
    bool (*Apply)(const std::string& Path);
    // Chooses the expected message: CannotRead when true, Missing when false. A folder in the
    // file's place counts as false, so it is expected to be reported as a file that does not
    // exist.
    bool Exists;  // the path still names something that is not a folder
};

// Each row removes the file first, since mkfifo, mknod and create_symlink fail on a name that is
// taken. The link rows return true unconditionally because this overload of create_symlink throws
// on failure.
const Replacement Replacements[] = {
    {"vanished", [](const std::string& p) { return fs::remove(p); }, false},
    {"folder",
     [](const std::string& p) {
         fs::remove(p);
         return fs::create_directory(p);
     },
     false},
    {"dangling link",
     [](const std::string& p) {
         fs::remove(p);
         fs::create_symlink(p + ".gone", p);
         return true;
     },
     false},
    {"fifo",
     [](const std::string& p) {
         fs::remove(p);
         return mkfifo(p.c_str(), 0644) == 0;
     },
     true},
    {"link to /dev/zero",
     [](const std::string& p) {
         fs::remove(p);
         // Reading /dev/zero succeeds and never reaches an end, so the expected refusal cannot
         // come from a failed open or a short read.
         fs::create_symlink("/dev/zero", p);
         return true;
     },
     true},
    {"character device",
     [](const std::string& p) {
         fs::remove(p);
         return mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;
     },
     true},
    {"socket",
     [](const std::string& p) {
         fs::remove(p);
         // Makes only the socket's name in the folder, with no process bound to it; opening such a
         // node fails.
         return mknod(p.c_str(), S_IFSOCK | 0644, 0) == 0;
     },
     true},
};

TEST(WindowFaults, AListedFileChangedBeforeItIsSelected) {
    for (const Replacement& change : Replacements) {
        SCOPED_TRACE(change.Name);
        TempDir dir;
        dir.write(std::string("good") + Extension, GoodFile());
        const std::string listed = dir.write(std::string("listed") + Extension, GoodFile());
        // The window lists the folder before the change is applied, so the name stays selectable
        // after its file is gone or replaced.
        Window w(dir.path());
        // Loading a good file first fills the fields. Without that, FieldsEmpty at the end would
        // hold even if a failed load cleared nothing.
        ASSERT_TRUE(w.Select(std::string("good") + Extension));
        ASSERT_EQ(FirstField(w.Form())->text(), "Yes");
        if (!change.Apply(listed)) continue;  // this system cannot make it
        ASSERT_TRUE(w.Select(std::string("listed") + Extension));
        // Comparing the whole vector also proves that the good file raised no message and the
        // changed one exactly one.
        EXPECT_EQ(w.Messages(),
                  std::vector<QString>{(change.Exists ? CannotRead : Missing) + PathText(listed)});
        EXPECT_TRUE(w.FieldsEmpty());
    }
}

// Root reads any file whatever its mode, through two capabilities; without them in this
// thread's effective set (they stay permitted, so they come back) the mode counts for root too.
class WithoutFileOverride {
public:
    WithoutFileOverride() {
        syscall(SYS_capget, &FHeader, FSaved);
        __user_cap_data_struct reduced[2] = {FSaved[0], FSaved[1]};
        // Version 3 of the interface splits the set into two 32-bit words. These capabilities are
        // numbers 1 and 2, so both lie in the first word and the mask clears bits 2 + 4 = 6; the
        // second word goes back unchanged.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        syscall(SYS_capset, &FHeader, reduced);
    }
    ~WithoutFileOverride() { syscall(SYS_capset, &FHeader, FSaved); }

private:
    // The 0 is the thread id and means the calling thread.
    __user_cap_header_struct FHeader{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct FSaved[2]{};
};

TEST(WindowFaults, AListedFileThatLostItsReadPermission) {
    TempDir dir;
    const std::string listed = dir.write(std::string("listed") + Extension, GoodFile());
    Window w(dir.path());
    fs::permissions(listed, fs::perms::none);
    // Declared after the window and the folder, so it is destroyed first and the capabilities are
    // back before those two are torn down.
    const WithoutFileOverride asTheOwner;
    // Probes whether the mode really counts now. If the open still succeeds, the test could prove
    // nothing and is skipped.
    if (const int fd = open(listed.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        close(fd);
        GTEST_SKIP() << "this process reads files whatever their mode";
    }
    ASSERT_TRUE(w.Select(std::string("listed") + Extension));
    EXPECT_EQ(w.Messages(), std::vector<QString>{CannotRead + PathText(listed)});
    EXPECT_TRUE(w.FieldsEmpty());
}

// A name shows in the message as it shows in the file list: markup as plain characters,
// what would break the line or turn the text's direction as "?".
TEST(WindowFaults, NamesThatAreNoPlainText) {
    // Two literals are split because a hex escape takes every hex digit that follows: "\xAE3" or
    // "\x85e" would be read as one escape. FF and FE are not valid UTF-8, and each becomes its own
    // U+FFFD (EF BF BD).
    const struct {
        std::string Name;
        const char* Shown;
    } names[] = {
        {"line\nbreak", "line?break"},
        {"<b>x<b>", "<b>x<b>"},
        {"a&amp;b", "a&amp;b"},
        {"bad\xFF\xFE utf8", "bad\xEF\xBF\xBD\xEF\xBF\xBD utf8"},
        {"tab\there", "tab?here"},
        {"evil\xE2\x80\xAE"
         "3pm",
         "evil?3pm"},
        {"cr\rnel\xC2\x85"
         "end",
         "cr?nel?end"},
    };
    TempDir dir;
    for (const auto& n : names) dir.write(n.Name + Extension, GoodFile());
    Window w(dir.path());
    for (const auto& [bare, shownBare] : names) {
        const std::string name = bare + Extension;
        const QString shown = QString::fromUtf8(shownBare) + Extension;
        SCOPED_TRACE(checks::Quote(name));
        ASSERT_TRUE(w.Select(name));
        EXPECT_EQ(FirstField(w.Form())->text(), "Yes");
        const QModelIndex row = w.Form().FileList->currentIndex();
        EXPECT_EQ(row.data().toString(), shown);
        fs::remove(dir.file(name));
        // Clears the selection so that the next Select is a change of row again, this time with
        // the file gone.
        w.Form().FileList->SetItemIndex(-1);
        ASSERT_TRUE(w.Select(name));
        // The name part is taken from the table, not from PathText, so the message is checked
        // against the same text as the list row. Messages pile up over the loop, hence back().
        EXPECT_EQ(w.Messages().back(), Missing + PathText(dir.path().string()) + "/" + shown);
    }
}

TEST(WindowFaults, AFolderNearThePathLimit) {
    TempDir dir;
    // Each step adds 201 characters, a slash and 200 letters, while at least 20 more would still
    // fit. With a PATH_MAX of 4096 the folder ends between 3875 and 4075 characters, which leaves
    // room for the slash, the short file name and the terminating null.
    fs::path folder = dir.path();
    while (folder.string().size() + 201 + 20 < PATH_MAX) folder /= std::string(200, 'd');
    fs::create_directories(folder);
    const std::string name = std::string("f") + Extension;
    const std::string path = (folder / name).string();
    // The temporary stream is flushed and closed at the end of this statement, before the window
    // lists the folder.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(GoodFile().data()),
               std::streamsize(GoodFile().size()));
    Window w(folder);
    ASSERT_TRUE(w.Select(name));
    EXPECT_EQ(FirstField(w.Form())->text(), "Yes");
    fs::remove(path);
    w.Form().FileList->SetItemIndex(-1);
    ASSERT_TRUE(w.Select(name));
    EXPECT_EQ(w.Messages(), std::vector<QString>{Missing + PathText(path)});
}

TEST(WindowFaults, AMessageShowsMarkupAsPlainCharacters) {
    TempDir dir;
    const std::string name = std::string("<b>x<b>") + Extension;
    const std::string path = dir.write(name, GoodFile());
    // Uses the form directly, not Window, whose recorder would take the message; here the box
    // itself is examined.
    auto form = std::make_unique<TMainForm>();
    form->show();
    form->FolderList->SetDirectory(dir.path().string());
    fs::remove(path);
    SeenBox box;
    // Has to come before the selection below, which is what raises the box.
    CatchNextMessageBox(box);
    for (int row = 0; row < form->FileList->Count(); ++row)
        if (form->FileList->Item(row) == name) form->FileList->SetItemIndex(row);
    EXPECT_TRUE(box.Seen);
    EXPECT_EQ(box.Text, Missing + PathText(path));
    EXPECT_TRUE(box.Text.contains("<b>x<b>"));
    // Left at its default, a Qt message box detects rich text by itself and could render the tags
    // instead of showing them.
    EXPECT_EQ(box.Format, Qt::PlainText);
    form->close();
}

// The reader is freed when the window closes; what the lists do afterwards, as a program
// that embeds the window or shows it again may make them do, reaches no reader.
TEST(WindowFaults, ChangesOfTheListAfterTheWindowClosedDoNothing) {
    TempDir dir;
    fs::create_directory(dir.path() / "other");
    dir.write(std::string("other/b") + Extension, GoodFile());
    dir.write(std::string("a") + Extension, GoodFile());
    Window w(dir.path());
    ASSERT_TRUE(w.Select(std::string("a") + Extension));
    ASSERT_EQ(FirstField(w.Form())->text(), "Yes");
    w.Form().close();
    w.Form().FileList->SetItemIndex(-1);
    // The file still exists and is listed, so the selection itself must work; only its effect on
    // the reader and the fields is gone.
    ASSERT_TRUE(w.Select(std::string("a") + Extension));
    w.Form().FileList->Refill();
    w.Form().show();
    w.Form().FolderList->SetDirectory((dir.path() / "other").string());
    ASSERT_TRUE(w.Select(std::string("b") + Extension));
    // In an open window, selecting this removed file would give the Missing message and empty the
    // fields. The two checks at the end show that neither happens.
    fs::remove(dir.file(std::string("other/b") + Extension));
    w.Form().FileList->SetItemIndex(-1);
    ASSERT_TRUE(w.Select(std::string("b") + Extension));
    EXPECT_EQ(FirstField(w.Form())->text(), "Yes");  // untouched since the close
    EXPECT_EQ(w.Messages(), std::vector<QString>{});
}

TEST(WindowFaults, SelectingEveryFixtureWritesNothing) {
    TempDir dir;
    GatherFixtures(dir.path());
    setenv("WINDIR", dir.path().c_str(), 1);
    // Recorded before the watch starts, so that reads made by the recording are not counted as the
    // window's.
    const auto before = RecordFolder(dir.path());
    {
        FolderWatch watch(dir.path());
        ASSERT_TRUE(watch.Works());
        Window w(dir.path());
        const int listed = w.Form().FileList->Count();
        ASSERT_GT(listed, 10);
        for (int row = 0; row < listed; ++row) w.Form().FileList->SetItemIndex(row);
        w.Form().FileList->SetItemIndex(-1);
        int reads = 0;
        EXPECT_EQ(watch.Take(&reads), std::vector<std::string>{});
        // At least one read for each listed file shows that the watch was seeing events, so the
        // empty list above means something.
        EXPECT_GE(reads, listed);
    }
    unsetenv("WINDIR");
    // Compared after the window and the watch are gone, so a change made while closing would show
    // here too.
    EXPECT_EQ(RecordFolder(dir.path()), before);
}

}  // namespace
