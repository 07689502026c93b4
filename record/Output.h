#pragma once
// The two forms of a report: text for people, one JSON document for scripts.
#include <string>

#include "record/Report.h"

namespace tagscope {

// The file's path, then one block per reader and one line per value, as the windows word
// them; nested values are indented under their label; ends with an empty line. Sections
// that are not InText are left out.
std::string TextRecord(const Report& R);

// One JSON object on one line, without separator: RecordTree written out.
std::string JsonRecord(const Report& R);
// The same appended to Out, so that a buffer can be kept for the next record.
void AppendJsonRecord(std::string& Out, const Report& R);

// Any value as JSON text on one line.
std::string JsonText(const Field& F);

}  // namespace tagscope
