// tagscope against hostile arguments, outputs, locales and trees.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/Json.h"
#include "cli/Run.h"
#include "support/TempFile.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::vector<std::string> CLocale = {"LC_ALL=C"};

Bytes StreamV7(std::uint32_t Frames) {
    return Str("MP+") + Bytes{7} + LE32(Frames) + Bytes{0, 0, 0xA0, 0x40};
}

// Runs a shell command line; returns its exit status and what it wrote on its standard output.
std::pair<int, std::string> Shell(const std::string& Command) {
    std::string out;
    FILE* p = popen(Command.c_str(), "r");
    if (!p) return {-1, out};
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

bool ValidUtf8(const std::string& S) {
    for (std::size_t i = 0; i < S.size();) {
        const unsigned char b = S[i];
        const int n = b < 0x80         ? 1
                      : (b >> 5) == 6  ? 2
                      : (b >> 4) == 14 ? 3
                      : (b >> 3) == 30 ? 4
                                       : 0;
        if (!n || i + n > S.size()) return false;
        for (int k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(S[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// Removes a tree however deep, folder by folder through descriptors, as a path past PATH_MAX
// cannot be named whole.
void RemoveTree(int Parent, const char* Name) {
    const int fd = openat(Parent, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (fd >= 0) {
        for (const auto& entry : fs::directory_iterator("/proc/self/fd/" + std::to_string(fd))) {
            const std::string child = entry.path().filename().string();
            if (unlinkat(fd, child.c_str(), 0) != 0) RemoveTree(fd, child.c_str());
        }
        close(fd);
    }
    unlinkat(Parent, Name, AT_REMOVEDIR);
}

}  // namespace

// Arguments are shown through the same escapes as paths: getopt does not print them raw.
TEST(TagscopeHostile, MessagesAboutArgumentsAreEscaped) {
    const std::string osc52 = "\x1b]52;c;SGVsbG8=\x07";
    const struct {
        std::vector<std::string> args;
        std::string shown;  // a part of the message
    } cases[] = {
        {{"--" + osc52, "x.mpc"}, "'--\\x1b]52;c;SGVsbG8=\\x07'"},
        {{"--json=" + osc52, "x.mpc"}, "'--json=\\x1b]52;c;SGVsbG8=\\x07'"},
        {{"-\x1b", "x.mpc"}, "'-\\x1b'"},
        {{"-\x9b", "x.mpc"}, "'-\\x9b'"},
        {{"-j" + osc52, "x.mpc"}, "'\\x1b]52;c;SGVsbG8=\\x07'"},
        {{"--jobs=0", "x.mpc"}, "'0'"},
        {{"x.mpc", "--jobs"}, "'--jobs'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const Outcome o = RunTagscope(c.args, CLocale);
        EXPECT_EQ(o.Status, 2);
        EXPECT_EQ(o.Err.find_first_of("\x1b\x07\x9b"), std::string::npos) << o.Err;
        EXPECT_NE(o.Err.find(c.shown), std::string::npos) << o.Err;
        EXPECT_NE(o.Err.find("Try 'tagscope --help'"), std::string::npos);
    }
    // A missing file of such a name: its message is escaped too.
    const Outcome o = RunTagscope({"--", osc52}, CLocale);
    EXPECT_EQ(o.Status, 1);
    EXPECT_EQ(o.Err, "tagscope: The file does not exist: \\x1b]52;c;SGVsbG8=\\x07\n");
}

TEST(TagscopeHostile, HelpAndVersionFailWhenTheirOutputCannotBeWritten) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    for (const char* option : {"--help", "--version", "-h"}) {
        for (const char* redirect : {">/dev/full", ">&-"}) {
            SCOPED_TRACE(option + " "s + redirect);
            // Standard error goes to the pipe read here, standard output where it cannot be written.
            const auto [status, err] = Shell("'" TAGSCOPE_CLI "' "s + option + " 2>&1 " + redirect);
            EXPECT_EQ(status, 1);
            EXPECT_EQ(err, "tagscope: can not write the output\n");
        }
    }
}

// "٫", the decimal separator of ps_AF, is two bytes: it is written whole.
TEST(TagscopeHostile, AMultibyteDecimalSeparatorIsKeptWhole) {
    TempDir locales;
    const std::string built = locales.file("ps_AF.UTF-8");
    const auto [status, log] =
        Shell("localedef -i ps_AF -f UTF-8 '" + built + "' 2>&1 || echo failed");
    if (!fs::is_directory(built)) GTEST_SKIP() << "localedef could not build ps_AF.UTF-8: " << log;
    TempDir dir;
    const std::string stream = dir.write("s.mpc", StreamV7(10000));
    fs::resize_file(stream, 3000000);
    const std::vector<std::string> env = {"LOCPATH=" + locales.path().string(),
                                          "LC_ALL=ps_AF.UTF-8"};

    const Outcome text = RunTagscope({"--both", stream}, env);
    ASSERT_EQ(text.Status, 0) << text.Err;
    EXPECT_TRUE(ValidUtf8(text.Out));
    EXPECT_NE(text.Out.find("    Duration:        261\u066b224 sec.\n"), std::string::npos)
        << text.Out;
    EXPECT_NE(text.Out.find("    Duration:        261\u066b213583 s\n"), std::string::npos)
        << text.Out;

    const Outcome json = RunTagscope({"--jsonl", stream}, env);
    EXPECT_TRUE(ValidUtf8(json.Out));
    const Json record = JsonParser::Parse(json.Out);
    EXPECT_EQ(record["mpegplus"]["duration_text"].Utf8(), "261\u066b224 sec.");
    EXPECT_EQ(record["mpegplus"]["duration"].Number, 10000 * 1152 / 44100.0)
        << "numbers keep their own form";
}

// "read" is the tag reader's own result, whatever the stream is.
TEST(TagscopeHostile, EachTagReaderGivesItsOwnResult) {
    TempDir dir;
    const struct {
        std::string name;
        Bytes content;
        const char* id3v1;  // what the record says of the ID3v1 reader
        const char* ape;
        const char* text;  // the ID3v1 block of the text output
    } cases[] = {
        // A stream too short for either tag's trailer: both readers fail.
        {"short.mpc", StreamV7(10) + Zeros(40), "{\"read\":false}", "{\"read\":false}",
         "    Read:            No\n"},
        {"long.mpc", StreamV7(10) + Zeros(200), "{\"read\":true,\"exists\":false",
         "{\"read\":true,\"exists\":false", "    Exists:          No\n"},
        // No stream header: the tag readers run all the same and give their own result.
        {"zeros.mpc", Zeros(200), "{\"read\":true,\"exists\":false",
         "{\"read\":true,\"exists\":false", "    Exists:          No\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.name, c.content);
        const Outcome json = RunTagscope({"--jsonl", path}, CLocale);
        EXPECT_EQ(json.Status, 0) << json.Err;
        EXPECT_NE(json.Out.find("\"id3v1\":"s + c.id3v1), std::string::npos) << json.Out;
        EXPECT_NE(json.Out.find("\"ape\":"s + c.ape), std::string::npos) << json.Out;
        const Outcome text = RunTagscope({"--all", path}, CLocale);
        EXPECT_NE(text.Out.find("  ID3v1 tag\n"s + c.text), std::string::npos) << text.Out;
    }
}

// The walk keeps its own stack: a tree thousands of folders deep is read on a small stack,
// on one thread and on many.
TEST(TagscopeHostile, ADeepTreeIsWalkedOnASmallStack) {
    TempDir dir;
    std::string path = dir.file("deep");
    const int depth = 1800;
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << i;
        path += "/d";
    }
    path.resize(path.size() - 2);
    ASSERT_LT(path.size(), std::size_t(PATH_MAX));
    const std::string file = path + "/x.bin";
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("0123456789abcdef", f);
        std::fclose(f);
    }
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const auto [status, out] = Shell("ulimit -s 256 && '" TAGSCOPE_CLI "' --jsonl -j "s + jobs +
                                         " -r '" + dir.file("deep") + "'");
        EXPECT_EQ(status, 0);
        EXPECT_NE(out.find("{\"path\":\"" + file + "\""), std::string::npos) << out.substr(0, 200);
    }
    RemoveTree(AT_FDCWD, dir.file("deep").c_str());
}

// A folder whose path is longer than the system can open is a folder that cannot be read.
TEST(TagscopeHostile, AFolderPastTheLongestPathCannotBeRead) {
    TempDir dir;
    const std::string name(200, 'n');
    std::string path = dir.file("long");
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    std::string tooLong;
    for (int i = 0; i < 25; ++i) {
        path += "/" + name;
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0700), 0);
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(fd = next, 0);
        if (tooLong.empty() && path.size() >= PATH_MAX) tooLong = path;
    }
    close(fd);
    const Outcome o = RunTagscope({"--jsonl", "-r", dir.file("long")}, CLocale);
    EXPECT_EQ(o.Status, 1);
    EXPECT_EQ(o.Err, "tagscope: Can not read the folder: " + tooLong + "\n");
    EXPECT_NE(o.Out.find("\"kind\":\"folder\""), std::string::npos);
    RemoveTree(AT_FDCWD, dir.file("long").c_str());
}
