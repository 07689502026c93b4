// tagscope as its users meet it: the program run with arguments, its output read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/Json.h"
#include "cli/Run.h"
#include "platform/Text.h"
#include "readers/APEtag.h"
#include "readers/CDAtrack.h"
#include "readers/ID3v1.h"
#include "readers/ID3v2.h"
#include "readers/MPEGplus.h"
#include "readers/Musepack.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"

using tagscope::AnsiToWide;
using tagscope::FormatFloat000;
using tagscope::IntToStr;
using tagscope::WideToAnsi;

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Passed as the program's environment by the tests that need no disc database. The C locale does
// not make the output ASCII: the name test below still expects the two bytes of an e-acute
// unchanged under it.
const std::vector<std::string> CLocale = {"LC_ALL=C"};

using namespace build;

// A version 7 stream with all three tags, 42091 bytes:
//   ID3v2.3 of 74 bytes (TIT2, TPE1, TRCK, padding), header (100 frames, Xtreme, stereo),
//   audio, APEv2 of 93 bytes (a UTF-8 title), ID3v1.1 whose texts hold control bytes.
Bytes TaggedStream() {
    // The 64 given to the header must equal what follows it. A text frame is a 10-byte frame
    // header, one encoding byte and the text, so the frames take 16, 17 and 15 bytes, and 48 + 16
    // of padding = 64. With the 10-byte tag header that is the 74 bytes the tests expect.
    const Bytes id3v2 = ID3v2Header(3, 0, 64) + TextFrame(3, "TIT2", "Hello") +
                        TextFrame(3, "TPE1", "Artist") + TextFrame(3, "TRCK", "7/12") + Zeros(16);
    // An APEv2 item is 8 bytes of length and flags, the key, a zero byte and the value: 19 + 25 +
    // 17 = 61 bytes. One 32-byte footer brings the tag to the expected 93, so changing a key or
    // value here changes the sizes checked in the text and JSON tests.
    const Bytes items =
        ApeItem("Title", "Caf\xC3\xA9") + ApeItem("Artist", "APE Artist") + ApeItem("Track", "3/9");
    const Bytes ape = ApeTag(items, 3, false);
    // Each text carries a different hazard for the output: an escape sequence that would clear a
    // terminal, the byte 9D that Windows-1252 leaves undefined, the byte 9B that is a printable
    // quotation mark there but a C1 control in Latin-1, and a plain accented letter. The comment
    // helper also places track 5, which makes this version 1.1.
    const Bytes id3v1 =
        ID3v1Trailer("Evil\x1b[2Jtitle", "C1\x9d\x9bX", "Caf\xe9", "1999", V11Comment("Hi", 5), 17);
    const Bytes header = Mpc7(100, 0xB0, 0x00);
    // The filler is worked out from the other parts, so the total stays 42091 whatever their
    // sizes. Without the tags of 74, 93 and 128 bytes, 41796 bytes remain, which over 2.612
    // seconds is the 128 kbit that the tests expect. The order matters as well: ID3v2 leads the
    // file, ID3v1 is its last 128 bytes and the APE tag ends just before it.
    return id3v2 + header +
           Zeros(42091 - id3v2.size() - header.size() - ape.size() - id3v1.size()) + ape + id3v1;
}

// The viewers' example: 3,000,000 bytes, 10000 frames, profile Standard, joint stereo.
std::string WriteStandardStream(const TempDir& Dir, const std::string& Name) {
    // Only the header has content; growing the file fills the rest with zero bytes. 10000 frames
    // of 1152 samples at 44100 Hz last 261.224 seconds, and 3,000,000 bytes over that time are
    // 91.875 kbit, shown as 92.
    std::string path = Dir.write(Name, Mpc7(10000, 0xA0, 0x40));
    fs::resize_file(path, 3000000);
    return path;
}

// Track 3 of disc 1A2B3C4D, from frame 33000 for 13500 frames, with its disc database.
std::string WriteTrack(const TempDir& Dir, const std::string& Name) {
    // The database goes into the same folder as the track, but it is found only when WINDIR names
    // that folder. The section name is the disc number in hexadecimal and must match the one given
    // to the track header. At 75 CD frames a second, 33000 frames are 440 seconds and 13500 are
    // 180.
    Dir.write("cdplayer.ini",
              Str("[1A2B3C4D]\nartist=Caf\xe9 Artist\ntitle=Disc\n2=Track Two\n3=Track Three\n"));
    return Dir.write(Name, CdaHeader(3, 0x1A2B3C4D, 33000, 13500));
}

// Splits at line feeds without keeping them. Blank lines inside the text are kept, since TextPaths
// needs them to find where records begin. A final line feed adds no empty entry, and a last line
// without one is still returned: "a\n\nb" gives "a", "" and "b", while an empty string gives
// nothing.
std::vector<std::string> Lines(const std::string& S) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = S.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(S.substr(start, nl - start));
    if (start < S.size()) out.push_back(S.substr(start));
    return out;
}

// The first line of each text record: the path.
std::vector<std::string> TextPaths(const std::string& Out) {
    std::vector<std::string> paths;
    // True at the very start and after a blank line, so the next line with content is taken as a
    // path. The lines after it are passed over until the next blank line. Several blank lines in a
    // row add nothing.
    bool atStart = true;
    for (const std::string& line : Lines(Out)) {
        if (atStart && !line.empty()) paths.push_back(line);
        atStart = line.empty();
    }
    return paths;
}

// Takes the path of each record in document order, including records that hold only an error.
// TextPaths differs there, because a file that can not be read gets no record in the text output.
std::vector<std::string> JsonPaths(const Json& Document) {
    std::vector<std::string> paths;
    for (const Json& record : Document.Array) paths.push_back(record["path"].Utf8());
    return paths;
}

