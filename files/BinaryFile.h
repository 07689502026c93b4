#pragma once
// A read position over an open file (tagscope::File): seeks, reads and a small read-ahead of
// its own. It opens the file itself when given a path, or reads one that its caller opened.
// Every failed operation throws FileError; the reader that uses it catches it.
//
// The read path holds bytes in three places, each for its own kind of access; they meet here:
// - the file's windows (tagscope::File, Reads::Windows): the first and last WindowSize bytes,
//   read once each by the first read that needs them and kept for the whole load, since every
//   reader of a file looks at its head or its tail;
// - this cursor's read-ahead (LimitReadAhead, at most BufferCapacity bytes): a walk over many
//   small fields inside one tag (frames, items) fetches up to its bound in one call; a read
//   that a window holds is served from the window and never fills the read-ahead;
// - the tag stream of the standard ID3v2 reader (TagStream, readers/id3v2/): 8 KiB of its own
//   over the tag's stored bytes, filled through this cursor, from which frames are cut and
//   where unsynchronised bytes are decoded on the way.
// Held() hands out whatever the first two hold in place, so a reader of small fields copies
// nothing between buffers.
#include <cstdint>
#include <memory>
#include <string>

#include "files/File.h"

namespace tagscope {

class BinaryFile {
public:
    // Opens an existing file for reading only (see tagscope::File: a regular file only, never
    // opened when it is anything else), its reads going straight to the file, and closes it
    // when done.
    explicit BinaryFile(const std::string& FileName);
    // Reads File, which its caller opened and keeps open for as long as this object lives.
    explicit BinaryFile(tagscope::File& File) : FFile(&File) {}
    ~BinaryFile() = default;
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
    std::int64_t Size() const { return FFile->Size(); }
    bool Eof() const { return FPosition >= Size(); }
    // Lets reads fetch ahead, in one system call, up to this position (never past the size
    // taken at opening), so a walk over many small fields inside a tag costs few calls.
    // Default 0: a read fetches exactly what it asks for.
    void LimitReadAhead(std::int64_t End) { FReadAheadEnd = End; }
    // The bytes from the current position on that are in memory already (this object's
    // read-ahead or the file's windows), and their count in Count; nullptr when there are
    // none. The position does not move.
    const unsigned char* Held(std::int64_t& Count);
    // The same of the file's windows alone, whose bytes stay in place while the file is open
    // (a placed window's until it is placed elsewhere), whatever this object reads meanwhile.
    const unsigned char* WindowHeld(std::int64_t& Count) {
        Count = 0;
        return FPosition < Size() ? Open().Held(FPosition, Count) : nullptr;
    }
    // See tagscope::File::DataFrom.
    std::int64_t DataFrom(std::int64_t Position) const;
    // How many zero bytes follow the current position, at most Limit and never past Size().
    // Holes cost nothing; stored bytes are read in large blocks. The position does not move.
    std::int64_t ZeroRun(std::int64_t Limit);
    // Closes the file this object opened; a file of the caller's stays open, only no longer
    // read through this object.
    void Close();
    bool IsOpen() const { return !FClosed && FFile->IsOpen(); }

private:
    tagscope::File& Open() const {
        if (!IsOpen()) throw FileError("The file is not open");
        return *FFile;
    }
    std::int64_t Fill(std::int64_t Position, std::int64_t Count);

    std::unique_ptr<tagscope::File> FOwned;
    tagscope::File* FFile = nullptr;
    bool FClosed = false;
    std::int64_t FPosition = 0;
    std::int64_t FReadAheadEnd = 0;
    // A small read-ahead window [FBufferStart, FBufferStart + FBufferLength).
    static constexpr std::int64_t BufferCapacity = 4096;
    std::int64_t FBufferStart = 0;
    std::int64_t FBufferLength = 0;
    unsigned char FBuffer[BufferCapacity];
};

}  // namespace tagscope
