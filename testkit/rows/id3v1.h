/*
 * Works out the ID3v1 fields anew from the last 128 bytes and compares them with the reader's
 * answers. CheckID3v1 settles loading and the "TAG" mark first, because the field offsets mean
 * nothing without them; otherwise it asks for cleared fields and stops.
 */
#pragma once
// The ID3v1 row: its reader's state as a line, its checks, a good file and its seeds.
#include "readers/ID3v1.h"
#include "testkit/Builders.h"
#include "testkit/Checks.h"
#include "testkit/Row.h"

namespace checks {

template <>
inline std::string Describe<TID3v1>(const TID3v1& R) {
    std::ostringstream o;
    o << R.Exists() << " " << +R.VersionID() << Quote(R.Title()) << Quote(R.Artist())
      << Quote(R.Album()) << Quote(R.Year()) << Quote(R.Comment()) << " " << +R.Track() << " "
      << +R.GenreID() << Quote(R.Genre());
    return o.str();
}

// One read of the 128-byte trailer.
template <>
inline constexpr bool ReadsOnce<TID3v1> = true;

inline std::string CheckID3v1(const std::string& Path, Input B, TID3v1& Used) {
    Report rep;
    TID3v1 r;
    const bool loaded = LoadTwice(r, Used, Path, rep);
    rep.Equal(loaded, B.size() >= 128, "LoadFromFile");
    // Negative below 128 bytes, where loading must fail; loaded is tested first so that t is not
    // used as an offset then.
    const std::int64_t t = B.size() - 128;
    const bool exists = loaded && HasAt(B, t, "TAG");
    rep.Equal(r.Exists(), exists, "Exists");
    if (!exists) {
        rep.Expect(IsCleared(r), "without a trailer every field keeps its cleared value");
        return rep.Text();
    }
    // Strips trailing bytes up to 32, thus zero and space padding, but keeps those inside. The
    // cast stops bytes from 128 up from counting as negative and being stripped.
    const auto text = [&](int From, int Length) {
        std::string s;
        for (int k = 0; k < Length; ++k) s += char(B[t + From + k]);
        while (!s.empty() && std::uint8_t(s.back()) <= 32) s.pop_back();
        return s;
    };
    const std::uint8_t m = At(B, t + 125), n = At(B, t + 126);
    // These are the last two bytes of the 30-byte comment. 0 then 7 means track 7 and a comment of
    // 28 bytes; 32 then 32 is padding; 32 then 0 counts as version 2 with track 0.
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

template <>
struct Row<tagscope::ReaderKey::id3v1> {
    static std::string Check(const std::string& Path, Input B, TID3v1& Used) {
        return CheckID3v1(Path, B, Used);
    }
    static Bytes GoodFile() { return build::TaggedStream(); }
    static void Seeds(Seeds& Out) {
        using namespace build;
        Out.push_back({"v10.mp3", Zeros(64) + SampleID3v1("Title", 0, 17)});
        Out.push_back({"v11.mp3", SampleID3v1("Title", 7, 147)});
        Out.push_back({"notag.mp3", Zeros(128)});
        // The trailer starts at 4294967295, the largest unsigned 32-bit offset, so the rest of it
        // lies beyond that range.
        Out.push_back({"id3v1-sparse.mp3", Sparse(0, 0xFFFFFFFFu, SampleID3v1("Title", 7, 147))});
    }
};

}  // namespace checks
