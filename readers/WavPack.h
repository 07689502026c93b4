#pragma once
// WavPack 4 and 5 streams (".wv"): a plain sequence of "wvpk" blocks, each with a 32-byte header
// and metadata sub-blocks, followed by any APE tag and ID3v1 tag. Reads the headers of the first
// frame's blocks and their small sub-blocks (channels, custom rate, DSD shift, settings); for a
// stream of unknown length the last block, found within a bounded read at the end. Never the
// audio, and never a correction file (".wvc") beside it.
//
// A fact a stream does not store, or one its bytes contradict, is std::nullopt ("unknown"),
// never a made-up value; Warnings says why.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Export.h"

namespace tagscope {

class BinaryFile;
class File;

class TAGSCOPE_API WavPack {
public:
    WavPack() { Clear(); }
    WavPack(const WavPack&) = delete;
    WavPack& operator=(const WavPack&) = delete;

    void Clear();
    // False only when the file cannot be opened or read, with every result cleared. True
    // otherwise: Valid tells whether it holds a WavPack block, Error why not.
    bool LoadFromFile(const std::string& FileName);
    // The same from a file already open, which stays open (see tagscope::File).
    bool LoadFromFile(File& File);

    bool Valid() const { return FValid; }
    const std::string& Error() const { return FError; }
    // What is odd about the stream, a sentence each; the fact it concerns is unknown.
    const std::vector<std::string>& Warnings() const { return FWarnings; }

    // The first block's version field (0x402 to 0x410); 0 when no block was found.
    std::uint16_t Version() const { return FVersion; }
    // 5 for a stream with version 5's sub-blocks or flags (the new config block, block
    // checksums, DSD), else 4; 0 when no block was found.
    std::uint8_t StreamVersion() const { return FStreamVersion; }
    // The first audio block's flags, as stored.
    std::uint32_t Flags() const { return FFlags; }

    // DSD: the 1-bit rate (2822400 for DSD64).
    std::optional<std::uint32_t> SampleRate() const { return FSampleRate; }
    std::optional<std::uint32_t> Channels() const { return FChannels; }
    // The speaker mask of a CHANNEL_INFO sub-block; unknown without one.
    std::optional<std::uint32_t> ChannelMask() const { return FChannelMask; }
    // 1 to 4; 1 for DSD.
    std::uint8_t BytesPerSample() const { return FBytesPerSample; }
    // The stored depth: 8 x bytes less the shift; 32 for float, 1 for DSD.
    std::optional<std::uint32_t> BitsPerSample() const { return FBitsPerSample; }
    // Samples per channel (DSD: 1-bit samples, 8 a stored byte).
    std::optional<std::int64_t> Samples() const { return FSamples; }
    // The header said "unknown" and the last block gave the length.
    bool SamplesFromLastBlock() const { return FSamplesFromLastBlock; }
    std::optional<double> Duration() const;
    // Bits a second of the blocks alone (no tags).
    std::optional<std::int64_t> BitRate() const;

    bool Float() const { return (FFlags & 0x80) != 0; }
    // Lossy without the correction file, which would make it lossless.
    bool Hybrid() const { return (FFlags & 0x8) != 0; }
    bool DSD() const { return (FFlags & 0x80000000u) != 0; }
    bool Lossless() const { return !Hybrid(); }
    bool JointStereo() const { return (FFlags & 0x10) != 0; }
    bool FalseStereo() const { return (FFlags & 0x40000000u) != 0; }
    // Blocks in the first frame (more than one for more than two channels).
    std::uint32_t BlocksPerFrame() const { return FBlocksPerFrame; }
    // Samples per channel in the first audio block.
    std::uint32_t BlockSamples() const { return FBlockSamples; }

    // The encoder's settings from the config block: its flags (bits 8 to 31), unknown without
    // one; the -x level when stored.
    std::optional<std::uint32_t> ConfigFlags() const { return FConfigFlags; }
    std::optional<std::uint32_t> ExtraLevel() const { return FExtraLevel; }
    // "fast", "normal", "high", "very high", from the config flags.
    std::optional<std::string> Mode() const;
    // The encoder wrote a correction file (-c).
    std::optional<bool> CorrectionFileMade() const;
    // The MD5 of the raw audio, 32 hex digits, when stored (-m).
    const std::optional<std::string>& MD5() const { return FMD5; }

    std::int64_t FileSize() const { return FFileSize; }
    // The first block's start.
    std::int64_t StreamStart() const { return FStreamStart; }
    // Where the blocks end: before an APE tag and an ID3v1 tag.
    std::int64_t StreamEnd() const { return FStreamEnd; }

private:
    bool Load(BinaryFile& File);
    void Warn(std::string Sentence) { FWarnings.push_back(std::move(Sentence)); }

    bool FValid = false;
    std::string FError;
    std::vector<std::string> FWarnings;
    std::uint16_t FVersion = 0;
    std::uint8_t FStreamVersion = 0;
    std::uint32_t FFlags = 0;
    std::optional<std::uint32_t> FSampleRate;
    std::optional<std::uint32_t> FChannels;
    std::optional<std::uint32_t> FChannelMask;
    std::uint8_t FBytesPerSample = 0;
    std::optional<std::uint32_t> FBitsPerSample;
    std::optional<std::int64_t> FSamples;
    bool FSamplesFromLastBlock = false;
    std::uint32_t FBlocksPerFrame = 0;
    std::uint32_t FBlockSamples = 0;
    std::optional<std::uint32_t> FConfigFlags;
    std::optional<std::uint32_t> FExtraLevel;
    std::optional<std::string> FMD5;
    std::int64_t FFileSize = 0;
    std::int64_t FStreamStart = 0;
    std::int64_t FStreamEnd = 0;
};

}  // namespace tagscope
