#pragma once
// Every reader of the tree, one row each. From this list come the inspector's choice of readers
// for a file and its work for each kind of file, the fuzz targets (one fuzz_KEY each, and the
// list scripts/fuzz runs), the fault tests that try every reader and the replay of earlier
// findings (tests/faults/regressions/KEY/). Internal: not installed.
//
//   X(Key, Name, Class, Signature, Tag, Called, Extensions...)
//   Key         lower case, digits and underscores; names the fuzz target, the regressions
//               folder, the inspector's kind, the record's section and the row's ReaderKey
//   Name        the reader's name in messages and test names
//   Class       the reader class; its LoadFromFile is what every user calls
//   Signature   where the file's first bytes are matched against SignatureMatches<ReaderKey::Key>:
//               Start (at the start of the file), BehindID3v2 (where an ID3v2 tag at the start,
//               and its footer, end; at the start when there is none), or None (the reader is
//               chosen by extension only)
//   Tag         for a reader of a tag format, where its tag stands in a file: Before the stream
//               (at the start), After it (at the end), or Inside the container; NoTag for the
//               other readers. The tag rows' sections follow a kind's stream sections in the
//               table's order, each from its own reader
//   Called      what the inspector's note calls a file of this kind ("a CD audio track"); empty
//               for a reader that is not a kind of file
//   Extensions  name endings (letter case ignored) that choose this reader; the first row that
//               claims a name wins (the inspector reads .mpc with the reader that knows every
//               stream version); none: a reader of tags, run on every file no row claims
// A file is of the first row whose signature its bytes carry, else of the first row that claims
// its name, else a file for the tag readers.
//
// What a row implies sits at places named by its key (CONTRIBUTING.md says the steps):
//   readers/KEY/                 the reader's code; with a signature it also defines
//                                template <> bool SignatureMatches<ReaderKey::KEY>(Head)
//   record/sections/KEY.cpp      the reader's section of the record; for a kind of file (a row
//                                with a signature, or with an extension no earlier row claims)
//                                also template <> void InspectAs<ReaderKey::KEY>(...), which
//                                fills the report of such a file (record/Sections.h)
//   testkit/rows/KEY.h           checks::Row<ReaderKey::KEY>: its checks, a good file and its
//                                fuzz seeds (testkit/Row.h), and checks::Describe of its class
// The build fails, naming the row, when a row's section or test-kit file is missing; the
// declarations of both functions come from the rows, so a missing one fails to link. The test
// RowPlaces (tests/docs) checks what the build cannot: a signature head in tests/cli/test_Kinds.cpp,
// the row in the schema, the manual page and docs/tagscope.md.
// The build and scripts/fuzz read the rows as text: each row starts a line, "X(key, "Name", Class,".
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/Text.h"

#define TAGSCOPE_READERS(X)                                                                        \
    X(cdatrack, "CDAtrack", TCDAtrack, Start, NoTag, "a CD audio track", ".cda")                   \
    X(id3v1, "ID3v1", TID3v1, None, After, "")                                                     \
    X(id3v2, "ID3v2", TID3v2, None, Before, "")                                                    \
    X(ape, "APEtag", TAPEtag, None, After, "")                                                     \
    X(lyrics3v2, "Lyrics3v2", tagscope::Lyrics3v2Text, None, After, "")                            \
    X(musepack, "Musepack", tagscope::Musepack, BehindID3v2, NoTag, "a Musepack stream", ".mpc",   \
      ".mp+")                                                                                      \
    X(mpegplus, "MPEGplus", TMPEGplus, None, NoTag, "", ".mpc", ".mp+")                            \
    X(wavpack, "WavPack", tagscope::WavPack, Start, NoTag, "a WavPack stream", ".wv")              \
    X(tta, "TTA", tagscope::TrueAudio, BehindID3v2, NoTag, "a TTA stream", ".tta")                 \
    X(mp4, "MP4", tagscope::MP4, Start, NoTag, "an MP4 audio file", ".m4a", ".m4b", ".mp4")        \
    X(mp4_tags, "MP4tags", tagscope::MP4Text, None, Inside, "")                                    \
    X(flac, "FLAC", tagscope::FLAC, BehindID3v2, NoTag, "a FLAC stream", ".flac")                  \
    X(vorbis_comment, "VorbisComment", tagscope::VorbisCommentText, None, Inside, "")              \
    X(monkeys_audio, "MonkeysAudio", tagscope::MonkeysAudio, BehindID3v2, NoTag,                   \
      "a Monkey's Audio stream", ".ape")                                                           \
    X(ogg, "Ogg", tagscope::Ogg, Start, NoTag, "an Ogg stream", ".ogg", ".oga", ".opus")           \
    X(mpeg, "MPEGAudio", tagscope::MPEGAudio, BehindID3v2, NoTag, "an MPEG audio stream", ".mp3",  \
      ".mp2", ".mp1", ".mpga")                                                                     \
    X(tagtexts, "TagTexts", tagscope::TagTexts, None, NoTag, "")

