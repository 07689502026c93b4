// The MP4 readers: the fixtures the real tools made (tests/readers/fixtures/mp4/), AAC configs
// no encoder here writes, and hostile box trees, each built from bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "files/File.h"
#include "readers/APEText.h"
#include "readers/ID3v1Text.h"
#include "readers/MP4.h"
#include "readers/MP4Text.h"
#include "readers/mp4/Boxes.h"
#include "testkit/TempDir.h"
#include "testkit/rows/mp4_tags.h"
#include "support/Reads.h"

namespace {

using namespace build::m4a;

std::string Fixture(const std::string& Name) {
    return std::string(TAGSCOPE_FIXTURE_DIR) + "/mp4/files/" + Name;
}

bool HasWarning(const std::vector<std::string>& Warnings, const std::string& Part) {
    for (const std::string& w : Warnings)
        if (w.find(Part) != std::string::npos) return true;
    return false;
}

std::string Listed(const std::vector<std::string>& Warnings) {
    std::string s;
    for (const std::string& w : Warnings) s += w + "\n";
    return s;
}

// expected.tsv: each file, the length of the tone it was encoded from, ffmpeg's decoded count
// (ALAC).
struct Expected {
    std::string File;
    std::int64_t Input = 0;
    std::string Decoded;
};

std::vector<Expected> ExpectedCounts() {
    std::ifstream in(Fixture("expected.tsv"));
    std::vector<Expected> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Expected e;
        fields >> e.File >> e.Input >> e.Decoded;
        out.push_back(e);
    }
    return out;
}

// Where the priming is stated (an edit list, or iTunSMPB), AAC's samples are the encoder's
// input; ALAC's are ffmpeg's decoded count. Without either, or in fragments, they are not exact.
TEST(MP4Fixtures, SamplesAreTheEncodersInput) {
    const std::vector<Expected> all = ExpectedCounts();
    ASSERT_GE(all.size(), 11u);
    for (const Expected& e : all) {
        SCOPED_TRACE(e.File);
        tagscope::MP4 m;
        ASSERT_TRUE(m.LoadFromFile(Fixture(e.File)));
        ASSERT_TRUE(m.Valid()) << m.Error();
        if (e.File == "aac_s44_noedit.m4a") {
            EXPECT_FALSE(m.SamplesExact());
            EXPECT_EQ(m.Samples(), e.Input + 1024);  // the priming counted
            EXPECT_FALSE(m.EncoderDelay());
            EXPECT_TRUE(HasWarning(m.Warnings(), "neither an edit list nor iTunSMPB"));
        } else if (e.File == "aac_m48_frag.m4a") {
            // Counted from the fragments' runs; with no edit list, the priming is counted too.
            EXPECT_TRUE(m.Fragmented());
            EXPECT_EQ(m.Samples(), e.Input + 1024);
            EXPECT_FALSE(m.SamplesExact());
            EXPECT_EQ(m.Packets(), 72u);
            EXPECT_EQ(m.Channels(), 1u);
            EXPECT_TRUE(HasWarning(m.Warnings(), "counted from the fragments' run boxes"))
                << Listed(m.Warnings());
        } else if (m.Format() == "alac") {
            EXPECT_EQ(m.Samples(), std::stoll(e.Decoded));
            EXPECT_EQ(m.Samples(), e.Input);
            EXPECT_TRUE(m.SamplesExact());
            EXPECT_EQ(m.EncoderDelay(), 0);
        } else {
            EXPECT_EQ(m.Samples(), e.Input) << Listed(m.Warnings());
            EXPECT_TRUE(m.SamplesExact());
            EXPECT_EQ(m.EncoderDelay(), 1024);
            // Packets of 1024 cover the priming, the input and the padding.
            ASSERT_TRUE(m.EncoderPadding() && m.Packets());
            EXPECT_EQ(*m.EncoderPadding() + 1024 + e.Input, std::int64_t(*m.Packets()) * 1024);
            EXPECT_EQ(m.DelayFrom(), e.File == "tags_mutagen_smpb.m4a" ? "iTunSMPB" : "edit list");
        }
    }
}

