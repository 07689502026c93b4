#include "readers/Ogg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include "files/BinaryFile.h"
#include "files/File.h"
#include "readers/Bytes.h"
#include "readers/Guarded.h"
#include "readers/ReaderTable.h"
#include "readers/ogg/PageCRC.h"
#include "readers/ogg/VorbisSetup.h"

namespace tagscope {

namespace {

constexpr std::int64_t PageHeadSize = 27;
// 27 bytes, 255 lacing values of 255 bytes each.
constexpr std::int64_t PageLimit = 27 + 255 + 255 * 255;
// A file starting with more BOS pages than this is no audio file of any player.
constexpr std::size_t StreamLimit = 64;
// A page's body where its 255 lacing values are all 255: as opusenc writes a picture's pages.
constexpr std::int64_t FullBody = std::int64_t{255} * 255;
// The comment packet is read as far as this (a picture of 12 MiB fits); its pages beyond are
// walked by their headers to find the packet's end, and the bytes are not read.
constexpr std::int64_t CommentPacketLimit = std::int64_t(16) * 1024 * 1024;
// The comment packet's first page, and each further one whose body ends within the packet's
// first 64 KiB, are read whole and their CRCs checked; beyond lies a picture, which is never
// read. A page is judged before it is read: a greatest page (65,025 bytes of body, as opusenc
// writes a picture) after the first would be read only to be checked.
constexpr std::int64_t CommentCheckedBytes = std::int64_t(64) * 1024;
// The header packets are looked for on at most this many pages: a 16 MiB comment on pages of
// 4 KiB (as taggers write them) takes about 4100.
constexpr std::uint32_t HeaderPageLimit = 8192;
// A Vorbis setup header is read as far as this (libvorbis writes 3 to 8 KiB): its modes tell
// the block sizes that count the first audio page's samples.
constexpr std::int64_t SetupLimit = std::int64_t(1) << 20;
// The first audio page of the stream is looked for among this many pages after the headers
// (pages of the other streams of a group stand between).
constexpr int FirstAudioPageLimit = 64;
// The end search reads windows of two pages' greatest size backwards from the end, so that
// the first window holds a whole last page even behind a page's worth of trailing bytes (an
// ID3v1 or APE tag); at most 8 windows (1 MiB, as far as opusfile steps back) when the pages
// at the end belong to another stream.
constexpr std::int64_t EndWindow = 2 * PageLimit;
static_assert(EndWindow > PageLimit, "windows step back by EndWindow - PageLimit");
constexpr int EndWindows = 8;
// Before them, windows that grow up to one page of the greatest size and a little more for a
// trailing tag: the last page of nearly every file lies in the first (Opus at 96 kbit/s puts
// 12 KB on a page), of any file without a trailing tag in the second.
constexpr std::array<std::int64_t, 2> FirstEndWindows = {16384, PageLimit + 4096};
// A chained file's first link is found within this many reads: the bisection's probes and the
// windows read back from the boundary it finds, together.
constexpr int LinkReads = 32;
// "OggS" marks whose CRC fails in one probe before the probe gives up: within a stream they
// stand only at pages.
constexpr int ProbeCandidates = 16;

// The last byte C among the first N at B, nullptr where there is none.
const void* LastOf(const std::uint8_t* B, int C, std::size_t N) {
#if defined(__GLIBC__)
    return memrchr(B, C, N);
#else
    for (std::size_t i = N; i-- > 0;)
        if (B[i] == C) return B + i;
    return nullptr;
#endif
}

std::string Offset(std::int64_t At) { return "at offset " + std::to_string(At); }

std::int64_t LE64(std::span<const std::uint8_t> B, std::size_t At) {
    return std::int64_t(std::uint64_t(LE32(B, At + 4)) << 32 | LE32(B, At));
}

bool Starts(std::span<const std::uint8_t> B, std::string_view S) {
    return B.size() >= S.size() &&
           std::equal(S.begin(), S.end(), B.begin(),
                      [](char A, std::uint8_t C) { return std::uint8_t(A) == C; });
}

std::string CodecOf(std::span<const std::uint8_t> P) {
    using namespace std::string_view_literals;
    if (Starts(P, "\x01vorbis"sv)) return "vorbis";
    if (Starts(P, "OpusHead"sv)) return "opus";
    if (Starts(P, "\x7F"
                  "FLAC"sv))
        return "flac";
    if (Starts(P, "Speex   "sv)) return "speex";
    if (Starts(P, "\x80theora"sv)) return "theora";
    if (Starts(P, "fishead\0"sv)) return "skeleton";
    return "unknown";
}

// The comment packet's first bytes, Head of them its codec's ("OpusTags", ...): how far the
// packet surely runs, from the lengths they give (a FLAC block's own, else the comment's
// vendor string and fields up to the first that runs past them, as a picture does); 0 where
// they give none beyond themselves.
std::int64_t KnownCommentEnd(std::span<const std::uint8_t> B, std::int64_t Head, bool FLAC) {
    if (FLAC) return B.size() >= 4 ? 4 + std::int64_t(BE24(B, 1)) : 0;
    auto at = std::uint64_t(Head);
    if (at + 4 > B.size()) return 0;
    at += 4 + std::uint64_t(LE32(B, std::size_t(at)));
    if (at + 4 > B.size()) return std::int64_t(std::min<std::uint64_t>(at, B.size()));
    std::uint32_t count = LE32(B, std::size_t(at));
    at += 4;
    for (; count > 0 && at + 4 <= B.size() && at <= B.size(); --count)
        at += 4 + std::uint64_t(LE32(B, std::size_t(at)));
    return std::int64_t(std::min<std::uint64_t>(at, std::uint64_t(1) << 40));
}

}  // namespace

// A page's header as stored; its body follows the lacing values.
struct Ogg::Page {
    std::int64_t At = 0;
    std::uint8_t Flags = 0;
    std::int64_t Granule = 0;
    std::uint32_t Serial = 0;
    std::uint32_t Sequence = 0;
    std::uint32_t CRC = 0;
    std::vector<std::uint8_t> Lacing;
    std::int64_t BodyLength = 0;
    std::int64_t BodyAt() const { return At + PageHeadSize + std::int64_t(Lacing.size()); }
    std::int64_t End() const { return BodyAt() + BodyLength; }
    bool Continued() const { return (Flags & 1) != 0; }
    bool First() const { return (Flags & 2) != 0; }

