/*
 * Reads the metadata blocks of a FLAC stream and works out where its audio lies and how long it
 * plays. Load finds the signature, then the tags at the file's end, then walks the blocks, and
 * searches the last frame only when STREAMINFO leaves the sample count at 0. That order matters:
 * the walk compares its end with FAudioEnd, and the frame search needs FAudioStart and the
 * STREAMINFO fields. Fail makes the stream invalid, while Warn only records what was odd. The CRC
 * and base64 helpers serve the frame search and pictures kept in comments, and FLACPictureBytes
 * loads the file again to fetch one picture's data.
 */
#include "readers/FLAC.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <span>
#include <string_view>
#include <utility>

#include "files/BinaryFile.h"
#include "readers/Bytes.h"
#include "readers/Guarded.h"
#include "readers/ReaderTable.h"
#include "readers/UTF8.h"
#include "readers/ape/TrailingTags.h"
#include "readers/flac/Layout.h"

namespace tagscope {

namespace {

constexpr std::int64_t ID3v2HeaderSize = 10;
// The last-frame search reads at most the largest frame STREAMINFO states; where it states
// none, as much as an uncompressed frame of the largest block could take, within these bounds.
constexpr std::int64_t FrameSearchMin = std::int64_t(64) * 1024;
constexpr std::int64_t FrameSearchMax = std::int64_t(1024) * 1024;
// A frame header is at most 16 bytes: sync and codes 4, number 7, block size 2, rate 2, CRC 1.
constexpr std::size_t FrameHeaderLimit = 16;
// Candidates whose header CRC holds get their frame CRC checked, this many at most: a header
// CRC matches by chance once in 256 syncs, so real streams need one or two.
constexpr int FrameCheckLimit = 64;
// A cue sheet is read this far (396 bytes and the tracks; a CD's 100 tracks of 3 index points
// take 10 KiB); tracks beyond are not listed.
constexpr std::uint32_t CueSheetReadLimit = 256 * 1024;
constexpr std::uint32_t CueSheetHead = 396;
constexpr std::uint32_t CueTrackSize = 36, CueIndexSize = 12;

std::string Offset(std::int64_t At) { return "at offset " + std::to_string(At); }

std::uint64_t BE64(std::span<const std::uint8_t> B, std::size_t At) {
    return std::uint64_t(BE32(B, At)) << 32 | BE32(B, At + 4);
}

// A frame header at the start of B: its first sample, block size, and its length; none when
// it is no header (reserved codes, a bad number, its CRC-8).
struct FrameHeader {
    std::uint64_t Number = 0;  // frame number (fixed blocking) or first sample (variable)
    bool Variable = false;
    std::uint32_t BlockSize = 0;
};
std::optional<FrameHeader> DecodeFrameHeader(std::span<const std::uint8_t> B) {
    // Six bytes are the shortest header: four fixed, a one-byte number and the CRC. The mask 0xFE
    // leaves out the lowest bit of the second byte, which tells variable from fixed blocking.
    if (B.size() < 6 || B[0] != 0xFF || (B[1] & 0xFE) != 0xF8) return std::nullopt;
    FrameHeader h;
    h.Variable = (B[1] & 1) != 0;
    const unsigned sizeCode = B[2] >> 4, rateCode = B[2] & 0x0F;
    const unsigned channels = B[3] >> 4, bits = B[3] >> 1 & 7;
    // These are the reserved codes and the reserved last bit. Turning them away here spares the
    // CRC work on most false syncs.
    if (sizeCode == 0 || rateCode == 15 || channels > 10 || bits == 3 || (B[3] & 1))
        return std::nullopt;
    std::size_t at = 4;
    // The number, UTF-8 style: up to 6 bytes (31 bits) fixed, 7 (36 bits) variable.
    const std::uint8_t lead = B[at++];
    int more = 0;
    std::uint64_t number = 0;
    if (lead < 0x80) {
        number = lead;
    } else {
        // The leading one bits give the length of the number, as in UTF-8. 0xC3 0xA9 has two, so
        // one byte follows: 3 from the lead, then 3 * 64 + 41 = 233. A single one marks a
        // continuation byte, which cannot lead, and eight are no length at all.
        int ones = 0;
        while (ones < 8 && (lead << ones & 0x80)) ++ones;
        if (ones < 2 || ones > 7) return std::nullopt;
        more = ones - 1;
        number = ones == 7 ? 0 : lead & (0x7F >> ones);
    }
    if (more > (h.Variable ? 6 : 5)) return std::nullopt;
    for (int i = 0; i < more; ++i) {
        // A header cut off by the end of B counts as no header, like a byte that does not continue
        // the number.
        if (at >= B.size() || (B[at] & 0xC0) != 0x80) return std::nullopt;
        number = number << 6 | (B[at++] & 0x3F);
    }
    h.Number = number;
    if (sizeCode == 1)
        h.BlockSize = 192;
    else if (sizeCode <= 5)
        h.BlockSize = 576u << (sizeCode - 2);
    else if (sizeCode == 6 || sizeCode == 7) {
        // Codes 6 and 7 keep the block size minus one in 8 or 16 bits behind the number, so 0x0FFF
        // means 4096. The other codes stand for fixed sizes: 5 gives 576 << 3 = 4608, and 12 gives
        // 256 << 4 = 4096.
        const std::size_t n = sizeCode == 6 ? 1 : 2;
        if (B.size() < at + n) return std::nullopt;
        h.BlockSize = (n == 1 ? B[at] : BE16(B, at)) + 1u;
        at += n;
    } else {
        h.BlockSize = 256u << (sizeCode - 8);
    }
    // The rate itself is not needed, but its extra bytes (one for code 12, two for 13 and 14) must
    // be passed over to reach the CRC, which covers everything before it.
    if (rateCode >= 12) at += rateCode == 12 ? 1 : 2;
    if (B.size() < at + 1 || FrameCRC8(B.first(at)) != B[at]) return std::nullopt;
    return h;
}

// Text of the stream as valid UTF-8; ASCII, as almost all is, stays as it is.
void CleanText(std::optional<std::string>& Text) {
    if (Text &&
        std::any_of(Text->begin(), Text->end(), [](char C) { return std::uint8_t(C) >= 0x80; }))
        Text = CleanUTF8(*Text);
}

}  // namespace

std::int64_t FindFLACStart(BinaryFile& File) {
    std::array<std::uint8_t, ID3v2HeaderSize> id3{};
    File.Seek(0);
    const std::int64_t got = File.Read(id3.data(), ID3v2HeaderSize);
    const std::int64_t start =
        ID3v2TagEnd(std::span(id3).first(std::size_t(std::max<std::int64_t>(got, 0))));
    // Leaves early when no room remains for the four signature bytes, which also covers an ID3v2
    // tag claiming more than the file holds.
    if (start > File.Size() - 4) return -1;
    std::array<std::uint8_t, 4> sig{};
    File.Seek(start);
    if (File.Read(sig.data(), 4) != 4 || sig[0] != 'f' || sig[1] != 'L' || sig[2] != 'a' ||
        sig[3] != 'C')
        return -1;
    return start;
}

// CRC-8 with polynomial 0x07, starting from 0, one table step per byte. The table is built at the
// first call and holds what eight shifts make of each byte value: 1 moves up to 0x80 in seven
// shifts, and the eighth turns it into 0x07.
std::uint8_t FrameCRC8(std::span<const std::uint8_t> B) {
    static const auto Table = [] {
        std::array<std::uint8_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c = i;
            for (int k = 0; k < 8; ++k) c = (c & 0x80 ? c << 1 ^ 0x07 : c << 1) & 0xFF;
            t[i] = std::uint8_t(c);
        }
        return t;
    }();
    std::uint8_t c = 0;
    for (const std::uint8_t b : B) c = Table[c ^ b];
    return c;
}

