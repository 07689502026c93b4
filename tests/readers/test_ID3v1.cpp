/*
 * Checks TID3v1 by building 128-byte trailers, writing them to temporary files and comparing what
 * a load reports. A test fills a Fields value, Trailer turns it into bytes, and the getters are
 * read after LoadFromFile. The load result tells whether at least 128 bytes could be read, Exists
 * whether they held a tag, so a plain file gives true and a cleared object. The last tests cover
 * huge files, open file counts and stored fixture files.
 */
#include "readers/ID3v1.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "support/TempFile.h"
#include "testkit/Builders.h"

using namespace std::string_literals;

namespace {

// The text fields before the comment take 3 + 30 + 30 + 30 + 4 = 97 bytes, so the comment's first
// 28 bytes end at offset 124. b125 and b126 are named after the offsets of its last two bytes, and
// the genre is at 127.
struct Fields {
    std::string title, artist, album, year, comment;  // each cut or zero-padded to its field
    std::uint8_t b125 = 0, b126 = 0, genre = 0;
};

// The 128-byte trailer: "TAG", title 30, artist 30, album 30, year 4, comment 28 + 2, genre.
Bytes Trailer(const Fields& f, std::string_view signature = "TAG") {
    // V11Comment takes b126 before b125. Both have the same type, so swapped arguments would still
    // compile.
    return build::ID3v1Trailer(f.title, f.artist, f.album, f.year,
                               build::V11Comment(f.comment, f.b126, f.b125), f.genre, signature);
}

// Comment bytes that fill all 30 bytes of a version-1.0 comment.
Fields Comment30(std::string first28, std::uint8_t b125, std::uint8_t b126) {
    Fields f;
    f.title = "T";
    f.comment = std::move(first28);
    f.b125 = b125;
    f.b126 = b126;
    return f;
}

// An empty object is not all zeros: the version is 1, and the genre is 255 because 0 already means
// Blues. Only Exists tells it from a loaded version 1.0 tag with empty fields.
void ExpectCleared(const TID3v1& t) {
    EXPECT_FALSE(t.Exists());
    EXPECT_EQ(t.VersionID(), 1);
    EXPECT_EQ(t.Title(), "");
    EXPECT_EQ(t.Artist(), "");
    EXPECT_EQ(t.Album(), "");
    EXPECT_EQ(t.Year(), "");
    EXPECT_EQ(t.Comment(), "");
    EXPECT_EQ(t.Track(), 0);
    EXPECT_EQ(t.GenreID(), 255);
    EXPECT_EQ(t.Genre(), "");
}

}  // namespace

TEST(ID3v1, ClearedStateHasVersion1AndGenre255) {
    TID3v1 t;
    ExpectCleared(t);
}

TEST(ID3v1, FilesTooShortOrUnreadableGiveFalse) {
    TID3v1 t;
    for (std::size_t n : {0, 1, 127}) {
        // The test of n keeps the unsigned n - 3 from wrapping around for 0 and 1, where resize
        // then cuts "TAG" down. For 127 the file is 3 + 124 bytes, one short of a trailer.
        TempFile file(Str("TAG") + Zeros(n > 3 ? n - 3 : 0));
        file.resize(std::int64_t(n));
        EXPECT_FALSE(t.LoadFromFile(file)) << n;
        ExpectCleared(t);
    }
    TempDir dir;
    EXPECT_FALSE(t.LoadFromFile(dir.file("missing.mp3")));
    EXPECT_FALSE(t.LoadFromFile(dir.path().string()));  // a folder
    ExpectCleared(t);
}

TEST(ID3v1, SignatureIsCaseSensitive) {
    Fields f;
    f.title = "Title";
    f.genre = 3;
    TID3v1 t;
    // Every one of the three bytes is tested.
    for (const char* signature : {"tag", "xAG", "TxG", "TAx"}) {
        // The 50 bytes in front put the trailer away from offset 0, so it has to be located from
        // the end of the file.
        TempFile other(Zeros(50) + Trailer(f, signature));
        EXPECT_TRUE(t.LoadFromFile(other)) << signature;
        ExpectCleared(t);
    }
    TempFile noTag(Zeros(1000));
    EXPECT_TRUE(t.LoadFromFile(noTag));
    ExpectCleared(t);
}

