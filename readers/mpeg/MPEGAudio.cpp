#include "readers/MPEGAudio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "files/BinaryFile.h"
#include "readers/Bytes.h"
#include "readers/Guarded.h"
#include "readers/ID3v2Text.h"
#include "readers/ReaderTable.h"
#include "readers/ape/TrailingTags.h"
#include "readers/mpeg/Frames.h"

namespace tagscope {

namespace {

constexpr std::int64_t ID3v2HeaderSize = 10;
// Stacked ID3v2 tags are skipped up to this many; real files hold one, rarely two.
constexpr int ID3v2TagLimit = 16;
// The first frame is read this far: the VBRI header with the start of its table, the Xing
// header with its LAME tag (190 bytes at most).
constexpr std::int64_t FirstFrameRead = 512;
// Where a frame is looked for in the middle and at the end of the audio.
constexpr std::int64_t ProbeWindow = 2 * MaxFrameLength + 4;
// The decoder delay that mpg123 and FFmpeg add to the LAME tag's encoder delay.
constexpr std::int64_t DecoderDelay = 529;
// A frame is at least this long, so the audio holds at most its bytes / 24 frames.
constexpr std::int64_t ShortestFrame = 24;
// The first read behind the tags: enough for a run of frames of 1.3 KiB each.
constexpr std::int64_t FirstReadSize = 4096;
// The bytes of a tag's end that the read behind it holds too: the padding that taggers leave
// (eyeD3 256 bytes, TagLib 1 KiB, mutagen 1 KiB and a thousandth of the tag). The rest, 2.5
// KiB, holds two frames and a header of any Layer III stream but MPEG-1's at 32 kHz and 288
// kbit/s or more.
constexpr std::int64_t TagEndBytes = 1536;

using tagscope::BE16;
using tagscope::BE32;

// CRC-16/ARC (reflected 0x8005, from 0, no final XOR), the LAME tag's and its music CRC;
// eight bytes a step (table k: a byte followed by k zero bytes), since every tagged file's 190
// bytes go through it.
constexpr auto CRC16Tables = [] {
    std::array<std::array<std::uint16_t, 256>, 8> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned c = i;
        for (int k = 0; k < 8; ++k) c = c & 1 ? (c >> 1) ^ 0xA001 : c >> 1;
        t[0][i] = std::uint16_t(c);
    }
    for (std::size_t k = 1; k < 8; ++k)
        for (std::size_t i = 0; i < 256; ++i)
            t[k][i] = std::uint16_t(t[k - 1][i] >> 8 ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}();

std::uint16_t CRC16(std::span<const std::uint8_t> B) {
    const auto& t = CRC16Tables;
    std::uint16_t c = 0;
    std::size_t i = 0;
    for (; i + 8 <= B.size(); i += 8) {
        const std::uint8_t* p = B.data() + i;
        c = std::uint16_t(t[7][(c ^ p[0]) & 0xFF] ^ t[6][(c >> 8 ^ p[1]) & 0xFF] ^ t[5][p[2]] ^
                          t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    }
    for (; i < B.size(); ++i) c = std::uint16_t(c >> 8 ^ t[0][(c ^ B[i]) & 0xFF]);
    return c;
}

std::string Offset(std::int64_t At) { return "at offset " + std::to_string(At); }

// A LAME tag gain: bits 15-13 its name (1 radio, 2 audiophile), 12-10 its originator, 9 the
// sign, 8-0 tenths of a dB. Unknown unless it carries the name its place expects.
std::optional<double> LameGain(std::uint16_t G, unsigned Name) {
    if ((G >> 13) != Name) return std::nullopt;
    const double db = (G & 0x1FF) / 10.0;
    return G & 0x200 ? -db : db;
}

// The encoders whose delay and padding decoders trust.
bool TrustedEncoder(std::span<const std::uint8_t> E) {
    const std::string_view s(reinterpret_cast<const char*>(E.data()), 4);
    return s == "LAME" || s == "Lavc" || s == "Lavf";
}

std::string EncoderText(std::span<const std::uint8_t> E) {
    std::string s;
    for (const std::uint8_t c : E) s += c >= 0x20 && c < 0x7F ? char(c) : ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// An iTunSMPB comment: " 00000000 DDDDDDDD PPPPPPPP NNNNNNNNNNNNNNNN ...", hex words; the
// fourth is the sample count.
std::optional<std::int64_t> ITunSMPBSamples(std::string_view Text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < Text.size() && words.size() < 4) {
        while (at < Text.size() && Text[at] == ' ') ++at;
        const std::size_t start = at;
        while (at < Text.size() && Text[at] != ' ') ++at;
        if (at > start) words.push_back(Text.substr(start, at - start));
    }
    if (words.size() < 4 || words[3].size() != 16) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : words[3]) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return std::nullopt;
        n = n << 4 | std::uint64_t(digit);
    }
    if (n == 0 || n > std::uint64_t(INT64_MAX)) return std::nullopt;
    return std::int64_t(n);
}

}  // namespace

