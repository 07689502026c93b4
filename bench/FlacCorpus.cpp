/*
 * Builds the stored bytes of one FLAC file in memory and writes them into an otherwise empty file.
 * LayoutOf makes the pieces and works out where each stands, and WriteFile puts them there,
 * leaving holes for the picture's data, the padding and nearly all the audio.
 */
#include "bench/FlacCorpus.h"

#include "bench/CorpusFiles.h"
#include "testkit/Builders.h"

namespace bench::flac {

Layout LayoutOf(int Index, std::uint32_t Picture, std::int64_t Audio) {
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
    Layout l;
    l.Head = Str("fLaC") + FlacBlock(0, StreamInfo({.Total = std::uint64_t(Audio / 4)})) +
             FlacBlock(3, Zeros(std::size_t(18) * 10)) +
             FlacBlock(4, VorbisComment("reference libFLAC 1.4.2", fields));
    // The picture block's header and its head, with the data length patched in.
    Bytes picture = FlacBlock(6, pictureHead);
    // The block was built around an empty picture, so both lengths must be set to count the hole.
    // With a 1,024 byte picture and a 47 byte head the body is 1,071, stored as 00 04 2F. The sum
    // has to fit in 24 bits.
    const std::uint32_t body = std::uint32_t(pictureHead.size()) + Picture;
    picture[1] = std::uint8_t(body >> 16);
    picture[2] = std::uint8_t(body >> 8);
    picture[3] = std::uint8_t(body);
    for (int k = 0; k < 4; ++k)
        picture[picture.size() - 4 + std::size_t(k)] = std::uint8_t(Picture >> (24 - 8 * k));
    l.Head += picture;
    // Taken once Head is complete, as the picture's data starts where Head ends.
    l.BehindPicture = std::int64_t(l.Head.size()) + Picture;
    l.Padding = FlacBlock(1, {}, true, 4096);
    l.Last = FlacFrame(1000, 4096, Zeros(200));
    l.Size = l.BehindPicture + 4 + 4096 + Audio;
    return l;
}

// Last is placed to end with the file, so the audio must be at least as long as that frame.
void WriteFile(const std::string& Path, const Layout& L) {
    WriteSparseFile(Path, L.Size,
                    {{L.Head, 0},
                     {L.Padding, L.BehindPicture},
                     {L.Last, L.Size - std::int64_t(L.Last.size())}});
}

}  // namespace bench::flac
