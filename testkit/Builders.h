#pragma once
// Byte builders for the files of each format, shared by the tests, the samples, the benchmarks
// and the fuzz targets' starting inputs. Each builder writes the layout as it is; what a test
// wants wrong it passes in (a size, a count, a signature) or writes as raw bytes itself.
#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testkit/Bytes.h"

namespace build {

// ---- CD audio track files ----

// The 44-byte header:
//   0  "RIFF"          4  RIFF chunk size     8  "CDDAfmt "      16  fmt chunk size
//  20  format data    22  track number (u16) 24  disc serial    28  track start (frames)
//  32  track length (frames)                 36  format data (8 bytes)
inline Bytes CdaHeader(std::uint16_t Track, std::uint32_t Serial, std::int32_t Start,
                       std::int32_t Length, const Bytes& FormatData = Zeros(8)) {
    return Str("RIFF") + LE32(36) + Str("CDDAfmt ") + LE32(24) + LE16(1) + LE16(Track) +
           LE32(Serial) + LE32(std::uint32_t(Start)) + LE32(std::uint32_t(Length)) +
           PadTo(FormatData, 8);
}
// A position in frames (1/75 s) as minute:second:frame, the way the format data repeats them.
inline Bytes Msf(std::int32_t Frames) {
    return {std::uint8_t(Frames % 75), std::uint8_t(Frames / 75 % 60),
            std::uint8_t(Frames / 75 / 60), 0};
}

// ---- ID3v1 ----

// The 128-byte trailer: signature, title 30, artist 30, album 30, year 4, comment 30, genre.
// Each text is cut or zero-filled to its field.
inline Bytes ID3v1Trailer(std::string_view Title, std::string_view Artist, std::string_view Album,
                          std::string_view Year, const Bytes& Comment, std::uint8_t Genre,
                          std::string_view Signature = "TAG") {
    return Str(Signature) + Field(Title, 30) + Field(Artist, 30) + Field(Album, 30) +
           Field(Year, 4) + PadTo(Comment, 30) + Bytes{Genre};
}
// A version-1.1 comment: 28 bytes of text, then B125 (0 marks the track) and the track.
inline Bytes V11Comment(std::string_view Text, std::uint8_t Track, std::uint8_t B125 = 0) {
    return Field(Text, 28) + Bytes{B125, Track};
}

// ---- ID3v2 ----

// Tag header: "ID3", version, revision 0, flags (0x10: a footer follows), syncsafe body size.
inline Bytes ID3v2Header(std::uint8_t Version, std::uint8_t Flags, std::uint32_t BodySize) {
    return Str("ID3") + Bytes{Version, 0, Flags} + Syncsafe(BodySize);
}
inline Bytes ID3v2(std::uint8_t Version, std::uint8_t Flags, const Bytes& Body) {
    return ID3v2Header(Version, Flags, std::uint32_t(Body.size())) + Body;
}
// Version 2: ID (3), size (3). Versions 3 and 4: ID (4), size (4; syncsafe in 4), flags (2).
// Flags: the second flag byte (version 4: 0x08 compressed, 0x04 encrypted, 0x02 unsynchronised,
// 0x01 data length indicator).
inline Bytes FrameHeader(int Version, std::string_view ID, std::uint32_t Size,
                         std::uint8_t Flags = 0) {
    if (Version == 2) return Str(ID) + BE24(Size);
    return Str(ID) + (Version == 4 ? Syncsafe(Size) : BE32(Size)) + Bytes{0, Flags};
}
inline Bytes Frame(int Version, std::string_view ID, const Bytes& Content, std::uint8_t Flags = 0) {
    return FrameHeader(Version, ID, std::uint32_t(Content.size()), Flags) + Content;
}
// A text frame's content: encoding byte 0, then the text.
inline Bytes Text(std::string_view S) { return Bytes{0} + Str(S); }
inline Bytes TextFrame(int Version, std::string_view ID, std::string_view S) {
    return Frame(Version, ID, Text(S));
}

// ---- APE tags ----

// An item: value size, flags, key bytes and a 0, value bytes.
inline Bytes ApeItem(std::string_view Key, std::string_view Value) {
    return LE32(std::uint32_t(Value.size())) + LE32(0) + Str(Key) + Bytes{0} + Str(Value);
}
// The same with the value size stored as given (a value that claims more than follows it).
inline Bytes ApeItem(std::string_view Key, std::uint32_t StoredSize, const Bytes& Value,
                     std::uint32_t Flags = 0) {
    return LE32(StoredSize) + LE32(Flags) + Str(Key) + Bytes{0} + Value;
}
// Header and footer share this layout: signature, version, size (items and footer), item
// count, flags, 8 reserved bytes.
inline Bytes ApeFooter(std::string_view ID, std::int32_t Version, std::int32_t Size,
                       std::int32_t Count, std::uint32_t Flags) {
    return Str(ID) + LE32(std::uint32_t(Version)) + LE32(std::uint32_t(Size)) +
           LE32(std::uint32_t(Count)) + LE32(Flags) + Zeros(8);
}
// Items and footer, and a header in front when asked (it is not counted in the size).
inline Bytes ApeTag(const Bytes& Items, std::int32_t Count, bool WithHeader,
                    std::int32_t Version = 2000, std::uint32_t FooterFlags = 0) {
    const std::int32_t size = std::int32_t(Items.size()) + 32;
    Bytes tag = Items + ApeFooter("APETAGEX", Version, size, Count, FooterFlags);
    if (WithHeader) tag = ApeFooter("APETAGEX", Version, size, Count, 0xA0000000u) + tag;
    return tag;
}

// ---- Lyrics3v2 blocks ----

// A field as stored: the 3-letter ID, the size in 5 digits, the text.
inline Bytes Lyrics3v2Field(std::string_view ID, std::string_view Text) {
    std::string digits = std::to_string(Text.size());
    return Str(ID) + Str(std::string(5 - std::min<std::size_t>(5, digits.size()), '0') + digits) +
           Str(Text);
}
// "LYRICSBEGIN", the fields, the size of both in 6 digits, "LYRICS200".
inline Bytes Lyrics3v2(const Bytes& Fields) {
    const std::string digits = std::to_string(11 + Fields.size());
    return Str("LYRICSBEGIN") + Fields +
           Str(std::string(6 - std::min<std::size_t>(6, digits.size()), '0') + digits) +
           Str("LYRICS200");
}

// ---- MPEGplus stream headers (12 bytes) ----

// "MP+" and the byte 7, the frame count, two bytes the reader skips, the profile byte (0x80
// Thumb .. 0xC0 Insane) and the channel-mode byte (bit 6 set: joint stereo).
inline Bytes Mpc7(std::uint32_t Frames, std::uint8_t Profile, std::uint8_t Mode) {
    return Str("MP+") + Bytes{7} + LE32(Frames) + Bytes{0, 0, Profile, Mode};
}
// Versions 4 to 6: bits 1..4 of b1 hold 3, 7 or 11; bit 0 of b2 set means joint stereo; bits
// 23..31 of the first word the bit rate (versions 4 and 5); then the frame count (version 4:
// only its upper 16 bits).
inline Bytes MpcOld(int Version, std::uint32_t Frames, std::uint16_t BitRate, bool JointStereo) {
    const std::uint8_t k = Version == 4 ? 3 : Version == 5 ? 7 : 11;
    const std::uint32_t word0 =
        std::uint32_t(BitRate) << 23 | (JointStereo ? 0x10000u : 0u) | std::uint32_t(k) << 9;
    return LE32(word0) + LE32(Version == 4 ? Frames << 16 : Frames) + Zeros(4);
}

// ---- Musepack SV8 streams ----
// "MPCK" and packets: a two-letter key, the packet's size (key, size field and payload) in 7
// bits a byte, the payload; the numbers big-endian.
namespace sv8 {

// 7 bits a byte, most significant first; Width > 0 pads with leading 0x80 bytes.
inline Bytes Var(std::uint64_t V, int Width = 0) {
    int n = 1;
    while (n < 9 && (V >> (7 * n)) != 0) ++n;
    if (Width > n) n = Width;
    Bytes b;
    for (int i = n - 1; i >= 0; --i)
        b.push_back(std::uint8_t((V >> (7 * i) & 0x7F) | (i ? 0x80 : 0)));
    return b;
}

// A packet whose size counts the key, the size field and the payload.
inline Bytes Packet(std::string_view Key, const Bytes& Payload, int SizeWidth = 0) {
    for (int w = std::max(SizeWidth, 1); w <= 9; ++w) {
        const std::uint64_t size = 2 + w + Payload.size();
        if (Var(size, SizeWidth).size() == std::size_t(w)) return Str(Key) + Var(size, w) + Payload;
    }
    throw std::logic_error("payload too large");
}

// Bit by bit, so that it shares nothing with the reader's table.
inline std::uint32_t Crc(const Bytes& B) {
    std::uint32_t c = 0xFFFFFFFF;
    for (std::uint8_t b : B) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320 & (0 - (c & 1)));
    }
    return ~c;
}

