#include "readers/Ogg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "files/File.h"
#include "readers/ogg/PageCRC.h"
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

// Pages of the greatest size but one (254 lacing values of 255 and one of 254: a packet ends on
// each), all zeros.
constexpr std::int64_t BigPage = 27 + 255 + 254 * 255 + 254;

Bytes BigPageOf(std::uint32_t Serial, std::uint32_t Sequence, std::uint8_t Flags,
                std::int64_t Granule, bool GoodCRC) {
    Bytes lacing(254, 255);
    lacing.push_back(254);
    return RawPage(Serial, Sequence, Flags, Granule, lacing, Zeros(254 * 255 + 254), GoodCRC);
}

// A file of any size made on demand, as a byte source: parts given as bytes, and runs of big
// pages whose serials take turns (a multiplexed group), each serial's granule 1024 a page.
class MadeFile : public tagscope::File::Source {
public:
    struct Run {
        std::vector<std::uint32_t> Serials;
        std::int64_t Pages = 0;
        bool GoodCRC = true;
        bool LastEnds = false;  // the run's last page is its stream's last (EOS)
    };
    void Add(const ::Bytes& B) {
        FParts.push_back({FSize, B, {}});
        FSize += std::int64_t(B.size());
    }
    void Add(const Run& R) {
        FParts.push_back({FSize, {}, R});
        FSize += R.Pages * BigPage;
    }
    // The last granule of Serial's pages in a run of them.
    static std::int64_t LastGranule(const Run& R, std::uint32_t Serial) {
        const auto n = std::int64_t(R.Serials.size());
        const auto place =
            std::int64_t(std::find(R.Serials.begin(), R.Serials.end(), Serial) - R.Serials.begin());
        return ((R.Pages - 1 - place) / n + 1) * 1024;
    }
    std::int64_t Size() override { return FSize; }
    std::int64_t Read(std::int64_t Position, void* Buffer, std::int64_t Count) override {
        Reads.push_back(Position);
        Counts.push_back(std::min(Count, FSize - Position));
        auto* out = static_cast<std::uint8_t*>(Buffer);
        std::int64_t done = 0;
        while (done < Count && Position + done < FSize) {
            const std::int64_t at = Position + done;
            const auto part =
                std::prev(std::upper_bound(FParts.begin(), FParts.end(), at,
                                           [](std::int64_t A, const Part& P) { return A < P.At; }));
            std::int64_t from = at - part->At, length = 0;
            const std::uint8_t* bytes = nullptr;
            if (part->R.Pages == 0) {
                bytes = part->B.data();
                length = std::int64_t(part->B.size());
            } else {
                const std::int64_t k = from / BigPage;
                from -= k * BigPage;
                bytes = PageBytes(*part, k).data();
                length = BigPage;
            }
            const std::int64_t n = std::min(Count - done, length - from);
            std::copy_n(bytes + from, n, out + done);
            done += n;
        }
        return done;
    }
    std::vector<std::int64_t> Reads;
    std::vector<std::int64_t> Counts;  // of each read, as far as the file goes
    // The bytes read at or after From.
    std::int64_t BytesFrom(std::int64_t From) const {
        std::int64_t n = 0;
        for (std::size_t i = 0; i < Reads.size(); ++i)
            if (Reads[i] >= From) n += Counts[i];
        return n;
    }

private:
    struct Part {
        std::int64_t At;
        ::Bytes B;
        Run R;
    };
    const ::Bytes& PageBytes(const Part& P, std::int64_t K) {
        const auto key = std::pair(P.At, K);
        if (auto i = FPages.find(key); i != FPages.end()) return i->second;
        if (FPages.size() > 64) FPages.clear();
        const auto n = std::int64_t(P.R.Serials.size());
        const bool last = P.R.LastEnds && K + n >= P.R.Pages;
        return FPages[key] = BigPageOf(P.R.Serials[std::size_t(K % n)], std::uint32_t(2 + K / n),
                                       last ? Last : 0, (K / n + 1) * 1024, P.R.GoodCRC);
    }
    std::vector<Part> FParts;
    std::int64_t FSize = 0;
    std::map<std::pair<std::int64_t, std::int64_t>, ::Bytes> FPages;
};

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

// The greatest page: 255 lacing values of 255.
constexpr std::int64_t GreatestPage = 27 + 255 + 255 * 255;

