// The standard tag readers told the code page that 8-bit tag text really is in: ID3v1 fields
// and ID3v2 texts of encoding 0 read in it, every other text as its format says.
#include <gtest/gtest.h>

#include <string>

#include "files/File.h"
#include "readers/TagTexts.h"
#include "readers/UTF8.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"

using namespace std::string_literals;
using namespace tagscope;

namespace {

using build::Frame;

// A text in a legacy code page: its bytes and what they say.
struct Legacy {
    const char* Name;
    std::string Bytes;
    std::string Text;
};

const Legacy Cases[] = {
    {"cp1251", "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0", "Привет мир"},
    {"CP1250", "\xA3\xF3\x64\x9F, \xC4rzte", "Łódź, Ärzte"},
    {"shift_jis", "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x89\xCC", "日本語の歌"},
    {"koi8-r", "\xF0\xC5\xD3\xCE\xD1", "Песня"},
    {"gbk", "\xD6\xD0\xCE\xC4\xB8\xE8", "中文歌"},
    {"Big5", "\xA4\xA4\xA4\xE5", "中文"},
    {"euc-kr", "\xC7\xD1\xB1\xB9\xBE\xEE", "한국어"},
};

// UTF-16 with a byte-order mark, little-endian, of ASCII and Latin-1 characters.
std::string Utf16(std::string_view Latin1) {
    std::string out = "\xFF\xFE";
    for (const char c : Latin1) {
        out += c;
        out += '\0';
    }
    return out;
}

// ID3v2.3 with the legacy text in every place a frame of encoding 0 holds text, and texts of
// the other encodings and of links beside them; an ID3v1 trailer with the legacy text.
Bytes LegacyFile(const std::string& B) {
    const auto frame = [](std::string_view ID, const std::string& Content) {
        return Frame(3, ID, Str(Content));
    };
    const Bytes frames =
        frame("TIT2", "\0"s + B) + frame("TPE1", "\x01"s + Utf16("\xC4rzte")) +
        frame("TALB", "\x03"s + "Альбом") + frame("TCOM", "\0Caf\xE9"s) +
        frame("TXXX", "\0"s + B + "\0"s + B) + frame("COMM", "\0eng"s + B + "\0"s + B) +
        frame("WXXX", "\0"s + B + "\0http://x.org/\xE9"s) + frame("WOAR", "http://y.org/\xE9") +
        frame("APIC", "\0image/png\0\x03"s + B + "\0PNG"s);
    const Bytes id3v2 = build::ID3v2(3, 0, frames + Zeros(16));
    const Bytes id3v1 = build::ID3v1Trailer(B, B, "Album", "1999", build::V11Comment(B, 7), 17);
    return id3v2 + Zeros(200) + id3v1;
}

const ID3v2Frame* FrameOf(const ID3v2Text& T, std::string_view ID) {
    for (const ID3v2Frame& f : T.Frames())
        if (f.ID == ID) return &f;
    return nullptr;
}

// The ID3v2 texts of encoding 0 as Latin1 says, the ID3v1 texts as Windows1252 says.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): ID3v2's, then ID3v1's.
void ExpectTexts(const TagTexts& T, const std::string& Latin1, const std::string& Windows1252) {
    const ID3v1Text& v1 = T.ID3v1();
    EXPECT_EQ(v1.Title(), Windows1252);
    EXPECT_EQ(v1.Artist(), Windows1252);
    EXPECT_EQ(v1.Album(), "Album");
    EXPECT_EQ(v1.Genre(), "Rock");
    EXPECT_EQ(v1.Track(), 7u);
    const ID3v2Text& v2 = T.ID3v2();
    EXPECT_EQ(v2.Title(), Latin1);
    EXPECT_EQ(v2.Comment(), Latin1);
    const ID3v2Frame* txxx = FrameOf(v2, "TXXX");
    ASSERT_TRUE(txxx);
    EXPECT_EQ(txxx->Description, Latin1);
    EXPECT_EQ(txxx->Text, Latin1);
    const ID3v2Frame* comm = FrameOf(v2, "COMM");
    ASSERT_TRUE(comm);
    EXPECT_EQ(comm->Language, "eng");
    EXPECT_EQ(comm->Description, Latin1);
    const ID3v2Frame* wxxx = FrameOf(v2, "WXXX");
    ASSERT_TRUE(wxxx);
    EXPECT_EQ(wxxx->Description, Latin1);
    const ID3v2Frame* apic = FrameOf(v2, "APIC");
    ASSERT_TRUE(apic && apic->Picture && apic->Picture->Description);
    EXPECT_EQ(*apic->Picture->Description, Latin1);
    EXPECT_EQ(apic->Picture->MIME, "image/png");
}

}  // namespace