// Compares the whole output with one literal, so a change of label, spacing, order or blank line
// fails here. Empty values end right after the colon with no trailing spaces, and each record
// closes with a blank line, including the last.
TEST(TagscopeText, WritesEveryReaderAsTheWindowsWordIt) {
    TempDir dir;
    const std::string stream = dir.write("tagged.mp+", TaggedStream());
    const std::string standard = WriteStandardStream(dir, "Standard.MPC");
    const std::string track = WriteTrack(dir, "track.cda");
    // The expected title is asked of the reader in this process instead of being written out, so
    // the check is that the program and the reader agree on it.
    TCDAtrack reader;
    // Readers created in this process look at this process's environment, while the program gets
    // its own list below. Both must name the same folder or the two titles could come from
    // different databases.
    setenv("WINDIR", dir.path().c_str(), 1);
    ASSERT_TRUE(reader.LoadFromFile(track));
    const std::string title = WideToAnsi(reader.Title());
    ASSERT_FALSE(title.empty()) << "the disc database has a title for track 3";

    // The readers' exact values; the standard view of the same tags is tested in test_standard_view.
    const Outcome o = RunTagscope({"--exact", stream, standard, track},
                                  {"LC_ALL=C", "WINDIR=" + dir.path().string()});
    EXPECT_EQ(o.Status, 0) << o.Err;
    EXPECT_EQ(o.Err, "");
    // Control characters are shown as visible escapes, so byte 1B appears as a backslash and x1b.
    // Byte 9D has no Windows-1252 character and is escaped too, whereas 9B becomes U+203A. Tracks
    // "7/12" and "3/9" are cut to 7 and 3.
    EXPECT_EQ(o.Out, stream +
                         "\n"
                         "  MPEGplus stream\n"
                         "    Valid header:    Yes\n"
                         "    Channel mode:    Stereo\n"
                         "    File size:       42091 bytes\n"
                         "    Frame count:     100\n"
                         "    Bit rate:        128 kbit\n"
                         "    Header bit rate: 0 kbit\n"
                         "    Type:            Stream version 7, profile Xtreme\n"
                         "    Duration:        2.612 sec.\n"
                         "  ID3v1 tag\n"
                         "    Exists:          Yes\n"
                         "    Version:         ID3v1.1\n"
                         "    Title:           Evil\\x1b[2Jtitle\n"
                         "    Artist:          C1\\x9d\u203aX\n"
                         "    Album:           Caf\u00e9\n"
                         "    Year:            1999\n"
                         "    Comment:         Hi\n"
                         "    Track:           5\n"
                         "    Genre ID:        17\n"
                         "    Genre:           Rock\n"
                         "  ID3v2 tag\n"
                         "    Exists:          Yes\n"
                         "    Version:         ID3v2.3\n"
                         "    Size:            74 bytes\n"
                         "    Title:           Hello\n"
                         "    Artist:          Artist\n"
                         "    Album:\n"
                         "    Track:           7\n"
                         "    Year:\n"
                         "    Genre:\n"
                         "    Comment:\n"
                         "    Composer:\n"
                         "    Encoder:\n"
                         "    Copyright:\n"
                         "    Language:\n"
                         "    Link:\n"
                         "  APE tag\n"
                         "    Exists:          Yes\n"
                         "    Version:         2000\n"
                         "    Size:            93 bytes\n"
                         "    Title:           Caf\u00e9\n"
                         "    Artist:          APE Artist\n"
                         "    Album:\n"
                         "    Track:           3\n"
                         "    Year:\n"
                         "    Genre:\n"
                         "    Comment:\n"
                         "    Copyright:\n"
                         "\n" +
                         standard +
                         "\n"
                         "  MPEGplus stream\n"
                         "    Valid header:    Yes\n"
                         "    Channel mode:    Joint Stereo\n"
                         "    File size:       3000000 bytes\n"
                         "    Frame count:     10000\n"
                         "    Bit rate:        92 kbit\n"
                         "    Header bit rate: 0 kbit\n"
                         "    Type:            Stream version 7, profile Standard\n"
                         "    Duration:        261.224 sec.\n"
                         "  ID3v1 tag\n"
                         "    Exists:          No\n"
                         "  ID3v2 tag\n"
                         "    Exists:          No\n"
                         "  APE tag\n"
                         "    Exists:          No\n"
                         "\n" +
                         track +
                         "\n"
                         "  CD audio track\n"
                         "    Valid format:    Yes\n"
                         "    Title:           " +
                         title +
                         "\n"
                         "    Artist:          Caf\u00e9 Artist\n"
                         "    Album:           Disc\n"
                         "    Duration:        180.000 sec.\n"
                         "    Track:           3\n"
                         "    Position:        440.000 sec.\n"
                         "    Disc database:   " +
                         dir.file("cdplayer.ini") +
                         "\n"
                         "\n");
    EXPECT_EQ(o.Out.find('\x1b'), std::string::npos) << "no raw escape reaches the terminal";
    // The environment belongs to the whole process, so the setting is removed before another test
    // can see a folder that no longer exists.
    unsetenv("WINDIR");
}

// Not being of the expected format is no failure: the program still exits with 0. "Exists: No"
// means a reader looked and found no tag, and "Read: No" means that reader could not do its work
// at all.
TEST(TagscopeText, ShowsOnlyNoForFilesOfAnotherFormatAndAMissingDiscDatabase) {
    TempDir dir;
    // 47 bytes, so there is no room for the 128 bytes of an ID3v1 trailer, but enough for the
    // 10-byte header an ID3v2 tag starts with. That is why the two readers answer differently for
    // this file.
    const std::string text =
        dir.write("notes.mp+", Str("This is a text file, longer than twelve bytes.\n"));
    // A 0-byte file is an error of its own ("The file is empty"); this one is only too short.
    const std::string other = dir.write("other.cda", Str("RIFF"));
    // Twelve bytes still hold a 10-byte ID3v2 header, so one tag reader succeeds and the file
    // counts as read. The five-byte file in the exit status test can not hold one and gives status
    // 1.
    const std::string tiny = dir.write("tiny.bin", Str("0123456789ab"));
    TempDir windows;  // no disc database there
    // This also writes a matching database beside the track. It must not be used, because WINDIR
    // names the other, empty folder.
    const std::string track = WriteTrack(dir, "track.cda");
    const Outcome o = RunTagscope({"--exact", text, other, tiny, track},
                                  {"LC_ALL=C", "WINDIR=" + windows.path().string()});
    EXPECT_EQ(o.Status, 0) << o.Err;
    // The tag readers run whatever the stream is; the file is too short for a trailer.
    EXPECT_EQ(o.Out, text +
                         "\n"
                         "  MPEGplus stream\n"
                         "    Valid header:    No\n"
                         "  ID3v1 tag\n"
                         "    Read:            No\n"
                         "  ID3v2 tag\n"
                         "    Exists:          No\n"
                         "  APE tag\n"
                         "    Read:            No\n"
                         "\n" +
                         other +
                         "\n"
                         "  CD audio track\n"
                         "    Valid format:    No\n"
                         "\n" +
                         tiny +
                         "\n"
                         "  ID3v1 tag\n"
                         "    Read:            No\n"
                         "  ID3v2 tag\n"
                         "    Exists:          No\n"
                         "  APE tag\n"
                         "    Read:            No\n"
                         "\n" +
                         track +
                         "\n"
                         "  CD audio track\n"
                         "    Valid format:    Yes\n"
                         "    Disc entry:      No entry for this disc in " +
                         windows.file("cdplayer.ini") +
                         "\n"
                         "    Duration:        180.000 sec.\n"
                         "    Track:           3\n"
                         "    Position:        440.000 sec.\n"
                         "    Disc database:   " +
                         windows.file("cdplayer.ini") +
                         " (not found)\n"
                         "\n");
}