// CRC-16 with polynomial 0x8005, starting from 0 and taking the highest bit first. Since nothing
// is inverted at the end, running it over data followed by its own CRC, high byte first, gives 0;
// FindLastFrame has to reckon with that.
std::uint16_t FrameCRC16(std::span<const std::uint8_t> B) {
    static const auto Table = [] {
        std::array<std::uint16_t, 256> t{};
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c = i << 8;
            for (int k = 0; k < 8; ++k) c = (c & 0x8000 ? c << 1 ^ 0x8005 : c << 1) & 0xFFFF;
            t[i] = std::uint16_t(c);
        }
        return t;
    }();
    std::uint16_t c = 0;
    // The top byte of the register and the new byte together pick the entry, while the low byte
    // moves up.
    for (const std::uint8_t b : B) c = std::uint16_t(c << 8 ^ Table[(c >> 8) ^ b]);
    return c;
}

namespace {

// Each character's 6 bits; 0x80 for one outside the alphabet ("=" included).
constexpr auto Base64Table = [] {
    std::array<std::uint8_t, 256> t{};
    // Values of the alphabet stay below 64, so bit 7 is free to mark the rest. ORing four lookups
    // then shows in one test whether one of them is bad.
    t.fill(0x80);
    for (unsigned c = 0; c < 256; ++c)
        if (const int v = Base64Value(std::uint8_t(c)); v >= 0) t[c] = std::uint8_t(v);
    return t;
}();

// The groups of four that may not hold "=": all but the last where the text ends with a whole
// group, else all.
std::size_t UnpaddedGroups(std::string_view Text) {
    // Eight characters give 1, as the second group may be padded. Ten give 2, and the two
    // characters left over belong to no group.
    return Text.size() % 4 == 0 && !Text.empty() ? Text.size() / 4 - 1 : Text.size() / 4;
}

// Of the first Groups groups of four of Text, how many are base64 before one that is not,
// decoded to Out (room for 3 bytes each) where Out is given.
std::size_t Base64Groups(std::string_view Text, std::size_t Groups, char* Out) {
    const auto* t = reinterpret_cast<const std::uint8_t*>(Text.data());
    const std::size_t groups = Groups;
    for (std::size_t g = 0; g < groups; ++g, t += 4) {
        const std::uint32_t a = Base64Table[t[0]], b = Base64Table[t[1]], c = Base64Table[t[2]],
                            d = Base64Table[t[3]];
        if (((a | b | c | d) & 0x80) != 0) return g;
        if (Out) {
            // "TWFu" has the values 19, 22, 5 and 46, which make 0x4D616E: the bytes "Man".
            const std::uint32_t w = a << 18 | b << 12 | c << 6 | d;
            Out[3 * g] = char(w >> 16);
            Out[3 * g + 1] = char(w >> 8);
            Out[3 * g + 2] = char(w);
        }
    }
    return groups;
}

// The last group, "=" allowed at its third and fourth place: its bytes and their count, -1
// where it is not base64.
int Base64LastGroup(const char* Group, std::array<char, 3>& Bytes) {
    std::uint32_t w = 0;
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
        const auto c = std::uint8_t(Group[k]);
        if (c == '=' && k >= 2) {
            ++pad;
            // Padding still shifts, so that the real bits end up at the top of the 24. "TQ=="
            // gives 0x4D0000 with pad 2: one byte, "M".
            w <<= 6;
            continue;
        }
        // Once a "=" was seen only another may follow, so "TW=u" is refused.
        if (pad || (Base64Table[c] & 0x80) != 0) return -1;
        w = w << 6 | Base64Table[c];
    }
    Bytes = {char(w >> 16), char(w >> 8), char(w)};
    return 3 - pad;
}

}  // namespace