void MPEGAudio::Clear() {
    FValid = false;
    FError.clear();
    FWarnings.clear();
    FVersion = 0;
    FLayer = 0;
    FSampleRate = 0;
    FChannelMode = 0;
    FModeExtension = 0;
    FProtected = false;
    FCopyright = false;
    FOriginal = false;
    FEmphasis = 0;
    FFirstBitRate = 0;
    FFreeFormat = false;
    FFreeLength = 0;
    FSamplesPerFrame = 0;
    FHeader = 0;
    FFirstLength = 0;
    FFileSize = 0;
    FFirstFrame = 0;
    FAudioEnd = 0;
    FID3v2Tags = 0;
    FFrames.reset();
    FFramesFrom = MPEGFrameCount::Unknown;
    FFrameBytes = 0;
    FVBRHeader.reset();
    FLameTag.reset();
    FITunesSamples.reset();
    FSamples.reset();
    FSamplesExact = false;
    FEncoderDelay.reset();
    FEncoderPadding.reset();
    FBitRate.reset();
    FBitRateMode.clear();
}

bool MPEGAudio::LoadFromFile(const std::string& FileName) { return LoadByPath(*this, FileName); }

bool MPEGAudio::LoadFromFile(File& File) {
    return ClearedOnFailure(*this, [&] {
        BinaryFile file(File);
        return Load(file, File);
    });
}

void MPEGAudio::Warn(std::string Text) {
    if (std::find(FWarnings.begin(), FWarnings.end(), Text) == FWarnings.end())
        FWarnings.push_back(std::move(Text));
}

