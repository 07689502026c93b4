/*
 * Loads the same file into a fresh and a used reader, turns both into lines with Describe and
 * demands that the lines match. CheckMpeg then tests the fresh reader's answers against the bytes
 * and against each other, with separate rules for a valid and an invalid result. Last it describes
 * the reader again, so a getter that altered its state would show. The seeds are assembled from
 * frames whose length follows from their header.
 */
#pragma once
// The MPEG audio row: what tagscope::MPEGAudio must answer for a regular file holding the given
// bytes, checked by its fuzz target and by the regression tests; a good file and its seeds.
#include <cmath>
#include <sstream>

#include "readers/MPEGAudio.h"
#include "testkit/Builders.h"
#include "testkit/Checks.h"
#include "testkit/Row.h"

namespace checks {

template <class T>
inline void PutMpeg(std::ostringstream& O, const std::optional<T>& V) {
    if (V)
        O << *V << " ";
    else
        O << "- ";
}

template <>
inline std::string Describe<tagscope::MPEGAudio>(const tagscope::MPEGAudio& M) {
    std::ostringstream o;
    // With 17 significant digits two different doubles never print alike, so equal lines mean
    // equal values.
    o.precision(17);
    // The int casts make small integer types print as numbers; an 8-bit one would otherwise come
    // out as a character.
    o << M.Valid() << Quote(M.Error()) << int(M.Version()) << " " << int(M.Layer()) << " "
      << M.SampleRate() << " " << int(M.ChannelMode()) << " " << int(M.ModeExtension()) << " "
      << M.Protected() << M.Copyright() << M.Original() << int(M.Emphasis()) << " "
      << M.FirstBitRate() << " " << M.FreeFormat() << " " << M.FirstFrame() << " "
      << M.AudioEnd() << " " << M.ID3v2Tags() << " " << int(M.FramesFrom()) << " ";
    PutMpeg(o, M.Frames());
    PutMpeg(o, M.Samples());
    o << M.SamplesExact() << " ";
    PutMpeg(o, M.EncoderDelay());
    PutMpeg(o, M.EncoderPadding());
    PutMpeg(o, M.BitRate());
    PutMpeg(o, M.ITunesSamples());
    o << M.BitRateMode() << " ";
    // An absent header or LAME tag adds nothing to the line, not even a dash.
    if (const auto& v = M.VBRHeader()) {
        o << v->Type << " " << v->Offset << " ";
        PutMpeg(o, v->Frames);
        PutMpeg(o, v->Bytes);
        PutMpeg(o, v->Quality);
        PutMpeg(o, v->TOCEntries);
    }
    if (const auto& t = M.LameTag()) {
        o << Quote(t->Encoder) << int(t->Method) << " " << t->Delay << " " << t->Padding << " "
          << t->TagCRCOK << " ";
        PutMpeg(o, t->Peak);
        PutMpeg(o, t->RadioGain);
        PutMpeg(o, t->AudiophileGain);
    }
    for (const std::string& w : M.Warnings()) o << Quote(w);
    o << M.FileSize();
    return o.str();
}

inline std::string CheckMpeg(const std::string& Path, Input B, tagscope::MPEGAudio& Used) {
    Report rep;
    tagscope::MPEGAudio r;
    rep.Expect(r.LoadFromFile(Path), "a readable file loads");
    rep.Expect(Used.LoadFromFile(Path), "a readable file loads into a used reader");
    // Taken before the other properties of r are read, so that the last check can compare it with
    // the state after them.
    const std::string once = Describe(r);
    rep.Expect(once == Describe(Used), "a used reader holds what a fresh one holds");
    const std::int64_t size = std::int64_t(B.size());
    rep.Equal(r.FileSize(), size, "FileSize");
    rep.Expect(r.Valid() == r.Error().empty(), "an error exactly when not valid");
    if (r.Valid()) {
        const std::int64_t at = r.FirstFrame();
        rep.Expect(0 <= at && at < r.AudioEnd() && r.AudioEnd() <= size,
                   "the audio lies inside the file");
        // A sync word is 11 set bits, FF and the top three bits of the next byte: 0xFB passes, as
        // 0xFB & 0xE0 is 0xE0.
        rep.Expect(At(B, at) == 0xFF && (At(B, at + 1) & 0xE0) == 0xE0,
                   "the first frame starts with a sync word");
        rep.Expect(r.Layer() >= 1 && r.Layer() <= 3, "a layer of 1 to 3");
        rep.Expect(r.Version() == 10 || r.Version() == 20 || r.Version() == 25, "a known version");
        rep.Expect(r.Channels() == 1 || r.Channels() == 2, "1 or 2 channels");
        rep.Expect(r.Frames().has_value() && *r.Frames() >= 0, "a frame count");
        if (r.Samples()) {
            rep.Expect(*r.Samples() >= 0, "no negative sample count");
            // Fewer samples are allowed, since encoder delay and padding may be taken off what the
            // frames hold.
            rep.Expect(*r.Samples() <= *r.Frames() * r.SamplesPerFrame(),
                       "no more samples than the frames hold");
        }
        if (const auto d = r.Duration()) rep.Expect(std::isfinite(*d), "a finite duration");
        // The shortest regular frame has 24 bytes, MPEG-2 Layer III with 8 kbit/s at 24 kHz: 72 *
        // 8000 / 24000. The bound holds for counted frames alone, because a count taken from a
        // header is only a claim.
        if (r.FramesFrom() == tagscope::MPEGFrameCount::Counted)
            rep.Expect(*r.Frames() <= r.AudioSize() / 24, "no more frames than bytes allow");
    } else {
        rep.Expect(!r.Samples() && !r.Frames() && r.Layer() == 0, "no stream, no facts");
    }
    rep.Expect(Describe(r) == once, "reading the properties changes nothing");
    return rep.Text();
}

template <>
struct Row<tagscope::ReaderKey::mpeg> {
    static std::string Check(const std::string& Path, Input B, tagscope::MPEGAudio& Used) {
        return CheckMpeg(Path, B, Used);
    }
    static Bytes GoodFile() {
        using namespace build;
        // A frame of 128 kbit/s at 44100 Hz without padding has 144 * 128000 / 44100 = 417 bytes,
        // rounded down. The total of 9 * 417 = 3753 includes the Info frame besides the 8 that
        // follow it.
        return ID3v2(3, 0, TextFrames(3)) + XingFrame("Info", 8, 9 * 417, "LAME3.100") +
               MpegFrames(0xFFFB9064, 417, 8) + SampleID3v1("T", 1, 1);
    }
    static void Seeds(Seeds& Out) {
        using namespace build;
        Out.push_back({"cbr.mp3", MpegFrames(0xFFFB9064, 417, 6)});
        Out.push_back({"xing.mp3", XingFrame("Xing", 4, 5 * 417) + MpegFrames(0xFFFB9064, 417, 4) +
                                       SampleApeTag(2000, true)});
        Out.push_back({"lame.mp3", GoodFile()});
        // MPEG-2.5 Layer III 32 kbit/s 8 kHz mono (288 bytes) and MPEG-2 Layer II.
        Out.push_back({"low.mp3", Zeros(20) + MpegFrames(0xFFE348C4, 288, 5)});
        // The frame lengths follow from 64 and 80 kbit/s at 24 kHz: 144 * 64000 / 24000 = 384 and
        // 144 * 80000 / 24000 = 480. The change between them makes the bit rate variable.
        Out.push_back({"vbr.mp2", MpegFrames(0xFFF58404, 384, 2) + MpegFrames(0xFFF59404, 480, 2)});
    }
};

}  // namespace checks
