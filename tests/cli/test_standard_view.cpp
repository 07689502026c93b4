// The standard view of tags in the inspector: the text output's default, --both, --exact, and
// the members that JSON carries beside the exact values.
#include <gtest/gtest.h>

#include <string>

#include "cli/Json.h"
#include "cli/Run.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"

namespace {

using namespace std::string_literals;

// Checks how the inspector turns raw tag values into readable ones, beside the exact values of its
// readers. TaggedFile builds one file whose tags differ between the two views, and the tests run
// the program on it with different options and look at the text output or the parsed JSON. Later
// tests use files with an APE tag that only the standard view finds. Expected sizes and texts
// follow from the builder's bytes, so a change to TaggedFile has to be carried into the tests.
const std::vector<std::string> CLocale = {"LC_ALL=C"};

using namespace build;

// Content is the frame's whole body, so in a text frame its first byte names the encoding: 0 for
// Latin-1, 1 for UTF-16 with a byte order mark, 3 for UTF-8. It is a std::string because bodies
// hold NULs.
Bytes Frame24(std::string_view Id, const std::string& Content, std::uint8_t Flags = 0) {
    return Frame(4, Id, Str(Content), Flags);
}

// Takes the size from Value, NULs included, so that the length field and the bytes agree.
Bytes ApeItem(std::string_view Key, const std::string& Value, std::uint32_t Flags = 0) {
    return build::ApeItem(Key, std::uint32_t(Value.size()), Str(Value), Flags);
}

// An MP3-like file with all three tags: ID3v2.4 with a UTF-16 title, two UTF-8 artists, a
// genre reference, a track total, a picture and an encrypted frame; an APEv2 tag with a
// picture; an ID3v1 tag in Windows-1252.
Bytes TaggedFile() {
    // Some literals are split because escapes run on: in "\x03Bj" the B would be read as a hex
    // digit, and "\03" would be one octal character. A NUL parts the two artists, as ID3v2.4 has
    // it.
    const Bytes frames = Frame24("TIT2", "\x01\xFF\xFE\x21\x04\x35\x04\x40\x04"s) +  // "Сер"
                         Frame24("TPE1", "\x03"
                                         "Bj\xC3\xB6rk\0Sigur\0"s) +
                         Frame24("TCON", "\0(17)"s) +
                         Frame24("TRCK", "\0"
                                         "3/12"s) +
                         Frame24("APIC", "\0image/png\0\x03\0PNG"s) +
                         Frame24("TALB", "\x80secret"s, 0x04);
    const Bytes id3v2 = ID3v2(4, 0, frames + Zeros(10));
    // Flags of 2 mark an item as binary. Its value starts with a file name, which a NUL parts from
    // the data.
    const Bytes items = ApeItem("Title", "\xCE\xA9mega") +
                        ApeItem("Cover Art (Front)", "c.png\0PNG"s, 2) + ApeItem("Track", "5");
    const Bytes ape = ApeTag(items, 3, false);
    // 0x93 and 0x94 are curly quotes in Windows-1252 but control codes in Latin-1, so the title
    // shows which table is used. The comment field carries track 4, and genre 17 is Rock.
    const Bytes id3v1 = ID3v1Trailer("Caf\xE9 \x93q\x94", "V1", "", "1999", V11Comment("", 4), 17);
    return id3v2 + Bytes{0xFF, 0xFB, 0x90, 0x00} + Zeros(100) + ape + id3v1;
}

}  // namespace

