/*
 * Checks how TMPEGplus reads the stream header of versions 4 to 7, finds it behind an ID3v2 tag,
 * and derives rate, duration and the corruption flag from it. The tests join byte strings, store
 * them as files, load those and compare the getters. A load succeeds once 12 header bytes could be
 * read, even if they belong to no known stream; Valid tells the two apart. Computed rates follow
 * one formula, audio bytes * 8 * 44.1 / frames / 1152, so a byte adds 0.30625 with one frame and
 * 0.030625 with ten.
 */
#include "readers/MPEGplus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/TempFile.h"
#include "testkit/Builders.h"

namespace {

using namespace build;

// Profile Standard and joint stereo unless a case says otherwise.
Bytes V7Header(std::uint32_t Frames, std::uint8_t B10 = 0xA0, std::uint8_t B11 = 0x40) {
    return Mpc7(Frames, B10, B11);
}

// Versions 4 to 6: b0..b3 carry version, channel mode and header bit rate, b4..b7 the
// frame count.
Bytes OldHeader(std::uint8_t B0, std::uint8_t B1, std::uint8_t B2, std::uint8_t B3,
                std::uint32_t I1) {
    // The four zero bytes bring the header to the 12 that a load needs, and leave b10 and b11,
    // which version 7 reads for profile and channel mode, at zero.
    return Bytes{B0, B1, B2, B3} + LE32(I1) + Zeros(4);
}

// An ID3v2.3 tag of Total bytes, frames followed by zero padding.
Bytes ID3v2Tag(std::size_t Total, const Bytes& Frames = {}) {
    // The size field of an ID3v2 header leaves out the header's own 10 bytes, hence Total - 10: a
    // tag of 300 bytes stores 290. Total must be at least 10, as the subtraction is unsigned.
    return PadTo(ID3v2Header(3, 0, std::uint32_t(Total - 10)) + Frames, Total);
}

// Adds 128 bytes to a file, the amount the rate rows below count on: 2000 - 128 = 1872.
Bytes ID3v1Tag(std::string_view Title = "Song") { return ID3v1Trailer(Title, "", "", "", {}, 0); }

// What a 32-bit signed frame count gives in seconds.
double Seconds(std::int64_t Frames) { return double(Frames * 1152) / 44100.0; }

// One header with the values expected from it. FileSize is the length the file is stretched to;
// the getter is expected to give it back only when Valid is true, and 0 otherwise.
struct DecodeCase {
    const char* Name;
    Bytes Header;
    std::int64_t FileSize;
    bool Valid;
    std::uint8_t Version;
    std::string_view ChannelMode;
    std::int32_t FrameCount;
    std::uint16_t HeaderBitRate;
    std::string_view Profile;
    std::uint16_t BitRate;
    double Duration;
    bool Corrupted;
};
// Names the row in test listings instead of dumping its bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.Name; }

// A nonzero HeaderBitRate is also the expected BitRate; where it is 0 the rate is computed.
// V7Standard: 3000000 * 8 * 44.1 / 10000 / 1152 = 91.875, so 92. V4HeaderRate: b3 = 0x40 gives 2 *
// 64 = 128, and the upper half of 0x03E80000 gives 1000 frames. A new row needs its values worked
// out by hand in this way.
const DecodeCase DecodeCases[] = {
    {"V7Standard", V7Header(10000, 0xA0, 0x40), 3000000, true, 7, "Joint Stereo", 10000, 0,
     "Standard", 92, 261.22448979591837, false},
    {"V7ProfileByteA1", V7Header(10000, 0xA1, 0x40), 3000000, true, 7, "Joint Stereo", 10000, 0,
     "Unknown", 92, 261.22448979591837, false},
    {"V7ChannelByte00", V7Header(10000, 0xA0, 0x00), 3000000, true, 7, "Stereo", 10000, 0,
     "Standard", 92, 261.22448979591837, false},
    // "MP+" with another byte: b1 is then 'P', k = 8, so no older version either.
    {"MPPlus17", Str("MP+\x17") + LE32(10000) + Bytes{0, 0, 0xA0, 0x40}, 3000000, false, 0,
     "Unknown", 0, 0, "Unknown", 0, 0.0, false},
    {"V4HeaderRate", OldHeader(0x00, 0x06, 0x00, 0x40, 0x03E80000), 5000, true, 4, "Stereo", 1000,
     128, "Unknown", 128, 26.122448979591837, false},
    // Version 4 keeps only b6..b7 as the count, unsigned.
    {"V4CountHigh16Bits", OldHeader(0x00, 0x06, 0x00, 0x40, 0xFFFF1234), 5000, true, 4, "Stereo",
     65535, 128, "Unknown", 128, Seconds(65535), false},
    // Bits 5 to 7 of b1 do not take part in the version.
    {"V4HighBitsOfB1", OldHeader(0x00, 0xE6, 0x00, 0x40, 0x03E80000), 5000, true, 4, "Stereo", 1000,
     128, "Unknown", 128, 26.122448979591837, false},
    {"V5ComputedRate", OldHeader(0x00, 0x0E, 0x01, 0x00, 10), 2000, true, 5, "Joint Stereo", 10, 0,
     "Unknown", 61, Seconds(10), false},
    // b3 would mean 128 kbit/s, but version 6 stores no rate.
    {"V6ComputedRate", OldHeader(0x00, 0x16, 0x00, 0x40, 10), 2000, true, 6, "Stereo", 10, 0,
     "Unknown", 61, Seconds(10), false},
    {"V6ProfileByteIgnored", PadTo(OldHeader(0x00, 0x16, 0x00, 0x00, 10), 10) + Bytes{0xA0, 0x40},
     2000, true, 6, "Stereo", 10, 0, "Unknown", 61, Seconds(10), false},
    {"V7NoFrames", V7Header(0), 2000, true, 7, "Joint Stereo", 0, 0, "Standard", 0, 0.0, true},
    {"V6NoFrames", OldHeader(0x00, 0x16, 0x00, 0x00, 0), 2000, true, 6, "Stereo", 0, 0, "Unknown",
     0, 0.0, true},
    {"V7NegativeCount", V7Header(0x80000000u), 2000, true, 7, "Joint Stereo", INT32_MIN, 0,
     "Standard", 0, Seconds(INT32_MIN), true},
    // A negative count computes nothing, but a stored rate still counts.
    {"V5NegativeCountHeaderRate", OldHeader(0x00, 0x0E, 0x00, 0x50, 0xFFFFFFFF), 2000, true, 5,
     "Stereo", -1, 160, "Unknown", 160, Seconds(-1), false},
    {"V7LargestCount", V7Header(0x7FFFFFFF), 2000, true, 7, "Joint Stereo", INT32_MAX, 0,
     "Standard", 0, Seconds(INT32_MAX), true},
    // A tag that claims more than the file has size 0, so its own bytes are the header.
    {"ID3v2LargerThanFile", Str("ID3") + Bytes{3, 0, 0, 0, 0, 0x7F, 0x7F} + Zeros(2), 2000, false,
     0, "Unknown", 0, 0, "Unknown", 0, 0.0, false},
    {"PlainText", Str("Hello, world"), 500, false, 0, "Unknown", 0, 0, "Unknown", 0, 0.0, false},
    {"ZeroHeader", Zeros(12), 500, false, 0, "Unknown", 0, 0, "Unknown", 0, 0.0, false},
};

// Runs the test body once per row of DecodeCases, so a failing row is reported under its own name
// and does not hide the others.
class MPEGplusDecode : public ::testing::TestWithParam<DecodeCase> {};

// Only the 12 header bytes are written; stretching the file fills the rest with zeros, so no tag
// stands at the end and the whole size counts as audio. The load has to succeed for unrecognised
// headers too, which is why it is asserted before Valid is compared.
TEST_P(MPEGplusDecode, HeaderFields) {
    const DecodeCase& c = GetParam();
    TempFile file(c.Header, "stream.mpc");
    file.resize(c.FileSize);
    TMPEGplus mpc;
    ASSERT_TRUE(mpc.LoadFromFile(file));
    EXPECT_EQ(mpc.Valid(), c.Valid);
    EXPECT_EQ(mpc.StreamVersion(), c.Version);
    EXPECT_EQ(mpc.ChannelMode(), c.ChannelMode);
    EXPECT_EQ(mpc.FileSize(), c.Valid ? c.FileSize : 0);
    EXPECT_EQ(mpc.FrameCount(), c.FrameCount);
    EXPECT_EQ(mpc.HeaderBitRate(), c.HeaderBitRate);
    EXPECT_EQ(mpc.Profile(), c.Profile);
    EXPECT_EQ(mpc.BitRate(), c.BitRate);
    EXPECT_DOUBLE_EQ(mpc.Duration(), c.Duration);
    EXPECT_EQ(mpc.Corrupted(), c.Corrupted);
}

// The row's Name becomes part of the test name, so names must be unique and, as GoogleTest
// demands, made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Versions, MPEGplusDecode, ::testing::ValuesIn(DecodeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The whole byte has to match: 0x80 to 0xC0 in steps of 0x10 give 1 to 5, so 0xA0 is 3,
// "Standard". A set low nibble (0x81, 0x8F) or a high nibble outside that range (0x70, 0xD0) falls
// back to 0, "Unknown".
TEST(MPEGplus, ProfileCodesOfVersion7) {
    const struct {
        std::uint8_t b10;
        std::uint8_t id;
    } cases[] = {{0x80, 1}, {0x90, 2}, {0xA0, 3}, {0xB0, 4}, {0xC0, 5}, {0x00, 0},
                 {0x81, 0}, {0x8F, 0}, {0xD0, 0}, {0xFF, 0}, {0x70, 0}};
    for (const auto& [b10, id] : cases) {
        TempFile file(PadTo(V7Header(10, b10), 2000));
        TMPEGplus mpc;
        ASSERT_TRUE(mpc.LoadFromFile(file));
        EXPECT_EQ(mpc.ProfileID(), id) << "b10 " << int(b10);
        // The ID doubles as the index into the table, so the order of the entries matters; the
        // comparison after the loop pins it.
        EXPECT_EQ(mpc.Profile(), ProfileTable[id]);
    }
    EXPECT_EQ(ProfileTable, (std::array<std::string_view, 6>{"Unknown", "Thumb", "Radio",
                                                             "Standard", "Xtreme", "Insane"}));
    EXPECT_EQ(ChannelModeTable,
              (std::array<std::string_view, 3>{"Unknown", "Stereo", "Joint Stereo"}));
}

// Each group has a value with the deciding bits clear and the others set: b11 = 0xBF lacks only
// bit 6 and stays stereo. For the old versions b2 = 0x80 is still stereo, because bit 7 belongs to
// the stored rate and not to the channel mode.
TEST(MPEGplus, ChannelModeCodes) {
    // Version 7 looks at bit 6 of b11 only; versions 4 to 6 at bits 0 to 6 of b2.
    const struct {
        Bytes header;
        std::uint8_t id;
    } cases[] = {{V7Header(10, 0xA0, 0x00), 1},        {V7Header(10, 0xA0, 0x3F), 1},
                 {V7Header(10, 0xA0, 0x80), 1},        {V7Header(10, 0xA0, 0xBF), 1},
                 {V7Header(10, 0xA0, 0x40), 2},        {V7Header(10, 0xA0, 0x7F), 2},
                 {V7Header(10, 0xA0, 0xC0), 2},        {OldHeader(0, 0x16, 0x00, 0, 10), 1},
                 {OldHeader(0, 0x16, 0x80, 0, 10), 1}, {OldHeader(0, 0x16, 0x01, 0, 10), 2},
                 {OldHeader(0, 0x16, 0x40, 0, 10), 2}, {OldHeader(0, 0x16, 0xFF, 0, 10), 2}};
    for (const auto& [header, id] : cases) {
        TempFile file(PadTo(header, 2000));
        TMPEGplus mpc;
        ASSERT_TRUE(mpc.LoadFromFile(file));
        EXPECT_EQ(mpc.ChannelModeID(), id) << ::testing::PrintToString(header);
    }
}

// Tries every value of b1. With b0 = 0 the header cannot be taken for "MP+", so b1 alone decides.
TEST(MPEGplus, VersionFromBitsOneToFourOfB1) {
    for (int b1 = 0; b1 < 256; ++b1) {
        TempFile file(PadTo(OldHeader(0, std::uint8_t(b1), 0, 0, 10), 100));
        TMPEGplus mpc;
        ASSERT_TRUE(mpc.LoadFromFile(file));
        // Drops bits 5 to 7, then bit 0. 0x06, 0x07 and 0xE6 all give 3, version 4; 0x0E gives 7,
        // version 5; 0x16 gives 11, version 6.
        const int k = (b1 & 0x1F) >> 1;
        const int expected = k == 3 ? 4 : k == 7 ? 5 : k == 11 ? 6 : 0;
        EXPECT_EQ(mpc.StreamVersion(), expected) << "b1 " << b1;
        EXPECT_EQ(mpc.Valid(), expected != 0) << "b1 " << b1;
    }
}

TEST(MPEGplus, TagReadersRunOnlyForARecognisedStream) {
    // The same tail ends both files, so the header is the one thing that can make the difference.
    // The ID3v1 trailer must come last, and the APE tag has to be found in front of it.
    const Bytes tail = ApeTag(ApeItem("Title", "x"), 1, false) + ID3v1Tag();
    {
        TempFile file(PadTo(Str("MP+\x17"), 1000) + tail);
        TMPEGplus mpc;
        ASSERT_TRUE(mpc.LoadFromFile(file));
        EXPECT_FALSE(mpc.Valid());
        EXPECT_FALSE(mpc.ID3v1().Exists());
        EXPECT_FALSE(mpc.APEtag().Exists());
        EXPECT_EQ(mpc.FileSize(), 0);
    }
    {
        TempFile file(PadTo(V7Header(10), 1000) + tail);
        TMPEGplus mpc;
        ASSERT_TRUE(mpc.LoadFromFile(file));
        EXPECT_TRUE(mpc.Valid());
        EXPECT_TRUE(mpc.ID3v1().Exists());
        EXPECT_TRUE(mpc.APEtag().Exists());
        EXPECT_EQ(mpc.APEtag().Title(), "x");
    }
}

// Two thousand bytes, ten frames: 61.25 kbit/s before any tag is taken out.
TEST(MPEGplus, BitRateLeavesTheTagsOut) {
    // The items take 22 and 23 bytes (8 fixed, the key with its terminator, the value) and the
    // footer 32, together 77: hence the 1923 bytes in the APE row.
    const Bytes ape =
        ApeTag(ApeItem("Artist", "Someone") + ApeItem("Title", "Something"), 2, false);
    // One item of 23 bytes between a header and a footer of 32 each is 87 bytes in the file, of
    // which the tag's size covers 55.
    const Bytes apeWithHeader = ApeTag(ApeItem("Title", "Something"), 1, true);
    const struct {
        const char* name;
        Bytes id3v2, ape, id3v1;
        std::uint16_t rate;  // from the compressed size c: c * 8 * 44.1 / 10 / 1152
    } cases[] = {
        {"none", {}, {}, {}, 61},              // 2000: 61.25
        {"ID3v1", {}, {}, ID3v1Tag(), 57},     // 1872: 57.33
        {"ID3v2", ID3v2Tag(400), {}, {}, 49},  // 1600: 49.0
        {"ID3v2 frames", ID3v2Tag(400, TextFrame(3, "TIT2", "Song")), {}, {}, 49},
        {"APE", {}, ape, {}, 59},  // 1923: 58.89
        // Size leaves the 32-byte header out, so it counts as audio (1913 would give 59).
        {"APE header", {}, apeWithHeader, {}, 60},          // 1945: 59.57
        {"APE and ID3v1", {}, ape, ID3v1Tag(), 55},         // 1795: 54.97
        {"all three", ID3v2Tag(400), ape, ID3v1Tag(), 43},  // 1395: 42.72
    };
    for (const auto& c : cases) {
        // The stream shrinks by what the tags really occupy, so the file stays at 2000 bytes in
        // each row and a change in rate comes from the tags alone. With the APE header the stream
        // has 1913 bytes, yet 1945 enter the formula.
        const std::size_t audio = 2000 - c.id3v2.size() - c.ape.size() - c.id3v1.size();
        TempFile file(c.id3v2 + PadTo(V7Header(10), audio) + c.ape + c.id3v1);
        TMPEGplus mpc;
        ASSERT_TRUE(mpc.LoadFromFile(file)) << c.name;
        EXPECT_TRUE(mpc.Valid()) << c.name;
        EXPECT_EQ(mpc.FileSize(), 2000) << c.name;
        EXPECT_EQ(mpc.FrameCount(), 10) << c.name;
        EXPECT_EQ(mpc.BitRate(), c.rate) << c.name;
        EXPECT_EQ(mpc.ID3v2().Size(), std::int32_t(c.id3v2.size())) << c.name;
    }
}

// The tags must be taken out of a working value and not out of the stored file size. If the first
// read left 1872 behind, the second would compute from 1744 bytes and give 53 instead of 57.
TEST(MPEGplus, ReadingBitRateChangesNothing) {
    TempFile file(PadTo(V7Header(10), 1872) + ID3v1Tag());
    TMPEGplus mpc;
    ASSERT_TRUE(mpc.LoadFromFile(file));
    EXPECT_EQ(mpc.FileSize(), 2000);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(mpc.BitRate(), 57);
        EXPECT_FALSE(mpc.Corrupted());
        EXPECT_EQ(mpc.FileSize(), 2000);
    }
}

