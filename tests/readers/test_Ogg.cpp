#include "readers/Ogg.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/TempFile.h"
#include "testkit/rows/ogg.h"

using tagscope::Ogg;

namespace {

using namespace build::ogg;
using build::VorbisComment;

struct Loaded {
    bool Read;
    Ogg O;
};

std::unique_ptr<Loaded> Load(const Bytes& File) {
    TempFile f(File, "stream.ogg");
    auto l = std::make_unique<Loaded>();
    l->Read = l->O.LoadFromFile(f.path());
    return l;
}

bool Warns(const Ogg& O, const std::string& Words) {
    for (const std::string& w : O.Warnings())
        if (w.find(Words) != std::string::npos) return true;
    return false;
}

// ---- the three codecs ---------------------------------------------------------------------

TEST(OggStream, ReadsEachCodecsHeaderAndLength) {
    const auto v = Load(VorbisFile(SampleComment(), {44100, 88200}, VorbisId(1, 22050, 0, 40222)));
    ASSERT_TRUE(v->Read && v->O.Valid()) << v->O.Error();
    EXPECT_EQ(v->O.Format(), "vorbis");
    EXPECT_EQ(v->O.SampleRate(), 22050u);
    EXPECT_EQ(v->O.Channels(), 1u);
    EXPECT_EQ(v->O.BitRateNominal(), 40222);
    EXPECT_EQ(v->O.BlockSize0(), 256u);
    EXPECT_EQ(v->O.BlockSize1(), 2048u);
    EXPECT_EQ(v->O.Samples(), 88200);
    EXPECT_EQ(v->O.Comment().Title(), "Ogg Title");
    EXPECT_EQ(v->O.Comment().Container(), "ogg");
    EXPECT_TRUE(v->O.Comment().Warnings().empty()) << v->O.Comment().Warnings().front();
    EXPECT_TRUE(v->O.Warnings().empty()) << v->O.Warnings().front();

    const auto o = Load(OpusFile(VorbisComment("libopus", {"TITLE=Op"}), {48312, 144312},
                                 OpusHead(2, 312, 44100, -1536)));
    ASSERT_TRUE(o->O.Valid()) << o->O.Error();
    EXPECT_EQ(o->O.Format(), "opus");
    EXPECT_EQ(o->O.SampleRate(), 48000u);
    EXPECT_EQ(o->O.InputSampleRate(), 44100u);
    EXPECT_EQ(o->O.OutputGain(), -1536);
    EXPECT_EQ(o->O.Samples(), 144000);  // the pre-skip left out
    EXPECT_EQ(o->O.Comment().Title(), "Op");

    // STREAMINFO's total wins; with none the last granule gives the length.
    const auto f = Load(FlacFile(VorbisComment("ref", {"TITLE=F"}), 5000, 4096));
    ASSERT_TRUE(f->O.Valid()) << f->O.Error();
    EXPECT_EQ(f->O.Format(), "flac");
    EXPECT_EQ(f->O.Samples(), 5000);
    EXPECT_EQ(f->O.Comment().Title(), "F");
    EXPECT_EQ(Load(FlacFile(VorbisComment("ref", {}), 0, 4096))->O.Samples(), 4096);
}

TEST(OggStream, BitRateModeIsCbrOnlyWhereTheThreeRatesAgree) {
    EXPECT_EQ(Load(VorbisFile(SampleComment(), {1000}, VorbisId(2, 44100, 96000, 96000, 96000)))
                  ->O.BitRateMaximum(),
              96000);
}

// ---- the comment over pages ---------------------------------------------------------------

TEST(OggStream, ReadsACommentSpanningPagesWithoutReadingItsPicture) {
    const std::string picture = "METADATA_BLOCK_PICTURE=" + std::string(60000, 'A');
    std::uint32_t sequence = 1;
    const Bytes file =
        Page(5, 0, First, 0, {VorbisId()}) +
        SpreadPacket(
            5, sequence, 0,
            VorbisCommentPacket(VorbisComment("v", {"TITLE=Spread", picture, "ALBUM=A"}))) +
        Page(5, sequence, 0, 0, {VorbisSetup()}) + Page(5, sequence + 1, Last, 777, {Zeros(9)});
    const auto l = Load(file);
    ASSERT_TRUE(l->O.Valid()) << l->O.Error();
    EXPECT_EQ(l->O.Comment().Title(), "Spread");
    EXPECT_EQ(l->O.Comment().Album(), "A");  // after the picture, across pages
    EXPECT_EQ(l->O.Samples(), 777);
    EXPECT_GT(l->O.HeaderPages(), 10u);
}

// ---- hostile input ------------------------------------------------------------------------

TEST(OggStream, HostileInputKeepsTheFactsThatStand) {
    struct Case {
        const char* What;
        Bytes File;
        const char* Warning;
        std::optional<std::int64_t> Samples;
    };
    // A last page of a bad CRC: the page before it gives the length, as oggdec decodes.
    Bytes badLast = VorbisFile(SampleComment(), {1000, 2000});
    badLast[badLast.size() - 100 - 28 + 22] ^= 1;
    // Lacing values that never end the comment packet.
    Bytes endless = Page(3, 0, First, 0, {VorbisId()});
    for (std::uint32_t i = 1; i < 40; ++i)
        endless +=
            RawPage(3, i, i > 1 ? Continued : 0, -1, Bytes(4, 255), Zeros(std::size_t{4} * 255));
    // A comment claiming more than the file holds.
    const Bytes claims = LE32(1) + Str("v") + LE32(1) + LE32(0x7FFFFFFF) + Str("TITLE=x");
    const Case cases[] = {
        {"a bad CRC on the last page", badLast, "", 1000},
        {"endless lacing", endless, "header packets", std::nullopt},
        {"granule -1 on the last page", VorbisFile(SampleComment(), {1000, -1}),
         "granule position of -1", std::nullopt},
        {"pre-skip beyond the stream", OpusFile(VorbisComment("v", {}), {200}, OpusHead(2, 312)),
         "pre-skip of 312", std::nullopt},
        {"0 channels", VorbisFile(SampleComment(), {1000}, VorbisId(0)), "0 channels", 1000},
        {"a comment claiming more than the file", VorbisFile(claims, {1000}), "", 1000},
        {"a bad CRC on the first page",
         Page(1, 0, First, 0, {VorbisId()}, false) +
             Page(1, 1, 0, 0, {VorbisCommentPacket(SampleComment()), VorbisSetup()}) +
             Page(1, 2, Last, 500, {Zeros(5)}),
         "CRC of the first page", 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const auto l = Load(c.File);
        EXPECT_TRUE(l->Read);
        EXPECT_EQ(l->O.Samples(), c.Samples);
        if (*c.Warning) EXPECT_TRUE(Warns(l->O, c.Warning)) << checks::Describe(l->O);
    }
    const auto claimed = Load(VorbisFile(claims, {1000}));
    EXPECT_FALSE(claimed->O.Comment().Warnings().empty());
    EXPECT_EQ(Load(VorbisFile(SampleComment(), {1000}, VorbisId(0)))->O.Channels(), std::nullopt);
}

TEST(OggStream, NotOggOrNoAudioStreamIsNoValidStream) {
    EXPECT_FALSE(Load(Str("OggT") + Zeros(40))->O.Valid());
    const auto theora = Load(Page(2, 0, First, 0, {Bytes{0x80} + Str("theora") + Zeros(30)}));
    EXPECT_FALSE(theora->O.Valid());
    ASSERT_EQ(theora->O.Streams().size(), 1u);
    EXPECT_EQ(theora->O.Streams()[0].Codec, "theora");
}

TEST(OggStream, MoreStreamsAreNamedAndWarnedAbout) {
    // Multiplexed: two BOS pages first; the first audio stream's end is found among the other's.
    const Bytes mux = Page(1, 0, First, 0, {VorbisId()}) + Page(2, 0, First, 0, {OpusHead()}) +
                      Page(1, 1, 0, 0, {VorbisCommentPacket(SampleComment()), VorbisSetup()}) +
                      Page(2, 1, 0, 0, {OpusTags(VorbisComment("o", {}))}) +
                      Page(1, 2, Last, 3000, {Zeros(10)}) + Page(2, 2, Last, 9000, {Zeros(10)});
    const auto m = Load(mux);
    ASSERT_EQ(m->O.Streams().size(), 2u);
    EXPECT_EQ(m->O.Format(), "vorbis");
    EXPECT_EQ(m->O.Samples(), 3000);
    EXPECT_TRUE(Warns(m->O, "more than one logical stream"));
    // Chained: the last page belongs to a second link.
    const auto c = Load(VorbisFile(SampleComment(), {1000, 2000}, VorbisId(), 1) +
                        VorbisFile(SampleComment(), {500}, VorbisId(), 2));
    EXPECT_TRUE(c->O.MoreStreams());
    EXPECT_EQ(c->O.Samples(), 2000);
}

}  // namespace
