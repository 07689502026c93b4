// tagscope: what the readers find in audio files, as text or as JSON.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <getopt.h>
#include <pwd.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "record/Output.h"
#include "record/Report.h"
#include "record/Unicode.h"

namespace {

using namespace tagscope;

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

// What the text output shows; set once, before any file is read.
TextView ShownView = TextView::Standard;

// While the progress line is on the screen; read by the Ctrl-C handler, which wipes it.
volatile std::sig_atomic_t ProgressOnScreen = 0;

extern "C" void OnInterrupt(int Signal) {
    if (ProgressOnScreen) {
        const ssize_t ignored = write(STDERR_FILENO, "\r\x1b[K", 4);
        (void)ignored;
    }
    std::signal(Signal, SIG_DFL);
    std::raise(Signal);
}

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
            while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80)
                line.pop_back();
            if (!line.empty() && static_cast<unsigned char>(line.back()) >= 0xC0) line.pop_back();
        }
        std::string out = "\r\x1b[K" + line;
        std::fwrite(out.data(), 1, out.size(), stderr);
        std::fflush(stderr);
        FShown = FDrawn = true;
        ProgressOnScreen = 1;
    }

    void Wipe() {
        if (!FShown) return;
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        FShown = false;
        ProgressOnScreen = 0;
    }

private:
    bool FEnabled;
    std::size_t FTotal;
    bool FShown = false;  // the line is on the screen now
    bool FDrawn = false;  // it has been drawn at least once, at FLast
    std::chrono::steady_clock::time_point FLast;
};

enum class Format { Text, Json, JsonLines };

// One entry of the output, in output order: a file to read, or a report made on the way.
struct Item {
    std::string Path;
    std::optional<Report> Made;
};

// A name from standard input that holds a NUL byte (names end with newlines): it is no path.
Report NameWithNul(const std::string& Name) {
    Report r;
    r.Path = Name;
    r.Kind = KindOf(Name);
    r.Error = "The name holds a NUL byte: " + Name;
    return r;
}

struct DirCloser {
    void operator()(DIR* D) const { closedir(D); }
};

// The files to read, one at a time and in output order, from the FILE arguments, the names on
// standard input and the folders walked. The walk keeps its own stack, so a deep tree costs
// heap, not the thread's stack; what it holds is the sorted names of the folders being
// walked.
class Source {
public:
    Source(std::vector<std::string> Args, bool Recursive, char Separator)
        : FArgs(std::move(Args)), FRecursive(Recursive), FSeparator(Separator),
          FUsesInput(std::find(FArgs.begin(), FArgs.end(), "-") != FArgs.end()) {}

    bool Next(Item& Out) {
        for (;;) {
            if (!FFolders.empty()) {
                if (NextInFolder(Out)) return true;
                continue;
            }
            std::string path;
            if (FReadingInput) {
                if (!ReadName(path)) {
                    FReadingInput = false;
                    continue;
                }
                // The system would take the name only up to its NUL, and so read another file.
                if (path.find('\0') != std::string::npos) {
                    Out = Item{path, NameWithNul(path)};
                    return true;
                }
            } else if (FArg < FArgs.size()) {
                path = FArgs[FArg++];
                if (path == "-") {
                    FReadingInput = true;
                    continue;
                }
            } else {
                return false;
            }
            struct stat st {};
            if (FRecursive && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                if (Enter(path, st, Out)) return true;
                continue;
            }
            Out = Item{std::move(path), std::nullopt};
            return true;
        }
    }

    // Names come from standard input, where the next one may be long in coming.
    bool UsesInput() const { return FUsesInput; }

private:
    struct Folder {
        std::string Prefix;  // the folder's path with a final "/"
        std::vector<std::pair<std::string, unsigned char>> Names;  // name, d_type
        std::size_t At = 0;
        dev_t Device;
        ino_t Inode;
    };

