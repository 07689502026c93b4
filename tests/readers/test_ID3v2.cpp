/*
 * Checks TID3v2 by building tags, loading them from temporary files and comparing the getters with
 * expected values. Header, Tag and TagFile put frames from the build helpers behind a tag header,
 * while some tests join the bytes by hand to get sizes that disagree with the content. Load runs
 * LoadFromFile on such bytes, and Texts, ExpectNoValues and ExpectCleared then compare the state
 * left in the object. Many tests load several files into one object, so they also depend on each
 * load dropping earlier values. The tests on large tags measure the reads through LoadCost too.
 */
#include "readers/ID3v2.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/Reads.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"

using namespace std::string_literals;
using namespace std::string_view_literals;

namespace {

using build::Frame;
using build::FrameHeader;
using build::Text;

// BodySize counts what follows the ten header bytes, padding included. Nothing ties it to the
// bytes appended later, so a test can claim more or less than it writes.
Bytes Header(int Version, std::uint32_t BodySize, std::uint8_t Flags = 0) {
    return build::ID3v2Header(std::uint8_t(Version), Flags, BodySize);
}

using Frames = std::vector<std::pair<std::string, Bytes>>;

// A whole tag: header, the frames in order, then Padding zero bytes.
Bytes Tag(int Version, const Frames& List, std::size_t Padding = 0, std::uint8_t Flags = 0) {
    // The header's size is taken from the finished body, so it matches what is written. One TIT2
    // with "Title" and no padding makes 10 + 10 + 1 + 5 = 26 bytes: tag header, frame header,
    // encoding byte, text.
    Bytes body;
    for (const auto& [id, content] : List) body = body + Frame(Version, id, content);
    body = body + Zeros(Padding);
    return Header(Version, std::uint32_t(body.size()), Flags) + body;
}

// Tag plus some bytes of fake audio behind it.
Bytes TagFile(int Version, const Frames& List) {
    // The 16 zeros belong to the tag and end the frame walk; the bytes behind them lie outside the
    // size in the header.
    return Tag(Version, List, 16) + Bytes{0xFF, 0xFB, 0x90, 0x00} + Zeros(100);
}

// The TempFile object ends with this call, so later checks see only what LoadFromFile stored in T.
bool Load(TID3v2& T, const Bytes& Content) {
    TempFile file(Content);
    return T.LoadFromFile(file);
}

// Every text value, in declaration order, to compare whole states.
std::vector<std::string> Texts(const TID3v2& T) {
    // The expected lists in the tests rely on this order. Track is a number and has to be compared
    // separately.
    return {T.Title(),    T.Artist(),  T.Album(),     T.Year(),     T.Genre(), T.Comment(),
            T.Composer(), T.Encoder(), T.Copyright(), T.Language(), T.Link()};
}

void ExpectNoValues(const TID3v2& T) {
    // Eleven empty strings, one for each getter in Texts; adding a getter there means raising this
    // count.
    EXPECT_EQ(Texts(T), std::vector<std::string>(11));
    EXPECT_EQ(T.Track(), 0);
}

// Stricter than ExpectNoValues: a tag that was found but gave no values still has Exists() true,
// and passes only the other check.
void ExpectCleared(const TID3v2& T) {
    EXPECT_FALSE(T.Exists());
    EXPECT_EQ(T.VersionID(), 0);
    EXPECT_EQ(T.Size(), 0);
    ExpectNoValues(T);
}

// What one load costs in bytes read and read calls.
ReadCounts LoadCost(TID3v2& T, const std::string& Path, bool& Result) {
    // The return value carries the counts, so the load's own result goes out through Result.
    return ReadsOf([&] { Result = T.LoadFromFile(Path); });
}

}  // namespace

TEST(ID3v2, ClearedState) {
    TID3v2 t;
    ExpectCleared(t);
}

TEST(ID3v2, FewerThan10BytesOrNoFileGiveFalse) {
    TID3v2 t;
    EXPECT_FALSE(Load(t, {}));
    ExpectCleared(t);
    // Signature and version are present, but the header is one byte short, so even these are not
    // reported.
    EXPECT_FALSE(Load(t, Str("ID3\x03\x00\x00\x00\x00\x00"s)));  // 9 bytes
    ExpectCleared(t);
    TempDir dir;
    EXPECT_FALSE(t.LoadFromFile(dir.file("missing.mp3")));
    // A path that names a directory gives false, just as a missing file does.
    EXPECT_FALSE(t.LoadFromFile(dir.path().string()));
    ExpectCleared(t);
}

TEST(ID3v2, OtherSignaturesAreNoTag) {
    for (std::string_view sig : {"id3"sv, "ID2"sv, "Id3"sv, "\0ID"sv}) {
        // Each signature has three characters, so the copy replaces just "ID3" and the rest stays
        // a well-formed tag. The sv suffix matters for "\0ID", which would be empty as a plain C
        // string.
        Bytes file = Tag(3, {{"TIT2", Text("Title")}});
        std::copy(sig.begin(), sig.end(), file.begin());
        TID3v2 t;
        EXPECT_TRUE(Load(t, file)) << sig;
        ExpectCleared(t);
    }
    TID3v2 t;
    // Ten bytes are the least that load with true. That result means the file could be read, not
    // that it has a tag.
    EXPECT_TRUE(Load(t, Zeros(10)));
    ExpectCleared(t);
}