// Appends to Out and keeps what was there before. "TWFuTQ==" has two groups, one of them plain:
// three bytes come from the first and one from the last, four in all. Text of fewer than four
// characters has no group, adds nothing and counts as success.
bool DecodeBase64(std::string_view Text, std::string& Out) {
    const std::size_t groups = Text.size() / 4, plain = UnpaddedGroups(Text), had = Out.size();
    if (groups == 0) return true;
    // Room for the full groups is made first so that Base64Groups can write in place; the size is
    // cut to the real count afterwards.
    Out.resize(had + 3 * groups);
    const std::size_t good = Base64Groups(Text, plain, Out.data() + had);
    std::array<char, 3> last{};
    const int n =
        good == plain ? (plain == groups ? 0 : Base64LastGroup(Text.data() + 4 * good, last)) : -1;
    // Out keeps the groups before the first one that is not base64.
    Out.resize(had + 3 * good + std::size_t(std::max(n, 0)));
    if (n < 0) return false;
    std::copy_n(last.data(), n, Out.data() + had + 3 * good);
    return true;
}

// Gives the same verdict as DecodeBase64 on the same text, but stores nothing.
bool IsBase64(std::string_view Text) {
    const std::size_t groups = Text.size() / 4, plain = UnpaddedGroups(Text);
    std::array<char, 3> last{};
    return Base64Groups(Text, plain, nullptr) == plain &&
           (plain == groups || Base64LastGroup(Text.data() + 4 * plain, last) >= 0);
}

