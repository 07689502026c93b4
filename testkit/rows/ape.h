#pragma once
// The APE tag row: its reader's state as a line, its checks, a good file and its seeds.
#include "readers/APEtag.h"
#include "readers/ExactText.h"
#include "testkit/Builders.h"
#include "testkit/Checks.h"
#include "testkit/Row.h"

namespace checks {

template <>
inline std::string Describe<TAPEtag>(const TAPEtag& R) {
    std::ostringstream o;
    o << R.Exists() << " " << R.Version() << " " << R.Size() << Quote(R.Title())
      << Quote(R.Artist()) << Quote(R.Album()) << " " << +R.Track() << Quote(R.Year())
      << Quote(R.Genre()) << Quote(R.Comment()) << Quote(R.Copyright());
    return o.str();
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

template <>
struct Row<tagscope::ReaderKey::ape> {
    static std::string Check(const std::string& Path, Input B, TAPEtag& Used) {
        return CheckAPEtag(Path, B, Used);
    }
    static Bytes GoodFile() { return build::TaggedStream(); }
    static void Seeds(Seeds& Out) {
        using namespace build;
        Out.push_back({"v1.ape", Zeros(128) + SampleApeTag(1000, false)});
        Out.push_back({"v2.ape", Zeros(16) + SampleApeTag(2000, true) + SampleID3v1("T", 1, 1)});
        Out.push_back({"empty.ape", Zeros(96) + ApeFooter("APETAGEX", 2000, 32, 0, 0)});
        // 2 GiB + 32 bytes, a hole but for the footer, which claims 0x7FFFFFFF bytes and items;
        // the same with a value behind the hole, before an ID3v1 trailer.
        const Bytes claims = ApeFooter("APETAGEX", 2000, 0x7FFFFFFF, 0x7FFFFFFF, 0);
        Out.push_back({"sparse-2gib.ape", Sparse(0, 0x80000000u, claims)});
        Out.push_back(
            {"sparse-item.ape",
             Sparse(0, 0x7FFFFF00u, ApeItem("Title", "t") + claims + SampleID3v1("T", 1, 1))});
    }
};

}  // namespace checks