// With one frame the rate is c * 0.30625; these c make exact halves in extended precision,
// and the last two lie just below the half because 44.1 is not exact there.
TEST(MPEGplus, BitRateRoundsHalvesToEven) {
    const struct {
        std::int64_t size;
        std::uint16_t rate;
    } cases[] = {
        {80, 24},     // 24.5
        {240, 74},    // 73.5
        {400, 122},   // 122.5
        {560, 172},   // 171.5
        {2000, 612},  // 612.5
        {2800, 857},  // 857.49999999999999994
        {1360, 416},  // 416.49999999999999997
        {47, 14},     // 14.39
        {49, 15},     // 15.006
    };
    for (const auto& [size, rate] : cases) {
        // The header alone is written and zeros fill the rest, so no tag is taken out and size is
        // the c of the formula.
        TempFile file(V7Header(1));
        file.resize(size);
        TMPEGplus mpc;
        ASSERT_TRUE(mpc.LoadFromFile(file));
        EXPECT_EQ(mpc.BitRate(), rate) << "size " << size;
    }
}

// Rates from 16 to 480 are accepted, both ends included. The stored rates step over each end by
// one: 2 * 7 + 1 = 15 and 2 * 8 = 16, 2 * 240 = 480 and 2 * 240 + 1 = 481.
TEST(MPEGplus, CorruptedBounds) {
    // A version-4 header rate is 2 * b3 + (b2 >> 7).
    const struct {
        std::uint8_t b2, b3;
        std::uint16_t rate;
        bool corrupted;
    } cases[] = {{0x80, 7, 15, true},
                 {0x00, 8, 16, false},
                 {0x00, 240, 480, false},
                 {0x80, 240, 481, true},
                 {0x80, 255, 511, true},
                 {0x00, 0, 1, true}};  // no stored rate: 2000 bytes and 1000 frames give 0.61
    for (const auto& [b2, b3, rate, corrupted] : cases) {
        // b1 = 0x06 selects version 4 and the count word gives 1000 frames. In the last row both
        // rate bytes are 0, so the rate is computed: 0.6125, rounded to 1.
        TempFile file(PadTo(OldHeader(0, 0x06, b2, b3, 0x03E80000), 2000));
        TMPEGplus mpc;
        ASSERT_TRUE(mpc.LoadFromFile(file));
        EXPECT_EQ(mpc.BitRate(), rate);
        EXPECT_EQ(mpc.Corrupted(), corrupted) << "rate " << rate;
    }
    // Computed rates at the lower bound: 49 bytes give 15.006, 53 give 16.23.
    for (const auto& [size, corrupted] : {std::pair{49, true}, std::pair{53, false}}) {
        TempFile file(V7Header(1));
        file.resize(size);
        TMPEGplus mpc;
        ASSERT_TRUE(mpc.LoadFromFile(file));
        EXPECT_EQ(mpc.Corrupted(), corrupted) << "size " << size;
    }
    // An object that has loaded nothing has no rate within the bounds either, but without a valid
    // stream it does not count as corrupted.
    TMPEGplus fresh;
    EXPECT_FALSE(fresh.Corrupted());
}

