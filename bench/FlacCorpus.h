#pragma once
// The FLAC corpus (tagscope_bench_flac, and the Python tests by URL): STREAMINFO, a seek table,
// a Vorbis comment of ten fields, a PICTURE whose data is a hole, a padding block behind it and
// audio that is a hole but for its last frame. The small files hold a 1 KiB picture and 1 MiB of
// audio; the large ones a 16 MiB picture (the most a block holds) and 500 MiB of audio.
#include <cstdint>
#include <string>
#include <vector>

namespace bench::flac {

inline constexpr std::uint32_t SmallPicture = 1024;
inline constexpr std::int64_t SmallAudio = std::int64_t(1) << 20;
inline constexpr std::uint32_t BigPicture = (16u << 20) - 64;
inline constexpr std::int64_t BigAudio = std::int64_t(500) << 20;

// A file's stored bytes: the head up to the picture's data, the padding's header behind the
// picture, the last frame; the picture's data, the padding and the audio are a hole.
struct Layout {
    std::vector<std::uint8_t> Head, Padding, Last;
    std::int64_t BehindPicture;  // the block header behind the picture
    std::int64_t Size;
};
Layout LayoutOf(int Index, std::uint32_t Picture, std::int64_t Audio);

// One open and a write of each stored piece: the holes cost nothing, so 2,000 files of 516 MiB
// take a few seconds.
void WriteFile(const std::string& Path, const Layout& L);

}  // namespace bench::flac
