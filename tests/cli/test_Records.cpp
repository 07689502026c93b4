// The inspector runs its readers over one open file: one look and one open per inspected file,
// and a file renamed over the path between two of its reads does not mix into the record.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "record/Output.h"
#include "record/Report.h"
#include "faults/ReadGate.h"
#include "testkit/Builders.h"
#include "support/OwnWindir.h"
#include "support/Opens.h"
#include "support/TempFile.h"

namespace {

using tagscope::Inspect;
using tagscope::JsonRecord;

// Another tagged stream whose tags and header differ from TaggedStream's in every reader.
Bytes OtherStream() {
    return build::ID3v2(3, 0, build::Frame(3, "TIT2", Bytes{0} + Str("Other"))) +
           build::MpcOld(5, 2000, 160, true) + Zeros(900) + build::ApeItem("Title", "Other") +
           build::ApeFooter("APETAGEX", 2000, 32 + 9 + 6 + 5, 1, 0) +
           build::SampleID3v1("Other", 2, 2);
}

const struct {
    const char* name;
    Bytes (*first)();
    Bytes (*second)();
} Kinds[] = {
    {"stream.mpc", [] { return build::TaggedStream(); }, OtherStream},
    {"tags.mp3", [] { return build::TaggedStream(); }, OtherStream},
    {"track.cda", build::Track, [] { return build::CdaHeader(9, 0x1A2B3C4D, 100, 200); }},
};

class Inspecting : public WithOwnWindir {};

TEST_F(Inspecting, OneOpenPerFile) {
    for (const auto& kind : Kinds) {
        SCOPED_TRACE(kind.name);
        const std::string path = FDir.write(kind.name, kind.first());
        EXPECT_EQ(OpensOf(path, [&] { EXPECT_TRUE(Inspect(path, ".").Read); }), 1);
    }
}

// Run with TAGSCOPE_INSPECT_ONLY set, this program inspects that path and exits before any
// test: the process that CallsNaming traces.
class InspectOnly : public testing::Environment {
    void SetUp() override {
        if (const char* path = std::getenv("TAGSCOPE_INSPECT_ONLY")) {
            Inspect(path, ".", tagscope::TextView::None);
            std::_Exit(0);
        }
    }
};
[[maybe_unused]] testing::Environment* const inspectOnly =
    testing::AddGlobalTestEnvironment(new InspectOnly);

// The system calls that name Path while this program inspects it, as strace logs them, by
// what they do: "look" (stat and its kin), "open", or the call's own name. Empty when strace
// is missing or may not trace here.
std::map<std::string, int> CallsNaming(const std::string& Path, const TempDir& Dir) {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return {};
    const std::string log = Dir.file("calls.log");
    std::remove(log.c_str());
    const std::string command = "command -v strace >/dev/null && TAGSCOPE_INSPECT_ONLY='" + Path +
                                "' strace -f -qq -s 4096 -e trace=%file -o '" + log + "' '" +
                                std::string(self, std::size_t(length)) + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    std::map<std::string, int> calls;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        if (line.find('"' + Path + '"') == std::string::npos) continue;
        // "1234 newfstatat(AT_FDCWD, \"PATH\", ...) = 0"
        const std::size_t from = line.find(' ') + 1, to = line.find('(');
        const std::string name = line.substr(from, to - from);
        ++calls[name.find("stat") != std::string::npos   ? "look"
                : name.find("open") != std::string::npos ? "open"
                                                         : name];
    }
    return calls;
}

// The path is looked at once, by the open itself: a missing path and a folder are told from
// that one look, and a file is opened once.
TEST_F(Inspecting, LooksAtThePathOnce) {
    const std::string fifo = FDir.file("fifo.mpc");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string plain = FDir.write("plain.mp3", Str("no tags here"));
    const struct {
        std::string path;
        std::map<std::string, int> calls;
    } cases[] = {
        {FDir.write("stream.mpc", build::TaggedStream()), {{"look", 1}, {"open", 1}}},
        {plain, {{"look", 1}, {"open", 1}}},
        {FDir.write("empty.mpc", {}), {{"look", 1}, {"open", 1}}},
        {FDir.file("missing.mpc"), {{"look", 1}}},
        {plain + "/below.mpc", {{"look", 1}}},
        {FDir.path().string(), {{"look", 1}}},
        {fifo, {{"look", 1}}},
    };
    if (CallsNaming(plain, FDir).empty()) GTEST_SKIP() << "strace is not installed or cannot trace";
    for (const auto& c : cases) EXPECT_EQ(CallsNaming(c.path, FDir), c.calls) << c.path;
}

