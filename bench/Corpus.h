#pragma once
// Generated MPEGplus files for the benchmarks: an ID3v2.3 tag with the twelve frames the
// reader uses, an SV7 stream header, audio that is a hole (sparse: no disk cost), an APEv2
// tag with nine items and an ID3v1 trailer. A "big" file also carries a 50 MiB picture
// frame in its ID3v2 tag and a 50 MiB cover item in its APE tag, both holes as well. A
// WavPack file has, in place of the ID3v2 tag and the SV7 header, a WavPack stream: its first
// block's header and sub-blocks as wavpack writes them, the block's audio bits and the
// blocks behind it a hole.
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

inline constexpr std::int64_t AudioBytes = 5'000'000;
inline constexpr std::int64_t BigValueBytes = 50LL * 1024 * 1024;

struct CorpusKind {
    bool BigPicture = false;   // a 50 MiB APIC frame among the ID3v2 frames
    bool BigApeValue = false;  // a 50 MiB "Cover Art (Front)" item among the APE items
    bool WavPack = false;      // a WavPack stream, named .wv, and no ID3v2 tag
};

// What one generated file holds, for checks and for the read budget.
struct CorpusLayout {
    std::int64_t FileSize = 0;
    std::int64_t ID3v2Size = 0;  // header + frames + padding
    std::int64_t APESize = 0;    // items + footer (the header excluded, as the footer counts it)
    std::int64_t APEHeaderSize = 32;
    // The bytes a reader must read at least: the fixed parts (ID3v2 header, stream header,
    // APE footer, ID3v1 trailer), every frame and item header and key, and at most 250
    // bytes of each value.
    std::int64_t NeededBytes = 0;
    std::int64_t HeadBytes = 0;  // ID3v2 tag and the 56-byte stream header block
    std::int64_t TailBytes = 0;  // APE header, items, footer and the ID3v1 trailer
};

// Writes the file (created or replaced); throws std::runtime_error on failure.
CorpusLayout WriteCorpusFile(const std::string& Path, int Index, CorpusKind Kind = {});

// The layout that WriteCorpusFile gives, without writing.
CorpusLayout CorpusFileLayout(int Index, CorpusKind Kind = {});

// The hostile file of 168 stored bytes: 2 GiB + 32 bytes, a hole but for its last 32, an APE
// footer that claims 0x7FFFFFFF bytes of tag and as many items.
inline constexpr std::int64_t SparseApeFileSize = 2147483680;
void WriteSparseApeFile(const std::string& Path);

std::string CorpusFileName(const std::string& Folder, int Index, CorpusKind Kind = {});

// What a WavPack file's first block says: samples a channel, in all and in the block.
inline constexpr std::uint32_t WavPackSamples = 1234567;
inline constexpr std::uint32_t WavPackBlockSamples = 22050;

// Writes Count files track00000.mpc ... into Folder (which must exist).
void WriteCorpus(const std::string& Folder, int Count, CorpusKind Kind = {});

// ---- The MP3 corpus ----
// Tagged VBR files as lame and a tagger leave them: an ID3v2.3 tag of six text frames, a
// comment and a front cover (APIC, its picture a hole) and 256 bytes of padding; LAME's Xing
// frame (MPEG-1 Layer III, 44.1 kHz, joint stereo; VBR method 4, delay 576, padding 1,104)
// and a run of frames of several bit rates; audio that is a hole; a run of frames up to the
// end of the audio; an ID3v1 trailer. A "big" file's picture is 50 MiB, a small one's 64 KiB:
// both put the first frame past the head window, as real covers do.
inline constexpr std::int64_t Mp3AudioBytes = 5'000'000;
inline constexpr std::int64_t Mp3SmallPicture = std::int64_t(64) * 1024;

struct Mp3Layout {
    std::int64_t FileSize = 0;
    std::int64_t ID3v2Size = 0;  // header, frames and padding: where the first frame starts
    std::int64_t AudioSize = 0;  // the Xing frame and the audio frames
    std::int64_t Frames = 0;     // the Xing header's count
    std::int64_t Samples = 0;    // frames x 1152 - delay - padding
};

Mp3Layout Mp3FileLayout(int Index, bool BigPicture);
Mp3Layout WriteMp3File(const std::string& Path, int Index, bool BigPicture);
std::string Mp3FileName(const std::string& Folder, int Index);  // track00000.mp3 ...
void WriteMp3Corpus(const std::string& Folder, int Count, bool BigPicture);

// VBR streams without a Xing, VBRI or LAME header, which the reader counts by a walk of their
// frame headers: an ID3v2.3 tag of six text frames, a comment and 256 bytes of padding; MPEG-1
// Layer III frames at 44.1 kHz, joint stereo, of 128 to 256 kbit/s (192 on average; the first
// 128, the last 256, so that the bit rates at the start, the middle and the end never make it
// look constant), of which only the four header bytes are written, the rest a hole; an ID3v1
// trailer. A short file holds 3 minutes; a long one 60 minutes, 86 MB of audio, more than the
// walk's 64 MiB, so that its count is estimated from the frames walked.
inline constexpr int Mp3WalkShortSeconds = 180;
inline constexpr int Mp3WalkLongSeconds = 3600;

struct Mp3WalkLayout {
    std::int64_t FileSize = 0;
    std::int64_t ID3v2Size = 0;  // where the first frame starts
    std::int64_t AudioSize = 0;  // the frames
    std::int64_t Frames = 0;     // as written
    std::int64_t Samples = 0;    // frames x 1152, what a decoder outputs
};

Mp3WalkLayout Mp3WalkFileLayout(int Index, bool Long);
Mp3WalkLayout WriteMp3WalkFile(const std::string& Path, int Index, bool Long);
// Count files track00000.mp3 ... into Folder, as Mp3FileName names them.
void WriteMp3WalkCorpus(const std::string& Folder, int Count, bool Long);

}  // namespace bench