// Computes the decoded size from the length and the last two characters alone, so the text need
// not be read: 8 characters ending in "==" give 6 - 2 = 4. A Tail of another size counts as
// unpadded.
std::optional<std::uint64_t> Base64Length(std::uint64_t Length, std::string_view Tail) {
    if (Length % 4 != 0) return std::nullopt;
    std::uint64_t pad = 0;
    if (Tail.size() == 2) pad = Tail[1] == '=' ? (Tail[0] == '=' ? 2 : 1) : 0;
    return Length / 4 * 3 - pad;
}

const char* FLACBlockTypeName(std::uint8_t Type) {
    // The order is that of the type numbers, 0 to 6, which index it directly.
    constexpr std::array<const char*, 7> names{"STREAMINFO", "PADDING",        "APPLICATION",
                                               "SEEKTABLE",  "VORBIS_COMMENT", "CUESHEET",
                                               "PICTURE"};
    if (Type < names.size()) return names[Type];
    return Type == ForbiddenType ? "forbidden" : "reserved";
}

void FLAC::Clear() {
    FValid = false;
    FError.clear();
    FWarnings.clear();
    FSampleRate.reset();
    FChannels.reset();
    FBitsPerSample.reset();
    FTotalSamples.reset();
    FSamples.reset();
    FSamplesFromLastFrame = false;
    FMinBlockSize.reset();
    FMaxBlockSize.reset();
    FMinFrameSize.reset();
    FMaxFrameSize.reset();
    FMD5.reset();
    FBlocks.clear();
    FBlocksCut = false;
    FComment.Clear();
    FFileSize = 0;
    FStreamStart = 0;
    // -1 means the audio's start is unknown, which AudioBytes answers with 0 and BitRate with no
    // value.
    FAudioStart = -1;
    FAudioEnd = 0;
}

bool FLAC::LoadFromFile(const std::string& FileName) { return LoadByPath(*this, FileName); }

bool FLAC::LoadFromFile(File& File) {
    return ClearedOnFailure(*this, [&] {
        BinaryFile file(File);
        return Load(file);
    });
}

void FLAC::Fail(std::string Reason) {
    FValid = false;
    // The first reason is kept, as later failures tend to follow from it.
    if (FError.empty()) FError = std::move(Reason);
}

void FLAC::Warn(std::string Warning) { FWarnings.push_back(std::move(Warning)); }

// True here means only that the file could be examined; whether it is a usable FLAC stream is told
// by FValid, which stays false when the signature is missing.
bool FLAC::Load(BinaryFile& File) {
    FFileSize = File.Size();
    FStreamStart = FindFLACStart(File);
    if (FStreamStart < 0) {
        FStreamStart = 0;
        Fail("no \"fLaC\" signature");
        return true;
    }
    FComment.FContainer = "flac";
    // Starts behind the signature, so no tag can be found overlapping it. This must come before
    // WalkBlocks, which may still raise FAudioEnd.
    FAudioEnd = FindTrailingTags(File, FStreamStart + 4).End;
    WalkBlocks(File);
    if (FBlocks.empty() || FBlocks.front().Type != StreamInfoType)
        Fail("the first metadata block is not STREAMINFO");
    else if (!FSampleRate || !FChannels || !FBitsPerSample)
        Fail("STREAMINFO does not give the stream's rate, channels and bits");
    // A total of 0 is FLAC's way of saying that the length is unknown, as when it was encoded to a
    // pipe. It is then derived from the last frame, provided the walk reached the end of the
    // blocks.
    if (FTotalSamples && *FTotalSamples > 0)
        FSamples = std::int64_t(*FTotalSamples);
    else if (FTotalSamples && FAudioStart >= 0)
        FindLastFrame(File);
    FValid = FError.empty();
    return true;
}

