#pragma once
// The standard view of all three tags of a file and of a Lyrics3v2 block, read through one
// open of the file. Usable from C++17.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Export.h"

#include "APEText.h"
#include "ID3v1Text.h"
#include "ID3v2Text.h"
#include "Lyrics3v2Text.h"

namespace tagscope {

class BinaryFile;
class File;

class TAGSCOPE_API TagTexts {
public:
    TagTexts() = default;
    TagTexts(const TagTexts&) = delete;
    TagTexts& operator=(const TagTexts&) = delete;

    void Clear();
    // False when the file cannot be opened; otherwise each tag's own result tells whether
    // its part of the file could be read.
    bool LoadFromFile(const std::string& FileName);
    // The same from a file already open (see File.h), which stays open.
    bool LoadFromFile(File& File);
    // The code page of the ID3v1 texts and of the ID3v2 texts of encoding 0, for the loads that
    // follow (see ID3v2Text::SetLegacyEncoding); false, and nothing changes, for a name not known.
    bool SetLegacyEncoding(std::string_view Name);

    const ID3v1Text& ID3v1() const { return FID3v1; }
    const ID3v2Text& ID3v2() const { return FID3v2; }
    const APEText& APE() const { return FAPE; }
    const Lyrics3v2Block& Lyrics3v2() const { return FLyrics3v2.Block(); }
    bool ID3v1Read() const { return FID3v1Read; }
    bool ID3v2Read() const { return FID3v2Read; }
    bool APERead() const { return FAPERead; }
    bool Lyrics3v2Read() const { return FLyrics3v2Read; }

private:
    ID3v1Text FID3v1;
    ID3v2Text FID3v2;
    APEText FAPE;
    bool FID3v1Read = false;
    bool FID3v2Read = false;
    bool FAPERead = false;
    Lyrics3v2Text FLyrics3v2;
    bool FLyrics3v2Read = false;
};

}  // namespace tagscope
