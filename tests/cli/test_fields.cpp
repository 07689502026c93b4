// --fields in every output shape, and the shapes made of fields: --csv and --table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/Json.h"
#include "cli/Run.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace build;

const std::vector<std::string> CLocale = {"LC_ALL=C"};

std::string Sample(const std::string& Name) {
    return std::string(TAGSCOPE_SOURCE_DIR) + "/samples/" + Name;
}

// A file of no known kind with an ID3v1 tag: a title that CSV must quote, track 2, Rock.
Bytes QuotedTitle() {
    return ID3v1Trailer("Hello, \"World\"", "Art", "", "1999", V11Comment("", 2), 17);
}

// An APEv2 tag alone, with the given title (UTF-8).
Bytes ApeTitle(const std::string& Title) {
    return ApeTag(ApeItem("Title", Title) + ApeItem("Artist", "A"), 2, false);
}

// The files of the tests below, in one folder: "a.tag" (QuotedTitle), "b.tag" (a title of
// two lines), "c.tag" (a title two terminal columns a character), a name that is not UTF-8.
struct Files {
    TempDir Dir;
    std::string A = Dir.write("a.tag", QuotedTitle());
    std::string B = Dir.write("b.tag", ApeTitle("two\r\nlines"));
    std::string C = Dir.write("c.tag", ApeTitle("\xE6\x97\xA5\xE6\x9C\xAC"));  // 日本
    std::string Latin1 = Dir.write("caf\xE9.tag", QuotedTitle());
};

std::string Shown(const std::vector<std::string>& Args) {
    std::string shown;
    for (const auto& a : Args) shown += a + " ";
    return shown;
}

// The paths of every member of a JSON object: each member, and the members inside an object
// member; a list is one value.
void MemberPaths(const Json& Object, const std::string& Prefix, std::vector<std::string>& Out) {
    for (const auto& [key, value] : Object.Object) {
        const std::string path = Prefix + std::string(key.begin(), key.end());
        Out.push_back(path);
        if (value.Kind == Json::Type::Object) MemberPaths(value, path + ".", Out);
    }
}

std::string Joined(const std::vector<std::string>& Paths) {
    std::string list;
    for (const auto& p : Paths) list += (list.empty() ? "" : ",") + p;
    return list;
}

}  // namespace

