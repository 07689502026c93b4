#pragma once
// The ID3v2 tag (versions 2.2, 2.3, 2.4) at the start of a file: its size and twelve values.
#include <cstdint>
#include <string>

#include "Export.h"

namespace tagscope {
class File;
}

class TAGSCOPE_API TID3v2 {
public:
    TID3v2() { Clear(); }
    TID3v2(const TID3v2&) = delete;
    TID3v2& operator=(const TID3v2&) = delete;

    void Clear();
    // False only when the first 10 bytes cannot be read.
    bool LoadFromFile(const std::string& FileName);
    // The same from a file already open, which stays open (see tagscope::File).
    bool LoadFromFile(tagscope::File& File);

    bool Exists() const { return FExists; }
    std::uint8_t VersionID() const { return FVersionID; }
    // Bytes the tag occupies from the start of the file; 0 without a tag or when the tag
    // claims more than the file holds.
    std::int32_t Size() const { return FSize; }
    const std::string& Title() const { return FTitle; }
    const std::string& Artist() const { return FArtist; }
    const std::string& Album() const { return FAlbum; }
    std::uint8_t Track() const { return FTrack; }
    const std::string& Year() const { return FYear; }
    const std::string& Genre() const { return FGenre; }
    const std::string& Comment() const { return FComment; }
    const std::string& Composer() const { return FComposer; }
    const std::string& Encoder() const { return FEncoder; }
    const std::string& Copyright() const { return FCopyright; }
    const std::string& Language() const { return FLanguage; }
    const std::string& Link() const { return FLink; }

private:
    bool FExists = false;
    std::uint8_t FVersionID = 0;
    std::int32_t FSize = 0;
    std::string FTitle;
    std::string FArtist;
    std::string FAlbum;
    std::uint8_t FTrack = 0;
    std::string FYear;
    std::string FGenre;
    std::string FComment;
    std::string FComposer;
    std::string FEncoder;
    std::string FCopyright;
    std::string FLanguage;
    std::string FLink;
};