    // Folders are listed in byte order of their names; each subfolder is walked at its place.
    // Links to folders are not followed, and a folder that is its own ancestor (a bind mount)
    // is not entered again, so no loop can trap the walk. True when Out holds a report.
    bool Enter(const std::string& Path, const struct stat& Self, Item& Out) {
        for (const Folder& f : FFolders)
            if (f.Device == Self.st_dev && f.Inode == Self.st_ino) return false;
        std::unique_ptr<DIR, DirCloser> dir(opendir(Path.c_str()));
        if (!dir) {
            Out = Item{Path, UnreadableFolder(Path)};
            return true;
        }
        Folder f;
        f.Prefix = Path.empty() || Path.back() == '/' ? Path : Path + '/';
        f.Device = Self.st_dev;
        f.Inode = Self.st_ino;
        while (const dirent* entry = readdir(dir.get())) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            f.Names.emplace_back(entry->d_name, entry->d_type);
        }
        dir.reset();
        std::sort(f.Names.begin(), f.Names.end());
        FFolders.push_back(std::move(f));
        return false;
    }

    bool NextInFolder(Item& Out) {
        Folder& top = FFolders.back();
        if (top.At == top.Names.size()) {
            FFolders.pop_back();
            return false;
        }
        const auto& [name, type] = top.Names[top.At++];
        std::string child = top.Prefix + name;
        // A plain file, as the folder lists it, needs no look of its own: Inspect looks.
        if (type == DT_REG) {
            Out = Item{std::move(child), std::nullopt};
            return true;
        }
        struct stat st {};
        if (lstat(child.c_str(), &st) != 0) {
            // A folder whose path is too long for the system to open is no missing file.
            if (errno == ENAMETOOLONG && type == DT_DIR) {
                Out = Item{child, UnreadableFolder(child)};
                return true;
            }
        } else if (S_ISDIR(st.st_mode)) {
            return Enter(child, st, Out);
        } else if (S_ISLNK(st.st_mode)) {
            struct stat target {};
            if (stat(child.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) return false;
        }
        Out = Item{std::move(child), std::nullopt};
        return true;
    }

    // The next name on standard input, without its end; empty names are skipped.
    bool ReadName(std::string& Name) {
        for (;;) {
            Name.clear();
            int c;
            while ((c = getc_unlocked(stdin)) != EOF && c != FSeparator)
                Name += char(c);  // one thread reads it
            if (!Name.empty()) return true;
            if (c == EOF) return false;
        }
    }

    std::vector<std::string> FArgs;
    bool FRecursive;
    char FSeparator;
    bool FUsesInput;
    std::size_t FArg = 0;
    bool FReadingInput = false;
    std::vector<Folder> FFolders;  // the folders being walked, outermost first
};

// What one file gives the output: the record as written, and the message when it failed.
struct Done {
    bool Read = false;
    std::string Message;  // for standard error, escaped
    std::string Record;   // text block, or one JSON object
};

Done Render(const Item& I, Format F, const std::string& Separator) {
    Report r = I.Made ? *I.Made
                      : Inspect(I.Path, Separator, F == Format::Text ? ShownView : TextView::None);
    Done d;
    d.Read = r.Read;
    if (!r.Read) d.Message = "tagscope: " + TerminalPath(r.Error) + '\n';
    if (F != Format::Text)
        d.Record = JsonRecord(std::move(r));
    else if (r.Read)
        d.Record = TextRecord(r);
    return d;
}

class Run {
public:
    Run(Format F, std::size_t Total, std::string Separator)
        : FFormat(F), FProgress(Total), FOutIsTerminal(isatty(STDOUT_FILENO) == 1),
          FSeparator(std::move(Separator)) {
        if (FFormat == Format::Json) {
            Write("[");
            Flush();
        }
    }

    // One file after the other, on this thread.
    void Serial(Source& S) {
        for (Item item; S.Next(item);) {
            FProgress.Show(++FDone, item.Path);
            Emit(Render(item, FFormat, FSeparator));
            Flush();
        }
    }