// The stream header's fields as stored: Samples counts the beginning silence; RateIndex 0 to 3
// is 44100, 48000, 37800, 32000 Hz; 4^BlockPower frames of 1152 samples go in each AP packet.
struct Header {
    std::uint64_t Samples = 88200;
    std::uint64_t Silence = 0;
    unsigned RateIndex = 0;
    unsigned Bands = 28;
    unsigned Channels = 2;
    bool MidSide = true;
    unsigned BlockPower = 3;
    std::uint8_t Version = 8;
};

// The SH payload after its CRC.
inline Bytes SHBody(const Header& H) {
    return Bytes{H.Version} + Var(H.Samples) + Var(H.Silence) +
           Bytes{std::uint8_t(H.RateIndex << 5 | (H.Bands - 1)),
                 std::uint8_t((H.Channels - 1) << 4 | H.MidSide << 3 | H.BlockPower)};
}

// The SH packet, its CRC-32 (zlib's) over the payload behind it.
inline Bytes SH(const Header& H = {}) {
    const Bytes body = SHBody(H);
    return Packet("SH", BE32(Crc(body)) + body);
}

// Gains as the loudness in dB × 256 (the gain to apply is 64.82 dB less), peaks as
// 20·log10(peak in 16-bit units) × 256; 0 is "not stored".
inline Bytes RG(std::uint16_t TitleGain, std::uint16_t TitlePeak, std::uint16_t AlbumGain,
                std::uint16_t AlbumPeak, std::uint8_t Version = 1) {
    return Packet("RG", Bytes{Version} + BE16(TitleGain) + BE16(TitlePeak) + BE16(AlbumGain) +
                            BE16(AlbumPeak));
}

