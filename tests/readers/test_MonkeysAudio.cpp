/*
 * Tests the Monkey's Audio reader by loading files and comparing what its accessors answer.
 * Fixture files are held first against a semicolon-separated list of values taken from two other
 * tools, then against facts written out here about levels, frame sizes and stream limits. The last
 * test assembles headers in memory, writes them to temporary files and expects a damaged field to
 * come back unknown with a warning while the other facts stand. Loading and validity are separate
 * answers: LoadFromFile must return true even for bytes without a header, and Valid is then false.
 */
#include "readers/MonkeysAudio.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempFile.h"
#include "testkit/rows/monkeys_audio.h"

using tagscope::MonkeysAudio;

namespace {

const std::string Fixtures = TAGSCOPE_SOURCE_DIR "/tests/readers/fixtures/monkeys_audio/";

// Empty fields between separators are kept, but getline yields nothing after a final ';', so
// "a;b;" gives two parts. A line whose last column is empty would therefore fail the caller's
// count of 8.
std::vector<std::string> Split(const std::string& Line) {
    std::vector<std::string> parts;
    std::stringstream in(Line);
    for (std::string part; std::getline(in, part, ';');) parts.push_back(part);
    return parts;
}

// Every file make.py built against ffprobe's reading of its header (expected.txt) and against
// mutagen's where it opens the file, and the samples against the format's formula.
TEST(MonkeysAudioFixtures, AgreeWithFfprobeAndMutagen) {
    // Where mutagen is wrong (the format's sheet says why): it reads the header at byte 56
    // whatever the descriptor's length, and compares the extra high level with 4, not 4000.
    const std::set<std::string> mutagenWrong = {"new_desc56", "old_3850_extra_high"};
    std::ifstream list(Fixtures + "expected.txt");
    ASSERT_TRUE(list) << "tests/readers/fixtures/monkeys_audio/expected.txt";
    int files = 0, byMutagen = 0;
    for (std::string line; std::getline(list, line); ++files) {
        // Columns: 0 is the file name without its extension, 1 to 4 are ffprobe's samples,
        // channels, bits and rate, and 5 to 7 are mutagen's samples, channels and bits. A "-" in
        // column 5 marks a file without an answer from mutagen.
        const std::vector<std::string> e = Split(line);
        ASSERT_EQ(e.size(), 8u) << line;
        SCOPED_TRACE(e[0]);
        MonkeysAudio m;
        ASSERT_TRUE(m.LoadFromFile(Fixtures + e[0] + ".ape"));
        EXPECT_TRUE(m.Valid()) << m.Error();
        // GoogleTest evaluates the streamed message only when the check fails, and then the list
        // has an entry, so front() is not called on an empty vector.
        EXPECT_TRUE(m.Warnings().empty()) << m.Warnings().front();
        EXPECT_EQ(m.HasDescriptor(), e[0].starts_with("new") || e[0] == "tagged");
        ASSERT_TRUE(m.Samples());
        // The last frame may be short and is counted by itself. The cast comes before the
        // multiplication so that the product is formed in 64 bits.
        EXPECT_EQ(*m.Samples(),
                  std::int64_t(m.TotalFrames() - 1) * *m.BlocksPerFrame() + m.FinalFrameBlocks());
        EXPECT_EQ(m.Samples(), std::stoll(e[1]));
        EXPECT_EQ(m.Channels(), std::stoul(e[2]));
        EXPECT_EQ(m.BitsPerSample(), std::stoul(e[3]));
        EXPECT_EQ(m.SampleRate(), std::stoul(e[4]));
        EXPECT_EQ(m.Encoder(), "Monkey's Audio " + m.VersionText());
        if (e[5] == "-" || mutagenWrong.count(e[0])) continue;
        ++byMutagen;
        EXPECT_EQ(m.Samples(), std::stoll(e[5]));
        EXPECT_EQ(m.Channels(), std::stoul(e[6]));
        // mutagen takes the old layout's bits from a WAV header at a fixed place: 0 elsewhere.
        if (e[7] != "0") {
            EXPECT_EQ(m.BitsPerSample(), std::stoul(e[7]));
        }
    }
    // These totals notice a shortened list or a column of "-" by mistake, either of which would
    // let the loop pass while comparing less.
    EXPECT_EQ(files, 23);
    EXPECT_EQ(byMutagen, 19);
}

// What the peers get wrong or leave out, on the built files: each level by name with its
// frame size, the old layout's words, the stream's place behind an ID3v2 tag and before tags.
TEST(MonkeysAudioFixtures, DetailsOfTheFormat) {
    // The frame size depends on the layout and version as well as on the level: "high" is 73728
    // blocks in new_3000 but 9216 in old_3850_high. The sizes are multiples of 9216, by 8, 32 and
    // 128 for the larger ones.
    const struct {
        const char* Name;
        const char* Level;
        std::uint32_t Blocks;
    } levels[] = {{"new_1000", "fast", 73728},        {"new_2000", "normal", 73728},
                  {"new_3000", "high", 73728},        {"new_4000", "extra high", 294912},
                  {"new_5000", "insane", 1179648},    {"old_1000", "fast", 294912},
                  {"old_4000", "extra high", 294912}, {"old_5000", "insane", 294912},
                  {"old_3900", "normal", 73728},      {"old_3850_extra_high", "extra high", 73728},
                  {"old_3850_high", "high", 9216},    {"old_3800_bit_table", "high", 9216}};
    MonkeysAudio m;
    for (const auto& l : levels) {
        SCOPED_TRACE(l.Name);
        ASSERT_TRUE(m.LoadFromFile(Fixtures + l.Name + ".ape"));
        EXPECT_EQ(m.CompressionName(), l.Level);
        EXPECT_EQ(m.BlocksPerFrame(), l.Blocks);
    }
    ASSERT_TRUE(m.LoadFromFile(Fixtures + "new_3000.ape"));
    EXPECT_EQ(m.VersionText(), "3.99");
    EXPECT_EQ(m.Encoder(), "Monkey's Audio 3.99");
    EXPECT_EQ(m.MD5(), "000102030405060708090a0b0c0d0e0f");
    // The frames alone: 600 bytes over 156556 samples at 44100 Hz.
    EXPECT_EQ(m.BitRate(), std::llround(600 * 8 / (156556 / 44100.0)));
    // With no tag behind the stream, the frames must reach exactly to the end of the file.
    EXPECT_EQ(m.FramesEnd(), m.FileSize());
    ASSERT_TRUE(m.LoadFromFile(Fixtures + "old_peak_seek.ape"));
    EXPECT_EQ(m.VersionText(), "3.96");
    EXPECT_EQ(m.PeakLevel(), 10201u);
    EXPECT_EQ(m.SeekElements(), 4u);
    EXPECT_TRUE(m.HasPeakLevel() && m.HasSeekElements() && !m.Has24Bit());
    ASSERT_TRUE(m.LoadFromFile(Fixtures + "old_24bit.ape"));
    EXPECT_TRUE(m.Has24Bit());
    EXPECT_FALSE(m.PeakLevel());
    ASSERT_TRUE(m.LoadFromFile(Fixtures + "new_id3v2.ape"));
    EXPECT_EQ(m.StreamStart(), 31);
    ASSERT_TRUE(m.LoadFromFile(Fixtures + "tagged.ape"));
    EXPECT_GT(m.StreamStart(), 10);
    EXPECT_EQ(m.FramesEnd(), m.StreamEnd());
    // An ID3v1 tag is 128 bytes and an APE tag footer 32, so a stream that ends earlier than that
    // shows that more than the bare footer was taken off.
    EXPECT_LT(m.StreamEnd(), m.FileSize() - 128 - 32);
}

using namespace build;

// One damaged header and the answers expected of it. An empty optional means the reader must
// report the value as unknown, not as 0. The table fills the fields by position, so their order
// matters.
struct Case {
    const char* Name;
    Bytes File;
    std::optional<std::uint32_t> Rate, Channels, Bits, Blocks;
    std::optional<std::int64_t> Samples;
    // Only whether a bit rate is given. It goes missing when the rate, the sample count or the
    // extent of the frames is in doubt.
    bool BitRate;
    int Warnings;
};

// Starts from the default facts and lets the caller spoil some of them. Change is a plain function
// pointer, so the lambdas passed in cannot capture anything.
Mac With(void (*Change)(Mac&)) {
    Mac m;
    Change(m);
    return m;
}

// Headers built from bytes: the facts that stand, the doubtful one unknown with a warning.
TEST(MonkeysAudioHeaders, HostileHeaders) {
    // Two full frames and a final one of 9100 blocks: 147456 + 9100 = 156556 samples.
    constexpr std::int64_t Good = 2 * 73728 + 9100;
    Bytes shortDescriptor = MacFile();
    shortDescriptor[8] = 40;  // the header is still read where the 52 bytes end
    Bytes pastTheEnd = MacFile();
    // The field is little-endian, so these two bytes alone claim at least 65535 bytes of frames,
    // far more than the file built here holds.
    pastTheEnd[24] = 0xFF;  // frame data bytes
    pastTheEnd[25] = 0xFF;
    Bytes highWord = MacFile();
    // With the high word all ones the 64-bit length is above 2^63 and would turn negative if taken
    // as signed, so a plain "larger than the file" test on a signed value would miss it.
    for (std::size_t i = 28; i < 32; ++i) highWord[i] = 0xFF;  // frame data bytes, high 32
    Bytes oldWavPastTheEnd = MacOld(MacOldFacts());
    oldWavPastTheEnd[18] = 0x10;  // 1 MiB of WAV header
    const Bytes old = MacOld(MacOldFacts());
    // The 34 bytes keep the main facts of the header, which must still be reported; only the bit
    // rate is lost.
    const Bytes oldCut(old.begin(), old.begin() + 34);
    const std::vector<Case> cases = {
        {"a good header", MacFile(), 44100, 2, 16, 73728, Good, true, 0},
        {"behind an ID3v2 tag", ID3v2(3, 0, TextFrames(3)) + MacFile(), 44100, 2, 16, 73728, Good,
         true, 0},
        {"behind junk", Str("junk") + Zeros(5000) + MacFile(), 44100, 2, 16, 73728, Good, true, 0},
        {"the old layout", MacOld(MacOldFacts()), 44100, 2, 16, 294912, 294912 + 1000, true, 0},
        {"a descriptor past the end", MacNew(With([](Mac& m) { m.DescriptorBytes = 0x7FFFFFF0; })),
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, 1},
        {"a descriptor shorter than its own bytes", shortDescriptor, 44100, 2, 16, 73728, Good,
         true, 1},
        {"a header shorter than its own bytes", MacNew(With([](Mac& m) { m.HeaderBytes = 20; })),
         44100, 2, 16, 73728, Good, false, 1},
        {"frames past the end", pastTheEnd, 44100, 2, 16, 73728, Good, false, 1},
        {"frames of more than 2^63 bytes", highWord, 44100, 2, 16, 73728, Good, false, 1},
        {"zero blocks per frame", MacNew(With([](Mac& m) { m.BlocksPerFrame = 0; })), 44100, 2, 16,
         std::nullopt, std::nullopt, false, 1},
        {"zero blocks per frame, one frame", MacNew(With([](Mac& m) {
             // A single frame is also the final one, so the sample count does not need the frame
             // size: 0 full frames plus 9100 blocks. With more frames the same zero makes the
             // count unknown.
             m.BlocksPerFrame = 0;
             m.TotalFrames = 1;
         })),
         44100, 2, 16, std::nullopt, 9100, true, 1},
        {"more blocks a frame than the decoder takes",
         MacNew(With([](Mac& m) { m.BlocksPerFrame = 2000000; })), 44100, 2, 16, std::nullopt,
         std::nullopt, false, 1},
        {"total frames 0", MacNew(With([](Mac& m) { m.TotalFrames = 0; })), 44100, 2, 16, 73728,
         std::nullopt, false, 1},
        {"more frames than the stream can hold",
         MacNew(With([](Mac& m) { m.TotalFrames = 1655944115; })), 44100, 2, 16, 73728,
         std::nullopt, false, 1},
        {"a final frame longer than a frame",
         MacNew(With([](Mac& m) { m.FinalFrameBlocks = 73729; })), 44100, 2, 16, 73728,
         std::nullopt, false, 1},
        {"no channels", MacNew(With([](Mac& m) { m.Channels = 0; })), 44100, std::nullopt, 16,
         73728, Good, true, 1},
        {"rate 0", MacNew(With([](Mac& m) { m.Rate = 0; })), std::nullopt, 2, 16, 73728, Good,
         false, 1},
        {"12 bits", MacNew(With([](Mac& m) { m.Bits = 12; })), 44100, 2, std::nullopt, 73728, Good,
         true, 1},
        {"a level no encoder writes", MacNew(With([](Mac& m) { m.Level = 1500; })), 44100, 2, 16,
         73728, Good, true, 1},
        {"the old layout's WAV header past the end", oldWavPastTheEnd, 44100, 2, 16, 294912,
         294912 + 1000, false, 1},
        {"the old layout cut in its peak word", oldCut, 44100, 2, 16, 294912, 294912 + 1000, false,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempFile file(c.File, "case.ape");
        MonkeysAudio m;
        ASSERT_TRUE(m.LoadFromFile(file));
        EXPECT_TRUE(m.Valid()) << m.Error();
        EXPECT_EQ(m.SampleRate(), c.Rate);
        EXPECT_EQ(m.Channels(), c.Channels);
        EXPECT_EQ(m.BitsPerSample(), c.Bits);
        EXPECT_EQ(m.BlocksPerFrame(), c.Blocks);
        EXPECT_EQ(m.Samples(), c.Samples);
        EXPECT_EQ(m.BitRate().has_value(), c.BitRate);
        // A missing warning fails here too, with the list empty, so the message has to guard
        // front() itself.
        EXPECT_EQ(int(m.Warnings().size()), c.Warnings)
            << (m.Warnings().empty() ? "" : m.Warnings().front());
        EXPECT_EQ(checks::CheckMonkeysAudio(file, checks::Input(c.File.data(), c.File.size()), m),
                  "");
    }
    // No header: no "MAC " within the first MiB, another magic, a header cut before its
    // version, nothing.
    for (const Bytes& bad : {Zeros(1 << 20) + MacFile(), Str("MACF") + Zeros(80),
                             Str("MAC ") + Bytes{0x96}, Bytes{}}) {
        // Junk in front is tolerated only up to a limit: the case above with 5004 bytes of it is
        // found, while a header that starts at byte 1048576 must not be.
        TempFile f(bad, "bad.ape");
        MonkeysAudio m;
        ASSERT_TRUE(m.LoadFromFile(f));
        EXPECT_FALSE(m.Valid());
        EXPECT_FALSE(m.SampleRate());
        EXPECT_TRUE(m.Encoder().empty());
    }
}

}  // namespace
