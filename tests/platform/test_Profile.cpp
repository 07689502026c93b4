/*
 * Checks lookups of keys in INI files: each test writes a temporary file, asks for a section and
 * key with a default, and compares the text that comes back. Expected values depend on the order
 * of lines, since the first matching section and key win, and on what is trimmed and cut. One
 * sample text serves both the single lookups and those for several keys at once. Other tests
 * change the environment to move the folder where bare names are sought, or count what is read
 * from files holding long runs of zeros.
 */
#include "platform/Profile.h"
#include "support/Reads.h"
#include "support/TempFile.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using tagscope::GetProfileString;
using tagscope::WindowsDirectory;

using namespace std::string_literals;

namespace {

// Sets or removes one environment variable for the scope, then puts the old state back.
class ScopedEnv {
public:
    // A null Value removes the variable, while an empty one sets it to nothing; the tests need
    // both. The old text is copied before the change, since the pointer from getenv may not
    // survive it.
    ScopedEnv(const char* Name, const char* Value) : FName(Name) {
        if (const char* old = std::getenv(Name)) FOld = old;
        if (Value)
            setenv(Name, Value, 1);
        else
            unsetenv(Name);
    }
    ~ScopedEnv() {
        if (FOld)
            setenv(FName, FOld->c_str(), 1);
        else
            unsetenv(FName);
    }

private:
    const char* FName;
    std::optional<std::string> FOld;
};

// Line ends are mixed, and the last line has none. The artist under [Other] and the second copy of
// the section, which differs in case, would catch a lookup that strays.
const std::string kIni = "key=before any section\r\n"
                         "; comment=1\r\n"
                         "[Other]\r\n"
                         "artist=Wrong disc\r\n"
                         "\r\n"
                         "  [ 1a2b3c4d ]  \r\n"
                         "numtracks=3\r\n"
                         "0=One\r\n"
                         "  1  =   Two words  \r\n"
                         "2=\"  Quoted  \"\r\n"
                         "3='Single'\r\n"
                         "4=\"Mismatched'\r\n"
                         "5=\"\r\n"
                         "6=\r\n"
                         "7 has no equals sign\r\n"
                         "   ;8=commented out\r\n"
                         "9=a=b ; not a comment\r\n"
                         "ARTIST=Someone\r\n"
                         "artist=Second artist\r\n"
                         "in ner=inner blank\r\n"
                         "tab\tkey=\ttabbed\t\n"
                         "[1A2B3C4D]\n"
                         "title=In the second copy\n"
                         "[Last]\n"
                         "title=No line feed at the end";

}  // namespace

TEST(Profile, LooksUpLikeTheProfileService) {
    TempFile ini(Str(kIni), "disc.ini");
    // No key in the file holds the word default, so a missing key differs from key 6, whose value
    // is empty. Key 5 is a lone quote, which has no partner and stays; 1A2B3C4 is only the
    // beginning of a section name and must not match.
    const struct {
        std::string section, key, value;
    } cases[] = {
        {"1A2B3C4D", "0", "One"},
        {"1a2b3c4d", "NumTracks", "3"},  // names compare without letter case
        {"1A2B3C4D", "1", "Two words"},  // blanks around names and values go
        {"1A2B3C4D", " 1 ", "Two words"},
        {"1A2B3C4D", "2", "  Quoted  "},  // matching quotes go, what they hold stays
        {"1A2B3C4D", "3", "Single"},
        {"1A2B3C4D", "4", "\"Mismatched'"},
        {"1A2B3C4D", "5", "\""},
        {"1A2B3C4D", "6", ""},         // an empty value is no missing key
        {"1A2B3C4D", "7", "default"},  // a line without "=" is no key
        {"1A2B3C4D", "7 has no equals sign", "default"},
        {"1A2B3C4D", "8", "default"},
        {"1A2B3C4D", ";8", "default"},
        {"1A2B3C4D", "9", "a=b ; not a comment"},
        {"1A2B3C4D", "artist", "Someone"},  // the first key wins
        {"1A2B3C4D", "in ner", "inner blank"},
        {"1A2B3C4D", "tab\tkey", "tabbed"},
        {"1A2B3C4D", "title", "default"},  // the first section wins
        {"Other", "artist", "Wrong disc"},
        {"Last", "title", "No line feed at the end"},
        {"1A2B3C4D", "key", "default"},
        {"", "key", "default"},  // keys before any section belong to none
        {"Missing", "0", "default"},
        {"1A2B3C4", "0", "default"},
        {"1A2B3C4D", "", "default"},
    };
    for (const auto& [section, key, value] : cases)
        EXPECT_EQ(GetProfileString(ini, section, key, "default"), value)
            << "[" << section << "] " << key;
}

