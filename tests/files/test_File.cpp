#include "files/File.h"
#include "support/Reads.h"
#include "support/Pattern.h"
#include "support/TempFile.h"
#include "testkit/TempDir.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using tagscope::File;
using tagscope::FileError;
constexpr std::int64_t W = File::WindowSize;

Bytes ReadBytes(File& F, std::int64_t Position, std::int64_t Count) {
    Bytes b(std::size_t(Count), 0);
    b.resize(std::size_t(F.Read(Position, b.data(), Count)));
    return b;
}

}  // namespace

// Whatever serves a read (a window, the file, or both for a read across a window's edge),
// it gives the file's bytes, and never past the size.
TEST(File, GivesTheFilesBytesWhereverAReadFalls) {
    const struct {
        std::int64_t position, count;
    } reads[] = {
        {0, 1},  {0, 10},      {W - 6, 12}, {W, 3},    {100, 3 * W}, {2 * W - 1, 2}, {5 * W, 10},
        {-W, 7}, {-W - 5, 10}, {-3, 3},     {-2, 100}, {0, 1 << 20}, {-1, 0},
    };
    for (const std::int64_t size :
         {std::int64_t(0), std::int64_t(100), W, 2 * W, 2 * W + 1, 10 * W + 7}) {
        const Bytes content = Pattern(std::size_t(size));
        TempFile file(content);
        for (const File::Reads mode : {File::Reads::Windows, File::Reads::Direct}) {
            File f(file, mode);
            ASSERT_EQ(f.Size(), size);
            for (const auto& [from, count] : reads) {
                // Negative positions count from the end here.
                const std::int64_t position =
                    from < 0 ? std::max<std::int64_t>(0, size + from) : from;
                const std::int64_t expected = std::clamp<std::int64_t>(size - position, 0, count);
                const Bytes got = ReadBytes(f, position, count);
                ASSERT_EQ(std::int64_t(got.size()), expected)
                    << size << " " << position << " " << count;
                EXPECT_TRUE(
                    std::equal(got.begin(), got.end(), content.begin() + std::min(position, size)))
                    << size << " " << position << " " << count;
            }
        }
    }
}

// Bytes changed on disk after a read show what that read fetched: each window once, when it
// is first needed; what lies between them each time it is read.
TEST(File, EachWindowIsReadOnceWhenFirstNeeded) {
    const std::int64_t size = 10 * W;
    const Bytes original = Pattern(std::size_t(size));
    const Bytes mark(8, 0xEE);
    TempFile file(original);
    File f(file);
    const Bytes first = ReadBytes(f, 0, 8);
    EXPECT_EQ(first, Bytes(original.begin(), original.begin() + 8));
    Overwrite(file, 100, mark);         // in the head window, already read
    Overwrite(file, size - 100, mark);  // in the tail window, not read yet
    Overwrite(file, 5 * W, mark);       // between them
    EXPECT_EQ(ReadBytes(f, 100, 8), Bytes(original.begin() + 100, original.begin() + 108));
    EXPECT_EQ(ReadBytes(f, size - 100, 8), mark) << "the tail window was read before it was needed";
    EXPECT_EQ(ReadBytes(f, 5 * W, 8), mark);
    Overwrite(file, size - 200, Bytes(8, 0x11));
    Overwrite(file, 5 * W, Bytes(8, 0x22));
    EXPECT_EQ(ReadBytes(f, size - 200, 8), Bytes(original.end() - 200, original.end() - 192));
    EXPECT_EQ(ReadBytes(f, 5 * W, 8), Bytes(8, 0x22));

    // Without windows every read goes to the file.
    File direct(file, File::Reads::Direct);
    ReadBytes(direct, 0, 8);
    Overwrite(file, 100, Bytes(8, 0x33));
    EXPECT_EQ(ReadBytes(direct, 100, 8), Bytes(8, 0x33));
}

TEST(File, ReadsInsideTheWindowsCostOneCallEach) {
    TempFile file(Pattern(std::size_t(100 * W)));
    File f(file);
    std::uint8_t b[512];
    const ReadCounts reads = ReadsOf([&] {
        for (int i = 0; i < 50; ++i) {
            f.Read(std::int64_t{i} * 7, b, 10 + i);
            f.Read(f.Size() - 128, b, 128);
            f.Read(f.Size() - W + i, b, 32);
        }
    });
    EXPECT_EQ(reads.Calls, 2);
}

