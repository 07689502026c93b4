#pragma once
// MPEG audio frame headers: their fields, frame lengths, and the search for a run of frames,
// shared by the reader and its signature. Internal to the readers: not installed.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace tagscope {

// The longest frame the tables give (MPEG-2.5 Layer II at 160 kbit/s and 8 kHz is 2881
// bytes); mpg123 takes none longer than this.
inline constexpr std::int64_t MaxFrameLength = 3456;
// How far a run of frames is followed from its first one.
inline constexpr int RunLength = 3;
// The bytes behind the tags that the search looks at: its junk and a run of frames behind it.
inline constexpr std::int64_t SearchWindow = std::int64_t(64) * 1024 + RunLength * MaxFrameLength + 4;

struct FrameHeader {
    int Version = 0;  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
    int Layer = 0;    // 1 to 3
    bool Protected = false;
    std::uint32_t BitRate = 0;  // kbit/s; 0 free format
    std::uint32_t SampleRate = 0;
    bool Padding = false;
    int ChannelMode = 0;
    int ModeExtension = 0;
    bool Copyright = false;
    bool Original = false;
    int Emphasis = 0;
    std::uint32_t SamplesPerFrame = 0;
};

// The header of W, or none: no sync, a reserved version, layer or rate, bit rate index 15.
inline std::optional<FrameHeader> DecodeHeader(std::uint32_t W) {
    if ((W >> 21) != 0x7FF) return std::nullopt;
    const int version = int(W >> 19 & 3), layerBits = int(W >> 17 & 3);
    const int rateIndex = int(W >> 12 & 15), sampleIndex = int(W >> 10 & 3);
    if (version == 1 || layerBits == 0 || rateIndex == 15 || sampleIndex == 3)
        return std::nullopt;
    static constexpr std::array<std::array<std::uint16_t, 15>, 5> Rates{{
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    }};
    static constexpr std::array<std::uint32_t, 3> Mpeg1Rates{44100, 48000, 32000};
    FrameHeader h;
    h.Version = version;
    h.Layer = 4 - layerBits;
    h.Protected = !(W >> 16 & 1);
    const std::size_t row = version == 3 ? std::size_t(h.Layer - 1) : h.Layer == 1 ? 3 : 4;
    h.BitRate = Rates[row][std::size_t(rateIndex)];
    h.SampleRate = Mpeg1Rates[std::size_t(sampleIndex)] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    h.Padding = (W >> 9 & 1) != 0;
    h.ChannelMode = int(W >> 6 & 3);
    h.ModeExtension = int(W >> 4 & 3);
    h.Copyright = (W >> 3 & 1) != 0;
    h.Original = (W >> 2 & 1) != 0;
    h.Emphasis = int(W & 3);
    h.SamplesPerFrame = h.Layer == 1 ? 384 : h.Layer == 2 || version == 3 ? 1152 : 576;
    return h;
}

// Two headers of one stream: the same sync, version, layer and sample rate.
inline bool Agrees(std::uint32_t A, std::uint32_t B) { return ((A ^ B) & 0xFFFE0C00u) == 0; }

// A frame's bytes, header and CRC included; FreeLength gives a free-format frame's length
// without its padding slot.
inline std::int64_t FrameLength(const FrameHeader& H, std::uint32_t FreeLength) {
    const std::int64_t slot = H.Layer == 1 ? 4 : 1;
    const std::int64_t pad = H.Padding ? slot : 0;
    if (H.BitRate == 0) return FreeLength + pad;
    const std::int64_t br = std::int64_t(H.BitRate) * 1000;
    if (H.Layer == 1) return (12 * br / H.SampleRate + (H.Padding ? 1 : 0)) * 4;
    const std::int64_t factor = H.Layer == 3 && H.Version != 3 ? 72 : 144;
    return factor * br / H.SampleRate + pad;
}

// The mean length of frames of H's bit rate, padding slots included.
inline double MeanFrameLength(const FrameHeader& H, std::uint32_t FreeLength) {
    if (H.BitRate == 0) return double(FreeLength);  // free-format encoders pad rarely
    const double br = double(H.BitRate) * 1000;
    if (H.Layer == 1) return 48.0 * br / H.SampleRate;
    const double factor = H.Layer == 3 && H.Version != 3 ? 72 : 144;
    return factor * br / H.SampleRate;
}

inline std::uint32_t WordAt(std::span<const std::uint8_t> B, std::size_t At) {
    return std::uint32_t(B[At]) << 24 | std::uint32_t(B[At + 1]) << 16 |
           std::uint32_t(B[At + 2]) << 8 | B[At + 3];
}

