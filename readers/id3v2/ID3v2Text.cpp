#include "readers/ID3v2Text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <zlib.h>

#include "files/BinaryFile.h"
#include "readers/Bytes.h"
#include "files/File.h"
#include "platform/CodePages.h"
#include "platform/Text.h"
#include "readers/Guarded.h"
#include "readers/PictureData.h"
#include "readers/UTF8.h"
#include "readers/id3v2/FrameIds.h"

namespace tagscope {

// A load that reads the bytes of one listed picture in place of listing its frame: the frame
// at Entry of the list, its data to Out; the walk ends there.
struct ID3v2PictureWanted {
    std::size_t Entry = 0;
    const PictureSink* Out = nullptr;
    bool Reached = false;  // the walk came to the entry
    PictureError Error;

    static PictureError Run(File& F, std::size_t Entry, const PictureSink& Out);
};

namespace {

constexpr std::int64_t TagHeaderSize = 10;

// Of one frame at most this many bytes (after the format's flags are undone) are decoded:
// enough for a value of TextValueLimit bytes of UTF-8 in any encoding, with its description.
constexpr std::size_t RawLimit = 4 * TextValueLimit;

// Tag header flags. Version 2.2: 0x40 means a compression that was never defined (the whole
// tag is unreadable); 2.3 and 2.4: 0x40 an extended header; 2.4: 0x10 a footer.
constexpr std::uint8_t UnsyncFlag = 0x80;
constexpr std::uint8_t ExtendedFlag = 0x40;
constexpr std::uint8_t FooterFlag = 0x10;

using tagscope::BE24;
using tagscope::BE32;
using tagscope::Syncsafe28;

// Stored bytes [Begin, End) of the file, read forward; with Unsync, every 00 behind an FF is
// dropped (the writer inserted it). Skipping unsynchronised bytes reads through them, since
// only the decoded count is known.
class TagStream {
public:
    TagStream(BinaryFile& File, std::int64_t Begin, std::int64_t End, bool Unsync)
        : FFile(File), FNext(Begin), FEnd(End), FUnsync(Unsync) {}

    std::size_t Read(std::uint8_t* Out, std::size_t Count) {
        std::size_t done = 0;
        while (done < Count) {
            if (FAt == FLength && !Refill()) break;
            if (!FUnsync) {
                const std::size_t n = std::min(Count - done, FLength - FAt);
                std::memcpy(Out + done, FData + FAt, n);
                FAt += n;
                done += n;
                continue;
            }
            if (FAfterFF) {
                FAfterFF = false;
                if (FData[FAt] == 0) {
                    ++FAt;
                    continue;
                }
            }
            // Copy up to and including the next FF; the byte behind it decides.
            const std::size_t n = std::min(Count - done, FLength - FAt);
            const void* ff = std::memchr(FData + FAt, 0xFF, n);
            const std::size_t run =
                ff ? std::size_t(static_cast<const std::uint8_t*>(ff) - (FData + FAt)) + 1 : n;
            std::memcpy(Out + done, FData + FAt, run);
            FAt += run;
            done += run;
            FAfterFF = ff != nullptr;
        }
        return done;
    }

    // Skips Count decoded bytes; fewer at the end of the range.
    void Skip(std::uint64_t Count) {
        if (!FUnsync) {
            const std::uint64_t buffered = FLength - FAt;
            if (Count <= buffered) {
                FAt += std::size_t(Count);
                return;
            }
            Count -= buffered;
            FAt = FLength = 0;
            FBlockEnd = 0;
            FNext += std::int64_t(std::min<std::uint64_t>(
                Count, std::uint64_t(std::max<std::int64_t>(0, FEnd - FNext))));
            return;
        }
        std::array<std::uint8_t, 4096> scratch;
        while (Count > 0) {
            const std::size_t got =
                Read(scratch.data(), std::size_t(std::min<std::uint64_t>(Count, scratch.size())));
            if (got == 0) break;
            Count -= got;
        }
    }

    // The next Count bytes where the buffer holds them (refilled first when it is empty), in
    // place of a copy; false for unsynchronised bytes, or when fewer are buffered.
    bool View(std::size_t Count, std::string_view& Out) {
        if (FUnsync) return false;
        if (Count == 0) {
            Out = {};
            return true;
        }
        if (FAt == FLength && !Refill()) return false;
        if (FLength - FAt < Count) return false;
        Out = std::string_view(reinterpret_cast<const char*>(FData) + FAt, Count);
        FAt += Count;
        return true;
    }

    bool AtEnd() { return FAt == FLength && FNext >= FEnd; }

    // Position of the next stored byte.
    std::int64_t StoredPosition() const { return FNext - std::int64_t(FLength - FAt); }

    // Only for a stream without unsynchronisation, whose stored and decoded bytes agree.
    void SeekStored(std::int64_t Position) {
        FAt = FLength = 0;
        FBlockEnd = 0;
        FNext = std::min(Position, FEnd);
    }

private:
    // A block of up to a buffer's size, or the rest of the last one where a window of the file
    // gave its start: what the file's windows hold is taken in place, so a tag's head costs no
    // read of its own and a picture's bytes behind the window are fetched only if needed.
    bool Refill() {
        if (FNext >= FEnd) return false;
        FFile.Seek(FNext);
        const std::int64_t blockEnd =
            FNext < FBlockEnd ? FBlockEnd
                              : std::min<std::int64_t>(FEnd, FNext + std::int64_t(FBuffer.size()));
        const std::int64_t want = blockEnd - FNext;
        std::int64_t got = 0;
        if (const unsigned char* held = FFile.WindowHeld(got); held && got > 0) {
            FData = held;
            got = std::min(got, want);
            FBlockEnd = got < want ? blockEnd : 0;
        } else {
            FData = FBuffer.data();
            got = FFile.Read(FBuffer.data(), want);
            FBlockEnd = 0;
        }
        if (got <= 0) {
            FNext = FEnd;
            FLength = FAt = 0;
            return false;
        }
        FNext += got;
        FAt = 0;
        FLength = std::size_t(got);
        return true;
    }