// A placed window is one more window: read by one call when first needed and kept, its reads
// ending where the tail window or the file does. Where the bytes are kept already (the head or
// tail window, bytes in memory) or no windows are kept, nothing is placed.
TEST(File, APlacedWindowIsReadOnceWhenFirstNeeded) {
    const std::int64_t size = 10 * W;
    const Bytes original = Pattern(std::size_t(size));
    TempFile file(original);
    File f(file);
    ASSERT_TRUE(f.PlaceWindow(5 * W + 100));
    const ReadCounts reads = ReadsOf([&] {
        EXPECT_EQ(ReadBytes(f, 5 * W + 200, 8),
                  Bytes(original.begin() + 5 * W + 200, original.begin() + 5 * W + 208));
        Overwrite(file, 5 * W + 300, Bytes(8, 0xEE));
        EXPECT_EQ(ReadBytes(f, 5 * W + 300, 8),
                  Bytes(original.begin() + 5 * W + 300, original.begin() + 5 * W + 308));
        std::int64_t held = 0;
        EXPECT_EQ(f.Held(5 * W + 100, held), f.Held(5 * W + 100, held));
        EXPECT_EQ(held, W);
    });
    if (reads.Calls >= 0) EXPECT_EQ(reads.Calls, 1);
    // A read across the window's end takes the rest from the file.
    Overwrite(file, 6 * W + 100, Bytes(8, 0x11));
    const Bytes across = ReadBytes(f, 6 * W + 96, 12);
    EXPECT_EQ(Bytes(across.begin(), across.begin() + 4),
              Bytes(original.begin() + 6 * W + 96, original.begin() + 6 * W + 100));
    EXPECT_EQ(Bytes(across.begin() + 4, across.end()), Bytes(8, 0x11));
    // Placed again, it reads anew; before the tail window it ends there.
    ASSERT_TRUE(f.PlaceWindow(size - W - 10));
    std::int64_t held = 0;
    EXPECT_NE(f.Held(size - W - 10, held), nullptr);
    EXPECT_EQ(held, 10);
    EXPECT_EQ(ReadBytes(f, size - W - 4, 8), Bytes(original.end() - W - 4, original.end() - W + 4));

    EXPECT_FALSE(f.PlaceWindow(100));
    EXPECT_FALSE(f.PlaceWindow(size - 100));
    EXPECT_FALSE(f.PlaceWindow(size));
    File direct(file, File::Reads::Direct);
    EXPECT_FALSE(direct.PlaceWindow(5 * W));
    File::MemorySource memory(original.data(), size);
    File inMemory(memory);
    EXPECT_FALSE(inMemory.PlaceWindow(5 * W));
    File small(TempFile(Pattern(std::size_t(W + 10))).path());
    EXPECT_FALSE(small.PlaceWindow(W));
}

// The size is the one taken at opening: nothing a file gains later is read, and what it
// loses reads short, in a window and outside.
TEST(File, OneSizeTakenAtOpening) {
    {
        TempFile file(Pattern(100));
        File f(file);
        {
            std::ofstream grow(file.path(), std::ios::binary | std::ios::app);
            grow << std::string(100, 'x');
        }
        EXPECT_EQ(f.Size(), 100);
        EXPECT_EQ(ReadBytes(f, 0, 300).size(), 100u);
        EXPECT_EQ(ReadBytes(f, 150, 10).size(), 0u);
    }
    const std::int64_t size = 10 * W;
    const struct {
        std::int64_t shrinkTo, position, count, expected;
    } cases[] = {
        {40, 0, 100, 40},  // the head window reads short
        {40, 50, 10, 0},
        {W + 10, W - 10, 100, 20},            // across the head window's edge
        {5 * W, 5 * W - 4, 8, 4},             // between the windows
        {size - 50, size - 100, 100, 50},     // the tail window reads short
        {size - W - 10, size - 100, 100, 0},  // the tail window is gone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shrinkTo);
        TempFile file(Pattern(std::size_t(size)));
        File f(file);
        file.resize(c.shrinkTo);
        EXPECT_EQ(f.Size(), size);
        EXPECT_EQ(std::int64_t(ReadBytes(f, c.position, c.count).size()), c.expected);
    }
}

TEST(File, BadArgumentsAndAClosedFileThrow) {
    TempFile file(Pattern(100));
    File f(file);
    std::uint8_t b[4];
    EXPECT_THROW(f.Read(-1, b, 1), FileError);
    EXPECT_THROW(f.Read(0, b, -1), FileError);
    EXPECT_THROW(f.DataFrom(-1), FileError);
    EXPECT_EQ(f.Read(1000, b, 4), 0);
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_NO_THROW(f.Close());
    EXPECT_THROW(f.Read(0, b, 1), FileError);
    EXPECT_THROW(File(file.path() + ".missing"), FileError);
}

