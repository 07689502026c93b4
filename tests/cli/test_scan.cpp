// Scans over many files: the thread pool keeps the output of one thread, JSON lines stream,
// and names come from standard input.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/Json.h"
#include "cli/Run.h"
#include "faults/ReadGate.h"
#include "support/Sanitizer.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Runs the command-line program over trees and lists of files and checks its output, messages and
// exit status. The builders make small tagged files in memory, and WriteCorpus lays them out as a
// tree with the paths expected in the JSON records. Where only the end result matters, a test goes
// through RunTagscope and its Outcome. The tests of streaming, a closed pipe and memory fork and
// exec the program themselves, because they act on it while it runs; there the order of fork,
// closing pipe ends and waiting matters.
const std::vector<std::string> CLocale = {"LC_ALL=C"};

// Builds an APEv2 tag with a footer and no header. Each item is the value size, zero flags, the
// key, a NUL and the value; keys differ within a tag: Title, then Key1, Key2 and on. With no items
// only the footer is left.
Bytes ApeTag(std::size_t Items, std::size_t ValueSize) {
    Bytes items;
    for (std::size_t i = 0; i < Items; ++i) {
        const std::string key = i == 0 ? "Title" : "Key" + std::to_string(i);
        const Bytes item =
            LE32(std::uint32_t(ValueSize)) + LE32(0) + Str(key) + Bytes{0} + Bytes(ValueSize, 'v');
        items.insert(items.end(), item.begin(), item.end());
    }
    // The size field counts the items and the 32-byte footer. For ApeTag(1, 10) the item takes 4 +
    // 4 + 5 + 1 + 10 = 24 bytes, so the field says 56.
    return items + Str("APETAGEX") + LE32(2000) + LE32(std::uint32_t(items.size() + 32)) +
           LE32(std::uint32_t(Items)) + LE32(0) + Zeros(8);
}

// Makes the 128-byte ID3v1 trailer: 3 + 30 + 92 + 3 bytes. The last three are a zero, track 3 and
// genre 12; the zero ahead of the track marks ID3v1.1. It has to end the file, as ID3v1 sits in
// the final 128 bytes.
Bytes Id3v1(std::string_view Title) {
    Bytes title = Str(Title);
    title.resize(30, 0);
    return Str("TAG") + title + Zeros(30 + 30 + 4 + 28) + Bytes{0, 3, 12};
}

Bytes StreamV7(std::uint32_t Frames) {
    return Str("MP+") + Bytes{7} + LE32(Frames) + Bytes{0, 0, 0xA0, 0x40};
}