namespace tagscope {

class File;

// One a row, in the rows' order.
#define TAGSCOPE_READER_KEY(Key, ...) Key,
enum class ReaderKey : std::uint8_t { TAGSCOPE_READERS(TAGSCOPE_READER_KEY) };
#undef TAGSCOPE_READER_KEY

enum class SignatureAt : std::uint8_t { None, Start, BehindID3v2 };
enum class TagAt : std::uint8_t { NoTag, Before, After, Inside };

// GCC gives an explicit specialization of a function template default visibility whatever
// -fvisibility says; the templates of the rows say hidden themselves, so that no shared library
// shows them.
#if defined(__GNUC__) || defined(__clang__)
#define TAGSCOPE_HIDDEN __attribute__((visibility("hidden")))
#else
#define TAGSCOPE_HIDDEN
#endif

// Whether Head, the first bytes of the file (or of what follows its ID3v2 tag), is the row's
// format. Head may be shorter than any signature: such a file has none. Each row with a
// signature defines its own next to its reader.
template <ReaderKey Key>
TAGSCOPE_HIDDEN bool SignatureMatches(std::span<const std::uint8_t> Head);
#define TAGSCOPE_SIGNATURE_MATCHES(Key, ...)                                                       \
    template <>                                                                                    \
    bool SignatureMatches<ReaderKey::Key>(std::span<const std::uint8_t> Head);
TAGSCOPE_READERS(TAGSCOPE_SIGNATURE_MATCHES)
#undef TAGSCOPE_SIGNATURE_MATCHES

// How many first bytes a signature is given at most, unless its row asks for more below.
inline constexpr std::size_t SignatureSize = 12;
// A row whose signature needs more bytes says so here; only its test reads them.
template <ReaderKey Key>
inline constexpr std::size_t SignatureBytes = SignatureSize;
// MPEG audio: a run of frames behind at most 64 KiB of junk.
template <>
inline constexpr std::size_t SignatureBytes<ReaderKey::mpeg> = 64 * 1024 + 3 * 3456 + 4;

struct ReaderKind {
    ReaderKey Id;
    std::string_view Key;                        // "mpegplus"
    std::string_view Name;                       // "MPEGplus"
    std::array<std::string_view, 4> Extensions;  // unused places empty
    SignatureAt Where;
    TagAt Tag;
    // A reader of the exact view: a class of the global namespace, as every such class is;
    // the others (tagscope::...) are standard readers only.
    bool Exact;
    bool (*Signature)(std::span<const std::uint8_t> Head);  // nullptr where Where is None
    std::size_t SignatureBytes;                             // at most this many first bytes
    std::string_view Called;                                // "a Musepack stream"
};

// The row's signature function; only a row that has one must define it.
template <ReaderKey Key, SignatureAt Where>
constexpr auto SignatureOf() {
    bool (*signature)(std::span<const std::uint8_t>) = nullptr;
    if constexpr (Where != SignatureAt::None) signature = &SignatureMatches<Key>;
    return signature;
}

// A row's extensions in the four places, the unused ones empty. Each place gets its value
// here: GCC 12 cannot read, in a constant expression, a place of the table left to its default.
template <class... Names>
constexpr std::array<std::string_view, 4> ExtensionsOf(Names... Extension) {
    static_assert(sizeof...(Names) <= 4, "at most four extensions a row");
    std::array<std::string_view, 4> places{std::string_view(), std::string_view(),
                                           std::string_view(), std::string_view()};
    std::size_t place = 0;
    ((places[place++] = Extension), ...);
    return places;
}

#define TAGSCOPE_READER_KIND(Key, Name, Class, Where, Tag, Called, ...)                            \
    ReaderKind{ReaderKey::Key,                                                                     \
               #Key,                                                                               \
               Name,                                                                               \
               ExtensionsOf(__VA_ARGS__),                                                          \
               SignatureAt::Where,                                                                 \
               TagAt::Tag,                                                                         \
               std::string_view(#Class).find("::") == std::string_view::npos,                      \
               SignatureOf<ReaderKey::Key, SignatureAt::Where>(),                                  \
               SignatureBytes<ReaderKey::Key>,                                                     \
               Called},
inline constexpr ReaderKind ReaderKinds[] = {TAGSCOPE_READERS(TAGSCOPE_READER_KIND)};
#undef TAGSCOPE_READER_KIND

constexpr const ReaderKind& RowOf(ReaderKey Key) { return ReaderKinds[std::size_t(Key)]; }

// Whether a file can be of this row's kind: the row has a signature, or claims a name that no
// earlier row claims. Such a row brings the inspector's InspectAs for it.
constexpr bool IsFileKind(const ReaderKind& Row) {
    if (Row.Where != SignatureAt::None) return true;
    for (std::string_view extension : Row.Extensions) {
        if (extension.empty()) continue;
        bool claimed = false;
        for (const ReaderKind* earlier = ReaderKinds; earlier != &Row; ++earlier)
            for (std::string_view other : earlier->Extensions) claimed |= other == extension;
        if (!claimed) return true;
    }
    return false;
}

// The order in which a kind's tags give the record's merged view of the tags ("tags"): each
// field comes from the first of these rows whose object holds it. A kind of file states its
// order here, by its row's key; a file of no kind (or of a kind not listed) has NoKindTagOrder.
// The rows are those whose objects carry the standard fields at their natural keys.
struct TagOrder {
    ReaderKey Kind;
    std::array<ReaderKey, 4> Rows;
    std::size_t Count;
};
inline constexpr TagOrder KindTagOrders[] = {
    {ReaderKey::cdatrack, {ReaderKey::cdatrack}, 1},
    // Musepack, as WavPack and Monkey's Audio, documents APE tags first.
    {ReaderKey::musepack, {ReaderKey::ape, ReaderKey::id3v2, ReaderKey::id3v1}, 3},
    // MP3, as its players and taggers read it: ID3v2 first.
    {ReaderKey::mpeg, {ReaderKey::id3v2, ReaderKey::ape, ReaderKey::id3v1}, 3},
    {ReaderKey::wavpack, {ReaderKey::ape, ReaderKey::id3v2, ReaderKey::id3v1}, 3},
    // TTA's own readers put ID3v2 first.
    {ReaderKey::tta, {ReaderKey::id3v2, ReaderKey::ape, ReaderKey::id3v1}, 3},
    // An MP4 file's tags are its ilst items.
    {ReaderKey::mp4, {ReaderKey::mp4_tags}, 1},
    // FLAC's own tags are its Vorbis comment; peers read an ID3v2 tag in front after it.
    {ReaderKey::flac, {ReaderKey::vorbis_comment, ReaderKey::id3v2, ReaderKey::id3v1}, 3},
    {ReaderKey::monkeys_audio, {ReaderKey::ape, ReaderKey::id3v2, ReaderKey::id3v1}, 3},
    // An Ogg file's tags are its stream's Vorbis comment.
    {ReaderKey::ogg, {ReaderKey::vorbis_comment}, 1},
};
inline constexpr TagOrder NoKindTagOrder{
    ReaderKey::tagtexts, {ReaderKey::id3v2, ReaderKey::ape, ReaderKey::id3v1}, 3};

// The order of the kind of this row, or of a file of no kind (Kind nullptr).
constexpr std::span<const ReaderKey> TagOrderOf(const ReaderKind* Kind) {
    for (const TagOrder& order : KindTagOrders)
        if (Kind && order.Kind == Kind->Id) return std::span(order.Rows).first(order.Count);
    return std::span(NoKindTagOrder.Rows).first(NoKindTagOrder.Count);
}

// The first row that claims Path by its extension, or nullptr (a file for the tag readers).
inline const ReaderKind* ReaderForName(std::string_view Path) {
    const auto endsWith = [&](std::string_view Suffix) {
        if (Suffix.empty() || Path.size() < Suffix.size()) return false;
        const std::string_view tail = Path.substr(Path.size() - Suffix.size());
        for (std::size_t i = 0; i < Suffix.size(); ++i) {
            if (LowerAscii(tail[i]) != Suffix[i]) return false;
        }
        return true;
    };
    for (const ReaderKind& kind : ReaderKinds)
        for (std::string_view extension : kind.Extensions)
            if (endsWith(extension)) return &kind;
    return nullptr;
}

// The first row whose signature F's first bytes carry, or nullptr. Reads SignatureSize bytes at
// the start and as many behind an ID3v2 tag there, and more only for a row that asks for more
// when the rows before it have not matched; a file that cannot be read has none.
const ReaderKind* ReaderForSignature(File& F);

}  // namespace tagscope
