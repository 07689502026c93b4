#include "readers/Musepack.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <span>
#include <string_view>
#include <utility>

#include "files/BinaryFile.h"
#include "readers/Bytes.h"
#include "readers/Guarded.h"
#include "readers/ReaderTable.h"
#include "readers/ape/TrailingTags.h"
#include "readers/ape/Footer.h"

namespace tagscope {

// An SV8 packet as its header tells it: two key letters, then a size that counts the key,
// the size field itself and the payload. Musepack's packet readers name it, so it lives
// outside the anonymous namespace.
struct MusepackPacket {
    std::uint16_t Key = 0;
    std::uint64_t Size = 0;
    std::int64_t PayloadAt = 0;
    std::int64_t PayloadSize = 0;

    // The payload's first bytes, as many as Buffer holds; the rest stays unread.
    std::span<const std::uint8_t> Payload(BinaryFile& File, std::span<std::uint8_t> Buffer) const {
        const auto count = std::size_t(std::min(PayloadSize, std::int64_t(Buffer.size())));
        File.Seek(PayloadAt);
        File.ReadExact(Buffer.data(), std::int64_t(count));
        return Buffer.first(count);
    }
};

namespace {

constexpr std::int64_t SamplesPerFrame = 1152;
constexpr std::array<std::uint32_t, 4> SampleRateTable{44100, 48000, 37800, 32000};

// Indexed by the whole part of the profile value, as the decoder prints them.
constexpr std::array<std::string_view, 16> ProfileNameTable{"n.a.",      "Unstable/Experimental",
                                                            "n.a.",      "n.a.",
                                                            "n.a.",      "quality 0",
                                                            "quality 1", "Telephone",
                                                            "Thumb",     "Radio",
                                                            "Standard",  "Extreme",
                                                            "Insane",    "BrainDead",
                                                            "quality 9", "quality 10"};

// The 16-bit reference loudness that SV8 gains are stored against.
constexpr double ReferenceLoudness = 64.82;
constexpr double FullScale = 32768.0;

constexpr std::int64_t ID3v2HeaderSize = 10;
// Six header words and the encoder byte; the rest of the seventh word starts the first frame.
constexpr std::int64_t SV7HeaderSize = 28;
constexpr std::int64_t SV7HeaderBytes = 25;

// SV8 packets: two key letters and a size of at most 9 bytes.
constexpr std::int64_t PacketHeaderLimit = 11;
constexpr int SizeBytesLimit = 9;
// Real streams hold four or five packets before the audio; past this many the walk stops,
// so a file of millions of tiny packets costs no more than a real one.
constexpr int PacketLimit = 1024;
// A stream header is 14 to 16 bytes; one this large is no stream header.
constexpr std::int64_t StreamHeaderLimit = 4096;
// The other packets read are RG (12 bytes), EI (7) and SO (a few): their payload is read up
// to this many bytes, the rest skipped.
constexpr std::int64_t PayloadLimit = 64;

using tagscope::BE16;
using tagscope::BE32;
using tagscope::LE16;
using tagscope::LE32;

// The CRC-32 of zlib and PNG (reflected 0xEDB88320, all ones in and out).
std::uint32_t CRC32(const std::uint8_t* B, std::size_t Count) {
    static const auto Table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < Count; ++i) c = Table[(c ^ B[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

enum class VarStatus { Ok, Cut, TooLong };

// A number of 7-bit groups, most significant first; bit 7 set means another byte follows.
// At most 9 bytes (63 bits), so the value always fits.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the bytes' count, then the position read from.
VarStatus ReadVar(const std::uint8_t* B, std::size_t Count, std::size_t& At, std::uint64_t& Value) {
    Value = 0;
    for (int n = 0; n < SizeBytesLimit; ++n) {
        if (At >= Count) return VarStatus::Cut;
        const std::uint8_t b = B[At++];
        Value = Value << 7 | (b & 0x7F);
        if (!(b & 0x80)) return VarStatus::Ok;
    }
    return VarStatus::TooLong;
}

bool IsKeyLetter(std::uint8_t C) { return C >= 'A' && C <= 'Z'; }

std::string Offset(std::int64_t At) { return "at offset " + std::to_string(At); }

// An SV8 packet key as one number, for a switch.
constexpr std::uint16_t PacketKey(const char (&Key)[3]) {
    return std::uint16_t(std::uint8_t(Key[0]) << 8 | std::uint8_t(Key[1]));
}

// The header of the packet at At, which must lie whole within the file; false when it does
// not, with the reason the walk cannot go on in Stop.
bool ReadPacketHeader(BinaryFile& File, std::int64_t At, MusepackPacket& Packet,
                      std::string& Stop) {
    auto stop = [&](std::string Reason) {
        Stop = std::move(Reason);
        return false;
    };
    std::array<std::uint8_t, PacketHeaderLimit> h{};
    File.Seek(At);
    const std::int64_t got = File.Read(h.data(), std::min(PacketHeaderLimit, File.Size() - At));
    if (got < 2) return stop("the file ends before the audio");
    if (!IsKeyLetter(h[0]) || !IsKeyLetter(h[1]))
        return stop("a packet key that is not two capital letters " + Offset(At));
    std::size_t at = 2;
    const VarStatus status = ReadVar(h.data(), std::size_t(got), at, Packet.Size);
    if (status == VarStatus::Cut) return stop("the file ends inside a packet size " + Offset(At));
    if (status == VarStatus::TooLong)
        return stop("a packet size longer than 9 bytes " + Offset(At));
    if (Packet.Size < at)
        return stop("a packet of " + std::to_string(Packet.Size) +
                    " bytes, shorter than its own key and size, " + Offset(At));
    if (Packet.Size > std::uint64_t(File.Size() - At))
        return stop("a packet that runs past the end of the file " + Offset(At));
    Packet.Key = std::uint16_t(h[0] << 8 | h[1]);
    Packet.PayloadAt = At + std::int64_t(at);
    Packet.PayloadSize = std::int64_t(Packet.Size) - std::int64_t(at);
    return true;
}

// SO: the seek table's offset from the SO packet's first byte; zero bytes may follow it.
bool ReadSeekOffset(BinaryFile& File, const MusepackPacket& Packet, std::uint64_t& Offset) {
    std::array<std::uint8_t, PayloadLimit> buffer;
    const std::span<const std::uint8_t> b = Packet.Payload(File, buffer);
    std::size_t at = 0;
    return ReadVar(b.data(), b.size(), at, Offset) == VarStatus::Ok;
}

// SV8 gains are stored as loudness (dB x 256), peaks as 20 log10(peak) x 256 in 16-bit
// sample units; 0 is "not computed".
std::optional<double> SV8Gain(std::uint16_t G) {
    if (G == 0) return std::nullopt;
    return ReferenceLoudness - G / 256.0;
}

std::optional<double> SV8Peak(std::uint16_t P) {
    if (P == 0) return std::nullopt;
    return std::pow(10.0, P / 5120.0) / FullScale;
}

// SV7's encoder byte (version x 100), as the decoder names it.
std::string SV7EncoderName(std::uint32_t V) {
    char text[40];
    if (V % 10 == 0)
        std::snprintf(text, sizeof text, "Release %u.%u", V / 100, V / 10 % 10);
    else if (V % 2 == 0)
        std::snprintf(text, sizeof text, "Beta %u.%02u", V / 100, V % 100);
    else
        std::snprintf(text, sizeof text, "--Alpha-- %u.%02u", V / 100, V % 100);
    return text;
}

}  // namespace

void Musepack::Clear() {
    FValid = false;
    FError.clear();
    FStreamVersion = 0;
    FSampleRate.reset();
    FChannels.reset();
    FSamples.reset();
    FBeginningSilence.reset();
    FProfileValue.reset();
    FEncoderVersion.reset();
    FPNS.reset();
    FMidSide.reset();
    FIntensityStereo.reset();
    FMaxBands.reset();
    FFramesPerPacket.reset();
    FGapless.reset();
    FLastFrameLength.reset();
    FFrameCount.reset();
    FHeaderBitRate.reset();
    FSeekTable.reset();
    FCRCOK.reset();
    FReplayGain.reset();
    FFileSize = 0;
    FStreamStart = 0;
    FStreamEnd = 0;
    FAudioBytes = 0;
}

bool Musepack::LoadFromFile(const std::string& FileName) { return LoadByPath(*this, FileName); }

bool Musepack::LoadFromFile(File& File) {
    return ClearedOnFailure(*this, [&] {
        BinaryFile file(File);
        return Load(file);
    });
}

void Musepack::Fail(std::string Reason) {
    FValid = false;
    if (FError.empty()) FError = std::move(Reason);
}

bool Musepack::Load(BinaryFile& File) {
    FFileSize = File.Size();

    // An ID3v2 tag in front: the stream starts where it ends.
    std::array<std::uint8_t, ID3v2HeaderSize> id3{};
    File.Seek(0);
    const std::int64_t got = File.Read(id3.data(), ID3v2HeaderSize);
    if (const std::int64_t end = tagscope::ID3v2TagEnd(
            std::span(id3).first(std::size_t(std::max<std::int64_t>(got, 0))));
        end > 0) {
        FStreamStart = end;
        if (FStreamStart > FFileSize) {
            Fail("the ID3v2 tag claims more bytes than the file holds");
            FStreamStart = FStreamEnd = FFileSize;
            return true;
        }
    }

    // The tags at the end: an ID3v1 tag last, a Lyrics3v2 block and an APE tag before it. A
    // tag that claims more than lies behind the stream's start is taken for no tag.
    FStreamEnd = FindTrailingTags(File, FStreamStart).End;

    std::array<std::uint8_t, SV7HeaderSize> head{};
    File.Seek(FStreamStart);
    const std::int64_t count =
        File.Read(head.data(), std::min(SV7HeaderSize, FStreamEnd - FStreamStart));
    if (count >= 4 && head[0] == 'M' && head[1] == 'P' && head[2] == 'C' && head[3] == 'K') {
        FStreamVersion = 8;
        LoadSV8(File);
    } else if (count >= 3 && head[0] == 'M' && head[1] == 'P' && head[2] == '+') {
        LoadSV7(head.data(), count);
    } else {
        LoadSV4to6(head.data(), count);
    }
    if (FStreamVersion == 0) Fail("no Musepack stream");
    FValid = FError.empty();
    return true;
}

bool Musepack::LoadSV8(BinaryFile& File) {
    FGapless = true;
    std::int64_t pos = FStreamStart + 4;
    std::int64_t firstAudio = -1;    // the first AP packet, or where the walk stopped
    std::int64_t seekOffsetAt = -1;  // the SO packet, from which its offset counts
    std::uint64_t seekOffset = 0;
    bool haveHeader = false, haveGain = false, haveInfo = false;
    std::string stop;  // why the walk ended before the audio, if it did
    MusepackPacket packet;

    // Only the first packet of each kind is read. The seek table is found through SO's
    // offset after the walk; CT and keys unknown here are skipped.
    for (int n = 0; firstAudio < 0; ++n) {
        if (n == PacketLimit) {
            stop = "more than " + std::to_string(PacketLimit) + " packets before the audio";
            break;
        }
        if (!ReadPacketHeader(File, pos, packet, stop)) break;
        switch (packet.Key) {
        case PacketKey("AP"):
        case PacketKey("SE"): firstAudio = pos; break;
        case PacketKey("SH"):
            if (!std::exchange(haveHeader, true)) ReadStreamHeader(File, packet);
            break;
        case PacketKey("RG"):
            if (!std::exchange(haveGain, true)) ReadReplayGain(File, packet);
            break;
        case PacketKey("EI"):
            if (!std::exchange(haveInfo, true)) ReadEncoderInfo(File, packet);
            break;
        case PacketKey("SO"):
            if (seekOffsetAt < 0 && ReadSeekOffset(File, packet, seekOffset)) seekOffsetAt = pos;
            break;
        default: break;
        }
        pos += std::int64_t(packet.Size);
    }

    if (!haveHeader) {
        Fail(stop.empty() ? "no stream header (SH) packet before the audio"
                          : "no stream header (SH) packet: " + stop);
    }
    if (firstAudio < 0) firstAudio = pos;

    // The seek table: only its key and size are read.
    std::int64_t seekTableSize = 0;
    FSeekTable = false;
    if (seekOffsetAt >= 0 && seekOffset < std::uint64_t(FFileSize - seekOffsetAt)) {
        const std::int64_t at = seekOffsetAt + std::int64_t(seekOffset);
        std::array<std::uint8_t, PacketHeaderLimit> h{};
        File.Seek(at);
        const std::int64_t got = File.Read(h.data(), std::min(PacketHeaderLimit, FFileSize - at));
        std::size_t c = 2;
        std::uint64_t size = 0;
        if (got >= 3 && h[0] == 'S' && h[1] == 'T' &&
            ReadVar(h.data(), std::size_t(got), c, size) == VarStatus::Ok && size >= c &&
            size <= std::uint64_t(FFileSize - at)) {
            FSeekTable = true;
            if (at >= firstAudio && at + std::int64_t(size) <= FStreamEnd)
                seekTableSize = std::int64_t(size);
        }
    }

    // The stream-end packet closes the stream, right before the tags.
    std::int64_t endSize = 0;
    if (FStreamEnd - 3 >= firstAudio) {
        std::array<std::uint8_t, 3> e{};
        File.Seek(FStreamEnd - 3);
        if (File.Read(e.data(), 3) == 3 && e[0] == 'S' && e[1] == 'E' && e[2] == 3) endSize = 3;
    }
    FAudioBytes = std::max<std::int64_t>(0, FStreamEnd - firstAudio - seekTableSize - endSize);
    return true;
}

// off 0 CRC-32 of the rest, big-endian; off 4 stream version; the sample count and the
// beginning silence, 7 bits a byte; then two bytes: rate index (3 bits) and bands - 1 (5),
// channels - 1 (4), mid-side (1) and frames per packet as a power of 4 (3).
void Musepack::ReadStreamHeader(BinaryFile& File, const MusepackPacket& Packet) {
    if (Packet.PayloadSize > StreamHeaderLimit) {
        Fail("a stream header packet of " + std::to_string(Packet.Size) + " bytes");
        return;
    }
    std::array<std::uint8_t, StreamHeaderLimit> buffer;  // only the bytes read are looked at
    const std::span<const std::uint8_t> b = Packet.Payload(File, buffer);
    const std::uint8_t* p = b.data();
    const std::size_t len = b.size();
    if (len < 5) {
        Fail("the stream header packet is too short");
        return;
    }
    const std::uint32_t stored = BE32(b, 0);
    FCRCOK = stored != 0 && stored == CRC32(p + 4, len - 4);
    if (stored == 0)
        Fail("the stream header's CRC is 0, which marks it invalid");
    else if (!*FCRCOK)
        Fail("the stream header's CRC does not match its contents");
    if (p[4] != 8) Fail("the stream header says stream version " + std::to_string(p[4]));
    std::size_t c = 5;
    std::uint64_t samples = 0, silence = 0;
    if (ReadVar(p, len, c, samples) != VarStatus::Ok ||
        ReadVar(p, len, c, silence) != VarStatus::Ok || len - c < 2) {
        Fail("the stream header packet is too short");
        return;
    }
    const std::uint8_t a = p[c], d = p[c + 1];
    const unsigned rate = a >> 5;
    if (rate < SampleRateTable.size())
        FSampleRate = SampleRateTable[rate];
    else
        Fail("sample rate index " + std::to_string(rate) + " is not defined");
    FMaxBands = (a & 0x1F) + 1u;
    FChannels = (d >> 4) + 1u;
    FMidSide = (d >> 3 & 1) != 0;
    FFramesPerPacket = 1u << 2 * (d & 7);
    FBeginningSilence = std::int64_t(silence);
    // A sample count of 0 means the encoder did not know it.
    if (silence > samples && samples != 0)
        Fail("a beginning silence of " + std::to_string(silence) + " samples in a stream of " +
             std::to_string(samples));
    else if (samples != 0)
        FSamples = std::int64_t(samples - silence);
}

// off 0 version (only 1 is read); off 1, 3, 5, 7 title gain, title peak, album gain, album
// peak, 16 bits big-endian each.
void Musepack::ReadReplayGain(BinaryFile& File, const MusepackPacket& Packet) {
    std::array<std::uint8_t, PayloadLimit> buffer;
    const std::span<const std::uint8_t> b = Packet.Payload(File, buffer);
    if (b.size() < 9 || b[0] != 1) return;
    const MusepackReplayGain g{SV8Gain(BE16(b, 1)), SV8Peak(BE16(b, 3)), SV8Gain(BE16(b, 5)),
                               SV8Peak(BE16(b, 7))};
    if (g.TitleGain || g.TitlePeak || g.AlbumGain || g.AlbumPeak) FReplayGain = g;
}

// off 0 profile in eighths (7 bits) and noise substitution (1); off 1 the encoder's major,
// minor and build number, a byte each.
void Musepack::ReadEncoderInfo(BinaryFile& File, const MusepackPacket& Packet) {
    std::array<std::uint8_t, PayloadLimit> buffer;
    const std::span<const std::uint8_t> b = Packet.Payload(File, buffer);
    if (b.size() < 4) return;
    FProfileValue = (b[0] >> 1) / 8.0;
    FPNS = (b[0] & 1) != 0;
    const std::uint32_t version = BE24(b, 1);
    if (version != 0) FEncoderVersion = version;
}

void Musepack::LoadSV7(const std::uint8_t* H, std::int64_t Count) {
    const std::span<const std::uint8_t> header(H, std::size_t(std::max<std::int64_t>(Count, 0)));
    if (Count < 4) {
        Fail("the file ends inside the \"MP+\" signature");
        return;
    }
    const unsigned version = H[3] & 0x0F;
    if (version == 8) {
        Fail("\"MP+\" with stream version 8 is an early draft that decoders do not play");
        return;
    }
    if (version != 7) {
        Fail("\"MP+\" with stream version " + std::to_string(version) + " is no known stream");
        return;
    }
    FStreamVersion = 7;
    if (Count < SV7HeaderSize) {
        Fail("the stream version 7 header is cut short after " + std::to_string(Count) + " of " +
             std::to_string(SV7HeaderSize) + " bytes");
        return;
    }
    // The high nibble of the version byte is the minor version: 1 when noise substitution is used.
    const unsigned minor = H[3] >> 4;
    if (minor <= 1) FPNS = minor == 1;
    FFrameCount = LE32(header, 4);
    FProfileValue = double(H[10] >> 4);
    FSampleRate = SampleRateTable[H[10] & 3];
    FIntensityStereo = (H[11] & 0x80) != 0;
    FMidSide = (H[11] & 0x40) != 0;
    FMaxBands = H[11] & 0x3Fu;
    FChannels = 2;

    // Gains to apply in 0.01 dB, peaks linear in 16-bit units; 0 is "not stored".
    auto gain = [](std::int16_t G) -> std::optional<double> {
        if (G == 0) return std::nullopt;
        return G / 100.0;
    };
    auto peak = [](std::uint16_t P) -> std::optional<double> {
        if (P == 0) return std::nullopt;
        return P / FullScale;
    };
    MusepackReplayGain g{gain(std::int16_t(LE16(header, 14))), peak(LE16(header, 12)),
                         gain(std::int16_t(LE16(header, 18))), peak(LE16(header, 16))};
    if (g.TitleGain || g.TitlePeak || g.AlbumGain || g.AlbumPeak) FReplayGain = g;

    const std::uint32_t w5 = LE32(header, 20);
    FGapless = (w5 >> 31) != 0;
    const std::int64_t frames = *FFrameCount;
    if (*FGapless) {
        std::uint32_t last = w5 >> 20 & 0x7FF;
        if (last == 0) last = SamplesPerFrame;
        FLastFrameLength = last;
        // The decoder's rule: the last frame holds only the samples it says it uses.
        FSamples =
            frames == 0
                ? 0
                : std::max<std::int64_t>(0, frames * SamplesPerFrame - (SamplesPerFrame - last));
    } else {
        // Without the gapless flag the decoder drops its synthesis filter's delay.
        FSamples = std::max<std::int64_t>(0, frames * SamplesPerFrame - 481);
    }
    if (H[27] != 0) FEncoderVersion = H[27];
    FAudioBytes = std::max<std::int64_t>(0, FStreamEnd - FStreamStart - SV7HeaderBytes);
}

void Musepack::LoadSV4to6(const std::uint8_t* H, std::int64_t Count) {
    const std::span<const std::uint8_t> header(H, std::size_t(std::max<std::int64_t>(Count, 0)));
    if (Count < 8) {
        Fail(Count == 0 ? "the file holds no stream after its tags"
                        : "the file is too short for a stream header");
        return;
    }
    const std::uint32_t w0 = LE32(header, 0);
    const unsigned version = w0 >> 11 & 0x3FF;
    if (version < 4 || version > 6) {
        Fail(
            "no Musepack stream: no \"MPCK\" or \"MP+\" signature, and the first header word names "
            "stream version " +
            std::to_string(version) + ", not 4 to 6");
        return;
    }
    FStreamVersion = std::uint8_t(version);
    const unsigned blockSize = w0 & 0x3F;
    if (blockSize != 1)
        Fail("a stream version " + std::to_string(version) + " header with block size " +
             std::to_string(blockSize) + ", not 1");
    FHeaderBitRate = w0 >> 23;
    FIntensityStereo = (w0 >> 22 & 1) != 0;
    FMidSide = (w0 >> 21 & 1) != 0;
    FMaxBands = w0 >> 6 & 0x1F;
    FSampleRate = 44100;
    FChannels = 2;
    std::int64_t frames = version == 4 ? LE16(header, 6) : LE32(header, 4);
    FFrameCount = frames;
    // Versions 4 and 5 store one frame more than they hold.
    if (version < 6 && frames > 0) --frames;
    // No decoder in use reads these versions; this is the rule of mutagen, the one reader
    // that still does: half a frame of filter delay is dropped.
    FSamples = std::max<std::int64_t>(0, frames * SamplesPerFrame - SamplesPerFrame / 2);
    FAudioBytes = std::max<std::int64_t>(0, FStreamEnd - FStreamStart - (version == 4 ? 6 : 8));
}

std::optional<double> Musepack::Duration() const {
    if (!FSamples || !FSampleRate) return std::nullopt;
    return double(*FSamples) / double(*FSampleRate);
}

std::optional<std::int64_t> Musepack::BitRate() const {
    if (!FSamples || !FSampleRate || *FSamples == 0) return std::nullopt;
    const long double bits = static_cast<long double>(FAudioBytes) * 8 * *FSampleRate;
    const long double rate = bits / *FSamples;
    // A few samples in a huge (sparse) file: no rate that a number can hold.
    if (!(rate < 9.2e18L)) return std::nullopt;
    return std::int64_t(std::llround(rate));
}

std::optional<std::string> Musepack::Profile() const {
    if (!FProfileValue) return std::nullopt;
    const int whole = int(*FProfileValue);
    if (whole == 0) return std::nullopt;
    return std::string(ProfileNameTable[std::size_t(whole)]);
}

std::optional<double> Musepack::Quality() const {
    if (!FProfileValue || *FProfileValue < 5) return std::nullopt;
    return *FProfileValue - 5;
}

std::optional<std::string> Musepack::Encoder() const {
    if (!FEncoderVersion) return std::nullopt;
    const std::uint32_t v = *FEncoderVersion;
    char text[40];
    if (FStreamVersion == 8)
        std::snprintf(text, sizeof text, "%u.%u.%u", v >> 16, v >> 8 & 0xFF, v & 0xFF);
    else
        std::snprintf(text, sizeof text, "%u.%02u", v / 100, v % 100);
    return std::string(text);
}

std::optional<std::string> Musepack::EncoderName() const {
    if (!FEncoderVersion) return std::nullopt;
    const std::uint32_t v = *FEncoderVersion;
    if (FStreamVersion != 8) return SV7EncoderName(v);
    const std::uint32_t major = v >> 16, minor = v >> 8 & 0xFF, build = v & 0xFF;
    // Versions up to 1.16 follow the old release / beta / alpha naming.
    if (major * 100 + minor <= 116) return SV7EncoderName(major * 100 + minor);
    char text[48];
    std::snprintf(text, sizeof text, "%s %u.%u.%u", minor % 2 ? "--Unstable--" : "--Stable--",
                  major, minor, build);
    return std::string(text);
}

// "MPCK", or "MP+" with stream version 7. Streams before version 7 have no signature, and
// "MP+" with another version (8: an early draft) is left to the name.
template <>
bool SignatureMatches<ReaderKey::musepack>(std::span<const std::uint8_t> Head) {
    if (Head.size() < 4 || Head[0] != 'M' || Head[1] != 'P') return false;
    return (Head[2] == 'C' && Head[3] == 'K') || (Head[2] == '+' && (Head[3] & 0x0F) == 7);
}

}  // namespace tagscope
