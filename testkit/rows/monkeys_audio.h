#pragma once
// The Monkey's Audio row: what tagscope::MonkeysAudio must answer for a regular file holding
// the given bytes, a good file and its seeds; and the builders of both header layouts that
// the tests use too.
#include <cmath>
#include <sstream>

#include "readers/MonkeysAudio.h"
#include "testkit/Builders.h"
#include "testkit/Checks.h"
#include "testkit/Row.h"

namespace build {

// The facts of a header, either layout; the sizes of the parts behind it.
struct Mac {
    std::uint16_t Version = 3990;
    std::uint16_t Level = 2000;
    std::uint16_t Flags = 0x20;  // the new layout's writers: no WAV header stored
    std::uint32_t BlocksPerFrame = 73728;
    std::uint32_t FinalFrameBlocks = 9100;
    std::uint32_t TotalFrames = 3;
    std::uint16_t Bits = 16;
    std::uint16_t Channels = 2;
    std::uint32_t Rate = 44100;
    std::uint32_t DescriptorBytes = 52;
    std::uint32_t HeaderBytes = 24;
    std::uint32_t WavHeaderBytes = 0;
    std::uint32_t FrameBytes = 600;
    std::uint32_t TerminatingBytes = 0;
    std::uint32_t PeakLevel = 10201;
    std::uint32_t SeekElements = 3;
};

// From 3.98: the descriptor (its stored length), the header (its stored length), a seek table
// of one entry a frame, the WAV header and the frames, zeros for audio.
inline Bytes MacNew(const Mac& M) {
    const std::uint32_t seek = M.TotalFrames <= 4096 ? M.TotalFrames * 4 : 16;
    Bytes d = Str("MAC ") + LE16(M.Version) + LE16(0) + LE32(M.DescriptorBytes) +
              LE32(M.HeaderBytes) + LE32(seek) + LE32(M.WavHeaderBytes) + LE32(M.FrameBytes) +
              LE32(0) + LE32(M.TerminatingBytes) + Bytes(16, 0xA5);
    // Lengths beyond a few KiB are lies of hostile headers: nothing behind them.
    if (M.DescriptorBytes > 52 && M.DescriptorBytes <= 4096) d = d + Zeros(M.DescriptorBytes - 52);
    Bytes h = LE16(M.Level) + LE16(M.Flags) + LE32(M.BlocksPerFrame) + LE32(M.FinalFrameBlocks) +
              LE32(M.TotalFrames) + LE16(M.Bits) + LE16(M.Channels) + LE32(M.Rate);
    if (M.HeaderBytes > 24 && M.HeaderBytes <= 4096) h = h + Zeros(M.HeaderBytes - 24);
    return d + h + Zeros(seek) + Zeros(M.WavHeaderBytes) + Zeros(M.FrameBytes) +
           Zeros(M.TerminatingBytes);
}

// Before 3.98: the 32-byte header, the peak level and seek count where the flags say so, the
// WAV header (unless flag 0x20), the seek table (and before 3.81 its bit table), the frames.
inline Bytes MacOld(const Mac& M) {
    Bytes b = Str("MAC ") + LE16(M.Version) + LE16(M.Level) + LE16(M.Flags) + LE16(M.Channels) +
              LE32(M.Rate) + LE32(M.WavHeaderBytes) + LE32(M.TerminatingBytes) +
              LE32(M.TotalFrames) + LE32(M.FinalFrameBlocks);
    std::uint32_t seek = M.TotalFrames;
    if (M.Flags & 0x4) b = b + LE32(M.PeakLevel);
    if (M.Flags & 0x10) {
        b = b + LE32(M.SeekElements);
        seek = M.SeekElements;
    }
    if (!(M.Flags & 0x20) && M.WavHeaderBytes >= 4)
        b = b + Str("RIFF") + Zeros(M.WavHeaderBytes - 4);
    if (seek <= 4096) b = b + Zeros(std::size_t(seek) * (M.Version <= 3800 ? 5 : 4));
    return b + Zeros(M.FrameBytes) + Zeros(M.TerminatingBytes);
}

inline Mac MacOldFacts() {
    Mac m;
    m.Version = 3960;
    m.Flags = 0x14;  // peak level and seek count stored
    m.WavHeaderBytes = 44;
    m.TotalFrames = 2;
    m.SeekElements = 2;
    m.FinalFrameBlocks = 1000;
    return m;
}

inline Bytes MacFile() { return MacNew({}); }

}  // namespace build

