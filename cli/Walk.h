#pragma once
// The files to read, in output order: the FILE arguments, the names on standard input and
// the folders walked.
#include <cstddef>
#include <string>
#include <vector>

#include "record/FolderWalk.h"

namespace tagscope::cli {

using Item = WalkItem;

// One at a time, the folders walked by FolderWalk. With Extensions (".mpc", lower case), the
// files of the walk and the names on standard input that end in none of them are left out;
// the FILE arguments never are.
class Source {
public:
    Source(std::vector<std::string> Args, bool Recursive, char Separator,
           std::vector<std::string> Extensions);

    bool Next(Item& Out);

    // Names come from standard input, where the next one may be long in coming.
    bool UsesInput() const { return FUsesInput; }

private:
    bool ReadName(std::string& Name);

    std::vector<std::string> FArgs;
    bool FRecursive;
    char FSeparator;
    FolderWalk FWalk;
    bool FUsesInput;
    std::size_t FArg = 0;
    bool FReadingInput = false;
};

}  // namespace tagscope::cli