TEST(ID3v2, TotalTagSize) {
    // The size bytes weigh 2^21, 2^14, 2^7 and 1 with no bit masked off, plus 10 for the header
    // and 10 more if flag 0x10 announces a footer. So 0 0 2 1 gives 2 * 128 + 1 + 10 = 267, or 277
    // with a footer. Flags 0xEF set every bit except the footer's and change nothing. A total
    // above the file size becomes 0: 267 stands in a file of 267 bytes but not in one of 266.
    const struct {
        const char* name;
        std::uint8_t flags;
        Bytes sizeBytes;
        std::int64_t fileSize;
        std::int32_t size;
    } cases[] = {
        {"plain", 0x00, {0, 0, 2, 1}, 10000, 267},
        {"footer", 0x10, {0, 0, 2, 1}, 10000, 277},
        {"other flags ignored", 0xEF, {0, 0, 2, 1}, 10000, 267},
        {"eight bits of the last byte", 0x00, {0, 0, 0, 0xFF}, 10000, 265},
        {"eight bits of every byte",
         0x00,
         {0x80, 0x80, 0x80, 0x80},
         300'000'000,
         0x80 * (1 << 21) + 0x80 * (1 << 14) + 0x80 * (1 << 7) + 0x80 + 10},
        {"empty body", 0x00, {0, 0, 0, 0}, 10, 10},
        {"equal to the file", 0x00, {0, 0, 2, 1}, 267, 267},
        {"one more than the file", 0x00, {0, 0, 2, 1}, 266, 0},
        {"footer beyond the file", 0x10, {0, 0, 2, 1}, 276, 0},
        {"largest, with footer",
         0x10,
         {0xFF, 0xFF, 0xFF, 0xFF},
         600'000'000,
         255 * ((1 << 21) + (1 << 14) + (1 << 7) + 1) + 20},
        {"largest in a small file", 0x00, {0xFF, 0xFF, 0xFF, 0xFF}, 10000, 0},
    };
    for (const auto& c : cases) {
        // Header takes a finished number, while these cases are about the single size bytes, so
        // the ten bytes are joined by hand.
        TempFile file(Str("ID3") + Bytes{3, 0, c.flags} + c.sizeBytes);
        file.resize(c.fileSize);  // a sparse tail of zeros: padding
        TID3v2 t;
        EXPECT_TRUE(t.LoadFromFile(file)) << c.name;
        EXPECT_TRUE(t.Exists()) << c.name;
        EXPECT_EQ(t.VersionID(), 3) << c.name;
        EXPECT_EQ(t.Size(), c.size) << c.name;
    }
}

TEST(ID3v2, TagLargerThanTheFileHasNoValues) {
    Bytes file = Tag(3, {{"TIT2", Text("Title")}});
    TID3v2 t;
    ASSERT_TRUE(Load(t, file));
    EXPECT_EQ(t.Size(), std::int32_t(file.size()));
    EXPECT_EQ(t.Title(), "Title");
    // The tag has no padding, so without its last byte it claims 26 bytes in a file of 25.
    // Signature and version still count, while the size and the values are given up.
    file.pop_back();
    ASSERT_TRUE(Load(t, file));
    EXPECT_TRUE(t.Exists());
    EXPECT_EQ(t.VersionID(), 3);
    EXPECT_EQ(t.Size(), 0);
    ExpectNoValues(t);
}

TEST(ID3v2, VersionsOtherThan2To4HaveNoValues) {
    for (int version : {0, 1, 5, 255}) {
        const Bytes file = TagFile(3, {{"TIT2", Text("Title")}, {"TPE1", Text("Artist")}});
        Bytes changed = file;
        // Byte 3 of the header is the major version. The frames remain valid version-3 frames, so
        // the empty values come from the version byte alone.
        changed[3] = std::uint8_t(version);
        TID3v2 t;
        ASSERT_TRUE(Load(t, changed)) << version;
        EXPECT_TRUE(t.Exists());
        EXPECT_EQ(t.VersionID(), version);
        // Header 10, TIT2 16, TPE1 17 and padding 16 make 59: the size is worked out even for
        // versions whose frames are not read.
        EXPECT_EQ(t.Size(), 10 + 16 + 17 + 16) << version;
        ExpectNoValues(t);
    }
}

