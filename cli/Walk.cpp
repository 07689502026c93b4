#include "cli/Walk.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <dirent.h>

#include "platform/Text.h"

namespace tagscope::cli {
namespace {

// A name from standard input that holds a NUL byte (names end with newlines): it is no path.
Report NameWithNul(const std::string& Name) {
    Report r;
    r.Path = Name;
    r.Kind = KindOf(Name);
    r.Error = "The name holds a NUL byte: " + Name;
    return r;
}

struct DirCloser {
    void operator()(DIR* D) const { closedir(D); }
};

}  // namespace

Source::Source(std::vector<std::string> Args, bool Recursive, char Separator,
               std::vector<std::string> Extensions)
    : FArgs(std::move(Args)), FRecursive(Recursive), FSeparator(Separator),
      FExtensions(std::move(Extensions)),
      FUsesInput(std::find(FArgs.begin(), FArgs.end(), "-") != FArgs.end()) {}

bool Source::Next(Item& Out) {
    for (;;) {
        if (!FFolders.empty()) {
            if (NextInFolder(Out)) return true;
            continue;
        }
        std::string path;
        bool named = false;  // on standard input
        if (FReadingInput) {
            if (!ReadName(path)) {
                FReadingInput = false;
                continue;
            }
            // The system would take the name only up to its NUL, and so read another file.
            if (path.find('\0') != std::string::npos) {
                if (!Wanted(path)) continue;
                Out = Item{path, NameWithNul(path)};
                return true;
            }
            named = true;
        } else if (FArg < FArgs.size()) {
            path = FArgs[FArg++];
            if (path == "-") {
                FReadingInput = true;
                continue;
            }
        } else {
            return false;
        }
        struct stat st {};
        if (FRecursive && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            if (Enter(path, st, Out)) return true;
            continue;
        }
        if (named && !Wanted(path)) continue;
        Out = Item{std::move(path), std::nullopt};
        return true;
    }
}

// Folders are listed in byte order of their names; each subfolder is walked at its place.
// Links to folders are not followed, and a folder that is its own ancestor (a bind mount)
// is not entered again, so no loop can trap the walk. True when Out holds a report.
bool Source::Enter(const std::string& Path, const struct stat& Self, Item& Out) {
    for (const Folder& f : FFolders)
        if (f.Device == Self.st_dev && f.Inode == Self.st_ino) return false;
    std::unique_ptr<DIR, DirCloser> dir(opendir(Path.c_str()));
    if (!dir) {
        Out = Item{Path, UnreadableFolder(Path)};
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

bool Source::NextInFolder(Item& Out) {
    Folder& top = FFolders.back();
    if (top.At == top.Names.size()) {
        FFolders.pop_back();
        return false;
    }
    const auto& [name, type] = top.Names[top.At++];
    std::string child = top.Prefix + name;
    // A plain file, as the folder lists it, needs no look of its own: Inspect looks.
    if (type == DT_REG) {
        if (!Wanted(child)) return false;
        Out = Item{std::move(child), std::nullopt};
        return true;
    }
    struct stat st {};
    if (lstat(child.c_str(), &st) != 0) {
        // A folder whose path is too long for the system to open is no missing file.
        if (errno == ENAMETOOLONG && type == DT_DIR) {
            Out = Item{child, UnreadableFolder(child)};
            return true;
        }
    } else if (S_ISDIR(st.st_mode)) {
        return Enter(child, st, Out);
    } else if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        if (stat(child.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) return false;
    }
    if (!Wanted(child)) return false;
    Out = Item{std::move(child), std::nullopt};
    return true;
}

// The next name on standard input, without its end; empty names are skipped.
bool Source::ReadName(std::string& Name) {
    for (;;) {
        Name.clear();
        int c;
        while ((c = getc_unlocked(stdin)) != EOF && c != FSeparator)
            Name += char(c);  // one thread reads it
        if (!Name.empty()) return true;
        if (c == EOF) return false;
    }
}

// Whether Path ends in one of the extensions asked for (all are, when none is), letter case
// ignored as the readers' table ignores it.
bool Source::Wanted(std::string_view Path) const {
    if (FExtensions.empty()) return true;
    return std::any_of(FExtensions.begin(), FExtensions.end(), [&](const std::string& Extension) {
        return Path.size() >= Extension.size() &&
               EqualNoCaseAscii(Path.substr(Path.size() - Extension.size()), Extension);
    });
}

}  // namespace tagscope::cli
