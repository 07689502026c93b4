// The bytes of the pictures a FLAC file and its Vorbis comment list, for --picture.
#include <cstdint>
#include <string>
#include <vector>

#include "files/File.h"
#include "readers/FLAC.h"
#include "readers/PictureData.h"
#include "readers/VorbisCommentText.h"

namespace tagscope {

namespace {

// The picture at Number (from 0, in the order FLACPictureBytes counts them) to Out.
PictureError FLACPictureTo(File& F, std::size_t Number, const PictureSink& Out) {
    std::vector<std::uint8_t> bytes;
    if (!FLACPictureBytes(F, Number, bytes))
        return "The picture is cut short, or its stated size does not hold.";
    if (!bytes.empty() && !Out(bytes.data(), bytes.size())) return std::string(OutputFailedError);
    return {};
}

}  // namespace

// Entry: the place of the PICTURE block among the blocks.
template <>
PictureError PictureDataOf<ReaderKey::flac>(File& F, std::size_t Entry, const PictureSink& Out) {
    FLAC flac;
    if (!flac.LoadFromFile(F)) return "The file could not be read.";
    const std::vector<FLACBlock>& blocks = flac.Blocks();
    if (Entry >= blocks.size() || !blocks[Entry].Picture) return std::string(NoPictureThere);
    const TagPicture& p = blocks[Entry].Picture->Picture;
    if (!p.Offset || !p.Size) return "The picture's block is cut short.";
    return CopyStoredPicture(F, *p.Offset, *p.Size, Out);
}

// Entry: the place of the field among the comment's fields. FLACPictureBytes counts the
// pictures in file order: the PICTURE blocks before the comment, then the comment's fields.
template <>
PictureError PictureDataOf<ReaderKey::vorbis_comment>(File& F, std::size_t Entry,
                                                      const PictureSink& Out) {
    FLAC flac;
    if (!flac.LoadFromFile(F) || !flac.Valid())
        return "Pictures in the Vorbis comment of an Ogg stream are not read yet.";
    const std::vector<VorbisCommentField>& fields = flac.Comment().Fields();
    if (Entry >= fields.size() || !fields[Entry].Picture) return std::string(NoPictureThere);
    std::size_t number = 0;
    for (const FLACBlock& b : flac.Blocks()) {
        if (b.Offset >= flac.Comment().Offset()) break;
        if (b.Picture) ++number;
    }
    for (std::size_t i = 0; i < Entry; ++i)
        if (fields[i].Picture) ++number;
    return FLACPictureTo(F, number, Out);
}

}  // namespace tagscope