bool MPEGAudio::Load(BinaryFile& File, tagscope::File& Source) {
    FFileSize = File.Size();

    // The ID3v2 tags in front, each skipped by its size: a tag's pictures are never read. The
    // read behind a tag is the search's first read too, so a file of one tag and frames costs
    // one read at its head and one at its first frame. That read starts TagEndBytes inside the
    // tag, in a window of the file's that keeps them: the tag's reader, which looks at the
    // padding behind the tag's last frame, then finds them read.
    const std::int64_t firstRead = std::min(FirstReadSize, SearchWindow);
    std::array<std::uint8_t, FirstReadSize> first;
    std::int64_t start = 0, got = 0, back = 0;
    const std::uint8_t* block = first.data();  // [start - back, start + got), in a window or first
    for (;;) {
        back = start > 0 && Source.PlaceWindow(start - std::min(TagEndBytes, start))
                   ? std::min(TagEndBytes, start)
                   : 0;
        File.Seek(start - back);
        const std::int64_t want = std::min(firstRead, FFileSize - start + back);
        std::int64_t held = 0;
        block = File.WindowHeld(held);
        if (block && held >= want) {
            got = want;
        } else {
            block = first.data();
            got = File.Read(first.data(), want);
        }
        got = std::max<std::int64_t>(got - back, 0);
        const std::int64_t size = ID3v2TagEnd(std::span<const std::uint8_t>(
            block + back, std::size_t(std::min(got, ID3v2HeaderSize))));
        if (size == 0) break;
        if (size > FFileSize - start) {
            FError = "the ID3v2 tag " + Offset(start) + " claims more bytes than the file holds";
            return true;
        }
        start += size;
        got = back = 0;
        if (++FID3v2Tags == ID3v2TagLimit) break;
    }
    if (FID3v2Tags > 1)
        Warn(std::to_string(FID3v2Tags) +
             " ID3v2 tags are stacked before the audio; the tag readers read the first.");

    // The tags at the end hold no audio.
    FAudioEnd = FindTrailingTags(File, start).End;

    // The first frame: at the start, else behind junk of at most SearchLimit bytes.
    // A frame right behind the tags needs the one small read above; junk, the search window.
    // The bytes behind the tag's end that the read above holds decide as a read of
    // FirstReadSize from the start would, unless the answer hangs on where they end.
    std::optional<FoundFrame> found;
    const std::uint8_t* head = block + back;
    std::unique_ptr<std::uint8_t[]> window;
    bool decided = false;
    if (back > 0 && FAudioEnd - start > firstRead) {
        bool cut = false;
        found =
            FindFirstFrame(std::span<const std::uint8_t>(head, std::size_t(got)), false, 0, &cut);
        decided = !cut;
    }
    for (const std::int64_t size : {firstRead, SearchWindow}) {
        if (decided && (found || size == firstRead)) continue;
        const std::int64_t want = std::clamp<std::int64_t>(FAudioEnd - start, 0, size);
        if (got < want) {
            std::uint8_t* into = first.data();
            if (size > firstRead) {
                window = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(SearchWindow));
                into = window.get();
            }
            File.Seek(start);
            got = File.Read(into, want);
            head = into;
        }
        got = std::min(got, want);
        const std::span<const std::uint8_t> bytes(head, std::size_t(got));
        const bool all = start + got >= FAudioEnd;
        found = FindFirstFrame(bytes, all, size == SearchWindow || all ? SearchLimit : 0);
        if (found || all) break;
    }
    if (!found) {
        FError = got == 0 ? "no audio after the tags"
                          : "no run of MPEG audio frames in the first " + std::to_string(got) +
                                " bytes behind the tags";
        return true;
    }
    FFirstFrame = start + found->At;
    if (found->At > 0)
        Warn(std::to_string(found->At) + " bytes that are no frame stand before the first frame.");
    const FrameHeader h = *DecodeHeader(found->Header);
    FHeader = found->Header;
    FVersion = h.Version == 3 ? 10 : h.Version == 2 ? 20 : 25;
    FLayer = std::uint8_t(h.Layer);
    FSampleRate = h.SampleRate;
    FChannelMode = std::uint8_t(h.ChannelMode);
    FModeExtension = std::uint8_t(h.ModeExtension);
    FProtected = h.Protected;
    FCopyright = h.Copyright;
    FOriginal = h.Original;
    FEmphasis = std::uint8_t(h.Emphasis);
    FFirstBitRate = h.BitRate;
    FFreeFormat = h.BitRate == 0;
    FFreeLength = found->FreeLength;
    FSamplesPerFrame = h.SamplesPerFrame;
    FFirstLength = FrameLength(h, FFreeLength);
    if (FFreeFormat)
        Warn("The stream has a free-format bit rate: each frame's length comes from the "
             "distance to the next one.");
    if (h.Emphasis == 2) Warn("The first frame names the reserved emphasis 2.");

    ReadFirstFrame(File, head + found->At, got - std::int64_t(found->At));
    WorkOutSamples(File, Source);
    FValid = true;
    return true;
}

