#pragma once
// CD audio track files (.cda) with the disc's names from the "cdplayer.ini" disc database.
#include <cstdint>
#include <string>

#include "Export.h"

namespace tagscope {
class File;
}

class TAGSCOPE_API TCDAtrack {
public:
    TCDAtrack() { Clear(); }
    TCDAtrack(const TCDAtrack&) = delete;
    TCDAtrack& operator=(const TCDAtrack&) = delete;

    void Clear();
    // True when the file could be opened and its header read; Valid tells whether it is a
    // CD audio track file.
    bool LoadFromFile(const std::string& FileName);
    // The same from a file already open, which stays open (see tagscope::File).
    bool LoadFromFile(tagscope::File& File);

    bool Valid() const { return FValid; }
    const std::u16string& Title() const { return FTitle; }
    const std::u16string& Artist() const { return FArtist; }
    const std::u16string& Album() const { return FAlbum; }
    double Duration() const { return FDuration; }
    std::uint16_t Track() const { return FTrack; }
    double Position() const { return FPosition; }

private:
    bool FValid = false;
    std::u16string FTitle;
    std::u16string FArtist;
    std::u16string FAlbum;
    double FDuration = 0.0;
    std::uint16_t FTrack = 0;
    double FPosition = 0.0;
};