    // The header in B at At (B's first byte at Base in the file); false when there is none.
    bool Decode(std::span<const std::uint8_t> B, std::size_t I, std::int64_t Base) {
        if (B.size() - I < std::size_t(PageHeadSize) || !Starts(B.subspan(I), "OggS") ||
            B[I + 4] != 0)
            return false;
        const std::size_t n = B[I + 26];
        if (B.size() - I < PageHeadSize + n) return false;
        At = Base + std::int64_t(I);
        Flags = B[I + 5];
        Granule = LE64(B, I + 6);
        Serial = LE32(B, I + 14);
        Sequence = LE32(B, I + 18);
        CRC = LE32(B, I + 22);
        Lacing.assign(B.begin() + std::ptrdiff_t(I + PageHeadSize),
                      B.begin() + std::ptrdiff_t(I + PageHeadSize + n));
        BodyLength = 0;
        for (const std::uint8_t l : Lacing) BodyLength += l;
        return true;
    }
    // The header at At in File, in place where a window holds it.
    bool Read(BinaryFile& File, std::int64_t From) {
        File.Seek(From);
        std::int64_t held = 0;
        if (const unsigned char* h = File.Held(held);
            h && held >= PageHeadSize && held >= PageHeadSize + h[26])
            return Decode(std::span(h, std::size_t(PageHeadSize + h[26])), 0, From);
        std::array<std::uint8_t, PageHeadSize + 255> b;  // read into, never zeroed
        const auto got = std::size_t(File.Read(b.data(), std::int64_t(b.size())));
        return Decode(std::span(b).first(got), 0, From);
    }
    // Whether the whole page is in the file and its CRC holds; Body gets its body, in place
    // where a window holds the page, else in Owner's buffer (until the next page is checked).
    bool Check(BinaryFile& File, Ogg& Owner, std::span<const std::uint8_t>& Body) const {
        const auto size = std::size_t(End() - At);
        File.Seek(At);
        std::int64_t held = 0;
        const unsigned char* all = File.Held(held);
        if (!all || held < std::int64_t(size)) {
            std::uint8_t* room = Owner.Room(size);
            const auto got = std::size_t(File.Read(room, std::int64_t(size)));
            if (got != size) {
                Body = {};
                return false;
            }
            all = room;
        }
        const std::span<const std::uint8_t> page(all, size);
        Body = page.subspan(std::size_t(BodyAt() - At));
        return OggPageCRC(page) == CRC;
    }
};

void Ogg::Clear() {
    FValid = false;
    FError.clear();
    FWarnings.clear();
    FStreams.clear();
    FFormat.clear();
    FSerial = 0;
    FMoreStreams = false;
    FEndSerial.reset();
    FEndCodec.clear();
    FSampleRate.reset();
    FChannels.reset();
    FBitsPerSample.reset();
    FLastGranule.reset();
    FLastPageOffset = -1;
    FSamples.reset();
    FVorbisVersion.reset();
    FBitRateMaximum.reset();
    FBitRateNominal.reset();
    FBitRateMinimum.reset();
    FBlockSize0.reset();
    FBlockSize1.reset();
    FOpusVersion.reset();
    FPreSkip.reset();
    FInputSampleRate.reset();
    FOutputGain.reset();
    FMappingFamily.reset();
    FStreamCount.reset();
    FCoupledCount.reset();
    FFLACMappingVersion.reset();
    FHeaderPackets.reset();
    FTotalSamples.reset();
    FComment.Clear();
    FCommentPieces.clear();
    FHeaderPages = 0;
    FAudioStart = -1;
    FAudioEnd = 0;
    FModes.clear();
    FStartSamples.reset();
    FFileSize = 0;
    FOpen = nullptr;
}

bool Ogg::LoadFromFile(const std::string& FileName) { return LoadByPath(*this, FileName); }

bool Ogg::LoadFromFile(File& File) {
    return ClearedOnFailure(*this, [&] {
        BinaryFile file(File);
        FOpen = &File;
        const bool read = Load(file);
        FOpen = nullptr;
        return read;
    });
}

void Ogg::Fail(std::string Reason) {
    FValid = false;
    if (FError.empty()) FError = std::move(Reason);
}

void Ogg::Warn(std::string Warning) { FWarnings.push_back(std::move(Warning)); }

std::uint8_t* Ogg::Room(std::size_t Size) {
    if (Size > FRoomSize) {
        FRoom = std::make_unique_for_overwrite<std::uint8_t[]>(Size);
        FRoomSize = Size;
    }
    return FRoom.get();
}

bool Ogg::Load(BinaryFile& File) {
    FFileSize = File.Size();
    FAudioEnd = FFileSize;
    Page page;
    if (!page.Read(File, 0)) {
        Fail("no Ogg page at the start");
        return true;
    }
    // The BOS pages that begin the file: each stream's first packet, alone on its page.
    std::int64_t at = 0;
    std::vector<std::uint8_t> identification;
    while (FStreams.size() < StreamLimit && page.Read(File, at) && page.First()) {
        std::span<const std::uint8_t> body;
        const bool whole = page.End() <= FFileSize;
        if (!page.Check(File, *this, body))
            Warn(whole ? "The CRC of the first page of stream " + std::to_string(page.Serial) +
                             " " + Offset(at) + " does not match; its header is read anyway."
                       : "The file ends inside the page " + Offset(at) + ".");
        // The first packet: up to the first lacing value below 255.
        std::size_t length = 0;
        for (const std::uint8_t l : page.Lacing) {
            length += l;
            if (l < 255) break;
        }
        body = body.first(std::min(body.size(), length));
        OggStream& s = FStreams.emplace_back();
        s.Serial = page.Serial;
        s.Offset = at;
        s.Codec = CodecOf(body);
        if (FFormat.empty() && (s.Codec == "vorbis" || s.Codec == "opus" || s.Codec == "flac")) {
            FFormat = s.Codec;
            FSerial = s.Serial;
            identification.assign(body.begin(), body.end());
        }
        at = page.End();
    }
    if (FStreams.empty()) {
        Fail("the first page is no stream's first page");
        return true;
    }
    if (FStreams.size() > 1) FMoreStreams = true;
    if (FFormat.empty()) {
        Fail("no Vorbis, Opus or FLAC stream");
        return true;
    }
    ReadIdentification(identification);
    if (!FError.empty()) return true;
    FComment.FContainer = "ogg";
    ReadHeaders(File, at);
    CheckVorbisStart(File);
    FindLastGranule(File);
    if (FMoreStreams)
        Warn("The file holds more than one logical stream; only stream " + std::to_string(FSerial) +
             " (" + FFormat + ") is described.");
    FValid = FError.empty();
    return true;
}

void Ogg::ReadIdentification(const std::vector<std::uint8_t>& P) {
    const std::span<const std::uint8_t> b(P);
    if (FFormat == "vorbis") {
        if (b.size() < 30) return Fail("the Vorbis identification header is shorter than 30 bytes");
        FVorbisVersion = LE32(b, 7);
        if (*FVorbisVersion != 0)
            return Fail("Vorbis version " + std::to_string(*FVorbisVersion) + ", not 0");
        if (b[11] == 0)
            Warn("The Vorbis header gives 0 channels, which no stream has.");
        else
            FChannels = b[11];
        if (const std::uint32_t rate = LE32(b, 12))
            FSampleRate = rate;
        else
            Warn("The Vorbis header gives a sample rate of 0, which no stream has.");
        FBitRateMaximum = std::int32_t(LE32(b, 16));
        FBitRateNominal = std::int32_t(LE32(b, 20));
        FBitRateMinimum = std::int32_t(LE32(b, 24));
        const unsigned e0 = b[28] & 15, e1 = b[28] >> 4;
        if (e0 < 6 || e1 > 13 || e0 > e1)
            Warn("The Vorbis header's block sizes (exponents " + std::to_string(e0) + " and " +
                 std::to_string(e1) + ") are outside 64 to 8192.");
        else {
            FBlockSize0 = 1u << e0;
            FBlockSize1 = 1u << e1;
        }
        if ((b[29] & 1) == 0) Warn("The Vorbis identification header's framing bit is 0.");
    } else if (FFormat == "opus") {
        if (b.size() < 19) return Fail("OpusHead is shorter than 19 bytes");
        FOpusVersion = b[8];
        if (b[8] >> 4 != 0) return Fail("Opus version " + std::to_string(b[8]) + ", not 0 to 15");
        FSampleRate = 48000;
        if (b[9] == 0)
            Warn("OpusHead gives 0 channels, which no stream has.");
        else
            FChannels = b[9];
        FPreSkip = LE16(b, 10);
        if (const std::uint32_t rate = LE32(b, 12)) FInputSampleRate = rate;
        FOutputGain = std::int16_t(LE16(b, 16));
        FMappingFamily = b[18];
        if (b[18] != 0) {
            if (b.size() < 21 || b.size() < 21 + std::size_t(b[9]))
                Warn("OpusHead's channel mapping table (family " + std::to_string(b[18]) +
                     ") runs past its packet.");
            else if (b[20] > b[19])
                Warn("OpusHead gives more coupled streams than streams.");
            else {
                FStreamCount = b[19];
                FCoupledCount = b[20];
            }
        } else if (b[9] > 2) {
            Warn("OpusHead's mapping family 0 allows 2 channels, not " + std::to_string(b[9]) +
                 ".");
            FChannels.reset();
        }
    } else {
        if (b.size() < 51 || !Starts(b.subspan(9), "fLaC") || (b[13] & 0x7F) != 0)
            return Fail("the FLAC mapping's first packet holds no STREAMINFO");
        FFLACMappingVersion = b[5];
        if (b[5] != 1) return Fail("FLAC mapping version " + std::to_string(b[5]) + ", not 1");
        FHeaderPackets = BE16(b, 7);
        const auto s = b.subspan(17, 34);
        if (const std::uint32_t rate =
                std::uint32_t(s[10]) << 12 | std::uint32_t(s[11]) << 4 | s[12] >> 4)
            FSampleRate = rate;
        else
            Warn("STREAMINFO gives a sample rate of 0, which no stream has.");
        FChannels = (s[12] >> 1 & 7) + 1u;
        FBitsPerSample = ((s[12] & 1u) << 4 | s[13] >> 4) + 1u;
        FTotalSamples = std::uint64_t(s[13] & 0x0F) << 32 | BE32(s, 14);
    }
}

// The pages of the stream after its first, up to the end of its header packets: the comment
// (the second packet) gathered piece by piece, and where the audio starts.
void Ogg::ReadHeaders(BinaryFile& File, std::int64_t At) {
    // Vorbis: comment and setup; Opus: OpusTags; FLAC: the metadata blocks, as many as the
    // first packet says, else up to the one marked last.
    const std::uint32_t wanted = FFormat == "vorbis"          ? 3
                                 : FFormat == "opus"          ? 2
                                 : FHeaderPackets.value_or(0) ? *FHeaderPackets + 1
                                                              : 0;
    std::uint32_t packet = 1;  // the packet whose bytes come next
    std::int64_t packetBytes = 0;
    std::vector<VorbisCommentText::Piece> comment, setup;
    std::int64_t setupBytes = 0;
    bool commentCut = false, flacLast = false, inPacket = false, setupBad = false;
    Page page;
    std::span<const std::uint8_t> body;
    std::uint32_t pages = 0;
    // How far the comment packet surely runs, from its first page's lengths; the last
    // sequence number of the stream's pages walked.
    std::int64_t knownEnd = 0;
    std::uint32_t sequence = 0;
    const std::int64_t head = FFormat == "vorbis" ? 7 : FFormat == "opus" ? 8 : 4;
    const auto done = [&] { return wanted ? packet >= wanted : flacLast; };
    // A long comment's pages (a picture) as opusenc writes them, each of the greatest size:
    // where the page that holds the known end would stand if every page before it were full,
    // taken only where a page stands there with the stream's serial, the sequence number that
    // many pages on, the continued flag and a matching CRC, read whole. The pages passed over
    // are each a piece of the comment, as walking them gives.
    const auto jump = [&] {
        if (packet != 1 || !inPacket || packetBytes + FullBody <= CommentCheckedBytes ||
            knownEnd <= packetBytes)
            return false;
        const std::int64_t k = (knownEnd - 1 - packetBytes) / FullBody;
        if (k < 1 || packetBytes + k * FullBody > CommentPacketLimit ||
            pages + k + 1 > HeaderPageLimit)
            return false;
        const std::int64_t landing = At + k * PageLimit;
        if (landing + PageHeadSize > FFileSize) return false;
        const std::int64_t rest = knownEnd - packetBytes - k * FullBody;
        const std::uint8_t* bytes = nullptr;
        // Tried once: where the pages are not as opusenc writes them, they are walked.
        knownEnd = 0;
        if (!ReadWhole(File, landing, PageHeadSize + 255 + rest, page, bytes) ||
            page.Serial != FSerial || page.Sequence != sequence + std::uint32_t(k) + 1 ||
            !page.Continued() || page.First())
            return false;
        body = std::span(bytes, std::size_t(page.BodyLength));
        for (std::int64_t j = 0; j < k; ++j)
            comment.push_back({At + j * PageLimit + PageHeadSize + 255, FullBody});
        packetBytes += k * FullBody;
        pages += std::uint32_t(k);
        return true;
    };
    while (!done()) {
        if (pages == HeaderPageLimit) {
            Warn("The header packets do not end within " + std::to_string(HeaderPageLimit) +
                 " pages; the rest is not read.");
            break;
        }
        const bool landed = jump();
        if (!landed && !page.Read(File, At)) {
            if (At < FFileSize)
                Warn("No Ogg page " + Offset(At) + ", inside the header packets.");
            else
                Warn("The file ends inside the header packets.");
            break;
        }
        At = page.End();
        if (page.Serial != FSerial) continue;
        ++pages;
        sequence = page.Sequence;
        if (page.First()) {
            Warn("Stream " + std::to_string(FSerial) + " has a second first page " +
                 Offset(page.At) + ".");
            break;
        }
        if (inPacket && !page.Continued()) {
            Warn("The page " + Offset(page.At) + " drops packet " + std::to_string(packet + 1) +
                 " unfinished.");
            ++packet;
            packetBytes = 0;
            inPacket = false;
            if (done()) break;
        }
        bool skipping = !inPacket && page.Continued();
        // The pages that carry the comment's head are read whole, their CRC checked.
        bool checked = landed;
        if (!landed && packet == 1 && !skipping &&
            (packetBytes == 0 || packetBytes + page.BodyLength <= CommentCheckedBytes)) {
            checked = true;
            const bool ok = page.Check(File, *this, body);
            if (!ok)
                Warn(page.End() > FFileSize
                         ? "The file ends inside the page " + Offset(page.At) + "."
                         : "The CRC of the page " + Offset(page.At) +
                               " does not match; its part of the comment is read anyway.");
            // Where the packet starts on a page read whole, the lengths it gives.
            if (ok && packetBytes == 0 && !inPacket)
                knownEnd = KnownCommentEnd(body, head, FFormat == "flac");
        }
        std::int64_t bodyAt = page.BodyAt();
        const std::span<const std::uint8_t> lacing(page.Lacing);
        for (std::size_t i = 0; i < lacing.size(); ++i) {
            // A run of 255s that ends no packet, in the comment or in a packet passed over,
            // taken at once as the values one by one would be.
            if (lacing[i] == 255 &&
                (skipping || (packet == 1 && (wanted != 0 || packetBytes > 0)))) {
                std::size_t j = i;
                while (j < lacing.size() && lacing[j] == 255) ++j;
                const std::int64_t bytes = 255 * std::int64_t(j - i);
                if (!skipping) {
                    inPacket = true;
                    const std::int64_t room = CommentPacketLimit - packetBytes;
                    const std::int64_t fit =
                        room < 255 ? 0 : std::min<std::int64_t>(bytes, room / 255 * 255);
                    if (fit > 0 && !comment.empty() &&
                        comment.back().At + comment.back().Length == bodyAt)
                        comment.back().Length += fit;
                    else if (fit > 0)
                        comment.push_back({bodyAt, fit});
                    if (fit < bytes) commentCut = true;
                    packetBytes += bytes;
                }
                bodyAt += bytes;
                i = j - 1;
                continue;
            }
            const std::uint8_t l = lacing[i];
            if (!skipping) {
                inPacket = true;
                if (packet == 1 && l > 0) {
                    if (packetBytes + l > CommentPacketLimit)
                        commentCut = true;
                    else if (!comment.empty() &&
                             comment.back().At + comment.back().Length == bodyAt)
                        comment.back().Length += l;
                    else
                        comment.push_back({bodyAt, l});
                }
                // The setup header, its pages' CRCs checked; beyond its bound neither.
                if (packet == 2 && FFormat == "vorbis" && l > 0 && setupBytes <= SetupLimit) {
                    if (!checked) {
                        checked = true;
                        if (!page.Check(File, *this, body)) {
                            setupBad = true;
                            Warn("The CRC of the page " + Offset(page.At) +
                                 " does not match; the setup header on it is not read.");
                        }
                    }
                    setupBytes += l;
                    if (!setup.empty() && setup.back().At + setup.back().Length == bodyAt)
                        setup.back().Length += l;
                    else
                        setup.push_back({bodyAt, l});
                }
                if (wanted == 0 && packetBytes == 0 && l > 0) {
                    // A FLAC metadata block's first byte: its last-block flag.
                    std::uint8_t first = 0;
                    File.Seek(bodyAt);
                    if (File.Read(&first, 1) == 1 && (first & 0x80)) flacLast = true;
                }
                packetBytes += l;
            }
            bodyAt += l;
            if (l < 255) {
                if (!skipping) {
                    ++packet;
                    packetBytes = 0;
                    inPacket = false;
                }
                skipping = false;
                if (done()) break;
            }
        }
        if (done()) {
            // A header page cut short by the end of the file: the audio would start past it.
            if (page.End() > FFileSize)
                Warn("The last header page is cut short by the end of the file.");
            FAudioStart = std::min(page.End(), FFileSize);
            break;
        }
    }
    FHeaderPages = pages;
    if (FFormat == "vorbis" && packet >= 3 && !setupBad && setupBytes <= SetupLimit) {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(std::size_t(setupBytes));
        for (const auto& p : setup) {
            const std::size_t had = bytes.size();
            bytes.resize(had + std::size_t(p.Length));
            File.Seek(p.At);
            bytes.resize(had + std::size_t(File.Read(bytes.data() + had, p.Length)));
        }
        // A setup header this does not follow leaves the start unknown: decoders tell more.
        if (FChannels) {
            if (auto modes = VorbisModeBlockFlags(bytes, *FChannels)) FModes = std::move(*modes);
        }
    }
    if (commentCut)
        Warn("The comment packet is longer than " + std::to_string(CommentPacketLimit >> 20) +
             " MiB; what lies beyond is not read.");
    // The comment without its codec's head: "\x03vorbis", "OpusTags", a FLAC block header.
    std::array<std::uint8_t, 8> h{};
    std::int64_t got = 0;
    for (const auto& p : comment) {
        if (got >= head) break;
        const auto n = std::min<std::int64_t>(p.Length, head - got);
        File.Seek(p.At);
        got += File.Read(h.data() + got, n);
    }
    using namespace std::string_view_literals;
    const std::span<const std::uint8_t> hs = std::span(h).first(std::size_t(got));
    const bool isComment = FFormat == "vorbis" ? Starts(hs, "\x03vorbis"sv)
                           : FFormat == "opus" ? Starts(hs, "OpusTags"sv)
                                               : got == 4 && (h[0] & 0x7F) == 4;
    if (!isComment) {
        if (!comment.empty() || packet > 1)
            Warn("The stream's second packet is no comment header.");
        return;
    }
    // Drop the head from the pieces.
    std::int64_t drop = head;
    while (drop > 0 && !comment.empty()) {
        const std::int64_t n = std::min(drop, comment.front().Length);
        comment.front().At += n;
        comment.front().Length -= n;
        drop -= n;
        if (comment.front().Length == 0) comment.erase(comment.begin());
    }
    if (FFormat == "flac") {
        // The block's own length bounds the comment.
        std::int64_t length = std::int64_t(BE24(h, 1)), kept = 0;
        std::vector<VorbisCommentText::Piece> within;
        for (auto p : comment) {
            if (kept >= length) break;
            p.Length = std::min(p.Length, length - kept);
            kept += p.Length;
            within.push_back(p);
        }
        comment = std::move(within);
    }
    FComment.Load(File, comment, "ogg");
    FCommentPieces = std::move(comment);
}

// The page at At, of Least bytes at least, read whole and its CRC checked: in one read where
// it is no longer than that and 1 KiB more (in place where a window holds it); Body its body.
bool Ogg::ReadWhole(BinaryFile& File, std::int64_t At, std::int64_t Least, Page& Found,
                    const std::uint8_t*& Body) {
    File.Seek(At);
    // With room for what may follow the fields on the page (Opus's padding).
    const std::int64_t size = std::min({Least + 1024, PageLimit, FFileSize - At});
    std::int64_t held = 0;
    // A window of the File over the read's end, filled by it: the comment reader looks there
    // again for the picture's last characters.
    if (FOpen && Least <= File::WindowSize && FOpen->PlaceWindow(At)) File.WindowHeld(held);
    if (held < PageHeadSize + 255) {
        std::uint8_t* room = Room(std::size_t(size));
        if (FOpen && size >= File::WindowSize) FOpen->PlaceWindow(At + size - File::WindowSize);
        const std::span<const std::uint8_t> s(
            room, std::size_t(FOpen ? FOpen->ReadFilling(At, room, size) : File.Read(room, size)));
        if (!Found.Decode(s, 0, At)) return false;
        if (Found.End() <= At + std::int64_t(s.size())) {
            Body = s.data() + (Found.BodyAt() - At);
            return OggPageCRC(s.first(std::size_t(Found.End() - At))) == Found.CRC;
        }
    } else if (!Found.Read(File, At)) {
        return false;
    }
    std::span<const std::uint8_t> body;
    const bool ok = Found.End() <= FFileSize && Found.Check(File, *this, body);
    Body = body.data();
    return ok;
}

bool Ogg::InGroup(std::uint32_t Serial) const {
    return std::any_of(FStreams.begin(), FStreams.end(),
                       [&](const OggStream& S) { return S.Serial == Serial; });
}

// The last page of the stream that starts before End (and lies whole before it) with a
// matching CRC, in windows read backwards, at most Windows of them. StopAtOther: the last
// such page of any serial belongs to a later link when its serial is none of the group's.
// Smaller windows that end at End are tried before them where Grow says so: the page the
// search would find in one is the one the first of them finds, since both end at End; without
// one there, the windows are read from End as they would be.
Ogg::Back Ogg::SearchBack(BinaryFile& File, std::int64_t End, int Windows, bool StopAtOther,
                          Page& Found, std::int64_t& Searched, int& Reads, bool Grow) {
    const std::int64_t floor = std::max<std::int64_t>(FAudioStart, 0);
    const int first = Grow ? -int(FirstEndWindows.size()) : 0;
    std::int64_t end = End;
    bool seen = false;
    for (int w = first; w < Windows && end > floor; ++w) {
        const std::int64_t size = w < 0 ? FirstEndWindows[std::size_t(w - first)] : EndWindow;
        const std::int64_t from = std::max(floor, end - size);
        std::uint8_t* room = Room(std::size_t(end - from));
        File.Seek(from);
        // The File's tail window, which the tag readers read anyway, filled by the same read.
        const std::span<const std::uint8_t> s(
            room, std::size_t(FOpen ? FOpen->ReadFilling(from, room, end - from)
                                    : File.Read(room, end - from)));
        ++Reads;
        Searched = End - from;
        for (std::size_t i = s.size(); i > 0;) {
            const auto* o = static_cast<const std::uint8_t*>(LastOf(s.data(), 'O', i));
            if (!o) break;
            i = std::size_t(o - s.data());
            if (!Found.Decode(s, i, from)) continue;
            if (Found.End() > from + std::int64_t(s.size())) continue;
            if (OggPageCRC(s.subspan(i, std::size_t(Found.End() - Found.At))) != Found.CRC)
                continue;
            if (StopAtOther && !seen) {
                seen = true;
                FEndSerial = Found.Serial;
                for (const OggStream& o : FStreams)
                    if (o.Serial == Found.Serial) FEndCodec = o.Codec;
                if (!InGroup(Found.Serial)) return Back::OtherLink;
            }
            if (Found.Serial == FSerial) return Back::Found;
        }
        if (from == floor) break;
        if (w < 0) {
            // The windows from End see the same pages again, in the same order.
            seen = false;
            continue;
        }
        // The next window overlaps this one by a page, so that a page cut by its start is
        // whole there.
        end = from + PageLimit;
    }
    return Back::None;
}

// The first page with a matching CRC that starts at From or after and lies whole before To,
// found in one read. False when there is none, and Damaged when the read held a whole page's
// room (two pages of the greatest size) without one, or too many "OggS" whose CRC fails.
bool Ogg::Probe(BinaryFile& File, std::int64_t From, std::int64_t To, Page& Found, bool& Damaged) {
    std::uint8_t* room = Room(std::size_t(To - From));
    File.Seek(From);
    const std::span<const std::uint8_t> s(room, std::size_t(File.Read(room, To - From)));
    Damaged = false;
    int failed = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const void* o = std::memchr(s.data() + i, 'O', s.size() - i);
        if (!o) break;
        i = std::size_t(static_cast<const std::uint8_t*>(o) - s.data());
        if (!Found.Decode(s, i, From)) continue;
        if (Found.End() > From + std::int64_t(s.size())) continue;
        if (OggPageCRC(s.subspan(i, std::size_t(Found.End() - Found.At))) == Found.CRC) return true;
        if (++failed == ProbeCandidates) break;
    }
    Damaged = failed == ProbeCandidates || std::int64_t(s.size()) == EndWindow;
    return false;
}

