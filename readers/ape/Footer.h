#pragma once
// The 32 bytes that end an APE tag (its footer) and may start it (its header, of the same
// layout), for every reader of APE tags; each keeps its own rules on top. Internal to the
// readers: not installed.
//
// Little-endian:
//   off 0  "APETAGEX"   off 8  version (1000 APEv1, 2000 APEv2)
//   off 12 tag size: items + footer, the header left out   off 16 item count
//   off 20 flags (bit 31: the tag has a header)            off 24 reserved, 8 bytes
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "readers/Bytes.h"

namespace tagscope::ape {

inline constexpr std::int64_t FooterSize = 32;
inline constexpr std::uint32_t HeaderFlag = 0x80000000U;

struct Footer {
    std::array<char, 8> ID{};
    std::uint32_t Version = 0;
    std::uint32_t TagSize = 0;
    std::uint32_t ItemCount = 0;
    std::uint32_t Flags = 0;
    std::array<std::uint8_t, 8> Reserved{};

    bool Marked() const { return std::memcmp(ID.data(), "APETAGEX", 8) == 0; }
    bool HasHeader() const { return (Flags & HeaderFlag) != 0; }
    // The size counts the footer itself at the least.
    bool SizeHoldsFooter() const { return TagSize >= FooterSize; }
    // From the tag's first byte (the header's, when it has one) to the footer's end.
    std::int64_t Bytes() const { return std::int64_t(TagSize) + (HasHeader() ? FooterSize : 0); }
};

// B holds at least FooterSize bytes; whether they are a footer is Marked().
inline Footer DecodeFooter(std::span<const std::uint8_t> B) {
    Footer f;
    std::memcpy(f.ID.data(), B.data(), 8);
    f.Version = LE32(B, 8);
    f.TagSize = LE32(B, 12);
    f.ItemCount = LE32(B, 16);
    f.Flags = LE32(B, 20);
    std::memcpy(f.Reserved.data(), B.data() + 24, 8);
    return f;
}

// The bytes of the tag that the footer B ends, its header included; 0 when its size cannot be
// a tag's. The finder of the tags at a file's end takes it (see TrailingTags.h).
inline std::int64_t TagBytes(std::span<const std::uint8_t> B) {
    const Footer f = DecodeFooter(B);
    return f.SizeHoldsFooter() ? f.Bytes() : 0;
}

}  // namespace tagscope::ape
