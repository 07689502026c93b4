#pragma once
// The Lyrics3v2 row: its reader's state as a line, its checks, a good file and its seeds.
#include <string>

#include "readers/Lyrics3v2Text.h"
#include "readers/StandardText.h"
#include "readers/UTF8.h"
#include "testkit/Builders.h"
#include "testkit/Checks.h"
#include "testkit/Row.h"

namespace checks {

template <>
inline std::string Describe<tagscope::Lyrics3v2Text>(const tagscope::Lyrics3v2Text& L) {
    const tagscope::Lyrics3v2Block& b = L.Block();
    std::string out = std::to_string(b.Exists) + " " + std::to_string(b.Size) + " ";
    for (const tagscope::Lyrics3v2Field& f : b.Fields)
        out += f.ID + "/" + std::to_string(f.Size) + "=" + Quote(f.Text) + (f.Cut ? "+" : "") + " ";
    return out + (b.FieldsCut ? "F" : "");
}

// A block stands just before an ID3v1 trailer and ends in "LYRICS200"; what it lists stays
// within the limits of tag text, in valid UTF-8.
inline std::string CheckLyrics3v2(const std::string& Path, Input B, tagscope::Lyrics3v2Text& Used) {
    Report rep;
    tagscope::Lyrics3v2Text r;
    rep.Expect(LoadTwice(r, Used, Path, rep), "a readable file loads");
    const tagscope::Lyrics3v2Block& b = r.Block();
    const std::int64_t size = B.size();
    if (b.Exists)
        rep.Expect(HasAt(B, size - 128, "TAG") && HasAt(B, size - 128 - 9, "LYRICS200"),
                   "a block ends in \"LYRICS200\" just before an ID3v1 trailer");
    else
        rep.Expect(IsCleared(r), "without a block nothing is listed");
    rep.Expect(b.Fields.size() <= tagscope::TagEntryLimit, "at most TagEntryLimit fields");
    std::size_t text = 0;
    for (const tagscope::Lyrics3v2Field& f : b.Fields) {
        text += f.Text.size();
        rep.Expect(tagscope::CleanUTF8(f.Text) == f.Text, "a field's text is valid UTF-8");
        rep.Expect(f.Text.size() <= tagscope::TextValueLimit, "a field's text within the limit");
        rep.Expect(std::int64_t(f.Size) <= size, "a field lies inside the file");
    }
    rep.Expect(text <= tagscope::TagTextLimit, "the fields' texts stay within the tag's limit");
    return rep.Text();
}

template <>
struct Row<tagscope::ReaderKey::lyrics3v2> {
    static std::string Check(const std::string& Path, Input B, tagscope::Lyrics3v2Text& Used) {
        return CheckLyrics3v2(Path, B, Used);
    }
    static Bytes GoodFile() {
        using namespace build;
        return Zeros(500) + SampleApeTag(2000, true) +
               Lyrics3v2(Lyrics3v2Field("IND", "10") + Lyrics3v2Field("LYR", "la la")) +
               SampleID3v1("T", 1, 1);
    }
    static void Seeds(Seeds& Out) {
        using namespace build;
        Out.push_back({"lyrics.tag", GoodFile()});
        Out.push_back({"lyrics-alone.tag", Lyrics3v2({}) + SampleID3v1("T", 1, 1)});
        // A size that leads before the start of the file, and a hole in front of a block.
        Out.push_back({"lyrics-short.tag", Str("999999LYRICS200") + SampleID3v1("T", 1, 1)});
        Out.push_back({"lyrics-sparse.tag",
                       Sparse(0, 0x7FFFFF00u,
                              Lyrics3v2(Lyrics3v2Field("LYR", "x")) + SampleID3v1("T", 1, 1))});
    }
};

}  // namespace checks