// A chained file: the first link ends before Other, where a page of a later link stands.
// Bisection over file offsets: each probe takes the first page with a matching CRC at the
// middle of what is open; a page of the group at the start moves the low end past it, one of
// another serial moves the high end to it. Pages of the first link cannot follow those of a
// later one, so the high end only ever has later links behind it. Stops when at most three
// pages' greatest size is open; the high end then, or -1 where a probe found no page.
std::int64_t Ogg::FindLinkEnd(BinaryFile& File, std::int64_t Other, int& Reads) {
    std::int64_t lo = std::max<std::int64_t>(FAudioStart, 0), hi = Other;
    Page page;
    while (hi - lo > 3 * PageLimit && Reads < LinkReads - 1) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        bool damaged = false;
        ++Reads;
        if (Probe(File, mid, std::min(hi, mid + EndWindow), page, damaged)) {
            if (InGroup(page.Serial))
                lo = page.End();
            else
                hi = page.At;
        } else if (damaged) {
            Warn("No Ogg page with a matching CRC " + Offset(mid) +
                 ", between the first link of the chain and the last: the first link's length "
                 "is unknown.");
            return -1;
        } else {
            break;  // no page starts between the middle and the high end
        }
    }
    return hi;
}

// The granule of the stream's last page, and the samples it gives.
void Ogg::TakeLastPage(const Page& Last) {
    FLastPageOffset = Last.At;
    if (Last.Granule < 0) {
        Warn("The stream's last page " + Offset(Last.At) + " gives a granule position of " +
             std::to_string(Last.Granule) + ": the length is unknown.");
        return;
    }
    FLastGranule = Last.Granule;
    if (FFormat == "opus") {
        if (std::int64_t(*FPreSkip) > Last.Granule)
            Warn("The Opus pre-skip of " + std::to_string(*FPreSkip) +
                 " samples is larger than the stream's " + std::to_string(Last.Granule) +
                 ": the length is unknown.");
        else
            FSamples = Last.Granule - std::int64_t(*FPreSkip);
    } else if (FFormat == "flac" && FTotalSamples && *FTotalSamples > 0) {
        FSamples = std::int64_t(*FTotalSamples);
    } else {
        FSamples = Last.Granule;
    }
}