// Reads the output back through a parser, so layout and member order are free here. Raw values are
// checked as numbers and booleans, next to the "_text" members that carry the same value as the
// text output shows it.
TEST(TagscopeJson, GivesEveryPropertyWithNumbersAsNumbers) {
    TempDir dir;
    const std::string stream = dir.write("tagged.mp+", TaggedStream());
    const std::string track = WriteTrack(dir, "track.cda");
    // The last 128 bytes are "TAG", 124 bytes of fields and the genre: 3 + 124 + 1. With no track
    // number in the comment this is version 1.0, and genre 255 has no name. The extension is
    // neither a stream's nor a track's, so only the tag readers apply.
    const std::string other =
        dir.write("other.bin", Zeros(100) + Str("TAG") + Field("Other", 124) + Bytes{255});
    const Outcome o = RunTagscope({"--json", stream, track, other},
                                  {"LC_ALL=C", "WINDIR=" + dir.path().string()});
    ASSERT_EQ(o.Status, 0) << o.Err;
    // The status is asserted before parsing, so a failed run reports its error text and not a
    // parser complaint.
    const Json doc = JsonParser::Parse(o.Out);
    ASSERT_EQ(doc.Kind, Json::Type::Array);
    ASSERT_EQ(doc.Array.size(), 3u);

    const Json& s = doc[0];
    EXPECT_EQ(s["path"].Utf8(), stream);
    EXPECT_EQ(s["kind"].Utf8(), "musepack");
    EXPECT_TRUE(s["read"].Bool);
    const Json& m = s["mpegplus"];
    EXPECT_TRUE(m["valid"].Bool);
    EXPECT_FALSE(m["corrupted"].Bool);
    EXPECT_EQ(m["valid_text"].Utf8(), "Yes");
    EXPECT_EQ(m["channel_mode_id"].Int(), 1);
    EXPECT_EQ(m["channel_mode"].Utf8(), "Stereo");
    EXPECT_EQ(m["file_size"].Int(), 42091);
    EXPECT_EQ(m["file_size_text"].Utf8(), "42091 bytes");
    EXPECT_EQ(m["frame_count"].Int(), 100);
    EXPECT_EQ(m["bit_rate"].Int(), 128);
    EXPECT_EQ(m["bit_rate_text"].Utf8(), "128 kbit");
    EXPECT_EQ(m["header_bit_rate"].Int(), 0);
    EXPECT_EQ(m["stream_version"].Int(), 7);
    EXPECT_EQ(m["type_text"].Utf8(), "Stream version 7, profile Xtreme");
    EXPECT_EQ(m["profile_id"].Int(), 4);
    EXPECT_EQ(m["profile"].Utf8(), "Xtreme");
    // An exact comparison of doubles, with no tolerance. It holds only if the program writes
    // enough digits for 115200 / 44100.0 to come back as the same value.
    EXPECT_EQ(m["duration"].Number, 100 * 1152 / 44100.0);
    EXPECT_EQ(m["duration_text"].Utf8(), "2.612 sec.");
    // The standard view of the same header: not gapless, so the filter delay of 481 samples
    // is dropped; the audio is the file less its tags and the 25 header bytes.
    const Json& mp = s["musepack"];
    EXPECT_TRUE(mp["valid"].Bool);
    EXPECT_EQ(mp["stream_version"].Int(), 7);
    EXPECT_EQ(mp["samples"].Int(), 100 * 1152 - 481);
    EXPECT_EQ(mp["duration"].Number, (100 * 1152 - 481) / 44100.0);
    // The audio is 42091 - 74 - 93 - 128 - 25 = 41771 bytes. Over 114719 samples at 44100 Hz,
    // about 2.60134 seconds, that is 128460 bits a second. This member is in bits, while the one
    // under "mpegplus" is in kbit.
    EXPECT_EQ(mp["bit_rate"].Int(), 128460);
    // The same header gives "Xtreme" in the exact view and "Extreme" here; both spellings are
    // expected and must not be merged.
    EXPECT_EQ(mp["profile"].Utf8(), "Extreme");
    EXPECT_EQ(mp["quality"].Number, 6.0);
    EXPECT_FALSE(mp["gapless"].Bool);
    // A value that the stream does not tell is null, which keeps it apart from a real zero or an
    // empty text.
    EXPECT_EQ(mp["encoder"].Kind, Json::Type::Null);
    EXPECT_EQ(mp["replay_gain"].Kind, Json::Type::Null);

    EXPECT_TRUE(s["id3v1"]["read"].Bool);
    const Json& v1 = s["id3v1"]["exact"];
    EXPECT_TRUE(v1["exists"].Bool);
    EXPECT_EQ(v1["version_id"].Int(), 2);
    // JSON gives the escape character itself after parsing, where the text output shows a visible
    // escape. The strings are compared as UTF-16, the form the parser keeps them in.
    EXPECT_EQ(v1["title"].String, u"Evil\u001b[2Jtitle");
    EXPECT_EQ(v1["artist"].String, u"C1\u009d\u203aX") << "Windows-1252 bytes as their characters";
    EXPECT_EQ(v1["album"].String, u"Caf\u00e9");
    EXPECT_EQ(v1["year"].Utf8(), "1999");
    EXPECT_EQ(v1["comment"].Utf8(), "Hi");
    EXPECT_EQ(v1["track"].Int(), 5);
    EXPECT_EQ(v1["genre_id"].Int(), 17);
    EXPECT_EQ(v1["genre"].Utf8(), "Rock");

    const Json& v2 = s["id3v2"]["exact"];
    EXPECT_TRUE(v2["exists"].Bool);
    EXPECT_EQ(v2["version_id"].Int(), 3);
    EXPECT_EQ(v2["size"].Int(), 74);
    EXPECT_EQ(v2["title"].Utf8(), "Hello");
    EXPECT_EQ(v2["artist"].Utf8(), "Artist");
    EXPECT_EQ(v2["track"].Int(), 7);
    // Fields absent from a tag are present in the record as empty strings, not null, unlike the
    // unknown values under "musepack".
    for (const char* key : {"album", "year", "genre", "comment", "composer", "encoder", "copyright",
                            "language", "link"})
        EXPECT_EQ(v2[key].Utf8(), "") << key;

    const Json& ape = s["ape"]["exact"];
    EXPECT_TRUE(ape["exists"].Bool);
    EXPECT_EQ(ape["version"].Int(), 2000);
    EXPECT_EQ(ape["size"].Int(), 93);
    EXPECT_EQ(ape["title"].String, u"Caf\u00e9");
    EXPECT_EQ(ape["artist"].Utf8(), "APE Artist");
    EXPECT_EQ(ape["track"].Int(), 3);
    for (const char* key : {"album", "year", "genre", "comment", "copyright"})
        EXPECT_EQ(ape[key].Utf8(), "") << key;

    const Json& t = doc[1]["cdatrack"];
    EXPECT_EQ(doc[1]["kind"].Utf8(), "cdatrack");
    EXPECT_TRUE(t["valid"].Bool);
    EXPECT_EQ(t["artist"].String, u"Caf\u00e9 Artist");
    EXPECT_EQ(t["album"].Utf8(), "Disc");
    EXPECT_EQ(t["duration"].Number, 180.0);
    EXPECT_EQ(t["duration_text"].Utf8(), "180.000 sec.");
    EXPECT_EQ(t["track"].Int(), 3);
    EXPECT_EQ(t["position"].Number, 440.0);
    EXPECT_EQ(t["position_text"].Utf8(), "440.000 sec.");
    EXPECT_EQ(t["disc_database"].Utf8(), dir.file("cdplayer.ini"));
    EXPECT_TRUE(t["disc_database_found"].Bool);
    EXPECT_TRUE(t.Has("title"));

    const Json& o3 = doc[2];
    // A file known only through its tags has no stream member at all. Its tags are still reported
    // one by one: the ID3v2 reader ran and found nothing, so "read" is true while "exists" is
    // false.
    EXPECT_EQ(o3["kind"].Utf8(), "tags");
    EXPECT_FALSE(o3.Has("mpegplus"));
    EXPECT_TRUE(o3["id3v1"]["exists"].Bool);
    EXPECT_EQ(o3["id3v1"]["exact"]["title"].Utf8(), "Other");
    EXPECT_EQ(o3["id3v1"]["exact"]["version_id"].Int(), 1);
    EXPECT_EQ(o3["id3v1"]["exact"]["genre_id"].Int(), 255);
    EXPECT_EQ(o3["id3v1"]["exact"]["genre"].Utf8(), "");
    EXPECT_TRUE(o3["id3v2"]["read"].Bool);
    EXPECT_FALSE(o3["id3v2"]["exists"].Bool);
    EXPECT_FALSE(o3["ape"]["exists"].Bool);
}

