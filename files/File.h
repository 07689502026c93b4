#pragma once
// One open, read-only regular file, read by absolute positions: the type that several readers
// share for one load, so that all of them read the same file even when the path is renamed
// over meanwhile. Every failed operation throws FileError.
//
//     tagscope::File file("song.mpc");   // stat, open, fstat; FileError if it cannot be
//                                        // opened or is not a regular file
//     TMPEGplus stream;
//     stream.LoadFromFile(file);         // its three tag readers read the same open file
//
// The size is taken once, at opening: nothing past it is ever read, so a file that grows
// meanwhile is read as it was. The first and the last WindowSize bytes (a file of at most
// twice that size: all of it) are each read on demand by one pread and then served from
// memory; reads outside them go to the file.
//
// The same File reads any other source of bytes (File::Source): a buffer in memory
// (MemorySource), or the caller's own function (CallbackSource), say over a store reached by
// range requests. Such a source chooses its windows' sizes; every reader reads it as a file.
//
//     tagscope::File::MemorySource bytes(data, size);
//     tagscope::File file(bytes);        // the source outlives the File
//     TMPEGplus stream;
//     stream.LoadFromFile(file);
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "Export.h"

namespace tagscope {

// Why an operation failed, beside the message: the errno, and whether the path was missing, so
// that a caller tells a missing file, a folder and a file it may not read apart from the one
// look that opening takes.
class TAGSCOPE_API FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    FileError(const std::string& What, int Error, bool Missing = false)
        : std::runtime_error(What), FError(Error), FMissing(Missing) {}

    // The errno of the call that failed; 0 where none did (a negative position, a closed
    // file). A path that is no regular file gives EISDIR for a folder, EINVAL for anything
    // else (a FIFO, a device, a path replaced between the look and the open).
    int Error() const noexcept { return FError; }
    // The look at the path failed: it names nothing that can be reached (ENOENT, ENOTDIR, a
    // folder on the way that may not be searched, a path that holds a NUL byte, ...).
    bool Missing() const noexcept { return FMissing; }

private:
    int FError = 0;
    bool FMissing = false;
};

class TAGSCOPE_API File {
public:
    // Windows: the first and last few KiB are cached as above. Direct: every read goes to
    // the file and fetches what it asks for (a reader loaded by path on its own reads
    // exactly its bounded amounts).
    enum class Reads { Windows, Direct };
    static constexpr std::int64_t WindowSize = 4096;

    // Bytes that a File reads other than from a path. Errors are thrown as FileError, which
    // the readers turn into their documented answers as they do for a file that fails.
    class TAGSCOPE_API Source {
    public:
        virtual ~Source();
        // The number of bytes; asked once, when a File is made over the source.
        virtual std::int64_t Size() = 0;
        // Reads up to Count bytes at Position (0 <= Position < Size(), Count > 0) into Buffer
        // and returns how many: fewer than asked ends the bytes there, as a file that shrank.
        virtual std::int64_t Read(std::int64_t Position, void* Buffer, std::int64_t Count) = 0;
        // The windows a File keeps of its head and tail, each read by one call of Read (a
        // source of at most both sizes together: one window over all of it). A source whose
        // every call is costly (a request over the network) asks for larger ones.
        virtual std::int64_t HeadWindow() const { return WindowSize; }
        virtual std::int64_t TailWindow() const { return WindowSize; }
        // All the bytes in place, when the source holds them so (then no window is kept and
        // nothing copied into one); nullptr otherwise.
        virtual const unsigned char* Bytes() const { return nullptr; }
    };

    // Bytes in memory, not copied: they must stay as they are while a File reads them.
    class TAGSCOPE_API MemorySource : public Source {
    public:
        MemorySource(const void* Data, std::int64_t Count);
        std::int64_t Size() override { return FCount; }
        std::int64_t Read(std::int64_t Position, void* Buffer, std::int64_t Count) override;
        const unsigned char* Bytes() const override { return FData; }

    private:
        const unsigned char* FData;
        std::int64_t FCount;
    };

    // The caller's function reads (the arguments of Source::Read), over Count bytes, with
    // windows of the sizes given; what it throws goes to the reader as a FileError, whose
    // message it keeps when it is a std::exception.
    class TAGSCOPE_API CallbackSource : public Source {
    public:
        using Reader = std::function<std::int64_t(std::int64_t Position, void* Buffer,
                                                  std::int64_t Count)>;
        CallbackSource(std::int64_t Count, Reader ReadAt, std::int64_t HeadBytes = WindowSize,
                       std::int64_t TailBytes = WindowSize);
        std::int64_t Size() override { return FCount; }
        std::int64_t Read(std::int64_t Position, void* Buffer, std::int64_t Count) override;
        std::int64_t HeadWindow() const override { return FHead; }
        std::int64_t TailWindow() const override { return FTail; }

