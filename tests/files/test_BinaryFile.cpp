#include "files/BinaryFile.h"
#include "support/Opens.h"
#include "support/Pattern.h"
#include "support/TempFile.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>

using tagscope::BinaryFile;
using tagscope::FileError;

namespace {

std::set<int> OpenDescriptors() {
    std::set<int> fds;
    for (auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        fds.insert(std::stoi(e.path().filename().string()));
    return fds;
}

}  // namespace

TEST(BinaryFile, ReadsByAbsolutePositions) {
    TempFile file(Pattern(1000));
    BinaryFile f(file);
    EXPECT_EQ(f.Size(), 1000);
    EXPECT_EQ(f.Position(), 0);
    std::uint8_t b[16] = {};
    f.Seek(500);
    f.ReadExact(b, 4);
    EXPECT_EQ(b[0], 500 % 251);
    EXPECT_EQ(b[3], 503 % 251);
    EXPECT_EQ(f.Position(), 504);
    EXPECT_FALSE(f.Eof());

    // At the end: a short read reports its count; ReadExact throws.
    f.Seek(995);
    EXPECT_EQ(f.Read(b, 16), 5);
    EXPECT_EQ(b[4], 999 % 251);
    EXPECT_TRUE(f.Eof());
    f.Seek(995);
    EXPECT_THROW(f.ReadExact(b, 16), FileError);

    // Past the end is a position like any other; nothing is read there.
    f.Seek(5000);
    EXPECT_EQ(f.Position(), 5000);
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.Read(b, 16), 0);
    EXPECT_THROW(f.ReadExact(b, 1), FileError);
    EXPECT_NO_THROW(f.ReadExact(b, 0));

    EXPECT_THROW(f.Seek(-1), FileError);
    EXPECT_THROW(f.Read(b, -1), FileError);

    f.Close();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_NO_THROW(f.Close());
    f.Seek(0);
    EXPECT_THROW(f.Read(b, 1), FileError);
}

TEST(BinaryFile, AnEmptyFileIsAtItsEnd) {
    TempFile file(Bytes{});
    BinaryFile f(file);
    std::uint8_t b[4];
    EXPECT_EQ(f.Size(), 0);
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.Read(b, 4), 0);
}

TEST(BinaryFile, OnlyRegularFilesOpenAndNothingBlocks) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("folder"));
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.write("target", Str("abc")), dir.file("link"));
    const int before = OpenFileCount();
    for (const std::string& path :
         {dir.file("missing"), dir.file("folder"), std::string("/dev/null"),
          std::string("/dev/zero"), std::string(""), fifo}) {
        auto opening = std::async(std::launch::async, [&] {
            try {
                BinaryFile f(path);
                return false;
            } catch (const FileError&) {
                return true;
            }
        });
        if (opening.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // free the thread
            if (writer >= 0) close(writer);
            FAIL() << path << " blocked";
        }
        EXPECT_TRUE(opening.get()) << path;
    }
    EXPECT_EQ(OpenFileCount(), before);
    BinaryFile link(dir.file("link"));
    EXPECT_EQ(link.Size(), 3);
}

TEST(BinaryFile, OpensReadOnlyAndClosesWhatItOpens) {
    TempFile file(Pattern(100));
    const auto before = OpenDescriptors();
    {
        BinaryFile f(file);
        // The listing holds a descriptor of its own; the new one is the one naming the file.
        int added = -1;
        for (int fd : OpenDescriptors()) {
            std::error_code ec;
            const auto target =
                std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
            if (!ec && target == std::filesystem::canonical(file.path())) added = fd;
        }
        ASSERT_GE(added, 0);
        std::ifstream info("/proc/self/fdinfo/" + std::to_string(added));
        std::string name, flags;
        while (info >> name >> flags && name != "flags:") {}
        const int value = std::stoi(flags, nullptr, 8);
        EXPECT_EQ(value & O_ACCMODE, O_RDONLY);
        EXPECT_EQ(value & O_CREAT, 0);
    }
    EXPECT_EQ(OpenDescriptors(), before);

    const auto stamp = std::filesystem::last_write_time(file.path());
    for (int i = 0; i < 2000; ++i) {
        BinaryFile f(file);
        std::uint8_t b[8];
        f.Read(b, 8);
    }
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(std::filesystem::last_write_time(file.path()), stamp);
}

