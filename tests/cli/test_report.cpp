// Nested values of a report, as the text and the JSON output write them.
#include <cmath>

#include <gtest/gtest.h>

#include "cli/Output.h"
#include "cli/Sections.h"

using namespace tagscope;

namespace {

Report NestedRecord() {
    Report r;
    r.Path = "/m/a\xff.mpc";
    r.Kind = "mpegplus";
    r.Read = true;
    Section s = MakeSection("Stream", "stream", true);
    s.Add(NullField("Error", "error"));
    Shown(s.Add(IntField("Bit rate", "bit_rate", 92)), "92 kbit");
    Field& gain = s.Add(ObjectField("Replay gain", "replay_gain"));
    Shown(gain.Add(RealField("Title gain", "title_gain_db", -3.5)), "-3,500 dB");
    gain.Add(RealField("Peak", "title_peak", std::nan("")));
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
    EXPECT_EQ(TextRecord(r),
              "/m/a\\xff.mpc\n"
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
    EXPECT_EQ(JsonRecord(r),
              "{\"path\":\"/m/a\\udcff.mpc\",\"kind\":\"mpegplus\",\"read\":true,"
              "\"stream\":{\"read\":true,\"error\":null,\"bit_rate\":92,\"bit_rate_text\":\"92 kbit\","
              "\"replay_gain\":{\"title_gain_db\":-3.5,\"title_gain_db_text\":\"-3,500 dB\",\"title_peak\":null},"
              "\"frames\":[{\"id\":\"TIT2\",\"text\":\"\u00e9\\u001b\"},true],\"hidden\":\"x\"},"
              "\"tag\":{\"ran\":false}}");
}

TEST(ReportModel, DecimalTextKeepsAWholeMultibyteSeparator) {
    struct Case { double Value; const char* Separator; const char* Text; };
    for (const Case& c : {Case{12.3456, ".", "12.346"}, Case{0.5, "\u066b", "\u066b500"},
                          Case{-1.0, ",", "-1,000"}, Case{INFINITY, "\u066b", "INF"}})
        EXPECT_EQ(DecimalText(c.Value, c.Separator), c.Text) << c.Value;
}
