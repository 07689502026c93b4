#pragma once
// The APEv1 / APEv2 tag at the end of a file, or just before an ID3v1 trailer.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "Export.h"

namespace tagscope {
class File;
}

extern TAGSCOPE_API const std::array<std::string_view, 8> FieldNameTable;

class TAGSCOPE_API TAPEtag {
public:
    TAPEtag() { Clear(); }
    TAPEtag(const TAPEtag&) = delete;
    TAPEtag& operator=(const TAPEtag&) = delete;

    void Clear();
    bool LoadFromFile(const std::string& FileName);
    // The same from a file already open, which stays open (see tagscope::File).
    bool LoadFromFile(tagscope::File& File);

    bool Exists() const { return FExists; }
    std::int32_t Version() const { return FVersion; }
    // The footer's tag size as stored: items plus the 32-byte footer.
    std::int32_t Size() const { return FSize; }
    const std::string& Title() const { return FTitle; }
    const std::string& Artist() const { return FArtist; }
    const std::string& Album() const { return FAlbum; }
    std::uint8_t Track() const { return FTrack; }
    const std::string& Year() const { return FYear; }
    const std::string& Genre() const { return FGenre; }
    const std::string& Comment() const { return FComment; }
    const std::string& Copyright() const { return FCopyright; }

private:
    bool FExists = false;
    std::int32_t FVersion = 0;
    std::int32_t FSize = 0;
    std::string FTitle;
    std::string FArtist;
    std::string FAlbum;
    std::uint8_t FTrack = 0;
    std::string FYear;
    std::string FGenre;
    std::string FComment;
    std::string FCopyright;
};
