#pragma once
// What every reader must answer for a regular file holding the given bytes, checked the same
// way by the fuzz targets and by the regression tests of earlier findings. Each check loads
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
#include "readers/APEtag.h"
#include "readers/CDAtrack.h"
#include "readers/ID3v1.h"
#include "readers/ID3v2.h"
#include "readers/MPEGplus.h"
#include "readers/TagText.h"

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

// One line per reader state, so that two readers can be compared as a whole.
inline std::string Describe(const TCDAtrack& R) {
    std::ostringstream o;
    o.precision(17);
    o << R.Valid() << Quote(R.Title()) << Quote(R.Artist()) << Quote(R.Album()) << " "
      << R.Duration() << " " << R.Track() << " " << R.Position();
    return o.str();
}
inline std::string Describe(const TID3v1& R) {
    std::ostringstream o;
    o << R.Exists() << " " << +R.VersionID() << Quote(R.Title()) << Quote(R.Artist())
      << Quote(R.Album()) << Quote(R.Year()) << Quote(R.Comment()) << " " << +R.Track() << " "
      << +R.GenreID() << Quote(R.Genre());
    return o.str();
}
inline std::string Describe(const TID3v2& R) {
    std::ostringstream o;
    o << R.Exists() << " " << +R.VersionID() << " " << R.Size() << Quote(R.Title())
      << Quote(R.Artist()) << Quote(R.Album()) << " " << +R.Track() << Quote(R.Year())
      << Quote(R.Genre()) << Quote(R.Comment()) << Quote(R.Composer()) << Quote(R.Encoder())
      << Quote(R.Copyright()) << Quote(R.Language()) << Quote(R.Link());
    return o.str();
}
inline std::string Describe(const TAPEtag& R) {
    std::ostringstream o;
    o << R.Exists() << " " << R.Version() << " " << R.Size() << Quote(R.Title())
      << Quote(R.Artist()) << Quote(R.Album()) << " " << +R.Track() << Quote(R.Year())
      << Quote(R.Genre()) << Quote(R.Comment()) << Quote(R.Copyright());
    return o.str();
}
inline std::string Describe(const TMPEGplus& R) {
    std::ostringstream o;
    o.precision(17);
    o << R.Valid() << " " << +R.ChannelModeID() << " " << R.ChannelMode() << " " << R.FileSize()
      << " " << R.FrameCount() << " " << R.HeaderBitRate() << " " << +R.StreamVersion() << " "
      << +R.ProfileID() << " " << R.Profile() << " " << R.BitRate() << " " << R.Duration() << " "
      << R.Corrupted() << " | " << Describe(R.ID3v1()) << " | " << Describe(R.ID3v2()) << " | "
      << Describe(R.APEtag());
    return o.str();
}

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

inline bool IsCleared(const TCDAtrack& R) {
    TCDAtrack c;
    return Describe(R) == Describe(c);
}
inline bool IsCleared(const TID3v1& R) {
    TID3v1 c;
    return Describe(R) == Describe(c);
}
inline bool IsCleared(const TID3v2& R) {
    TID3v2 c;
    return Describe(R) == Describe(c);
}
inline bool IsCleared(const TAPEtag& R) {
    TAPEtag c;
    return Describe(R) == Describe(c);
}
inline bool IsCleared(const TMPEGplus& R) {
    TMPEGplus c;
    return Describe(R) == Describe(c);
}

// Whether the reader reads its file once a load: a load of a file that changes meanwhile then
// answers as for one of its states. A reader that reads it more than once may combine two.
template <class Reader>
inline constexpr bool ReadsOnce = false;

// One read of the 44-byte header; the disc database is another file.
template <>
inline constexpr bool ReadsOnce<TCDAtrack> = true;

// The disc database is whatever WINDIR/cdplayer.ini holds; its texts can only be bounded.
inline std::string CheckCDAtrack(const std::string& Path, Input B, TCDAtrack& Used) {
    Report rep;
    TCDAtrack r;
    rep.Expect(LoadTwice(r, Used, Path, rep), "a readable file loads");
    const bool valid = B.size() >= 16 && HasAt(B, 0, "RIFF") && HasAt(B, 8, "CDDAfmt ");
    rep.Equal(r.Valid(), valid, "Valid");
    if (valid) {
        const auto frames = [&](int Offset) {
            return double(std::int32_t(LE32(B, Offset))) / 75.0;
        };
        rep.Equal(r.Track(), std::uint16_t(At(B, 22) | At(B, 23) << 8), "Track");
        rep.Equal(r.Position(), frames(28), "Position");
        rep.Equal(r.Duration(), frames(32), "Duration");
        rep.Expect(r.Title().size() <= 2047 && r.Artist().size() <= 2047 &&
                       r.Album().size() <= 2047,
                   "a disc-database value is at most 2047 characters");
    } else {
        rep.Expect(IsCleared(r), "a file that is no track leaves every result empty");
    }
    return rep.Text();
}