TEST(ID3v1, FileOfExactly128BytesIsAllTrailer) {
    Fields f;
    f.title = "Title";
    f.artist = "Artist";
    f.album = "Album";
    f.year = "1999";
    f.comment = "Comment";
    f.genre = 17;
    TempFile file(Trailer(f));
    TID3v1 t;
    ASSERT_TRUE(t.LoadFromFile(file));
    EXPECT_TRUE(t.Exists());
    EXPECT_EQ(t.Title(), "Title");
    EXPECT_EQ(t.Artist(), "Artist");
    EXPECT_EQ(t.Album(), "Album");
    EXPECT_EQ(t.Year(), "1999");
    EXPECT_EQ(t.Comment(), "Comment");
    EXPECT_EQ(t.VersionID(), 1);
    EXPECT_EQ(t.Track(), 0);
    EXPECT_EQ(t.GenreID(), 17);
    EXPECT_EQ(t.Genre(), "Rock");
}

// By these rows a tag is version 1.1, reported as 2, when b125 is 0 and b126 is not, or when b125
// is 32 and b126 is not 32. Then b126 is the track and the comment has 28 bytes. Otherwise all 30
// bytes are comment and trailing codes go: {'x', 7} loses the 7 and keeps the x. {32, 0} shows
// that track 0 does not imply version 1.0.
TEST(ID3v1, VersionRuleDecidesCommentLengthAndTrack) {
    const std::string c28(28, 'c');
    const struct {
        std::uint8_t b125, b126;
        int version, track;
        std::string comment;
    } cases[] = {
        {0, 7, 2, 7, c28},
        {0, 0, 1, 0, c28},  // trailing zeros of the 30 bytes removed
        {32, 65, 2, 65, c28},
        {32, 32, 1, 0, c28},        // trailing blanks removed
        {'x', 0, 1, 0, c28 + "x"},  // the 30-byte comment ends in that letter
        {'x', 'y', 1, 0, c28 + "xy"},
        {0, 255, 2, 255, c28},
        {32, 0, 2, 0, c28},  // version 1.1 with a track byte 0
        {1, 7, 1, 0, c28},   // version 1.0; the trailing control codes go
        {'x', 7, 1, 0, c28 + "x"},
    };
    for (const auto& c : cases) {
        TempFile file(Zeros(10) + Trailer(Comment30(c28, c.b125, c.b126)));
        TID3v1 t;
        ASSERT_TRUE(t.LoadFromFile(file));
        const std::string row = std::to_string(c.b125) + "," + std::to_string(c.b126);
        EXPECT_EQ(t.VersionID(), c.version) << row;
        EXPECT_EQ(t.Track(), c.track) << row;
        EXPECT_EQ(t.Comment(), c.comment) << row;
    }
}

// The s suffix matters for fields with a NUL inside: a plain literal would be converted to a
// string that ends at the first NUL, and the row would test less than it shows.
TEST(ID3v1, TextRuleRemovesOnlyTrailingCodesUpTo32) {
    const struct {
        std::string field, text;
    } cases[] = {
        {"AB\0CD"s, "AB\0CD"s},  // not cut at an inner NUL
        {"  lead", "  lead"},    // nothing removed at the start
        {"\0\0x"s, "\0\0x"s},        {" \0 \0 "s, ""},
        {"tail \t\r\n\x1F", "tail"}, {std::string(30, 'z'), std::string(30, 'z')},
        {"\xE9t\xE9", "\xE9t\xE9"},  // bytes kept as they are, no code-page conversion
    };
    for (const auto& [field, text] : cases) {
        Fields f;
        f.title = field;
        f.artist = field;
        f.album = field;
        f.comment = field;
        TempFile file(Trailer(f));
        TID3v1 t;
        ASSERT_TRUE(t.LoadFromFile(file));
        EXPECT_EQ(t.Title(), text) << ::testing::PrintToString(field);
        EXPECT_EQ(t.Artist(), text);
        EXPECT_EQ(t.Album(), text);
        EXPECT_EQ(t.Comment(), text.substr(0, 28));  // the builder fills 28 comment bytes
    }
}

