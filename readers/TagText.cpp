#include "readers/TagText.h"

#include "platform/Text.h"

std::string Trim(std::string_view S)
{
    // Codes 0..32 go at both ends only: a zero inside a value is data.
    auto low = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t begin = 0, end = S.size();
    while (begin < end && low(S[begin])) ++begin;
    while (end > begin && low(S[end - 1])) --end;
    return std::string(S.substr(begin, end - begin));
}

std::uint8_t TrackNumber(std::string_view S)
{
    // "7/12": the part before the first "/" is the track; the count behind it is ignored.
    std::int32_t value = 0;
    if (!TryStrToInt(S.substr(0, S.find('/')), value)) return 0;
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFF);
}