    // Files read on Jobs threads; a walker thread lists them. Results are written in the
    // walk's order: at most eight entries a job are listed ahead of the one written next, and
    // at most WaitingBytes of finished records wait behind it (a reader whose record would pass
    // that holds it until there is room, or until it is the next to write, so that a single
    // huge record still goes): a slow file holds back a bounded amount of memory whatever the
    // number of jobs. Threads hand each other files and results in runs, so that they do not
    // wake each other for every file: the walker refills the window when half of it is written
    // (one name at a time while names come from standard input, which may wait), a reader
    // takes its share of what is listed, and the finished results at the front are written in
    // one go.
    void Parallel(Source& S, unsigned Jobs) {
        const std::size_t window = std::size_t(Jobs) * 8;
        std::thread walker([&] {
            std::vector<Item> listed;
            for (bool more = true; more;) {
                std::size_t room;
                {
                    std::unique_lock lock(FMutex);
                    FRoom.wait(lock, [&] { return FWindow.size() <= window / 2; });
                    room = S.UsesInput() ? 1 : window - FWindow.size();
                }
                for (Item item; listed.size() < room && (more = S.Next(item));)
                    listed.push_back(std::move(item));
                std::lock_guard lock(FMutex);
                for (Item& item : listed) {
                    FWindow.emplace_back().Path = item.Path;
                    FTodo.emplace_back(FNext++, std::move(item));
                }
                listed.clear();
                FListed = !more;
                FWork.notify_all();
                FReady.notify_one();
            }
        });
        std::vector<std::thread> readers;
        for (unsigned i = 0; i < Jobs; ++i)
            readers.emplace_back([&] {
                std::vector<std::pair<std::size_t, Item>> mine;
                for (;;) {
                    std::unique_lock lock(FMutex);
                    FWork.wait(lock, [&] { return !FTodo.empty() || FListed; });
                    if (FTodo.empty()) return;
                    const std::size_t share = std::max<std::size_t>(1, FTodo.size() / Jobs);
                    for (std::size_t k = 0; k < share; ++k) {
                        mine.push_back(std::move(FTodo.front()));
                        FTodo.pop_front();
                    }
                    lock.unlock();
                    for (const auto& [seq, item] : mine) {
                        Done done = Render(item, FFormat, FSeparator);
                        const std::size_t size = done.Record.size() + done.Message.size();
                        lock.lock();
                        FWaited.wait(lock, [&, seq = seq] {
                            return seq == FWritten || FWaiting + size <= WaitingBytes;
                        });
                        Slot& slot = FWindow[seq - FWritten];
                        slot.Result = std::move(done);
                        slot.Finished = true;
                        FWaiting += size;
                        if (seq == FWritten) FReady.notify_one();
                        lock.unlock();
                    }
                    mine.clear();
                }
            });
        std::vector<Done> batch;
        for (;;) {
            std::unique_lock lock(FMutex);
            FReady.wait(lock, [&] { return !FWindow.empty() || FListed; });
            if (FWindow.empty()) break;
            // The file the output waits for is the one the progress line names.
            FProgress.Show(FWritten + 1, FWindow.front().Path);
            FReady.wait(lock, [&] { return FWindow.front().Finished; });
            while (!FWindow.empty() && FWindow.front().Finished) {
                batch.push_back(std::move(FWindow.front().Result));
                FWindow.pop_front();
                ++FWritten;
            }
            if (FWindow.size() <= window / 2) FRoom.notify_one();
            // A reader holding the record now next in order may put it in.
            FWaited.notify_all();
            lock.unlock();
            // The records count as waiting until they are out.
            std::size_t written = 0;
            for (Done& d : batch) {
                Emit(d);
                if (FPending.size() >= FlushBytes) Flush();
                written += d.Record.size() + d.Message.size();
                d = Done();
            }
            Flush();
            batch.clear();
            lock.lock();
            FWaiting -= written;
            FWaited.notify_all();
        }
        walker.join();
        for (std::thread& t : readers) t.join();
    }

    int Finish() {
        FProgress.Wipe();
        if (FFormat == Format::Json) Write("\n]\n");
        Flush();
        return OutputFailed() ? 1 : FFailed ? 1 : 0;
    }

    // Output that did not arrive (a full disk, a closed descriptor) must not end in success.
    static bool OutputFailed() {
        if (std::ferror(stdout) || std::fflush(stdout) != 0) {
            std::fputs("tagscope: can not write the output\n", stderr);
            return true;
        }
        return false;
    }

private:
    struct Slot {
        std::string Path;
        bool Finished = false;
        Done Result;
    };

    void Emit(const Done& D) {
        if (!D.Read) {
            FFailed = true;
            Flush();  // the records before it go first, as they come one by one
            FProgress.Wipe();
            std::fwrite(D.Message.data(), 1, D.Message.size(), stderr);
            std::fflush(stderr);
        }
        switch (FFormat) {
        case Format::Json: Write((FRecords++ ? ",\n" : "\n") + D.Record); break;
        case Format::JsonLines: Write(D.Record + '\n'); break;
        case Format::Text:
            if (D.Read) Write(D.Record);
            break;
        }
    }

