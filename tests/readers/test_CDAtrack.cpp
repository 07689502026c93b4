/*
 * Checks TCDAtrack against small track files that the tests write into a temporary folder, load
 * and compare field by field. In the header, the serial picks a section of cdplayer.ini and the
 * track number a title key in it. The fixture points WINDIR at a private folder before a test
 * loads anything, so the texts come from the database built here. LoadFromFile tells whether the
 * file could be opened, Valid whether it is a track file.
 */
#include "readers/CDAtrack.h"
#include "support/Opens.h"
#include "support/Reads.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::string_literals;

namespace {

// The 44-byte header of a track file.
Bytes Header(std::uint16_t Track, std::uint32_t Serial, std::uint32_t Start, std::uint32_t Length) {
    return build::CdaHeader(Track, Serial, std::int32_t(Start), std::int32_t(Length));
}

// The disc database as the CD player writes it; track titles are numbered from 0.
const std::string kDatabase = "[0A]\r\n"
                              "numtracks=1\r\n"
                              "artist=Serial ten\r\n"
                              "[A]\r\n"
                              "artist=Not zero-padded\r\n"
                              "[00]\r\n"
                              "0=Serial zero, first track\r\n"
                              "artist=Serial zero\r\n"
                              "[80000001]\r\n"
                              "artist=Top bit\r\n"
                              "[1A2B3C4D]\r\n"
                              "EntryType=1\r\n"
                              "artist=The Artist\r\n"
                              "title=The Disc\r\n"
                              "numtracks=3\r\n"
                              "0=First\r\n"
                              "1=Second\r\n"
                              "2=Third\r\n"
                              "65534=Very last\r\n"
                              "-1=No such track\r\n";

// A private Windows directory holding the disc database, for the scope of each test.
class CDAtrackTest : public ::testing::Test {
protected:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may not hold it afterwards.
    void SetUp() override {
        if (const char* old = std::getenv("WINDIR")) FOldWindir = old;
        setenv("WINDIR", FWindir.path().c_str(), 1);
        FWindir.write("cdplayer.ini", Str(kDatabase));
    }
    void TearDown() override {
        if (FOldWindir)
            setenv("WINDIR", FOldWindir->c_str(), 1);
        else
            unsetenv("WINDIR");
    }
    void RemoveDatabase() { std::filesystem::remove(FWindir.file("cdplayer.ini")); }

    TempDir FWindir;
    TempDir FFiles;
    TCDAtrack Track;

private:
    // Empty when WINDIR was not set before the test, which TearDown must tell apart from an empty
    // value.
    std::optional<std::string> FOldWindir;
};

void ExpectCleared(const TCDAtrack& T) {
    EXPECT_FALSE(T.Valid());
    EXPECT_EQ(T.Title(), u"");
    EXPECT_EQ(T.Artist(), u"");
    EXPECT_EQ(T.Album(), u"");
    EXPECT_EQ(T.Duration(), 0.0);
    EXPECT_EQ(T.Track(), 0);
    EXPECT_EQ(T.Position(), 0.0);
}

}  // namespace

TEST_F(CDAtrackTest, ReadsTheHeaderAndTheDiscDatabase) {
    ASSERT_TRUE(
        Track.LoadFromFile(FFiles.write("Track03.cda", Header(3, 0x1A2B3C4D, 33000, 13500))));
    EXPECT_TRUE(Track.Valid());
    EXPECT_EQ(Track.Track(), 3);
    // A second has 75 frames: 33000 / 75 = 440, and for the length 13500 / 75 = 180.
    EXPECT_EQ(Track.Position(), 440.0);
    EXPECT_EQ(Track.Duration(), 180.0);
    EXPECT_EQ(Track.Title(), u"Third");
    EXPECT_EQ(Track.Artist(), u"The Artist");
    EXPECT_EQ(Track.Album(), u"The Disc");
}

