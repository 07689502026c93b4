#pragma once
// The Ogg row: builders of Ogg pages and of Vorbis, Opus and FLAC header packets, the reader's
// state as a line, its checks, a good file and its seeds.
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "readers/Ogg.h"
#include "testkit/Builders.h"
#include "testkit/Checks.h"
#include "testkit/Row.h"
#include "testkit/rows/flac.h"
#include "testkit/rows/vorbis_comment.h"

namespace build::ogg {

inline constexpr std::uint8_t Continued = 1, First = 2, Last = 4;

inline Bytes LE64(std::int64_t V) {
    return LE32(std::uint32_t(std::uint64_t(V))) + LE32(std::uint32_t(std::uint64_t(V) >> 32));
}

// The page CRC: polynomial 0x04C11DB7, MSB first, from 0, over the page with its CRC zero.
inline std::uint32_t PageCRC(const Bytes& B) {
    std::uint32_t c = 0;
    for (const std::uint8_t b : B) {
        c ^= std::uint32_t(b) << 24;
        for (int k = 0; k < 8; ++k) c = c & 0x80000000u ? c << 1 ^ 0x04C11DB7u : c << 1;
    }
    return c;
}

// A page of the given lacing values and body; its CRC right unless Crc says otherwise.
inline Bytes RawPage(std::uint32_t Serial, std::uint32_t Sequence, std::uint8_t Flags,
                     std::int64_t Granule, const Bytes& Lacing, const Bytes& Body,
                     bool GoodCRC = true) {
    Bytes p = Str("OggS") + Bytes{0, Flags} + LE64(Granule) + LE32(Serial) + LE32(Sequence) +
              LE32(0) + Bytes{std::uint8_t(Lacing.size())} + Lacing + Body;
    std::uint32_t crc = PageCRC(p);
    if (!GoodCRC) crc ^= 1;
    for (int i = 0; i < 4; ++i) p[22 + std::size_t(i)] = std::uint8_t(crc >> (8 * i));
    return p;
}

// The lacing values of a whole packet of Size bytes.
inline Bytes Lacing(std::size_t Size) {
    Bytes l(Size / 255, 255);
    l.push_back(std::uint8_t(Size % 255));
    return l;
}

// Packets on one page (each whole, at most 255 lacing values together).
inline Bytes Page(std::uint32_t Serial, std::uint32_t Sequence, std::uint8_t Flags,
                  std::int64_t Granule, const std::vector<Bytes>& Packets, bool GoodCRC = true) {
    Bytes lacing, body;
    for (const Bytes& p : Packets) {
        lacing += Lacing(p.size());
        body += p;
    }
    return RawPage(Serial, Sequence, Flags, Granule, lacing, body, GoodCRC);
}

// One packet over pages of at most PageBody bytes (a multiple of 255), the first page's
// sequence number Sequence; Granule on the page that ends it, -1 on the others.
inline Bytes SpreadPacket(std::uint32_t Serial, std::uint32_t& Sequence, std::int64_t Granule,
                          const Bytes& Packet, std::size_t PageBody = std::size_t{255} * 16) {
    Bytes out;
    std::size_t at = 0;
    bool first = true;
    for (;;) {
        const std::size_t left = Packet.size() - at;
        const Bytes body(Packet.begin() + std::ptrdiff_t(at),
                         Packet.begin() + std::ptrdiff_t(at + std::min(left, PageBody)));
        const bool ends = left < PageBody || (left == PageBody && PageBody % 255 != 0);
        Bytes lacing(body.size() / 255, 255);
        if (ends) lacing.push_back(std::uint8_t(body.size() % 255));
        out +=
            RawPage(Serial, Sequence++, first ? 0 : Continued, ends ? Granule : -1, lacing, body);
        first = false;
        at += body.size();
        if (ends) return out;
    }
}

inline Bytes VorbisId(std::uint8_t Channels = 2, std::uint32_t Rate = 44100, std::int32_t Max = 0,
                      std::int32_t Nominal = 128000, std::int32_t Min = 0) {
    return Bytes{1} + Str("vorbis") + LE32(0) + Bytes{Channels} + LE32(Rate) +
           LE32(std::uint32_t(Max)) + LE32(std::uint32_t(Nominal)) + LE32(std::uint32_t(Min)) +
           Bytes{0xB8, 1};
}
inline Bytes VorbisCommentPacket(const Bytes& Comment) {
    return Bytes{3} + Str("vorbis") + Comment + Bytes{1};
}
inline Bytes VorbisSetup() { return Bytes{5} + Str("vorbis") + Str("BCV") + Zeros(20); }

// Bits packed from each byte's least significant bit on, as Vorbis packs them.
struct BitWriter {
    Bytes Out;
    int Used = 8;
    BitWriter& Put(std::uint32_t Value, int Count) {
        for (int i = 0; i < Count; ++i) {
            if (Used == 8) {
                Out.push_back(0);
                Used = 0;
            }
            Out.back() |= std::uint8_t((Value >> i & 1) << Used++);
        }
        return *this;
    }
};

// The smallest setup header there is: one codebook of two entries, one floor of type 1 without
// partitions, one residue, one mapping, and a mode of each block size (0 short, 1 long).
inline Bytes SetupOfTwoModes() {
    BitWriter w;
    w.Put(0, 8).Put(0x564342, 24).Put(1, 16).Put(2, 24).Put(0, 1).Put(0, 1).Put(0, 5).Put(0, 5);
    w.Put(0, 4);                                 // no lookup table
    w.Put(0, 6).Put(0, 16);                      // one time-domain transform
    w.Put(0, 6).Put(1, 16).Put(0, 5).Put(0, 2);  // floor 1: no partitions
    w.Put(0, 4);
    w.Put(0, 6).Put(0, 16).Put(0, 24).Put(0, 24).Put(0, 24).Put(0, 6).Put(0, 8).Put(0, 3).Put(0, 1);
    w.Put(0, 6).Put(0, 16).Put(0, 1).Put(0, 1).Put(0, 2).Put(0, 8).Put(0, 8).Put(0, 8);
    w.Put(1, 6);  // two modes
    for (const std::uint32_t flag : {0u, 1u}) w.Put(flag, 1).Put(0, 16).Put(0, 16).Put(0, 8);
    w.Put(1, 1);
    return Bytes{5} + Str("vorbis") + w.Out;
}

// An audio packet of mode 0 (the short block, 256) or 1 (the long block, 2048).
inline Bytes AudioPacket(int Mode) { return Bytes{std::uint8_t(Mode << 1)} + Zeros(20); }

inline Bytes OpusHead(std::uint8_t Channels = 2, std::uint16_t PreSkip = 312,
                      std::uint32_t InputRate = 44100, std::int16_t Gain = 0,
                      std::uint8_t Family = 0) {
    return Str("OpusHead") + Bytes{1, Channels} + LE16(PreSkip) + LE32(InputRate) +
           LE16(std::uint16_t(Gain)) + Bytes{Family};
}
inline Bytes OpusTags(const Bytes& Comment) { return Str("OpusTags") + Comment; }

// A whole Vorbis file: headers, one audio page per granule given, the last one EOS.
inline Bytes VorbisFile(const Bytes& Comment, const std::vector<std::int64_t>& Granules,
                        const Bytes& Id = VorbisId(), std::uint32_t Serial = 0x1234) {
    Bytes f = Page(Serial, 0, First, 0, {Id}) +
              Page(Serial, 1, 0, 0, {VorbisCommentPacket(Comment), VorbisSetup()});
    for (std::size_t i = 0; i < Granules.size(); ++i)
        f += Page(Serial, std::uint32_t(2 + i), i + 1 == Granules.size() ? Last : 0, Granules[i],
                  {Zeros(100)});
    return f;
}

inline Bytes OpusFile(const Bytes& Comment, const std::vector<std::int64_t>& Granules,
                      const Bytes& Head = OpusHead(), std::uint32_t Serial = 0x4321) {
    Bytes f = Page(Serial, 0, First, 0, {Head}) + Page(Serial, 1, 0, 0, {OpusTags(Comment)});
    for (std::size_t i = 0; i < Granules.size(); ++i)
        f += Page(Serial, std::uint32_t(2 + i), i + 1 == Granules.size() ? Last : 0, Granules[i],
                  {Zeros(60)});
    return f;
}

// FLAC in Ogg: the mapping's first packet with STREAMINFO, the comment block as the one
// other header packet, frames as zeros.
inline Bytes FlacFile(const Bytes& Comment, std::uint64_t Total, std::int64_t LastGranule,
                      std::uint32_t Serial = 0x7777) {
    const Bytes first = Bytes{0x7F} + Str("FLAC") + Bytes{1, 0, 0, 1} + Str("fLaC") +
                        Bytes{0, 0, 0, 34} + StreamInfo({.Total = Total});
    const Bytes block = Bytes{0x84} + BE24(std::uint32_t(Comment.size())) + Comment;
    return Page(Serial, 0, First, 0, {first}) + Page(Serial, 1, 0, 0, {block}) +
           Page(Serial, 2, Last, LastGranule, {Bytes{0xFF, 0xF8} + Zeros(40)});
}

inline Bytes SampleComment() {
    return VorbisComment("Xiph.Org libVorbis I 20200704 (Reducing Environment)",
                         {"TITLE=Ogg Title", "ARTIST=Ogg Artist", "TRACKNUMBER=3/12",
                          "REPLAYGAIN_TRACK_GAIN=-6.50 dB"});
}

}  // namespace build::ogg