// The rate is rounded first and cut to 16 bits afterwards: 65541.17 becomes 65541, and 65541 -
// 65536 = 5.
TEST(MPEGplus, BitRateKeepsTheLow16Bits) {
    const struct {
        std::int64_t size;
        std::uint16_t rate;
    } cases[] = {
        {213992, 65535},  // 65535.05
        {214012, 5},      // 65541.17
        {213996, 0},      // 65536.27
    };
    for (const auto& [size, rate] : cases) {
        TempFile file(V7Header(1));
        file.resize(size);
        TMPEGplus mpc;
        ASSERT_TRUE(mpc.LoadFromFile(file));
        EXPECT_EQ(mpc.BitRate(), rate) << "size " << size;
        // The three cut values, 65535, 5 and 0, still lie outside 16 to 480. A size whose low bits
        // landed inside that range would need its own expectation here.
        EXPECT_TRUE(mpc.Corrupted());
    }
}

// An APE footer that claims more than the file leaves a negative audio size; the formula
// runs on, and the negative rate shows in two's complement.
TEST(MPEGplus, NegativeAudioSizeWrapsAndIsCorrupted) {
    // The file has 168 bytes of stream and a footer of 32, 200 in all, while the footer claims
    // 100000.
    TempFile file(PadTo(V7Header(10), 168) + ApeFooter("APETAGEX", 2000, 100000, 0, 0));
    TMPEGplus mpc;
    ASSERT_TRUE(mpc.LoadFromFile(file));
    // The claimed size is kept as it stands and not limited to the file; the rate below depends on
    // that.
    ASSERT_EQ(mpc.APEtag().Size(), 100000);
    // (200 - 100000) * 8 * 44.1 / 10 / 1152 = -3056.375
    EXPECT_EQ(mpc.BitRate(), 65536 - 3056);
    // Unsigned, the rate reads 62480, far above the upper bound of 480.
    EXPECT_TRUE(mpc.Corrupted());
}