// The twelve values from their frames, with each version's IDs and frame headers.
TEST(ID3v2, TwelveValuesInEachVersion) {
    const std::vector<std::string> expected{"Title",
                                            "Artist",
                                            "Album",
                                            "2004",
                                            "Rock",
                                            "Nice",
                                            "Composer",
                                            "Encoder",
                                            "(C) Someone",
                                            "eng",
                                            "http://example.org/"};
    // Gives the same contents under four-character IDs for versions 3 and 4 or three-character IDs
    // for version 2, so one expected list serves all three.
    const auto frames = [](bool ShortIDs) {
        const auto id = [ShortIDs](const char* L, const char* S) { return ShortIDs ? S : L; };
        return Frames{
            {id("TIT2", "TT2"), Text("Title")},
            {id("TPE1", "TP1"), Text("Artist")},
            {id("TALB", "TAL"), Text("Album")},
            {id("TRCK", "TRK"), Text("7/12")},
            {id("TYER", "TYE"), Text("2004")},
            {id("TCON", "TCO"), Text("(17)Rock")},
            {id("COMM", "COM"), Str("\0engDesc\0Nice"s)},
            {id("TCOM", "TCM"), Text("Composer")},
            {id("TENC", "TEN"), Text("Encoder")},
            {id("TCOP", "TCR"), Text("(C) Someone")},
            {id("TLAN", "TLA"), Text("eng")},
            {id("WXXX", "WXX"), Str("\0Home\0http://example.org/"s)},
        };
    };
    for (int version : {2, 3, 4}) {
        TID3v2 t;
        ASSERT_TRUE(Load(t, TagFile(version, frames(version == 2))));
        EXPECT_EQ(t.VersionID(), version);
        EXPECT_EQ(Texts(t), expected) << version;
        EXPECT_EQ(t.Track(), 7) << version;
        // The other version's IDs never match.
        ASSERT_TRUE(Load(t, TagFile(version, frames(version != 2))));
        // The object still held the full set from the load before, so this also shows that old
        // values are dropped.
        ExpectNoValues(t);
    }
}

TEST(ID3v2, FallBackFramesFillEmptyValues) {
    // Frames are listed in file order. A fallback counts only if the main value is empty after
    // trimming, and that is judged on the final values: with TIT2 "First", TIT1 "Group" and an
    // empty TIT2, "First" is stored, then wiped, and "Group" is the title. For the year in a
    // version-3 tag, TYER comes before TDRC even if TDRC stands first.
    const struct {
        int version;
        Frames frames;
        std::vector<std::string> texts;  // title, artist, album, year
    } cases[] = {
        {3,
         {{"TIT1", Text("Group")},
          {"TOPE", Text("Original")},
          {"TOAL", Text("First")},
          {"TDRC", Text("2004-05-06")}},
         {"Group", "Original", "First", "2004"}},
        {4,
         {{"TIT2", Text("   ")}, {"TIT1", Text("Group")}, {"TDRC", Text(" 99 ")}},
         {"Group", "", "", "99"}},
        {2,
         {{"TT1", Text("Group")},
          {"TOA", Text("Original")},
          {"TOT", Text("First")},
          {"TOR", Text("1999")}},
         {"Group", "Original", "First", "1999"}},
        // The main frames win, in whichever order they come.
        {3,
         {{"TIT1", Text("Group")},
          {"TIT2", Text("Title")},
          {"TOPE", Text("Original")},
          {"TPE1", Text("Artist")},
          {"TALB", Text("Album")},
          {"TOAL", Text("First")},
          {"TDRC", Text("2004")},
          {"TYER", Text("1999")}},
         {"Title", "Artist", "Album", "1999"}},
        // A later frame of the same ID overwrites; one of size 0 leaves the value empty.
        {3, {{"TIT2", Text("First")}, {"TIT2", Text("Second")}}, {"Second", "", "", ""}},
        {3,
         {{"TIT2", Text("First")}, {"TIT1", Text("Group")}, {"TIT2", {}}},
         {"Group", "", "", ""}},
        {3, {{"TIT2", Text("First")}, {"TIT2", {}}}, {"", "", "", ""}},
        // TDRC gives its first four characters after the trim.
        {4, {{"TDRC", Text("  2004-05-06T10:00")}}, {"", "", "", "2004"}},
    };
    for (const auto& c : cases) {
        TID3v2 t;
        ASSERT_TRUE(Load(t, TagFile(c.version, c.frames)));
        EXPECT_EQ((std::vector<std::string>{t.Title(), t.Artist(), t.Album(), t.Year()}), c.texts)
            << ::testing::PrintToString(c.texts);
    }
}

// The encoding byte is dropped and not acted on, so a caller gets undecoded bytes and has to
// recognise UTF-16 by its byte-order mark. Trimming works on both ends and takes tabs, line ends
// and zeros as well as blanks.
TEST(ID3v2, TextValuesAreTrimmedRawBytes) {
    const struct {
        Bytes content;
        std::string title;
    } cases[] = {
        {Str("\0  Hello  "s), "Hello"},
        {Str("\x03\tA\0B\r\n"s), "A\0B"s},  // an inner zero stays
        // UTF-16: the raw bytes behind the encoding byte, byte-order mark first, trailing
        // zeros cut off (the last character's high byte too).
        {Str("\x01\xFF\xFEH\0i\0\0\0"s), "\xFF\xFEH\0i"s},
        {Str("\x00\xE9t\xE9"s), "\xE9t\xE9"},  // no code-page conversion
        {{}, ""},
    };
    for (const auto& [content, title] : cases) {
        TID3v2 t;
        ASSERT_TRUE(Load(t, TagFile(3, {{"TIT2", content}})));
        EXPECT_EQ(t.Title(), title) << ::testing::PrintToString(title);
    }
}