// A failed open says why in numbers too, from the one look it takes: the errno, and whether
// the path was missing (a folder and a FIFO are there, but no regular file). A path that a
// listing gave as a regular file (no look before the open) fails alike, whatever it has become.
TEST(File, AFailedOpenCarriesItsErrno) {
    TempDir dir;
    const std::string plain = dir.write("plain", Pattern(10));
    const std::string locked = dir.write("locked", Pattern(10));
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        int error;
        bool missing;
    } cases[] = {
        {dir.file("missing"), ENOENT, true},
        {plain + "/below", ENOTDIR, true},
        {plain + std::string("\0", 1), ENOENT, true},
        {"", ENOENT, true},
        {dir.path().string(), EISDIR, false},
        {fifo, EINVAL, false},
        {"/dev/null", EINVAL, false},
        {locked, EACCES, false},
    };
    for (const auto& c : cases) {
        // Root opens a file without read permission.
        if (c.error == EACCES && geteuid() == 0) continue;
        for (const File::Reads mode : {File::Reads::Windows, File::Reads::Direct})
            for (const File::Known known : {File::Known::Nothing, File::Known::Regular}) {
                try {
                    File f(c.path, mode, known);
                    ADD_FAILURE() << "opened " << c.path;
                } catch (const FileError& e) {
                    EXPECT_EQ(e.Error(), c.error) << c.path << " " << int(known);
                    EXPECT_EQ(e.Missing(), c.missing) << c.path << " " << int(known);
                }
            }
    }
    // Nothing the system said: a bad argument.
    File f(plain);
    std::uint8_t b[1];
    try {
        f.Read(-1, b, 1);
        ADD_FAILURE() << "read at -1";
    } catch (const FileError& e) {
        EXPECT_EQ(e.Error(), 0);
        EXPECT_FALSE(e.Missing());
    }
}

// A path is a C string to the system: one that holds a NUL byte names no file, though the
// part before the NUL may (a "/etc/passwd\0.mpc" must not read /etc/passwd).
TEST(File, APathHoldingANulByteIsAMissingFile) {
    TempFile file(Pattern(100));
    const std::string missing = [&] {
        try {
            File f(file.path() + ".missing");
        } catch (const FileError& e) {
            return std::string(e.what());
        }
        return std::string("opened");
    }();
    for (const std::string& path : {file.path() + std::string(1, '\0'),
                                    file.path() + std::string("\0.mpc", 5),
                                    std::string("\0", 1) + file.path()}) {
        for (const File::Reads mode : {File::Reads::Windows, File::Reads::Direct}) {
            try {
                File f(path, mode);
                ADD_FAILURE() << "opened " << path.size() << " bytes";
            } catch (const FileError& e) {
                EXPECT_EQ(std::string(e.what()), missing);
            }
        }
    }
}

namespace {

// A caller's source over Content that logs each call as (position, count).
struct LoggedSource {
    Bytes Content;
    std::vector<std::pair<std::int64_t, std::int64_t>> Calls;
    std::int64_t Most = 1 << 30;  // at most this many bytes a call: a source that reads short
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): head, then tail, as the source.
    File::CallbackSource Make(std::int64_t Head, std::int64_t Tail) {
        return {std::int64_t(Content.size()),
                [this](std::int64_t Position, void* Buffer, std::int64_t Count) {
                    Calls.emplace_back(Position, Count);
                    const std::int64_t n = std::min({Count, Most, std::int64_t(Content.size()) - Position});
                    std::copy_n(Content.begin() + Position, n, static_cast<std::uint8_t*>(Buffer));
                    return n;
                },
                Head, Tail};
    }
};

}  // namespace

