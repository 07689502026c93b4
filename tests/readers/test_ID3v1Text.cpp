/*
 * Builds 128-byte ID3v1 trailers in temporary files and checks what the reader returns for them.
 * Trailer joins fixed-width fields made by Field, and the tests put that block, or bytes without
 * one, at the end of a file. LoadFromFile has to come first; the getters then report what it
 * found.
 */
#include "readers/ID3v1Text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TempFile.h"

using namespace std::string_literals;
using namespace tagscope;

namespace {

// Pads with zeros or cuts to exactly Length bytes, so the fields behind it keep their offsets.
Bytes Field(const std::string& S, std::size_t Length) {
    Bytes b = Str(S);
    b.resize(Length, 0);
    return b;
}

Bytes Trailer(const std::string& Title, const std::string& Comment30, std::uint8_t Genre) {
    return Str("TAG") + Field(Title, 30) + Field("Artist   ", 30) + Field("Album", 30) +
           Field("1999", 4) + Field(Comment30, 30) + Bytes{Genre};
}

}  // namespace

TEST(ID3v1Text, FieldsUpToTheFirstZeroInWindows1252) {
    TempFile file(Zeros(10) + Trailer("Caf\xE9 \x93q\x94\0junk"s, "c", 17));
    ID3v1Text t;
    ASSERT_TRUE(t.LoadFromFile(file));
    ASSERT_TRUE(t.Exists());
    EXPECT_EQ(t.Title(), "Caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D");
    EXPECT_EQ(t.Artist(), "Artist");  // trailing blanks removed
    EXPECT_EQ(t.Album(), "Album");
    EXPECT_EQ(t.Year(), "1999");
    EXPECT_EQ(t.Comment(), "c");
    EXPECT_EQ(t.Track(), std::nullopt);  // ID3v1.0: no track
    EXPECT_EQ(t.Genre(), "Rock");
}

TEST(ID3v1Text, TrackAndGenreCodes) {
    // A zero at comment byte 28 makes a nonzero byte 29 the track: 4 letters, 24 zeros, 0 and 7
    // give track 7. A blank there leaves all 30 bytes to the comment.
    const struct {
        std::string comment;
        std::uint8_t genre;
        std::optional<std::uint32_t> track;
        std::string comment_out, genre_out;
    } cases[] = {
        {"note"s + std::string(24, '\0') + "\0\x07"s, 0, 7, "note", "Blues"},
        {std::string(28, 'x') + " \x07"s, 147, std::nullopt, std::string(28, 'x') + " \x07",
         "Synthpop"},
        {"n", 150, std::nullopt, "n", "Baroque"},
        {"n", 200, std::nullopt, "n", "200"},
        {"n", 255, std::nullopt, "n", ""},
    };
    for (const auto& c : cases) {
        TempFile file(Trailer("T", c.comment, c.genre));
        ID3v1Text t;
        ASSERT_TRUE(t.LoadFromFile(file));
        EXPECT_EQ(t.Track(), c.track) << int(c.genre);
        EXPECT_EQ(t.Comment(), c.comment_out) << int(c.genre);
        EXPECT_EQ(t.Genre(), c.genre_out) << int(c.genre);
    }
}

TEST(ID3v1Text, NoTrailer) {
    TempFile small(Str("TAG"));
    ID3v1Text t;
    // Three bytes are too few for a trailer; 200 bytes without one still load with true.
    EXPECT_FALSE(t.LoadFromFile(small));
    TempFile none(Zeros(200));
    EXPECT_TRUE(t.LoadFromFile(none));
    EXPECT_FALSE(t.Exists());
    EXPECT_EQ(t.Title(), "");
}