// The Xing/Info header behind the side information (LAME leaves it there when a CRC follows
// the header; other writers move it by the CRC's two bytes), or the VBRI header at 36, and
// the LAME tag behind a Xing/Info header.
void MPEGAudio::ReadFirstFrame(BinaryFile& File, const std::uint8_t* Held, std::int64_t Count) {
    if (FLayer != 3) return;
    std::array<std::uint8_t, FirstFrameRead> buffer;
    const std::int64_t count =
        std::min({FirstFrameRead, std::int64_t(FFirstLength), FAudioEnd - FFirstFrame});
    if (Count < count) {
        File.Seek(FFirstFrame);
        File.ReadExact(buffer.data(), count);
        Held = buffer.data();
    }
    const std::span<const std::uint8_t> b(Held, std::size_t(count));
    const auto has = [&](std::int64_t At, std::string_view Id) {
        return At + 4 <= count && std::equal(Id.begin(), Id.end(), b.begin() + At);
    };

    const std::int64_t side = FVersion == 10 ? (FChannelMode == 3 ? 17 : 32)
                                             : (FChannelMode == 3 ? 9 : 17);
    std::int64_t x = -1;
    for (const std::int64_t at : {4 + side, FProtected ? 6 + side : -1})
        if (at > 0 && (has(at, "Xing") || has(at, "Info"))) {
            x = at;
            break;
        }
    if (x >= 0) {
        MPEGVBRHeader v;
        v.Type = has(x, "Xing") ? "xing" : "info";
        v.Offset = x;
        if (x + 8 > count) {
            Warn("The first frame ends inside its " + std::string(has(x, "Xing") ? "Xing" : "Info") +
                 " header.");
            return;
        }
        const std::uint32_t flags = BE32(b, std::size_t(x + 4));
        std::int64_t at = x + 8;
        const auto field = [&](std::uint32_t Flag, std::int64_t Size) -> std::optional<std::uint32_t> {
            if (!(flags & Flag)) return std::nullopt;
            const std::int64_t here = at;
            at += Size;
            if (at > count) return std::nullopt;
            return Size == 4 ? BE32(b, std::size_t(here)) : 1u;
        };
        v.Frames = field(1, 4);
        v.Bytes = field(2, 4);
        v.TOC = field(4, 100).has_value();
        v.Quality = field(8, 4);
        if (at > count) {
            Warn("The first frame ends inside its VBR header's fields.");
            v.Frames.reset();
            v.Bytes.reset();
            v.Quality.reset();
            v.TOC = false;
        }
        FVBRHeader = std::move(v);
        if (at + 36 <= count && TrustedEncoder(b.subspan(std::size_t(at), 4))) {
            const std::span<const std::uint8_t> l = b.subspan(std::size_t(at), 36);
            MPEGLameTag t;
            t.Encoder = EncoderText(l.first(9));
            t.Revision = l[9] >> 4;
            t.Method = l[9] & 0x0F;
            if (l[10]) t.Lowpass = l[10] * 100u;
            if (const std::uint32_t p = BE32(l, 11)) t.Peak = p / double(1 << 23);
            t.RadioGain = LameGain(BE16(l, 15), 1);
            t.AudiophileGain = LameGain(BE16(l, 17), 2);
            t.Flags = l[19];
            t.BitRate = l[20];
            const std::uint32_t dp = BE24(l, 21);
            t.Delay = dp >> 12;
            t.Padding = dp & 0xFFF;
            t.NoiseShaping = l[24] & 3;
            t.StereoMode = l[24] >> 2 & 7;
            t.Unwise = (l[24] >> 5 & 1) != 0;
            t.SourceRate = l[24] >> 6;
            t.MP3Gain = std::int8_t(l[25] & 0x80 ? -(l[25] & 0x7F) : l[25] & 0x7F);
            t.Surround = std::uint8_t(BE16(l, 26) >> 11 & 7);
            t.Preset = BE16(l, 26) & 0x7FF;
            t.MusicLength = BE32(l, 28);
            t.MusicCRC = BE16(l, 32);
            t.TagCRC = BE16(l, 34);
            t.TagCRCOK = CRC16(b.first(std::size_t(at + 34))) == t.TagCRC;
            if (!t.TagCRCOK) {
                Warn("The LAME tag's CRC does not match its bytes: its gains and peak are left "
                     "out; its delay and padding are used.");
                t.Peak.reset();
                t.RadioGain.reset();
                t.AudiophileGain.reset();
            }
            FLameTag = std::move(t);
        }
        return;
    }
    if (has(36, "VBRI")) {
        MPEGVBRHeader v;
        v.Type = "vbri";
        v.Offset = 36;
        if (count < 36 + 26) {
            Warn("The first frame ends inside its VBRI header.");
            FVBRHeader = v;
            return;
        }
        v.Version = BE16(b, 40);
        v.Delay = BE16(b, 42);
        v.Quality = BE16(b, 44);
        v.Bytes = BE32(b, 46);
        v.Frames = BE32(b, 50);
        v.TOC = true;
        const std::uint16_t entries = BE16(b, 54), entrySize = BE16(b, 58);
        const std::int64_t tableEnd = FFirstFrame + 62 + std::int64_t(entries) * entrySize;
        if (entrySize < 1 || entrySize > 4)
            Warn("The VBRI header's table entries are " + std::to_string(entrySize) +
                 " bytes, not 1 to 4; its table is left out.");
        else if (tableEnd > FAudioEnd)
            Warn("The VBRI header's table of " + std::to_string(entries) +
                 " entries runs past the end of the audio; it is left out.");
        else
            v.TOCEntries = entries;
        FVBRHeader = v;
    }
}