// One read of the 128-byte trailer.
template <>
inline constexpr bool ReadsOnce<TID3v1> = true;

inline std::string CheckID3v1(const std::string& Path, Input B, TID3v1& Used) {
    Report rep;
    TID3v1 r;
    const bool loaded = LoadTwice(r, Used, Path, rep);
    rep.Equal(loaded, B.size() >= 128, "LoadFromFile");
    const std::int64_t t = B.size() - 128;
    const bool exists = loaded && HasAt(B, t, "TAG");
    rep.Equal(r.Exists(), exists, "Exists");
    if (!exists) {
        rep.Expect(IsCleared(r), "without a trailer every field keeps its cleared value");
        return rep.Text();
    }
    const auto text = [&](int From, int Length) {
        std::string s;
        for (int k = 0; k < Length; ++k) s += char(B[t + From + k]);
        while (!s.empty() && std::uint8_t(s.back()) <= 32) s.pop_back();
        return s;
    };
    const std::uint8_t m = At(B, t + 125), n = At(B, t + 126);
    const bool v11 = (m == 0 && n != 0) || (m == 32 && n != 32);
    rep.Equal(r.VersionID(), v11 ? 2 : 1, "VersionID");
    rep.Expect(r.Title() == text(3, 30), "Title");
    rep.Expect(r.Artist() == text(33, 30), "Artist");
    rep.Expect(r.Album() == text(63, 30), "Album");
    rep.Expect(r.Year() == text(93, 4), "Year");
    rep.Expect(r.Comment() == text(97, v11 ? 28 : 30), "Comment");
    rep.Equal(r.Track(), v11 ? n : 0, "Track");
    rep.Equal(r.GenreID(), At(B, t + 127), "GenreID");
    return rep.Text();
}

// The tag size of an ID3v2 header: the four size bytes at full 8 bits, plus header and footer;
// 0 when it claims more than the file holds.
inline std::int64_t ExpectedID3v2Size(Input B) {
    if (B.size() < 10 || !HasAt(B, 0, "ID3")) return 0;
    std::int64_t s = std::int64_t(At(B, 6)) * (1 << 21) + std::int64_t(At(B, 7)) * (1 << 14) +
                     std::int64_t(At(B, 8)) * (1 << 7) + At(B, 9) + 10;
    if (At(B, 5) & 0x10) s += 10;
    return s > B.size() ? 0 : s;
}

inline std::string CheckID3v2(const std::string& Path, Input B, TID3v2& Used) {
    Report rep;
    TID3v2 r;
    const bool loaded = LoadTwice(r, Used, Path, rep);
    rep.Equal(loaded, B.size() >= 10, "LoadFromFile");
    const bool exists = loaded && HasAt(B, 0, "ID3");
    rep.Equal(r.Exists(), exists, "Exists");
    if (!exists) {
        rep.Expect(IsCleared(r), "without a tag every field keeps its cleared value");
        return rep.Text();
    }
    rep.Equal(r.VersionID(), At(B, 3), "VersionID");
    rep.Equal(std::int64_t(r.Size()), ExpectedID3v2Size(B), "Size");
    const std::pair<const char*, const std::string*> texts[] = {
        {"Title", &r.Title()},       {"Artist", &r.Artist()},   {"Album", &r.Album()},
        {"Year", &r.Year()},         {"Genre", &r.Genre()},     {"Comment", &r.Comment()},
        {"Composer", &r.Composer()}, {"Encoder", &r.Encoder()}, {"Copyright", &r.Copyright()},
        {"Language", &r.Language()}, {"Link", &r.Link()}};
    const bool framesRead = r.VersionID() >= 2 && r.VersionID() <= 4 && r.Size() > 0;
    for (const auto& [name, s] : texts) {
        rep.Expect(s->size() <= std::size_t(tagscope::ValueLimit), name, "is at most 250 bytes");
        if (!framesRead) rep.Expect(s->empty(), name, "is empty without a readable tag");
        // Genre keeps what follows its last ")" as it is, and Year may be the first four
        // characters of a longer date: neither need end on a visible character.
        if (s != &r.Genre() && s != &r.Year()) rep.Expect(IsTrimmed(*s), name, "is trimmed");
    }
    if (!framesRead) rep.Equal(r.Track(), 0, "Track without a readable tag");
    return rep.Text();
}

