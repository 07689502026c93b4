/*
 * Gathers the facts of an MP4 file's first sound track: format, rate, channels, sample count,
 * encoder delay, bytes, tags and chapters. Load walks the top-level boxes once; ReadMoov and
 * ReadTrack note where the tables lie and read the sample entry and time table on the way if the
 * box order allows. ReadSound then reads what is left, Count settles duration, packets and bytes,
 * and Priming turns them into samples. The steps pass results through optional members, an empty
 * one meaning not known, so their order matters. Most trouble becomes a warning; FError is for a
 * file without a usable moov or sound track.
 */
#include "readers/MP4.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>

#include "files/BinaryFile.h"
#include "platform/Text.h"
#include "readers/Bytes.h"
#include "readers/Guarded.h"
#include "readers/ReaderTable.h"
#include "readers/UTF8.h"
#include "readers/mp4/Boxes.h"

namespace tagscope {

namespace mp4 {

// What one trak holds, as far as the facts need it: the boxes are read once the handler says
// it is the sound track.
struct TrackBoxes {
    MP4Track Track;
    // The first box of each kind in the track; later duplicates are ignored. Only positions are
    // kept, so a table can still be read after the top-level walk.
    std::optional<Box> Stsd, Stts, Stsz;
    std::optional<std::int64_t> EditMediaTime;  // the first edit that is not empty
    std::optional<std::uint64_t> EditDuration;
    int Edits = 0;  // edits that are not empty
    bool Sound = false;  // the handler is "soun"
    // The first sound track's sample entry is read where the walk meets it, while the bytes
    // are at hand, rather than by going back to it.
    bool ReadEntry = false;
    // These two tell ReadSound and Count that the work was done during the walk. Without them the
    // sample entry would be read twice, and its type appended twice to FSampleEntry.
    bool EntryRead = false;
    bool SttsRead = false;
};

// The sound track's samples in a fragmented file's moof boxes.
struct Fragments {
    std::uint32_t TrackId = 0;
    std::optional<std::uint32_t> TrexDuration, TrexSize;  // mvex/trex defaults
    std::uint64_t Duration = 0, Samples = 0, Bytes = 0;
    // The two flags differ in what they cost: without BytesKnown only the byte total is dropped,
    // while without Counted the duration and the sample count go too.
    bool BytesKnown = true;
    bool Counted = true;  // false once a fragment could not be counted
    int Count = 0;
};

}  // namespace mp4

namespace {

using mp4::Box;
using mp4::Code;

// Fragments read for a duration: a fragment a second is an hour's file; beyond, the samples
// are not counted.
constexpr int FragmentLimit = 8192;

// The version byte is the top one of the big-endian word and is masked off. B must hold at least
// four bytes.
std::uint32_t Flags24(std::span<const std::uint8_t> B) { return BE32(B, 0) & 0xFFFFFF; }

// The defaults of the track's trex box in moov/mvex.
void ReadTrex(mp4::BoxWalk& Walk, const Box& Moov, mp4::Fragments& F) {
    // Returning false from a visitor ends that walk, so the search stops at the first mvex and,
    // inside it, at the first trex of the track. If none matches, both defaults stay empty, and a
    // fragment must then state its own.
    Walk.Children(Moov.PayloadAt, Moov.End, 1, [&](const Box& M) {
        if (M.Type != Code("mvex")) return true;
        Walk.Children(M.PayloadAt, M.End, 2, [&](const Box& T) {
            const auto x = Walk.Payload(T, 24);
            if (T.Type != Code("trex") || x.size() < 24 || BE32(x, 4) != F.TrackId) return true;
            // The payload is version and flags, track id at 4, sample description index at 8, then
            // the default duration at 12 and the default size at 16.
            F.TrexDuration = BE32(x, 12);
            F.TrexSize = BE32(x, 16);
            return false;
        });
        return false;
    });
}

// One moof: its traf boxes of the track, their tfhd defaults and trun samples. Every count
// is checked against the bytes its box holds.
void ReadFragment(mp4::BoxWalk& Walk, const Box& Moof, mp4::Fragments& F) {
    mp4::Blocks& bytes = Walk.Bytes();
    Walk.Children(Moof.PayloadAt, Moof.End, 1, [&](const Box& Traf) {
        if (Traf.Type != Code("traf")) return true;
        // Set by tfhd and needed by trun: a run met before its tfhd is passed over, since it
        // cannot be told whose it is.
        bool ours = false;
        // Each traf starts again from the trex defaults, so what one tfhd overrides does not leak
        // into the next.
        std::optional<std::uint32_t> duration = F.TrexDuration, size = F.TrexSize;
        Walk.Children(Traf.PayloadAt, Traf.End, 2, [&](const Box& B) {
            const auto x = Walk.Payload(B, 40);
            if (B.Type == Code("tfhd")) {
                if (x.size() < 8) return false;
                const std::uint32_t flags = Flags24(x);
                ours = BE32(x, 4) == F.TrackId;
                // Optional fields stand in flag order after the track id: 8 bytes for 0x01, 4 for
                // 0x02, then duration and size. With flags 0x19 the duration is at 8 + 8 = 16 and
                // the size at 20.
                std::size_t at = 8 + (flags & 0x01 ? 8 : 0) + (flags & 0x02 ? 4 : 0);
                if (flags & 0x08) {
                    if (at + 4 > x.size()) return false;
                    duration = BE32(x, at);
                    at += 4;
                }
                if (flags & 0x10) {
                    if (at + 4 > x.size()) return false;
                    size = BE32(x, at);
                }
                // For another track's tfhd this ends the walk of the traf at once, and its runs
                // are not looked at.
                return ours;
            }
            if (B.Type != Code("trun") || !ours) return true;
            if (x.size() < 8) {
                F.Counted = false;
                return false;
            }
            const std::uint32_t flags = Flags24(x), count = BE32(x, 4);
            // The header is 8 bytes, plus 4 each for a data offset and for the first sample's
            // flags. Each of the four bits in 0xF00 adds a 4-byte field to every sample. With
            // flags 0x301, head is 12 and an entry 8 bytes, so a payload of 52 bytes has room for
            // 40 / 8 = 5 samples.
            const std::int64_t head = 8 + (flags & 0x01 ? 4 : 0) + (flags & 0x04 ? 4 : 0);
            const bool durations = flags & 0x100, sizes = flags & 0x200;
            const std::int64_t entry = std::int64_t(4) * std::popcount(flags & 0xF00);
            const std::int64_t room = B.PayloadSize() - head;
            // The three cases: a box too short for its own optional fields, more samples than it
            // has room for, and runs that carry no durations when no default exists either.
            // Checking the count first bounds the loop below by the box's size.
            if (room < 0 || (entry > 0 && count > room / entry) || (!durations && !duration)) {
                Walk.Warn(mp4::Words({"a trun box of ", count,
                                      " samples that its box or the defaults do not describe"}));
                F.Counted = false;
                return false;
            }
            // A run without sample fields may claim any count: the sums stay far from overflow.
            constexpr std::uint64_t Most = std::uint64_t(1) << 62;
            F.Samples += count;
            if (!durations) F.Duration += std::uint64_t(count) * *duration;
            // With neither sizes in the run nor a default, the samples still count towards the
            // duration; only the byte total is given up.
            if (!sizes) {
                if (size)
                    F.Bytes += std::uint64_t(count) * *size;
                else
                    F.BytesKnown = false;
            }
            if (durations || sizes) {
                std::int64_t at = B.PayloadAt + head;
                for (std::uint32_t i = 0; i < count; ++i, at += entry) {
                    // The duration comes first in an entry when present, and the size follows it.
                    // Sample flags and composition offsets are stepped over by the stride.
                    const auto e = bytes.Exact(at, entry);
                    if (durations) F.Duration += BE32(e, 0);
                    if (sizes) F.Bytes += BE32(e, durations ? 4 : 0);
                }
            }
            if (F.Duration > Most || F.Bytes > Most) {
                Walk.Warn("the fragments' samples add up to more than a file can hold");
                F.Counted = false;
                return false;
            }
            return true;
        });
        return true;
    });
}

constexpr std::array<std::uint32_t, 13> RateTable{96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                  22050, 16000, 12000, 11025, 8000,  7350};

// Bits of a byte string, most significant first; reading past the end gives zeros and marks it.
class Bits {
public:
    Bits(const std::uint8_t* B, std::size_t Count) : FBytes(B), FCount(Count) {}
    // Out of line: a config reads some thirty fields, and each copy of this would grow its
    // reader more than the call costs.
    [[gnu::noinline]] std::uint32_t Read(int N) {
        // Up to 32 bits inside the bytes: the five bytes at most that hold them, at once.
        if (N > 0 && N <= 32 && FAt + std::size_t(N) <= FCount * 8) {
            // Gathers the bytes from the one holding FAt to the one holding the last bit, then
            // drops the bits behind the field. Reading 4 bits at position 5 of 12 10 gives end 9
            // and w 0x1210; shifted right by 7 it is 0x24, and the mask leaves 4.
            const std::size_t end = FAt + std::size_t(N);
            std::uint64_t w = 0;
            for (std::size_t i = FAt / 8; i < (end + 7) / 8; ++i) w = w << 8 | FBytes[i];
            // The outer remainder makes the shift 0, not 8, when the field ends on a byte
            // boundary.
            w >>= (8 - end % 8) % 8;
            FAt = end;
            // N is at least 1 here, so the shift is at most 63; a shift by 64 would be undefined.
            return std::uint32_t(w & (~std::uint64_t(0) >> (64 - N)));
        }
        // The slow way serves reads that cross the end, and skips longer than 32 bits, of which
        // only the last 32 bits remain in the result. N of 0 reads nothing and returns 0.
        std::uint32_t v = 0;
        for (int i = 0; i < N; ++i) {
            const std::size_t byte = FAt / 8;
            std::uint32_t bit = 0;
            if (byte < FCount)
                bit = FBytes[byte] >> (7 - FAt % 8) & 1;
            else
                FPast = true;
            ++FAt;
            v = v << 1 | bit;
        }
        return v;
    }
    // FAt goes on counting past the end, so the comparison comes before the subtraction, which
    // would wrap.
    std::size_t Left() const { return FAt >= FCount * 8 ? 0 : FCount * 8 - FAt; }
    bool Past() const { return FPast; }

private:
    const std::uint8_t* FBytes;
    std::size_t FCount;
    std::size_t FAt = 0;
    bool FPast = false;
};

// Five bits hold types up to 30; 31 is an escape to six more bits. Type 39 is stored as 31
// followed by 7.
std::uint32_t ReadAOT(Bits& B) {
    const std::uint32_t aot = B.Read(5);
    return aot == 31 ? 32 + B.Read(6) : aot;
}

std::optional<std::uint32_t> ReadRate(Bits& B) {
    const std::uint32_t index = B.Read(4);
    // Index 15 is followed by the rate itself in 24 bits. Indexes 13 and 14 have no entry in the
    // table and give no rate, which ReadASC reports.
    if (index == 15) return B.Read(24);
    if (index < RateTable.size()) return RateTable[index];
    return std::nullopt;
}

// The channels of a program config element, from its element counts.
std::optional<std::uint32_t> PCEChannels(Bits& B) {
    // These ten bits are only skipped; the rate is taken from the config around this element, not
    // from here.
    B.Read(4 + 2 + 4);  // element tag, object type, rate index
    const std::uint32_t front = B.Read(4), side = B.Read(4), back = B.Read(4), lfe = B.Read(2);
    const std::uint32_t assoc = B.Read(3), cc = B.Read(4);
    if (B.Read(1)) B.Read(4);  // mono mixdown
    if (B.Read(1)) B.Read(4);  // stereo mixdown
    if (B.Read(1)) B.Read(3);  // matrix mixdown
    std::uint32_t channels = lfe;
    // Front, side and back elements share one layout, a pair flag and a 4-bit tag, so one loop
    // takes all three. Front 2 (one single, one pair), back 1 (a pair) and lfe 1 give 1 + 2 + 2 +
    // 1 = 6 channels.
    for (std::uint32_t i = 0; i < front + side + back; ++i) {
        channels += B.Read(1) ? 2 : 1;  // a channel pair, or a single channel
        B.Read(4);
    }
    // The value is not wanted: the read moves past the LFE, data and coupling elements, so that
    // the fields behind them in ReadASC line up. It also marks the element as cut short when they
    // do not fit.
    B.Read(int(4 * lfe + 4 * assoc + 5 * cc));
    if (B.Past()) return std::nullopt;
    return channels;
}

std::string ProfileName(std::uint32_t AOT) {
    switch (AOT) {
    case 1: return "AAC Main";
    case 2: return "AAC LC";
    case 3: return "AAC SSR";
    case 4: return "AAC LTP";
    case 6: return "AAC Scalable";
    case 17: return "ER AAC LC";
    case 19: return "ER AAC LTP";
    case 20: return "ER AAC Scalable";
    case 23: return "ER AAC LD";
    case 39: return "ER AAC ELD";
    case 42: return "USAC";
    default: return "audio object type " + std::to_string(AOT);
    }
}

// Tells ReadASC whether the config goes on with the general audio fields. For other types those
// bits mean something else, so the frame length and channel layout there are not read from them.
bool GASpecific(std::uint32_t AOT) {
    return AOT == 1 || AOT == 2 || AOT == 3 || AOT == 4 || AOT == 6 || AOT == 7 || AOT == 17 ||
           (AOT >= 19 && AOT <= 23);
}

// x × Num ÷ Den, rounded, or none when it does not fit.
std::optional<std::int64_t> Scaled(std::int64_t X, std::uint64_t Num, std::uint64_t Den) {
    if (Den == 0) return std::nullopt;
    // In whole numbers while the factors are below 2^31 and 2^32 and the quotient below 2^30:
    // there the long double quotient, its error under 2^-35 and a fraction at least 2^-33 from
    // a half, rounds as the exact one does.
    constexpr std::uint64_t Bit30 = std::uint64_t(1) << 30;
    if (X >= 0 && std::uint64_t(X) < 2 * Bit30 && Num < 4 * Bit30 && Den < 4 * Bit30) {
        // The product stays below 2^63. The remainder decides the rounding, with a half going up:
        // 1 × 44100 ÷ 600 has quotient 73 and remainder 300, and 2 × 300 reaches 600, so the
        // result is 74.
        const std::uint64_t p = std::uint64_t(X) * Num, q = p / Den, r = p % Den;
        if (q < Bit30) return std::int64_t(q + (2 * r >= Den ? 1 : 0));
    }
    const long double v = static_cast<long double>(X) * Num / Den;
    // Written as a negation so that a value that is not a number fails as well. The bound lies
    // just under 2^63, which keeps llround in range.
    if (!(std::fabs(v) < 9.2e18L)) return std::nullopt;
    return std::int64_t(std::llround(v));
}

// Three letters of 5 bits each, counted from 0x60: 0x15C7 splits into 5, 14 and 7, which is "eng".
// A value outside a to z, such as a field of zeros, gives an empty string rather than a partial
// code.
std::string Language(std::uint16_t Packed) {
    std::string s;
    for (int shift : {10, 5, 0}) {
        const int c = (Packed >> shift & 0x1F) + 0x60;
        if (c < 'a' || c > 'z') return {};
        s += char(c);
    }
    return s;
}

// The iTunSMPB text: " 00000000 PPPPPPPP EEEEEEEE LLLLLLLLLLLLLLLL ...", hex words.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the three in the order the text holds them.
bool ParseSMPB(std::string_view Text, std::int64_t& Priming, std::int64_t& Padding,
               std::int64_t& Length) {
    // The first word is parsed only to get past it; priming, padding and length are the second to
    // fourth. The outputs are written after all four have been found, so a failed parse leaves the
    // caller's values alone.
    std::array<std::uint64_t, 4> words{};
    std::size_t at = 0;
    for (std::uint64_t& w : words) {
        while (at < Text.size() && Text[at] == ' ') ++at;
        const std::size_t start = at;
        w = 0;
        // Sixteen hex digits fill a 64-bit word, so the limit keeps the shift from dropping
        // digits. A word of 00000840 gives 2112.
        while (at < Text.size() && at - start < 16 && std::isxdigit(std::uint8_t(Text[at]))) {
            const char c = LowerAscii(Text[at++]);
            w = w << 4 | std::uint64_t(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        if (at == start) return false;
    }
    if (words[3] > std::uint64_t(INT64_MAX)) return false;
    Priming = std::int64_t(words[1]);
    Padding = std::int64_t(words[2]);
    Length = std::int64_t(words[3]);
    return true;
}

}  // namespace

// Load resets nothing itself, and much of what it does adds to what is there: brands and the
// sample entry are appended, tracks, chapters and mdat sizes accumulate. A new member has to be
// reset here as well.
void MP4::Clear() {
    FValid = false;
    FError.clear();
    FWarnings.clear();
    FMajorBrand.clear();
    FCompatibleBrands.clear();
    FFragmented = false;
    // Not 0, which is a valid position for a moov at the start of the file; a value below 0 stands
    // for no moov met.
    FMoovAt = -1;
    FMoovAfterMdat = false;
    FFormat.clear();
    FSampleEntry.clear();
    FOTI.reset();
    FAOT.reset();
    FProfile.clear();
    FSBR.clear();
    FPS.reset();
    FChannelConfig.reset();
    FCoreRate.reset();
    FFrameLength.reset();
    FMaxBitRate.reset();
    FAvgBitRate.reset();
    FSampleRate.reset();
    FChannels.reset();
    FBits.reset();
    FSamples.reset();
    FSamplesExact = false;
    FEncoderDelay.reset();
    FEncoderPadding.reset();
    FDelayFrom.clear();
    FMediaDuration.reset();
    FMediaTimescale.reset();
    FPackets.reset();
    FAudioBytes.reset();
    FMovieTimescale.reset();
    FMovieDuration.reset();
    FEditMediaTime.reset();
    FEditDuration.reset();
    FTracks.clear();
    FChapters.clear();
    FMdatBytes = 0;
    FMdatCount = 0;
    FFragmentDuration.reset();
    FFragmentPackets = 0;
    FFragmentBytes.reset();
    FTags.Clear();
    FFileSize = 0;
}

bool MP4::LoadFromFile(const std::string& FileName) { return LoadByPath(*this, FileName); }

bool MP4::LoadFromFile(File& File) {
    return ClearedOnFailure(*this, [&] {
        BinaryFile file(File);
        return Load(file);
    });
}

// Takes each text once, as BoxWalk::Warn does, but into FWarnings. The walk's own warnings gather
// in a separate list that Load puts in front at the end, so which Warn is called decides the
// order.
void MP4::Warn(std::string Text) {
    if (std::find(FWarnings.begin(), FWarnings.end(), Text) == FWarnings.end())
        FWarnings.push_back(std::move(Text));
}

bool MP4::Load(BinaryFile& File) {
    FFileSize = File.Size();
    std::vector<std::string> boxWarnings;
    mp4::Blocks bytes(File);
    mp4::BoxWalk walk(bytes, boxWarnings);
    mp4::TrackBoxes sound;
    bool haveSound = false;
    std::int64_t moovEnd = 0;
    std::optional<Box> moov;
    mp4::Fragments fragments;
    walk.Children(0, FFileSize, 0, [&](const Box& B) {
        switch (B.Type) {
        case Code("ftyp"): {
            // The major brand comes first, then four bytes of minor version that are skipped, then
            // the compatible brands. The 64 bytes taken hold at most (64 - 8) / 4 = 14 of those;
            // further ones are left out.
            const auto b = walk.Payload(B, 64);
            if (b.size() >= 4) mp4::AppendType(FMajorBrand, BE32(b, 0));
            if (b.size() > 8) FCompatibleBrands.reserve((b.size() - 8) / 4);
            for (std::size_t at = 8; at + 4 <= b.size(); at += 4)
                mp4::AppendType(FCompatibleBrands.emplace_back(), BE32(b, at));
            break;
        }
        case Code("mdat"):
            FMdatBytes += std::uint64_t(B.PayloadSize());
            ++FMdatCount;
            // Behind mdat stands moov, in files written without faststart: the read of its
            // header fetches the start of its payload too.
            bytes.Reach(FFileSize);
            break;
        case Code("moof"):
            // Set before the check below, so that a moof in front of the moov still marks the file
            // as fragmented even though its samples cannot be assigned to a track.
            FFragmented = true;
            // The fragments behind a fragmented file's moov hold the samples' durations.
            if (!moov || !haveSound || !fragments.Counted) break;
            // The track id and the trex defaults are fetched once, at the first fragment, when
            // moov is known to have been read.
            if (fragments.Count == 0) {
                fragments.TrackId = sound.Track.Id;
                ReadTrex(walk, *moov, fragments);
            }
            // Ending the top-level walk leaves FMdatBytes incomplete, which does no harm here:
            // Count does not use it once FFragmented is set.
            if (++fragments.Count > FragmentLimit) {
                Warn(mp4::Words(
                    {"more than ", FragmentLimit, " fragments; their samples are not counted"}));
                fragments.Counted = false;
                return false;
            }
            bytes.Reach(B.End);
            ReadFragment(walk, B, fragments);
            bytes.Reach(0);
            break;
        case Code("moov"):
            // The first moov wins. Reading a second would append its tracks, tags and chapters to
            // those of the first.
            if (FMoovAt >= 0) {
                walk.Warn(mp4::Words({"a second moov box at ", B.At, " is not read"}));
                break;
            }
            FMoovAt = B.At;
            moov = B;
            FMoovAfterMdat = FMdatCount > 0;
            moovEnd = B.End;
            // Lets the block reads run ahead to the end of the moov, so its many small boxes come
            // from few reads. Reset afterwards, or the next top-level header would be fetched with
            // the wrong reach.
            bytes.Reach(B.End);
            ReadMoov(walk, B, sound, haveSound);
            bytes.Reach(0);
            break;
        default: break;
        }
        return true;
    });
    // All or nothing: a sum that stopped at a bad fragment would pass for a shorter file, so it is
    // dropped.
    if (fragments.Count > 0 && fragments.Counted) {
        FFragmentDuration = fragments.Duration;
        FFragmentPackets = fragments.Samples;
        if (fragments.BytesKnown) FFragmentBytes = fragments.Bytes;
    }
    if (FMoovAt < 0)
        FError = FMdatCount ? "no moov box outside the media data" : "no moov box";
    else if (!haveSound)
        FError = "no sound track";
    if (FError.empty()) {
        // The sound track's tables are read once the whole top level is known (the mdat boxes
        // after a moov at the start count the audio bytes).
        bytes.Reach(moovEnd);
        ReadSound(walk, sound);
        bytes.Reach(0);
    }
    // The walk's warnings first: they tell why later facts may be missing.
    FWarnings.insert(FWarnings.begin(), boxWarnings.begin(), boxWarnings.end());
    // Has to follow ReadSound, which can still set FError. The return value does not tell a usable
    // file from one without a sound track; FValid and FError do.
    FValid = FError.empty();
    return true;
}

void MP4::ReadMoov(mp4::BoxWalk& Walk, const Box& Moov, mp4::TrackBoxes& Sound, bool& HaveSound) {
    Walk.Children(Moov.PayloadAt, Moov.End, 1, [&](const Box& B) {
        switch (B.Type) {
        case Code("mvhd"): {
            const auto b = Walk.Payload(B, 32);
            // Version 0 stores its two dates in 32 bits and version 1 in 64, which moves the time
            // scale from offset 12 to 20; the duration follows it and is itself 64 bits wide in
            // version 1. Other versions leave both facts empty.
            if (b.size() >= 20 && b[0] == 0) {
                FMovieTimescale = BE32(b, 12);
                FMovieDuration = BE32(b, 16);
            } else if (b.size() >= 32 && b[0] == 1) {
                FMovieTimescale = BE32(b, 20);
                FMovieDuration = std::uint64_t(BE32(b, 24)) << 32 | BE32(b, 28);
            }
            break;
        }
        case Code("trak"): {
            mp4::TrackBoxes t;
            t.ReadEntry = !HaveSound;
            ReadTrack(Walk, B, t);
            // Copied into the list before the move below, which may empty t's strings. Past
            // TagEntryLimit tracks are no longer listed, but the search for a sound track goes on.
            if (FTracks.size() < TagEntryLimit) FTracks.push_back(t.Track);
            if (!HaveSound && t.Sound) {
                Sound = std::move(t);
                HaveSound = true;
            }
            break;
        }
        case Code("mvex"): FFragmented = true; break;
        case Code("meta"): FTags.ReadMeta(Walk.Bytes(), B, 2); break;
        case Code("udta"):
            Walk.Children(B.PayloadAt, B.End, 2, [&](const Box& U) {
                // The last argument is one higher than for a meta directly under moov, in step
                // with the extra level of udta.
                if (U.Type == Code("meta")) FTags.ReadMeta(Walk.Bytes(), U, 3);
                if (U.Type == Code("chpl")) ReadChapters(Walk, U);
                return true;
            });
            break;
        default: break;
        }
        return true;
    });
}

void MP4::ReadTrack(mp4::BoxWalk& Walk, const Box& Trak, mp4::TrackBoxes& Out) {
    const auto readStbl = [&](const Box& Stbl) {
        Walk.Children(Stbl.PayloadAt, Stbl.End, 5, [&](const Box& S) {
            if (S.Type == Code("stsd") && !Out.Stsd) {
                Out.Stsd = S;
                const auto h = Walk.Payload(S, 16);
                // Version and flags, the entry count and the first entry's size come before its
                // type, at offset 12. This gives each track its sample entry name without parsing
                // the entry.
                if (h.size() >= 16) mp4::AppendType(Out.Track.SampleEntry, BE32(h, 12));
                // Sound is known only if hdlr came before minf. In the other order nothing is read
                // here, and ReadSound does it later from the stored box.
                if (Out.ReadEntry && Out.Sound) {
                    // Must be set before ReadEntries: ReadASC compares the time scale with the
                    // core rate to recognise implicit SBR.
                    FMediaTimescale = Out.Track.Timescale;
                    ReadEntries(Walk, S);
                    Out.EntryRead = true;
                }
            }
            if (S.Type == Code("stts") && !Out.Stts) {
                Out.Stts = S;
                if (Out.ReadEntry && Out.Sound) {
                    ReadStts(Walk.Bytes(), S);
                    Out.SttsRead = true;
                }
            }
            if (S.Type == Code("stsz") && !Out.Stsz) Out.Stsz = S;
            return true;
        });
    };
    Walk.Children(Trak.PayloadAt, Trak.End, 2, [&](const Box& B) {
        if (B.Type == Code("tkhd")) {
            const auto b = Walk.Payload(B, 40);
            // The track id follows the two dates, at 12 when they are 32 bits wide and at 20 when
            // they are 64.
            if (b.size() >= 16 && b[0] == 0) Out.Track.Id = BE32(b, 12);
            if (b.size() >= 24 && b[0] == 1) Out.Track.Id = BE32(b, 20);
        } else if (B.Type == Code("edts")) {
            Walk.Children(B.PayloadAt, B.End, 3, [&](const Box& E) {
                if (E.Type != Code("elst")) return true;
                const auto h = Walk.Payload(E, 8);
                if (h.size() < 8) return false;
                const bool v1 = h[0] == 1;
                const std::int64_t entry = v1 ? 20 : 12;
                const std::uint32_t count = BE32(h, 4);
                const std::int64_t room = (E.PayloadSize() - 8) / entry;
                if (count > room)
                    Walk.Warn(mp4::Words(
                        {"an edit list of ", count, " entries in a box that holds ", room}));
                // The loop is bounded by what the box can hold, whatever the count claims, and by
                // 4096 entries beyond that.
                for (std::int64_t i = 0; i < std::min<std::int64_t>(count, room) && i < 4096; ++i) {
                    const auto x = Walk.Payload(E, std::size_t(entry), 8 + i * entry);
                    if (std::int64_t(x.size()) < entry) break;
                    const std::uint64_t duration =
                        v1 ? std::uint64_t(BE32(x, 0)) << 32 | BE32(x, 4) : BE32(x, 0);
                    // The version 0 time passes through a signed 32-bit type, so 0xFFFFFFFF widens
                    // to -1, the mark of an empty edit. Widened as unsigned it would be 4294967295
                    // and count as a real start.
                    const std::int64_t time =
                        v1 ? std::int64_t(std::uint64_t(BE32(x, 8)) << 32 | BE32(x, 12))
                           : std::int64_t(std::int32_t(BE32(x, 4)));
                    if (time == -1) continue;  // an empty edit: a pause before the media
                    // Counts each edit that is not empty but keeps only the first; Priming applies
                    // that one and warns when there are more.
                    if (Out.Edits++ == 0) {
                        Out.EditMediaTime = time;
                        Out.EditDuration = duration;
                    }
                }
                return false;
            });
        } else if (B.Type == Code("mdia")) {
            Walk.Children(B.PayloadAt, B.End, 3, [&](const Box& M) {
                if (M.Type == Code("mdhd")) {
                    const auto b = Walk.Payload(M, 40);
                    // The packed language follows the duration, at 20 in version 0 and 32 in
                    // version 1, and the sizes asked for, 22 and 34, just cover its two bytes.
                    if (b.size() >= 22 && b[0] == 0) {
                        Out.Track.Timescale = BE32(b, 12);
                        Out.Track.Duration = BE32(b, 16);
                        Out.Track.Language = Language(BE16(b, 20));
                    } else if (b.size() >= 34 && b[0] == 1) {
                        Out.Track.Timescale = BE32(b, 20);
                        Out.Track.Duration = std::uint64_t(BE32(b, 24)) << 32 | BE32(b, 28);
                        Out.Track.Language = Language(BE16(b, 32));
                    }
                } else if (M.Type == Code("hdlr")) {
                    const auto b = Walk.Payload(M, 40);
                    if (b.size() >= 12) mp4::AppendType(Out.Track.Handler, BE32(b, 8));
                    Out.Sound = Out.Track.Handler == "soun";
                } else if (M.Type == Code("minf")) {
                    Walk.Children(M.PayloadAt, M.End, 4, [&](const Box& S) {
                        if (S.Type == Code("stbl")) readStbl(S);
                        return true;
                    });
                }
                return true;
            });
        }
        return true;
    });
}

void MP4::ReadEntries(mp4::BoxWalk& Walk, const Box& Stsd) {
    // A full box, the entry count, then the entries; the first one describes the track.
    Walk.Children(Stsd.PayloadAt + 8, Stsd.End, 6, [&](const Box& E) {
        ReadSampleEntry(Walk, E);
        return false;
    });
}

void MP4::ReadSound(mp4::BoxWalk& Walk, const mp4::TrackBoxes& T) {
    FMediaTimescale = T.Track.Timescale;
    if (T.Stsd && !T.EntryRead) ReadEntries(Walk, *T.Stsd);
    // ReadSampleEntry sets FFormat on each of its paths, so an empty one means that no entry was
    // reached. Stopping here leaves the counts unset.
    if (FFormat.empty()) {
        FError = "the sound track has no sample description";
        return;
    }
    // A fallback for entries and configs that state no rate; sound tracks commonly use their
    // sample rate as time scale. It precedes Priming, which needs a rate.
    if (!FSampleRate && FMediaTimescale && *FMediaTimescale > 0) FSampleRate = FMediaTimescale;
    // Count goes first: Priming works from the FMediaDuration and FPackets it completes.
    Count(Walk.Bytes(), T);
    Priming(T);
}

void MP4::ReadSampleEntry(mp4::BoxWalk& Walk, const Box& Entry) {
    mp4::AppendType(FSampleEntry, Entry.Type);
    const auto b = Walk.Payload(Entry, 48);
    if (b.size() < 28) {
        FFormat = FSampleEntry;
        Warn(mp4::Words(
            {"the sample entry \"", FSampleEntry, "\" is too short for an audio entry"}));
        return;
    }
    const std::uint16_t version = BE16(b, 8);
    // The rate is 16.16 fixed point, so the upper half is the whole number: 0xAC440000 gives
    // 44100. Rates above 65535 do not fit this field, which is one reason to prefer the codec's
    // own config.
    std::uint32_t channels = BE16(b, 16), bits = BE16(b, 18), rate = BE32(b, 24) >> 16;
    // Child boxes begin after the fixed fields: at 28, at 44 for version 1, or at 64 for version
    // 2. A wrong start would have the walk read field bytes as box headers.
    std::int64_t children = 28;
    if (version == 1) children += 16;
    if (version == 2 && b.size() >= 48) {
        children += 36;
        // Version 2 stores the rate as a big-endian 64-bit floating-point number. The bytes are
        // put into host order as an integer and its bits copied into a double.
        std::uint64_t raw = std::uint64_t(BE32(b, 32)) << 32 | BE32(b, 36);
        double r = 0;
        std::memcpy(&r, &raw, sizeof r);
        // The range check comes before the cast, as converting a value that does not fit to an
        // integer is undefined. A refused rate becomes 0, which the code below treats as not
        // stated.
        rate = std::isfinite(r) && r > 0 && r < 1e7 ? std::uint32_t(r) : 0;
        channels = BE32(b, 40);
        bits = 0;
    }
    const std::uint32_t type = Entry.Type;
    FFormat = type == Code("mp4a")   ? "aac"
              : type == Code("alac") ? "alac"
              : type == Code(".mp3") ? "mp3"
              : type == Code("Opus") ? "opus"
              : type == Code("fLaC") ? "flac"
                                     : FSampleEntry;
    // The children of the entry, and of a QuickTime wave box among them.
    std::optional<Box> esds, cookie;
    // The lambda gets itself as Self because it cannot name itself. The first esds and the first
    // alac box win, at whatever level, and the growing depth makes the walk's limit end a chain of
    // nested wave boxes.
    const auto look = [&](const Box& C, const auto& Self, int Depth) -> bool {
        if (C.Type == Code("esds") && !esds) esds = C;
        if (C.Type == Code("alac") && !cookie) cookie = C;
        if (C.Type == Code("wave"))
            Walk.Children(C.PayloadAt, C.End, Depth + 1,
                          [&](const Box& W) { return Self(W, Self, Depth + 1); });
        return true;
    };
    Walk.Children(Entry.PayloadAt + children, Entry.End, 8,
                  [&](const Box& C) { return look(C, look, 8); });
    if (FFormat == "aac") {
        if (esds) ReadESDS(Walk, *esds);
        if (!esds) Warn("the mp4a entry has no esds box: the channels and rate are the entry's");
        // ReadESDS has run by now, so the entry's own channels and rate only fill what the decoder
        // config left open.
        if (!FChannels && channels) FChannels = channels;
        if (!FSampleRate && rate) FSampleRate = rate;
        return;
    }
    if (FFormat == "alac") {
        // The box repeats the entry's type, and the cookie starts after its version and flags.
        // Frame length is at 0, bit depth at 5, channels at 9, average bit rate at 16 and sample
        // rate at 20.
        const auto k = cookie ? Walk.Payload(*cookie, 24, mp4::FullBoxHeader)
                              : std::span<const std::uint8_t>();
        if (k.size() >= 24) {
            FFrameLength = BE32(k, 0);
            FBits = k[5];
            FChannels = k[9];
            FAvgBitRate = BE32(k, 16);
            FSampleRate = BE32(k, 20);
        } else {
            Warn("the ALAC entry has no magic cookie: the channels, bits and rate are the entry's");
            FChannels = channels;
            FBits = bits;
            // A rate of 0 is left unset so that ReadSound can put the time scale in its place.
            if (rate) FSampleRate = rate;
        }
        return;
    }
    // Formats whose own headers (dOps, dfLa, the MP3 frames) are not read here.
    Warn(mp4::Words(
        {"the ", FFormat, " stream's own headers are not read; its facts are the MP4 boxes'"}));
    if (channels) FChannels = channels;
    if (FFormat == "flac" && bits) FBits = bits;
    if (FFormat == "opus")
        FSampleRate = 48000;
    else if (rate)
        FSampleRate = rate;
}

void MP4::ReadESDS(mp4::BoxWalk& Walk, const Box& ESDS) {
    const auto b = Walk.Payload(ESDS, 256, mp4::FullBoxHeader);
    std::span<const std::uint8_t> asc;
    bool bad = false;
    // Descriptors: a tag, a length of 1 to 4 bytes of 7 bits, the contents.
    const auto walk = [&](std::size_t From, std::size_t End, const auto& Self) -> void {
        for (std::size_t at = From; at + 2 <= End && !bad;) {
            const std::uint8_t tag = b[at++];
            std::size_t length = 0;
            int n = 0;
            // Seven bits a byte, the top bit saying that another follows. Both 22 and 80 80 80 22
            // in hex give a length of 34.
            for (; n < 4 && at < End; ++n) {
                const std::uint8_t c = b[at++];
                length = length << 7 | (c & 0x7F);
                if (!(c & 0x80)) break;
            }
            // Comparing with the bytes left avoids a sum. Once bad is set, the loops of the outer
            // levels end too, and only one warning is given.
            if (length > End - at) {
                bad = true;
                Warn(mp4::Words(
                    {"an esds descriptor of ", length, " bytes that runs past its box"}));
                return;
            }
            const std::size_t end = at + length;
            // An ES descriptor: a 2-byte id and a flags byte, then optional fields, then nested
            // descriptors. Each flag moves inner on; if that carries it past end, the nested walk
            // finds no room and does nothing.
            if (tag == 0x03 && length >= 3) {
                const std::uint8_t flags = b[at + 2];
                std::size_t inner = at + 3;
                if (flags & 0x80) inner += 2;
                if (flags & 0x40 && inner < end) inner += 1 + b[inner];
                if (flags & 0x20) inner += 2;
                Self(inner, end, Self);
            } else if (tag == 0x04 && length >= 13) {
                FOTI = b[at];
                FMaxBitRate = BE32(b, at + 5);
                FAvgBitRate = BE32(b, at + 9);
                Self(at + 13, end, Self);
            } else if (tag == 0x05 && asc.empty()) {
                asc = b.subspan(at, length);
            }
            at = end;
        }
    };
    walk(0, b.size(), walk);
    // These two object types are MPEG audio without an AudioSpecificConfig, so the return comes
    // before the warning about a missing one.
    if (FOTI && (*FOTI == 0x69 || *FOTI == 0x6B)) {
        FFormat = "mp3";
        Warn("the mp3 stream's own headers are not read; its facts are the MP4 boxes'");
        return;
    }
    if (FOTI && *FOTI >= 0x66 && *FOTI <= 0x68) {
        // MPEG-2 AAC: the profile is the object type indication.
        FAOT = *FOTI - 0x65;
        FProfile = ProfileName(*FAOT);
    }
    if (!asc.empty())
        ReadASC(asc.data(), asc.size());
    else if (!bad)
        Warn("the esds box holds no AudioSpecificConfig");
}

void MP4::ReadASC(const std::uint8_t* B, std::size_t Count) {
    // The bytes 12 10 show the common case: 00010 is type 2 (AAC LC), 0100 is index 4 (44100 Hz),
    // 0010 is 2 channels, and the three zero bits left mean frames of 1024, no core coder and no
    // extension.
    Bits bits(B, Count);
    std::uint32_t aot = ReadAOT(bits);
    std::optional<std::uint32_t> rate = ReadRate(bits);
    const std::uint32_t config = bits.Read(4);
    std::optional<std::uint32_t> outRate;
    bool sbr = false, ps = false, signalled = false;
    // Types 5 and 29 wrap another: the rate read before is the core's, then come the output rate
    // and the core's own type. FAOT therefore ends up as 2 for HE-AAC over LC, and the profile
    // name carries the difference.
    if (aot == 5 || aot == 29) {
        sbr = signalled = true;
        ps = aot == 29;
        outRate = ReadRate(bits);
        aot = ReadAOT(bits);
        if (aot == 22) bits.Read(4);
    }
    std::optional<std::uint32_t> channels;
    // Up to 6 the configuration equals the channel count; beyond that it is an index, and 7 means
    // 8 channels. Values not listed leave channels empty, and 0 says that a program config element
    // describes them.
    if (config >= 1 && config <= 6) channels = config;
    if (config == 7 || config == 12 || config == 14) channels = 8;
    if (config == 11) channels = 7;
    if (config == 13) channels = 24;
    std::uint32_t frame = 1024;
    if (GASpecific(aot)) {
        if (bits.Read(1)) frame = 960;
        if (bits.Read(1)) bits.Read(14);  // core coder delay
        const bool extension = bits.Read(1) != 0;
        // The element stands in the middle of these fields, so it must be read here even if its
        // result were not wanted, or the extension bits behind it would be misread.
        if (config == 0) channels = PCEChannels(bits);
        if (aot == 6 || aot == 20) bits.Read(3);
        if (extension) {
            if (aot == 22) bits.Read(16);
            if (aot == 17 || aot == 19 || aot == 20 || aot == 23) bits.Read(3);
            bits.Read(1);
        }
    }
    if (aot == 23 || aot == 39) frame = 512;
    // A backward-compatible extension after the config: 0x2B7, then SBR (and perhaps PS).
    if (!signalled && bits.Left() >= 16 && !bits.Past()) {
        // The 16 bits asked for are the 11 of the sync word and the 5 of the type. An SBR flag of
        // 0 still sets signalled: the config then says outright that there is no SBR, and the
        // implicit guess below is not made.
        if (bits.Read(11) == 0x2B7 && ReadAOT(bits) == 5) {
            signalled = true;
            sbr = bits.Read(1) != 0;
            if (sbr) {
                outRate = ReadRate(bits);
                // Another sync word of 11 bits and one flag bit, hence the 12 bits required.
                if (bits.Left() >= 12 && bits.Read(11) == 0x548) ps = bits.Read(1) != 0;
            }
        }
    }
    if (bits.Past()) Warn("the AudioSpecificConfig is cut short");
    FAOT = aot;
    FChannelConfig = config;
    FCoreRate = rate;
    FPS = ps;
    FProfile = ps ? "HE-AAC v2" : sbr ? "HE-AAC" : ProfileName(aot);
    if (sbr) FSBR = "explicit";
    // No signal either way at a core rate of 24 kHz or less: decoders look for SBR in the
    // stream itself. A time scale of twice the core rate says the writer knew it was there.
    if (!signalled && aot == 2 && rate && *rate <= 24000) {
        // With a core rate of 22050, a time scale of 44100 gives HE-AAC at 44100 Hz, while a time
        // scale of 22050 keeps the core rate and only warns.
        FSBR = "implicit";
        if (FMediaTimescale && *FMediaTimescale == 2 * *rate) {
            sbr = true;
            outRate = 2 * *rate;
            FProfile = "HE-AAC";
            Warn("SBR is only implicit: the track's time scale, twice the core rate, is taken to "
                 "mean HE-AAC");
        } else {
            Warn("SBR is only implicit: the stream may be HE-AAC at twice the rate stated");
        }
    }
    if (!rate) Warn("the AudioSpecificConfig names no sample rate");
    // The output rate is taken where one is known; SBR without a stated rate doubles the core's,
    // so 24000 becomes 48000. Without SBR the core rate stands, empty if it was not given.
    FSampleRate = sbr && outRate ? outRate : sbr && rate ? std::optional(2 * *rate) : rate;
    // Parametric stereo is coded as one channel and decoded to two.
    if (ps && channels == 1u) channels = 2;
    FChannels = channels;
    // Counted at the output rate, where SBR doubles each frame: 1024 becomes 2048. Priming
    // multiplies this by the packets and compares it with samples at FSampleRate, so the two must
    // agree.
    FFrameLength = sbr ? 2 * frame : frame;
}

void MP4::ReadChapters(mp4::BoxWalk& Walk, const Box& Chpl) {
    const auto h = Walk.Payload(Chpl, 9);
    if (h.size() < 5) return;
    std::int64_t at = h[0] == 1 ? 8 : 4;  // version 1 adds four reserved bytes
    if (std::int64_t(h.size()) <= at) return;
    // The count is a single byte, at 8 in version 1 and at 4 otherwise; the nine bytes fetched
    // reach both places.
    const std::uint32_t count = h[std::size_t(at)];
    ++at;
    for (std::uint32_t i = 0; i < count && FChapters.size() < TagEntryLimit; ++i) {
        const auto x = Walk.Payload(Chpl, 9 + 255, at);
        // The first test makes the length byte x[8] readable for the second, which checks the
        // title behind it. Chapters read before a cut are kept.
        if (x.size() < 9 || x.size() < 9u + x[8]) {
            Walk.Warn("the chapter list is cut short");
            break;
        }
        MP4Chapter& c = FChapters.emplace_back();
        // Starts are stored in units of 100 nanoseconds: 600000000 is 60 seconds.
        c.Start = double(std::uint64_t(BE32(x, 0)) << 32 | BE32(x, 4)) / 1e7;
        AppendCleanUTF8(c.Title,
                        std::string_view(reinterpret_cast<const char*>(x.data()) + 9, x[8]));
        at += 9 + x[8];
    }
}

void MP4::ReadStts(mp4::Blocks& Bytes, const Box& B) {
    const auto h = Bytes.At(B.PayloadAt, std::min<std::int64_t>(8, B.PayloadSize()));
    const auto got = std::int64_t(h.size());
    const std::uint32_t count = got == 8 ? BE32(h, 4) : 0;
    const std::int64_t room = got == 8 ? (B.PayloadSize() - 8) / 8 : 0;
    // Refused as a whole before anything is read, leaving FPackets and FMediaDuration empty. A
    // count within room keeps the reads below inside the box.
    if (got < 8 || count > room) {
        Warn(mp4::Words({"the stts box claims ", count, " entries and holds ", room,
                         "; the samples are not counted"}));
        return;
    }
    std::uint64_t total = 0, packets = 0;
    bool overflow = false;
    std::int64_t at = B.PayloadAt + 8;
    for (std::uint32_t i = 0; i < count; ++i, at += 8) {
        const auto e = Bytes.Exact(at, 8);
        const std::uint64_t n = BE32(e, 0), delta = BE32(e, 4);
        // An entry stands for a run of n samples of equal duration: 100 of 1024 and one of 512
        // make 101 packets and 102912 units.
        packets += n;
        // Tested before the addition: two 32-bit factors cannot overflow 64 bits, and two parts of
        // at most a quarter of the range cannot overflow their sum. The flag stays set, so a total
        // that wraps later is not used; the packets are kept.
        if (total > UINT64_MAX / 4 || n * delta > UINT64_MAX / 4) overflow = true;
        total += n * delta;
    }
    FPackets = packets;
    if (!overflow) FMediaDuration = total;
}

void MP4::Count(mp4::Blocks& Bytes, const mp4::TrackBoxes& T) {
    if (T.Stts && !T.SttsRead) ReadStts(Bytes, *T.Stts);
    // If an stts box exists but gave no duration, the fragments alone would understate the track,
    // so nothing is added. With no stts at all, the fragments are the whole.
    if (FFragmentDuration && (!T.Stts || FMediaDuration)) {
        FMediaDuration = FMediaDuration.value_or(0) + *FFragmentDuration;
        FPackets = FPackets.value_or(0) + FFragmentPackets;
    }
    // The bytes of the samples: the mdat payloads of a file of this one track (no table to
    // read), else the stsz sizes.
    if (FTracks.size() == 1 && FMdatCount > 0 && !FFragmented) {
        FAudioBytes = FMdatBytes;
    } else if (T.Stsz) {
        const Box& b = *T.Stsz;
        const auto h = Bytes.At(b.PayloadAt, std::min<std::int64_t>(12, b.PayloadSize()));
        if (h.size() == 12) {
            const std::uint32_t size = BE32(h, 4), count = BE32(h, 8);
            // A size other than 0 holds for all samples, and no table follows: size 4 and a count
            // of 1000 make 4000 bytes.
            if (size != 0) {
                FAudioBytes = std::uint64_t(size) * count;
            } else if (count <= (b.PayloadSize() - 12) / 4) {
                std::uint64_t sum = 0;
                // The reach is shared by everything that reads through Bytes, so the caller's
                // value is put back after the table.
                const std::int64_t reach = Bytes.Reach();
                Bytes.Reach(b.End);
                std::int64_t at = b.PayloadAt + 12;
                for (std::uint32_t i = 0; i < count; ++i, at += 4)
                    sum += BE32(Bytes.Exact(at, 4), 0);
                Bytes.Reach(reach);
                FAudioBytes = sum;
            } else {
                Warn("the stsz box claims more sample sizes than it holds");
            }
        }
    }
    // Fragment bytes join whatever the moov's own table gave. If they are not known, the total is
    // cleared, since the part from the table would be taken for the whole.
    if (FFragmentDuration)
        FAudioBytes =
            FFragmentBytes ? std::optional(FAudioBytes.value_or(0) + *FFragmentBytes) : std::nullopt;
    // A file cut short keeps its sample table: the sizes then count audio that is gone.
    if (FAudioBytes && *FAudioBytes > std::uint64_t(FFileSize)) {
        Warn(mp4::Words({"the sample sizes count ", *FAudioBytes,
                         " bytes, more than the file holds; the file may be cut short"}));
        FAudioBytes.reset();
    }
}

void MP4::Priming(const mp4::TrackBoxes& T) {
    if (T.Edits > 0) {
        FEditMediaTime = T.EditMediaTime;
        FEditDuration = T.EditDuration;
    }
    if (T.Edits > 1) Warn("an edit list of several edits; only the first is applied");
    if (FFragmented && FFragmentDuration) {
        Warn("a fragmented file: its samples are counted from the fragments' run boxes");
    } else if (FFragmented) {
        Warn("a fragmented file: its samples lie in fragments, which are not counted");
        // Without fragment counts, the moov's own time table may still describe samples; only when
        // it has none is there nothing to work out.
        if (!FMediaDuration || *FMediaDuration == 0) return;
    }
    if (!FMediaDuration || !FMediaTimescale || *FMediaTimescale == 0 || !FSampleRate) return;
    const std::uint32_t ts = *FMediaTimescale, rate = *FSampleRate;
    // From media time to output samples: at a time scale of 22050 and a rate of 44100, 1024 units
    // become 2048 samples.
    const auto out = [&](std::int64_t X) { return Scaled(X, rate, ts); };
    const std::optional<std::int64_t> total = out(std::int64_t(*FMediaDuration));
    if (!total) return;
    std::optional<std::int64_t> editTime = FEditMediaTime;
    // The sign is tested first, as a negative time cast to unsigned would be huge. The edit stays
    // in FEditMediaTime for display; just the local copy is dropped, so the paths below act as if
    // there were none.
    if (editTime && (*editTime < 0 || std::uint64_t(*editTime) > *FMediaDuration)) {
        Warn(mp4::Words(
            {"the edit list starts at ", *editTime, ", past the media's end; it is not applied"}));
        editTime.reset();
    }
    // ALAC has no encoder priming to take off, so the time table's total is the sample count as it
    // stands, whatever the edit list says.
    if (FFormat == "alac") {
        FSamples = *total;
        FSamplesExact = true;
        FEncoderDelay = 0;
        FEncoderPadding = 0;
        return;
    }
    if (FFormat != "aac") {
        FSamples = editTime ? *total - out(*editTime).value_or(0) : *total;
        FSamplesExact = false;
        return;
    }
    std::int64_t priming = 0, padding = 0, length = 0;
    const std::optional<std::string> smpb = FTags.Freeform("iTunSMPB");
    const bool haveSMPB = smpb && ParseSMPB(*smpb, priming, padding, length);
    if (editTime) {
        const std::int64_t delay = out(*editTime).value_or(0);
        std::int64_t samples = *total - delay;
        // The edit's duration, in the movie's coarser time scale, cuts a padding the sample
        // table keeps; within one tick of it the table is taken as exact.
        if (FEditDuration && FMovieTimescale && *FMovieTimescale > 0) {
            // In a movie time scale of 600 at 44100 Hz a tick is 74 samples. An edit 50 samples
            // short of the table is put down to rounding; one 500 short is taken as a real cut and
            // sets the count.
            const auto edit = Scaled(std::int64_t(*FEditDuration), rate, *FMovieTimescale);
            const auto tick = Scaled(1, rate, *FMovieTimescale).value_or(1);
            if (edit && *edit > 0 && samples - *edit > std::max<std::int64_t>(tick, 1))
                samples = *edit;
        }
        FSamples = samples;
        FEncoderDelay = delay;
        FDelayFrom = "edit list";
        // A disagreement only warns. Agreement is silent, and in both cases the padding is worked
        // out below instead of being taken from the tag.
        if (haveSMPB && priming != delay)
            Warn(mp4::Words({"iTunSMPB states a priming of ", priming, " samples, the edit list ",
                             delay, "; the edit list's is taken"}));
    } else if (haveSMPB && priming <= *total) {
        FEncoderDelay = priming;
        // The stated length is trusted only if it is positive and fits behind the priming;
        // otherwise all that remains is counted. With a total of 102400, a priming of 2112 and no
        // length, that is 100288.
        FSamples = length > 0 && length <= *total - priming ? length : *total - priming;
        FDelayFrom = "iTunSMPB";
    } else {
        // Returns before the exact flag is set and leaves delay and padding empty.
        FSamples = *total;
        FSamplesExact = false;
        Warn("neither an edit list nor iTunSMPB states the encoder's priming; the samples count "
             "it and the padding");
        return;
    }
    FSamplesExact = true;
    if (FPackets && FFrameLength) {
        // What the packets decode to, less the delay and the samples kept: 100 packets of 1024 are
        // 102400, and with a delay of 2112 and 100000 samples the padding is 288. A negative
        // result means the tables disagree, and the padding stays unknown.
        const std::int64_t coded = std::int64_t(*FPackets) * *FFrameLength;
        const std::int64_t pad = coded - *FEncoderDelay - *FSamples;
        if (pad >= 0) FEncoderPadding = pad;
    }
}

std::optional<double> MP4::Duration() const {
    // Uses the samples left after Priming, so the encoder's delay and padding do not lengthen it
    // where they are known.
    if (!FSamples || !FSampleRate || *FSampleRate == 0) return std::nullopt;
    return double(*FSamples) / double(*FSampleRate);
}

std::optional<std::int64_t> MP4::BitRate() const {
    if (!FAudioBytes || !FMediaDuration || *FMediaDuration == 0 || !FMediaTimescale)
        return std::nullopt;
    // Uses the full media duration, not Duration(), because the bytes include the priming and
    // padding packets. 960000 bytes over 2646000 units at 44100 are 60 seconds, which gives 128000
    // bits a second.
    const long double rate =
        static_cast<long double>(*FAudioBytes) * 8 * *FMediaTimescale / *FMediaDuration;
    if (!(rate < 9.2e18L)) return std::nullopt;
    return std::int64_t(std::llround(rate));
}

// An ftyp box first, or a moov or mdat at the start (files of no ftyp).
template <>
bool SignatureMatches<ReaderKey::mp4>(std::span<const std::uint8_t> Head) {
    // The type is the second word of the header; the size in the first is not looked at, so eight
    // bytes are enough to decide.
    if (Head.size() < 8) return false;
    const std::uint32_t type = BE32(Head, 4);
    return type == Code("ftyp") || type == Code("moov") || type == Code("mdat");
}

}  // namespace tagscope
