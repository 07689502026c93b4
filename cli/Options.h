#pragma once
// The inspector's command line: what it asks for, or the answer that ends the run at once.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "record/Report.h"

namespace tagscope::cli {

enum class Format { Text, Json, JsonLines, Csv, Table };

struct Options {
    Format Output = Format::Text;
    TextView Shown = TextView::Standard;  // what the text output shows
    bool Recursive = false;
    char NameEnd = '\n';  // of the names read from standard input
    unsigned Jobs = 0;    // 0: one per core available
    // What -r and standard input give is only the names with these endings (".mpc", lower
    // case); empty: every name.
    std::vector<std::string> Extensions;
    // The record's members that the output shows ("stream.duration"), known to the schema;
    // empty: the whole record (text: the view Shown). --csv and --table always have some.
    std::vector<std::string> Fields;
    RecordOptions Record;  // --legacy-encoding
    // --picture N: the number of the picture whose bytes are written, from 1; 0: none asked.
    std::size_t Picture = 0;
    std::vector<std::string> Files;
};

// The options of argv into Out; an exit status when the run ends here: after --help or
// --version, or with the message of wrong usage on standard error.
std::optional<int> ParseOptions(int Argc, char** Argv, Options& Out);

}  // namespace tagscope::cli
