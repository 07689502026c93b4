/*
 * Checks the reader of Vorbis comments on a whole file and then on the comment's bytes alone.
 * CheckVorbisComment has a fresh reader and the caller's used one load the file, tests that the
 * comment lies inside it, and holds the fields to the limits. It then copies out the bytes at the
 * reported offset and size and loads them into a third reader, which must agree with the fresh
 * one.
 */
#pragma once
// The Vorbis comment row: its reader's state as a line, its checks, a good file and its seeds.
#include <string>

#include "readers/StandardText.h"
#include "readers/UTF8.h"
#include "readers/VorbisCommentText.h"
#include "testkit/Builders.h"
#include "testkit/Checks.h"
#include "testkit/Row.h"

namespace checks {

template <>
inline std::string Describe<tagscope::VorbisCommentText>(const tagscope::VorbisCommentText& T) {
    std::string out =
        T.Container() + " " + std::to_string(T.Exists()) + " " + std::to_string(T.Offset()) + " " +
        std::to_string(T.Size()) + Quote(T.Vendor()) + std::to_string(T.StoredCount()) +
        Quote(T.Title()) + Quote(T.Artist()) + Quote(T.Album()) + Quote(T.AlbumArtist()) +
        Quote(T.Year()) + Quote(T.Genre()) + Quote(T.Comment()) + Quote(T.Composer()) +
        Quote(T.Encoder()) + Quote(T.Copyright()) + Quote(T.Language()) + " ";
    for (const auto& n : {T.Track(), T.TrackTotal(), T.Disc(), T.DiscTotal()})
        out += n ? std::to_string(*n) + " " : "- ";
    for (const tagscope::VorbisCommentField& f : T.Fields()) {
        // The "=" marks that a value is present, so a key without one differs from a key with an
        // empty value.
        out += Quote(f.Key) + "/" + std::to_string(f.Size) + (f.HasValue ? "=" : "") +
               Quote(f.Text) + (f.Cut ? "+" : "") + std::to_string(f.ValueAt);
        // A picture with neither a size nor a MIME type gives "P--".
        if (f.Picture)
            out += "P" + (f.Picture->Size ? std::to_string(*f.Picture->Size) : std::string("-")) +
                   (f.Picture->MIME ? Quote(*f.Picture->MIME) : std::string("-"));
        out += " ";
    }
    for (const std::string& w : T.Warnings()) out += Quote(w);
    return out + (T.FieldsCut() ? "F" : "");
}

// What the comment lists stays within the limits of tag text, in valid UTF-8.
inline bool CheckCommentLimits(const tagscope::VorbisCommentText& T, Report& Rep) {
    // From here on ok can only turn false. Once it has, the && in the loop skips further cleaning,
    // while text goes on summing.
    bool ok = T.Fields().size() <= tagscope::TagEntryLimit;
    std::size_t text = 0;
    for (const tagscope::VorbisCommentField& f : T.Fields()) {
        text += f.Text.size();
        ok = ok && tagscope::CleanUTF8(f.Text) == f.Text && tagscope::CleanUTF8(f.Key) == f.Key &&
             f.Text.size() <= tagscope::TextValueLimit;
    }
    ok = ok && text <= tagscope::TagTextLimit && tagscope::CleanUTF8(T.Vendor()) == T.Vendor();
    // A reader without a comment passes here, but the value returned is still the bare result.
    Rep.Expect(ok || !T.Exists(), "fields within the limits, in valid UTF-8");
    return ok;
}

inline std::string CheckVorbisComment(const std::string& Path, Input B,
                                      tagscope::VorbisCommentText& Used) {
    Report rep;
    tagscope::VorbisCommentText r;
    rep.Expect(LoadTwice(r, Used, Path, rep), "a readable file loads");
    if (!r.Exists()) rep.Expect(r.Fields().empty() && r.Vendor().empty(), "no comment, no fields");
    // Size is widened to 64 bits before the sum, so the end of the comment does not wrap at 32
    // bits.
    if (r.Exists())
        rep.Expect(r.Offset() >= 0 && r.Offset() + std::int64_t(r.Size()) <= B.size(),
                   "the comment lies inside the file");
    if (r.Container().empty()) rep.Expect(!r.Exists(), "a comment only inside a container");
    CheckCommentLimits(r, rep);
    // The same bytes handed over as a container would: the same fields.
    if (r.Exists()) {
        Bytes block;
        for (std::int64_t i = r.Offset(); i < r.Offset() + std::int64_t(r.Size()); ++i)
            block.push_back(At(B, i));
        tagscope::VorbisCommentText bytes;
        // The offset goes along because the copied block does not tell where in the file it stood.
        bytes.LoadFromBytes(block.data(), block.size(), r.Offset());
        // Only the number of fields, the title and the warnings are compared, not the other texts
        // or the offsets.
        rep.Expect(bytes.Fields().size() == r.Fields().size() && bytes.Title() == r.Title() &&
                       bytes.Warnings() == r.Warnings(),
                   "bytes handed over read as the file does");
    }
    return rep.Text();
}

template <>
struct Row<tagscope::ReaderKey::vorbis_comment> {
    static std::string Check(const std::string& Path, Input B, tagscope::VorbisCommentText& Used) {
        return CheckVorbisComment(Path, B, Used);
    }
    static Bytes GoodFile() { return build::SampleFlac(); }
    static void Seeds(Seeds& Out) {
        using namespace build;
        Out.push_back({"comment.tag", SampleFlac()});
        // Block type 4 is FLAC's Vorbis comment. Its entries are a picture block in Base64, a
        // COVERART with its MIME type in an entry of its own, and one entry without "=".
        Out.push_back(
            {"picture.tag",
             Flac({},
                  {{4,
                    VorbisComment("v", {"METADATA_BLOCK_PICTURE=" +
                                            Base64(FlacPictureBody(3, "image/png", "d", Zeros(40))),
                                        "COVERART=" + Base64(Zeros(10)), "COVERARTMIME=image/jpeg",
                                        "NOEQUALS"})}},
                  Zeros(16))});
        // One entry follows a count of 4294967294, so the count alone cannot tell a reader where
        // to stop.
        Out.push_back(
            {"count.tag", Flac({}, {{4, VorbisComment("v", {"A=1"}, 0xFFFFFFFF - 1)}}, {})});
    }
};

}  // namespace checks
