#pragma once
// TTA (True Audio, "TTA1") streams: a 22-byte header behind any ID3v2 tag, a seek table and
// the frames, then any APE tag and ID3v1 tag. Reads the header alone; never the audio.
//
// A fact the header contradicts is std::nullopt ("unknown"); Warnings says why.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Export.h"

namespace tagscope {

class BinaryFile;
class File;

class TAGSCOPE_API TrueAudio {
public:
    TrueAudio() { Clear(); }
    TrueAudio(const TrueAudio&) = delete;
    TrueAudio& operator=(const TrueAudio&) = delete;

    void Clear();
    // False only when the file cannot be opened or read, with every result cleared. True
    // otherwise: Valid tells whether it holds a TTA header, Error why not.
    bool LoadFromFile(const std::string& FileName);
    // The same from a file already open, which stays open (see tagscope::File).
    bool LoadFromFile(File& File);

    bool Valid() const { return FValid; }
    const std::string& Error() const { return FError; }
    const std::vector<std::string>& Warnings() const { return FWarnings; }

    // 1: integer PCM, the one format encoders write.
    std::uint16_t Format() const { return FFormat; }
    std::optional<std::uint32_t> Channels() const { return FChannels; }
    std::optional<std::uint32_t> BitsPerSample() const { return FBitsPerSample; }
    std::optional<std::uint32_t> SampleRate() const { return FSampleRate; }
    // The header's data length: samples per channel.
    std::optional<std::int64_t> Samples() const { return FSamples; }
    std::uint32_t DataLength() const { return FDataLength; }
    // Samples per channel a frame holds (256 x rate / 245) and the frames the seek table
    // lists; unknown without a sound rate and length.
    std::optional<std::int64_t> FrameLength() const;
    std::optional<std::int64_t> Frames() const;
    // The header's CRC-32 matched bytes 0 to 17.
    bool CRCOK() const { return FCRCOK; }
    std::uint32_t StoredCRC() const { return FStoredCRC; }
    std::optional<double> Duration() const;
    // Bits a second of the stream alone (header, seek table and frames; no tags).
    std::optional<std::int64_t> BitRate() const;

    std::int64_t FileSize() const { return FFileSize; }
    // Where "TTA1" stands: behind an ID3v2 tag, footer included.
    std::int64_t StreamStart() const { return FStreamStart; }
    // Where the stream ends: before an APE tag and an ID3v1 tag.
    std::int64_t StreamEnd() const { return FStreamEnd; }

private:
    bool Load(BinaryFile& File);
    void Warn(std::string Sentence) { FWarnings.push_back(std::move(Sentence)); }

    bool FValid = false;
    std::string FError;
    std::vector<std::string> FWarnings;
    std::uint16_t FFormat = 0;
    std::optional<std::uint32_t> FChannels;
    std::optional<std::uint32_t> FBitsPerSample;
    std::optional<std::uint32_t> FSampleRate;
    std::optional<std::int64_t> FSamples;
    std::uint32_t FDataLength = 0;
    bool FCRCOK = false;
    std::uint32_t FStoredCRC = 0;
    std::int64_t FFileSize = 0;
    std::int64_t FStreamStart = 0;
    std::int64_t FStreamEnd = 0;
};

}  // namespace tagscope
