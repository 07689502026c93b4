#pragma once
// The APEv1 / APEv2 tag at the end of a file (or just before an ID3v1 trailer, or before a
// Lyrics3v2 block that stands before one) as its format documents it: every item in file
// order, text values in UTF-8. A file of any size that holds the 32-byte footer can hold a
// tag. Usable from C++17.
#include <array>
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

class TagTexts;

struct APEItem {
    enum class Kind { Text, Binary, External };
    std::string Key;         // as stored
    Kind Type = Kind::Text;  // a reserved type counts as binary
    std::uint32_t Size = 0;  // value size in bytes
    bool HasText = false;    // text and external items
    std::string Text;        // UTF-8; several values joined by "; "
    bool Cut = false;        // Text holds less than the value
    bool HasName = false;    // a "Cover Art (...)" item naming its picture's file
    std::string Name;
    // "Cover Art (...)" items: Type from the key ("Cover Art (Front)" 3), MIME from the file
    // name's extension, Description the file name.
    std::optional<TagPicture> Picture;
};

class TAGSCOPE_API APEText {
public:
    APEText() { Clear(); }
    APEText(const APEText&) = delete;
    APEText& operator=(const APEText&) = delete;

    void Clear();
    // False when the file cannot be opened or its end cannot be read.
    bool LoadFromFile(const std::string& FileName);
    // The same from a file already open (see File.h), which stays open.
    bool LoadFromFile(File& File);

    bool Exists() const { return FExists; }
    std::int32_t Version() const { return FVersion; }
    // The footer's tag size as stored: items plus the 32-byte footer.
    std::int32_t Size() const { return FSize; }

    // Fields from the text items "Title", "Artist", ... (keys compared without regard to
    // case; the last item of a key wins); empty when the tag holds none.
    const std::string& Title() const { return *FFields[0]; }
    const std::string& Artist() const { return *FFields[1]; }
    const std::string& Album() const { return *FFields[2]; }
    const std::string& Year() const { return *FFields[3]; }
    const std::string& Genre() const { return *FFields[4]; }
    const std::string& Comment() const { return *FFields[5]; }
    const std::string& Composer() const { return *FFields[6]; }
    const std::string& Copyright() const { return *FFields[7]; }
    // "Album Artist", else "AlbumArtist" (of the two the last item wins too).
    const std::string& AlbumArtist() const { return *FFields[8]; }
    // From "Track" and "Disc": the leading number and the one after "/".
    std::optional<std::uint32_t> Track() const { return FTrack; }
    std::optional<std::uint32_t> TrackTotal() const { return FTrackTotal; }
    std::optional<std::uint32_t> Disc() const { return FDisc; }
    std::optional<std::uint32_t> DiscTotal() const { return FDiscTotal; }
    // Whether the field of this name ("title", "artist", ..., "copyright") holds less than
    // its item: a value beyond TextValueLimit, cut at a character boundary.
    bool Cut(std::string_view Key) const;

    // At most TagEntryLimit items; ItemsCut tells that the tag holds more.
    const std::vector<APEItem>& Items() const { return FItems; }
    bool ItemsCut() const { return FItemsCut; }

    // What is odd about the tag, a plain sentence each; empty when nothing is.
    const std::vector<std::string>& Warnings() const { return FWarnings; }

private:
    friend class TagTexts;
    bool Load(BinaryFile& File);

    bool FExists = false;
    std::int32_t FVersion = 0;
    std::int32_t FSize = 0;
    // The fields above: the text of the item they come from, or one of FOwnFields where that
    // item keeps less of it (cut to what the tag's text limit left, or not listed); never null.
    std::array<const std::string*, 9> FFields{};
    std::array<std::string, 9> FOwnFields;
    std::optional<std::uint32_t> FTrack;
    std::optional<std::uint32_t> FTrackTotal;
    std::optional<std::uint32_t> FDisc;
    std::optional<std::uint32_t> FDiscTotal;
    std::vector<APEItem> FItems;
    bool FItemsCut = false;
    std::vector<std::string> FCutFields;
    std::vector<std::string> FWarnings;
};

}  // namespace tagscope
