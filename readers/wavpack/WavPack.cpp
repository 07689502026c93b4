#include "readers/WavPack.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "files/BinaryFile.h"
#include "readers/Bytes.h"
#include "readers/Guarded.h"
#include "readers/ReaderTable.h"
#include "readers/ape/TrailingTags.h"

namespace tagscope {

namespace {

constexpr std::int64_t HeaderSize = 32;
constexpr std::uint16_t LowestVersion = 0x402;
constexpr std::uint16_t HighestVersion = 0x410;
// The format's own bounds on a block.
constexpr std::int64_t BlockBytesLimit = 1 << 20;
constexpr std::int64_t BlockSamplesLimit = 131072;
// Data before the first block is allowed; the library looks this far for it.
constexpr std::int64_t FirstBlockSearch = 1 << 20;
constexpr std::int64_t SearchChunk = 1 << 16;
// Metadata-only blocks skipped before the first audio block, blocks of the first frame, and
// sub-blocks of a block looked at: far more than any encoder writes.
constexpr int MetadataBlockLimit = 16;
constexpr int FrameBlockLimit = 4096;
constexpr int SubBlockLimit = 512;

constexpr std::array<std::uint32_t, 15> RateTable{6000,  8000,  9600,  11025, 12000,
                                                  16000, 22050, 24000, 32000, 44100,
                                                  48000, 64000, 88200, 96000, 192000};
constexpr unsigned CustomRate = 15;

constexpr std::uint32_t MonoFlag = 0x4;
constexpr std::uint32_t InitialFlag = 0x800;
constexpr std::uint32_t FinalFlag = 0x1000;
constexpr std::uint32_t ChecksumFlag = 0x10000000;
constexpr std::uint32_t DSDFlag = 0x80000000u;

// Sub-block functions (the id's low 6 bits) whose contents tell a fact.
constexpr std::uint8_t ChannelInfo = 0x0D;
constexpr std::uint8_t DSDBlock = 0x0E;
constexpr std::uint8_t ConfigBlock = 0x25;
constexpr std::uint8_t MD5Checksum = 0x26;
constexpr std::uint8_t SampleRateBlock = 0x27;
constexpr std::uint8_t NewConfigBlock = 0x2A;
constexpr std::size_t SubBlockRead = 16;  // no content looked at is longer

constexpr std::uint32_t ConfigFast = 0x200;
constexpr std::uint32_t ConfigHigh = 0x800;
constexpr std::uint32_t ConfigVeryHigh = 0x1000;
constexpr std::uint32_t ConfigCreateWVC = 0x80000;
constexpr std::uint32_t ConfigExtraMode = 0x2000000;

struct Block {
    std::int64_t At = 0;
    std::uint32_t Size = 0;  // ckSize: the block's bytes less 8
    std::uint16_t Version = 0;
    std::int64_t Index = 0;
    std::optional<std::int64_t> Total;  // unknown when the low 32 bits are all ones
    std::uint32_t Samples = 0;
    std::uint32_t Flags = 0;

    std::int64_t End() const { return At + 8 + Size; }
};

// A header with the signature, a size that holds the header and a version decoders read.
bool ParseBlock(std::span<const std::uint8_t> H, std::int64_t At, Block& B) {
    if (H.size() < std::size_t(HeaderSize) || H[0] != 'w' || H[1] != 'v' || H[2] != 'p' ||
        H[3] != 'k')
        return false;
    B.At = At;
    B.Size = LE32(H, 4);
    B.Version = LE16(H, 8);
    const std::uint32_t total = LE32(H, 12);
    // Writers skip the all-ones low word, hence the correction term.
    if (total == 0xFFFFFFFFu)
        B.Total.reset();
    else
        B.Total = std::int64_t(total) + (std::int64_t(H[11]) << 32) - H[11];
    B.Index = std::int64_t(LE32(H, 16)) + (std::int64_t(H[10]) << 32);
    B.Samples = LE32(H, 20);
    B.Flags = LE32(H, 24);
    return B.Size >= HeaderSize - 8 && B.Version >= LowestVersion && B.Version <= HighestVersion;
}

// Bytes of the stream taken where the file holds them in memory (its first window holds the
// first blocks), read otherwise.
class StreamBytes {
public:
    explicit StreamBytes(BinaryFile& File) : FFile(File) {}

