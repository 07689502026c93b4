#pragma once
// The Vorbis comment as its format documents it: a vendor string and a list of KEY=value
// fields, lengths little-endian, text in UTF-8. Found inside its container: a FLAC stream's
// VORBIS_COMMENT block here, any other container's packet through LoadFromBytes. Every field
// is listed in file order; keys are matched without regard to letter case; several fields of
// one key give several values. Pictures (METADATA_BLOCK_PICTURE, COVERART) are listed from
// the head of their value alone. Usable from C++17.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Export.h"

#include "StandardText.h"

namespace tagscope {

class BinaryFile;
class File;

class FLAC;
class Ogg;

// One field of the comment, in file order.
struct VorbisCommentField {
    std::string Key;         // as stored, up to the first "="; invalid bytes as U+FFFD
    std::uint32_t Size = 0;  // the stored length of the whole entry, key included
    bool HasValue = false;   // false: an entry without "=", all of it in Key
    std::string Text;        // the value, UTF-8 (invalid sequences as U+FFFD)
    bool Cut = false;        // Text holds less than the value
    // METADATA_BLOCK_PICTURE (a FLAC picture block, base64) and COVERART (an image, base64):
    // what the value's head says; Text stays empty. Offset is always unknown: the bytes are
    // base64, not the picture's.
    std::optional<TagPicture> Picture;
    // Where the value starts in the file (-1 when the comment was handed over as bytes), so
    // that a picture can be read when asked for.
    std::int64_t ValueAt = -1;
};

class TAGSCOPE_API VorbisCommentText {
public:
    VorbisCommentText() { Clear(); }
    VorbisCommentText(const VorbisCommentText&) = delete;
    VorbisCommentText& operator=(const VorbisCommentText&) = delete;

    void Clear();
    // The comment of a FLAC stream (behind any ID3v2 tag): false only when the file cannot be
    // read; a file without a FLAC stream is read too, Container empty and Exists false.
    bool LoadFromFile(const std::string& FileName);
    // The same from a file already open (see File.h), which stays open.
    bool LoadFromFile(File& File);
    // The comment in Size bytes at Data, as a container hands it over (without its framing
    // bit). FileOffset is where Data starts in the file, -1 when unknown. Never fails: what the
    // bytes do not hold is warned about.
    bool LoadFromBytes(const std::uint8_t* Data, std::size_t Size, std::int64_t FileOffset = -1);

    // "flac" when a FLAC stream was found (with or without a comment block); empty otherwise.
    const std::string& Container() const { return FContainer; }
    bool Exists() const { return FExists; }
    // Where the comment starts in the file and the bytes it takes (the block's length).
    std::int64_t Offset() const { return FOffset; }
    std::uint32_t Size() const { return FSize; }
    const std::string& Vendor() const { return FVendor; }
    // The entry count as stored.
    std::uint32_t StoredCount() const { return FStoredCount; }

    // The standard fields from the keys people and players use (letter case ignored), several
    // values of a key joined by "; " in file order; empty when the comment holds none.
    const std::string& Title() const { return FTitle; }
    const std::string& Artist() const { return FArtist; }
    const std::string& Album() const { return FAlbum; }
    // ALBUMARTIST, else "ALBUM ARTIST".
    const std::string& AlbumArtist() const { return FAlbumArtist; }
    // DATE as stored, else YEAR.
    const std::string& Year() const { return FYear; }
    const std::string& Genre() const { return FGenre; }
    // COMMENT, else DESCRIPTION.
    const std::string& Comment() const { return FComment; }
    const std::string& Composer() const { return FComposer; }
    const std::string& Encoder() const { return FEncoder; }
    const std::string& Copyright() const { return FCopyright; }
    const std::string& Language() const { return FLanguage; }
    // TRACKNUMBER ("3" or "3/12"), its total after "/" else TRACKTOTAL, else TOTALTRACKS; the
    // same for DISCNUMBER, DISCTOTAL, TOTALDISCS. The first field of each key counts.
    std::optional<std::uint32_t> Track() const { return FTrack; }
    std::optional<std::uint32_t> TrackTotal() const { return FTrackTotal; }
    std::optional<std::uint32_t> Disc() const { return FDisc; }
    std::optional<std::uint32_t> DiscTotal() const { return FDiscTotal; }
    // Whether the field of this name ("title", "artist", ...) holds less than its values.
    bool Cut(std::string_view Key) const;

    // At most TagEntryLimit fields, their values at most TextValueLimit bytes each and
    // TagTextLimit together; FieldsCut tells that the comment holds more.
    const std::vector<VorbisCommentField>& Fields() const { return FFields; }
    bool FieldsCut() const { return FFieldsCut; }
    // The texts of the fields whose key is Key (letter case ignored), in file order.
    std::vector<std::string_view> Values(std::string_view Key) const;

    // What is odd about the comment, a plain sentence each; empty when nothing is.
    const std::vector<std::string>& Warnings() const { return FWarnings; }

private:
    friend class FLAC;
    friend class Ogg;
    struct Source;
    // A run of the comment's bytes in the file: an Ogg packet's part on one page.
    struct Piece {
        std::int64_t At = 0;  // in the file
        std::int64_t Length = 0;
    };
    // Reads the comment of Length bytes at At in File (the FLAC reader's block walk).
    void Load(BinaryFile& File, std::int64_t At, std::uint32_t Length);
    // Reads the comment whose bytes lie in Pieces, in order (an Ogg packet over its pages);
    // Container names the container, whose own bytes may follow the last field.
    void Load(BinaryFile& File, const std::vector<Piece>& Pieces, std::string Container);
    void Parse(const Source& S);
    void ReadField(const Source& S, std::int64_t At, std::uint32_t Length, std::size_t& TextLeft,
                   std::string& Scratch);
    void Standardise();

    std::string FContainer;
    bool FExists = false;
    std::int64_t FOffset = -1;
    std::uint32_t FSize = 0;
    std::string FVendor;
    std::uint32_t FStoredCount = 0;
    std::string FTitle;
    std::string FArtist;
    std::string FAlbum;
    std::string FAlbumArtist;
    std::string FYear;
    std::string FGenre;
    std::string FComment;
    std::string FComposer;
    std::string FEncoder;
    std::string FCopyright;
    std::string FLanguage;
    std::optional<std::uint32_t> FTrack;
    std::optional<std::uint32_t> FTrackTotal;
    std::optional<std::uint32_t> FDisc;
    std::optional<std::uint32_t> FDiscTotal;
    std::vector<VorbisCommentField> FFields;
    bool FFieldsCut = false;
    std::vector<std::string> FCutFields;
    std::vector<std::string> FWarnings;
};

}  // namespace tagscope