TEST(ID3v2, TrackNumberFromTRCK) {
    // The number is the text before the slash, and it has to be clean: "7 / 12" leaves "7 " and
    // gives 0, although blanks around the whole text, as in "  9  ", are trimmed first. The result
    // is kept in one byte, so 300 becomes 300 - 256 = 44 and -1 becomes 255. Hexadecimal with 0x
    // is accepted.
    const struct {
        std::string text;
        int track;
    } cases[] = {{"7/12", 7}, {"12", 12},   {"7 / 12", 0}, {"A7", 0}, {"300", 44},
                 {"-1", 255}, {"  9  ", 9}, {"0x0A", 10},  {"", 0}};
    for (const auto& [text, track] : cases) {
        TID3v2 t;
        ASSERT_TRUE(Load(t, TagFile(4, {{"TRCK", Text(text)}})));
        EXPECT_EQ(t.Track(), track) << text;
    }
    // A tag without TRCK gives the same 0 as an unreadable number, so callers can't tell the two
    // apart.
    TID3v2 t;
    ASSERT_TRUE(Load(t, TagFile(4, {{"TIT2", Text("No track")}})));
    EXPECT_EQ(t.Track(), 0);
}

TEST(ID3v2, GenreLosesEverythingThroughTheLastParenthesis) {
    // The trim comes before the cut, which is why "(17) Rock" keeps the blank behind the
    // parenthesis. The number is not looked up, so "(17)" alone gives an empty genre, and "Rock
    // (live)" loses its name as well. An opening parenthesis without a closing one changes
    // nothing.
    const struct {
        std::string text, genre;
    } cases[] = {
        {"(17)", ""},      {"(17)Rock", "Rock"},       {"(17) Rock", " Rock"},  {"Rock (live)", ""},
        {"Rock", "Rock"},  {"(17)(18)Blues", "Blues"}, {" (4)Disco ", "Disco"}, {"a)b", "b"},
        {"(Rock", "(Rock"}};
    for (const auto& [text, genre] : cases) {
        TID3v2 t;
        ASSERT_TRUE(Load(t, TagFile(3, {{"TCON", Text(text)}})));
        EXPECT_EQ(t.Genre(), genre) << text;
    }
}

TEST(ID3v2, CommentAndLinkSkipTheirDescription) {
    // COMM content is an encoding byte, three language letters, a description, a zero and the
    // text. The first four bytes are removed, then everything through the next zero, and what
    // remains is trimmed.
    const struct {
        Bytes comment;
        std::string text;
    } comments[] = {
        {Str("\0eng\0Nice"s), "Nice"},
        {Str("\0engDesc\0 Text "s), "Text"},
        {Str("\0engDesc\0A\0B"s), "A\0B"s},  // only the first zero ends the description
        {Str("\0eng\0\0Two"s), "Two"},
        {Str("\0engNice"s), ""},  // no end marker: the buffer's zeros end it
        {Str("\0en"s), ""},
    };
    for (const auto& [content, text] : comments) {
        TID3v2 t;
        ASSERT_TRUE(Load(t, TagFile(3, {{"COMM", content}})));
        EXPECT_EQ(t.Comment(), text) << ::testing::PrintToString(text);
    }
    // 250 bytes without a zero: the second step removes nothing.
    TID3v2 t;
    // 1 + 3 + 246 bytes fill the 250 that are kept, so no zero follows the text in the buffer.
    // That is the difference from "engNice" above, whose text is taken for a description and lost.
    ASSERT_TRUE(Load(t, TagFile(3, {{"COMM", Str("\0eng"s + std::string(246, 'x'))}})));
    EXPECT_EQ(t.Comment(), std::string(246, 'x'));

    // WXXX has no language letters: the description starts right behind the encoding byte.
    const struct {
        Bytes link;
        std::string text;
    } links[] = {
        {Str("\0Desc\0abc"s), "abc"},
        {Str("\0\0 http://a/ "s), "http://a/"},
        {Str("\0Desc"s), ""},
    };
    for (const auto& [content, text] : links) {
        ASSERT_TRUE(Load(t, TagFile(4, {{"WXXX", content}})));
        EXPECT_EQ(t.Link(), text) << text;
    }
}

