/*
 * Loads True Audio files and compares the reported facts with known answers. One test walks a list
 * of encoded fixtures, the other writes headers built from bytes to temporary files. Loading,
 * validity and warnings are separate results: a file can load and be invalid, or be valid with a
 * field left unknown.
 */
#include "readers/TrueAudio.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempFile.h"
#include "testkit/rows/tta.h"

using tagscope::TrueAudio;

namespace {

const std::string Fixtures = TAGSCOPE_SOURCE_DIR "/tests/readers/fixtures/tta/";

// Every file ffmpeg wrote against ffprobe's reading and ffmpeg's decoded count (expected.txt,
// from make.sh): channels, bits, rate, samples.
TEST(TrueAudioFixtures, AgreeWithFfmpeg) {
    std::ifstream list(Fixtures + "expected.txt");
    ASSERT_TRUE(list) << "tests/readers/fixtures/tta/expected.txt";
    // Counted so that a shortened or empty list fails at the end instead of passing with nothing
    // checked.
    int files = 0;
    for (std::string line; std::getline(list, line); ++files) {
        std::vector<std::string> e;
        std::stringstream in(line);
        for (std::string part; std::getline(in, part, ';');) e.push_back(part);
        // Has to stop the test here, since the lines below index e[0] to e[5] without a check.
        ASSERT_EQ(e.size(), 6u) << line;
        SCOPED_TRACE(e[0]);
        TrueAudio t;
        ASSERT_TRUE(t.LoadFromFile(Fixtures + e[0] + ".tta"));
        EXPECT_TRUE(t.Valid()) << t.Error();
        EXPECT_TRUE(t.CRCOK());
        EXPECT_TRUE(t.Warnings().empty());
        EXPECT_EQ(t.Channels(), std::stoul(e[1]));
        EXPECT_EQ(t.BitsPerSample(), std::stoul(e[2]));
        EXPECT_EQ(t.SampleRate(), std::stoul(e[3]));
        EXPECT_EQ(t.Samples(), std::stoll(e[4]));
        EXPECT_EQ(t.Samples(), std::stoll(e[5]));
        EXPECT_EQ(t.StreamStart() > 0, e[0] == "id3v2");
    }
    EXPECT_EQ(files, 5);
}

using namespace build;

// Headers built from bytes: the facts that stand, the doubtful one unknown with a warning.
TEST(TrueAudioHeaders, HostileHeaders) {
    struct Case {
        const char* Name;
        Bytes File;
        // An empty optional means the reader must report the value as unknown, not as zero.
        std::optional<std::uint32_t> Rate, Channels;
        std::optional<std::int64_t> Samples;
        bool CRC;
        int Warnings;
    };
    Bytes badCrc = TtaFile();
    // The header is 22 bytes with its CRC in bytes 18 to 21, so this flips one bit of the stored
    // CRC and leaves the fields intact.
    badCrc[19] ^= 1;
    Bytes changed = TtaFile();
    changed[6] = 3;  // the channels, after the CRC was made
    const std::vector<Case> cases = {
        {"a good header", TtaFile(), 44100, 2, 88200, true, 0},
        {"behind an ID3v2 tag", ID3v2(3, 0, TextFrames(3)) + TtaFile(), 44100, 2, 88200, true, 0},
        {"a CRC that does not match", badCrc, 44100, 2, 88200, false, 1},
        {"a field changed after the CRC", changed, 44100, 3, 88200, false, 1},
        {"no channels", TtaHeader(0, 16, 44100, 100) + Zeros(20), 44100, std::nullopt, 100, true,
         1},
        {"rate 0", TtaHeader(2, 16, 0, 100) + Zeros(20), std::nullopt, 2, 100, true, 1},
        {"more frames than the file can list", TtaHeader(2, 16, 8000, 0xFFFFFFFF) + Zeros(40), 8000,
         2, std::nullopt, true, 1},
        {"format 2", TtaHeader(2, 16, 44100, 100, 2) + Zeros(20), 44100, 2, 100, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFile file(c.File, "case.tta");
        TrueAudio t;
        ASSERT_TRUE(t.LoadFromFile(file));
        EXPECT_TRUE(t.Valid()) << t.Error();
        EXPECT_EQ(t.SampleRate(), c.Rate);
        EXPECT_EQ(t.Channels(), c.Channels);
        EXPECT_EQ(t.Samples(), c.Samples);
        EXPECT_EQ(t.CRCOK(), c.CRC);
        EXPECT_EQ(int(t.Warnings().size()), c.Warnings);
        EXPECT_EQ(checks::CheckTTA(file, checks::Input(c.File.data(), c.File.size()), t), "");
    }
    // A wrong signature, a header cut to 14 bytes and an empty file still load, because
    // LoadFromFile reports on reading; Valid() tells whether a stream was found.
    for (const Bytes& bad : {Str("TTA2") + Zeros(40), Str("TTA1") + Zeros(10), Bytes{}}) {
        TempFile f(bad, "bad.tta");
        TrueAudio t;
        ASSERT_TRUE(t.LoadFromFile(f));
        EXPECT_FALSE(t.Valid());
        EXPECT_FALSE(t.SampleRate());
    }
}

}  // namespace
