// tagscope: what the readers find in audio files, as text or as one JSON document.
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <getopt.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/Output.h"
#include "cli/Report.h"
#include "cli/Unicode.h"

namespace {

using namespace tagscope;

constexpr char Usage[] =
    "Usage: tagscope [OPTION]... FILE...\n"
    "Print what the tagscope readers find in each FILE:\n"
    "  .cda         the CD audio track reader, with the track's disc-database entry\n"
    "  .mpc, .mp+   the MPEGplus stream reader and its ID3v1, ID3v2, APE tag readers\n"
    "  other files  the ID3v1, ID3v2 and APE tag readers\n"
    "\n"
    "  -r, --recursive  read the files in each FOLDER given and in its subfolders,\n"
    "                   whatever their extension, in name order (byte order); links\n"
    "                   to folders found on the way are not followed\n"
    "      --json       print one JSON document: an array, one object per file\n"
    "      --exact      show the tag readers' exact values instead of the standard view\n"
    "      --both       show the standard view, and \"(exact: ...)\" behind each value\n"
    "                   whose exact value differs\n"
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
    "Text: control characters and invisible direction marks in texts and paths are\n"
    "written as \\xNN or \\uNNNN. Decimal numbers use the locale's decimal separator,\n"
    "as the viewers do.\n"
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

// "\r[12/40] path" on standard error while it is a terminal, redrawn at most 20 times a
// second and wiped before anything else is written to that terminal.
class Progress {
public:
    explicit Progress(std::size_t Total) : FEnabled(isatty(STDERR_FILENO) == 1), FTotal(Total) {}

    void Show(std::size_t Done, const std::string& Path) {
        if (!FEnabled) return;
        const auto now = std::chrono::steady_clock::now();
        if (FDrawn && now - FLast < std::chrono::milliseconds(50)) return;
        FLast = now;
        std::string line = "[";
        line += std::to_string(Done);
        if (FTotal) line.append("/").append(std::to_string(FTotal));
        line += "] " + TerminalPath(Path);
        std::size_t width = 80;
        winsize ws{};
        if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) width = ws.ws_col;
        // One line only: a wrapped line could not be wiped by "\r". Cut by bytes, then drop
        // a cut-off UTF-8 tail.
        if (width > 1 && line.size() > width - 1) {
            line.resize(width - 1);
            while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80) line.pop_back();
            if (!line.empty() && static_cast<unsigned char>(line.back()) >= 0xC0) line.pop_back();
        }
        std::string out = "\r\x1b[K" + line;
        std::fwrite(out.data(), 1, out.size(), stderr);
        std::fflush(stderr);
        FShown = FDrawn = true;
    }

    void Wipe() {
        if (!FShown) return;
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        FShown = false;
    }

private:
    bool FEnabled;
    std::size_t FTotal;
    bool FShown = false;   // the line is on the screen now
    bool FDrawn = false;   // it has been drawn at least once, at FLast
    std::chrono::steady_clock::time_point FLast;
};

class Run {
public:
    Run(bool Json, TextView View, std::size_t Total)
        : FJson(Json), FView(View), FProgress(Total), FOutIsTerminal(isatty(STDOUT_FILENO) == 1) {
        const std::lconv* numeric = std::localeconv();
        if (numeric && numeric->decimal_point && numeric->decimal_point[0])
            FSeparator = numeric->decimal_point;
        if (FJson) Write("[");
    }

    void File(const std::string& Path) {
        FProgress.Show(++FDone, Path);
        Emit(Inspect(Path, FSeparator, FView));
    }

    // Folders are listed in byte order of their names; each subfolder is walked at its place.
    // Links to folders are not followed, and a folder that is its own ancestor (a bind mount)
    // is not entered again, so no loop can trap the walk.
    void Folder(const std::string& Path) {
        struct stat self{};
        if (stat(Path.c_str(), &self) == 0) {
            for (const auto& [device, inode] : FAncestors)
                if (device == self.st_dev && inode == self.st_ino) return;
        }
        DIR* dir = opendir(Path.c_str());
        if (!dir) {
            Emit(UnreadableFolder(Path));
            return;
        }
        std::vector<std::string> names;
        while (const dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            names.emplace_back(entry->d_name);
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        const std::string prefix = Path.empty() || Path.back() == '/' ? Path : Path + '/';
        FAncestors.emplace_back(self.st_dev, self.st_ino);
        for (const std::string& name : names) {
            const std::string child = prefix + name;
            struct stat st{};
            if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                Folder(child);
            } else if (S_ISLNK(st.st_mode)) {
                struct stat target{};
                if (stat(child.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) continue;
                File(child);
            } else {
                File(child);
            }
        }
        FAncestors.pop_back();
    }

    int Finish() {
        FProgress.Wipe();
        if (FJson) Write("\n]\n");
        // Output that did not arrive (a full disk) must not end in success.
        if (std::ferror(stdout) || std::fflush(stdout) != 0) {
            std::fputs("tagscope: can not write the output\n", stderr);
            return 1;
        }
        return FFailed ? 1 : 0;
    }

private:
    void Emit(const Report& R) {
        if (!R.Read) {
            FFailed = true;
            FProgress.Wipe();
            const std::string message = "tagscope: " + TerminalPath(R.Error) + '\n';
            std::fwrite(message.data(), 1, message.size(), stderr);
            std::fflush(stderr);
        }
        if (FJson) {
            Write((FRecords++ ? ",\n" : "\n") + JsonRecord(R));
        } else if (R.Read) {
            Write(TextRecord(R));
        }
    }

    // Each record goes out whole and at once, so output over thousands of files streams.
    void Write(const std::string& S) {
        if (FOutIsTerminal) FProgress.Wipe();
        std::fwrite(S.data(), 1, S.size(), stdout);
        std::fflush(stdout);
    }

    bool FJson;
    TextView FView;
    Progress FProgress;
    bool FOutIsTerminal;
    std::string FSeparator = ".";
    std::size_t FDone = 0;
    std::size_t FRecords = 0;
    bool FFailed = false;
    std::vector<std::pair<dev_t, ino_t>> FAncestors;   // the folders being walked
};

int UsageError(const char* Message) {
    if (Message) std::fprintf(stderr, "tagscope: %s\n", Message);
    std::fputs("Try 'tagscope --help' for more information.\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_NUMERIC, "");
    enum { JsonOption = 1000, ExactOption, BothOption };
    static const option options[] = {
        {"recursive", no_argument, nullptr, 'r'},
        {"json", no_argument, nullptr, JsonOption},
        {"exact", no_argument, nullptr, ExactOption},
        {"both", no_argument, nullptr, BothOption},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    bool recursive = false, json = false;
    TextView view = TextView::Standard;
    opterr = 1;
    for (int c; (c = getopt_long(argc, argv, "rhV", options, nullptr)) != -1;) {
        switch (c) {
        case 'r': recursive = true; break;
        case JsonOption: json = true; break;
        case ExactOption: view = TextView::Exact; break;
        case BothOption: view = TextView::Both; break;
        case 'h': std::fputs(Usage, stdout); return 0;
        case 'V': std::fputs(Version, stdout); return 0;
        default: return UsageError(nullptr);
        }
    }
    if (optind >= argc) return UsageError("no file given");

    std::size_t total = 0;
    if (!recursive) total = std::size_t(argc - optind);
    Run run(json, view, total);
    for (int i = optind; i < argc; ++i) {
        const std::string path = argv[i];
        struct stat st{};
        if (recursive && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) run.Folder(path);
        else run.File(path);
    }
    return run.Finish();
}
