#pragma once
// --picture N FILE: the bytes of one picture that FILE's record lists, to standard output.
#include <cstddef>
#include <string>

namespace tagscope::cli {

// Writes the Number-th picture of Path (from 1, in the order of the record's "picture"
// members) to standard output; the exit status: 0, 1 when there is no such picture or it
// cannot be read whole (the message on standard error), 2 when standard output is Path itself.
int WritePicture(const std::string& Path, std::size_t Number);

}  // namespace tagscope::cli