TEST(TagscopeJson, KeepsEveryByteOfANameThatIsNotUtf8) {
    TempDir dir;
    // The first pair is a valid e-acute. The rest is invalid UTF-8 of three kinds: FF and FE never
    // occur, ED A0 80 encodes a surrogate, and C0 80 is an overlong zero.
    const std::string name = dir.file("caf\xc3\xa9-\xff\xfe-\xed\xa0\x80-\xc0\x80.mpc");
    WriteStandardStream(dir, fs::path(name).filename().string());
    const Outcome json = RunTagscope({"--json", name}, CLocale);
    ASSERT_EQ(json.Status, 0) << json.Err;
    EXPECT_NE(json.Out.find("caf\xc3\xa9-\\udcff\\udcfe-\\udced\\udca0\\udc80-\\udcc0\\udc80.mpc"),
              std::string::npos)
        << json.Out;
    const Json doc = JsonParser::Parse(json.Out);
    ASSERT_EQ(doc.Array.size(), 1u);
    EXPECT_EQ(doc[0]["path"].Utf8(), name) << "surrogateescape gives back the name's bytes";
    EXPECT_EQ(doc[0]["mpegplus"]["frame_count"].Int(), 10000);

    const Outcome text = RunTagscope({name}, CLocale);
    ASSERT_EQ(text.Status, 0);
    // The text output escapes the same bytes as \xNN for reading. Using at() makes empty output
    // fail the test with an exception instead of reading past the end.
    EXPECT_EQ(Lines(text.Out).at(0),
              dir.file("caf\xc3\xa9-\\xff\\xfe-\\xed\\xa0\\x80-\\xc0\\x80.mpc"));
}