// The frame count by a walk of the headers, one 4-byte read a frame, or, for a stream of
// one bit rate, from its size; the bit rate mode that each tells, for a stream whose first
// frame does not tell another one.
void MPEGAudio::CountFrames(BinaryFile& File) {
    const FrameHeader first = *DecodeHeader(FHeader);
    const std::int64_t audioStart = FFirstFrame + (FVBRHeader ? FFirstLength : 0);
    const std::int64_t audioBytes = std::max<std::int64_t>(0, FAudioEnd - audioStart);

    // A frame in the middle and the last one: the same bit rate as the first makes a
    // constant-rate stream, whose count follows from its size.
    const auto bitRateNear = [&](std::int64_t At, bool Last) -> std::optional<std::uint32_t> {
        const std::int64_t from = std::clamp<std::int64_t>(At, audioStart, FAudioEnd);
        const std::int64_t n = std::min(ProbeWindow, FAudioEnd - from);
        std::array<std::uint8_t, ProbeWindow> buffer{};
        File.Seek(from);
        File.ReadExact(buffer.data(), n);
        const std::span<const std::uint8_t> b(buffer.data(), std::size_t(n));
        const std::optional<std::uint32_t> rate = Last ? LastFrameBitRate(b, FHeader, FFreeLength)
                                                       : FrameBitRateIn(b, FHeader, FFreeLength);
        return rate;
    };
    const std::int64_t exactWalk = std::min(audioBytes, WalkBytesLimit);
    bool constant = first.BitRate == 0;  // free format: one length, found from the first frame
    if (!constant && audioBytes > 0) {
        // The first audio frame, not the VBR header frame.
        const auto a = bitRateNear(audioStart, false);
        const auto m = bitRateNear(audioStart + audioBytes / 2, false);
        const auto e = bitRateNear(FAudioEnd - ProbeWindow, true);
        constant = a && m && e && *a == *m && *m == *e;
    }
    if (constant && (audioBytes > exactWalk || !FVBRHeader)) {
        // Frames of one bit rate differ only by the padding slot: bytes / mean frame length.
        const double mean = MeanFrameLength(first, FFreeLength);
        FFrames = std::llround(double(audioBytes) / mean);
        FFramesFrom = MPEGFrameCount::Estimated;
        FFrameBytes = audioBytes;
        FBitRateMode = "cbr";
        return;
    }

    std::int64_t pos = audioStart, frames = 0;
    std::array<std::uint8_t, 4> word{};
    std::string stop;
    while (pos < FAudioEnd) {
        if (frames == WalkFramesLimit || pos - audioStart >= WalkBytesLimit) {
            stop = "limit";
            break;
        }
        if (FAudioEnd - pos < 4) {
            stop = std::to_string(FAudioEnd - pos) + " bytes after the last frame are no frame.";
            break;
        }
        File.Seek(pos);
        File.ReadExact(word.data(), 4);
        const std::uint32_t w = BE32(word, 0);
        const std::optional<FrameHeader> h = DecodeHeader(w);
        if (!h || !Agrees(w, FHeader) || (h->BitRate == 0) != (first.BitRate == 0)) {
            stop = "No frame header " + Offset(pos) + ": the count stops there, " +
                   std::to_string(FAudioEnd - pos) + " bytes before the end of the audio.";
            break;
        }
        const std::int64_t length = FrameLength(*h, FFreeLength);
        if (pos + length > FAudioEnd) {
            stop = "The last frame " + Offset(pos) + " is cut short; it is not counted.";
            break;
        }
        pos += length;
        ++frames;
    }
    FFrameBytes = pos - audioStart;
    FFrames = frames;
    FFramesFrom = MPEGFrameCount::Counted;
    FBitRateMode = "vbr";
    if (stop == "limit") {
        // Past the walk's bounds: the rest at the mean length of the frames walked.
        FFrames = frames + std::llround(double(FAudioEnd - pos) * double(frames) /
                                        double(std::max<std::int64_t>(FFrameBytes, 1)));
        FFrameBytes = audioBytes;
        FFramesFrom = MPEGFrameCount::Estimated;
        Warn("The stream is too long to walk: its frame count is estimated from the first " +
             std::to_string(frames) + " frames.");
    } else if (!stop.empty()) {
        Warn(stop);
    }
}

