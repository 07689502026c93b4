#pragma once
// The walk of folders in name order, as the inspector's -r and the Python scan's recursive
// take it, and the filter of extensions of --ext and ext=.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "record/Report.h"

namespace tagscope {

// One entry of a walk, in output order: a file to read, or a report made on the way.
struct WalkItem {
    std::string Path;
    std::optional<Report> Made;
    bool Listed = false;  // its folder's listing gave it as a regular file (see InspectListed)
};

// "mpc,.MP3" as ".mpc", ".mp3" onto Out; false for an empty extension or one with a '/'.
bool ParseExtensions(std::string_view List, std::vector<std::string>& Out);

// Whether Path ends in one of Extensions (as ParseExtensions makes them; all do when there are
// none), letter case ignored as the readers' table ignores it.
bool HasExtension(std::string_view Path, const std::vector<std::string>& Extensions);

// The files below the folders entered, one at a time. The walk keeps its own stack, so a deep
// tree costs heap, not the thread's stack; what it holds is the sorted names of the folders
// being walked. With Extensions, the files whose names end in none of them are left out.
class FolderWalk {
public:
    explicit FolderWalk(std::vector<std::string> Extensions);

    // Starts the walk of the folder Path (Self: its stat, links followed), whose files Next
    // then gives before those of any folder entered earlier. True when Out holds a report:
    // the folder cannot be listed.
    bool Enter(const std::string& Path, const struct stat& Self, WalkItem& Out);

    // The next entry of the walk; false once every folder entered is walked.
    bool Next(WalkItem& Out);

    bool Walking() const { return !FFolders.empty(); }

    bool Wanted(std::string_view Path) const { return HasExtension(Path, FExtensions); }

private:
    struct Folder {
        std::string Prefix;  // the folder's path with a final "/"
        std::vector<std::pair<std::string, unsigned char>> Names;  // name, d_type
        std::size_t At = 0;
        dev_t Device;
        ino_t Inode;
    };

    bool Step(WalkItem& Out);

    std::vector<std::string> FExtensions;
    std::vector<Folder> FFolders;  // the folders being walked, outermost first
};

}  // namespace tagscope