// The profile in eighths (quality + 5) in the upper 7 bits, PNS in bit 0; the encoder version.
inline Bytes EI(std::uint8_t ProfileByte = 0xA0, std::uint8_t Major = 1, std::uint8_t Minor = 30,
                std::uint8_t Build = 1) {
    return Packet("EI", Bytes{ProfileByte, Major, Minor, Build});
}

inline const Bytes SE = Str("SE\x03");

// "MPCK", the packets before the audio (SH, RG, EI), an SO packet as mpcenc writes it (a
// 3-byte offset and two zero bytes) pointing at the seek table behind one AP packet of
// AudioSize bytes (at least 5: key and size), then After (the SE packet, and any tags).
inline Bytes Stream(const Bytes& Before, std::size_t AudioSize, const Bytes& After = SE) {
    const Bytes ap = Packet("AP", Zeros(AudioSize - 5), 3);
    const Bytes so = Packet("SO", Var(8 + ap.size(), 3) + Zeros(2));
    return Str("MPCK") + Before + so + ap + Str("ST\x06\x01\x12\xD0") + After;
}

}  // namespace sv8

// ---- Whole files for the fault tests and the fuzz seeds ----

inline Bytes SampleID3v1(const std::string& Title, std::uint8_t Track, std::uint8_t Genre) {
    return ID3v1Trailer(Title, "Artist", "Album", "2004", V11Comment("Comment", Track), Genre);
}
// Every frame a table names, with values that show the rules (trim, fall-backs, "(17)").
inline Bytes TextFrames(int Version) {
    const auto frame = [&](std::string_view ID, const Bytes& Content) {
        return Frame(Version, ID, Content);
    };
    if (Version == 2)
        return frame("TT2", Text("Title")) + frame("TP1", Text("Artist")) +
               frame("TAL", Text("Album")) + frame("TRK", Text("7/12")) +
               frame("TOR", Text("1999")) + frame("TCO", Text("(17)Rock")) +
               frame("COM", Str(std::string_view("\0eng\0Nice", 9))) +
               frame("WXX", Str(std::string_view("\0Desc\0abc", 9)));
    return frame("TIT2", Text("  Hello  ")) + frame("TPE1", Text("Artist")) +
           frame("TALB", Text("Album")) + frame("TRCK", Text("300")) +
           frame("TDRC", Text("2004-05-06")) + frame("TCON", Text("(17) Rock")) +
           frame("COMM", Str(std::string_view("\0engDesc\0 Text ", 15))) +
           frame("TCOM", Text("Composer")) + frame("TENC", Text("Encoder")) +
           frame("TCOP", Text("Copyright")) + frame("TLAN", Text("eng")) +
           frame("WXXX", Str(std::string_view("\0Desc\0abc", 9))) +
           frame("TOPE", Text("Original")) + frame("TIT1", Text("Group")) +
           frame("TOAL", Text("First")) + frame("TYER", Text("2001"));
}
// Every field of the table, a key in three letter cases, a UTF-8 value, an inner zero and an
// item no field takes.
inline Bytes SampleApeTag(std::int32_t Version, bool WithHeader) {
    const Bytes items = ApeItem("Title", "  Title  ") + ApeItem("ARTIST", "Art\xC3\xA9") +
                        ApeItem("album", "Album") + ApeItem("Track", "3/12") +
                        ApeItem("Year", "2004") + ApeItem("Genre", "Rock") +
                        ApeItem("Comment", std::string_view("a\0b", 3)) +
                        ApeItem("Copyright", "(c)") + ApeItem("Subtitle", "x");
    return ApeTag(items, 9, WithHeader, Version);
}

