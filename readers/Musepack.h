#pragma once
// Musepack streams of every version: SV8 (the "MPCK" packet stream that every encoder since
// 2009 writes), SV7 ("MP+" with its full header) and SV4-6 (no signature), behind any ID3v2
// tag and before any APE tag, Lyrics3v2 block and ID3v1 tag. Reads the packets before the first
// audio packet, the key and size of the seek table, the stream-end packet and the tag areas;
// never the audio.
//
// A fact a stream does not store is std::nullopt ("unknown"), never a made-up value.
#include <cstdint>
#include <optional>
#include <string>

#include "Export.h"

namespace tagscope {

class BinaryFile;
class File;
struct MusepackPacket;  // an SV8 packet's key, size and payload, as the packet walk reads them

// Gains are what a player applies, in dB; peaks are fractions of full scale (1.0 = 32768 in
// 16-bit units). A value the stream stores as 0 ("not computed") is unknown.
struct MusepackReplayGain {
    std::optional<double> TitleGain;
    std::optional<double> TitlePeak;
    std::optional<double> AlbumGain;
    std::optional<double> AlbumPeak;
};

class TAGSCOPE_API Musepack {
public:
    Musepack() { Clear(); }
    Musepack(const Musepack&) = delete;
    Musepack& operator=(const Musepack&) = delete;

    void Clear();
    // False only when the file cannot be opened or read, with every result cleared. True
    // otherwise: Valid tells whether it holds a stream whose facts are sound, Error why not.
    bool LoadFromFile(const std::string& FileName);
    // The same from a file already open, which stays open (see tagscope::File).
    bool LoadFromFile(File& File);

    bool Valid() const { return FValid; }
    // After a load that returned true: empty when Valid, otherwise the reason, in a few
    // plain words.
    const std::string& Error() const { return FError; }
    // 4 to 8; 0 when no Musepack stream was recognised.
    std::uint8_t StreamVersion() const { return FStreamVersion; }

    std::optional<std::uint32_t> SampleRate() const { return FSampleRate; }
    std::optional<std::uint32_t> Channels() const { return FChannels; }
    // Samples per channel that a decoder puts out: the beginning silence is not counted.
    std::optional<std::int64_t> Samples() const { return FSamples; }
    std::optional<std::int64_t> BeginningSilence() const { return FBeginningSilence; }
    // Samples / SampleRate, in seconds.
    std::optional<double> Duration() const;
    // Average bits per second of the audio packets or frames alone (no tags, headers, seek
    // table or stream end); unknown when the duration is 0 or unknown.
    std::optional<std::int64_t> BitRate() const;
    // The profile value of the encoder: SV8 in eighths (10.0 = "Standard"), SV7 whole
    // numbers; the encoder's --quality is this less 5.
    std::optional<double> ProfileValue() const { return FProfileValue; }
    // The profile's name as the Musepack decoder prints it ("Standard", "quality 9").
    std::optional<std::string> Profile() const;
    // The encoder's --quality scale (5.0 for --standard); unknown below profile 5.
    std::optional<double> Quality() const;
    // Version numbers: "1.30.1" (SV8), "1.15" (SV7).
    std::optional<std::string> Encoder() const;
    // The encoder as the decoder names it: "--Stable-- 1.30.1", "--Alpha-- 1.15".
    std::optional<std::string> EncoderName() const;
    std::optional<bool> PNS() const { return FPNS; }
    std::optional<bool> MidSide() const { return FMidSide; }
    std::optional<bool> IntensityStereo() const { return FIntensityStereo; }
    std::optional<std::uint32_t> MaxBands() const { return FMaxBands; }
    std::optional<std::uint32_t> FramesPerPacket() const { return FFramesPerPacket; }
    // SV7: the true-gapless flag; SV8 is always gapless; unknown for SV4-6.
    std::optional<bool> Gapless() const { return FGapless; }
    // SV7 gapless streams: samples used in the last frame (1..1152).
    std::optional<std::uint32_t> LastFrameLength() const { return FLastFrameLength; }
    // SV7 and SV4-6: frames of 1152 samples in the stream, as the header stores them.
    std::optional<std::int64_t> FrameCount() const { return FFrameCount; }
    // SV4-6: a non-zero header bit rate (kbit/s) marks a constant-rate stream.
    std::optional<std::uint32_t> HeaderBitRate() const { return FHeaderBitRate; }
    // SV8: a seek table packet lies where the seek table offset packet points.
    std::optional<bool> SeekTable() const { return FSeekTable; }
    // SV8: the stream header's CRC matched its contents.
    std::optional<bool> CRCOK() const { return FCRCOK; }
    // Unknown when the stream stores no ReplayGain (SV8: no RG packet, a version other than
    // 1, or every value 0).
    const std::optional<MusepackReplayGain>& ReplayGain() const { return FReplayGain; }

    std::int64_t FileSize() const { return FFileSize; }
    // Where the stream starts: after an ID3v2 tag, footer included.
    std::int64_t StreamStart() const { return FStreamStart; }
    // Where the stream ends: before an APE tag, a Lyrics3v2 block and an ID3v1 tag.
    std::int64_t StreamEnd() const { return FStreamEnd; }
    // Bytes of the stream that hold audio: what BitRate is worked from.
    std::int64_t AudioBytes() const { return FAudioBytes; }

private:
    bool Load(BinaryFile& File);
    bool LoadSV8(BinaryFile& File);
    // SV8: one reader a kind of packet before the audio.
    void ReadStreamHeader(BinaryFile& File, const MusepackPacket& Packet);
    void ReadReplayGain(BinaryFile& File, const MusepackPacket& Packet);
    void ReadEncoderInfo(BinaryFile& File, const MusepackPacket& Packet);
    void LoadSV7(const std::uint8_t* Header, std::int64_t Count);
    void LoadSV4to6(const std::uint8_t* Header, std::int64_t Count);
    void Fail(std::string Reason);

    bool FValid = false;
    std::string FError;
    std::uint8_t FStreamVersion = 0;
    std::optional<std::uint32_t> FSampleRate;
    std::optional<std::uint32_t> FChannels;
    std::optional<std::int64_t> FSamples;
    std::optional<std::int64_t> FBeginningSilence;
    std::optional<double> FProfileValue;
    std::optional<std::uint32_t> FEncoderVersion;  // SV7: version x 100; SV8: M << 16 | m << 8 | b
    std::optional<bool> FPNS;
    std::optional<bool> FMidSide;
    std::optional<bool> FIntensityStereo;
    std::optional<std::uint32_t> FMaxBands;
    std::optional<std::uint32_t> FFramesPerPacket;
    std::optional<bool> FGapless;
    std::optional<std::uint32_t> FLastFrameLength;
    std::optional<std::int64_t> FFrameCount;
    std::optional<std::uint32_t> FHeaderBitRate;
    std::optional<bool> FSeekTable;
    std::optional<bool> FCRCOK;
    std::optional<MusepackReplayGain> FReplayGain;
    std::int64_t FFileSize = 0;
    std::int64_t FStreamStart = 0;
    std::int64_t FStreamEnd = 0;
    std::int64_t FAudioBytes = 0;
};

}  // namespace tagscope
