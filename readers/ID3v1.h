#pragma once
// The ID3v1 / ID3v1.1 trailer: the last 128 bytes of a file.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "Export.h"

namespace tagscope {
class File;
}

inline constexpr int GenreCount = 148;
extern TAGSCOPE_API const std::array<std::string_view, GenreCount> GenreTable;

class TAGSCOPE_API TID3v1 {
public:
    TID3v1() { Clear(); }
    TID3v1(const TID3v1&) = delete;
    TID3v1& operator=(const TID3v1&) = delete;

    void Clear();
    bool LoadFromFile(const std::string& FileName);
    // The same from a file already open, which stays open (see tagscope::File).
    bool LoadFromFile(tagscope::File& File);

    bool Exists() const { return FExists; }
    std::uint8_t VersionID() const { return FVersionID; }  // 1 = ID3v1.0, 2 = ID3v1.1
    const std::string& Title() const { return FTitle; }
    const std::string& Artist() const { return FArtist; }
    const std::string& Album() const { return FAlbum; }
    const std::string& Year() const { return FYear; }
    const std::string& Comment() const { return FComment; }
    std::uint8_t Track() const { return FTrack; }
    std::uint8_t GenreID() const { return FGenreID; }
    // GenreTable's name for GenreID, or the empty text for codes 148..255.
    std::string_view Genre() const;

private:
    bool FExists = false;
    std::uint8_t FVersionID = 1;
    std::string FTitle;
    std::string FArtist;
    std::string FAlbum;
    std::string FYear;
    std::string FComment;
    std::uint8_t FTrack = 0;
    std::uint8_t FGenreID = 255;
};
