#pragma once
// MPEG audio streams ("MP3"): MPEG-1, MPEG-2 and MPEG-2.5, Layers I, II and III, behind any
// ID3v2 tags (stacked ones too) and before any APE tag, Lyrics3v2 block and ID3v1 tag. Reads
// the frame headers it needs and the first frame's VBR header (Xing/Info, VBRI) and LAME tag;
// never the audio, but for the four header bytes of each frame when a VBR stream without a
// VBR header is walked (at most WalkBytesLimit bytes or WalkFramesLimit frames). Usable from
// C++17.
//
// A fact the stream does not store, or one the stream contradicts, is std::nullopt
// ("unknown"), never a made-up value; Warnings say why.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Export.h"

namespace tagscope {

class BinaryFile;
class File;

// Where the frame count comes from.
enum class MPEGFrameCount : std::uint8_t {
    Unknown,
    Header,   // the Xing/Info or VBRI header
    Counted,  // a walk of every frame header
    // A constant bit rate stream: the audio size over the frame size; or a walk past its
    // bounds: the frames walked and the rest at their mean length.
    Estimated,
};

// The Xing/Info or VBRI header of the first frame. Its frames count the frames after it.
struct MPEGVBRHeader {
    std::string Type;  // "xing", "info" or "vbri"
    std::int64_t Offset = 0;  // in the first frame
    std::optional<std::uint32_t> Frames;
    std::optional<std::uint32_t> Bytes;
    std::optional<std::uint32_t> Quality;
    bool TOC = false;
    // VBRI only.
    std::optional<std::uint16_t> Version;
    std::optional<std::uint16_t> Delay;
    std::optional<std::uint16_t> TOCEntries;
};

// The LAME tag behind a Xing/Info header, as LAME and FFmpeg write it.
struct MPEGLameTag {
    std::string Encoder;  // "LAME3.100", "Lavc59.37"; trailing blanks and NULs left out
    std::uint8_t Revision = 0;
    std::uint8_t Method = 0;  // 0 unknown, 1 CBR, 2 ABR, 3-6 VBR, 8 CBR 2-pass, 9 ABR 2-pass
    std::optional<std::uint32_t> Lowpass;  // Hz; unknown when stored as 0
    std::optional<double> Peak;            // fraction of full scale; unknown when stored as 0
    std::optional<double> RadioGain;       // dB; unknown when unset
    std::optional<double> AudiophileGain;  // dB; unknown when unset
    std::uint8_t Flags = 0;                // the encoding flags (high nibble) and ATH type
    std::uint8_t BitRate = 0;              // kbit/s: ABR target, CBR rate or VBR minimum; 255 and up
    std::uint32_t Delay = 0;               // encoder delay, samples
    std::uint32_t Padding = 0;             // samples added at the end
    std::uint8_t NoiseShaping = 0;
    std::uint8_t StereoMode = 0;
    bool Unwise = false;
    std::uint8_t SourceRate = 0;  // 0 up to 32 kHz, 1 44.1 kHz, 2 48 kHz, 3 above
    std::int8_t MP3Gain = 0;      // steps of 1.5 dB
    std::uint8_t Surround = 0;
    std::uint16_t Preset = 0;
    std::uint32_t MusicLength = 0;  // the tag frame and the audio, bytes
    std::uint16_t MusicCRC = 0;
    std::uint16_t TagCRC = 0;
    bool TagCRCOK = false;  // a wrong CRC makes the gains unknown, not the delay
};

class TAGSCOPE_API MPEGAudio {
public:
    // A walk of a VBR stream without a VBR header stops after this many bytes or frames; the
    // frame count is then estimated.
    static constexpr std::int64_t WalkBytesLimit = std::int64_t(64) * 1024 * 1024;
    static constexpr std::int64_t WalkFramesLimit = 200000;
    // Junk before the first frame is searched this far, as mpg123 and FFmpeg do.
    static constexpr std::int64_t SearchLimit = std::int64_t(64) * 1024;

    MPEGAudio() { Clear(); }
    MPEGAudio(const MPEGAudio&) = delete;
    MPEGAudio& operator=(const MPEGAudio&) = delete;

    void Clear();
    // False only when the file cannot be opened or read, with every result cleared. True
    // otherwise: Valid tells whether it holds an MPEG audio stream, Error why not.
    bool LoadFromFile(const std::string& FileName);
    // The same from a file already open, which stays open (see tagscope::File).
    bool LoadFromFile(File& File);

    bool Valid() const { return FValid; }
    const std::string& Error() const { return FError; }
    // What is doubtful about the stream and what was done about it, a sentence each.
    const std::vector<std::string>& Warnings() const { return FWarnings; }