    BinaryFile& FFile;
    std::int64_t FNext;
    std::int64_t FEnd;
    bool FUnsync;
    bool FAfterFF = false;
    std::int64_t FBlockEnd = 0;           // where a window gave the start of a block: its end
    const std::uint8_t* FData = nullptr;  // FBuffer, or a window of the file
    std::array<std::uint8_t, 8192> FBuffer;
    std::size_t FAt = 0;
    std::size_t FLength = 0;
};

// The bytes of one frame behind its header: at most Left decoded bytes of Stream.
class FrameSource {
public:
    FrameSource(TagStream& Stream, std::uint64_t Left) : FStream(Stream), FLeft(Left) {}
    std::size_t Read(std::uint8_t* Out, std::size_t Count) {
        const std::size_t got =
            FStream.Read(Out, std::size_t(std::min<std::uint64_t>(Count, FLeft)));
        FLeft -= got;
        return got;
    }
    // All of the next Count bytes in place, when the stream holds them so (see TagStream::View).
    bool View(std::size_t Count, std::string_view& Out) {
        if (Count > FLeft || !FStream.View(Count, Out)) return false;
        FLeft -= Count;
        return true;
    }
    // True when all Count bytes came.
    bool ReadExact(std::uint8_t* Out, std::size_t Count) { return Read(Out, Count) == Count; }
    void SkipRest() {
        FStream.Skip(FLeft);
        FLeft = 0;
    }
    std::uint64_t Left() const { return FLeft; }
    std::int64_t StoredPosition() const { return FStream.StoredPosition(); }
    bool Empty() { return FLeft == 0 || FStream.AtEnd(); }

private:
    TagStream& FStream;
    std::uint64_t FLeft;
};

// What a frame holds once its flags are undone: at most RawLimit bytes.
struct Content {
    std::string_view Data;  // in Bytes, or in the stream's buffer
    std::string Bytes;
    bool More = false;    // the frame holds more than Data
    bool Broken = false;  // the compressed data could not be inflated
};

void ReadPlain(FrameSource& Source, Content& C) {
    const std::size_t want = std::size_t(std::min<std::uint64_t>(Source.Left(), RawLimit));
    if (!Source.View(want, C.Data)) {
        C.Bytes.resize(want);
        const std::size_t got = Source.Read(reinterpret_cast<std::uint8_t*>(C.Bytes.data()), want);
        C.Bytes.resize(got);
        C.Data = C.Bytes;
    }
    C.More = !Source.Empty();
}

// zlib data read in small blocks; the output stops at Limit, whatever the data claims.
void Inflate(FrameSource& Source, Content& C, std::size_t Limit = RawLimit) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        C.Broken = true;
        return;
    }
    std::array<std::uint8_t, 16384> in;
    C.Bytes.resize(Limit);
    z.next_out = reinterpret_cast<Bytef*>(C.Bytes.data());
    z.avail_out = uInt(Limit);
    const std::size_t block = std::min(in.size(), Limit);
    int status = Z_OK;
    while (status == Z_OK && z.avail_out > 0) {
        if (z.avail_in == 0) {
            const std::size_t got = Source.Read(in.data(), block);
            if (got == 0) break;
            z.next_in = in.data();
            z.avail_in = uInt(got);
        }
        status = inflate(&z, Z_NO_FLUSH);
    }
    C.Bytes.resize(Limit - z.avail_out);
    C.Data = C.Bytes;
    if (status == Z_STREAM_END) {
        C.More = false;
    } else if (status == Z_OK && z.avail_out == 0) {
        C.More = true;  // output full: the rest is not inflated
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
        C.Broken = true;
    } else {
        C.Broken = C.Bytes.empty();  // data cut short: keep what it gave
    }
    inflateEnd(&z);
}

// Frame flags, second byte:
//   version 2.3  0x80 compressed (4-byte plain inflated size first), 0x40 encrypted (method
//                byte), 0x20 grouped (group byte); added bytes in that order
//   version 2.4  0x40 grouped, 0x08 compressed, 0x04 encrypted, 0x02 unsynchronised,
//                0x01 data-length indicator (4 bytes, syncsafe); added bytes group, method, length
struct FrameFlags {
    bool Compressed = false;
    bool Encrypted = false;
    int AddedBytes = 0;
    bool Unsync = false;
};

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the version and flag bytes, in header order.
FrameFlags DecodeFlags(std::uint8_t Version, std::uint8_t Flags) {
    FrameFlags f;
    if (Version == 3) {
        f.Compressed = Flags & 0x80;
        f.Encrypted = Flags & 0x40;
        f.AddedBytes = (f.Compressed ? 4 : 0) + (f.Encrypted ? 1 : 0) + (Flags & 0x20 ? 1 : 0);
    } else if (Version == 4) {
        f.Compressed = Flags & 0x08;
        f.Encrypted = Flags & 0x04;
        f.Unsync = Flags & 0x02;
        f.AddedBytes = (Flags & 0x40 ? 1 : 0) + (f.Encrypted ? 1 : 0) + (Flags & 0x01 ? 4 : 0);
    }
    return f;
}

enum class Kind { None, Text, UserText, Comment, UserLink, Link };

// IDs compared as numbers, as the field table does (a valid ID holds no NUL, so one of three
// letters never equals one of four).
constexpr std::uint32_t UserTextIDs[] = {id3v2::PackID("TXX"), id3v2::PackID("TXXX")};
constexpr std::uint32_t CommentIDs[] = {id3v2::PackID("COM"), id3v2::PackID("COMM")};
constexpr std::uint32_t UserLinkIDs[] = {id3v2::PackID("WXX"), id3v2::PackID("WXXX")};
constexpr std::uint32_t PictureIDs[] = {id3v2::PackID("PIC"), id3v2::PackID("APIC")};

// ID: its letters and, packed, the number of them (see FrameIds.h).
Kind KindOf(std::string_view ID, std::uint32_t Packed) {
    const std::uint32_t id = Packed;
    const auto is = [id](const std::uint32_t(&IDs)[2]) { return id == IDs[0] || id == IDs[1]; };
    if (is(UserTextIDs)) return Kind::UserText;
    if (is(CommentIDs)) return Kind::Comment;
    if (is(UserLinkIDs)) return Kind::UserLink;
    if (ID[0] == 'T') return Kind::Text;
    if (ID[0] == 'W') return Kind::Link;
    return Kind::None;
}

// Text encodings: 0 ISO-8859-1, 1 UTF-16 with a byte-order mark (little-endian without
// one), 2 UTF-16BE, 3 UTF-8. The one-byte ones end at 00, the two-byte ones at 00 00 found
// at an even offset from the string's start.
bool Wide(int Encoding) { return Encoding == 1 || Encoding == 2; }

// One string of Data up to its terminator; Data moves behind the terminator (or to its end
// when there is none).
std::string_view NextString(std::string_view& Data, int Encoding) {
    std::size_t end = Data.size(), next = Data.size();
    if (Wide(Encoding)) {
        for (std::size_t i = 0; i + 1 < Data.size(); i += 2)
            if (Data[i] == 0 && Data[i + 1] == 0) {
                end = i;
                next = i + 2;
                break;
            }
    } else if (const auto zero = Data.find('\0'); zero != std::string_view::npos) {
        end = zero;
        next = zero + 1;
    }
    const std::string_view s = Data.substr(0, end);
    Data.remove_prefix(next);
    return s;
}

