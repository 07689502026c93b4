// The path is only a name for the readers: newlines, markup characters, bytes that are not
// UTF-8 and long paths reach the file system unchanged, and a path the system cannot open
// gives False like a missing file.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "faults/Readers.h"
#include "testkit/Builders.h"
#include "support/OwnWindir.h"
#include "support/TempFile.h"

namespace {

std::string Answer(ReaderUnderTest& r, const std::string& path) {
    const bool loaded = r.Load(path);
    return std::to_string(loaded) + " " + r.State();
}

class Names : public WithOwnWindir {};

TEST_F(Names, OddNamesLoadLikePlainOnes) {
    const std::string names[] = {"line\nbreak.mpc",
                                 "<b>x<b>.mpc",
                                 "a&amp;b \"'`$(x).mp+",
                                 "bad\xFF\xFE utf8\xC3.mpc",
                                 "\xE2\x80\xAErtl.mpc",
                                 " lead and trail .mpc",
                                 "-dash.mpc",
                                 "tab\there.cda",
                                 std::string(255 - 4, 'n') + ".mpc"};
    for (ReaderUnderTest& r : AllReaders()) {
        TempDir dir;
        const std::string plain = Answer(r, dir.write("plain.mpc", r.GoodFile));
        ASSERT_NE(plain, "0 " + r.ClearedState);
        for (const std::string& name : names) {
            SCOPED_TRACE(r.Name + " / " + checks::Quote(name));
            EXPECT_EQ(Answer(r, dir.write(name, r.GoodFile)), plain);
        }
    }
}

// Makes Depth folders of 200-character names below Root, one inside the other, with a file
// at the bottom, by relative steps (the full path may be longer than the system takes).
// Returns the full path; the destructor removes what was made.
class DeepPath {
public:
    DeepPath(const std::string& Root, int Depth, const Bytes& Content)
        : FRoot(Root), FDepth(Depth) {
        const std::string part(200, 'd');
        int at = open(Root.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
        FPath = Root;
        for (int i = 0; i < Depth; ++i) {
            mkdirat(at, part.c_str(), 0755);
            const int next = openat(at, part.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
            close(at);
            at = next;
            FPath += "/" + part;
        }
        const int fd = openat(at, "file.mpc", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (write(fd, Content.data(), Content.size()) != ssize_t(Content.size())) FPath.clear();
        close(fd);
        close(at);
        FPath += "/file.mpc";
    }
    ~DeepPath() {
        // Bottom up, each step relative to its parent.
        const std::string part(200, 'd');
        for (int depth = FDepth; depth >= 0; --depth) {
            int at = open(FRoot.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
            for (int i = 0; i < depth; ++i) {
                const int next = openat(at, part.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
                close(at);
                at = next;
            }
            if (depth == FDepth)
                unlinkat(at, "file.mpc", 0);
            else
                unlinkat(at, part.c_str(), AT_REMOVEDIR);
            close(at);
        }
    }
    const std::string& path() const { return FPath; }

private:
    std::string FRoot;
    int FDepth;
    std::string FPath;
};

TEST_F(Names, LongPathsLoadUpToTheSystemsLimitAndFailBeyondIt) {
    for (ReaderUnderTest& r : AllReaders()) {
        SCOPED_TRACE(r.Name);
        TempDir dir;
        const std::string plain = Answer(r, dir.write("plain.mpc", r.GoodFile));
        const int fits = int((PATH_MAX - 1 - dir.path().string().size() - 9) / 201);
        {
            DeepPath deep(dir.path().string(), fits, r.GoodFile);
            ASSERT_LT(deep.path().size(), std::size_t(PATH_MAX));
            EXPECT_EQ(Answer(r, deep.path()), plain);
        }
        {
            DeepPath deeper(dir.path().string(), fits + 1, r.GoodFile);
            ASSERT_GE(deeper.path().size(), std::size_t(PATH_MAX));
            EXPECT_EQ(Answer(r, deeper.path()), "0 " + r.ClearedState);
        }
        // One name longer than a folder entry can be.
        EXPECT_EQ(Answer(r, dir.file(std::string(256, 'n'))), "0 " + r.ClearedState);
        EXPECT_EQ(Answer(r, ""), "0 " + r.ClearedState);
        EXPECT_EQ(Answer(r, std::string(1 << 20, '/')), "0 " + r.ClearedState);
    }
}

// The system ends a path at its first NUL byte: a name that holds one is no file, whatever
// the part before it names.
TEST_F(Names, ANameHoldingANulByteIsAMissingFile) {
    for (ReaderUnderTest& r : AllReaders()) {
        SCOPED_TRACE(r.Name);
        TempDir dir;
        const std::string plain = dir.write("plain.mpc", r.GoodFile);
        ASSERT_NE(Answer(r, plain), "0 " + r.ClearedState);
        for (const std::string& name :
             {plain + std::string("\0.cda", 5), plain + std::string(1, '\0'),
              dir.path().string() + std::string("\0/plain.mpc", 11)}) {
            EXPECT_EQ(Answer(r, name), "0 " + r.ClearedState) << checks::Quote(name);
        }
    }
}

}  // namespace