TEST(TagscopeStandardView, IsTheTextOutputsDefault) {
    TempFile file(TaggedFile(), "tagged.mp3");
    const Outcome o = RunTagscope({file}, CLocale);
    ASSERT_EQ(o.Status, 0) << o.Err;
    // The frames take 19 + 24 + 15 + 15 + 26 + 17 = 116 bytes with their headers; padding and tag
    // header add 20, hence 136. The APE items take 20 + 35 + 15 = 70, plus the 32-byte footer,
    // hence 102. Album stays empty under ID3v2 because its frame is encrypted, and 3/12 is split
    // into track and total. Empty fields end at the colon.
    EXPECT_EQ(o.Out, file.path() + "\n"
                                   "  ID3v1 tag\n"
                                   "    Exists:          Yes\n"
                                   "    Version:         ID3v1.1\n"
                                   "    Title:           Caf\u00e9 \u201cq\u201d\n"
                                   "    Artist:          V1\n"
                                   "    Album:\n"
                                   "    Year:            1999\n"
                                   "    Comment:\n"
                                   "    Track:           4\n"
                                   "    Genre:           Rock\n"
                                   "    Genre ID:        17\n"
                                   "  ID3v2 tag\n"
                                   "    Exists:          Yes\n"
                                   "    Version:         ID3v2.4\n"
                                   "    Size:            136 bytes\n"
                                   "    Title:           \u0421\u0435\u0440\n"
                                   "    Artist:          Bj\u00f6rk; Sigur\n"
                                   "    Album:\n"
                                   "    Track:           3\n"
                                   "    Track total:     12\n"
                                   "    Year:\n"
                                   "    Genre:           Rock\n"
                                   "    Comment:\n"
                                   "    Composer:\n"
                                   "    Encoder:\n"
                                   "    Copyright:\n"
                                   "    Language:\n"
                                   "    Link:\n"
                                   "    Disc:\n"
                                   "    Disc total:\n"
                                   "  APE tag\n"
                                   "    Exists:          Yes\n"
                                   "    Version:         2000\n"
                                   "    Size:            102 bytes\n"
                                   "    Title:           \u03a9mega\n"
                                   "    Artist:\n"
                                   "    Album:\n"
                                   "    Track:           5\n"
                                   "    Track total:\n"
                                   "    Year:\n"
                                   "    Genre:\n"
                                   "    Comment:\n"
                                   "    Composer:\n"
                                   "    Copyright:\n"
                                   "    Disc:\n"
                                   "    Disc total:\n"
                                   "\n");
}

TEST(TagscopeStandardView, BothShowsTheExactValueWhereItDiffers) {
    TempFile file(TaggedFile(), "tagged.mp3");
    const Outcome both = RunTagscope({"--both", file}, CLocale);
    ASSERT_EQ(both.Status, 0) << both.Err;
    // The exact artist takes the UTF-8 bytes C3 B6 as two characters and shows the NUL as \x00.
    // Nothing after "exact:" means that the exact genre is empty. Equal values get no bracket, as
    // with the ID3v1 title.
    for (const char* line :
         {"    Title:           Caf\u00e9 \u201cq\u201d\n",  // the same text both ways
          "    Artist:          Bj\u00f6rk; Sigur (exact: Bj\u00c3\u00b6rk\\x00Sigur)\n",
          "    Genre:           Rock (exact: )\n", "    Track:           3\n",
          "    Track total:     12\n", "    Title:           \u03a9mega (exact: ?mega)\n"})
        EXPECT_NE(both.Out.find(line), std::string::npos) << line << both.Out;
    // --exact shows the readers' values as the windows have them, and no standard line.
    const Outcome exact = RunTagscope({"--exact", file}, CLocale);
    ASSERT_EQ(exact.Status, 0) << exact.Err;
    EXPECT_NE(exact.Out.find("    Artist:          Bj\u00c3\u00b6rk\\x00Sigur\n"),
              std::string::npos)
        << exact.Out;
    // Track total belongs to the standard view alone, so finding it would mean that a standard
    // line had slipped in.
    EXPECT_EQ(exact.Out.find("Track total"), std::string::npos) << exact.Out;
    EXPECT_EQ(exact.Out.find("exact:"), std::string::npos) << exact.Out;
}