void MPEGAudio::WorkOutSamples(BinaryFile& File, tagscope::File& Source) {
    const std::int64_t spf = FSamplesPerFrame;
    const std::int64_t audioBytes = FAudioEnd - FFirstFrame - (FVBRHeader ? FFirstLength : 0);
    const char* const name = !FVBRHeader ? "" : FVBRHeader->Type == "vbri" ? "VBRI" : "Xing";

    // The header's count, unless the audio cannot hold so many frames.
    if (FVBRHeader && FVBRHeader->Frames) {
        const std::int64_t claimed = *FVBRHeader->Frames;
        if (claimed > std::max<std::int64_t>(audioBytes, 0) / ShortestFrame)
            Warn("The " + std::string(name) + " header claims " + std::to_string(claimed) +
                 " frames, more than the " + std::to_string(audioBytes) +
                 " bytes of audio can hold; the frames are counted instead.");
        else {
            FFrames = claimed;
            FFramesFrom = MPEGFrameCount::Header;
            FFrameBytes = audioBytes;
        }
    }
    if (FVBRHeader && FVBRHeader->Bytes) {
        const std::int64_t bytes = *FVBRHeader->Bytes;
        if (bytes > FFileSize)
            Warn("The " + std::string(name) + " header claims " + std::to_string(bytes) +
                 " bytes, more than the file holds.");
        else if (FFramesFrom == MPEGFrameCount::Header && bytes > FAudioEnd - FFirstFrame)
            Warn("The audio is " + std::to_string(bytes - (FAudioEnd - FFirstFrame)) +
                 " bytes shorter than the " + name + " header says: the file may be cut short.");
    }
    if (!FFrames) CountFrames(File);

    const std::int64_t coded = *FFrames * spf;
    FSamplesExact = FFramesFrom != MPEGFrameCount::Estimated;

    // The gapless rule of mpg123 and FFmpeg: they skip delay + 529 samples and end at
    // frames x spf - padding + 529 (at most frames x spf).
    const bool fromHeader = FFramesFrom == MPEGFrameCount::Header;
    if (FLameTag && fromHeader && FLameTag->Delay + FLameTag->Padding > coded) {
        Warn("The LAME tag's delay of " + std::to_string(FLameTag->Delay) + " and padding of " +
             std::to_string(FLameTag->Padding) + " samples exceed the stream's " +
             std::to_string(coded) + "; they are left out.");
    } else if (FLameTag && fromHeader) {
        FEncoderDelay = FLameTag->Delay;
        FEncoderPadding = FLameTag->Padding;
        const std::int64_t end = std::min(coded, coded - FLameTag->Padding + DecoderDelay);
        FSamples = std::max<std::int64_t>(0, end - FLameTag->Delay - DecoderDelay);
    }

    if (!FSamples && FLameTag == std::nullopt && FID3v2Tags > 0) {
        // iTunes' gapless comment in the ID3v2 tag, its count at most the coded samples.
        ID3v2Text tag;
        if (tag.LoadFromFile(Source))
            for (const ID3v2Frame& f : tag.Frames())
                if ((f.ID == "COMM" || f.ID == "COM") && f.HasDescription &&
                    f.Description == "iTunSMPB" && f.HasText)
                    if ((FITunesSamples = ITunSMPBSamples(f.Text))) break;
        if (FITunesSamples) FSamples = std::min(*FITunesSamples, coded);
    }
    if (!FSamples) {
        FSamples = coded;
        if (FFramesFrom == MPEGFrameCount::Header)
            Warn("The stream has a " + std::string(name) +
                 " header without a LAME tag: its encoder delay is unknown, so the count "
                 "includes it and the padding.");
        else if (FBitRateMode == "cbr" && !FFreeFormat)
            Warn("The stream has no VBR header: its sample count is estimated from its size "
                 "and bit rate.");
    }

    // The bit rate of the audio frames, the VBR header frame left out.
    if (coded > 0 && FSampleRate > 0)
        FBitRate = std::llround(double(FFrameBytes) * 8.0 * FSampleRate / double(coded));
    if (FLameTag && FLameTag->Method >= 1 && FLameTag->Method <= 9 && FLameTag->Method != 7)
        FBitRateMode = FLameTag->Method == 1 || FLameTag->Method == 8   ? "cbr"
                       : FLameTag->Method == 2 || FLameTag->Method == 9 ? "abr"
                                                                        : "vbr";
    else if (FVBRHeader)
        FBitRateMode = FVBRHeader->Type == "info" ? "cbr" : "vbr";
}

