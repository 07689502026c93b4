#include "platform/Profile.h"

#include "files/BinaryFile.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace tagscope {

namespace {

constexpr std::size_t ValueLimit = 2047;

bool IsBlank(unsigned char C) {
    return C == ' ' || C == '\t' || C == '\r' || C == '\v' || C == '\f';
}

std::string TrimBlanks(const std::string& S) {
    std::size_t first = 0, last = S.size();
    while (first < last && IsBlank(static_cast<unsigned char>(S[first]))) ++first;
    while (last > first && IsBlank(static_cast<unsigned char>(S[last - 1]))) --last;
    return S.substr(first, last - first);
}

// A name (section or key) compared while it streams past, without keeping more of it than the
// name it is compared with: blanks around it are dropped, blanks inside it kept.
class NameMatcher {
public:
    void Start(const std::string& Wanted) {
        FWanted = &Wanted;
        FLength = 0;
        FPending.clear();
        FPendingOverflow = false;
        FMatches = true;
    }
    void Add(unsigned char C) {
        if (IsBlank(C)) {
            // Kept only while the name could still match; beyond that one mark is enough.
            if (FLength > 0 && FMatches) {
                if (FPending.size() < FWanted->size())
                    FPending += char(C);
                else
                    FPendingOverflow = true;
            }
            return;
        }
        if (FPendingOverflow) FMatches = false;
        for (char b : FPending) Push(b);
        FPending.clear();
        FPendingOverflow = false;
        Push(char(C));
    }
    bool Matches() const { return FMatches && FLength == FWanted->size(); }

private:
    void Push(char C) {
        if (!FMatches) return;
        if (FLength >= FWanted->size() || LowerAscii((*FWanted)[FLength]) != LowerAscii(C)) {
            FMatches = false;
            return;
        }
        ++FLength;
    }
    const std::string* FWanted = nullptr;
    std::size_t FLength = 0;
    std::string FPending;  // blanks that are inside the name if more of it follows
    bool FPendingOverflow = false;
    bool FMatches = true;
};

// A value as it streams past: blanks around it dropped; only as much kept as the cut value
// and the quote test need.
class ValueCollector {
public:
    void Add(unsigned char C) {
        if (IsBlank(C)) {
            if (FLength > 0) {
                if (FKept.size() + FPending.size() <= ValueLimit) FPending += char(C);
                ++FPendingCount;
            }
            return;
        }
        for (std::size_t i = 0; i < FPendingCount; ++i)
            Push(i < FPending.size() ? FPending[i] : ' ');
        FPending.clear();
        FPendingCount = 0;
        Push(char(C));
        FLast = char(C);
    }
    std::string Value() {
        std::string value = FKept;
        if (FLength >= 2 && (FKept[0] == '"' || FKept[0] == '\'') && FLast == FKept[0])
            value = FKept.substr(1, FLength - 2);
        if (value.size() > ValueLimit) value.resize(ValueLimit);
        // The value is handed over as a zero-terminated text.
        if (const auto nul = value.find('\0'); nul != std::string::npos) value.resize(nul);
        return value;
    }

private:
    void Push(char C) {
        if (FKept.size() < ValueLimit + 1) FKept += C;
        ++FLength;
    }
    std::string FKept;
    std::string FPending;  // the blanks inside the value not yet known to be inside it
    std::size_t FPendingCount = 0;
    std::size_t FLength = 0;
    char FLast = 0;
};

}  // namespace

std::string WindowsDirectory() {
    if (const char* dir = std::getenv("WINDIR"); dir && *dir) return dir;
    if (const char* dir = std::getenv("XDG_CONFIG_HOME"); dir && *dir) return dir;
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    if (!home.empty() && home.back() == '/') home.pop_back();
    return home + "/.config";
}

