#pragma once
// The M4A corpus and its contenders (tagscope_compare_m4a): files as ffmpeg writes them
// without +faststart, so that moov stands behind mdat: ftyp, free, mdat (the audio, a hole),
// then moov with one AAC track (an edit list, an stsz table of one size a packet, a hole) and
// udta/meta/ilst with nine text items and a cover last, whose bytes end the file (a hole). A
// "big" file holds ten times the audio (and its sample table) and a 50 MiB cover.
#include <cstdint>
#include <string>

namespace bench::m4a {

inline constexpr std::int64_t AudioBytes = 5'000'000;
inline constexpr std::int64_t BigAudioBytes = 50'000'000;
inline constexpr std::int64_t CoverBytes = 100'000;
inline constexpr std::int64_t BigCoverBytes = 50LL * 1024 * 1024;

struct Layout {
    std::int64_t FileSize = 0;
    std::int64_t MoovAt = 0;
    std::int64_t UdtaAt = 0;  // behind the sample tables
    std::int64_t Packets = 0;
    std::int64_t Samples = 0;  // the encoder's input: the stts total less the edit's priming
    std::int64_t Audio = 0;
    std::int64_t Cover = 0;
};

// Writes the file (created or replaced); throws std::runtime_error on failure.
Layout WriteFile(const std::string& Path, int Index, bool Big);
Layout FileLayout(int Index, bool Big);
std::string FileName(const std::string& Folder, int Index);

// tagscope as the inspector reads such a file: one tagscope::File, the MP4 reader (stream and
// iTunes tags in one walk), then the tag readers of the file's end (ID3v1, APE) on the same
// open; the facts and tag values it found.
std::uint64_t LoadTagscope(const std::string& Path);

// The least I/O any reader of such a file needs: open, fstat, then one pread of 4 KiB at each
// place the format makes it read: the head (ftyp and mdat's header, which says where moov
// stands), moov (mvhd, the track's header and its sample description, whose sizes say where
// udta stands), udta behind the sample tables (the items before the cover), and the tail (an
// ID3v1 or APE tag would stand there); close. Each place is found from what was read before.
inline constexpr std::int64_t Block = 4096;
std::uint64_t Floor(const std::string& Path);
// What a load's time is made of (run by hand): the floor after the type check that opening a
// tagscope::File by path makes (a stat of the path before the open).
std::uint64_t FloorTypeChecked(const std::string& Path);

#ifdef TAGSCOPE_HAVE_TAGLIB
// TagLib: TagLib::MP4::File with its audio properties (average accuracy) and the tag's values.
std::uint64_t LoadTagLib(const std::string& Path);
bool CheckTagLib(const std::string& Path, const std::string& Title, int Track);
#endif

// Every contender reads files 0 and Count - 1 as written; prints mismatches to stderr.
int Check(const std::string& Folder, int Count, bool Big);

}  // namespace bench::m4a
