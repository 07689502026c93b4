#pragma once
// Ogg files (RFC 3533) holding Vorbis, Opus or FLAC: every logical stream that begins the file
// named by its first packet, the first audio stream's identification header and its Vorbis
// comment (read through VorbisCommentText), and its length from the last granule position.
// Pages are walked by their headers; the CRC is checked on every page whose body is read
// whole; pages that lie inside a long comment packet (a picture) are walked by their headers
// only. The last page is found by bounded reads backwards from the end of the file; where it
// belongs to a later link of a chained file, the first link's end by bisection over the pages.
//
// A fact a stream does not store, or stores in a way that cannot be right, is std::nullopt.
// Usable from C++17.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Export.h"

#include "VorbisCommentText.h"

namespace tagscope {

class BinaryFile;
class File;
struct OggPictures;

// A logical stream found by its first (BOS) page.
struct OggStream {
    std::uint32_t Serial = 0;
    std::int64_t Offset = 0;  // of its BOS page
    // "vorbis", "opus", "flac", "speex", "theora", "skeleton", or "unknown"
    std::string Codec;
};

class TAGSCOPE_API Ogg {
public:
    Ogg() { Clear(); }
    Ogg(const Ogg&) = delete;
    Ogg& operator=(const Ogg&) = delete;

    void Clear();
    // False only when the file cannot be opened or read, with every result cleared. True
    // otherwise: Valid tells whether it holds an audio stream whose header stands, Error why not.
    bool LoadFromFile(const std::string& FileName);
    // The same from a file already open, which stays open (see tagscope::File).
    bool LoadFromFile(File& File);

    bool Valid() const { return FValid; }
    const std::string& Error() const { return FError; }
    // What was odd and how it was read anyway, a plain sentence each.
    const std::vector<std::string>& Warnings() const { return FWarnings; }

    // The streams whose BOS pages begin the file (a multiplexed group), in file order.
    const std::vector<OggStream>& Streams() const { return FStreams; }
    // The stream described: the first Vorbis, Opus or FLAC one; its codec, empty for none.
    const std::string& Format() const { return FFormat; }
    std::uint32_t Serial() const { return FSerial; }
    // More than one logical stream: several at the start, or another one at the end (chained).
    bool MoreStreams() const { return FMoreStreams; }
    // The stream the file's last page belongs to (the last page with a matching CRC that the end
    // search finds): its serial, null where none is found; its codec where its first page is
    // known (one that begins the file, or the BOS page right after the first link's end), else
    // empty.
    std::optional<std::uint32_t> EndSerial() const { return FEndSerial; }
    const std::string& EndCodec() const { return FEndCodec; }

    // The rate the stream decodes at (48000 for Opus).
    std::optional<std::uint32_t> SampleRate() const { return FSampleRate; }
    std::optional<std::uint32_t> Channels() const { return FChannels; }
    // FLAC only.
    std::optional<std::uint32_t> BitsPerSample() const { return FBitsPerSample; }
    // The granule position of the stream's last page, and where that page stands.
    std::optional<std::int64_t> LastGranule() const { return FLastGranule; }
    std::int64_t LastPageOffset() const { return FLastPageOffset; }
    // Samples per channel as a decoder puts them out: Vorbis the last granule, Opus the last
    // granule less the pre-skip, FLAC STREAMINFO's total, else the last granule.
    std::optional<std::int64_t> Samples() const { return FSamples; }
    std::optional<double> Duration() const;
    // Bits a second of the pages after the header packets.
    std::optional<std::int64_t> BitRate() const;

    // Vorbis identification header.
    std::optional<std::uint32_t> VorbisVersion() const { return FVorbisVersion; }
    // As stored (signed; 0 or less: unset), null where the stream is no Vorbis.
    std::optional<std::int32_t> BitRateMaximum() const { return FBitRateMaximum; }
    std::optional<std::int32_t> BitRateNominal() const { return FBitRateNominal; }
    std::optional<std::int32_t> BitRateMinimum() const { return FBitRateMinimum; }
    std::optional<std::uint32_t> BlockSize0() const { return FBlockSize0; }
    std::optional<std::uint32_t> BlockSize1() const { return FBlockSize1; }
    // The samples a stream lacks at its head: its first audio page's granule less the samples
    // its packets produce (0: it starts at 0; more: it was cut out of a longer one, with a
    // warning). Vorbis only; null where the setup header's modes or that page cannot be read.
    std::optional<std::int64_t> StartSamples() const { return FStartSamples; }

