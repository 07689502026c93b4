#include "readers/VorbisCommentText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <span>
#include <utility>

#include "files/BinaryFile.h"
#include "platform/Text.h"
#include "readers/Bytes.h"
#include "readers/Guarded.h"
#include "readers/UTF8.h"
#include "readers/flac/Layout.h"

namespace tagscope {

// The comment's bytes, in a file or in memory; At counts from the comment's first byte.
struct VorbisCommentText::Source {
    BinaryFile* File = nullptr;
    const std::uint8_t* Data = nullptr;
    std::int64_t Base = -1;  // the comment's place in the file; -1 unknown
    std::int64_t Size = 0;
    // Where the bytes lie in pieces (an Ogg packet over pages): each piece's place and its
    // first byte's place in the comment, in order.
    const std::vector<Piece>* Pieces = nullptr;
    std::vector<std::int64_t> Starts;
    // Bytes after the last field are the container's (Vorbis's framing bit, Opus's padding).
    bool MayTrail = false;

    // Up to Count bytes at At, never past Size; how many were read.
    std::size_t Read(std::int64_t At, void* Out, std::size_t Count) const {
        if (At >= Size) return 0;
        Count = std::size_t(std::min<std::int64_t>(std::int64_t(Count), Size - At));
        if (Data) {
            std::memcpy(Out, Data + At, Count);
            return Count;
        }
        if (Pieces) return ReadPieces(At, static_cast<char*>(Out), Count);
        File->Seek(Base + At);
        return std::size_t(File->Read(Out, std::int64_t(Count)));
    }
    // Up to Count bytes at At, never past Size: in place when the comment is in memory, else
    // read into Scratch.
    std::string_view View(std::int64_t At, std::size_t Count, std::string& Scratch) const {
        if (At >= Size) return {};
        Count = std::size_t(std::min<std::int64_t>(std::int64_t(Count), Size - At));
        if (Data) return {reinterpret_cast<const char*>(Data + At), Count};
        return ReadInto(At, Count, Scratch);
    }
    std::string_view ReadInto(std::int64_t At, std::size_t Count, std::string& Scratch) const {
        Scratch.resize(Count);
        Scratch.resize(Read(At, Scratch.data(), Count));
        return Scratch;
    }
    // The file's place of the comment's byte At, -1 unknown.
    std::int64_t FileAt(std::int64_t At) const {
        if (!Pieces) return Base < 0 ? -1 : Base + At;
        const auto i =
            std::size_t(std::upper_bound(Starts.begin(), Starts.end(), At) - Starts.begin() - 1);
        return (*Pieces)[i].At + (At - Starts[i]);
    }
    std::size_t ReadPieces(std::int64_t At, char* Out, std::size_t Count) const {
        std::size_t got = 0;
        auto i =
            std::size_t(std::upper_bound(Starts.begin(), Starts.end(), At) - Starts.begin() - 1);
        while (got < Count && i < Pieces->size()) {
            const Piece& p = (*Pieces)[i];
            const std::int64_t from = At + std::int64_t(got) - Starts[i];
            const auto n =
                std::size_t(std::min<std::int64_t>(p.Length - from, std::int64_t(Count - got)));
            File->Seek(p.At + from);
            const auto r = std::size_t(File->Read(Out + got, std::int64_t(n)));
            got += r;
            if (r < n) break;
            ++i;
        }
        return got;
    }
    std::optional<std::uint32_t> LE32At(std::int64_t At) const {
        if (Data && At >= 0 && At <= Size - 4)
            return tagscope::LE32(std::span<const std::uint8_t>(Data + At, 4), 0);
        std::array<std::uint8_t, 4> b{};
        if (Read(At, b.data(), 4) != 4) return std::nullopt;
        return tagscope::LE32(b, 0);
    }
};

namespace {

// A key is looked for this far into a field; a longer one is no key people use.
constexpr std::size_t KeyLimit = 256;
// Of a picture's base64 value this much is decoded: its head (type, MIME type, description
// of up to PictureTextLimit bytes each, the numbers), never its data.
constexpr std::size_t PictureHeadChars = (8 + 4 + 20 + 2 * PictureTextLimit + 2) / 3 * 4 + 4;

std::string Plural(std::uint64_t N, std::string_view One) {
    return std::to_string(N) + " " + std::string(One) + (N == 1 ? "" : "s");
}

// Key is the text before the first "=", so it holds none.
bool ValidKey(std::string_view Key) {
    return std::all_of(Key.begin(), Key.end(),
                       [](char C) { return std::uint8_t(std::uint8_t(C) - 0x20) <= 0x7D - 0x20; });
}

// Bytes as valid UTF-8 into Out, which is empty: ASCII, as almost every field is, as it is.
void SetCleanUTF8(std::string& Out, std::string_view Bytes) {
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (std::uint64_t word; i + 8 <= Bytes.size(); i += 8) {
        std::memcpy(&word, Bytes.data() + i, 8);
        high |= word;
    }
    if (i + 4 <= Bytes.size()) {
        std::uint32_t word;
        std::memcpy(&word, Bytes.data() + i, 4);
        high |= word;
        i += 4;
    }
    for (; i < Bytes.size(); ++i) high |= std::uint8_t(Bytes[i]);
    if ((high & 0x8080808080808080ULL) == 0)
        Out.append(Bytes);
    else
        AppendCleanUTF8(Out, Bytes);
}

}  // namespace

void VorbisCommentText::Clear() {
    FContainer.clear();
    FExists = false;
    FOffset = -1;
    FSize = 0;
    FVendor.clear();
    FStoredCount = 0;
    FTitle.clear();
    FArtist.clear();
    FAlbum.clear();
    FAlbumArtist.clear();
    FYear.clear();
    FGenre.clear();
    FComment.clear();
    FComposer.clear();
    FEncoder.clear();
    FCopyright.clear();
    FLanguage.clear();
    FTrack.reset();
    FTrackTotal.reset();
    FDisc.reset();
    FDiscTotal.reset();
    FFields.clear();
    FFieldsCut = false;
    FCutFields.clear();
    FWarnings.clear();
}

bool VorbisCommentText::LoadFromFile(const std::string& FileName) {
    return LoadByPath(*this, FileName);
}

bool VorbisCommentText::LoadFromFile(File& File) {
    return ClearedOnFailure(*this, [&] {
        BinaryFile file(File);
        const std::int64_t start = FindFLACStart(file);
        if (start < 0) return true;
        FContainer = "flac";
        // The blocks' headers up to the comment; the FLAC reader warns about what is odd.
        std::int64_t at = start + 4;
        for (std::size_t n = 0; n < TagEntryLimit; ++n) {
            std::array<std::uint8_t, 4> h{};
            file.Seek(at);
            if (file.Read(h.data(), 4) != 4) break;
            const BlockHeader b = DecodeBlockHeader(h);
            const std::int64_t left = file.Size() - at - BlockHeaderSize;
            // A block cut short by the end of the file gives what it holds.
            if (b.Type == CommentType) {
                Load(file, at + BlockHeaderSize,
                     std::uint32_t(std::min<std::int64_t>(b.Length, left)));
                break;
            }
            if (b.Last || b.Length > left) break;
            at += BlockHeaderSize + b.Length;
        }
        return true;
    });
}

bool VorbisCommentText::LoadFromBytes(const std::uint8_t* Data, std::size_t Size,
                                      std::int64_t FileOffset) {
    Clear();
    try {
        Source s;
        s.Data = Data;
        s.Base = FileOffset;
        s.Size = Data ? std::int64_t(Size) : 0;
        FOffset = FileOffset;
        FSize = std::uint32_t(std::min<std::size_t>(Size, 0xFFFFFFFFu));
        Parse(s);
        return true;
    } catch (const std::exception&) {
        // Only memory can fail here; a cleared reader says there is no comment.
        Clear();
        return false;
    }
}

void VorbisCommentText::Load(BinaryFile& File, std::int64_t At, std::uint32_t Length) {
    Source s;
    s.File = &File;
    s.Base = At;
    s.Size = Length;
    FOffset = At;
    FSize = Length;
    // A comment that the file's head window holds is parsed where it lies.
    std::int64_t held = 0;
    File.Seek(At);
    if (const unsigned char* bytes = File.Held(held); bytes && held >= Length) {
        s.Data = bytes;
        Parse(s);
        return;
    }
    // The fields' small reads come in one fetch each block of read-ahead, never past the comment.
    File.LimitReadAhead(At + Length);
    Parse(s);
    File.LimitReadAhead(0);
}

void VorbisCommentText::Load(BinaryFile& File, const std::vector<Piece>& Pieces,
                             std::string Container) {
    FContainer = std::move(Container);
    Source s;
    s.File = &File;
    s.Pieces = &Pieces;
    s.MayTrail = true;
    s.Starts.reserve(Pieces.size());
    for (const Piece& p : Pieces) {
        s.Starts.push_back(s.Size);
        s.Size += p.Length;
    }
    if (Pieces.empty()) {
        s.Pieces = nullptr;
        s.Data = reinterpret_cast<const std::uint8_t*>("");
    }
    FOffset = Pieces.empty() ? -1 : Pieces.front().At;
    FSize = std::uint32_t(std::min<std::int64_t>(s.Size, 0xFFFFFFFF));
    Parse(s);
}

void VorbisCommentText::Parse(const Source& S) {
    FExists = true;
    const std::optional<std::uint32_t> vendorLength = S.LE32At(0);
    if (!vendorLength) {
        FWarnings.push_back("The comment of " + Plural(std::uint64_t(S.Size), "byte") +
                            " is too short for its vendor length.");
        return;
    }
    if (*vendorLength > S.Size - 4) {
        FWarnings.push_back("The vendor string's length of " + std::to_string(*vendorLength) +
                            " bytes runs past the end of the comment.");
        return;
    }
    // Read into once each time a field is not in memory.
    std::string scratch;
    SetCleanUTF8(FVendor, S.View(4, std::min<std::size_t>(*vendorLength, TextValueLimit), scratch));
    if (CutUTF8(FVendor, TextValueLimit) || *vendorLength > TextValueLimit)
        FWarnings.emplace_back("The vendor string is longer than the limit of a value and is cut.");
    std::int64_t at = 4 + std::int64_t(*vendorLength);
    const std::optional<std::uint32_t> count = S.LE32At(at);
    if (!count) {
        FWarnings.emplace_back("The comment ends before its field count.");
        return;
    }
    FStoredCount = *count;
    at += 4;
    // Each field takes at least its 4-byte length.
    const std::uint64_t room = std::uint64_t(S.Size - at) / 4;
    if (*count > room)
        FWarnings.push_back("The comment claims " + Plural(*count, "field") +
                            ", but its bytes have room for at most " + std::to_string(room) + ".");
    std::size_t textLeft = TagTextLimit;
    FFields.reserve(std::min<std::size_t>({*count, room, TagEntryLimit}));
    for (std::uint32_t i = 0; i < *count; ++i) {
        if (FFields.size() == TagEntryLimit) {
            FFieldsCut = true;
            break;
        }
        const std::optional<std::uint32_t> length = S.LE32At(at);
        if (!length) {
            FWarnings.push_back("The comment ends after " + Plural(i, "field") + " of " +
                                std::to_string(*count) + ".");
            break;
        }
        at += 4;
        if (*length > S.Size - at) {
            FWarnings.push_back("Field " + std::to_string(i + 1) + " claims " +
                                Plural(*length, "byte") + ", past the end of the comment.");
            break;
        }
        ReadField(S, at, *length, textLeft, scratch);
        at += *length;
    }
    if (at < S.Size && !S.MayTrail && FWarnings.empty() && !FFieldsCut)
        FWarnings.push_back(Plural(std::uint64_t(S.Size - at), "byte") + " follow the last field.");
    Standardise();
}

void VorbisCommentText::ReadField(const Source& S, std::int64_t At, std::uint32_t Length,
                                  std::size_t& TextLeft, std::string& Scratch) {
    VorbisCommentField& f = FFields.emplace_back();
    f.Size = Length;
    const std::string_view head = S.View(At, std::min<std::size_t>(Length, KeyLimit), Scratch);
    const std::size_t equals = head.find('=');
    const std::size_t number = FFields.size();
    if (equals == std::string_view::npos) {
        // No key within reach: the entry is shown whole, as far as a value is.
        const std::string_view all =
            S.View(At, std::min<std::size_t>({Length, TextValueLimit, TextLeft}), Scratch);
        SetCleanUTF8(f.Key, all);
        f.Cut = all.size() < Length;
        TextLeft -= all.size();
        FWarnings.push_back("Field " + std::to_string(number) + " has no \"=\" " +
                            (Length > KeyLimit
                                 ? "in its first " + std::to_string(KeyLimit) + " bytes"
                                 : std::string("between key and value")) +
                            ".");
        return;
    }
    const std::string_view key = head.substr(0, equals);
    if (ValidKey(key)) {
        f.Key.append(key);  // ASCII
    } else {
        FWarnings.push_back("Field " + std::to_string(number) +
                            " has a key with a byte outside 0x20 to 0x7D.");
        AppendCleanUTF8(f.Key, key);
    }
    f.HasValue = true;
    const std::int64_t valueAt = At + std::int64_t(equals) + 1;
    const std::uint64_t valueLength = Length - equals - 1;
    f.ValueAt = S.FileAt(valueAt);

    const bool blockPicture = EqualNoCaseAscii(f.Key, "METADATA_BLOCK_PICTURE");
    if (blockPicture || EqualNoCaseAscii(f.Key, "COVERART")) {
        // The head of the base64 text, and its last characters for the padding.
        std::string chars(std::min<std::uint64_t>(valueLength, PictureHeadChars), '\0');
        chars.resize(S.Read(valueAt, chars.data(), chars.size()));
        std::array<char, 2> tail{};
        const std::int64_t tailAt = valueAt + std::int64_t(valueLength) - 2;
        const std::size_t tailGot = valueLength >= 2 ? S.Read(tailAt, tail.data(), 2) : 0;
        const std::optional<std::uint64_t> decoded =
            Base64Length(valueLength, std::string_view(tail.data(), tailGot));
        chars.resize(chars.size() / 4 * 4);
        if (!decoded || !IsBase64(chars)) {
            FWarnings.push_back("Field " + std::to_string(number) + " (" + f.Key +
                                ") is not base64.");
            f.Picture.emplace();
            return;
        }
        if (!blockPicture) {
            f.Picture.emplace().Size = *decoded;
            return;
        }
        // The head's fields are decoded as the parse asks for them: "=" pads the last group.
        const auto padded = std::ptrdiff_t(std::min<std::size_t>(2, chars.size()));
        const std::size_t held =
            chars.size() / 4 * 3 - std::size_t(std::count(chars.end() - padded, chars.end(), '='));
        std::string warning, piece;
        std::optional<std::uint64_t> dataAt;
        const auto fetch = [&](std::uint64_t From, std::uint8_t* Out, std::size_t Count) {
            if (From >= held) return std::size_t(0);
            const std::size_t n = std::min<std::size_t>(Count, held - From);
            const auto first = std::size_t(From / 3), last = std::size_t((From + n + 2) / 3);
            piece.clear();
            DecodeBase64(std::string_view(chars).substr(4 * first, 4 * (last - first)), piece);
            std::copy_n(piece.data() + (From - 3 * first), n, reinterpret_cast<char*>(Out));
            return n;
        };
        FLACPicture p = ParsePictureHead(*decoded, fetch, warning, dataAt);
        f.Picture = std::move(p.Picture);
        if (f.Picture->MIME) f.Picture->MIME = CleanUTF8(*f.Picture->MIME);
        if (f.Picture->Description) f.Picture->Description = CleanUTF8(*f.Picture->Description);
        if (!warning.empty())
            FWarnings.push_back("Field " + std::to_string(number) + " (" + f.Key + "): " + warning +
                                ".");
        return;
    }

    const std::string_view value = S.View(
        valueAt,
        std::min<std::uint64_t>(std::min<std::uint64_t>(valueLength, TextValueLimit), TextLeft),
        Scratch);
    SetCleanUTF8(f.Text, value);
    f.Cut = value.size() < valueLength || CutUTF8(f.Text, TextValueLimit);
    TextLeft -= std::min(TextLeft, value.size());
}

std::vector<std::string_view> VorbisCommentText::Values(std::string_view Key) const {
    std::vector<std::string_view> values;
    for (const VorbisCommentField& f : FFields)
        if (f.HasValue && !f.Picture && EqualNoCaseAscii(f.Key, Key)) values.emplace_back(f.Text);
    return values;
}

namespace {

// The keys that the standard fields are taken from. A field's key is looked up here once; the
// standard fields then compare its place in this list, not its text.
enum StandardKey : std::uint8_t {
    KeyTitle,
    KeyArtist,
    KeyAlbum,
    KeyAlbumArtist,
    KeyAlbumArtistSpaced,
    KeyDate,
    KeyYear,
    KeyGenre,
    KeyComment,
    KeyDescription,
    KeyComposer,
    KeyEncoder,
    KeyCopyright,
    KeyLanguage,
    KeyTrackNumber,
    KeyTrackTotal,
    KeyTotalTracks,
    KeyDiscNumber,
    KeyDiscTotal,
    KeyTotalDiscs,
    KeyCoverArtMIME,
    KeyCount,
    NoStandardKey = 0xFF
};
constexpr std::array<std::string_view, KeyCount> StandardKeys{
    "TITLE",     "ARTIST",     "ALBUM",       "ALBUMARTIST", "ALBUM ARTIST", "DATE",
    "YEAR",      "GENRE",      "COMMENT",     "DESCRIPTION", "COMPOSER",     "ENCODER",
    "COPYRIGHT", "LANGUAGE",   "TRACKNUMBER", "TRACKTOTAL",  "TOTALTRACKS",  "DISCNUMBER",
    "DISCTOTAL", "TOTALDISCS", "COVERARTMIME"};

constexpr std::size_t LongestStandardKey = 12;
// For each length, the standard keys of that length, one bit each.
constexpr auto StandardKeysOfLength = [] {
    std::array<std::uint32_t, LongestStandardKey + 1> bits{};
    for (std::size_t i = 0; i < StandardKeys.size(); ++i)
        bits[StandardKeys[i].size()] |= std::uint32_t(1) << i;
    return bits;
}();

// Key, of Upper's length, equals Upper (capitals and spaces) but for the case of its letters.
bool EqualsCapitals(std::string_view Key, std::string_view Upper) {
    for (std::size_t i = 0; i < Upper.size(); ++i)
        if (Key[i] != Upper[i] && (Upper[i] == ' ' || Key[i] != char(Upper[i] + ('a' - 'A'))))
            return false;
    return true;
}

std::uint8_t StandardKeyOf(const VorbisCommentField& F) {
    if (!F.HasValue || F.Picture || F.Key.size() > LongestStandardKey) return NoStandardKey;
    for (std::uint32_t bits = StandardKeysOfLength[F.Key.size()]; bits != 0; bits &= bits - 1) {
        const int i = std::countr_zero(bits);
        if (EqualsCapitals(F.Key, StandardKeys[std::size_t(i)])) return std::uint8_t(i);
    }
    return NoStandardKey;
}

}  // namespace

void VorbisCommentText::Standardise() {
    // Each field's standard key, in a buffer on the stack for as many fields as people write.
    std::array<std::uint8_t, 64> few{};
    std::vector<std::uint8_t> many;
    std::uint8_t* codes = few.data();
    const std::size_t n = FFields.size();
    if (n > few.size()) {
        many.resize(n);
        codes = many.data();
    }
    std::uint32_t present = 0;
    for (std::size_t i = 0; i < n; ++i) {
        codes[i] = StandardKeyOf(FFields[i]);
        if (codes[i] != NoStandardKey) present |= std::uint32_t(1) << codes[i];
    }
    // A field from the values of the first of its keys that the comment holds.
    const auto join = [&](std::string& Out, std::string_view Name,
                          std::initializer_list<std::uint8_t> Keys) {
        for (const std::uint8_t key : Keys) {
            if (!(present >> key & 1)) continue;
            bool cut = false;
            for (std::size_t i = 0; i < n; ++i) {
                if (codes[i] != key) continue;
                if (!Out.empty()) Out += ValueSeparator;
                Out += FFields[i].Text;
                cut = cut || FFields[i].Cut;
            }
            if (Out.empty()) continue;
            if (CutUTF8(Out, TextValueLimit) || cut) FCutFields.emplace_back(Name);
            return;
        }
    };
    join(FTitle, "title", {KeyTitle});
    join(FArtist, "artist", {KeyArtist});
    join(FAlbum, "album", {KeyAlbum});
    join(FAlbumArtist, "album_artist", {KeyAlbumArtist, KeyAlbumArtistSpaced});
    join(FYear, "year", {KeyDate, KeyYear});
    join(FGenre, "genre", {KeyGenre});
    join(FComment, "comment", {KeyComment, KeyDescription});
    join(FComposer, "composer", {KeyComposer});
    join(FEncoder, "encoder", {KeyEncoder});
    join(FCopyright, "copyright", {KeyCopyright});
    join(FLanguage, "language", {KeyLanguage});
    const auto first = [&](std::initializer_list<std::uint8_t> Keys) {
        for (const std::uint8_t key : Keys)
            for (std::size_t i = 0; present >> key & 1 && i < n; ++i)
                if (codes[i] == key) return std::optional<std::string_view>(FFields[i].Text);
        return std::optional<std::string_view>();
    };
    // The number and its total: after "/", else from the first of the total's own keys.
    const auto numbers = [&](std::uint8_t Number, std::initializer_list<std::uint8_t> Totals) {
        NumberPair pair;
        if (const auto text = first({Number})) pair = ParseNumberPair(*text);
        if (!pair.Total)
            if (const auto text = first(Totals)) pair.Total = ParseNumberPair(*text).Number;
        return pair;
    };
    const NumberPair track = numbers(KeyTrackNumber, {KeyTrackTotal, KeyTotalTracks});
    FTrack = track.Number;
    FTrackTotal = track.Total;
    const NumberPair disc = numbers(KeyDiscNumber, {KeyDiscTotal, KeyTotalDiscs});
    FDisc = disc.Number;
    FDiscTotal = disc.Total;
    // COVERART keeps its MIME type in a field of its own.
    if (const auto mime = first({KeyCoverArtMIME}))
        for (VorbisCommentField& f : FFields)
            if (f.Picture && EqualNoCaseAscii(f.Key, "COVERART")) f.Picture->MIME = *mime;
}

bool VorbisCommentText::Cut(std::string_view Key) const {
    return std::find(FCutFields.begin(), FCutFields.end(), Key) != FCutFields.end();
}

}  // namespace tagscope