// The length of a free-format frame at At without its padding slot: the distance to the
// next header of the stream, which must lie in B. Cut: set when B ends before the search does.
inline std::optional<std::uint32_t> FreeLengthAt(std::span<const std::uint8_t> B, std::size_t At,
                                                 bool* Cut = nullptr) {
    const std::uint32_t w = WordAt(B, At);
    const FrameHeader h = *DecodeHeader(w);
    const std::size_t pad = h.Padding ? (h.Layer == 1 ? 4 : 1) : 0;
    std::size_t n = At + 5 + pad;
    for (; n + 4 <= B.size() && n - At <= std::size_t(MaxFrameLength); ++n) {
        const std::uint32_t next = WordAt(B, n);
        if (B[n] == 0xFF && Agrees(next, w) && ((next >> 12) & 15) == 0 && DecodeHeader(next))
            return std::uint32_t(n - At - pad);
    }
    if (Cut && n - At <= std::size_t(MaxFrameLength)) *Cut = true;
    return std::nullopt;
}

struct FoundFrame {
    std::int64_t At = 0;
    std::uint32_t Header = 0;
    std::uint32_t FreeLength = 0;
};

// The first frame in B, at most Limit bytes in, that starts a run: RunLength frames of one
// stream one behind the other, or fewer that end where B does when B reaches the end of the
// audio (ReachesEnd), or that reach past B's end when it does not. A single sync word is not
// enough: plain data does not pass. Cut: set when the answer hangs on where B ends, so that
// more bytes behind it may give another (never when B reaches the end of the audio).
inline std::optional<FoundFrame> FindFirstFrame(std::span<const std::uint8_t> B, bool ReachesEnd,
                                                std::int64_t Limit, bool* Cut = nullptr) {
    bool cut = false;
    bool* const cutAt = ReachesEnd ? nullptr : &cut;
    const auto answer = [&](std::optional<FoundFrame> Found) {
        if (Cut) *Cut = cut;
        return Found;
    };
    if (B.size() < 4) {
        cut = !ReachesEnd;
        return answer(std::nullopt);
    }
    const std::size_t last = std::min(B.size() - 4, std::size_t(Limit));
    if (std::size_t(Limit) > last) cut = !ReachesEnd;
    for (std::size_t at = 0; at <= last; ++at) {
        if (B[at] != 0xFF || (B[at + 1] & 0xE0) != 0xE0) continue;
        const std::uint32_t w = WordAt(B, at);
        const std::optional<FrameHeader> h = DecodeHeader(w);
        if (!h) continue;
        std::uint32_t free = 0;
        if (h->BitRate == 0) {
            const auto length = FreeLengthAt(B, at, cutAt);
            if (!length) continue;
            free = *length;
        }
        std::size_t pos = at;
        FrameHeader here = *h;
        int frames = 0;
        bool run = false;
        for (;;) {
            pos += std::size_t(FrameLength(here, free));
            ++frames;
            if (frames == RunLength) {
                run = true;
                break;
            }
            if (pos + 4 > B.size()) {
                // The end of the audio right behind the frames; or B ends before the run does.
                run = ReachesEnd ? pos == B.size() && (frames >= 2 || at == 0) : frames >= 2;
                cut = cut || !ReachesEnd;
                break;
            }
            const std::uint32_t next = WordAt(B, pos);
            const std::optional<FrameHeader> n = DecodeHeader(next);
            if (!n || !Agrees(next, w) || (n->BitRate == 0) != (h->BitRate == 0)) break;
            here = *n;
        }
        if (run) return answer(FoundFrame{std::int64_t(at), w, free});
    }
    return answer(std::nullopt);
}

// The bit rate of the first frame in B that is followed by another of the stream of Header.
// Header is a header word, Free a free-format frame length.
inline std::optional<std::uint32_t> FrameBitRateIn(
    std::span<const std::uint8_t> B,
    std::uint32_t Header, std::uint32_t Free) {  // NOLINT(bugprone-easily-swappable-parameters)
    for (std::size_t at = 0; at + 4 <= B.size(); ++at) {
        if (B[at] != 0xFF) continue;
        const std::uint32_t w = WordAt(B, at);
        const auto h = DecodeHeader(w);
        if (!h || !Agrees(w, Header)) continue;
        const std::size_t next = at + std::size_t(FrameLength(*h, Free));
        if (next + 4 > B.size()) continue;
        const std::uint32_t n = WordAt(B, next);
        if (DecodeHeader(n) && Agrees(n, Header)) return h->BitRate;
    }
    return std::nullopt;
}

// The bit rate of the frame of the stream of Header that ends where B ends.
inline std::optional<std::uint32_t> LastFrameBitRate(std::span<const std::uint8_t> B,
                                                     std::uint32_t Header, std::uint32_t Free) {
    for (std::size_t at = B.size() >= 4 ? B.size() - 4 + 1 : 0; at-- > 0;) {
        if (B[at] != 0xFF) continue;
        const std::uint32_t w = WordAt(B, at);
        const auto h = DecodeHeader(w);
        if (h && Agrees(w, Header) && at + std::size_t(FrameLength(*h, Free)) == B.size())
            return h->BitRate;
    }
    return std::nullopt;
}

}  // namespace tagscope
