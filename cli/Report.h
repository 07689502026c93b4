#pragma once
// What the readers found in one file, as a list of sections of named values, ready for the
// text and the JSON output.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Field {
    enum class Type { Bool, Int, Real, Text, Path };
    std::string_view Label;   // text output, "Bit rate"
    std::string_view Key;     // JSON member, "bit_rate"
    Type Kind = Type::Int;
    bool BoolValue = false;
    std::int64_t IntValue = 0;
    double RealValue = 0.0;
    std::u16string TextValue;   // Text: Unicode text
    std::string PathValue;      // Path: file-system bytes
    // The value as the windows show it ("92 kbit"); empty: written from the value itself.
    std::string Shown;
    bool ShownInJson = false;   // JSON also carries Key + "_text" with Shown
    bool InText = true;         // false: JSON only
};

struct Section {
    std::string_view Title;   // "MPEGplus stream"
    std::string_view Key;     // "mpegplus"
    bool Read = true;         // false: the reader did not run or could not read its part
    std::vector<Field> Fields;
};

struct Report {
    std::string Path;
    std::string_view Kind;    // "cdatrack", "mpegplus", "tags" or "folder"
    bool Read = false;
    std::string Error;        // the message when Read is false: fixed words + the path
    std::vector<Section> Sections;
};

// Which readers apply, by the name's extension (letter case ignored) as the readers' table
// gives them: .cda the CD audio track reader, .mpc and .mp+ the MPEGplus reader with its tag
// readers, others ("tags") the three tag readers.
std::string_view KindOf(std::string_view Path);

// Runs the readers that apply over the file. DecimalSeparator is used for the ".000" texts.
Report Inspect(const std::string& Path, char DecimalSeparator);

// A folder that could not be listed.
Report UnreadableFolder(const std::string& Path);
