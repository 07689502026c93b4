/*
 * Composes MP4 files from the inside out: Box puts a size and a type before a finished payload, so
 * an enclosing box is sized by what is already built. Track holds the values that Trak turns into
 * a trak box, Moov adds the movie header and the tags, and File joins the result with ftyp and
 * mdat. On the other side, CheckMP4 loads a file into two readers and holds the answers against
 * each other and against the input bytes. Row hands the check, the good file and the seeds to the
 * harness.
 */
#pragma once
// The MP4 row: builders of MP4 files from boxes, the reader's state as a line, its checks, a
// good file and its seeds.
#include <sstream>
#include <string>
#include <string_view>

#include "readers/MP4.h"
#include "testkit/Builders.h"
#include "testkit/Checks.h"
#include "testkit/Row.h"

namespace build::m4a {

inline Bytes BE64(std::uint64_t V) { return BE32(std::uint32_t(V >> 32)) + BE32(std::uint32_t(V)); }
// The size counts its own 4 bytes and the 4 of the type besides the payload, so an empty box says
// 8. Type must be exactly four bytes long, since the 8 assumes it and nothing here checks it.
inline Bytes Box(std::string_view Type, const Bytes& Payload) {
    return BE32(std::uint32_t(8 + Payload.size())) + Str(Type) + Payload;
}
// A box of a 64-bit size.
inline Bytes LargeBox(std::string_view Type, const Bytes& Payload) {
    // A 32-bit size of 1 announces that the real size follows the type as 64 bits, which makes the
    // header 16 bytes long instead of 8.
    return BE32(1) + Str(Type) + BE64(16 + Payload.size()) + Payload;
}
inline Bytes FullBox(std::string_view Type, std::uint8_t Version, const Bytes& Payload) {
    return Box(Type, Bytes{Version, 0, 0, 0} + Payload);
}
// "\xA9nam" and the like: the copyright sign as the single byte A9.
inline std::string Key(std::string_view K) {
    std::string s(K);
    // In UTF-8 the sign takes the two bytes C2 A9, so a key such as the sign and "nam" arrives as
    // five bytes. Replacing the two by one gives the four that a box type needs; keys without the
    // sign pass unchanged.
    if (s.rfind("\u00A9", 0) == 0) s.replace(0, 2, "\xA9");
    return s;
}

// The four zero bytes between type and value are the locale. The types used below are 0 for binary
// values, 1 for UTF-8 text and 13 for JPEG.
inline Bytes Data(std::uint32_t Type, const Bytes& Value) {
    return Box("data", BE32(Type) + BE32(0) + Value);
}
inline Bytes TextItem(std::string_view K, std::string_view Text) {
    return Box(Key(K), Data(1, Str(Text)));
}
// The pair sits in the middle of eight bytes: 3 of 12 becomes 00 00 00 03 00 0C 00 00. K goes to
// Box without passing through Key, so it must already be four bytes.
inline Bytes PairItem(std::string_view K, std::uint16_t N, std::uint16_t Total) {
    return Box(K, Data(0, BE16(0) + BE16(N) + BE16(Total) + BE16(0)));
}
inline Bytes Freeform(std::string_view Name, std::string_view Text) {
    return Box("----", FullBox("mean", 0, Str("com.apple.iTunes")) + FullBox("name", 0, Str(Name)) +
                           Data(1, Str(Text)));
}
inline Bytes Meta(const Bytes& Items) {
    return FullBox("meta", 0,
                   FullBox("hdlr", 0, Zeros(4) + Str("mdir") + Str("appl") + Zeros(9)) +
                       Box("ilst", Items));
}

// The AudioSpecificConfig of ffmpeg's AAC LC: 44.1 kHz stereo with the SBR extension marked
// absent.
inline Bytes LCConfig() { return {0x12, 0x10, 0x56, 0xE5, 0x00}; }

// The length uses the four-byte form, 7 bits a byte, where a set top bit means that more bytes
// follow. Only the last byte carries the value, so Content may have at most 127 bytes; 128 would
// read as a continuation.
inline Bytes Descriptor(std::uint8_t Tag, const Bytes& Content) {
    return Bytes{Tag, 0x80, 0x80, 0x80, std::uint8_t(Content.size())} + Content;
}
inline Bytes Esds(const Bytes& ASC, std::uint32_t AvgBitRate = 128000) {
    // Lengths add up from the inside: a 5-byte ASC becomes a descriptor of 10, the decoder's
    // content 13 + 10 = 23 and its descriptor 28. The outermost content is then 3 + 28 + 6 = 37
    // bytes, within what Descriptor can express.
    const Bytes decoder =
        Bytes{0x40, 0x15} + BE24(0) + BE32(AvgBitRate) + BE32(AvgBitRate) + Descriptor(0x05, ASC);
    return FullBox("esds", 0,
                   Descriptor(0x03, BE16(1) + Bytes{0} + Descriptor(0x04, decoder) +
                                        Descriptor(0x06, {0x02})));
}
// An audio sample entry: channel count 2 and 16 bits whatever the stream, as ffmpeg writes it.
inline Bytes AudioEntry(std::string_view Type, std::uint32_t Rate, const Bytes& Children,
                        std::uint16_t Channels = 2, std::uint16_t Bits = 16) {
    // The rate is 16.16 fixed point, so 44100 is stored as 0xAC440000. A rate of 65536 or more
    // does not fit the integer part and is written as 0; merely shifted, 96000 would read as
    // 30464.
    return Box(Type, Zeros(6) + BE16(1) + Zeros(8) + BE16(Channels) + BE16(Bits) + Zeros(4) +
                         BE32(Rate >= 65536 ? 0 : Rate << 16) + Children);
}
// The bit rate field gets the rate of the uncompressed audio, for example 44100 * 16 * 2 =
// 1411200.
inline Bytes AlacCookie(std::uint8_t Bits, std::uint8_t Channels, std::uint32_t Rate) {
    return FullBox("alac", 0,
                   BE32(4096) + Bytes{0, Bits, 40, 10, 14, Channels} + BE16(0) + BE32(16388) +
                       BE32(Rate * Bits * Channels) + BE32(Rate));
}

inline Bytes Repeat(const Bytes& B, std::size_t Count) {
    Bytes out;
    out.reserve(B.size() * Count);
    for (std::size_t i = 0; i < Count; ++i) out.insert(out.end(), B.begin(), B.end());
    return out;
}

// The defaults agree with each other: 87 packets of 1024 samples and one of 136 make 89224, and
// skipping 1024 leaves 88200, which is 2000 ms at 44100 Hz. Nothing ties the fields together, so a
// change to Packets or Timescale needs a matching Stts and edit.
struct Track {
    Bytes Entry = AudioEntry("mp4a", 44100, Esds(LCConfig()));
    std::uint32_t Timescale = 44100;
    Bytes Stts = BE32(2) + BE32(87) + BE32(1024) + BE32(1) + BE32(136);  // 89224
    std::uint32_t Packets = 88;
    std::uint32_t PacketSize = 361;
    // -1: no edit list
    std::int64_t EditMediaTime = 1024;
    std::uint32_t EditDuration = 2000;  // in the movie's 1000
    std::string Handler = "soun";
    // stsz with a size a packet, as ffmpeg writes it, rather than one size for all.
    bool SizeTable = false;
};

inline Bytes Trak(const Track& T) {
    // A negative media time leaves out edts altogether, while 0 still writes an edit list, one
    // that skips nothing.
    const Bytes elst =
        T.EditMediaTime < 0
            ? Bytes{}
            : Box("edts", FullBox("elst", 0,
                                  BE32(1) + BE32(T.EditDuration) +
                                      BE32(std::uint32_t(T.EditMediaTime)) + BE32(0x10000)));
    // A size of 0 in stsz announces a table with a size for each packet; any other size holds for
    // all packets and no table follows. The single chunk offset is 0 in both layouts, so it does
    // not depend on where File puts mdat.
    const Bytes stbl =
        Box("stbl", FullBox("stsd", 0, BE32(1) + T.Entry) + FullBox("stts", 0, T.Stts) +
                        FullBox("stsz", 0,
                                T.SizeTable ? BE32(0) + BE32(T.Packets) +
                                                  Repeat(BE32(T.PacketSize), T.Packets)
                                            : BE32(T.PacketSize) + BE32(T.Packets)) +
                        FullBox("stco", 0, BE32(1) + BE32(0)));
    // The durations 2000 in tkhd and 89224 in mdhd are constants that fit the default Track. They
    // do not follow a changed Stts or EditDuration.
    return Box(
        "trak",
        FullBox("tkhd", 0, Zeros(8) + BE32(1) + Zeros(4) + BE32(2000) + Zeros(60)) + elst +
            Box("mdia",
                FullBox("mdhd", 0,
                        Zeros(8) + BE32(T.Timescale) + BE32(89224) + BE16(0x55C4) + BE16(0)) +
                    FullBox("hdlr", 0, Zeros(4) + Str(T.Handler) + Zeros(13)) + Box("minf", stbl)));
}

// Without items the whole udta is left out, rather than written with an empty ilst.
inline Bytes Moov(const Track& T, const Bytes& Items = {}) {
    return Box("moov", FullBox("mvhd", 0, Zeros(8) + BE32(1000) + BE32(2000) + Zeros(80)) +
                           Trak(T) + (Items.empty() ? Bytes{} : Box("udta", Meta(Items))));
}

inline Bytes Ftyp() { return Box("ftyp", Str("M4A ") + BE32(512) + Str("M4A isommp42")); }

// ffmpeg's layout: ftyp, free, mdat, then moov; or with faststart, moov before mdat.
inline Bytes File(const Track& T = {}, const Bytes& Items = {}, bool MoovFirst = false) {
    // The zeros fill exactly what stsz declares, by default 88 * 361 = 31768 bytes. After 28 bytes
    // of ftyp and 8 of free, moov then starts at 36 + 31776 = 31812.
    const Bytes mdat = Box("mdat", Zeros(std::size_t(T.Packets) * T.PacketSize));
    return MoovFirst ? Ftyp() + Moov(T, Items) + mdat
                     : Ftyp() + Box("free", {}) + mdat + Moov(T, Items);
}

inline Bytes SampleItems() {
    return TextItem("\u00A9nam", "Title") + TextItem("\u00A9ART", "Artist") +
           PairItem("trkn", 3, 12) + TextItem("\u00A9too", "Lavf59.27.100") +
           Box("covr", Data(13, Bytes{0xFF, 0xD8, 0xFF, 0xE0} + Zeros(60)));
}

}  // namespace build::m4a