// Follows the chain of blocks by their lengths: one at 4 with 34 bytes has its body at 8 and the
// next header at 42. FAudioStart is set only behind a block flagged as last that fits in the file;
// each earlier return leaves it at -1, because the position of the audio is then a guess.
void FLAC::WalkBlocks(BinaryFile& File) {
    std::int64_t at = FStreamStart + 4;
    bool haveComment = false;
    FBlocks.reserve(8);  // as many as encoders write
    for (;;) {
        if (FBlocks.size() == TagEntryLimit) {
            FBlocksCut = true;
            Warn("More than " + std::to_string(TagEntryLimit) +
                 " metadata blocks: the rest are not listed, and the audio's start is unknown.");
            return;
        }
        std::array<std::uint8_t, 4> h{};
        // The block readers move the file position, so each round seeks afresh.
        File.Seek(at);
        if (File.Read(h.data(), 4) != 4) {
            Warn("The file ends inside the metadata blocks " + Offset(at) + ".");
            return;
        }
        const BlockHeader b = DecodeBlockHeader(h);
        FLACBlock& block = FBlocks.emplace_back();
        block.Type = b.Type;
        block.Last = b.Last;
        block.Offset = at;
        block.Length = b.Length;
        const std::int64_t body = at + BlockHeaderSize;
        const std::int64_t left = FFileSize - body;
        const bool past = b.Length > left;
        // The part of the block that the file really has: 1000 bytes claimed with 200 left gives
        // 200. The readers below get this length, not the claimed one, so that their exact reads
        // stay inside the file.
        const std::uint32_t stands = std::uint32_t(std::min<std::int64_t>(b.Length, left));
        if (past)
            Warn("The " + std::string(FLACBlockTypeName(b.Type)) + " block " + Offset(at) +
                 " claims " + std::to_string(b.Length) + " bytes, past the end of the file.");
        if (b.Type == StreamInfoType && FBlocks.size() > 1)
            Warn("A second STREAMINFO block " + Offset(at) + " is left out.");
        else if (b.Type == StreamInfoType)
            ReadStreamInfo(File, body, stands);
        else if (b.Type == ApplicationType && stands >= 4) {
            std::array<std::uint8_t, 4> id{};
            File.Seek(body);
            File.ReadExact(id.data(), 4);
            block.ApplicationID = BE32(id, 0);
        } else if (b.Type == SeekTableType) {
            // Counted from the length alone, without reading the points: 90 bytes make 5.
            block.SeekPoints = b.Length / SeekPointSize;
            if (b.Length % SeekPointSize)
                Warn("The SEEKTABLE block " + Offset(at) + " of " + std::to_string(b.Length) +
                     " bytes is no whole number of 18-byte points.");
        } else if (b.Type == CommentType && haveComment) {
            Warn("A second VORBIS_COMMENT block " + Offset(at) + " is left out.");
        } else if (b.Type == CommentType) {
            // Only the first comment block is loaded into FComment. FLACPictureBytes relies on
            // this when it matches the comment to its block by offset.
            haveComment = true;
            FComment.Load(File, body, stands);
        } else if (b.Type == CueSheetType) {
            block.CueSheet = ReadCueSheet(File, body, stands);
        } else if (b.Type == PictureType) {
            block.Picture = ReadPicture(File, body, stands);
        } else if (b.Type == ForbiddenType) {
            Warn("A block of the forbidden type 127 " + Offset(at) + " is skipped.");
        }
        // The next header would lie past the end of the file, so the walk stops even at a block
        // flagged as last.
        if (past) return;
        at = body + b.Length;
        if (b.Last) {
            FAudioStart = at;
            if (FAudioStart > FAudioEnd) {
                Warn("The metadata blocks end past the start of the tags at the end.");
                // Something that looked like a trailing tag began inside the blocks. Raising the
                // end keeps the audio length at 0 instead of negative, which FindLastFrame needs
                // to size its buffer.
                FAudioEnd = FAudioStart;
            }
            return;
        }
    }
}