// A tree of files of very different cost, with failures among them: the costliest one first,
// so that every later file is done before it; a broken link and an empty stream in the middle.
// Returns the paths in the order of the walk.
std::vector<std::string> WriteCorpus(const TempDir& Dir) {
    fs::create_directories(Dir.path() / "tree" / "sub");
    std::vector<std::string> paths;
    const auto put = [&](const std::string& Name, const Bytes& Content) {
        paths.push_back(Dir.write("tree/" + Name, Content));
    };
    put("000-slow.bin", ApeTag(4000, 1000));  // 4 MB of items to walk
    // Three digits make byte order the same as number order. The tree ends up with 149 paths: the
    // slow file, 118 for the numbers other than 70, and 30 in the subfolder that 70 makes.
    for (int i = 1; i < 120; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%03d", i);
        // The special numbers are tested before the remainders: 60 would otherwise be taken as a
        // multiple of 3 and 70 as a multiple of 7.
        if (i == 40) {
            fs::create_symlink("nowhere", Dir.path() / "tree" / (std::string(name) + "-gone.bin"));
            paths.push_back(Dir.file("tree/"s + name + "-gone.bin"));
        } else if (i == 60) {
            put(name + "-empty.mpc"s, {});
        } else if (i == 70) {
            for (int k = 0; k < 30; ++k) {
                char sub[32];
                std::snprintf(sub, sizeof sub, "%03d-sub/%02d.mpc", i, k);
                fs::create_directories(Dir.path() / "tree" / (std::string(name) + "-sub"));
                // Where k is a multiple of 3 the APE tag is left out; otherwise it holds k items,
                // so k = 4 gives four items of 10-byte values.
                put(sub, StreamV7(100 + k) + Zeros(300) + (k % 3 ? ApeTag(k, 10) : Bytes{}) +
                             Id3v1("in sub"));
            }
        } else if (i % 3 == 0) {
            put(name + ".mpc"s,
                StreamV7(1000 * i) + Zeros(200) + Id3v1("stream " + std::to_string(i)));
        } else if (i % 7 == 0) {
            put(name + ".bin"s, Zeros(64) + ApeTag(200, 500));
        } else {
            put(name + ".bin"s,
                Zeros(std::size_t(i) * 5) + (i % 2 ? Id3v1("tag " + std::to_string(i)) : Bytes{}));
        }
    }
    // Sorting whole paths gives the walk's order because no name in a folder here is the start of
    // another. With sub beside sub.mpc it would not: the walk takes sub first, as the extension
    // test expects, while '.' sorts before '/'.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Text after the last newline is dropped: "a\nb" gives only a. A caller that cares about the final
// newline checks it separately.
std::vector<std::string> Lines(const std::string& S) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t nl; (nl = S.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(S.substr(start, nl - start));
    return out;
}

std::vector<std::string> JsonPaths(const Json& Document) {
    std::vector<std::string> paths;
    for (const Json& record : Document.Array) paths.push_back(record["path"].Utf8());
    return paths;
}

}  // namespace

TEST(TagscopeScan, EveryJobCountGivesTheSameBytesInTheSameOrder) {
    TempDir dir;
    const std::vector<std::string> paths = WriteCorpus(dir);
    const std::string tree = dir.file("tree");
    const std::string samples = TAGSCOPE_SOURCE_DIR "/samples";
    const std::vector<std::string> env = {"LC_ALL=C",
                                          "WINDIR=" TAGSCOPE_SOURCE_DIR "/samples/cdatrack"};
    // The third round repeats -r in the place of a format, which leaves the default text output.
    for (const char* format : {"--json", "--jsonl", "-r"}) {
        SCOPED_TRACE(format);
        const Outcome one = RunTagscope({"-j", "1", format, "-r", tree, samples}, env);
        ASSERT_EQ(one.Status, 1) << "the broken link and the empty stream fail";
        EXPECT_NE(one.Err.find("The file does not exist: " + tree + "/040-gone.bin\n"),
                  std::string::npos)
            << one.Err;
        EXPECT_NE(one.Err.find("The file is empty: " + tree + "/060-empty.mpc\n"),
                  std::string::npos);
        // Many more jobs than cores: later files are done long before the slow first one.
        for (const char* jobs : {"2", "16", "64"}) {
            const Outcome many = RunTagscope({"-j", jobs, format, "-r", tree, samples}, env);
            EXPECT_EQ(many.Status, one.Status) << jobs;
            EXPECT_EQ(many.Err, one.Err) << jobs;
            // EXPECT_TRUE on the comparison, not EXPECT_EQ, keeps a failure from printing both
            // outputs in full.
            EXPECT_TRUE(many.Out == one.Out) << jobs << ": the output differs";
        }
    }
    // Only the tree is scanned, as paths holds nothing of the samples. The broken link and the
    // empty stream are in paths too, so a failed file must still get its record.
    const Outcome json = RunTagscope({"--json", "-j", "16", "-r", tree}, CLocale);
    std::vector<std::string> walked = JsonPaths(JsonParser::Parse(json.Out));
    EXPECT_EQ(walked, paths);
}

