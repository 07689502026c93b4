/*
 * Checks how a folder's files are chosen, ordered and offered for selection. Masks are split into
 * patterns, names are matched against them and sorted, and the list box is then run on a folder
 * whose entries include links, a pipe and a subfolder with matching names. The list box tests set
 * the mask before the folder and follow the Changed signal, reading the selected path from
 * FileName. Row text and path are checked separately, since a name may be shown differently from
 * how it is stored.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <sys/stat.h>

#include "support/TempFile.h"
#include "ui/Controls.h"
#include "ui/FileListBox.h"
#include "ui/WindowTest.h"

namespace fs = std::filesystem;

TEST(MatchesPattern, WildcardsAndLetterCase) {
    const struct {
        std::string name, pattern;
        bool match;
    } cases[] = {
        {"Track01.cda", "*.cda", true},
        {"TRACK01.CDA", "*.cda", true},
        {"a.CdA", "*.CDA", true},
        {"a.cdax", "*.cda", false},
        {"a.cd", "*.cda", false},
        {".cda", "*.cda", true},
        {"x.mp+", "*.mp+", true},
        {"x.mpc", "*.mp+", false},
        {"a.b.cda", "*.cda", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"a\xC3\xA9"
         "c",
         "a?c", true},
        {"aXbXc", "a*b*c", true},
        {"aXbX", "a*b*c", false},
        {"noext", "*.*", true},
        {"", "*", true},
        {"abc", "", false},
        {"", "", true},
        {"\xC3\x89T\xC3\x89.cda", "*.CDA", true},
    };
    // A question mark takes one character, not one byte, so "a?c" matches a name with the two-byte
    // C3 A9 in the middle. "*.*" matches even without a dot, and an empty pattern matches only an
    // empty name.
    for (const auto& [name, pattern, match] : cases)
        EXPECT_EQ(MatchesPattern(name, pattern), match) << name << " ~ " << pattern;
}

TEST(SplitMask, SemicolonsBlanksAndEmptyParts) {
    EXPECT_EQ(SplitMask("*.mpc;*.mp+"), (std::vector<std::string>{"*.mpc", "*.mp+"}));
    // Of the four parts here, the blank one and the empty one after the last semicolon are
    // dropped, and the others lose their surrounding blanks.
    EXPECT_EQ(SplitMask(" *.a ; ;*.b;"), (std::vector<std::string>{"*.a", "*.b"}));
    EXPECT_TRUE(SplitMask("").empty());
}

TEST(NameLess, IgnoresAsciiCaseThenBytes) {
    // Long names go through the word-wise comparison, short ones byte by byte.
    std::vector<std::string> names{"track 000002.mpc",
                                   "Track 000001.MPC",
                                   "b",
                                   "A",
                                   "a",
                                   "track 000001.mp+",
                                   "Z_",
                                   "z[",
                                   "abcdefghijklmnoP",
                                   "ABCDEFGHIJKLMNOp",
                                   "\xC3\xA9.cda",
                                   "e.cda"};
    // std::sort does not keep equal elements in order, so names that differ only in case need the
    // byte comparison for a fixed result: "A" (0x41) comes before "a" (0x61). Bytes count as
    // unsigned, which puts C3 A9 after every ASCII name.
    std::sort(names.begin(), names.end(), NameLess);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "ABCDEFGHIJKLMNOp", "abcdefghijklmnoP",
                                               "b", "e.cda", "track 000001.mp+", "Track 000001.MPC",
                                               "track 000002.mpc", "z[", "Z_", "\xC3\xA9.cda"}));
}

class FolderOfFiles : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name :
             {"b.cda", "A.CDA", "c.CdA", "Z.cda", ".hidden.cda", "notes.txt", "x.cda.bak"})
            Dir.write(name, Str("x"));
        // This folder, the pipe, the broken link and the link to the folder all match *.cda by
        // name, so only a check of the file type can keep them out.
        fs::create_directory(Dir.path() / "folder.cda");
        ASSERT_EQ(mkfifo(Dir.file("pipe.cda").c_str(), 0600), 0);
        fs::create_symlink("b.cda", Dir.path() / "link.cda");
        fs::create_symlink("missing", Dir.path() / "broken.cda");
        fs::create_symlink("folder.cda", Dir.path() / "folderlink.cda");
    }
    TempDir Dir;
};

TEST_F(FolderOfFiles, ListsPlainVisibleMatchingFilesSortedByName) {
    EXPECT_EQ(ReadFileNames(Dir.path().string(), SplitMask("*.cda")),
              (std::vector<std::string>{"A.CDA", "b.cda", "c.CdA", "link.cda", "Z.cda"}));
    EXPECT_EQ(ReadFileNames(Dir.path().string(), SplitMask("*.txt;*.bak")),
              (std::vector<std::string>{"notes.txt", "x.cda.bak"}));
    // No patterns means no filter: the five .cda names plus notes.txt and x.cda.bak make seven.
    // Hidden and non-plain entries stay out even so.
    EXPECT_EQ(ReadFileNames(Dir.path().string(), {}).size(), 7u);
}

TEST_F(FolderOfFiles, MissingFolderOrFileGivesNoNames) {
    EXPECT_TRUE(ReadFileNames(Dir.file("nothing"), SplitMask("*.cda")).empty());
    EXPECT_TRUE(ReadFileNames(Dir.file("b.cda"), SplitMask("*.cda")).empty());
    EXPECT_TRUE(ReadFileNames("", SplitMask("*.cda")).empty());
}

TEST_F(FolderOfFiles, RefillRaisesOneChangeWithNoFileSelected) {
    TFileListBox list;
    std::vector<std::string> seen;
    // FileName is read inside the handler, so the test sees the state at the moment of the signal
    // and not just the final one.
    QObject::connect(&list, &TFileListBox::Changed, [&] { seen.push_back(list.FileName()); });
    list.SetMask("*.cda");
    list.SetDirectory(Dir.path().string());
    EXPECT_EQ(seen, (std::vector<std::string>{"", ""}));  // mask, then folder
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list.Item(1), "b.cda");

    seen.clear();
    list.SetItemIndex(1);
    list.SetItemIndex(3);
    // Row 3 is a link to b.cda, but the path reported is that of the link itself.
    EXPECT_EQ(seen, (std::vector<std::string>{Dir.file("b.cda"), Dir.file("link.cda")}));

    seen.clear();
    list.Refill();
    EXPECT_EQ(seen, (std::vector<std::string>{""}));
    EXPECT_EQ(list.ItemIndex(), -1);
    EXPECT_EQ(list.FileName(), "");
}

TEST_F(FolderOfFiles, FullPathAddsNoSecondSlash) {
    TFileListBox list;
    list.SetMask("*.cda");
    list.SetDirectory(Dir.path().string() + "/");
    list.SetItemIndex(0);
    EXPECT_EQ(list.FileName(), Dir.path().string() + "/A.CDA");
}

TEST_F(FolderOfFiles, FirstDownSelectsTheFirstEntry) {
    QWidget window;
    auto* list = new TFileListBox(&window);
    auto* other = new QPushButton("x", &window);
    list->SetMask("*.cda");
    list->SetDirectory(Dir.path().string());
    window.show();
    // Keyboard focus takes effect only in an active window, so the test waits for that before it
    // moves the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    // The list was created before the button, so Tab from the button, the last in the chain, wraps
    // round to the list.
    QTest::keyClick(other, Qt::Key_Tab);  // focus alone makes row 0 current, unselected
    ASSERT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(list->ItemIndex(), -1);

    QSignalSpy changes(list, &TFileListBox::Changed);
    // Row 0 is already current, so an ordinary Down would go on to row 1; the list must select row
    // 0 first.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->ItemIndex(), 0);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(list->FileName(), Dir.file("b.cda"));
}

TEST_F(FolderOfFiles, RowsAreThirteenPixelsAndShowNamesAsText) {
    Dir.write("<b>x<b> & y.cda", Str("x"));
    Dir.write("new\nline.cda", Str("x"));
    TFileListBox list;
    list.SetMask("*.cda");
    list.SetDirectory(Dir.path().string());
    EXPECT_EQ(list.sizeHintForRow(0), 13);
    QStringList shown;
    for (int row = 0; row < list.Count(); ++row)
        shown << list.model()->index(row, 0).data().toString();
    EXPECT_TRUE(shown.contains("<b>x<b> & y.cda"));
    EXPECT_TRUE(shown.contains("new?line.cda"));
    // The row is looked up by its shown text, as its position depends on how the real names sort.
    list.SetItemIndex(int(shown.indexOf("new?line.cda")));
    EXPECT_EQ(list.FileName(), Dir.file("new\nline.cda"));  // the path keeps the real name
}