// min and max block size (16 bits each), min and max frame size (24), rate (20), channels - 1
// (3), bits - 1 (5), total samples (36), MD5 (128): only the fields that Length holds whole.
void FLAC::ReadStreamInfo(BinaryFile& File, std::int64_t At, std::uint32_t Length) {
    std::array<std::uint8_t, StreamInfoSize> b{};
    // A longer block is read only up to the known 34 bytes.
    const auto n = std::uint32_t(std::min(Length, StreamInfoSize));
    File.Seek(At);
    File.ReadExact(b.data(), n);
    if (Length < StreamInfoSize)
        Warn("STREAMINFO holds " + std::to_string(Length) +
             " bytes, not 34: only the fields "
             "within them are read.");
    if (n >= 4) {
        FMinBlockSize = BE16(b, 0);
        FMaxBlockSize = BE16(b, 2);
        if (*FMinBlockSize < 16 || *FMaxBlockSize < *FMinBlockSize)
            Warn("STREAMINFO gives block sizes of " + std::to_string(*FMinBlockSize) + " to " +
                 std::to_string(*FMaxBlockSize) + " samples, which no encoder writes.");
    }
    if (n >= 10) {
        // A frame size of 0 means unknown, so the field stays empty. FindLastFrame then estimates
        // its own bound.
        if (const std::uint32_t v = BE24(b, 4)) FMinFrameSize = v;
        if (const std::uint32_t v = BE24(b, 7)) FMaxFrameSize = v;
    }
    if (n >= 14) {
        // The 20 bits span two and a half bytes: 0A C4 4x gives 0x0AC44, or 44100.
        const std::uint32_t rate =
            std::uint32_t(b[10]) << 12 | std::uint32_t(b[11]) << 4 | b[12] >> 4;
        if (rate == 0)
            Warn("STREAMINFO gives a sample rate of 0, which no stream has.");
        else
            FSampleRate = rate;
        // Channels and bits share bytes 12 and 13 with the rate and the total. With 0x42 0xF0 the
        // channels are 1 + 1 = 2 and the bits 15 + 1 = 16.
        FChannels = (b[12] >> 1 & 7) + 1u;
        FBitsPerSample = ((b[12] & 1u) << 4 | b[13] >> 4) + 1u;
    }
    if (n >= 18) {
        // The low half of byte 13 holds the top four of the 36 bits.
        FTotalSamples = std::uint64_t(b[13] & 0x0F) << 32 | BE32(b, 14);
    }
    if (n >= 34) {
        static constexpr char Hex[] = "0123456789abcdef";
        std::array<char, 32> md5{};
        bool zero = true;
        for (std::size_t i = 18; i < 34; ++i) {
            md5[2 * (i - 18)] = Hex[b[i] >> 4];
            md5[2 * (i - 18) + 1] = Hex[b[i] & 15];
            zero = zero && b[i] == 0;
        }
        // An MD5 of all zeros means the encoder did not compute one.
        if (!zero) FMD5.emplace(md5.data(), md5.size());
    }
}

FLACPicture FLAC::ReadPicture(BinaryFile& File, std::int64_t At, std::uint32_t Length) {
    std::string warning;
    std::optional<std::uint64_t> dataAt;
    // The head as far as the file's head window holds it is taken from there.
    std::int64_t held = 0;
    File.Seek(At);
    const unsigned char* inPlace = File.Held(held);
    // The window may reach beyond this block, so it is cut to the block's length.
    held = std::min<std::int64_t>(held, Length);
    const auto fetch = [&](std::uint64_t From, std::uint8_t* Out, std::size_t Count) {
        if (inPlace && From + Count <= std::uint64_t(held)) {
            std::memcpy(Out, inPlace + From, Count);
            return Count;
        }
        inPlace = nullptr;  // a read of the file may refill what it pointed into
        File.Seek(At + std::int64_t(From));
        return std::size_t(File.Read(Out, std::int64_t(Count)));
    };
    FLACPicture p = ParsePictureHead(Length, fetch, warning, dataAt);
    CleanText(p.Picture.MIME);
    CleanText(p.Picture.Description);
    // The parser counts from the start of the block's body; stored is the place in the file, where
    // FLACPictureBytes seeks.
    if (dataAt) p.Picture.Offset = At + std::int64_t(*dataAt);
    if (!warning.empty())
        Warn("The PICTURE block " + Offset(At - BlockHeaderSize) + ": " + warning + ".");
    return p;
}