TEST(TagscopeScan, JsonLinesAreTheDocumentsRecordsOneALine) {
    TempDir dir;
    WriteCorpus(dir);
    const Outcome doc = RunTagscope({"--json", "-r", dir.file("tree")}, CLocale);
    const Outcome lines = RunTagscope({"--jsonl", "-r", dir.file("tree")}, CLocale);
    EXPECT_EQ(lines.Status, doc.Status);
    EXPECT_EQ(lines.Err, doc.Err);
    // The document is "[", one record a line with "," between, "]".
    std::vector<std::string> records = Lines(doc.Out);
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records.front(), "[");
    EXPECT_EQ(records.back(), "]");
    records = std::vector<std::string>(records.begin() + 1, records.end() - 1);
    // The last record has no comma after it, so the loop stops one short. Writing i + 1 < size
    // keeps the unsigned size from wrapping at zero.
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
        ASSERT_EQ(records[i].back(), ',');
        records[i].pop_back();
    }
    EXPECT_EQ(Lines(lines.Out), records);
    EXPECT_TRUE(lines.Out.ends_with("}\n"));
    for (const std::string& line : Lines(lines.Out))
        EXPECT_TRUE(JsonParser::Parse(line).Has("path")) << line;

    const Outcome both = RunTagscope({"--json", "--jsonl", dir.file("tree")}, CLocale);
    EXPECT_EQ(both.Status, 2);
}