TEST(ID3v2, LongFramesGiveTheirFirst250BytesAndAreSkipped) {
    const std::string a1000(1000, 'a');
    for (int version : {2, 3, 4}) {
        const bool s = version == 2;
        TID3v2 t;
        // The title frame has 1001 content bytes. Only 250 are kept, but the walk has to advance
        // by the full size, or it would land among the letters and miss the artist.
        ASSERT_TRUE(Load(t, TagFile(version, {{s ? "TT2" : "TIT2", Text(a1000)},
                                              {s ? "TP1" : "TPE1", Text("Artist")}})));
        EXPECT_EQ(t.Title(), std::string(249, 'a')) << version;  // encoding byte + 249
        EXPECT_EQ(t.Artist(), "Artist") << version;
        // Exactly 250 content bytes are kept whole.
        ASSERT_TRUE(Load(t, TagFile(version, {{s ? "TT2" : "TIT2", Text(std::string(249, 'b'))},
                                              {s ? "TP1" : "TPE1", Text("Artist")}})));
        EXPECT_EQ(t.Title(), std::string(249, 'b'));
        EXPECT_EQ(t.Artist(), "Artist");
    }
}

// Size bytes 00 00 01 48: 200 in version 4 (syncsafe), 328 in version 3 (plain).
TEST(ID3v2, FrameSizeIsSyncsafeInVersion4AndPlainInVersion3) {
    // As version 4, 1 * 128 + 72 = 200 leads to the TPE1 hidden inside the content, and the zeros
    // from 213 on end the walk before TALB. As version 3, 256 + 72 = 328 jumps over TPE1 and lands
    // on TALB. Each version therefore finds exactly one of the two.
    Bytes content = Text("Title") + Zeros(194);        // 200 bytes
    content = content + Frame(3, "TPE1", Text("V4"));  // ends at 213
    content = content + Zeros(328 - content.size());
    const Bytes body = Str("TIT2") + Bytes{0, 0, 0x01, 0x48, 0, 0} + content +
                       Frame(3, "TALB", Text("V3")) + Zeros(16);
    for (int version : {3, 4}) {
        Bytes file = Header(version, std::uint32_t(body.size())) + body;
        TID3v2 t;
        ASSERT_TRUE(Load(t, file));
        EXPECT_EQ(t.Artist(), version == 4 ? "V4" : "") << version;
        EXPECT_EQ(t.Album(), version == 3 ? "V3" : "") << version;
        // In version 3 the 250 bytes kept also take in the hidden TPE1 frame at 200 to 213, so the
        // title is not just "Title" there.
        if (version == 4) {
            EXPECT_EQ(t.Title(), "Title");  // only 200 bytes read
        }
    }
}

// Like the tag's body size, a version-4 frame size takes each byte whole: 00 00 00 FF is 255
// content bytes, not 127.
TEST(ID3v2, Version4FrameSizeKeepsAllEightBitsOfEachByte) {
    // A decoy frame sits at 127, where a size with the top bit masked off would lead. Only the
    // full 255 reaches TALB.
    Bytes content = Zeros(127) + Frame(4, "TPE1", Text("Masked"));
    content = content + Zeros(255 - content.size());
    const Bytes body = Str("PRIV") + Bytes{0, 0, 0, 0xFF, 0, 0} + content +
                       Frame(4, "TALB", Text("Whole")) + Zeros(16);
    TID3v2 t;
    ASSERT_TRUE(Load(t, Header(4, std::uint32_t(body.size())) + body));
    EXPECT_EQ(t.Album(), "Whole");
    EXPECT_EQ(t.Artist(), "");
}

TEST(ID3v2, WalkStopsAtTheFirstByteThatStartsNoFrame) {
    // The bytes in between stand after a good TIT2 and before a good TPE1, so the artist tells
    // whether the walk got past them. '[' directly follows 'Z' in ASCII and tests the upper edge
    // of the range.
    const struct {
        const char* name;
        Bytes between;
        std::string artist;
    } cases[] = {
        {"zero padding", Zeros(20), ""},
        {"lowercase", Frame(3, "tpe2", Text("x")), ""},
        {"digit", Frame(3, "1TIT", Text("x")), ""},
        {"byte above Z", Frame(3, "[ABC", Text("x")), ""},
        // Only the first byte is tested: an unknown frame is skipped and the walk goes on.
        {"uppercase then lowercase", Frame(3, "Tit2", Text("x")), "Artist"},
        {"unknown frame", Frame(3, "ZZZZ", Text("x")), "Artist"},
        {"empty frame", Frame(3, "TXXX", {}), "Artist"},
        {"nothing", {}, "Artist"},
    };
    for (const auto& c : cases) {
        const Bytes body = Frame(3, "TIT2", Text("Title")) + c.between +
                           Frame(3, "TPE1", Text("Artist")) + Zeros(16);
        TID3v2 t;
        ASSERT_TRUE(Load(t, Header(3, std::uint32_t(body.size())) + body)) << c.name;
        EXPECT_EQ(t.Title(), "Title") << c.name;
        EXPECT_EQ(t.Artist(), c.artist) << c.name;
    }
}

