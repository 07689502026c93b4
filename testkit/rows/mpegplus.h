/*
 * Works out from the raw bytes what the reader must answer and compares the two value by value.
 * CheckMPEGplus first finds where the ID3v2 tag ends, reads the stream header there, and derives
 * version, frame count, channel mode and profile from it. A stream it does not recognise must
 * leave the reader at its defaults, and the check ends there. Describe nests the lines of the
 * three tag readers, which is why the tag rows are included.
 */
#pragma once
// The MPEGplus row (the exact view of SV4 to SV7 streams): its reader's state as a line, its
// checks, a good file and its seeds.
#include "readers/MPEGplus.h"
#include "testkit/rows/ape.h"
#include "testkit/rows/id3v1.h"
#include "testkit/rows/id3v2.h"

namespace checks {

template <>
inline std::string Describe<TMPEGplus>(const TMPEGplus& R) {
    std::ostringstream o;
    o.precision(17);
    // The unary plus promotes small integers to int, so that they print as numbers and not as
    // characters.
    o << R.Valid() << " " << +R.ChannelModeID() << " " << R.ChannelMode() << " " << R.FileSize()
      << " " << R.FrameCount() << " " << R.HeaderBitRate() << " " << +R.StreamVersion() << " "
      << +R.ProfileID() << " " << R.Profile() << " " << R.BitRate() << " " << R.Duration() << " "
      << R.Corrupted() << " | " << Describe(R.ID3v1()) << " | " << Describe(R.ID3v2()) << " | "
      << Describe(R.APEtag());
    return o.str();
}

inline std::string CheckMPEGplus(const std::string& Path, Input B, TMPEGplus& Used) {
    Report rep;
    TMPEGplus r;
    const bool loaded = LoadTwice(r, Used, Path, rep);
    const std::int64_t size = B.size();
    const std::int64_t h = ExpectedID3v2Size(B);
    rep.Equal(std::int64_t(r.ID3v2().Size()), h, "ID3v2 Size, the header's offset");
    // Loading succeeds exactly when 12 bytes remain after the ID3v2 tag, enough for the header
    // bytes read below, up to h + 11.
    rep.Equal(loaded, size - h >= 12, "LoadFromFile");

    const std::uint32_t i0 = LE32(B, h), i1 = LE32(B, h + 4);
    const std::uint8_t b1 = At(B, h + 1), b2 = At(B, h + 2), b10 = At(B, h + 10),
                       b11 = At(B, h + 11);
    int version = 0;
    // Read as little-endian, the word is "MP+" followed by the byte 07, and the whole byte must
    // match. With 17 in its place the test below sees 'P', 0x50, which gives k = 8 and no version.
    if (i0 == 0x072B504Du)
        version = 7;
    else if (const int k = (b1 & 0x1F) >> 1; k == 3 || k == 7 || k == 11)
        version = k == 3 ? 4 : k == 7 ? 5 : 6;
    const bool valid = loaded && size > 0 && version != 0;
    rep.Equal(r.Valid(), valid, "Valid");
    // A reader that has loaded nothing serves as the model for the tags at the end. The ID3v2 tag
    // is not compared with it, since its size was already checked for every file.
    if (!valid) {
        TMPEGplus c;
        rep.Equal(r.FileSize(), std::int64_t(0), "FileSize of an unrecognised file");
        rep.Expect(Describe(r.ID3v1()) == Describe(c.ID3v1()) &&
                       Describe(r.APEtag()) == Describe(c.APEtag()),
                   "the tags at the end are read only for a recognised stream");
        rep.Expect(!r.Corrupted() && r.BitRate() == 0 && r.Duration() == 0.0 &&
                       r.StreamVersion() == 0 && r.ChannelMode() == "Unknown" &&
                       r.Profile() == "Unknown",
                   "an unrecognised file reports nothing");
        return rep.Text();
    }
    rep.Equal(r.FileSize(), size, "FileSize");
    rep.Equal(r.StreamVersion(), version, "StreamVersion");
    // Version 4 keeps the count in the upper 16 bits of the word, later ones use all 32. The
    // signed cast turns 0x80000000 into -2147483648, which the frames > 0 test below has to catch.
    const std::int32_t frames = version == 4 ? std::int32_t(i1 >> 16) : std::int32_t(i1);
    rep.Equal(r.FrameCount(), frames, "FrameCount");
    // The top bit of b2 is masked off because it is the lowest bit of the header's bit rate, i0 >>
    // 23.
    const int mode = version == 7 ? ((b11 & 0x7F) < 0x40 ? 1 : 2) : ((b2 & 0x7F) == 0 ? 1 : 2);
    rep.Equal(r.ChannelModeID(), mode, "ChannelModeID");
    rep.Equal(r.HeaderBitRate(), version <= 5 ? int(i0 >> 23) : 0, "HeaderBitRate");
    int profile = 0;
    if (version == 7)
        profile = b10 == 0x80   ? 1
                  : b10 == 0x90 ? 2
                  : b10 == 0xA0 ? 3
                  : b10 == 0xB0 ? 4
                  : b10 == 0xC0 ? 5
                                : 0;
    rep.Equal(r.ProfileID(), profile, "ProfileID");

    std::uint16_t rate = r.HeaderBitRate();
    // Without a rate in the header it is computed in kbit/s from the bytes left after the tags.
    // With 418000 bytes in 1000 frames, 418000 * 8 * 44.1 / 1000 / 1152 is about 128.01, so 128. A
    // frame count of 0 or less leaves the rate at 0.
    if (rate == 0 && frames > 0) {
        const std::int64_t audio =
            size - r.ID3v2().Size() - r.APEtag().Size() - (r.ID3v1().Exists() ? 128 : 0);
        const long double v = (long double)(audio * 8) * 44.1L / frames / 1152;
        rate = std::uint16_t(std::llrint(v));
    }
    rep.Equal(r.BitRate(), rate, "BitRate");
    rep.Equal(r.Duration(), double((long double)(std::int64_t(frames) * 1152) / 44100), "Duration");
    // A rate that stayed 0 also counts as corrupted, since it is below 16.
    rep.Equal(r.Corrupted(), r.BitRate() < 16 || r.BitRate() > 480, "Corrupted");
    rep.Equal(r.FileSize(), size, "FileSize after reading BitRate");
    return rep.Text();
}

template <>
struct Row<tagscope::ReaderKey::mpegplus> {
    static std::string Check(const std::string& Path, Input B, TMPEGplus& Used) {
        return CheckMPEGplus(Path, B, Used);
    }
    static Bytes GoodFile() { return build::TaggedStream(); }
    static void Seeds(Seeds& Out) {
        using namespace build;
        // One seed for each older stream version, ending in plain zeros, an APE tag and an ID3v1
        // tag in turn.
        Out.push_back({"v4.mpc", MpcOld(4, 1000, 128, true) + Zeros(200)});
        Out.push_back({"v5.mpc", MpcOld(5, 100, 0, true) + Zeros(400) + SampleApeTag(1000, false)});
        Out.push_back(
            {"v6.mpc", MpcOld(6, 0x80000000u, 0, true) + Zeros(300) + SampleID3v1("T", 0, 0)});
    }
};

}  // namespace checks
