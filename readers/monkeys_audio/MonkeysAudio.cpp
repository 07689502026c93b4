/*
 * Finds a Monkey's Audio stream between leading and trailing tags and reads its headers into
 * format, sizes, frame range and length. Load settles the stream's bounds and version first, since
 * both header readers measure against them: LoadNew takes the layout with a descriptor, LoadOld
 * the one before it. CheckCounts runs only if the fixed header could be read, drops impossible
 * values and works out the sample count on which Duration and BitRate rest. Bad headers are told
 * through FError or warnings while Load still returns true, and an unset optional means the value
 * is unknown.
 */
#include "readers/MonkeysAudio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <span>
#include <vector>

#include "files/BinaryFile.h"
#include "readers/Bytes.h"
#include "readers/Guarded.h"
#include "readers/ReaderTable.h"
#include "readers/ape/TrailingTags.h"

namespace tagscope {

namespace {

constexpr std::int64_t ID3v2HeaderSize = 10;
constexpr std::int64_t DescriptorSize = 52;
constexpr std::int64_t HeaderSize = 24;
constexpr std::int64_t OldHeaderSize = 32;
// The first version with the descriptor.
constexpr std::uint16_t DescriptorVersion = 3980;
// The decoder looks this far for "MAC " behind what comes first.
constexpr std::int64_t MagicSearch = 1 << 20;
constexpr std::int64_t SearchChunk = 1 << 16;
// The decoder's bounds.
constexpr std::uint32_t ChannelLimit = 32;
constexpr std::uint32_t RateLimit = 1000000;
constexpr std::uint32_t BlocksLimit = 1000000;
constexpr std::uint32_t InsaneBlocksLimit = 10000000;
constexpr std::uint16_t InsaneLevel = 5000;

constexpr bool IsMagic(std::span<const std::uint8_t> B) {
    return B.size() >= 4 && B[0] == 'M' && B[1] == 'A' && B[2] == 'C' && B[3] == ' ';
}

// Two lowercase digits a byte with the leading zero kept, so 0x0a gives 0a and the 16 MD5 bytes
// give 32 characters.
std::string Hex(std::span<const std::uint8_t> B) {
    std::string hex;
    for (const std::uint8_t b : B) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", unsigned(b));
        hex += digits;
    }
    return hex;
}

}  // namespace

void MonkeysAudio::Clear() {
    FValid = false;
    FError.clear();
    FWarnings.clear();
    FVersion = 0;
    FCompressionLevel = 0;
    FFormatFlags = 0;
    FChannels.reset();
    FBitsPerSample.reset();
    FSampleRate.reset();
    FBlocksPerFrame.reset();
    FFinalFrameBlocks = 0;
    FTotalFrames = 0;
    FSamples.reset();
    FPeakLevel.reset();
    FSeekElements.reset();
    FDescriptorBytes.reset();
    FHeaderBytes.reset();
    FSeekTableBytes.reset();
    FWavHeaderBytes = 0;
    FFrameDataBytes.reset();
    FTerminatingBytes = 0;
    FMD5.reset();
    FFileSize = 0;
    FStreamStart = 0;
    FStreamEnd = 0;
    FFramesStart.reset();
    FFramesEnd.reset();
}

bool MonkeysAudio::LoadFromFile(const std::string& FileName) { return LoadByPath(*this, FileName); }

bool MonkeysAudio::LoadFromFile(File& File) {
    return ClearedOnFailure(*this, [&] {
        BinaryFile file(File);
        return Load(file);
    });
}

