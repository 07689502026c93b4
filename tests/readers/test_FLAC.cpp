/*
 * Checks the FLAC reader by laying out streams byte by byte, writing them to a temporary file,
 * loading that and comparing what the accessors report. The synthetic tests cover the metadata
 * blocks, the sample count taken from the last frame, damaged input and the number of bytes read.
 * Most of them go through one loading helper, and two small helpers boil the block list and the
 * warnings down to something easy to compare. The last group loads stored encoder files instead
 * and holds them against one table of expected facts, a list of decoded sample counts and, where
 * it is installed, the flac program itself.
 */
#include "readers/FLAC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "files/File.h"
#include "support/Reads.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"

using tagscope::FLAC;
using tagscope::FLACBlock;

namespace {

using build::Flac;
using build::FlacBlock;
using build::FlacFrame;
using build::StreamInfoFacts;
using build::VorbisComment;

// Read is what LoadFromFile returned and is separate from F.Valid(): a readable file without a
// FLAC signature gives Read true and Valid() false.
struct Loaded {
    bool Read;
    FLAC F;
};

// The reader cannot move, so it comes in a heap object.
std::unique_ptr<Loaded> Load(const Bytes& File) {
    // This object ends with the function, so the tests can look only at what the reader kept, not
    // at the file.
    TempFile f(File, "stream.flac");
    auto l = std::make_unique<Loaded>();
    // The result is stored for the caller to check, because a fatal gtest assertion cannot stand
    // in a function that returns a value.
    l->Read = l->F.LoadFromFile(f);
    return l;
}

// The types come in file order, so one comparison checks the number of blocks and their sequence
// together.
std::vector<int> Types(const FLAC& F) {
    std::vector<int> types;
    for (const FLACBlock& b : F.Blocks()) types.push_back(b.Type);
    return types;
}

// Searches for part of a warning, so a test depends on a few telling words and not on the whole
// sentence.
bool Warns(const FLAC& F, const std::string& Words) {
    for (const std::string& w : F.Warnings())
        if (w.find(Words) != std::string::npos) return true;
    return false;
}

// ---- STREAMINFO and the blocks --------------------------------------------------------

TEST(FLACStream, ReadsStreamInfo) {
    // The total needs 33 bits: a reader that kept only 32 would report 0x23456789. The frame's 256
    // samples have no say here, since a stored total other than 0 is taken as it is.
    const auto l = Load(Flac({.Rate = 96000,
                              .Channels = 1,
                              .Bits = 24,
                              .Total = 0x123456789ull,
                              .MinBlock = 1152,
                              .MaxBlock = 4608,
                              .MinFrame = 14,
                              .MaxFrame = 9000},
                             {}, FlacFrame(0, 256, Zeros(4))));
    ASSERT_TRUE(l->Read);
    const FLAC& f = l->F;
    EXPECT_TRUE(f.Valid()) << f.Error();
    EXPECT_EQ(f.SampleRate(), 96000u);
    EXPECT_EQ(f.Channels(), 1u);
    EXPECT_EQ(f.BitsPerSample(), 24u);
    EXPECT_EQ(f.TotalSamples(), 0x123456789ull);
    EXPECT_EQ(f.Samples(), 0x123456789ll);
    EXPECT_FALSE(f.SamplesFromLastFrame());
    EXPECT_EQ(f.MinBlockSize(), 1152u);
    EXPECT_EQ(f.MaxBlockSize(), 4608u);
    EXPECT_EQ(f.MinFrameSize(), 14u);
    EXPECT_EQ(f.MaxFrameSize(), 9000u);
    EXPECT_EQ(f.MD5(), std::nullopt) << "zeros are no MD5";
    // The signature takes 4 bytes, the block header 4 and the STREAMINFO body 34, so the first
    // frame starts at byte 42.
    EXPECT_EQ(f.AudioStart(), 4 + 4 + 34);
    EXPECT_EQ(f.AudioBytes(), 7 + 4 + 2);  // header with its CRC-8, body, CRC-16
    EXPECT_TRUE(f.Warnings().empty());
}

TEST(FLACStream, ListsEveryBlockWithWhatItsHeadSays) {
    // The catalog number fills a field of 128 bytes, 13 digits and 115 zeros. The lead-in and the
    // track offsets are 64-bit big-endian numbers, written here as two 32-bit halves. In a track's
    // flag byte 0x80 means "not audio" and 0x40 pre-emphasis, so track 1 is audio with
    // pre-emphasis and the lead-out, number 170, is not audio.
    const Bytes cue =
        Str("1234567890123") + Zeros(115) + BE32(0) + BE32(88200) + Bytes{0x80} + Zeros(258) +
        Bytes{2} +
        // track 1: offset 0, number 1, ISRC, audio, one index point
        Zeros(8) + Bytes{1} + Str("USABC1234567") + Bytes{0x40} + Zeros(13) + Bytes{1} + Zeros(12) +
        // the lead-out
        BE32(0) + BE32(44100) + Bytes{170} + Zeros(12) + Bytes{0x80} + Zeros(13) + Bytes{0};
    const Bytes picture = build::FlacPictureBody(3, "image/png", "front", Str("PNGDATA"));
    // The list leaves out STREAMINFO, which the builder puts in front; that is why the expected
    // types begin with 0 and the seek table is block 1.
    const Bytes file = Flac({},
                            {{3, Zeros(36)},
                             {2, Str("riff") + Zeros(4)},
                             {5, cue},
                             {6, picture},
                             {10, Zeros(3)},
                             {1, Zeros(100)}},
                            FlacFrame(0, 256, Zeros(4)));
    const auto l = Load(file);
    const FLAC& f = l->F;
    ASSERT_TRUE(f.Valid()) << f.Error();
    EXPECT_EQ(Types(f), (std::vector<int>{0, 3, 2, 5, 6, 10, 1}));
    const auto& b = f.Blocks();
    // A seek point takes 18 bytes, so a body of 36 holds two.
    EXPECT_EQ(b[1].SeekPoints, 2u);
    // The four letters "riff" read as one big-endian number.
    EXPECT_EQ(b[2].ApplicationID, 0x72696666u);
    ASSERT_TRUE(b[3].CueSheet);
    EXPECT_EQ(b[3].CueSheet->CatalogNumber, "1234567890123");
    EXPECT_EQ(b[3].CueSheet->LeadIn, 88200u);
    EXPECT_TRUE(b[3].CueSheet->CD);
    ASSERT_EQ(b[3].CueSheet->Tracks.size(), 2u);
    EXPECT_EQ(b[3].CueSheet->Tracks[0].ISRC, "USABC1234567");
    EXPECT_TRUE(b[3].CueSheet->Tracks[0].PreEmphasis);
    EXPECT_EQ(b[3].CueSheet->Tracks[0].IndexPoints, 1);
    EXPECT_EQ(b[3].CueSheet->Tracks[1].Number, 170);
    EXPECT_EQ(b[3].CueSheet->Tracks[1].Offset, 44100u);
    EXPECT_FALSE(b[3].CueSheet->Tracks[1].Audio);
    ASSERT_TRUE(b[4].Picture);
    const tagscope::TagPicture& p = b[4].Picture->Picture;
    EXPECT_EQ(p.Type, 3);
    EXPECT_EQ(p.MIME, "image/png");
    EXPECT_EQ(p.Description, "front");
    EXPECT_EQ(p.Size, 7u);
    ASSERT_TRUE(p.Offset);
    // The offset counts from the start of the file, not of the block, so it can index the file's
    // bytes directly.
    EXPECT_EQ(Bytes(file.begin() + *p.Offset, file.begin() + *p.Offset + 7), Str("PNGDATA"));
    EXPECT_EQ(b[4].Picture->Width, 8u);
    EXPECT_EQ(b[4].Picture->Depth, 24u);
    EXPECT_TRUE(b.back().Last);
    EXPECT_EQ(f.AudioStart(), b.back().Offset + 4 + 100);

    // The picture's bytes, bounded by its size, as --picture would ask for them.
    TempFile t(file, "picture.flac");
    tagscope::File open(t);
    std::vector<std::uint8_t> bytes;
    // The index counts pictures, not blocks: 0 is the first picture, although it stands in block
    // 4.
    ASSERT_TRUE(tagscope::FLACPictureBytes(open, 0, bytes));
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), Str("PNGDATA"));
    // The vector still holds the first picture at this point; a failed call has to empty it, so
    // that old bytes are not taken for the new answer.
    EXPECT_FALSE(tagscope::FLACPictureBytes(open, 1, bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST(FLACStream, BehindAnID3v2TagWithOrWithoutItsFooter) {
    const Bytes stream = build::SampleFlac();
    for (const std::uint8_t flags : {std::uint8_t(0), std::uint8_t(0x10)}) {
        SCOPED_TRACE(int(flags));
        Bytes tag = build::ID3v2(4, flags, Zeros(50));
        // The size stored in an ID3v2 header leaves out the 10-byte footer. A reader that ignored
        // flag 0x10 would look for the signature 10 bytes too early.
        if (flags & 0x10) tag = tag + Str("3DI") + Bytes{4, 0, flags} + Syncsafe(50);
        const auto l = Load(tag + stream + build::SampleID3v1("T", 1, 1));
        EXPECT_TRUE(l->F.Valid()) << l->F.Error();
        EXPECT_EQ(l->F.StreamStart(), std::int64_t(tag.size()));
        // The audio ends where the ID3v1 tag begins, so the tag's bytes are not counted as sound.
        EXPECT_EQ(l->F.AudioEnd(), std::int64_t(tag.size() + stream.size()));
        // The ID3v1 tag carries the title "T"; getting the other one shows that Comment() holds
        // the stream's own Vorbis comment.
        EXPECT_EQ(l->F.Comment().Title(), "Flac title");
    }
}

// ---- total samples 0: the last frame --------------------------------------------------

TEST(FLACLastFrame, GivesTheSamplesWhereStreamInfoHasNone) {
    struct Case {
        const char* Name;
        Bytes Audio;
        Bytes Tail;  // behind the audio
        // Empty where no count can be found.
        std::optional<std::int64_t> Samples;
    };
    // With fixed blocking a frame header holds the frame's number, not its first sample. The start
    // is that number times the stream's block size, and the frame's own length is added: 2 * 4096
    // + 1000 = 9192. Multiplying by the last frame's 1000 would give 3000.
    const Bytes frames = FlacFrame(0, 4096, Zeros(40)) + FlacFrame(1, 4096, Zeros(40)) +
                         FlacFrame(2, 1000, Zeros(30));
    // Number 200 is above 127 and so takes two bytes in the header's variable-length coding. The
    // bytes 0xFF 0xF8 inside a body look like the start of a frame, and the count must still come
    // from the real header before them. In the CRC case frame 0 is built like those of the good
    // cases, yet no count is expected: an earlier frame does not stand in for the last one.
    const Case cases[] = {
        {"fixed blocking, a short last frame", frames, {}, 2 * 4096 + 1000},
        {"before an APE tag and an ID3v1 tag", frames,
         build::ApeTag(build::ApeItem("Title", "x"), 1, true, 2000, 0x80000000u) +
             build::SampleID3v1("T", 1, 1),
         2 * 4096 + 1000},
        {"a frame number of two bytes", FlacFrame(200, 4096, Zeros(40)), {}, 200 * 4096 + 4096},
        {"sync bytes inside the last frame's data",
         FlacFrame(0, 4096, Zeros(10)) +
             FlacFrame(1, 300, Bytes{0xFF, 0xF8, 0x69, 0x00} + Zeros(9)),
         {},
         4096 + 300},
        {"no frame's CRCs hold",
         FlacFrame(0, 4096, Zeros(40)) + FlacFrame(1, 50, Zeros(9), true),
         {},
         std::nullopt},
        {"no audio at all", {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto l = Load(Flac({.Total = 0}, {{4, VorbisComment("v", {})}}, c.Audio) + c.Tail);
        const FLAC& f = l->F;
        EXPECT_TRUE(f.Valid()) << f.Error();
        // The stored 0 stays visible as it is; only Samples() gives the count worked out from the
        // frame.
        EXPECT_EQ(f.TotalSamples(), 0u);
        EXPECT_EQ(f.Samples(), c.Samples);
        EXPECT_EQ(f.SamplesFromLastFrame(), c.Samples.has_value());
        EXPECT_EQ(Warns(f, "total samples 0"), !c.Samples.has_value());
        // A bit rate needs a duration and a duration needs a sample count, so it is missing
        // exactly when the count is.
        EXPECT_EQ(f.BitRate().has_value(), c.Samples.has_value());
    }
}

TEST(FLACLastFrame, ReadsAtMostTheLargestFrameBeforeTheEnd) {
    if (ReadSoFar().Bytes < 0) GTEST_SKIP() << "no /proc/self/io";
    // The largest frame size of 3000 tells the reader how far before the end the last frame can
    // begin.
    const Bytes head = Flac({.Total = 0, .MaxFrame = 3000}, {{4, VorbisComment("v", {})}}, {});
    TempFile f(head, "large.flac");
    const std::int64_t size = 32ll << 20;
    const Bytes last = FlacFrame(5000, 4096, Zeros(100));
    // Stretching the file first leaves a gap of zeros between the blocks and the last frame, so 32
    // MiB need not be built in memory.
    f.resize(size - std::int64_t(last.size()));
    f.writeAt(size - std::int64_t(last.size()), last);
    FLAC r;
    bool loaded = false;
    const std::int64_t read = ReadsOf([&] { loaded = r.LoadFromFile(f); }).Bytes;
    ASSERT_TRUE(loaded);
    // The gap holds no frames at all, so 5000 can come only from the last frame's header.
    EXPECT_EQ(r.Samples(), 5000 * 4096 + 4096);
    // 3000 bytes allow for the search at the end, 1024 for the blocks at the front.
    EXPECT_LT(read, 3000 + 1024) << "bytes read";
}

// ---- hostile input --------------------------------------------------------------------

TEST(FLACHostile, FactsThatStandAndAWarning) {
    const Bytes info = build::StreamInfo({});
    const Bytes audio = FlacFrame(0, 256, Zeros(4));
    struct Case {
        const char* Name;
        Bytes File;
        bool Valid;
        // With nullptr no warning is looked for.
        const char* Warning;
        std::vector<int> Types;
    };
    // The cut STREAMINFOs differ in what still fits: 14 bytes reach past the sample rate, 4 bytes
    // hold just the two block sizes, so only the first stays valid. A MIME length of 0xFFFFFFFF
    // would wrap around if added to a position in 32 bits. The seek table's 20 bytes are one point
    // of 18 and 2 left over.
    const Case cases[] = {
        {"a block longer than the file",
         Str("fLaC") + FlacBlock(0, info) + FlacBlock(1, Zeros(10), true, 5000),
         true,
         "past the end of the file",
         {0, 1}},
        {"STREAMINFO shorter than 34 bytes",
         Str("fLaC") + FlacBlock(0, Bytes(info.begin(), info.begin() + 14), true) + audio,
         true,
         "not 34",
         {0}},
        {"STREAMINFO of 4 bytes",
         Str("fLaC") + FlacBlock(0, Bytes(info.begin(), info.begin() + 4), true) + audio,
         false,
         "not 34",
         {0}},
        {"a sample rate of 0", Flac({.Rate = 0}, {}, audio), false, "sample rate of 0", {0}},
        {"the forbidden type 127",
         Flac({}, {{127, Zeros(8)}, {1, Zeros(8)}}, audio),
         true,
         "forbidden type 127",
         {0, 127, 1}},
        {"a picture's data length past its block",
         Flac({},
              {{6, BE32(3) + BE32(3) + Str("a/b") + BE32(0) + Zeros(16) + BE32(1000) + Zeros(5)}},
              audio),
         true,
         "data length of 1000",
         {0, 6}},
        {"a picture's MIME length past its block",
         Flac({}, {{6, BE32(3) + BE32(0xFFFFFFFF) + Zeros(30)}}, audio),
         true,
         "MIME type length",
         {0, 6}},
        {"a second STREAMINFO", Flac({}, {{0, info}}, audio), true, "second STREAMINFO", {0, 0}},
        {"no STREAMINFO first",
         Str("fLaC") + FlacBlock(1, Zeros(4), true) + audio,
         false,
         nullptr,
         {1}},
        {"the file ends inside the blocks",
         Str("fLaC") + FlacBlock(0, info),
         true,
         "ends inside",
         {0}},
        {"a seek table of no whole points",
         Flac({}, {{3, Zeros(20)}}, audio),
         true,
         "no whole number",
         {0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto l = Load(c.File);
        ASSERT_TRUE(l->Read);
        const FLAC& f = l->F;
        EXPECT_EQ(f.Valid(), c.Valid) << f.Error();
        if (c.Warning) EXPECT_TRUE(Warns(f, c.Warning)) << ::testing::PrintToString(f.Warnings());
        // A faulty block is still listed, even the one that runs past the end of the file.
        EXPECT_EQ(Types(f), c.Types);
    }
    // What stands stays: the short STREAMINFO's rate, the bad picture's type and MIME type.
    const auto shortInfo = Load(cases[1].File);
    // The rate lies in bytes 10 to 12 and survives the cut at 14; the total runs on to byte 17 and
    // does not.
    EXPECT_EQ(shortInfo->F.SampleRate(), 44100u);
    EXPECT_EQ(shortInfo->F.TotalSamples(), std::nullopt);
    // These lookups go by position in the table above, so a case put in before them shifts the
    // numbers.
    const auto picture = Load(cases[5].File);
    const tagscope::TagPicture& p = picture->F.Blocks()[1].Picture->Picture;
    EXPECT_EQ(p.MIME, "a/b");
    // The claimed 1000 bytes are not passed on as a size, since only 5 follow.
    EXPECT_EQ(p.Size, std::nullopt);
    EXPECT_EQ(p.Offset, std::nullopt);
    const auto rateZero = Load(cases[3].File);
    EXPECT_EQ(rateZero->F.SampleRate(), std::nullopt);
    EXPECT_EQ(rateZero->F.Duration(), std::nullopt);
}

// Zero bytes read as empty STREAMINFO blocks without end: the walk stops at the limit.
TEST(FLACHostile, AWalkOfMoreBlocksThanTheLimit) {
    // Four zero bytes make a complete header: not the last block, type 0, length 0. Ten more than
    // the limit are supplied, so the limit ends the walk and not the end of the file.
    const auto l = Load(Str("fLaC") + FlacBlock(0, build::StreamInfo({})) +
                        Zeros(4 * (tagscope::TagEntryLimit + 10)));
    EXPECT_TRUE(l->F.Valid());
    EXPECT_EQ(l->F.Blocks().size(), tagscope::TagEntryLimit);
    EXPECT_TRUE(l->F.BlocksCut());
    // The last block was never reached, so where the audio starts is unknown, and with it the bit
    // rate. The sample count stands, as it came from the first STREAMINFO.
    EXPECT_EQ(l->F.AudioStart(), -1);
    EXPECT_EQ(l->F.BitRate(), std::nullopt);
    EXPECT_EQ(l->F.Samples(), 44100);
}

TEST(FLACHostile, NoSignatureNoStream) {
    for (const Bytes& file :
         {Bytes{}, Str("fLa"), Str("flac") + Zeros(60), build::SampleID3v1("T", 1, 1)}) {
        const auto l = Load(file);
        // Loading succeeds even for the empty file; what is wrong with the content shows in
        // Valid() and Error().
        EXPECT_TRUE(l->Read);
        EXPECT_FALSE(l->F.Valid());
        EXPECT_EQ(l->F.Error(), "no \"fLaC\" signature");
        EXPECT_TRUE(l->F.Blocks().empty());
    }
}

// Padding and a picture of any size cost nothing to read: only the block headers and the
// picture's head are.
TEST(FLACStream, ReadsNeitherPicturesNorPaddingNorAudio) {
    if (ReadSoFar().Bytes < 0) GTEST_SKIP() << "no /proc/self/io";
    std::vector<std::int64_t> reads;
    // The picture, the padding and the audio all grow from 1000 bytes to 4 MiB, so equal read
    // counts show that none of the three is read.
    for (const std::size_t big : {std::size_t(1000), std::size_t(4) << 20}) {
        const Bytes file = Flac({},
                                {{4, VorbisComment("v", {"TITLE=t"})},
                                 {6, build::FlacPictureBody(3, "image/jpeg", "c", Zeros(big))},
                                 {1, Zeros(big)}},
                                FlacFrame(0, 4096, Zeros(big)));
        TempFile t(file, "big.flac");
        FLAC r;
        reads.push_back(ReadsOf([&] { ASSERT_TRUE(r.LoadFromFile(t)); }).Bytes);
        EXPECT_EQ(r.Blocks()[2].Picture->Picture.Size, big);
    }
    EXPECT_EQ(reads[0], reads[1]);
    EXPECT_LT(reads[1], 1024);
}

// ---- the real encoder's files ---------------------------------------------------------

std::string FixturePath(const std::string& Name) {
    return std::string(TAGSCOPE_FIXTURE_DIR) + "/flac/" + Name + ".flac";
}

// flac -d's sample counts, written by the fixtures' script.
std::map<std::string, std::int64_t> Decoded() {
    // Each line holds a file name and a count; the last 5 characters, ".flac", are cut off to
    // match the names in the table below. A missing file gives an empty map, which the size check
    // in the test catches.
    std::map<std::string, std::int64_t> counts;
    std::ifstream in(std::string(TAGSCOPE_FIXTURE_DIR) + "/flac/expected.txt");
    std::string name;
    std::int64_t samples = 0;
    while (in >> name >> samples) counts[name.substr(0, name.size() - 5)] = samples;
    return counts;
}

struct Fixture {
    const char* Name;
    std::uint32_t Rate, Channels, Bits;
    std::vector<int> Types;
};
// Names must match those in expected.txt, and the types stand in file order. Later checks pick
// blocks by these positions, such as the picture at 3 in "tags".
const Fixture Fixtures[] = {
    {"l0_44_16_s", 44100, 2, 16, {0, 3, 4, 1}}, {"l5_48_16_m", 48000, 1, 16, {0, 3, 4, 1}},
    {"l8_96_24_s", 96000, 2, 24, {0, 3, 4}},    {"l5_44_24_m", 44100, 1, 24, {0, 3, 4}},
    {"tags", 44100, 2, 16, {0, 3, 4, 6, 1}},    {"cue", 44100, 2, 16, {0, 3, 5, 4, 1}},
    {"id3v2", 44100, 2, 16, {0, 3, 4, 6, 1}},   {"nototal", 44100, 2, 16, {0, 4, 1}},
};

TEST(FLACFixtures, FilesOfTheRealEncoder) {
    const auto decoded = Decoded();
    // Together with at() below, which throws for an unknown name, this ties the table and the list
    // to each other: a fixture added to just one of them fails.
    ASSERT_EQ(decoded.size(), std::size(Fixtures));
    for (const Fixture& x : Fixtures) {
        SCOPED_TRACE(x.Name);
        FLAC f;
        ASSERT_TRUE(f.LoadFromFile(FixturePath(x.Name)));
        EXPECT_TRUE(f.Valid()) << f.Error();
        EXPECT_TRUE(f.Warnings().empty()) << f.Warnings().front();
        EXPECT_EQ(f.SampleRate(), x.Rate);
        EXPECT_EQ(f.Channels(), x.Channels);
        EXPECT_EQ(f.BitsPerSample(), x.Bits);
        EXPECT_EQ(f.Samples(), decoded.at(x.Name));
        EXPECT_EQ(f.SamplesFromLastFrame(), std::string(x.Name) == "nototal");
        EXPECT_EQ(Types(f), x.Types);
        EXPECT_EQ(f.Comment().Vendor(), "reference libFLAC 1.4.2 20221022");
        // mutagen's rate: the bytes from the first frame on.
        EXPECT_EQ(f.BitRate(),
                  std::llround(double(f.FileSize() - f.AudioStart()) * 8 / *f.Duration()));
    }
    FLAC tags, id3v2;
    ASSERT_TRUE(tags.LoadFromFile(FixturePath("tags")));
    ASSERT_TRUE(id3v2.LoadFromFile(FixturePath("id3v2")));
    // The two fixtures differ only by the ID3v2 tag in front, so the difference in size is the
    // tag's length. The bit rate is the same because it counts from the first frame.
    EXPECT_EQ(id3v2.StreamStart(), id3v2.FileSize() - tags.FileSize());
    EXPECT_EQ(id3v2.BitRate(), tags.BitRate());
    const tagscope::TagPicture& p = tags.Blocks()[3].Picture->Picture;
    EXPECT_EQ(p.Type, 3);
    EXPECT_EQ(p.MIME, "image/png");
    EXPECT_EQ(p.Description, "front desc");
    EXPECT_EQ(p.Size, 69u);
    EXPECT_EQ(tags.Blocks()[1].SeekPoints, 3u);
    FLAC cue;
    ASSERT_TRUE(cue.LoadFromFile(FixturePath("cue")));
    ASSERT_TRUE(cue.Blocks()[2].CueSheet);
    // The lead-out counts as a track here too.
    EXPECT_EQ(cue.Blocks()[2].CueSheet->Tracks.size(), 3u);
    EXPECT_EQ(cue.Blocks()[2].CueSheet->Tracks[1].IndexPoints, 2);
    // The picture's bytes are the PNG the script wrote.
    tagscope::File open(FixturePath("tags"));
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(tagscope::FLACPictureBytes(open, 0, png));
    // This must hold before the first 4 bytes are taken below.
    ASSERT_EQ(png.size(), 69u);
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 4), (Bytes{0x89, 'P', 'N', 'G'}));
}

// The sample count is what flac -d really decodes (the expected counts were made so too).
TEST(FLACFixtures, SamplesEqualTheDecodersOutput) {
    if (std::system("command -v flac > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "flac is not installed";
    for (const Fixture& x : Fixtures) {
        SCOPED_TRACE(x.Name);
        // Raw output has no file header, so every byte counted is sample data. The quotes keep a
        // path with spaces in one piece.
        const std::string command = "flac -d -c -s --force-raw-format --endian=little "
                                    "--sign=signed '" +
                                    FixturePath(x.Name) + "' 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::int64_t bytes = 0;
        char buffer[65536];
        // Only the number of bytes is kept, so memory use does not grow with the length of the
        // audio.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            bytes += std::int64_t(n);
        // A decoder that stops halfway also ends the loop above; its exit status tells a short
        // count from a full one.
        ASSERT_EQ(pclose(pipe), 0);
        FLAC f;
        ASSERT_TRUE(f.LoadFromFile(FixturePath(x.Name)));
        // Samples are counted per channel: 176400 bytes of 16-bit stereo are 176400 / 2 / 2 =
        // 44100. A 24-bit sample takes 3 bytes.
        EXPECT_EQ(f.Samples(), bytes / x.Channels / (x.Bits / 8));
    }
}

}  // namespace