// Legacy: the code page that ISO-8859-1 text really is in, if the caller says one.
void AppendDecoded(std::string& Out, std::string_view S, int Encoding, LegacyCodePage Legacy) {
    switch (Encoding) {
    case 0:
        if (Legacy == LegacyCodePage::None)
            AppendLatin1(Out, S);
        else
            AppendCodePage(Out, S, Legacy);
        break;
    case 1:
        if (S.size() >= 2 && S[0] == '\xFE' && S[1] == '\xFF')
            AppendUTF16(Out, S.substr(2), true);
        else if (S.size() >= 2 && S[0] == '\xFF' && S[1] == '\xFE')
            AppendUTF16(Out, S.substr(2), false);
        else
            AppendUTF16(Out, S, false);
        break;
    case 2: AppendUTF16(Out, S, true); break;
    default: AppendCleanUTF8(Out, S);
    }
}

// What one frame says, decoded: its values joined by the separator, each one's start kept.
struct FrameText {
    bool HasText = false;
    std::string Text;
    std::vector<std::size_t> Starts;  // reused from frame to frame
    bool Cut = false;
    bool HasDescription = false;  // comment and user-defined frames
    std::string Language;
    std::string Description;

    std::string_view Value(std::size_t I) const {
        const std::size_t end =
            I + 1 < Starts.size() ? Starts[I + 1] - ValueSeparator.size() : Text.size();
        return std::string_view(Text).substr(Starts[I], end - Starts[I]);
    }
    void Reset() {
        HasText = Cut = HasDescription = false;
        Text.clear();
        Starts.clear();
        Language.clear();
        Description.clear();
    }
};

// Bytes cut by RawLimit may end inside a character, which then decoded into a replacement
// character (two for half a surrogate pair and an odd byte): they go from the last value.
void DropReplacementAtEnd(FrameText& T) {
    constexpr std::string_view replacement = "\xEF\xBF\xBD";
    if (T.Starts.empty()) return;
    for (int i = 0; i < 2; ++i)
        if (T.Text.size() - T.Starts.back() >= replacement.size() &&
            std::string_view(T.Text).substr(T.Text.size() - replacement.size()) == replacement)
            T.Text.resize(T.Text.size() - replacement.size());
}

// The values of a text: strings up to their terminators, one after the other; a terminator
// at the very end starts no value. Decoding stops once the joined values exceed Limit. When
// Data is the whole text, what stands behind the last value that is not empty (terminators,
// byte-order marks: writers' extras) makes no value either; a text of nothing but those is one
// empty value.
void DecodeValues(FrameText& T, std::string_view Data, int Encoding, LegacyCodePage Legacy,
                  std::size_t Limit, bool Whole) {
    while (!Data.empty()) {
        if (!T.Starts.empty()) T.Text += ValueSeparator;
        T.Starts.push_back(T.Text.size());
        AppendDecoded(T.Text, NextString(Data, Encoding), Encoding, Legacy);
        if (T.Text.size() > Limit) {
            T.Cut = true;
            break;
        }
    }
    if (!Whole || T.Cut) return;
    while (T.Starts.size() > 1 && T.Starts.back() == T.Text.size()) {
        T.Text.resize(T.Starts.back() - ValueSeparator.size());
        T.Starts.pop_back();
    }
}

void DecodeFrame(Kind K, const Content& C, LegacyCodePage Legacy, FrameText& T) {
    T.Reset();
    std::string_view data = C.Data;
    auto oneLatin1 = [&] {
        T.HasText = true;
        T.Starts.push_back(0);
        AppendLatin1(T.Text, NextString(data, 0));
        T.Cut = C.More;
    };
    if (K == Kind::Link) {
        oneLatin1();
        return;
    }
    if (data.empty()) return;
    const int encoding = static_cast<unsigned char>(data[0]);
    if (encoding > 3) return;
    data.remove_prefix(1);
    if (K == Kind::Comment) {
        if (data.size() < 3) return;
        AppendLatin1(T.Language, data.substr(0, 3));
        data.remove_prefix(3);
    }
    if (K == Kind::Comment || K == Kind::UserText || K == Kind::UserLink) {
        const std::string_view description = NextString(data, encoding);
        T.HasDescription = true;
        AppendDecoded(T.Description, description, encoding, Legacy);
    }
    if (K == Kind::UserLink) {
        oneLatin1();
        return;
    }
    T.HasText = true;
    DecodeValues(T, data, encoding, Legacy, TextValueLimit, !C.More);
    const bool valuesCut = T.Cut;
    T.Cut = valuesCut || C.More;
    if (C.More && !valuesCut) DropReplacementAtEnd(T);
}

// Where each field comes from: the frame table of both views, with the disc number.
constexpr std::size_t SlotCount = id3v2::FieldFrameCount;
enum Slot {
    STitle,
    SArtist,
    SAlbum,
    STrack,
    SYear,
    SGenre,
    SComment,
    SComposer,
    SEncoder,
    SCopyright,
    SLanguage,
    SLink,
    SYearFallBack,
    SArtistFallBack,
    STitleFallBack,
    SAlbumFallBack,
    SDisc,
    SAlbumArtist,
    SDate,
    SReleased,
    SOriginal,
    SOriginalYear
};

// A frame's ID is looked up for every frame: compared as one number with each entry.
int SlotOf(std::uint32_t ID, bool Short) { return id3v2::FieldPosition(ID, Short); }

bool ValidID(const std::uint8_t* ID, std::size_t Length) {
    for (std::size_t i = 0; i < Length; ++i)
        if (!((ID[i] >= 'A' && ID[i] <= 'Z') || (ID[i] >= '0' && ID[i] <= '9'))) return false;
    return true;
}

// Comment frames by their description: an empty one is the user's comment; iTunes keeps
// machine data ("iTunNORM", "iTunes_CDDB_1") in descriptions starting with "iTun".
constexpr int EmptyDescription = 0, OtherDescription = 1, MachineDescription = 2, NoComment = 3;

int CommentRank(std::string_view Description) {
    if (Description.empty()) return EmptyDescription;
    return Description.substr(0, 4) == "iTun" ? MachineDescription : OtherDescription;
}

// The values a field takes from the frames of its ID (for track and disc the first gives the
// numbers, for the genre each is resolved), kept joined as the field shows them: most fields
// hold one value, which then costs no list.
struct SlotValue {
    std::string Text;                 // the values joined by the separator
    std::vector<std::size_t> Starts;  // of the values after the first, in Text
    std::size_t Count = 0;            // values
    std::unique_ptr<std::unordered_set<std::string>> Seen;  // from the second frame on
    int Frames = 0;
    bool Cut = false;  // shorter than its frames
    bool Any = false;  // a frame held a value
    int Rank = NoComment;