TEST(Profile, ValuesAreCutTo2047Characters) {
    const std::string long3000(3000, 'v');
    const std::string exact2047(2047, 'e');
    // The quotes are taken off before the cut: 2050 characters become 2048 and then 2047 of q,
    // with no quote left at the front.
    const std::string quoted2048 = "\"" + std::string(2048, 'q') + "\"";
    // Blanks are trimmed before the cut and not after: 2040 letters leave room for 7 of the 100
    // blanks, and those stay at the end.
    const std::string blanks = std::string(2040, 'b') + std::string(100, ' ') + "end";
    TempFile ini(Str("[S]\nlong=" + long3000 + "\nexact=" + exact2047 + "\nquoted=" + quoted2048 +
                     "\nblanks=" + blanks + "\nafter=found\n"));
    EXPECT_EQ(GetProfileString(ini, "S", "long", ""), std::string(2047, 'v'));
    EXPECT_EQ(GetProfileString(ini, "S", "exact", ""), exact2047);
    EXPECT_EQ(GetProfileString(ini, "S", "quoted", ""), std::string(2047, 'q'));
    EXPECT_EQ(GetProfileString(ini, "S", "blanks", ""),
              std::string(2040, 'b') + std::string(7, ' '));
    EXPECT_EQ(GetProfileString(ini, "S", "after", ""), "found");
}

TEST(Profile, LinesLongerThanAnyBufferAreReadWhole) {
    const std::string hugeKey(100000, 'k');
    const std::string hugeValue(100000, 'w');
    const std::string manyBlanks(100000, ' ');
    TempFile ini(Str("[S]\n" + hugeKey + "=x\nv=" + hugeValue + "\nk" + manyBlanks +
                     "=blank run\n" + "; " + hugeValue + "\n[" + hugeKey +
                     "]\nz=1\n[S2]\nlast=yes\n"));
    EXPECT_EQ(GetProfileString(ini, "S", "v", ""), std::string(2047, 'w'));
    EXPECT_EQ(GetProfileString(ini, "S", hugeKey, ""), "x");
    EXPECT_EQ(GetProfileString(ini, "S", "k", ""), "blank run");
    EXPECT_EQ(GetProfileString(ini, hugeKey, "z", ""), "1");
    EXPECT_EQ(GetProfileString(ini, "S2", "last", ""), "yes");
    // One letter short of the long key, so a comparison that stopped early would wrongly find it.
    EXPECT_EQ(GetProfileString(ini, "S", std::string(99999, 'k'), "none"), "none");
}

TEST(Profile, TextStopsAtAZeroByteAndAByteOrderMarkIsSkipped) {
    // The s suffix keeps the bytes after \0 in the string; a plain literal would end there. If the
    // byte order mark were not skipped, the first line would not begin with a bracket and the
    // section would be missed.
    TempFile ini(Str("\xEF\xBB\xBF[S]\nk=ab\0cd\n"s));
    EXPECT_EQ(GetProfileString(ini, "S", "k", ""), "ab");
}

TEST(Profile, AnUnreadableDatabaseGivesTheDefault) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("folder.ini"));
    const std::string fifo = dir.file("fifo.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(GetProfileString(dir.file("missing.ini"), "S", "k", "d"), "d");
    EXPECT_EQ(GetProfileString(dir.file("folder.ini"), "S", "k", "d"), "d");
    EXPECT_EQ(GetProfileString(dir.write("empty.ini", {}), "S", "k", "d"), "d");
    // Opening a FIFO for reading normally waits for a writer, so the lookup runs in a thread of
    // its own and gets five seconds.
    auto lookup =
        std::async(std::launch::async, [&] { return GetProfileString(fifo, "S", "k", "d"); });
    if (lookup.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Release the blocked reader so the test can end, then fail.
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        // Closing the only writer gives the reader its end of file. The thread must finish,
        // because the future's destructor waits for it when FAIL() returns.
        if (writer >= 0) close(writer);
        FAIL() << "a FIFO as the database blocked the lookup";
    }
    EXPECT_EQ(lookup.get(), "d");
}

TEST(Profile, ABareNameIsLookedForInTheWindowsDirectory) {
    TempDir windir, xdg;
    windir.write("cdplayer.ini", Str("[S]\nk=windir\n"));
    xdg.write("cdplayer.ini", Str("[S]\nk=xdg\n"));
    {
        ScopedEnv w("WINDIR", windir.path().c_str());
        ScopedEnv x("XDG_CONFIG_HOME", xdg.path().c_str());
        EXPECT_EQ(WindowsDirectory(), windir.path().string());
        EXPECT_EQ(GetProfileString("cdplayer.ini", "S", "k", ""), "windir");
        // A name with a folder is taken as it is.
        EXPECT_EQ(GetProfileString(xdg.file("cdplayer.ini"), "S", "k", ""), "xdg");
    }
    {
        // Empty counts the same as unset, so the next variable is used.
        ScopedEnv w("WINDIR", "");
        ScopedEnv x("XDG_CONFIG_HOME", xdg.path().c_str());
        EXPECT_EQ(WindowsDirectory(), xdg.path().string());
        EXPECT_EQ(GetProfileString("cdplayer.ini", "S", "k", ""), "xdg");
    }
    {
        ScopedEnv w("WINDIR", nullptr);
        ScopedEnv x("XDG_CONFIG_HOME", nullptr);
        ScopedEnv h("HOME", windir.path().c_str());
        EXPECT_EQ(WindowsDirectory(), windir.path().string() + "/.config");
        // The file lies in windir itself and not in its .config folder, so nothing is found there.
        EXPECT_EQ(GetProfileString("cdplayer.ini", "S", "k", "none"), "none");
    }
}

