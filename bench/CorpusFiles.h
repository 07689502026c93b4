#pragma once
// What the generated corpora (bench/Corpus.h, M4A.h, Opus.h, FlacCorpus.h) share: names and
// values numbered by a file's index, sparse files written from their stored pieces, the tagscope
// contenders' frame, the floors' fold of what they read, the check of a corpus against what was
// written. Kept in the header: the Python tests' corpus writer builds these corpora without the
// benchmarks' libraries.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/File.h"

namespace bench {

// Format with one %d (or %05d) for Index.
inline std::string Numbered(const char* Format, int Index) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, Format, Index);
    return buffer;
}

// A floor's fold of N bytes it read, and a contender's of a text value: enough that the
// compiler cannot drop the read, too little to cost.
inline std::uint64_t Sum(const unsigned char* P, std::int64_t N) {
    return N > 0 ? std::uint64_t(N) * 31 + std::uint64_t(P[0]) * 7 + P[N - 1] : 0;
}
inline std::uint64_t Text(const std::string& V) {
    return V.size() * 131 + (V.empty() ? 0 : std::uint8_t(V.front()));
}

// tagscope as the inspector reads a file: one tagscope::File and a Reader over it, then
// Fold(Reader, File) of what it found (another reader may share the open file). 1 where the load
// failed, 2 where the file is not of the reader's format, 3 where something threw.
template <class Reader, class F>
std::uint64_t LoadWith(const std::string& Path, F Fold) {
    try {
        tagscope::File file(Path);
        Reader r;
        if (!r.LoadFromFile(file)) return 1;
        if (!r.Valid()) return 2;
        return Fold(r, file);
    } catch (const std::exception&) {
        return 3;
    }
}

// One stored piece of a sparse file and where it stands.
struct Piece {
    const std::vector<std::uint8_t>& Data;
    std::int64_t At;
};
using PutPiece = bool (*)(int Fd, const std::vector<std::uint8_t>& B, std::int64_t At);
inline bool WriteAt(int Fd, const std::vector<std::uint8_t>& B, std::int64_t At) {
    return ::pwrite(Fd, B.data(), B.size(), off_t(At)) == ssize_t(B.size());
}

// Creates or replaces Path as Size bytes, a hole but for Pieces, each written by Put; throws
// std::runtime_error on failure.
inline void WriteSparseFile(const std::string& Path, std::int64_t Size,
                            std::span<const Piece> Pieces, PutPiece Put = WriteAt) {
    const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + Path + ": " + std::strerror(errno));
    bool ok = ::ftruncate(fd, off_t(Size)) == 0;
    for (const Piece& p : Pieces) ok = ok && Put(fd, p.Data, p.At);
    ok = (::close(fd) == 0) && ok;
    if (!ok) throw std::runtime_error("cannot write " + Path);
}
inline void WriteSparseFile(const std::string& Path, std::int64_t Size,
                            std::initializer_list<Piece> Pieces, PutPiece Put = WriteAt) {
    WriteSparseFile(Path, Size, std::span<const Piece>(Pieces.begin(), Pieces.size()), Put);
}

// A corpus's check: Each(Index, Expect) for files 0 and Count - 1, where Expect(Path, What, Ok)
// prints each mismatch to stderr; then the tally on stdout. 1 where anything differed.
class Expectations {
public:
    void operator()(const std::string& Path, const char* What, bool Ok) {
        if (Ok) return;
        ++FMismatches;
        std::fprintf(stderr, "%s: %s differs from what was written\n", Path.c_str(), What);
    }
    int Mismatches() const { return FMismatches; }

private:
    int FMismatches = 0;
};
template <class F>
int CheckFirstAndLast(int Count, F Each) {
    Expectations expect;
    for (const int index : {0, Count - 1}) Each(index, expect);
    std::printf("checked=%d mismatches=%d\n", Count < 2 ? 1 : 2, expect.Mismatches());
    return expect.Mismatches() ? 1 : 0;
}

}  // namespace bench