bool MonkeysAudio::Load(BinaryFile& File) {
    FFileSize = File.Size();
    std::array<std::uint8_t, ID3v2HeaderSize> id3{};
    File.Seek(0);
    const std::int64_t got = File.Read(id3.data(), ID3v2HeaderSize);
    // Only the bytes really read are offered to the tag check, and the max keeps a negative count
    // from turning into a huge size.
    std::int64_t from =
        ID3v2TagEnd(std::span(id3).first(std::size_t(std::max<std::int64_t>(got, 0))));
    if (from > FFileSize) from = 0;  // a tag that does not fit is junk like any other
    FStreamEnd = FindTrailingTags(File, from).End;

    // "MAC " at the start or behind the ID3v2 tag, else the first one not far behind.
    std::optional<std::int64_t> magic;
    // Three extra bytes let a match straddle two chunks: a signature 65535 bytes behind the start
    // ends at index 65538, the last in the buffer. One at 65536 is left to the next pass, which
    // meets it at index 0.
    std::vector<std::uint8_t> chunk(std::size_t(SearchChunk + 3));
    const std::int64_t searchEnd = std::min(FStreamEnd, from + MagicSearch);
    for (std::int64_t at = from; !magic && at < searchEnd; at += SearchChunk) {
        File.Seek(at);
        // Reads stop at FStreamEnd, so the same letters inside a trailing tag cannot pass for the
        // signature.
        const std::int64_t count = File.Read(
            chunk.data(), std::min<std::int64_t>(std::int64_t(chunk.size()), FStreamEnd - at));
        const std::span<const std::uint8_t> bytes(chunk.data(), std::size_t(count));
        for (std::size_t i = 0; !magic && i + 4 <= bytes.size() && i < SearchChunk; ++i)
            if (IsMagic(bytes.subspan(i))) magic = at + std::int64_t(i);
    }
    // True here means the file was read, not that it holds a stream: FValid stays false.
    if (!magic) {
        FError = "no \"MAC \" header";
        FStreamStart = std::min(from, FStreamEnd);
        return true;
    }
    FStreamStart = *magic;
    std::array<std::uint8_t, 2> version{};
    File.Seek(FStreamStart + 4);
    if (FStreamEnd - FStreamStart < 6 || File.Read(version.data(), 2) < 2) {
        FError = "a \"MAC \" header cut before its version";
        return true;
    }
    // A readable version is enough to be valid; trouble from here on becomes warnings.
    FValid = true;
    FVersion = LE16(version, 0);
    const bool read = FVersion >= DescriptorVersion ? LoadNew(File) : LoadOld(File);
    if (read) CheckCounts();
    return true;
}

