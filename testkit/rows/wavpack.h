#pragma once
// The WavPack row: what tagscope::WavPack must answer for a regular file holding the given
// bytes, a good file and its seeds; and the builders of blocks that the tests use too.
#include <cmath>
#include <sstream>

#include "readers/WavPack.h"
#include "testkit/Builders.h"
#include "testkit/Checks.h"
#include "testkit/Row.h"

namespace build {

// A metadata sub-block: the id (ODD_SIZE set for an odd length, LARGE for more than 510
// bytes), the size in 16-bit words, the data padded to an even length.
inline Bytes WvSub(std::uint8_t Function, Bytes Data) {
    std::uint8_t id = Function;
    if (Data.size() % 2) {
        id |= 0x40;
        Data.push_back(0);
    }
    const std::size_t words = Data.size() / 2;
    if (words > 255)
        return Bytes{std::uint8_t(id | 0x80), std::uint8_t(words), std::uint8_t(words >> 8),
                     std::uint8_t(words >> 16)} +
               Data;
    return Bytes{id, std::uint8_t(words)} + Data;
}

// 16-bit stereo at 44.1 kHz, a frame of one block: the flags wavpack 5.6 writes.
inline constexpr std::uint32_t WvStereo16 = 0x14BC1831;

// A block: its 32-byte header and sub-blocks. Total -1: the length is unknown.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the header's fields in its order.
inline Bytes WvBlock(std::uint32_t Flags, std::uint32_t BlockSamples, std::int64_t Total,
                     std::int64_t Index, const Bytes& SubBlocks, std::uint16_t Version = 0x410) {
    std::uint32_t low = 0xFFFFFFFFu;
    std::uint8_t high = 0;
    if (Total >= 0) {
        // The 40-bit total skips the all-ones low word: stored = total + high.
        high = std::uint8_t(Total >> 32);
        low = std::uint32_t(Total + high);
    }
    return Str("wvpk") + LE32(std::uint32_t(24 + SubBlocks.size())) + LE16(Version) +
           Bytes{std::uint8_t(Index >> 32), high} + LE32(low) + LE32(std::uint32_t(Index)) +
           LE32(BlockSamples) + LE32(Flags) + LE32(0) + SubBlocks;
}

// A block's usual sub-blocks around some audio bits.
inline Bytes WvAudio(std::size_t Bits, const Bytes& Before = {}) {
    return Before + WvSub(0x25, {0, 0, 0}) + WvSub(0x2A, {}) + WvSub(0x0A, Zeros(Bits));
}

inline Bytes WvFile(std::uint32_t Samples = 22050) {
    return WvBlock(WvStereo16, 11025, Samples, 0, WvAudio(400)) +
           WvBlock(WvStereo16, Samples - 11025, Samples, 11025, WvAudio(300));
}

}  // namespace build