// The extended header is not skipped: its first byte (0) ends the walk. Unsynchronisation
// is not undone.
TEST(ID3v2, HeaderFlagsOtherThanTheFooterAreIgnored) {
    // Ten bytes in all, starting with a zero because the big-endian 6 has three leading zero
    // bytes. The title behind them is never reached, though the tag's size still counts
    // everything.
    const Bytes extended = BE32(6) + Zeros(6);
    const Bytes body = extended + Frame(3, "TIT2", Text("Title"));
    TID3v2 t;
    ASSERT_TRUE(Load(t, Header(3, std::uint32_t(body.size()), 0x40) + body));
    EXPECT_EQ(t.Size(), std::int32_t(10 + body.size()));
    ExpectNoValues(t);

    // The literal is split before B because \x00B would be read as a single escape. The zero after
    // 0xFF stays in the title although flag 0x80 is set.
    ASSERT_TRUE(Load(t, Tag(3,
                            {{"TIT2", Text("A\xFF\x00"
                                           "B"s)}},
                            0, 0x80)));
    EXPECT_EQ(t.Title(), "A\xFF\0B"s);

    // A footer adds 10 to the size; the walk reads frames as usual.
    ASSERT_TRUE(Load(t, Tag(4, {{"TIT2", Text("Title")}}, 0, 0x10) + Str("3DI") + Zeros(7)));
    // Header 10, frame 16 and footer 10 come to 36, exactly the length of the file; without the
    // ten footer bytes the size would be 0. The footer's first byte '3' is no letter and can't
    // start a frame.
    EXPECT_EQ(t.Size(), 10 + 16 + 10);
    EXPECT_EQ(t.Title(), "Title");
}

TEST(ID3v2, IDsMatchWholeAndCaseSensitive) {
    TID3v2 t;
    // A three-character ID in a version-3 tag is four bytes with a zero or blank behind it.
    ASSERT_TRUE(Load(
        t,
        TagFile(3, {{"TT2\0"s, Text("a")}, {"TT2 ", Text("b")}, {"TPE", Text("c") + Zeros(1)}})));
    ExpectNoValues(t);
    // In version 2 "TIT" has the right length but is no known ID, and "Tt2" differs from TT2 only
    // in case.
    ASSERT_TRUE(Load(t, TagFile(2, {{"TIT", Text("a")}, {"Tt2", Text("b")}})));
    ExpectNoValues(t);
}

// A tag that claims the whole file, with its last frame cut short by the end of the file.
TEST(ID3v2, FramesAtTheEndOfTheFile) {
    const Bytes title = Frame(3, "TIT2", Text("Title"));
    // The header claims exactly the bytes present, so the size stays valid and only the last frame
    // is in doubt. A value is stored if the smaller of its size and 250 bytes can be read: of 100
    // announced bytes only 50 are there, so nothing is kept, while 307 of 1000 are enough.
    const struct {
        const char* name;
        Bytes last;
        std::string artist;
    } cases[] = {
        {"header cut off", Str("TPE1\0"s), ""},
        {"content cut off before its first bytes",
         FrameHeader(3, "TPE1", 100) + Text("Art") + Zeros(46), ""},
        // 250 of its 1000 bytes are there: stored, then the walk ends.
        {"content cut off after 250 bytes",
         FrameHeader(3, "TPE1", 1000) + Text("Artist") + Zeros(300), "Artist"},
        {"exactly at the end", Frame(3, "TPE1", Text("Artist")), "Artist"},
    };
    for (const auto& c : cases) {
        const Bytes body = title + c.last;
        TID3v2 t;
        ASSERT_TRUE(Load(t, Header(3, std::uint32_t(body.size())) + body)) << c.name;
        EXPECT_EQ(t.Size(), std::int32_t(10 + body.size())) << c.name;
        EXPECT_EQ(t.Title(), "Title") << c.name;
        EXPECT_EQ(t.Artist(), c.artist) << c.name;
    }
}

TEST(ID3v2, FrameReachingBeyondTheTagIsStoredAndEndsTheWalk) {
    // The tag ends 5 bytes into TIT2's 20 content bytes; a TPE1 follows in the file.
    const Bytes frame = Frame(3, "TIT2", Text("Hello world, again!"));
    // The tag covers offsets 0 to 24 and TIT2's content 20 to 39. The content is still read whole,
    // past the end of the tag, but the TPE1 at 40 is not looked at.
    const Bytes file = Header(3, 10 + 5) + frame + Frame(3, "TPE1", Text("Artist")) + Zeros(50);
    TID3v2 t;
    ASSERT_TRUE(Load(t, file));
    EXPECT_EQ(t.Size(), 25);
    EXPECT_EQ(t.Title(), "Hello world, again!");
    EXPECT_EQ(t.Artist(), "");

    // A frame header that starts inside the tag is read even when it ends behind it.
    ASSERT_TRUE(
        Load(t, Header(3, 12 + 2) + Frame(3, "TPE1", Text("A")) + Frame(3, "TIT2", Text("T"))));
    // Here the tag ends at 24, and TIT2's header runs from 22 to 31. Only the start of a header is
    // compared with the end of the tag.
    EXPECT_EQ(t.Artist(), "A");
    EXPECT_EQ(t.Title(), "T");
}