// Fewer than 12 bytes at the place of the stream header make the load fail, whether the file is
// short or the tag leaves too little behind it. For the tag of 300 bytes that place is offset 300,
// the end of the file.
TEST(MPEGplus, UnreadableHeaderGivesFalse) {
    TempDir dir;
    const struct {
        const char* name;
        Bytes content;
    } cases[] = {
        {"empty", {}},
        {"eleven bytes", PadTo(V7Header(10), 11)},
        {"ID3v2 is the whole file", ID3v2Tag(300)},
        {"ID3v2 and eleven bytes", ID3v2Tag(300) + PadTo(Str("MP+\x07"), 11)},
    };
    // Counted before the first load and again after the last, so a failing path that keeps its
    // file open shows up.
    const int fds = OpenFileCount();
    for (const auto& c : cases) {
        TMPEGplus mpc;
        EXPECT_FALSE(mpc.LoadFromFile(dir.write("f.mpc", c.content))) << c.name;
        EXPECT_FALSE(mpc.Valid()) << c.name;
        EXPECT_EQ(mpc.FileSize(), 0) << c.name;
        EXPECT_EQ(mpc.BitRate(), 0) << c.name;
    }
    TMPEGplus mpc;
    EXPECT_FALSE(mpc.LoadFromFile(dir.file("missing.mpc")));
    // On Linux a directory can be opened for reading although reading from it fails, so this takes
    // another way out than the missing file does.
    EXPECT_FALSE(mpc.LoadFromFile(dir.path().string()));
    EXPECT_EQ(OpenFileCount(), fds);
}

