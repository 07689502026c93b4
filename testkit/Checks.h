#pragma once
// The tools of every row's checks (testkit/rows/KEY.h): what a reader must answer for a regular
// file holding the given bytes, checked the same way by the fuzz targets and by the regression
// tests of earlier findings. Each check loads
// the file into a fresh reader and into one that has read other files before (so a result
// that survives Clear shows up), compares the two, and tests the answers that follow from the
// bytes alone. The result is empty when all holds, else it says what did not.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "testkit/Input.h"

namespace checks {

// Bytes past the end of the input read as zero: the readers never see them, so the
// expectations below must not depend on them.
inline std::uint8_t At(Input B, std::int64_t I) { return I >= 0 && I < B.size() ? B[I] : 0; }
inline std::uint32_t LE32(Input B, std::int64_t I) {
    return std::uint32_t(At(B, I)) | std::uint32_t(At(B, I + 1)) << 8 |
           std::uint32_t(At(B, I + 2)) << 16 | std::uint32_t(At(B, I + 3)) << 24;
}
inline bool HasAt(Input B, std::int64_t I, std::string_view S) {
    if (I < 0 || I + std::int64_t(S.size()) > B.size()) return false;
    for (std::size_t k = 0; k < S.size(); ++k)
        if (B[I + std::int64_t(k)] != std::uint8_t(S[k])) return false;
    return true;
}
inline bool IsTrimmed(std::string_view S) {
    return S.empty() || (std::uint8_t(S.front()) > 32 && std::uint8_t(S.back()) > 32);
}

class Report {
public:
    void Expect(bool Ok, const char* What, const char* Rule = nullptr) {
        if (!Ok) FText << What << (Rule ? " " : "") << (Rule ? Rule : "") << "\n";
    }
    template <class A, class B>
    void Equal(const A& Actual, const B& Expected, const char* What) {
        if (!(Actual == Expected))
            FText << What << ": got " << +Actual << ", expected " << +Expected << "\n";
    }
    std::string Text() const { return FText.str(); }

private:
    std::ostringstream FText;
};

inline std::string Quote(std::string_view S) {
    std::string out = "\"";
    for (unsigned char c : S) {
        if (c >= 32 && c < 127 && c != '"' && c != '\\')
            out += char(c);
        else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out + "\"";
}
inline std::string Quote(std::u16string_view S) {
    std::string out = "u\"";
    for (char16_t c : S) {
        char buf[12];
        std::snprintf(buf, sizeof buf, "%04X ", unsigned(c));
        out += buf;
    }
    return out + "\"";
}

// One line per reader state, so that two readers can be compared as a whole; each row's file
// specialises it for its reader.
template <class Reader>
std::string Describe(const Reader& R);

// Loads Path into a fresh reader and into Used (which has read other files before); both
// must give the same answer. Returns the load's result; Fresh keeps the state.
template <class Reader>
bool LoadTwice(Reader& Fresh, Reader& Used, const std::string& Path, Report& Rep) {
    const bool a = Fresh.LoadFromFile(Path);
    const bool b = Used.LoadFromFile(Path);
    Rep.Expect(a == b, "a used reader answers like a fresh one");
    Rep.Expect(Describe(Fresh) == Describe(Used), "a used reader holds what a fresh one holds");
    const std::string before = Describe(Fresh);
    Rep.Expect(Describe(Fresh) == before, "reading the properties changes nothing");
    return a;
}

// A reader that holds what a cleared one holds.
template <class Reader>
bool IsCleared(const Reader& R) {
    const Reader cleared;
    return Describe(R) == Describe(cleared);
}

// Whether the reader reads its file once a load: a load of a file that changes meanwhile then
// answers as for one of its states. A reader that reads it more than once may combine two.
template <class Reader>
inline constexpr bool ReadsOnce = false;

}  // namespace checks
