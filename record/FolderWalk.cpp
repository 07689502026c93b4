#include "record/FolderWalk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>

#include "platform/Text.h"

namespace tagscope {
namespace {

struct DirCloser {
    void operator()(DIR* D) const { closedir(D); }
};

}  // namespace

bool ParseExtensions(std::string_view List, std::vector<std::string>& Out) {
    for (;;) {
        const std::size_t comma = List.find(',');
        std::string_view item = List.substr(0, comma);
        if (!item.empty() && item.front() == '.') item.remove_prefix(1);
        if (item.empty() || item.find('/') != std::string_view::npos) return false;
        std::string extension = ".";
        for (char c : item) extension += LowerAscii(c);
        Out.push_back(std::move(extension));
        if (comma == std::string_view::npos) return true;
        List.remove_prefix(comma + 1);
    }
}

bool HasExtension(std::string_view Path, const std::vector<std::string>& Extensions) {
    if (Extensions.empty()) return true;
    return std::any_of(Extensions.begin(), Extensions.end(), [&](const std::string& Extension) {
        return Path.size() >= Extension.size() &&
               EqualNoCaseAscii(Path.substr(Path.size() - Extension.size()), Extension);
    });
}

FolderWalk::FolderWalk(std::vector<std::string> Extensions) : FExtensions(std::move(Extensions)) {}

// Folders are listed in byte order of their names; each subfolder is walked at its place.
// Links to folders are not followed, and a folder that is its own ancestor (a bind mount)
// is not entered again, so no loop can trap the walk.
bool FolderWalk::Enter(const std::string& Path, const struct stat& Self, WalkItem& Out) {
    for (const Folder& f : FFolders)
        if (f.Device == Self.st_dev && f.Inode == Self.st_ino) return false;
    std::unique_ptr<DIR, DirCloser> dir(opendir(Path.c_str()));
    if (!dir) {
        Out = WalkItem{Path, UnreadableFolder(Path)};
        return true;
    }
    Folder f;
    f.Prefix = Path.empty() || Path.back() == '/' ? Path : Path + '/';
    f.Device = Self.st_dev;
    f.Inode = Self.st_ino;
    while (const dirent* entry = readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        f.Names.emplace_back(entry->d_name, entry->d_type);
    }
    dir.reset();
    std::sort(f.Names.begin(), f.Names.end());
    FFolders.push_back(std::move(f));
    return false;
}

bool FolderWalk::Next(WalkItem& Out) {
    while (!FFolders.empty())
        if (Step(Out)) return true;
    return false;
}

// One name of the innermost folder (or its end); true when Out holds an entry.
bool FolderWalk::Step(WalkItem& Out) {
    Folder& top = FFolders.back();
    if (top.At == top.Names.size()) {
        FFolders.pop_back();
        return false;
    }
    const auto& [name, type] = top.Names[top.At++];
    std::string child = top.Prefix + name;
    // A plain file, as the folder lists it, needs no look of its own, nor does its open.
    if (type == DT_REG) {
        if (!Wanted(child)) return false;
        Out = WalkItem{std::move(child), std::nullopt, true};
        return true;
    }
    struct stat st {};
    if (lstat(child.c_str(), &st) != 0) {
        // A folder whose path is too long for the system to open is no missing file.
        if (errno == ENAMETOOLONG && type == DT_DIR) {
            Out = WalkItem{child, UnreadableFolder(child)};
            return true;
        }
    } else if (S_ISDIR(st.st_mode)) {
        return Enter(child, st, Out);
    } else if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        if (stat(child.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) return false;
    }
    if (!Wanted(child)) return false;
    Out = WalkItem{std::move(child), std::nullopt};
    return true;
}

}  // namespace tagscope
