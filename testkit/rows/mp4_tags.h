/*
 * Exercises the tag reader on files made by the MP4 row's builders, and borrows that row's PutMP4
 * for optional values. Describe writes out the items one by one, where the MP4 row only counts
 * them. CheckMP4Text ties the reader's answers to the place and size of the ilst box and to the
 * limits on entries and text.
 */
#pragma once
// The MP4 tags row: its reader's state as a line, its checks, a good file and its seeds.
#include <string>

#include "readers/MP4Text.h"
#include "readers/UTF8.h"
#include "testkit/rows/mp4.h"

namespace checks {

template <>
inline std::string Describe<tagscope::MP4Text>(const tagscope::MP4Text& T) {
    std::ostringstream o;
    o << T.Exists() << " " << T.IlstAt() << " " << T.Size() << Quote(T.Title()) << Quote(T.Artist())
      << Quote(T.Album()) << Quote(T.Genre()) << Quote(T.Encoder()) << " ";
    PutMP4(o, T.Track());
    PutMP4(o, T.TrackTotal());
    PutMP4(o, T.Disc());
    for (const tagscope::MP4Item& i : T.Items()) {
        o << Quote(i.Key) << Quote(i.Name) << i.Size << Quote(i.Text) << i.Cut << " ";
        PutMP4(o, i.DataType);
        PutMP4(o, i.Integer);
        if (i.Picture) PutMP4(o, i.Picture->Offset);
    }
    o << T.ItemsCut();
    for (const std::string& w : T.Warnings()) o << Quote(w);
    return o.str();
}

// Items lie inside their ilst, which lies inside the file; texts are valid UTF-8 within the
// limits.
inline std::string CheckMP4Text(const std::string& Path, Input B, tagscope::MP4Text& Used) {
    Report rep;
    tagscope::MP4Text r;
    rep.Expect(LoadTwice(r, Used, Path, rep), "a readable file loads");
    if (!r.Exists()) rep.Expect(r.Items().empty(), "without an ilst no items");
    if (r.Exists()) {
        // The type follows the 4-byte size, hence the + 4.
        rep.Expect(HasAt(B, r.IlstAt() + 4, "ilst"), "the ilst where it is said to be");
        rep.Expect(r.IlstAt() + r.Size() <= B.size(), "the ilst inside the file");
    }
    rep.Expect(r.Items().size() <= tagscope::TagEntryLimit, "at most TagEntryLimit items");
    std::size_t text = 0;
    for (const tagscope::MP4Item& i : r.Items()) {
        // Summed over the items, because TagTextLimit is held against the whole tag and not
        // against a single text.
        text += i.Text.size();
        // Cleaning must leave the text as it is; a difference means that bytes which are not valid
        // UTF-8 reached the caller.
        rep.Expect(tagscope::CleanUTF8(i.Text) == i.Text, "an item's text is valid UTF-8");
        rep.Expect(std::int64_t(i.Size) <= r.Size(), "an item's value inside its ilst");
    }
    rep.Expect(text <= tagscope::TagTextLimit, "the texts stay within the tag's limit");
    return rep.Text();
}

template <>
struct Row<tagscope::ReaderKey::mp4_tags> {
    static std::string Check(const std::string& Path, Input B, tagscope::MP4Text& Used) {
        return CheckMP4Text(Path, B, Used);
    }
    static Bytes GoodFile() { return build::m4a::File({}, build::m4a::SampleItems()); }
    static void Seeds(Seeds& Out) {
        using namespace build::m4a;
        Out.push_back({"tags.m4a", GoodFile()});
        // The text holds hexadecimal numbers: a delay of 0x400 = 1024, a padding of 0x378 = 888
        // and 0x15888 = 88200 samples, together 90112 or 88 packets of 1024. A gnre value is an
        // ID3v1 genre number plus one, so 18 stands for 17.
        Out.push_back(
            {"freeform.m4a",
             File({}, Freeform("iTunSMPB", " 00000000 00000400 00000378 0000000000015888") +
                          Box("gnre", Data(0, BE16(18))))});
    }
};

}  // namespace checks
