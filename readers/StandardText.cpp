/*
 * Turns numeric codes and number texts from tags into standard names and values. Genre codes are
 * looked up in two tables laid end to end, picture types in one, and a code outside them gives an
 * empty view. Texts such as a number with a total are split at the slash, and each side is read by
 * the same digit parser, which answers null rather than a wrong value.
 */
#include "readers/StandardText.h"

#include <array>

#include "readers/ID3v1.h"

namespace tagscope {

namespace {

// Codes 148..191, as the later extended lists name them.
constexpr std::array<std::string_view, StandardGenreCount - GenreCount> LaterGenres{
    "Abstract",      "Art Rock",
    "Baroque",       "Bhangra",
    "Big Beat",      "Breakbeat",
    "Chillout",      "Downtempo",
    "Dub",           "EBM",
    "Eclectic",      "Electro",
    "Electroclash",  "Emo",
    "Experimental",  "Garage",
    "Global",        "IDM",
    "Illbient",      "Industro-Goth",
    "Jam Band",      "Krautrock",
    "Leftfield",     "Lounge",
    "Math Rock",     "New Romantic",
    "Nu-Breakz",     "Post-Punk",
    "Post-Rock",     "Psytrance",
    "Shoegaze",      "Space Rock",
    "Trop Rock",     "World Music",
    "Neoclassical",  "Audiobook",
    "Audio Theatre", "Neue Deutsche Welle",
    "Podcast",       "Indie Rock",
    "G-Funk",        "Dubstep",
    "Garage Rock",   "Psybient"};

// Skips spaces only, then needs a digit: a sign, a tab or an empty text gives null. Whatever
// follows the digits is ignored, so " 7/12" gives 7.
std::optional<std::uint32_t> LeadingNumber(std::string_view Text) {
    std::size_t i = 0;
    while (i < Text.size() && Text[i] == ' ') ++i;
    if (i == Text.size() || Text[i] < '0' || Text[i] > '9') return std::nullopt;
    std::uint64_t value = 0;
    for (; i < Text.size() && Text[i] >= '0' && Text[i] <= '9'; ++i) {
        value = value * 10 + std::uint64_t(Text[i] - '0');
        // Checked after every digit, so value never exceeds 32 bits before the next multiplication
        // and the 64-bit sum cannot wrap, however long the text. 4294967295 passes, 4294967296
        // gives null.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return std::uint32_t(value);
}

}  // namespace

std::string_view GenreName(int Code) {
    if (Code < 0 || Code >= StandardGenreCount) return {};
    // The second table starts at index 0 for code GenreCount, hence the subtraction: with 148
    // first codes, 150 reads entry 2, "Baroque". The range check above keeps both indexes in
    // bounds.
    return Code < GenreCount ? GenreTable[std::size_t(Code)]
                             : LaterGenres[std::size_t(Code - GenreCount)];
}

std::string_view PictureTypeName(int Type) {
    constexpr std::array<std::string_view, 21> names{"other",
                                                     "32x32 file icon",
                                                     "other file icon",
                                                     "front cover",
                                                     "back cover",
                                                     "leaflet page",
                                                     "media",
                                                     "lead artist",
                                                     "artist",
                                                     "conductor",
                                                     "band",
                                                     "composer",
                                                     "lyricist",
                                                     "recording location",
                                                     "during recording",
                                                     "during performance",
                                                     "video screen capture",
                                                     "bright coloured fish",
                                                     "illustration",
                                                     "band logotype",
                                                     "publisher logotype"};
    // Types 0 to 20 have names, 3 being "front cover"; -1 and 21 give an empty view. The returned
    // view points at a string literal, so it outlives the local array.
    return Type >= 0 && Type < int(names.size()) ? names[std::size_t(Type)] : std::string_view();
}

NumberPair ParseNumberPair(std::string_view Text) {
    NumberPair result;
    result.Number = LeadingNumber(Text);
    // Each side stands alone: "3/12" gives 3 and 12, "/12" only a total, "3/" only a number, since
    // the text after a final slash is empty. Only the first slash splits, so "3/12/5" has the
    // total 12.
    if (const auto slash = Text.find('/'); slash != std::string_view::npos)
        result.Total = LeadingNumber(Text.substr(slash + 1));
    return result;
}

}  // namespace tagscope