// At offset 0 stands "ID3", whose b1 is 'D' (0x44): (0x44 & 0x1F) >> 1 = 2, which is no version. A
// valid result thus shows that the tag was skipped.
TEST(MPEGplus, HeaderFollowsTheID3v2Tag) {
    // The stream header at 300, where a header at 0 would not be one.
    TempFile file(ID3v2Tag(300) + PadTo(V7Header(10), 1700));
    TMPEGplus mpc;
    ASSERT_TRUE(mpc.LoadFromFile(file));
    EXPECT_TRUE(mpc.Valid());
    EXPECT_EQ(mpc.ID3v2().Size(), 300);
    EXPECT_EQ(mpc.FileSize(), 2000);
    EXPECT_EQ(mpc.BitRate(), 52);  // 1700: 52.06
    // Exactly 12 header bytes behind the tag are enough.
    TempFile tight(ID3v2Tag(300) + V7Header(10));
    ASSERT_TRUE(mpc.LoadFromFile(tight));
    EXPECT_TRUE(mpc.Valid());
    EXPECT_EQ(mpc.FileSize(), 312);
}

// Profile 5, joint stereo and all three tags are loaded first, so each field has something to
// leave behind. The tagged file is loaded again before the following steps: unrecognised text, a
// missing file and Clear.
TEST(MPEGplus, SecondLoadShowsNothingOfTheFirst) {
    TempFile tagged(ID3v2Tag(200, TextFrame(3, "TIT2", "First")) +
                    PadTo(V7Header(10, 0xC0, 0x40), 1500) +
                    ApeTag(ApeItem("Title", "A"), 1, false) + ID3v1Tag());
    // Version 4 has no profile and this header is stereo, so the IDs must drop from 5 to 0 and
    // from 2 to 1. The file carries no tags, so the three tag readers must come out empty as well.
    TempFile plain(PadTo(OldHeader(0x00, 0x06, 0x00, 0x40, 0x03E80000), 500));
    TempFile text(Str("just some text, no stream"));
    const int fds = OpenFileCount();
    TMPEGplus mpc;
    ASSERT_TRUE(mpc.LoadFromFile(tagged));
    ASSERT_TRUE(mpc.Valid());
    ASSERT_TRUE(mpc.ID3v1().Exists());
    ASSERT_TRUE(mpc.APEtag().Exists());
    ASSERT_EQ(mpc.ID3v2().Title(), "First");

    ASSERT_TRUE(mpc.LoadFromFile(plain));
    EXPECT_EQ(mpc.StreamVersion(), 4);
    EXPECT_EQ(mpc.ProfileID(), 0);
    EXPECT_EQ(mpc.ChannelModeID(), 1);
    EXPECT_EQ(mpc.FileSize(), 500);
    EXPECT_EQ(mpc.FrameCount(), 1000);
    EXPECT_FALSE(mpc.ID3v1().Exists());
    EXPECT_FALSE(mpc.APEtag().Exists());
    EXPECT_EQ(mpc.APEtag().Size(), 0);
    EXPECT_FALSE(mpc.ID3v2().Exists());
    EXPECT_EQ(mpc.ID3v2().Title(), "");

    ASSERT_TRUE(mpc.LoadFromFile(tagged));
    ASSERT_TRUE(mpc.LoadFromFile(text));
    EXPECT_FALSE(mpc.Valid());
    EXPECT_EQ(mpc.FileSize(), 0);
    EXPECT_EQ(mpc.FrameCount(), 0);
    EXPECT_EQ(mpc.StreamVersion(), 0);
    EXPECT_EQ(mpc.Profile(), "Unknown");
    EXPECT_FALSE(mpc.ID3v1().Exists());

    ASSERT_TRUE(mpc.LoadFromFile(tagged));
    // A failed load must clear the object too; otherwise a caller would see the previous file's
    // values under the new name.
    EXPECT_FALSE(mpc.LoadFromFile(tagged.path() + ".gone"));
    EXPECT_FALSE(mpc.Valid());
    EXPECT_EQ(mpc.ProfileID(), 0);
    EXPECT_FALSE(mpc.ID3v2().Exists());

    ASSERT_TRUE(mpc.LoadFromFile(tagged));
    mpc.Clear();
    EXPECT_FALSE(mpc.Valid());
    EXPECT_EQ(mpc.FileSize(), 0);
    EXPECT_EQ(mpc.ID3v2().Size(), 0);
    EXPECT_FALSE(mpc.ID3v1().Exists());
    EXPECT_EQ(mpc.APEtag().Size(), 0);
    EXPECT_EQ(OpenFileCount(), fds);
}

