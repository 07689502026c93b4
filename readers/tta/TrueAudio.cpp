/*
 * Reads the 22-byte header of a TTA1 stream and works out its frames, duration and bit rate. Load
 * first finds where the stream lies between a leading ID3v2 tag and any trailing tags, then
 * decodes the header, keeping the channels, bits and rate only where they are in range and warning
 * otherwise. The derived figures rest on those optional fields: without a sample rate there is no
 * frame length or duration, and without a duration no bit rate.
 */
#include "readers/TrueAudio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "files/BinaryFile.h"
#include "readers/Bytes.h"
#include "readers/Guarded.h"
#include "readers/ReaderTable.h"
#include "readers/ape/TrailingTags.h"

namespace tagscope {

namespace {

constexpr std::int64_t HeaderSize = 22;
constexpr std::int64_t ID3v2HeaderSize = 10;
constexpr std::uint32_t RateLimit = 1000000;

// The CRC-32 of zlib and PNG (reflected 0xEDB88320, all ones in and out), bit by bit: it
// runs over 18 bytes a file.
std::uint32_t CRC32(std::span<const std::uint8_t> B) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const std::uint8_t b : B) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

}  // namespace

// Load sets several fields only when the header's value passes its check, so one left out here
// could carry over from the file before.
void TrueAudio::Clear() {
    FValid = false;
    FError.clear();
    FWarnings.clear();
    FFormat = 0;
    FChannels.reset();
    FBitsPerSample.reset();
    FSampleRate.reset();
    FSamples.reset();
    FDataLength = 0;
    FCRCOK = false;
    FStoredCRC = 0;
    FFileSize = 0;
    FStreamStart = 0;
    FStreamEnd = 0;
}

bool TrueAudio::LoadFromFile(const std::string& FileName) { return LoadByPath(*this, FileName); }

bool TrueAudio::LoadFromFile(File& File) {
    return ClearedOnFailure(*this, [&] {
        BinaryFile file(File);
        return Load(file);
    });
}

// A missing or short header still returns true: FError then tells what was wrong, and FValid is
// not set.
bool TrueAudio::Load(BinaryFile& File) {
    FFileSize = File.Size();
    std::array<std::uint8_t, ID3v2HeaderSize> id3{};
    File.Seek(0);
    const std::int64_t got = File.Read(id3.data(), ID3v2HeaderSize);
    // A negative count would become a huge size, hence the floor of 0; a short read just gives a
    // shorter span.
    FStreamStart = ID3v2TagEnd(std::span(id3).first(std::size_t(std::max<std::int64_t>(got, 0))));
    if (FStreamStart > FFileSize) {
        FError = "the ID3v2 tag claims more bytes than the file holds";
        FStreamStart = FStreamEnd = FFileSize;
        return true;
    }
    FStreamEnd = FindTrailingTags(File, FStreamStart).End;

    std::array<std::uint8_t, HeaderSize> h{};
    File.Seek(FStreamStart);
    // Stops at the stream's end, so that bytes of a trailing tag are not taken for header fields.
    const std::int64_t count = File.Read(h.data(), std::min(HeaderSize, FStreamEnd - FStreamStart));
    if (count < 4 || h[0] != 'T' || h[1] != 'T' || h[2] != 'A' || h[3] != '1') {
        FError = "no \"TTA1\" header";
        return true;
    }
    if (count < HeaderSize) {
        FError = "the TTA header is cut short after " + std::to_string(count) + " of 22 bytes";
        return true;
    }
    FValid = true;
    FFormat = LE16(h, 4);
    const std::uint16_t channels = LE16(h, 6);
    const std::uint16_t bits = LE16(h, 8);
    const std::uint32_t rate = LE32(h, 10);
    FDataLength = LE32(h, 14);
    FStoredCRC = LE32(h, 18);
    // The CRC covers the 18 bytes before it. A mismatch only warns, and FValid stays true.
    FCRCOK = FStoredCRC == CRC32(std::span(h).first(18));
    if (!FCRCOK) Warn("The header's CRC does not match its bytes; its facts may be wrong.");
    if (FFormat != 1)
        Warn("Format " + std::to_string(FFormat) +
             " is not plain PCM (1), which no decoder in "
             "use reads.");

    if (channels > 0)
        FChannels = channels;
    else
        Warn("The header says 0 channels.");
    if (bits >= 8 && bits <= 32)
        FBitsPerSample = bits;
    else
        Warn("The header says " + std::to_string(bits) + " bits a sample.");
    if (rate > 0 && rate <= RateLimit)
        FSampleRate = rate;
    else
        Warn("The header's sample rate of " + std::to_string(rate) + " Hz is none a stream has.");
    // Frames() counts from FDataLength, so it works before FSamples is trusted and after it is
    // reset. A stream of 1000 bytes leaves (1000 - 22 - 4) / 4 = 243 entries at most, the last 4
    // taken off being the seek table's own CRC.
    FSamples = FDataLength;
    // The seek table lists a frame's size in 4 bytes, so the frames cannot outnumber the
    // stream's bytes over 4.
    if (const auto frames = Frames();
        frames && *frames > (FStreamEnd - FStreamStart - HeaderSize - 4) / 4) {
        Warn("The header claims " + std::to_string(FDataLength) + " samples: " +
             std::to_string(*frames) + " frames, more than the stream's bytes can list.");
        FSamples.reset();
    }
    return true;
}

// A frame lasts 256/245 of a second, rounded down to whole samples: 46080 at 44100 Hz, 50155 at
// 48000 Hz.
std::optional<std::int64_t> TrueAudio::FrameLength() const {
    if (!FSampleRate) return std::nullopt;
    return std::int64_t(*FSampleRate) * 256 / 245;
}

std::optional<std::int64_t> TrueAudio::Frames() const {
    const auto length = FrameLength();
    if (!FValid || !length || *length == 0) return std::nullopt;
    // Rounds up, as the last frame may be short: 100000 samples at 44100 Hz make 3 frames.
    return (std::int64_t(FDataLength) + *length - 1) / *length;
}

std::optional<double> TrueAudio::Duration() const {
    if (!FSamples || !FSampleRate) return std::nullopt;
    return double(*FSamples) / double(*FSampleRate);
}

std::optional<std::int64_t> TrueAudio::BitRate() const {
    const auto d = Duration();
    if (!d || *d <= 0) return std::nullopt;
    // The header and seek table count towards the rate, the tags around the stream do not.
    return std::llround(double(FStreamEnd - FStreamStart) * 8.0 / *d);
}

// Only the first four bytes are compared, so a file that opens with an ID3v2 tag does not match
// here, although Load would skip the tag.
template <>
bool SignatureMatches<ReaderKey::tta>(std::span<const std::uint8_t> Head) {
    return Head.size() >= 4 && Head[0] == 'T' && Head[1] == 'T' && Head[2] == 'A' && Head[3] == '1';
}

}  // namespace tagscope