namespace checks {

template <>
inline std::string Describe<tagscope::MonkeysAudio>(const tagscope::MonkeysAudio& M) {
    std::ostringstream o;
    o.precision(17);
    const auto put = [&](const auto& V) {
        if (V)
            o << *V << " ";
        else
            o << "- ";
    };
    o << M.Valid() << Quote(M.Error()) << M.Version() << " " << M.VersionText() << " "
      << M.HasDescriptor() << " " << M.CompressionLevel() << " ";
    put(M.CompressionName());
    o << M.FormatFlags() << " ";
    put(M.Channels());
    put(M.BitsPerSample());
    put(M.SampleRate());
    put(M.BlocksPerFrame());
    o << M.FinalFrameBlocks() << " " << M.TotalFrames() << " ";
    put(M.Samples());
    put(M.Duration());
    put(M.BitRate());
    put(M.PeakLevel());
    put(M.SeekElements());
    put(M.DescriptorBytes());
    put(M.HeaderBytes());
    put(M.SeekTableBytes());
    put(M.FrameDataBytes());
    put(M.MD5());
    o << M.WavHeaderBytes() << " " << M.TerminatingBytes() << " " << M.Encoder() << " ";
    for (const std::string& w : M.Warnings()) o << Quote(w);
    put(M.FramesStart());
    put(M.FramesEnd());
    o << M.FileSize() << " " << M.StreamStart() << " " << M.StreamEnd();
    return o.str();
}

inline std::string CheckMonkeysAudio(const std::string& Path, Input B,
                                     tagscope::MonkeysAudio& Used) {
    Report rep;
    tagscope::MonkeysAudio r;
    rep.Expect(LoadTwice(r, Used, Path, rep), "a readable file loads");
    const std::int64_t size = std::int64_t(B.size());
    rep.Equal(r.FileSize(), size, "FileSize");
    rep.Expect(r.Valid() == r.Error().empty(), "an error exactly when not valid");
    rep.Expect(0 <= r.StreamStart() && r.StreamStart() <= r.StreamEnd() && r.StreamEnd() <= size,
               "the stream lies inside the file");
    if (!r.Valid()) {
        rep.Expect(!r.SampleRate() && !r.Samples() && !r.Channels() && r.Warnings().empty() &&
                       r.Encoder().empty(),
                   "no header, no facts");
    } else {
        const std::int64_t s = r.StreamStart();
        rep.Expect(HasAt(B, s, "MAC "), "the stream starts with \"MAC \"");
        rep.Expect(r.Encoder() == "Monkey's Audio " + r.VersionText(), "the encoder by version");
        if (const auto c = r.Channels()) rep.Expect(*c >= 1 && *c <= 32, "1 to 32 channels");
        if (const auto rate = r.SampleRate()) rep.Expect(*rate > 0 && *rate <= 1000000, "a rate");
        if (const auto n = r.Samples()) {
            rep.Expect(r.TotalFrames() >= 1 && r.TotalFrames() <= (r.StreamEnd() - s) / 4,
                       "no more frames than the stream can hold");
            rep.Equal(*n,
                      std::int64_t(r.TotalFrames() - 1) * r.BlocksPerFrame().value_or(0) +
                          r.FinalFrameBlocks(),
                      "samples from the frames");
        }
        if (const auto d = r.Duration()) rep.Expect(std::isfinite(*d) && *d >= 0, "a duration");
        if (r.FramesStart() || r.FramesEnd())
            rep.Expect(r.FramesStart() && r.FramesEnd() && s <= *r.FramesStart() &&
                           *r.FramesStart() <= *r.FramesEnd() && *r.FramesEnd() <= r.StreamEnd(),
                       "the frames lie inside the stream");
        if (const auto b = r.BitRate()) rep.Expect(*b >= 0, "no negative bit rate");
    }
    return rep.Text();
}

template <>
struct Row<tagscope::ReaderKey::monkeys_audio> {
    static std::string Check(const std::string& Path, Input B, tagscope::MonkeysAudio& Used) {
        return CheckMonkeysAudio(Path, B, Used);
    }
    static Bytes GoodFile() { return build::MacFile() + build::SampleApeTag(2000, true); }
    static void Seeds(Seeds& Out) {
        using namespace build;
        Out.push_back({"tagged.ape", ID3v2(3, 0, TextFrames(3)) + MacFile() +
                                         SampleApeTag(2000, true) + SampleID3v1("T", 1, 1)});
        Out.push_back({"old.ape", MacOld(MacOldFacts()) + SampleApeTag(2000, true)});
        Mac huge;
        huge.TotalFrames = 0xFFFFFFFF;
        huge.DescriptorBytes = 0x7FFFFFF0;
        Out.push_back({"huge.ape", MacNew(huge)});
        Out.push_back({"sparse.ape", Sparse(40, 0x7FFFFFF0u, MacFile() + SampleID3v1("T", 1, 1))});
    }
};

}  // namespace checks