inline std::string CheckAPEtag(const std::string& Path, Input B, TAPEtag& Used) {
    Report rep;
    TAPEtag r;
    const bool loaded = LoadTwice(r, Used, Path, rep);
    const std::int64_t size = B.size();
    const int shift = size >= 128 && HasAt(B, size - 128, "TAG") ? 128 : 0;
    rep.Equal(loaded, size >= 128 && size - shift - 32 >= 0, "LoadFromFile");
    const std::int64_t footer = size - shift - 32;
    const bool exists = loaded && HasAt(B, footer, "APETAGEX");
    rep.Equal(r.Exists(), exists, "Exists");
    if (!exists) {
        rep.Expect(IsCleared(r), "without a tag every field keeps its cleared value");
        return rep.Text();
    }
    rep.Equal(r.Version(), std::int32_t(LE32(B, footer + 8)), "Version");
    rep.Equal(r.Size(), std::int32_t(LE32(B, footer + 12)), "Size");
    const std::pair<const char*, const std::string*> texts[] = {
        {"Title", &r.Title()},        {"Artist", &r.Artist()}, {"Album", &r.Album()},
        {"Year", &r.Year()},          {"Genre", &r.Genre()},   {"Comment", &r.Comment()},
        {"Copyright", &r.Copyright()}};
    for (const auto& [name, s] : texts) {
        rep.Expect(s->size() <= std::size_t(tagscope::ValueLimit), name, "is at most 250 bytes");
        // Decoded UTF-8 may end in a code that maps to a control character.
        if (r.Version() <= 1000) rep.Expect(IsTrimmed(*s), name, "is trimmed");
    }
    return rep.Text();
}

inline std::string CheckMPEGplus(const std::string& Path, Input B, TMPEGplus& Used) {
    Report rep;
    TMPEGplus r;
    const bool loaded = LoadTwice(r, Used, Path, rep);
    const std::int64_t size = B.size();
    const std::int64_t h = ExpectedID3v2Size(B);
    rep.Equal(std::int64_t(r.ID3v2().Size()), h, "ID3v2 Size, the header's offset");
    rep.Equal(loaded, size - h >= 12, "LoadFromFile");

    const std::uint32_t i0 = LE32(B, h), i1 = LE32(B, h + 4);
    const std::uint8_t b1 = At(B, h + 1), b2 = At(B, h + 2), b10 = At(B, h + 10),
                       b11 = At(B, h + 11);
    int version = 0;
    if (i0 == 0x072B504Du)
        version = 7;
    else if (const int k = (b1 & 0x1F) >> 1; k == 3 || k == 7 || k == 11)
        version = k == 3 ? 4 : k == 7 ? 5 : 6;
    const bool valid = loaded && size > 0 && version != 0;
    rep.Equal(r.Valid(), valid, "Valid");
    if (!valid) {
        TMPEGplus c;
        rep.Equal(r.FileSize(), std::int64_t(0), "FileSize of an unrecognised file");
        rep.Expect(Describe(r.ID3v1()) == Describe(c.ID3v1()) &&
                       Describe(r.APEtag()) == Describe(c.APEtag()),
                   "the tags at the end are read only for a recognised stream");
        rep.Expect(!r.Corrupted() && r.BitRate() == 0 && r.Duration() == 0.0 &&
                       r.StreamVersion() == 0 && r.ChannelMode() == "Unknown" &&
                       r.Profile() == "Unknown",
                   "an unrecognised file reports nothing");
        return rep.Text();
    }
    rep.Equal(r.FileSize(), size, "FileSize");
    rep.Equal(r.StreamVersion(), version, "StreamVersion");
    const std::int32_t frames = version == 4 ? std::int32_t(i1 >> 16) : std::int32_t(i1);
    rep.Equal(r.FrameCount(), frames, "FrameCount");
    const int mode = version == 7 ? ((b11 & 0x7F) < 0x40 ? 1 : 2) : ((b2 & 0x7F) == 0 ? 1 : 2);
    rep.Equal(r.ChannelModeID(), mode, "ChannelModeID");
    rep.Equal(r.HeaderBitRate(), version <= 5 ? int(i0 >> 23) : 0, "HeaderBitRate");
    int profile = 0;
    if (version == 7)
        profile = b10 == 0x80   ? 1
                  : b10 == 0x90 ? 2
                  : b10 == 0xA0 ? 3
                  : b10 == 0xB0 ? 4
                  : b10 == 0xC0 ? 5
                                : 0;
    rep.Equal(r.ProfileID(), profile, "ProfileID");

    std::uint16_t rate = r.HeaderBitRate();
    if (rate == 0 && frames > 0) {
        const std::int64_t audio =
            size - r.ID3v2().Size() - r.APEtag().Size() - (r.ID3v1().Exists() ? 128 : 0);
        const long double v = (long double)(audio * 8) * 44.1L / frames / 1152;
        rate = std::uint16_t(std::llrint(v));
    }
    rep.Equal(r.BitRate(), rate, "BitRate");
    rep.Equal(r.Duration(), double((long double)(std::int64_t(frames) * 1152) / 44100), "Duration");
    rep.Equal(r.Corrupted(), r.BitRate() < 16 || r.BitRate() > 480, "Corrupted");
    rep.Equal(r.FileSize(), size, "FileSize after reading BitRate");
    return rep.Text();
}

}  // namespace checks
