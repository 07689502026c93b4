#pragma once
// The standard view of the tags beside the exact one in the report's tag sections.
#include <string>
#include <vector>

#include "record/Report.h"

namespace tagscope {

// Reads the standard view of the file's tags from the file the exact readers read (no open
// of its own; nothing when F is null) and adds it to the sections "id3v1", "id3v2" and "ape"
// that were read (and to an "ape" section the exact reader could not read, when the standard
// reader found its tag): for JSON the members "text", "frames" / "frames_cut" or "items" /
// "items_cut", and "warnings"; for the text output the values as View says, and a line for
// each warning. Then appends the section "lyrics3v2".
class File;

void AddStandardViews(std::vector<Section>& Sections, File* F, TextView View);

}  // namespace tagscope