// Sparse files past the 32-bit limits, with an ID3v2 tag in front and APE and ID3v1 tags at
// the end; the frame counts give about 192 kbit/s.
TEST(MPEGplus, FilesOfMoreThan2And4GiB) {
    const Bytes tail = ApeTag(ApeItem("Title", "Long"), 1, false) + ID3v1Tag();
    const struct {
        std::int64_t size;
        std::uint32_t frames;
        std::uint16_t rate;
    } cases[] = {
        // (2^31 + 4096 - 1024 - 50 - 128) * 8 * 44.1 / 3400000 / 1152 = 193.43
        {(std::int64_t(1) << 31) + 4096, 3400000, 193},
        // (2^32 + 4096 - 1202) * 8 * 44.1 / 6800000 / 1152 = 193.43
        {(std::int64_t(1) << 32) + 4096, 6800000, 193},
        // (5 * 2^31 + 1 - 1202) * 8 * 44.1 / 17000000 / 1152 = 193.43
        {5 * (std::int64_t(1) << 31) + 1, 17000000, 193},
    };
    for (const auto& [size, frames, rate] : cases) {
        TempFile file(ID3v2Tag(1024) + V7Header(frames));
        file.resize(size);
        // Written after the stretching, since the tags have to be the last bytes of the file: 50
        // of APE and 128 of ID3v1.
        file.writeAt(size - std::int64_t(tail.size()), tail);
        // Settles that the file really has the wanted size, so that a failure further down points
        // at the reader.
        ASSERT_EQ(std::int64_t(std::filesystem::file_size(file.path())), size);
        TMPEGplus mpc;
        ASSERT_TRUE(mpc.LoadFromFile(file));
        EXPECT_TRUE(mpc.Valid());
        EXPECT_EQ(mpc.FileSize(), size);
        EXPECT_TRUE(mpc.ID3v1().Exists());
        EXPECT_EQ(mpc.APEtag().Size(), 50);
        EXPECT_EQ(mpc.APEtag().Title(), "Long");
        EXPECT_EQ(mpc.BitRate(), rate) << size;
        EXPECT_FALSE(mpc.Corrupted());
    }
}

