#include "bench/FlacCorpus.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "testkit/Builders.h"

namespace bench::flac {

Written WriteFile(const std::string& Path, int Index, std::uint32_t Picture, std::int64_t Audio) {
    using namespace build;
    const std::vector<std::string> fields = {"TITLE=Title of track " + std::to_string(Index),
                                             "ARTIST=Artist",
                                             "ARTIST=Second artist",
                                             "ALBUM=Album",
                                             "DATE=2024",
                                             "GENRE=Rock",
                                             "TRACKNUMBER=" + std::to_string(Index % 12 + 1),
                                             "TRACKTOTAL=12",
                                             "REPLAYGAIN_TRACK_GAIN=-6.5 dB",
                                             "REPLAYGAIN_TRACK_PEAK=0.98"};
    const Bytes pictureHead = FlacPictureBody(3, "image/jpeg", "Cover", {});
    Bytes head = Str("fLaC") + FlacBlock(0, StreamInfo({.Total = std::uint64_t(Audio / 4)})) +
                 FlacBlock(3, Zeros(std::size_t(18) * 10)) +
                 FlacBlock(4, VorbisComment("reference libFLAC 1.4.2", fields));
    // The picture block's header and its head, with the data length patched in.
    Bytes picture = FlacBlock(6, pictureHead);
    const std::uint32_t body = std::uint32_t(pictureHead.size()) + Picture;
    picture[1] = std::uint8_t(body >> 16);
    picture[2] = std::uint8_t(body >> 8);
    picture[3] = std::uint8_t(body);
    for (int k = 0; k < 4; ++k)
        picture[picture.size() - 4 + std::size_t(k)] = std::uint8_t(Picture >> (24 - 8 * k));
    head += picture;
    const std::int64_t behind = std::int64_t(head.size()) + Picture;
    const Bytes padding = FlacBlock(1, {}, true, 4096);
    const Bytes last = FlacFrame(1000, 4096, Zeros(200));
    {
        std::ofstream out(Path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
    }
    std::filesystem::resize_file(Path, std::uintmax_t(behind));
    std::fstream out(Path, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(behind);
    out.write(reinterpret_cast<const char*>(padding.data()), std::streamsize(padding.size()));
    out.seekp(behind + 4 + 4096 + Audio - std::int64_t(last.size()));
    out.write(reinterpret_cast<const char*>(last.data()), std::streamsize(last.size()));
    return {behind};
}

}  // namespace bench::flac
