// tagscope over Musepack streams: the standard facts of every stream version, the exact view
// with --exact, and the kind of a file told by its signature before its name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/Json.h"
#include "cli/Run.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"

namespace {

namespace fs = std::filesystem;

// Environment entries handed to RunTagscope. The expected texts below spell decimals with a point,
// so they hold only under a locale that does the same.
const std::vector<std::string> CLocale = {"LC_ALL=C"};

// Takes the bare name, without folder or ".mpc". Stream buffer iterators on a binary stream copy
// the bytes untouched, white space included. A file that can't be opened gives empty Bytes and no
// error here, so a wrong name shows up only later, as a failed expectation about the stream.
Bytes Fixture(const char* Name) {
    std::ifstream in(std::string(TAGSCOPE_SOURCE_DIR) + "/tests/readers/fixtures/musepack/" + Name +
                         ".mpc",
                     std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The lines of one section of a text record: its title line and the lines indented under it.
std::string TextSection(const std::string& Out, const std::string& Title) {
    // The newlines and the two spaces tie the match to a whole line: "Stream" finds neither
    // "Musepack stream" nor a line indented deeper. A title on the very first line of the output
    // would not be found, but that line is the path.
    std::size_t at = Out.find("\n  " + Title + "\n");
    if (at == std::string::npos) return {};
    // Steps over the newline that was matched, so that the section starts with the title's own
    // indentation.
    ++at;
    std::string section = Out.substr(at, Out.find('\n', at) + 1 - at);
    // Lines that start with four spaces belong to the section, and so do deeper ones such as the
    // gains at six. A blank line or the next title, with its two spaces, ends it. The search for
    // line ends counts on the output closing with a newline.
    for (at += section.size(); at < Out.size();) {
        const std::size_t end = Out.find('\n', at) + 1;
        if (Out.compare(at, 4, "    ") != 0) break;
        section += Out.substr(at, end - at);
        at = end;
    }
    return section;
}

// A version 7 header: 3 frames, profile Standard, 44.1 kHz, mid-side, 28 bands, gapless with
// 413 samples in the last frame, encoder 1.15.
const Bytes SV7Header{0x4D, 0x50, 0x2B, 0x07, 0x03, 0x00, 0x00, 0x00, 0xEA, 0x18,
                      0xA0, 0x5C, 0x67, 0x1D, 0x9F, 0x03, 0x67, 0x1D, 0x9F, 0x03,
                      0x00, 0x00, 0xD0, 0x99, 0xBF, 0xBF, 0x01, 0x73};

// An ID3v2.4 tag of zeros with flag 0x10, which announces a footer: the header's ten bytes again,
// under "3DI". The size counts neither header nor footer and carries seven bits per byte: 300 is 2
// * 128 + 44, stored as 2 and 44. What follows such a tag thus starts at byte 320. Only two size
// bytes are filled, so Body must stay below 16384.
Bytes ID3v2WithFooter(std::size_t Body) {
    return Str("ID3") +
           Bytes{4, 0, 0x10, 0, 0, std::uint8_t(Body >> 7), std::uint8_t(Body & 0x7F)} +
           Zeros(Body) + Str("3DI") +
           Bytes{4, 0, 0x10, 0, 0, std::uint8_t(Body >> 7), std::uint8_t(Body & 0x7F)};
}

TEST(TagscopeMusepack, TextShowsTheStandardFactsAndTheExactOnesWithExact) {
    const std::string file =
        std::string(TAGSCOPE_SOURCE_DIR) + "/tests/readers/fixtures/musepack/m48_thumb.mpc";
    // The standard reader's block of every fact, after the standard view.
    const Outcome o = RunTagscope({"--all", file}, CLocale);
    // The checks below compare text of this run, so a failed run ends the test here and shows its
    // error output.
    ASSERT_EQ(o.Status, 0) << o.Err;
    // The whole block is compared, so a line too many, a missing one or a changed order fails as
    // well. The duration follows from two other lines: 43200 samples at 48000 Hz are 0.9 s.
    EXPECT_EQ(TextSection(o.Out, "Musepack stream"),
              "  Musepack stream\n"
              "    Valid stream:    Yes\n"
              "    Stream version:  8\n"
              "    Sample rate:     48000 Hz\n"
              "    Channels:        1\n"
              "    Samples:         43200\n"
              "    Beginning silence: 0 samples\n"
              "    Duration:        0.900000 s\n"
              "    Bit rate:        43147 bit/s\n"
              "    Profile:         Thumb\n"
              "    Quality:         3.00\n"
              "    Encoder:         1.30.1 (--Stable-- 1.30.1)\n"
              "    PNS:             Yes\n"
              "    Mid-side stereo: Yes\n"
              "    Max bands:       17\n"
              "    Frames per packet: 64\n"
              "    Gapless:         Yes\n"
              "    Seek table:      Yes\n"
              "    Header CRC:      OK\n"
              "    ReplayGain:\n"
              "      Title gain:      2.05 dB\n"
              "      Title peak:      0.241431\n"
              "      Album gain:      2.05 dB\n"
              "      Album peak:      0.241431\n");
    // --all adds the standard reader's block but not the exact reader's.
    EXPECT_EQ(o.Out.find("MPEGplus stream"), std::string::npos);
    // The mpcenc file's APE tag is read although the exact reader knows no such stream.
    EXPECT_NE(o.Out.find("  APE tag\n    Exists:          Yes\n"), std::string::npos) << o.Out;

    const Outcome exact = RunTagscope({"--exact", file}, CLocale);
    ASSERT_EQ(exact.Status, 0) << exact.Err;
    // For a version 8 stream the exact view ends after one line: without a valid header no further
    // facts are listed.
    EXPECT_EQ(TextSection(exact.Out, "MPEGplus stream"),
              "  MPEGplus stream\n    Valid header:    No\n");
    EXPECT_EQ(exact.Out.find("Musepack stream"), std::string::npos);
    EXPECT_NE(exact.Out.find("  APE tag\n    Exists:          Yes\n"), std::string::npos)
        << exact.Out;

    // --both must give the same two blocks as --all and --exact give one by one. Comparing with
    // those outputs spares a second copy of the expected text.
    const Outcome both = RunTagscope({"--both", file}, CLocale);
    ASSERT_EQ(both.Status, 0) << both.Err;
    EXPECT_EQ(TextSection(both.Out, "Musepack stream"), TextSection(o.Out, "Musepack stream"));
    EXPECT_EQ(TextSection(both.Out, "MPEGplus stream"), TextSection(exact.Out, "MPEGplus stream"));

    // JSON carries both views whatever the text shows.
    const Outcome json = RunTagscope({"--json", file}, CLocale);
    // Compared as whole strings, so --exact may not change a single byte of the JSON.
    EXPECT_EQ(RunTagscope({"--json", "--exact", file}, CLocale).Out, json.Out);

    const Outcome help = RunTagscope({"--help"});
    EXPECT_NE(help.Out.find("--exact"), std::string::npos);
    EXPECT_NE(help.Out.find("--both"), std::string::npos);
}

// An SV8 stream built packet by packet: each packet's facts where the text output shows them.
// 49000 samples with 1000 of beginning silence at 48 kHz are 1 s; the loudness 18826/256 dB
// is a gain of 64.82 - 73.54 = -8.72 dB, the peak 10^(21585/5120)/32768 = 0.501615 of full
// scale; the album values are not stored. The AP packet's 1005 bytes are 8040 bit/s over the
// second, 7876 over the 49000 coded samples; the profile byte 0x95 is 74/8 = 9.25, Radio at
// quality 4.25, with PNS.
TEST(TagscopeMusepack, TextOfABuiltSV8StreamShowsEachPacketsFacts) {
    using namespace build::sv8;
    TempDir dir;
    // Samples counts the silence too, so 49000 - 1000 = 48000 are reported as the stream's length.
    // A BlockPower of 2 stands for 4 * 4 = 16 frames in a packet, the number expected further
    // down.
    const Header header{.Samples = 49000,
                        .Silence = 1000,
                        .RateIndex = 1,
                        .Bands = 20,
                        .Channels = 1,
                        .MidSide = false,
                        .BlockPower = 2};
    // The 2 counts the items and has to agree with the two joined in front of it.
    const Bytes tag =
        build::ApeTag(build::ApeItem("Title", "Built") + build::ApeItem("Artist", "Packets"), 2,
                      true, 2000, 0x80000000u);
    const std::string file =
        dir.write("built.mpc",
                  Stream(SH(header) + RG(18826, 21585, 0, 0) + EI(0x95, 1, 30, 1), 1005, SE + tag));

    const Outcome o = RunTagscope({file}, CLocale);
    ASSERT_EQ(o.Status, 0) << o.Err;
    // The standard block leaves the silence out of Samples and names it as the encoder delay
    // instead. Its bit rate is rounded to whole kbit/s, 7876 bit/s giving 8. The stream's title
    // gain appears here as the track gain, and the album values, which are not stored, get no line
    // at all.
    EXPECT_EQ(TextSection(o.Out, "Stream"), "  Stream\n"
                                            "    Format:          Musepack\n"
                                            "    Duration:        0:01.000 (1.000 s)\n"
                                            "    Sample rate:     48000 Hz\n"
                                            "    Channels:        1\n"
                                            "    Samples:         48000\n"
                                            "    Bit rate:        8 kbit/s\n"
                                            "    Lossless:        No\n"
                                            "    Encoder:         1.30.1\n"
                                            "    Encoder delay:   1000 samples\n"
                                            "    ReplayGain:      from the stream\n"
                                            "      Track gain:      -8.72 dB\n"
                                            "      Track peak:      0.501615\n");
    EXPECT_EQ(TextSection(o.Out, "Tags"),
              "  Tags\n    Title:           Built\n    Artist:          Packets\n");
    // The profile byte 0x95 is 149: the lowest bit is the PNS flag and the seven above it are 74.
    // 74 / 8 = 9.25, and the quality shown is 5 less, 4.25.
    EXPECT_EQ(TextSection(o.Out, "Musepack details"),
              "  Musepack details\n"
              "    Stream version:  8\n"
              "    Profile:         Radio\n"
              "    Quality:         4.25\n"
              "    Encoder:         1.30.1 (--Stable-- 1.30.1)\n"
              "    PNS:             Yes\n"
              "    Mid-side stereo: No\n"
              "    Max bands:       20\n"
              "    Frames per packet: 16\n"
              "    Gapless:         Yes\n"
              "    Seek table:      Yes\n"
              "    Header CRC:      OK\n");
    const std::string all =
        TextSection(RunTagscope({"--all", file}, CLocale).Out, "Musepack stream");
    // Only lines that the default output above words differently or leaves out are looked for: the
    // silence by its own name, the unrounded bit rate and the gain under "Title".
    for (const char* line :
         {"    Beginning silence: 1000 samples\n", "    Bit rate:        8040 bit/s\n",
          "      Title gain:      -8.72 dB\n"})
        EXPECT_NE(all.find(line), std::string::npos) << line << all;

    const Json r = JsonParser::Parse(RunTagscope({"--json", file}, CLocale).Out)[0];
    // The same 1005 bytes give two rates. Over the 48000 samples heard they are 8040 bit/s; over
    // all 49000 coded ones 8040 * 48000 / 49000 = 7875.9, rounded to 7876. The "stream" member
    // holds the second, the "musepack" member the first.
    EXPECT_EQ(r["stream"]["bit_rate"].Int(), 7876);
    EXPECT_EQ(r["stream"]["encoder_delay"].Int(), 1000);
    EXPECT_EQ(r["musepack"]["bit_rate"].Int(), 8040);
    // A stored 0 means that no value was measured. Put through the formula it would pass for a
    // gain of 64.82 dB, so both sections must give null.
    for (const char* key : {"album_gain_db", "album_peak"}) {
        EXPECT_EQ(r["stream"]["replay_gain"][key].Kind, Json::Type::Null) << key;
        EXPECT_EQ(r["musepack"]["replay_gain"][key].Kind, Json::Type::Null) << key;
    }
    // A wrong CRC: the stream is refused, and says why.
    Bytes bad = Stream(SH(header) + RG(18826, 21585, 0, 0) + EI(0x95, 1, 30, 1), 1005);
    // Four bytes of signature, two of packet key and one of size come first, so byte 7 is the
    // first of the stored CRC. Flipping a bit there leaves the header's facts as they were and
    // makes only the sum disagree.
    bad[7] ^= 0x01;
    const std::string refused = TextSection(
        RunTagscope({"--all", dir.write("bad-crc.mpc", bad)}, CLocale).Out, "Musepack stream");
    EXPECT_NE(refused.find("    Header CRC:      Mismatch\n"), std::string::npos) << refused;
}

// Decimals in the text use the locale's separator, as the other blocks do.
TEST(TagscopeMusepack, TextUsesTheLocalesDecimalSeparator) {
    // The locale is built into a folder of the test's own, so the test needs no de_DE installed
    // and changes nothing on the system.
    TempDir locales;
    const std::string make =
        "localedef -i de_DE -f UTF-8 '" + locales.file("de_DE.UTF-8") + "' > /dev/null 2>&1";
    // The command may be absent or lack its source files, so both its status and the result on
    // disk are asked. Either one failing skips the test instead of failing it.
    if (std::system(make.c_str()) != 0 || !fs::exists(locales.file("de_DE.UTF-8")))
        GTEST_SKIP() << "no de_DE locale can be made here";
    const std::string file =
        std::string(TAGSCOPE_SOURCE_DIR) + "/tests/readers/fixtures/musepack/m48_thumb.mpc";
    // LOCPATH makes the C library look for locales in that folder, where LC_ALL then finds the one
    // just built.
    const Outcome o = RunTagscope({"--all", file},
                                  {"LOCPATH=" + locales.path().string(), "LC_ALL=de_DE.UTF-8"});
    ASSERT_EQ(o.Status, 0) << o.Err;
    const std::string block = TextSection(o.Out, "Musepack stream");
    // The lines cover each kind of decimal in the block: six places for durations and peaks, two
    // for quality and gains.
    for (const char* line :
         {"    Duration:        0,900000 s\n", "    Quality:         3,00\n",
          "      Title gain:      2,05 dB\n", "      Title peak:      0,241431\n"})
        EXPECT_NE(block.find(line), std::string::npos) << line << block;
    // The "Stream" and "Musepack details" blocks are checked too, as a separator right in one
    // block says nothing about the others. The duration here carries it twice, in the clock form
    // and in the seconds.
    const std::string stream = TextSection(o.Out, "Stream");
    for (const char* line : {"    Duration:        0:00,900 (0,900 s)\n",
                             "      Track gain:      2,05 dB\n", "      Track peak:      0,241431\n"})
        EXPECT_NE(stream.find(line), std::string::npos) << line << stream;
    EXPECT_NE(TextSection(o.Out, "Musepack details").find("    Quality:         3,00\n"),
              std::string::npos)
        << o.Out;
    // JSON numbers are JSON's whatever the locale.
    const Outcome json =
        RunTagscope({"--json", file}, {"LOCPATH=" + locales.path().string(), "LC_ALL=de_DE.UTF-8"});
    // A comma inside the number would end the value early and break the JSON. The comma in the
    // searched text is the one between members, so 0.9 must also be the complete number.
    EXPECT_NE(json.Out.find("\"duration\":0.9,"), std::string::npos) << json.Out;
}

TEST(TagscopeMusepack, KindBySignatureBeforeTheName) {
    TempDir dir;
    // A complete CD audio track file of 44 bytes. Its two sizes fit that: 36 is the length less
    // the first 8 bytes, and 24 is what follows the "fmt " chunk's size field.
    const Bytes track = Str("RIFF") + LE32(36) + Str("CDDAfmt ") + LE32(24) + LE16(1) + LE16(3) +
                        LE32(0x1A2B3C4D) + LE32(33000) + LE32(13500) + Zeros(8);
    // These bytes open with no signature, so this one content can show the name deciding, once as
    // .bin and once as .MP+.
    const Bytes sv4 = Bytes{0xC1, 0x27, 0x20, 0x00, 0xA7, 0x00, 0xF2, 0x03} + Zeros(500);
    // Kind serves twice: as the expected "kind" and to tell which sections the JSON must hold.
    // Note is written without the two spaces of indentation that the output puts before it.
    struct Case {
        const char* Name;
        Bytes File;
        const char* Kind;
        const char* Note;  // the text output's second line; empty: none
    };
    // The same content appears under several names, and a note is expected only where signature
    // and name disagree. "MP+" followed by 8, unlike the 7 of SV7Header, does not count as a
    // signature, so draft.bin ends up as "tags". The junk file has a track's 44 bytes but none of
    // its marks, and is a track by name alone.
    const Case cases[] = {
        {"sv8.bin", Fixture("s44_q425"), "musepack",
         "Read by its signature as a Musepack stream; its name says no stream"},
        {"sv8.cda", Fixture("s44_q425"), "musepack",
         "Read by its signature as a Musepack stream; its name says a CD audio track"},
        {"sv8.mpc", Fixture("s44_q425"), "musepack", ""},
        {"sv7-behind-id3v2.bin", ID3v2WithFooter(300) + SV7Header + Zeros(400), "musepack",
         "Read by its signature as a Musepack stream; its name says no stream"},
        {"track.mpc", track, "cdatrack",
         "Read by its signature as a CD audio track; its name says a Musepack stream"},
        {"track.bin", track, "cdatrack",
         "Read by its signature as a CD audio track; its name says no stream"},
        // No signature: the name decides.
        {"sv4.bin", sv4, "tags", ""},
        {"sv4.MP+", sv4, "musepack", ""},
        {"draft.bin", Str("MP+\x08") + Zeros(200), "tags", ""},
        {"junk.cda", Zeros(44), "cdatrack", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = dir.write(c.Name, c.File);
        const Outcome json =
            RunTagscope({"--json", path}, {"LC_ALL=C", "WINDIR=" + dir.path().string()});
        ASSERT_EQ(json.Status, 0) << json.Err;
        const Json doc = JsonParser::Parse(json.Out);
        EXPECT_EQ(doc[0]["kind"].Utf8(), c.Kind);
        // Has is compared with a truth value, so a section that should be absent fails the test as
        // well. A Musepack file carries the sections of both readers; kind "tags" has none of
        // these three.
        EXPECT_EQ(doc[0].Has("musepack"), std::string_view(c.Kind) == "musepack");
        EXPECT_EQ(doc[0].Has("mpegplus"), std::string_view(c.Kind) == "musepack");
        EXPECT_EQ(doc[0].Has("cdatrack"), std::string_view(c.Kind) == "cdatrack");
        const Outcome text = RunTagscope({path}, {"LC_ALL=C", "WINDIR=" + dir.path().string()});
        // The record's first line is the path, so the text after the first newline is where a note
        // stands.
        const std::size_t second = text.Out.find('\n') + 1;
        const std::string line = text.Out.substr(second, text.Out.find('\n', second) - second);
        // A case without a note has some other line in second place. Its wording isn't fixed here,
        // only that it doesn't speak of a signature.
        if (*c.Note)
            EXPECT_EQ(line, std::string("  ") + c.Note);
        else
            EXPECT_EQ(line.find("signature"), std::string::npos) << line;
    }
    // Reads again the file that the loop left in the folder, now for its contents: the stream must
    // be found behind the 320 bytes of tag, not just recognised.
    const Outcome v7 = RunTagscope({"--json", dir.file("sv7-behind-id3v2.bin")}, CLocale);
    const Json m = JsonParser::Parse(v7.Out)[0]["musepack"];
    EXPECT_TRUE(m["valid"].Bool);
    // Three frames of 1152 samples, the last one holding only 413: 2 * 1152 + 413 = 2717.
    EXPECT_EQ(m["samples"].Int(), 2717);
    EXPECT_EQ(m["encoder"].Utf8(), "1.15");
}

// Every member is there for every stream version, null where the version stores no such fact.
TEST(TagscopeMusepack, JsonMembersOfEveryVersion) {
    // Lives to the end of the test, as one of the files written in the loop is read once more
    // after it.
    TempDir dir;
    Bytes badCrc = Fixture("m44_radio");
    badCrc[8] ^= 0x01;  // inside the stream header's CRC
    // A new member of the JSON section has to be added here by hand: the loop asks only for these
    // names and doesn't notice others.
    const std::vector<std::string> members = {"valid",
                                              "error",
                                              "stream_version",
                                              "sample_rate",
                                              "channels",
                                              "samples",
                                              "beginning_silence",
                                              "duration",
                                              "bit_rate",
                                              "profile",
                                              "quality",
                                              "encoder",
                                              "pns",
                                              "mid_side",
                                              "max_bands",
                                              "frames_per_packet",
                                              "gapless",
                                              "seek_table",
                                              "crc_ok",
                                              "replay_gain"};
    // Null lists exactly the members that are null. Those left out must have a value, so both a
    // lost fact and an invented one fail.
    struct Case {
        const char* Name;
        Bytes File;
        std::vector<std::string> Null;
    };
    // The cases run from full to empty. A good stream lacks only "error"; one without encoder
    // information or gains lacks those facts; versions 7 and 4 lack what their headers can't
    // store. With a bad CRC nothing is null, as the header's facts are given beside the error.
    // Plain text leaves only "valid" and "error" out of the 20.
    const Case cases[] = {
        {"sv8.mpc", Fixture("m44_radio"), {"error"}},
        {"no-ei.mpc",
         Fixture("m32_telephone"),
         {"error", "profile", "quality", "encoder", "pns", "replay_gain"}},
        {"sv7.mpc",
         SV7Header + Zeros(400),
         {"error", "beginning_silence", "frames_per_packet", "seek_table", "crc_ok"}},
        {"sv4.mpc",
         Bytes{0xC1, 0x27, 0x20, 0x00, 0xA7, 0x00, 0xF2, 0x03} + Zeros(500),
         {"error", "beginning_silence", "profile", "quality", "encoder", "pns", "frames_per_packet",
          "gapless", "seek_table", "crc_ok", "replay_gain"}},
        {"bad-crc.mpc", badCrc, {}},
        {"text.mpc",
         Str("Some text that is no stream at all.\n"),
         {"stream_version", "sample_rate", "channels", "samples", "beginning_silence", "duration",
          "bit_rate", "profile", "quality", "encoder", "pns", "mid_side", "max_bands",
          "frames_per_packet", "gapless", "seek_table", "crc_ok", "replay_gain"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const Outcome o = RunTagscope({"--json", dir.write(c.Name, c.File)}, CLocale);
        ASSERT_EQ(o.Status, 0) << o.Err;
        const Json m = JsonParser::Parse(o.Out)[0]["musepack"];
        for (const std::string& key : members) {
            // Asked before the value is read, so that an absent member can't be taken for one that
            // is null.
            ASSERT_TRUE(m.Has(key)) << key;
            const bool null = std::find(c.Null.begin(), c.Null.end(), key) != c.Null.end();
            EXPECT_EQ(m[key].Kind == Json::Type::Null, null) << key;
        }
    }
    // A stream the decoder refuses still shows its tags, and why it is refused.
    const Outcome o = RunTagscope({"--json", dir.file("bad-crc.mpc")}, CLocale);
    const Json r = JsonParser::Parse(o.Out)[0];
    EXPECT_FALSE(r["musepack"]["valid"].Bool);
    EXPECT_EQ(r["musepack"]["error"].Utf8(), "the stream header's CRC does not match its contents");
    EXPECT_FALSE(r["musepack"]["crc_ok"].Bool);
    EXPECT_FALSE(r["mpegplus"]["valid"].Bool);
    EXPECT_TRUE(r["ape"]["exists"].Bool);
    EXPECT_EQ(r["ape"]["title"].Utf8(), "Mono radio");
    // The gain is worked out from steps of 1/256 dB and is not a round number, so it is compared
    // to two decimals.
    EXPECT_NEAR(r["musepack"]["replay_gain"]["title_gain_db"].Number, 2.30, 0.005);
}

}  // namespace
