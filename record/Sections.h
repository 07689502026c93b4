#pragma once
// Building blocks for the readers' sections of a report. Each reader's section is made in its
// own file, record/sections/KEY.cpp (KEY the row's key), from these.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "record/Report.h"
#include "readers/ReaderTable.h"

class TCDAtrack;
class TMPEGplus;
class TID3v1;
class TID3v2;
class TAPEtag;

namespace tagscope {

class Musepack;
class MPEGAudio;
class WavPack;
class TrueAudio;
class MP4;
class MP4Text;
class FLAC;
class VorbisCommentText;
class MonkeysAudio;
class Ogg;
class Lyrics3v2Text;
class TagTexts;

// Labels and keys are names that outlive the record: literals, or names from FieldName.
Field NullField(std::string_view Label, std::string_view Key);
Field BoolField(std::string_view Label, std::string_view Key, bool Value);
Field IntField(std::string_view Label, std::string_view Key, std::int64_t Value);
Field RealField(std::string_view Label, std::string_view Key, double Value);
// Tag text: code-page bytes, kept as the Unicode characters they stand for. Every byte has
// its own character, so nothing is lost on the way.
Field CodePageField(std::string_view Label, std::string_view Key, std::string_view CodePageBytes);
Field WideField(std::string_view Label, std::string_view Key, std::u16string_view Value);
// Text made of UTF-8 (an invalid byte B is kept as the lone surrogate U+DC00 + B).
Field Utf8Field(std::string_view Label, std::string_view Key, std::string_view Value);
Field PathField(std::string_view Label, std::string_view Key, std::string Value);
Field ObjectField(std::string_view Label, std::string_view Key);
Field ArrayField(std::string_view Label, std::string_view Key);

Section MakeSection(std::string_view Title, std::string_view Key, bool Read);

// The value's text as the windows show it; InJson: JSON carries it too, as Key + "_text".
Field& Shown(Field& F, std::string Text, bool InJson = true);
Field& JsonOnly(Field& F);

// When the format or tag is not there, the text output shows only the first line, "No",
// as the windows do; JSON keeps every (cleared) value.
void TextShowsOnlyFirst(Section& S);

// The number picture ".000" with a separator of any length (a locale's may be several bytes).
std::string DecimalText(double Value, std::string_view Separator);
// Digits decimals, rounded, with the separator ("-7.03").
std::string FixedText(double Value, int Digits, std::string_view Separator);
// "12.345 sec."
std::string Seconds(double Value, std::string_view Separator);

// The sections of the readers.
// F: the track file, for the disc serial in its header (the exact reader keeps it to itself).
Section CDAtrackSection(const TCDAtrack& T, std::string_view Separator, File* F = nullptr);
Section MPEGplusSection(const TMPEGplus& M, std::string_view Separator);
Section MusepackSection(const Musepack& M, std::string_view Separator);
Section MP4Section(const MP4& M, std::string_view Separator);
Section FLACSection(const FLAC& F, std::string_view Separator);
Section OggSection(const Ogg& O, std::string_view Separator);

// The reader class of each row.
template <ReaderKey Key>
struct ReaderOf;
#define TAGSCOPE_READER_OF(Key, Name, Class, ...)                                                  \
    template <>                                                                                    \
    struct ReaderOf<ReaderKey::Key> {                                                              \
        using Type = Class;                                                                        \
    };
TAGSCOPE_READERS(TAGSCOPE_READER_OF)
#undef TAGSCOPE_READER_OF

// The section of a tag row (a row whose Tag is not NoTag) from its reader, which Read tells has
// read the file. Each tag row defines its own in record/sections/KEY.cpp.
template <ReaderKey Key>
TAGSCOPE_HIDDEN Section TagSection(const typename ReaderOf<Key>::Type& Reader, bool Read);
#define TAGSCOPE_TAG_SECTION(Key, Name, Class, ...)                                                \
    template <>                                                                                    \
    Section TagSection<ReaderKey::Key>(const Class& Reader, bool Read);
TAGSCOPE_READERS(TAGSCOPE_TAG_SECTION)
#undef TAGSCOPE_TAG_SECTION

// The sections of every tag row, in the table's order, appended to R (record/AllReaders.h, which
// the build makes from the table, gives every row's class). Held(Key) gives a reader
// of the row that has already read its tag (a stream reader may hold one), or nullptr: then the
// row's reader reads F itself. Returns whether any reader of the exact view could read its part of
// the file (a tag the standard view alone reads does not make a file's tags readable).
template <class Holder>
bool AddTagSections(Report& R, File* F, Holder&& Held) {
    bool any = false;
    const auto add = [&](auto Key) {
        constexpr ReaderKey key = decltype(Key)::value;
        using Reader = typename ReaderOf<key>::Type;
        if constexpr (RowOf(key).Tag == TagAt::Inside) {
            // A tag inside a container is its container's: only the kind that holds it has one.
            if (const Reader* held = Held(Key)) R.Sections.push_back(TagSection<key>(*held, true));
        } else if constexpr (RowOf(key).Tag != TagAt::NoTag) {
            if (const Reader* held = Held(Key)) {
                R.Sections.push_back(TagSection<key>(*held, true));
                any = any || RowOf(key).Exact;
            } else {
                Reader own;
                const bool read = F && own.LoadFromFile(*F);
                R.Sections.push_back(TagSection<key>(own, read));
                any = any || (read && RowOf(key).Exact);
            }
        }
    };
    [&]<std::size_t... Row>(std::index_sequence<Row...>) {
        (add(std::integral_constant<ReaderKey, ReaderKey(Row)>{}), ...);
    }
    (std::make_index_sequence<std::size(ReaderKinds)>{});
    return any;
}

// A holder of no reader: every tag row reads the file itself.
inline constexpr auto NoneHeld = [](auto) { return nullptr; };

// A holder of the one tag row's reader that a container's stream reader holds (the tag inside
// the container); every other row reads the file itself.
template <ReaderKey Held, class Reader>
auto HoldsOnly(const Reader& Tag) {
    return [&Tag](auto Key) {
        constexpr ReaderKey key = decltype(Key)::value;
        if constexpr (key == Held)
            return &Tag;
        else
            return static_cast<const typename ReaderOf<key>::Type*>(nullptr);
    };
}

// Fills in R (Path, Kind and Note already set) for a file of the row's kind: its sections, or
// its error. Every reader reads the one open file F (nullptr: the file could not be opened, so
// no reader can read it). Each kind of file defines its own next to its sections; the
// declarations come from the readers' table.
template <ReaderKey Key>
TAGSCOPE_HIDDEN void InspectAs(Report& R, File* F, std::string_view Separator, TextView View);
#define TAGSCOPE_INSPECT_AS(Key, ...)                                                              \
    template <>                                                                                    \
    void InspectAs<ReaderKey::Key>(Report & R, File * F, std::string_view Separator,               \
                                   TextView View);
TAGSCOPE_READERS(TAGSCOPE_INSPECT_AS)
#undef TAGSCOPE_INSPECT_AS

}  // namespace tagscope