// Status 0 means that each file was read, 1 that at least one could not be, and 2 that the command
// line was wrong.
TEST(TagscopeExit, ZeroOneOrTwoWithTheWindowsMessages) {
    TempDir dir;
    const std::string good = WriteStandardStream(dir, "good.mpc");
    const std::string empty = dir.write("empty.mpc", {});
    const std::string tiny = dir.write("tiny.bin", Str("12345"));
    // Nobody ever writes to these pipes, so an ordinary blocking open for reading would wait
    // without end. The extension picks the reader, which is why the two give different messages.
    const std::string fifoCda = dir.file("fifo.cda");
    const std::string fifoBin = dir.file("fifo.bin");
    ASSERT_EQ(mkfifo(fifoCda.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(fifoBin.c_str(), 0600), 0);
    const std::string folder = dir.file("folder");
    fs::create_directory(folder);
    const std::string missing = dir.file("missing.mpc");

    // An empty err demands that standard error is empty, not that it goes unchecked. The list
    // covers an empty folder with -r as a success, and the same option given twice as harmless.
    // The case that walks the whole temporary folder fails because of the files and pipes made
    // above.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;  // what standard error holds (a part of it)
    } cases[] = {
        {{good}, 0, ""},
        {{missing}, 1, "The file does not exist: " + missing + "\n"},
        {{folder}, 1, "Is a folder (use -r): " + folder + "\n"},
        {{empty}, 1, "The file is empty: " + empty + "\n"},
        {{fifoCda}, 1, "Can not read track data: " + fifoCda + "\n"},
        {{fifoBin}, 1, "Can not read tags in the file: " + fifoBin + "\n"},
        {{tiny}, 1, "Can not read tags in the file: " + tiny + "\n"},
        {{good, missing, good}, 1, "The file does not exist: " + missing + "\n"},
        {{"-r", folder}, 0, ""},
        {{"--json", "-r", dir.path().string()}, 1, "The file is empty: " + empty + "\n"},
        {{}, 2, "Try 'tagscope --help'"},
        {{"--json"}, 2, "no file given"},
        {{"--bogus", good}, 2, "Try 'tagscope --help'"},
        {{"-x", good}, 2, "Try 'tagscope --help'"},
        // Options that exclude each other, named in one order whatever the order given.
        {{"--exact", "--both", good}, 2, "tagscope: --exact and --both exclude each other\n"},
        {{"--both", "-r", "--exact", good}, 2, "tagscope: --exact and --both exclude each other\n"},
        {{"--jsonl", "--json", good}, 2, "tagscope: --json and --jsonl exclude each other\n"},
        {{"--exact", "--json", good}, 0, ""},
        {{"--both", "--jsonl", "--both", good}, 0, ""},
        {{"--json", "--json", good}, 0, ""},
        {{"--ext", "", good}, 2, "tagscope: invalid list of extensions: ''\n"},
        {{"--ext=mpc,,mp3", good}, 2, "tagscope: invalid list of extensions: 'mpc,,mp3'\n"},
        {{"--ext", "./mpc", good}, 2, "invalid list of extensions"},
        {{good, "--ext"}, 2, "tagscope: option requires an argument: '--ext'\n"},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        // The cases share the same check lines, so the trace is what tells which command line
        // failed.
        SCOPED_TRACE(shown);
        // The limit of 10 ends a run that hangs on a pipe; it then shows as status -1 and fails
        // its case instead of stopping the whole test program.
        const Outcome o = RunTagscope(c.args, CLocale, {}, 10);
        EXPECT_EQ(o.Status, c.status) << o.Err;
        if (c.err.empty()) {
            EXPECT_EQ(o.Err, "");
        } else {
            EXPECT_NE(o.Err.find(c.err), std::string::npos) << o.Err;
        }
        // A wrong command line is refused before anything is written, even when a readable file is
        // also given.
        if (c.status == 2) {
            EXPECT_EQ(o.Out, "");
        }
    }

    // The readable files are still written when another one fails, in the given order.
    const Outcome mixed = RunTagscope({good, missing, good}, CLocale);
    // The missing file leaves no trace in the text output, and the file named twice is written
    // twice.
    EXPECT_EQ(TextPaths(mixed.Out), (std::vector<std::string>{good, good}));
    const Outcome json = RunTagscope({"--json", good, missing}, CLocale);
    const Json doc = JsonParser::Parse(json.Out);
    // JSON keeps a record for the failed file, with "read" false and the message, so the records
    // still line up with the files given. The stored message is without the "tagscope: " that
    // standard error puts before it.
    ASSERT_EQ(doc.Array.size(), 2u);
    EXPECT_FALSE(doc[1]["read"].Bool);
    EXPECT_EQ(doc[1]["error"].Utf8(), "The file does not exist: " + missing);
    EXPECT_FALSE(doc[1].Has("mpegplus"));
}

TEST(TagscopeExit, HelpAndVersion) {
    const Outcome help = RunTagscope({"--help"});
    EXPECT_EQ(help.Status, 0);
    // Searching backwards from position 0 can match only at the start, so this checks how the text
    // begins without scanning the rest.
    EXPECT_EQ(help.Out.rfind("Usage: tagscope [OPTION]... FILE...\n", 0), 0u) << help.Out;
    for (const char* part :
         {"--json", "-r, --recursive", "WINDIR", "XDG_CONFIG_HOME", "Exit status", "\\udcXX"})
        EXPECT_NE(help.Out.find(part), std::string::npos) << part;
    EXPECT_EQ(RunTagscope({"-h"}).Out, help.Out);

    const Outcome version = RunTagscope({"--version"});
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out, "tagscope " TAGSCOPE_PROJECT_VERSION "\n");  // the project's own version
    EXPECT_EQ(RunTagscope({"-V"}).Out, version.Out);
}

TEST(TagscopeRecursive, WalksFoldersInByteOrderWithoutFollowingFolderLinks) {
    TempDir dir;
    const fs::path root = dir.path() / "root";
    fs::create_directories(root / "a" / "deep");
    fs::create_directories(root / "a0");
    // 200 bytes are more than the 128 of an ID3v1 trailer, so the tag readers can do their work
    // and the walk ends with status 0, although none of the files is real audio.
    const auto put = [&](const fs::path& p) {
        std::ofstream(p, std::ios::binary) << std::string(200, 'x');
    };
    for (const char* name :
         {"b.mpc", "B.bin", "a.bin", ".hidden", "a/z.bin", "a/y.cda", "a/deep/x.mp+", "a/Z.bin"})
        put(root / name);
    // The targets are relative to the folder holding the link: "." makes root contain itself, and
    // ".." below leads from a back to root. Following either would list the same files again and
    // again.
    fs::create_directory_symlink(".", root / "loop");           // a loop
    fs::create_directory_symlink("a", root / "c-folder-link");  // not followed
    fs::create_symlink("a.bin", root / "link.bin");             // a file link is read
    fs::create_directory_symlink("..", root / "a" / "up");

    const std::string r = root.string();
    // Entries are sorted by name within each folder, capitals before small letters, and a folder's
    // contents stand where its name falls. "a" sorts before "a.bin", so a/z.bin comes first;
    // sorting whole paths would reverse that, since '.' is below '/'. The empty folder a0 adds
    // nothing, and hidden files are included.
    const std::vector<std::string> expected = {
        r + "/.hidden", r + "/B.bin", r + "/a/Z.bin", r + "/a/deep/x.mp+", r + "/a/y.cda",
        r + "/a/z.bin", r + "/a.bin", r + "/b.mpc",   r + "/link.bin",
    };
    const Outcome text = RunTagscope({"-r", r}, CLocale, {}, 10);
    EXPECT_EQ(text.Status, 0) << text.Err;
    EXPECT_EQ(TextPaths(text.Out), expected);

    const Outcome json = RunTagscope({"--json", "--recursive", r + "/"}, CLocale, {}, 10);
    EXPECT_EQ(json.Status, 0) << json.Err;
    EXPECT_EQ(JsonPaths(JsonParser::Parse(json.Out)), expected) << "a trailing / is not doubled";

    // Given on the command line, a link to a folder is walked; files and folders mix in order.
    const Outcome link = RunTagscope({"-r", r + "/c-folder-link", r + "/b.mpc"}, CLocale, {}, 10);
    // The paths keep the link's name and are not resolved to a. The link "up" inside that folder
    // is still not followed, so only links given by the user are walked.
    EXPECT_EQ(TextPaths(link.Out),
              (std::vector<std::string>{r + "/c-folder-link/Z.bin", r + "/c-folder-link/deep/x.mp+",
                                        r + "/c-folder-link/y.cda", r + "/c-folder-link/z.bin",
                                        r + "/b.mpc"}));
}

