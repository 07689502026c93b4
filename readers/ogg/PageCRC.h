#pragma once
// The CRC of Ogg pages: polynomial 0x04C11DB7, most significant bit first, from 0, no final
// inversion. Every function continues a CRC: Update(Update(0, A), B) is the CRC of A then B.
// Internal to the Ogg reader.
#include <cstddef>
#include <cstdint>
#include <span>

namespace tagscope {

// The CRC a byte at a time: the definition the others are checked against.
std::uint32_t OggCRCBytewise(std::uint32_t CRC, std::span<const std::uint8_t> B);
// Eight bytes at a time from tables.
std::uint32_t OggCRCTables(std::uint32_t CRC, std::span<const std::uint8_t> B);
// Carry-less multiplication of 128 bits folding 64 bytes a round; the tables where the
// processor lacks it.
std::uint32_t OggCRCFolded(std::uint32_t CRC, std::span<const std::uint8_t> B);
// Of 256 bits, folding 128 bytes a round; OggCRCFolded where the processor lacks it.
std::uint32_t OggCRCWideFolded(std::uint32_t CRC, std::span<const std::uint8_t> B);
// Whether each multiplies on this processor.
bool OggCRCFoldingAvailable();
bool OggCRCWideFoldingAvailable();

// The fastest of them.
inline std::uint32_t OggCRC(std::uint32_t CRC, std::span<const std::uint8_t> B) {
    return OggCRCWideFolded(CRC, B);
}

// A page's CRC: its bytes with the stored CRC's (22 to 25) taken as zeros.
std::uint32_t OggPageCRC(std::span<const std::uint8_t> Page);

}  // namespace tagscope