// The largest size a file can have (tmpfs allows it, sparse): the audio size times 8 leaves
// 64 bits, the rate does not. (2^63 - 1) * 8 * 44.1 / 1152 = 2824657686286775090.7.
TEST(MPEGplus, FileOf2To63Bytes) {
    const char* shm = "/dev/shm";
    if (!std::filesystem::is_directory(shm)) GTEST_SKIP() << "no /dev/shm";
    // The process ID keeps test runs at the same time from sharing the file.
    const std::string path = std::string(shm) + "/tagscope-mpc-" + std::to_string(getpid());
    // Removes the file on each way out of the test, including the skip and a failed assertion,
    // both of which return early. It is set up before the file exists; removing a missing file is
    // no error.
    struct Remove {
        std::string p;
        ~Remove() { std::filesystem::remove(p); }
    } remove{path};
    const Bytes header = V7Header(1);
    // The stream is a temporary, closed at the end of the statement, so the header is in the file
    // before it is resized.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    // With an error code resize_file does not throw, and a file system with a smaller limit skips
    // the test instead of failing it.
    std::error_code ec;
    std::filesystem::resize_file(path, std::uintmax_t(INT64_MAX), ec);
    if (ec) GTEST_SKIP() << "the file system holds no file that large";
    TMPEGplus mpc;
    ASSERT_TRUE(mpc.LoadFromFile(path));
    EXPECT_EQ(mpc.FileSize(), INT64_MAX);
    EXPECT_EQ(mpc.FrameCount(), 1);
    EXPECT_EQ(mpc.BitRate(), 2824657686286775091 % 65536);
}

