// The bytes of the pictures an Ogg stream's Vorbis comment lists (METADATA_BLOCK_PICTURE,
// COVERART), for --picture: the base64 value read over the comment's pages and decoded a piece
// at a time.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/BinaryFile.h"
#include "files/File.h"
#include "platform/Text.h"
#include "readers/Ogg.h"
#include "readers/PictureData.h"
#include "readers/flac/Layout.h"

namespace tagscope {

namespace {

// Decoded bytes given out at a time: 48 KiB of data, 64 KiB of base64.
constexpr std::uint64_t DecodedChunk = std::uint64_t(48) * 1024;

}  // namespace

// Reads a field's value over the pages the comment's bytes lie on.
struct OggPictures {
    const Ogg& O;
    BinaryFile& File;
    std::int64_t ValueAt = 0;  // in the comment
    std::uint64_t Length = 0;  // of the base64 text

    // The comment's place of the file position At, -1 where no piece holds it.
    std::int64_t CommentAt(std::int64_t At) const {
        std::int64_t start = 0;
        for (const auto& p : O.FCommentPieces) {
            if (At >= p.At && At < p.At + p.Length) return start + (At - p.At);
            start += p.Length;
        }
        return -1;
    }
    // Count characters of the value from its From-th; false where the pieces end first.
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): where, then how many, as Read takes them.
    bool Chars(std::uint64_t From, std::size_t Count, std::string& Out) const {
        Out.assign(Count, '\0');
        std::int64_t at = ValueAt + std::int64_t(From), start = 0;
        std::size_t got = 0;
        for (const auto& p : O.FCommentPieces) {
            if (got == Count) break;
            if (at >= start + p.Length) {
                start += p.Length;
                continue;
            }
            const std::int64_t offset = at - start;
            const auto n =
                std::size_t(std::min<std::int64_t>(p.Length - offset, std::int64_t(Count - got)));
            File.Seek(p.At + offset);
            if (File.Read(Out.data() + got, std::int64_t(n)) != std::int64_t(n)) return false;
            got += n;
            at += std::int64_t(n);
            start += p.Length;
        }
        return got == Count;
    }
    // Count decoded bytes from the From-th (From + Count within the decoded length) to Out;
    // false where the text is not base64 there or cannot be read.
    bool Decoded(std::uint64_t From, std::size_t Count, std::string& Out) const {
        const std::uint64_t first = From / 3 * 4, last = (From + Count + 2) / 3 * 4;
        std::string chars;
        if (!Chars(first, std::size_t(std::min(last, Length) - first), chars)) return false;
        // "=" pads only the value's last group.
        if (first + chars.size() < Length && chars.find('=') != std::string::npos) return false;
        std::string bytes;
        if (!DecodeBase64(chars, bytes)) return false;
        const std::size_t skip = std::size_t(From - first / 4 * 3);
        if (bytes.size() < skip + Count) return false;
        Out.assign(bytes, skip, Count);
        return true;
    }
    // Count decoded bytes from From to Out, a chunk at a time.
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): where, then how many, as Read takes them.
    PictureError Give(std::uint64_t From, std::uint64_t Count, const PictureSink& Out) const {
        std::string chunk;
        for (std::uint64_t done = 0; done < Count;) {
            const auto n = std::size_t(std::min(DecodedChunk, Count - done));
            if (!Decoded(From + done, n, chunk))
                return "The picture's base64 text is damaged or cut short.";
            if (!Out(reinterpret_cast<const std::uint8_t*>(chunk.data()), n))
                return std::string(OutputFailedError);
            done += n;
        }
        return {};
    }
};

// Entry: the place of the field among the comment's fields.
template <>
PictureError PictureDataOf<ReaderKey::ogg>(File& F, std::size_t Entry, const PictureSink& Out) {
    Ogg ogg;
    if (!ogg.LoadFromFile(F)) return "The file could not be read.";
    const std::vector<VorbisCommentField>& fields = ogg.Comment().Fields();
    if (Entry >= fields.size() || !fields[Entry].Picture) return std::string(NoPictureThere);
    const VorbisCommentField& f = fields[Entry];
    BinaryFile file(F);
    OggPictures value{ogg, file};
    value.ValueAt = value.CommentAt(f.ValueAt);
    if (value.ValueAt < 0 || f.Size < f.Key.size() + 1)
        return "The picture lies beyond the part of the comment that is read.";
    value.Length = f.Size - f.Key.size() - 1;
    std::string tail;
    if (value.Length >= 2 && !value.Chars(value.Length - 2, 2, tail))
        return "The picture's base64 text is cut short.";
    const std::optional<std::uint64_t> decoded = Base64Length(value.Length, tail);
    if (!decoded) return "The picture's value is not base64.";
    if (!EqualNoCaseAscii(f.Key, "METADATA_BLOCK_PICTURE")) return value.Give(0, *decoded, Out);
    std::string warning;
    std::optional<std::uint64_t> dataAt;
    std::string piece;
    const auto fetch = [&](std::uint64_t From, std::uint8_t* To, std::size_t Count) {
        if (From >= *decoded) return std::size_t(0);
        const auto n = std::size_t(std::min<std::uint64_t>(Count, *decoded - From));
        if (!value.Decoded(From, n, piece)) return std::size_t(0);
        std::copy_n(piece.data(), n, reinterpret_cast<char*>(To));
        return n;
    };
    const FLACPicture p = ParsePictureHead(*decoded, fetch, warning, dataAt);
    if (!dataAt || !p.Picture.Size)
        return "The picture's block is cut short, or its stated size does not hold.";
    return value.Give(*dataAt, *p.Picture.Size, Out);
}

}  // namespace tagscope
