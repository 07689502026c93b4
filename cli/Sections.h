#pragma once
// Building blocks for the readers' sections of a report. Each reader's section is made in its
// own file, cli/Sections<Reader>.cpp, from these.
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/Report.h"

class TCDAtrack;
class TMPEGplus;
class TID3v1;
class TID3v2;
class TAPEtag;

namespace tagscope {

class Musepack;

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
Section MusepackSection(const Musepack& M, std::string_view Separator);

// A Musepack stream: the standard and the exact stream sections, then the tag sections, the
// tags read whatever the stream is. Every reader reads the one open file F (nullptr: the file
// could not be opened, so no reader can read it); Path is for the message.
void InspectMusepack(Report& R, File* F, const std::string& Path, std::string_view Separator,
                     TextView View);
// The text output's note on a file read by its signature against its name.
std::string SignatureNote(std::string_view SignatureKind, std::string_view NameKind);

}  // namespace tagscope
