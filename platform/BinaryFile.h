#pragma once
// Read-only access to an existing regular file, by absolute byte positions.
// Every failed operation throws FileError; the reader that opened the file catches it.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tagscope {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BinaryFile {
public:
    // Opens an existing file for reading only; never creates one. Anything that is not a
    // regular file (folder, FIFO, device, socket) fails at once and is never opened: the
    // path's type is tested first, and the descriptor must then be that same regular file.
    explicit BinaryFile(const std::string& FileName);
    ~BinaryFile();
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    // Absolute position; past the end is allowed, negative throws.
    void Seek(std::int64_t Position);
    // Reads up to Count bytes at the current position and returns how many were read
    // (fewer at the end of the file; never past the size taken at opening, so a file that
    // grows meanwhile is read as it was).
    std::int64_t Read(void* Buffer, std::int64_t Count);
    // Reads exactly Count bytes or throws.
    void ReadExact(void* Buffer, std::int64_t Count);
    std::int64_t Position() const { return FPosition; }
    // Size of the file when it was opened.
    std::int64_t Size() const { return FSize; }
    bool Eof() const { return FPosition >= FSize; }
    // Lets reads fetch ahead, in one system call, up to this position (never past the size
    // taken at opening), so a walk over many small fields inside a tag costs few calls.
    // Default 0: a read fetches exactly what it asks for.
    void LimitReadAhead(std::int64_t End) { FReadAheadEnd = End; }
    // The first position at or after Position that may hold stored data, never past Size():
    // the bytes before it are a hole of a sparse file and read as zeros. Asks the file system
    // (no read); Position itself when it cannot tell or Position is at or past the end.
    std::int64_t DataFrom(std::int64_t Position) const;
    // How many zero bytes follow the current position, at most Limit and never past Size().
    // Holes cost nothing; stored bytes are read in large blocks. The position does not move.
    std::int64_t ZeroRun(std::int64_t Limit);
    void Close();
    bool IsOpen() const { return FHandle >= 0; }

private:
    std::int64_t Fill(std::int64_t Position, std::int64_t Count);

    int FHandle = -1;
    std::int64_t FSize = 0;
    std::int64_t FPosition = 0;
    std::int64_t FReadAheadEnd = 0;
    // A small read-ahead window [FBufferStart, FBufferStart + FBufferLength).
    static constexpr std::int64_t BufferCapacity = 4096;
    std::int64_t FBufferStart = 0;
    std::int64_t FBufferLength = 0;
    unsigned char FBuffer[BufferCapacity];
};

}  // namespace tagscope