    private:
        std::int64_t FCount;
        Reader FRead;
        std::int64_t FHead;
        std::int64_t FTail;
    };

    // Opens an existing file for reading only; never creates one. The path's type is known
    // before the open: anything that is not a regular file (folder, FIFO, device, socket)
    // fails at once, without being opened or blocking. A path that holds a NUL byte fails as
    // a missing file does.
    explicit File(const std::string& FileName, Reads Mode = Reads::Windows);
    // Reads Bytes, which its caller keeps for as long as this object lives; its size is
    // asked for here (a FileError of the source's is thrown on).
    explicit File(Source& Bytes, Reads Mode = Reads::Windows);
    // What the caller knows of the path's type. Regular: a folder's listing gave it as a
    // regular file (d_type), so the look before the open is left out; the check after the open
    // refuses anything else all the same, and a failed open looks at the path as above, so
    // that every failure is told as it is without the hint.
    enum class Known { Nothing, Regular };
    File(const std::string& FileName, Reads Mode, Known Type);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Size of the file when it was opened.
    std::int64_t Size() const { return FSize; }
    // Reads up to Count bytes at Position and returns how many were read: fewer at Size(), or
    // where the file has shrunk since it was opened. A negative position or count throws.
    std::int64_t Read(std::int64_t Position, void* Buffer, std::int64_t Count);
    // The first position at or after Position that may hold stored data, never past Size():
    // the bytes before it are a hole of a sparse file and read as zeros. Asks the file system
    // (no read); Position itself when it cannot tell or Position is at or past the end.
    std::int64_t DataFrom(std::int64_t Position) const;
    // How many zero bytes follow Position, at most Limit and never past Size(). Holes cost
    // nothing; stored bytes are read in large blocks.
    std::int64_t ZeroRun(std::int64_t Position, std::int64_t Limit);
    // The bytes a window holds from Position on, its one read made first if need be: a
    // pointer to them, and their count in Count; nullptr when Position lies outside the
    // windows. Lets a reader of small fields take them without a copy between buffers.
    // The placed window's bytes are valid until it is placed elsewhere; the others' for as long
    // as the file is open.
    const unsigned char* Held(std::int64_t Position, std::int64_t& Count) {
        Count = 0;
        if (!IsOpen() || Position < 0) return nullptr;
        if (FInPlace) {
            Count = Position < FSize ? FSize - Position : 0;
            return Count > 0 ? FInPlace + Position : nullptr;
        }
        Window* w = WindowAt(Position);
        if (!w) return nullptr;
        if (w->Length < 0) Fill(*w);
        Count = w->Start + w->Length - Position;
        if (Count > 0) return w->Bytes + (Position - w->Start);
        Count = 0;
        return nullptr;
    }
    // Plans a third window of WindowSize bytes from Position on (shorter where the tail window
    // or the end comes first), read by one call when first needed, as the others: for a block
    // that several readers of one load look at. False, and nothing planned, where the File keeps
    // no windows (Reads::Direct, bytes in place) or Position lies in the head or tail window,
    // whose bytes are kept already. Placing it again moves it.
    bool PlaceWindow(std::int64_t Position);
    // Reads as Read does; where the bytes lie past the head window and hold whole each window
    // they meet that is not read yet (the tail one, a placed one), in one call whose bytes fill
    // those windows too: a reader of a run that the others look into later spares their reads.
    std::int64_t ReadFilling(std::int64_t Position, void* Buffer, std::int64_t Count);
    void Close();
    bool IsOpen() const { return FHandle >= 0 || FSource; }

private:
    struct Window {
        std::int64_t Start = 0;
        std::int64_t End = 0;      // planned: [Start, End)
        std::int64_t Length = -1;  // what its one read gave; -1 before it
        unsigned char* Bytes = nullptr;
    };
    Window* WindowAt(std::int64_t Position) {
        if (Position < FHead.End) return &FHead;
        if (Position >= FPlaced.Start && Position < FPlaced.End) return &FPlaced;
        if (Position >= FTail.Start && Position < FTail.End) return &FTail;
        return nullptr;
    }
    void Fill(Window& W);
    std::int64_t ReadOut(std::int64_t Position, unsigned char* Buffer, std::int64_t Count);

    int FHandle = -1;
    Source* FSource = nullptr;             // the caller's source, when not a path
    const unsigned char* FInPlace = nullptr;  // its bytes in memory, if it holds them so
    std::int64_t FSize = 0;
    Window FHead;
    Window FTail;
    Window FPlaced;  // empty until placed
    // The head window (up to twice WindowSize for a small file), or head and tail.
    std::array<unsigned char, 2 * WindowSize> FWindowBytes;
    std::array<unsigned char, WindowSize> FPlacedBytes;
    // A source's windows when larger than those.
    std::unique_ptr<unsigned char[]> FLargeWindows;
};

}  // namespace tagscope