    // OpusHead.
    std::optional<std::uint32_t> OpusVersion() const { return FOpusVersion; }
    std::optional<std::uint32_t> PreSkip() const { return FPreSkip; }
    // The rate of the encoder's input, for information only.
    std::optional<std::uint32_t> InputSampleRate() const { return FInputSampleRate; }
    // Q7.8 dB as stored.
    std::optional<std::int32_t> OutputGain() const { return FOutputGain; }
    std::optional<std::uint32_t> MappingFamily() const { return FMappingFamily; }
    std::optional<std::uint32_t> StreamCount() const { return FStreamCount; }
    std::optional<std::uint32_t> CoupledCount() const { return FCoupledCount; }

    // FLAC-in-Ogg: the mapping's version, the header packets it announces, STREAMINFO's total
    // (0 unknown).
    std::optional<std::uint32_t> FLACMappingVersion() const { return FFLACMappingVersion; }
    std::optional<std::uint32_t> HeaderPackets() const { return FHeaderPackets; }
    std::optional<std::uint64_t> TotalSamples() const { return FTotalSamples; }

    // The stream's comment (Exists false without one); Container "ogg".
    const VorbisCommentText& Comment() const { return FComment; }
    // Pages walked to the end of the header packets, and where the audio's first page starts.
    std::uint32_t HeaderPages() const { return FHeaderPages; }
    std::int64_t AudioStart() const { return FAudioStart; }
    std::int64_t FileSize() const { return FFileSize; }

private:
    friend struct OggPictures;
    struct Page;
    bool Load(BinaryFile& File);
    void ReadHeaders(BinaryFile& File, std::int64_t At);
    void ReadIdentification(const std::vector<std::uint8_t>& P);
    enum class Back { Found, OtherLink, None };
    bool ReadWhole(BinaryFile& File, std::int64_t At, std::int64_t Least, Page& Found,
                   const std::uint8_t*& Body);
    bool InGroup(std::uint32_t Serial) const;
    Back SearchBack(BinaryFile& File, std::int64_t End, int Windows, bool StopAtOther, Page& Found,
                    std::int64_t& Searched, int& Reads, bool Grow = false);
    bool Probe(BinaryFile& File, std::int64_t From, std::int64_t To, Page& Found, bool& Damaged);
    std::int64_t FindLinkEnd(BinaryFile& File, std::int64_t Other, int& Reads);
    void TakeLastPage(const Page& Last);
    void NameEndCodec(BinaryFile& File, std::int64_t At);
    void CheckVorbisStart(BinaryFile& File);
    void FindLastGranule(BinaryFile& File);
    void Fail(std::string Reason);
    void Warn(std::string Warning);
    // A buffer of at least Size bytes to read into, kept for the next read; never zeroed.
    std::uint8_t* Room(std::size_t Size);

    bool FValid = false;
    std::string FError;
    std::vector<std::string> FWarnings;
    std::vector<OggStream> FStreams;
    std::string FFormat;
    std::uint32_t FSerial = 0;
    bool FMoreStreams = false;
    std::optional<std::uint32_t> FEndSerial;
    std::string FEndCodec;
    std::optional<std::uint32_t> FSampleRate;
    std::optional<std::uint32_t> FChannels;
    std::optional<std::uint32_t> FBitsPerSample;
    std::optional<std::int64_t> FLastGranule;
    std::int64_t FLastPageOffset = -1;
    std::optional<std::int64_t> FSamples;
    std::optional<std::uint32_t> FVorbisVersion;
    std::optional<std::int32_t> FBitRateMaximum;
    std::optional<std::int32_t> FBitRateNominal;
    std::optional<std::int32_t> FBitRateMinimum;
    std::optional<std::uint32_t> FBlockSize0;
    std::optional<std::uint32_t> FBlockSize1;
    std::vector<bool> FModes;  // each Vorbis mode's block flag
    std::optional<std::int64_t> FStartSamples;
    std::optional<std::uint32_t> FOpusVersion;
    std::optional<std::uint32_t> FPreSkip;
    std::optional<std::uint32_t> FInputSampleRate;
    std::optional<std::int32_t> FOutputGain;
    std::optional<std::uint32_t> FMappingFamily;
    std::optional<std::uint32_t> FStreamCount;
    std::optional<std::uint32_t> FCoupledCount;
    std::optional<std::uint32_t> FFLACMappingVersion;
    std::optional<std::uint32_t> FHeaderPackets;
    std::optional<std::uint64_t> FTotalSamples;
    VorbisCommentText FComment;
    // Where the comment's bytes lie, a run a page, in order: a picture is read over them.
    std::vector<VorbisCommentText::Piece> FCommentPieces;
    std::uint32_t FHeaderPages = 0;
    std::int64_t FAudioStart = -1;
    std::int64_t FAudioEnd = 0;  // where the stream's bytes end: the file's, or the first link's
    std::int64_t FFileSize = 0;
    File* FOpen = nullptr;  // the file being loaded, for its windows
    std::unique_ptr<std::uint8_t[]> FRoom;
    std::size_t FRoomSize = 0;
};

}  // namespace tagscope