    bool Full() const { return Text.size() > TextValueLimit; }
    // Empty again, its buffers kept for the next tag.
    void Reset() {
        Text.clear();
        Starts.clear();
        Count = 0;
        Seen.reset();
        Frames = 0;
        Cut = Any = false;
        Rank = NoComment;
    }
    std::string_view Value(std::size_t I) const {
        const std::size_t start = I == 0 ? 0 : Starts[I - 1];
        const std::size_t end = I + 1 < Count ? Starts[I] - ValueSeparator.size() : Text.size();
        return std::string_view(Text).substr(start, end - start);
    }
    void Add(std::string_view V) {
        if (Count > 0) {
            Text += ValueSeparator;
            Starts.push_back(Text.size());
        }
        Text += V;
        ++Count;
    }
};

// The values of one more frame: all of the first frame's, of a later one those not yet there
// (two TPE1 frames, which writers produce, read as one), until the field is full.
void AddValues(SlotValue& V, const FrameText& T) {
    if (V.Frames == 1) {
        V.Seen = std::make_unique<std::unordered_set<std::string>>();
        for (std::size_t i = 0; i < V.Count; ++i) V.Seen->emplace(V.Value(i));
    }
    for (std::size_t i = 0; i < T.Starts.size(); ++i) {
        if (V.Full()) {
            V.Cut = true;
            break;
        }
        const std::string_view value = T.Value(i);
        if (V.Frames > 0 && !V.Seen->emplace(value).second) continue;
        V.Add(value);
    }
    V.Cut = V.Cut || T.Cut;
    V.Any = V.Any || !T.Starts.empty();
    ++V.Frames;
}

struct Walk {
    std::uint8_t Version = 0;
    bool PlainSizes = false;  // a 2.4 tag whose frame sizes are plain integers (old iTunes)
    LegacyCodePage Legacy = LegacyCodePage::None;
    std::array<SlotValue, SlotCount> Slots;
    std::vector<ID3v2Frame>* Frames = nullptr;
    bool FramesCut = false;
    std::size_t TextLeft = TagTextLimit;
    // Inflated bytes the tag may still produce; once spent, and once the list is full, no
    // compressed frame is inflated: a few stored bytes can stand for a lot of text.
    std::size_t InflateLeft = TagTextLimit;
    int NotInflated = 0;
    ID3v2PictureWanted* Wanted = nullptr;
    // Reused from frame to frame.
    Content Raw;
    FrameText Decoded;

    // Ready for a walk over another tag; the buffers stay (a reader keeps its walk from load to
    // load, so that a tag like the last costs no allocation for them).
    void Reset(std::uint8_t TagVersion, LegacyCodePage CodePage, std::vector<ID3v2Frame>* List,
               ID3v2PictureWanted* Picture) {
        Version = TagVersion;
        PlainSizes = false;
        Legacy = CodePage;
        for (SlotValue& v : Slots) v.Reset();
        Frames = List;
        FramesCut = false;
        TextLeft = InflateLeft = TagTextLimit;
        NotInflated = 0;
        Wanted = Picture;
    }
};