// The title key is the track number less one: 2 reads "1=Second" and 65535 reads "65534=Very
// last". Track 4 needs a key 3, which the section lacks, so its title is empty though the load is
// valid. The key "-1" is a decoy that would appear as a title if track 0 were looked up.
TEST_F(CDAtrackTest, TrackTitlesAreKeyedFromZero) {
    const struct {
        std::uint16_t track;
        std::u16string title;
    } cases[] = {
        {1, u"First"},         {2, u"Second"}, {3, u"Third"}, {4, u""},
        {65535, u"Very last"}, {0, u""},  // no track 0 title, and no lookup of key "-1"
    };
    for (const auto& [number, title] : cases) {
        ASSERT_TRUE(Track.LoadFromFile(FFiles.write("t.cda", Header(number, 0x1A2B3C4D, 0, 75))));
        EXPECT_TRUE(Track.Valid());
        EXPECT_EQ(Track.Track(), number);
        EXPECT_EQ(Track.Title(), title) << number;
        EXPECT_EQ(Track.Artist(), u"The Artist") << number;
    }
}

// The serial is padded to at least two digits: 10 becomes "0A" and 0 becomes "00", and the section
// "[A]" would be hit without the padding. 0xFFFFFFFF has no section, which gives an empty artist
// and still a successful load.
TEST_F(CDAtrackTest, TheSectionIsTheSerialInUpperCaseHex) {
    const struct {
        std::uint32_t serial;
        std::u16string artist;
    } cases[] = {
        {10, u"Serial ten"},         {0, u"Serial zero"}, {0x80000001, u"Top bit"},
        {0x1a2b3c4d, u"The Artist"}, {0xFFFFFFFF, u""},   {0xA, u"Serial ten"},
    };
    for (const auto& [serial, artist] : cases) {
        ASSERT_TRUE(Track.LoadFromFile(FFiles.write("t.cda", Header(7, serial, 0, 0))));
        EXPECT_EQ(Track.Artist(), artist) << serial;
    }
}

TEST_F(CDAtrackTest, FrameCountsAreSigned) {
    ASSERT_TRUE(Track.LoadFromFile(FFiles.write("t.cda", Header(1, 1, 0xFFFFFFFF, 0xFFFFFFFF))));
    EXPECT_TRUE(Track.Valid());
    // The frame count 0xFFFFFFFF is read as -1. The expected value comes from a division in
    // double, so both sides can be compared exactly.
    EXPECT_EQ(Track.Duration(), -1 / 75.0);
    EXPECT_EQ(Track.Position(), -1 / 75.0);
    ASSERT_TRUE(Track.LoadFromFile(FFiles.write("t.cda", Header(1, 1, 0x80000000, 1))));
    EXPECT_EQ(Track.Position(), -2147483648.0 / 75.0);
    EXPECT_EQ(Track.Duration(), 1 / 75.0);
}

// The rows alter RIFF at byte 0 and the text from byte 8 to 15, so 16 bytes are the least that can
// pass and 15 must fail. Bytes behind the 44-byte header do not matter: the last row adds 956 of
// them.
TEST_F(CDAtrackTest, OnlyBothSignaturesMakeATrackFile) {
    const Bytes good = Header(3, 0x1A2B3C4D, 33000, 13500);
    auto with = [&](std::size_t At, char C) {
        Bytes b = good;
        b[At] = std::uint8_t(C);
        return b;
    };
    const struct {
        const char* name;
        Bytes bytes;
        bool valid;
    } cases[] = {
        {"good", good, true},
        {"riff in lower case", Str("riff") + Bytes(good.begin() + 4, good.end()), false},
        {"no blank after fmt", with(15, 'X'), false},
        {"zero after fmt", with(15, '\0'), false},
        {"cdda in lower case", with(8, 'c'), false},
        {"RIFX", with(3, 'X'), false},
        {"0 bytes", {}, false},
        {"15 bytes", Bytes(good.begin(), good.begin() + 15), false},
        {"16 bytes", Bytes(good.begin(), good.begin() + 16), true},
        {"1000 bytes", good + Bytes(956, 0xFF), true},
    };
    for (const auto& [name, bytes, valid] : cases) {
        // Wrong signatures still give true here; only Valid turns false. The good first row leaves
        // results that the next row must clear.
        ASSERT_TRUE(Track.LoadFromFile(FFiles.write("t.cda", bytes))) << name;
        EXPECT_EQ(Track.Valid(), valid) << name;
        if (!valid) ExpectCleared(Track);
    }
}