TEST(TagscopeStandardView, JsonCarriesItBesideTheExactValues) {
    TempFile file(TaggedFile(), "tagged.mp3");
    // JSON holds both views whichever option is given, so the two rounds expect the same.
    for (const char* view : {"--exact", "--both"}) {
        const Outcome o = RunTagscope({"--json", view, file}, CLocale);
        ASSERT_EQ(o.Status, 0) << o.Err;
        const Json doc = JsonParser::Parse(o.Out);
        const Json& v2 = doc[0]["id3v2"];
        // The exact characters are themselves written as UTF-8: C3 becomes C3 83 and B6 becomes C2
        // B6. The NUL between the names is kept, the one at the end is not.
        EXPECT_EQ(v2["artist"].Utf8(), "Bj\xC3\x83\xC2\xB6rk\0Sigur"s)
            << "the exact value stays as it was";
        const Json& text = v2["text"];
        EXPECT_EQ(text["title"].Utf8(), "\xD0\xA1\xD0\xB5\xD1\x80");
        EXPECT_EQ(text["artist"].Utf8(), "Bj\xC3\xB6rk; Sigur");
        EXPECT_EQ(text["genre"].Utf8(), "Rock");
        EXPECT_EQ(text["track"].Int(), 3);
        EXPECT_EQ(text["track_total"].Int(), 12);
        EXPECT_FALSE(text.Has("album")) << "a field the tag does not hold is absent";
        EXPECT_FALSE(text.Has("disc"));
        const Json& frames = v2["frames"];
        // The ten bytes of padding add no frame. The index follows the order in TaggedFile: 1 is
        // TPE1, 4 the picture and 5 the encrypted frame.
        ASSERT_EQ(frames.Array.size(), 6u);
        EXPECT_EQ(frames[1]["id"].Utf8(), "TPE1");
        // One encoding byte, 6 bytes for the first name, a NUL, 5 for the second and a NUL; the
        // 10-byte frame header is not counted.
        EXPECT_EQ(frames[1]["size"].Int(), 14);
        EXPECT_EQ(frames[1]["text"].Utf8(), "Bj\xC3\xB6rk; Sigur");
        EXPECT_FALSE(frames[1]["cut"].Bool);
        EXPECT_FALSE(frames[1]["compressed"].Bool);
        EXPECT_FALSE(frames[4].Has("text")) << "a picture has no text";
        EXPECT_FALSE(frames[4].Has("cut"));
        // An encrypted body is listed without text, and the album is absent from the text object
        // above for the same reason.
        EXPECT_TRUE(frames[5]["encrypted"].Bool);
        EXPECT_FALSE(frames[5].Has("text"));
        EXPECT_FALSE(v2["frames_cut"].Bool);

        const Json& ape = doc[0]["ape"];
        EXPECT_EQ(ape["text"]["title"].Utf8(), "\xCE\xA9mega");
        EXPECT_EQ(ape["text"]["track"].Int(), 5);
        const Json& items = ape["items"];
        ASSERT_EQ(items.Array.size(), 3u);
        EXPECT_EQ(items[0]["key"].Utf8(), "Title");
        EXPECT_EQ(items[0]["type"].Utf8(), "text");
        EXPECT_EQ(items[0]["size"].Int(), 6);
        EXPECT_EQ(items[1]["type"].Utf8(), "binary");
        EXPECT_EQ(items[1]["name"].Utf8(), "c.png");
        EXPECT_FALSE(items[1].Has("text"));
        EXPECT_FALSE(ape["items_cut"].Bool);

        const Json& v1 = doc[0]["id3v1"]["text"];
        EXPECT_EQ(v1["title"].Utf8(), "Caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D");
        EXPECT_EQ(v1["genre"].Utf8(), "Rock");
        EXPECT_EQ(v1["track"].Int(), 4);
        // The tag has an album field, but a blank one counts as not held.
        EXPECT_FALSE(v1.Has("album"));
        EXPECT_FALSE(v1.Has("encoder"));
    }
}