// Returns false only when no header could be read, which keeps CheckCounts off fields never
// filled. If just the frames' place is unknown it returns true, and the header's values are still
// checked.
bool MonkeysAudio::LoadNew(BinaryFile& File) {
    std::array<std::uint8_t, DescriptorSize> d{};
    if (FStreamEnd - FStreamStart < DescriptorSize) {
        Warn("The descriptor is cut short by the end of the stream.");
        return false;
    }
    File.Seek(FStreamStart);
    File.ReadExact(d.data(), DescriptorSize);
    FDescriptorBytes = LE32(d, 8);
    FHeaderBytes = LE32(d, 12);
    FSeekTableBytes = LE32(d, 16);
    FWavHeaderBytes = LE32(d, 20);
    // 64 bits as stored: a high word past 2^31 fits no file.
    const std::uint64_t frameData = LE32(d, 24) | std::uint64_t(LE32(d, 28)) << 32;
    // A larger value leaves the field unset and also fails the range check on the frames below.
    if (frameData <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        FFrameDataBytes = std::int64_t(frameData);
    FTerminatingBytes = LE32(d, 32);
    FMD5 = Hex(std::span(d).subspan(36, 16));

    // The header stands where the descriptor's stored length ends; newer descriptors may be
    // longer than the 52 bytes read here.
    std::int64_t headerAt = FStreamStart + *FDescriptorBytes;
    if (*FDescriptorBytes < DescriptorSize) {
        Warn("The descriptor claims " + std::to_string(*FDescriptorBytes) +
             " bytes, fewer than its own 52; the header is taken from behind them.");
        headerAt = FStreamStart + DescriptorSize;
    }
    if (headerAt + HeaderSize > FStreamEnd) {
        Warn("The descriptor claims " + std::to_string(*FDescriptorBytes) +
             " bytes, which leave no header before the end of the stream.");
        return false;
    }
    std::array<std::uint8_t, HeaderSize> h{};
    File.Seek(headerAt);
    File.ReadExact(h.data(), HeaderSize);
    FCompressionLevel = LE16(h, 0);
    FFormatFlags = LE16(h, 2);
    const std::uint32_t blocks = LE32(h, 4);
    FFinalFrameBlocks = LE32(h, 8);
    FTotalFrames = LE32(h, 12);
    const std::uint16_t bits = LE16(h, 16);
    FChannels = LE16(h, 18);
    FSampleRate = LE32(h, 20);

    // A count outside the limit leaves FBlocksPerFrame unset, so CheckCounts cannot multiply by
    // it.
    const std::uint32_t limit = FCompressionLevel >= InsaneLevel ? InsaneBlocksLimit : BlocksLimit;
    if (blocks >= 1 && blocks <= limit)
        FBlocksPerFrame = blocks;
    else
        Warn("The header says " + std::to_string(blocks) +
             " blocks a frame, outside the decoder's 1 to " + std::to_string(limit) + ".");
    if (bits == 8 || bits == 16 || bits == 24 || bits == 32)
        FBitsPerSample = bits;
    else
        Warn("The header says " + std::to_string(bits) + " bits a sample.");

    if (*FHeaderBytes < HeaderSize) {
        Warn("The descriptor gives the header " + std::to_string(*FHeaderBytes) +
             " bytes, fewer than its own 24; the frames' place is unknown.");
        return true;
    }
    // The seek table and the stored WAV header lie between header and frames. With the stream at
    // 0, a 52-byte descriptor, a 24-byte header, a 400-byte seek table and a 44-byte WAV header,
    // the frames start at 520. The sum is 64 bits wide, so the 32-bit sizes cannot wrap.
    const std::int64_t framesStart =
        headerAt + *FHeaderBytes + std::int64_t(*FSeekTableBytes) + FWavHeaderBytes;
    // The order matters: the first test ensures the difference is not negative before it is cast
    // to unsigned.
    if (framesStart > FStreamEnd || frameData > std::uint64_t(FStreamEnd - framesStart)) {
        Warn("The descriptor's sizes put the frames past the end of the stream at " +
             std::to_string(FStreamEnd) + ".");
        return true;
    }
    FFramesStart = framesStart;
    FFramesEnd = framesStart + std::int64_t(frameData);
    return true;
}

bool MonkeysAudio::LoadOld(BinaryFile& File) {
    // Room for the header and the two optional 4-byte words behind it. A stream that ends sooner
    // fills only part of this, so each word is checked against available before it is used.
    std::array<std::uint8_t, OldHeaderSize + 8> h{};
    const std::int64_t available = FStreamEnd - FStreamStart;
    if (available < OldHeaderSize) {
        Warn("The header is cut short by the end of the stream.");
        return false;
    }
    File.Seek(FStreamStart);
    File.ReadExact(h.data(), std::min<std::int64_t>(available, std::int64_t(h.size())));
    FCompressionLevel = LE16(h, 6);
    FFormatFlags = LE16(h, 8);
    FChannels = LE16(h, 10);
    FSampleRate = LE32(h, 12);
    FWavHeaderBytes = LE32(h, 16);
    FTerminatingBytes = LE32(h, 20);
    FTotalFrames = LE32(h, 24);
    FFinalFrameBlocks = LE32(h, 28);
    // The sample width comes from the flags here, 16 bits when neither is set.
    FBitsPerSample = Has8Bit() ? 8 : Has24Bit() ? 24 : 16;

    // The decoder's frame size by version and level.
    if (FVersion >= 3950)
        FBlocksPerFrame = 73728 * 4;
    else if (FVersion >= 3900 || (FVersion >= 3800 && FCompressionLevel == 4000))
        FBlocksPerFrame = 73728;
    else
        FBlocksPerFrame = 9216;

    // Behind the header: the peak level and the seek count where the flags say so, the WAV
    // header unless the decoder makes one, the seek table (and before 3.81 its bit table).
    std::int64_t pos = OldHeaderSize;
    std::uint32_t seekCount = FTotalFrames;
    bool cut = false;
    if (HasPeakLevel()) {
        if (available >= pos + 4)
            FPeakLevel = LE32(h, std::size_t(pos));
        else
            cut = true;
        pos += 4;
    }
    if (HasSeekElements()) {
        if (available >= pos + 4) {
            FSeekElements = LE32(h, std::size_t(pos));
            seekCount = *FSeekElements;
        } else {
            cut = true;
        }
        pos += 4;
    }
    if (cut) {
        Warn("The words behind the header are cut short by the end of the stream.");
        return true;
    }
    if (!CreatesWavHeader()) pos += FWavHeaderBytes;
    // Four bytes an entry, and one more for the bit table up to version 3800. A 3970 stream with
    // 100 entries, a stored 44-byte WAV header and no optional words has its frames 32 + 44 + 400
    // = 476 bytes behind FStreamStart.
    pos += std::int64_t(seekCount) * (FVersion <= 3800 ? 5 : 4);
    const std::int64_t framesStart = FStreamStart + pos;
    // Counted back from the stream's end, as no frame data size is read in this layout. More
    // terminating bytes than the stream holds put this before the start, which the next test
    // catches.
    const std::int64_t framesEnd = FStreamEnd - FTerminatingBytes;
    if (framesStart > framesEnd) {
        Warn("The WAV header and seek table the header claims run past the end of the stream.");
        return true;
    }
    FFramesStart = framesStart;
    FFramesEnd = framesEnd;
    return true;
}

// Leaves FSamples unset when the frame counts cannot be right, so Duration and BitRate give
// nothing instead of a wrong figure. An odd compression level is reported but kept.
void MonkeysAudio::CheckCounts() {
    if (!CompressionName())
        Warn("A compression level of " + std::to_string(FCompressionLevel) +
             " is none of the encoder's (1000 to 5000).");
    if (FChannels && (*FChannels == 0 || *FChannels > ChannelLimit)) {
        Warn("The header says " + std::to_string(*FChannels) + " channels.");
        FChannels.reset();
    }
    if (FSampleRate && (*FSampleRate == 0 || *FSampleRate > RateLimit)) {
        Warn("The header's sample rate of " + std::to_string(*FSampleRate) +
             " Hz is none a stream has.");
        FSampleRate.reset();
    }
    // Leaving here also keeps the FTotalFrames - 1 below from going under zero.
    if (FTotalFrames == 0) {
        Warn("The header says 0 frames, as an unfinished file does; the length is unknown.");
        return;
    }
    // Each frame has its 4-byte entry in the seek table.
    if (FTotalFrames > (FStreamEnd - FStreamStart) / 4) {
        Warn("The header claims " + std::to_string(FTotalFrames) +
             " frames, more than the stream's bytes can hold.");
        return;
    }
    // A lone frame gets by without the frame size, since its length is the final block count.
    if (FTotalFrames > 1 && !FBlocksPerFrame) return;  // warned already
    if (FBlocksPerFrame && FFinalFrameBlocks > *FBlocksPerFrame) {
        Warn("The last frame claims " + std::to_string(FFinalFrameBlocks) +
             " blocks, more than a frame's " + std::to_string(*FBlocksPerFrame) + ".");
        return;
    }
    // Every frame but the last is full: 3 frames of 73728 blocks with 1000 in the last give 2 *
    // 73728 + 1000 = 148456. The cast makes the product 64 bits wide.
    FSamples = std::int64_t(FTotalFrames - 1) * FBlocksPerFrame.value_or(0) + FFinalFrameBlocks;
}

// The last digit of the version is dropped: 3990 gives 3.99 and 3807 gives 3.80.
std::string MonkeysAudio::VersionText() const {
    if (!FValid) return {};
    char text[16];
    std::snprintf(text, sizeof text, "%u.%02u", unsigned(FVersion / 1000),
                  unsigned(FVersion % 1000 / 10));
    return text;
}

std::string MonkeysAudio::Encoder() const {
    if (!FValid) return {};
    return "Monkey's Audio " + VersionText();
}

std::optional<std::string> MonkeysAudio::CompressionName() const {
    switch (FCompressionLevel) {
    case 1000: return "fast";
    case 2000: return "normal";
    case 3000: return "high";
    case 4000: return "extra high";
    case 5000: return "insane";
    default: return std::nullopt;
    }
}

std::optional<double> MonkeysAudio::Duration() const {
    if (!FSamples || !FSampleRate) return std::nullopt;
    return double(*FSamples) / double(*FSampleRate);
}

// Counts the frames' bytes alone, without headers or tags: 1000000 bytes over 50 seconds give
// 160000 bits a second. A length of 0, as from a single frame of 0 blocks, gives no rate, which
// avoids a division by zero.
std::optional<std::int64_t> MonkeysAudio::BitRate() const {
    const auto d = Duration();
    if (!d || *d <= 0 || !FFramesStart || !FFramesEnd) return std::nullopt;
    return std::llround(double(*FFramesEnd - *FFramesStart) * 8.0 / *d);
}

// Looks only at the first four bytes given, unlike Load, which also searches further in.
template <>
bool SignatureMatches<ReaderKey::monkeys_audio>(std::span<const std::uint8_t> Head) {
    return IsMagic(Head);
}

}  // namespace tagscope
