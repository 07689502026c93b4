#pragma once
// The ID3v2 row: its reader's state as a line, its checks, a good file and its seeds.
#include <string>

#include <zlib.h>

#include "readers/ID3v2.h"
#include "readers/ExactText.h"
#include "testkit/Builders.h"
#include "testkit/Checks.h"
#include "testkit/Row.h"

namespace checks {

template <>
inline std::string Describe<TID3v2>(const TID3v2& R) {
    std::ostringstream o;
    o << R.Exists() << " " << +R.VersionID() << " " << R.Size() << Quote(R.Title())
      << Quote(R.Artist()) << Quote(R.Album()) << " " << +R.Track() << Quote(R.Year())
      << Quote(R.Genre()) << Quote(R.Comment()) << Quote(R.Composer()) << Quote(R.Encoder())
      << Quote(R.Copyright()) << Quote(R.Language()) << Quote(R.Link());
    return o.str();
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

template <>
struct Row<tagscope::ReaderKey::id3v2> {
    static std::string Check(const std::string& Path, Input B, TID3v2& Used) {
        return CheckID3v2(Path, B, Used);
    }
    static Bytes GoodFile() { return build::TaggedStream(); }
    static void Seeds(Seeds& Out) {
        using namespace build;
        Out.push_back({"v2.mp3", ID3v2(2, 0, TextFrames(2)) + Zeros(16)});
        Out.push_back({"v3.mp3", ID3v2(3, 0, TextFrames(3) + Zeros(32)) + Zeros(16)});
        Out.push_back(
            {"v4.mp3", ID3v2(4, 0x10, TextFrames(4)) + Str("3DI") + Zeros(7) + Zeros(16)});
        // The largest tag a header can claim, a frame, then a hole that ends the walk; and a
        // frame whose size leaps over the hole.
        const Bytes biggest = Str("ID3") + Bytes{3, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
        Out.push_back(
            {"id3v2-sparse.mp3", Sparse(30, 600'000'000, biggest + Frame(3, "TIT2", Str("\0T")))});
        Out.push_back(
            {"sparse-leap.mp3", Sparse(34, 600'000'000,
                                       biggest + Str("APIC") + BE32(600'000'004) + Zeros(2) +
                                           Str("data") + Frame(3, "TALB", Str("\0A")))});
        // Inputs of the large size class: thousands of frames, more than a tag lists, and
        // compressed frames that inflate far beyond what a tag's text may hold.
        Bytes many;
        for (int i = 0; i < 5000; ++i) {
            const Bytes frame =
                Frame(4, i % 2 ? "TPE1" : "TIT2", Str(std::string(1, '\0') + std::to_string(i)));
            many.insert(many.end(), frame.begin(), frame.end());
        }
        Out.push_back({"many-frames.mp3", ID3v2(4, 0, many)});
        const std::string inflated = std::string(1, '\0') + std::string(256 * 1024 - 1, 'a');
        uLongf packedSize = compressBound(uLong(inflated.size()));
        Bytes packed(packedSize);
        compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(inflated.data()),
                  uLong(inflated.size()), Z_BEST_COMPRESSION);
        packed.resize(packedSize);
        Bytes bomb;
        for (int i = 0; i < 200; ++i) {
            const Bytes frame =
                Frame(3, "TIT2", BE32(std::uint32_t(inflated.size())) + packed, 0x80);
            bomb.insert(bomb.end(), frame.begin(), frame.end());
        }
        Out.push_back({"many-compressed.mp3", ID3v2(3, 0, bomb)});
        Out.push_back({"long.mp3", ID3v2(3, 0,
                                         Frame(3, "TIT2", Zeros(1) + Bytes(1000, 'a')) +
                                             Frame(3, "TPE1",
                                                   Str(std::string_view("\x01\xFF\xFE"
                                                                        "A\0",
                                                                        5))))});
    }
};

}  // namespace checks