TEST(TagscopeRecursive, AFifoInAFolderIsReportedWithoutBlocking) {
    TempDir dir;
    dir.write("a.bin", Zeros(200));
    ASSERT_EQ(mkfifo(dir.file("b.mpc").c_str(), 0600), 0);
    dir.write("c.bin", Zeros(200));
    const Outcome o = RunTagscope({"--json", "-r", dir.path().string()}, CLocale, {}, 10);
    ASSERT_EQ(o.Status, 1) << "not a hang (-1), not success";
    EXPECT_EQ(o.Err, "tagscope: Can not read header in the file: " + dir.file("b.mpc") + "\n");
    EXPECT_EQ(JsonPaths(JsonParser::Parse(o.Out)),
              (std::vector<std::string>{dir.file("a.bin"), dir.file("b.mpc"), dir.file("c.bin")}));
}

TEST(TagscopeProgress, ShowsOnAndOnlyOnATerminalAndIsWipedAtTheEnd) {
    TempDir dir;
    const std::string a = WriteStandardStream(dir, "a.mpc");
    const std::string b = WriteStandardStream(dir, "b.mpc");
    // The last argument gives the program a terminal for its messages. Runs without it expect an
    // empty standard error on success, which is how the absence of progress elsewhere is checked.
    const Outcome o = RunTagscope({a, b, dir.file("missing")}, CLocale, {}, 10, true);
    EXPECT_EQ(o.Status, 1);
    // A carriage return and ESC [ K go to the start of the line and erase it, so each progress
    // line replaces the one before. The total of 3 counts the missing file as well.
    EXPECT_EQ(o.Err.rfind("\r\x1b[K[1/3] " + a, 0), 0u) << o.Err;
    // The message is written on a wiped line, and nothing is left behind at the end.
    EXPECT_NE(o.Err.find("\r\x1b[Ktagscope: The file does not exist: "), std::string::npos)
        << o.Err;
    // Progress stays on standard error, so the results on standard output hold no terminal codes.
    EXPECT_EQ(o.Out.find('\x1b'), std::string::npos);
    EXPECT_EQ(TextPaths(o.Out), (std::vector<std::string>{a, b}));

    const Outcome good = RunTagscope({a, b}, CLocale, {}, 10, true);
    EXPECT_EQ(good.Status, 0);
    EXPECT_EQ(good.Err.rfind("\r\x1b[K[1/2] " + a, 0), 0u) << good.Err;
    EXPECT_TRUE(good.Err.ends_with("\r\x1b[K")) << "the progress line is wiped at the end";
}

// The bundled samples, read by the program and by the readers themselves: every value the
// program writes is the reader's, in every record.
void ExpectText(const Json& J, const char* Key, std::string_view CodePage) {
    EXPECT_EQ(J[Key].String, AnsiToWide(CodePage)) << Key;
}

// One overload for each reader, chosen by the type of the object that is passed. They use EXPECT
// and not ASSERT, so one run shows all differing fields. The reader must already have loaded the
// same file as the record.
void ExpectSame(const Json& J, const TID3v1& T) {
    EXPECT_EQ(J["exists"].Bool, T.Exists());
    EXPECT_EQ(J["version_id"].Int(), T.VersionID());
    ExpectText(J, "title", T.Title());
    ExpectText(J, "artist", T.Artist());
    ExpectText(J, "album", T.Album());
    ExpectText(J, "year", T.Year());
    ExpectText(J, "comment", T.Comment());
    EXPECT_EQ(J["track"].Int(), T.Track());
    EXPECT_EQ(J["genre_id"].Int(), T.GenreID());
    ExpectText(J, "genre", T.Genre());
}

void ExpectSame(const Json& J, const TID3v2& T) {
    EXPECT_EQ(J["exists"].Bool, T.Exists());
    EXPECT_EQ(J["version_id"].Int(), T.VersionID());
    EXPECT_EQ(J["size"].Int(), T.Size());
    ExpectText(J, "title", T.Title());
    ExpectText(J, "artist", T.Artist());
    ExpectText(J, "album", T.Album());
    EXPECT_EQ(J["track"].Int(), T.Track());
    ExpectText(J, "year", T.Year());
    ExpectText(J, "genre", T.Genre());
    ExpectText(J, "comment", T.Comment());
    ExpectText(J, "composer", T.Composer());
    ExpectText(J, "encoder", T.Encoder());
    ExpectText(J, "copyright", T.Copyright());
    ExpectText(J, "language", T.Language());
    ExpectText(J, "link", T.Link());
}

void ExpectSame(const Json& J, const TAPEtag& T) {
    EXPECT_EQ(J["exists"].Bool, T.Exists());
    EXPECT_EQ(J["version"].Int(), T.Version());
    EXPECT_EQ(J["size"].Int(), T.Size());
    ExpectText(J, "title", T.Title());
    ExpectText(J, "artist", T.Artist());
    ExpectText(J, "album", T.Album());
    EXPECT_EQ(J["track"].Int(), T.Track());
    ExpectText(J, "year", T.Year());
    ExpectText(J, "genre", T.Genre());
    ExpectText(J, "comment", T.Comment());
    ExpectText(J, "copyright", T.Copyright());
}

void ExpectSame(const Json& J, const TMPEGplus& M) {
    EXPECT_EQ(J["valid"].Bool, M.Valid());
    EXPECT_EQ(J["corrupted"].Bool, M.Corrupted());
    // Two parts that vary independently: the suffix follows the answer either way, as in "Yes
    // (file corrupted)".
    EXPECT_EQ(J["valid_text"].Utf8(),
              std::string(M.Valid() ? "Yes" : "No") + (M.Corrupted() ? " (file corrupted)" : ""));
    EXPECT_EQ(J["channel_mode_id"].Int(), M.ChannelModeID());
    ExpectText(J, "channel_mode", M.ChannelMode());
    EXPECT_EQ(J["file_size"].Int(), M.FileSize());
    EXPECT_EQ(J["frame_count"].Int(), M.FrameCount());
    EXPECT_EQ(J["bit_rate"].Int(), M.BitRate());
    EXPECT_EQ(J["header_bit_rate"].Int(), M.HeaderBitRate());
    EXPECT_EQ(J["stream_version"].Int(), M.StreamVersion());
    EXPECT_EQ(J["profile_id"].Int(), M.ProfileID());
    ExpectText(J, "profile", M.Profile());
    EXPECT_EQ(J["duration"].Number, M.Duration()) << "shortest form, read back exactly";
}