    void Write(const std::string& S) { FPending += S; }

    // Each record goes out whole and at once, so output over thousands of files streams.
    void Flush() {
        if (FPending.empty()) return;
        if (FOutIsTerminal) FProgress.Wipe();
        std::fwrite(FPending.data(), 1, FPending.size(), stdout);
        std::fflush(stdout);
        FPending.clear();
    }

    Format FFormat;
    Progress FProgress;
    bool FOutIsTerminal;
    std::string FSeparator;
    std::size_t FDone = 0;
    std::size_t FRecords = 0;
    bool FFailed = false;
    std::string FPending;  // records not yet written

    // Bytes of finished records that may wait behind the one written next, and of output
    // gathered before it is written.
    static constexpr std::size_t WaitingBytes = std::size_t(64) << 20;
    static constexpr std::size_t FlushBytes = std::size_t(1) << 20;

    std::mutex FMutex;
    std::condition_variable FRoom, FWork, FReady, FWaited;
    std::deque<Slot> FWindow;  // entry i is number FWritten + i of the output
    std::deque<std::pair<std::size_t, Item>> FTodo;
    std::size_t FNext = 0, FWritten = 0;
    std::size_t FWaiting = 0;  // bytes of the finished records not yet written
    bool FListed = false;  // the walk has ended
};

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
    return Run::OutputFailed() ? 1 : 0;
}

unsigned CoresAvailable() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return unsigned(CPU_COUNT(&set));
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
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

int main(int argc, char** argv) {
    std::setlocale(LC_NUMERIC, "");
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
    bool recursive = false, nul = false;
    bool json = false, jsonLines = false;
    unsigned jobs = 0;
    // getopt would print a bad argument itself, raw; every message here is escaped.
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":rhV0j:", options, nullptr)) != -1;) {
        switch (c) {
        case 'r': recursive = true; break;
        case JsonOption: json = true; break;
        case JsonLinesOption: jsonLines = true; break;
        case ExactOption: ShownView = TextView::Exact; break;
        case BothOption: ShownView = TextView::Both; break;
        case '0': nul = true; break;
        case 'j':
            if (!ParseJobs(optarg, jobs))
                return UsageError("invalid number of jobs: '" + std::string(optarg) + "'");
            break;
        case 'h': return PrintAndExit(Usage);
        case 'V': return PrintAndExit(Version);
        case ':':
            return UsageError("option requires an argument: '" + std::string(argv[optind - 1]) +
                              "'");
        default:
            // A short option is named by its letter; a long one by the argument it came in.
            if (optopt > 0 && optopt < 256 && optopt != JsonOption)
                return UsageError("unknown option: '-" + std::string(1, char(optopt)) + "'");
            return UsageError("unknown option: '" + std::string(argv[optind - 1]) + "'");
        }
    }
    if (json && jsonLines) return UsageError("--json and --jsonl exclude each other");
    if (optind >= argc) return UsageError("no file given");

    std::string separator = ".";
    if (const std::lconv* numeric = std::localeconv();
        numeric && numeric->decimal_point && numeric->decimal_point[0])
        separator = numeric->decimal_point;
    if (!jobs) jobs = CoresAvailable();

    std::vector<std::string> args(argv + optind, argv + argc);
    std::size_t total = 0;
    if (!recursive && std::find(args.begin(), args.end(), "-") == args.end()) total = args.size();
    if (total && total < jobs)
        jobs = unsigned(total);  // no threads that would have nothing to read
    std::signal(SIGINT, OnInterrupt);
    Run run(jsonLines ? Format::JsonLines : json ? Format::Json : Format::Text, total, separator);
    Source source(std::move(args), recursive, nul ? '\0' : '\n');
    if (jobs == 1) {
        run.Serial(source);
    } else {
        // The home folder of the disc database comes from the password database when $HOME
        // is not set, through a call that is not safe on threads: look it up once, here.
        const char* home = std::getenv("HOME");
        if (!home || !*home)
            if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
                setenv("HOME", pw->pw_dir, 1);
        run.Parallel(source, jobs);
    }
    return run.Finish();
}
