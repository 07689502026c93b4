// Writes the starting inputs of the fuzz targets, one folder per target, made from the same
// byte builders as the tests: make_seeds FOLDER.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "testkit/Builders.h"

namespace {

namespace fs = std::filesystem;
using namespace build;

void Put(const fs::path& folder, const std::string& name, const Bytes& b) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    const fs::path out = argv[1];

    const fs::path cda = out / "cdatrack";
    const std::string ini = "[1A2B3C4D]\n3=Track three\nartist=Artist\ntitle = \"Disc\"\n"
                            "; comment\n[OTHER]\nartist=x\n";
    Put(cda, "track.cda", CdaHeader(3, 0x1A2B3C4D, 33000, 13500) + Str(ini));
    const Bytes header = CdaHeader(0, 0, 0, 0);
    Put(cda, "short.cda", Bytes(header.begin(), header.begin() + 16));
    Put(cda, "negative.cda", CdaHeader(65535, 0xFFFFFFFF, -1, -1) + Str("[FFFFFFFF]\n65535='q'\n"));
    Put(cda, "empty.cda", {});
    // A database with a hole of 1 GiB inside the disc's section, and a value cut by one.
    Put(cda, "sparse.cda",
        Sparse(44 + 12, 1u << 30,
               CdaHeader(3, 0x1A2B3C4D, 0, 75) + Str("[1A2B3C4D]\n\n2=Two\nartist=A\ntitle=\n")));

    const fs::path v1 = out / "id3v1";
    Put(v1, "v10.mp3", Zeros(64) + SampleID3v1("Title", 0, 17));
    Put(v1, "v11.mp3", SampleID3v1("Title", 7, 147));
    Put(v1, "notag.mp3", Zeros(128));
    Put(v1, "sparse.mp3", Sparse(0, 0xFFFFFFFFu, SampleID3v1("Title", 7, 147)));

    const fs::path v2 = out / "id3v2";
    Put(v2, "v2.mp3", ID3v2(2, 0, TextFrames(2)) + Zeros(16));
    Put(v2, "v3.mp3", ID3v2(3, 0, TextFrames(3) + Zeros(32)) + Zeros(16));
    Put(v2, "v4.mp3", ID3v2(4, 0x10, TextFrames(4)) + Str("3DI") + Zeros(7) + Zeros(16));
    // The largest tag a header can claim, a frame, then a hole that ends the walk; and a frame
    // whose size leaps over the hole.
    const Bytes biggest = Str("ID3") + Bytes{3, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    Put(v2, "sparse.mp3", Sparse(30, 600'000'000, biggest + Frame(3, "TIT2", Str("\0T"))));
    Put(v2, "sparse-leap.mp3",
        Sparse(34, 600'000'000,
               biggest + Str("APIC") + BE32(600'000'004) + Zeros(2) + Str("data") +
                   Frame(3, "TALB", Str("\0A"))));
    Put(v2, "long.mp3",
        ID3v2(3, 0,
              Frame(3, "TIT2", Zeros(1) + Bytes(1000, 'a')) +
                  Frame(3, "TPE1",
                        Str(std::string_view("\x01\xFF\xFE"
                                             "A\0",
                                             5)))));

    const fs::path ape = out / "apetag";
    Put(ape, "v1.ape", Zeros(128) + SampleApeTag(1000, false));
    Put(ape, "v2.ape", Zeros(16) + SampleApeTag(2000, true) + SampleID3v1("T", 1, 1));
    Put(ape, "empty.ape", Zeros(96) + ApeFooter("APETAGEX", 2000, 32, 0, 0));
    // 2 GiB + 32 bytes, a hole but for the footer, which claims 0x7FFFFFFF bytes and items;
    // the same with a value behind the hole, before an ID3v1 trailer.
    const Bytes claims = ApeFooter("APETAGEX", 2000, 0x7FFFFFFF, 0x7FFFFFFF, 0);
    Put(ape, "sparse-2gib.ape", Sparse(0, 0x80000000u, claims));
    Put(ape, "sparse-item.ape",
        Sparse(0, 0x7FFFFF00u, ApeItem("Title", "t") + claims + SampleID3v1("T", 1, 1)));

    const fs::path mpc = out / "mpegplus";
    Put(mpc, "v7.mpc", Mpc7(10, 0xA0, 0x40) + Zeros(1988));
    Put(mpc, "v7tags.mpc",
        ID3v2(3, 0, TextFrames(3)) + Mpc7(10, 0xB0, 0) + Zeros(500) + SampleApeTag(2000, true) +
            SampleID3v1("T", 1, 1));
    Put(mpc, "sparse.mpc",
        Sparse(12, 0x7FFFFFF0u,
               Mpc7(10, 0xB0, 0) + ApeFooter("APETAGEX", 2000, 0x7FFFFFFF, 0x7FFFFFFF, 0) +
                   SampleID3v1("T", 1, 1)));
    Put(mpc, "v4.mpc", MpcOld(4, 1000, 128, true) + Zeros(200));
    Put(mpc, "v5.mpc", MpcOld(5, 100, 0, true) + Zeros(400) + SampleApeTag(1000, false));
    Put(mpc, "v6.mpc", MpcOld(6, 0x80000000u, 0, true) + Zeros(300) + SampleID3v1("T", 0, 0));
    return 0;
}
