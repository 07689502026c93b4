#pragma once
// The two forms of a report: text for people, one JSON document for scripts.
#include <string>

#include "cli/Report.h"

// The file's path, then one block per reader and one line per value, as the windows word
// them; ends with an empty line.
std::string TextRecord(const Report& R);

// One JSON object on one line, without separator.
std::string JsonRecord(const Report& R);
