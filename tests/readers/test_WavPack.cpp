#include "readers/WavPack.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "files/File.h"
#include "support/Reads.h"
#include "support/TempFile.h"
#include "testkit/rows/wavpack.h"

using tagscope::WavPack;

namespace {

const std::string Fixtures = TAGSCOPE_SOURCE_DIR "/tests/readers/fixtures/wavpack/";

std::vector<std::string> Split(const std::string& Line) {
    std::vector<std::string> parts;
    std::stringstream in(Line);
    for (std::string part; std::getline(in, part, ';');) parts.push_back(part);
    return parts;
}

// Every file the encoder wrote against wvunpack's reading of it (expected.txt, from make.sh):
// rate, bits, int or float, channels, samples as wvunpack states them and as it decodes them.
TEST(WavPackFixtures, AgreeWithWvunpack) {
    std::ifstream list(Fixtures + "expected.txt");
    ASSERT_TRUE(list) << "tests/readers/fixtures/wavpack/expected.txt";
    int files = 0;
    for (std::string line; std::getline(list, line); ++files) {
        const std::vector<std::string> e = Split(line);
        ASSERT_EQ(e.size(), 11u) << line;
        SCOPED_TRACE(e[0]);
        WavPack w;
        ASSERT_TRUE(w.LoadFromFile(Fixtures + e[0] + ".wv"));
        EXPECT_TRUE(w.Valid()) << w.Error();
        EXPECT_TRUE(w.Warnings().empty()) << w.Warnings().front();
        EXPECT_EQ(w.SampleRate(), std::stoul(e[1]));
        EXPECT_EQ(w.BitsPerSample(), std::stoul(e[2]));
        EXPECT_EQ(w.Float(), e[3] == "float");
        EXPECT_EQ(w.Channels(), std::stoul(e[4]));
        EXPECT_EQ(w.Samples(), std::stoll(e[6]));
        EXPECT_EQ(w.Samples(), std::stoll(e[10]));
        EXPECT_EQ(w.StreamVersion(), std::stoi(e[8]));
        EXPECT_EQ(w.Lossless(), e[0].find("hybrid") == std::string::npos);
        EXPECT_EQ(w.DSD(), e[0] == "dsd64");
        EXPECT_EQ(w.SamplesFromLastBlock(), e[0].find("pipe") != std::string::npos);
    }
    EXPECT_EQ(files, 15);
}

// What the peers get wrong, on the encoder's files: the 5.1 mask and four blocks a frame; a
// hybrid file's settings; the blocks end where the tag begins.
TEST(WavPackFixtures, DetailsOfTheFormat) {
    WavPack w;
    ASSERT_TRUE(w.LoadFromFile(Fixtures + "c51.wv"));
    EXPECT_EQ(w.ChannelMask(), 0x3Fu);
    EXPECT_EQ(w.BlocksPerFrame(), 4u);
    ASSERT_TRUE(w.LoadFromFile(Fixtures + "hybrid256.wv"));
    EXPECT_TRUE(w.Hybrid());
    EXPECT_EQ(w.CorrectionFileMade(), true);
    ASSERT_TRUE(w.LoadFromFile(Fixtures + "hybrid128.wv"));
    EXPECT_EQ(w.CorrectionFileMade(), false);
    ASSERT_TRUE(w.LoadFromFile(Fixtures + "tagged_w.wv"));
    WavPack plain;
    ASSERT_TRUE(plain.LoadFromFile(Fixtures + "s16.wv"));
    EXPECT_EQ(w.StreamEnd(), plain.FileSize());
    EXPECT_EQ(w.BitRate(), plain.BitRate());
    EXPECT_EQ(plain.BitRate(), 24710 * 8 * 2);
}

using namespace build;

constexpr std::uint32_t Stereo16 = WvStereo16;
constexpr std::uint32_t RateIndex15 = 0x7800000;
constexpr std::uint32_t RateMask = 0x7800000;

struct Case {
    const char* Name;
    Bytes File;
    std::optional<std::uint32_t> Rate;
    std::optional<std::uint32_t> Channels;
    std::optional<std::int64_t> Samples;
    std::optional<std::uint32_t> Bits;
    int Warnings;
};

// Files built from bytes: the facts that stand, the doubtful one unknown with a warning.
TEST(WavPackBlocks, FactsFromHeadersAndSubBlocks) {
    const Bytes rate12345 = WvSub(0x27, {0x39, 0x30, 0});
    const Bytes rate123456 = WvSub(0x27, {0x40, 0xE2, 0x01});
    const std::vector<Case> cases = {
        {"plain stereo", WvFile(), 44100, 2, 22050, 16, 0},
        {"40-bit total",
         WvBlock(Stereo16, 11025, 0x100000000 + 88200, 0, WvAudio(20)) + Zeros(1100000), 44100, 2,
         0x100000000 + 88200, 16, 0},
        {"custom rate",
         WvBlock((Stereo16 & ~RateMask) | RateIndex15, 100, 100, 0, WvAudio(20, rate12345)), 12345,
         2, 100, 16, 0},
        {"rate index 15 without its sub-block",
         WvBlock((Stereo16 & ~RateMask) | RateIndex15, 100, 100, 0, WvAudio(20)), std::nullopt, 2,
         100, 16, 1},
        {"a metadata block first",
         WvBlock(Stereo16, 0, 100, 0, WvSub(0x21, Zeros(44))) +
             WvBlock(Stereo16 | 0x4, 100, 100, 0, WvAudio(20)),
         44100, 1, 100, 16, 0},
        {"5.1 without channel info",
         WvBlock(0x0831, 10, 10, 0, WvAudio(8)) + WvBlock(0x0005, 10, 10, 0, WvAudio(8)) +
             WvBlock(0x0005, 10, 10, 0, WvAudio(8)) + WvBlock(0x1031, 10, 10, 0, WvAudio(8)),
         6000, 6, 10, 16, 0},
        {"a frame cut before its final block",
         WvBlock(0x0831, 10, 10, 0, WvAudio(8)) + WvBlock(0x0005, 10, 10, 0, WvAudio(8)), 6000,
         std::nullopt, 10, 16, 1},
        {"unknown length, last block found",
         WvBlock(Stereo16, 1000, -1, 0, WvAudio(20)) +
             WvBlock(Stereo16, 1000, -1, 1000, WvAudio(20)) +
             WvBlock(Stereo16, 17, -1, 2000, WvAudio(20)) + SampleApeTag(2000, true),
         44100, 2, 2017, 16, 0},
        {"unknown length, no sound last block",
         WvBlock(Stereo16 & ~0x1000u, 1000, -1, 0, WvAudio(20)) + Zeros(100), 44100, std::nullopt,
         std::nullopt, 16, 2},
        {"no block with samples: the total is doubtful",
         WvBlock(Stereo16, 0, 1000, 0, WvAudio(20)) + WvBlock(Stereo16, 0, 1000, 0, WvAudio(20)),
         44100, 2, std::nullopt, 16, 1},
        {"more samples than the bytes can hold",
         WvBlock(Stereo16, 1000, 131072 * 3 + 1, 0, WvAudio(20)), 44100, 2, std::nullopt, 16, 1},
        {"a sub-block past its block", WvBlock(Stereo16, 10, 10, 0, Bytes{0x27, 0x40}), 44100, 2,
         10, 16, 1},
        {"20 bits: 3 bytes less a shift of 4", WvBlock(0x14CC9832, 10, 10, 0, WvAudio(8)), 44100, 2,
         10, 20, 0},
        {"DSD64: 88200 bytes a second shifted by 2, 8 bits each",
         WvBlock(0x961C1800, 4410, 4410, 0,
                 WvSub(0x2A, {4, 0x50}) + WvSub(0x0E, Bytes{2, 1} + Zeros(40))),
         2822400, 2, 4410 * 8, 1, 0},
        {"DSD without its DSD block", WvBlock(0x961C1800, 4410, 4410, 0, WvAudio(8)), std::nullopt,
         2, 4410 * 8, 1, 1},
        {"behind some junk", Str("junk") + Zeros(1000) + WvFile(), 44100, 2, 22050, 16, 0},
        // The first window ends at 4096: within a large sub-block's header (its size's high
        // bytes behind it), then within the rate's data (its last byte behind it); a 32-byte
        // block header and a filler's 4-byte header and bytes before them.
        {"a sub-block header across the first window's end",
         WvBlock((Stereo16 & ~RateMask) | RateIndex15, 100, 100, 0,
                 WvAudio(20, WvSub(0x21, Zeros(4058)) + WvSub(0x21, Zeros(514)) + rate123456)) +
             Zeros(10000),
         123456, 2, 100, 16, 0},
        {"sub-block data across the first window's end",
         WvBlock((Stereo16 & ~RateMask) | RateIndex15, 100, 100, 0,
                 WvAudio(20, WvSub(0x21, Zeros(4056)) + rate123456)) +
             Zeros(10000),
         123456, 2, 100, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFile file(c.File, "case.wv");
        WavPack w;
        ASSERT_TRUE(w.LoadFromFile(file));
        EXPECT_TRUE(w.Valid()) << w.Error();
        EXPECT_EQ(w.SampleRate(), c.Rate);
        EXPECT_EQ(w.Channels(), c.Channels);
        EXPECT_EQ(w.Samples(), c.Samples);
        EXPECT_EQ(w.BitsPerSample(), c.Bits);
        EXPECT_EQ(int(w.Warnings().size()), c.Warnings)
            << (w.Warnings().empty() ? "" : w.Warnings().front());
        EXPECT_EQ(checks::CheckWavPack(file, checks::Input(c.File.data(), c.File.size()), w), "");
        // Through an open file whose first window holds what it can: the same facts.
        tagscope::File open(file);
        WavPack held;
        ASSERT_TRUE(held.LoadFromFile(open));
        EXPECT_EQ(checks::Describe(held), checks::Describe(w));
    }
}

TEST(WavPackBlocks, HostileHeaders) {
    // A size past the end of the file: the facts of the header stand, with a warning.
    Bytes past = WvFile();
    past[4] = 0xF0;
    past[5] = 0xFF;
    TempFile file(past, "past.wv");
    WavPack w;
    ASSERT_TRUE(w.LoadFromFile(file));
    EXPECT_TRUE(w.Valid());
    EXPECT_EQ(w.SampleRate(), 44100u);
    ASSERT_EQ(w.Warnings().size(), 1u);
    EXPECT_NE(w.Warnings()[0].find("past the end"), std::string::npos);

    // Headers that are no block: a size below the header's, a version no decoder reads, no
    // signature at all.
    for (const Bytes& bad : {Str("wvpk") + LE32(10) + Zeros(40),
                             WvBlock(Stereo16, 10, 10, 0, {}, 0x3FF), Str("wvpK") + Zeros(60)}) {
        TempFile f(bad, "bad.wv");
        ASSERT_TRUE(w.LoadFromFile(f));
        EXPECT_FALSE(w.Valid());
        EXPECT_EQ(w.Error(), "no WavPack block");
        EXPECT_FALSE(w.SampleRate());
    }
}

// A stream at the start of a large file costs no more than the file's two windows: its first
// block's header and sub-blocks lie in the first, the tags in the last; nothing is searched.
TEST(WavPackBlocks, AStreamAtTheStartIsReadFromTheWindows) {
    const Bytes first = WvBlock(Stereo16, 11025, 22050, 0, WvAudio(400));
    TempFile file(first + Zeros(300000) + SampleApeTag(2000, true) + SampleID3v1("T", 1, 1),
                  "large.wv");
    WavPack w;
    const ReadCounts reads = ReadsOf([&] {
        tagscope::File open(file);
        ASSERT_TRUE(w.LoadFromFile(open));
    });
    EXPECT_TRUE(w.Valid());
    EXPECT_EQ(w.Samples(), 22050);
    if (reads.Bytes >= 0) {
        EXPECT_LE(reads.Bytes, 2 * tagscope::File::WindowSize);
    }
}

}  // namespace
