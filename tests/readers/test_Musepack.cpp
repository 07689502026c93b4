/*
 * Tests the Musepack reader over stream versions 4 to 8, mostly on files assembled byte by byte,
 * and at the end on files from the real encoder. Most tests build a stream from packet helpers,
 * pass it to Load, which writes a temporary file and returns the reader, and then compare the
 * accessors with a table of cases. Three answers are kept apart throughout: whether the file could
 * be read, which stream version its signature shows, and whether the header is valid. An empty
 * optional stands for a fact the stream does not give, as opposed to a stored zero or false. Other
 * tests place the stream between tags, limit how many bytes a load may read, and compare the
 * sample count with the output of mpcdec where it is installed.
 */
#include "readers/Musepack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "readers/MPEGplus.h"
#include "support/Reads.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"

using tagscope::Musepack;

namespace {

using namespace build::sv8;

// The tag takes Body + 10 bytes, or Body + 20 when flag 0x10 asks for a footer, since the footer
// is 3 + 3 + 4 bytes long. The size passed to the header is Body alone, so a reader has to add the
// header and footer itself: ID3v2(100, 0x10) puts the stream at byte 120.
Bytes ID3v2(std::size_t Body, std::uint8_t Flags = 0) {
    Bytes b = build::ID3v2Header(4, Flags, std::uint32_t(Body)) + Zeros(Body);
    if (Flags & 0x10) b = b + Str("3DI") + Bytes{4, 0, Flags} + Zeros(4);
    return b;
}

// An APEv2 tag with header and footer, one item of Value.
Bytes APETag(std::string_view Value) {
    return build::ApeTag(build::ApeItem("Title", Value), 1, true, 2000, 0x80000000u);
}

Bytes ID3v1() { return build::ID3v1Trailer("", "", "", "", {}, 0); }

// A reader together with what its load returned. Read stays true for a damaged or foreign stream,
// so a test must look at M.Valid() as well.
struct Loaded {
    bool Read;
    Musepack M;
};

// Loads the bytes as a file; the reader is returned inside a heap object since it cannot move.
std::unique_ptr<Loaded> Load(const Bytes& File) {
    // The temporary file is scoped to this function, so the accessors called later work from what
    // LoadFromFile gathered.
    TempFile f(File, "stream.mpc");
    auto l = std::make_unique<Loaded>();
    l->Read = l->M.LoadFromFile(f);
    return l;
}

// ---- SV8 ------------------------------------------------------------------------------

// The first 64 bytes of a real 2-second file after mpcgain, then its seek table and end.
TEST(MusepackSV8, ReadsEveryPacketOfARealStreamHeader) {
    const Bytes head =
        Str("MPCK") +
        Bytes{0x53, 0x48, 0x0E, 0x2B, 0xBE, 0x1F, 0x4F, 0x08, 0x85, 0xB1, 0x08, 0x00, 0x1B, 0x1B} +
        Bytes{0x52, 0x47, 0x0C, 0x01, 0x49, 0x8A, 0x54, 0x51, 0x49, 0x8A, 0x54, 0x51} +
        Bytes{0x45, 0x49, 0x07, 0xA0, 0x01, 0x1E, 0x01} +
        Bytes{0x53, 0x4F, 0x08, 0x81, 0xAE, 0x23, 0x00, 0x00} + Bytes{0x41, 0x50, 0x81, 0xAE, 0x1B};
    Bytes file = head;
    // The filler stands in for audio that the reader has no need to understand. The length is
    // chosen so that the seek table begins at byte 22344, where the offset packet of this header
    // points.
    file.resize(22344, 0x55);
    file = file + Str("ST\x06\x01\x12\xD0") + SE;
    ASSERT_EQ(file.size(), 22353u);

    const auto l = Load(file);
    const Musepack& m = l->M;
    ASSERT_TRUE(l->Read);
    EXPECT_TRUE(m.Valid()) << m.Error();
    EXPECT_EQ(m.Error(), "");
    EXPECT_EQ(m.StreamVersion(), 8);
    EXPECT_EQ(m.CRCOK(), true);
    EXPECT_EQ(m.SampleRate(), 44100u);
    EXPECT_EQ(m.Channels(), 2u);
    EXPECT_EQ(m.Samples(), 88200);
    EXPECT_EQ(m.BeginningSilence(), 0);
    EXPECT_EQ(m.Duration(), 2.0);
    EXPECT_EQ(m.MaxBands(), 28u);
    EXPECT_EQ(m.MidSide(), true);
    EXPECT_EQ(m.FramesPerPacket(), 64u);
    EXPECT_EQ(m.Gapless(), true);
    EXPECT_EQ(m.Profile(), "Standard");
    EXPECT_EQ(m.Quality(), 5.0);
    EXPECT_EQ(m.PNS(), false);
    EXPECT_EQ(m.Encoder(), "1.30.1");
    EXPECT_EQ(m.EncoderName(), "--Stable-- 1.30.1");
    EXPECT_EQ(m.SeekTable(), true);
    // The file less the 45 bytes before the audio, the 6-byte seek table and the 3-byte end.
    EXPECT_EQ(m.AudioBytes(), 22299);
    // 22299 bytes over 2 seconds: 22299 * 8 / 2 = 89196 bits per second.
    EXPECT_EQ(m.BitRate(), 89196);
    ASSERT_TRUE(m.ReplayGain());
    // The packet stores loudness in 1/256 dB, and the gain is its distance from 64.82 dB: 0x498A
    // is 18826, 18826 / 256 = 73.5390625, and 64.82 - 73.5390625 = -8.7190625.
    EXPECT_NEAR(*m.ReplayGain()->TitleGain, -8.7190625, 1e-9);
    // The peak is stored in 1/256 dB as well, over 16-bit sample units: 0x5451 is 21585, about
    // 84.32 dB or 16437 units, and 16437 / 32768 is about 0.5016.
    EXPECT_NEAR(*m.ReplayGain()->TitlePeak, 0.50161, 1e-5);
    EXPECT_NEAR(*m.ReplayGain()->AlbumGain, -8.7190625, 1e-9);
    EXPECT_NEAR(*m.ReplayGain()->AlbumPeak, 0.50161, 1e-5);
    // Stream version 8 is no MPEGplus stream for the exact reader.
    TempFile f(file, "sv8.mpc");
    TMPEGplus exact;
    EXPECT_TRUE(exact.LoadFromFile(f));
    EXPECT_FALSE(exact.Valid());
}

// Expected samples are the stored count less the beginning silence, for instance 126272 - 26272 =
// 100000. Frames per packet are 4 to the power of BlockPower: 0 gives 1, 5 gives 1024 and 7 gives
// 16384. Cases that leave a field out rely on the defaults of the header builder, such as 44100 Hz
// and 64 frames.
TEST(MusepackSV8, HeaderFieldsAtEveryRateAndLayout) {
    struct Case {
        Header H;
        std::uint32_t Rate;
        // Empty when the header stores 0 samples. The silence is still reported then, but it must
        // not be subtracted from the unknown count, which would give -5 in the last case.
        std::optional<std::int64_t> Samples;
        std::uint32_t FramesPerPacket;
    };
    const Case cases[] = {
        {{.Samples = 48000, .RateIndex = 1, .Bands = 25, .Channels = 1, .MidSide = false},
         48000,
         48000,
         64},
        {{.Samples = std::uint64_t{37800} * 3, .RateIndex = 2, .Bands = 30, .BlockPower = 0},
         37800,
         37800 * 3,
         1},
        {{.Samples = 126272, .Silence = 26272, .RateIndex = 3, .Bands = 32, .BlockPower = 7},
         32000,
         100000,
         16384},
        // 16 channels is the most the field holds.
        {{.Samples = 9, .Bands = 1, .Channels = 16, .BlockPower = 5}, 44100, 9, 1024},
        // A 9-byte sample count.
        {{.Samples = (1ull << 62) + 1}, 44100, std::int64_t((1ull << 62) + 1), 64},
        // 0 samples: the encoder did not know the length.
        {{.Samples = 0, .Silence = 5}, 44100, std::nullopt, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Rate);
        const auto l = Load(Stream(SH(c.H) + RG(0, 0, 0, 0), 100));
        const Musepack& m = l->M;
        EXPECT_TRUE(m.Valid()) << m.Error();
        EXPECT_EQ(m.SampleRate(), c.Rate);
        EXPECT_EQ(m.Channels(), c.H.Channels);
        EXPECT_EQ(m.MaxBands(), c.H.Bands);
        EXPECT_EQ(m.MidSide(), c.H.MidSide);
        EXPECT_EQ(m.FramesPerPacket(), c.FramesPerPacket);
        EXPECT_EQ(m.Samples(), c.Samples);
        EXPECT_EQ(m.BeginningSilence(), std::int64_t(c.H.Silence));
        if (c.Samples) {
            EXPECT_DOUBLE_EQ(*m.Duration(), double(*c.Samples) / c.Rate);
            // The 100 is the audio size given to Stream above. For the 9-byte sample count the
            // result rounds to 0, which must be reported as a rate of 0 and not as unknown.
            EXPECT_EQ(m.BitRate(), std::llround(100.0 * 8 * c.Rate / double(*c.Samples)));
        } else {
            EXPECT_EQ(m.Duration(), std::nullopt);
            EXPECT_EQ(m.BitRate(), std::nullopt);
        }
        // No EI packet: nothing about the encoder is known.
        EXPECT_EQ(m.Profile(), std::nullopt);
        EXPECT_EQ(m.Quality(), std::nullopt);
        EXPECT_EQ(m.Encoder(), std::nullopt);
        EXPECT_EQ(m.PNS(), std::nullopt);
        EXPECT_EQ(m.ReplayGain(), std::nullopt);
    }
}

// The profile byte holds the quality in its upper seven bits, in steps of 1/8 and offset by 5, and
// noise substitution in the lowest bit. For 0x95 that is 74 / 8 - 5 = 4.25 with the bit set. The
// name follows the whole part of the quality, so 4.25 is still "Radio". Values whose quality would
// fall below 0 have no quality, though 0x10 and 0x20 still have a name.
TEST(MusepackSV8, ProfileAndEncoderFromTheEncoderInfo) {
    struct Case {
        std::uint8_t ProfileByte;
        std::uint8_t Major, Minor, Build;
        std::optional<std::string> Profile;
        std::optional<double> Quality;
        bool PNS;
        // Encoder is the plain version number and Name the form with its release state. In the
        // cases from 1.20 on, an even minor number is stable and an odd one unstable; the older
        // ones follow another scheme, where 1.10 reads "Release 1.1", 1.15 is an alpha and 1.16 a
        // beta. Version 0.0.0 gives neither.
        std::optional<std::string> Encoder, Name;
    };
    const Case cases[] = {
        {0x51, 1, 30, 1, "quality 0", 0.0, true, "1.30.1", "--Stable-- 1.30.1"},
        {0x61, 1, 30, 1, "quality 1", 1.0, true, "1.30.1", "--Stable-- 1.30.1"},
        {0x71, 1, 30, 1, "Telephone", 2.0, true, "1.30.1", "--Stable-- 1.30.1"},
        {0x95, 1, 31, 2, "Radio", 4.25, true, "1.31.2", "--Unstable-- 1.31.2"},
        {0xB0, 1, 15, 0, "Extreme", 6.0, false, "1.15.0", "--Alpha-- 1.15"},
        {0xD0, 1, 10, 0, "BrainDead", 8.0, false, "1.10.0", "Release 1.1"},
        {0xC0, 1, 16, 0, "Insane", 7.0, false, "1.16.0", "Beta 1.16"},
        {0xC0, 1, 20, 0, "Insane", 7.0, false, "1.20.0", "--Stable-- 1.20.0"},
        {0xF0, 2, 0, 0, "quality 10", 10.0, false, "2.0.0", "--Stable-- 2.0.0"},
        {0x10, 0, 0, 0, "Unstable/Experimental", std::nullopt, false, std::nullopt, std::nullopt},
        {0x20, 1, 14, 0, "n.a.", std::nullopt, false, "1.14.0", "Beta 1.14"},
        // Profile 0 is no profile.
        {0x07, 1, 30, 1, std::nullopt, std::nullopt, true, "1.30.1", "--Stable-- 1.30.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.ProfileByte));
        const auto l = Load(Stream(SH() + EI(c.ProfileByte, c.Major, c.Minor, c.Build), 64));
        const Musepack& m = l->M;
        EXPECT_TRUE(m.Valid()) << m.Error();
        EXPECT_EQ(m.Profile(), c.Profile);
        EXPECT_EQ(m.Quality(), c.Quality);
        EXPECT_EQ(m.PNS(), c.PNS);
        EXPECT_EQ(m.Encoder(), c.Encoder);
        EXPECT_EQ(m.EncoderName(), c.Name);
    }
}

TEST(MusepackSV8, ReplayGainOnlyWhenStored) {
    // Version 1 with values: loudness 78.56 dB is stored as 20111, a 16-bit peak of 68813 as 24769.
    {
        const auto l = Load(Stream(SH() + RG(20111, 24769, 0, 0), 64));
        const auto& g = l->M.ReplayGain();
        ASSERT_TRUE(g);
        EXPECT_NEAR(*g->TitleGain, 64.82 - 78.56, 0.005);
        // A peak above full scale is legal and must not be clamped: 68813 / 32768 is about 2.1.
        // The tolerances allow for the rounding to 1/256 dB.
        EXPECT_NEAR(*g->TitlePeak, 68813.0 / 32768, 0.001);
        EXPECT_EQ(g->AlbumGain, std::nullopt);
        EXPECT_EQ(g->AlbumPeak, std::nullopt);
    }
    // Every value 0 (mpcenc before mpcgain), another RG version, or a cut packet: none.
    for (const Bytes& rg :
         {RG(0, 0, 0, 0), RG(20111, 24769, 20111, 24769, 2), Packet("RG", Bytes{1, 0x4E, 0x8F})}) {
        // The cut packet still holds a complete title loudness, 0x4E8F = 20111, and yet gives no
        // gain: values are not taken from part of a packet. None of the three makes the stream
        // invalid.
        const auto l = Load(Stream(SH() + rg, 64));
        EXPECT_TRUE(l->M.Valid()) << l->M.Error();
        EXPECT_EQ(l->M.ReplayGain(), std::nullopt);
    }
}

// The offset counts from the start of the offset packet itself. A missing table is answered with
// false, not with an empty optional, and leaves the stream valid, since the table only helps
// seeking.
TEST(MusepackSV8, SeekTableFoundOnlyWhereTheOffsetPoints) {
    const Bytes good = Stream(SH(), 64);
    EXPECT_EQ(Load(good)->M.SeekTable(), true);
    // Without an SO packet, or with one pointing elsewhere or past the end.
    const Bytes noOffset = Str("MPCK") + SH() + Packet("AP", Zeros(64)) + SE;
    const auto l = Load(noOffset);
    EXPECT_EQ(l->M.SeekTable(), false);
    EXPECT_TRUE(l->M.Valid());
    // The offset packet for 8 or 5 is 4 bytes long, so both values land inside the audio packet
    // behind it, on bytes that are no seek table. The value of 2^40 lies far beyond the file and
    // must be turned down by its size alone.
    for (std::uint64_t offset : {std::uint64_t(8), std::uint64_t(5), std::uint64_t(1) << 40}) {
        const Bytes file =
            Str("MPCK") + SH() + Packet("SO", Var(offset)) + Packet("AP", Zeros(64)) + SE;
        const auto m = Load(file);
        EXPECT_EQ(m->M.SeekTable(), false) << offset;
        EXPECT_TRUE(m->M.Valid()) << offset;
    }
}

// A packet repeated before the audio changes no answer: the first of its kind counts, even
// one that stores nothing usable.
TEST(MusepackSV8, OnlyTheFirstPacketOfEachKindCounts) {
    // Collects the answers that a repeated packet could change. The tuple holds copies, so it
    // stays usable after the temporary reader it was taken from is gone.
    const auto answers = [](const Musepack& M) {
        const auto& g = M.ReplayGain();
        return std::tuple(M.Error(), M.SampleRate(), M.Channels(), M.Samples(), M.CRCOK(),
                          g ? g->TitleGain : std::nullopt, M.ProfileValue(), M.Encoder(),
                          M.AudioBytes());
    };
    const struct {
        const char* Name;
        Bytes First, Later;
    } cases[] = {
        {"stream header", SH(), SH({.Samples = 10, .RateIndex = 1, .Channels = 1})},
        {"stream header with a wrong CRC", Packet("SH", BE32(1) + SHBody({})), SH()},
        {"ReplayGain not computed", SH() + RG(0, 0, 0, 0), RG(20111, 24769, 20111, 24769)},
        {"ReplayGain of another version", SH() + RG(20111, 24769, 0, 0, 2), RG(20111, 24769, 0, 0)},
        {"ReplayGain", SH() + RG(20111, 24769, 0, 0), RG(18826, 21585, 18826, 21585)},
        {"encoder info", SH() + EI(), EI(0xC0, 1, 15, 0)},
        {"encoder info cut short", SH() + Packet("EI", Bytes{0xC0}), EI()},
    };
    // The stream with both packets must answer exactly like the one with the first alone. This
    // covers failures as well: a good stream header after one with a wrong CRC must not repair the
    // stream.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(answers(Load(Stream(c.First + c.Later, 64))->M),
                  answers(Load(Stream(c.First, 64))->M));
    }
    // The stream's own offset packet, which points at its seek table, comes after this one.
    EXPECT_EQ(Load(Stream(SH() + Packet("SO", Var(5)), 64))->M.SeekTable(), false);
}

