#pragma once
// Building blocks for the readers' sections of a report. Each reader's section is made in its
// own file, record/sections/KEY.cpp (KEY the row's key), from these.
#include <cstdint>
#include <string>
#include <string_view>

#include "record/Report.h"
#include "readers/ReaderTable.h"

class TCDAtrack;
class TMPEGplus;
class TID3v1;
class TID3v2;
class TAPEtag;

namespace tagscope {

class Musepack;
struct Lyrics3v2Block;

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
// "12.345 sec."
std::string Seconds(double Value, std::string_view Separator);

// The sections of the readers.
Section CDAtrackSection(const TCDAtrack& T, std::string_view Separator);
Section MPEGplusSection(const TMPEGplus& M, std::string_view Separator);
Section ID3v1Section(const TID3v1& T, bool Read);
Section ID3v2Section(const TID3v2& T, bool Read);
Section APEtagSection(const TAPEtag& T, bool Read);
Section Lyrics3v2Section(const Lyrics3v2Block& B, bool Read);
Section MusepackSection(const Musepack& M, std::string_view Separator);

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
