#include "readers/MPEGplus.h"

#include <cmath>
#include <cstddef>
#include <exception>
#include <span>

#include "files/BinaryFile.h"
#include "readers/Bytes.h"
#include "readers/Guarded.h"

using tagscope::BinaryFile;

const std::array<std::string_view, 3> ChannelModeTable{"Unknown", "Stereo", "Joint Stereo"};
const std::array<std::string_view, 6> ProfileTable{"Unknown",  "Thumb",  "Radio",
                                                   "Standard", "Xtreme", "Insane"};

namespace {

// The working record of one load.
struct HeaderRecord {
    std::array<std::uint8_t, 12> ByteArray{};     // b0..b11 as found in the file
    std::array<std::uint32_t, 3> IntegerArray{};  // I0..I2, little-endian over b0..b11
    std::int64_t FileSize = 0;
    std::int32_t ID3v2Size = 0;  // offset of the stream header
};

constexpr std::uint32_t StreamVersion7ID = 0x072B504D;  // "MP+" followed by the byte 7
constexpr std::int64_t SamplesPerFrame = 1152;
constexpr long double SampleRate = 44100.0L;
constexpr std::int64_t ID3v1TagSize = tagscope::TrailerSize;

using tagscope::LE32;

// The 12 bytes at the stream header's offset; true when all 12 were there.
bool ReadHeader(tagscope::File& File, HeaderRecord& Header) {
    std::int64_t transferred = 0;
    try {
        BinaryFile cursor(File);
        cursor.Seek(Header.ID3v2Size);
        transferred = cursor.Read(Header.ByteArray.data(), std::int64_t(Header.ByteArray.size()));
        Header.FileSize = cursor.Size();
    } catch (const std::exception&) {
        return false;
    }
    if (transferred < std::int64_t(Header.ByteArray.size())) return false;
    for (std::size_t i = 0; i < Header.IntegerArray.size(); ++i)
        Header.IntegerArray[i] = LE32(Header.ByteArray, 4 * i);
    return true;
}

// Version 7 is told by its signature before anything else, so b1 does not matter there.
// Versions 4 to 6 carry their version in bits 1 to 4 of b1.
std::uint8_t GetStreamVersion(const HeaderRecord& Header) {
    if (Header.IntegerArray[0] == StreamVersion7ID) return 7;
    switch ((Header.ByteArray[1] & 0x1F) >> 1) {
    case 3: return 4;
    case 7: return 5;
    case 11: return 6;
    default: return 0;
    }
}

// Version 7: bit 6 of b11; versions 4 to 6: bits 0 to 6 of b2. Clear means stereo.
std::uint8_t GetChannelModeID(const HeaderRecord& Header) {
    switch (GetStreamVersion(Header)) {
    case 0: return 0;
    case 7: return (Header.ByteArray[11] & 0x7F) < 0x40 ? 1 : 2;
    default: return (Header.ByteArray[2] & 0x7F) == 0 ? 1 : 2;
    }
}

// Version 4 stores 16 bits in b6..b7; later versions all of I1, read as signed.
std::int32_t GetFrameCount(const HeaderRecord& Header) {
    switch (GetStreamVersion(Header)) {
    case 4: return std::int32_t(Header.IntegerArray[1] >> 16);
    case 5:
    case 6:
    case 7: return std::int32_t(Header.IntegerArray[1]);
    default: return 0;
    }
}

// Versions 4 and 5 store the rate in kbit/s in bits 23 to 31 of I0.
std::uint16_t GetHeaderBitRate(const HeaderRecord& Header) {
    switch (GetStreamVersion(Header)) {
    case 4:
    case 5: return std::uint16_t(Header.IntegerArray[0] >> 23);
    default: return 0;
    }
}

std::uint8_t GetProfileID(const HeaderRecord& Header) {
    if (GetStreamVersion(Header) != 7) return 0;
    switch (Header.ByteArray[10]) {
    case 0x80: return 1;
    case 0x90: return 2;
    case 0xA0: return 3;
    case 0xB0: return 4;
    case 0xC0: return 5;
    default: return 0;
    }
}

// The low 16 bits, in two's complement, of an integral value.
std::uint16_t Low16Bits(long double Value) {
    constexpr long double Limit = 9223372036854775808.0L;  // 2^63
    if (Value >= -Limit && Value < Limit) return std::uint16_t(std::int64_t(Value));
    // Out of the 64-bit range; fmodl is exact, so this keeps the same bits.
    long double low = std::fmod(Value, 65536.0L);
    if (low < 0) low += 65536.0L;
    return std::uint16_t(low);
}

}  // namespace

void TMPEGplus::Clear() {
    FValid = false;
    FChannelModeID = 0;
    FFileSize = 0;
    FFrameCount = 0;
    FHeaderBitRate = 0;
    FStreamVersion = 0;
    FProfileID = 0;
    FID3v1.Clear();
    FID3v2.Clear();
    FAPEtag.Clear();
}

bool TMPEGplus::LoadFromFile(const std::string& FileName) {
    // One open for the whole load: all four readers read the same file, even when the path
    // is renamed over meanwhile, and mostly out of its two cached windows.
    return tagscope::LoadByPath(*this, FileName, tagscope::File::Reads::Windows);
}

bool TMPEGplus::LoadFromFile(tagscope::File& File) {
    Clear();
    HeaderRecord header{};
    // Without a readable ID3v2 header the stream header is looked for at offset 0.
    if (FID3v2.LoadFromFile(File)) header.ID3v2Size = FID3v2.Size();
    const bool result = ReadHeader(File, header);
    if (result && header.FileSize > 0 && GetStreamVersion(header) != 0) {
        FValid = true;
        FChannelModeID = GetChannelModeID(header);
        FFileSize = header.FileSize;
        FFrameCount = GetFrameCount(header);
        FHeaderBitRate = GetHeaderBitRate(header);
        FStreamVersion = GetStreamVersion(header);
        FProfileID = GetProfileID(header);
        // Their sizes only refine the bit rate; a tag that cannot be read counts as absent.
        FID3v1.LoadFromFile(File);
        FAPEtag.LoadFromFile(File);
    }
    return result;
}

std::uint16_t TMPEGplus::BitRate() const {
    if (FHeaderBitRate != 0) return FHeaderBitRate;
    if (FFrameCount <= 0) return 0;
    // The audio size and its product by 8 are integers below 2^67 in magnitude with at most
    // 64 significant bits (a 63-bit file size less three 32-bit tag sizes), so long double
    // holds them exactly: the same numbers as 64-bit integer arithmetic wherever that does not
    // overflow, and still exact for files near 2^63 bytes. Tags that claim more than the file
    // give a negative size, which runs through the same formula (its low 16 bits then show as
    // a large rate, which Corrupted flags).
    long double compressed = static_cast<long double>(FFileSize);
    compressed -= FID3v2.Size();
    compressed -= FAPEtag.Size();
    if (FID3v1.Exists()) compressed -= ID3v1TagSize;
    const long double bits = compressed * 8;
    const long double value = bits * 44.1L / FFrameCount / SamplesPerFrame;
    // Halves to even under the default rounding mode.
    return Low16Bits(std::nearbyint(value));
}

double TMPEGplus::Duration() const {
    const std::int64_t samples = std::int64_t(FFrameCount) * SamplesPerFrame;
    return double(static_cast<long double>(samples) / SampleRate);
}

bool TMPEGplus::Corrupted() const {
    if (!FValid) return false;
    const std::uint16_t rate = BitRate();
    return rate < 16 || rate > 480;
}
