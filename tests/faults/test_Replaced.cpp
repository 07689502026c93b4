// A file listed a moment ago may be gone, or be something else, when a reader opens it: every
// reader then answers False with nothing kept of an earlier file, and nothing blocks.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "faults/Readers.h"
#include "testkit/Builders.h"
#include "support/OwnWindir.h"
#include "support/TempFile.h"

namespace {

namespace fs = std::filesystem;

struct Replacement {
    const char* Name;
    // Turns the file at Path into something that cannot be read; false when this system
    // cannot make it (then the row is skipped).
    bool (*Apply)(const std::string& Path);
};

const Replacement Replacements[] = {
    {"vanished", [](const std::string& p) { return fs::remove(p); }},
    {"folder",
     [](const std::string& p) {
         fs::remove(p);
         return fs::create_directory(p);
     }},
    {"fifo",
     [](const std::string& p) {
         fs::remove(p);
         return mkfifo(p.c_str(), 0644) == 0;
     }},
    {"link to /dev/zero",
     [](const std::string& p) {
         fs::remove(p);
         fs::create_symlink("/dev/zero", p);
         return true;
     }},
    {"link to /dev/null",
     [](const std::string& p) {
         fs::remove(p);
         fs::create_symlink("/dev/null", p);
         return true;
     }},
    {"dangling link",
     [](const std::string& p) {
         fs::remove(p);
         fs::create_symlink(p + ".gone", p);
         return true;
     }},
    // A device node of its own (the same device as /dev/zero); only root may make one.
    {"character device",
     [](const std::string& p) {
         fs::remove(p);
         return mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0;
     }},
    {"socket",
     [](const std::string& p) {
         fs::remove(p);
         return mknod(p.c_str(), S_IFSOCK | 0644, 0) == 0;
     }},
};

// Runs Load with a deadline; a FIFO that would block gets a writer so the thread can end.
bool LoadWithin(ReaderUnderTest& r, const std::string& path, bool& timedOut) {
    auto loading = std::async(std::launch::async, [&] { return r.Load(path); });
    timedOut = loading.wait_for(std::chrono::seconds(5)) != std::future_status::ready;
    if (timedOut) {
        const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) close(writer);
    }
    return loading.get();
}

class Replaced : public WithOwnWindir {};

TEST_F(Replaced, EveryReaderAnswersFalseAndKeepsNothing) {
    for (const Replacement& change : Replacements) {
        for (ReaderUnderTest& r : AllReaders()) {
            SCOPED_TRACE(std::string(change.Name) + " / " + r.Name);
            TempDir dir;
            const std::string path = dir.write("listed.mpc", r.GoodFile);
            ASSERT_TRUE(r.Load(path));
            ASSERT_NE(r.State(), r.ClearedState);  // something to lose
            if (!change.Apply(path)) {
                std::printf("[ skipped  ] %s: cannot be made here\n", change.Name);
                break;
            }
            bool timedOut = false;
            EXPECT_FALSE(LoadWithin(r, path, timedOut));
            EXPECT_FALSE(timedOut) << "the load blocked";
            EXPECT_EQ(r.State(), r.ClearedState);
        }
    }
}

// Loads Path in a child process that runs as the unprivileged user "nobody" when this one is
// root (root reads any file whatever its mode). Exit code: 0 False and cleared, 1 True, 2 other.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the reader's name, then the file it loads.
int LoadAsUnprivileged(const std::string& reader, const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        for (ReaderUnderTest& r : AllReaders()) {
            if (r.Name != reader) continue;
            const bool loaded = r.Load(path);
            _exit(loaded ? 1 : r.State() == r.ClearedState ? 0 : 2);
        }
        _exit(4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST_F(Replaced, AFileThatLostItsReadPermissionGivesFalse) {
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    for (ReaderUnderTest& r : AllReaders()) {
        SCOPED_TRACE(r.Name);
        const std::string path = dir.write(r.Name + ".mpc", r.GoodFile);
        fs::permissions(path, fs::perms(0644));
        const int readable = LoadAsUnprivileged(r.Name, path);
        if (readable == 3) GTEST_SKIP() << "cannot become an unprivileged user here";
        EXPECT_EQ(readable, 1) << "readable: loads";
        fs::permissions(path, fs::perms::none);
        EXPECT_EQ(LoadAsUnprivileged(r.Name, path), 0) << "unreadable: False, nothing kept";
    }
}

}  // namespace