TEST_F(CDAtrackTest, AShortFileReadsItsMissingBytesAsZero) {
    const Bytes good = Header(3, 0x1A2B3C4D, 33000, 13500);
    // 16 bytes: serial 0 gives the section 00, track 0 no title.
    ASSERT_TRUE(Track.LoadFromFile(FFiles.write("t.cda", Bytes(good.begin(), good.begin() + 16))));
    EXPECT_TRUE(Track.Valid());
    EXPECT_EQ(Track.Track(), 0);
    EXPECT_EQ(Track.Duration(), 0.0);
    EXPECT_EQ(Track.Position(), 0.0);
    EXPECT_EQ(Track.Artist(), u"Serial zero");
    EXPECT_EQ(Track.Title(), u"");
    // 34 bytes: the length's low half only.
    const Bytes wide = Header(3, 0x1A2B3C4D, 33000, 0x00110022);
    ASSERT_TRUE(Track.LoadFromFile(FFiles.write("t.cda", Bytes(wide.begin(), wide.begin() + 34))));
    // The length 0x00110022 is stored low byte first as 22 00 11 00, and the cut after 34 bytes
    // keeps 22 00. With zeros for the rest that is 0x22 = 34 frames. The start lies before the cut
    // and stays whole.
    EXPECT_EQ(Track.Duration(), 0x22 / 75.0);
    EXPECT_EQ(Track.Position(), 440.0);
    EXPECT_EQ(Track.Title(), u"Third");
}

TEST_F(CDAtrackTest, AFileThatCannotBeOpenedGivesFalseAndNoOldResults) {
    const std::string good = FFiles.write("good.cda", Header(3, 0x1A2B3C4D, 33000, 13500));
    ASSERT_TRUE(Track.LoadFromFile(good));
    EXPECT_FALSE(Track.LoadFromFile(FFiles.file("missing.cda")));
    ExpectCleared(Track);
    // A folder can be opened read-only on POSIX systems, so a successful open alone would not
    // reject it.
    std::filesystem::create_directory(FFiles.file("folder.cda"));
    EXPECT_FALSE(Track.LoadFromFile(FFiles.file("folder.cda")));
    ExpectCleared(Track);

    TCDAtrack fresh;
    EXPECT_FALSE(fresh.LoadFromFile(FFiles.file("missing.cda")));
    ASSERT_TRUE(fresh.LoadFromFile(good));
    EXPECT_TRUE(fresh.Valid());
    EXPECT_EQ(fresh.Track(), 3);
    EXPECT_EQ(fresh.Title(), u"Third");
}

// A plain read-only open of a FIFO waits for a writer, and here there is none. The load runs on
// its own thread, so a hang becomes a failed test after five seconds.
TEST_F(CDAtrackTest, AFifoFailsAtOnce) {
    const std::string fifo = FFiles.file("fifo.cda");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto load = std::async(std::launch::async, [&] {
        TCDAtrack t;
        return t.LoadFromFile(fifo);
    });
    if (load.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // The destructor of a future from std::async waits for its thread, so leaving through FAIL
        // with the loader still blocked would hang the test run. Opening the write end releases
        // the reader. With O_NONBLOCK this open fails at once if no reader is there, hence the
        // test of writer.
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // free the thread
        if (writer >= 0) close(writer);
        FAIL() << "loading a FIFO blocked";
    }
    EXPECT_FALSE(load.get());
}

TEST_F(CDAtrackTest, AnUnreadableFileGivesFalse) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads a file without read permission";
    const std::string path = FFiles.write("locked.cda", Header(3, 0x1A2B3C4D, 33000, 13500));
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    EXPECT_FALSE(Track.LoadFromFile(path));
    ExpectCleared(Track);
}

