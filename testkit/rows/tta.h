/*
 * Builds small TTA files and checks what a reader reports against the bytes of the file. The
 * builder lays the header out at fixed offsets, and CheckTTA reads the data length and the CRC
 * back from those offsets, counted from where the reader says the stream starts. After the size
 * and the stream's bounds the check splits: an invalid result must carry no facts, a valid one
 * must match the header and keep to its ranges.
 */
#pragma once
// The TTA row: what tagscope::TrueAudio must answer for a regular file holding the given
// bytes, a good file and its seeds; and the builder of headers that the tests use too.
#include <cmath>
#include <sstream>

#include "readers/TrueAudio.h"
#include "testkit/Builders.h"
#include "testkit/Checks.h"
#include "testkit/Row.h"

namespace build {

// The zlib CRC-32, bit by bit.
inline std::uint32_t TtaCrc(const Bytes& B) {
    // The register starts as all ones and is inverted at the end, so empty input gives 0.
    std::uint32_t c = 0xFFFFFFFF;
    for (const std::uint8_t b : B) {
        c ^= b;
        // 0 - (c & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
    }
    return ~c;
}

// "TTA1", format, channels, bits, rate, samples a channel and the CRC of those 18 bytes.
inline Bytes TtaHeader(std::uint16_t Channels, std::uint16_t Bits, std::uint32_t Rate,
                       std::uint32_t Samples, std::uint16_t Format = 1) {
    // 4 + 2 + 2 + 2 + 4 + 4 = 18 bytes, with the sample count at offset 14 and the CRC following
    // at 18, where CheckTTA reads them.
    const Bytes head =
        Str("TTA1") + LE16(Format) + LE16(Channels) + LE16(Bits) + LE32(Rate) + LE32(Samples);
    return head + LE32(TtaCrc(head));
}

// A header and a seek table of 2 frames and their bytes: 88200 samples at 44100 Hz.
inline Bytes TtaFile() { return TtaHeader(2, 16, 44100, 88200) + Zeros(8 + 4) + Zeros(600); }

}  // namespace build

namespace checks {

template <>
inline std::string Describe<tagscope::TrueAudio>(const tagscope::TrueAudio& T) {
    std::ostringstream o;
    // 17 significant digits tell any two different doubles apart.
    o.precision(17);
    const auto put = [&](const auto& V) {
        if (V)
            o << *V << " ";
        else
            o << "- ";
    };
    o << T.Valid() << Quote(T.Error()) << T.Format() << " ";
    put(T.Channels());
    put(T.BitsPerSample());
    put(T.SampleRate());
    put(T.Samples());
    put(T.FrameLength());
    put(T.Frames());
    put(T.Duration());
    put(T.BitRate());
    o << T.DataLength() << " " << T.CRCOK() << " " << T.StoredCRC() << " ";
    for (const std::string& w : T.Warnings()) o << Quote(w);
    o << T.FileSize() << " " << T.StreamStart() << " " << T.StreamEnd();
    return o.str();
}

inline std::string CheckTTA(const std::string& Path, Input B, tagscope::TrueAudio& Used) {
    Report rep;
    tagscope::TrueAudio r;
    rep.Expect(LoadTwice(r, Used, Path, rep), "a readable file loads");
    const std::int64_t size = std::int64_t(B.size());
    rep.Equal(r.FileSize(), size, "FileSize");
    rep.Expect(r.Valid() == r.Error().empty(), "an error exactly when not valid");
    rep.Expect(0 <= r.StreamStart() && r.StreamStart() <= r.StreamEnd() && r.StreamEnd() <= size,
               "the stream lies inside the file");
    if (!r.Valid()) {
        rep.Expect(!r.SampleRate() && !r.Samples() && r.Warnings().empty(), "no header, no facts");
    } else {
        rep.Expect(HasAt(B, r.StreamStart(), "TTA1"), "the stream starts with \"TTA1\"");
        rep.Equal(r.DataLength(), LE32(B, r.StreamStart() + 14), "the data length as stored");
        // A true CRCOK requires StoredCRC to equal the four bytes at offset 18; a false one passes
        // here whatever was stored.
        rep.Expect(r.CRCOK() == (r.StoredCRC() == LE32(B, r.StreamStart() + 18)) || !r.CRCOK(),
                   "the CRC as stored");
        if (const auto rate = r.SampleRate()) rep.Expect(*rate > 0 && *rate <= 1000000, "a rate");
        if (const auto c = r.Channels()) rep.Expect(*c >= 1, "a channel at least");
        if (const auto d = r.Duration()) rep.Expect(std::isfinite(*d) && *d >= 0, "a duration");
        // A seek table entry takes 4 bytes, so a stream of 634 bytes, the length of TtaFile,
        // allows at most 158 frames.
        if (const auto f = r.Frames())
            rep.Expect(!r.Samples() || *f <= (r.StreamEnd() - r.StreamStart()) / 4,
                       "no more frames than the seek table can list");
    }
    return rep.Text();
}

template <>
struct Row<tagscope::ReaderKey::tta> {
    static std::string Check(const std::string& Path, Input B, tagscope::TrueAudio& Used) {
        return CheckTTA(Path, B, Used);
    }
    static Bytes GoodFile() { return build::TtaFile() + build::SampleApeTag(2000, true); }
    static void Seeds(Seeds& Out) {
        using namespace build;
        // The ID3v2 tag in front moves the header away from offset 0, so the checks must count
        // from StreamStart.
        Out.push_back({"tagged.tta", ID3v2(3, 0, TextFrames(3)) + TtaFile() +
                                         SampleApeTag(2000, true) + SampleID3v1("T", 1, 1)});
        // Declares 4294967295 samples with 40 bytes behind the header, far too few for the seek
        // table of such a length.
        Out.push_back({"huge.tta", TtaHeader(6, 24, 96000, 0xFFFFFFFF) + Zeros(40)});
        Out.push_back({"sparse.tta", Sparse(40, 0x7FFFFFF0u, TtaFile() + SampleID3v1("T", 1, 1))});
    }
};

}  // namespace checks
