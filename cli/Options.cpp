/*
 * Turns the command line into an Options value, or into an exit status when the program should
 * stop at once. ParseOptions walks the arguments with getopt_long, storing values as it goes and
 * noting the long name of each option met. Only after that loop, when the whole set is known, does
 * it check for options that exclude each other, settle the output format, fill in default columns
 * and check the fields and file arguments. The first fault found goes through UsageError, whose
 * status is handed straight back to the caller. The exclusion rules live in one table, so a new
 * rule is usually a new row there.
 */
#include "cli/Options.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <getopt.h>
#include <unistd.h>

#include "cli/Fields.h"
#include "cli/Output.h"
#include "platform/CodePages.h"
#include "readers/ReaderTable.h"
#include "record/FolderWalk.h"
#include "record/Unicode.h"

namespace tagscope::cli {
namespace {

// The help up to the kinds of record, which come from the readers' table.
constexpr char Usage[] =
    "Usage: tagscope [OPTION]... FILE...\n"
    "Print what the tagscope readers find in each FILE:\n"
    "  .cda         the CD audio track reader, with the track's disc-database entry\n"
    "  .mpc, .mp+   the Musepack stream readers and the ID3v1, ID3v2, APE tag readers\n"
    "  .flac        the FLAC stream reader, its Vorbis comment and the ID3v1, ID3v2,\n"
    "               APE tag readers\n"
    "  .ogg, .oga,  the Ogg reader (Vorbis, Opus, FLAC), its Vorbis comment and the\n"
    "  .opus        ID3v1, ID3v2, APE tag readers\n"
    "  other files  the ID3v1, ID3v2 and APE tag readers\n"
    "A file's first bytes go before its name: \"MPCK\" or \"MP+\" (behind any ID3v2\n"
    "tag) is a Musepack stream, \"fLaC\" (also behind one) a FLAC stream, a RIFF\n"
    "\"CDDA\" header a CD audio track.\n"
    "A FILE of \"-\" reads the names of files from standard input, one a line.\n"
    "\n"
    "  -r, --recursive  read the files in each FOLDER given and in its subfolders,\n"
    "                   whatever their extension, in name order (byte order); links\n"
    "                   to folders found on the way are not followed\n"
    "      --ext=LIST   of the files that -r finds and the names read from standard\n"
    "                   input, read only those that end in an extension of LIST\n"
    "                   (\"mpc,mp3\"; the dot may be left out, letter case is ignored)\n"
    "                   and skip the others silently; a FILE named on the command\n"
    "                   line is always read\n"
    "      --json       print one JSON document: an array, one object per file\n"
    "      --jsonl      print one JSON object per line, one line per file, each as\n"
    "                   soon as it is done\n"
    "      --csv        print CSV (RFC 4180, UTF-8, CRLF line ends): a header row of\n"
    "                   the fields, then one row per file; numbers with a full stop\n"
    "      --table      print a table for a terminal: a header row of the fields, then\n"
    "                   one row per file, aligned on the widest of the first 1000 rows\n"
    "                   (--json, --jsonl, --csv and --table exclude each other)\n"
    "      --fields=LIST\n"
    "                   show only the record's members of LIST, paths of JSON\n"
    "                   members with commas between (\"path,tags.title,\n"
    "                   id3v2.exact.title\"): text as a \"name: value\" line each,\n"
    "                   JSON as records of those members alone, CSV and tables as\n"
    "                   the columns (by default path, kind, stream.format,\n"
    "                   stream.duration, stream.sample_rate, stream.channels,\n"
    "                   stream.bit_rate, tags.title, tags.artist, tags.album,\n"
    "                   tags.year, tags.track, tags.genre); not with --all, --exact\n"
    "                   or --both\n"
    "  -0, --null       names read from standard input end with a NUL byte, not a\n"
    "                   newline (as find -print0 writes them)\n"
    "      --all        text: after the standard view, every block of the readers\n"
    "                   with its empty fields, standard values in place of exact ones\n"
    "      --exact      text: the exact view, the readers' values as the viewers show\n"
    "                   them, in place of the standard view (JSON carries both)\n"
    "      --both       text: every block of the readers, standard tag values with\n"
    "                   \"(exact: ...)\" behind each whose exact value differs, and both\n"
    "                   stream blocks (--all, --exact and --both exclude each other)\n"
    "      --legacy-encoding=CP\n"
    "                   the standard view reads the ID3v1 texts, and the ID3v2 texts\n"
    "                   stored as ISO-8859-1, in the code page CP that their writer\n"
    "                   often used: cp1250 to cp1258, koi8-r, koi8-u, shift_jis, gbk,\n"
    "                   big5 or euc-kr (letter case ignored); a byte CP does not\n"
    "                   define becomes U+FFFD; the exact view never changes\n"
    "  -j, --jobs=N     read N files at a time (default: one per core available);\n"
    "                   the output is the same for every N, in the same order\n"
    "      --picture=N  write the bytes of the N-th picture of the one FILE (from 1,\n"
    "                   in the order of the JSON record's \"picture\" members) to\n"
    "                   standard output, which must not be a terminal; with no\n"
    "                   other option\n"
    "  -h, --help       print this help and exit\n"
    "  -V, --version    print the version and exit\n"
    "\n"
    "The disc database \"cdplayer.ini\" is looked for in the folder named by $WINDIR\n"
    "when it is set and not empty, else in $XDG_CONFIG_HOME, else in ~/.config.\n"
    "\n"
    "The standard view (shown by default) is what the file holds: the stream's facts\n"
    "(Duration: 3:25.120 (205.120 s), Sample rate: 44100 Hz, Bit rate: 172 kbit/s),\n"
    "the tags merged into one list (Title, Track: 3/12, ...), each tag's frames or\n"
    "items that list does not show, then the format's own details; empty values\n"
    "and absent tags are left out.\n"
    "\n"
    "Tag texts come in two views. The standard view (shown by default) is what the\n"
    "tag formats define: ID3v2 texts decoded from ISO-8859-1, UTF-16 or UTF-8,\n"
    "APEv2 texts from UTF-8, ID3v1 and APEv1 texts from Windows-1252; several values\n"
    "joined by \"; \"; genre codes named; a value longer than 65536 bytes of UTF-8\n"
    "is cut and marked as cut. The exact view (--exact, and the viewers) is what the\n"
    "tag readers themselves give: 8-bit Windows-1252 text, frame bytes as stored,\n"
    "values of at most 250 bytes.\n"
    "\n"
    "Text: control characters, line and paragraph separators and invisible format\n"
    "characters (direction marks, zero-width characters, the soft hyphen, tag\n"
    "characters) in texts and paths are written as \\xNN, \\uNNNN or \\UNNNNNNNN, and a\n"
    "backslash as \\\\. Decimal numbers use the locale's decimal separator, as the\n"
    "viewers do.\n"
    "\n"
    "JSON: a record's \"kind\" is one of: ";

// Behind the kinds of record.
constexpr char UsageEnd[] =
    ".\n"
    "Numbers are JSON numbers (durations in seconds). A record holds \"stream\" (the\n"
    "stream's facts, the same members for every format), \"tags\" (the tags merged,\n"
    "\"tags_from\" naming the tag each came from) and one object a reader. A tag\n"
    "object holds the standard values at their natural keys (\"title\", ...),\n"
    "\"frames\" (ID3v2) or \"items\" (APE) in file order, and in \"exact\" the exact\n"
    "values as the Unicode characters of their Windows-1252 bytes. Paths are the\n"
    "file system's bytes: valid UTF-8 as it is, each other byte B as the lone\n"
    "surrogate U+DC00+B (\"\\udcXX\"), as Python's surrogateescape reads and writes\n"
    "them.\n"
    "\n"
    "Exit status: 0 when every file was read; 1 when a file could not be read (its\n"
    "message goes to standard error) or the output could not be written; 2 for\n"
    "wrong usage: no FILE, an unknown option or a bad value, or two options that\n"
    "exclude each other.\n";

// TAGSCOPE_VERSION has to be a macro that expands to a string literal, since it is joined to its
// neighbours by literal concatenation.
constexpr char Version[] = "tagscope " TAGSCOPE_VERSION "\n";

// Returns the status for wrong usage, so that a caller can report and leave in one return
// statement. An empty message prints the hint alone.
int UsageError(const std::string& Message) {
    if (!Message.empty()) {
        // Messages quote arguments as the user typed them, so the whole message is escaped here,
        // once, and callers pass raw text. The newline is added after the escaping, or it would be
        // escaped too.
        const std::string line = "tagscope: " + TerminalPath(Message) + '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    std::fputs("Try 'tagscope --help' for more information.\n", stderr);
    return 2;
}

// The status depends on the output as well: help or version text that could not be written ends
// with 1, not 0.
int PrintAndExit(std::string_view Text) {
    std::fwrite(Text.data(), 1, Text.size(), stdout);
    return OutputFailed() ? 1 : 0;
}

// The help with the values of a record's "kind": the rows that are kinds of file, then a file
// for the tag readers and a folder that could not be listed.
std::string Help() {
    // Usage stops in the middle of a sentence, after "is one of: ", and UsageEnd starts with the
    // full stop that closes it; the names put between them must form one comma-separated list.
    std::string help = Usage;
    // Each key brings its own ", " behind it, so the fixed "tags, folder" can follow directly,
    // even if no row is a kind of file.
    for (const ReaderKind& row : ReaderKinds)
        if (IsFileKind(row)) help.append(row.Key).append(", ");
    return help + "tags, folder" + UsageEnd;
}

// A group's second place: its first option excludes every other.
constexpr std::string_view AnyOther = "*";

// Options of which no two may be given together, a group a line, named by their long names.
// A group names them in the order its message does; one option given twice is no conflict.
constexpr std::array<std::string_view, 4> Exclusive[] = {
    {"json", "jsonl", "csv", "table"},  // the output formats
    {"all", "exact", "both"},           // the text views
    // A choice of fields is a view of its own.
    {"fields", "all"},
    {"fields", "exact"},
    {"fields", "both"},
    {"picture", AnyOther},  // a picture's bytes, not a record
};

// The message for two options of one group that are both given, or empty.
std::string Conflict(const std::vector<std::string_view>& Given) {
    // Groups are tried in table order and the first conflict is the one reported: with --both
    // --exact --csv --json the message is about --json and --csv, whose group stands first.
    for (const auto& group : Exclusive) {
        // In such a group only the first name is looked up; if it was given, the first differently
        // named option of the command line makes the conflict. For --csv --picture=2 --json the
        // message names --picture and --csv. A repeated --picture passes, as its name equals
        // group[0].
        if (group[1] == AnyOther) {
            if (std::find(Given.begin(), Given.end(), group[0]) == Given.end()) continue;
            for (std::string_view name : Given)
                if (name != group[0])
                    return "--" + std::string(group[0]) + " and --" + std::string(name) +
                           " exclude each other";
            continue;
        }
        // The loop runs over the group, not over Given, which gives the message its fixed order
        // and counts a repeated option once: --csv --json --csv finds json and csv, in that order.
        std::vector<std::string_view> found;
        // Groups with fewer than four names are filled up with empty string_views by the array,
        // and these are skipped.
        for (std::string_view name : group)
            if (!name.empty() && std::find(Given.begin(), Given.end(), name) != Given.end())
                found.push_back(name);
        if (found.size() >= 2)
            return "--" + std::string(found[0]) + " and --" + std::string(found[1]) +
                   " exclude each other";
    }
    return {};
}

// "path,tags.title" onto Out; false for an empty field.
bool ParseFields(std::string_view List, std::vector<std::string>& Out) {
    // For "path,tags.title" the first comma is at 4, so "path" is stored and five characters are
    // dropped; the rest has no comma, and substr with npos takes all of it. An empty list, "a,,b"
    // and a trailing comma as in "a," all reach an empty item and fail. Items before the bad one
    // are already in Out by then, so the caller must not go on with it.
    for (;;) {
        const std::size_t comma = List.find(',');
        const std::string_view item = List.substr(0, comma);
        if (item.empty()) return false;
        Out.emplace_back(item);
        if (comma == std::string_view::npos) return true;
        List.remove_prefix(comma + 1);
    }
}

// The message for a field that no record has, or that a column cannot hold; empty when every
// field is good.
std::string FieldFault(const std::vector<std::string>& Fields, Format Shape) {
    // Stops at the first bad field in the order given. An empty list is good, which is what text
    // and JSON output have when no --fields was given.
    for (const std::string& name : Fields) {
        const FieldShape* shape = ShapeOf(name);
        if (!shape) return "unknown field: '" + name + "'";
        // A list of plain values passes as a column because CsvRow and TableCells join it into one
        // cell; objects and lists of objects are refused only for these two formats, while text
        // and JSON can show them.
        const bool columns = Shape == Format::Csv || Shape == Format::Table;
        if (columns && (*shape == FieldShape::Object || *shape == FieldShape::Objects))
            return "field '" + name + "' is " +
                   (*shape == FieldShape::Object ? "an object" : "a list of objects") +
                   ", not a column of " + (Shape == Format::Csv ? "--csv" : "--table");
    }
    return {};
}

// A positive decimal number; one beyond any count is the largest (no file holds that many).
bool ParsePicture(std::string_view Text, std::size_t& Number) {
    // Checking for digits first refuses signs, spaces and trailing letters, and lets the loop
    // below subtract '0' without further tests.
    if (Text.empty() || Text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    // The limit is the largest Number for which Number * 10 + 9 still fits. With a 64-bit size_t
    // it is 1844674407370955160; anything above it becomes SIZE_MAX, which is itself above the
    // limit, so further digits leave it there instead of wrapping round to a small number.
    Number = 0;
    for (char c : Text)
        Number = Number > (SIZE_MAX - 9) / 10 ? SIZE_MAX : Number * 10 + std::size_t(c - '0');
    // Zero is refused, also as "000", so that ParseOptions can read a nonzero Picture as "the
    // option was given". Leading zeros do no harm: "007" is 7.
    return Number > 0;
}

// getopt's value for --picture, far from the other long options' values.
constexpr int PictureOption = 1100;

// Jobs is written only on success; a refused text leaves it as it was.
bool ParseJobs(const char* Text, unsigned& Jobs) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise make a good number fail.
    errno = 0;
    const long n = std::strtol(Text, &end, 10);
    // end == Text means no digits at all, and *end means something follows them, as in "4x". The
    // range check comes before the cast, so the conversion to unsigned cannot change the value.
    // Leading white space and a plus sign pass, since strtol accepts them.
    if (errno || end == Text || *end || n < 1 || n > 1024) return false;
    Jobs = unsigned(n);
    return true;
}

}  // namespace

// No value means that Out is complete and the program can go on; a value is the exit status to end
// with, and Out may then be only partly filled.
std::optional<int> ParseOptions(int Argc, char** Argv, Options& Out) {
    // The values start above those of any single character, so a long option without a letter
    // cannot be mistaken for a short one in the switch. They must also stay clear of
    // PictureOption.
    enum {
        JsonOption = 1000,
        JsonLinesOption,
        CsvOption,
        TableOption,
        FieldsOption,
        AllOption,
        ExactOption,
        BothOption,
        ExtOption,
        LegacyOption
    };
    // Options with a letter use it as their value, so both spellings reach the same case. The row
    // of nulls ends the table for getopt_long and for the name lookup in the loop below.
    static const option options[] = {
        {"recursive", no_argument, nullptr, 'r'},
        {"ext", required_argument, nullptr, ExtOption},
        {"json", no_argument, nullptr, JsonOption},
        {"jsonl", no_argument, nullptr, JsonLinesOption},
        {"csv", no_argument, nullptr, CsvOption},
        {"table", no_argument, nullptr, TableOption},
        {"fields", required_argument, nullptr, FieldsOption},
        {"all", no_argument, nullptr, AllOption},
        {"exact", no_argument, nullptr, ExactOption},
        {"both", no_argument, nullptr, BothOption},
        {"null", no_argument, nullptr, '0'},
        {"legacy-encoding", required_argument, nullptr, LegacyOption},
        {"jobs", required_argument, nullptr, 'j'},
        {"picture", required_argument, nullptr, PictureOption},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    bool json = false, jsonLines = false, csv = false, table = false, fields = false;
    std::vector<std::string_view> given;  // the long names of the options given
    // getopt would print a bad argument itself, raw; every message here is escaped.
    opterr = 0;
    // The leading colon in the short options makes getopt return ':' for a missing argument, apart
    // from '?' for an unknown option.
    for (int c; (c = getopt_long(Argc, Argv, ":rhV0j:", options, nullptr)) != -1;) {
        // The name is looked up by value, not taken from the argument, so -r, --recursive and an
        // abbreviation such as --rec are all noted as "recursive". The '?' and ':' results match
        // no row.
        for (const option* o = options; o->name; ++o)
            if (o->val == c) given.emplace_back(o->name);
        switch (c) {
        case 'r': Out.Recursive = true; break;
        case JsonOption: json = true; break;
        case JsonLinesOption: jsonLines = true; break;
        case CsvOption: csv = true; break;
        case TableOption: table = true; break;
        // ParseFields appends, so a second --fields adds its fields behind those of the first.
        case FieldsOption:
            if (!ParseFields(optarg, Out.Fields))
                return UsageError("invalid list of fields: '" + std::string(optarg) + "'");
            fields = true;
            break;
        // A later view overwrites an earlier one here, which does not matter: Conflict refuses two
        // different ones after the loop.
        case AllOption: Out.Shown = TextView::All; break;
        case ExactOption: Out.Shown = TextView::Exact; break;
        case BothOption: Out.Shown = TextView::Both; break;
        case ExtOption:
            if (!ParseExtensions(optarg, Out.Extensions))
                return UsageError("invalid list of extensions: '" + std::string(optarg) + "'");
            break;
        case '0': Out.NameEnd = '\0'; break;
        case LegacyOption:
            if (const auto codePage = LegacyCodePageNamed(optarg))
                Out.Record.Legacy = *codePage;
            else
                return UsageError("unknown code page: '" + std::string(optarg) +
                                  "' (known: " + LegacyCodePageNames() + ")");
            break;
        case PictureOption:
            if (!ParsePicture(optarg, Out.Picture))
                return UsageError("invalid picture number: '" + std::string(optarg) + "'");
            break;
        case 'j':
            if (!ParseJobs(optarg, Out.Jobs))
                return UsageError("invalid number of jobs: '" + std::string(optarg) + "'");
            break;
        // Help and version act as soon as they are met: faults earlier on the line are reported
        // first if the loop finds them, but conflicts and a missing FILE are not looked at.
        case 'h': return PrintAndExit(Help());
        case 'V': return PrintAndExit(Version);
        // The argument can only be missing at the end of the line, and getopt has then moved past
        // the option, so the element before optind is the one that lacks it.
        case ':':
            return UsageError("option requires an argument: '" + std::string(Argv[optind - 1]) +
                              "'");
        // Within a cluster such as -xr, optind has not moved on yet when x is refused, so
        // Argv[optind - 1] would be the wrong argument; the letter in optopt is used instead. An
        // unknown long name leaves optopt at 0 and is quoted from its argument.
        default:
            // A short option is named by its letter; a long one by the argument it came in.
            if (optopt > 0 && optopt < 256 && optopt != JsonOption)
                return UsageError("unknown option: '-" + std::string(1, char(optopt)) + "'");
            return UsageError("unknown option: '" + std::string(Argv[optind - 1]) + "'");
        }
    }
    if (const std::string conflict = Conflict(given); !conflict.empty())
        return UsageError(conflict);
    // Conflict has let at most one of these flags through, so the order of the tests does not
    // decide anything.
    Out.Output = jsonLines ? Format::JsonLines
                 : json    ? Format::Json
                 : csv     ? Format::Csv
                 : table   ? Format::Table
                           : Format::Text;
    if (!fields && (csv || table)) Out.Fields = DefaultColumns();
    // This waits until the loop is over because the format may come after the fields, as in
    // --fields=LIST --csv, and the verdict depends on both.
    if (const std::string fault = FieldFault(Out.Fields, Out.Output); !fault.empty())
        return UsageError(fault);
    if (optind >= Argc) return UsageError("no file given");
    // Argv[optind] exists, since the check above has returned otherwise. A "-" is refused because
    // it stands for a list of names, not for one file.
    if (Out.Picture && (Argc - optind > 1 || std::string_view(Argv[optind]) == "-"))
        return UsageError("--picture reads one FILE");
    if (Out.Picture && isatty(STDOUT_FILENO) == 1)
        return UsageError("--picture writes a picture's bytes, which a terminal does not show: "
                          "redirect the output to a file or a program");
    // getopt_long has left the arguments that are not options from optind on. A "-" among them is
    // passed on as it is.
    Out.Files.assign(Argv + optind, Argv + Argc);
    return std::nullopt;
}

}  // namespace tagscope::cli