TEST(BinaryFile, ReadsTheFileAsItWasWhenOpened) {
    TempFile file(Pattern(100));
    BinaryFile f(file);
    {
        std::ofstream grow(file.path(), std::ios::binary | std::ios::app);
        grow << std::string(100, 'x');
    }
    std::uint8_t b[300];
    EXPECT_EQ(f.Size(), 100);
    EXPECT_EQ(f.Read(b, 300), 100);
    EXPECT_TRUE(f.Eof());
    f.Seek(150);
    EXPECT_EQ(f.Read(b, 10), 0);

    // A file that shrinks meanwhile gives a short read.
    file.resize(40);
    f.Seek(0);
    EXPECT_EQ(f.Read(b, 100), 40);
    f.Seek(30);
    EXPECT_THROW(f.ReadExact(b, 20), FileError);
}

TEST(BinaryFile, ReadAheadServesSmallReadsUpToItsLimitOnly) {
    // Bytes changed on disk after a read show which bytes that read fetched ahead.
    const Bytes original = Pattern(20000);
    const Bytes mark(8, 0xEE);
    {
        TempFile file(original);
        BinaryFile f(file);
        std::uint8_t b[8];
        f.ReadExact(b, 8);
        Overwrite(file, 8, mark);
        f.ReadExact(b, 8);
        EXPECT_EQ(Bytes(b, b + 8), mark) << "without a limit nothing is read ahead";
    }
    {
        TempFile file(original);
        BinaryFile f(file);
        f.LimitReadAhead(100);
        std::uint8_t b[8];
        f.ReadExact(b, 8);
        Overwrite(file, 50, mark);
        Overwrite(file, 100, mark);
        f.Seek(50);
        f.ReadExact(b, 8);
        EXPECT_EQ(Bytes(b, b + 8), Bytes(original.begin() + 50, original.begin() + 58));
        f.Seek(100);
        f.ReadExact(b, 8);
        EXPECT_EQ(Bytes(b, b + 8), mark) << "read ahead past its limit";
    }
}

TEST(BinaryFile, ReadAheadGivesTheSameBytesAsPlainReads) {
    const Bytes content = Pattern(20000);
    TempFile file(content);
    const struct {
        std::int64_t position, count;
    } reads[] = {
        {0, 1},       {1, 10},       {4090, 12},  {4095, 2},  {100, 5000},
        {9000, 4096}, {12000, 4095}, {15990, 20}, {16000, 1}, {19990, 100},
        {20000, 4},   {3000, 3000},  {0, 20000},
    };
    for (const std::int64_t limit : {std::int64_t(0), std::int64_t(16000), std::int64_t(1) << 40}) {
        BinaryFile f(file);
        f.LimitReadAhead(limit);
        for (const auto& [position, count] : reads) {
            Bytes b(std::size_t(count), 0);
            f.Seek(position);
            const std::int64_t n = f.Read(b.data(), count);
            const std::int64_t expected = std::min<std::int64_t>(count, 20000 - position);
            ASSERT_EQ(n, expected) << limit << " " << position;
            EXPECT_TRUE(std::equal(b.begin(), b.begin() + n, content.begin() + position))
                << limit << " " << position << " " << count;
            EXPECT_EQ(f.Position(), position + n);
        }
    }
}

// A writer waiting on a FIFO is released by any reader that opens it, and dies of SIGPIPE when
// that reader closes before it writes. The FIFO must not be opened at all.
TEST(BinaryFile, AFifoIsNotOpenedSoItsWriterKeepsWaiting) {
    TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        alarm(20);                                    // never outlives a failed test by long
        const int fd = open(fifo.c_str(), O_WRONLY);  // blocks until a reader opens
        const bool wrote = fd >= 0 && write(fd, "x", 1) == 1;
        _exit(wrote ? 0 : 1);
    }
    // Only a writer already blocked in its open shows the fault.
    const auto blocked = [&] {
        std::ifstream call("/proc/" + std::to_string(writer) + "/syscall");
        long number = -1;
        return call >> number && (number == SYS_openat || number == SYS_open);
    };
    const auto start = std::chrono::steady_clock::now();
    while (!blocked() && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int attempt = 0; attempt < 3; ++attempt) EXPECT_THROW(BinaryFile f(fifo), FileError);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int status = 0;
    const pid_t gone = waitpid(writer, &status, WNOHANG);
    EXPECT_EQ(gone, 0) << "the writer was released";

    // Our own reader releases it (without waiting, should it have gone already); it writes
    // into the pipe and ends normally.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    if (gone == 0) {
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
    }
    close(reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                : "exit status");
}

