#include "cli/Walk.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <sys/stat.h>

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

}  // namespace

Source::Source(std::vector<std::string> Args, bool Recursive, char Separator,
               std::vector<std::string> Extensions)
    : FArgs(std::move(Args)), FRecursive(Recursive), FSeparator(Separator),
      FWalk(std::move(Extensions)),
      FUsesInput(std::find(FArgs.begin(), FArgs.end(), "-") != FArgs.end()) {}

bool Source::Next(Item& Out) {
    for (;;) {
        if (FWalk.Next(Out)) return true;
        std::string path;
        bool named = false;  // on standard input
        if (FReadingInput) {
            if (!ReadName(path)) {
                FReadingInput = false;
                continue;
            }
            // The system would take the name only up to its NUL, and so read another file.
            if (path.find('\0') != std::string::npos) {
                if (!FWalk.Wanted(path)) continue;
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
            if (FWalk.Enter(path, st, Out)) return true;
            continue;
        }
        if (named && !FWalk.Wanted(path)) continue;
        Out = Item{std::move(path), std::nullopt};
        return true;
    }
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

}  // namespace tagscope::cli