TEST(Profile, SeveralKeysComeOutOfOnePass) {
    TempFile ini(Str(kIni), "disc.ini");
    using Keys = std::vector<std::string>;
    // Values come back in the order of the keys asked for, not of the file: 9 stands after 0 there
    // but is asked first. No keys give an empty list.
    const struct {
        std::string section;
        Keys keys, values;
    } cases[] = {
        {"1A2B3C4D", {"0", "artist", "title"}, {"One", "Someone", "default"}},
        {"1a2b3c4d", {"9", "0", " 1 "}, {"a=b ; not a comment", "One", "Two words"}},
        {"1A2B3C4D", {"artist", "ARTIST"}, {"Someone", "Someone"}},  // the same key twice
        {"1A2B3C4D", {"6", "7", "2"}, {"", "default", "  Quoted  "}},
        {"Other", {"artist", "title"}, {"Wrong disc", "default"}},
        {"Last", {"title"}, {"No line feed at the end"}},
        {"Missing", {"0", "artist"}, {"default", "default"}},
        {"1A2B3C4D", {}, {}},
    };
    for (const auto& [section, keys, values] : cases)
        EXPECT_EQ(tagscope::GetProfileStrings(ini, section, keys, "default"), values)
            << "[" << section << "] " << ::testing::PrintToString(keys);
}

// A run of zero bytes acts as its first few thousand would, however long it is: a hole of a
// sparse file costs nothing and stored zeros are read in large blocks.
TEST(Profile, LongRunsOfZeroBytesCostLittle) {
    // The space between before and after is filled with zeros. A line's text ends at its first
    // zero, but the line itself runs on to its line feed: k=v straight after the zeros is lost,
    // while after a line feed it is found.
    const struct {
        std::string before, after, key, value;
    } cases[] = {
        {"[S]\nk=ab", "\nj=c\n", "k", "ab"},
        {"[S]\nk=ab", "\nj=c\n", "j", "c"},
        {"[S]\n", "\nk=v\n", "k", "v"},
        {"[S]\n", "k=v\n", "k", "default"},  // the zeros begin the key
        {"[S]\nk", "=v\n", "k", "default"},
        {"[S", "]\nk=v\n", "k", "default"},
        {";", "\n[S]\nk=v", "k", "v"},
        {"[S]\nk=\"", "\"\n", "k", ""},                     // the value ends at its first zero
        {"[S]\n[T", "]\nk=v\n[S]\nk=w\n", "k", "default"},  // a second [S] is never read
    };
    constexpr std::int64_t Hole = std::int64_t(1) << 30;
    constexpr std::int64_t Stored = 4 << 20;
    for (const bool hole : {true, false}) {
        for (const auto& [before, after, key, value] : cases) {
            SCOPED_TRACE(std::string(hole ? "hole: " : "stored: ")
                             .append(before)
                             .append("...")
                             .append(after));
            const std::int64_t run = hole ? Hole : Stored;
            TempFile ini(Str(before) + (hole ? Bytes{} : Zeros(std::size_t(run))), "zeros.ini");
            // Growing the file leaves the run unstored, where the other case has written its
            // zeros; the tail then goes just behind either run.
            if (hole) ini.resize(std::int64_t(before.size()) + run);
            ini.writeAt(std::int64_t(before.size()) + run, Str(after));
            std::string got;
            const std::string& wanted = key;  // clang before 16 captures no structured binding
            const ReadCounts reads =
                ReadsOf([&] { got = GetProfileString(ini, "S", wanted, "default"); });
            EXPECT_EQ(got, value);
            EXPECT_LT(reads.Bytes, (hole ? 0 : run) + std::int64_t(256) * 1024) << "bytes read";
            // For 4194304 stored bytes the bound is 69 + 16 = 85 calls, which reads of 64 KiB meet
            // with 64 and reads of 4 KiB, needing 1024, do not. A hole allows fewer than 16 calls,
            // however long it is.
            EXPECT_LT(reads.Calls, (hole ? 0 : run) / 60000 + 16) << "read calls";
        }
    }
}