// Checks a member that may be unknown. FromJson picks the JSON form to compare, such as Int or
// Number. The key must be present even for an empty optional, whose value must then be null, so a
// false or a 0 is never taken for "unknown".
template <class T, class Get>
void ExpectOptional(const Json& J, const char* Key, const std::optional<T>& Value, Get FromJson) {
    // In a helper, ASSERT leaves only this function; the caller goes on with its next member.
    ASSERT_TRUE(J.Has(Key)) << Key << ": every member is there, null when unknown";
    if (!Value)
        EXPECT_EQ(J[Key].Kind, Json::Type::Null) << Key;
    else
        EXPECT_EQ(FromJson(J[Key]), *Value) << Key;
}

// This reader returns optionals for most values. Two members are turned into optionals here: the
// error counts only when the stream is not valid, and a stream version of 0 stands for unknown and
// must be null.
void ExpectSame(const Json& J, const tagscope::Musepack& M) {
    const auto integer = [](const Json& V) { return V.Int(); };
    const auto number = [](const Json& V) { return V.Number; };
    const auto boolean = [](const Json& V) { return V.Bool; };
    const auto text = [](const Json& V) { return V.Utf8(); };
    EXPECT_EQ(J["valid"].Bool, M.Valid());
    ExpectOptional(J, "error", M.Valid() ? std::nullopt : std::optional<std::string>(M.Error()),
                   text);
    ExpectOptional(
        J, "stream_version",
        M.StreamVersion() ? std::optional<std::int64_t>(M.StreamVersion()) : std::nullopt, integer);
    ExpectOptional(J, "sample_rate", M.SampleRate(), integer);
    ExpectOptional(J, "channels", M.Channels(), integer);
    ExpectOptional(J, "samples", M.Samples(), integer);
    ExpectOptional(J, "beginning_silence", M.BeginningSilence(), integer);
    ExpectOptional(J, "duration", M.Duration(), number);
    ExpectOptional(J, "bit_rate", M.BitRate(), integer);
    ExpectOptional(J, "profile", M.Profile(), text);
    ExpectOptional(J, "quality", M.Quality(), number);
    ExpectOptional(J, "encoder", M.Encoder(), text);
    ExpectOptional(J, "pns", M.PNS(), boolean);
    ExpectOptional(J, "mid_side", M.MidSide(), boolean);
    ExpectOptional(J, "max_bands", M.MaxBands(), integer);
    ExpectOptional(J, "frames_per_packet", M.FramesPerPacket(), integer);
    ExpectOptional(J, "gapless", M.Gapless(), boolean);
    ExpectOptional(J, "seek_table", M.SeekTable(), boolean);
    ExpectOptional(J, "crc_ok", M.CRCOK(), boolean);
    ASSERT_TRUE(J.Has("replay_gain"));
    // There are two levels of unknown: the whole gain may be absent, giving null for the object,
    // and within a gain that is present each of its four values may be null by itself.
    if (const auto& g = M.ReplayGain()) {
        ExpectOptional(J["replay_gain"], "title_gain_db", g->TitleGain, number);
        ExpectOptional(J["replay_gain"], "title_peak", g->TitlePeak, number);
        ExpectOptional(J["replay_gain"], "album_gain_db", g->AlbumGain, number);
        ExpectOptional(J["replay_gain"], "album_peak", g->AlbumPeak, number);
    } else {
        EXPECT_EQ(J["replay_gain"].Kind, Json::Type::Null);
    }
}

// This reader's texts are wide already, so they are compared directly, without the conversion that
// ExpectText makes for the tag readers.
void ExpectSame(const Json& J, const TCDAtrack& T) {
    EXPECT_EQ(J["valid"].Bool, T.Valid());
    EXPECT_EQ(J["title"].String, T.Title());
    EXPECT_EQ(J["artist"].String, T.Artist());
    EXPECT_EQ(J["album"].String, T.Album());
    EXPECT_EQ(J["duration"].Number, T.Duration());
    EXPECT_EQ(J["track"].Int(), T.Track());
    EXPECT_EQ(J["position"].Number, T.Position());
}

std::vector<std::string> SampleFiles(const fs::path& Folder) {
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(Folder)) files.push_back(e.path().string());
    // A directory iterator gives entries in no defined order. The files share one folder, so
    // sorting whole paths is the same as sorting names, the order in which the program walks. The
    // listing does not descend into subfolders.
    std::sort(files.begin(), files.end());
    return files;
}

class TagscopeSamples : public ::testing::Test {
protected:
    void SetUp() override {
        FCda = fs::path(TAGSCOPE_SOURCE_DIR) / "samples" / "cdatrack";
        FMpc = fs::path(TAGSCOPE_SOURCE_DIR) / "samples" / "mpegplus";
        // A fatal failure in SetUp keeps the test body from running, so missing samples give this
        // one message and not a row of mismatches.
        ASSERT_TRUE(fs::is_directory(FCda) && fs::is_directory(FMpc))
            << "the bundled samples are missing";
        // The track folder comes first because the tests name the folders in that order on the
        // command line, and the paths are compared in sequence.
        FFiles = SampleFiles(FCda);
        const auto more = SampleFiles(FMpc);
        FFiles.insert(FFiles.end(), more.begin(), more.end());
        ASSERT_GT(FFiles.size(), 4u);
        // Set for the readers in this process, while FEnv carries the same folder to the program.
        // Field comparisons for CD tracks depend on both using one database.
        setenv("WINDIR", FCda.c_str(), 1);
        FEnv = {"LC_ALL=C", "WINDIR=" + FCda.string()};
    }
    // Called even after a fatal failure in the test body, so the variable does not reach later
    // tests.
    void TearDown() override { unsetenv("WINDIR"); }
    fs::path FCda, FMpc;
    std::vector<std::string> FFiles;
    std::vector<std::string> FEnv;
};

