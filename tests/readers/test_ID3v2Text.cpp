#include "readers/ID3v2Text.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "support/Loaded.h"
#include "support/Reads.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"

using namespace std::string_literals;
using namespace tagscope;

// Heap bytes in use through operator new, and the most in use at once, for the bounds on what
// a load keeps and holds: time is no measure on a shared machine.
namespace {
std::atomic<std::size_t> heapInUse{0}, heapPeak{0};
void* Allocate(std::size_t Size) {
    void* p = std::malloc(Size ? Size : 1);
    if (!p) throw std::bad_alloc();
    const std::size_t now = heapInUse += malloc_usable_size(p);
    std::size_t peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {}
    return p;
}
void Release(void* P) {
    if (!P) return;
    heapInUse -= malloc_usable_size(P);
    std::free(P);
}
}  // namespace

void* operator new(std::size_t Size) { return Allocate(Size); }
void* operator new[](std::size_t Size) { return Allocate(Size); }
void operator delete(void* P) noexcept { Release(P); }
void operator delete[](void* P) noexcept { Release(P); }
void operator delete(void* P, std::size_t) noexcept { Release(P); }
void operator delete[](void* P, std::size_t) noexcept { Release(P); }

namespace {

using build::Frame;

Bytes Tag(int Version, const Bytes& Body, std::uint8_t Flags = 0) {
    return build::ID3v2(std::uint8_t(Version), Flags, Body);
}

// A text frame's content: the encoding byte, then the bytes as given.
Bytes Enc(std::uint8_t Encoding, const std::string& Raw) { return Bytes{Encoding} + Str(Raw); }

Bytes Audio() { return Bytes{0xFF, 0xFB, 0x90, 0x00} + Zeros(60); }

using Loaded = LoadedFrom<ID3v2Text>;

std::string Title(int Version, const Bytes& Content) {
    Loaded l(Tag(Version, Frame(Version, Version == 2 ? "TT2" : "TIT2", Content)) + Audio());
    return l.Tag.Title();
}

Bytes Compress(const std::string& Text, int Level = Z_DEFAULT_COMPRESSION) {
    uLongf size = compressBound(uLong(Text.size()));
    Bytes out(size);
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(Text.data()), uLong(Text.size()),
              Level);
    out.resize(size);
    return out;
}

}  // namespace