// One file that every tag reader and the stream reader find something in: an ID3v2 tag, a
// version-7 stream header, audio, an APE tag and an ID3v1 trailer.
inline Bytes TaggedStream(std::size_t Audio = 500) {
    return ID3v2(3, 0, TextFrames(3)) + Mpc7(10, 0xB0, 0) + Zeros(Audio) +
           SampleApeTag(2000, true) + SampleID3v1("T", 1, 1);
}
// ---- MPEG audio ----

// A frame of Length bytes: its header word (FF FB 90 64: MPEG-1 Layer III, 128 kbit/s,
// 44.1 kHz, joint stereo, 417 bytes), then Body, then zeros.
inline Bytes MpegFrame(std::uint32_t Header, std::size_t Length, const Bytes& Body = {}) {
    Bytes b{std::uint8_t(Header >> 24), std::uint8_t(Header >> 16), std::uint8_t(Header >> 8),
            std::uint8_t(Header)};
    b += Body;
    b.resize(std::max(Length, b.size()), 0);
    return b;
}
inline Bytes MpegFrames(std::uint32_t Header, std::size_t Length, int Count) {
    Bytes b;
    for (int i = 0; i < Count; ++i) b += MpegFrame(Header, Length);
    return b;
}
// CRC-16/ARC, as the LAME tag stores it.
inline std::uint16_t Crc16Arc(const Bytes& B, std::size_t Count) {
    std::uint16_t c = 0;
    for (std::size_t i = 0; i < Count; ++i) {
        c ^= B[i];
        for (int k = 0; k < 8; ++k) c = c & 1 ? std::uint16_t((c >> 1) ^ 0xA001) : c >> 1;
    }
    return c;
}
// The 417-byte first frame of MPEG-1 Layer III 128 kbit/s 44.1 kHz joint stereo with a
// Xing or Info header at 36 (frames, bytes, TOC and quality) and, when Encoder is not empty,
// a LAME tag at 156 with its CRC (wrong when BadCRC).
inline Bytes XingFrame(std::string_view Id, std::uint32_t Frames, std::uint32_t Size,
                       std::string_view Encoder = {}, std::uint32_t Delay = 576,
                       std::uint32_t Padding = 756, std::uint16_t RadioGain = 0,
                       bool BadCRC = false) {
    Bytes body = Zeros(32) + Str(Id) + BE32(15) + BE32(Frames) + BE32(Size) + Zeros(100) + BE32(57);
    if (!Encoder.empty()) {
        body += PadTo(Str(Encoder), 9) + Bytes{0x01, 0xAA} + Zeros(4) + BE16(RadioGain) +
                Zeros(2) + Bytes{0x14, 128} +
                Bytes{std::uint8_t(Delay >> 4), std::uint8_t((Delay & 15) << 4 | Padding >> 8),
                      std::uint8_t(Padding)} +
                Bytes{0x41, 0} + BE16(128) + BE32(Size) + BE16(0);
    }
    Bytes frame = MpegFrame(0xFFFB9064, 417, body);
    if (!Encoder.empty()) {
        const std::uint16_t crc = std::uint16_t(Crc16Arc(frame, 190) ^ (BadCRC ? 1 : 0));
        frame[190] = std::uint8_t(crc >> 8);
        frame[191] = std::uint8_t(crc);
    }
    return frame;
}