// A Vorbis stream's first audio page: its granule against the samples its packets produce
// (found from each packet's mode and the block sizes). A larger granule says that the stream
// starts late (cut out of a longer one); the samples it lacks at its head.
void Ogg::CheckVorbisStart(BinaryFile& File) {
    if (FModes.empty() || FAudioStart < 0 || !FBlockSize0 || !FBlockSize1) return;
    Page page;
    std::int64_t at = FAudioStart;
    bool found = false;
    for (int n = 0; n < FirstAudioPageLimit && !found; ++n) {
        if (!page.Read(File, at)) return;
        found = page.Serial == FSerial;
        at = page.End();
    }
    std::span<const std::uint8_t> body;
    if (!found || page.Continued() || page.Granule < 0 || !page.Check(File, *this, body)) return;
    std::vector<std::optional<std::uint8_t>> firsts;
    std::size_t end = 0, start = 0;
    for (const std::uint8_t l : page.Lacing) {
        end += l;
        if (l == 255) continue;
        firsts.push_back(end > start ? std::optional(body[start]) : std::nullopt);
        start = end;
    }
    const auto samples = VorbisPacketSamples(firsts, FModes, *FBlockSize0, *FBlockSize1);
    if (!samples) return;
    // A smaller granule on the last page trims the end; on another it has no meaning.
    if (page.Granule < *samples) {
        if ((page.Flags & 4) != 0) FStartSamples = 0;
        return;
    }
    FStartSamples = page.Granule - *samples;
    if (*FStartSamples > 0)
        Warn("The first audio page " + Offset(page.At) + " ends at granule " +
             std::to_string(page.Granule) + ", yet its packets hold " + std::to_string(*samples) +
             " samples: the stream starts late, at sample " + std::to_string(*FStartSamples) +
             ", which decoders leave out; samples counts from 0.");
}