// A version-3 size with its top bit set always reaches beyond the tag: the frame's first 250
// bytes are stored and the walk ends.
TEST(ID3v2, Version3SizeWithTopBitSet) {
    // As signed 32-bit numbers these sizes would be negative. They have to count as very large, or
    // the walk could go on to the TPE1 behind the 254 bytes of real content.
    for (std::uint32_t size : {0x80000000u, 0x80000005u, 0xFFFFFFFFu}) {
        const Bytes body = FrameHeader(3, "TIT2", size) + Text("Big") + Zeros(250) +
                           Frame(3, "TPE1", Text("Artist")) + Zeros(16);
        TID3v2 t;
        ASSERT_TRUE(Load(t, Header(3, std::uint32_t(body.size())) + body));
        EXPECT_EQ(t.Title(), "Big") << size;
        EXPECT_EQ(t.Artist(), "") << size;
    }
}

TEST(ID3v2, LoadingAnotherFileStartsFromTheClearedState) {
    TID3v2 t;
    ASSERT_TRUE(Load(t, TagFile(3, {{"TIT2", Text("Title")}, {"TRCK", Text("5")}})));
    EXPECT_EQ(t.Track(), 5);
    // A file without a tag loads with true and still wipes the title and track from before.
    ASSERT_TRUE(Load(t, Zeros(100)));
    ExpectCleared(t);
    ASSERT_TRUE(Load(t, TagFile(3, {{"TIT2", Text("Title")}})));
    ASSERT_TRUE(Load(t, TagFile(4, {{"TPE1", Text("Artist")}})));
    EXPECT_EQ(t.Title(), "");
    EXPECT_EQ(t.Artist(), "Artist");
    // A failed load clears the object too, so the artist of the previous file does not survive it.
    EXPECT_FALSE(Load(t, Str("ID3")));
    ExpectCleared(t);
}