inline Bytes Track() { return CdaHeader(3, 0x1A2B3C4D, 33000, 13500); }

// A fuzz input that stands for a sparse file: Stored with a hole of Size zero bytes at At.
inline Bytes Sparse(std::uint32_t At, std::uint32_t Size, const Bytes& Stored) {
    return Str("sparse:") + LE32(At) + LE32(Size) + Stored;
}

// ---- FLAC and Vorbis comments ----

// A metadata block: last flag and type, 24-bit body length, body.
inline Bytes FlacBlock(std::uint8_t Type, const Bytes& Body, bool Last = false,
                       std::uint32_t StoredLength = 0xFFFFFFFF) {
    const std::uint32_t length =
        StoredLength == 0xFFFFFFFF ? std::uint32_t(Body.size()) : StoredLength;
    return Bytes{std::uint8_t((Last ? 0x80 : 0) | Type)} + BE24(length) + Body;
}
// A STREAMINFO body: block sizes, frame sizes (0 unknown), rate, channels, bits, total
// samples, an MD5 of zeros.
struct StreamInfoFacts {
    std::uint32_t Rate = 44100;
    std::uint32_t Channels = 2;
    std::uint32_t Bits = 16;
    std::uint64_t Total = 44100;
    std::uint16_t MinBlock = 4096;
    std::uint16_t MaxBlock = 4096;
    std::uint32_t MinFrame = 0;
    std::uint32_t MaxFrame = 0;
};
inline Bytes StreamInfo(const StreamInfoFacts& F) {
    const std::uint64_t packed = std::uint64_t(F.Rate) << 44 | std::uint64_t(F.Channels - 1) << 41 |
                                 std::uint64_t(F.Bits - 1) << 36 | (F.Total & 0xFFFFFFFFFull);
    Bytes b = BE16(F.MinBlock) + BE16(F.MaxBlock) + BE24(F.MinFrame) + BE24(F.MaxFrame);
    for (int shift = 56; shift >= 0; shift -= 8) b.push_back(std::uint8_t(packed >> shift));
    return b + Zeros(16);
}
// A Vorbis comment: vendor, count (the entries' own unless given), entries.
inline Bytes VorbisComment(std::string_view Vendor, const std::vector<std::string>& Entries,
                           std::uint32_t Count = 0xFFFFFFFF) {
    Bytes b = LE32(std::uint32_t(Vendor.size())) + Str(Vendor) +
              LE32(Count == 0xFFFFFFFF ? std::uint32_t(Entries.size()) : Count);
    for (const std::string& e : Entries) b += LE32(std::uint32_t(e.size())) + Str(e);
    return b;
}
// A PICTURE body.
inline Bytes FlacPictureBody(std::uint32_t Type, std::string_view MIME,
                             std::string_view Description, const Bytes& Data) {
    return BE32(Type) + BE32(std::uint32_t(MIME.size())) + Str(MIME) +
           BE32(std::uint32_t(Description.size())) + Str(Description) + BE32(8) + BE32(4) +
           BE32(24) + BE32(0) + BE32(std::uint32_t(Data.size())) + Data;
}
inline std::string Base64(const Bytes& B) {
    static constexpr char Alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < B.size(); i += 3) {
        const std::uint32_t w = std::uint32_t(B[i]) << 16 |
                                (i + 1 < B.size() ? std::uint32_t(B[i + 1]) << 8 : 0) |
                                (i + 2 < B.size() ? B[i + 2] : 0);
        out += Alphabet[w >> 18 & 63];
        out += Alphabet[w >> 12 & 63];
        out += i + 1 < B.size() ? Alphabet[w >> 6 & 63] : '=';
        out += i + 2 < B.size() ? Alphabet[w & 63] : '=';
    }
    return out;
}
// Bit by bit, so that they share nothing with the reader's tables.
inline std::uint8_t FlacCrc8(const Bytes& B) {
    unsigned c = 0;
    for (const std::uint8_t b : B) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c & 0x80 ? (c << 1) ^ 0x07 : c << 1) & 0xFF;
    }
    return std::uint8_t(c);
}
inline std::uint16_t FlacCrc16(const Bytes& B) {
    unsigned c = 0;
    for (const std::uint8_t b : B) {
        c ^= unsigned(b) << 8;
        for (int k = 0; k < 8; ++k) c = (c & 0x8000 ? (c << 1) ^ 0x8005 : c << 1) & 0xFFFF;
    }
    return std::uint16_t(c);
}
// A fixed-blocking frame: sync, block size as an 8-bit (size - 1) or 16-bit (code 7) field,
// rate and sample size from STREAMINFO, mono; the frame number in its UTF-8 form; then Body
// and the CRC-16 (BadCrc: both CRCs off by one).
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): a frame's number, then its block size.
inline Bytes FlacFrame(std::uint32_t Number, std::uint32_t BlockSize, const Bytes& Body,
                       bool BadCrc = false) {
    Bytes h{0xFF, 0xF8, std::uint8_t((BlockSize <= 256 ? 6 : 7) << 4), 0x00};
    if (Number < 0x80) {
        h.push_back(std::uint8_t(Number));
    } else if (Number < 0x800) {
        h += Bytes{std::uint8_t(0xC0 | Number >> 6), std::uint8_t(0x80 | (Number & 0x3F))};
    } else {
        h += Bytes{std::uint8_t(0xE0 | Number >> 12), std::uint8_t(0x80 | (Number >> 6 & 0x3F)),
                   std::uint8_t(0x80 | (Number & 0x3F))};
    }
    if (BlockSize <= 256)
        h.push_back(std::uint8_t(BlockSize - 1));
    else
        h += BE16(BlockSize - 1);
    h.push_back(std::uint8_t(FlacCrc8(h) + (BadCrc ? 1 : 0)));
    Bytes frame = h + Body;
    return frame + BE16(std::uint16_t(FlacCrc16(frame) + (BadCrc ? 1 : 0)));
}
// A FLAC file: "fLaC", STREAMINFO, the other blocks (the last one flagged), then Audio.
inline Bytes Flac(const StreamInfoFacts& Info,
                  const std::vector<std::pair<std::uint8_t, Bytes>>& Blocks, const Bytes& Audio) {
    Bytes b = Str("fLaC") + FlacBlock(0, StreamInfo(Info), Blocks.empty());
    for (std::size_t i = 0; i < Blocks.size(); ++i)
        b += FlacBlock(Blocks[i].first, Blocks[i].second, i + 1 == Blocks.size());
    return b + Audio;
}
// A FLAC file with a comment of several fields, a picture and padding.
inline Bytes SampleFlac() {
    return Flac({.Total = 4352},
                {{4, VorbisComment("tagscope test", {"TITLE=Flac title", "ARTIST=A", "ARTIST=B",
                                                     "TRACKNUMBER=3/12", "DATE=2024-05-01"})},
                 {6, FlacPictureBody(3, "image/png", "front", Str("\x89PNG0123"))},
                 {1, Zeros(64)}},
                FlacFrame(0, 4096, Zeros(20)) + FlacFrame(1, 256, Zeros(10)));
}

}  // namespace build