// The stream's last page: the last page with its serial and a matching CRC in windows read
// backwards from the end of the file; where the last page belongs to a later link of a chain,
// the last one before that link, found by bisection.
void Ogg::FindLastGranule(BinaryFile& File) {
    Page page;
    std::int64_t searched = 0;
    int reads = 0;
    Back found = SearchBack(File, FFileSize, EndWindows, true, page, searched, reads, true);
    std::int64_t linkEnd = FFileSize;
    if (found == Back::OtherLink) {
        FMoreStreams = true;
        reads = 0;
        linkEnd = FindLinkEnd(File, page.At, reads);
        if (linkEnd >= 0)
            found = SearchBack(File, linkEnd, LinkReads - reads, false, page, searched, reads);
        else
            found = Back::None;
        // The bytes of the first link alone make its bit rate.
        if (found == Back::Found) {
            FAudioEnd = page.End();
            NameEndCodec(File, page.End());
        }
    }
    if (found == Back::Found) return TakeLastPage(page);
    if (FFormat == "flac" && FTotalSamples && *FTotalSamples > 0) {
        FSamples = std::int64_t(*FTotalSamples);
        return;
    }
    if (linkEnd < 0) return;
    Warn("No page of stream " + std::to_string(FSerial) + " with a matching CRC within the " +
         std::to_string(searched) + " bytes before " +
         (linkEnd == FFileSize ? std::string("the end of the file")
                               : "the next link of the chain " + Offset(linkEnd)) +
         ": the length is unknown.");
}