TEST(TagscopeScan, NamesFromStandardInput) {
    TempDir dir;
    const std::string a = dir.write("a.bin", Zeros(200));
    const std::string spaced = dir.write("b c.bin", Zeros(200));
    const std::string newline = dir.write("new\nline.bin", Zeros(200));
    fs::create_directories(dir.path() / "folder");
    const std::string inner = dir.write("folder/in.bin", Zeros(200));
    const std::string folder = dir.file("folder");
    // Literals with a NUL inside carry the s suffix, since a plain one would end at the NUL. In a
    // newline-separated list the name with a newline falls apart into two names that do not exist.
    // Names read at "-" take its place among the arguments.
    const struct {
        std::vector<std::string> args;
        std::string input;
        std::vector<std::string> paths;  // in the JSON output, in order
        // 0 when each file was read, 1 when at least one failed; a failed name is still listed in
        // paths.
        int status;
        std::string err;
    } cases[] = {
        {{"-"}, a + "\n" + spaced + "\n\n", {a, spaced}, 0, ""},
        {{"-"}, a + "\n" + spaced, {a, spaced}, 0, ""},  // no final newline
        {{"-0", "-"}, newline + '\0' + a + '\0', {newline, a}, 0, ""},
        {{"--null", "-"},
         a + "\n" + spaced + '\0',
         {a + "\n" + spaced},
         1,
         "The file does not exist: " + a + "\\x0a" + spaced},
        {{a, "-", spaced}, newline + "\n", {a, dir.file("new"), "line.bin", spaced}, 1, ""},
        {{"-r", "-"}, folder + "\n" + a + "\n", {inner, a}, 0, ""},
        {{"-"}, folder + "\n", {folder}, 1, "Is a folder (use -r): " + folder + "\n"},
        // The system would take a name only up to its NUL: such a name is refused, alone.
        {{"-"},
         a + "\0.cda\n"s + spaced + "\n",
         {a + "\0.cda"s, spaced},
         1,
         "tagscope: The name holds a NUL byte: " + a + "\\x00.cda\n"},
        {{"-r", "-"},
         folder + "\0\n"s + a + "\n",
         {folder + "\0"s, a},
         1,
         "tagscope: The name holds a NUL byte: " + folder + "\\x00\n"},
        {{"-"}, "", {}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " / " + c.input);
        const std::string input = dir.write("input", Str(c.input));
        std::vector<std::string> args = {"--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = RunTagscope(args, CLocale, {}, 10, false, input);
        EXPECT_EQ(o.Status, c.status) << o.Err;
        EXPECT_EQ(JsonPaths(JsonParser::Parse(o.Out)), c.paths);
        // An empty err is found in any text, so those cases leave standard error open; the next
        // test asks for it to be empty.
        EXPECT_NE(o.Err.find(c.err), std::string::npos) << o.Err;
    }
}

TEST(TagscopeScan, ExtensionsLimitTheWalkAndTheNamesReadButNotTheFilesGiven) {
    TempDir dir;
    fs::create_directories(dir.path() / "tree" / "sub");
    fs::create_directories(dir.path() / "tree" / "sub.mpc");
    const auto put = [&](const std::string& Name) { return dir.write("tree/" + Name, Zeros(200)); };
    // Capitals do not matter, in the name or in the option, and an extension may have a dot
    // inside: tar.gz matches x.tar.gz.
    const std::string mpc = put("a.mpc"), mp3 = put("b.MP3"), tgz = put("x.tar.gz");
    const std::string text = put("d.txt");
    put("c.mp3.bak");
    put("mp3");
    const std::string inSub = put("sub/g.Mpc");
    put("sub/h.flac");
    const std::string inFolderMpc = put("sub.mpc/f.mp3");
    put("sub.mpc/e.bin");
    const std::string fifo = dir.file("tree/fifo.txt");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string gone = dir.file("tree/gone.txt");
    fs::create_symlink("nowhere", gone);
    const std::string link = dir.file("tree/link.mp3");
    // The link's own name decides, not its target's: link.mp3 is taken for mp3 though it leads to
    // d.txt.
    fs::create_symlink("d.txt", link);
    const std::string tree = dir.file("tree");
    const std::string folderMpc = dir.file("tree/sub.mpc");
    const std::string missing = dir.file("missing.mpc");

    // The filter works on names from a walk and from standard input, not on those in the argument
    // list. It comes before the other checks: a name with a NUL that ends in .txt is dropped under
    // mpc without a message, and so is a listed folder that does not match. A file reached twice
    // gets two records, as a.mpc does in the last case.
    const struct {
        std::vector<std::string> args;
        std::string input;               // standard input
        std::vector<std::string> paths;  // in the JSON output, in order
        int status;
        std::string err;  // a part of standard error; empty: it is empty
    } cases[] = {
        // The FIFO and the broken link are not listed: skipped, not failed.
        {{"--ext", "mpc,mp3", "-r", tree}, "", {mpc, mp3, link, inSub, inFolderMpc}, 0, ""},
        {{"--ext", ".MPC", "-r", tree}, "", {mpc, inSub}, 0, ""},
        {{"--ext=tar.gz", "-r", tree}, "", {tgz}, 0, ""},
        {{"--ext", "mp3", "--ext", "txt", "-r", tree},
         "",
         {mp3, text, fifo, gone, link, inFolderMpc},
         1,
         "The file does not exist: " + gone + "\n"},
        // A FILE named is read whatever its name; a folder named is walked.
        {{"--ext", "mpc", "-r", text, dir.file("tree/sub"), missing},
         "",
         {text, inSub, missing},
         1,
         "The file does not exist: " + missing + "\n"},
        {{"--ext", "mpc", folderMpc}, "", {folderMpc}, 1, "Is a folder (use -r): "},
        {{"--ext", "mpc", "-"},
         mpc + "\n" + text + "\n" + missing + "\n" + dir.file("missing.txt") + "\n",
         {mpc, missing},
         1,
         "The file does not exist: " + missing + "\n"},
        {{"--ext", "mp3", "-r", "-"},
         folderMpc + "\n" + dir.file("tree/mp3") + "\n" + mp3,
         {inFolderMpc, mp3},
         0,
         ""},
        {{"--ext", "mp3", "-"}, folderMpc + "\n" + tree + "\n", {}, 0, ""},
        {{"--ext", "mpc", "-"}, mpc + "\0.txt\n"s + mpc + "\n", {mpc}, 0, ""},
        {{"-0", "--ext", "mpc", "-"}, text + '\0' + mpc + '\0', {mpc}, 0, ""},
        {{"--ext", "MPC", "-j", "3", "-r", tree, "-"},
         inFolderMpc + "\n" + mpc + "\n",
         {mpc, inSub, mpc},
         0,
         ""},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown + "/ " + c.input);
        const std::string input = dir.write("input", Str(c.input));
        std::vector<std::string> args = {"--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = RunTagscope(args, CLocale, {}, 10, false, input);
        EXPECT_EQ(o.Status, c.status) << o.Err;
        EXPECT_EQ(JsonPaths(JsonParser::Parse(o.Out)), c.paths);
        if (c.err.empty()) {
            EXPECT_EQ(o.Err, "");
        } else {
            EXPECT_NE(o.Err.find(c.err), std::string::npos) << o.Err;
        }
    }
}

// A scan fed by a pipe that stays open: each record is out as soon as its file is read, and
// Ctrl-C ends the scan at once.
TEST(TagscopeScan, JsonLinesStreamAndCtrlCEndsTheScan) {
    TempDir dir;
    const std::string a = dir.write("a.bin", Zeros(200) + Id3v1("first"));
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(in[0]);
        // A process that holds the write end of its own input does not see that input end, so the
        // child must give up this copy.
        close(in[1]);
        close(out[0]);
        close(out[1]);
        execl(TAGSCOPE_CLI, TAGSCOPE_CLI, "--jsonl", "-j", "4", "-", static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves without running the test program's exit
        // handlers or flushing its copied buffers a second time.
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    const std::string name = a + "\n";
    // in[1] stays open until the end of the test, so the program cannot take the end of the list
    // as its cue to write.
    ASSERT_EQ(write(in[1], name.data(), name.size()), ssize_t(name.size()));
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // poll waits at most 100 ms, so the deadline is looked at even when nothing arrives. A record
    // can come in pieces, hence the loop until a newline.
    while (got.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, std::size_t(n));
    }
    EXPECT_EQ(JsonParser::Parse(got.substr(0, got.find('\n')))["id3v1"]["title"].Utf8(), "first")
        << "the first record before the list of names has ended: " << got;

    kill(pid, SIGINT);
    int status = 0;
    pid_t done = 0;
    // 100 rounds of 20 ms make the 2 s. WNOHANG returns 0 while the program runs, so a hung one
    // cannot hang the test.
    for (int i = 0; i < 100 && (done = waitpid(pid, &status, WNOHANG)) == 0; ++i) usleep(20000);
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "still running 2 s after Ctrl-C";
    } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    }
    close(in[1]);
    close(out[0]);
}

