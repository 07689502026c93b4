#pragma once
// FLAC streams ("fLaC", also behind an ID3v2 tag with or without its footer) as RFC 9639 lays
// them out: STREAMINFO and every metadata block by its type and length, the Vorbis comment
// through VorbisCommentText, then the audio frames up to any APE tag, Lyrics3v2 block and
// ID3v1 tag at the end. Blocks are walked by their lengths; pictures, padding and the audio
// are sought over. A stream that does not state its length (total samples 0) is measured by
// its last frame, found in one bounded read before the end of the audio.
//
// A fact a stream does not store, or stores in a way that cannot be right, is std::nullopt.
// Usable from C++17.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Export.h"

#include "StandardText.h"
#include "VorbisCommentText.h"

namespace tagscope {

class BinaryFile;
class File;

// A PICTURE block's head: the standard picture members (Offset the data's place in the file)
// and the image's own numbers.
struct FLACPicture {
    TagPicture Picture;
    std::uint32_t StoredType = 0;  // as stored; Picture.Type is unknown beyond 255
    std::optional<std::uint32_t> Width;
    std::optional<std::uint32_t> Height;
    std::optional<std::uint32_t> Depth;   // bits per pixel
    std::optional<std::uint32_t> Colors;  // of an indexed image, else 0
};

struct FLACCueTrack {
    std::uint64_t Offset = 0;  // in samples
    std::uint8_t Number = 0;   // 170 (CD) or 255: the lead-out
    std::string ISRC;
    bool Audio = true;
    bool PreEmphasis = false;
    std::uint8_t IndexPoints = 0;
};

struct FLACCueSheet {
    std::string CatalogNumber;
    std::uint64_t LeadIn = 0;
    bool CD = false;
    std::uint8_t StoredTracks = 0;  // the lead-out included
    std::vector<FLACCueTrack> Tracks;
};

// One metadata block, in file order.
struct FLACBlock {
    std::uint8_t Type = 0;     // 0 STREAMINFO ... 6 PICTURE; 7-126 reserved, 127 forbidden
    bool Last = false;         // the last-block flag
    std::int64_t Offset = 0;   // of its 4-byte header
    std::uint32_t Length = 0;  // of its body, as stored
    std::optional<std::uint32_t> ApplicationID;  // APPLICATION
    std::optional<std::uint32_t> SeekPoints;     // SEEKTABLE: length / 18
    std::optional<FLACCueSheet> CueSheet;        // CUESHEET
    std::optional<FLACPicture> Picture;          // PICTURE
};

// The name of a block type ("STREAMINFO", "PICTURE", "reserved", "forbidden").
TAGSCOPE_API const char* FLACBlockTypeName(std::uint8_t Type);

class TAGSCOPE_API FLAC {
public:
    FLAC() { Clear(); }
    FLAC(const FLAC&) = delete;
    FLAC& operator=(const FLAC&) = delete;

    void Clear();
    // False only when the file cannot be opened or read, with every result cleared. True
    // otherwise: Valid tells whether it holds a stream whose STREAMINFO stands, Error why not.
    bool LoadFromFile(const std::string& FileName);
    // The same from a file already open, which stays open (see tagscope::File).
    bool LoadFromFile(File& File);

    bool Valid() const { return FValid; }
    const std::string& Error() const { return FError; }
    // What was odd and how it was read anyway, a plain sentence each.
    const std::vector<std::string>& Warnings() const { return FWarnings; }

    std::optional<std::uint32_t> SampleRate() const { return FSampleRate; }
    std::optional<std::uint32_t> Channels() const { return FChannels; }
    std::optional<std::uint32_t> BitsPerSample() const { return FBitsPerSample; }
    // As STREAMINFO stores it; 0 means unknown.
    std::optional<std::uint64_t> TotalSamples() const { return FTotalSamples; }
    // Samples per channel: TotalSamples, else what the last frame ends at.
    std::optional<std::int64_t> Samples() const { return FSamples; }
    // Samples were found from the last frame's header (total samples 0).
    bool SamplesFromLastFrame() const { return FSamplesFromLastFrame; }
    std::optional<std::uint32_t> MinBlockSize() const { return FMinBlockSize; }
    std::optional<std::uint32_t> MaxBlockSize() const { return FMaxBlockSize; }
    // 0 in the stream (unknown) is std::nullopt.
    std::optional<std::uint32_t> MinFrameSize() const { return FMinFrameSize; }
    std::optional<std::uint32_t> MaxFrameSize() const { return FMaxFrameSize; }
    // 32 hexadecimal digits; unknown when stored as zeros.
    std::optional<std::string> MD5() const { return FMD5; }
    std::optional<double> Duration() const;
    // Bits a second of the audio frames alone (no metadata, no tags).
    std::optional<std::int64_t> BitRate() const;

    // Every metadata block, at most TagEntryLimit; BlocksCut tells that the walk stopped there.
    const std::vector<FLACBlock>& Blocks() const { return FBlocks; }
    bool BlocksCut() const { return FBlocksCut; }
    // The VORBIS_COMMENT block's comment (Exists false without one).
    const VorbisCommentText& Comment() const { return FComment; }

    std::int64_t FileSize() const { return FFileSize; }
    // "fLaC": after an ID3v2 tag, its footer included.
    std::int64_t StreamStart() const { return FStreamStart; }
    // The first frame: behind the last metadata block; -1 when the walk did not reach it.
    std::int64_t AudioStart() const { return FAudioStart; }
    // Before an APE tag, a Lyrics3v2 block and an ID3v1 tag.
    std::int64_t AudioEnd() const { return FAudioEnd; }
    std::int64_t AudioBytes() const;

private:
    bool Load(BinaryFile& File);
    void WalkBlocks(BinaryFile& File);
    void ReadStreamInfo(BinaryFile& File, std::int64_t At, std::uint32_t Length);
    FLACPicture ReadPicture(BinaryFile& File, std::int64_t At, std::uint32_t Length);
    FLACCueSheet ReadCueSheet(BinaryFile& File, std::int64_t At, std::uint32_t Length);
    void FindLastFrame(BinaryFile& File);
    void Fail(std::string Reason);
    void Warn(std::string Warning);

    bool FValid = false;
    std::string FError;
    std::vector<std::string> FWarnings;
    std::optional<std::uint32_t> FSampleRate;
    std::optional<std::uint32_t> FChannels;
    std::optional<std::uint32_t> FBitsPerSample;
    std::optional<std::uint64_t> FTotalSamples;
    std::optional<std::int64_t> FSamples;
    bool FSamplesFromLastFrame = false;
    std::optional<std::uint32_t> FMinBlockSize;
    std::optional<std::uint32_t> FMaxBlockSize;
    std::optional<std::uint32_t> FMinFrameSize;
    std::optional<std::uint32_t> FMaxFrameSize;
    std::optional<std::string> FMD5;
    std::vector<FLACBlock> FBlocks;
    bool FBlocksCut = false;
    VorbisCommentText FComment;
    std::int64_t FFileSize = 0;
    std::int64_t FStreamStart = 0;
    std::int64_t FAudioStart = -1;
    std::int64_t FAudioEnd = 0;
};

// The bytes of the Index-th picture of a FLAC file (from 0, in file order: PICTURE blocks
// and the Vorbis comment's METADATA_BLOCK_PICTURE and COVERART fields where they stand), at
// most the size its head states and never past its block: false, Out empty, when the file
// holds no such picture or its bytes cannot be read.
TAGSCOPE_API bool FLACPictureBytes(File& File, std::size_t Index, std::vector<std::uint8_t>& Out);

}  // namespace tagscope