TEST(OggStream, APictureCostsItsCommentsFirstPageAndTheHeadersOfTheRest) {
    // As opusenc writes a picture: the comment over pages of 65,025 bytes of body. What is read
    // whole is the first page, CRC and all; the others are walked by their 282-byte headers.
    std::vector<std::pair<std::size_t, std::int64_t>> reads;  // their count and bytes
    // The second picture 32 full pages longer in base64: its last page as long as the first's.
    for (const std::size_t pictureBytes :
         {std::size_t{100'000}, std::size_t{100'000 + 1'560'600}}) {
        SCOPED_TRACE(pictureBytes);
        const Bytes comment = VorbisComment(
            "libopus",
            {"TITLE=Pictured",
             "METADATA_BLOCK_PICTURE=" +
                 build::Base64(build::FlacPictureBody(3, "image/jpeg", "", Zeros(pictureBytes)))});
        std::uint32_t sequence = 1;
        Bytes head = Page(6, 0, First, 0, {OpusHead()}) +
                     SpreadPacket(6, sequence, 0, OpusTags(comment), std::size_t{255} * 255);
        const auto audioAt = std::int64_t(head.size());
        head += Page(6, sequence, 0, 48312, {Zeros(300)});
        MadeFile made;
        made.Add(head);
        made.Add(MadeFile::Run{{6}, 20});  // 1.3 MB of audio
        made.Add(Page(6, sequence + 100, Last, 480312, {Zeros(12000)}));
        tagscope::File file(made);
        Ogg o;
        ASSERT_TRUE(o.LoadFromFile(file));
        ASSERT_TRUE(o.Valid()) << o.Error();
        EXPECT_TRUE(o.Warnings().empty()) << o.Warnings().front();
        EXPECT_EQ(o.Comment().Title(), "Pictured");
        EXPECT_EQ(o.AudioStart(), audioAt);
        EXPECT_EQ(o.Samples(), 480000);
        const std::uint32_t pages = o.HeaderPages();
        EXPECT_EQ(pages, sequence - 1);
        // The head's window, the first comment page, the other pages' headers, the picture's
        // last two characters, the end's first window and the tail's.
        EXPECT_LE(made.BytesFrom(0),
                  4096 + GreatestPage + std::int64_t(pages - 1) * 282 + 2 + 16384 + 4096);
        reads.emplace_back(made.Reads.size(), made.BytesFrom(0));
    }
    // The full pages between are passed over: the reads do not grow with the picture (the last
    // page of the comment is read whole, as long as it is).
    EXPECT_EQ(reads[0], reads[1]);
    // The head's window, the rest of the comment's first page, the page that ends the comment
    // (the picture's last characters with it) and the end's window (the File's tail window
    // filled by the same read).
    EXPECT_EQ(reads[0].first, 4u);
}

// A packet over pages whose bodies take the sizes given (multiples of 255 but the last), from
// sequence number Sequence on.
Bytes PacketOver(std::uint32_t Serial, std::uint32_t& Sequence, const Bytes& Packet,
                 const std::vector<std::size_t>& Sizes) {
    Bytes out;
    std::size_t at = 0;
    for (std::size_t i = 0; i < Sizes.size(); ++i) {
        const bool last = i + 1 == Sizes.size();
        const std::size_t n = last ? Packet.size() - at : Sizes[i];
        const Bytes body(Packet.begin() + std::ptrdiff_t(at),
                         Packet.begin() + std::ptrdiff_t(at + n));
        out += RawPage(Serial, Sequence++, i > 0 ? Continued : 0, last ? 0 : -1,
                       last ? Lacing(n) : Bytes(n / 255, 255), body);
        at += n;
    }
    return out;
}

