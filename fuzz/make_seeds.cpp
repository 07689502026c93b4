// Writes the starting inputs of the fuzz targets, one folder per row of the readers' table,
// made from the same byte builders as the tests: make_seeds FOLDER. Each input is named as a
// file of its format: a row gets the inputs of the names it claims, a reader of tags those of
// the names no row claims.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "readers/ReaderTable.h"
#include "testkit/Builders.h"

namespace {

namespace fs = std::filesystem;
using namespace build;

struct Seed {
    std::string Name;
    Bytes Content;
};
std::vector<Seed> Seeds;

void Put(const std::string& Name, const Bytes& B) { Seeds.push_back({Name, B}); }

bool Claims(const tagscope::ReaderKind& Kind, std::string_view Name) {
    for (std::string_view extension : Kind.Extensions)
        if (!extension.empty() && Name.ends_with(extension)) return true;
    return false;
}

bool SeedOf(const tagscope::ReaderKind& Kind, std::string_view Name) {
    if (!Kind.Extensions[0].empty()) return Claims(Kind, Name);
    return !tagscope::ReaderForName(Name);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    const fs::path out = argv[1];

    const std::string ini = "[1A2B3C4D]\n3=Track three\nartist=Artist\ntitle = \"Disc\"\n"
                            "; comment\n[OTHER]\nartist=x\n";
    Put("track.cda", CdaHeader(3, 0x1A2B3C4D, 33000, 13500) + Str(ini));
    const Bytes header = CdaHeader(0, 0, 0, 0);
    Put("short.cda", Bytes(header.begin(), header.begin() + 16));
    Put("negative.cda", CdaHeader(65535, 0xFFFFFFFF, -1, -1) + Str("[FFFFFFFF]\n65535='q'\n"));
    Put("empty.cda", {});
    // A database with a hole of 1 GiB inside the disc's section, and a value cut by one.
    Put("sparse.cda",
        Sparse(44 + 12, 1u << 30,
               CdaHeader(3, 0x1A2B3C4D, 0, 75) + Str("[1A2B3C4D]\n\n2=Two\nartist=A\ntitle=\n")));

    Put("v10.mp3", Zeros(64) + SampleID3v1("Title", 0, 17));
    Put("v11.mp3", SampleID3v1("Title", 7, 147));
    Put("notag.mp3", Zeros(128));
    Put("id3v1-sparse.mp3", Sparse(0, 0xFFFFFFFFu, SampleID3v1("Title", 7, 147)));

    Put("v2.mp3", ID3v2(2, 0, TextFrames(2)) + Zeros(16));
    Put("v3.mp3", ID3v2(3, 0, TextFrames(3) + Zeros(32)) + Zeros(16));
    Put("v4.mp3", ID3v2(4, 0x10, TextFrames(4)) + Str("3DI") + Zeros(7) + Zeros(16));
    // The largest tag a header can claim, a frame, then a hole that ends the walk; and a frame
    // whose size leaps over the hole.
    const Bytes biggest = Str("ID3") + Bytes{3, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    Put("id3v2-sparse.mp3", Sparse(30, 600'000'000, biggest + Frame(3, "TIT2", Str("\0T"))));
    Put("sparse-leap.mp3", Sparse(34, 600'000'000,
                                  biggest + Str("APIC") + BE32(600'000'004) + Zeros(2) +
                                      Str("data") + Frame(3, "TALB", Str("\0A"))));
    // Inputs of the large size class: thousands of frames, more than a tag lists, and
    // compressed frames that inflate far beyond what a tag's text may hold.
    Bytes many;
    for (int i = 0; i < 5000; ++i) {
        const Bytes frame = Frame(4, i % 2 ? "TPE1" : "TIT2", Str("\0" + std::to_string(i)));
        many.insert(many.end(), frame.begin(), frame.end());
    }
    Put("many-frames.mp3", ID3v2(4, 0, many));
    const std::string inflated = std::string(1, '\0') + std::string(256 * 1024 - 1, 'a');
    uLongf packedSize = compressBound(uLong(inflated.size()));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(inflated.data()),
              uLong(inflated.size()), Z_BEST_COMPRESSION);
    packed.resize(packedSize);
    Bytes bomb;
    for (int i = 0; i < 200; ++i) {
        const Bytes frame = Frame(3, "TIT2", BE32(std::uint32_t(inflated.size())) + packed, 0x80);
        bomb.insert(bomb.end(), frame.begin(), frame.end());
    }
    Put("many-compressed.mp3", ID3v2(3, 0, bomb));
    Put("long.mp3", ID3v2(3, 0,
                          Frame(3, "TIT2", Zeros(1) + Bytes(1000, 'a')) +
                              Frame(3, "TPE1",
                                    Str(std::string_view("\x01\xFF\xFE"
                                                         "A\0",
                                                         5)))));

    Put("v1.ape", Zeros(128) + SampleApeTag(1000, false));
    Put("v2.ape", Zeros(16) + SampleApeTag(2000, true) + SampleID3v1("T", 1, 1));
    Put("empty.ape", Zeros(96) + ApeFooter("APETAGEX", 2000, 32, 0, 0));
    // 2 GiB + 32 bytes, a hole but for the footer, which claims 0x7FFFFFFF bytes and items;
    // the same with a value behind the hole, before an ID3v1 trailer.
    const Bytes claims = ApeFooter("APETAGEX", 2000, 0x7FFFFFFF, 0x7FFFFFFF, 0);
    Put("sparse-2gib.ape", Sparse(0, 0x80000000u, claims));
    Put("sparse-item.ape",
        Sparse(0, 0x7FFFFF00u, ApeItem("Title", "t") + claims + SampleID3v1("T", 1, 1)));

    Put("v7.mpc", Mpc7(10, 0xA0, 0x40) + Zeros(1988));
    Put("v7tags.mpc", ID3v2(3, 0, TextFrames(3)) + Mpc7(10, 0xB0, 0) + Zeros(500) +
                          SampleApeTag(2000, true) + SampleID3v1("T", 1, 1));
    Put("sparse.mpc",
        Sparse(12, 0x7FFFFFF0u,
               Mpc7(10, 0xB0, 0) + ApeFooter("APETAGEX", 2000, 0x7FFFFFFF, 0x7FFFFFFF, 0) +
                   SampleID3v1("T", 1, 1)));
    Put("v4.mpc", MpcOld(4, 1000, 128, true) + Zeros(200));
    Put("v5.mpc", MpcOld(5, 100, 0, true) + Zeros(400) + SampleApeTag(1000, false));
    Put("v6.mpc", MpcOld(6, 0x80000000u, 0, true) + Zeros(300) + SampleID3v1("T", 0, 0));

    for (const tagscope::ReaderKind& kind : tagscope::ReaderKinds) {
        const fs::path folder = out / kind.Key;
        fs::create_directories(folder);
        for (const Seed& seed : Seeds)
            if (SeedOf(kind, seed.Name))
                std::ofstream(folder / seed.Name, std::ios::binary)
                    .write(reinterpret_cast<const char*>(seed.Content.data()),
                           std::streamsize(seed.Content.size()));
    }
    return 0;
}
