/*
 * Each function returns a new byte buffer and keeps no state; larger pieces are made by joining
 * smaller ones with +. Size fields are computed from the content handed in or written as constants
 * that match a fixed layout, so a changed layout needs its constants changed too. Frames go
 * through TextFrames into ID3v2, items through ApeItem into ApeTag, and TaggedStream joins these
 * with a stream header and an ID3v1 trailer. Nothing checks the arguments, so callers must keep to
 * the field widths.
 */
#pragma once
// Byte builders for well-formed files of each format, shared by the fuzz targets' starting
// inputs and the fault tests.
#include <cstdint>
#include <string>
#include <string_view>

#include "support/TempFile.h"

namespace build {

inline Bytes BE24(std::uint32_t v) { return {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)}; }
// Seven bits go in each byte, top bit clear: 300 becomes 00 00 02 2C, as 2 * 128 + 44. Bits above
// the 28th are dropped.
inline Bytes Syncsafe(std::uint32_t v) {
    return {std::uint8_t(v >> 21 & 0x7F), std::uint8_t(v >> 14 & 0x7F), std::uint8_t(v >> 7 & 0x7F),
            std::uint8_t(v & 0x7F)};
}

inline Bytes CdaHeader(std::uint16_t track, std::uint32_t serial, std::int32_t start, std::int32_t length) {
    // The RIFF size 36 leaves out its own 8 bytes: 8 for "CDDAfmt ", 4 for the chunk size and 24
    // of chunk data, 44 bytes in all.
    return Str("RIFF") + LE32(36) + Str("CDDAfmt ") + LE32(24) + LE16(1) + LE16(track) +
           LE32(serial) + LE32(std::uint32_t(start)) + LE32(std::uint32_t(length)) + Zeros(8);
}

inline Bytes ID3v1(const std::string& title, std::uint8_t track, std::uint8_t genre) {
    // The title may have at most 30 bytes; a longer one would wrap the unsigned padding count.
    Bytes t = Str("TAG") + Str(title) + Zeros(30 - title.size()) + Str("Artist") + Zeros(24) +
              Str("Album") + Zeros(25) + Str("2004") + Str("Comment") + Zeros(21);
    // The zero byte ends the 28-byte comment and marks the next byte as a track number; the tag
    // comes to 128 bytes.
    return t + Bytes{0, track, genre};
}

inline Bytes FrameV3(const std::string& id, const Bytes& content) {
    return Str(id) + BE32(std::uint32_t(content.size())) + Zeros(2) + content;
}
inline Bytes FrameV4(const std::string& id, const Bytes& content) {
    // Sizes below 128 come out the same as in FrameV3; from 128 up the two differ.
    return Str(id) + Syncsafe(std::uint32_t(content.size())) + Zeros(2) + content;
}
inline Bytes FrameV2(const std::string& id, const Bytes& content) {
    return Str(id) + BE24(std::uint32_t(content.size())) + content;
}
inline Bytes ID3v2(std::uint8_t version, std::uint8_t flags, const Bytes& body) {
    // The size counts the body alone, not this 10-byte header.
    return Str("ID3") + Bytes{version, 0, flags} + Syncsafe(std::uint32_t(body.size())) + body;
}
inline Bytes TextFrames(Bytes (*frame)(const std::string&, const Bytes&), bool shortIds) {
    const auto T = [](const std::string& s) { return Bytes{0} + Str(s); };
    // shortIds must be true for FrameV2, whose header has room for three-letter names only. Texts
    // with inner NULs pass their length, or they would end at the first one.
    if (shortIds)
        return frame("TT2", T("Title")) + frame("TP1", T("Artist")) + frame("TAL", T("Album")) +
               frame("TRK", T("7/12")) + frame("TOR", T("1999")) + frame("TCO", T("(17)Rock")) +
               frame("COM", Str(std::string("\0eng\0Nice", 9))) +
               frame("WXX", Str(std::string("\0Desc\0abc", 9)));
    return frame("TIT2", T("  Hello  ")) + frame("TPE1", T("Artist")) + frame("TALB", T("Album")) +
           frame("TRCK", T("300")) + frame("TDRC", T("2004-05-06")) +
           frame("TCON", T("(17) Rock")) + frame("COMM", Str(std::string("\0engDesc\0 Text ", 15))) +
           frame("TCOM", T("Composer")) + frame("TENC", T("Encoder")) +
           frame("TCOP", T("Copyright")) + frame("TLAN", T("eng")) +
           frame("WXXX", Str(std::string("\0Desc\0abc", 9))) + frame("TOPE", T("Original")) +
           frame("TIT1", T("Group")) + frame("TOAL", T("First")) + frame("TYER", T("2001"));
}