// The bundled samples read as their names say.
TEST(MPEGplus, BundledSamples) {
    const struct {
        const char* name;
        bool loads, valid;
        std::uint8_t version;
        std::string_view profile, mode;
        std::uint16_t rate;
        bool corrupted;
    } cases[] = {
        {"sv7-standard.mpc", true, true, 7, "Standard", "Joint Stereo", 179, false},
        {"sv7-insane.mpc", true, true, 7, "Insane", "Joint Stereo", 196, false},
        {"sv7-thumb-stereo.mpc", true, true, 7, "Thumb", "Stereo", 105, false},
        {"sv7-radio-id3v1.mpc", true, true, 7, "Radio", "Joint Stereo", 157, false},
        {"sv7-profile-unknown.mpc", true, true, 7, "Unknown", "Joint Stereo", 157, false},
        {"sv7-xtreme-tagged.mpc", true, true, 7, "Xtreme", "Joint Stereo", 210, false},
        {"sv6-joint-stereo.mpc", true, true, 6, "Unknown", "Joint Stereo", 157, false},
        {"sv6-id3v24.mp+", true, true, 6, "Unknown", "Stereo", 157, false},
        {"sv5-joint-stereo.mpc", true, true, 5, "Unknown", "Joint Stereo", 179, false},
        {"sv5-stereo-160kbit.mpc", true, true, 5, "Unknown", "Stereo", 160, false},
        {"sv4-128kbit.mpc", true, true, 4, "Unknown", "Stereo", 128, false},
        {"sv7-corrupted.mpc", true, true, 7, "Standard", "Joint Stereo", 1254, true},
        {"sv7-no-frames.mpc", true, true, 7, "Standard", "Joint Stereo", 0, true},
        {"not-a-stream.mp+", true, false, 0, "Unknown", "Unknown", 0, false},
        {"empty.mpc", false, false, 0, "Unknown", "Unknown", 0, false},
    };
    const std::string dir = TAGSCOPE_SOURCE_DIR "/samples/mpegplus/";
    for (const auto& c : cases) {
        TMPEGplus mpc;
        // Expected rather than asserted, so the values after a failed load are compared as well:
        // the row for the empty file wants them at their defaults.
        EXPECT_EQ(mpc.LoadFromFile(dir + c.name), c.loads) << c.name;
        EXPECT_EQ(mpc.Valid(), c.valid) << c.name;
        EXPECT_EQ(mpc.StreamVersion(), c.version) << c.name;
        EXPECT_EQ(mpc.Profile(), c.profile) << c.name;
        EXPECT_EQ(mpc.ChannelMode(), c.mode) << c.name;
        EXPECT_EQ(mpc.BitRate(), c.rate) << c.name;
        EXPECT_EQ(mpc.Corrupted(), c.corrupted) << c.name;
    }
    TMPEGplus tagged;
    ASSERT_TRUE(tagged.LoadFromFile(dir + "sv7-xtreme-tagged.mpc"));
    // The literal is split because a hex escape takes in all hex digits that follow, and the 'd'
    // of "die" is one.
    EXPECT_EQ(tagged.ID3v2().Title(), "Gymnop\xE9"
                                      "die No. 1");
    EXPECT_EQ(tagged.ID3v2().Track(), 1);
    EXPECT_EQ(tagged.ID3v2().Genre(), "Classical");
    EXPECT_EQ(tagged.ID3v2().Comment(), "Lent et douloureux");
    EXPECT_EQ(tagged.APEtag().Title(), "Gymnop\xE9"
                                       "die No. 1");  // UTF-8 into Windows-1252
    EXPECT_EQ(tagged.APEtag().Copyright(), "\xA9 2003 Nordlys Records");
    EXPECT_EQ(tagged.ID3v1().Title(), "Gymnop\xE9"
                                      "die No. 1");
    EXPECT_EQ(tagged.ID3v1().Track(), 1);
    EXPECT_EQ(tagged.ID3v1().Genre(), "Classical");
    // Nine frames: 9 * 1152 / 44100 = 0.2351 seconds.
    EXPECT_NEAR(tagged.Duration(), 0.235, 0.001);
}

}  // namespace