// Usage errors: exit status 2, nothing on standard output, the message naming what is wrong.
TEST(TagscopeFields, WrongFieldsAndShapesAreUsageErrors) {
    const std::string good = Sample("mpegplus/sv7-standard.mpc");
    const struct {
        std::vector<std::string> args;
        int status;
        std::string err;  // the first line of standard error; empty: none
    } cases[] = {
        {{"--fields", "tags.titel", good}, 2, "tagscope: unknown field: 'tags.titel'"},
        {{"--fields=path,stream.nope", "--csv", good}, 2, "tagscope: unknown field: 'stream.nope'"},
        // A path into a value or a list is no member any record has.
        {{"--fields", "path.x", good}, 2, "tagscope: unknown field: 'path.x'"},
        {{"--fields", "id3v2.frames.id", good}, 2, "tagscope: unknown field: 'id3v2.frames.id'"},
        {{"--fields", "Path", good}, 2, "tagscope: unknown field: 'Path'"},
        {{"--fields", "path,", good}, 2, "tagscope: invalid list of fields: 'path,'"},
        {{"--fields", "", good}, 2, "tagscope: invalid list of fields: ''"},
        {{"--fields", "nope"}, 2, "tagscope: unknown field: 'nope'"},
        // Objects have no column, whichever option comes first.
        {{"--fields", "stream", "--csv", good}, 2,
         "tagscope: field 'stream' is an object, not a column of --csv"},
        {{"--table", "--fields", "path,id3v2.exact", good}, 2,
         "tagscope: field 'id3v2.exact' is an object, not a column of --table"},
        {{"--csv", "--fields", "ape.items", good}, 2,
         "tagscope: field 'ape.items' is a list of objects, not a column of --csv"},
        // Text and JSON take objects whole; a list of values is one cell.
        {{"--fields", "stream,id3v2.frames", good}, 0, ""},
        {{"--jsonl", "--fields", "tags", good}, 0, ""},
        {{"--csv", "--fields", "stream.warnings", good}, 0, ""},
        // A member this file lacks is no fault: the schema knows it.
        {{"--csv", "--fields", "cdatrack.disc_id,tags.disc_total", good}, 0, ""},
        // Two shapes, or fields with a text view.
        {{"--json", "--csv", good}, 2, "tagscope: --json and --csv exclude each other"},
        {{"--table", "--json", good}, 2, "tagscope: --json and --table exclude each other"},
        {{"--jsonl", "--table", good}, 2, "tagscope: --jsonl and --table exclude each other"},
        {{"--table", "--csv", good}, 2, "tagscope: --csv and --table exclude each other"},
        {{"--csv", "--jsonl", good}, 2, "tagscope: --jsonl and --csv exclude each other"},
        {{"--csv", "--csv", good}, 0, ""},
        {{"--fields", "path", "--all", good}, 2, "tagscope: --fields and --all exclude each other"},
        {{"--exact", "--fields=path", good}, 2,
         "tagscope: --fields and --exact exclude each other"},
        {{"--both", "--csv", "--fields=path", good}, 2,
         "tagscope: --fields and --both exclude each other"},
        {{"--csv", "--exact", good}, 0, ""},
        {{good, "--fields"}, 2, "tagscope: option requires an argument: '--fields'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Shown(c.args));
        const Outcome o = RunTagscope(c.args, CLocale, {}, 10);
        EXPECT_EQ(o.Status, c.status) << o.Err;
        EXPECT_EQ(o.Err.substr(0, o.Err.find('\n')), c.err);
        if (c.status == 2) {
            EXPECT_EQ(o.Out, "");
        }
    }
}

// Every member of every sample's record is a known field, and asking for all of them gives
// the record back as it was: the fields are those of the record, nested as in it.
TEST(TagscopeFields, EveryMemberOfEveryRecordIsAField) {
    TempDir dir;
    std::vector<std::string> files = {dir.write("tagged.mpc", TaggedStream()),
                                      dir.write("track.cda", Track()),
                                      dir.write("a.tag", QuotedTitle()), dir.file("missing")};
    for (const auto& entry : fs::recursive_directory_iterator(Sample("")))
        if (entry.is_regular_file() && entry.path().extension() != ".md" &&
            entry.path().extension() != ".ini")
            files.push_back(entry.path().string());
    const std::vector<std::string> env = {"LC_ALL=C", "WINDIR=" + Sample("cdatrack")};
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const Outcome full = RunTagscope({"--jsonl", file}, env);
        std::vector<std::string> paths;
        MemberPaths(JsonParser::Parse(full.Out), "", paths);
        const Outcome chosen = RunTagscope({"--jsonl", "--fields", Joined(paths), file}, env);
        EXPECT_EQ(chosen.Status, full.Status) << chosen.Err;
        EXPECT_EQ(chosen.Out, full.Out);
    }
}

TEST(TagscopeFields, JsonRecordsHoldOnlyTheFields) {
    Files f;
    const std::string mpc = Sample("mpegplus/sv7-xtreme-tagged.mpc");
    const struct {
        std::string fields;
        std::string file;
        std::string record;  // the line --jsonl writes
    } cases[] = {
        // In the record's order, nested as in it, whatever the order asked.
        {"tags.title,path,stream.format,id3v2.exact.title", mpc,
         R"({"path":")" + mpc + R"(","stream":{"format":"musepack"},)"
         R"("tags":{"title":"Gymnopédie No. 1"},"id3v2":{"exact":{"title":"Gymnopédie No. 1"}}})"},
        {"stream.replay_gain,stream.replay_gain.track_gain_db,kind", mpc,
         R"({"kind":"musepack","stream":{"replay_gain":{"track_gain_db":-71.87,)"
         R"("track_peak":1.642486572265625,"album_gain_db":91.98,"album_peak":0.21392822265625}}})"},
        // No stream: nothing inside it; an object on the way keeps what it holds, maybe none.
        {"stream.format,tags.title,tags.album,ape.title", f.A,
         R"({"tags":{"title":"Hello, \"World\""},"ape":{}})"},
        {"id3v1.exact.track,read,error", f.A,
         R"({"read":true,"id3v1":{"exact":{"track":2}}})"},
        {"path,read,error,tags.title", f.Dir.file("none.tag"),
         R"({"path":")" + f.Dir.file("none.tag") +
             R"(","read":false,"error":"The file does not exist: )" + f.Dir.file("none.tag") +
             R"(","tags":{}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields + " " + c.file);
        const Outcome o = RunTagscope({"--jsonl", "--fields", c.fields, c.file}, CLocale);
        EXPECT_EQ(o.Out, c.record + "\n");
        // --json: the same records in the array.
        const Outcome array = RunTagscope({"--json", "--fields", c.fields, c.file}, CLocale);
        EXPECT_EQ(array.Out, "[\n" + c.record + "\n]\n");
    }
}