// Every source gives the same bytes for the same reads as a file of them: memory, and a
// caller's function with windows of any size, also one that gives a few bytes a call.
TEST(FileSources, GiveTheBytesWhereverAReadFalls) {
    const struct {
        std::int64_t position, count;
    } reads[] = {{0, 1},       {0, 10},       {W - 6, 12}, {W, 3},         {100, 3 * W},
                 {5 * W, 10},  {-W - 5, 10},  {-3, 3},     {-2, 100},      {0, 1 << 20},
                 {70000, 900}, {-70000, 500}, {65530, 20}, {-65540, 20}, {-1, 0}};
    for (const std::int64_t size : {std::int64_t(0), std::int64_t(100), 2 * W + 1, 40 * W + 7}) {
        const Bytes content = Pattern(std::size_t(size));
        LoggedSource logged{content};
        File::MemorySource memory(content.data(), size);
        File::CallbackSource small = logged.Make(W, W), large = logged.Make(65536, 32768),
                             none = logged.Make(0, 0);
        LoggedSource trickle{content, {}, 7};
        File::CallbackSource trickling = trickle.Make(W, W);
        for (File::Source* source :
             std::initializer_list<File::Source*>{&memory, &small, &large, &none, &trickling}) {
            File f(*source);
            ASSERT_EQ(f.Size(), size);
            for (const auto& [from, count] : reads) {
                const std::int64_t position = from < 0 ? std::max<std::int64_t>(0, size + from) : from;
                const std::int64_t expected = std::clamp<std::int64_t>(size - position, 0, count);
                const Bytes got = ReadBytes(f, position, count);
                ASSERT_EQ(std::int64_t(got.size()), expected) << size << " " << position;
                EXPECT_TRUE(std::equal(got.begin(), got.end(), content.begin() + std::min(position, size)))
                    << size << " " << position << " " << count;
            }
            std::int64_t held = 0;
            EXPECT_EQ(f.Held(0, held) != nullptr, size > 0 && source != &none);
        }
    }
}

// A source's windows are its own sizes, each fetched by one call when first needed; reads in
// them cost nothing more, and a read elsewhere asks for exactly its bytes.
TEST(FileSources, EachWindowIsOneCallOfTheSourcesSize) {
    LoggedSource logged{Pattern(1000000)};
    File::CallbackSource source = logged.Make(65536, 16384);
    File f(source);
    EXPECT_TRUE(logged.Calls.empty());
    std::uint8_t b[4096];
    for (int i = 0; i < 20; ++i) {
        f.Read(std::int64_t{i} * 3000, b, 500);
        f.Read(f.Size() - 16384 + std::int64_t{i} * 700, b, 128);
    }
    f.Read(500000, b, 10);
    f.Read(500000, b, 10);
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected = {
        {0, 65536}, {1000000 - 16384, 16384}, {500000, 10}, {500000, 10}};
    EXPECT_EQ(logged.Calls, expected);
    // A small source is one window over all of it.
    LoggedSource small{Pattern(50000)};
    File::CallbackSource smallSource = small.Make(65536, 16384);
    File g(smallSource);
    g.Read(49000, b, 100);
    g.Read(0, b, 100);
    EXPECT_EQ(small.Calls, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 50000}}));
}

// What a source throws reaches the reader as a FileError with its message; a source that ends
// early reads short, as a file that shrank; a closed File over a source throws.
TEST(FileSources, ErrorsAndShortSources) {
    File::CallbackSource failing(100000, [](std::int64_t, void*, std::int64_t) -> std::int64_t {
        throw std::runtime_error("HTTP 500");
    });
    File f(failing);
    std::uint8_t b[64];
    try {
        f.Read(0, b, 10);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "HTTP 500");
    }
    File::CallbackSource negative(100000, [](std::int64_t, void*, std::int64_t) -> std::int64_t { return -1; });
    File g(negative);
    EXPECT_THROW(g.Read(0, b, 10), FileError);
    // Ends after 5000 bytes though it says 100000.
    LoggedSource cut{Pattern(5000)};
    File::CallbackSource shortSource(
        100000,
        [&](std::int64_t Position, void* Buffer, std::int64_t Count) -> std::int64_t {
            const std::int64_t n = std::clamp<std::int64_t>(5000 - Position, 0, Count);
            std::copy_n(cut.Content.begin() + std::min<std::int64_t>(Position, 5000), n,
                        static_cast<std::uint8_t*>(Buffer));
            return n;
        });
    File h(shortSource);
    EXPECT_EQ(h.Read(4990, b, 64), 10);
    EXPECT_EQ(h.Read(99000, b, 64), 0);
    EXPECT_EQ(h.Read(50000, b, 64), 0);
    h.Close();
    EXPECT_FALSE(h.IsOpen());
    EXPECT_THROW(h.Read(0, b, 1), FileError);
    std::int64_t held = 1;
    EXPECT_EQ(h.Held(0, held), nullptr);
    EXPECT_EQ(held, 0);
    File::MemorySource empty(nullptr, 10);
    EXPECT_EQ(File(empty).Size(), 0);
}
