// Nested values of a report, as the text and the JSON output write them.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "record/Output.h"
#include "record/Sections.h"
#include "record/Unicode.h"
#include "platform/Text.h"

using namespace tagscope;

namespace {

// Each field stands for one rule of the outputs: a null, a number with its own text, a nested
// object, a NaN, an array with an object and a plain value in it, a field for JSON only, and a
// section that didn't run.
Report NestedRecord() {
    Report r;
    // A lone 0xFF is not UTF-8. The text shows it as \xff, and the JSON as the lone surrogate
    // U+DCFF, from which the byte can be told again.
    r.Path = "/m/a\xff.mpc";
    r.Kind = "mpegplus";
    r.Read = true;
    r.View = tagscope::TextView::Exact;  // the sections' blocks alone
    Section s = MakeSection("Stream", "musepack", true);
    s.Add(NullField("Error", "error"));
    // The number stays the value and the text goes beside it: JSON writes both, the second as
    // "bit_rate_text", while the text output shows only "92 kbit".
    Shown(s.Add(IntField("Bit rate", "bit_rate", 92)), "92 kbit");
    Field& gain = s.Add(ObjectField("Replay gain", "replay_gain"));
    Shown(gain.Add(RealField("Title gain", "title_gain_db", -3.5)), "-3,500 dB");
    // JSON has no NaN, so it gets null there; the text output writes NAN.
    gain.Add(RealField("Peak", "title_peak", std::nan("")));
    // Elements have neither title nor key, hence the empty arguments. The text output numbers them
    // from #1.
    Field& frames = s.Add(ArrayField("Frames", "frames"));
    Field& frame = frames.Add(ObjectField({}, {}));
    frame.Add(Utf8Field("ID", "id", "TIT2"));
    frame.Add(WideField("Text", "text", u"\u00e9\x1b"));
    frames.Add(BoolField({}, {}, true));
    JsonOnly(s.Add(PathField("Hidden", "hidden", "x")));
    r.Sections.push_back(std::move(s));
    Section notRun = MakeSection("Tag", "tag", false);
    notRun.Ran = false;
    r.Sections.push_back(std::move(notRun));
    return r;
}

}  // namespace

TEST(ReportModel, NestedValuesInTextAndJson) {
    const Report r = NestedRecord();
    // "Hidden" must not appear here, though the JSON below has it. Values line up within their own
    // depth, and a title that holds further values stands alone on its line.
    EXPECT_EQ(TextRecord(r), "/m/a\\xff.mpc\n"
                             "  Stream\n"
                             "    Error:\n"
                             "    Bit rate:        92 kbit\n"
                             "    Replay gain:\n"
                             "      Title gain:      -3,500 dB\n"
                             "      Peak:            NAN\n"
                             "    Frames:\n"
                             "      #1:\n"
                             "        ID:              TIT2\n"
                             "        Text:            \u00e9\\x1b\n"
                             "      #2:              Yes\n"
                             "  Tag\n"
                             "    Ran:             No\n"
                             "\n");
    EXPECT_EQ(
        JsonRecord(r),
        "{\"path\":\"/m/a\\udcff.mpc\",\"kind\":\"mpegplus\",\"read\":true,"
        "\"stream\":null,\"tags\":{},\"tags_from\":{},"
        "\"musepack\":{\"read\":true,\"error\":null,\"bit_rate\":92,\"bit_rate_text\":\"92 kbit\","
        "\"replay_gain\":{\"title_gain_db\":-3.5,\"title_gain_db_text\":\"-3,500 "
        "dB\",\"title_peak\":null},"
        "\"frames\":[{\"id\":\"TIT2\",\"text\":\"\u00e9\\u001b\"},true],\"hidden\":\"x\"},"
        "\"tag\":{\"ran\":false}}");
}

