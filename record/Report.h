#pragma once
// What the readers found in one file: sections of named values that may nest, ready for the
// text output, the JSON output and any other consumer of the same record (RecordTree).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/CodePages.h"

namespace tagscope {

class File;

// One value, as JSON has them, plus what the text output needs to show it. A record holds a few
// hundred of these, so a value is kept small: names are views and text stays in UTF-8.
struct Field {
    enum class Type : std::uint8_t { Null, Bool, Int, Real, Text, Path, Object, Array };
    // Names outlive every record (string literals, or names from FieldName), so they are views.
    std::string_view Label;  // text output, "Bit rate"; empty in an array element: "#1", "#2", ...
    std::string_view Key;    // JSON member, "bit_rate"; unused in an array element
    Type Kind = Type::Null;
    bool BoolValue = false;
    bool ShownInJson = false;  // JSON also carries Key + "_text" with Shown
    bool InText = true;        // false: JSON only
    bool InJson = true;        // false: text output only
    std::int64_t IntValue = 0;
    double RealValue = 0.0;  // not finite: JSON null
    // Text: Unicode text as UTF-8, a lone surrogate in its three-byte form (as the builders in
    // record/Sections.h make it); Path: file-system bytes, any byte.
    std::string Bytes;
    std::vector<Field> Children;  // Object: its members in order; Array: its elements
    // The value as the windows show it ("92 kbit"), UTF-8; empty: written from the value itself.
    std::string Shown;

    // A value made for the record is moved in once; a copy is made only of a value kept.
    Field& Add(Field&& Child) { return Children.emplace_back(std::move(Child)); }
    Field& Add(const Field& Child) { return Children.emplace_back(Child); }
};

// A name made at run time that lives as long as the program (one copy of each), for a Label
// or a Key that is not a literal.
std::string_view FieldName(std::string_view Name);

// The part of a record that one reader gives.
struct Section {
    std::string_view Title;  // "MPEGplus stream"; names as in Field
    std::string_view Key;    // "mpegplus"
    bool Ran = true;         // false: the reader did not run at all (JSON "ran": false)
    bool Read = true;        // the reader's own result; false: no fields follow
    // Read false, and the standard view found what the exact reader could not read: its
    // fields follow all the same.
    bool StandardWhenUnread = false;
    std::vector<Field> Fields;
    bool InText = true;  // false: the text output leaves the whole section out
    // Text output, standard view: a stream's section names the block of its format's own
    // details (empty: it has none) and the keys of its fields that the stream and tags blocks
    // already show, which the details leave out.
    std::string_view Details;
    std::span<const std::string_view> Common;

    Field& Add(Field&& F) { return Fields.emplace_back(std::move(F)); }
    Field& Add(const Field& F) { return Fields.emplace_back(F); }
};

// What the text output shows: the standard view (the stream's facts, the merged tags, each
// tag's other frames or items and the format's own details, values as the formats define
// them), the same followed by every block of the readers with its empty fields (All), the
// exact view (the readers' own values, as the viewers show them), or both
// (for tags: the standard value with "(exact: ...)" behind each one that differs). JSON
// always carries both. None: the report is for JSON only, so the lines that only the text
// output shows are not made.
enum class TextView { Standard, Exact, Both, None, All };

// How a record is made, beyond what its text output shows.
struct RecordOptions {
    // The code page that the standard view reads the ID3v1 texts and the ID3v2 texts of
    // encoding 0 in; None: Windows-1252 and ISO-8859-1, as the formats say. The exact view
    // never changes.
    LegacyCodePage Legacy = LegacyCodePage::None;
};

struct Report {
    std::string Path;
    bool Named = true;  // false: a file with no name (bytes in memory); JSON "path" is null
    std::string_view Kind;  // "cdatrack", "musepack", "tags" or "folder"
    bool Read = false;
    std::string Error;  // the message when Read is false: fixed words + the path
    std::string Note;   // text output only: how the kind was found, when not by the name
    // Why the file could not be opened, as an errno value (EISDIR for a folder, EINVAL for
    // another kind that is not a regular file); 0 when it was opened.
    int ErrorNumber = 0;
    // JSON only: "stream", the common stream facts (Null: no stream reader applies), and the
    // merged standard view of the tags, "tags" with "tags_from" (empty objects when none).
    Field Stream;
    Field Tags;
    Field TagsFrom;
    std::vector<Section> Sections;
    // Text output only: the view it was made for and the decimal separator of its numbers.
    TextView View = TextView::Standard;
    std::string Separator = ".";
    RecordOptions Options;
};


// Which readers apply, by the name's extension (letter case ignored) as the readers' table
// gives them: .cda the CD audio track reader, .mpc and .mp+ the Musepack readers with the tag
// readers, others ("tags") the three tag readers.
std::string_view KindOf(std::string_view Path);

// Runs the readers that apply over the file, as the readers' table gives them: by the file's
// first bytes ("MPCK", or "MP+" with stream version 7 behind any ID3v2 tag; a RIFF "CDDA"
// header), and by the name's extension only when the bytes say nothing. DecimalSeparator
// (UTF-8, one character of one or more bytes) is used for the ".000" texts.
Report Inspect(const std::string& Path, std::string_view DecimalSeparator,
               TextView View = TextView::Standard, const RecordOptions& Options = {});
// The same for a path that a folder's listing gave as a regular file: it is opened without a
// look at the path first (File::Known::Regular); the record is the same.
Report InspectListed(const std::string& Path, std::string_view DecimalSeparator,
                     TextView View = TextView::Standard, const RecordOptions& Options = {});
// The same over File, Path opened already, which stays open: a caller that reads more of the
// file (a picture's bytes) reads the very file the record describes.
Report Inspect(const std::string& Path, File& F, std::string_view DecimalSeparator,
               TextView View = TextView::Standard, const RecordOptions& Options = {});

// The same over a File that has no name (bytes in memory, a stream of the caller's): the kind
// is found by the bytes alone, and the record's path is null.
Report Inspect(File& F, std::string_view DecimalSeparator, TextView View = TextView::Standard,
               const RecordOptions& Options = {});

// A folder that could not be listed.
Report UnreadableFolder(const std::string& Path);

// The record exactly as the JSON output writes it: an Object of "path", "kind", "read",
// "error" (when not read), "stream", "tags", "tags_from" and one Object per section ("read", or "ran": false, then its
// fields), every Shown-in-JSON value followed by its Key + "_text" member as Text. Values
// that only the text output shows (InJson false) are left out. JsonRecord writes this tree; other
// consumers (a module handing records to another language) walk it instead of parsing JSON.
// Pass the report with std::move when it is no longer needed: its values are moved, not copied.
Field RecordTree(Report R);

}  // namespace tagscope