TEST(ID3v1, YearIsTextOfAtMostFourCharacters) {
    const struct {
        std::string field, year;
    } cases[] = {
        {"99\0\0"s, "99"}, {"2004", "2004"}, {"", ""}, {" 19 "s, " 19"}, {"20042005", "2004"}};
    // The field holds four bytes, so "20042005" is already cut to "2004" when the trailer is
    // built. In " 19 " only the trailing blank goes.
    for (const auto& [field, year] : cases) {
        Fields f;
        f.year = field;
        TempFile file(Trailer(f));
        TID3v1 t;
        ASSERT_TRUE(t.LoadFromFile(file));
        EXPECT_EQ(t.Year(), year) << ::testing::PrintToString(field);
    }
}

// The table covers codes 0 to 147, so 148 is the first without a name. GenreID still returns such
// a code unchanged, and only Genre becomes empty.
TEST(ID3v1, GenreCodeStoredWithoutRangeTest) {
    const struct {
        std::uint8_t code;
        std::string_view name;
    } cases[] = {{0, "Blues"}, {17, "Rock"}, {133, "Afro-Punk"}, {147, "Synthpop"},
                 {148, ""},    {200, ""},    {255, ""}};
    for (const auto& [code, name] : cases) {
        Fields f;
        f.genre = code;
        TempFile file(Trailer(f));
        TID3v1 t;
        ASSERT_TRUE(t.LoadFromFile(file));
        EXPECT_EQ(t.GenreID(), code);
        EXPECT_EQ(t.Genre(), name) << int(code);
    }
}

// The first name of each row of ten, the names that are spelt as the list spells them, and
// the last one: a shifted or retyped entry shows here.
TEST(ID3v1, GenreTableNames) {
    // ASSERT stops the test here, since the lookups below index up to 147 and would run past a
    // shorter table.
    ASSERT_EQ(GenreTable.size(), 148u);
    const struct {
        int code;
        std::string_view name;
    } cases[] = {{0, "Blues"},
                 {10, "New Age"},
                 {20, "Alternative"},
                 {30, "Fusion"},
                 {40, "AlternRock"},
                 {50, "Darkwave"},
                 {60, "Top 40"},
                 {70, "Trailer"},
                 {80, "Folk"},
                 {90, "Avantgarde"},
                 {100, "Humour"},
                 {110, "Satire"},
                 {120, "Duet"},
                 {130, "Terror"},
                 {140, "Contemporary Christian"},
                 {147, "Synthpop"},
                 {67, "Psychadelic"},
                 {85, "Bebob"},
                 {92, "Progessive Rock"},
                 {93, "Psychedelic Rock"},
                 {123, "A capella"},
                 {133, "Afro-Punk"},
                 {134, "Polsk Punk"},
                 {136, "Christian Gangsta Rap"},
                 {144, "Trash Metal"},
                 {14, "R&B"},
                 {29, "Jazz+Funk"},
                 {62, "Pop/Funk"},
                 {78, "Rock & Roll"},
                 {127, "Drum & Bass"},
                 {132, "BritPop"}};
    for (const auto& [code, name] : cases) EXPECT_EQ(GenreTable[code], name) << code;
    for (const auto& name : GenreTable) EXPECT_FALSE(name.empty());
}

TEST(ID3v1, LoadingAFileWithoutTrailerClearsThePreviousResults) {
    Fields f;
    f.title = "Title";
    f.b126 = 9;
    f.genre = 2;
    TempFile tagged(Trailer(f));
    TempFile plain(Zeros(300));
    TID3v1 t;
    ASSERT_TRUE(t.LoadFromFile(tagged));
    EXPECT_EQ(t.Track(), 9);
    ASSERT_TRUE(t.LoadFromFile(plain));
    ExpectCleared(t);
    // Loaded again so that the failing load below has results to clear.
    ASSERT_TRUE(t.LoadFromFile(tagged));
    EXPECT_FALSE(t.LoadFromFile(plain.path() + ".missing"));
    ExpectCleared(t);
}