    // 10 for MPEG-1, 20 for MPEG-2, 25 for MPEG-2.5; 0 without a stream.
    std::uint8_t Version() const { return FVersion; }
    // "1", "2", "2.5"; empty without a stream.
    std::string VersionName() const;
    std::uint8_t Layer() const { return FLayer; }  // 1 to 3; 0 without a stream
    std::uint32_t SampleRate() const { return FSampleRate; }
    std::uint32_t Channels() const { return FChannelMode == 3 ? 1 : FLayer ? 2 : 0; }
    std::uint8_t ChannelMode() const { return FChannelMode; }  // 0 stereo, 1 joint, 2 dual, 3 mono
    std::uint8_t ModeExtension() const { return FModeExtension; }
    bool Protected() const { return FProtected; }  // a CRC follows each header
    bool Copyright() const { return FCopyright; }
    bool Original() const { return FOriginal; }
    std::uint8_t Emphasis() const { return FEmphasis; }  // 0 none, 1 50/15 us, 2 reserved, 3 J.17
    // The first frame's bit rate in kbit/s; 0 for a free-format stream.
    std::uint32_t FirstBitRate() const { return FFirstBitRate; }
    bool FreeFormat() const { return FFreeFormat; }
    std::uint32_t SamplesPerFrame() const { return FSamplesPerFrame; }

    std::int64_t FileSize() const { return FFileSize; }
    // Where the first frame starts: behind the ID3v2 tags and any junk.
    std::int64_t FirstFrame() const { return FFirstFrame; }
    // Where the audio ends: before an APE tag, a Lyrics3v2 block and an ID3v1 tag.
    std::int64_t AudioEnd() const { return FAudioEnd; }
    // The bytes from the first frame to the audio's end, the VBR header frame included.
    std::int64_t AudioSize() const { return FAudioEnd - FFirstFrame; }
    // The ID3v2 tags before the stream.
    int ID3v2Tags() const { return FID3v2Tags; }

    // Audio frames, the VBR header frame not counted.
    std::optional<std::int64_t> Frames() const { return FFrames; }
    MPEGFrameCount FramesFrom() const { return FFramesFrom; }
    const std::optional<MPEGVBRHeader>& VBRHeader() const { return FVBRHeader; }
    const std::optional<MPEGLameTag>& LameTag() const { return FLameTag; }
    // The sample count of an iTunSMPB comment in the ID3v2 tag, as stored.
    std::optional<std::int64_t> ITunesSamples() const { return FITunesSamples; }

    // Samples per channel that a gapless decoder puts out.
    std::optional<std::int64_t> Samples() const { return FSamples; }
    // False when Samples comes from an estimated frame count.
    bool SamplesExact() const { return FSamplesExact; }
    std::optional<std::int64_t> EncoderDelay() const { return FEncoderDelay; }
    std::optional<std::int64_t> EncoderPadding() const { return FEncoderPadding; }
    std::optional<double> Duration() const;
    // Average bits per second of the audio frames (the VBR header frame left out).
    std::optional<std::int64_t> BitRate() const { return FBitRate; }
    // "cbr", "abr", "vbr"; empty when unknown.
    std::string BitRateMode() const { return FBitRateMode; }
    // The LAME tag's encoder string, if any.
    std::optional<std::string> Encoder() const;

private:
    bool Load(BinaryFile& File, tagscope::File& Source);
    // Held: the bytes from the first frame on that the search read already (Count of them).
    void ReadFirstFrame(BinaryFile& File, const std::uint8_t* Held, std::int64_t Count);
    void CountFrames(BinaryFile& File);
    void WorkOutSamples(BinaryFile& File, tagscope::File& Source);
    void Warn(std::string Text);

    bool FValid = false;
    std::string FError;
    std::vector<std::string> FWarnings;
    std::uint8_t FVersion = 0;
    std::uint8_t FLayer = 0;
    std::uint32_t FSampleRate = 0;
    std::uint8_t FChannelMode = 0;
    std::uint8_t FModeExtension = 0;
    bool FProtected = false;
    bool FCopyright = false;
    bool FOriginal = false;
    std::uint8_t FEmphasis = 0;
    std::uint32_t FFirstBitRate = 0;
    bool FFreeFormat = false;
    std::uint32_t FFreeLength = 0;  // a free-format frame without its padding slot
    std::uint32_t FSamplesPerFrame = 0;
    std::uint32_t FHeader = 0;  // the first frame's header
    std::uint32_t FFirstLength = 0;
    std::int64_t FFileSize = 0;
    std::int64_t FFirstFrame = 0;
    std::int64_t FAudioEnd = 0;
    int FID3v2Tags = 0;
    std::optional<std::int64_t> FFrames;
    MPEGFrameCount FFramesFrom = MPEGFrameCount::Unknown;
    std::int64_t FFrameBytes = 0;  // bytes of the frames counted, when walked
    std::optional<MPEGVBRHeader> FVBRHeader;
    std::optional<MPEGLameTag> FLameTag;
    std::optional<std::int64_t> FITunesSamples;
    std::optional<std::int64_t> FSamples;
    bool FSamplesExact = false;
    std::optional<std::int64_t> FEncoderDelay;
    std::optional<std::int64_t> FEncoderPadding;
    std::optional<std::int64_t> FBitRate;
    std::string FBitRateMode;
};

}  // namespace tagscope