TEST(TagscopeStandardView, MarksAValueCutAtTheLimit) {
    std::string omegas;
    // 40000 omegas of two bytes each make 80000 bytes, over the limit. The 32768 that are shown
    // make the 65536 bytes of the JSON check at the end, where no mark is added to the text
    // itself.
    for (int i = 0; i < 40000; ++i) omegas += "\xCE\xA9";
    // The short artist behind it shows that a cut value does not disturb the next frame.
    const Bytes frames = Frame24("TIT2", "\x03" + omegas) + Frame24("TPE1", "\x03short"s);
    TempFile file(ID3v2(4, 0, frames), "long.mp3");
    const Outcome o = RunTagscope({file}, CLocale);
    ASSERT_EQ(o.Status, 0) << o.Err;
    std::string shown;
    for (int i = 0; i < 32768; ++i) shown += "\u03a9";
    EXPECT_NE(o.Out.find("    Title:           " + shown + " (cut)\n"), std::string::npos);
    EXPECT_NE(o.Out.find("    Artist:          short\n"), std::string::npos);
    const Json doc = JsonParser::Parse(RunTagscope({"--json", file}, CLocale).Out);
    EXPECT_TRUE(doc[0]["id3v2"]["frames"][0]["cut"].Bool);
    EXPECT_EQ(doc[0]["id3v2"]["text"]["title"].Utf8().size(), 65536u);
}

namespace {

std::string ApeFixture(const char* Name) {
    return std::string(TAGSCOPE_SOURCE_DIR) + "/tests/readers/fixtures/ape/" + Name + ".bin";
}

}  // namespace