// What the one look found stays in the report: the message, and the errno behind it.
TEST_F(Inspecting, AFileThatCannotBeOpenedKeepsItsErrno) {
    const std::string fifo = FDir.file("fifo.mpc");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string plain = FDir.write("plain.mp3", Str("no tags here"));
    const std::string locked = FDir.write("locked.mpc", build::TaggedStream());
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    const struct {
        std::string path;
        std::string kind, error;
        int number;
    } cases[] = {
        {FDir.file("missing.mpc"), "musepack", "The file does not exist: ", ENOENT},
        {plain + "/below.cda", "cdatrack", "The file does not exist: ", ENOTDIR},
        {FDir.path().string(), "folder", "Is a folder (use -r): ", EISDIR},
        {fifo, "musepack", "Can not read header in the file: ", EINVAL},
        {"/dev/null", "tags", "Can not read tags in the file: ", EINVAL},
        {locked, "musepack", "Can not read header in the file: ", EACCES},
        {FDir.write("empty.mpc", {}), "musepack", "The file is empty: ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Root opens a file without read permission.
        if (c.number == EACCES && geteuid() == 0) continue;
        const tagscope::Report r = Inspect(c.path, ".");
        EXPECT_FALSE(r.Read);
        EXPECT_EQ(r.Kind, c.kind);
        EXPECT_EQ(r.Error, c.error + c.path);
        EXPECT_EQ(r.ErrorNumber, c.number);
    }
}

TEST_F(Inspecting, AFileRenamedOverBetweenReadsIsReadAsOneFile) {
    for (const auto& kind : Kinds) {
        const std::string name = kind.name;
        // The record names the path it was given: both are inspected under the same one.
        const std::string path = FDir.file(name);
        FDir.write(name, kind.second());
        const std::string other = JsonRecord(Inspect(path, "."));
        FDir.write(name, kind.first());
        const std::string expected = JsonRecord(Inspect(path, "."));
        ASSERT_NE(expected, other);
        for (int at = 1;; ++at) {
            SCOPED_TRACE(name + ", renamed over before read " + std::to_string(at));
            FDir.write(name, kind.first());
            const std::string saved = FDir.write(name + ".tmp", kind.second());
            bool renamed = false;
            ReadGate gate(path, [&](int read) {
                if (read == at) renamed = std::rename(saved.c_str(), path.c_str()) == 0;
            });
            if (!gate.Works()) GTEST_SKIP() << "fanotify permission events cannot be had here";
            const std::string record = JsonRecord(Inspect(path, "."));
            if (at > gate.Reads()) break;
            EXPECT_TRUE(renamed);
            EXPECT_EQ(record, expected);
        }
    }
}

}  // namespace

namespace {

// A report made for JSON only leaves out lines of the text output, and nothing else: each view
// gives the same record.
TEST_F(Inspecting, EveryViewGivesTheSameJson) {
    using tagscope::TextView;
    for (const auto& kind : Kinds) {
        SCOPED_TRACE(kind.name);
        const std::string path = FDir.write(kind.name, kind.first());
        for (const char* separator : {".", ","}) {
            const std::string json = JsonRecord(Inspect(path, separator, TextView::None));
            EXPECT_NE(json.find("\"read\":true"), std::string::npos) << json;
            for (const TextView view : {TextView::Standard, TextView::Exact, TextView::Both})
                EXPECT_EQ(JsonRecord(Inspect(path, separator, view)), json) << int(view);
        }
    }
}

}  // namespace