// The JSON output writes the record straight from the report, without the tree that the Python
// module walks: both must give the same bytes for every record, the odd ones above all.
TEST(ReportModel, JsonRecordIsRecordTreeWrittenOut) {
    std::vector<Report> reports;
    reports.push_back(NestedRecord());
    // Starts from the nested record and adds what that one lacks: an error, stream facts and tags,
    // members left out of the JSON, and sections that weren't read.
    Report odd = NestedRecord();
    odd.Read = false;
    odd.Error = "Can not read \xfe: x";
    odd.Stream = ObjectField({}, {});
    Shown(odd.Stream.Add(IntField("Rate", "rate", 1)), "bad \xc3(");  // not UTF-8
    odd.Stream.Add(NullField({}, "none"));
    odd.Tags = ObjectField({}, {});
    JsonOnly(odd.Tags.Add(Utf8Field("Title", "title", "a\"b\\")));
    odd.Tags.Add(Utf8Field("Hidden", "hidden", "x")).InJson = false;
    Field& list = odd.Sections[0].Add(ArrayField("List", "list"));
    Shown(list.Add(IntField({}, {}, 3)), "three");  // an element carries no "_text"
    list.Add(NullField({}, {})).InJson = false;     // nor is it left out
    list.Add(ObjectField({}, {})).Add(IntField({}, "n", 1)).InJson = false;
    odd.Sections[0].Read = false;
    // This section and the one added below are both unread but differ in this flag, so the two
    // writers have to agree on either way.
    odd.Sections[0].StandardWhenUnread = true;
    Section unread = MakeSection("Other", "other", false);
    unread.Add(IntField("N", "n", 1));
    odd.Sections.push_back(std::move(unread));
    reports.push_back(std::move(odd));
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const char* folder : {"samples", "tests/readers/fixtures"})
        for (const auto& e :
             fs::recursive_directory_iterator(fs::path(TAGSCOPE_SOURCE_DIR) / folder))
            if (e.is_regular_file()) files.push_back(e.path().string());
    // Folders are listed in no fixed order; sorting makes each run go through the files alike.
    std::sort(files.begin(), files.end());
    // With a wrong source folder the loop below would have next to nothing to compare and still
    // pass.
    ASSERT_GT(files.size(), 50u);
    // A file that doesn't exist and a folder give records of failure, which both writers must also
    // put out alike.
    files.push_back(TAGSCOPE_SOURCE_DIR "/samples/missing.mpc");
    files.push_back(TAGSCOPE_SOURCE_DIR "/samples");
    // The shown texts are part of the JSON as "_text" members, so each file is inspected with both
    // separators.
    for (const std::string& file : files)
        for (const char* separator : {".", ","}) reports.push_back(Inspect(file, separator));
    for (const Report& r : reports) {
        SCOPED_TRACE(r.Path);
        EXPECT_EQ(JsonRecord(r), JsonText(RecordTree(r)));
    }
}

TEST(ReportModel, DecimalTextKeepsAWholeMultibyteSeparator) {
    struct Case {
        double Value;
        const char* Separator;
        const char* Text;
    };
    // Three decimals, rounded: 12.3456 gives 12.346. U+066B takes two bytes in UTF-8, and both
    // must arrive. The zero before it is dropped for 0.5, while infinity has no separator at all.
    for (const Case& c : {Case{12.3456, ".", "12.346"}, Case{0.5, "\u066b", "\u066b500"},
                          Case{-1.0, ",", "-1,000"}, Case{INFINITY, "\u066b", "INF"}})
        EXPECT_EQ(DecimalText(c.Value, c.Separator), c.Text) << c.Value;
}

namespace {

// The text output of a record with the one value F.
std::string TextOf(Field F) {
    // The frame around the value is the same each time, so two results differ only if the values
    // are written differently.
    Report r;
    r.Read = true;
    r.View = tagscope::TextView::Exact;  // the section's block alone
    Section s = MakeSection("S", "s", true);
    s.Add(std::move(F));
    r.Sections.push_back(std::move(s));
    return TextRecord(r);
}

// A value the text output shows as Text.
Field ShownAs(std::string Text) {
    Field f = NullField("T", "t");
    Shown(f, std::move(Text));
    return f;
}

}  // namespace

