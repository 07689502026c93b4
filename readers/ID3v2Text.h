#pragma once
// The ID3v2 tag (versions 2.2, 2.3, 2.4) at the start of a file as its format documents it:
// decoded text in UTF-8, unsynchronisation undone, extended headers skipped, compressed
// frames inflated, genre codes named. Usable from C++17.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Export.h"

#include "StandardText.h"

namespace tagscope {

class BinaryFile;
class File;

class TagTexts;
struct ID3v2PictureWanted;
struct ID3v2Walk;

// One frame of the tag, in file order.
struct ID3v2Frame {
    std::string ID;           // "TIT2"; three characters in version 2.2
    std::uint32_t Size = 0;   // the size in the frame's header (bytes behind the header)
    bool HasText = false;     // a text, comment or link frame that could be decoded
    std::string Text;         // UTF-8; several values joined by "; "
    bool Cut = false;         // Text holds less than the frame
    bool Compressed = false;  // zlib-compressed in the file (Text is inflated)
    bool Encrypted = false;   // encrypted: skipped, no text
    // Comment frames (COMM, COM): the language as stored (3 characters) and the description;
    // user-defined frames (TXXX, WXXX, ...): the description, Language empty.
    bool HasDescription = false;
    std::string Language;
    std::string Description;
    // Picture frames (APIC, version 2.2 PIC) that are not encrypted: what the head says.
    std::optional<TagPicture> Picture;
};

class TAGSCOPE_API ID3v2Text {
public:
    ID3v2Text();
    ~ID3v2Text();
    ID3v2Text(const ID3v2Text&) = delete;
    ID3v2Text& operator=(const ID3v2Text&) = delete;

    void Clear();
    // False only when the first 10 bytes cannot be read; True with Exists false without a tag.
    bool LoadFromFile(const std::string& FileName);
    // The same from a file already open (see File.h), which stays open.
    bool LoadFromFile(File& File);
    // The code page that the texts of encoding 0 (ISO-8859-1) in the tag's frames really are
    // in, where the writer used its system's code page: "cp1250" to "cp1258", "koi8-r",
    // "koi8-u", "shift_jis", "gbk", "big5" or "euc-kr" (letter case ignored), decoded through
    // the C library's iconv, each byte or sequence the code page does not define as U+FFFD.
    // Links stay ISO-8859-1. Empty (the default): none. False, and nothing changes, for
    // another name. Kept by Clear and by the loads that follow.
    bool SetLegacyEncoding(std::string_view Name);

    bool Exists() const { return FExists; }
    std::uint8_t VersionID() const { return FVersionID; }
    // Bytes the tag occupies from the start of the file: header, body, footer; 0 without one.
    std::int64_t Size() const { return FSize; }

    // The fields, fed by the frames of the exact view (title TIT2, else TIT1; ...) but for the
    // year; empty when the tag holds none. Several text frames of one ID give their values in
    // file order, each distinct value once; of the links the last frame wins.
    const std::string& Title() const { return FTitle; }
    const std::string& Artist() const { return FArtist; }
    const std::string& Album() const { return FAlbum; }
    // The date text as stored, of the first frame that holds one: TDRC ("2004", "2004-05-17"),
    // TYER ("2004", with TDAT's "1705" "2004-05-17"), TDRL, TDOR, TORY; version 2.2 TYE (with
    // TDA), TOR.
    const std::string& Year() const { return FYear; }
    // Every "(n)" and bare number named, refinements kept, each distinct value once.
    const std::string& Genre() const { return FGenre; }
    // The first comment frame with an empty description, else the first whose description
    // does not start with "iTun" (iTunes keeps machine data there), else none.
    const std::string& Comment() const { return FComment; }
    const std::string& Composer() const { return FComposer; }
    const std::string& Encoder() const { return FEncoder; }
    const std::string& Copyright() const { return FCopyright; }
    const std::string& Language() const { return FLanguage; }
    const std::string& Link() const { return FLink; }
    // TPE2, the album's artist as players use it.
    const std::string& AlbumArtist() const { return FAlbumArtist; }
    // From TRCK and TPOS: the leading number and the one after "/".
    std::optional<std::uint32_t> Track() const { return FTrack; }
    std::optional<std::uint32_t> TrackTotal() const { return FTrackTotal; }
    std::optional<std::uint32_t> Disc() const { return FDisc; }
    std::optional<std::uint32_t> DiscTotal() const { return FDiscTotal; }
    // Whether the field of this name ("title", "artist", ..., "link") holds less than its
    // frame: a value beyond TextValueLimit, cut at a character boundary.
    bool Cut(std::string_view Key) const;

    // At most TagEntryLimit frames; FramesCut tells that the tag holds more.
    const std::vector<ID3v2Frame>& Frames() const { return FFrames; }
    bool FramesCut() const { return FFramesCut; }

    // What is odd about the tag and how it was read anyway, a plain sentence each; empty when
    // nothing is.
    const std::vector<std::string>& Warnings() const { return FWarnings; }

private:
    friend class TagTexts;
    // Reads a listed picture's bytes again through the same walk (the inspector's --picture).
    friend struct ID3v2PictureWanted;
    bool Load(BinaryFile& File, ID3v2PictureWanted* Wanted = nullptr);

    std::uint8_t FLegacyCodePage = 0;  // a LegacyCodePage (platform/CodePages.h); 0 none
    bool FExists = false;
    std::uint8_t FVersionID = 0;
    std::int64_t FSize = 0;
    std::string FTitle;
    std::string FArtist;
    std::string FAlbum;
    std::string FYear;
    std::string FGenre;
    std::string FComment;
    std::string FComposer;
    std::string FEncoder;
    std::string FCopyright;
    std::string FLanguage;
    std::string FLink;
    std::string FAlbumArtist;
    std::optional<std::uint32_t> FTrack;
    std::optional<std::uint32_t> FTrackTotal;
    std::optional<std::uint32_t> FDisc;
    std::optional<std::uint32_t> FDiscTotal;
    std::vector<ID3v2Frame> FFrames;
    bool FFramesCut = false;
    std::vector<std::string> FCutFields;
    std::vector<std::string> FWarnings;
    std::unique_ptr<ID3v2Walk> FWalk;  // the walk's buffers, kept from load to load
};

// "(17)", "17", "(4)Eurodisco", "(RX)", "((text)": each value of a TCON frame (already split
// at its terminators) resolved into genre names, each distinct name once, joined by "; ".
TAGSCOPE_API std::string ResolveGenres(const std::vector<std::string>& Values);

}  // namespace tagscope