bool AllDigits(std::string_view S) {
    return !S.empty() &&
           std::all_of(S.begin(), S.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// TYER's values, each with the day and month of TDAT's value of the same place ("2004" and
// "1705" give "2004-05-17"), as mutagen's upgrade to version 2.4 makes TDRC of them. Where it
// departs: a TYER value that is no number stays as stored (mutagen drops it), and TIME is
// left out (mutagen adds "T12:34:00"): the field is a date.
std::string YearWithDates(const SlotValue& Year, const SlotValue& Dates) {
    std::string out;
    for (std::size_t i = 0; i < Year.Count; ++i) {
        if (i) out += ValueSeparator;
        const std::string_view value = Year.Value(i);
        out += value;
        const std::string_view date = i < Dates.Count ? Dates.Value(i) : std::string_view();
        if (AllDigits(value) && date.size() == 4 && AllDigits(date)) {
            out += '-';
            out += date.substr(2, 2);
            out += '-';
            out += date.substr(0, 2);
        }
    }
    return out;
}

// Whether a frame of this slot and kind may still change its field.
bool SlotWants(const Walk& W, int Slot, Kind K) {
    if (Slot < 0) return false;
    const SlotValue& v = W.Slots[std::size_t(Slot)];
    if (K == Kind::Comment) return v.Rank != EmptyDescription;
    return K == Kind::UserLink || !v.Full();
}

// The frame's text into the field of its slot.
void FillSlot(Walk& W, int Slot, Kind K, const FrameText& T) {
    SlotValue& v = W.Slots[std::size_t(Slot)];
    if (K == Kind::Comment) {
        const int rank = CommentRank(T.Description);
        if (rank >= std::min(v.Rank, MachineDescription)) return;
        v = SlotValue();
        v.Rank = rank;
    } else if (K == Kind::UserLink) {
        v = SlotValue();  // the last one wins
    }
    AddValues(v, T);
}

// The part of Text that fits in Limit bytes, into Out; true when that is not all of it.
bool Keep(std::string& Out, const std::string& Text, std::size_t Limit) {
    Out.assign(Text, 0, KeptUTF8Length(Text, Limit));
    return Out.size() < Text.size();
}

// A picture's head is read this far: encoding, MIME type, picture type and a description of
// up to 1024 stored bytes; the picture data behind it never is.
constexpr std::size_t PictureHeadLimit = 64 + 1024;

// Version 2.2 names the image format in three characters.
std::optional<std::string> FormatMIME(std::string_view Format) {
    if (EqualNoCaseAscii(Format, "JPG")) return "image/jpeg";
    if (EqualNoCaseAscii(Format, "PNG")) return "image/png";
    return std::nullopt;
}

// The size of a frame's content once its flags are undone, where the frame tells it; Added the
// bytes its flags add.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the header's values, in its order.
std::optional<std::uint64_t> StatedContent(std::uint8_t Version, std::uint32_t Size,
                                           std::uint8_t FlagByte, bool Unsync,
                                           const std::array<std::uint8_t, 6>& Added) {
    const FrameFlags flags = DecodeFlags(Version, FlagByte);
    if (Version == 4 && (FlagByte & 0x01))
        return Syncsafe28(Added, std::size_t(flags.AddedBytes) - 4);
    if (Version == 3 && flags.Compressed) return BE32(Added, 0);
    if (!flags.Compressed && !(Version == 4 && Unsync))
        return Size - std::min(Size, std::uint32_t(flags.AddedBytes));
    return std::nullopt;
}

// APIC: encoding, MIME type (Latin-1, 00), picture type, description (terminated as the
// encoding says), data; 2.2 PIC the same with a 3-character image format for the MIME type.
// Unsync tells that the frame's stored bytes are unsynchronised.
TagPicture ReadPicture(std::uint8_t Version, std::uint32_t Size, std::uint8_t FlagByte, bool Unsync,
                       LegacyCodePage Legacy, FrameSource& Source) {
    TagPicture p;
    const FrameFlags flags = DecodeFlags(Version, FlagByte);
    std::array<std::uint8_t, 6> added{};
    if (!Source.ReadExact(added.data(), std::size_t(flags.AddedBytes))) return p;
    const std::optional<std::uint64_t> content =
        StatedContent(Version, Size, FlagByte, Unsync, added);
    const std::int64_t at = Source.StoredPosition();
    Content c;
    if (flags.Compressed) {
        Inflate(Source, c, PictureHeadLimit);
        if (c.Broken) return p;
    } else {
        const std::size_t want =
            std::size_t(std::min<std::uint64_t>(Source.Left(), PictureHeadLimit));
        if (!Source.View(want, c.Data)) {
            c.Bytes.resize(want);
            c.Bytes.resize(Source.Read(reinterpret_cast<std::uint8_t*>(c.Bytes.data()), want));
            c.Data = c.Bytes;
        }
    }
    std::string_view d = c.Data;
    if (d.empty()) return p;
    const int encoding = static_cast<unsigned char>(d[0]);
    d.remove_prefix(1);
    if (Version == 2) {
        if (d.size() < 3) return p;
        p.MIME = FormatMIME(d.substr(0, 3));
        d.remove_prefix(3);
    } else {
        const std::size_t zero = d.find('\0');
        if (zero == std::string_view::npos) return p;
        AppendLatin1(p.MIME.emplace(), d.substr(0, zero));
        d.remove_prefix(zero + 1);
    }
    if (d.empty()) return p;
    p.Type = static_cast<std::uint8_t>(d[0]);
    d.remove_prefix(1);
    if (encoding > 3) return p;
    const std::size_t before = d.size();
    const std::string_view description = NextString(d, encoding);
    const std::size_t taken = before - d.size();
    if (taken == description.size()) return p;  // no terminator within the head
    AppendDecoded(p.Description.emplace(), description, encoding, Legacy);
    const std::uint64_t head = c.Data.size() - d.size();
    if (content && *content >= head) p.Size = *content - head;
    if (!flags.Compressed && !Unsync) p.Offset = at + std::int64_t(head);
    return p;
}

// A picture frame's content as its flags leave it, a buffer at a time: Source's bytes, or
// those bytes inflated, never more than Limit of them (a few stored bytes can inflate to a
// lot).
class PictureContent {
public:
    PictureContent(FrameSource& Source, bool Compressed, std::uint64_t Limit)
        : FSource(Source), FCompressed(Compressed), FLeft(Limit) {
        if (FCompressed && inflateInit(&FZ) != Z_OK) FBroken = true;
    }
    ~PictureContent() {
        if (FCompressed && !FBroken) inflateEnd(&FZ);
    }
    PictureContent(const PictureContent&) = delete;
    PictureContent& operator=(const PictureContent&) = delete;

    // The next byte; false at the end.
    bool Next(std::uint8_t& Byte) {
        if (FAt == FLength && !Refill()) return false;
        Byte = FOut[FAt++];
        return true;
    }
    // The bytes buffered, then the next buffer's; an empty span at the end.
    std::span<const std::uint8_t> Take() {
        if (FAt == FLength && !Refill()) return {};
        const std::span<const std::uint8_t> bytes(FOut.data() + FAt, FLength - FAt);
        FAt = FLength;
        return bytes;
    }
    // The zlib data could not be inflated (a damaged stream, or one cut short).
    bool Broken() const { return FBroken; }

private:
    bool Refill() {
        FAt = FLength = 0;
        const std::size_t want = std::size_t(std::min<std::uint64_t>(FLeft, FOut.size()));
        if (want == 0 || FBroken || FEnded) return false;
        if (!FCompressed) {
            FLength = FSource.Read(FOut.data(), want);
        } else {
            FZ.next_out = FOut.data();
            FZ.avail_out = uInt(want);
            while (FZ.avail_out > 0) {
                if (FZ.avail_in == 0) {
                    const std::size_t got = FSource.Read(FIn.data(), FIn.size());
                    if (got == 0) {
                        FBroken = true;  // the stream ends before its end
                        break;
                    }
                    FZ.next_in = FIn.data();
                    FZ.avail_in = uInt(got);
                }
                const int status = inflate(&FZ, Z_NO_FLUSH);
                if (status == Z_STREAM_END) {
                    FEnded = true;
                    break;
                }
                // No progress with input and room left: nothing more will come.
                if (status != Z_OK && !(status == Z_BUF_ERROR && FZ.avail_in == 0)) {
                    FBroken = true;
                    break;
                }
            }
            FLength = want - FZ.avail_out;
            if (FBroken) inflateEnd(&FZ);
        }
        FLeft -= FLength;
        return FLength > 0;
    }

    FrameSource& FSource;
    bool FCompressed;
    std::uint64_t FLeft;
    bool FBroken = false;
    bool FEnded = false;
    z_stream FZ{};
    std::array<std::uint8_t, 16384> FIn;
    std::array<std::uint8_t, 65536> FOut;
    std::size_t FAt = 0;
    std::size_t FLength = 0;
};

// The data of the picture frame in Source (see ReadPicture) to Out, its head read as far as
// it goes: never more than the content the frame states, and all of it.
PictureError CopyPicture(std::uint8_t Version, std::uint32_t Size, std::uint8_t FlagByte,
                         bool Unsync, FrameSource& Source, const PictureSink& Out) {
    const FrameFlags flags = DecodeFlags(Version, FlagByte);
    std::array<std::uint8_t, 6> added{};
    if (!Source.ReadExact(added.data(), std::size_t(flags.AddedBytes)))
        return "The picture's frame is cut short.";
    const std::optional<std::uint64_t> content =
        StatedContent(Version, Size, FlagByte, Unsync, added);
    // One byte more than stated tells a frame that holds more.
    PictureContent c(Source, flags.Compressed,
                     content ? *content + 1 : std::numeric_limits<std::uint64_t>::max());
    std::uint64_t total = 0;
    const auto next = [&](std::uint8_t& Byte) {
        if (!c.Next(Byte)) return false;
        ++total;
        return true;
    };
    constexpr std::string_view damaged = "The picture's compressed data is damaged or cut short.";
    const auto cut = [&]() -> PictureError {
        return std::string(
            c.Broken() ? damaged : "The picture's frame ends before the picture's data starts.");
    };
    std::uint8_t encoding = 0, b = 0;
    if (!next(encoding)) return cut();
    if (Version == 2) {
        for (int i = 0; i < 3; ++i)
            if (!next(b)) return cut();
    } else {
        do
            if (!next(b)) return cut();
        while (b != 0);
    }
    if (!next(b)) return cut();  // the picture type
    if (encoding > 3)
        return "The picture's text encoding " + std::to_string(encoding) +
               " is unknown, so where its data starts is not known.";
    if (Wide(encoding)) {
        for (std::uint8_t low = 0;;) {
            if (!next(b) || !next(low)) return cut();
            if (b == 0 && low == 0) break;
        }
    } else {
        do
            if (!next(b)) return cut();
        while (b != 0);
    }
    for (std::span<const std::uint8_t> bytes; !(bytes = c.Take()).empty();) {
        total += bytes.size();
        if (content && total > *content) break;
        if (!Out(bytes.data(), bytes.size())) return std::string(OutputFailedError);
    }
    const std::string stated = content ? std::to_string(*content) : std::string();
    if (content && total > *content)
        return std::string(flags.Compressed ? "The picture's frame inflates to more than the "
                                            : "The picture's frame holds more than the ") +
               stated + " bytes it states.";
    if (c.Broken()) return std::string(damaged);
    if (content && total < *content)
        return "The picture's frame holds " + std::to_string(total) + " of the " + stated +
               " bytes it states.";
    return {};
}

// One frame: its header is read; Source holds its bytes behind the header. Unsync tells that
// its stored bytes are unsynchronised.
void ReadFrame(Walk& W, std::string_view ID, std::uint32_t Size, std::uint8_t FlagByte, bool Unsync,
               FrameSource& Source) {
    const FrameFlags flags = DecodeFlags(W.Version, FlagByte);
    const std::uint32_t packed = id3v2::PackID(ID);  // once, for the lookups below
    const bool listed = W.Frames->size() < TagEntryLimit;
    if (!listed) W.FramesCut = true;
    const bool picture = !flags.Encrypted && packed == PictureIDs[W.Version == 2 ? 0 : 1];
    if (W.Wanted && listed && W.Frames->size() == W.Wanted->Entry) {
        ID3v2PictureWanted& wanted = *W.Wanted;
        wanted.Reached = true;
        wanted.Error = "The file could not be read.";  // what a read that throws leaves
        wanted.Error = picture ? CopyPicture(W.Version, Size, FlagByte, Unsync, Source, *wanted.Out)
                               : std::string(NoPictureThere);
        return;
    }
    const int slot = SlotOf(packed, ID.size() == 3);
    const Kind kind = KindOf(ID, packed);

    // A listed frame is made in its place in the list; one that a failed read leaves half
    // made is taken out again.
    std::optional<ID3v2Frame> unlisted;
    ID3v2Frame& frame = listed ? W.Frames->emplace_back() : unlisted.emplace();
    try {
        frame.ID = ID;
        frame.Size = Size;
        frame.Compressed = flags.Compressed;
        frame.Encrypted = flags.Encrypted;
        const bool readable = kind != Kind::None && !flags.Encrypted;
        const bool inflatable = !flags.Compressed || (listed && W.InflateLeft > 0);
        if (readable && flags.Compressed && !inflatable) ++W.NotInflated;
        const bool wanted =
            readable && inflatable && (SlotWants(W, slot, kind) || (listed && W.TextLeft > 0));
        if (listed && picture) {
            frame.Picture = ReadPicture(W.Version, Size, FlagByte, Unsync, W.Legacy, Source);
        } else if (wanted) {
            std::array<std::uint8_t, 6> added;
            Content& c = W.Raw;
            c.Data = {};
            c.More = c.Broken = false;
            if (!Source.ReadExact(added.data(), std::size_t(flags.AddedBytes))) {
                c.Broken = true;
            } else if (flags.Compressed) {
                Inflate(Source, c);
                W.InflateLeft -= std::min(W.InflateLeft, c.Data.size());
            } else {
                ReadPlain(Source, c);
            }
            FrameText& t = W.Decoded;
            if (!c.Broken) DecodeFrame(kind, c, W.Legacy, t);
            if (!c.Broken && t.HasText) {
                frame.HasText = true;
                if (SlotWants(W, slot, kind)) FillSlot(W, slot, kind, t);
                if (listed) {
                    // Only what is kept is copied: the decoded text may be far longer.
                    const std::size_t limit = std::min(TextValueLimit, W.TextLeft);
                    frame.Cut = Keep(frame.Text, t.Text, limit) || t.Cut;
                    W.TextLeft -= frame.Text.size();
                    if (t.HasDescription) {
                        frame.HasDescription = true;
                        frame.Language = t.Language;
                        Keep(frame.Description, t.Description,
                             std::min(TextValueLimit, W.TextLeft));
                        W.TextLeft -= frame.Description.size();
                    }
                }
            }
        } else if (readable) {
            frame.HasText = true;  // no room left for its text, or not inflated
            frame.Cut = true;
        }
        Source.SkipRest();
    } catch (...) {
        if (listed) W.Frames->pop_back();
        throw;
    }
}

// Some writers stored plain integers as 2.4 frame sizes. Walks the frame headers from Start
// both ways and tells whether the plain reading meets more frame IDs; a size that is the
// same both ways (below 128 in each byte) settles nothing, so most tags cost one short walk.
bool UsesPlainSizes(BinaryFile& File, std::int64_t Start, std::int64_t End) {
    auto count = [&](bool Plain, bool& Differs) {
        int frames = 0;
        std::array<std::uint8_t, 10> h;
        for (std::int64_t at = Start; at + 10 <= End && frames < int(TagEntryLimit);) {
            File.Seek(at);
            if (File.Read(h.data(), 10) != 10 || !ValidID(h.data(), 4)) break;
            const std::uint32_t plain = BE32(h, 4), safe = Syncsafe28(h, 4);
            if (plain != safe) Differs = true;
            ++frames;
            at += 10 + std::int64_t(Plain ? plain : safe);
        }
        return frames;
    };
    bool differs = false;
    const int safe = count(false, differs);
    if (!differs) return false;
    bool ignored = false;
    return count(true, ignored) > safe;
}

// A tag whose header announces an extended header that is not one (its size does not fit the
// body; version 2.3 allows 6 or 10), where a frame ID stands instead: writers set the flag
// without writing the header.
bool FrameInPlaceOfExtendedHeader(BinaryFile& File, std::uint8_t Version, std::int64_t BodyEnd) {
    std::array<std::uint8_t, 4> h;
    File.Seek(TagHeaderSize);
    if (File.Read(h.data(), 4) != 4 || !ValidID(h.data(), 4)) return false;
    const std::int64_t room = BodyEnd - TagHeaderSize;
    if (Version == 3) {
        const std::uint32_t size = BE32(h, 0);
        return (size != 6 && size != 10) || 4 + std::int64_t(size) > room;
    }
    const std::uint32_t size = Syncsafe28(h, 0);
    return size < 6 || std::int64_t(size) > room;
}

// The frames from the stream's position on. Version 2.2: ID (3), size (3, big-endian);
// 2.3: ID (4), size (4, big-endian), flags (2); 2.4: the same with a syncsafe size. The
// first ID that is no frame ID (padding starts with 00) ends the walk.
void WalkFrames(Walk& W, BinaryFile& File, TagStream& Body, std::int64_t BodyEnd, bool TagUnsync) {
    const bool v22 = W.Version == 2;
    const std::size_t headerSize = v22 ? 6 : 10, idLength = v22 ? 3 : 4;
    std::array<std::uint8_t, 10> h;
    while (!(W.Wanted && W.Wanted->Reached) && Body.Read(h.data(), headerSize) == headerSize) {
        if (!ValidID(h.data(), idLength)) break;
        const std::uint32_t size = v22                               ? BE24(h, 3)
                                   : W.Version == 4 && !W.PlainSizes ? Syncsafe28(h, 4)
                                                                     : BE32(h, 4);
        const std::string_view id(reinterpret_cast<const char*>(h.data()), idLength);
        const std::uint8_t flags = v22 ? 0 : h[9];
        if (W.Version == 4) {
            // Frame headers are stored as they are; the frame's bytes are unsynchronised when
            // its own flag or the tag's says so (writers use the tag's flag that way).
            const std::int64_t at = Body.StoredPosition();
            const std::int64_t end = std::min<std::int64_t>(BodyEnd, at + std::int64_t(size));
            TagStream frame(File, at, end, TagUnsync || (flags & 0x02));
            FrameSource source(frame, size);
            ReadFrame(W, id, size, flags, TagUnsync || (flags & 0x02), source);
            Body.SeekStored(end);
        } else {
            FrameSource source(Body, size);
            ReadFrame(W, id, size, flags, TagUnsync, source);
        }
    }
}

}  // namespace

// The walk a reader keeps from load to load.
struct ID3v2Walk {
    Walk W;
};

ID3v2Text::ID3v2Text() { Clear(); }
ID3v2Text::~ID3v2Text() = default;

namespace {

// ResolveGenres over Count values, the I-th given by Value(I) as a view that stays valid.
template <class Each>
std::string ResolveGenreValues(std::size_t Count, const Each& Value) {
    std::vector<std::string_view> names;
    auto add = [&](std::string_view Name) {
        if (!Name.empty() && std::find(names.begin(), names.end(), Name) == names.end())
            names.push_back(Name);
    };
    auto digits = [](std::string_view S) {
        return !S.empty() &&
               std::all_of(S.begin(), S.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // A number names its genre; one without a name stays the number it is.
    auto named = [&](std::string_view Number) -> std::string_view {
        std::size_t i = 0;
        while (i + 1 < Number.size() && Number[i] == '0') ++i;
        const std::string_view n = Number.substr(i);
        if (n.size() <= 3) {
            int code = 0;
            for (const char c : n) code = code * 10 + (c - '0');
            const std::string_view name = GenreName(code);
            if (!name.empty()) return name;
        }
        return Number;
    };
    for (std::size_t index = 0; index < Count; ++index) {
        std::string_view v = Value(index);
        if (digits(v)) {
            add(named(v));
            continue;
        }
        if (v == "RX") {
            add("Remix");
            continue;
        }
        if (v == "CR") {
            add("Cover");
            continue;
        }
        // Leading references "(n)", "(RX)", "(CR)", then the refinement; "((" escapes "(".
        while (v.size() >= 2 && v[0] == '(' && v[1] != '(') {
            const auto close = v.find(')');
            if (close == std::string_view::npos) break;
            const std::string_view ref = v.substr(1, close - 1);
            if (digits(ref))
                add(named(ref));
            else if (ref == "RX")
                add("Remix");
            else if (ref == "CR")
                add("Cover");
            else
                break;
            v.remove_prefix(close + 1);
        }
        if (v.size() >= 2 && v[0] == '(' && v[1] == '(') v.remove_prefix(1);
        add(v);
    }
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ValueSeparator;
        out += names[i];
    }
    return out;
}

}  // namespace

std::string ResolveGenres(const std::vector<std::string>& Values) {
    return ResolveGenreValues(Values.size(),
                              [&](std::size_t I) { return std::string_view(Values[I]); });
}

void ID3v2Text::Clear() {
    FExists = false;
    FVersionID = 0;
    FSize = 0;
    for (std::string* s : {&FTitle, &FArtist, &FAlbum, &FYear, &FGenre, &FComment, &FComposer,
                           &FEncoder, &FCopyright, &FLanguage, &FLink, &FAlbumArtist})
        s->clear();
    FTrack = FTrackTotal = FDisc = FDiscTotal = std::nullopt;
    FFrames.clear();
    FFramesCut = false;
    FCutFields.clear();
    FWarnings.clear();
}

bool ID3v2Text::Cut(std::string_view Key) const {
    return std::find(FCutFields.begin(), FCutFields.end(), Key) != FCutFields.end();
}

bool ID3v2Text::SetLegacyEncoding(std::string_view Name) {
    const std::optional<LegacyCodePage> codePage =
        Name.empty() ? LegacyCodePage::None : LegacyCodePageNamed(Name);
    if (codePage) FLegacyCodePage = std::uint8_t(*codePage);
    return codePage.has_value();
}

bool ID3v2Text::LoadFromFile(const std::string& FileName) { return LoadByPath(*this, FileName); }

bool ID3v2Text::LoadFromFile(File& File) {
    return ClearedOnFailure(*this, [&] {
        BinaryFile file(File);
        return Load(file);
    });
}

// Tag header, 10 bytes at offset 0:
//   off 0  "ID3"   off 3  major version   off 4  revision   off 5  flags
//   off 6  body size, syncsafe (seven bits a byte): extended header, frames and padding as
//          stored; a 2.4 footer of 10 bytes follows the body
bool ID3v2Text::Load(BinaryFile& File, ID3v2PictureWanted* Wanted) {
    Clear();
    std::array<std::uint8_t, TagHeaderSize> h{};
    // A small tag comes in with its header, in one read.
    File.LimitReadAhead(File.Size());
    File.Seek(0);
    const bool headerRead = File.Read(h.data(), TagHeaderSize) == TagHeaderSize;
    File.LimitReadAhead(0);
    if (!headerRead) return false;
    if (h[0] != 'I' || h[1] != 'D' || h[2] != '3') return true;
    FExists = true;
    FVersionID = h[3];
    const std::uint8_t flags = h[5];
    const std::int64_t body = Syncsafe28(h, 6);
    FSize = TagHeaderSize + body + (FVersionID == 4 && (flags & FooterFlag) ? 10 : 0);
    if (FVersionID < 2 || FVersionID > 4) return true;
    if (FVersionID == 2 && (flags & ExtendedFlag)) return true;

    if (!FWalk) FWalk = std::make_unique<ID3v2Walk>();
    Walk& w = FWalk->W;
    w.Reset(FVersionID, LegacyCodePage(FLegacyCodePage), &FFrames, Wanted);
    // Room for the frames a tag of this size may hold (a frame takes 11 bytes at least), up to
    // the few dozen a tag has: a frame is large to move.
    FFrames.reserve(std::size_t(std::min<std::int64_t>(body / 11, 32)));
    try {
        const std::int64_t bodyEnd = std::min(TagHeaderSize + body, File.Size());
        // Versions 2.2 and 2.3 unsynchronise the whole body; 2.4 each frame.
        const bool tagUnsync = flags & UnsyncFlag;
        TagStream stream(File, TagHeaderSize, bodyEnd, tagUnsync && FVersionID < 4);
        bool walk = true;
        if (FVersionID >= 3 && (flags & ExtendedFlag) &&
            FrameInPlaceOfExtendedHeader(File, FVersionID, bodyEnd)) {
            FWarnings.emplace_back("The tag's header announces an extended header, but a frame "
                                   "stands there; the frames are read from there.");
        } else if (FVersionID >= 3 && (flags & ExtendedFlag)) {
            // 2.3: a plain size that leaves itself out; 2.4: a syncsafe size that counts itself.
            std::array<std::uint8_t, 4> size;
            if (stream.Read(size.data(), 4) != 4 || (FVersionID == 4 && Syncsafe28(size, 0) < 4))
                walk = false;
            else if (FVersionID == 3)
                stream.Skip(BE32(size, 0));
            else
                stream.Skip(Syncsafe28(size, 0) - 4);
        }
        if (walk && FVersionID == 4) {
            const std::int64_t framesAt = stream.StoredPosition();
            File.LimitReadAhead(bodyEnd);
            w.PlainSizes = UsesPlainSizes(File, framesAt, bodyEnd);
            File.LimitReadAhead(0);
            stream.SeekStored(framesAt);
        }
        if (walk) WalkFrames(w, File, stream, bodyEnd, tagUnsync);
    } catch (const std::exception&) {
        // A failed read ends the walk; what it found stays.
    }
    FFramesCut = w.FramesCut;
    if (w.NotInflated > 0)
        FWarnings.push_back(
            std::to_string(w.NotInflated) +
            (w.NotInflated == 1 ? " compressed frame was" : " compressed frames were") +
            " not inflated: the tag had given 1 MiB of inflated text or 4,096 "
            "frames.");

    // Each field with the key it has in the inspector's output, to mark the ones cut.
    // Each slot feeds one field, which takes its text; the field's buffer, emptied by Clear,
    // goes to the slot for the next tag.
    auto field = [&](std::string& Field, std::string_view Key, int S, int FallBack = -1) {
        SlotValue* v = &w.Slots[std::size_t(S)];
        Field.swap(v->Text);
        if (Field.empty() && FallBack >= 0) {
            v = &w.Slots[std::size_t(FallBack)];
            Field.swap(v->Text);
        }
        if (CutUTF8(Field, TextValueLimit) || v->Cut) FCutFields.emplace_back(Key);
    };
    field(FTitle, "title", STitle, STitleFallBack);
    field(FArtist, "artist", SArtist, SArtistFallBack);
    field(FAlbum, "album", SAlbum, SAlbumFallBack);
    // The year: the date text as the tag stores it, from the first of these frames that holds
    // one: TDRC, TYER (with TDAT), TDRL, TDOR, TORY; version 2.2: TYE (with TDA), TOR.
    const std::array<int, 5> years =
        FVersionID == 2
            ? std::array<int, 5>{SYear, SYearFallBack, -1, -1, -1}
            : std::array<int, 5>{SYearFallBack, SYear, SReleased, SOriginal, SOriginalYear};
    for (const int s : years) {
        if (s < 0) break;
        const SlotValue& v = w.Slots[std::size_t(s)];
        FYear = s == SYear ? YearWithDates(v, w.Slots[SDate]) : v.Text;
        if (FYear.empty()) continue;
        if (CutUTF8(FYear, TextValueLimit) || v.Cut) FCutFields.emplace_back("year");
        break;
    }
    const SlotValue& genres = w.Slots[SGenre];
    FGenre = ResolveGenreValues(genres.Count, [&](std::size_t I) { return genres.Value(I); });
    if (CutUTF8(FGenre, TextValueLimit) || w.Slots[SGenre].Cut) FCutFields.emplace_back("genre");
    field(FComment, "comment", SComment);
    field(FComposer, "composer", SComposer);
    field(FEncoder, "encoder", SEncoder);
    field(FCopyright, "copyright", SCopyright);
    field(FLanguage, "language", SLanguage);
    field(FLink, "link", SLink);
    field(FAlbumArtist, "album_artist", SAlbumArtist);
    if (w.Slots[STrack].Any) {
        const NumberPair n = ParseNumberPair(w.Slots[STrack].Value(0));
        FTrack = n.Number;
        FTrackTotal = n.Total;
    }
    if (w.Slots[SDisc].Any) {
        const NumberPair n = ParseNumberPair(w.Slots[SDisc].Value(0));
        FDisc = n.Number;
        FDiscTotal = n.Total;
    }
    return true;
}

PictureError ID3v2PictureWanted::Run(File& F, std::size_t Entry, const PictureSink& Out) {
    ID3v2PictureWanted wanted;
    wanted.Entry = Entry;
    wanted.Out = &Out;
    ID3v2Text tag;
    BinaryFile file(F);
    tag.Load(file, &wanted);
    return wanted.Reached ? wanted.Error : std::string(NoPictureThere);
}

template <>
PictureError PictureDataOf<ReaderKey::id3v2>(File& F, std::size_t Entry, const PictureSink& Out) {
    return ID3v2PictureWanted::Run(F, Entry, Out);
}

}  // namespace tagscope