TEST(TagscopeFields, TextIsANameAndValueLineEach) {
    Files f;
    const std::string mpc = Sample("mpegplus/sv7-xtreme-tagged.mpc");
    const struct {
        std::string fields;
        std::string file;
        std::string text;
    } cases[] = {
        // In the order asked; a value the file lacks leaves the line empty.
        {"tags.title,path,stream.duration,stream.bits_per_sample,tags.disc", mpc,
         "tags.title: Gymnopédie No. 1\npath: " + mpc +
             "\nstream.duration: 0.241088\nstream.bits_per_sample:\ntags.disc:\n\n"},
        // An object a line a value, a list of values on one line.
        {"stream.replay_gain,stream.warnings,stream.lossless", mpc,
         "stream.replay_gain.track_gain_db: -71.87\nstream.replay_gain.track_peak: 1.642487\n"
         "stream.replay_gain.album_gain_db: 91.98\nstream.replay_gain.album_peak: 0.213928\n"
         "stream.warnings: The stream's title gain of -71.87 dB is beyond 64 dB, which no "
         "encoder writes.; The stream's album gain of 91.98 dB is beyond 64 dB, which no "
         "encoder writes.\nstream.lossless: false\n\n"},
        {"tags,stream", f.A,
         "tags.title: Hello, \"World\"\ntags.artist: Art\ntags.year: 1999\ntags.genre: Rock\n"
         "tags.track: 2\nstream:\n\n"},
        // A list of objects, its elements numbered from 1; texts escaped for a terminal.
        {"ape.items,tags.title", f.B,
         "ape.items.1.key: Title\nape.items.1.type: text\nape.items.1.size: 10\n"
         "ape.items.1.text: two\\x0d\\x0alines\nape.items.1.cut: false\n"
         "ape.items.2.key: Artist\nape.items.2.type: text\nape.items.2.size: 1\n"
         "ape.items.2.text: A\nape.items.2.cut: false\ntags.title: two\\x0d\\x0alines\n\n"},
        {"path", f.Latin1, "path: " + f.Dir.file("caf\\xe9.tag") + "\n\n"},
        // A file that cannot be read shows nothing, as in the text view.
        {"path,read", f.Dir.file("none.tag"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields + " " + c.file);
        EXPECT_EQ(RunTagscope({"--fields", c.fields, c.file}, CLocale).Out, c.text);
    }
}

TEST(TagscopeFields, CsvIsRfc4180WithAHeaderAndARowAFile) {
    Files f;
    const std::string mpc = Sample("mpegplus/sv7-xtreme-tagged.mpc");
    const std::string none = f.Dir.file("none.tag");
    const struct {
        std::vector<std::string> args;
        std::string csv;
    } cases[] = {
        // The default columns; a failed file has its row too; numbers as JSON has them.
        {{mpc, f.A, none},
         "path,kind,stream.format,stream.duration,stream.sample_rate,stream.channels,"
         "stream.bit_rate,tags.title,tags.artist,tags.album,tags.year,tags.track,tags.genre\r\n" +
             mpc + ",musepack,musepack,0.24108843537414967,44100,2,208216,Gymnopédie No. 1,"
                   "Anna Lindqvist,Trois Gymnopédies,2003,1,Classical\r\n" +
             f.A + ",tags,,,,,,\"Hello, \"\"World\"\"\",Art,,1999,2,Rock\r\n" + none +
             ",tags,,,,,,,,,,,\r\n"},
        // A line break inside a value is quoted as it is; the bytes of a name as they are.
        {{"--fields", "tags.title,path,read,stream.warnings", f.B, f.Latin1},
         "tags.title,path,read,stream.warnings\r\n\"two\r\nlines\"," + f.B + ",true,\r\n" +
             "\"Hello, \"\"World\"\"\"," + f.Dir.file("caf\xE9.tag") + ",true,\r\n"},
        {{"--fields", "stream.warnings,stream.replay_gain.album_peak", mpc},
         "stream.warnings,stream.replay_gain.album_peak\r\n"
         "\"The stream's title gain of -71.87 dB is beyond 64 dB, which no encoder writes.; "
         "The stream's album gain of 91.98 dB is beyond 64 dB, which no encoder writes.\","
         "0.21392822265625\r\n"},
        // No file read: the header all the same.
        {{"--fields", "path", none}, "path\r\n" + none + "\r\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(Shown(args));
        EXPECT_EQ(RunTagscope(args, CLocale).Out, c.csv);
        // On many threads, the same bytes.
        args.insert(args.begin(), "-j4");
        EXPECT_EQ(RunTagscope(args, CLocale).Out, c.csv);
    }
}

TEST(TagscopeFields, TableAlignsColumnsOnTheFirstThousandRows) {
    Files f;
    const std::string mpc = Sample("mpegplus/sv7-xtreme-tagged.mpc");
    const std::string fields = "tags.title,stream.duration,tags.track,path";
    // Numbers at the right of their column, texts at the left; a wide character counts two
    // columns; no spaces at the end of a line.
    const Outcome o = RunTagscope({"--table", "--fields", fields, mpc, f.A, f.C, f.B}, CLocale);
    EXPECT_EQ(o.Out, "tags.title        stream.duration  tags.track  path\n"
                     "Gymnopédie No. 1         0.241088           1  " + mpc + "\n" +
                     "Hello, \"World\"                              2  " + f.A + "\n" +
                     "\xE6\x97\xA5\xE6\x9C\xAC" + std::string(43, ' ') + f.C + "\n" +
                     "two\\x0d\\x0alines                               " + f.B + "\n");

    // The widths come from the first 1000 rows; a longer value later is not cut.
    TempDir dir;
    std::vector<std::string> args = {"--table", "--fields", "tags.title,tags.artist"};
    for (int i = 0; i < 1001; ++i) {
        const std::string title = i == 999    ? "the thousandth row"
                                  : i == 1000 ? "a longer title, not cut"
                                              : "t" + std::to_string(i);
        const std::string name = "f" + std::to_string(10000 + i) + ".ape";
        args.push_back(dir.write(name, ApeTitle(title)));
    }
    const Outcome many = RunTagscope(args, CLocale, {}, 60);
    ASSERT_EQ(many.Status, 0) << many.Err;
    EXPECT_EQ(many.Out.substr(0, many.Out.find('\n', many.Out.find('\n') + 1) + 1),
              "tags.title          tags.artist\nt0                  A\n");
    EXPECT_EQ(many.Out.substr(many.Out.rfind('\n', many.Out.size() - 2)),
              "\na longer title, not cut  A\n");
    // Wherever the rows are made, the same table.
    args.insert(args.begin(), "-j8");
    EXPECT_EQ(RunTagscope(args, CLocale, {}, 60).Out, many.Out);
}

// Text and tables write decimals with the locale's separator, CSV and JSON with a full stop.
TEST(TagscopeFields, OnlyTextAndTablesUseTheLocalesDecimalSeparator) {
    TempDir locales;
    const std::string make =
        "localedef -i de_DE -f UTF-8 '" + locales.file("de_DE.UTF-8") + "' > /dev/null 2>&1";
    if (std::system(make.c_str()) != 0 || !fs::exists(locales.file("de_DE.UTF-8")))
        GTEST_SKIP() << "no de_DE locale can be made here";
    const std::vector<std::string> german = {"LOCPATH=" + locales.path().string(),
                                             "LC_ALL=de_DE.UTF-8"};
    const std::string mpc = Sample("mpegplus/sv7-xtreme-tagged.mpc");
    const std::string fields = "stream.duration,stream.replay_gain.track_gain_db";
    const struct {
        std::string shape;
        std::string out;
    } cases[] = {
        {"--csv", fields + "\r\n0.24108843537414967,-71.87\r\n"},
        {"--table",
         "stream.duration  stream.replay_gain.track_gain_db\n"
         "       0,241088                            -71,87\n"},
        {"--jsonl", R"({"stream":{"duration":0.24108843537414967,"replay_gain":{"track_gain_db":-71.87}}})"
                    "\n"},
        {"--text", "stream.duration: 0,241088\nstream.replay_gain.track_gain_db: -71,87\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        std::vector<std::string> args = {"--fields", fields, mpc};
        if (c.shape != "--text") args.insert(args.begin(), c.shape);
        EXPECT_EQ(RunTagscope(args, german).Out, c.out);
    }
}