// Positions are 64-bit: a trailer behind 4 GiB (a sparse file, no disk cost) is found.
TEST(ID3v1, TrailerAtTheEndOfAFileOfMoreThan4GiB) {
    Fields f;
    f.title = "Far";
    TempFile file(Zeros(1));
    // The size is 4294968296. Cut to 32 bits it would be 1000, and the trailer would be sought at
    // 872, inside the zeros: the load would succeed and find no tag. Hence the checks of Exists
    // and Title as well as of the result.
    const std::int64_t size = (std::int64_t(1) << 32) + 1000;
    file.resize(size);
    file.writeAt(size - 128, Trailer(f));
    TID3v1 t;
    ASSERT_TRUE(t.LoadFromFile(file));
    EXPECT_TRUE(t.Exists());
    EXPECT_EQ(t.Title(), "Far");
}

TEST(ID3v1, LoadsCloseTheirFiles) {
    TempFile tagged(Trailer(Fields{}));
    TempFile shortFile(Zeros(5));
    TID3v1 t;
    const int before = OpenFileCount();
    // The short file fails after it has been opened, so closing is checked on that path too. One
    // descriptor lost per pass would add up to thousands.
    for (int i = 0; i < 10000; ++i) {
        t.LoadFromFile(tagged);
        t.LoadFromFile(shortFile);
    }
    EXPECT_EQ(OpenFileCount(), before);
}

// Trailers written by widely used tag writers; tests/readers/fixtures/id3/make.sh made them.
TEST(ID3v1, TrailersOfOtherWriters) {
    const std::string dir = TAGSCOPE_FIXTURE_DIR "/id3/";
    {
        TID3v1 t;  // id3lib (id3v2 -1 ... -T 7): version 1.1
        ASSERT_TRUE(t.LoadFromFile(dir + "v11_id3lib.mp3"));
        EXPECT_TRUE(t.Exists());
        EXPECT_EQ(t.VersionID(), 2);
        EXPECT_EQ(t.Title(), "Song Title");
        EXPECT_EQ(t.Artist(), "Some Artist");
        EXPECT_EQ(t.Album(), "An Album");
        EXPECT_EQ(t.Year(), "1999");
        EXPECT_EQ(t.Comment(), "A comment");
        EXPECT_EQ(t.Track(), 7);
        EXPECT_EQ(t.GenreID(), 17);
        EXPECT_EQ(t.Genre(), "Rock");
    }
    {
        TID3v1 t;  // eyeD3, version 1.0 with a comment of all 30 bytes
        ASSERT_TRUE(t.LoadFromFile(dir + "v10_eyed3.mp3"));
        EXPECT_TRUE(t.Exists());
        EXPECT_EQ(t.VersionID(), 1);
        EXPECT_EQ(t.Title(), "Song Title");
        EXPECT_EQ(t.Year(), "1999");
        // The text fills the field exactly, so its last letters "rs" sit in b125 and b126. As 'r'
        // is neither 0 nor 32, the version stays 1 and the 's' is not taken for a track number.
        EXPECT_EQ(t.Comment(), "A comment of thirty characters");
        EXPECT_EQ(t.Track(), 0);
        EXPECT_EQ(t.GenreID(), 17);
    }
    {
        TID3v1 t;  // mutagen: an ID3v1.1 trailer behind an ID3v2.4 tag
        ASSERT_TRUE(t.LoadFromFile(dir + "v24_mutagen.mp3"));
        EXPECT_TRUE(t.Exists());
        EXPECT_EQ(t.VersionID(), 2);
        EXPECT_EQ(t.Artist(), "Some Artist");
        EXPECT_EQ(t.Album(), "An Album");
        EXPECT_EQ(t.Year(), "2004");
        EXPECT_EQ(t.Track(), 3);
        EXPECT_EQ(t.GenreID(), 17);
    }
    {
        TID3v1 t;  // an ID3v2 tag only
        // The load succeeds because the file is long enough, but its last 128 bytes do not start
        // with "TAG".
        ASSERT_TRUE(t.LoadFromFile(dir + "v24_eyed3.mp3"));
        ExpectCleared(t);
    }
}