namespace checks {

// The dash keeps an absent value distinct from a 0 in the line.
template <class T>
inline void PutMP4(std::ostringstream& O, const std::optional<T>& V) {
    if (V)
        O << *V << " ";
    else
        O << "- ";
}

// Tracks, chapters and tag items enter only as counts, so a difference inside one of them does not
// show in this line.
template <>
inline std::string Describe<tagscope::MP4>(const tagscope::MP4& M) {
    std::ostringstream o;
    o << M.Valid() << Quote(M.Error()) << Quote(M.Format()) << Quote(M.SampleEntry())
      << Quote(M.Profile()) << Quote(M.SBR()) << Quote(M.MajorBrand()) << M.Fragmented()
      << M.MoovAt() << M.MoovAfterMdat() << " ";
    PutMP4(o, M.ObjectTypeIndication());
    PutMP4(o, M.AudioObjectType());
    PutMP4(o, M.PS());
    PutMP4(o, M.ChannelConfiguration());
    PutMP4(o, M.FrameLength());
    PutMP4(o, M.SampleRate());
    PutMP4(o, M.Channels());
    PutMP4(o, M.BitsPerSample());
    PutMP4(o, M.Samples());
    PutMP4(o, M.EncoderDelay());
    PutMP4(o, M.EncoderPadding());
    PutMP4(o, M.MediaDuration());
    PutMP4(o, M.Packets());
    PutMP4(o, M.AudioBytes());
    PutMP4(o, M.BitRate());
    PutMP4(o, M.EditMediaTime());
    o << M.SamplesExact() << Quote(M.DelayFrom()) << M.Tracks().size() << " " << M.Chapters().size()
      << " " << M.Tags().Items().size() << " " << M.FileSize();
    for (const std::string& w : M.Warnings()) o << Quote(w);
    return o.str();
}

inline std::string CheckMP4(const std::string& Path, Input B, tagscope::MP4& Used) {
    Report rep;
    tagscope::MP4 r;
    rep.Expect(LoadTwice(r, Used, Path, rep), "a readable file loads");
    rep.Equal(r.FileSize(), B.size(), "FileSize");
    rep.Expect(r.Valid() == r.Error().empty(), "an error exactly when not valid");
    // A negative MoovAt gives no position to check. The type lies 4 bytes into a box whether its
    // size has 32 or 64 bits, so the test also fits a LargeBox.
    if (r.MoovAt() >= 0)
        rep.Expect(HasAt(B, r.MoovAt() + 4, "moov"), "moov where it is said to be");
    if (!r.Valid()) rep.Expect(!r.Samples() && !r.SampleRate(), "no stream, no facts");
    if (r.Samples()) rep.Expect(*r.Samples() >= 0, "no negative sample count");
    if (r.EncoderDelay()) rep.Expect(*r.EncoderDelay() >= 0, "no negative delay");
    if (r.EncoderPadding()) rep.Expect(*r.EncoderPadding() >= 0, "no negative padding");
    // The bound applies only to an unfragmented file with exactly one track.
    if (r.AudioBytes())
        rep.Expect(std::int64_t(*r.AudioBytes()) <= B.size() || r.Fragmented() ||
                       r.Tracks().size() != 1,
                   "the audio lies inside the file");
    // Comparing an absent delay with 0 yields false, so an ALAC file with a sample count must
    // report a delay of 0 and may not leave it out.
    if (r.Format() == "alac" && r.Samples())
        rep.Expect(r.SamplesExact() && r.EncoderDelay() == 0, "ALAC has no priming");
    for (const tagscope::MP4Item& i : r.Tags().Items())
        if (i.Picture && i.Picture->Offset && i.Picture->Size)
            rep.Expect(*i.Picture->Offset + std::int64_t(*i.Picture->Size) <= B.size(),
                       "a picture lies inside the file");
    return rep.Text();
}

template <>
struct Row<tagscope::ReaderKey::mp4> {
    static std::string Check(const std::string& Path, Input B, tagscope::MP4& Used) {
        return CheckMP4(Path, B, Used);
    }
    static Bytes GoodFile() { return build::m4a::File({}, build::m4a::SampleItems()); }
    static void Seeds(Seeds& Out) {
        using namespace build::m4a;
        Out.push_back({"aac.m4a", GoodFile()});
        Out.push_back({"faststart.m4a", File({}, SampleItems(), true)});
        Track alac;
        alac.Entry = AudioEntry("alac", 44100, AlacCookie(16, 2, 44100));
        alac.EditMediaTime = 0;
        Out.push_back({"alac.m4a", File(alac)});
        // The one seed with a 64-bit size: 16 bytes of header and an mvhd of 28 make 44. It has
        // neither ftyp nor a track.
        Out.push_back({"large.mp4", LargeBox("moov", Box("mvhd", Zeros(20)))});
    }
};

}  // namespace checks