TEST(LegacyEncoding, ReadsID3v1AndID3v2EncodingZeroInTheCodePage) {
    for (const Legacy& c : Cases) {
        SCOPED_TRACE(c.Name);
        TempFile file(LegacyFile(c.Bytes), "legacy.mp3");
        TagTexts texts;
        ASSERT_TRUE(texts.SetLegacyEncoding(c.Name));
        ASSERT_TRUE(texts.LoadFromFile(file.path()));
        ASSERT_TRUE(texts.ID3v1().Exists() && texts.ID3v2().Exists());
        ExpectTexts(texts, c.Text, c.Text);
        // The texts that are not ISO-8859-1 stay as they are stored, and links stay ISO-8859-1.
        const ID3v2Text& v2 = texts.ID3v2();
        EXPECT_EQ(v2.Artist(), "Ärzte");
        EXPECT_EQ(v2.Album(), "Альбом");
        EXPECT_EQ(FrameOf(v2, "WXXX")->Text, "http://x.org/é");
        EXPECT_EQ(FrameOf(v2, "WOAR")->Text, "http://y.org/é");
        EXPECT_EQ(v2.Link(), "http://x.org/é");

        // Without a code page: the texts as the formats say.
        TagTexts plain;
        ASSERT_TRUE(plain.LoadFromFile(file.path()));
        ExpectTexts(plain, Latin1ToUTF8(c.Bytes), Windows1252ToUTF8(c.Bytes));
        EXPECT_NE(plain.ID3v2().Title(), c.Text);
    }
}

// cp1252 reads ID3v2's 80..9F as Windows does, not as the C1 controls of ISO-8859-1.
TEST(LegacyEncoding, BytesTheCodePageDoesNotDefineOrThatACutSplits) {
    TempFile file(LegacyFile("Caf\xE9 \x80"s), "legacy.mp3");
    TagTexts texts;
    ASSERT_TRUE(texts.SetLegacyEncoding("cp1252"));
    ASSERT_TRUE(texts.LoadFromFile(file.path()));
    EXPECT_EQ(texts.ID3v2().Title(), "Café €");
    EXPECT_EQ(texts.ID3v2().Composer(), "Café");
    // A byte the code page does not define is U+FFFD; so is a character that the ID3v1
    // field's end cuts in two.
    TempFile cut(LegacyFile("ab\x98"s + std::string(27, 'c') + "\xCF"), "cut.mp3");
    ASSERT_TRUE(texts.SetLegacyEncoding("cp1251"));
    ASSERT_TRUE(texts.LoadFromFile(cut.path()));
    EXPECT_EQ(texts.ID3v2().Title(), "ab\uFFFD" + std::string(27, 'c') + "П");
    EXPECT_EQ(texts.ID3v1().Title(), "ab\uFFFD" + std::string(27, 'c'));  // 30 bytes
    TempFile half(LegacyFile(std::string(29, 'a') + "\x93\xFA"), "half.mp3");
    ASSERT_TRUE(texts.SetLegacyEncoding("shift_jis"));
    ASSERT_TRUE(texts.LoadFromFile(half.path()));
    EXPECT_EQ(texts.ID3v1().Title(), std::string(29, 'a') + "\uFFFD");
    EXPECT_EQ(texts.ID3v2().Title(), std::string(29, 'a') + "日");
}

TEST(LegacyEncoding, AnUnknownNameChangesNothing) {
    TempFile file(LegacyFile(Cases[0].Bytes), "legacy.mp3");
    ID3v1Text v1;
    ID3v2Text v2;
    for (const char* name : {"latin1", "utf-8", "cp1259", "koi8", "sjis", "cp1251 "}) {
        EXPECT_FALSE(v1.SetLegacyEncoding(name)) << name;
        EXPECT_FALSE(v2.SetLegacyEncoding(name)) << name;
    }
    ASSERT_TRUE(v1.LoadFromFile(file.path()) && v2.LoadFromFile(file.path()));
    EXPECT_EQ(v1.Title(), Windows1252ToUTF8(Cases[0].Bytes));
    EXPECT_EQ(v2.Title(), Latin1ToUTF8(Cases[0].Bytes));

    // A name that is known stays through Clear and later loads, and through a name that is not.
    ASSERT_TRUE(v2.SetLegacyEncoding("CP1251"));
    EXPECT_FALSE(v2.SetLegacyEncoding("cp1259"));
    v2.Clear();
    ASSERT_TRUE(v2.LoadFromFile(file.path()));
    EXPECT_EQ(v2.Title(), Cases[0].Text);
    tagscope::File open(file.path());
    ASSERT_TRUE(v2.LoadFromFile(open));
    EXPECT_EQ(v2.Title(), Cases[0].Text);
    // The empty name: none again.
    ASSERT_TRUE(v2.SetLegacyEncoding(""));
    ASSERT_TRUE(v2.LoadFromFile(file.path()));
    EXPECT_EQ(v2.Title(), Latin1ToUTF8(Cases[0].Bytes));
}

// APE texts are UTF-8 whatever the code page.
TEST(LegacyEncoding, LeavesAPEAlone) {
    const Bytes items = build::ApeItem("Title", "\xCF\xF0\xE8") + build::ApeItem("Artist", "Мир");
    TempFile file(Zeros(300) + build::ApeTag(items, 2, true), "ape.mpc");
    TagTexts plain, legacy;
    ASSERT_TRUE(legacy.SetLegacyEncoding("cp1251"));
    ASSERT_TRUE(plain.LoadFromFile(file.path()) && legacy.LoadFromFile(file.path()));
    ASSERT_TRUE(legacy.APE().Exists());
    EXPECT_EQ(legacy.APE().Title(), plain.APE().Title());
    EXPECT_EQ(legacy.APE().Artist(), "Мир");
}