// Hostile packets end the walk with a clear reason; a stream header read before them keeps
// the stream valid.
TEST(MusepackSV8, HostilePacketsGetAClearAnswer) {
    const Bytes body = SHBody({});
    Bytes flipped = body;
    // Changes one bit behind the version byte while the CRC in the case below is still computed
    // from the untouched body, so only the checksum can tell that something is wrong.
    flipped[1] ^= 0x01;
    struct Case {
        const char* Name;
        Bytes File;
        bool Valid;
        // Searched for anywhere in the reader's message, so a case may give only the distinctive
        // words. Offsets in these texts count from the start of the file: the first packet follows
        // the 4-byte signature and stands at 4. Valid cases expect an empty message instead.
        std::string Error;  // a part of the reason
    };
    // A packet's size includes its key and the size field, so 3 is the smallest possible value.
    // The 5000-byte payload thus makes a packet of 5004 bytes, with two bytes each for key and
    // size, and the "ZZ" packet of 12 bytes is 2 + 9 + 1. The shortened header carries a correct
    // CRC over its two bytes, so that the length is what gets reported.
    std::vector<Case> cases = {
        {"only the signature", Str("MPCK"), false, "no stream header (SH) packet: the file ends"},
        {"no SH before the audio",
         Str("MPCK") + RG(0, 0, 0, 0) + EI() + Packet("AP", Zeros(9)) + SE, false,
         "no stream header (SH) packet before the audio"},
        {"SH size past the end", Str("MPCK") + Str("SH") + Var(100) + BE32(Crc(body)) + body, false,
         "runs past the end of the file at offset 4"},
        {"9-byte size past the end", Str("MPCK") + Str("SH") + Var(1ull << 62, 9) + Zeros(20),
         false, "runs past the end of the file"},
        {"size longer than 9 bytes",
         Str("MPCK") + Str("SH") + Bytes(9, 0x80) + Bytes{0x0E} + Zeros(20), false,
         "a packet size longer than 9 bytes at offset 4"},
        {"size cut by the end", Str("MPCK") + Str("SH\x80\x80"), false,
         "the file ends inside a packet size"},
        {"zero-length packet", Str("MPCK") + Str("XX") + Bytes{0} + SH() + SE, false,
         "a packet of 0 bytes, shorter than its own key and size, at offset 4"},
        {"packet of 2 bytes", Str("MPCK") + Str("XX\x02") + SH() + SE, false,
         "a packet of 2 bytes"},
        {"lower-case key", Str("MPCK") + Str("sh\x03") + SH() + SE, false,
         "a packet key that is not two capital letters at offset 4"},
        {"SH without payload", Str("MPCK") + Str("SH\x03") + SE, false,
         "the stream header packet is too short"},
        {"SH cut before its last bytes",
         Str("MPCK") + Packet("SH", BE32(Crc(Bytes{8, 5})) + Bytes{8, 5}) + SE, false,
         "the stream header packet is too short"},
        {"CRC mismatch", Str("MPCK") + Packet("SH", BE32(Crc(body)) + flipped) + SE, false,
         "the stream header's CRC does not match its contents"},
        {"CRC 0", Str("MPCK") + Packet("SH", BE32(0) + body) + SE, false,
         "the stream header's CRC is 0"},
        {"SH of another version", Str("MPCK") + SH({.Version = 7}) + SE, false,
         "the stream header says stream version 7"},
        {"silence past the samples", Str("MPCK") + SH({.Samples = 10, .Silence = 11}) + SE, false,
         "a beginning silence of 11 samples in a stream of 10"},
        {"huge SH", Str("MPCK") + Packet("SH", Zeros(5000)) + SE, false,
         "a stream header packet of 5004 bytes"},
        {"unknown packets and a 9-byte size are skipped",
         Str("MPCK") + Packet("XY", Zeros(3)) + Str("ZZ") + Var(12, 9) + Zeros(1) + SH() +
             Packet("SH", Zeros(2)) + SE,
         true, ""},
        {"audio past the end after the SH", Str("MPCK") + SH() + Str("AP") + Var(1000) + Zeros(10),
         true, ""},
        {"bad key after the SH", Str("MPCK") + SH() + Str("a\x03"), true, ""},
    };
    // The field can hold values up to 7, but only 0 to 3 stand for a sample rate.
    for (unsigned rate = 4; rate < 8; ++rate)
        cases.push_back({"rate index", Str("MPCK") + SH({.RateIndex = rate}) + SE, false,
                         "sample rate index " + std::to_string(rate) + " is not defined"});
    Bytes many = Str("MPCK");
    // 1100 empty packets of 3 bytes pass the limit of 1024 before the stream header comes, so the
    // walk must give up although a good header follows. Without a limit, a large file of tiny
    // packets could keep the reader busy for very long.
    for (int i = 0; i < 1100; ++i) many = many + Str("XX\x03");
    cases.push_back(
        {"packet flood", many + SH() + SE, false, "more than 1024 packets before the audio"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto l = Load(c.File);
        const Musepack& m = l->M;
        EXPECT_TRUE(l->Read);
        // The signature alone settles the version, so it is reported even when the header is
        // rejected.
        EXPECT_EQ(m.StreamVersion(), 8);
        EXPECT_EQ(m.Valid(), c.Valid);
        if (c.Valid)
            EXPECT_EQ(m.Error(), "");
        else
            EXPECT_NE(m.Error().find(c.Error), std::string::npos) << m.Error();
    }
}

// The header has two faults, an undefined rate index and a changed last byte under the old CRC.
// Fields that can still be read are shown, while the rate is unknown and the duration with it,
// although the sample count is there.
TEST(MusepackSV8, FieldsOfARejectedHeaderStayVisible) {
    const Bytes body = SHBody({.RateIndex = 5});
    Bytes flipped = body;
    flipped.back() = 0x2B;  // 3 channels instead of 2
    const auto l = Load(Str("MPCK") + Packet("SH", BE32(Crc(body)) + flipped) + SE);
    const Musepack& m = l->M;
    EXPECT_FALSE(m.Valid());
    // The CRC comes first among the reasons.
    EXPECT_EQ(m.Error(), "the stream header's CRC does not match its contents");
    EXPECT_EQ(m.CRCOK(), false);
    EXPECT_EQ(m.SampleRate(), std::nullopt);
    EXPECT_EQ(m.Channels(), 3u);
    EXPECT_EQ(m.Samples(), 88200);
    EXPECT_EQ(m.Duration(), std::nullopt);
}

// ---- Where the stream lies ------------------------------------------------------------

TEST(MusepackLayout, StreamBetweenTags) {
    // The same stream is put between different tags, so its audio size, seek table and bit rate
    // must come out alike each time. A seek offset taken as a position in the file, or tag bytes
    // counted as audio, would show here.
    const Bytes stream = Stream(SH(), 1000);
    struct Case {
        const char* Name;
        Bytes Front, Back;
        // The length of the front tag: 100 + 10 for a plain one, 100 + 20 and 50 + 20 for those
        // with a footer.
        std::int64_t Start;
    };
    const Case cases[] = {
        {"bare", {}, {}, 0},
        {"ID3v2", ID3v2(100), {}, 110},
        {"ID3v2 with footer", ID3v2(100, 0x10), {}, 120},
        {"APE", {}, APETag("Song"), 0},
        {"ID3v1", {}, ID3v1(), 0},
        {"all three", ID3v2(50, 0x10), APETag("Longer title") + ID3v1(), 70},
        {"Lyrics3v2", {}, build::Lyrics3v2(build::Lyrics3v2Field("IND", "00")) + ID3v1(), 0},
        {"APE and Lyrics3v2",
         {},
         APETag("Song") + build::Lyrics3v2(build::Lyrics3v2Field("LYR", "la la")) + ID3v1(),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const Bytes file = c.Front + stream + c.Back;
        const auto l = Load(file);
        const Musepack& m = l->M;
        EXPECT_TRUE(m.Valid()) << m.Error();
        EXPECT_EQ(m.StreamStart(), c.Start);
        EXPECT_EQ(m.StreamEnd(), std::int64_t(c.Front.size() + stream.size()));
        EXPECT_EQ(m.AudioBytes(), 1000);
        EXPECT_EQ(m.SeekTable(), true);
        EXPECT_EQ(m.BitRate(), std::llround(1000 * 8 / 2.0));
    }
}

TEST(MusepackLayout, FilesThatHoldNoStream) {
    struct Case {
        const char* Name;
        Bytes File;
        // True in these cases because reading worked; that no stream was found shows only in Valid
        // and Error.
        bool Read;
        std::string Error;
    };
    const Case cases[] = {
        {"empty", {}, true, "the file holds no stream"},
        {"plain text", Str("Hello, world, this is text.\n"), true, "no Musepack stream"},
        {"ID3v2 larger than the file", ID3v2(100) + Str("MPCK") + Zeros(10), true,
         "the ID3v2 tag claims more bytes than the file holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes file = c.File;
        // The tag claims 110 bytes with its header, so cutting the file to 60 leaves the claim
        // past the end. The case is picked by its name, and renaming it would leave the tag whole.
        if (std::string_view(c.Name).starts_with("ID3v2")) file.resize(60);
        const auto l = Load(file);
        EXPECT_EQ(l->Read, c.Read);
        EXPECT_FALSE(l->M.Valid());
        EXPECT_EQ(l->M.StreamVersion(), 0);
        EXPECT_NE(l->M.Error().find(c.Error), std::string::npos) << l->M.Error();
    }
    // The same reader is used twice on purpose. The first load leaves a version 8 stream and an
    // error behind, and the failed second load must wipe both.
    Musepack m;
    ASSERT_TRUE(m.LoadFromFile(TempFile(Str("MPCK")).path()));
    EXPECT_FALSE(m.LoadFromFile("/nonexistent/file.mpc"));
    EXPECT_EQ(m.Error(), "") << "cleared";
    EXPECT_EQ(m.StreamVersion(), 0);
    TempDir dir;
    // A directory has a valid path but cannot be loaded as a file, so the load must fail.
    EXPECT_FALSE(m.LoadFromFile(dir.path().string()));
}

// The audio is never read: a 64 MiB stream costs a few hundred bytes.
TEST(MusepackLayout, ReadsNeitherTheAudioNorMoreThanTheHeadersAndTags) {
    const std::int64_t size = 64ll << 20;
    const Bytes head =
        Str("MPCK") + SH({.Samples = std::uint64_t{44100} * 60}) + RG(1, 1, 1, 1) + EI();
    const std::int64_t audioAt = std::int64_t(head.size());
    // The audio packet is sized to leave just 131 bytes behind it, 3 for the end packet and 128
    // for the ID3v1 tag. The fixed width of 4 bytes for the size field is enough, as 4 * 7 = 28
    // bits hold any value below 2^28.
    TempFile f(head + Str("AP") + Var(std::uint64_t(size - audioAt - 3 - 128), 4), "large.mpc");
    f.resize(size);
    f.writeAt(size - 131, SE + ID3v1());
    // A negative count means that the system gives no read counter, and then there is nothing to
    // measure.
    if (ReadSoFar().Bytes < 0) GTEST_SKIP() << "no /proc/self/io";
    Musepack m;
    // Set inside the lambda and checked outside: ASSERT_TRUE leaves the function it stands in,
    // which within the lambda would end only the lambda and let the test go on.
    bool loaded = false;
    const std::int64_t read = ReadsOf([&] { loaded = m.LoadFromFile(f); }).Bytes;
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(m.Valid()) << m.Error();
    EXPECT_EQ(m.AudioBytes(), size - audioAt - 3 - 128);
    // The limit is tiny against 64 MiB, so even one buffered read of a few KiB at either end would
    // exceed it.
    EXPECT_LT(read, 1024) << "bytes read";
}

// ---- SV7 and SV4-6 --------------------------------------------------------------------

// A real SV7 header (3 frames, gapless, 413 samples in the last frame, encoder 1.15).
const Bytes Click =
    Bytes{0x4D, 0x50, 0x2B, 0x07, 0x03, 0x00, 0x00, 0x00, 0xEA, 0x18, 0xA0, 0x5C, 0x67, 0x1D,
          0x9F, 0x03, 0x67, 0x1D, 0x9F, 0x03, 0x00, 0x00, 0xD0, 0x99, 0xBF, 0xBF, 0x01, 0x73};

// Version 7 stores a frame count rather than a sample count. In a gapless stream the last frame
// gives its own length: 2 * 1152 + 413 = 2717. Facts that only version 8 carries, such as the CRC,
// the seek table and the beginning silence, must be empty and not false or 0.
TEST(MusepackSV7, ReadsTheWholeHeader) {
    const auto l = Load(Click + Zeros(1588 - 28));
    const Musepack& m = l->M;
    EXPECT_TRUE(m.Valid()) << m.Error();
    EXPECT_EQ(m.StreamVersion(), 7);
    EXPECT_EQ(m.FrameCount(), 3);
    EXPECT_EQ(m.Samples(), 2717);  // as the decoder puts out
    EXPECT_EQ(m.BeginningSilence(), std::nullopt);
    EXPECT_EQ(m.Gapless(), true);
    EXPECT_EQ(m.LastFrameLength(), 413u);
    EXPECT_EQ(m.SampleRate(), 44100u);
    EXPECT_EQ(m.Channels(), 2u);
    EXPECT_EQ(m.MidSide(), true);
    EXPECT_EQ(m.IntensityStereo(), false);
    EXPECT_EQ(m.MaxBands(), 28u);
    EXPECT_EQ(m.Profile(), "Standard");
    EXPECT_EQ(m.Quality(), 5.0);
    EXPECT_EQ(m.PNS(), false);
    EXPECT_EQ(m.Encoder(), "1.15");
    EXPECT_EQ(m.EncoderName(), "--Alpha-- 1.15");
    EXPECT_EQ(m.FramesPerPacket(), std::nullopt);
    EXPECT_EQ(m.SeekTable(), std::nullopt);
    EXPECT_EQ(m.CRCOK(), std::nullopt);
    ASSERT_TRUE(m.ReplayGain());
    EXPECT_DOUBLE_EQ(*m.ReplayGain()->TitleGain, 9.27);
    EXPECT_DOUBLE_EQ(*m.ReplayGain()->TitlePeak, 7527 / 32768.0);
    EXPECT_DOUBLE_EQ(*m.ReplayGain()->AlbumGain, 9.27);
    // The whole header needs 28 bytes, but only 25 are taken off the audio. The bit rate below
    // depends on it: 1563 * 8 * 44100 / 2717 rounds to 202954.
    EXPECT_EQ(m.AudioBytes(), 1588 - 25);
    EXPECT_EQ(m.BitRate(), 202954);
}

TEST(MusepackSV7, VariantsOfTheHeader) {
    // Replaces one byte of the header and adds filler behind it. The result can be passed in again
    // as B to change a second byte; the filler is then added twice, which moves nothing within the
    // header.
    auto with = [](std::size_t At, std::uint8_t V, Bytes B = Click) {
        B[At] = V;
        return B + Zeros(100);
    };
    Bytes negativeGain = Click;
    negativeGain[14] = 0x0C;  // -500 = 0xFE0C: -5.00 dB
    negativeGain[15] = 0xFE;
    struct Case {
        const char* Name;
        Bytes File;
        std::optional<std::int64_t> Samples;
        std::uint32_t Rate;
        std::optional<bool> PNS;
        std::optional<std::string> Profile, Encoder;
    };
    // Byte 23 carries the gapless flag in its top bit and part of the last frame's length below
    // it. Clearing the flag makes the count 3 * 1152 - 481 = 2975, whatever length is stored. With
    // the flag set and length 0 the last frame is full: 3 * 1152 = 3456.
    const Case cases[] = {
        {"not gapless: the filter delay is dropped", with(23, 0x19), 3 * 1152 - 481, 44100, false,
         "Standard", "--Alpha-- 1.15"},
        {"gapless, last frame length 0 is a full frame", with(23, 0x80, with(22, 0x00)), 3 * 1152,
         44100, false, "Standard", "--Alpha-- 1.15"},
        {"48 kHz, noise substitution", with(3, 0x17, with(10, 0x91)), 2717, 48000, true, "Radio",
         "--Alpha-- 1.15"},
        {"37.8 kHz, no profile, release encoder", with(27, 120, with(10, 0x02)), 2717, 37800, false,
         std::nullopt, "Release 1.2"},
        {"32 kHz, beta encoder", with(27, 114, with(10, 0xF3)), 2717, 32000, false, "quality 10",
         "Beta 1.14"},
        {"no encoder version", with(27, 0), 2717, 44100, false, "Standard", std::nullopt},
        {"unknown minor version", with(3, 0x27), 2717, 44100, std::nullopt, "Standard",
         "--Alpha-- 1.15"},
        {"no frames", with(4, 0), 0, 44100, false, "Standard", "--Alpha-- 1.15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto l = Load(c.File);
        const Musepack& m = l->M;
        EXPECT_TRUE(m.Valid()) << m.Error();
        EXPECT_EQ(m.Samples(), c.Samples);
        EXPECT_EQ(m.SampleRate(), c.Rate);
        EXPECT_EQ(m.PNS(), c.PNS);
        EXPECT_EQ(m.Profile(), c.Profile);
        EXPECT_EQ(m.EncoderName(), c.Encoder);
        // With no samples the duration is a known 0, but a bit rate would mean dividing by it, so
        // that stays unknown.
        if (c.Samples == 0) {
            EXPECT_EQ(m.Duration(), 0.0);
            EXPECT_EQ(m.BitRate(), std::nullopt);
        }
    }
    const auto l = Load(negativeGain + Zeros(100));
    EXPECT_DOUBLE_EQ(*l->M.ReplayGain()->TitleGain, -5.0);
    // Bytes 12 to 19 hold peak and gain for title and album, two bytes each. All of them zero
    // means that nothing was computed, so the whole result is empty and not a gain of 0 dB.
    Bytes noGain = Click;
    std::fill(noGain.begin() + 12, noGain.begin() + 20, 0);
    EXPECT_EQ(Load(noGain + Zeros(100))->M.ReplayGain(), std::nullopt);
}

TEST(MusepackSV7, RejectedHeaders) {
    struct Case {
        const char* Name;
        Bytes File;
        // 7 only where the signature names a version the reader knows, even if the header behind
        // it is cut. The other cases must report 0, including the draft with version byte 8.
        std::uint8_t Version;
        std::string Error;
    };
    const Case cases[] = {
        {"early SV8 draft", Str("MP+\x08") + Zeros(40), 0, "early draft"},
        {"other version", Str("MP+\x06") + Zeros(40), 0,
         "\"MP+\" with stream version 6 is no known stream"},
        {"header cut short", Bytes(Click.begin(), Click.begin() + 20), 7,
         "cut short after 20 of 28 bytes"},
        {"signature cut short", Str("MP+"), 0, "the file ends inside the \"MP+\" signature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto l = Load(c.File);
        EXPECT_TRUE(l->Read);
        EXPECT_FALSE(l->M.Valid());
        EXPECT_EQ(l->M.StreamVersion(), c.Version);
        EXPECT_NE(l->M.Error().find(c.Error), std::string::npos) << l->M.Error();
    }
}

// These old streams begin straight with header fields, so the reader has to recognise them by the
// values alone. Half a frame, 576 samples, is taken off the total: version 6 gives 1010 * 1152 -
// 576, while 4 and 5 count one frame less. The case with 0 frames must give 0 samples, not a
// negative number.
TEST(MusepackSV4to6, HeadersWithoutSignature) {
    struct Case {
        const char* Name;
        Bytes Header;
        std::uint8_t Version;
        std::int64_t FrameCount, Samples;
        std::uint32_t HeaderBitRate, MaxBands;
        bool MidSide;
    };
    const Case cases[] = {
        // Version 4 keeps a 16-bit count in bytes 6-7; versions 4 and 5 hold one frame less.
        {"version 4",
         {0xC1, 0x27, 0x20, 0x00, 0xA7, 0x00, 0xF2, 0x03},
         4,
         1010,
         1009 * 1152 - 576,
         0,
         31,
         true},
        {"version 5",
         {0xC1, 0x2F, 0x20, 0x00, 0xF2, 0x03, 0x00, 0x00},
         5,
         1010,
         1009 * 1152 - 576,
         0,
         31,
         true},
        {"version 6",
         {0x41, 0x37, 0x40, 0x00, 0xF2, 0x03, 0x00, 0x00},
         6,
         1010,
         1010 * 1152 - 576,
         0,
         29,
         false},
        {"constant rate", {0x01, 0x20, 0x00, 0x40, 0x01, 0x00, 0x00, 0x00}, 4, 0, 0, 128, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto l = Load(c.Header + Zeros(992));
        const Musepack& m = l->M;
        EXPECT_TRUE(m.Valid()) << m.Error();
        EXPECT_EQ(m.StreamVersion(), c.Version);
        EXPECT_EQ(m.FrameCount(), c.FrameCount);
        EXPECT_EQ(m.Samples(), c.Samples);
        EXPECT_EQ(m.SampleRate(), 44100u);
        EXPECT_EQ(m.Channels(), 2u);
        EXPECT_EQ(m.HeaderBitRate(), c.HeaderBitRate);
        EXPECT_EQ(m.MaxBands(), c.MaxBands);
        EXPECT_EQ(m.MidSide(), c.MidSide);
        EXPECT_EQ(m.Gapless(), std::nullopt);
        EXPECT_EQ(m.Profile(), std::nullopt);
        EXPECT_EQ(m.Encoder(), std::nullopt);
        EXPECT_EQ(m.PNS(), std::nullopt);
        EXPECT_EQ(m.ReplayGain(), std::nullopt);
        EXPECT_EQ(m.BeginningSilence(), std::nullopt);
    }
    const auto l = Load(Bytes{0xC1, 0x27, 0x20, 0x00, 0xA7, 0x00, 0xF2, 0x03} + Zeros(992));
    EXPECT_NEAR(*l->M.Duration(), 26.3445, 1e-4);
    // Version 4 keeps its frame count in 16 bits, and only 6 bytes are taken off the audio
    // although the test supplies 8 header bytes.
    EXPECT_EQ(l->M.AudioBytes(), 1000 - 6);
    // One bit pattern differs from the first case, 0xC2 for 0xC1, which changes the block size
    // from 1 to 2. The version must still be recognised, so that the message can name it.
    const auto bad = Load(Bytes{0xC2, 0x27, 0x20, 0x00, 0xA7, 0x00, 0xF2, 0x03} + Zeros(992));
    EXPECT_FALSE(bad->M.Valid());
    EXPECT_EQ(bad->M.Error(), "a stream version 4 header with block size 2, not 1");
}

// ---- Files made by the real encoder ---------------------------------------------------

struct Fixture {
    const char* Name;
    std::uint32_t Rate, Channels;
    std::int64_t Samples, Silence;
    std::optional<std::string> Profile;
    std::optional<double> Quality;
    bool HasEncoder;
    bool SeekTable;
    std::uint32_t FramesPerPacket;
    // As mpcdec -i prints them: the gain to apply and the peak in dB (16-bit units).
    std::optional<double> TitleGain, TitlePeakDb, AlbumGain, AlbumPeakDb;
};

// m44_radio and id3v2_radio have the same expected values on purpose, as the test below compares
// the two files directly. cut44 is the one entry with a beginning silence.
const Fixture Fixtures[] = {
    {"s44_standard", 44100, 2, 57330, 0, "Standard", 5.0, true, true, 64, -2.72, 78.32, -2.72,
     78.32},
    {"m44_radio", 44100, 1, 30870, 0, "Radio", 4.0, true, true, 64, 2.30, 77.91, -2.72, 78.32},
    {"id3v2_radio", 44100, 1, 30870, 0, "Radio", 4.0, true, true, 64, 2.30, 77.91, -2.72, 78.32},
    {"m48_thumb", 48000, 1, 43200, 0, "Thumb", 3.0, true, true, 64, 2.05, 77.96, 2.05, 77.96},
    {"s32_q0", 32000, 2, 35200, 0, "quality 0", 0.0, true, true, 64, {}, {}, {}, {}},
    {"s48_insane", 48000, 2, 19200, 0, "Insane", 7.0, true, true, 4, {}, {}, {}, {}},
    {"s44_q425", 44100, 2, 22050, 0, "Radio", 4.25, true, false, 64, {}, {}, {}, {}},
    {"m32_telephone",
     32000,
     1,
     25600,
     0,
     std::nullopt,
     std::nullopt,
     false,
     true,
     64,
     {},
     {},
     {},
     {}},
    {"cut44", 44100, 2, 36150, 30000, "Thumb", 3.0, true, true, 64, {}, {}, {}, {}},
};

std::string FixturePath(const char* Name) {
    return std::string(TAGSCOPE_FIXTURE_DIR) + "/musepack/" + Name + ".mpc";
}

// Turns the reader's fraction of full scale back into the unit of the table. A fraction of 0.5 is
// 16384 units, or about 84.29 dB.
double PeakDb(double Fraction) { return 20 * std::log10(Fraction * 32768); }

TEST(MusepackFixtures, FilesOfTheRealEncoder) {
    for (const Fixture& f : Fixtures) {
        SCOPED_TRACE(f.Name);
        Musepack m;
        ASSERT_TRUE(m.LoadFromFile(FixturePath(f.Name)));
        EXPECT_TRUE(m.Valid()) << m.Error();
        EXPECT_EQ(m.StreamVersion(), 8);
        EXPECT_EQ(m.CRCOK(), true);
        EXPECT_EQ(m.SampleRate(), f.Rate);
        EXPECT_EQ(m.Channels(), f.Channels);
        EXPECT_EQ(m.Samples(), f.Samples);
        EXPECT_EQ(m.BeginningSilence(), f.Silence);
        EXPECT_DOUBLE_EQ(*m.Duration(), double(f.Samples) / f.Rate);
        EXPECT_EQ(m.Profile(), f.Profile);
        EXPECT_EQ(m.Quality(), f.Quality);
        EXPECT_EQ(m.Encoder(), f.HasEncoder ? std::optional<std::string>("1.30.1") : std::nullopt);
        EXPECT_EQ(m.SeekTable(), f.SeekTable);
        EXPECT_EQ(m.FramesPerPacket(), f.FramesPerPacket);
        EXPECT_EQ(m.Gapless(), true);
        const auto& g = m.ReplayGain();
        // Stops this test on a mismatch, because the lines below open the optionals on both sides
        // and would have nothing to read.
        ASSERT_EQ(g.has_value(), f.TitleGain.has_value());
        if (g) {
            // The table has two decimals, so half a unit of the last one is the closest agreement
            // that can be asked for.
            EXPECT_NEAR(*g->TitleGain, *f.TitleGain, 0.005);
            EXPECT_NEAR(PeakDb(*g->TitlePeak), *f.TitlePeakDb, 0.005);
            EXPECT_NEAR(*g->AlbumGain, *f.AlbumGain, 0.005);
            EXPECT_NEAR(PeakDb(*g->AlbumPeak), *f.AlbumPeakDb, 0.005);
        }
        // Bit rate of the audio alone: below the decoder's, which counts every byte of the file.
        ASSERT_TRUE(m.BitRate());
        EXPECT_LT(*m.BitRate(),
                  std::llround(double(m.FileSize() - m.StreamStart()) * 8 / *m.Duration()));
        EXPECT_GT(*m.BitRate(), 0);
    }
    // The ID3v2 tag that mutagen wrote in front (57 bytes) moves the stream, nothing else.
    Musepack plain, behind;
    ASSERT_TRUE(plain.LoadFromFile(FixturePath("m44_radio")));
    ASSERT_TRUE(behind.LoadFromFile(FixturePath("id3v2_radio")));
    EXPECT_EQ(behind.StreamStart(), 57);
    EXPECT_EQ(behind.AudioBytes(), plain.AudioBytes());
    EXPECT_EQ(behind.BitRate(), plain.BitRate());
}

// The sample count is what the decoder really puts out.
TEST(MusepackFixtures, SamplesEqualTheDecodersOutput) {
    // The shell returns a non-zero status when it does not find the program, so the test is
    // skipped and does not fail on machines without the decoder.
    if (std::system("command -v mpcdec > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "mpcdec is not installed";
    for (const Fixture& f : Fixtures) {
        SCOPED_TRACE(f.Name);
        // Raw 16-bit samples on standard output.
        const std::string command = "mpcdec -r '" + FixturePath(f.Name) + "' - 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::int64_t bytes = 0;
        char buffer[65536];
        // Only the number of bytes matters, so each block overwrites the last one and memory use
        // stays the same for any length of output.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            bytes += std::int64_t(n);
        // A decoder that stopped with an error may have written part of the samples, and its byte
        // count would prove nothing.
        ASSERT_EQ(pclose(pipe), 0);
        Musepack m;
        ASSERT_TRUE(m.LoadFromFile(FixturePath(f.Name)));
        // Each sample takes 2 bytes per channel, so the 57330 samples of s44_standard in stereo
        // come out as 229320 bytes.
        EXPECT_EQ(m.Samples(), bytes / 2 / *m.Channels());
    }
}

}  // namespace
