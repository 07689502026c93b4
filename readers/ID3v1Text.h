#pragma once
// The ID3v1 / ID3v1.1 trailer (the last 128 bytes of a file) as people read it: each field's
// Windows-1252 bytes (or those of the code page the caller names) up to its first zero byte,
// trailing blanks removed, in UTF-8. Usable from C++17.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Export.h"

namespace tagscope {

class BinaryFile;
class File;

class TagTexts;

class TAGSCOPE_API ID3v1Text {
public:
    ID3v1Text() { Clear(); }
    ID3v1Text(const ID3v1Text&) = delete;
    ID3v1Text& operator=(const ID3v1Text&) = delete;

    void Clear();
    // False when the file cannot be opened or is shorter than 128 bytes.
    bool LoadFromFile(const std::string& FileName);
    // The same from a file already open (see File.h), which stays open.
    bool LoadFromFile(File& File);
    // The code page that the tag's 8-bit texts really are in, where the writer used its
    // system's code page: "cp1250" to "cp1258", "koi8-r", "koi8-u", "shift_jis", "gbk", "big5"
    // or "euc-kr" (letter case ignored), decoded through the C library's iconv, each byte or
    // sequence the code page does not define as U+FFFD. Empty (the default): none, the texts
    // are Windows-1252. False, and nothing changes, for another name. Kept by Clear and by
    // the loads that follow.
    bool SetLegacyEncoding(std::string_view Name);

    bool Exists() const { return FExists; }
    const std::string& Title() const { return FTitle; }
    const std::string& Artist() const { return FArtist; }
    const std::string& Album() const { return FAlbum; }
    const std::string& Year() const { return FYear; }
    const std::string& Comment() const { return FComment; }
    // The name of the genre code; a code without a name as its number; none for 255.
    const std::string& Genre() const { return FGenre; }
    // ID3v1.1 only: a zero byte ends the comment's 28 bytes and a track byte other than 0
    // follows.
    std::optional<std::uint32_t> Track() const { return FTrack; }
    // What is odd about the tag, a plain sentence each; empty when nothing is.
    const std::vector<std::string>& Warnings() const { return FWarnings; }

private:
    friend class TagTexts;
    bool Load(BinaryFile& File);

    std::uint8_t FLegacyCodePage = 0;  // a LegacyCodePage (platform/CodePages.h); 0 none
    bool FExists = false;
    std::string FTitle;
    std::string FArtist;
    std::string FAlbum;
    std::string FYear;
    std::string FComment;
    std::string FGenre;
    std::optional<std::uint32_t> FTrack;
    std::vector<std::string> FWarnings;
};

}  // namespace tagscope