std::string GetProfileString(const std::string& FileName, const std::string& SectionName,
                             const std::string& KeyName, const std::string& Default) {
    return tagscope::GetProfileStrings(FileName, SectionName, {&KeyName, 1}, Default)[0];
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the order of GetProfileString
std::vector<std::string> GetProfileStrings(const std::string& FileName,
                                           const std::string& SectionName,
                                           std::span<const std::string> KeyNames,
                                           const std::string& Default) {
    // The names asked for lose their blanks as the names in the file do.
    const std::string section = TrimBlanks(SectionName);
    std::vector<std::string> keys;
    for (const std::string& k : KeyNames) keys.push_back(TrimBlanks(k));
    std::vector<std::string> values(keys.size(), Default);
    std::vector<bool> found(keys.size(), false);
    std::size_t missing = keys.size();
    std::vector<std::size_t> taking;  // the keys that the value being read goes to
    std::string path = FileName;
    if (path.find('/') == std::string::npos) {
        std::string dir = WindowsDirectory();
        if (!dir.empty() && dir.back() != '/') dir += '/';
        path = dir + FileName;
    }
    // After this many zero bytes in a row every name has failed to match and a value holds
    // all it can keep, so more of them change nothing: the rest of such a run (a hole of a
    // sparse file, say) is passed without looking at it byte by byte.
    std::size_t zeroLimit = ValueLimit + 2;
    for (const std::string& k : keys) zeroLimit = std::max(zeroLimit, k.size() + 2);
    zeroLimit = std::max(zeroLimit, section.size() + 2);

    // One line at a time, through a fixed buffer: memory does not grow with the file.
    enum class State { LineStart, Comment, SectionName, SectionTail, KeyName, Value, Skip };
    try {
        BinaryFile file(path);
        State state = State::LineStart;
        bool inSection = false;  // inside the first section of that name
        bool sectionSeen = false;
        NameMatcher sectionName;
        std::vector<NameMatcher> names(keys.size());
        ValueCollector value;
        unsigned char chunk[4096];
        bool atFileStart = true;
        bool more = true;
        std::size_t zeros = 0;
        while (more && missing > 0) {
            std::int64_t n = file.Read(chunk, sizeof chunk);
            more = n > 0;
            std::int64_t i = 0;
            if (atFileStart && n >= 3 && chunk[0] == 0xEF && chunk[1] == 0xBB && chunk[2] == 0xBF)
                i = 3;
            atFileStart = false;
            // At the end of the file a last line without a line feed still counts.
            if (!more) chunk[0] = '\n', n = 1;
            for (; i < n; ++i) {
                const unsigned char c = chunk[i];
                if (c != 0) {
                    zeros = 0;
                } else if (++zeros > zeroLimit) {
                    while (i < n && chunk[i] == 0) ++i;
                    if (i == n) file.Seek(file.Position() + file.ZeroRun(file.Size()));
                    --i;
                    continue;
                }
                if (c == '\n') {
                    if (state == State::SectionTail) {
                        if (sectionSeen && inSection) return values;  // the first one is over
                        inSection = sectionName.Matches() && !sectionSeen;
                        sectionSeen = sectionSeen || inSection;
                    } else if (state == State::Value) {
                        const std::string v = value.Value();
                        for (const std::size_t k : taking) values[k] = v, found[k] = true;
                        missing -= taking.size();
                        if (missing == 0) return values;
                    }
                    state = State::LineStart;
                    continue;
                }
                switch (state) {
                case State::LineStart:
                    if (IsBlank(c)) break;
                    if (c == ';') {
                        state = State::Comment;
                    } else if (c == '[') {
                        sectionName.Start(section);
                        state = State::SectionName;
                    } else if (inSection) {
                        for (std::size_t k = 0; k < keys.size(); ++k)
                            names[k].Start(keys[k]), names[k].Add(c);
                        state = State::KeyName;
                    } else {
                        // A key outside the section is never taken.
                        state = State::Skip;
                    }
                    break;
                case State::SectionName:
                    if (c == ']')
                        state = State::SectionTail;
                    else
                        sectionName.Add(c);
                    break;
                case State::KeyName:
                    if (c == '=') {
                        taking.clear();
                        for (std::size_t k = 0; k < keys.size(); ++k)
                            if (!found[k] && names[k].Matches()) taking.push_back(k);
                        if (!taking.empty()) {
                            value = ValueCollector();
                            state = State::Value;
                        } else {
                            state = State::Skip;
                        }
                    } else {
                        for (NameMatcher& name : names) name.Add(c);
                    }
                    break;
                case State::Value: value.Add(c); break;
                case State::Comment:
                case State::SectionTail:
                case State::Skip: break;
                }
            }
        }
    } catch (const FileError&) {}
    return values;
}

}  // namespace tagscope
