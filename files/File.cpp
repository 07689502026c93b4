#include "files/File.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Positions past 2 GiB go to pread and lseek unchanged.
static_assert(sizeof(off_t) == 8, "off_t must be 64 bits");

namespace tagscope {

namespace {

FileError SystemError(const char* What, int Error, bool Missing = false) {
    return {std::string(What) + ": " + std::strerror(Error), Error, Missing};
}

// A path that is not the regular file it was looked up as.
FileError NotRegular(mode_t Mode) {
    return {"Not a regular file", S_ISDIR(Mode) ? EISDIR : EINVAL};
}

// Reads Count bytes at Offset, stopping early only at the end of the file.
std::int64_t ReadAt(int Handle, unsigned char* Buffer, std::int64_t Count, std::int64_t Offset) {
    std::int64_t done = 0;
    while (done < Count) {
        const ssize_t n =
            ::pread(Handle, Buffer + done, std::size_t(Count - done), off_t(Offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw SystemError("Cannot read the file", errno);
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

// How many of the first Count bytes are zero, a word at a time.
std::int64_t LeadingZeros(const unsigned char* Bytes, std::int64_t Count) {
    std::int64_t i = 0;
    for (std::uint64_t word; i + 8 <= Count; i += 8) {
        std::memcpy(&word, Bytes + i, 8);
        if (word != 0) break;
    }
    while (i < Count && Bytes[i] == 0) ++i;
    return i;
}

// Plans the windows [0, Head) and [Size - Tail, Size), one over all of a source of at most
// both together, in Bytes (room for Head + Tail).
void PlanWindows(std::int64_t Size, std::int64_t Head, std::int64_t Tail, unsigned char* Bytes,
                 auto& HeadWindow, auto& TailWindow) {
    if (Size <= Head + Tail) {
        HeadWindow = {0, Size, -1, Bytes};
    } else {
        HeadWindow = {0, Head, -1, Bytes};
        TailWindow = {Size - Tail, Size, -1, Bytes + Head};
    }
}

}  // namespace

File::Source::~Source() = default;

File::MemorySource::MemorySource(const void* Data, std::int64_t Count)
    : FData(static_cast<const unsigned char*>(Data)), FCount(Data ? std::max<std::int64_t>(Count, 0) : 0) {}

std::int64_t File::MemorySource::Read(std::int64_t Position, void* Buffer, std::int64_t Count) {
    if (Position < 0 || Count < 0) throw FileError("Negative file position");
    if (Position >= FCount) return 0;
    const std::int64_t n = std::min(Count, FCount - Position);
    std::memcpy(Buffer, FData + Position, std::size_t(n));
    return n;
}

File::CallbackSource::CallbackSource(std::int64_t Count, Reader ReadAt, std::int64_t HeadBytes,
                                     std::int64_t TailBytes)
    : FCount(std::max<std::int64_t>(Count, 0)), FRead(std::move(ReadAt)),
      FHead(std::max<std::int64_t>(HeadBytes, 0)), FTail(std::max<std::int64_t>(TailBytes, 0)) {}

std::int64_t File::CallbackSource::Read(std::int64_t Position, void* Buffer, std::int64_t Count) {
    if (!FRead) throw FileError("No function reads the source");
    std::int64_t got = 0;
    try {
        got = FRead(Position, Buffer, Count);
    } catch (const FileError&) {
        throw;
    } catch (const std::exception& e) {
        throw FileError(e.what());
    } catch (...) {
        throw FileError("Cannot read the source");
    }
    // An answer out of bounds is the end of the bytes, or more than was asked for.
    if (got < 0) throw FileError("Cannot read the source");
    return std::min(got, Count);
}

File::File(Source& Bytes, Reads Mode) : FSource(&Bytes) {
    const std::int64_t size = Bytes.Size();
    if (size < 0) throw FileError("The source has no size");
    FSize = size;
    FInPlace = Bytes.Bytes();
    if (FInPlace || Mode == Reads::Direct) return;
    const std::int64_t head = std::max<std::int64_t>(Bytes.HeadWindow(), 0);
    const std::int64_t tail = std::max<std::int64_t>(Bytes.TailWindow(), 0);
    // The windows never hold more than the source does.
    const std::int64_t room = std::min(head + tail, FSize);
    unsigned char* bytes = FWindowBytes.data();
    if (room > std::int64_t(FWindowBytes.size())) {
        FLargeWindows = std::make_unique<unsigned char[]>(std::size_t(room));
        bytes = FLargeWindows.get();
    }
    PlanWindows(FSize, head, tail, bytes, FHead, FTail);
}

File::File(const std::string& FileName, Reads Mode) : File(FileName, Mode, Known::Nothing) {}

File::File(const std::string& FileName, Reads Mode, Known Type) {
    // The system takes a path up to its first NUL: a name that holds one names no file, even
    // where the part before it does ("/etc/passwd\0.mpc").
    if (FileName.find('\0') != std::string::npos)
        throw SystemError("Cannot open the file", ENOENT, true);
    // O_NONBLOCK and O_NOCTTY: should the path be swapped for a FIFO or a terminal before the
    // open, the open neither waits nor takes a controlling terminal, and the check below
    // refuses it before any byte is read.
    const auto open = [&] {
        int handle;
        do {
            handle = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        } while (handle < 0 && errno == EINTR);
        return handle;
    };
    // The type is known before anything is opened: opening a device can act on it (a serial
    // line's DTR, a watchdog), and opening a FIFO releases its writer. stat follows links as
    // the open does. A listing that gave the path as a regular file has looked already.
    int handle = Type == Known::Regular ? open() : -1;
    struct stat named {};
    const bool looked = handle < 0;
    if (looked) {
        int result;
        do {
            result = ::stat(FileName.c_str(), &named);
        } while (result != 0 && errno == EINTR);
        if (result != 0) throw SystemError("Cannot open the file", errno, true);
        if (!S_ISREG(named.st_mode)) throw NotRegular(named.st_mode);
        handle = open();
    }
    if (handle < 0) throw SystemError("Cannot open the file", errno);
    struct stat st;
    if (::fstat(handle, &st) != 0) {
        const int error = errno;
        ::close(handle);
        throw SystemError("Cannot examine the file", error);
    }
    if (!S_ISREG(st.st_mode) ||
        (looked && (st.st_dev != named.st_dev || st.st_ino != named.st_ino))) {
        ::close(handle);
        throw NotRegular(st.st_mode);
    }
    FHandle = handle;
    FSize = std::int64_t(st.st_size);
    // A small file is one window; a larger one has a window at each end.
    if (Mode == Reads::Windows)
        PlanWindows(FSize, WindowSize, WindowSize, FWindowBytes.data(), FHead, FTail);
}

File::~File() { Close(); }

bool File::PlaceWindow(std::int64_t Position) {
    if (!IsOpen() || FInPlace || FHead.End == 0 || Position < FHead.End || Position >= FSize)
        return false;
    // A tail window ends the placed one; one that holds Position already keeps its bytes.
    const bool tail = FTail.End > FTail.Start;
    if (tail && Position >= FTail.Start) return false;
    const std::int64_t end = std::min({Position + WindowSize, FSize, tail ? FTail.Start : FSize});
    FPlaced = {Position, end, -1, FPlacedBytes.data()};
    return true;
}

void File::Close() {
    if (FHandle >= 0) {
        ::close(FHandle);
        FHandle = -1;
    }
    FSource = nullptr;
    FInPlace = nullptr;
    FPlaced = {};
}

// Count bytes at Position from the file or the source, fewer only where it ends.
std::int64_t File::ReadOut(std::int64_t Position, unsigned char* Buffer, std::int64_t Count) {
    if (!FSource) return ReadAt(FHandle, Buffer, Count, Position);
    std::int64_t done = 0;
    while (done < Count) {
        const std::int64_t n = FSource->Read(Position + done, Buffer + done, Count - done);
        if (n <= 0) break;
        done += std::min(n, Count - done);
    }
    return done;
}

void File::Fill(Window& W) { W.Length = ReadOut(W.Start, W.Bytes, W.End - W.Start); }

std::int64_t File::Read(std::int64_t Position, void* Buffer, std::int64_t Count) {
    if (!IsOpen()) throw FileError("The file is not open");
    if (Position < 0) throw FileError("Negative file position");
    if (Count < 0) throw FileError("Negative read count");
    if (Count == 0 || Position >= FSize) return 0;
    auto* out = static_cast<unsigned char*>(Buffer);
    const std::int64_t want = std::min(Count, FSize - Position);
    if (FInPlace) {
        std::memcpy(out, FInPlace + Position, std::size_t(want));
        return want;
    }
    std::int64_t done = 0;
    while (done < want) {
        const std::int64_t at = Position + done;
        const std::int64_t rest = want - done;
        if (Window* w = WindowAt(at)) {
            if (w->Length < 0) Fill(*w);
            // A window read short where the file had shrunk: the file ends there.
            const std::int64_t held = w->Start + w->Length - at;
            if (held <= 0) break;
            const std::int64_t n = std::min(rest, held);
            std::memcpy(out + done, w->Bytes + (at - w->Start), std::size_t(n));
            done += n;
            if (w->Length < w->End - w->Start) break;
            continue;
        }
        // Outside the windows: up to the next one, which serves the rest.
        std::int64_t count = at < FTail.Start ? std::min(rest, FTail.Start - at) : rest;
        if (at < FPlaced.Start) count = std::min(count, FPlaced.Start - at);
        const std::int64_t got = ReadOut(at, out + done, count);
        done += got;
        if (got < count) break;
    }
    return done;
}

std::int64_t File::ReadFilling(std::int64_t Position, void* Buffer, std::int64_t Count) {
    if (!IsOpen() || FInPlace || Position < FHead.End || Position < 0 || Count <= 0 ||
        Position >= FSize)
        return Read(Position, Buffer, Count);
    const std::int64_t end = std::min(FSize, Position + Count);
    const auto meets = [&](const Window& W) {
        return W.End > W.Start && W.End > Position && W.Start < end;
    };
    const auto whole = [&](const Window& W) {
        return W.Length < 0 && W.Start >= Position && W.End <= end;
    };
    if ((meets(FPlaced) && !whole(FPlaced)) || (meets(FTail) && !whole(FTail)))
        return Read(Position, Buffer, Count);
    auto* out = static_cast<unsigned char*>(Buffer);
    const std::int64_t got = ReadOut(Position, out, end - Position);
    for (Window* w : {&FPlaced, &FTail}) {
        if (!meets(*w)) continue;
        // A read cut short where the file has shrunk: the window holds what it gave.
        const std::int64_t n =
            std::clamp<std::int64_t>(Position + got - w->Start, 0, w->End - w->Start);
        std::memcpy(w->Bytes, out + (w->Start - Position), std::size_t(n));
        w->Length = n;
    }
    return got;
}

std::int64_t File::DataFrom(std::int64_t Position) const {
    if (!IsOpen()) throw FileError("The file is not open");
    if (Position < 0) throw FileError("Negative file position");
    // A source other than a file tells no holes.
    if (Position >= FSize || FHandle < 0) return Position;
    const off_t data = ::lseek(FHandle, off_t(Position), SEEK_DATA);
    if (data >= 0) return std::max(Position, std::min(std::int64_t(data), FSize));
    // A file system without the test has data everywhere.
    if (errno != ENXIO) return Position;
    // No data from Position on: a hole up to the end, or the file has shrunk below Position
    // since it was opened (bytes that are gone read as nothing, not as zeros).
    const off_t end = ::lseek(FHandle, 0, SEEK_END);
    if (end < 0) return Position;
    return std::max(Position, std::min(std::int64_t(end), FSize));
}

std::int64_t File::ZeroRun(std::int64_t Position, std::int64_t Limit) {
    if (!IsOpen()) throw FileError("The file is not open");
    if (Position < 0) throw FileError("Negative file position");
    if (Limit <= 0 || Position >= FSize) return 0;
    const std::int64_t end = Limit >= FSize - Position ? FSize : Position + Limit;
    constexpr std::int64_t BlockSize = 65536;
    unsigned char block[BlockSize];
    std::int64_t at = Position;
    while (at < end) {
        at = std::min(end, DataFrom(at));
        if (at >= end) break;
        const std::int64_t want = std::min(BlockSize, end - at);
        const std::int64_t zeros = LeadingZeros(block, Read(at, block, want));
        at += zeros;
        // A byte that is not zero, or the end of what the file still holds.
        if (zeros < want) break;
    }
    return at - Position;
}

}  // namespace tagscope