// Opening a device can act on it; a device node of our own shows whether it was opened.
TEST(BinaryFile, ADeviceNodeIsNotOpened) {
    TempDir dir;
    const struct {
        const char* name;
        dev_t device;
    } nodes[] = {{"null", makedev(1, 3)}, {"zero", makedev(1, 5)}};
    for (const auto& [name, device] : nodes) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        if (mknod(path.c_str(), S_IFCHR | 0666, device) != 0)
            GTEST_SKIP() << "device nodes cannot be made here: " << std::strerror(errno);
        // The node must be usable here, or an open of it would fail anyway and prove nothing.
        const int probe = open(path.c_str(), O_RDONLY);
        if (probe < 0)
            GTEST_SKIP() << "device nodes cannot be opened here: " << std::strerror(errno);
        close(probe);

        std::filesystem::create_symlink(path, path + ".link");
        EXPECT_EQ(OpensOf(path,
                          [&] {
                              EXPECT_THROW(BinaryFile f(path), FileError);
                              EXPECT_THROW(BinaryFile f(path + ".link"), FileError);
                          }),
                  0);
    }
}

// 4 KiB of 'a', a hole up to 2 MiB, 4 KiB of 'b', stored zeros up to 2 MiB + 200 KiB, a hole
// up to 3 MiB: runs of zeros are measured exactly whether they are holes or stored, and a hole
// is only ever reported where the bytes are zeros.
TEST(BinaryFile, RunsOfZerosAndHoles) {
    constexpr std::int64_t MiB = 1 << 20;
    TempFile file(Bytes(4096, 'a'));
    file.resize(3 * MiB);
    Bytes stored(std::size_t(200) * 1024, 0);
    std::fill_n(stored.begin(), 4096, 'b');
    file.writeAt(2 * MiB, stored);
    BinaryFile f(file);
    const struct {
        std::int64_t at, limit, zeros;
    } runs[] = {
        {0, 3 * MiB, 0},
        {4096, 3 * MiB, 2 * MiB - 4096},
        {4096, 1000, 1000},
        {2 * MiB - 10, 3 * MiB, 10},
        {2 * MiB + 4096, 3 * MiB, MiB - 4096},  // stored zeros, then the hole
        {2 * MiB + 4096, 100'000, 100'000},
        {3 * MiB - 1, 3 * MiB, 1},
        {3 * MiB, 3 * MiB, 0},
        {5 * MiB, 3 * MiB, 0},
    };
    for (const auto& [at, limit, zeros] : runs) {
        f.Seek(at);
        EXPECT_EQ(f.ZeroRun(limit), zeros) << at << " " << limit;
        EXPECT_EQ(f.Position(), at);
    }
    for (const std::int64_t at : {std::int64_t(0), std::int64_t(4096), std::int64_t(100) * 1024 + 7,
                                  2 * MiB + 4096, 3 * MiB - 100}) {
        const std::int64_t data = f.DataFrom(at);
        EXPECT_GE(data, at);
        EXPECT_LE(data, 3 * MiB);
        f.Seek(at);
        EXPECT_GE(f.ZeroRun(3 * MiB), data - at) << "a hole reported over stored bytes at " << at;
    }
    EXPECT_EQ(f.DataFrom(0), 0);

    // Bytes that are gone since the file was opened are no zeros.
    file.resize(MiB);
    f.Seek(4096);
    EXPECT_EQ(f.ZeroRun(3 * MiB), MiB - 4096);
    EXPECT_LE(f.DataFrom(4096), MiB);
}
