/*
 * Checks the reader in two stages: first what must hold for any file, such as positions in order
 * and a version that matches the bytes at the stream's start, then what a valid stream must also
 * provide. CheckMusepack loads a fresh and a used reader and compares their Describe lines. It
 * describes the fresh one again at the end, so that reading properties is shown to change nothing.
 * Failures collect in the Report, whose text is the result.
 */
#pragma once
// The Musepack row: what tagscope::Musepack must answer for a regular file holding the given
// bytes, checked by its fuzz target and by the regression tests; a good file and its seeds. Every
// answer must agree with the bytes where they decide it alone.
#include <cmath>
#include <sstream>

#include "readers/Musepack.h"
#include "testkit/Builders.h"
#include "testkit/Checks.h"
#include "testkit/Row.h"

namespace checks {

// Absent values print as a dash, so the line tells them apart from a 0.
template <class T>
inline void Put(std::ostringstream& O, const std::optional<T>& V) {
    if (V)
        O << *V << " ";
    else
        O << "- ";
}

template <>
inline std::string Describe<tagscope::Musepack>(const tagscope::Musepack& M) {
    std::ostringstream o;
    o.precision(17);
    o << M.Valid() << Quote(M.Error()) << int(M.StreamVersion()) << " ";
    Put(o, M.SampleRate());
    Put(o, M.Channels());
    Put(o, M.Samples());
    Put(o, M.BeginningSilence());
    Put(o, M.Duration());
    Put(o, M.BitRate());
    Put(o, M.ProfileValue());
    Put(o, M.Profile());
    Put(o, M.Quality());
    Put(o, M.Encoder());
    Put(o, M.EncoderName());
    Put(o, M.PNS());
    Put(o, M.MidSide());
    Put(o, M.IntensityStereo());
    Put(o, M.MaxBands());
    Put(o, M.FramesPerPacket());
    Put(o, M.Gapless());
    Put(o, M.LastFrameLength());
    Put(o, M.FrameCount());
    Put(o, M.HeaderBitRate());
    Put(o, M.SeekTable());
    Put(o, M.CRCOK());
    // The four gains and peaks appear only when there is a ReplayGain block, each with its own
    // dash if absent.
    if (const auto& g = M.ReplayGain()) {
        Put(o, g->TitleGain);
        Put(o, g->TitlePeak);
        Put(o, g->AlbumGain);
        Put(o, g->AlbumPeak);
    }
    o << M.FileSize() << " " << M.StreamStart() << " " << M.StreamEnd() << " " << M.AudioBytes();
    return o.str();
}

inline std::string CheckMusepack(const std::string& Path, Input B, tagscope::Musepack& Used) {
    Report rep;
    tagscope::Musepack r;
    rep.Expect(r.LoadFromFile(Path), "a readable file loads");
    rep.Expect(Used.LoadFromFile(Path), "a readable file loads into a used reader");
    // Must come before the property calls below, because the last check compares the state after
    // them with this line.
    const std::string once = Describe(r);
    rep.Expect(once == Describe(Used), "a used reader holds what a fresh one holds");

    const std::int64_t size = std::int64_t(B.size());
    rep.Equal(r.FileSize(), size, "FileSize");
    rep.Expect(r.Valid() == r.Error().empty(), "an error exactly when not valid");
    // Holds for invalid files too. An empty range with start equal to end is allowed.
    rep.Expect(0 <= r.StreamStart() && r.StreamStart() <= r.StreamEnd() && r.StreamEnd() <= size,
               "the stream lies inside the file");
    rep.Expect(0 <= r.AudioBytes() && r.AudioBytes() <= r.StreamEnd() - r.StreamStart(),
               "the audio lies inside the stream");
    const std::int64_t s = r.StreamStart();
    const int v = r.StreamVersion();
    if (v == 8) rep.Expect(HasAt(B, s, "MPCK"), "version 8 begins with \"MPCK\"");
    // Only the low four bits of the fourth byte are the version, so 0x17 passes as well as 0x07.
    // The MPEGplus row, in contrast, compares the whole byte.
    if (v == 7)
        rep.Expect(HasAt(B, s, "MP+") && (At(B, s + 3) & 0x0F) == 7,
                   "version 7 begins with \"MP+\" and 7");
    // The version takes bits 11 to 20 of the first word. The shift binds tighter than the mask, so
    // a word of 0x2800 gives 5.
    if (v >= 4 && v <= 6)
        rep.Equal(int(LE32(B, s) >> 11 & 0x3FF), v, "version 4 to 6 from the header");
    rep.Expect(v == 0 || (v >= 4 && v <= 8), "a known stream version");
    // Version 0 stands for no recognised stream. The reverse does not hold: a stream may have a
    // known version and still be invalid, which is why the checks below ask for Valid.
    if (v == 0) rep.Expect(!r.Valid() && !r.SampleRate() && !r.Samples(), "no stream, no facts");
    if (r.Valid()) {
        const auto rate = r.SampleRate();
        rep.Expect(rate && (*rate == 44100 || *rate == 48000 || *rate == 37800 || *rate == 32000),
                   "a sample rate of the table");
        rep.Expect(r.Channels() && *r.Channels() >= 1 && *r.Channels() <= 16, "1 to 16 channels");
        // A valid stream may leave the sample count open; the same goes for the duration, bit rate
        // and quality below.
        rep.Expect(!r.Samples() || *r.Samples() >= 0, "no negative sample count");
        if (const auto d = r.Duration())
            rep.Expect(std::isfinite(*d) && *d >= 0, "a finite duration");
        if (const auto b = r.BitRate()) rep.Expect(*b >= 0, "no negative bit rate");
        if (const auto q = r.Quality())
            rep.Expect(*q >= 0 && *q <= 10.875, "a quality of the scale");
        if (const auto f = r.FramesPerPacket())
            rep.Expect(v == 8 && *f >= 1 && *f <= 16384 && (*f & (*f - 1)) == 0,
                       "4^n frames a packet");
        // Each comparison demands presence for version 8 and absence for the others, so a version
        // 7 stream that reports a CRC result fails.
        rep.Expect((v == 8) == r.CRCOK().has_value() && (v == 8) == r.SeekTable().has_value(),
                   "CRC and seek table only for version 8");
        if (v == 8) rep.Expect(*r.CRCOK(), "a valid version 8 stream has a matching CRC");
    }
    // Outside the block for valid streams, so a profile name reported for an invalid one must not
    // be empty either.
    if (const auto p = r.Profile()) rep.Expect(!p->empty(), "a profile name");
    rep.Expect(Describe(r) == once, "reading the properties changes nothing");
    return rep.Text();
}
template <>
struct Row<tagscope::ReaderKey::musepack> {
    static std::string Check(const std::string& Path, Input B, tagscope::Musepack& Used) {
        return CheckMusepack(Path, B, Used);
    }
    // The MPEGplus row uses the same stream as its good file, so both readers are tried on it.
    static Bytes GoodFile() { return build::TaggedStream(); }
    static void Seeds(Seeds& Out) {
        using namespace build;
        Out.push_back({"v7.mpc", Mpc7(10, 0xA0, 0x40) + Zeros(1988)});
        // Tags stand on both sides of the stream, so it neither begins at 0 nor runs to the end of
        // the file.
        Out.push_back({"v7tags.mpc", ID3v2(3, 0, TextFrames(3)) + Mpc7(10, 0xB0, 0) + Zeros(500) +
                                         SampleApeTag(2000, true) + SampleID3v1("T", 1, 1)});
        // The numbers lie at the edge of the signed 32-bit range: 0x7FFFFFFF is 2^31 - 1 and
        // 0x7FFFFFF0 is 15 less. Sums of such values overflow unless they are taken in 64 bits.
        Out.push_back(
            {"sparse.mpc",
             Sparse(12, 0x7FFFFFF0u,
                    Mpc7(10, 0xB0, 0) + ApeFooter("APETAGEX", 2000, 0x7FFFFFFF, 0x7FFFFFFF, 0) +
                        SampleID3v1("T", 1, 1))});
    }
};

}  // namespace checks