// The program's kind for each record decides which readers are run on that path and compared with
// it. The samples may include unreadable files; these must agree with the messages and the exit
// status instead.
TEST_F(TagscopeSamples, JsonMatchesTheReadersFieldByField) {
    const Outcome o = RunTagscope({"--json", "-r", FCda.string(), FMpc.string()}, FEnv);
    const Json doc = JsonParser::Parse(o.Out);
    // Fatal, because the loop below goes through the records found: without this check a missing
    // record would simply not be compared.
    ASSERT_EQ(JsonPaths(doc), FFiles);
    bool failed = false;
    for (const Json& record : doc.Array) {
        const std::string path = record["path"].Utf8();
        SCOPED_TRACE(path);
        const std::string kind = record["kind"].Utf8();
        if (!record["read"].Bool) {
            failed = true;
            // The message in the record and the one on standard error must be the same text,
            // though the latter has a prefix, hence the search.
            EXPECT_NE(o.Err.find(record["error"].Utf8() + "\n"), std::string::npos) << o.Err;
            continue;
        }
        if (kind == "cdatrack") {
            TCDAtrack t;
            ASSERT_TRUE(t.LoadFromFile(path));
            ExpectSame(record["cdatrack"], t);
            EXPECT_EQ(record["cdatrack"]["duration_text"].Utf8(),
                      FormatFloat000(t.Duration(), '.') + " sec.");
            EXPECT_EQ(record["cdatrack"]["position_text"].Utf8(),
                      FormatFloat000(t.Position(), '.') + " sec.");
        } else if (kind == "musepack") {
            TMPEGplus m;
            ASSERT_TRUE(m.LoadFromFile(path));
            ExpectSame(record["mpegplus"], m);
            // The ID3v2 tag is taken from the stream reader, which has read it while loading, so
            // no separate reader is needed here.
            ExpectSame(record["id3v2"]["exact"], m.ID3v2());
            tagscope::Musepack standard;
            ASSERT_TRUE(standard.LoadFromFile(path));
            ExpectSame(record["musepack"], standard);
            // Each tag reader's own result, and its values, whatever the stream is.
            TID3v1 v1;
            TAPEtag ape;
            // The call inside the macro also fills the reader, and the macro evaluates it once. It
            // must therefore stay ahead of the field comparison below, and must not be skipped
            // when the answer is expected to be false.
            EXPECT_EQ(record["id3v1"]["read"].Bool, v1.LoadFromFile(path));
            EXPECT_EQ(record["ape"]["read"].Bool, ape.LoadFromFile(path));
            if (record["id3v1"]["read"].Bool) ExpectSame(record["id3v1"]["exact"], v1);
            if (record["ape"]["read"].Bool) ExpectSame(record["ape"]["exact"], ape);
        } else {
            // Fatal, so that a kind this test does not know stops it instead of being compared as
            // plain tags.
            ASSERT_EQ(kind, "tags");
            TID3v1 v1;
            TID3v2 v2;
            TAPEtag ape;
            EXPECT_EQ(record["id3v1"]["read"].Bool, v1.LoadFromFile(path));
            EXPECT_EQ(record["id3v2"]["read"].Bool, v2.LoadFromFile(path));
            EXPECT_EQ(record["ape"]["read"].Bool, ape.LoadFromFile(path));
            if (record["id3v1"]["read"].Bool) ExpectSame(record["id3v1"]["exact"], v1);
            if (record["id3v2"]["read"].Bool) ExpectSame(record["id3v2"]["exact"], v2);
            if (record["ape"]["read"].Bool) ExpectSame(record["ape"]["exact"], ape);
        }
    }
    // One unreadable sample is enough for status 1, however many others were read.
    EXPECT_EQ(o.Status, failed ? 1 : 0) << o.Err;
}

// Builds the expected lines from the readers' values, so the samples can change without edits
// here. Which file a line belongs to is not checked; the paths are checked for order on their own.
TEST_F(TagscopeSamples, TextCarriesTheWindowsFormats) {
    const Outcome o = RunTagscope({"--exact", "-r", FCda.string(), FMpc.string()}, FEnv);
    const std::vector<std::string> paths = TextPaths(o.Out);
    std::size_t next = 0;
    for (const std::string& path : FFiles) {
        SCOPED_TRACE(path);
        // The search covers the output of all files. The closing line feed is part of it, so
        // "Track: 1" does not match a line with track 12.
        const auto has = [&](const std::string& line) {
            EXPECT_NE(o.Out.find(line + "\n"), std::string::npos) << line;
        };
        if (path.ends_with(".cda")) {
            TCDAtrack t;
            ASSERT_TRUE(t.LoadFromFile(path));
            // An invalid track shows no more than its validity line, so there are no values to
            // look for.
            if (!t.Valid()) continue;
            has("    Duration:        " + FormatFloat000(t.Duration(), '.') + " sec.");
            has("    Position:        " + FormatFloat000(t.Position(), '.') + " sec.");
            has("    Track:           " + IntToStr(t.Track()));
        } else if (path.ends_with(".mpc") || path.ends_with(".mp+")) {
            TMPEGplus m;
            if (!m.LoadFromFile(path)) {
                // A file that fails to load has a message and no text record, so it must also skip
                // the search for its path below. Size 0 is told apart because it has a message of
                // its own.
                const std::string message = fs::file_size(path) == 0
                                                ? "The file is empty: "
                                                : "Can not read header in the file: ";
                EXPECT_NE(o.Err.find(message + path + "\n"), std::string::npos);
                continue;
            }
            if (!m.Valid()) continue;
            std::string type = "Stream version " + IntToStr(m.StreamVersion());
            // Only version 7 names its profile in this line, as in "Stream version 7, profile
            // Xtreme"; other versions end after the number.
            if (m.StreamVersion() == 7) type += ", profile " + std::string(m.Profile());
            has("    Valid header:    Yes" + std::string(m.Corrupted() ? " (file corrupted)" : ""));
            has("    Bit rate:        " + IntToStr(m.BitRate()) + " kbit");
            has("    File size:       " + IntToStr(m.FileSize()) + " bytes");
            has("    Type:            " + type);
            has("    Duration:        " + FormatFloat000(m.Duration(), '.') + " sec.");
        }
        // Records come in name order.
        const auto at = std::find(paths.begin() + std::ptrdiff_t(next), paths.end(), path);
        EXPECT_NE(at, paths.end());
        // Moves on only after a match. Stepping past the end would make the next starting iterator
        // invalid, and this way one missing path does not make the later ones fail.
        if (at != paths.end()) next = std::size_t(at - paths.begin()) + 1;
    }
}

}  // namespace