// Text values keep UTF-8 inside the record; both outputs must still write them exactly as
// they write the same text in UTF-16, lone surrogates, controls and direction marks included.
TEST(ReportModel, TextValuesAreWrittenAsTheirUtf16Is) {
    // Lone surrogates are put together from char16_t values because a literal may not name them.
    // The string with a NUL is given its length, 6, as it would otherwise end after "nul".
    const std::u16string wide[] = {
        u"plain",
        u"caf\u00e9 \u20ac",
        u"\U0001F3B5 pair",
        std::u16string(1, char16_t(0xD800)),                 // lone high half
        std::u16string{char16_t(0xD83C), u'x'},              // high half, no low
        std::u16string{u'a', char16_t(0xDC00)},              // lone low half
        std::u16string{char16_t(0xDFB5), char16_t(0xD83C)},  // the halves swapped
        std::u16string{char16_t(0xD83C), char16_t(0xDFB5),
                       char16_t(0xDBFF)},  // a pair, then a half
        u"red\x1b[31m\x7f",
        u"\u009b31m \u0085",
        u"\u202egpj.exe \u200b \u2028 \u2066 \ufeff \u061c",
        u"q\"b\\s \\x1b\t\n",
        std::u16string(u"nul\0in", 6),
    };
    for (const std::u16string& w : wide) {
        // The trace shows the escaped form, so a failure doesn't send the control characters to
        // the terminal.
        SCOPED_TRACE(TerminalText(w));
        // JsonString and TerminalText work on the UTF-16 itself and serve as the measure for the
        // field, which has been through UTF-8.
        EXPECT_EQ(JsonText(WideField("T", "t", w)), JsonString(w));
        EXPECT_EQ(TextOf(WideField("T", "t", w)), TextOf(ShownAs(TerminalText(w))));
    }
    // Besides good text: a stray byte, surrogates encoded as three bytes, the overlong form C0 AF,
    // a sequence cut short, and F4 90 80 80, which lies above U+10FFFF. The "31" after \x9b is
    // written as escapes because plain digits would be read as part of the hex number.
    const std::string utf8[] = {
        "caf\xc3\xa9",      "a\xffz",       "\xed\xa0\x80",     "\xed\xb3\xbf",
        "\xf0\x9f\x8e\xb5", "\xc0\xaf",     "\xe2\x82",         "\xc2\x9b\x33\x31m",
        "\xe2\x80\xae",     "\xef\xbb\xbf", "\xf4\x90\x80\x80", "back\\x1b\x1b",
    };
    for (const std::string& u : utf8) {
        SCOPED_TRACE(TerminalPath(u));
        // The conversion is the common measure: whatever it makes of bad bytes, the UTF-8 field
        // must be written as that UTF-16 is, in both outputs.
        const std::u16string w = Utf8ToWide(u);
        EXPECT_EQ(JsonText(Utf8Field("T", "t", u)), JsonString(w));
        EXPECT_EQ(JsonText(Utf8Field("T", "t", u)), JsonText(WideField("T", "t", w)));
        EXPECT_EQ(TextOf(Utf8Field("T", "t", u)), TextOf(WideField("T", "t", w)));
    }
    // Here the bytes are in a code page and go through AnsiToWide. Most of those from 0x80 up
    // would be invalid as UTF-8, so a field that took them for it would give other text.
    for (const std::string codePage : {"Caf\xe9", "\x80\x81\x9b\x9f", "a\x1b\x7f", "plain"}) {
        SCOPED_TRACE(codePage);
        const std::u16string w = AnsiToWide(codePage);
        EXPECT_EQ(JsonText(CodePageField("T", "t", codePage)), JsonString(w));
        EXPECT_EQ(TextOf(CodePageField("T", "t", codePage)), TextOf(WideField("T", "t", w)));
    }
}
