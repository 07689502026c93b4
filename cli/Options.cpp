#include "cli/Options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <getopt.h>

#include "cli/Output.h"
#include "record/Unicode.h"

namespace tagscope::cli {
namespace {

constexpr char Usage[] =
    "Usage: tagscope [OPTION]... FILE...\n"
    "Print what the tagscope readers find in each FILE:\n"
    "  .cda         the CD audio track reader, with the track's disc-database entry\n"
    "  .mpc, .mp+   the Musepack stream readers and the ID3v1, ID3v2, APE tag readers\n"
    "  other files  the ID3v1, ID3v2 and APE tag readers\n"
    "A file's first bytes go before its name: \"MPCK\" or \"MP+\" (behind any ID3v2\n"
    "tag) is a Musepack stream, a RIFF \"CDDA\" header a CD audio track.\n"
    "A FILE of \"-\" reads the names of files from standard input, one a line.\n"
    "\n"
    "  -r, --recursive  read the files in each FOLDER given and in its subfolders,\n"
    "                   whatever their extension, in name order (byte order); links\n"
    "                   to folders found on the way are not followed\n"
    "      --json       print one JSON document: an array, one object per file\n"
    "      --jsonl      print one JSON object per line, one line per file, each as\n"
    "                   soon as it is done\n"
    "  -0, --null       names read from standard input end with a NUL byte, not a\n"
    "                   newline (as find -print0 writes them)\n"
    "      --exact      text: the exact view, the readers' values as the viewers show\n"
    "                   them, in place of the standard view (JSON carries both)\n"
    "      --both       text: the standard view, with \"(exact: ...)\" behind each tag\n"
    "                   value whose exact value differs, and both stream blocks\n"
    "  -j, --jobs=N     read N files at a time (default: one per core available);\n"
    "                   the output is the same for every N, in the same order\n"
    "  -h, --help       print this help and exit\n"
    "  -V, --version    print the version and exit\n"
    "\n"
    "The disc database \"cdplayer.ini\" is looked for in the folder named by $WINDIR\n"
    "when it is set and not empty, else in $XDG_CONFIG_HOME, else in ~/.config.\n"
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
    "JSON: numbers are JSON numbers (durations in seconds). Each tag object holds the\n"
    "exact values as the Unicode characters of their Windows-1252 bytes, one\n"
    "character a byte, and beside them the standard view: \"text\" (the values the\n"
    "tag holds), \"frames\" (ID3v2) or \"items\" (APE) in file order. Paths are the\n"
    "file system's bytes: valid UTF-8 as it is, each other byte B as the lone\n"
    "surrogate U+DC00+B (\"\\udcXX\"), as Python's surrogateescape reads and writes\n"
    "them.\n"
    "\n"
    "Exit status: 0 when every file was read; 1 when a file could not be read (its\n"
    "message goes to standard error) or the output could not be written; 2 for\n"
    "wrong usage.\n";

constexpr char Version[] = "tagscope " TAGSCOPE_VERSION "\n";

int UsageError(const std::string& Message) {
    if (!Message.empty()) {
        const std::string line = "tagscope: " + TerminalPath(Message) + '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    std::fputs("Try 'tagscope --help' for more information.\n", stderr);
    return 2;
}

int PrintAndExit(const char* Text) {
    std::fputs(Text, stdout);
    return OutputFailed() ? 1 : 0;
}

bool ParseJobs(const char* Text, unsigned& Jobs) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(Text, &end, 10);
    if (errno || end == Text || *end || n < 1 || n > 1024) return false;
    Jobs = unsigned(n);
    return true;
}

}  // namespace

std::optional<int> ParseOptions(int Argc, char** Argv, Options& Out) {
    enum { JsonOption = 1000, JsonLinesOption, ExactOption, BothOption };
    static const option options[] = {
        {"recursive", no_argument, nullptr, 'r'},
        {"json", no_argument, nullptr, JsonOption},
        {"jsonl", no_argument, nullptr, JsonLinesOption},
        {"exact", no_argument, nullptr, ExactOption},
        {"both", no_argument, nullptr, BothOption},
        {"null", no_argument, nullptr, '0'},
        {"jobs", required_argument, nullptr, 'j'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    bool json = false, jsonLines = false;
    // getopt would print a bad argument itself, raw; every message here is escaped.
    opterr = 0;
    for (int c; (c = getopt_long(Argc, Argv, ":rhV0j:", options, nullptr)) != -1;) {
        switch (c) {
        case 'r': Out.Recursive = true; break;
        case JsonOption: json = true; break;
        case JsonLinesOption: jsonLines = true; break;
        case ExactOption: Out.Shown = TextView::Exact; break;
        case BothOption: Out.Shown = TextView::Both; break;
        case '0': Out.NameEnd = '\0'; break;
        case 'j':
            if (!ParseJobs(optarg, Out.Jobs))
                return UsageError("invalid number of jobs: '" + std::string(optarg) + "'");
            break;
        case 'h': return PrintAndExit(Usage);
        case 'V': return PrintAndExit(Version);
        case ':':
            return UsageError("option requires an argument: '" + std::string(Argv[optind - 1]) +
                              "'");
        default:
            // A short option is named by its letter; a long one by the argument it came in.
            if (optopt > 0 && optopt < 256 && optopt != JsonOption)
                return UsageError("unknown option: '-" + std::string(1, char(optopt)) + "'");
            return UsageError("unknown option: '" + std::string(Argv[optind - 1]) + "'");
        }
    }
    if (json && jsonLines) return UsageError("--json and --jsonl exclude each other");
    if (optind >= Argc) return UsageError("no file given");
    Out.Output = jsonLines ? Format::JsonLines : json ? Format::Json : Format::Text;
    Out.Files.assign(Argv + optind, Argv + Argc);
    return std::nullopt;
}

}  // namespace tagscope::cli
