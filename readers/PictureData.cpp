/*
 * Hands a picture's bytes to a sink, either through the reader row a locator names or straight
 * from a span of the file. ReadPictureData turns the run-time row into the matching PictureDataOf
 * call and makes both passes over it. CopyStoredPicture moves stored bytes through a fixed buffer
 * and reports a short file as an error sentence.
 */
#include "readers/PictureData.h"

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

#include "files/File.h"

namespace tagscope {

PictureError ReadPictureData(File& F, const PictureLocator& Where, const PictureSink& Out) {
    const auto run = [&](const PictureSink& Sink) {
        PictureError error = "No reader lists pictures in that object.";
        // A template argument must be a constant, so Where.Row is compared with each PictureRows
        // entry in turn. The true after the comma ends the chain at the match, whatever the row
        // answered; with no match the initial error stands.
        [&]<std::size_t... Row>(std::index_sequence<Row...>) {
            ((Where.Row == PictureRows[Row]
                  ? (error = PictureDataOf<PictureRows[Row]>(F, Where.Entry, Sink), true)
                  : false) ||
             ...);
        }
        (std::make_index_sequence<std::size(PictureRows)>{});
        return error;
    };
    try {
        const PictureSink count = [](const std::uint8_t*, std::size_t) { return true; };
        if (PictureError error = run(count); !error.empty()) return error;
        return run(Out);
    } catch (const std::exception&) {
        return "The file could not be read.";
    }
}

PictureError CopyStoredPicture(File& F, std::int64_t Offset, std::uint64_t Size,
                               const PictureSink& Out) {
    std::array<std::uint8_t, 65536> buffer;
    std::uint64_t done = 0;
    while (done < Size) {
        // The last piece is clipped: 100000 bytes are asked for as 65536, then 34464. A shorter
        // read just moves done on by what came.
        const std::int64_t want = std::int64_t(std::min<std::uint64_t>(Size - done, buffer.size()));
        const std::int64_t got = F.Read(Offset + std::int64_t(done), buffer.data(), want);
        if (got <= 0) break;
        if (!Out(buffer.data(), std::size_t(got))) return std::string(OutputFailedError);
        done += std::uint64_t(got);
    }
    if (done < Size)
        return "The file ends " + std::to_string(done) + " bytes into the picture of " +
               std::to_string(Size) + " bytes.";
    return {};
}

}  // namespace tagscope
