/*
 * Keeps a position over a tagscope::File and serves reads from the cheapest place that has the
 * bytes. Read tries its own buffer, then the file's windows, and only then goes to the file,
 * through Fill when reading ahead is allowed. Reads advance the position, while Held and ZeroRun
 * leave it alone. Once Close has run, they all throw.
 */
#include "files/BinaryFile.h"

#include <algorithm>
#include <cstring>

namespace tagscope {

// FOwned is declared before FFile, so it is already set when FFile takes its pointer.
BinaryFile::BinaryFile(const std::string& FileName)
    : FOwned(std::make_unique<tagscope::File>(FileName, tagscope::File::Reads::Direct)),
      FFile(FOwned.get()) {}

void BinaryFile::Close() {
    if (FOwned) FOwned->Close();
    // Set for a borrowed file too, which stays open itself, so that Open() throws here from now
    // on.
    FClosed = true;
    FBufferLength = 0;
}

void BinaryFile::Seek(std::int64_t Position) {
    if (Position < 0) throw FileError("Negative file position");
    FPosition = Position;
}

std::int64_t BinaryFile::Fill(std::int64_t Position, std::int64_t Count) {
    // Emptied first: if the read throws, no stale bytes pass for the new range.
    FBufferLength = 0;
    FBufferStart = Position;
    FBufferLength = FFile->Read(Position, FBuffer, std::min(Count, BufferCapacity));
    return FBufferLength;
}

std::int64_t BinaryFile::Read(void* Buffer, std::int64_t Count) {
    tagscope::File& file = Open();
    if (Count < 0) throw FileError("Negative read count");
    const std::int64_t size = file.Size();
    if (Count == 0 || FPosition >= size) return 0;
    auto* out = static_cast<unsigned char*>(Buffer);
    std::int64_t want = std::min(Count, size - FPosition);
    std::int64_t done = 0;

    // The part that the read-ahead window already holds.
    if (FBufferLength > 0 && FPosition >= FBufferStart &&
        FPosition < FBufferStart + FBufferLength) {
        const std::int64_t n = std::min(want, FBufferStart + FBufferLength - FPosition);
        std::memcpy(out, FBuffer + (FPosition - FBufferStart), std::size_t(n));
        done = n;
    }
    if (done < want) {
        const std::int64_t pos = FPosition + done;
        const std::int64_t rest = want - done;
        // What the file's windows hold is taken from them, not fetched into the buffer.
        std::int64_t held = 0;
        // Taken only when it covers the whole rest; a shorter run falls through to the reads
        // below.
        if (const unsigned char* bytes = file.Held(pos, held); bytes && held >= rest) {
            std::memcpy(out + done, bytes, std::size_t(rest));
            FPosition += want;
            return want;
        }
        // With a limit of 5100, a 4-byte read at 5000 fetches 100 bytes; with the default limit of
        // 0 this is not positive and the read goes direct.
        const std::int64_t ahead = std::min({BufferCapacity, FReadAheadEnd - pos, size - pos});
        if (rest < BufferCapacity && ahead > rest) {
            const std::int64_t got = Fill(pos, ahead);
            const std::int64_t n = std::min(rest, got);
            std::memcpy(out + done, FBuffer, std::size_t(n));
            done += n;
        } else {
            done += file.Read(pos, out + done, rest);
        }
    }
    FPosition += done;
    return done;
}

void BinaryFile::ReadExact(void* Buffer, std::int64_t Count) {
    // On a short read the position has already moved past the bytes that were read.
    if (Read(Buffer, Count) != Count) throw FileError("Unexpected end of the file");
}

const unsigned char* BinaryFile::Held(std::int64_t& Count) {
    tagscope::File& file = Open();
    Count = 0;
    if (FPosition >= file.Size()) return nullptr;
    if (FBufferLength > 0 && FPosition >= FBufferStart &&
        FPosition < FBufferStart + FBufferLength) {
        // These bytes last only until a later Read refills the buffer.
        Count = FBufferStart + FBufferLength - FPosition;
        return FBuffer + (FPosition - FBufferStart);
    }
    return file.Held(FPosition, Count);
}

std::int64_t BinaryFile::DataFrom(std::int64_t Position) const { return Open().DataFrom(Position); }

std::int64_t BinaryFile::ZeroRun(std::int64_t Limit) { return Open().ZeroRun(FPosition, Limit); }

}  // namespace tagscope