std::string MPEGAudio::VersionName() const {
    return FVersion == 10 ? "1" : FVersion == 20 ? "2" : FVersion == 25 ? "2.5" : "";
}

std::optional<double> MPEGAudio::Duration() const {
    if (!FSamples || FSampleRate == 0) return std::nullopt;
    return double(*FSamples) / FSampleRate;
}

std::optional<std::string> MPEGAudio::Encoder() const {
    if (!FLameTag || FLameTag->Encoder.empty()) return std::nullopt;
    return FLameTag->Encoder;
}

// A run of frames behind any ID3v2 tags, within the junk the reader searches.
template <>
bool SignatureMatches<ReaderKey::mpeg>(std::span<const std::uint8_t> Head) {
    std::size_t at = 0;
    // Stacked tags, as far as the head holds them.
    for (int n = 0; n < ID3v2TagLimit; ++n) {
        const std::int64_t end = ID3v2TagEnd(Head.subspan(at));
        if (end == 0 || end > std::int64_t(Head.size() - at)) break;
        at += std::size_t(end);
    }
    const std::span<const std::uint8_t> rest = Head.subspan(at);
    return FindFirstFrame(rest, rest.size() < SearchWindow, MPEGAudio::SearchLimit).has_value();
}

}  // namespace tagscope