namespace checks {

template <>
inline std::string Describe<tagscope::Ogg>(const tagscope::Ogg& O) {
    std::ostringstream o;
    o.precision(17);
    o << O.Valid() << Quote(O.Error()) << " " << O.Format() << " " << O.Serial() << " "
      << O.MoreStreams() << " ";
    PutFact(o, O.SampleRate());
    PutFact(o, O.Channels());
    PutFact(o, O.BitsPerSample());
    PutFact(o, O.LastGranule());
    PutFact(o, O.Samples());
    PutFact(o, O.BitRate());
    PutFact(o, O.BitRateMaximum());
    PutFact(o, O.BitRateNominal());
    PutFact(o, O.BitRateMinimum());
    PutFact(o, O.BlockSize0());
    PutFact(o, O.BlockSize1());
    PutFact(o, O.PreSkip());
    PutFact(o, O.InputSampleRate());
    PutFact(o, O.OutputGain());
    PutFact(o, O.MappingFamily());
    PutFact(o, O.StreamCount());
    PutFact(o, O.CoupledCount());
    PutFact(o, O.HeaderPackets());
    PutFact(o, O.TotalSamples());
    for (const tagscope::OggStream& s : O.Streams())
        o << s.Serial << "/" << s.Offset << "/" << s.Codec << " ";
    for (const std::string& w : O.Warnings()) o << Quote(w);
    o << O.HeaderPages() << " " << O.AudioStart() << " " << O.LastPageOffset() << " "
      << O.FileSize() << " | " << Describe(O.Comment());
    return o.str();
}

inline std::string CheckOgg(const std::string& Path, Input B, tagscope::Ogg& Used) {
    Report rep;
    tagscope::Ogg r;
    const bool loaded = LoadTwice(r, Used, Path, rep);
    rep.Expect(loaded, "a readable file loads");
    const std::int64_t size = B.size();
    rep.Equal(r.FileSize(), size, "FileSize");
    rep.Expect(r.Valid() == r.Error().empty(), "an error exactly when not valid");
    if (r.Valid()) rep.Expect(HasAt(B, 0, "OggS"), "a stream starts \"OggS\"");
    rep.Expect(r.AudioStart() <= size && r.LastPageOffset() < size, "the pages lie inside");
    if (r.SampleRate()) rep.Expect(*r.SampleRate() > 0, "no sample rate of 0");
    if (r.Channels()) rep.Expect(*r.Channels() > 0, "no channel count of 0");
    if (r.Samples()) rep.Expect(*r.Samples() >= 0, "no negative sample count");
    if (const auto d = r.Duration()) rep.Expect(std::isfinite(*d) && *d >= 0, "a finite duration");
    if (const auto b = r.BitRate()) rep.Expect(*b >= 0, "no negative bit rate");
    if (r.Comment().Exists()) rep.Expect(r.Comment().Container() == "ogg", "an Ogg comment");
    rep.Expect(CheckCommentLimits(r.Comment(), rep), "the comment within its limits");
    return rep.Text();
}

template <>
struct Row<tagscope::ReaderKey::ogg> {
    static std::string Check(const std::string& Path, Input B, tagscope::Ogg& Used) {
        return CheckOgg(Path, B, Used);
    }
    static Bytes GoodFile() {
        return build::ogg::VorbisFile(build::ogg::SampleComment(), {44100, 88200});
    }
    static void Seeds(Seeds& Out) {
        using namespace build::ogg;
        Out.push_back({"vorbis.ogg", VorbisFile(SampleComment(), {44100, 88200})});
        Out.push_back(
            {"opus.opus",
             OpusFile(build::VorbisComment("libopus", {"R128_TRACK_GAIN=-512"}), {48312, 96312})});
        Out.push_back({"flac.oga", FlacFile(build::VorbisComment("ref", {"TITLE=F"}), 0, 4096)});
        // A comment over several pages.
        std::uint32_t sequence = 1;
        Bytes big = Page(9, 0, First, 0, {VorbisId()}) +
                    SpreadPacket(9, sequence, 0,
                                 VorbisCommentPacket(build::VorbisComment(
                                     "v", {"TITLE=" + std::string(9000, 'x')}))) +
                    Page(9, sequence, 0, 0, {VorbisSetup()}) +
                    Page(9, sequence + 1, Last, 1000, {Zeros(10)});
        Out.push_back({"spread.ogg", big});
        // A setup header of two modes and a first audio page that says the stream starts late.
        Out.push_back(
            {"late.ogg",
             Page(8, 0, First, 0, {VorbisId()}) +
                 Page(8, 1, 0, 0, {VorbisCommentPacket(SampleComment()), SetupOfTwoModes()}) +
                 Page(8, 2, 0, 9000, {AudioPacket(1), AudioPacket(0)}) +
                 Page(8, 3, Last, 12000, {AudioPacket(1)})});
    }
};

}  // namespace checks
