#pragma once
// The contenders of the side-by-side run. Each loads one file and returns a checksum of what
// it found, so that nothing is optimised away and the contenders can be told apart when one
// reads nothing.
#include <cstdint>
#include <string>

class TMPEGplus;

namespace tagscope {
class MPEGAudio;
class TagTexts;
}  // namespace tagscope

namespace bench {

// This project: TMPEGplus::LoadFromFile with its three tag readers, then the results the
// viewer shows and the tag values.
std::uint64_t LoadTagscope(TMPEGplus& Reader, const std::string& Path);

// This project on a WavPack file, as the inspector reads one: tagscope::WavPack and the
// standard tag readers (tagscope::TagTexts) over one open file, then their values.
std::uint64_t LoadTagscopeWavPack(const std::string& Path);

// The least I/O any reader of such a file needs: open, fstat (for the size), one pread of
// the first OneOpenBlock bytes, one of the last OneOpenBlock bytes, close. The corpus keeps
// the ID3v2 tag with the stream header, and the APE and ID3v1 tags, inside these blocks.
inline constexpr std::int64_t OneOpenBlock = 4096;
std::uint64_t FloorOneOpen(const std::string& Path);

// The six open/close cycles of one load of this design, each as that step performs it at
// the least: open, fstat, one pread of what the step reads, close.
//   1 ID3v2 header    pread(10 bytes at 0)
//   2 ID3v2 frames    pread(the tag body, at most 4096 bytes, at 10)
//   3 stream header   pread(12 bytes at the ID3v2 size)
//   4 ID3v1 trailer   pread(128 bytes at size - 128)
//   5 APE footer      pread(160 bytes at size - 160): the "TAG" test and the footer in one
//   6 APE items       pread(the items, at most 4096 bytes, in front of the footer)
// Sizes are taken from the bytes read in steps 1 and 5, as a reader must.
inline constexpr std::int64_t SixOpenWalkLimit = 4096;
std::uint64_t FloorSixOpens(const std::string& Path);

// What a load's time is made of: the one-open floor with the type check (a stat of the path
// before the open) that a load makes; and the open file alone (tagscope::File: the type
// check, open, fstat, its two windows read, close), without the readers.
std::uint64_t FloorOneOpenTypeChecked(const std::string& Path);
std::uint64_t OpenFileAlone(const std::string& Path);

// The MP3 corpus. This project: one open file (tagscope::File), MPEGAudio and the standard
// view of its ID3v2, APE and ID3v1 tags (TagTexts) through it, then the stream facts and the
// tags' values, as the inspector reads an MP3.
std::uint64_t LoadTagscopeMp3(tagscope::MPEGAudio& Stream, tagscope::TagTexts& Tags,
                              const std::string& Path);
// The stream reader alone (MPEGAudio by path, through its own open file): what the format's
// reader costs without the tag readers.
std::uint64_t LoadTagscopeMp3Stream(tagscope::MPEGAudio& Stream, const std::string& Path);
// The least I/O a reader of such a file needs: open, fstat, one pread of OneOpenBlock bytes at
// each place the format makes a reader look: the head (the ID3v2 tag's size), the first frame
// behind the tag (its Xing header and LAME tag), the tail (ID3v1, APE), close.
std::uint64_t FloorMp3(const std::string& Path);
// The least a walk of the frame headers costs: open, fstat, one pread of OneOpenBlock bytes at
// the head (the ID3v2 tag's size) and at the tail, then one pread of a frame's four header
// bytes at each frame, within the reader's bounds (MPEGAudio::WalkBytesLimit and
// WalkFramesLimit), close.
std::uint64_t FloorMp3Walk(const std::string& Path);

#ifdef TAGSCOPE_HAVE_TAGLIB
// TagLib: TagLib::MPEG::File with its audio properties (average accuracy), then the ID3v2
// and ID3v1 tags' values.
std::uint64_t LoadTagLibMp3(const std::string& Path);
// TagLib finds the stream, its length and the ID3v2 title as written.
bool CheckTagLibMp3(const std::string& Path, const std::string& Title, int LengthMs);
// TagLib's length of the file in ms (average accuracy); -1 when it reads no stream.
int TagLibMp3LengthMs(const std::string& Path);

// TagLib: TagLib::MPC::File with its audio properties (average accuracy), then the ID3v1
// and APE tags' values.
std::uint64_t LoadTagLib(const std::string& Path);
// TagLib finds the stream and the APE and ID3v1 tags' title and track as written.
bool CheckTagLib(const std::string& Path, const std::string& Title, int Track);
// TagLib::WavPack::File with its audio properties (average accuracy), the APE and ID3v1 tags.
std::uint64_t LoadTagLibWavPack(const std::string& Path);
bool CheckTagLibWavPack(const std::string& Path, const std::string& Title, int Track);
#endif

}  // namespace bench