// A 50 MB picture (a sparse hole, no disk cost) before the title: the picture costs one seek.
TEST(ID3v2, HugeFrameIsSkippedNotRead) {
    constexpr std::uint32_t picture = 50'000'000;
    for (int version : {3, 4}) {
        // Tag header, picture frame header, picture: the title has to start exactly where the
        // picture's announced size ends.
        const std::int64_t titleAt = 10 + 10 + picture;
        const Bytes title = Frame(version, "TIT2", Text("After the picture"));
        // The size covers the picture's frame header and content, the title frame and 1024 bytes
        // of padding. The file is then made 100,000 bytes longer than the tag.
        const std::uint32_t body = std::uint32_t(10 + picture + title.size() + 1024);
        TempFile file(Header(version, body) + FrameHeader(version, "APIC", picture) +
                      Str("\0image/png\0"s));
        file.resize(10 + body + 100'000);
        // Written after the resize, so the space between the picture's first bytes and the title
        // remains a hole of zeros.
        file.writeAt(titleAt, title);

        TID3v2 t;
        bool ok = false;
        const ReadCounts cost = LoadCost(t, file, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(t.Size(), std::int32_t(10 + body));
        EXPECT_EQ(t.Title(), "After the picture");
        // Reading the 50 MB picture, even in large blocks, would go far beyond this limit.
        EXPECT_LT(cost.Bytes, 32 * 1024) << "bytes read";
        EXPECT_LE(cost.Calls, 8) << "read calls";
    }
}

// Small frames come from the file layer's read-ahead, never one call each, and the
// read-ahead never fetches what lies behind the tag.
TEST(ID3v2, ManySmallFramesCostFewReadCallsAndNothingBehindTheTag) {
    Frames frames;
    // TXXX is no source for any value, so these frames only have to be walked over. One read call
    // for each would break the limit of 6 many times over.
    for (int i = 0; i < 500; ++i) frames.push_back({"TXXX", Text("x")});
    frames.push_back({"TIT2", Text("Last")});
    TempFile file(Tag(3, frames, 16) +
                  Zeros(std::size_t(64) * 1024));  // 500 x 12 bytes: 6 KiB of tag
    TID3v2 t;
    bool ok = false;
    const ReadCounts cost = LoadCost(t, file, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(t.Title(), "Last");
    EXPECT_LE(cost.Calls, 6) << "read calls";
    // The tag has 10 + 500 * 12 + 15 + 16 = 6041 bytes, so at most 6051 may be read. Fetching even
    // a small part of the 64 KiB behind it would exceed that.
    EXPECT_LE(cost.Bytes, t.Size() + 10) << "bytes read: the header, then the tag once";
}

// A tag that claims the most a header can say (body size bytes FF FF FF FF) over a sparse
// file: the walk reads the frames that are stored, a hole ends it, and a frame size that leaps
// over the hole costs one seek.
TEST(ID3v2, AHugeTagOverAHoleCostsOnlyItsStoredFrames) {
    constexpr std::int64_t TagSize = 255LL * ((1 << 21) + (1 << 14) + (1 << 7) + 1) + 10;
    const Bytes header = Str("ID3\x03\x00\x00\xFF\xFF\xFF\xFF"s);
    const Bytes title = Frame(3, "TIT2", Text("Stored"));
    const Bytes album = Frame(3, "TALB", Text("Behind the leap"));
    // Near the end of the tag but inside it: the album frame takes 26 of the last 4096 bytes, and
    // the zeros behind it end the walk.
    const std::int64_t albumAt = TagSize - 4096;
    // The content size that makes the APIC frame end exactly at the album: the tag header, the
    // title frame and APIC's own ten header bytes are taken off.
    const std::int64_t leap = albumAt - std::int64_t(header.size() + title.size()) - 10;
    for (const bool leaps : {false, true}) {
        SCOPED_TRACE(leaps ? "a frame leaps over the hole" : "the hole ends the walk");
        // Without the APIC header, the byte after the title is the first zero of the hole and
        // stops the walk. The album is written in both cases, so only the leap decides whether it
        // is found.
        TempFile file(header + title +
                      (leaps ? FrameHeader(3, "APIC", std::uint32_t(leap)) : Bytes{}));
        file.resize(TagSize + 1000);
        file.writeAt(albumAt, album);
        TID3v2 t;
        bool ok = false;
        const ReadCounts cost = LoadCost(t, file, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(t.Size(), TagSize);
        EXPECT_EQ(t.Title(), "Stored");
        EXPECT_EQ(t.Album(), leaps ? "Behind the leap" : "");
        EXPECT_LT(cost.Bytes, 32 * 1024) << "bytes read";
        EXPECT_LE(cost.Calls, 8) << "read calls";
    }
}

TEST(ID3v2, LoadsCloseTheirFiles) {
    TempFile tagged(TagFile(3, {{"TIT2", Text("Title")}}));
    TempFile cut(Header(3, 100) + Frame(3, "TIT2", Text("T")));  // larger than the file
    TempFile broken(Header(3, 20) + FrameHeader(3, "TIT2", 100) + Text("Ti"));  // cut frame
    TempFile tiny(Str("ID3"));
    TID3v2 t;
    // Counted once the temporary files exist, so a difference at the end can only come from the
    // loads. One handle left open per load would add up to thousands.
    const int before = OpenFileCount();
    for (int i = 0; i < 10000; ++i) {
        t.LoadFromFile(tagged);
        t.LoadFromFile(cut);
        t.LoadFromFile(broken);
        t.LoadFromFile(tiny);
    }
    EXPECT_EQ(OpenFileCount(), before);
}

// Tags written by widely used tag writers; tests/readers/fixtures/id3/make.sh made them.
TEST(ID3v2, TagsOfOtherWriters) {
    // Starts with the byte-order mark and stops at the final "e" without its high zero byte,
    // because the trim cuts trailing zeros.
    const std::string utf16Title("\xFF\xFE"
                                 "S\0o\0n\0g\0 \0T\0i\0t\0l\0e"s);
    const struct {
        // Version 0 stands for a file without an ID3v2 tag: the load gives true, Exists() is false
        // and the values stay empty.
        const char* file;
        int version;
        std::int32_t size;  // as mutagen reports it
        std::vector<std::string> texts;
        int track;
    } cases[] = {
        {"v23_id3lib.mp3",
         3,
         1631,
         {"Song Title", "Some Artist", "An Album", "2004", "", "Nice comment", "A Composer",
          "An Encoder", "2004 Someone", "eng", ""},
         3},
        {"v24_eyed3.mp3",
         4,
         525,
         {"Song Title", "Some Artist", "An Album", "2004", "Rock", "Nice comment", "A Composer",
          "An Encoder", "2004 Someone", "eng", "http://example.org/"},
         3},
        {"v23_mutagen.mp3",
         3,
         923,
         {"Song Title", "Some Artist", "An Album", "2004", "Rock", "Nice comment", "A Composer",
          "An Encoder", "2004 Someone", "eng", "http://example.org/"},
         3},
        {"v24_mutagen.mp3",
         4,
         936,
         {utf16Title, "Some Artist", "An Album", "2004", "Rock", "Nice comment", "A Composer",
          "An Encoder", "2004 Someone", "eng", "http://example.org/"},
         3},
        {"v22_built.mp3",
         2,
         230,
         {"Song Title", "Some Artist", "An Album", "2004", "", "Nice comment", "A Composer",
          "An Encoder", "2004 Someone", "eng", "http://example.org/"},
         3},
        {"v11_id3lib.mp3", 0, 0, std::vector<std::string>(11), 0},
    };
    for (const auto& c : cases) {
        TID3v2 t;
        ASSERT_TRUE(t.LoadFromFile(TAGSCOPE_FIXTURE_DIR "/id3/"s + c.file)) << c.file;
        EXPECT_EQ(t.Exists(), c.version != 0) << c.file;
        EXPECT_EQ(t.VersionID(), c.version) << c.file;
        EXPECT_EQ(t.Size(), c.size) << c.file;
        EXPECT_EQ(Texts(t), c.texts) << c.file;
        EXPECT_EQ(t.Track(), c.track) << c.file;
    }
}
