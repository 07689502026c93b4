// Writes the sample files that the viewers open: make_samples <samples folder>.
// Every byte is built here, so the output is the same on every run.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testkit/Builders.h"

namespace {

namespace fs = std::filesystem;
using namespace build;

// Stand-in for compressed audio: the same noise on every run.
Bytes Noise(std::size_t count, std::uint32_t seed) {
    Bytes b(count);
    std::uint32_t x = seed;
    for (auto& byte : b) {
        x = x * 1664525u + 1013904223u;
        byte = std::uint8_t(x >> 24);
    }
    return b;
}

// Version 7's channel-mode byte: bit 6 set is joint stereo.
constexpr std::uint8_t JointStereo = 0x40, Stereo = 0x00;

// A stream of `size` bytes in all: the header, then noise.
Bytes Stream(const Bytes& header, std::size_t size, std::uint32_t seed) {
    return header + Noise(size - header.size(), seed);
}

// ---- Tags ----

Bytes ID3v23Comment(std::string_view language, std::string_view text) {
    return Frame(3, "COMM", Bytes{0} + Str(language) + Bytes{0} + Str(text));
}
// Header, frames, then zero padding.
Bytes ID3v2Tag(std::uint8_t version, const Bytes& frames, std::size_t padding) {
    return ID3v2(version, 0, frames + Zeros(padding));
}

// APEv2 with a header: the tag size counts items and footer, not the header.
Bytes APEv2Tag(const std::vector<std::pair<std::string_view, std::string_view>>& items) {
    Bytes body;
    for (const auto& [key, value] : items) body += ApeItem(key, value);
    return ApeTag(body, std::int32_t(items.size()), true, 2000,
                  0x80000000u);  // has header; is header
}

// ID3v1.1 when a track is given (the comment then has 28 bytes), else ID3v1.0.
Bytes ID3v1Tag(std::string_view title, std::string_view artist, std::string_view album,
               std::string_view year, std::string_view comment, std::uint8_t track,
               std::uint8_t genre) {
    return ID3v1Trailer(title, artist, album, year,
                        track != 0 ? V11Comment(comment, track) : Field(comment, 30), genre);
}

// ---- CD audio track files ----

// "Track" files as the operating system presents an audio CD: a 44-byte RIFF "CDDA" file
// with the track number, the disc serial, and start and length both in frames (1/75 s) and
// as minute:second:frame.
Bytes CDATrack(std::uint16_t track, std::uint32_t serial, std::int32_t start, std::int32_t length) {
    return CdaHeader(track, serial, start, length, Msf(start) + Msf(length));
}

void Write(const fs::path& path, const Bytes& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
    std::printf("%s (%zu bytes)\n", path.string().c_str(), content.size());
}

void WriteMPEGplus(const fs::path& dir) {
    fs::create_directories(dir);
    // Sizes and frame counts give rates of 100 to 210 kbit/s where the file is meant sound:
    // rate = audio bytes * 8 * 44.1 / frames / 1152.
    Write(dir / "sv7-standard.mpc", Stream(Mpc7(7, 0xA0, JointStereo), 4096, 1));
    Write(dir / "sv7-insane.mpc", Stream(Mpc7(8, 0xC0, JointStereo), 5120, 2));
    Write(dir / "sv7-thumb-stereo.mpc", Stream(Mpc7(6, 0x80, Stereo), 2048, 3));
    Write(dir / "sv7-radio-id3v1.mpc",
          Stream(Mpc7(6, 0x90, JointStereo), 3072, 4) + ID3v1Tag("Clair de lune", "Jonas Wellmer",
                                                                 "Suite bergamasque", "1998",
                                                                 "Andante tres expressif", 0, 32));
    Write(dir / "sv7-profile-unknown.mpc", Stream(Mpc7(6, 0xA1, JointStereo), 3072, 5));

    // Audio 6144 bytes; the APE header's 32 bytes count as audio too.
    const Bytes id3v2 = ID3v2Tag(
        3,
        TextFrame(3, "TIT2",
                  "Gymnop\xE9"
                  "die No. 1") +
            TextFrame(3, "TPE1", "Anna Lindqvist") +
            TextFrame(3, "TALB",
                      "Trois Gymnop\xE9"
                      "dies") +
            TextFrame(3, "TRCK", "1/3") + TextFrame(3, "TYER", "2003") +
            TextFrame(3, "TCON", "(32)Classical") + ID3v23Comment("eng", "Lent et douloureux") +
            TextFrame(3, "TCOM", "Erik Satie") + TextFrame(3, "TENC", "mppenc 1.16") +
            TextFrame(3, "TCOP", "\xA9 2003 Nordlys Records"),
        128);
    const Bytes ape = APEv2Tag({{"Title", "Gymnop\xC3\xA9"
                                          "die No. 1"},
                                {"Artist", "Anna Lindqvist"},
                                {"Album", "Trois Gymnop\xC3\xA9"
                                          "dies"},
                                {"Track", "1/3"},
                                {"Year", "2003"},
                                {"Genre", "Classical"},
                                {"Comment", "Lent et douloureux"},
                                {"Copyright", "\xC2\xA9 2003 Nordlys Records"}});
    const Bytes id3v1 = ID3v1Tag("Gymnop\xE9"
                                 "die No. 1",
                                 "Anna Lindqvist",
                                 "Trois Gymnop\xE9"
                                 "dies",
                                 "2003", "Lent et douloureux", 1, 32);
    Write(dir / "sv7-xtreme-tagged.mpc",
          id3v2 + Stream(Mpc7(9, 0xB0, JointStereo), 6144, 6) + ape + id3v1);

    Write(dir / "sv6-joint-stereo.mpc", Stream(MpcOld(6, 8, 0, true), 4096, 7));
    // The .mp+ extension of the older encoders, behind an ID3v2.4 tag.
    Write(dir / "sv6-id3v24.mp+",
          ID3v2Tag(4,
                   TextFrame(4, "TIT2", "Gnossienne No. 1") +
                       TextFrame(4, "TPE1", "Anna Lindqvist") + TextFrame(4, "TDRC", "2003-05-14"),
                   64) +
              Stream(MpcOld(6, 7, 0, false), 3584, 8));
    Write(dir / "sv5-joint-stereo.mpc", Stream(MpcOld(5, 6, 0, true), 3500, 9));
    // A stored rate is shown as it is, whatever the size.
    Write(dir / "sv5-stereo-160kbit.mpc", Stream(MpcOld(5, 6, 160, false), 4000, 10));
    // 3344 bytes and 8 frames also compute to 128 kbit/s.
    Write(dir / "sv4-128kbit.mpc", Stream(MpcOld(4, 8, 128, false), 3344, 11));

    // One frame in 4096 bytes: 1254 kbit/s, beyond 480.
    Write(dir / "sv7-corrupted.mpc", Stream(Mpc7(1, 0xA0, JointStereo), 4096, 12));
    Write(dir / "sv7-no-frames.mpc", Stream(Mpc7(0, 0xA0, JointStereo), 2048, 13));
    Write(dir / "not-a-stream.mp+",
          Str("This is a plain text file that only carries the .mp+ extension.\n"
              "The viewer finds no stream header in it and shows \"No\".\n"));
    Write(dir / "empty.mpc", {});
}

struct Track {
    std::string_view title;
    std::int32_t length;  // frames
};

void WriteCDATrack(const fs::path& dir) {
    fs::create_directories(dir);
    constexpr std::uint32_t serial = 0x3A0C5E08;
    const Track tracks[] = {
        {"Sonata No. 8 \"Path\xE9tique\": I. Grave - Allegro di molto e con brio", 39812},
        {"Sonata No. 8 \"Path\xE9tique\": II. Adagio cantabile", 23267},
        {"Sonata No. 8 \"Path\xE9tique\": III. Rondo. Allegro", 20633},
        {"Sonata No. 14 \"Moonlight\": I. Adagio sostenuto", 26301},
        {"Sonata No. 14 \"Moonlight\": II. Allegretto", 10149},
        {"Sonata No. 14 \"Moonlight\": III. Presto agitato", 31884},
    };
    // The disc database is Windows-1252 text with CR LF line ends; the CD player keys the
    // titles from 0.
    std::string ini = "[3A0C5E08]\r\n"
                      "EntryType=1\r\n"
                      "artist=Ludwig van Beethoven\r\n"
                      "title=Piano Sonatas Nos. 8 & 14\r\n"
                      "numtracks=6\r\n";
    std::int32_t start = 150;  // the two-second lead-in before track 1
    int number = 1;
    for (const Track& t : tracks) {
        char name[16];
        std::snprintf(name, sizeof name, "Track%02d.cda", number);
        Write(dir / name, CDATrack(std::uint16_t(number), serial, start, t.length));
        ini += std::to_string(number - 1) + "=" + std::string(t.title) + "\r\n";
        start += t.length;
        ++number;
    }
    ini += "order=0 1 2 3 4 5\r\n"
           "numplay=6\r\n"
           "\r\n"
           "[1B2F4A10]\r\n"
           "EntryType=1\r\n"
           "artist=Johann Sebastian Bach\r\n"
           "title=Goldberg Variations, BWV 988\r\n"
           "numtracks=2\r\n"
           "0=Aria\r\n"
           "1=Variatio 1. a 1 Clav.\r\n"
           "order=0 1\r\n"
           "numplay=2\r\n";
    Write(dir / "cdplayer.ini", Str(ini));
    // A disc the database does not know: numbers, but no names.
    Write(dir / "other-disc-Track01.cda", CDATrack(1, 0x0E2D4C71, 150, 18075));
    // A WAV header under a .cda name: no "CDDA" signature.
    Write(dir / "not-a-track.cda", Str("RIFF") + LE32(36) + Str("WAVEfmt ") + LE32(16) + LE16(1) +
                                       LE16(2) + LE32(44100) + LE32(176400) + LE16(4) + LE16(16) +
                                       Str("data") + LE32(0));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_samples <samples folder>\n");
        return 2;
    }
    try {
        const fs::path root = argv[1];
        WriteMPEGplus(root / "mpegplus");
        WriteCDATrack(root / "cdatrack");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_samples: %s\n", e.what());
        return 1;
    }
    return 0;
}
