#pragma once
// The Opus corpus and its contenders (tagscope_compare_opus): files as opusenc writes them with
// --picture: the OpusHead page, then the OpusTags packet over pages of 255 lacing values each
// (nine text fields, an R128 gain and a METADATA_BLOCK_PICTURE whose base64 spans the pages),
// then the audio, a hole but for its first page and the two pages that end the stream. A "big"
// file holds fifty times the audio and a 10 MiB picture (its base64 under the 16 MiB a comment
// packet is read to).
#include <cstdint>
#include <string>

namespace bench::opus {

inline constexpr std::int64_t AudioBytes = 1'000'000;
inline constexpr std::int64_t BigAudioBytes = 50'000'000;
inline constexpr std::int64_t PictureBytes = 100'000;
inline constexpr std::int64_t BigPictureBytes = 10LL * 1024 * 1024;

struct Layout {
    std::int64_t FileSize = 0;
    std::int64_t AudioAt = 0;  // the first audio page, behind the comment's pages
    std::int64_t CommentPages = 0;
    std::int64_t CommentBytes = 0;  // the OpusTags packet
    std::int64_t Samples = 0;       // at 48 kHz, the last granule less the pre-skip
    std::int64_t Audio = 0;
    std::int64_t Picture = 0;
};

// Writes the file (created or replaced); throws std::runtime_error on failure.
Layout WriteFile(const std::string& Path, int Index, bool Big);
Layout FileLayout(int Index, bool Big);
std::string FileName(const std::string& Folder, int Index);

// tagscope as the inspector reads such a file: one tagscope::File and the Ogg reader (the
// stream, its comment and its last granule); the facts and tag values it found.
std::uint64_t LoadTagscope(const std::string& Path);

// The least I/O any reader of such a file needs: open, fstat, a pread of 4 KiB at the head
// (OpusHead and the comment's text fields before the picture) and one of a page of the
// greatest size (65,307 bytes) at the end, the least that surely holds the last page's
// header; close.
inline constexpr std::int64_t Block = 4096;
inline constexpr std::int64_t PageLimit = 27 + 255 + 255 * 255;
std::uint64_t Floor(const std::string& Path);

#ifdef TAGSCOPE_HAVE_TAGLIB
// TagLib: TagLib::Ogg::Opus::File with its audio properties (average accuracy) and the tag's
// values.
std::uint64_t LoadTagLib(const std::string& Path);
bool CheckTagLib(const std::string& Path, const std::string& Title, int Track);
#endif

// Every contender reads files 0 and Count - 1 as written; prints mismatches to stderr.
int Check(const std::string& Folder, int Count, bool Big);

}  // namespace bench::opus
