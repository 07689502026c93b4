// The text output's standard view: what a file holds, as people read it, and --all after it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/Run.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"

namespace {

using namespace std::string_literals;
using namespace build;

// Reads the named .mpc fixture whole from the source tree. A file that cannot be opened gives
// empty Bytes rather than an error here, so a wrong name first shows as a failed expectation in
// the test.
Bytes Fixture(const char* Name) {
    std::ifstream in(std::string(TAGSCOPE_SOURCE_DIR) + "/tests/readers/fixtures/musepack/" + Name +
                         ".mpc",
                     std::ios::binary);
    // Stream buffer iterators copy raw bytes, whitespace included; the empty braces are the end
    // iterator.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Version 7: 3 frames, profile Standard, 44.1 kHz, mid-side, gapless, encoder 1.15.
const Bytes SV7Header{0x4D, 0x50, 0x2B, 0x07, 0x03, 0x00, 0x00, 0x00, 0xEA, 0x18,
                      0xA0, 0x5C, 0x67, 0x1D, 0x9F, 0x03, 0x67, 0x1D, 0x9F, 0x03,
                      0x00, 0x00, 0xD0, 0x99, 0xBF, 0xBF, 0x01, 0x73};

// Content is the frame's body as stored, so a text frame's caller puts the encoding byte in front:
// \3, for UTF-8.
Bytes Frame24(std::string_view Id, const std::string& Content) {
    return Frame(4, Id, Str(Content));
}

// Joins the items in the order given and passes their count to the tag builder. An empty list is
// allowed and gives a tag with no items, which the last case needs.
Bytes Ape(const std::vector<std::pair<std::string, std::string>>& Items) {
    Bytes items;
    for (const auto& [key, value] : Items) items = items + ApeItem(key, value);
    return ApeTag(items, std::int32_t(Items.size()), false);
}

// One file and what each view must print for it. Shown and Absent are matched as pieces of the
// output, not as whole lines, so an entry may stop before a part that varies, such as a path.
struct Case {
    const char* Name;
    std::string File;  // its name
    Bytes Content;
    bool Database;                   // a cdplayer.ini with disc 1A2B3C4D beside it
    std::vector<std::string> Shown;  // the standard view's lines, in this order
    std::vector<std::string> Absent;
    std::string Block;  // a block of --all (0.6.0's) with its first line
};

std::vector<Case> Cases() {
    // The two tags overlap on purpose. Title, artist and track 3/12 come from APE and win over the
    // ID3v1 values, while the year and genre 17 (Rock) exist only in ID3v1 and fill the gaps. The
    // empty comment must show nowhere. The title's literal is split after \xA9 because the
    // following d would be read as another hex digit.
    const Bytes sv7Tags =
        Ape({{"Title", "Gymnop\xC3\xA9" "die"},
             {"Artist", "Satie"},
             {"Track", "3/12"},
             {"MUSICBRAINZ_ALBUMID", "89ad4ac3-39f7-470e-963a-56509c546377"},
             {"REPLAYGAIN_TRACK_GAIN", "-7.03 dB"},
             {"Comment", ""}}) +
        ID3v1Trailer("V1 title", "V1 artist", "", "1999", V11Comment("", 9), 17);
    // Each of these keys has a standard field, so no "APE items" section may appear, and "1/2"
    // stays one value with no separate disc total.
    const Bytes sv8Tags = Ape({{"Album", "Trois"}, {"Album Artist", "Various"}, {"Disc", "1/2"}});
    // The s suffix keeps the NULs inside the frames, and "\0" stands apart from "1 2" because \01
    // would be a single octal escape. The COMM with an empty description becomes the comment,
    // while the described one stays among the frames. PRIV is shown by size: 5 + 1 + 3 = 9 bytes.
    // TPE1 holds only its encoding byte, so no artist may show.
    const Bytes frames =
        Frame24("TIT2", "\3Title"s) + Frame24("TXXX", "\3MusicBrainz Album Id\0" "89ad"s) +
        Frame24("COMM", "\3eng\0mine"s) + Frame24("COMM", "\3engiTunNORM\0" "1 2"s) +
        Frame24("PRIV", "owner\0xyz"s) + Frame24("TPE1", "\3"s);
    // Title must lose to the ID3v2 frame, Genre fills a field the frames lack, and Catalog has no
    // standard field and so stays under "APE items".
    const Bytes apeAfter =
        Ape({{"Title", "APE title"}, {"Genre", "Jazz"}, {"Catalog", "CAT-1"}});
    // The CD cases count in sectors, 75 to the second: start 33000 is 440 s or 7:20, length 13500
    // is 180 s, and 180 * 44100 gives 7938000 samples. Likewise 279225 / 75 = 3723 s, which is
    // 1:02:03 and brings in the hours.
    return {
        {"sv7 with APE and ID3v1",
         "a.mpc",
         SV7Header + Zeros(400) + sv7Tags,
         false,
         {"  Stream\n", "    Format:          Musepack\n",
          "    Duration:        0:00.062 (0.062 s)\n", "    Sample rate:     44100 Hz\n",
          "    Channels:        2\n", "    Lossless:        No\n", "    Encoder:         1.15\n",
          "    ReplayGain:      from the APE tag\n", "      Track gain:      -7.03 dB\n",
          "  Tags\n", "    Title:           Gymnop\u00e9die\n", "    Artist:          Satie\n",
          "    Track:           3/12\n", "    Year:            1999\n",
          "    Genre:           Rock\n", "  APE items\n",
          "    MUSICBRAINZ_ALBUMID: 89ad4ac3-39f7-470e-963a-56509c546377\n",
          "  Musepack details\n", "    Stream version:  7\n", "    Profile:         Standard\n"},
         {"REPLAYGAIN_TRACK_GAIN", "V1 title", "ID3v2", "Comment", "MPEGplus"},
         "  APE tag\n    Exists:          Yes\n"},
        {"sv8 with APE",
         "b.mpc",
         Fixture("m44_radio") + sv8Tags,
         false,
         {"  Stream\n", "    Format:          Musepack\n",
          "    ReplayGain:      from the stream\n", "  Tags\n", "    Album:           Trois\n",
          "    Album artist:    Various\n", "    Disc:            1/2\n", "  Musepack details\n",
          "    Stream version:  8\n", "    Seek table:      Yes\n", "    Header CRC:      OK\n"},
         {"APE items", "Disc total", "Beginning silence", "Valid stream"},
         "  Musepack stream\n    Valid stream:    Yes\n"},
        {"CD track with its disc's entry",
         "Track03.cda",
         CdaHeader(3, 0x1A2B3C4D, 33000, 13500),
         true,
         {"  Stream\n", "    Format:          CD audio (RIFF)\n",
          "    Duration:        3:00.000 (180.000 s)\n", "    Bits per sample: 16\n",
          "    Samples:         7938000\n", "    Bit rate:        1411 kbit/s, CBR\n",
          "    Lossless:        Yes\n", "  Tags\n", "    Title:           Track Three\n",
          "    Artist:          Caf\u00e9 Artist\n", "    Album:           Disc\n",
          "    Track:           3\n", "  CD track details\n",
          "    Position:        7:20.000 (440.000 s)\n", "    Disc database:   "},
         {"Encoder", "Valid format", "(not found)"},
         "  CD audio track\n    Valid format:    Yes\n"},
        {"CD track of no entry, an hour long",
         "Track01.cda",
         CdaHeader(1, 0x0BADF00D, 150, 279225),
         false,
         {"    Duration:        1:02:03.000 (3723.000 s)\n", "  Tags\n",
          "    Track:           1\n", "  CD track details\n",
          "    Disc entry:      No entry for this disc in ",
          "    Position:        0:02.000 (2.000 s)\n", " (not found)\n"},
         {"Title", "Artist", "Album:"},
         "  CD audio track\n    Valid format:    Yes\n    Disc entry:      No entry for this disc in "},
        {"no kind, ID3v2 frames and an APE tag",
         "c.bin",
         ID3v2(4, 0, frames + Zeros(10)) + Zeros(64) + apeAfter,
         false,
         {"  Tags\n", "    Title:           Title\n", "    Genre:           Jazz\n",
          "    Comment:         mine\n", "  ID3v2 frames\n",
          "    TXXX (MusicBrainz Album Id): 89ad\n", "    COMM (iTunNORM): 1 2\n",
          "    PRIV:            9 bytes\n", "  APE items\n", "    Catalog:         CAT-1\n"},
         {"  Stream\n", "APE title", "TIT2", "Artist", "\n    COMM:"},
         "  ID3v2 tag\n    Exists:          Yes\n"},
        {"tags that hold nothing",
         "d.bin",
         ID3v2(4, 0, Frame24("TIT2", "\3"s) + Zeros(10)) + Zeros(200) + Ape({}),
         false,
         {"  No tags\n"},
         {"Stream", "Tags", "ID3v2", "APE"},
         "  APE tag\n    Exists:          Yes\n"},
    };
}

// Splits at newlines and drops them. Empty lines are kept as empty strings, and text after the
// last newline is left out: "a\n\nb" gives "a" and "".
std::vector<std::string> Lines(const std::string& S) {
    std::vector<std::string> out;
    for (std::size_t start = 0, nl; (nl = S.find('\n', start)) != std::string::npos;
         start = nl + 1)
        out.push_back(S.substr(start, nl - start));
    return out;
}

// Each case runs the program on a real file, first with no option, then with --all, --exact and
// --both. The plain output is the yardstick for --all.
TEST(TagscopeText, TheStandardViewShowsWhatTheFileHoldsAndNoEmptyField) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.Name);
        // A new folder for each case, so the disc database written for one cannot be found by
        // another.
        TempDir dir;
        // The section is the disc's id in hex and the track keys count from 0, so key 2 titles
        // track 3. The artist's \xe9 is a single code page byte that must come out as UTF-8.
        if (c.Database)
            dir.write("cdplayer.ini", Str("[1A2B3C4D]\nartist=Caf\xe9 Artist\ntitle=Disc\n"
                                          "2=Track Three\n"));
        const std::string path = dir.write(c.File, c.Content);
        // WINDIR points the search for cdplayer.ini at this folder, so a database on the machine
        // running the test has no say.
        const std::vector<std::string> env = {"LC_ALL=C", "WINDIR=" + dir.path().string()};
        const Outcome o = RunTagscope({path}, env);
        ASSERT_EQ(o.Status, 0) << o.Err;
        ASSERT_EQ(o.Out.compare(0, path.size() + 1, path + "\n"), 0) << o.Out;
        std::size_t at = 0;
        for (const std::string& line : c.Shown) {
            // The search starts where the last match ended, which is what enforces the order.
            const std::size_t found = o.Out.find(line, at);
            EXPECT_NE(found, std::string::npos) << "[" << line << "] in order in\n" << o.Out;
            // A missing line leaves the position alone, so the lines after it are still checked on
            // their own.
            if (found != std::string::npos) at = found + line.size();
        }
        // The search is case-sensitive and covers the whole output, path line included. "Tags" is
        // thus absent from "  No tags".
        for (const std::string& text : c.Absent)
            EXPECT_EQ(o.Out.find(text), std::string::npos) << "[" << text << "] in\n" << o.Out;
        // A value's line always holds a value; only a nested value's label stands alone.
        const std::vector<std::string> lines = Lines(o.Out);
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (lines[i].compare(0, 4, "    ") == 0 && lines[i].back() == ':')
                EXPECT_TRUE(i + 1 < lines.size() && lines[i + 1].compare(0, 6, "      ") == 0)
                    << lines[i];

