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
#include <array>
#include <cstdint>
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

    // Opens an existing file for reading only; never creates one. The path's type is known
    // before the open: anything that is not a regular file (folder, FIFO, device, socket)
    // fails at once, without being opened or blocking. A path that holds a NUL byte fails as
    // a missing file does.
    explicit File(const std::string& FileName, Reads Mode = Reads::Windows);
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
    const unsigned char* Held(std::int64_t Position, std::int64_t& Count) {
        Count = 0;
        Window* w = FHandle < 0 || Position < 0 ? nullptr : WindowAt(Position);
        if (!w) return nullptr;
        if (w->Length < 0) Fill(*w);
        Count = w->Start + w->Length - Position;
        if (Count > 0) return w->Bytes + (Position - w->Start);
        Count = 0;
        return nullptr;
    }
    void Close();
    bool IsOpen() const { return FHandle >= 0; }

private:
    struct Window {
        std::int64_t Start = 0;
        std::int64_t End = 0;      // planned: [Start, End)
        std::int64_t Length = -1;  // what its one read gave; -1 before it
        unsigned char* Bytes = nullptr;
    };
    Window* WindowAt(std::int64_t Position) {
        if (Position < FHead.End) return &FHead;
        if (Position >= FTail.Start && Position < FTail.End) return &FTail;
        return nullptr;
    }
    void Fill(Window& W);

    int FHandle = -1;
    std::int64_t FSize = 0;
    Window FHead;
    Window FTail;
    // The head window (up to twice WindowSize for a small file), or head and tail.
    std::array<unsigned char, 2 * WindowSize> FWindowBytes;
};

}  // namespace tagscope
