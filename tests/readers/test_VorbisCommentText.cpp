/*
 * Builds Vorbis comments byte by byte and checks what the reader makes of them, from bytes in
 * memory, by path and through an open file. Raw fields stay listed in file order, and standard
 * values such as title or track are derived from them by key. Damage is expected to show as a
 * warning next to whatever could still be read, so many tests check both. Pictures and base64 have
 * their own tests, since a picture's value is described from its head and its bytes are fetched
 * separately.
 */
#include "readers/VorbisCommentText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "files/File.h"
#include "readers/FLAC.h"
#include "readers/flac/Layout.h"
#include "support/Reads.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"

using tagscope::VorbisCommentField;
using tagscope::VorbisCommentText;

namespace {

using build::VorbisComment;

// The comment handed over as bytes, as a container does.
struct FromBytes {
    // Loading in the constructor lets a test hold the result as const. T is constructed before
    // this body runs.
    explicit FromBytes(const Bytes& B) { T.LoadFromBytes(B.data(), B.size()); }
    VorbisCommentText T;
};

// Matches a part of the message, so a test pins the words that matter and not the whole sentence.
bool Warns(const VorbisCommentText& T, const std::string& Words) {
    for (const std::string& w : T.Warnings())
        if (w.find(Words) != std::string::npos) return true;
    return false;
}

TEST(VorbisComment, StandardFieldsFromTheKeysPeopleUse) {
    // The order of entries is part of the test: YEAR stands before DATE and DESCRIPTION before
    // COMMENT, so taking the first match would give the wrong value. Indexes 18 and 19 below are
    // the last two of these 20 entries.
    const FromBytes c(VorbisComment(
        "vendor",
        {"TITLE=T",       "artist=A",        "Artist=B",      "ALBUM=Al",      "ALBUM ARTIST=Va",
         "YEAR=2018",     "DATE=2019-05-01", "GENRE=Rock",    "DESCRIPTION=d", "COMMENT=c",
         "COMPOSER=Co",   "ENCODER=enc",     "COPYRIGHT=(c)", "LANGUAGE=eng",  "TRACKNUMBER=3/12",
         "TRACKTOTAL=13", "DISCNUMBER=2",    "TOTALDISCS=4",  "X=a=b",         "EMPTY="}));
    const VorbisCommentText& t = c.T;
    EXPECT_TRUE(t.Exists());
    EXPECT_EQ(t.Vendor(), "vendor");
    EXPECT_EQ(t.Title(), "T");
    EXPECT_EQ(t.Artist(), "A; B") << "several values in file order, keys without letter case";
    EXPECT_EQ(t.Album(), "Al");
    EXPECT_EQ(t.AlbumArtist(), "Va");
    EXPECT_EQ(t.Year(), "2019-05-01") << "DATE as stored before YEAR";
    EXPECT_EQ(t.Comment(), "c") << "COMMENT before DESCRIPTION";
    EXPECT_EQ(t.Composer(), "Co");
    EXPECT_EQ(t.Encoder(), "enc");
    EXPECT_EQ(t.Copyright(), "(c)");
    EXPECT_EQ(t.Language(), "eng");
    EXPECT_EQ(t.Track(), 3u);
    EXPECT_EQ(t.TrackTotal(), 12u) << "the total after \"/\" before TRACKTOTAL";
    EXPECT_EQ(t.Disc(), 2u);
    EXPECT_EQ(t.DiscTotal(), 4u);
    ASSERT_EQ(t.Fields().size(), 20u);
    EXPECT_EQ(t.Fields()[18].Key, "X");
    EXPECT_EQ(t.Fields()[18].Text, "a=b") << "split at the first \"=\"";
    EXPECT_TRUE(t.Fields()[19].HasValue);
    EXPECT_EQ(t.Fields()[19].Text, "");
    EXPECT_TRUE(t.Warnings().empty()) << t.Warnings().front();
}

// A key matches a standard one in any letter case, and only letters fold.
TEST(VorbisComment, KeysMatchedWithoutLetterCaseOnly) {
    struct Case {
        const char* Entry;
        const char* AlbumArtist;
        const char* Title;
    };
    // A space and an underscore are different keys, as is a key with a trailing space or one
    // letter more or less. The last entry has a non-ASCII letter in place of the I, which must not
    // fold to it.
    const Case cases[] = {
        {"album artist=x", "x", ""}, {"Album Artist=x", "x", ""}, {"ALBUM_ARTIST=x", "", ""},
        {"ALBUM@ARTIST=x", "", ""},  {"ALBUMARTIST =x", "", ""},  {"tItLe=x", "", "x"},
        {"TITL=x", "", ""},          {"TITLES=x", "", ""},        {"T\xC3\x8DTLE=x", "", ""},
    };
    for (const Case& c : cases) {
        const FromBytes b(VorbisComment("v", {c.Entry}));
        EXPECT_EQ(b.T.AlbumArtist(), c.AlbumArtist) << c.Entry;
        EXPECT_EQ(b.T.Title(), c.Title) << c.Entry;
    }
}

TEST(VorbisComment, TotalsFromTheirOwnKeys) {
    struct Case {
        std::vector<std::string> Entries;
        std::optional<std::uint32_t> Track, Total;
    };
    // With both total keys present TRACKTOTAL wins, and a total stands even when no track number
    // does. Text that is no number leaves the track unknown.
    const Case cases[] = {
        {{"TRACKNUMBER=03", "TRACKTOTAL=9"}, 3, 9},
        {{"TRACKNUMBER=3", "TOTALTRACKS=10"}, 3, 10},
        {{"TRACKTOTAL=9", "TOTALTRACKS=10"}, std::nullopt, 9},
        {{"TRACKNUMBER=x"}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const FromBytes b(VorbisComment("v", c.Entries));
        EXPECT_EQ(b.T.Track(), c.Track) << c.Entries[0];
        EXPECT_EQ(b.T.TrackTotal(), c.Total) << c.Entries[0];
    }
}

TEST(VorbisComment, InvalidUTF8AndOddEntries) {
    // Bad bytes in a value are replaced, but an entry without "=" or with a bad key stays in the
    // list. Warnings count fields from 1, so "Field 2" is Fields()[1].
    const FromBytes c(VorbisComment("v\xC3", {"TITLE=a\xFF"
                                              "b",
                                              "NOEQUALS", "\xC3\x9Cn=bad key"}));
    const VorbisCommentText& t = c.T;
    EXPECT_EQ(t.Vendor(), "v\xEF\xBF\xBD");
    EXPECT_EQ(t.Title(), "a\xEF\xBF\xBD"
                         "b");
    ASSERT_EQ(t.Fields().size(), 3u);
    EXPECT_FALSE(t.Fields()[1].HasValue);
    EXPECT_EQ(t.Fields()[1].Key, "NOEQUALS");
    EXPECT_EQ(t.Fields()[2].Key, "\xC3\x9Cn");
    EXPECT_TRUE(Warns(t, "Field 2 has no \"=\""));
    EXPECT_TRUE(Warns(t, "Field 3 has a key with a byte outside"));
}

// Whatever the lengths claim, what stands is listed, and a warning says what did not.
TEST(VorbisComment, HostileLengths) {
    struct Case {
        const char* Name;
        Bytes Comment;
        std::size_t Fields;
        const char* Warning;
    };
    // One well-formed entry: a length of 5 and the five bytes "A=one". Where a case puts it before
    // the damage, it must still be listed.
    const Bytes one = LE32(5) + Str("A=one");
    const Case cases[] = {
        {"a vendor length past the end", LE32(1000) + Str("v"), 0, "vendor string's length"},
        {"too short for a vendor length", Bytes{1, 0}, 0, "too short"},
        {"no field count", LE32(1) + Str("v"), 0, "before its field count"},
        {"a count of 2^32 - 1", LE32(1) + Str("v") + LE32(0xFFFFFFFF) + one, 1,
         "claims 4294967295 fields"},
        {"a field length past the end", LE32(1) + Str("v") + LE32(2) + one + LE32(99) + Str("B=x"),
         1, "Field 2 claims 99 bytes"},
        {"bytes after the last field", LE32(1) + Str("v") + LE32(1) + one + Zeros(3), 1,
         "3 bytes follow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const FromBytes b(c.Comment);
        EXPECT_TRUE(b.T.Exists());
        EXPECT_EQ(b.T.Fields().size(), c.Fields);
        EXPECT_TRUE(Warns(b.T, c.Warning)) << ::testing::PrintToString(b.T.Warnings());
    }
}

TEST(VorbisComment, LimitsOfTheOtherTags) {
    // Five entries over the limit and a title ten bytes over its own, so both cuts happen in one
    // comment. Cut() is asked by the name of the standard value, in lower case, not by the stored
    // key.
    std::vector<std::string> many(tagscope::TagEntryLimit + 5, "K=v");
    many[0] = "TITLE=" + std::string(tagscope::TextValueLimit + 10, 'x');
    const FromBytes c(VorbisComment("v", many));
    EXPECT_EQ(c.T.Fields().size(), tagscope::TagEntryLimit);
    EXPECT_TRUE(c.T.FieldsCut());
    EXPECT_TRUE(c.T.Fields()[0].Cut);
    EXPECT_EQ(c.T.Title().size(), tagscope::TextValueLimit);
    EXPECT_TRUE(c.T.Cut("title"));
    EXPECT_FALSE(c.T.Cut("artist"));
}

TEST(VorbisComment, PicturesFromTheHeadOfTheirValue) {
    const Bytes body = build::FlacPictureBody(4, "image/jpeg", "back", Zeros(5000));
    const std::string picture = "METADATA_BLOCK_PICTURE=" + build::Base64(body);
    const std::string cover = "COVERART=" + build::Base64(Zeros(10));
    const Bytes comment = VorbisComment(
        "v", {picture, cover, "COVERARTMIME=image/gif", "METADATA_BLOCK_PICTURE=not*base64!"});
    const FromBytes c(comment);
    ASSERT_EQ(c.T.Fields().size(), 4u);
    const VorbisCommentField& p = c.T.Fields()[0];
    ASSERT_TRUE(p.Picture);
    EXPECT_EQ(p.Picture->Type, 4);
    EXPECT_EQ(p.Picture->MIME, "image/jpeg");
    EXPECT_EQ(p.Picture->Description, "back");
    EXPECT_EQ(p.Picture->Size, 5000u);
    EXPECT_EQ(p.Picture->Offset, std::nullopt) << "base64 in the file, not the picture's bytes";
    EXPECT_TRUE(p.Text.empty());
    ASSERT_TRUE(c.T.Fields()[1].Picture);
    EXPECT_EQ(c.T.Fields()[1].Picture->Size, 10u);
    // COVERART holds bare image bytes, so its type stays unknown, and its MIME type comes from the
    // separate COVERARTMIME entry, here stored after it.
    EXPECT_EQ(c.T.Fields()[1].Picture->MIME, "image/gif");
    EXPECT_EQ(c.T.Fields()[1].Picture->Type, std::nullopt);
    EXPECT_TRUE(Warns(c.T, "Field 4 (METADATA_BLOCK_PICTURE) is not base64"));

    // In a FLAC file: a large picture's base64 costs its head alone, and its bytes come back
    // when asked for, bounded by the size its head states.
    const Bytes large = build::FlacPictureBody(3, "image/png", "d", Zeros(3 << 20));
    const Bytes file = build::Flac(
        {},
        {{4, VorbisComment("v",
                           {"TITLE=t", "METADATA_BLOCK_PICTURE=" + build::Base64(large), cover})}},
        build::FlacFrame(0, 256, Zeros(4)));
    TempFile t(file, "comment.flac");
    // A negative count skips the check of bytes read; the picture checks after this block run
    // either way.
    if (ReadSoFar().Bytes >= 0) {
        VorbisCommentText r;
        const std::int64_t read = ReadsOf([&] { ASSERT_TRUE(r.LoadFromFile(t)); }).Bytes;
        EXPECT_LT(read, 16 * 1024);
        EXPECT_EQ(r.Fields()[1].Picture->Size, std::uint64_t(3) << 20);
    }
    tagscope::File open(t);
    std::vector<std::uint8_t> bytes;
    // The index counts pictures, not fields: 0 is the METADATA_BLOCK_PICTURE entry, although TITLE
    // precedes it, and 1 is COVERART.
    ASSERT_TRUE(tagscope::FLACPictureBytes(open, 0, bytes));
    EXPECT_EQ(bytes.size(), std::size_t(3) << 20);
    // The vector still holds the large picture here, so the call must replace its content;
    // appended bytes would fail the comparison below.
    ASSERT_TRUE(tagscope::FLACPictureBytes(open, 1, bytes));
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(10, 0));
}

TEST(VorbisComment, Base64IsDecodedAGroupOfFourAtATime) {
    // Whole groups only, "=" in the last two places of a last group that ends the text; what
    // is decoded before the first group that is not base64 stays in the result.
    const struct {
        const char* Text;
        bool Valid;
        const char* Decoded;
    } cases[] = {
        {"", true, ""},
        {"QUJD", true, "ABC"},
        {"QUI=", true, "AB"},
        {"QQ==", true, "A"},
        {"QUJDQQ==", true, "ABCA"},
        {"QUJDQ", true, "ABC"},  // a group cut short is left out
        {"QQ==QUJD", false, ""},
        {"QUJDQQ==Q", false, "ABC"},  // padding only where the text ends
        {"QUJD*UJD", false, "ABC"},
        {"QUJDQ=I=", false, "ABC"},
        {"QUJDQ===", false, "ABC"},
        {"QUJD\xC3\x84QQ", false, "ABC"},
        {"+/+/", true, "\xFB\xFF\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // The leading "x" shows that decoding appends to the string. For "QUJDQ===" the first
        // group adds "ABC", then "Q===" fails on "=" in its second place, leaving "xABC".
        std::string out = "x";
        EXPECT_EQ(tagscope::DecodeBase64(c.Text, out), c.Valid);
        EXPECT_EQ(out, std::string("x") + c.Decoded);
        EXPECT_EQ(tagscope::IsBase64(c.Text), c.Valid);
    }
    // A picture's head decoded field by field, a damaged character after the description still
    // found.
    const std::string good =
        build::Base64(build::FlacPictureBody(3, "image/png", "d", Zeros(3000)));
    std::string damaged = good;
    // The fields before the image take 42 bytes, or 56 base64 characters, so position 1500 lies
    // within the image data. The head alone would decode, yet MIME type and size must be withheld,
    // because the whole value is not base64.
    damaged[1500] = '*';
    for (const auto& [text, valid] : {std::pair{good, true}, std::pair{damaged, false}}) {
        const FromBytes c(VorbisComment("v", {"METADATA_BLOCK_PICTURE=" + text}));
        ASSERT_EQ(c.T.Fields().size(), 1u);
        EXPECT_EQ(Warns(c.T, "is not base64"), !valid);
        EXPECT_EQ(c.T.Fields()[0].Picture->MIME,
                  valid ? std::optional<std::string>("image/png") : std::nullopt);
        EXPECT_EQ(c.T.Fields()[0].Picture->Size,
                  valid ? std::optional<std::uint64_t>(3000) : std::nullopt);
    }
}

// The comment as bytes, in a FLAC file read by path, through an open file (whose head window
// holds it), and far into a file (outside the windows): the same fields, texts and warnings.
TEST(VorbisComment, TheSameWhereverItsBytesLie) {
    const std::string picture = "AAAAAwAAAAlpbWFnZS9wbmcAAAAAAAAAAQAAAAEAAAAYAAAAAAAAAAA=";
    const Bytes comment = VorbisComment(
        "vendor \xC3\xA9",
        {"Title=a title longer than a short string", "ARTIST=A", "artist=B\xFF", "NOEQUALS",
         "K\x7F=bad key", "METADATA_BLOCK_PICTURE=" + picture, "REPLAYGAIN_TRACK_GAIN=-6.5 dB",
         "TRACKNUMBER=3", "TOTALTRACKS=9", "EMPTY="});
    // A is the comment read from memory at position 0 and B the same comment in a file, where it
    // starts at Shift. Value positions must differ by exactly that much, except -1 for an entry
    // without a value, which stays -1.
    const auto same = [](const VorbisCommentText& A, const VorbisCommentText& B,
                         std::int64_t Shift) {
        EXPECT_EQ(A.Vendor(), B.Vendor());
        EXPECT_EQ(A.Title(), B.Title());
        EXPECT_EQ(A.Artist(), B.Artist());
        EXPECT_EQ(A.Track(), B.Track());
        EXPECT_EQ(A.TrackTotal(), B.TrackTotal());
        EXPECT_EQ(A.Warnings(), B.Warnings());
        // A failed ASSERT leaves only this lambda, which is enough to keep the loop from indexing
        // past the shorter list.
        ASSERT_EQ(A.Fields().size(), B.Fields().size());
        for (std::size_t i = 0; i < A.Fields().size(); ++i) {
            const VorbisCommentField &a = A.Fields()[i], &b = B.Fields()[i];
            EXPECT_EQ(a.Key, b.Key) << i;
            EXPECT_EQ(a.Text, b.Text) << i;
            EXPECT_EQ(a.HasValue, b.HasValue) << i;
            EXPECT_EQ(a.Size, b.Size) << i;
            EXPECT_EQ(a.Picture.has_value(), b.Picture.has_value()) << i;
            if (a.Picture && b.Picture) {
                EXPECT_EQ(a.Picture->MIME, b.Picture->MIME) << i;
            }
            EXPECT_EQ(a.ValueAt < 0 ? -1 : a.ValueAt + Shift, b.ValueAt) << i;
        }
    };
    VorbisCommentText bytes;
    bytes.LoadFromBytes(comment.data(), comment.size(), 0);
    EXPECT_EQ(bytes.Title(), "a title longer than a short string");
    EXPECT_EQ(bytes.Artist(), "A; B\xEF\xBF\xBD");
    EXPECT_EQ(bytes.TrackTotal(), 9u);
    ASSERT_EQ(bytes.Fields().size(), 10u);
    ASSERT_TRUE(bytes.Fields()[5].Picture);
    EXPECT_EQ(bytes.Fields()[5].Picture->MIME, "image/png");
    EXPECT_TRUE(Warns(bytes, "Field 5 has a key with a byte outside"));
    const Bytes near = build::Flac({}, {{4, comment}}, Zeros(64));
    // 8 KiB of padding before the comment, 8 KiB of audio after it.
    const Bytes far = build::Flac({}, {{1, Zeros(8192)}, {4, comment}}, Zeros(8192));
    // The comment's body starts at 46: 4 bytes of signature, 4 + 34 of STREAMINFO and its header,
    // and the comment's own 4-byte header. The padding block adds another 4 + 8192.
    for (const auto& [name, file, at] : std::vector<std::tuple<const char*, Bytes, std::int64_t>>{
             {"near the head", near, 46}, {"far into the file", far, 46 + 4 + 8192}}) {
        SCOPED_TRACE(name);
        TempFile t(file, "f.flac");
        VorbisCommentText byPath;
        ASSERT_TRUE(byPath.LoadFromFile(t.path()));
        same(bytes, byPath, at);
        tagscope::File open(t.path());
        VorbisCommentText opened;
        ASSERT_TRUE(opened.LoadFromFile(open));
        same(bytes, opened, at);
    }
}

TEST(VorbisComment, FoundOnlyInsideAFLACStream) {
    const Bytes comment = VorbisComment("v", {"TITLE=t"});
    // The same comment bytes count only as a FLAC metadata block: loose in a file they are
    // ignored. In the last case the block claims 5000 bytes, more than the file has, and the title
    // must still be read.
    for (const auto& [name, file, container, exists] :
         std::vector<std::tuple<const char*, Bytes, std::string, bool>>{
             {"no container", Zeros(10) + comment, "", false},
             {"a FLAC stream", build::Flac({}, {{4, comment}}, {}), "flac", true},
             {"a FLAC stream without a comment", build::Flac({}, {{1, Zeros(4)}}, {}), "flac",
              false},
             {"behind an ID3v2 tag",
              build::ID3v2(3, 0, Zeros(20)) + build::Flac({}, {{4, comment}}, {}), "flac", true},
             {"a comment block past the end of the file",
              Str("fLaC") + build::FlacBlock(0, build::StreamInfo({})) +
                  build::FlacBlock(4, comment, true, 5000),
              "flac", true}}) {
        SCOPED_TRACE(name);
        TempFile t(file, "f.flac");
        VorbisCommentText r;
        // True in the cases without a comment too: finding none is not a failure to load, and
        // Exists() tells the two apart.
        ASSERT_TRUE(r.LoadFromFile(t));
        EXPECT_EQ(r.Container(), container);
        EXPECT_EQ(r.Exists(), exists);
        EXPECT_EQ(r.Title(), exists ? "t" : "");
    }
}

}  // namespace
