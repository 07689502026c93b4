#include "readers/ExactText.h"

#include "platform/Text.h"

#include <cstring>

namespace tagscope {

namespace {

bool Low(char C) { return static_cast<unsigned char>(C) <= 32; }

// True when any of the eight bytes is above 32: (b & 0x7F) + 0x5F carries into the top bit
// exactly for b & 0x7F >= 33, and the OR adds the bytes that have the top bit already.
bool AnyAbove32(std::uint64_t Bytes) {
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full, add = 0x5F5F5F5F5F5F5F5Full,
                            top = 0x8080808080808080ull;
    return ((((Bytes & low7) + add) | Bytes) & top) != 0;
}

}  // namespace

std::string_view TrimView(std::string_view S) {
    // Codes 0..32 go at both ends only: a zero inside a value is data.
    std::size_t begin = 0, end = S.size();
    while (begin < end && Low(S[begin])) ++begin;
    // Values come in zero-filled 250-byte buffers: skip their padding eight bytes at a time.
    while (end - begin >= 8) {
        std::uint64_t word;
        std::memcpy(&word, S.data() + end - 8, 8);
        if (AnyAbove32(word)) break;
        end -= 8;
    }
    while (end > begin && Low(S[end - 1])) --end;
    return S.substr(begin, end - begin);
}

std::string Trim(std::string_view S) { return std::string(TrimView(S)); }

std::uint8_t TrackNumber(std::string_view S) {
    // "7/12": the part before the first "/" is the track; the count behind it is ignored.
    std::int32_t value = 0;
    if (!TryStrToInt(S.substr(0, S.find('/')), value)) return 0;
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFF);
}

}  // namespace tagscope
