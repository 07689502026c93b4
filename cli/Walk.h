#pragma once
// The files to read, in output order: the FILE arguments, the names on standard input and
// the folders walked.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "record/Report.h"

namespace tagscope::cli {

// One entry of the output, in output order: a file to read, or a report made on the way.
struct Item {
    std::string Path;
    std::optional<Report> Made;
};

// One at a time. The walk keeps its own stack, so a deep tree costs heap, not the thread's
// stack; what it holds is the sorted names of the folders being walked. With Extensions (".mpc",
// lower case), the files of the walk and the names on standard input that end in none of them
// are left out; the FILE arguments never are.
class Source {
public:
    Source(std::vector<std::string> Args, bool Recursive, char Separator,
           std::vector<std::string> Extensions);

    bool Next(Item& Out);

    // Names come from standard input, where the next one may be long in coming.
    bool UsesInput() const { return FUsesInput; }

private:
    struct Folder {
        std::string Prefix;  // the folder's path with a final "/"
        std::vector<std::pair<std::string, unsigned char>> Names;  // name, d_type
        std::size_t At = 0;
        dev_t Device;
        ino_t Inode;
    };

    bool Enter(const std::string& Path, const struct stat& Self, Item& Out);
    bool NextInFolder(Item& Out);
    bool ReadName(std::string& Name);
    bool Wanted(std::string_view Path) const;

    std::vector<std::string> FArgs;
    bool FRecursive;
    char FSeparator;
    std::vector<std::string> FExtensions;
    bool FUsesInput;
    std::size_t FArg = 0;
    bool FReadingInput = false;
    std::vector<Folder> FFolders;  // the folders being walked, outermost first
};

}  // namespace tagscope::cli
