#pragma once
// Monkey's Audio streams (".ape", "MAC "): behind any ID3v2 tag or other junk, a header in one
// of two layouts (from version 3.98 a descriptor and a header, each of its stored length;
// before it one header, with the peak level and seek count behind it), then the seek table,
// the stored WAV header and the frames, then any APE tag and ID3v1 tag. Reads the header
// alone; never the seek table or the audio.
//
// A fact the header contradicts is std::nullopt ("unknown"); Warnings says why.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Export.h"

namespace tagscope {

class BinaryFile;
class File;

class TAGSCOPE_API MonkeysAudio {
public:
    MonkeysAudio() { Clear(); }
    MonkeysAudio(const MonkeysAudio&) = delete;
    MonkeysAudio& operator=(const MonkeysAudio&) = delete;

    void Clear();
    // False only when the file cannot be opened or read, with every result cleared. True
    // otherwise: Valid tells whether it holds a "MAC " header, Error why not.
    bool LoadFromFile(const std::string& FileName);
    // The same from a file already open, which stays open (see tagscope::File).
    bool LoadFromFile(File& File);

    bool Valid() const { return FValid; }
    const std::string& Error() const { return FError; }
    const std::vector<std::string>& Warnings() const { return FWarnings; }

    // The file version x 1000 (3990); 3980 and above have the descriptor.
    std::uint16_t Version() const { return FVersion; }
    // "3.99"; empty when not valid.
    std::string VersionText() const;
    bool HasDescriptor() const { return FValid && FVersion >= 3980; }
    // 1000 (fast) to 5000 (insane), as stored.
    std::uint16_t CompressionLevel() const { return FCompressionLevel; }
    // "fast", "normal", "high", "extra high", "insane"; unknown for another level.
    std::optional<std::string> CompressionName() const;
    std::uint16_t FormatFlags() const { return FFormatFlags; }
    // The old layout's flags (the new one keeps the bits unused).
    bool Has8Bit() const { return (FFormatFlags & 0x1) != 0; }
    bool HasCRC() const { return (FFormatFlags & 0x2) != 0; }
    bool HasPeakLevel() const { return (FFormatFlags & 0x4) != 0; }
    bool Has24Bit() const { return (FFormatFlags & 0x8) != 0; }
    bool HasSeekElements() const { return (FFormatFlags & 0x10) != 0; }
    // No WAV header stored: decoders make one.
    bool CreatesWavHeader() const { return (FFormatFlags & 0x20) != 0; }
    bool FloatingPoint() const { return (FFormatFlags & 0x1000) != 0; }

    std::optional<std::uint32_t> Channels() const { return FChannels; }
    std::optional<std::uint32_t> BitsPerSample() const { return FBitsPerSample; }
    std::optional<std::uint32_t> SampleRate() const { return FSampleRate; }
    // Stored in the new layout, else the decoder's rule by version and level.
    std::optional<std::uint32_t> BlocksPerFrame() const { return FBlocksPerFrame; }
    std::uint32_t FinalFrameBlocks() const { return FFinalFrameBlocks; }
    std::uint32_t TotalFrames() const { return FTotalFrames; }
    // Samples per channel: (total frames - 1) x blocks per frame + final frame blocks.
    std::optional<std::int64_t> Samples() const { return FSamples; }
    std::optional<double> Duration() const;
    // Bits a second of the frames alone (no header, seek table, WAV header or tags).
    std::optional<std::int64_t> BitRate() const;
    // "Monkey's Audio 3.99", from the version; empty when not valid.
    std::string Encoder() const;

    // The old layout's peak level (flag 0x4) and seek element count (flag 0x10).
    std::optional<std::uint32_t> PeakLevel() const { return FPeakLevel; }
    std::optional<std::uint32_t> SeekElements() const { return FSeekElements; }
    // The new layout's sizes: the descriptor's and header's lengths, and the parts behind them.
    std::optional<std::uint32_t> DescriptorBytes() const { return FDescriptorBytes; }
    std::optional<std::uint32_t> HeaderBytes() const { return FHeaderBytes; }
    std::optional<std::uint32_t> SeekTableBytes() const { return FSeekTableBytes; }
    std::uint32_t WavHeaderBytes() const { return FWavHeaderBytes; }
    std::optional<std::int64_t> FrameDataBytes() const { return FFrameDataBytes; }
    std::uint32_t TerminatingBytes() const { return FTerminatingBytes; }
    // The new layout's MD5, 32 hex digits.
    const std::optional<std::string>& MD5() const { return FMD5; }

    std::int64_t FileSize() const { return FFileSize; }
    // Where "MAC " stands: behind an ID3v2 tag or junk.
    std::int64_t StreamStart() const { return FStreamStart; }
    // Where the stream ends: before an APE tag and an ID3v1 tag.
    std::int64_t StreamEnd() const { return FStreamEnd; }
    // The frames' place; unknown where the header's sizes run past the stream.
    std::optional<std::int64_t> FramesStart() const { return FFramesStart; }
    std::optional<std::int64_t> FramesEnd() const { return FFramesEnd; }

private:
    bool Load(BinaryFile& File);
    bool LoadNew(BinaryFile& File);
    bool LoadOld(BinaryFile& File);
    void CheckCounts();
    void Warn(std::string Sentence) { FWarnings.push_back(std::move(Sentence)); }

    bool FValid = false;
    std::string FError;
    std::vector<std::string> FWarnings;
    std::uint16_t FVersion = 0;
    std::uint16_t FCompressionLevel = 0;
    std::uint16_t FFormatFlags = 0;
    std::optional<std::uint32_t> FChannels;
    std::optional<std::uint32_t> FBitsPerSample;
    std::optional<std::uint32_t> FSampleRate;
    std::optional<std::uint32_t> FBlocksPerFrame;
    std::uint32_t FFinalFrameBlocks = 0;
    std::uint32_t FTotalFrames = 0;
    std::optional<std::int64_t> FSamples;
    std::optional<std::uint32_t> FPeakLevel;
    std::optional<std::uint32_t> FSeekElements;
    std::optional<std::uint32_t> FDescriptorBytes;
    std::optional<std::uint32_t> FHeaderBytes;
    std::optional<std::uint32_t> FSeekTableBytes;
    std::uint32_t FWavHeaderBytes = 0;
    std::optional<std::int64_t> FFrameDataBytes;
    std::uint32_t FTerminatingBytes = 0;
    std::optional<std::string> FMD5;
    std::int64_t FFileSize = 0;
    std::int64_t FStreamStart = 0;
    std::int64_t FStreamEnd = 0;
    std::optional<std::int64_t> FFramesStart;
    std::optional<std::int64_t> FFramesEnd;
};

}  // namespace tagscope
