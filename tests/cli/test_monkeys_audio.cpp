// tagscope over Monkey's Audio files: the record's stream, the tags merged as APE, ID3v2,
// ID3v1, and a file named .ape that holds no stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/Json.h"
#include "cli/Run.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"
#include "testkit/rows/monkeys_audio.h"

namespace {

const std::vector<std::string> CLocale = {"LC_ALL=C"};

Json Record(const std::string& Path) {
    const Outcome o = RunTagscope({"--json", Path}, CLocale);
    EXPECT_EQ(o.Status, 0) << o.Err;
    return JsonParser::Parse(o.Out)[0];
}

// mutagen's tags on the built stream: ID3v2 in front, APE and ID3v1 behind.
TEST(TagscopeMonkeysAudio, TheStreamAndTheTagsInTheKindsOrder) {
    const Json r = Record(TAGSCOPE_SOURCE_DIR "/tests/readers/fixtures/monkeys_audio/tagged.ape");
    EXPECT_EQ(r["kind"].Utf8(), "monkeys_audio");
    const Json& s = r["stream"];
    EXPECT_EQ(s["format"].Utf8(), "monkeys_audio");
    EXPECT_EQ(s["container"].Utf8(), "monkeys_audio");
    EXPECT_EQ(s["samples"].Int(), 2 * 73728 + 9100);
    EXPECT_EQ(s["encoder"].Utf8(), "Monkey's Audio 3.99");
    EXPECT_TRUE(s["lossless"].Bool);
    EXPECT_EQ(s["encoder_delay"].Int(), 0);
    EXPECT_EQ(s["warnings"].Array.size(), 0u);
    EXPECT_EQ(r["monkeys_audio"]["compression"].Utf8(), "high");
    EXPECT_EQ(r["tags"]["title"].Utf8(), "M\xC3\xB6nkey T\xC3\xAFtle");
    EXPECT_EQ(r["tags_from"]["title"].Utf8(), "ape");
    EXPECT_EQ(r["tags_from"]["track"].Utf8(), "ape");
    EXPECT_EQ(r["tags"]["album"].Utf8(), "ID3v2 album");
    EXPECT_EQ(r["tags_from"]["album"].Utf8(), "id3v2");

    // ID3v1 last: it gives only what neither other tag holds.
    TempFile v1(build::MacFile() + build::ID3v1Trailer("v1 title", "v1 artist", "", "", {}, 0),
                "v1.ape");
    const Json only = Record(v1);
    EXPECT_EQ(only["tags_from"]["title"].Utf8(), "id3v1");
    EXPECT_EQ(only["stream"]["samples"].Int(), 2 * 73728 + 9100);
}

// A file named .ape is of this kind by its name; holding an APE tag and no "MAC " header, it
// has the stream's format, nulls and a warning, and its tags as ever.
TEST(TagscopeMonkeysAudio, ANameWithoutAStream) {
    TempFile file(build::ApeTag(build::ApeItem("Title", "only a tag"), 1, true), "tag.ape");
    const Json r = Record(file);
    EXPECT_EQ(r["kind"].Utf8(), "monkeys_audio");
    EXPECT_TRUE(r["read"].Bool);
    const Json& s = r["stream"];
    EXPECT_EQ(s["format"].Utf8(), "monkeys_audio");
    EXPECT_EQ(s["samples"].Kind, Json::Type::Null);
    EXPECT_EQ(s["sample_rate"].Kind, Json::Type::Null);
    ASSERT_EQ(s["warnings"].Array.size(), 1u);
    EXPECT_EQ(s["warnings"][0].Utf8(), "No \"MAC \" header.");
    EXPECT_FALSE(r["monkeys_audio"]["valid"].Bool);
    EXPECT_EQ(r["tags"]["title"].Utf8(), "only a tag");
}

}  // namespace