inline Bytes ApeItem(const std::string& key, const std::string& value) {
    return LE32(std::uint32_t(value.size())) + LE32(0) + Str(key) + Bytes{0} + Str(value);
}
inline Bytes ApeFooter(const char* id, std::int32_t version, std::int32_t size, std::int32_t count,
                std::uint32_t flags) {
    return Str(id) + LE32(std::uint32_t(version)) + LE32(std::uint32_t(size)) +
           LE32(std::uint32_t(count)) + LE32(flags) + Zeros(8);
}
inline Bytes ApeTag(std::int32_t version, bool header) {
    const Bytes items = ApeItem("Title", "  Title  ") + ApeItem("ARTIST", "Art\xC3\xA9") +
                        ApeItem("album", "Album") + ApeItem("Track", "3/12") +
                        ApeItem("Year", "2004") + ApeItem("Genre", "Rock") +
                        ApeItem("Comment", std::string("a\0b", 3)) +
                        ApeItem("Copyright", "(c)") + ApeItem("Subtitle", "x");
    // The size takes in the items and the 32-byte footer but not the header, so it is the same
    // with or without one.
    const std::int32_t size = std::int32_t(items.size() + 32);
    // The count 9 is written by hand and must follow the list of items above.
    Bytes tag = items + ApeFooter("APETAGEX", version, size, 9, 0);
    if (header) tag = ApeFooter("APETAGEX", version, size, 9, 0xA0000000u) + tag;
    return tag;
}

inline Bytes Mpc7(std::uint32_t frames, std::uint8_t profile, std::uint8_t mode) {
    return Str("MP+") + Bytes{7} + LE32(frames) + Bytes{0, 0, profile, mode};
}
// Stream versions 4, 5 and 6 are told by bits 1..4 of the second byte.
inline Bytes MpcOld(int version, std::uint32_t frames, std::uint16_t bitrate) {
    const std::uint8_t k = version == 4 ? 3 : version == 5 ? 7 : 11;
    const std::uint32_t i0 = std::uint32_t(bitrate) << 23 | std::uint32_t(k) << 9 | 0x00010000u;
    // Version 4 keeps the frame count in the upper half of the word, so only its low 16 bits
    // survive.
    return LE32(i0) + LE32(version == 4 ? frames << 16 : frames) + Zeros(4);
}

// One file that every tag reader and the stream reader find something in: an ID3v2 tag, a
// version-7 stream header, audio, an APE tag and an ID3v1 trailer.
inline Bytes TaggedStream(std::size_t audio = 500) {
    // The order matters: the ID3v2 tag opens the file, and the ID3v1 tag must be its last 128
    // bytes, with the APE tag right before it.
    return ID3v2(3, 0, TextFrames(FrameV3, false)) + Mpc7(10, 0xB0, 0) + Zeros(audio) +
           ApeTag(2000, true) + ID3v1("T", 1, 1);
}
inline Bytes Track() { return CdaHeader(3, 0x1A2B3C4D, 33000, 13500); }

// A fuzz input that stands for a sparse file: Stored with a hole of Size zero bytes at At.
inline Bytes Sparse(std::uint32_t At, std::uint32_t Size, const Bytes& Stored) {
    // The hole is only described, in 15 bytes before Stored, so a large Size does not make the
    // input larger.
    return Str("sparse:") + LE32(At) + LE32(Size) + Stored;
}

} // namespace build