FLACCueSheet FLAC::ReadCueSheet(BinaryFile& File, std::int64_t At, std::uint32_t Length) {
    FLACCueSheet c;
    const std::string where = Offset(At - BlockHeaderSize);
    if (Length < CueSheetHead) {
        Warn("The CUESHEET block " + where + " is shorter than its 396-byte head.");
        return c;
    }
    // Length is already cut to what the file holds, so the exact read below fits.
    std::vector<std::uint8_t> b(std::min(Length, CueSheetReadLimit));
    File.Seek(At);
    File.ReadExact(b.data(), std::int64_t(b.size()));
    const std::span<const std::uint8_t> s(b);
    std::string catalog(reinterpret_cast<const char*>(b.data()), 128);
    // The catalog number is padded with zero bytes to 128; one that fills the field has no
    // terminator and is kept whole.
    catalog.resize(catalog.find('\0') == std::string::npos ? 128 : catalog.find('\0'));
    c.CatalogNumber = CleanUTF8(catalog);
    c.LeadIn = BE64(s, 128);
    c.CD = (b[136] & 0x80) != 0;
    // This is the count as stated. Tracks may hold fewer when the block ends early, so the two
    // should not be taken as equal.
    c.StoredTracks = b[395];
    std::size_t at = CueSheetHead;
    for (unsigned t = 0; t < c.StoredTracks; ++t) {
        // The subtraction cannot wrap, because the loop ends below as soon as at passes the end.
        if (b.size() - at < CueTrackSize) {
            Warn("The CUESHEET block " + where + " ends inside track " + std::to_string(t + 1) +
                 ".");
            break;
        }
        FLACCueTrack& track = c.Tracks.emplace_back();
        track.Offset = BE64(s, at);
        track.Number = b[at + 8];
        std::string isrc(reinterpret_cast<const char*>(b.data() + at + 9), 12);
        isrc.resize(isrc.find('\0') == std::string::npos ? 12 : isrc.find('\0'));
        track.ISRC = CleanUTF8(isrc);
        // The flag is set for tracks that are not audio, hence the test for zero.
        track.Audio = (b[at + 21] & 0x80) == 0;
        track.PreEmphasis = (b[at + 21] & 0x40) != 0;
        track.IndexPoints = b[at + 35];
        // Index points are counted but not read: a track with 2 of them takes 36 + 24 = 60 bytes.
        // If they run past the end, the track itself stays listed.
        at += CueTrackSize + std::size_t(track.IndexPoints) * CueIndexSize;
        if (at > b.size()) {
            Warn("The CUESHEET block " + where + " ends inside track " + std::to_string(t + 1) +
                 "'s index points.");
            break;
        }
    }
    return c;
}

// Searches the last bytes of the audio from its end backwards for a frame header whose CRC-8
// holds and whose frame, up to the end of the audio, ends in its CRC-16.
void FLAC::FindLastFrame(BinaryFile& File) {
    std::int64_t bound = FrameSearchMax;
    if (FMaxFrameSize)
        bound = std::int64_t(*FMaxFrameSize);
    else if (FMaxBlockSize && FChannels && FBitsPerSample)
        bound = std::clamp<std::int64_t>(
            std::int64_t(*FMaxBlockSize) * *FChannels * ((*FBitsPerSample + 7) / 8) + 1024,
            FrameSearchMin, FrameSearchMax);
    const std::int64_t from = std::max(FAudioStart, FAudioEnd - bound);
    std::vector<std::uint8_t> b(std::size_t(FAudioEnd - from));
    File.Seek(from);
    File.ReadExact(b.data(), std::int64_t(b.size()));
    const std::span<const std::uint8_t> s(b);
    int checks = 0;
    // The step down comes before the body, so the first place tried is the third byte from the end
    // and b[i + 1] exists. The direction matters: an intact frame with its CRC leaves the register
    // at 0, so the start of an earlier frame would match up to the end as well. Only the first
    // match from the end is the last frame.
    for (std::size_t i = b.size() < 2 ? 0 : b.size() - 2; i-- > 0;) {
        if (b[i] != 0xFF || (b[i + 1] & 0xFE) != 0xF8) continue;
        const auto h = DecodeFrameHeader(s.subspan(i, std::min(FrameHeaderLimit, b.size() - i)));
        if (!h) continue;
        if (++checks > FrameCheckLimit) break;
        if (b.size() - i < 8 || FrameCRC16(s.subspan(i, b.size() - i - 2)) != BE16(s, b.size() - 2))
            continue;
        // Fixed blocking numbers frames, not samples. The stream's block size is used for the
        // frames before, as the last one may be shorter: frame 100 at 4096 with 1000 samples of
        // its own gives 409600 + 1000 = 410600.
        const std::uint64_t first = h->Variable ? h->Number : h->Number * FMaxBlockSize.value_or(0);
        FSamples = std::int64_t(first + h->BlockSize);
        FSamplesFromLastFrame = true;
        return;
    }
    Warn("STREAMINFO does not state the stream's length (total samples 0), and no frame in the "
         "last " +
         std::to_string(b.size()) + " bytes of the audio ends it with matching CRCs.");
}

std::optional<double> FLAC::Duration() const {
    if (!FSamples || !FSampleRate) return std::nullopt;
    // The rate cannot be 0 here, since ReadStreamInfo leaves it unset in that case.
    return double(*FSamples) / double(*FSampleRate);
}

