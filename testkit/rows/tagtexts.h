/*
 * Loads one file into two readers, one fresh and one already used, and compares them with each
 * other and with the raw bytes. CheckTagTexts flattens both with Describe, so anything left over
 * from an earlier load shows as a difference between two strings. It then works out from the bytes
 * alone which ID3 tags must be found, and holds the fresh reader's texts to the limits on length,
 * number and encoding. The Row specialization passes a path, its bytes and the used reader to that
 * check.
 */
#pragma once
// The tagtexts row, the standard view of the three tags: as one line, for the fuzz target and the fault tests
// (two loads that answer alike give equal lines), and what it must answer for a file of the
// given bytes: within the limits, in valid UTF-8, and a used reader answers like a fresh one.
#include <optional>
#include <string>

#include "readers/StandardText.h"
#include "readers/TagTexts.h"
#include "testkit/Builders.h"
#include "readers/UTF8.h"
#include "testkit/Checks.h"
#include "testkit/Row.h"

namespace checks {

// Of a reader's state, only what is added here takes part in the comparison of two loads. The
// fields end with the byte 0x1F, so "ab" before an empty field differs from "a" before "b".
template <>
inline std::string Describe<tagscope::TagTexts>(const tagscope::TagTexts& T) {
    std::string out;
    auto add = [&](std::string_view S) { out.append(S).push_back('\x1f'); };
    // A missing number becomes "-", which keeps it apart from a stored 0.
    auto number = [&](const std::optional<std::uint32_t>& N) { add(N ? std::to_string(*N) : "-"); };
    const tagscope::ID3v1Text& v1 = T.ID3v1();
    for (const std::string* s :
         {&v1.Title(), &v1.Artist(), &v1.Album(), &v1.Year(), &v1.Comment(), &v1.Genre()})
        add(*s);
    number(v1.Track());
    const tagscope::ID3v2Text& v2 = T.ID3v2();
    for (const std::string* s :
         {&v2.Title(), &v2.Artist(), &v2.Album(), &v2.Year(), &v2.Genre(), &v2.Comment(),
          &v2.Composer(), &v2.Encoder(), &v2.Copyright(), &v2.Language(), &v2.Link()})
        add(*s);
    for (const auto& n : {v2.Track(), v2.TrackTotal(), v2.Disc(), v2.DiscTotal()}) number(n);
    for (const tagscope::ID3v2Frame& f : v2.Frames()) add(f.ID + "=" + f.Text + (f.Cut ? "+" : ""));
    const tagscope::APEText& ape = T.APE();
    for (const std::string* s : {&ape.Title(), &ape.Artist(), &ape.Album(), &ape.Year(),
                                 &ape.Genre(), &ape.Comment(), &ape.Composer(), &ape.Copyright()})
        add(*s);
    for (const tagscope::APEItem& i : ape.Items()) add(i.Key + "=" + i.Text + "/" + i.Name);
    // The cut flags follow the last separator: both set give "FI", neither adds nothing.
    return out + (v2.FramesCut() ? "F" : "") + (ape.ItemsCut() ? "I" : "");
}

namespace text {
using namespace tagscope;
// Relies on CleanUTF8 returning valid text unchanged, so a difference means something had to be
// altered.
inline bool ValidUTF8(std::string_view S) { return CleanUTF8(S) == S; }

inline std::string CheckTagTexts(const std::string& Path, Input B, TagTexts& Used) {
    Report rep;
    TagTexts r;
    const bool loaded = r.LoadFromFile(Path);
    rep.Expect(loaded, "a file that exists opens");
    // The && runs left to right, so Used has loaded this file before Describe reads it.
    rep.Expect(Used.LoadFromFile(Path) == loaded && Describe(Used) == Describe(r),
               "a used reader answers like a fresh one");
    // An ID3v2 header takes 10 bytes, so this depends on the file's size alone, whether or not a
    // tag is there.
    rep.Equal(r.ID3v2Read(), B.size() >= 10, "ID3v2Read");
    rep.Equal(r.ID3v2().Exists(), B.size() >= 10 && HasAt(B, 0, "ID3"), "ID3v2 Exists");
    // An ID3v1 tag is the last 128 bytes: in a file of 200 bytes "TAG" must stand at 72. The size
    // test comes first and keeps the offset from going negative.
    rep.Equal(r.ID3v1().Exists(), B.size() >= 128 && HasAt(B, std::int64_t(B.size()) - 128, "TAG"),
              "ID3v1 Exists");

    // The views point into strings held by r, so r must not load again while texts is in use.
    // These are the text fields Describe lists by name; one added there needs adding here for its
    // limits to be checked.
    const std::vector<std::string_view> texts = [&] {
        std::vector<std::string_view> t;
        const ID3v1Text& v1 = r.ID3v1();
        for (const std::string* s :
             {&v1.Title(), &v1.Artist(), &v1.Album(), &v1.Year(), &v1.Comment(), &v1.Genre()})
            t.push_back(*s);
        const ID3v2Text& v2 = r.ID3v2();
        for (const std::string* s :
             {&v2.Title(), &v2.Artist(), &v2.Album(), &v2.Year(), &v2.Genre(), &v2.Comment(),
              &v2.Composer(), &v2.Encoder(), &v2.Copyright(), &v2.Language(), &v2.Link()})
            t.push_back(*s);
        const APEText& ape = r.APE();
        for (const std::string* s :
             {&ape.Title(), &ape.Artist(), &ape.Album(), &ape.Year(), &ape.Genre(), &ape.Comment(),
              &ape.Composer(), &ape.Copyright()})
            t.push_back(*s);
        return t;
    }();
    for (const std::string_view t : texts) {
        rep.Expect(ValidUTF8(t), "every field is valid UTF-8");
        rep.Expect(t.size() <= TextValueLimit, "no field is longer than the value limit");
    }
    // Texts that each keep to TextValueLimit can still exceed TagTextLimit together, hence the
    // running sum.
    std::size_t frameText = 0;
    rep.Expect(r.ID3v2().Frames().size() <= TagEntryLimit, "at most TagEntryLimit frames");
    for (const ID3v2Frame& f : r.ID3v2().Frames()) {
        frameText += f.Text.size();
        rep.Expect(ValidUTF8(f.Text) && f.Text.size() <= TextValueLimit,
                   "a frame's text is valid UTF-8 within the limit");
        // This holds one way only: HasText with an empty Text passes.
        rep.Expect(f.HasText || f.Text.empty(), "a frame without text has none");
        rep.Expect(!(f.Encrypted && f.HasText), "an encrypted frame has no text");
    }
    rep.Expect(frameText <= TagTextLimit, "the frames' texts stay within the tag's limit");
    std::size_t itemText = 0;
    rep.Expect(r.APE().Items().size() <= TagEntryLimit, "at most TagEntryLimit items");
    for (const APEItem& i : r.APE().Items()) {
        itemText += i.Text.size();
        rep.Expect(ValidUTF8(i.Key) && ValidUTF8(i.Text) && ValidUTF8(i.Name),
                   "an item's texts are valid UTF-8");
        rep.Expect(i.Text.size() <= TextValueLimit, "an item's text stays within the limit");
        rep.Expect(i.Type != APEItem::Kind::Binary || !i.HasText, "a binary item has no text");
        rep.Expect(std::int64_t(i.Size) <= B.size(), "an item's value lies inside the file");
    }
    rep.Expect(itemText <= TagTextLimit, "the items' texts stay within the tag's limit");
    return rep.Text();
}
}  // namespace text

using text::CheckTagTexts;

template <>
struct Row<tagscope::ReaderKey::tagtexts> {
    static std::string Check(const std::string& Path, Input B, tagscope::TagTexts& Used) {
        return CheckTagTexts(Path, B, Used);
    }
    static Bytes GoodFile() { return build::TaggedStream(); }
    // A file with all three tags; the tag rows' inputs come too, as their names claim no row.
    static void Seeds(Seeds& Out) { Out.push_back({"tagged.tag", build::TaggedStream()}); }
};

}  // namespace checks