// A reader of the output that goes away ends the scan, as it ends any program that writes to a
// pipe: by SIGPIPE, with every job count.
TEST(TagscopeScan, AClosedPipeEndsTheScan) {
    TempDir dir;
    WriteCorpus(dir);
    for (const char* jobs : {"1", "8"}) {
        SCOPED_TRACE(jobs);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            // The child must not keep a read end: as long as one is open anywhere, writing to the
            // pipe does not raise SIGPIPE.
            close(out[0]);
            close(out[1]);
            // An ignored signal stays ignored across exec; writes would then fail with EPIPE and
            // the signal would not end the program.
            signal(SIGPIPE, SIG_DFL);
            dup2(open("/dev/null", O_WRONLY),
                 STDERR_FILENO);  // its messages about the failing files
            const std::string tree = dir.file("tree");
            execl(TAGSCOPE_CLI, TAGSCOPE_CLI, "--jsonl", "-j", jobs, "-r", tree.c_str(),
                  tree.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char buffer[100];
        // Waits for the first bytes, so the reader goes away in the middle of the output.
        EXPECT_GT(read(out[0], buffer, sizeof buffer), 0);
        close(out[0]);  // more than a pipe's 64 KiB is still to come
        int status = 0;
        pid_t done = 0;
        for (int i = 0; i < 500 && (done = waitpid(pid, &status, WNOHANG)) == 0; ++i) usleep(20000);
        if (done == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "still running 10 s after its reader went away";
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
        }
    }
}

namespace {

// The number behind Label in /proc/PID/status (kB for the memory sizes); -1 when it is not there.
long ProcStatus(pid_t Pid, const std::string& Label) {
    std::ifstream in("/proc/" + std::to_string(Pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(Label + ":")) return std::stol(line.substr(Label.size() + 1));
    return -1;
}

// The process's time on the processors so far, user and system, in clock ticks.
long CpuTicks(pid_t Pid) {
    std::ifstream in("/proc/" + std::to_string(Pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The second field is the program's name in parentheses and may itself hold blanks or a ')',
    // so the split starts after the last one, at field 3. Fields 14 and 15 are the user and system
    // time.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long user = 0, system = 0;
    for (int i = 3; fields >> field && i <= 15; ++i) {
        if (i == 14) user = std::stol(field);
        if (i == 15) system = std::stol(field);
    }
    return user + system;
}

}  // namespace

// What waits behind a file that is slow to read is bounded by its bytes, not by a count: with
// 64 jobs, 600 records of about 2 MB each finish while the first file is held, and the
// program's peak memory (as the system measured it) stays near the 64 MiB of records that may
// wait plus one record a job, far below what 8 waiting records a job would take.
TEST(TagscopeScan, RecordsWaitingBehindASlowFileAreBoundedByBytes) {
    if (TAGSCOPE_ASAN) GTEST_SKIP() << "the sanitizer's allocator holds freed memory: no peak holds";
    TempDir dir;
    fs::create_directories(dir.path() / "tree");
    const std::string slow = dir.write("tree/000-slow.bin", Zeros(200) + Id3v1("slow"));
    // Text frames of control characters, which JSON writes six bytes each.
    Bytes frames;
    for (int i = 0; i < 5; ++i)
        frames = frames +
                 build::Frame(3, "TXXX",
                              Bytes{0} + Str("d" + std::to_string(i)) + Bytes{0} + Bytes(60000, 1));
    // Lies outside the tree, so the walk meets it only through its hard links, which give 600
    // files for the disk space of one.
    const std::string big = dir.write("big.bin", build::ID3v2(3, 0, frames) + Zeros(100));
    constexpr int Files = 600;
    for (int i = 1; i <= Files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%03d.bin", i);
        fs::create_hard_link(big, dir.path() / "tree" / name);
    }
    const std::size_t record = RunTagscope({"--jsonl", big}).Out.size();
    ASSERT_GT(record, 1'500'000u);

    // Declared ahead of gate, so that they outlive the callback that refers to them. child is 0
    // until the parent has stored the pid, and the callback waits for that.
    std::atomic<pid_t> child{0};
    long peakKiB = -1;
    ReadGate gate(slow, [&](int read) {
        if (read != 1) return;
        while (child == 0) usleep(1000);
        // Held until the others are done: the program's time stops growing.
        long ticks = -2;
        // Five equal samples 100 ms apart count as idle, with a limit of 600 rounds or 60 s. ticks
        // starts at -2, a value CpuTicks does not return, so the first sample cannot count as
        // equal.
        for (int still = 0, i = 0; still < 5 && i < 600; ++i) {
            usleep(100'000);
            const long now = CpuTicks(child);
            still = now == ticks ? still + 1 : 0;
            ticks = now;
        }
        // Read before the callback returns, while the slow file still blocks the output. VmHWM is
        // the highest resident size so far, so an earlier peak is caught too.
        peakKiB = ProcStatus(child, "VmHWM");
    });
    if (!gate.Works()) GTEST_SKIP() << "fanotify permission events cannot be had here";
    const std::string tree = dir.file("tree");
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(TAGSCOPE_CLI, TAGSCOPE_CLI, "--jsonl", "-j", "64", "-r", tree.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    child = pid;
    int status = 0;
    pid_t done = 0;
    // These 120 s have to be longer than the 60 s for which the callback may hold the file.
    for (int i = 0; i < 1200 && (done = waitpid(pid, &status, WNOHANG)) == 0; ++i) usleep(100'000);
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "still running after 120 s";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Still -1 if the callback did not run or could not read the figure.
    ASSERT_GT(peakKiB, 0);
    const double peak = double(peakKiB) * 1024;
    // The limit allows three record sizes a job. With a record of 1.8 MB it is 67 + 346 = 413 MB,
    // against 922 MB for eight records a job.
    EXPECT_LT(peak, 64.0 * 1024 * 1024 + 64.0 * 3 * double(record))
        << "peak " << peak / 1e6 << " MB; 8 records a job would be "
        << 8.0 * 64 * double(record) / 1e6 << " MB";
}