TEST(OggStream, APicturesFullPagesArePassedOverWhereThePageTheyLeadToChecksOut) {
    // The comment's pages as opusenc writes them, each of the greatest size, with a change.
    const Bytes comment = VorbisComment(
        "libopus", {"TITLE=Jumped",
                    "METADATA_BLOCK_PICTURE=" +
                        build::Base64(build::FlacPictureBody(3, "image/png", "", Zeros(200'000)))});
    const Bytes packet = OpusTags(comment);
    constexpr std::size_t full = std::size_t{255} * 255;
    const std::size_t pages = packet.size() / full + 1;
    struct Case {
        const char* What;
        std::vector<std::size_t> Sizes;
        bool Jumps;
        // 1: the landing page's sequence number, 2: its CRC, 3: a lacing value of a page
        // passed over (its CRC then fails; the walk took it and cut the comment short)
        int Damage = 0;
        std::size_t Cut = 0;  // bytes the file lacks at its end
    };
    const Case cases[] = {
        {"full pages", std::vector<std::size_t>(pages, full), true},
        {"one short page in between",
         [&] {
             std::vector<std::size_t> s(pages, full);
             s[1] = std::size_t{255} * 100;
             return s;
         }(),
         false},
        {"a wrong sequence number", std::vector<std::size_t>(pages, full), false, 1},
        {"a bad CRC where it lands", std::vector<std::size_t>(pages, full), false, 2},
        {"a damaged page passed over", std::vector<std::size_t>(pages, full), true, 3},
        {"a landing past the end of the file", std::vector<std::size_t>(pages, full), false, 0,
         3 * full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::uint32_t sequence = 1;
        Bytes file = Page(6, 0, First, 0, {OpusHead()});
        const std::size_t secondPage = file.size() + 27 + c.Sizes[0] / 255 + c.Sizes[0];
        Bytes tags = PacketOver(6, sequence, packet, c.Sizes);
        const std::size_t rest = packet.size() - (pages - 1) * full;
        const std::size_t landing = tags.size() - (27 + rest / 255 + 1 + rest);
        if (c.Damage == 1) {
            // One more than it should be, its CRC made right for it.
            tags[landing + 18] += 1;
            Bytes page(tags.begin() + std::ptrdiff_t(landing), tags.end());
            std::fill_n(page.begin() + 22, 4, 0);
            const std::uint32_t crc = PageCRC(page);
            for (int i = 0; i < 4; ++i)
                tags[landing + 22 + std::size_t(i)] = std::uint8_t(crc >> (8 * i));
        }
        if (c.Damage == 2) tags[landing + 22] ^= 1;
        if (c.Damage == 3) tags[secondPage - file.size() + 27 + 100] = 254;
        file += tags;
        const auto audioAt = std::int64_t(file.size());
        file += Page(6, sequence, 0, 48312, {Zeros(300)}) +
                Page(6, sequence + 1, Last, 96312, {Zeros(300)});
        if (c.Cut) file.resize(std::size_t(audioAt) - c.Cut);
        MadeFile made;
        made.Add(file);
        tagscope::File open(made);
        Ogg o;
        ASSERT_TRUE(o.LoadFromFile(open));
        // What the walk over every header gives.
        if (c.Cut) {
            EXPECT_EQ(o.AudioStart(), -1);
            EXPECT_TRUE(Warns(o, "The file ends inside the header packets")) << checks::Describe(o);
        } else {
            EXPECT_EQ(o.AudioStart(), audioAt);
            EXPECT_EQ(o.HeaderPages(), sequence - 1);
            EXPECT_EQ(o.Samples(), 96000);
            EXPECT_TRUE(o.Warnings().empty()) << o.Warnings().front();
            ASSERT_EQ(o.Comment().Fields().size(), 2u);
            EXPECT_EQ(o.Comment().Fields()[1].Picture->Size, 200'000u);
            EXPECT_EQ(o.Comment().Title(), "Jumped");
        }
        EXPECT_EQ(std::count(made.Reads.begin(), made.Reads.end(), std::int64_t(secondPage)),
                  c.Jumps ? 0 : 1);
    }
}

TEST(OggEnd, TheLastPageIsFoundAsTheEndsWindowsGrow) {
    const Bytes head =
        Page(8, 0, First, 0, {OpusHead()}) + Page(8, 1, 0, 0, {OpusTags(VorbisComment("v", {}))});
    const auto last = [](std::size_t Bytes, bool GoodCRC = true, std::int64_t Granule = 96312) {
        return RawPage(8, 90, Last, Granule, Lacing(Bytes), Zeros(Bytes), GoodCRC);
    };
    const auto os = [](std::size_t N) { return ::Bytes(N, 'O'); };
    // Each window ends at the end of the file: 16 KiB, then a greatest page and 4 KiB, then
    // two greatest pages at a time.
    const std::int64_t second = 16384 + GreatestPage + 4096;
    const struct {
        const char* What;
        Bytes Tail;
        std::int64_t EndBytes;  // at most, read after the headers
    } cases[] = {
        {"a last page of 12 KB", last(12000), 16384},
        {"behind a tag of 3 KB", last(12000) + os(3000), 16384},
        {"a last page of 40 KB", last(40000), second},
        {"behind 30 KB of anything", last(12000) + os(30000), second},
        {"a greatest last page", last(255 * 255 - 1), second},
        {"a greatest last page behind 20 KB", last(255 * 255 - 1) + os(20000),
         second + 2 * GreatestPage},
        {"behind a page whose CRC fails", last(12000) + last(2000, false, 999312), 16384},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        MadeFile made;
        made.Add(head);
        made.Add(MadeFile::Run{{8}, 6});
        made.Add(c.Tail);
        tagscope::File file(made);
        Ogg o;
        ASSERT_TRUE(o.LoadFromFile(file));
        EXPECT_EQ(o.Samples(), 96000);
        EXPECT_EQ(o.LastPageOffset(), std::int64_t(head.size()) + 6 * BigPage);
        EXPECT_LE(made.BytesFrom(o.AudioStart()), c.EndBytes);
    }
}

TEST(OggPageCRC, EveryWayOfSummingItAgreesWithTheBytewiseOne) {
    // This polynomial's check value of "123456789", from 0, without a final inversion.
    EXPECT_EQ(tagscope::OggCRCBytewise(0, Str("123456789")), 0x89A1897Fu);
    // Lengths on either side of the multiplications' blocks (16 bytes) and rounds (64, 128),
    // up to beyond the greatest page; starts off every alignment; a CRC carried in.
    std::mt19937 random(25);
    Bytes bytes(70'064);
    for (auto& b : bytes) b = std::uint8_t(random());
    std::vector<std::size_t> lengths = {0,   1,   15,  16,  17,  63,  64,    65,   127,
                                        128, 129, 143, 144, 191, 192, 65307, 70000};
    for (int i = 0; i < 200; ++i) lengths.push_back(random() % 70'001);
    for (const std::size_t n : lengths)
        for (const std::size_t start : {0, 1, 7, 13, 32, 63}) {
            const std::span<const std::uint8_t> s(bytes.data() + start, n);
            for (const std::uint32_t from : {std::uint32_t{0}, std::uint32_t(random())}) {
                const std::uint32_t want = tagscope::OggCRCBytewise(from, s);
                EXPECT_EQ(tagscope::OggCRCTables(from, s), want) << n << " from " << start;
                EXPECT_EQ(tagscope::OggCRCFolded(from, s), want) << n << " from " << start;
                EXPECT_EQ(tagscope::OggCRCWideFolded(from, s), want) << n << " from " << start;
            }
        }
    // A page's CRC is the one stored in it, over its bytes with those four as zeros.
    for (const std::size_t body : {std::size_t{0}, std::size_t{40}, std::size_t{65024}}) {
        const Bytes page = RawPage(3, 7, 0, 1234, Lacing(body),
                                   Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(body)));
        const std::uint32_t stored = std::uint32_t(page[22]) | std::uint32_t(page[23]) << 8 |
                                     std::uint32_t(page[24]) << 16 | std::uint32_t(page[25]) << 24;
        EXPECT_EQ(tagscope::OggPageCRC(page), stored) << body;
    }
    RecordProperty("folding", tagscope::OggCRCWideFoldingAvailable() ? "256 bits"
                              : tagscope::OggCRCFoldingAvailable()   ? "128 bits"
                                                                     : "none");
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
    // A header cut by the end of bytes held in memory: nothing past them is looked at (a
    // sanitizer tells).
    const Bytes cutHead = Page(4, 0, First, 0, {OpusHead()}) + Str("OggS") + Zeros(10);
    const std::vector<std::uint8_t> exact(cutHead.begin(), cutHead.end());
    tagscope::File::MemorySource memory(exact.data(), std::int64_t(exact.size()));
    tagscope::File inMemory(memory);
    Ogg cut;
    EXPECT_TRUE(cut.LoadFromFile(inMemory));
    EXPECT_TRUE(Warns(cut, "No Ogg page at offset 47")) << checks::Describe(cut);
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

TEST(OggStream, TellsWhichStreamTheLastPageBelongsTo) {
    const Bytes vorbis = VorbisFile(SampleComment(), {1000, 2000}, VorbisId(), 1);
    const Bytes opus = OpusFile(VorbisComment("o", {}), {48312}, OpusHead(), 9);
    const Bytes mux = Page(1, 0, First, 0, {VorbisId()}) + Page(2, 0, First, 0, {OpusHead()}) +
                      Page(1, 1, 0, 0, {VorbisCommentPacket(SampleComment()), VorbisSetup()}) +
                      Page(2, 1, 0, 0, {OpusTags(VorbisComment("o", {}))}) +
                      Page(2, 2, Last, 9000, {Zeros(10)}) + Page(1, 2, Last, 3000, {Zeros(10)});
    Bytes muxOpusLast = mux;
    std::swap_ranges(muxOpusLast.end() - std::ptrdiff_t{2} * 38, muxOpusLast.end() - 38,
                     muxOpusLast.end() - 38);
    Bytes badEnd = VorbisFile(SampleComment(), {1000});
    badEnd.back() ^= 1;
    const struct {
        const char* What;
        Bytes File;
        std::optional<std::uint32_t> Serial;
        const char* Codec;
    } cases[] = {
        {"one stream", vorbis, 1, "vorbis"},
        {"a chain whose second link is Opus", vorbis + opus, 9, "opus"},
        // The third link's first page is not where the first link ends.
        {"a chain of three links",
         vorbis + opus + OpusFile(VorbisComment("o", {}), {48312}, OpusHead(), 12), 12, ""},
        {"a multiplexed file ending with its first stream", mux, 1, "vorbis"},
        {"a multiplexed file ending with its second", muxOpusLast, 2, "opus"},
        {"no page with a matching CRC at the end", badEnd, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const auto l = Load(c.File);
        ASSERT_TRUE(l->O.Valid()) << l->O.Error();
        EXPECT_EQ(l->O.EndSerial(), c.Serial);
        EXPECT_EQ(l->O.EndCodec(), c.Codec);
    }
}

// A link's header pages: the first audio page follows them.
Bytes VorbisHead(std::uint32_t Serial) {
    return Page(Serial, 0, First, 0, {VorbisId()}) +
           Page(Serial, 1, 0, 0, {VorbisCommentPacket(SampleComment()), VorbisSetup()});
}

TEST(OggChain, TheFirstLinkEndsWhereBisectionFindsIt) {
    // 6 MiB of a first link, then a second of 2 MiB: its end lies far beyond the end search.
    Bytes file = VorbisHead(1);
    const std::int64_t pages = std::int64_t(6) * 1024 * 1024 / BigPage;
    for (std::int64_t k = 0; k < pages; ++k)
        file += BigPageOf(1, std::uint32_t(2 + k), k + 1 == pages ? Last : 0, (k + 1) * 1024, true);
    file += VorbisHead(2);
    for (int k = 0; k < 32; ++k)
        file +=
            BigPageOf(2, std::uint32_t(2 + k), k == 31 ? Last : 0, std::int64_t(k + 1) * 512, true);
    const auto l = Load(file);
    ASSERT_TRUE(l->O.Valid()) << l->O.Error();
    EXPECT_TRUE(l->O.MoreStreams());
    EXPECT_EQ(l->O.Samples(), pages * 1024);
    EXPECT_EQ(l->O.LastPageOffset(), std::int64_t(VorbisHead(1).size()) + (pages - 1) * BigPage);
    EXPECT_TRUE(Warns(l->O, "more than one logical stream"));
    // Its bit rate of its own bytes alone.
    EXPECT_EQ(l->O.BitRate(), std::llround(double(pages * BigPage) * 8 * 44100 / (pages * 1024)));
}

TEST(OggChain, BisectionStaysWithin32ReadsOnAnyFile) {
    using Run = MadeFile::Run;
    struct Case {
        const char* What;
        std::vector<std::variant<Bytes, Run>> Parts;
        std::optional<std::int64_t> Samples;
        const char* Warning;
    };
    const Run link1{{1}, 16384};  // 1 GiB
    const Run mux1{{1, 3}, 16385};
    const Case cases[] = {
        {"a first link of 1 GiB",
         {VorbisHead(1), link1, VorbisHead(2), Run{{2}, 40, true, true}},
         MadeFile::LastGranule(link1, 1),
         ""},
        {"a multiplexed first link",
         {Page(1, 0, First, 0, {VorbisId()}) + Page(3, 0, First, 0, {VorbisId()}) +
              Page(1, 1, 0, 0, {VorbisCommentPacket(SampleComment()), VorbisSetup()}) +
              Page(3, 1, 0, 0, {VorbisCommentPacket(SampleComment()), VorbisSetup()}),
          mux1, VorbisHead(2), Run{{2}, 3, true, true}},
         MadeFile::LastGranule(mux1, 1),
         ""},
        {"a second link of 3 GiB",
         {VorbisHead(1), Run{{1}, 100}, VorbisHead(2), Run{{2}, 49152, true, true}},
         100 * 1024,
         ""},
        {"no CRC holds between the links",
         {VorbisHead(1), Run{{1}, 16384, false}, VorbisHead(2), Run{{2}, 40, true, true}},
         std::nullopt,
         "between the first link of the chain and the last"},
        {"a first link of 1 PiB",
         {VorbisHead(1), Run{{1}, (std::int64_t(1) << 50) / BigPage}, VorbisHead(2),
          Run{{2}, 40, true, true}},
         std::nullopt,
         "before the next link of the chain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        MadeFile made;
        for (const auto& p : c.Parts) std::visit([&](const auto& P) { made.Add(P); }, p);
        tagscope::File file(made);
        Ogg o;
        ASSERT_TRUE(o.LoadFromFile(file));
        EXPECT_EQ(o.Samples(), c.Samples);
        EXPECT_TRUE(o.MoreStreams());
        if (*c.Warning) EXPECT_TRUE(Warns(o, c.Warning)) << checks::Describe(o);
        // The reads between the headers and the end's window: the bisection's alone.
        const std::int64_t endWindow = made.Size() - std::int64_t(2) * (27 + 255 + 255 * 255);
        const auto middle = std::count_if(made.Reads.begin(), made.Reads.end(), [&](auto At) {
            return At >= o.AudioStart() && At < endWindow;
        });
        EXPECT_LE(middle, 32);
        EXPECT_LE(made.Reads.size(), 32u + 8u);
    }
}

}  // namespace

namespace {

const std::string Fixtures = TAGSCOPE_SOURCE_DIR "/tests/readers/fixtures/ogg/";

Bytes FileBytes(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(OggVorbisStart, AStreamThatStartsLateIsWarnedAbout) {
    // Packets long, long, short, long: 0 + 1024 + 576 + 576 samples.
    const std::vector<Bytes> packets = {AudioPacket(1), AudioPacket(1), AudioPacket(0),
                                        AudioPacket(1)};
    const auto file = [&](std::int64_t Granule, std::uint8_t Flags, const Bytes& Setup,
                          const std::vector<Bytes>& Audio) {
        return Page(7, 0, First, 0, {VorbisId()}) +
               Page(7, 1, 0, 0, {VorbisCommentPacket(SampleComment()), Setup}) +
               Page(7, 2, Flags, Granule, Audio) +
               ((Flags & Last) ? Bytes{} : Page(7, 3, Last, Granule + 5000, {AudioPacket(1)}));
    };
    Bytes cut = SetupOfTwoModes();
    cut.resize(cut.size() - 3);
    const struct {
        const char* What;
        Bytes File;
        std::optional<std::int64_t> Start;
        const char* Warning;
    } cases[] = {
        {"starts at 0", file(2176, 0, SetupOfTwoModes(), packets), 0, nullptr},
        {"starts late", file(9176, 0, SetupOfTwoModes(), packets), 7000,
         "starts late, at sample 7000"},
        {"its only audio page trimmed at the end", file(2000, Last, SetupOfTwoModes(), packets), 0,
         nullptr},
        {"a first granule too small", file(2000, 0, SetupOfTwoModes(), packets), std::nullopt,
         nullptr},
        {"a packet that is no audio", file(9176, 0, SetupOfTwoModes(), {Bytes{1} + Zeros(5)}),
         std::nullopt, nullptr},
        {"a setup header cut short", file(9176, 0, cut, packets), std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const auto l = Load(c.File);
        ASSERT_TRUE(l->O.Valid()) << l->O.Error();
        EXPECT_EQ(l->O.StartSamples(), c.Start);
        EXPECT_EQ(Warns(l->O, "starts late"), c.Start.value_or(0) > 0);
        if (c.Warning) EXPECT_TRUE(Warns(l->O, c.Warning)) << checks::Describe(l->O);
        EXPECT_EQ(l->O.Samples(), l->O.LastGranule());  // the length counts from 0 all the same
    }
}

// Each page's place, walked from the start of the file.
std::vector<std::size_t> PagesOf(const Bytes& Whole) {
    std::vector<std::size_t> at{0};
    while (at.back() + 27 <= Whole.size()) {
        const std::size_t p = at.back(), n = Whole[p + 26];
        std::size_t body = 0;
        for (std::size_t i = 0; i < n; ++i) body += Whole[p + 27 + i];
        at.push_back(p + 27 + n + body);
    }
    at.pop_back();
    return at;
}

TEST(OggStream, RealChainedAndMultiplexedFilesTellTheStreamAtTheEnd) {
    // Against a walk over every page: the serial of the last one, and the codec of the first
    // page of that serial.
    for (const char* name : {"v_q5_44s.ogg", "c_44s_22m.ogg", "c_48s_22m.opus", "m_44s_22m.ogg",
                             "m_48s_22m.opus", "f_44s.oga"}) {
        SCOPED_TRACE(name);
        const Bytes whole = FileBytes(Fixtures + name);
        const std::vector<std::size_t> pages = PagesOf(whole);
        const auto serialAt = [&](std::size_t P) {
            return std::uint32_t(whole[P + 14]) | std::uint32_t(whole[P + 15]) << 8 |
                   std::uint32_t(whole[P + 16]) << 16 | std::uint32_t(whole[P + 17]) << 24;
        };
        const std::uint32_t last = serialAt(pages.back());
        const std::size_t first = *std::find_if(pages.begin(), pages.end(), [&](std::size_t P) {
            return serialAt(P) == last && (whole[P + 5] & First);
        });
        const std::uint8_t mark = whole[first + 27 + whole[first + 26] + 1];
        const std::string codec = mark == 'v' ? "vorbis" : mark == 'p' ? "opus" : "flac";
        Ogg o;
        ASSERT_TRUE(o.LoadFromFile(Fixtures + name));
        EXPECT_EQ(o.EndSerial(), last);
        EXPECT_EQ(o.EndCodec(), codec);
        EXPECT_EQ(o.MoreStreams(), name[1] == '_' && name[0] != 'v' && name[0] != 'f');
    }
}

TEST(OggVorbisStart, RealEncodersStartAtZeroAndACutFileLate) {
    // oggenc's and ffmpeg's setup headers: each first page holds what its granule says.
    for (const char* name : {"v_cbr_44s.ogg", "v_q0_48s.ogg", "v_q3_22m.ogg", "v_q5_44s.ogg",
                             "c_44s_22m.ogg", "m_44s_22m.ogg"}) {
        SCOPED_TRACE(name);
        Ogg o;
        ASSERT_TRUE(o.LoadFromFile(Fixtures + name));
        EXPECT_EQ(o.StartSamples(), 0);
        EXPECT_FALSE(Warns(o, "starts late"));
    }
    // v_cbr_44s.ogg without its first audio page (pages 0 and 1 hold the headers): oggdec
    // decodes 40998 samples of it, the last granule less the start.
    const Bytes whole = FileBytes(Fixtures + "v_cbr_44s.ogg");
    std::vector<std::size_t> at{0};
    while (at.back() < whole.size()) {
        const std::size_t p = at.back(), n = whole[p + 26];
        std::size_t body = 0;
        for (std::size_t i = 0; i < n; ++i) body += whole[p + 27 + i];
        at.push_back(p + 27 + n + body);
    }
    Bytes late(whole.begin(), whole.begin() + std::ptrdiff_t(at[2]));
    late.insert(late.end(), whole.begin() + std::ptrdiff_t(at[3]), whole.end());
    const auto l = Load(late);
    EXPECT_EQ(l->O.StartSamples(), 25152);
    EXPECT_EQ(*l->O.Samples() - *l->O.StartSamples(), 40998);
    EXPECT_TRUE(Warns(l->O, "starts late, at sample 25152"));
}
