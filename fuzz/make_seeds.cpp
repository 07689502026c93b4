// Writes the starting inputs of the fuzz targets, one folder per target, made from the same
// byte builders as the tests: make_seeds FOLDER.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/TempFile.h"

namespace {

namespace fs = std::filesystem;

Bytes BE24(std::uint32_t v) { return {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)}; }
Bytes Syncsafe(std::uint32_t v) {
    return {std::uint8_t(v >> 21 & 0x7F), std::uint8_t(v >> 14 & 0x7F), std::uint8_t(v >> 7 & 0x7F),
            std::uint8_t(v & 0x7F)};
}

Bytes CdaHeader(std::uint16_t track, std::uint32_t serial, std::int32_t start, std::int32_t length) {
    return Str("RIFF") + LE32(36) + Str("CDDAfmt ") + LE32(24) + LE16(1) + LE16(track) +
           LE32(serial) + LE32(std::uint32_t(start)) + LE32(std::uint32_t(length)) + Zeros(8);
}

Bytes ID3v1(const std::string& title, std::uint8_t track, std::uint8_t genre) {
    Bytes t = Str("TAG") + Str(title) + Zeros(30 - title.size()) + Str("Artist") + Zeros(24) +
              Str("Album") + Zeros(25) + Str("2004") + Str("Comment") + Zeros(21);
    return t + Bytes{0, track, genre};
}

Bytes FrameV3(const std::string& id, const Bytes& content) {
    return Str(id) + BE32(std::uint32_t(content.size())) + Zeros(2) + content;
}
Bytes FrameV4(const std::string& id, const Bytes& content) {
    return Str(id) + Syncsafe(std::uint32_t(content.size())) + Zeros(2) + content;
}
Bytes FrameV2(const std::string& id, const Bytes& content) {
    return Str(id) + BE24(std::uint32_t(content.size())) + content;
}
Bytes ID3v2(std::uint8_t version, std::uint8_t flags, const Bytes& body) {
    return Str("ID3") + Bytes{version, 0, flags} + Syncsafe(std::uint32_t(body.size())) + body;
}
Bytes TextFrames(Bytes (*frame)(const std::string&, const Bytes&), bool shortIds) {
    const auto T = [](const std::string& s) { return Bytes{0} + Str(s); };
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

Bytes ApeItem(const std::string& key, const std::string& value) {
    return LE32(std::uint32_t(value.size())) + LE32(0) + Str(key) + Bytes{0} + Str(value);
}
Bytes ApeFooter(const char* id, std::int32_t version, std::int32_t size, std::int32_t count,
                std::uint32_t flags) {
    return Str(id) + LE32(std::uint32_t(version)) + LE32(std::uint32_t(size)) +
           LE32(std::uint32_t(count)) + LE32(flags) + Zeros(8);
}
Bytes ApeTag(std::int32_t version, bool header) {
    const Bytes items = ApeItem("Title", "  Title  ") + ApeItem("ARTIST", "Art\xC3\xA9") +
                        ApeItem("album", "Album") + ApeItem("Track", "3/12") +
                        ApeItem("Year", "2004") + ApeItem("Genre", "Rock") +
                        ApeItem("Comment", std::string("a\0b", 3)) +
                        ApeItem("Copyright", "(c)") + ApeItem("Subtitle", "x");
    const std::int32_t size = std::int32_t(items.size() + 32);
    Bytes tag = items + ApeFooter("APETAGEX", version, size, 9, 0);
    if (header) tag = ApeFooter("APETAGEX", version, size, 9, 0xA0000000u) + tag;
    return tag;
}

Bytes Mpc7(std::uint32_t frames, std::uint8_t profile, std::uint8_t mode) {
    return Str("MP+") + Bytes{7} + LE32(frames) + Bytes{0, 0, profile, mode};
}
// Stream versions 4, 5 and 6 are told by bits 1..4 of the second byte.
Bytes MpcOld(int version, std::uint32_t frames, std::uint16_t bitrate) {
    const std::uint8_t k = version == 4 ? 3 : version == 5 ? 7 : 11;
    const std::uint32_t i0 = std::uint32_t(bitrate) << 23 | std::uint32_t(k) << 9 | 0x00010000u;
    return LE32(i0) + LE32(version == 4 ? frames << 16 : frames) + Zeros(4);
}

void Put(const fs::path& folder, const std::string& name, const Bytes& b) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) { std::fprintf(stderr, "usage: make_seeds FOLDER\n"); return 2; }
    const fs::path out = argv[1];

    const fs::path cda = out / "cdatrack";
    const std::string ini = "[1A2B3C4D]\n3=Track three\nartist=Artist\ntitle = \"Disc\"\n"
                            "; comment\n[OTHER]\nartist=x\n";
    Put(cda, "track.cda", CdaHeader(3, 0x1A2B3C4D, 33000, 13500) + Str(ini));
    const Bytes header = CdaHeader(0, 0, 0, 0);
    Put(cda, "short.cda", Bytes(header.begin(), header.begin() + 16));
    Put(cda, "negative.cda", CdaHeader(65535, 0xFFFFFFFF, -1, -1) + Str("[FFFFFFFF]\n65535='q'\n"));
    Put(cda, "empty.cda", {});

    const fs::path v1 = out / "id3v1";
    Put(v1, "v10.mp3", Zeros(64) + ID3v1("Title", 0, 17));
    Put(v1, "v11.mp3", ID3v1("Title", 7, 147));
    Put(v1, "notag.mp3", Zeros(128));

    const fs::path v2 = out / "id3v2";
    Put(v2, "v2.mp3", ID3v2(2, 0, TextFrames(FrameV2, true)) + Zeros(16));
    Put(v2, "v3.mp3", ID3v2(3, 0, TextFrames(FrameV3, false) + Zeros(32)) + Zeros(16));
    Put(v2, "v4.mp3", ID3v2(4, 0x10, TextFrames(FrameV4, false)) + Str("3DI") + Zeros(7) + Zeros(16));
    Put(v2, "long.mp3", ID3v2(3, 0, FrameV3("TIT2", Zeros(1) + Bytes(1000, 'a')) + FrameV3("TPE1", Str(std::string_view("\x01\xFF\xFE" "A\0", 5)))));

    const fs::path ape = out / "apetag";
    Put(ape, "v1.ape", Zeros(128) + ApeTag(1000, false));
    Put(ape, "v2.ape", Zeros(16) + ApeTag(2000, true) + ID3v1("T", 1, 1));
    Put(ape, "empty.ape", Zeros(96) + ApeFooter("APETAGEX", 2000, 32, 0, 0));

    const fs::path mpc = out / "mpegplus";
    Put(mpc, "v7.mpc", Mpc7(10, 0xA0, 0x40) + Zeros(1988));
    Put(mpc, "v7tags.mpc", ID3v2(3, 0, TextFrames(FrameV3, false)) + Mpc7(10, 0xB0, 0) +
                           Zeros(500) + ApeTag(2000, true) + ID3v1("T", 1, 1));
    Put(mpc, "v4.mpc", MpcOld(4, 1000, 128) + Zeros(200));
    Put(mpc, "v5.mpc", MpcOld(5, 100, 0) + Zeros(400) + ApeTag(1000, false));
    Put(mpc, "v6.mpc", MpcOld(6, 0x80000000u, 0) + Zeros(300) + ID3v1("T", 0, 0));
    return 0;
}
