#pragma once
// MPEGplus stream header (stream versions 4 to 7), found behind any ID3v2 tag; the audio
// size is the file less its ID3v2, APE and ID3v1 tags.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "APEtag.h"
#include "Export.h"
#include "ID3v1.h"
#include "ID3v2.h"

extern TAGSCOPE_API const std::array<std::string_view, 3> ChannelModeTable;
extern TAGSCOPE_API const std::array<std::string_view, 6> ProfileTable;

class TAGSCOPE_API TMPEGplus {
public:
    TMPEGplus() { Clear(); }
    TMPEGplus(const TMPEGplus&) = delete;
    TMPEGplus& operator=(const TMPEGplus&) = delete;

    void Clear();
    // True when the 12 header bytes could be read; Valid tells whether they form a header.
    // The file is opened once; the tag readers read that same open file.
    bool LoadFromFile(const std::string& FileName);
    // The same from a file already open, which stays open (see tagscope::File).
    bool LoadFromFile(tagscope::File& File);

    bool Valid() const { return FValid; }
    std::uint8_t ChannelModeID() const { return FChannelModeID; }
    std::string_view ChannelMode() const { return ChannelModeTable[FChannelModeID]; }
    std::int64_t FileSize() const { return FFileSize; }
    std::int32_t FrameCount() const { return FFrameCount; }
    std::uint16_t HeaderBitRate() const { return FHeaderBitRate; }
    std::uint8_t StreamVersion() const { return FStreamVersion; }
    std::uint8_t ProfileID() const { return FProfileID; }
    std::string_view Profile() const { return ProfileTable[FProfileID]; }
    std::uint16_t BitRate() const;
    double Duration() const;
    bool Corrupted() const;

    const TID3v1& ID3v1() const { return FID3v1; }
    const TID3v2& ID3v2() const { return FID3v2; }
    const TAPEtag& APEtag() const { return FAPEtag; }

private:
    bool FValid = false;
    std::uint8_t FChannelModeID = 0;
    std::int64_t FFileSize = 0;
    std::int32_t FFrameCount = 0;
    std::uint16_t FHeaderBitRate = 0;
    std::uint8_t FStreamVersion = 0;
    std::uint8_t FProfileID = 0;
    TID3v1 FID3v1;
    TID3v2 FID3v2;
    TAPEtag FAPEtag;
};