TEST(ID3v2Text, EachEncodingWithItsOwnTerminator) {
    const struct {
        int version;
        Bytes content;
        std::string title;
    } cases[] = {
        {3, Enc(0, "Caf\xE9"), "Caf\xC3\xA9"},
        {3, Enc(0, "Caf\xE9\0"s), "Caf\xC3\xA9"},  // a final terminator is no value
        {3, Enc(1, "\xFF\xFE\x1F\x04@\x04"s), "\xD0\x9F\xD1\x80"},      // BOM little-endian
        {3, Enc(1, "\xFE\xFF\x04\x1F\x04@\0\0"s), "\xD0\x9F\xD1\x80"},  // BOM big-endian
        {3, Enc(1, "\x1F\x04@\x04"s), "\xD0\x9F\xD1\x80"},              // no BOM: little-endian
        {4, Enc(2, "\x04\x1F\x04@"s), "\xD0\x9F\xD1\x80"},
        {4, Enc(3, "Bj\xC3\xB6rk\0"s), "Bj\xC3\xB6rk"},
        {3, Enc(3, "Bj\xC3\xB6rk"), "Bj\xC3\xB6rk"},                   // UTF-8 in a 2.3 tag too
        {4, Enc(1, "\xFF\xFE\x3C\xD8\xB5\xDF"s), "\xF0\x9F\x8E\xB5"},  // outside the BMP
        // 00 00 at an odd offset is no terminator: U+0100 U+0041 stays whole.
        {4, Enc(1, "\xFF\xFE\x01\0\0A"s), "\x01\xE4\x84\x80"},
        {4, Enc(3, "a\xFF"), "a\xEF\xBF\xBD"},
        {2, Enc(1, "\xFF\xFEO\0K\0"s), "OK"},
        {4, Enc(4, "x"), ""},  // no such encoding
        {4, Bytes{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Title(c.version, c.content), c.title) << ::testing::PrintToString(c.content);
}

TEST(ID3v2Text, SeveralValuesJoined) {
    const struct {
        int version;
        Bytes content;
        std::string title;
    } cases[] = {
        {4, Enc(3, "A\0B\0"s), "A; B"},
        {3, Enc(0, "A\0B"s), "A; B"},  // 2.3 splits alike
        {3, Enc(0, "A/B"), "A/B"},     // "/" kept as written
        {4, Enc(0, "A\0\0B"s), "A; ; B"},
        {4,
         Enc(1, "\xFF\xFE"
                "A\0\0\0\xFF\xFE"
                "B\0"s),
         "A; B"},  // each value with its BOM
        {4,
         Enc(1, "\xFF\xFE"
                "A\0\0\0\xFE\xFF\0B\0\0"s),
         "A; B"},  // and its own byte order
    };
    for (const auto& c : cases)
        EXPECT_EQ(Title(c.version, c.content), c.title) << ::testing::PrintToString(c.content);
}

TEST(ID3v2Text, DescriptionsEndWithTheirEncodingsTerminator) {
    const Bytes body = Frame(4, "COMM",
                             Enc(1, "eng\xFF\xFE"
                                    "d\0\0\0\xFF\xFE"
                                    "c\0\0\0"s)) +
                       Frame(4, "WXXX",
                             Enc(1, "\xFF\xFE"
                                    "d\0\xE9\0\0\0http://e.x/\xE9\0"s)) +
                       Frame(4, "TXXX", Enc(0, "key\0value"s)) +
                       Frame(4, "WOAR", Str("http://a.b/\0junk"s));
    Loaded l(Tag(4, body) + Audio());
    EXPECT_EQ(l.Tag.Comment(), "c");
    EXPECT_EQ(l.Tag.Link(), "http://e.x/\xC3\xA9");  // the URL is ISO-8859-1 whatever the encoding
    ASSERT_EQ(l.Tag.Frames().size(), 4u);
    EXPECT_EQ(l.Tag.Frames()[2].Text, "value");
    EXPECT_EQ(l.Tag.Frames()[3].Text, "http://a.b/");
    // mutagen's empty UTF-16 description.
    Loaded m(Tag(4, Frame(4, "COMM",
                          Enc(1, "eng\xFF\xFE\0\0\xFF\xFE"
                                 "c\0\0\0"s))));
    EXPECT_EQ(m.Tag.Comment(), "c");
}

TEST(ID3v2Text, FieldsAndFallBacksAsTheExactView) {
    Loaded a(Tag(3, Frame(3, "TIT1", Enc(0, "Group")) + Frame(3, "TOPE", Enc(0, "Orig")) +
                        Frame(3, "TALB", Enc(0, "First")) + Frame(3, "TALB", Enc(0, "Last")) +
                        Frame(3, "TDRC", Enc(0, "2004-05-06")) + Frame(3, "TPOS", Enc(0, "1/2")) +
                        Frame(3, "TCOM", Enc(0, "C")) + Frame(3, "TENC", Enc(0, "E")) +
                        Frame(3, "TCOP", Enc(0, "(c)")) + Frame(3, "TLAN", Enc(0, "eng")) +
                        Frame(3, "TRCK", Enc(0, "300"))));
    EXPECT_EQ(a.Tag.Title(), "Group");
    EXPECT_EQ(a.Tag.Artist(), "Orig");
    EXPECT_EQ(a.Tag.Album(), "First; Last");  // two frames of one ID: their values
    EXPECT_EQ(a.Tag.Year(), "2004-05-06");    // the timestamp as stored
    EXPECT_EQ(a.Tag.Composer(), "C");
    EXPECT_EQ(a.Tag.Encoder(), "E");
    EXPECT_EQ(a.Tag.Copyright(), "(c)");
    EXPECT_EQ(a.Tag.Language(), "eng");
    EXPECT_EQ(a.Tag.Track(), 300u);
    EXPECT_EQ(a.Tag.TrackTotal(), std::nullopt);
    EXPECT_EQ(a.Tag.Disc(), 1u);
    EXPECT_EQ(a.Tag.DiscTotal(), 2u);

    Loaded b(Tag(3, Frame(3, "TYER", Enc(0, "1999")) + Frame(3, "TDRC", Enc(0, "2004")) +
                        Frame(3, "TIT2", Enc(0, "T")) + Frame(3, "TIT1", Enc(0, "G")) +
                        Frame(3, "TRCK",
                              Enc(1, "\xFF\xFE"
                                     "3\0/\0"
                                     "1\0"
                                     "2\0"s))));
    EXPECT_EQ(b.Tag.Year(), "2004");  // TDRC before TYER (YearFromTheFirstDateFrame)
    EXPECT_EQ(b.Tag.Title(), "T");
    EXPECT_EQ(b.Tag.Track(), 3u);  // a UTF-16 "3/12"
    EXPECT_EQ(b.Tag.TrackTotal(), 12u);

    Loaded c(Tag(2, Frame(2, "TOR", Enc(0, "1987")) + Frame(2, "TRK", Enc(0, "A7"))));
    EXPECT_EQ(c.Tag.Year(), "1987");
    EXPECT_EQ(c.Tag.Track(), std::nullopt);
    EXPECT_EQ(c.Tag.Title(), "");
}

// The date text as stored: TDRC, else TYER with TDAT's day and month, else TDRL, TDOR, TORY;
// version 2.2 TYE with TDA, else TOR. The first frame of these that holds a value, wherever it
// stands in the tag.
TEST(ID3v2Text, YearFromTheFirstDateFrame) {
    const auto f = [](int Version, const char* ID, const std::string& Text) {
        return Frame(Version, ID, Enc(0, Text));
    };
    const auto two = [](const std::string& A, const std::string& B) { return A + '\0' + B; };
    const struct {
        int Version;
        Bytes Frames;
        std::string Year;
    } cases[] = {
        {4, f(4, "TDRC", "2004-05-17T12:30"), "2004-05-17T12:30"},
        {4, f(4, "TYER", "1999") + f(4, "TDRC", "2004"), "2004"},
        {3, f(3, "TYER", "1999") + f(3, "TDRC", "2004"), "2004"},
        {3, f(3, "TDRC", "") + f(3, "TYER", "2001"), "2001"},
        {3, f(3, "TYER", "2004") + f(3, "TDAT", "1705"), "2004-05-17"},
        {3, f(3, "TDAT", "1705") + f(3, "TIME", "1230") + f(3, "TYER", "2004"), "2004-05-17"},
        {3, f(3, "TYER", "2004") + f(3, "TDAT", "175"), "2004"},
        {3, f(3, "TYER", "2004") + f(3, "TDAT", "17th"), "2004"},
        {3, f(3, "TYER", "c. 2004") + f(3, "TDAT", "1705"), "c. 2004"},
        {3, f(3, "TYER", two("2001", "2002")) + f(3, "TDAT", two("0101", "0202")),
         "2001-01-01; 2002-02-02"},
        {3, f(3, "TYER", "2004") + f(3, "TDRL", "2005"), "2004"},
        {4, f(4, "TDOR", "1970") + f(4, "TDRL", "2005-03"), "2005-03"},
        {4, f(4, "TORY", "1969") + f(4, "TDOR", "1970-01"), "1970-01"},
        {3, f(3, "TORY", "1969") + f(3, "TDAT", "0101"), "1969"},
        {2, f(2, "TYE", "1987") + f(2, "TDA", "0102"), "1987-02-01"},
        {2, f(2, "TOR", "1987") + f(2, "TYE", "1990"), "1990"},
        {2, f(2, "TOR", "1987"), "1987"},
        {4, f(4, "TDAT", "1705"), ""},
    };
    for (const auto& c : cases) {
        Loaded l(Tag(c.Version, c.Frames));
        EXPECT_EQ(l.Tag.Year(), c.Year) << c.Version << " " << ::testing::PrintToString(c.Frames);
        EXPECT_FALSE(l.Tag.Cut("year"));
    }
}

TEST(ID3v2Text, GenresResolved) {
    const struct {
        std::vector<std::string> values;
        std::string genre;
    } cases[] = {
        {{"(17)"}, "Rock"},
        {{"17"}, "Rock"},
        {{"Rock"}, "Rock"},
        {{"(17)Rock"}, "Rock"},
        {{"(4)Eurodisco"}, "Disco; Eurodisco"},
        {{"(51)(39)"}, "Techno-Industrial; Noise"},
        {{"(RX)"}, "Remix"},
        {{"(CR)"}, "Cover"},
        {{"RX"}, "Remix"},
        {{"((I think)"}, "(I think)"},
        {{"21", "Eurodisco"}, "Ska; Eurodisco"},
        {{"(148)"}, "Abstract"},
        {{"(192)"}, "192"},  // a number without a name stays a number
        {{"255"}, "255"},
        {{"300"}, "300"},
        {{"(40)"}, "AlternRock"},          // spelled as GenreTable spells it
        {{"17", "Rock", "(17)"}, "Rock"},  // each distinct value once
        {{"(17) Rock"}, "Rock;  Rock"},
        {{"Rock (live)"}, "Rock (live)"},
        {{"(foo)bar"}, "(foo)bar"},
        {{""}, ""},
    };
    for (const auto& [values, genre] : cases)
        EXPECT_EQ(ResolveGenres(values), genre) << ::testing::PrintToString(values);
    Loaded l(Tag(4, Frame(4, "TCON", Enc(3, "17\0Eurodisco\0"s))));
    EXPECT_EQ(l.Tag.Genre(), "Rock; Eurodisco");
    ASSERT_EQ(l.Tag.Frames().size(), 1u);
    EXPECT_EQ(l.Tag.Frames()[0].Text, "17; Eurodisco");  // the frame's own text is as stored
}

TEST(ID3v2Text, UnsynchronisationUndone) {
    // 2.3: the whole body, frame headers and sizes included, is unsynchronised. The frame
    // holds 00 'a' FF E0 'b' (5 bytes), stored with a 00 behind the FF.
    const Bytes stored23 = Str("TIT2") + BE32(5) + Zeros(2) + Bytes{0, 'a', 0xFF, 0x00, 0xE0, 'b'} +
                           Frame(3, "TPE1", Enc(0, "next"));
    Loaded a(Tag(3, stored23, 0x80));
    EXPECT_EQ(a.Tag.Title(), "a\xC3\xBF\xC3\xA0"
                             "b");
    EXPECT_EQ(a.Tag.Artist(), "next");

    // 2.4: frame headers as stored, sizes counting stored bytes; the frame's flag 0x02 or the
    // tag's flag undoes it inside the frame.
    const Bytes content{0, 'a', 0xFF, 0x00, 0xE0, 'b'};
    Loaded b(Tag(4, Frame(4, "TIT2", content, 0x02) + Frame(4, "TPE1", Enc(0, "next"))));
    EXPECT_EQ(b.Tag.Title(), "a\xC3\xBF\xC3\xA0"
                             "b");
    EXPECT_EQ(b.Tag.Artist(), "next");
    Loaded c(Tag(4, Frame(4, "TIT2", content) + Frame(4, "TPE1", Enc(0, "next")), 0x80));
    EXPECT_EQ(c.Tag.Title(), "a\xC3\xBF\xC3\xA0"
                             "b");
    EXPECT_EQ(c.Tag.Artist(), "next");
    // Without any flag the 00 is data: a Latin-1 text that ends there.
    Loaded d(Tag(4, Frame(4, "TIT2", content)));
    EXPECT_EQ(d.Tag.Title(), "a\xC3\xBF; \xC3\xA0"
                             "b");
}

TEST(ID3v2Text, ExtendedHeadersSkippedAsEachVersionSizesThem) {
    // 2.3: size 6 leaving itself out, flags, padding size. 2.4: syncsafe size 6 counting
    // itself, one flag byte count, the flags.
    const Bytes ext23 = BE32(6) + Zeros(6);
    const Bytes ext24 = Syncsafe(6) + Bytes{1, 0};
    Loaded a(Tag(3, ext23 + Frame(3, "TIT2", Enc(0, "three")) + Zeros(8), 0x40));
    EXPECT_EQ(a.Tag.Title(), "three");
    Loaded b(Tag(4, ext24 + Frame(4, "TIT2", Enc(0, "four")) + Zeros(8), 0x40));
    EXPECT_EQ(b.Tag.Title(), "four");
    // 2.3 with a CRC: size 10.
    Loaded c(Tag(3, BE32(10) + Bytes{0x80, 0} + Zeros(8) + Frame(3, "TIT2", Enc(0, "crc")), 0x40));
    EXPECT_EQ(c.Tag.Title(), "crc");
}

TEST(ID3v2Text, CompressedFramesInflated) {
    const std::string text = "\0"s + std::string(3000, 'z');
    // 2.3: flag 0x80, then the inflated size (4 bytes, plain) before the zlib data.
    Loaded a(Tag(3, Frame(3, "TIT2", BE32(std::uint32_t(text.size())) + Compress(text), 0x80) +
                        Frame(3, "TPE1", Enc(0, "next"))));
    EXPECT_EQ(a.Tag.Title(), std::string(3000, 'z'));
    EXPECT_EQ(a.Tag.Artist(), "next");
    ASSERT_EQ(a.Tag.Frames().size(), 2u);
    EXPECT_TRUE(a.Tag.Frames()[0].Compressed);
    EXPECT_FALSE(a.Tag.Frames()[0].Cut);
    // 2.4: flags 0x08 with the data-length indicator 0x01 (4 bytes, syncsafe).
    Loaded b(Tag(4, Frame(4, "TIT2", Syncsafe(std::uint32_t(text.size())) + Compress(text), 0x09)));
    EXPECT_EQ(b.Tag.Title(), std::string(3000, 'z'));
    // Data that does not inflate gives no text, and the walk goes on.
    Loaded c(Tag(4, Frame(4, "TIT2", Syncsafe(5) + Str("junk!"), 0x09) +
                        Frame(4, "TPE1", Enc(0, "next"))));
    EXPECT_EQ(c.Tag.Title(), "");
    EXPECT_EQ(c.Tag.Artist(), "next");
    // A frame that inflates far beyond the limit stops at it, marked as cut: the output is
    // full long before the input ends, and of the 200 KiB stored (the fastest level keeps more)
    // only the first few blocks are read.
    // NOLINTNEXTLINE(bugprone-string-constructor): the large length is the point of the case.
    const std::string huge = "\0"s + std::string(50'000'000, 'a');
    Loaded d(
        Tag(4, Frame(4, "TIT2", Syncsafe(std::uint32_t(huge.size())) + Compress(huge, Z_BEST_SPEED),
                     0x09)));
    EXPECT_LT(d.Reads.Bytes, 64 * 1024) << "bytes read";
    EXPECT_LE(d.Reads.Calls, 8) << "read calls";
    EXPECT_EQ(d.Tag.Title().size(), TextValueLimit);
    ASSERT_EQ(d.Tag.Frames().size(), 1u);
    EXPECT_TRUE(d.Tag.Frames()[0].Cut);
}

TEST(ID3v2Text, EncryptedFramesListedNotRead) {
    Loaded a(Tag(3, Frame(3, "TIT2", Bytes{0x80} + Str("secret"), 0x40) +
                        Frame(3, "TPE1", Enc(0, "open"))));
    ASSERT_EQ(a.Tag.Frames().size(), 2u);
    EXPECT_TRUE(a.Tag.Frames()[0].Encrypted);
    EXPECT_FALSE(a.Tag.Frames()[0].HasText);
    EXPECT_EQ(a.Tag.Title(), "");
    EXPECT_EQ(a.Tag.Artist(), "open");
    Loaded b(Tag(4, Frame(4, "TIT2", Bytes{0x80} + Str("secret"), 0x04)));
    ASSERT_EQ(b.Tag.Frames().size(), 1u);
    EXPECT_TRUE(b.Tag.Frames()[0].Encrypted);
}

TEST(ID3v2Text, GroupBytesSkipped) {
    Loaded a(Tag(4, Frame(4, "TIT2", Bytes{7} + Enc(0, "grouped"), 0x40)));
    EXPECT_EQ(a.Tag.Title(), "grouped");
    Loaded b(Tag(3, Frame(3, "TIT2", Bytes{7} + Enc(0, "grouped"), 0x20)));
    EXPECT_EQ(b.Tag.Title(), "grouped");
}

TEST(ID3v2Text, PlainFrameSizesOfOldWritersInA24Tag) {
    // 200 content bytes stored as 00 00 00 C8: no syncsafe number, and the syncsafe reading
    // lands inside the text; the plain one meets the next frame.
    const auto plain = [](std::string_view ID, const std::string& Content) {
        return Str(ID) + BE32(std::uint32_t(Content.size())) + Zeros(2) + Str(Content);
    };
    Loaded a(Tag(4, plain("TIT2", "\0"s + std::string(199, 't')) + plain("TPE1", "\0artist"s) +
                        Zeros(10)));
    EXPECT_EQ(a.Tag.Title(), std::string(199, 't'));
    EXPECT_EQ(a.Tag.Artist(), "artist");
    // The same sizes as syncsafe numbers (00 00 01 48) are read as such.
    Loaded b(Tag(4, Frame(4, "TIT2", Enc(0, std::string(199, 't'))) +
                        Frame(4, "TPE1", Enc(0, "artist")) + Zeros(10)));
    EXPECT_EQ(b.Tag.Title(), std::string(199, 't'));
    EXPECT_EQ(b.Tag.Artist(), "artist");
}

TEST(ID3v2Text, SizePaddingAndFooter) {
    const Bytes body = Frame(4, "TIT2", Enc(0, "x")) + Zeros(20);
    Loaded a(Tag(4, body) + Audio());
    EXPECT_TRUE(a.Tag.Exists());
    EXPECT_EQ(a.Tag.Size(), std::int64_t(10 + body.size()));
    EXPECT_EQ(a.Tag.Frames().size(), 1u);  // padding is no frame
    const Bytes footed = Tag(4, Frame(4, "TIT2", Enc(0, "x")), 0x10);
    Loaded b(footed + Str("3DI") + Bytes(footed.begin() + 3, footed.begin() + 10) + Audio());
    EXPECT_EQ(b.Tag.Size(), std::int64_t(footed.size() + 10));
    EXPECT_EQ(b.Tag.Title(), "x");
    // Junk where a frame ID belongs ends the walk.
    Loaded c(Tag(3, Frame(3, "TIT2", Enc(0, "x")) + Str("ab#dxxxxxxxxxx") +
                        Frame(3, "TPE1", Enc(0, "y"))));
    EXPECT_EQ(c.Tag.Title(), "x");
    EXPECT_EQ(c.Tag.Artist(), "");
}

TEST(ID3v2Text, NoFramesWithoutAReadableTag) {
    Loaded a(Tag(5, Frame(4, "TIT2", Enc(0, "x"))));
    EXPECT_TRUE(a.Result);
    EXPECT_TRUE(a.Tag.Exists());
    EXPECT_EQ(a.Tag.VersionID(), 5);
    EXPECT_TRUE(a.Tag.Frames().empty());
    Loaded b(Tag(2, Frame(2, "TT2", Enc(0, "x")), 0x40));  // 2.2 compression: never defined
    EXPECT_TRUE(b.Tag.Frames().empty());
    Loaded c(Str("ID3\x03"));
    EXPECT_FALSE(c.Result);
    EXPECT_FALSE(c.Tag.Exists());
    Loaded d(Str("id3") + Zeros(20));
    EXPECT_TRUE(d.Result);
    EXPECT_FALSE(d.Tag.Exists());
    ID3v2Text missing;
    EXPECT_FALSE(missing.LoadFromFile("/nonexistent/file.mp3"));
}

TEST(ID3v2Text, LongValuesWholeUpToTheLimitThenCutAtACharacter) {
    const std::string long300 = std::string(300, 'x');
    EXPECT_EQ(Title(3, Enc(0, long300)), long300);
    // 40,000 two-byte characters: 80,000 bytes of UTF-8, cut at 65,536 (a boundary).
    std::string omegas;
    for (int i = 0; i < 40000; ++i) omegas += "\xCE\xA9";
    Loaded a(Tag(4, Frame(4, "TIT2", Enc(3, omegas))));
    EXPECT_EQ(a.Tag.Title(), omegas.substr(0, TextValueLimit));
    ASSERT_EQ(a.Tag.Frames().size(), 1u);
    EXPECT_TRUE(a.Tag.Frames()[0].Cut);
    EXPECT_EQ(a.Tag.Frames()[0].Text.size(), TextValueLimit);
    EXPECT_TRUE(a.Tag.Cut("title"));
    EXPECT_FALSE(a.Tag.Cut("artist"));
    // Three-byte characters: the cut falls one byte before the limit.
    std::string cjk;
    for (int i = 0; i < 30000; ++i) cjk += "\xE6\x97\xA5";
    Loaded b(Tag(4, Frame(4, "TIT2", Enc(3, cjk))));
    EXPECT_EQ(b.Tag.Title(), cjk.substr(0, TextValueLimit - 1));
    EXPECT_FALSE(
        Loaded(Tag(4, Frame(4, "TIT2", Enc(3, std::string(TextValueLimit, 'x'))))).Tag.Cut("title"))
        << "a value of exactly the limit is whole";
    // UTF-16 text longer than what is decoded of a frame ends without a broken character.
    std::string wide = "\xFF\xFE";
    for (int i = 0; i < 200000; ++i) wide += "\x3C\xD8\xB5\xDF";
    Loaded c(Tag(4, Frame(4, "TIT2", Enc(1, wide))));
    EXPECT_EQ(c.Tag.Title().size(), TextValueLimit);
    EXPECT_EQ(c.Tag.Title().substr(c.Tag.Title().size() - 4), "\xF0\x9F\x8E\xB5");
}

TEST(ID3v2Text, ListAndTextOfOneTagAreBounded) {
    // 5,000 frames: 4,096 listed, then the list says it was cut; the TIT2 frames beyond the
    // list still give the title their values.
    Bytes many;
    for (int i = 0; i < 5000; ++i) many = many + Frame(4, "TIT2", Enc(0, std::to_string(i)));
    Loaded a(Tag(4, many));
    EXPECT_EQ(a.Tag.Frames().size(), TagEntryLimit);
    EXPECT_TRUE(a.Tag.FramesCut());
    EXPECT_EQ(a.Tag.Title().substr(0, 8), "0; 1; 2;");
    EXPECT_EQ(a.Tag.Title().substr(a.Tag.Title().size() - 10), "4998; 4999");
    // 20 frames of 60,000 bytes: the listed texts and descriptions stop at 1 MiB together,
    // later ones cut.
    Bytes big;
    for (int i = 0; i < 20; ++i)
        big = big + Frame(4, "TXXX", Enc(0, "d\0"s + std::string(60000, char('a' + i))));
    Loaded b(Tag(4, big));
    std::size_t total = 0;
    for (const ID3v2Frame& f : b.Tag.Frames()) total += f.Text.size() + f.Description.size();
    EXPECT_EQ(total, TagTextLimit);
    EXPECT_FALSE(b.Tag.Frames()[0].Cut);
    EXPECT_TRUE(b.Tag.Frames()[17].Cut);
    EXPECT_TRUE(b.Tag.Frames()[19].Cut);
    EXPECT_TRUE(b.Tag.Frames()[19].Text.empty());
}

TEST(ID3v2Text, FramesAcrossTheReadBufferKeepTheirBytes) {
    // A tag of some 40 KiB is read in blocks: frames of varied sizes straddle the block
    // boundaries at different offsets, their texts and the frames behind them whole.
    for (const int version : {2, 3, 4}) {
        Bytes body;
        std::vector<std::string> texts;
        for (int i = 0; i < 2000; ++i) {
            texts.push_back(std::to_string(i) +
                            std::string(std::size_t(i % 13), char('a' + i % 26)));
            body = body +
                   Frame(version, version == 2 ? "TT2" : "TIT2", Enc(i % 2 ? 0 : 3, texts.back()));
        }
        Loaded l(Tag(version, body) + Audio());
        std::vector<std::string> got;
        for (const ID3v2Frame& f : l.Tag.Frames()) got.push_back(f.Text);
        EXPECT_EQ(got, texts) << "version 2." << version;
        std::string joined;
        for (const std::string& t : texts) joined += (joined.empty() ? "" : "; ") + t;
        EXPECT_EQ(l.Tag.Title(), joined);
    }
}

TEST(ID3v2Text, HugeClaimsCostLittle) {
    // A body of 256 MiB in a sparse file, a frame claiming 2 GiB, unsynchronised: read as far
    // as the tag goes and no further, in blocks, in bounded memory.
    {
        constexpr std::int64_t TagEnd = 10 + 0x0FFFFFFF;  // the header, then 7F 7F 7F 7F bytes
        TempFile file(Str("ID3\x03\0\x80\x7F\x7F\x7F\x7F"s) + Str("TIT2") + BE32(0x7FFFFFF0) +
                      Zeros(2) + Enc(0, "x"));
        file.resize(300 << 20);
        ID3v2Text t;
        bool result = false;
        const ReadCounts reads = ReadsOf([&] { result = t.LoadFromFile(file); });
        EXPECT_TRUE(result);
        EXPECT_EQ(t.Frames().size(), 1u);
        // "x", then zeros: each ends a Latin-1 value, so the values are "x" and empty ones.
        EXPECT_EQ(t.Title().substr(0, 5), "x; ; ");
        EXPECT_EQ(t.Title().size(), TextValueLimit);
        EXPECT_LE(reads.Bytes, TagEnd + 4096) << "bytes read";
        EXPECT_LE(reads.Calls, TagEnd / 4096 + 8) << "read calls";
    }
    // A 2.4 frame claiming 256 MiB in a small file.
    {
        Loaded l(Str("ID3\x04\0\0\x7F\x7F\x7F\x7F"s) + Str("TIT2") + Syncsafe(0x0FFFFFFF) +
                 Zeros(2) + Enc(0, "y"));
        EXPECT_TRUE(l.Result);
        EXPECT_EQ(l.Tag.Title(), "y");
        EXPECT_LE(l.Reads.Bytes, l.Stored) << "bytes read";
        EXPECT_LE(l.Reads.Calls, 3) << "read calls";
    }
}

TEST(ID3v2Text, AFinalExtraTerminatorOrByteOrderMarkIsNoValue) {
    const Bytes bom{0xFF, 0xFE};
    const struct {
        int version;
        Bytes content;
        std::string title;
    } cases[] = {
        {4, Enc(0, "1\0\0"s), "1"},
        {3, Enc(0, "1\0\0"s), "1"},
        {2, Enc(0, "1\0\0"s), "1"},
        {4, Enc(3, "1\0\0\0"s), "1"},
        {4,
         Enc(1, "\xFF\xFE"
                "1\0\0\0\xFF\xFE"s),
         "1"},  // a lone BOM behind the terminator
        {3,
         Enc(1, "\xFF\xFE"
                "1\0\0\0\xFF\xFE\0\0"s),
         "1"},
        {2,
         Enc(1, "\xFF\xFE"
                "1\0\0\0\xFE\xFF"s),
         "1"},
        {4, Enc(2, "\0001\0\0\0\0"s), "1"},
        {4, Enc(0, "A\0\0B\0\0"s), "A; ; B"},  // an empty value between two stays
        {4, Enc(0, "\0\0"s), ""},
        {3, Enc(0, "\xFF\xFE"), "\xC3\xBF\xC3\xBE"},  // in ISO-8859-1 those bytes are text
    };
    for (const auto& c : cases)
        EXPECT_EQ(Title(c.version, c.content), c.title)
            << "version 2." << c.version << " " << ::testing::PrintToString(c.content);
    Loaded l(Tag(4, Frame(4, "COMM", Enc(0, "eng\0c\0\0"s))));
    EXPECT_EQ(l.Tag.Comment(), "c");
}

TEST(ID3v2Text, FramesOfOneTextIDJoinedInFileOrder) {
    Loaded a(Tag(3, Frame(3, "TPE1", Enc(0, "A")) + Frame(3, "TALB", Enc(0, "x")) +
                        Frame(3, "TPE1",
                              Enc(1, "\xFF\xFE"
                                     "B\0"s)) +
                        Frame(3, "TPE1", Enc(0, "A\0C"s)) +  // "A" is there already
                        Frame(3, "TRCK", Enc(0, "3/12")) + Frame(3, "TRCK", Enc(0, "4/9")) +
                        Frame(3, "TCON", Enc(0, "(17)")) + Frame(3, "TCON", Enc(0, "Jazz")) +
                        Frame(3, "WXXX", Enc(0, "\0http://a/"s)) +
                        Frame(3, "WXXX", Enc(0, "\0http://b/"s))));
    EXPECT_EQ(a.Tag.Artist(), "A; B; C");
    EXPECT_EQ(a.Tag.Track(), 3u);  // the first value gives the numbers
    EXPECT_EQ(a.Tag.TrackTotal(), 12u);
    EXPECT_EQ(a.Tag.Genre(), "Rock; Jazz");
    EXPECT_EQ(a.Tag.Link(), "http://b/");  // of links the last wins
    ASSERT_EQ(a.Tag.Frames().size(), 10u);
    EXPECT_EQ(a.Tag.Frames()[3].Text, "A; C");  // each frame lists its own values
    // Joined frames stop at the value limit, marked as cut.
    Bytes many;
    for (int i = 0; i < 3; ++i)
        many = many + Frame(4, "TIT2", Enc(0, std::string(40000, char('a' + i))));
    Loaded b(Tag(4, many));
    EXPECT_EQ(b.Tag.Title().size(), TextValueLimit);
    EXPECT_EQ(b.Tag.Title().substr(39998, 6), "aa; bb");
    EXPECT_TRUE(b.Tag.Cut("title"));
}

TEST(ID3v2Text, CommentIsTheUsersNotMachineData) {
    const auto comm = [](const std::string& Description, const std::string& Text) {
        return Frame(3, "COMM", Enc(0, "eng" + Description + "\0"s + Text));
    };
    const struct {
        Bytes body;
        std::string comment;
    } cases[] = {
        // As iTunes writes them: normalisation and CD database data around the user's comment.
        {comm("iTunNORM", " 0000044E 00000461") + comm("", "user") +
             comm("iTunes_CDDB_1", "9D09130B+47"),
         "user"},
        {comm("Desc", "first") + comm("", "empty") + comm("", "later"), "empty"},
        {comm("iTunPGAP", "0") + comm("Desc", "first") + comm("Other", "second"), "first"},
        {comm("iTunNORM", " 0000044E") + comm("iTunSMPB", " 00000000"), ""},
    };
    for (const auto& c : cases) {
        Loaded l(Tag(3, c.body));
        EXPECT_EQ(l.Tag.Comment(), c.comment) << ::testing::PrintToString(c.body);
    }
    // Every comment frame is listed with its language and description.
    Loaded l(Tag(4, Frame(4, "COMM",
                          Enc(1, "deu\xFF\xFE"
                                 "d\0\0\0\xFF\xFE"
                                 "c\0"s))));
    ASSERT_EQ(l.Tag.Frames().size(), 1u);
    EXPECT_TRUE(l.Tag.Frames()[0].HasDescription);
    EXPECT_EQ(l.Tag.Frames()[0].Language, "deu");
    EXPECT_EQ(l.Tag.Frames()[0].Description, "d");
    EXPECT_EQ(l.Tag.Frames()[0].Text, "c");
    Loaded v22(Tag(2, Frame(2, "COM", Enc(0, "XXXiTunNORM\0n\0"s)) +
                          Frame(2, "COM", Enc(0, "XXXnote\0y"s))));
    EXPECT_EQ(v22.Tag.Comment(), "y");
}

TEST(ID3v2Text, AFrameWhereTheAnnouncedExtendedHeaderShouldBe) {
    // The flag says "extended header", but the body starts with the frames: read from there,
    // with a warning.
    for (const int version : {3, 4}) {
        Bytes body;
        for (const char* id : {"TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCON", "TCOM"})
            body = body + Frame(version, id, Enc(0, id));
        Loaded l(Tag(version, body + Zeros(16), 0x40) + Audio());
        EXPECT_EQ(l.Tag.Frames().size(), 7u) << "version 2." << version;
        EXPECT_EQ(l.Tag.Title(), "TIT2");
        EXPECT_EQ(l.Tag.Composer(), "TCOM");
        ASSERT_EQ(l.Tag.Warnings().size(), 1u);
        EXPECT_NE(l.Tag.Warnings()[0].find("extended header"), std::string::npos);
    }
    // A real extended header, and a tag without one, warn of nothing.
    Loaded a(Tag(4, Syncsafe(6) + Bytes{1, 0} + Frame(4, "TIT2", Enc(0, "four")), 0x40));
    EXPECT_EQ(a.Tag.Title(), "four");
    EXPECT_TRUE(a.Tag.Warnings().empty());
    Loaded b(Tag(3, BE32(6) + Zeros(6) + Frame(3, "TIT2", Enc(0, "three")), 0x40));
    EXPECT_EQ(b.Tag.Title(), "three");
    EXPECT_TRUE(b.Tag.Warnings().empty());
}

TEST(ID3v2Text, ManyCompressedFramesInflateWithinTheTagsBudget) {
    // 4,000 TIT2 frames of 1 KiB stored, each inflating to 256 KiB: a bomb of 1 GiB. The
    // budget of 1 MiB of inflated text is spent after a few; the rest are listed, compressed
    // and cut, without text, and say so in one warning. What the load holds stays small: each
    // listed frame keeps no more capacity than its text.
    const std::string text = "\0"s + std::string(256 * 1024 - 1, 'a');
    const Bytes packed = Compress(text, Z_BEST_COMPRESSION);
    const Bytes one = Frame(3, "TIT2", BE32(std::uint32_t(text.size())) + packed, 0x80);
    Bytes body;
    body.reserve(one.size() * 4000);
    for (int i = 0; i < 4000; ++i) body.insert(body.end(), one.begin(), one.end());
    const Bytes file = Tag(3, body) + Audio();
    body = Bytes();
    TempFile f(file);
    ID3v2Text t;
    const std::size_t before = heapInUse;
    heapPeak = before;
    ASSERT_TRUE(t.LoadFromFile(f));
    const std::size_t peak = heapPeak - before, kept = heapInUse - before;
    ASSERT_EQ(t.Frames().size(), 4000u);
    std::size_t texts = 0, withText = 0;
    for (const ID3v2Frame& frame : t.Frames()) {
        texts += frame.Text.capacity();
        withText += frame.Text.empty() ? 0 : 1;
        EXPECT_TRUE(frame.Compressed);
        EXPECT_TRUE(frame.Cut);
    }
    EXPECT_LE(withText, 5u) << "frames inflated";
    EXPECT_LE(texts, TagTextLimit + std::size_t(4) * 4096) << "capacity of the listed texts";
    EXPECT_LT(peak, std::size_t(16) << 20) << "most heap in use during the load";
    EXPECT_LT(kept, std::size_t(4) << 20) << "heap the loaded tag holds";
    EXPECT_EQ(t.Title().size(), TextValueLimit);
    ASSERT_EQ(t.Warnings().size(), 1u);
    EXPECT_EQ(t.Warnings()[0].substr(0, 37), "3996 compressed frames were not infla");
}

namespace {

// The stored bytes of a picture frame's content up to its data, and what it says.
struct PictureCase {
    const char* Name;
    int Version;
    Bytes Head;
    std::uint8_t Flags;
    std::uint8_t TagFlags;
    bool Compressed;  // the content is zlib data behind its 4-byte size
    std::optional<int> Type;
    std::optional<std::string> MIME;
    std::optional<std::string> Description;
    bool Located;  // size and offset follow from the head
    bool Sized;    // size does
};

}  // namespace

TEST(ID3v2Text, PicturesListedFromTheirHeads) {
    const Bytes data = Str("\x89PNG") + Zeros(300);
    const Bytes apic = Bytes{0} + Str("image/jpeg"s + '\0') + Bytes{3} + Str("Cover"s + '\0');
    const std::vector<PictureCase> cases{
        {"2.3 Latin-1", 3, apic, 0, 0, false, 3, "image/jpeg", "Cover", true, true},
        {"2.4 UTF-16 description", 4,
         Bytes{1} + Str("image/png"s + '\0') + Bytes{4, 0xFF, 0xFE, 'C', 0, 'o', 0, 0, 0}, 0, 0,
         false, 4, "image/png", "Co", true, true},
        {"2.4 UTF-16BE, 00 00 at an odd offset", 4,
         Bytes{2} + Str("image/png"s + '\0') + Bytes{0, 0x01, 0, 0, 'C', 0, 0}, 0, 0, false, 0,
         "image/png",
         "\xC4\x80"
         "C",
         true, true},
        {"2.2 PIC", 2, Bytes{0} + Str("PNG") + Bytes{17, 0}, 0, 0, false, 17, "image/png", "", true,
         true},
        {"2.2 unknown format", 2, Bytes{0} + Str("TIF") + Bytes{3, 0}, 0, 0, false, 3, std::nullopt,
         "", true, true},
        {"type out of range", 3, Bytes{0} + Str("image/gif"s + '\0') + Bytes{48, 0}, 0, 0, false,
         48, "image/gif", "", true, true},
        {"2.4 frame unsynchronised", 4, apic, 0x02, 0, false, 3, "image/jpeg", "Cover", false,
         false},
        {"2.3 tag unsynchronised", 3, apic, 0, 0x80, false, 3, "image/jpeg", "Cover", false, true},
        {"2.3 compressed", 3, apic, 0x80, 0, true, 3, "image/jpeg", "Cover", false, true},
        {"2.4 compressed", 4, apic, 0x09, 0, true, 3, "image/jpeg", "Cover", false, true},
        {"MIME without terminator", 3, Bytes{0} + Str(std::string(5000, 'x')), 0, 0, false,
         std::nullopt, std::nullopt, std::nullopt, false, false},
        {"description without terminator", 3,
         Bytes{0} + Str("image/jpeg"s + '\0') + Bytes{3} + Str(std::string(5000, 'd')), 0, 0, false,
         3, "image/jpeg", std::nullopt, false, false},
        {"bad encoding", 3, Bytes{7} + Str("image/jpeg"s + '\0') + Bytes{3, 0}, 0, 0, false, 3,
         "image/jpeg", std::nullopt, false, false},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const Bytes plain = c.Head + (c.Head.size() > 1000 ? Bytes{} : data);
        std::string inflated(plain.begin(), plain.end());
        const Bytes content = c.Compressed ? (c.Version == 4 ? Syncsafe(std::uint32_t(plain.size()))
                                                             : BE32(std::uint32_t(plain.size()))) +
                                                 Compress(inflated)
                                           : plain;
        const char* id = c.Version == 2 ? "PIC" : "APIC";
        Loaded l(Tag(c.Version,
                     Frame(c.Version, id, content, c.Flags) +
                         Frame(c.Version, c.Version == 2 ? "TT2" : "TIT2", Enc(0, "next")),
                     c.TagFlags) +
                 Audio());
        ASSERT_EQ(l.Tag.Frames().size(), 2u);
        EXPECT_EQ(l.Tag.Title(), "next");
        const ID3v2Frame& f = l.Tag.Frames()[0];
        EXPECT_FALSE(f.HasText);
        ASSERT_TRUE(f.Picture);
        const TagPicture& p = *f.Picture;
        EXPECT_EQ(p.Type ? std::optional<int>(*p.Type) : std::nullopt, c.Type);
        EXPECT_EQ(p.MIME, c.MIME);
        EXPECT_EQ(p.Description, c.Description);
        const std::uint64_t dataSize = c.Head.size() > 1000 ? 0 : data.size();
        EXPECT_EQ(p.Size, c.Sized ? std::optional<std::uint64_t>(dataSize) : std::nullopt);
        const std::int64_t frameHeader = c.Version == 2 ? 6 : 10;
        EXPECT_EQ(p.Offset, c.Located ? std::optional<std::int64_t>(10 + frameHeader +
                                                                    std::int64_t(c.Head.size()))
                                      : std::nullopt);
    }
    EXPECT_EQ(PictureTypeName(3), "front cover");
    EXPECT_EQ(PictureTypeName(20), "publisher logotype");
    EXPECT_EQ(PictureTypeName(21), "");
}

TEST(ID3v2Text, PictureDataIsNeverRead) {
    // What a load reads does not grow with the picture behind the head, plain or compressed.
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        auto reads = [&](std::size_t Size) {
            std::string head = "\x00image/png\x00\x03\x00"s;
            std::string plain = head;
            plain.reserve(head.size() + Size);
            std::uint32_t seed = 1;  // data that does not compress
            for (std::size_t i = 0; i < Size; ++i) {
                seed = seed * 1103515245u + 12345u;
                plain += char(seed >> 24);
            }
            const Bytes content =
                compressed ? BE32(std::uint32_t(plain.size())) + Compress(plain) : Str(plain);
            Loaded l(Tag(3, Frame(3, "APIC", content, compressed ? 0x80 : 0)) + Audio());
            EXPECT_TRUE(l.Tag.Frames().at(0).Picture->Size == Size);
            return l.Reads.Bytes;
        };
        const std::int64_t small = reads(std::size_t(256) * 1024);
        const std::int64_t large = reads(std::size_t(16) * 1024 * 1024);
        if (small < 0) GTEST_SKIP() << "no /proc/self/io";
        EXPECT_EQ(small, large);
        EXPECT_LT(large, 128 * 1024);
    }
}

// mutagen's APIC (tests/readers/fixtures/id3/make.sh): a 600-byte PNG of type 3, no description.
TEST(ID3v2Text, PicturesMutagenWrote) {
    for (const char* name : {"v23_mutagen.mp3", "v24_mutagen.mp3"}) {
        SCOPED_TRACE(name);
        const std::string path = TAGSCOPE_FIXTURE_DIR "/id3/"s + name;
        ID3v2Text t;
        ASSERT_TRUE(t.LoadFromFile(path));
        const ID3v2Frame* apic = nullptr;
        for (const ID3v2Frame& f : t.Frames())
            if (f.ID == "APIC") apic = &f;
        ASSERT_TRUE(apic && apic->Picture);
        const TagPicture& p = *apic->Picture;
        EXPECT_EQ(p.Type, 3);
        EXPECT_EQ(PictureTypeName(*p.Type), "front cover");
        EXPECT_EQ(p.MIME, "image/png");
        EXPECT_EQ(p.Description, "");
        EXPECT_EQ(p.Size, 600u);
        ASSERT_TRUE(p.Offset);
        std::ifstream file(path, std::ios::binary);
        file.seekg(*p.Offset);
        std::string magic(4, '\0');
        file.read(magic.data(), 4);
        EXPECT_EQ(magic, "\x89PNG");
    }
}