    // Up to Count (at most 32) bytes at At; fewer at the end of the file.
    std::span<const std::uint8_t> At(std::int64_t At, std::size_t Count) {
        if (FHeld && At >= FHeldAt && At - FHeldAt + std::int64_t(Count) <= FHeldCount)
            return {FHeld + (At - FHeldAt), Count};
        FFile.Seek(At);
        std::int64_t held = 0;
        if (const unsigned char* bytes = FFile.Held(held); bytes && held >= std::int64_t(Count)) {
            FHeld = bytes;
            FHeldAt = At;
            FHeldCount = held;
            return {bytes, Count};
        }
        // A read may move what the read-ahead holds.
        FHeld = nullptr;
        const std::int64_t got = FFile.Read(FBuffer.data(), std::int64_t(Count));
        return {FBuffer.data(), std::size_t(got)};
    }

private:
    BinaryFile& FFile;
    const std::uint8_t* FHeld = nullptr;
    std::int64_t FHeldAt = 0;
    std::int64_t FHeldCount = 0;
    std::array<std::uint8_t, HeaderSize> FBuffer{};
};

bool ReadBlock(StreamBytes& File, std::int64_t At, std::int64_t End, Block& B) {
    if (End - At < HeaderSize) return false;
    const std::span<const std::uint8_t> h = File.At(At, HeaderSize);
    return h.size() == std::size_t(HeaderSize) && ParseBlock(h, At, B);
}

std::string Offset(std::int64_t At) { return "at offset " + std::to_string(At); }

}  // namespace

void WavPack::Clear() {
    FValid = false;
    FError.clear();
    FWarnings.clear();
    FVersion = 0;
    FStreamVersion = 0;
    FFlags = 0;
    FSampleRate.reset();
    FChannels.reset();
    FChannelMask.reset();
    FBytesPerSample = 0;
    FBitsPerSample.reset();
    FSamples.reset();
    FSamplesFromLastBlock = false;
    FBlocksPerFrame = 0;
    FBlockSamples = 0;
    FConfigFlags.reset();
    FExtraLevel.reset();
    FMD5.reset();
    FFileSize = 0;
    FStreamStart = 0;
    FStreamEnd = 0;
}

bool WavPack::LoadFromFile(const std::string& FileName) { return LoadByPath(*this, FileName); }

bool WavPack::LoadFromFile(File& File) {
    return ClearedOnFailure(*this, [&] {
        BinaryFile file(File);
        return Load(file);
    });
}

bool WavPack::Load(BinaryFile& File) {
    FFileSize = File.Size();
    FStreamEnd = FindTrailingTags(File, 0).End;

    // The first block: at the start (a header's read, which the file's first window serves),
    // else the first "wvpk" with a sound header not far behind.
    StreamBytes bytes(File);
    Block first;
    bool found = ReadBlock(bytes, 0, FStreamEnd, first);
    std::vector<std::uint8_t> chunk(found ? 0 : std::size_t(SearchChunk + HeaderSize));
    for (std::int64_t at = 0; !found && at < std::min(FStreamEnd, FirstBlockSearch);
         at += SearchChunk) {
        File.Seek(at);
        const std::int64_t got = File.Read(
            chunk.data(), std::min<std::int64_t>(std::int64_t(chunk.size()), FStreamEnd - at));
        const std::span<const std::uint8_t> bytes(chunk.data(), std::size_t(got));
        for (std::size_t i = 0; !found && i + HeaderSize <= bytes.size() && i < SearchChunk; ++i)
            found = bytes[i] == 'w' && ParseBlock(bytes.subspan(i), at + std::int64_t(i), first);
    }
    if (!found) {
        FError = "no WavPack block";
        return true;
    }
    FValid = true;
    FStreamStart = first.At;

    // Metadata-only blocks (no samples) come before the audio; the first audio block fixes
    // the format of the whole file.
    Block audio = first;
    for (int n = 0; audio.Samples == 0; ++n) {
        Block next;
        if (n == MetadataBlockLimit || !ReadBlock(bytes, audio.End(), FStreamEnd, next)) {
            Warn("No block among the first " + std::to_string(n + 1) +
                 " holds samples; the format is taken from the first block.");
            audio = first;
            break;
        }
        audio = next;
    }
    if (audio.End() > FStreamEnd)
        Warn("The block " + Offset(audio.At) + " claims " + std::to_string(audio.Size + 8) +
             " bytes, past the end of the stream.");
    else if (audio.Size + 8 > BlockBytesLimit)
        Warn("The block " + Offset(audio.At) + " claims " + std::to_string(audio.Size + 8) +
             " bytes, more than the format allows.");

    FVersion = audio.Version;
    FFlags = audio.Flags;
    FBlockSamples = audio.Samples;
    FBytesPerSample = std::uint8_t((FFlags & 3) + 1);
    const unsigned shift = FFlags >> 13 & 0x1F;
    const unsigned rateIndex = FFlags >> 23 & 0xF;
    bool version5 = (FFlags & (ChecksumFlag | DSDFlag)) != 0;

    // The first audio block's sub-blocks, within the block and the stream.
    std::optional<std::uint32_t> customRate, channelCount;
    std::optional<unsigned> dsdShift;
    const std::int64_t blockEnd = std::min(audio.End(), FStreamEnd);
    std::int64_t pos = audio.At + HeaderSize;
    for (int n = 0; n < SubBlockLimit && blockEnd - pos >= 2; ++n) {
        const std::span<const std::uint8_t> h =
            bytes.At(pos, std::size_t(std::min<std::int64_t>(4, blockEnd - pos)));
        if (h.size() < 2) break;
        const std::uint8_t id = h[0];
        const bool large = (id & 0x80) != 0;
        if (large && h.size() < 4) break;
        const std::int64_t words = large ? std::int64_t(h[1] | h[2] << 8 | h[3] << 16) : h[1];
        const std::int64_t dataAt = pos + (large ? 4 : 2);
        if (words * 2 > blockEnd - dataAt) {
            Warn("A sub-block " + Offset(pos) + " runs past the end of its block.");
            break;
        }
        const std::size_t length =
            std::size_t(std::max<std::int64_t>(0, words * 2 - (id & 0x40 ? 1 : 0)));
        const std::uint8_t function = id & 0x3F;
        const bool wanted = function == ChannelInfo || function == DSDBlock ||
                            function == ConfigBlock || function == MD5Checksum ||
                            function == SampleRateBlock;
        const std::size_t count = std::min(length, SubBlockRead);
        std::span<const std::uint8_t> b;
        if (wanted && count > 0) {
            b = bytes.At(dataAt, count);
            if (b.size() != count) throw FileError("Unexpected end of the file");
        }
        switch (function) {
        case ChannelInfo:
            if (length >= 1 && length <= 5) {
                channelCount = b[0];
                if (length > 1) {
                    std::uint32_t mask = 0;
                    for (std::size_t i = 1; i < length; ++i)
                        mask |= std::uint32_t(b[i]) << 8 * (i - 1);
                    FChannelMask = mask;
                }
            } else if (length == 6 || length == 7) {
                channelCount = (b[0] | (b[2] & 0x0Fu) << 8) + 1;
                FChannelMask =
                    b[3] | b[4] << 8 | b[5] << 16 | (length == 7 ? std::uint32_t(b[6]) << 24 : 0);
            } else {
                Warn("A channel info sub-block of " + std::to_string(length) +
                     " bytes, which the format does not define.");
            }
            break;
        case DSDBlock:
            if (length >= 1 && b[0] <= 31) dsdShift = b[0];
            break;
        case ConfigBlock:
            if (length >= 3) {
                FConfigFlags = std::uint32_t(b[0] | b[1] << 8 | b[2] << 16) << 8;
                if (length >= 4 && (*FConfigFlags & ConfigExtraMode)) FExtraLevel = b[3];
            }
            break;
        case MD5Checksum:
            if (length == 16) {
                std::string hex;
                char two[3];
                for (const std::uint8_t c : b) {
                    std::snprintf(two, sizeof two, "%02x", c);
                    hex += two;
                }
                FMD5 = hex;
            }
            break;
        case SampleRateBlock:
            if (length == 3 || length == 4)
                customRate = b[0] | b[1] << 8 | b[2] << 16 |
                             (length == 4 ? std::uint32_t(b[3] & 0x7F) << 24 : 0);
            break;
        case NewConfigBlock: version5 = true; break;
        default: break;
        }
        pos = dataAt + words * 2;
    }
    FStreamVersion = version5 ? 5 : 4;

    // The rate: from the table, or from its sub-block; DSD stores bytes, 8 bits each, at the
    // rate shifted up by its block's shift.
    std::optional<std::uint32_t> rate;
    if (rateIndex < CustomRate)
        rate = RateTable[rateIndex];
    else if (customRate && *customRate > 0)
        rate = customRate;
    else
        Warn("The sample rate is not in the table (index 15) and no sample rate sub-block "
             "gives it.");
    if (DSD()) {
        FBitsPerSample = 1;
        if (!dsdShift) {
            Warn("A DSD stream without a DSD block that gives its rate.");
            rate.reset();
        } else if (rate) {
            const std::uint64_t bits = std::uint64_t(*rate) << *dsdShift << 3;
            if (bits <= 0xFFFFFFFFu)
                rate = std::uint32_t(bits);
            else
                rate.reset();
        }
    } else if (Float()) {
        FBitsPerSample = 32;
    } else if (shift < 8u * FBytesPerSample) {
        FBitsPerSample = 8 * FBytesPerSample - shift;
    } else {
        Warn("A shift of " + std::to_string(shift) + " bits in samples of " +
             std::to_string(FBytesPerSample) + " bytes.");
    }
    FSampleRate = rate;

    // Channels: one frame runs from an initial block to a final one; each block holds one
    // channel or two. A channel info sub-block says the count outright.
    std::uint32_t counted = 0;
    bool whole = false;
    if ((audio.Flags & InitialFlag) == 0) Warn("The first audio block does not start a frame.");
    Block b = audio;
    for (int n = 0; n < FrameBlockLimit; ++n) {
        counted += b.Flags & MonoFlag ? 1 : 2;
        ++FBlocksPerFrame;
        if (b.Flags & FinalFlag) {
            whole = true;
            break;
        }
        Block next;
        if (!ReadBlock(bytes, b.End(), FStreamEnd, next) || next.Index != audio.Index) break;
        b = next;
    }
    if (channelCount && *channelCount > 0)
        FChannels = channelCount;
    else if (whole)
        FChannels = counted;
    else
        Warn("The first frame's blocks end before its final block.");

    // The length: the header's, unless it is unknown or the stream does not start at sample
    // 0; then from the last block, found within one block's bytes of the stream's end.
    std::optional<std::int64_t> total = audio.Index == 0 ? audio.Total : std::nullopt;
    if (!total) {
        const std::int64_t from = std::max(audio.At, FStreamEnd - BlockBytesLimit - HeaderSize);
        std::vector<std::uint8_t> tail(std::size_t(FStreamEnd - from));
        File.Seek(from);
        File.ReadExact(tail.data(), std::int64_t(tail.size()));
        for (std::int64_t i = std::int64_t(tail.size()) - HeaderSize; i >= 0; --i) {
            Block last;
            if (tail[std::size_t(i)] != 'w' ||
                !ParseBlock(std::span(tail).subspan(std::size_t(i)), from + i, last))
                continue;
            if ((last.Flags & FinalFlag) && last.Samples > 0 && last.Samples <= BlockSamplesLimit &&
                last.End() <= FStreamEnd && last.Index >= audio.Index) {
                total = last.Index + last.Samples - audio.Index;
                FSamplesFromLastBlock = true;
                break;
            }
        }
        if (!total) Warn("The stream's length is not stored and no last block was found.");
    }
    // Each block holds at least 32 bytes and at most 131072 samples.
    const std::int64_t audioBytes = FStreamEnd - FStreamStart;
    if (total && *total > (audioBytes + HeaderSize - 1) / HeaderSize * BlockSamplesLimit) {
        Warn("The header claims " + std::to_string(*total) +
             " samples, more than the stream's bytes can hold.");
        total.reset();
    }
    if (total && audio.Samples == 0 && *total > 0) total.reset();
    if (total) FSamples = DSD() ? *total * 8 : *total;
    return true;
}

std::optional<double> WavPack::Duration() const {
    if (!FSamples || !FSampleRate || *FSampleRate == 0) return std::nullopt;
    return double(*FSamples) / double(*FSampleRate);
}

std::optional<std::int64_t> WavPack::BitRate() const {
    const std::optional<double> d = Duration();
    if (!d || *d <= 0) return std::nullopt;
    const double rate = double(FStreamEnd - FStreamStart) * 8.0 / *d;
    if (!(rate < 9.2e18)) return std::nullopt;
    return std::int64_t(std::llround(rate));
}

std::optional<std::string> WavPack::Mode() const {
    if (!FConfigFlags) return std::nullopt;
    const std::uint32_t c = *FConfigFlags;
    if (c & ConfigVeryHigh) return "very high";
    if (c & ConfigHigh) return "high";
    if (c & ConfigFast) return "fast";
    return "normal";
}

std::optional<bool> WavPack::CorrectionFileMade() const {
    if (!FConfigFlags) return std::nullopt;
    return (*FConfigFlags & ConfigCreateWVC) != 0;
}

template <>
bool SignatureMatches<ReaderKey::wavpack>(std::span<const std::uint8_t> Head) {
    return Head.size() >= 4 && Head[0] == 'w' && Head[1] == 'v' && Head[2] == 'p' && Head[3] == 'k';
}

}  // namespace tagscope