TEST_F(CDAtrackTest, WithoutADatabaseTheTextsAreEmpty) {
    RemoveDatabase();
    ASSERT_TRUE(Track.LoadFromFile(FFiles.write("t.cda", Header(3, 0x1A2B3C4D, 33000, 13500))));
    EXPECT_TRUE(Track.Valid());
    EXPECT_EQ(Track.Track(), 3);
    EXPECT_EQ(Track.Duration(), 180.0);
    EXPECT_EQ(Track.Position(), 440.0);
    EXPECT_EQ(Track.Title(), u"");
    EXPECT_EQ(Track.Artist(), u"");
    EXPECT_EQ(Track.Album(), u"");

    // A folder in its place is no database either.
    std::filesystem::create_directory(FWindir.file("cdplayer.ini"));
    ASSERT_TRUE(Track.LoadFromFile(FFiles.write("t.cda", Header(3, 0x1A2B3C4D, 33000, 13500))));
    EXPECT_EQ(Track.Artist(), u"");
}

TEST_F(CDAtrackTest, TextsAreConvertedThroughTheCodePageAndCut) {
    // No section matches this serial yet. The second load must see the rewritten database, so
    // texts may not be kept from an earlier read.
    ASSERT_TRUE(Track.LoadFromFile(FFiles.write("t.cda", Header(1, 0xC0DE9A6E, 0, 0))));
    EXPECT_EQ(Track.Artist(), u"");
    FWindir.write("cdplayer.ini", Str(kDatabase + "[C0DE9A6E]\r\n0=" + std::string(3000, 'x') +
                                      "\r\n" + "artist=Caf\xE9 \x80 \x81\r\n"));
    ASSERT_TRUE(Track.LoadFromFile(FFiles.file("t.cda")));
    // Byte 0xE9 becomes U+00E9, 0x80 the euro sign, and 0x81 the control code of the same number.
    // This key stands behind the 3000-character title line, so that line must be passed over whole
    // although its text is cut to 2047.
    EXPECT_EQ(Track.Artist(), u"Caf\u00e9 \u20ac \u0081");
    EXPECT_EQ(Track.Title(), std::u16string(2047, u'x'));
}

TEST_F(CDAtrackTest, LoadingChangesNothingAndLeavesNothingOpen) {
    const Bytes bytes = Header(3, 0x1A2B3C4D, 33000, 13500);
    const std::string path = FFiles.write("t.cda", bytes);
    const auto trackStamp = std::filesystem::last_write_time(path);
    const auto dbStamp = std::filesystem::last_write_time(FWindir.file("cdplayer.ini"));
    // Counted after the files are written, so a rise comes from the loop, whose passes take both
    // the success and the failure path.
    const int before = OpenFileCount();
    for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(Track.LoadFromFile(path));
        EXPECT_FALSE(Track.LoadFromFile(FFiles.file("missing.cda")));
    }
    EXPECT_EQ(OpenFileCount(), before);
    EXPECT_EQ(std::filesystem::last_write_time(path), trackStamp);
    EXPECT_EQ(std::filesystem::last_write_time(FWindir.file("cdplayer.ini")), dbStamp);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), bytes);
}

// The three keys come out of one pass over the database: one open, its bytes read once, and
// the pass ends where the last key is found.
TEST_F(CDAtrackTest, TheDiscDatabaseIsReadOnce) {
    const std::string database = FWindir.file("cdplayer.ini");
    const std::string padding = "[Padding]\n" + std::string(200000, ';') + "\n";
    FWindir.write("cdplayer.ini", Str(kDatabase + padding));
    const std::string track = FFiles.write("t.cda", Header(2, 0x1A2B3C4D, 0, 75));
    bool loaded = false;
    std::int64_t bytes = 0;
    const int opens = OpensOf(
        database, [&] { bytes = ReadsOf([&] { loaded = Track.LoadFromFile(track); }).Bytes; });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Track.Title(), u"Second");
    EXPECT_EQ(Track.Artist(), u"The Artist");
    EXPECT_EQ(Track.Album(), u"The Disc");
    EXPECT_EQ(opens, 1);
    // The limit allows the header and 4096 bytes of database, far less than the 200000 bytes of
    // padding behind the section. Track 2 needs key 1, which follows artist and title there, so it
    // is the last key found.
    EXPECT_LE(bytes, 44 + 4096) << "bytes read: the header, then the database up to its key";
}