TEST(MP4Fixtures, StreamFacts) {
    struct Case {
        const char* File;
        const char* Format;
        std::uint32_t Rate, Channels;
        std::optional<std::uint32_t> Bits;
        bool MoovAfterMdat;
        std::int64_t LowKbit, HighKbit;  // the bit rate's bounds
    };
    const Case cases[] = {
        {"aac_s44_128k.m4a", "aac", 44100, 2, std::nullopt, true, 120, 132},
        {"aac_s44_64k_faststart.m4a", "aac", 44100, 2, std::nullopt, false, 60, 68},
        // ffmpeg's sample entry says 2 channels for mono; the AudioSpecificConfig says 1.
        {"aac_m48_96k.m4a", "aac", 48000, 1, std::nullopt, true, 90, 102},
        {"aac_s48_96k_faststart.m4a", "aac", 48000, 2, std::nullopt, false, 85, 110},
        {"alac_s44_16.m4a", "alac", 44100, 2, 16, true, 100, 1411},
        {"alac_m48_24.m4a", "alac", 48000, 1, 24, true, 100, 1152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        tagscope::MP4 m;
        ASSERT_TRUE(m.LoadFromFile(Fixture(c.File)));
        EXPECT_EQ(m.Format(), c.Format);
        EXPECT_EQ(m.SampleRate(), c.Rate);
        EXPECT_EQ(m.Channels(), c.Channels);
        EXPECT_EQ(m.BitsPerSample(), c.Bits);
        EXPECT_EQ(m.MoovAfterMdat(), c.MoovAfterMdat);
        ASSERT_TRUE(m.BitRate());
        EXPECT_GE(*m.BitRate(), c.LowKbit * 1000);
        EXPECT_LE(*m.BitRate(), c.HighKbit * 1000);
        if (m.Format() == "aac") EXPECT_EQ(m.Profile(), "AAC LC");
        EXPECT_TRUE(m.Warnings().empty()) << Listed(m.Warnings());
    }
}

// The standard fields as mutagen 1.46 reads them (its MP4 tags of each file; gnre as its name).
TEST(MP4Fixtures, StandardFieldsAreMutagens) {
    struct Case {
        const char* File;
        const char *Title, *Artist, *Album, *AlbumArtist, *Year, *Genre, *Comment, *Composer,
            *Copyright;
        std::optional<std::uint32_t> Track, TrackTotal, Disc, DiscTotal;
        int Pictures;
    };
    const Case cases[] = {
        {"tags_ffmpeg.m4a", "Tön → 日本", "Ärtist", "Album", "Various", "2020", "Ambient", "ça va",
         "Composer", "(c) 2020", 3, 12, 1, 2, 0},
        {"tags_atomicparsley.m4a", "AP Title", "AP Artist", "AP Album", "", "2021", "Rock",
         "AP comment", "", "", 3, 12, 1, 2, 1},
        {"tags_mutagen_smpb.m4a", "Mutagen title", "", "", "", "", "", "", "", "", std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        tagscope::MP4 m;
        ASSERT_TRUE(m.LoadFromFile(Fixture(c.File)));
        const tagscope::MP4Text& t = m.Tags();
        EXPECT_TRUE(t.Exists());
        EXPECT_EQ(t.Title(), c.Title);
        EXPECT_EQ(t.Artist(), c.Artist);
        EXPECT_EQ(t.Album(), c.Album);
        EXPECT_EQ(t.AlbumArtist(), c.AlbumArtist);
        EXPECT_EQ(t.Year(), c.Year);
        EXPECT_EQ(t.Genre(), c.Genre);
        EXPECT_EQ(t.Comment(), c.Comment);
        EXPECT_EQ(t.Composer(), c.Composer);
        EXPECT_EQ(t.Copyright(), c.Copyright);
        EXPECT_EQ(t.Track(), c.Track);
        EXPECT_EQ(t.TrackTotal(), c.TrackTotal);
        EXPECT_EQ(t.Disc(), c.Disc);
        EXPECT_EQ(t.DiscTotal(), c.DiscTotal);
        int pictures = 0;
        for (const tagscope::MP4Item& i : t.Items()) pictures += i.Picture.has_value();
        EXPECT_EQ(pictures, c.Pictures);
        // The tag reader alone reads what the stream's walk read.
        tagscope::MP4Text alone;
        ASSERT_TRUE(alone.LoadFromFile(Fixture(c.File)));
        EXPECT_EQ(checks::Describe(alone), checks::Describe(t));
    }
}

// A reader made new answers as one that read a file and was cleared: its members start as
// Clear leaves them.
TEST(MP4Fixtures, ANewReaderIsAClearedOne) {
    tagscope::MP4 fresh, used;
    tagscope::MP4Text freshTags, usedTags;
    ASSERT_TRUE(used.LoadFromFile(Fixture("tags_atomicparsley.m4a")));
    ASSERT_TRUE(usedTags.LoadFromFile(Fixture("tags_atomicparsley.m4a")));
    ASSERT_FALSE(used.Tags().Title().empty());
    used.Clear();
    usedTags.Clear();
    EXPECT_EQ(checks::Describe(fresh), checks::Describe(used));
    EXPECT_EQ(checks::Describe(freshTags), checks::Describe(usedTags));
    EXPECT_EQ(fresh.MoovAt(), -1);
}

TEST(MP4Fixtures, APictureIsReadOnlyWhenAskedForAndExactly) {
    tagscope::MP4Text t;
    ASSERT_TRUE(t.LoadFromFile(Fixture("tags_atomicparsley.m4a")));
    const tagscope::MP4Item* cover = nullptr;
    for (const tagscope::MP4Item& i : t.Items())
        if (i.Picture) cover = &i;
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->Picture->MIME, "image/jpeg");
    EXPECT_EQ(cover->Picture->Size, 222u);
    tagscope::File f(Fixture("tags_atomicparsley.m4a"));
    std::string bytes;
    ASSERT_TRUE(t.PictureBytes(f, 1, bytes));
    ASSERT_EQ(bytes.size(), 222u);
    EXPECT_EQ(bytes.substr(0, 3), "\xFF\xD8\xFF");
    EXPECT_EQ(bytes.substr(220), "\xFF\xD9");
    EXPECT_FALSE(t.PictureBytes(f, 2, bytes));
    EXPECT_TRUE(bytes.empty());
}

// AudioSpecificConfigs of HE-AAC and others, in ffmpeg's box tree otherwise.
TEST(MP4AudioSpecificConfig, ProfilesRatesAndChannels) {
    struct Case {
        const char* Name;
        Bytes ASC;
        std::uint32_t Timescale;
        const char* Profile;
        const char* SBR;
        std::uint32_t Rate, Channels, FrameLength;
        const char* Warning;
    };
    const Case cases[] = {
        {"LC, SBR marked absent", LCConfig(), 44100, "AAC LC", "", 44100, 2, 1024, nullptr},
        {"hierarchical SBR",
         {0x2B, 0x11, 0x88, 0x00},
         48000,
         "HE-AAC",
         "explicit",
         48000,
         2,
         2048,
         nullptr},
        {"hierarchical PS, mono core",
         {0xEB, 0x09, 0x88, 0x00},
         48000,
         "HE-AAC v2",
         "explicit",
         48000,
         2,
         2048,
         nullptr},
        {"backward-compatible SBR and PS",
         {0x13, 0x08, 0x56, 0xE5, 0x9D, 0x48, 0x80},
         48000,
         "HE-AAC v2",
         "explicit",
         48000,
         2,
         2048,
         nullptr},
        {"implicit SBR, time scale twice the core",
         {0x13, 0x10},
         48000,
         "HE-AAC",
         "implicit",
         48000,
         2,
         2048,
         "SBR is only implicit"},
        {"implicit SBR, time scale of the core",
         {0x13, 0x10},
         24000,
         "AAC LC",
         "implicit",
         24000,
         2,
         1024,
         "SBR is only implicit"},
        {"960-sample frames", {0x12, 0x14}, 44100, "AAC LC", "", 44100, 2, 960, nullptr},
        {"program config element of 6.1",
         {0x11, 0x80, 0x04, 0xCC, 0x05, 0x00, 0x01, 0x19, 0x0C, 0x00},
         48000,
         "AAC LC",
         "",
         48000,
         7,
         1024,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Track t;
        t.Entry = AudioEntry("mp4a", c.Timescale, Esds(c.ASC));
        t.Timescale = c.Timescale;
        TempDir dir;
        tagscope::MP4 m;
        ASSERT_TRUE(m.LoadFromFile(dir.write("he.m4a", File(t))));
        ASSERT_TRUE(m.Valid()) << m.Error();
        EXPECT_EQ(m.Profile(), c.Profile);
        EXPECT_EQ(m.SBR(), c.SBR);
        EXPECT_EQ(m.SampleRate(), c.Rate);
        EXPECT_EQ(m.Channels(), c.Channels);
        EXPECT_EQ(m.FrameLength(), c.FrameLength);
        if (c.Warning)
            EXPECT_TRUE(HasWarning(m.Warnings(), c.Warning)) << Listed(m.Warnings());
        else
            EXPECT_TRUE(m.Warnings().empty()) << Listed(m.Warnings());
    }
}

// HE-AAC counts at the output rate: a track of the core's time scale, 1024 a packet.
TEST(MP4AudioSpecificConfig, HEAACCountsAtTheOutputRate) {
    Track t;
    t.Entry = AudioEntry("mp4a", 24000, Esds({0x2B, 0x11, 0x88, 0x00}));
    t.Timescale = 24000;
    t.Stts = BE32(1) + BE32(100) + BE32(1024);  // 102400 at 24 kHz
    t.Packets = 100;
    t.EditMediaTime = 1024;  // 2048 at the output rate
    t.EditDuration = 5000;   // longer than the media: no cut
    TempDir dir;
    tagscope::MP4 m;
    ASSERT_TRUE(m.LoadFromFile(dir.write("he.m4a", File(t))));
    EXPECT_EQ(m.SampleRate(), 48000u);
    EXPECT_EQ(m.EncoderDelay(), 2048);
    EXPECT_EQ(m.Samples(), 204800 - 2048);
    EXPECT_EQ(m.EncoderPadding(), 0);
}

// A file written without faststart: moov behind mdat, a sample size a packet in a table, the
// cover last; the audio and the picture long enough that moov's start, the tags and the tail
// lie apart.
struct Late {
    std::uint32_t Packets = 0, Cover = 0;
};

Bytes LateFile(const Late& L) {
    Track t;
    t.Packets = L.Packets;
    t.Stts = BE32(1) + BE32(L.Packets) + BE32(1024);
    t.SizeTable = true;
    // The edit's duration in the movie's milliseconds, rounded up: it cuts nothing.
    t.EditDuration = std::uint32_t((std::uint64_t(L.Packets - 1) * 1024 * 1000 + 44099) / 44100);
    const Bytes items = TextItem("\u00A9nam", "Title") + TextItem("\u00A9ART", "Artist") +
                        PairItem("trkn", 3, 12) +
                        Box("covr", Data(13, Bytes{0xFF, 0xD8, 0xFF, 0xE0} + Zeros(L.Cover - 4)));
    return File(t, items);
}

constexpr Late LateSizes[] = {{2000, 10000}, {20000, 1000000}};

// Opened as the inspector opens it: the reader reads the head, moov's start and the tags
// behind the sample tables, once each, whatever the length of the audio and the size of the
// picture.
TEST(MP4Reads, TheSameFewReadsWhateverTheAudioAndThePicture) {
    std::vector<ReadCounts> costs;
    for (const Late& late : LateSizes) {
        const auto [packets, cover] = late;
        SCOPED_TRACE(packets);
        TempDir dir;
        const std::string path = dir.write("late.m4a", LateFile(late));
        tagscope::MP4 m;
        bool loaded = false;
        costs.push_back(ReadsOf([&] {
            tagscope::File file(path);
            loaded = m.LoadFromFile(file);
        }));
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(m.Valid() && m.MoovAfterMdat()) << m.Error();
        EXPECT_EQ(m.Samples(), std::int64_t(packets) * 1024 - 1024);
        EXPECT_EQ(m.Tags().Artist(), "Artist");
        ASSERT_EQ(m.Tags().Items().size(), 4u);
        EXPECT_EQ(m.Tags().Items()[3].Size, cover);
        EXPECT_LE(costs.back().Calls, 3);  // the head, moov, the tags behind the sample tables
    }
    EXPECT_EQ(costs[0].Bytes, costs[1].Bytes);
    EXPECT_EQ(costs[0].Calls, costs[1].Calls);
}

// The same read by read, over a source that logs them, with the tag readers of the file's end
// on the same open, as the inspector runs them: a block at each place the format makes a
// reader look (the head, moov's start, the tags behind the sample sizes, the tail), and of the
// audio, the sample sizes and the picture nothing but what those blocks hold.
TEST(MP4Reads, ABlockAtEachPlaceAndNothingElse) {
    struct Read {
        std::int64_t At = 0, Count = 0;
        bool operator==(const Read&) const = default;
    };
    constexpr std::int64_t Window = tagscope::File::WindowSize;
    for (const Late& late : LateSizes) {
        SCOPED_TRACE(late.Packets);
        const Bytes bytes = LateFile(late);
        const auto size = std::int64_t(bytes.size());
        std::vector<Read> reads;
        tagscope::File::CallbackSource source(
            size, [&](std::int64_t At, void* Out, std::int64_t Count) {
                reads.push_back({At, Count});
                const std::int64_t n = std::min(Count, size - At);
                std::memcpy(Out, bytes.data() + At, std::size_t(n));
                return n;
            });
        tagscope::File file(source);
        tagscope::MP4 m;
        tagscope::ID3v1Text v1;
        tagscope::APEText ape;
        ASSERT_TRUE(m.LoadFromFile(file) && v1.LoadFromFile(file) && ape.LoadFromFile(file));
        ASSERT_TRUE(m.Valid()) << m.Error();
        ASSERT_EQ(m.Tags().Items().size(), 4u);
        const std::int64_t picture = *m.Tags().Items()[3].Picture->Offset;
        const std::string_view type = "stsz";
        const auto stsz = std::int64_t(
            std::search(bytes.begin(), bytes.end(), type.begin(), type.end()) - bytes.begin() - 4);

        ASSERT_EQ(reads.size(), 4u);
        EXPECT_EQ(reads[0], (Read{0, Window}));         // ftyp, free, mdat's header
        EXPECT_EQ(reads[1], (Read{m.MoovAt(), 4096}));  // moov's start, into the sizes
        // From the box after the sizes: the tags whole, up to the picture's first bytes.
        EXPECT_GT(reads[2].At, stsz);
        EXPECT_LT(reads[2].At, m.Tags().IlstAt());
        EXPECT_EQ(reads[2].Count, 4096);
        EXPECT_GE(reads[2].At + reads[2].Count, picture + 4);
        EXPECT_EQ(reads[3], (Read{size - Window, Window}));  // the tail
        const struct {
            const char* What;
            std::int64_t From, To;
        } untouched[] = {
            {"the audio", Window, m.MoovAt()},
            {"the sample sizes", m.MoovAt() + 4096, stsz + 20 + 4 * std::int64_t(late.Packets)},
            {"the picture", reads[2].At + 4096, size - Window},
        };
        for (const Read& r : reads)
            for (const auto& [what, from, to] : untouched)
                EXPECT_TRUE(r.At + r.Count <= from || r.At >= to)
                    << what << ": " << r.At << " + " << r.Count;
    }
}

// A warning's numbers as their types hold them: a count past the signed range stays positive,
// a negative edit time negative.
TEST(MP4Warnings, WordsWriteNumbersAsTheirTypesHoldThem) {
    using tagscope::mp4::Words;
    EXPECT_EQ(Words({"a ", std::uint64_t(18446744073709551615u), " b"}),
              "a 18446744073709551615 b");
    EXPECT_EQ(Words({std::int64_t(-1024), std::uint32_t(4294967295u), std::string_view("")}),
              "-10244294967295");
    EXPECT_EQ(Words({std::string("x"), 0, "y"}), "x0y");
}

// Hostile trees: the facts that stand, the doubtful one unknown, and a warning.
TEST(MP4Hostile, BoxTrees) {
    const Bytes good = File();
    const Bytes moov = Moov({});
    Track longStts;
    longStts.Stts = BE32(1000) + BE32(87) + BE32(1024);
    Track badEsds;
    badEsds.Entry = AudioEntry("mp4a", 44100,
                               FullBox("esds", 0, Bytes{0x03, 0x80, 0x80, 0x80, 0x7F} + Zeros(8)));
    Track lateEdit;
    lateEdit.EditMediaTime = 1000000;
    Bytes deep = Box("free", {});
    for (int i = 0; i < 1000; ++i) deep = Box("wave", deep);
    Track nested;
    nested.Entry = AudioEntry("mp4a", 44100, Esds(LCConfig()) + deep);
    struct Case {
        const char* Name;
        Bytes Content;
        const char* Warning;
        bool Valid;
        bool HasSamples;
    };
    const Case cases[] = {
        {"a size smaller than 8", Ftyp() + BE32(4) + Str("free") + moov, "less than its header",
         false, false},
        {"a child past its parent",
         Ftyp() + Box("moov", Box("mvhd", Zeros(4)) + BE32(400) + Str("trak") + Zeros(20)),
         "runs past its parent", false, false},
        {"a 64-bit size past the file",
         Ftyp() + moov + BE32(1) + Str("mdat") + BE64(1ull << 40) + Zeros(16),
         "runs past the end of the file", true, true},
        {"size 0: to the end", Ftyp() + moov + BE32(0) + Str("mdat") + Zeros(100), nullptr, true,
         true},
        {"a 64-bit moov", Ftyp() + LargeBox("moov", Bytes(moov.begin() + 8, moov.end())), nullptr,
         true, true},
        {"nesting a thousand deep", File(nested), "nested more than 32", true, true},
        {"an stts count larger than its box", File(longStts), "the stts box claims 1000", true,
         false},
        {"an esds descriptor past its end", File(badEsds), "runs past its box", true, true},
        {"a moov inside mdat", Ftyp() + Box("mdat", moov), nullptr, false, false},
        {"an edit list past the media's end", File(lateEdit), "past the media's end", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        tagscope::MP4 m;
        ASSERT_TRUE(m.LoadFromFile(dir.write("hostile.m4a", c.Content)));
        EXPECT_EQ(m.Valid(), c.Valid) << m.Error();
        EXPECT_EQ(m.Samples().has_value(), c.HasSamples);
        if (c.Warning) EXPECT_TRUE(HasWarning(m.Warnings(), c.Warning)) << Listed(m.Warnings());
    }
    (void)good;
}

TEST(MP4Hostile, AMillionTinyBoxesStopAtTheLimit) {
    Bytes many = Ftyp();
    many.reserve(8000100);
    for (int i = 0; i < 1000000; ++i) many += Box("free", {});
    many += Moov({});
    TempDir dir;
    tagscope::MP4 m;
    ASSERT_TRUE(m.LoadFromFile(dir.write("many.m4a", many)));
    EXPECT_FALSE(m.Valid());
    EXPECT_TRUE(HasWarning(m.Warnings(), "more than 100000 boxes")) << Listed(m.Warnings());
}

// A faststart file cut short: its sample table still counts the audio that is gone.
TEST(MP4Hostile, AFileCutShortCountsNoBytesItLacks) {
    const Track t;  // 88 packets of 361 bytes
    const Bytes whole = Ftyp() + Moov(t) + Box("mdat", Zeros(std::size_t(t.Packets) * t.PacketSize));
    const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 4));
    TempDir dir;
    tagscope::MP4 m;
    ASSERT_TRUE(m.LoadFromFile(dir.write("cut.m4a", cut)));
    EXPECT_TRUE(m.Valid()) << m.Error();
    EXPECT_TRUE(m.Samples());
    EXPECT_FALSE(m.AudioBytes());
    EXPECT_FALSE(m.BitRate());
    EXPECT_TRUE(HasWarning(m.Warnings(), "the file may be cut short")) << Listed(m.Warnings());
}

// Fragmented files as ffmpeg's frag_keyframe+empty_moov writes them: an empty sample table in
// moov, the track's defaults in mvex/trex, then moof boxes whose runs hold the samples.
Bytes FragmentedMoov(bool WithTrex = true) {
    Track t;
    t.Stts = BE32(0);
    t.Packets = 0;
    t.EditMediaTime = -1;
    const Bytes trex = FullBox("trex", 0, BE32(1) + BE32(1) + BE32(1024) + BE32(0) + BE32(0));
    return Box("moov", FullBox("mvhd", 0, Zeros(8) + BE32(1000) + BE32(0) + Zeros(80)) + Trak(t) +
                           Box("mvex", WithTrex ? trex : Bytes{}));
}
// A moof of one traf: tfhd of the flags and fields given, one trun.
Bytes Moof(std::uint32_t TfhdFlags, const Bytes& TfhdFields, std::uint32_t TrunFlags,
           std::uint32_t Count, const Bytes& Entries) {
    const auto flagged = [](std::string_view Type, std::uint32_t Flags, const Bytes& Payload) {
        return Box(Type, BE32(Flags) + Payload);
    };
    return Box("moof", FullBox("mfhd", 0, BE32(1)) +
                           Box("traf", flagged("tfhd", TfhdFlags, BE32(1) + TfhdFields) +
                                           flagged("trun", TrunFlags, BE32(Count) + Entries)));
}

TEST(MP4Fragments, TheSamplesOfTheRuns) {
    // Ten samples of trex's 1024 with their sizes; then three of their own durations and sizes.
    Bytes sizes;
    for (int i = 0; i < 10; ++i) sizes += BE32(100);
    const Bytes file =
        Ftyp() + FragmentedMoov() + Moof(0, {}, 0x200, 10, sizes) + Box("mdat", Zeros(1000)) +
        Moof(0x08, BE32(1024), 0x300, 3,
             BE32(1024) + BE32(100) + BE32(1024) + BE32(100) + BE32(500) + BE32(50)) +
        Box("mdat", Zeros(250));
    TempDir dir;
    tagscope::MP4 m;
    ASSERT_TRUE(m.LoadFromFile(dir.write("frag.m4a", file)));
    EXPECT_TRUE(m.Valid() && m.Fragmented()) << m.Error();
    EXPECT_EQ(m.Samples(), 10 * 1024 + 2548);
    EXPECT_FALSE(m.SamplesExact());  // no edit list states the priming
    EXPECT_EQ(m.Packets(), 13u);
    EXPECT_EQ(m.AudioBytes(), 1250u);
    EXPECT_TRUE(HasWarning(m.Warnings(), "counted from the fragments' run boxes"));
}

TEST(MP4Fragments, RunsThatCannotBeCountedGiveNoSamples) {
    Bytes many = Ftyp() + FragmentedMoov();
    for (int i = 0; i < 8193; ++i) many += Moof(0, {}, 0, 1, {});
    const Bytes huge = Moof(0x08, BE32(0xFFFFFFFF), 0, 0xFFFFFFFF, {});
    struct Case {
        const char* Name;
        Bytes Content;
        const char* Warning;
    };
    const Case cases[] = {
        {"a run of more entries than its box", Ftyp() + FragmentedMoov() +
                                                   Moof(0, {}, 0x200, 1000, BE32(1) + BE32(2)),
         "a trun box of 1000 samples"},
        {"a run of no durations and no defaults",
         Ftyp() + FragmentedMoov(false) + Moof(0, {}, 0x200, 1, BE32(7)), "a trun box of 1 samples"},
        {"counts that add up past any file", Ftyp() + FragmentedMoov() + huge + huge + huge + huge,
         "add up to more than a file can hold"},
        {"more fragments than are read", many, "more than 8192 fragments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir dir;
        tagscope::MP4 m;
        ASSERT_TRUE(m.LoadFromFile(dir.write("frag.m4a", c.Content)));
        EXPECT_TRUE(m.Valid()) << m.Error();
        EXPECT_FALSE(m.Samples());
        EXPECT_TRUE(HasWarning(m.Warnings(), c.Warning)) << Listed(m.Warnings());
        EXPECT_TRUE(HasWarning(m.Warnings(), "which are not counted")) << Listed(m.Warnings());
    }
}

TEST(MP4Hostile, ItemsOfOddData) {
    const Bytes items = Box("\xA9nam", Data(1, Str("Title"))) + Box("xxxx", Data(99, Str("?"))) +
                        Box("\xA9"
                            "ART",
                            Box("data", BE32(1))) +
                        Box("trkn", Data(0, BE16(0))) +
                        Freeform("replaygain_track_gain", "-3.5 dB");
    TempDir dir;
    tagscope::MP4Text t;
    ASSERT_TRUE(t.LoadFromFile(dir.write("odd.m4a", File({}, items))));
    EXPECT_EQ(t.Title(), "Title");
    EXPECT_EQ(t.Artist(), "");
    EXPECT_FALSE(t.Track());
    EXPECT_TRUE(HasWarning(t.Warnings(), "unknown type 99")) << Listed(t.Warnings());
    EXPECT_TRUE(HasWarning(t.Warnings(), "shorter than 16 bytes"));
    EXPECT_TRUE(HasWarning(t.Warnings(), "too few for a number"));
    EXPECT_EQ(t.Freeform("REPLAYGAIN_TRACK_GAIN"), "-3.5 dB");
}

// A QuickTime meta box without version and flags still holds its tags.
TEST(MP4Tags, AMetaWithoutVersionAndFlags) {
    const Bytes meta = Box("meta", FullBox("hdlr", 0, Zeros(4) + Str("mdir") + Zeros(13)) +
                                       Box("ilst", TextItem("\u00A9nam", "Bare")));
    const Bytes file = Ftyp() + Box("moov", Box("udta", meta));
    TempDir dir;
    tagscope::MP4Text t;
    ASSERT_TRUE(t.LoadFromFile(dir.write("bare.m4a", file)));
    EXPECT_EQ(t.Title(), "Bare");
}

}  // namespace