        // --all: the same, then every block of the readers with its empty fields.
        const Outcome all = RunTagscope({"--all", path}, env);
        ASSERT_EQ(all.Status, 0) << all.Err;
        // The plain output's last character is left out of the comparison, so --all may differ
        // from there on. The size cannot be 0, as the path line was asserted above.
        EXPECT_EQ(all.Out.compare(0, o.Out.size() - 1, o.Out, 0, o.Out.size() - 1), 0)
            << all.Out;
        // Starting at the end of the shared part means that only a block printed after the
        // standard view counts.
        EXPECT_NE(all.Out.find(c.Block, o.Out.size() - 1), std::string::npos) << all.Out;
        // --exact and --both show the readers' blocks alone.
        for (const char* view : {"--exact", "--both"}) {
            const Outcome other = RunTagscope({view, path}, env);
            EXPECT_EQ(other.Out.find("  Tags\n"), std::string::npos) << view << other.Out;
            EXPECT_EQ(other.Out.find("  Stream\n"), std::string::npos) << view << other.Out;
        }
    }
}

// The file is a readable stream, so the failure comes from the options alone: status 2, nothing on
// standard output, the reason on standard error.
TEST(TagscopeText, AllIsAViewThatExcludesTheOthers) {
    TempFile file(SV7Header + Zeros(400), "a.mpc");
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--all", "--exact"}, {"--both", "--all"}, {"--all", "--both", "--exact"}}) {
        std::vector<std::string> argv = args;
        argv.push_back(file.path());
        const Outcome o = RunTagscope(argv, {"LC_ALL=C"});
        EXPECT_EQ(o.Status, 2) << args[0];
        EXPECT_EQ(o.Out, "");
        EXPECT_NE(o.Err.find("exclude each other"), std::string::npos) << o.Err;
    }
    // The message names --all first although --exact was given first, so its order does not follow
    // the command line.
    EXPECT_EQ(RunTagscope({"--exact", "--all", file.path()}).Err,
              "tagscope: --all and --exact exclude each other\n"
              "Try 'tagscope --help' for more information.\n");
    // JSON is the same whatever the text would show.
    EXPECT_EQ(RunTagscope({"--json", "--all", file.path()}).Out,
              RunTagscope({"--json", file.path()}).Out);
    EXPECT_NE(RunTagscope({"--help"}).Out.find("--all"), std::string::npos);
}

}  // namespace