// The exact reader reads no file shorter than its 128-byte trailer; the standard one reads any
// file that holds the 32-byte footer.
TEST(TagscopeStandardView, ReadsTheAPETagOfAFileShorterThanATrailer) {
    TempFile built(ApeTag(ApeItem("Artist", std::string("Tiny")), 1, false), "short.ape");
    struct Case {
        std::string Path;
        std::int64_t Size;
        std::string Key, Text;
    };
    const Case cases[] = {{ApeFixture("mutagen-apev2-79"), 79, "Title", "A"},
                          {ApeFixture("mutagen-apev2-116"), 116, "Title", "Tiny tag"},
                          {built, 49, "Artist", "Tiny"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        const Json doc = JsonParser::Parse(RunTagscope({"--json", c.Path}, CLocale).Out);
        const Json& ape = doc[0]["ape"];
        // The exact reader reports the tag as unread and says nothing on whether it exists, while
        // the standard view still adds items and text to the same object.
        EXPECT_FALSE(ape["read"].Bool) << "the exact answer stays";
        EXPECT_FALSE(ape.Has("exists"));
        ASSERT_TRUE(ape.Has("items"));
        EXPECT_EQ(ape["items"][0]["key"].Utf8(), c.Key);
        EXPECT_EQ(ape["items"][0]["text"].Utf8(), c.Text);
        EXPECT_EQ(ape["text"][c.Key == "Title" ? "title" : "artist"].Utf8(), c.Text);
        EXPECT_FALSE(ape["items_cut"].Bool);
        // Builds the line as the output lays it out: label, colon and blanks fill 17 columns.
        // Title takes 5 + 1 + 11, Artist 6 + 1 + 10.
        const std::string line =
            "    " + c.Key + ":" + std::string(17 - c.Key.size() - 1, ' ') + c.Text + "\n";
        const Outcome text = RunTagscope({c.Path}, CLocale);
        EXPECT_NE(text.Out.find("  APE tag\n    Read:            No\n"), std::string::npos);
        EXPECT_NE(text.Out.find(line), std::string::npos) << text.Out;
        const Outcome exact = RunTagscope({"--exact", c.Path}, CLocale);
        EXPECT_EQ(exact.Out.find(line), std::string::npos) << exact.Out;
    }
    // Where neither reader finds a tag, the unread section stays bare.
    TempFile none(Bytes(40, 1), "none.ape");
    const Json doc = JsonParser::Parse(RunTagscope({"--json", none}, CLocale).Out);
    EXPECT_EQ(doc[0]["ape"].Object.size(), 1u);
}

TEST(TagscopeStandardView, ListsALyrics3v2BlockAndTheAPETagBeforeIt) {
    const std::string path = ApeFixture("mutagen-apev2-lyrics3v2");
    const Json doc = JsonParser::Parse(RunTagscope({"--json", path}, CLocale).Out);
    const Json& ape = doc[0]["ape"];
    // The exact reader reads the file but finds no tag, as a Lyrics3v2 block stands between it and
    // the ID3v1 trailer. The standard one looks past the block and lists three items.
    EXPECT_TRUE(ape["read"].Bool);
    EXPECT_FALSE(ape["exists"].Bool) << "the exact reader keeps its rules";
    ASSERT_EQ(ape["items"].Array.size(), 3u);
    EXPECT_EQ(ape["items"][2]["key"].Utf8(), "REPLAYGAIN_TRACK_GAIN");
    EXPECT_EQ(ape["items"][2]["text"].Utf8(), "-4.080000 dB");
    const Json& lyrics = doc[0]["lyrics3v2"];
    EXPECT_TRUE(lyrics["read"].Bool);
    EXPECT_TRUE(lyrics["exists"].Bool);
    // The size takes in the opening LYRICSBEGIN and the fields, each with 8 bytes of ID and
    // length: 11 + 10 + 44 + 13 = 78. The size digits and the closing mark are not counted.
    EXPECT_EQ(lyrics["size"].Int(), 78);
    const Json& fields = lyrics["fields"];
    ASSERT_EQ(fields.Array.size(), 3u);
    EXPECT_EQ(fields[0]["id"].Utf8(), "IND");
    EXPECT_EQ(fields[0]["text"].Utf8(), "10");
    EXPECT_EQ(fields[1]["id"].Utf8(), "LYR");
    // One less than the text takes in UTF-8, because the block stores the accented letter in one
    // byte.
    EXPECT_EQ(fields[1]["size"].Int(), 36);
    EXPECT_EQ(fields[1]["text"].Utf8(), "[00:01]Caf\xC3\xA9 song\r\n[00:05]second line");
    EXPECT_FALSE(fields[1]["cut"].Bool);
    EXPECT_EQ(fields[2]["text"].Utf8(), "Album");
    EXPECT_FALSE(lyrics["fields_cut"].Bool);
    EXPECT_EQ(doc[0]["id3v1"]["title"].Utf8(), "ID3v1 Title");

    const Outcome text = RunTagscope({path}, CLocale);
    // Line ends inside a value are written as \x0d\x0a, so each field keeps to one line of output.
    EXPECT_NE(
        text.Out.find("  Lyrics3v2 block\n"
                      "    Exists:          Yes\n"
                      "    Size:            78 bytes\n"
                      "    IND:             10\n"
                      "    LYR:             [00:01]Caf\u00e9 song\\x0d\\x0a[00:05]second line\n"
                      "    EAL:             Album\n"),
        std::string::npos)
        << text.Out;

    // In every record of a file with tags; in the text output only where a block is.
    TempFile plain(TaggedFile(), "tagged.mp3");
    const Json other = JsonParser::Parse(RunTagscope({"--json", plain}, CLocale).Out);
    // A true read with a false exists means that the file was searched and holds no block.
    EXPECT_TRUE(other[0]["lyrics3v2"]["read"].Bool);
    EXPECT_FALSE(other[0]["lyrics3v2"]["exists"].Bool);
    EXPECT_EQ(other[0]["lyrics3v2"]["fields"].Array.size(), 0u);
    EXPECT_EQ(RunTagscope({plain}, CLocale).Out.find("Lyrics3v2"), std::string::npos);
}
