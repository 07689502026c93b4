#include "readers/MPEGAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "files/File.h"
#include "readers/TagTexts.h"
#include "support/Reads.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"

namespace {

using tagscope::MPEGAudio;
using tagscope::MPEGFrameCount;

std::string Fixture(const std::string& Name) {
    return std::string(TAGSCOPE_FIXTURE_DIR) + "/mpeg/" + Name;
}

bool HasWarning(const MPEGAudio& M, const std::string& Part) {
    for (const std::string& w : M.Warnings())
        if (w.find(Part) != std::string::npos) return true;
    return false;
}

// Every fixture of the encoders against what mpg123 decoded of it when it was made: exact
// for a LAME tag, a Xing/VBRI count or a walk, within one frame for a CBR estimate.
TEST(MPEGAudio, FixturesOfTheEncodersGiveWhatMpg123Decodes) {
    std::ifstream list(Fixture("expected.txt"));
    ASSERT_TRUE(list) << "run tests/readers/fixtures/make_mpeg_fixtures.sh";
    std::string name;
    std::int64_t decoded = 0;
    int files = 0;
    while (list >> name >> decoded) {
        SCOPED_TRACE(name);
        ++files;
        MPEGAudio m;
        ASSERT_TRUE(m.LoadFromFile(Fixture(name)));
        ASSERT_TRUE(m.Valid()) << m.Error();
        ASSERT_TRUE(m.Samples());
        if (m.FramesFrom() == MPEGFrameCount::Estimated) {
            EXPECT_FALSE(m.SamplesExact());
            EXPECT_LE(std::abs(*m.Samples() - decoded), std::int64_t(m.SamplesPerFrame()));
        } else {
            EXPECT_TRUE(m.SamplesExact());
            EXPECT_EQ(*m.Samples(), decoded);
        }
        // LAME and FFmpeg's Xing frame: the delay LAME writes at every rate.
        if (m.LameTag()) {
            EXPECT_TRUE(m.LameTag()->TagCRCOK);
            EXPECT_EQ(m.EncoderDelay(), 576);
        }
    }
    EXPECT_GE(files, 25);
}

// The header's facts of files whose encoder options fix them.
TEST(MPEGAudio, HeaderFactsOfTheEncodersOptions) {
    struct Case {
        const char* Name;
        int Version, Layer;
        std::uint32_t Rate, Channels, Mode;
        const char* VBR;  // "" none
        MPEGFrameCount From;
        const char* BitRateMode;
        bool Protected;
    };
    const Case cases[] = {
        {"cbr128.mp3", 10, 3, 44100, 2, 1, "info", MPEGFrameCount::Header, "cbr", false},
        {"cbr320.mp3", 10, 3, 44100, 2, 0, "info", MPEGFrameCount::Header, "cbr", false},
        {"cbr64_mono.mp3", 10, 3, 44100, 1, 3, "info", MPEGFrameCount::Header, "cbr", false},
        {"cbr128_crc.mp3", 10, 3, 44100, 2, 1, "info", MPEGFrameCount::Header, "cbr", true},
        {"abr160.mp3", 10, 3, 44100, 2, 1, "xing", MPEGFrameCount::Header, "abr", false},
        {"v0.mp3", 10, 3, 44100, 2, 1, "xing", MPEGFrameCount::Header, "vbr", false},
        {"v5_48000.mp3", 10, 3, 48000, 2, 1, "xing", MPEGFrameCount::Header, "vbr", false},
        {"v5_22050.mp3", 20, 3, 22050, 2, 1, "xing", MPEGFrameCount::Header, "vbr", false},
        {"v5_8000.mp3", 25, 3, 8000, 2, 1, "xing", MPEGFrameCount::Header, "vbr", false},
        {"cbr8_mono_8000.mp3", 25, 3, 8000, 1, 3, "", MPEGFrameCount::Estimated, "cbr", false},
        {"cbr128_notag.mp3", 10, 3, 44100, 2, 1, "", MPEGFrameCount::Estimated, "cbr", false},
        {"v2_notag.mp3", 10, 3, 44100, 2, 1, "", MPEGFrameCount::Counted, "vbr", false},
        {"ffmpeg_noxing.mp3", 10, 3, 44100, 2, 1, "", MPEGFrameCount::Counted, "vbr", false},
        {"ffmpeg.mp2", 10, 2, 44100, 2, 0, "", MPEGFrameCount::Estimated, "cbr", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MPEGAudio m;
        ASSERT_TRUE(m.LoadFromFile(Fixture(c.Name)));
        ASSERT_TRUE(m.Valid()) << m.Error();
        EXPECT_EQ(m.Version(), c.Version);
        EXPECT_EQ(m.Layer(), c.Layer);
        EXPECT_EQ(m.SampleRate(), c.Rate);
        EXPECT_EQ(m.Channels(), c.Channels);
        EXPECT_EQ(m.ChannelMode(), c.Mode);
        EXPECT_EQ(m.Protected(), c.Protected);
        EXPECT_EQ(m.VBRHeader() ? m.VBRHeader()->Type : "", c.VBR);
        EXPECT_EQ(m.FramesFrom(), c.From);
        EXPECT_EQ(m.BitRateMode(), c.BitRateMode);
        if (!*c.VBR) {
            EXPECT_FALSE(m.EncoderDelay());
            EXPECT_FALSE(m.Encoder());
        }
    }
}

// Tags before and after the audio: the first frame behind them, the audio's size without them.
TEST(MPEGAudio, TagsAroundTheAudioAreLeftOutOfIt) {
    MPEGAudio plain, tagged, junk;
    ASSERT_TRUE(plain.LoadFromFile(Fixture("cbr128_notag.mp3")));
    ASSERT_TRUE(tagged.LoadFromFile(Fixture("notag_ape_v1.mp3")));
    EXPECT_EQ(tagged.AudioSize(), plain.AudioSize());
    EXPECT_EQ(tagged.Samples(), plain.Samples());
    for (const char* name : {"lame_id3.mp3", "eyed3.mp3", "mid3v2.mp3", "ffmpeg_id3.mp3"}) {
        SCOPED_TRACE(name);
        MPEGAudio m;
        ASSERT_TRUE(m.LoadFromFile(Fixture(name)));
        EXPECT_GT(m.FirstFrame(), 0);
        EXPECT_EQ(m.ID3v2Tags(), 1);
        EXPECT_TRUE(m.Warnings().empty());
    }
    ASSERT_TRUE(junk.LoadFromFile(Fixture("junk.mp3")));
    EXPECT_EQ(junk.FirstFrame(), 30 + 100);
    EXPECT_TRUE(HasWarning(junk, "100 bytes that are no frame"));
    EXPECT_EQ(junk.Samples(), 11025);
}

const std::uint32_t Cbr128 = 0xFFFB9064;  // MPEG-1 Layer III 128 kbit/s 44.1 kHz, 417 bytes

// A reader of a file of these bytes.
std::unique_ptr<MPEGAudio> Load(const Bytes& Content) {
    TempFile file(Content, "built.mp3");
    auto m = std::make_unique<MPEGAudio>();
    EXPECT_TRUE(m->LoadFromFile(file.path()));
    return m;
}

// VBR headers built from bytes: what stands is kept, what the bytes contradict is not.
TEST(MPEGAudio, VBRHeadersBuiltFromBytes) {
    using namespace build;
    const Bytes audio = MpegFrames(Cbr128, 417, 20);
    {
        SCOPED_TRACE("Xing without a LAME tag: frames x 1152, the delay unknown");
        const auto m = Load(XingFrame("Xing", 20, 21 * 417) + audio);
        EXPECT_EQ(m->Samples(), 20 * 1152);
        EXPECT_TRUE(m->SamplesExact());
        EXPECT_FALSE(m->EncoderDelay());
        EXPECT_TRUE(HasWarning(*m, "encoder delay is unknown"));
        EXPECT_EQ(m->BitRateMode(), "vbr");
    }
    {
        SCOPED_TRACE("a LAME tag: the gapless count, its gain");
        const auto m = Load(XingFrame("Info", 20, 21 * 417, "LAME3.100", 576, 756, 0x2E71) + audio);
        EXPECT_EQ(m->Samples(), 20 * 1152 - 576 - 756);
        EXPECT_EQ(m->EncoderPadding(), 756);
        ASSERT_TRUE(m->LameTag());
        EXPECT_TRUE(m->LameTag()->TagCRCOK);
        EXPECT_EQ(m->LameTag()->RadioGain, -11.3);
        EXPECT_EQ(m->BitRateMode(), "cbr");
        EXPECT_TRUE(m->Warnings().empty());
    }
    {
        SCOPED_TRACE("a padding below the decoder's delay ends at frames x 1152");
        const auto m = Load(XingFrame("Info", 20, 21 * 417, "Lavf", 0, 0) + audio);
        EXPECT_EQ(m->Samples(), 20 * 1152 - 529);
    }
    {
        SCOPED_TRACE("a wrong tag CRC drops the gains, not the delay");
        const auto m = Load(XingFrame("Info", 20, 21 * 417, "LAME3.100", 576, 756, 0x2E71, true) + audio);
        ASSERT_TRUE(m->LameTag());
        EXPECT_FALSE(m->LameTag()->TagCRCOK);
        EXPECT_FALSE(m->LameTag()->RadioGain);
        EXPECT_EQ(m->Samples(), 20 * 1152 - 576 - 756);
        EXPECT_TRUE(HasWarning(*m, "CRC does not match"));
    }
    {
        SCOPED_TRACE("an encoder string decoders do not trust is no LAME tag");
        const auto m = Load(XingFrame("Xing", 20, 21 * 417, "GOGO1.0") + audio);
        EXPECT_FALSE(m->LameTag());
        EXPECT_EQ(m->Samples(), 20 * 1152);
    }
    {
        SCOPED_TRACE("more frames than the audio's bytes can hold: counted instead");
        const auto m = Load(XingFrame("Xing", 1000000, 21 * 417) + audio);
        EXPECT_EQ(m->Frames(), 20);
        EXPECT_NE(m->FramesFrom(), MPEGFrameCount::Header);
        EXPECT_TRUE(HasWarning(*m, "more than the 8340 bytes of audio can hold"));
    }
    {
        SCOPED_TRACE("a delay and padding beyond the stream are left out");
        const auto m = Load(XingFrame("Info", 2, 21 * 417, "LAME3.100", 4000, 4000) +
                                 MpegFrames(Cbr128, 417, 2));
        EXPECT_FALSE(m->EncoderDelay());
        EXPECT_EQ(m->Samples(), 2 * 1152);
        EXPECT_TRUE(HasWarning(*m, "exceed the stream"));
    }
    {
        SCOPED_TRACE("more bytes than the file holds");
        const auto m = Load(XingFrame("Xing", 20, 0x7FFFFFFF) + audio);
        EXPECT_EQ(m->Samples(), 20 * 1152);
        EXPECT_TRUE(HasWarning(*m, "more than the file holds"));
    }
    const auto vbri = [&](std::uint16_t Entries, std::uint16_t EntrySize) {
        const Bytes body = Zeros(32) + Str("VBRI") + BE16(1) + BE16(1105) + BE16(75) +
                           BE32(21 * 417) + BE32(20) + BE16(Entries) + BE16(1) +
                           BE16(EntrySize) + BE16(1);
        return MpegFrame(Cbr128, 417, body) + audio;
    };
    {
        SCOPED_TRACE("VBRI: frames x 1152, its table");
        const auto m = Load(vbri(20, 2));
        ASSERT_TRUE(m->VBRHeader());
        EXPECT_EQ(m->VBRHeader()->Type, "vbri");
        EXPECT_EQ(m->VBRHeader()->Delay, 1105);
        EXPECT_EQ(m->VBRHeader()->TOCEntries, 20);
        EXPECT_EQ(m->Samples(), 20 * 1152);
        EXPECT_FALSE(m->EncoderDelay());
    }
    {
        SCOPED_TRACE("VBRI with its table past the end");
        const auto m = Load(vbri(60000, 4));
        EXPECT_FALSE(m->VBRHeader()->TOCEntries);
        EXPECT_EQ(m->Samples(), 20 * 1152);
        EXPECT_TRUE(HasWarning(*m, "runs past the end"));
    }
}

// Streams without a VBR header: a walk of a VBR stream, an estimate of a CBR one.
TEST(MPEGAudio, StreamsWithoutAVBRHeader) {
    using namespace build;
    // 128 and 160 kbit/s frames (417 and 522 bytes) in turn.
    Bytes vbr;
    for (int i = 0; i < 15; ++i) vbr += MpegFrame(Cbr128, 417) + MpegFrame(0xFFFBA064, 522);
    const auto walked = Load(vbr);
    EXPECT_EQ(walked->FramesFrom(), MPEGFrameCount::Counted);
    EXPECT_EQ(walked->Samples(), 30 * 1152);
    EXPECT_TRUE(walked->SamplesExact());
    EXPECT_EQ(walked->BitRateMode(), "vbr");
    EXPECT_EQ(walked->BitRate(), std::llround(15.0 * (417 + 522) * 8 * 44100 / (30 * 1152)));

    // Garbage in the middle stops the walk there, with a warning.
    const auto broken = Load(vbr + Str("garbage") + vbr);
    EXPECT_EQ(broken->Frames(), 30);
    EXPECT_TRUE(HasWarning(*broken, "No frame header at offset 14085"));

    // A frame header in the last three bytes is no frame.
    const auto cut = Load(vbr + Bytes{0xFF, 0xFB, 0x90});
    EXPECT_EQ(cut->Frames(), 30);
    EXPECT_TRUE(HasWarning(*cut, "3 bytes after the last frame"));

    const auto cbr = Load(MpegFrames(Cbr128, 417, 40));
    EXPECT_EQ(cbr->FramesFrom(), MPEGFrameCount::Estimated);
    EXPECT_EQ(cbr->Samples(), 40 * 1152);
    EXPECT_FALSE(cbr->SamplesExact());
    // 417 of the 417.96 bytes a frame holds on average: these frames have no padding slot.
    EXPECT_EQ(cbr->BitRate(), std::llround(417.0 * 8 * 44100 / 1152));
}

// A VBR stream without a VBR header, made as it is read: frames of two bit rates in turn, only
// their headers stored (the rest zeros), through a source without windows that keeps every read.
struct TwoRateStream {
    std::uint32_t First, Second;  // header words
    std::int64_t FirstLength, SecondLength, Pairs;
    std::vector<std::pair<std::int64_t, std::int64_t>> Reads;  // position, count

    std::int64_t Size() const { return Pairs * (FirstLength + SecondLength); }
    std::int64_t Read(std::int64_t At, void* Out, std::int64_t Count) {
        Reads.emplace_back(At, Count);
        const std::int64_t n = std::min(Count, Size() - At);
        auto* out = static_cast<std::uint8_t*>(Out);
        std::fill_n(out, n, 0);
        const std::int64_t pair = FirstLength + SecondLength;
        for (std::int64_t p = At - At % pair; p < At + n; p += pair)
            for (const auto& [start, word] :
                 {std::pair{p, First}, std::pair{p + FirstLength, Second}})
                for (std::int64_t i = 0; i < 4; ++i)
                    if (start + i >= At && start + i < At + n)
                        out[start + i - At] = std::uint8_t(word >> (24 - 8 * i));
        return n;
    }
};

// The walk of the frame headers reads the four bytes of each frame's header, one read a frame,
// and nothing else; past 200,000 frames or 64 MiB it stops and estimates the count from the
// frames walked, the stream still one of varying bit rate.
TEST(MPEGAudio, TheWalkReadsFourBytesAFrameWithinItsBounds) {
    const struct {
        const char* Name;
        TwoRateStream Stream;
        std::uint32_t SamplesPerFrame;
        bool Estimated;
    } cases[] = {
        // MPEG-1 Layer III at 44.1 kHz, 128 and 160 kbit/s: 3 minutes.
        {"3 minutes", {Cbr128, 0xFFFBA064, 417, 522, 3446, {}}, 1152, false},
        {"past 64 MiB", {Cbr128, 0xFFFBA064, 417, 522, 75000, {}}, 1152, true},
        // MPEG-2 Layer III at 24 kHz, mono, 8 and 16 kbit/s: the shortest frames.
        {"past 200,000 frames", {0xFFF314C0, 0xFFF324C0, 24, 48, 125000, {}}, 576, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TwoRateStream stream = c.Stream;
        tagscope::File::CallbackSource source(
            stream.Size(),
            [&](std::int64_t At, void* Out, std::int64_t Count) {
                return stream.Read(At, Out, Count);
            },
            0, 0);
        MPEGAudio m;
        {
            tagscope::File open(source);
            ASSERT_TRUE(m.LoadFromFile(open));
        }
        ASSERT_TRUE(m.Valid()) << m.Error();
        const std::int64_t frames = 2 * stream.Pairs;
        EXPECT_EQ(m.Frames(), frames);
        EXPECT_EQ(m.Samples(), frames * c.SamplesPerFrame);
        EXPECT_EQ(m.SamplesExact(), !c.Estimated);
        EXPECT_EQ(m.FramesFrom(),
                  c.Estimated ? MPEGFrameCount::Estimated : MPEGFrameCount::Counted);
        EXPECT_EQ(m.BitRateMode(), "vbr");
        EXPECT_FALSE(m.EncoderDelay());
        if (c.Estimated) {
            ASSERT_EQ(m.Warnings().size(), 1u);
            EXPECT_TRUE(HasWarning(m, "too long to walk"));
        } else {
            EXPECT_TRUE(m.Warnings().empty());
        }

        // The frames the walk reaches, and the reads that are not a frame's header.
        std::vector<std::pair<std::int64_t, std::int64_t>> headers;
        for (std::int64_t at = 0, n = 0;
             at < stream.Size() && n < MPEGAudio::WalkFramesLimit && at < MPEGAudio::WalkBytesLimit;
             ++n) {
            headers.emplace_back(at, 4);
            at += n % 2 ? stream.SecondLength : stream.FirstLength;
        }
        std::vector<std::pair<std::int64_t, std::int64_t>> walk;
        std::int64_t otherReads = 0, otherBytes = 0;
        for (const auto& r : stream.Reads) {
            const bool header =
                r.second == 4 && std::binary_search(headers.begin(), headers.end(), r);
            if (header) walk.push_back(r);
            otherReads += !header;
            otherBytes += header ? 0 : r.second;
        }
        EXPECT_EQ(walk, headers);
        // The search's first read, three reads that tell a constant bit rate, the tags at the end.
        EXPECT_LE(otherReads, 8);
        EXPECT_LE(otherBytes, 4096 + 3 * (2 * 3456 + 4) + 4096);
    }
}

// ID3v2 tags in front: skipped by their sizes, stacked ones too; one past the end is no stream.
TEST(MPEGAudio, ID3v2TagsInFront) {
    using namespace build;
    const Bytes stream = MpegFrames(Cbr128, 417, 6);
    const Bytes tag = ID3v2(3, 0, TextFrames(3));
    const auto stacked = Load(tag + ID3v2(4, 0x10, TextFrames(4)) + Str("3DI") + Zeros(7) + stream);
    EXPECT_TRUE(stacked->Valid());
    EXPECT_EQ(stacked->ID3v2Tags(), 2);
    EXPECT_TRUE(HasWarning(*stacked, "2 ID3v2 tags are stacked"));

    const auto past = Load(ID3v2Header(3, 0, 50000000) + stream);
    EXPECT_FALSE(past->Valid());
    EXPECT_NE(past->Error().find("claims more bytes than the file holds"), std::string::npos);
}

// A tagged file as taggers leave it: an ID3v2 tag whose picture is a hole of PictureSize bytes,
// LAME's Xing frame and frames, an ID3v1 trailer. A cover costs a seek, never a read: the load
// through one open file reads its head, its first frame and its tail, once each, whatever the
// picture's size.
TEST(MPEGAudio, APictureInFrontCostsASeekNotARead) {
    using namespace build;
    const auto reads = [](std::int64_t PictureSize) {
        const Bytes head = Bytes{0} + Str("image/jpeg") + Bytes{0, 3, 0, 0xFF, 0xD8};
        const Bytes frames = TextFrame(3, "TIT2", "Title");
        const std::int64_t body = std::int64_t(frames.size()) + 10 + PictureSize;
        const Bytes tag = ID3v2Header(3, 0, std::uint32_t(body)) + frames +
                          FrameHeader(3, "APIC", std::uint32_t(PictureSize)) + head;
        const Bytes stream = XingFrame("Xing", 20, 21 * 417, "LAME3.100", 576, 756) +
                             MpegFrames(Cbr128, 417, 20) + SampleID3v1("T", 1, 1);
        TempFile file(tag, "cover.mp3");
        file.resize(10 + body);
        file.writeAt(10 + body, stream);
        MPEGAudio m;
        const ReadCounts counts = ReadsOf([&] {
            tagscope::File open(file.path());
            EXPECT_TRUE(m.LoadFromFile(open));
        });
        EXPECT_TRUE(m.Valid()) << m.Error();
        EXPECT_EQ(m.FirstFrame(), 10 + body);
        EXPECT_EQ(m.Samples(), 20 * 1152 - 576 - 756);
        return counts;
    };
    const ReadCounts small = reads(std::int64_t(64) * 1024);
    const ReadCounts large = reads(std::int64_t(50) * 1024 * 1024);
    if (small.Bytes < 0) GTEST_SKIP() << "no /proc/self/io";
    EXPECT_EQ(small.Bytes, large.Bytes);
    EXPECT_EQ(small.Calls, 3);
    EXPECT_EQ(large.Calls, 3);
    EXPECT_LE(large.Bytes, 3 * tagscope::File::WindowSize);
}

// The stream reader and the tag readers of one open file read it once at its head, once behind
// the tag and once at its tail, whatever padding the tagger left behind the cover (eyeD3 256
// bytes, TagLib 1 KiB, mutagen a little more): the block behind the tag holds the padding that
// the ID3v2 reader looks at after the cover.
TEST(MPEGAudio, StreamAndTagsOfATaggedFileCostThreeReads) {
    using namespace build;
    for (const std::int64_t padding : {0, 10, 256, 1024, 1090}) {
        SCOPED_TRACE(padding);
        const std::int64_t picture = std::int64_t(64) * 1024;
        const Bytes frames = TextFrame(3, "TIT2", "A title of some length") +
                             TextFrame(3, "TPE1", "The Benchmark Ensemble") +
                             TextFrame(3, "TCON", "(17)Rock") +
                             Frame(3, "COMM", Bytes{0} + Str("eng") + Bytes{0} + Str("A comment"));
        const Bytes head = Bytes{0} + Str("image/jpeg") + Bytes{0, 3, 0, 0xFF, 0xD8};
        const std::int64_t body = std::int64_t(frames.size()) + 10 + picture + padding;
        const Bytes tag = ID3v2Header(3, 0, std::uint32_t(body)) + frames +
                          FrameHeader(3, "APIC", std::uint32_t(picture)) + head;
        const Bytes stream = XingFrame("Xing", 20, 21 * 417, "LAME3.100", 576, 756) +
                             MpegFrames(Cbr128, 417, 20) + SampleID3v1("T", 1, 1);
        TempFile file(tag, "tagged.mp3");
        file.resize(10 + body);
        file.writeAt(10 + body, stream);
        MPEGAudio m;
        tagscope::TagTexts tags;
        const ReadCounts counts = ReadsOf([&] {
            tagscope::File open(file.path());
            EXPECT_TRUE(m.LoadFromFile(open));
            EXPECT_TRUE(tags.LoadFromFile(open));
        });
        EXPECT_EQ(m.Samples(), 20 * 1152 - 576 - 756);
        EXPECT_EQ(tags.ID3v2().Title(), "A title of some length");
        EXPECT_EQ(tags.ID3v2().Genre(), "Rock");
        EXPECT_EQ(tags.ID3v2().Comment(), "A comment");
        ASSERT_EQ(tags.ID3v2().Frames().size(), 5u);
        EXPECT_TRUE(tags.ID3v2().Frames()[4].Picture);
        EXPECT_EQ(tags.ID3v1().Title(), "T");
        if (counts.Calls < 0) GTEST_SKIP() << "no /proc/self/io";
        EXPECT_EQ(counts.Calls, 3);
        EXPECT_LE(counts.Bytes, 3 * tagscope::File::WindowSize);
    }
}

// Behind a tag larger than the file's head window, the reader takes the first frame from a block
// that starts inside the tag; its answers are those of a load that reads only what it asks for,
// also where the frames behind the tag run long (two 32 kHz 320 kbit/s frames take more than
// that block holds), stand behind junk, or end early.
TEST(MPEGAudio, ABlockBehindTheTagGivesWhatReadsOfTheirOwnGive) {
    using namespace build;
    const std::uint32_t Cbr320At32k = 0xFFFBE864;  // 1440 bytes
    const struct {
        const char* Name;
        Bytes Stream;
    } cases[] = {
        {"Xing and LAME",
         XingFrame("Info", 20, 21 * 417, "LAME3.100", 576, 756) + MpegFrames(Cbr128, 417, 20)},
        {"long frames", MpegFrames(Cbr320At32k, 1440, 12)},
        {"long frames, the third no frame",
         MpegFrames(Cbr320At32k, 1440, 2) + Zeros(1440) + MpegFrames(Cbr320At32k, 1440, 6)},
        {"junk before the frames", Str("junk that is no frame") + MpegFrames(Cbr128, 417, 12)},
        {"a short stream", MpegFrames(Cbr128, 417, 5)},
        {"two frames", MpegFrames(Cbr320At32k, 1440, 2)},
        {"a stacked tag", ID3v2(3, 0, TextFrames(3)) + MpegFrames(Cbr128, 417, 12)},
        {"no frames", Zeros(9000)},
    };
    const auto facts = [](const MPEGAudio& M) {
        std::ostringstream o;
        o << M.Valid() << " " << M.Error() << " " << M.FirstFrame() << " " << M.AudioEnd() << " "
          << M.ID3v2Tags() << " " << M.Frames().value_or(-1) << " " << int(M.FramesFrom()) << " "
          << M.Samples().value_or(-1) << " " << M.BitRate().value_or(-1) << " " << M.SampleRate()
          << " " << M.FirstBitRate();
        for (const std::string& w : M.Warnings()) o << " | " << w;
        return o.str();
    };
    for (const std::int64_t tagSize : {std::int64_t(5000), std::int64_t(20000)}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + " behind " + std::to_string(tagSize));
            const Bytes tag = ID3v2(
                3, 0, TextFrames(3) + Zeros(std::size_t(tagSize) - 10 - TextFrames(3).size()));
            TempFile file(tag + c.Stream, "built.mp3");
            MPEGAudio direct, windows, source;
            ASSERT_TRUE(direct.LoadFromFile(file.path()));
            {
                tagscope::File open(file.path());
                ASSERT_TRUE(windows.LoadFromFile(open));
            }
            const Bytes all = tag + c.Stream;
            tagscope::File::CallbackSource bytes(
                std::int64_t(all.size()), [&](std::int64_t At, void* Out, std::int64_t Count) {
                    const std::int64_t n =
                        std::min<std::int64_t>(Count, std::int64_t(all.size()) - At);
                    std::copy_n(all.begin() + At, n, static_cast<std::uint8_t*>(Out));
                    return n;
                });
            {
                tagscope::File open(bytes);
                ASSERT_TRUE(source.LoadFromFile(open));
            }
            EXPECT_EQ(facts(windows), facts(direct));
            EXPECT_EQ(facts(source), facts(direct));
        }
    }
}

// Plain data is no MPEG audio: text, random bytes, zeros, another format's file, one frame.
TEST(MPEGAudio, PlainDataIsNoStream) {
    std::mt19937 random(23);
    for (int n = 0; n < 20; ++n) {
        Bytes noise(40000);
        for (std::uint8_t& b : noise) b = std::uint8_t(random());
        EXPECT_FALSE(Load(noise)->Valid()) << n;
    }
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "Plain text, line " + std::to_string(i) + ".\n";
    EXPECT_FALSE(Load(Str(text))->Valid());
    EXPECT_FALSE(Load(Zeros(10000))->Valid());
    EXPECT_FALSE(Load(build::TaggedStream(5000))->Valid());
    EXPECT_FALSE(Load(build::Track())->Valid());
    EXPECT_FALSE(Load(build::MpegFrame(Cbr128, 2000))->Valid());
    EXPECT_FALSE(Load({})->Valid());
}

}  // namespace