namespace checks {

template <>
inline std::string Describe<tagscope::WavPack>(const tagscope::WavPack& W) {
    std::ostringstream o;
    o.precision(17);
    const auto put = [&](const auto& V) {
        if (V)
            o << *V << " ";
        else
            o << "- ";
    };
    o << W.Valid() << Quote(W.Error()) << W.Version() << " " << int(W.StreamVersion()) << " "
      << W.Flags() << " ";
    put(W.SampleRate());
    put(W.Channels());
    put(W.ChannelMask());
    o << int(W.BytesPerSample()) << " ";
    put(W.BitsPerSample());
    put(W.Samples());
    put(W.Duration());
    put(W.BitRate());
    put(W.ConfigFlags());
    put(W.ExtraLevel());
    put(W.Mode());
    put(W.MD5());
    o << W.SamplesFromLastBlock() << " " << W.BlocksPerFrame() << " " << W.BlockSamples() << " ";
    for (const std::string& w : W.Warnings()) o << Quote(w);
    o << W.FileSize() << " " << W.StreamStart() << " " << W.StreamEnd();
    return o.str();
}

inline std::string CheckWavPack(const std::string& Path, Input B, tagscope::WavPack& Used) {
    Report rep;
    tagscope::WavPack r;
    rep.Expect(LoadTwice(r, Used, Path, rep), "a readable file loads");
    const std::int64_t size = std::int64_t(B.size());
    rep.Equal(r.FileSize(), size, "FileSize");
    rep.Expect(r.Valid() == r.Error().empty(), "an error exactly when not valid");
    rep.Expect(0 <= r.StreamStart() && r.StreamStart() <= r.StreamEnd() && r.StreamEnd() <= size,
               "the stream lies inside the file");
    if (!r.Valid()) {
        rep.Expect(!r.SampleRate() && !r.Samples() && !r.Channels() && r.Warnings().empty(),
                   "no block, no facts");
    } else {
        const std::int64_t s = r.StreamStart();
        rep.Expect(HasAt(B, s, "wvpk"), "the stream starts with a block");
        rep.Expect(r.Version() >= 0x402 && r.Version() <= 0x410, "a version decoders read");
        rep.Expect(r.StreamVersion() == 4 || r.StreamVersion() == 5, "stream version 4 or 5");
        rep.Expect(r.BytesPerSample() >= 1 && r.BytesPerSample() <= 4, "1 to 4 bytes a sample");
        if (const auto bits = r.BitsPerSample())
            rep.Expect(*bits >= 1 && *bits <= 32, "1 to 32 bits a sample");
        if (const auto c = r.Channels()) rep.Expect(*c >= 1, "a channel at least");
        rep.Expect(r.BlocksPerFrame() >= 1, "a frame holds a block at least");
        if (const auto n = r.Samples()) {
            const std::int64_t bound = ((r.StreamEnd() - s + 31) / 32) * 131072 * (r.DSD() ? 8 : 1);
            rep.Expect(*n >= 0 && *n <= bound, "no more samples than the blocks can hold");
        }
        if (const auto d = r.Duration())
            rep.Expect(std::isfinite(*d) && *d >= 0, "a finite duration");
        if (const auto b = r.BitRate()) rep.Expect(*b >= 0, "no negative bit rate");
        rep.Expect(r.Lossless() != r.Hybrid(), "lossless exactly when not hybrid");
        if (r.DSD()) rep.Expect(r.BitsPerSample() == 1u, "DSD is 1 bit");
    }
    return rep.Text();
}

template <>
struct Row<tagscope::ReaderKey::wavpack> {
    static std::string Check(const std::string& Path, Input B, tagscope::WavPack& Used) {
        return CheckWavPack(Path, B, Used);
    }
    static Bytes GoodFile() { return build::WvFile() + build::SampleApeTag(2000, true); }
    static void Seeds(Seeds& Out) {
        using namespace build;
        Out.push_back({"stereo.wv", WvFile() + SampleApeTag(2000, true) + SampleID3v1("T", 1, 1)});
        // 5.1 in four blocks a frame, a custom rate, a length that is not stored.
        const std::uint32_t rate15 = 0x7800000;
        Out.push_back({"multi.wv",
                       WvBlock(0x0831 | rate15, 100, -1, 0,
                               WvAudio(40, WvSub(0x0D, {6, 0x3F}) + WvSub(0x27, {0x39, 0x30, 0}))) +
                           WvBlock(0x0005 | rate15, 100, -1, 0, WvAudio(20)) +
                           WvBlock(0x0005 | rate15, 100, -1, 0, WvAudio(20)) +
                           WvBlock(0x1031 | rate15, 100, -1, 0, WvAudio(40))});
        Out.push_back(
            {"dsd.wv", WvBlock(0x961C1800, 4410, 4410, 0,
                               WvSub(0x2A, {4, 0x50}) + WvSub(0x0E, Bytes{2, 1} + Zeros(40)))});
        Out.push_back(
            {"sparse.wv", Sparse(64, 0x7FFFFFF0u,
                                 WvBlock(WvStereo16, 11025, 0xFFFFFFFFFF, 0, WvAudio(20)) +
                                     ApeFooter("APETAGEX", 2000, 0x7FFFFFFF, 0x7FFFFFFF, 0))});
    }
};

}  // namespace checks
