// The record of a FLAC file: the stream from STREAMINFO or the last frame, the merged tags in
// the order Vorbis comment, ID3v2, ID3v1, the comment's fields and pictures, every block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Json.h"
#include "cli/Run.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"

namespace {

using namespace build;

// The expected text has decimals with a full stop, such as 0.099 and -3.50, while text output
// follows the locale's separator, so every run here fixes the locale.
const std::vector<std::string> CLocale = {"LC_ALL=C"};

// An ID3v2 tag in front, then a stream that does not state its length, with a comment (an
// ALBUM ReplayGain, a field no standard field takes, a picture), a PICTURE block, a block of
// the forbidden type and padding.
Bytes TaggedFlac() {
    // The title competes with the comment's TITLE and must lose; the composer has no rival there
    // and must come through. The tag takes 53 bytes (10 for its header, 20 and 23 for the frames),
    // which moves every later offset in the file.
    const Bytes id3v2 =
        ID3v2(3, 0, TextFrame(3, "TIT2", "Id3 title") + TextFrame(3, "TCOM", "Id3 composer"));
    // Type 4 is the back cover. The body is 76 bytes, 30 of them image data, and becomes 104
    // characters of Base64 inside the field.
    const std::string picture =
        "METADATA_BLOCK_PICTURE=" + Base64(FlacPictureBody(4, "image/jpeg", "back", Zeros(30)));
    // The order matters: TheRecord reads items by index, with the first ARTIST at 1 and the
    // picture last at 8. ARTIST stands twice to show that repeated fields are joined.
    const Bytes comment =
        VorbisComment("Lavf59", {"TITLE=Vorbis title", "ARTIST=A", "ARTIST=B", "TRACKNUMBER=3",
                                 "TRACKTOTAL=12", "DATE=2024", "REPLAYGAIN_ALBUM_GAIN=-3.5 dB",
                                 "LYRICIST=L", picture});
    // A total of 0 means unknown in STREAMINFO, so the length must come from the frames: the last
    // one is number 1 after a block of 4096 and holds 256 samples, giving 4096 + 256 = 4352.
    return id3v2 + Flac({.Total = 0, .MaxFrame = 100},
                        {{4, comment},
                         {6, FlacPictureBody(3, "image/png", "front", Str("PNGDATA"))},
                         {127, Zeros(2)},
                         {1, Zeros(10)}},
                        FlacFrame(0, 4096, Zeros(20)) + FlacFrame(1, 256, Zeros(10)));
}

TEST(TagscopeFlac, TheStandardView) {
    TempFile file(TaggedFlac(), "tagged.flac");
    const Outcome o = RunTagscope({file}, CLocale);
    // The forbidden block yields a warning, not a failure, so the status stays 0.
    ASSERT_EQ(o.Status, 0) << o.Err;
    // The whole text is compared, so a changed length in TaggedFlac changes this too. Duration is
    // 4352 / 44100 = 0.099 s. Offset 441 counts from the start of the file: 53 for ID3v2, 4 for
    // the marker, then 38, 289 and 57 for the first three blocks with their 4-byte headers.
    EXPECT_EQ(o.Out, file.path() + "\n" +
                         "  Stream\n"
                         "    Format:          flac\n"
                         "    Duration:        0:00.099 (0.099 s)\n"
                         "    Sample rate:     44100 Hz\n"
                         "    Channels:        2\n"
                         "    Bits per sample: 16\n"
                         "    Samples:         4352\n"
                         "    Bit rate:        4 kbit/s\n"
                         "    Lossless:        Yes\n"
                         "    Encoder:         Lavf59\n"
                         "    ReplayGain:      from the Vorbis comment\n"
                         "      Album gain:      -3.50 dB\n"
                         "    Warning:         A block of the forbidden type 127 at offset 441 is "
                         "skipped.\n"
                         "  Tags\n"
                         "    Title:           Vorbis title\n"
                         "    Artist:          A; B\n"
                         "    Track:           3/12\n"
                         "    Year:            2024\n"
                         "    Composer:        Id3 composer\n"
                         "  Vorbis comment fields\n"
                         "    LYRICIST:        L\n"
                         "    Picture:         back cover, image/jpeg, back, 30 bytes\n"
                         "  FLAC details\n"
                         "    Total samples:   0\n"
                         "    Samples from:    the last frame's header\n"
                         "    Min block size:  4096 samples\n"
                         "    Max block size:  4096 samples\n"
                         "    Max frame size:  100 bytes\n"
                         "    Block:           STREAMINFO, 34 bytes\n"
                         "    Block:           VORBIS_COMMENT, 285 bytes\n"
                         "    Block:           PICTURE, 53 bytes, front cover, image/png, front, "
                         "8x4, 7 bytes of data\n"
                         "    Block:           forbidden (type 127), 2 bytes\n"
                         "    Block:           PADDING, 10 bytes\n"
                         "\n");
}

TEST(TagscopeFlac, TheRecord) {
    const Bytes bytes = TaggedFlac();
    TempFile file(bytes, "tagged.flac");
    const Outcome o = RunTagscope({"--json", file}, CLocale);
    ASSERT_EQ(o.Status, 0) << o.Err;
    // --json writes an array even for one file, hence the index.
    const Json r = JsonParser::Parse(o.Out)[0];
    EXPECT_EQ(r["kind"].Utf8(), "flac");
    const Json& stream = r["stream"];
    EXPECT_EQ(stream["format"].Utf8(), "flac");
    EXPECT_EQ(stream["container"].Utf8(), "flac");
    EXPECT_EQ(stream["samples"].Int(), 4352);
    EXPECT_TRUE(stream["lossless"].Bool);
    EXPECT_EQ(stream["bit_rate_mode"].Kind, Json::Type::Null);
    EXPECT_EQ(stream["encoder_delay"].Int(), 0);
    EXPECT_EQ(stream["encoder_padding"].Int(), 0);
    EXPECT_EQ(stream["replay_gain_from"].Utf8(), "vorbis_comment");
    // The comment first, then ID3v2 for what the comment does not hold.
    EXPECT_EQ(r["tags_from"]["title"].Utf8(), "vorbis_comment");
    EXPECT_EQ(r["tags_from"]["composer"].Utf8(), "id3v2");
    EXPECT_EQ(r["tags"]["track_total"].Int(), 12);
    const Json& comment = r["vorbis_comment"];
    EXPECT_EQ(comment["vendor"].Utf8(), "Lavf59");
    // The named member joins both ARTIST fields, while the items below keep them apart.
    EXPECT_EQ(comment["artist"].Utf8(), "A; B");
    // Nine fields, the two ARTISTs counted singly; the check must stop the test before index 8 is
    // read.
    ASSERT_EQ(comment["items"].Array.size(), 9u);
    EXPECT_EQ(comment["items"][1]["key"].Utf8(), "ARTIST");
    EXPECT_EQ(comment["items"][1]["text"].Utf8(), "A");
    EXPECT_FALSE(comment["items"][8].Has("text"));
    EXPECT_EQ(comment["items"][8]["picture"]["size"].Int(), 30);
    // This image exists in the file only as Base64, so there is no offset at which its bytes could
    // be found.
    EXPECT_EQ(comment["items"][8]["picture"]["offset"].Kind, Json::Type::Null);
    const Json& flac = r["flac"];
    EXPECT_EQ(flac["samples_from"].Utf8(), "last_frame");
    // STREAMINFO counts as block 0, so the PICTURE block is at 2 and the forbidden one at 3.
    ASSERT_EQ(flac["blocks"].Array.size(), 5u);
    const Json& picture = flac["blocks"][2]["picture"];
    EXPECT_EQ(picture["type_name"].Utf8(), "front cover");
    // The offset is one into the whole file, ID3v2 tag included: the seven bytes end where the
    // forbidden block starts, so 441 - 7 = 434.
    const std::int64_t at = picture["offset"].Int();
    EXPECT_EQ(Bytes(bytes.begin() + at, bytes.begin() + at + picture["size"].Int()),
              Str("PNGDATA"));
    EXPECT_EQ(flac["blocks"][3]["type_name"].Utf8(), "forbidden");
}

// Absence is tested with Has, since an object saying that no tag exists, as id3v1 has, would be
// wrong here.
TEST(TagscopeFlac, OtherFilesHaveNoVorbisCommentToLookFor) {
    TempFile file(TaggedStream(), "tagged.mpc");
    const Outcome o = RunTagscope({"--json", file}, CLocale);
    ASSERT_EQ(o.Status, 0) << o.Err;
    const Json records = JsonParser::Parse(o.Out);
    // A tag inside a container belongs to that container's files: no object at all.
    EXPECT_FALSE(records[0].Has("vorbis_comment"));
    EXPECT_FALSE(records[0].Has("mp4_tags"));
}

}  // namespace
