/*
 * Turns a loaded FLAC stream into report data: a section with fields for the JSON and text
 * outputs, and a StreamFacts for the standard view. InspectAs loads the file, adds the stream
 * section, then the tag sections, then the standard views; a failed load marks the stream unread
 * and leaves early. The metadata blocks are written twice, as a nested array for JSON and as one
 * line each for text. The facts stay in a local because they are needed a second time, when
 * ReplayGain in the Vorbis comment makes the stream block be set again as the last step.
 */
#include <string>
#include <utility>
#include <vector>

#include "record/AllReaders.h"
#include "record/OptionalFields.h"
#include "record/Sections.h"
#include "record/StandardView.h"
#include "readers/FLAC.h"
#include "readers/VorbisCommentText.h"
#include "readers/Wording.h"

namespace tagscope {

namespace {

// Only a missing value becomes null. A text that is present but empty is still written as an empty
// string, so the two cases stay apart in the output.
Field TextOrNull(std::string_view Label, std::string_view Key,
                 const std::optional<std::string>& Value) {
    return Value ? Utf8Field(Label, Key, *Value) : NullField(Label, Key);
}

Field Picture(const FLACPicture& P) {
    const TagPicture& t = P.Picture;
    Field f = ObjectField("Picture", "picture");
    // An unset Type gives an empty name, as does a type for which PictureTypeName returns nothing.
    // Both end as a null type_name, while StoredType is written in either case, so the number in
    // the file is not lost.
    const std::string_view name = t.Type ? PictureTypeName(*t.Type) : std::string_view();
    f.Add(IntField("Type", "type", P.StoredType));
    f.Add(name.empty() ? NullField("Type name", "type_name")
                       : Utf8Field("Type name", "type_name", name));
    f.Add(TextOrNull("MIME", "mime", t.MIME));
    f.Add(TextOrNull("Description", "description", t.Description));
    // The test is for presence, not for zero: a size of 0 is written as 0, and only an unset one
    // as null.
    f.Add(t.Size ? IntField("Size", "size", std::int64_t(*t.Size)) : NullField("Size", "size"));
    f.Add(t.Offset ? IntField("Offset", "offset", *t.Offset) : NullField("Offset", "offset"));
    f.Add(OptionalIntField("Width", "width", P.Width));
    f.Add(OptionalIntField("Height", "height", P.Height));
    f.Add(OptionalIntField("Depth", "depth", P.Depth));
    f.Add(OptionalIntField("Colors", "colors", P.Colors));
    return f;
}

// StoredTracks is written beside the array, whose length comes from C.Tracks. Nothing here makes
// the two agree, so a consumer should count the array rather than rely on the stored number.
Field CueSheet(const FLACCueSheet& C) {
    Field f = ObjectField("Cue sheet", "cue_sheet");
    f.Add(Utf8Field("Catalog number", "catalog_number", C.CatalogNumber));
    f.Add(IntField("Lead-in", "lead_in", std::int64_t(C.LeadIn)));
    f.Add(BoolField("CD", "cd", C.CD));
    f.Add(IntField("Stored tracks", "stored_tracks", C.StoredTracks));
    // The reference points into the children of f. Add nothing more to f until the loop is done,
    // since a growing child list can move its elements; the same holds for each track inside
    // tracks.
    Field& tracks = f.Add(ArrayField("Tracks", "tracks"));
    for (const FLACCueTrack& t : C.Tracks) {
        Field& track = tracks.Add(ObjectField({}, {}));
        track.Add(IntField("Number", "number", t.Number));
        track.Add(IntField("Offset", "offset", std::int64_t(t.Offset)));
        track.Add(Utf8Field("ISRC", "isrc", t.ISRC));
        track.Add(BoolField("Audio", "audio", t.Audio));
        track.Add(BoolField("Pre-emphasis", "pre_emphasis", t.PreEmphasis));
        track.Add(IntField("Index points", "index_points", t.IndexPoints));
    }
    return f;
}

// A block's line in the text output: "SEEKTABLE, 18 bytes, 1 point".
std::string BlockText(const FLACBlock& B) {
    std::string text = std::string(FLACBlockTypeName(B.Type));
    // The format defines block types 0 to 6. A higher number is added to the text, so that a block
    // of type 9 can be told from one of type 10 whatever name the two get.
    if (B.Type > 6) text += " (type " + std::to_string(B.Type) + ")";
    text += ", " + BytesText(B.Length);
    if (B.ApplicationID) {
        std::string id;
        // The ID is one 32-bit number whose top byte is the first character, so the shifts run 24,
        // 16, 8, 0. For example, 0x41424300 gives 'A', 'B', 'C' and a zero byte, which shows as
        // "ABC?".
        for (int shift = 24; shift >= 0; shift -= 8) {
            const auto c = char(*B.ApplicationID >> shift & 0xFF);
            // Only printable ASCII passes. A byte of 0x80 or more fails whether char is signed (it
            // is negative, below 0x20) or unsigned (it is not below 0x7F), so the result doesn't
            // depend on the platform.
            id += c >= 0x20 && c < 0x7F ? c : '?';
        }
        text += ", id \"" + id + "\"";
    }
    // An empty seek table is still reported, as "0 points"; only a block without the value leaves
    // the part out.
    if (B.SeekPoints)
        text += ", " + std::to_string(*B.SeekPoints) + (*B.SeekPoints == 1 ? " point" : " points");
    if (B.CueSheet) text += ", " + std::to_string(B.CueSheet->Tracks.size()) + " tracks";
    if (B.Picture) {
        const TagPicture& p = B.Picture->Picture;
        const std::string_view name = p.Type ? PictureTypeName(*p.Type) : std::string_view();
        // With no name the stored number takes its place, as in "type 25".
        text += ", " + (name.empty() ? "type " + std::to_string(B.Picture->StoredType)
                                     : std::string(name));
        if (p.MIME) text += ", " + *p.MIME;
        if (p.Description && !p.Description->empty()) text += ", " + *p.Description;
        // The dimensions are shown only as a pair; if one is unset, neither appears in the line.
        if (B.Picture->Width && B.Picture->Height)
            text +=
                ", " + std::to_string(*B.Picture->Width) + "x" + std::to_string(*B.Picture->Height);
        if (p.Size) text += ", " + std::to_string(*p.Size) + " bytes of data";
    }
    return text;
}

// What the stream block of the standard view already shows.
constexpr std::string_view StreamShows[] = {"valid",    "error",           "sample_rate",
                                            "channels", "bits_per_sample", "samples",
                                            "duration", "bit_rate",        "warnings"};

}  // namespace

Section FLACSection(const FLAC& F, std::string_view Separator) {
    Section s = MakeSection("FLAC stream", "flac", true);
    s.Details = "FLAC details";
    // The list holds field keys, such as "bit_rate", that must match the keys given to the fields
    // below. Renaming one here means renaming it in the list too.
    s.Common = StreamShows;
    Shown(s.Add(BoolField("Valid stream", "valid", F.Valid())), F.Valid() ? "Yes" : "No", false);
    s.Add(F.Valid() ? UnknownField("Error", "error") : Utf8Field("Error", "error", F.Error()));
    s.Add(OptionalIntField("Sample rate", "sample_rate", F.SampleRate(), "Hz"));
    s.Add(OptionalIntField("Channels", "channels", F.Channels()));
    s.Add(OptionalIntField("Bits per sample", "bits_per_sample", F.BitsPerSample()));
    // The total and the count that follows are separate values: this one is passed on as
    // TotalSamples() gives it, while Samples() may come from the last frame's header, which
    // samples_from then tells.
    s.Add(OptionalIntField("Total samples", "total_samples", F.TotalSamples()));
    s.Add(OptionalIntField("Samples", "samples", F.Samples()));
    // No count gives an unknown source; otherwise it is "last_frame" or "streaminfo". The field
    // keeps its text line only when the last frame supplied the count. The reference must be used
    // up before the next s.Add, which may move the fields.
    Field& from =
        s.Add(!F.Samples()               ? UnknownField("Samples from", "samples_from")
              : F.SamplesFromLastFrame() ? Utf8Field("Samples from", "samples_from", "last_frame")
                                         : Utf8Field("Samples from", "samples_from", "streaminfo"));
    if (F.SamplesFromLastFrame())
        Shown(from, "the last frame's header", false);
    else
        from.InText = false;
    // JSON gets the number itself and the text a fixed six decimals: 2.5 shows as "2.500000 s"
    // when the separator is a point.
    const auto duration = F.Duration();
    if (duration)
        Shown(s.Add(RealField("Duration", "duration", *duration)),
              FixedText(*duration, 6, Separator) + " s", false);
    else
        s.Add(UnknownField("Duration", "duration"));
    s.Add(OptionalIntField("Bit rate", "bit_rate", F.BitRate(), "bit/s"));
    s.Add(OptionalIntField("Min block size", "min_block_size", F.MinBlockSize(), "samples"));
    s.Add(OptionalIntField("Max block size", "max_block_size", F.MaxBlockSize(), "samples"));
    s.Add(OptionalIntField("Min frame size", "min_frame_size", F.MinFrameSize(), "bytes"));
    s.Add(OptionalIntField("Max frame size", "max_frame_size", F.MaxFrameSize(), "bytes"));
    s.Add(F.MD5() ? Utf8Field("MD5", "md5", *F.MD5()) : UnknownField("MD5", "md5"));
    JsonOnly(s.Add(IntField("Stream start", "stream_start", F.StreamStart())));
    // A negative start stands for no audio position and is written as null; 0 is a valid offset.
    JsonOnly(s.Add(F.AudioStart() >= 0 ? IntField("Audio start", "audio_start", F.AudioStart())
                                       : NullField("Audio start", "audio_start")));
    JsonOnly(s.Add(IntField("Audio bytes", "audio_bytes", F.AudioBytes())));
    // The array is built on its own and moved into the section once full, so no reference into s
    // is held while the blocks are added.
    Field blocks = ArrayField("Blocks", "blocks");
    blocks.Children.reserve(F.Blocks().size());
    for (const FLACBlock& b : F.Blocks()) {
        Field& block = blocks.Add(ObjectField({}, {}));
        block.Add(IntField("Type", "type", b.Type));
        block.Add(Utf8Field("Type name", "type_name", FLACBlockTypeName(b.Type)));
        block.Add(IntField("Offset", "offset", b.Offset));
        block.Add(IntField("Length", "length", b.Length));
        block.Add(BoolField("Last", "last", b.Last));
        // The keys from here on exist only on blocks that carry the value, unlike the section's
        // own fields, which are written as unknown or null when absent.
        if (b.ApplicationID)
            block.Add(IntField("Application ID", "application_id", *b.ApplicationID));
        if (b.SeekPoints) block.Add(IntField("Seek points", "seek_points", *b.SeekPoints));
        if (b.CueSheet) block.Add(CueSheet(*b.CueSheet));
        if (b.Picture) block.Add(Picture(*b.Picture));
    }
    // JsonOnly marks the named array and hands back a reference to it, so the move is needed to
    // avoid copying every nested block.
    s.Add(std::move(JsonOnly(blocks)));
    JsonOnly(s.Add(BoolField("Blocks cut", "blocks_cut", F.BlocksCut())));
    Field warnings = ArrayField("Warnings", "warnings");
    for (const std::string& w : F.Warnings()) warnings.Add(Utf8Field({}, {}, w));
    s.Add(std::move(JsonOnly(warnings)));
    // The text output: a line a block.
    for (const FLACBlock& b : F.Blocks())
        s.Add(Utf8Field("Block", {}, BlockText(b))).InJson = false;
    return s;
}

namespace {

// An invalid stream gets facts that carry only the formats and a reason, with a fixed sentence
// when the reader left no error text.
StreamFacts FLACFacts(const FLAC& F) {
    if (!F.Valid())
        return UnreadStream("flac", "flac", F.Error().empty() ? "No FLAC stream." : F.Error());
    StreamFacts s;
    s.Format = "flac";
    s.Container = "flac";
    s.SampleRate = F.SampleRate();
    s.Channels = F.Channels();
    s.BitsPerSample = F.BitsPerSample();
    s.Samples = F.Samples();
    s.BitRate = F.BitRate();
    s.Lossless = true;
    // Without a comment the encoder stays unset rather than becoming an empty name.
    if (F.Comment().Exists()) s.Encoder = F.Comment().Vendor();
    // Zero is a statement here, not a default: a lossless stream returns exactly the samples it
    // was given, so there is nothing to trim at either end.
    s.EncoderDelay = 0;
    s.EncoderPadding = 0;
    s.Warnings = F.Warnings();
    return s;
}

}  // namespace

// A FLAC stream: its section, then the tag sections, its Vorbis comment the one it read.
template <>
void InspectAs<ReaderKey::flac>(Report& R, File* F, std::string_view Separator, TextView View) {
    FLAC flac;
    // A null F counts as a failed load, since && stops before the dereference. A load that
    // succeeds with Valid() false goes on, and the section then shows the error.
    R.Read = F && flac.LoadFromFile(*F);
    if (!R.Read) {
        MarkUnreadStream(R, "flac", "flac");
        return;
    }
    R.Sections.push_back(FLACSection(flac, Separator));
    AddTagSections(R, F, HoldsOnly<ReaderKey::vorbis_comment>(flac.Comment()));
    const StreamFacts facts = FLACFacts(flac);
    AddStandardViews(R, F, View, &facts);
    // The comment's ReplayGain comes first, as its tags do.
    if (const auto gain = GainOfComment(flac.Comment()))
        R.Stream = StreamField(facts, gain, "vorbis_comment");
}

}  // namespace tagscope