// The codec of the stream the file ends with, from the page at At where that is its BOS page
// (a chain of two links: the second begins where the first ends).
void Ogg::NameEndCodec(BinaryFile& File, std::int64_t At) {
    Page page;
    std::span<const std::uint8_t> body;
    if (!page.Read(File, At) || !page.First() || page.Serial != FEndSerial ||
        !page.Check(File, *this, body))
        return;
    std::size_t length = 0;
    for (const std::uint8_t l : page.Lacing) {
        length += l;
        if (l < 255) break;
    }
    FEndCodec = CodecOf(body.first(std::min(body.size(), length)));
}

std::optional<double> Ogg::Duration() const {
    if (!FSamples || !FSampleRate) return std::nullopt;
    return double(*FSamples) / double(*FSampleRate);
}

std::optional<std::int64_t> Ogg::BitRate() const {
    if (!FSamples || !FSampleRate || *FSamples == 0 || FAudioStart < 0 || FLastPageOffset < 0)
        return std::nullopt;
    const std::int64_t bytes = std::max<std::int64_t>(0, FAudioEnd - FAudioStart);
    const long double rate = static_cast<long double>(bytes) * 8 * *FSampleRate / *FSamples;
    if (!(rate < 9.2e18L)) return std::nullopt;
    return std::int64_t(std::llround(rate));
}

// "OggS" and stream structure version 0 at the start.
template <>
bool SignatureMatches<ReaderKey::ogg>(std::span<const std::uint8_t> Head) {
    return Head.size() >= 5 && Starts(Head, "OggS") && Head[4] == 0;
}

}  // namespace tagscope
