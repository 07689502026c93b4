#pragma once
// The bytes of a picture that a tag lists, read only when asked for (the inspector's
// --picture). Internal: not installed.
//
// A picture is found by its locator: the row whose record object lists it and the place, from
// 0, of its frame, item or block in that object's list. Each row whose object lists pictures
// names itself in PictureRows and defines PictureDataOf<ReaderKey::KEY> next to its reader; the
// build fails to link, naming the row, when one is missing.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "readers/ReaderTable.h"

namespace tagscope {

class File;

struct PictureLocator {
    ReaderKey Row;
    std::size_t Entry = 0;
};

// Takes the picture's bytes a piece at a time, in order; false when they could not be written,
// which ends the reading.
using PictureSink = std::function<bool(const std::uint8_t* Bytes, std::size_t Count)>;

// Why a picture could not be given, a plain sentence; empty when it was.
using PictureError = std::string;

// The picture's data, decoded as its format stores it (inflated, unsynchronisation undone) and
// never beyond the size the format states, into Out; F is only read. The row's function is run
// twice: first to a sink that only counts, so that a picture that is not whole (cut short, more
// than its stated size, damaged) gives its error before any byte reaches Out.
PictureError ReadPictureData(File& F, const PictureLocator& Where, const PictureSink& Out);

// What PictureDataOf answers for an output that failed: ReadPictureData stops with it.
inline constexpr std::string_view OutputFailedError = "The output could not be written.";

// What PictureDataOf answers where the entry holds no picture: the file changed since it was
// listed.
inline constexpr std::string_view NoPictureThere =
    "The picture is no longer where the file listed it: the file changed.";

// The rows whose objects list pictures. The vorbis_comment object of an Ogg file is the ogg
// row's: its comment lies over the stream's pages, which that reader knows.
inline constexpr ReaderKey PictureRows[] = {ReaderKey::id3v2,          ReaderKey::ape,
                                            ReaderKey::mp4_tags,       ReaderKey::flac,
                                            ReaderKey::vorbis_comment, ReaderKey::ogg};

// One row's picture at Entry of its object's list, as ReadPictureData says, read again from F
// by the row's own reader; "no picture there" when the entry is none (the file changed).
template <ReaderKey Key>
TAGSCOPE_HIDDEN PictureError PictureDataOf(File& F, std::size_t Entry, const PictureSink& Out);
#define TAGSCOPE_PICTURE_DATA_OF(Key, ...)                                                         \
    template <>                                                                                    \
    PictureError PictureDataOf<ReaderKey::Key>(File & F, std::size_t Entry,                        \
                                               const PictureSink& Out);
TAGSCOPE_READERS(TAGSCOPE_PICTURE_DATA_OF)
#undef TAGSCOPE_PICTURE_DATA_OF

// For a format that stores a picture's bytes as they are: Size bytes at Offset of F.
PictureError CopyStoredPicture(File& F, std::int64_t Offset, std::uint64_t Size,
                               const PictureSink& Out);

}  // namespace tagscope
