#pragma once
// Every reader of the tree, one row each: a new reader is one row here plus its own files.
// From this list come the inspector's choice of readers for a file, the fuzz targets (one
// fuzz_KEY each, and the list scripts/fuzz runs), the fault tests that try every reader and
// the replay of earlier findings (tests/faults/regressions/KEY/). Internal: not installed.
//
//   X(Key, Name, Class, Check, Signature, Extensions...)
//   Key         lower case; names the fuzz target, the regressions folder, the inspector's kind
//   Name        the reader's name in messages and test names
//   Class       the reader class; its LoadFromFile is what every user calls
//   Check       the answers a file's bytes allow, a function of namespace checks
//               (testkit/Checks.h), used only where that header is included
//   Signature   bool (std::span<const std::uint8_t> Head): the file's first bytes are this
//               format's; nullptr: the reader is chosen by extension only
//   Extensions  name endings (letter case ignored) that choose this reader; the first row that
//               claims a name wins (the inspector reads .mpc with the reader that knows every
//               stream version); none: a reader of tags, run on every file no row claims
// The build and scripts/fuzz read the rows as text: one row a line, "X(key, "Name", Class,".
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#define TAGSCOPE_READERS(X)                                                                        \
    X(cdatrack, "CDAtrack", TCDAtrack, CheckCDAtrack, nullptr, ".cda")                             \
    X(id3v1, "ID3v1", TID3v1, CheckID3v1, nullptr)                                                 \
    X(id3v2, "ID3v2", TID3v2, CheckID3v2, nullptr)                                                 \
    X(apetag, "APEtag", TAPEtag, CheckAPEtag, nullptr)                                             \
    X(musepack, "Musepack", tagscope::Musepack, CheckMusepack, nullptr, ".mpc", ".mp+")            \
    X(mpegplus, "MPEGplus", TMPEGplus, CheckMPEGplus, nullptr, ".mpc", ".mp+")                     \
    X(tagtexts, "TagTexts", tagscope::TagTexts, CheckTagTexts, nullptr)

namespace tagscope {

struct ReaderKind {
    std::string_view Key;                        // "mpegplus"
    std::string_view Name;                       // "MPEGplus"
    std::array<std::string_view, 4> Extensions;  // unused places empty
    bool (*Signature)(std::span<const std::uint8_t> Head);
};

#define TAGSCOPE_READER_KIND(Key, Name, Class, Check, Signature, ...)                              \
    ReaderKind{#Key, Name, {__VA_ARGS__}, Signature},
inline constexpr ReaderKind ReaderKinds[] = {TAGSCOPE_READERS(TAGSCOPE_READER_KIND)};
#undef TAGSCOPE_READER_KIND

// The first row that claims Path by its extension, or nullptr (a file for the tag readers).
inline const ReaderKind* ReaderForName(std::string_view Path) {
    const auto endsWith = [&](std::string_view Suffix) {
        if (Suffix.empty() || Path.size() < Suffix.size()) return false;
        const std::string_view tail = Path.substr(Path.size() - Suffix.size());
        for (std::size_t i = 0; i < Suffix.size(); ++i) {
            const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? char(tail[i] - 'A' + 'a') : tail[i];
            if (c != Suffix[i]) return false;
        }
        return true;
    };
    for (const ReaderKind& kind : ReaderKinds)
        for (std::string_view extension : kind.Extensions)
            if (endsWith(extension)) return &kind;
    return nullptr;
}

}  // namespace tagscope