std::int64_t FLAC::AudioBytes() const {
    return FAudioStart < 0 ? 0 : std::max<std::int64_t>(0, FAudioEnd - FAudioStart);
}

std::optional<std::int64_t> FLAC::BitRate() const {
    if (!FSamples || !FSampleRate || *FSamples == 0 || FAudioStart < 0) return std::nullopt;
    // Floating point, because bytes * 8 * rate can exceed 64 bits. 5000000 bytes over 441000
    // samples at 44100 Hz give 4000000 bits per second.
    const long double rate = static_cast<long double>(AudioBytes()) * 8 * *FSampleRate / *FSamples;
    // Keeps the rounded value within the range of the 64-bit result.
    if (!(rate < 9.2e18L)) return std::nullopt;
    return std::int64_t(std::llround(rate));
}

// Index counts pictures in file order, those of PICTURE blocks and those inside the comment
// together, starting at 0. Out is filled only on success and is empty otherwise.
bool FLACPictureBytes(File& F, std::size_t Index, std::vector<std::uint8_t>& Out) {
    Out.clear();
    try {
        FLAC flac;
        if (!flac.LoadFromFile(F)) return false;
        BinaryFile file(F);
        std::size_t n = 0;
        const auto commentAt = [&]() -> std::int64_t { return flac.Comment().Offset(); };
        for (const FLACBlock& b : flac.Blocks()) {
            // The order of the test matters: n advances only at blocks that have a picture.
            if (b.Picture && n++ == Index) {
                const TagPicture& p = b.Picture->Picture;
                if (!p.Size || !p.Offset) return false;
                Out.resize(std::size_t(*p.Size));
                file.Seek(*p.Offset);
                file.ReadExact(Out.data(), std::int64_t(Out.size()));
                return true;
            }
            // Goes into the fields only at the block that was loaded as the comment; a second one
            // left out by WalkBlocks adds nothing to the count.
            if (b.Type != CommentType || b.Offset + BlockHeaderSize != commentAt()) continue;
            for (const VorbisCommentField& f : flac.Comment().Fields()) {
                if (!f.Picture || n++ != Index) continue;
                // A field's size covers key, "=" and value. With the 22 letters of
                // METADATA_BLOCK_PICTURE, a field of 1023 bytes leaves 1000 of base64.
                if (f.ValueAt < 0 || f.Size < f.Key.size() + 1) return false;
                // The value's base64, bounded by its field (inside a block of at most 16 MiB).
                std::string text(f.Size - f.Key.size() - 1, '\0');
                file.Seek(f.ValueAt);
                file.ReadExact(text.data(), std::int64_t(text.size()));
                std::string bytes;
                if (!DecodeBase64(text, bytes)) return false;
                // Under another key the decoded bytes are the image itself; under this one they
                // are a whole PICTURE block body, whose head must be parsed to find the image.
                if (!EqualNoCaseAscii(f.Key, "METADATA_BLOCK_PICTURE")) {
                    Out.assign(bytes.begin(), bytes.end());
                    return true;
                }
                std::string warning;
                std::optional<std::uint64_t> dataAt;
                const auto fetch = [&](std::uint64_t From, std::uint8_t* To, std::size_t Count) {
                    // Serves the parser from memory, giving a short count at the end as a file
                    // read would.
                    if (From >= bytes.size()) return std::size_t(0);
                    const std::size_t k = std::min<std::size_t>(Count, bytes.size() - From);
                    std::copy_n(bytes.data() + From, k, reinterpret_cast<char*>(To));
                    return k;
                };
                const FLACPicture p = ParsePictureHead(bytes.size(), fetch, warning, dataAt);
                if (!dataAt || !p.Picture.Size) return false;
                Out.assign(bytes.begin() + std::ptrdiff_t(*dataAt),
                           bytes.begin() + std::ptrdiff_t(*dataAt + *p.Picture.Size));
                return true;
            }
        }
    } catch (const std::exception&) {
        // A read that failed midway may have left Out sized but only partly filled.
        Out.clear();
    }
    return false;
}

// "fLaC" at the start, or behind an ID3v2 tag.
template <>
bool SignatureMatches<ReaderKey::flac>(std::span<const std::uint8_t> Head) {
    return Head.size() >= 4 && Head[0] == 'f' && Head[1] == 'L' && Head[2] == 'a' && Head[3] == 'C';
}

}  // namespace tagscope
