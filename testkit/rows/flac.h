/*
 * Renders a parsed FLAC as one line of text, judges a parse against the raw bytes and supplies
 * sample inputs. The row's Check passes straight to CheckFLAC, which loads through LoadTwice and
 * then tests what can be told without a second parser: bounds, signs and agreement between
 * answers. Findings gather in one Report, whose text is the result.
 */
#pragma once
// The FLAC row: what tagscope::FLAC must answer for a regular file holding the given bytes,
// checked by its fuzz target and by the regression tests; a good file and its seeds.
#include <cmath>
#include <sstream>

#include "readers/FLAC.h"
#include "readers/UTF8.h"
#include "testkit/Builders.h"
#include "testkit/Checks.h"
#include "testkit/Row.h"
#include "testkit/rows/vorbis_comment.h"

namespace checks {

// An absent fact prints as "-", which keeps it distinct from a stored 0: a rate of 44100 and then
// an absent fact give "44100 - ".
template <class T>
inline void PutFact(std::ostringstream& O, const std::optional<T>& V) {
    if (V)
        O << *V << " ";
    else
        O << "- ";
}

template <>
inline std::string Describe<tagscope::FLAC>(const tagscope::FLAC& F) {
    std::ostringstream o;
    // 17 significant digits tell any two different doubles apart, so a difference in the last bit
    // still shows in the line.
    o.precision(17);
    o << F.Valid() << Quote(F.Error()) << " ";
    PutFact(o, F.SampleRate());
    PutFact(o, F.Channels());
    PutFact(o, F.BitsPerSample());
    PutFact(o, F.TotalSamples());
    PutFact(o, F.Samples());
    o << F.SamplesFromLastFrame() << " ";
    PutFact(o, F.MinBlockSize());
    PutFact(o, F.MaxBlockSize());
    PutFact(o, F.MinFrameSize());
    PutFact(o, F.MaxFrameSize());
    PutFact(o, F.MD5());
    PutFact(o, F.BitRate());
    // A block prints as type/offset/length, with L on the last: type 3 at offset 42 with 18 bytes
    // gives "3/42/18", or "3/42/18L".
    for (const tagscope::FLACBlock& b : F.Blocks()) {
        o << int(b.Type) << "/" << b.Offset << "/" << b.Length << (b.Last ? "L" : "") << " ";
        PutFact(o, b.ApplicationID);
        PutFact(o, b.SeekPoints);
        if (b.CueSheet) o << "cue" << b.CueSheet->Tracks.size() << " ";
        if (b.Picture) {
            PutFact(o, b.Picture->Picture.Size);
            PutFact(o, b.Picture->Picture.Offset);
            PutFact(o, b.Picture->Picture.MIME);
        }
    }
    for (const std::string& w : F.Warnings()) o << Quote(w);
    o << F.BlocksCut() << " " << F.FileSize() << " " << F.StreamStart() << " " << F.AudioStart()
      << " " << F.AudioEnd() << " | " << Describe(F.Comment());
    return o.str();
}

inline std::string CheckFLAC(const std::string& Path, Input B, tagscope::FLAC& Used) {
    Report rep;
    tagscope::FLAC r;
    const bool loaded = LoadTwice(r, Used, Path, rep);
    rep.Expect(loaded, "a readable file loads");
    const std::int64_t size = B.size();
    rep.Equal(r.FileSize(), size, "FileSize");
    rep.Expect(r.Valid() == r.Error().empty(), "an error exactly when not valid");
    // The start need not be 0: the id3.flac seed puts an ID3v2 tag before the stream.
    if (r.Valid()) rep.Expect(HasAt(B, r.StreamStart(), "fLaC"), "a stream starts \"fLaC\"");
    rep.Expect(r.AudioStart() <= r.AudioEnd() && r.AudioEnd() <= size, "the audio lies inside");
    rep.Expect(r.Blocks().size() <= tagscope::TagEntryLimit, "at most TagEntryLimit blocks");
    for (const tagscope::FLACBlock& b : r.Blocks()) {
        rep.Expect(b.Offset >= 0 && b.Offset + 4 <= size, "a block's header lies inside the file");
        // Both bounds are needed: only a block's 4-byte header is held to the file above, so its
        // claimed length may run past the end, and data inside the block could still lie outside
        // the file.
        if (b.Picture && b.Picture->Picture.Offset && b.Picture->Picture.Size)
            rep.Expect(*b.Picture->Picture.Offset + std::int64_t(*b.Picture->Picture.Size) <=
                               b.Offset + 4 + std::int64_t(b.Length) &&
                           *b.Picture->Picture.Offset + std::int64_t(*b.Picture->Picture.Size) <=
                               size,
                       "a picture's data lies inside its block and the file");
    }
    if (r.SampleRate()) rep.Expect(*r.SampleRate() > 0, "no sample rate of 0");
    if (r.Samples()) rep.Expect(*r.Samples() >= 0, "no negative sample count");
    // In FLAC a stored total of 0 means unknown, so only a positive one binds Samples. The
    // comparison is with the optional itself, so an absent Samples fails too.
    if (r.TotalSamples() && *r.TotalSamples() > 0)
        rep.Expect(r.Samples() == std::int64_t(*r.TotalSamples()), "samples as stored");
    if (const auto d = r.Duration()) rep.Expect(std::isfinite(*d) && *d >= 0, "a finite duration");
    if (const auto b = r.BitRate()) rep.Expect(*b >= 0, "no negative bit rate");
    rep.Expect(CheckCommentLimits(r.Comment(), rep), "the comment within its limits");
    return rep.Text();
}

// There is no Prepare here, so WriteInput writes just the input file for this reader.
template <>
struct Row<tagscope::ReaderKey::flac> {
    static std::string Check(const std::string& Path, Input B, tagscope::FLAC& Used) {
        return CheckFLAC(Path, B, Used);
    }
    static Bytes GoodFile() { return build::SampleFlac(); }
    static void Seeds(Seeds& Out) {
        using namespace build;
        Out.push_back({"tags.flac", SampleFlac()});
        Out.push_back(
            {"id3.flac", ID3v2(3, 0, TextFrames(3)) + SampleFlac() + SampleID3v1("T", 1, 1)});
        // Total samples 0: the last frame tells the length.
        Out.push_back(
            {"nototal.flac", Flac({.Total = 0},
                                  {{3, Zeros(18)},
                                   {2, Str("riff") + Zeros(8)},
                                   {5, Zeros(395) + Bytes{1} + Zeros(8) + Bytes{170} + Zeros(27)}},
                                  FlacFrame(0, 4096, Zeros(30)) + FlacFrame(1, 100, Zeros(9)))});
        // The hole starts at 0x100 and ends at 0x80000000, so what follows it lies at offsets too
        // large for a signed 32-bit integer.
        Out.push_back(
            {"sparse.flac", Sparse(0x100, 0x7FFFFF00u, SampleFlac() + SampleApeTag(2000, true))});
    }
};

}  // namespace checks
