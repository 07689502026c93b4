#include "readers/CDAtrack.h"

#include "files/File.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "readers/Bytes.h"
#include "readers/ReaderTable.h"
#include "readers/Wording.h"
#include "readers/Guarded.h"

#include <array>
#include <cstring>
#include <span>

using tagscope::AnsiToWide;
using tagscope::IntToHex;
using tagscope::IntToStr;

namespace {

using tagscope::DiscDatabaseName;
constexpr std::int64_t HeaderSize = 44;

// The .cda header, little-endian:
//   0  "RIFF"          4  RIFF chunk size     8  "CDDAfmt "      16  fmt chunk size
//  20  format data    22  track number (u16) 24  disc serial    28  track start (frames, s32)
//  32  track length (frames, s32)            36  format data, to byte 44
struct TrackData {
    std::array<std::uint8_t, HeaderSize> Header{};
    std::string TrackTitle;
    std::string DiscArtist;
    std::string DiscTitle;
};

using tagscope::LE16;
using tagscope::LE32;

std::uint16_t TrackNumber(const TrackData& Data) { return LE16(Data.Header, 22); }
std::uint32_t DiscSerial(const TrackData& Data) { return LE32(Data.Header, 24); }
std::int32_t TrackStart(const TrackData& Data) { return std::int32_t(LE32(Data.Header, 28)); }
std::int32_t TrackLength(const TrackData& Data) { return std::int32_t(LE32(Data.Header, 32)); }

bool ReadTrackData(tagscope::File& File, TrackData& Data) {
    bool result = false;
    try {
        // A shorter file leaves the rest of the header zero.
        File.Read(0, Data.Header.data(), HeaderSize);
        result = true;

        // The CD player numbers its track titles from 0: track 1's title is under key "0".
        // The three keys are found in one pass over the database.
        const std::string section = IntToHex(DiscSerial(Data), 2);
        const std::uint16_t track = TrackNumber(Data);
        const std::string keys[] = {track > 0 ? IntToStr(track - 1) : std::string(), "artist",
                                    "title"};
        const std::span<const std::string> wanted =
            track > 0 ? std::span(keys) : std::span(keys).subspan(1);
        const std::vector<std::string> values =
            tagscope::GetProfileStrings(DiscDatabaseName, section, wanted, "");
        if (track > 0) Data.TrackTitle = values[0];
        Data.DiscArtist = values[wanted.size() - 2];
        Data.DiscTitle = values[wanted.size() - 1];
    } catch (const std::exception&) {}
    return result;
}

bool TrackDataIsValid(const TrackData& Data) {
    return std::memcmp(Data.Header.data(), "RIFF", 4) == 0 &&
           std::memcmp(Data.Header.data() + 8, "CDDAfmt ", 8) == 0;
}

}  // namespace

void TCDAtrack::Clear() {
    FValid = false;
    FTitle.clear();
    FArtist.clear();
    FAlbum.clear();
    FDuration = 0.0;
    FTrack = 0;
    FPosition = 0.0;
}

bool TCDAtrack::LoadFromFile(const std::string& FileName) {
    return tagscope::LoadByPath(*this, FileName);
}

bool TCDAtrack::LoadFromFile(tagscope::File& File) {
    Clear();
    TrackData data;
    const bool result = ReadTrackData(File, data);
    if (result && TrackDataIsValid(data)) {
        FValid = true;
        FTitle = AnsiToWide(data.TrackTitle);
        FArtist = AnsiToWide(data.DiscArtist);
        FAlbum = AnsiToWide(data.DiscTitle);
        FDuration = double(TrackLength(data)) / 75.0;
        FTrack = TrackNumber(data);
        FPosition = double(TrackStart(data)) / 75.0;
    }
    return result;
}

// A RIFF file of form "CDDA" (the reader itself also wants its "fmt " chunk right after).
template <>
bool tagscope::SignatureMatches<tagscope::ReaderKey::cdatrack>(std::span<const std::uint8_t> Head) {
    return Head.size() >= 12 && std::memcmp(Head.data(), "RIFF", 4) == 0 &&
           std::memcmp(Head.data() + 8, "CDDA", 4) == 0;
}
