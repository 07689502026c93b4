#pragma once
// The iTunes-style tags of an MP4 file (moov/udta/meta/ilst, or a meta directly in moov): every
// item in file order, one entry a data atom, with the standard fields of the well-known
// items. Pictures (covr) are listed by format, size and place, never read while loading;
// PictureBytes reads one when asked. Usable from C++17.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Export.h"

#include "StandardText.h"

namespace tagscope {

class BinaryFile;
class File;
class MP4;
namespace mp4 {
class Blocks;
class BoxWalk;
struct Box;
}  // namespace mp4

struct MP4Item {
    // Each member as declared: a tag's items are made by the thousand, and an implicit
    // constructor would have each one zeroed whole first.
    MP4Item() {}
    explicit MP4Item(std::string_view Key) : Key(Key) {}
    std::string Key;   // the item's four bytes as UTF-8 ("©nam", "trkn", "----")
    std::string Mean;  // freeform ("----") items: "com.apple.iTunes"
    std::string Name;  // freeform items: "iTunSMPB", "replaygain_track_gain"
    // The data atom's type indicator (1 UTF-8, 2 UTF-16, 13 JPEG, 14 PNG, 21 signed integer,
    // 0 implicit, ...); none for an item without a data atom.
    std::optional<std::uint32_t> DataType;
    std::uint64_t Size = 0;               // bytes of the value
    bool HasText = false;                 // UTF-8 and UTF-16 values
    std::string Text;                     // UTF-8
    bool Cut = false;                     // Text holds less than the value
    std::optional<std::int64_t> Integer;  // integer values (tmpo, cpil, rtng, gnre, ...)
    std::optional<std::uint32_t> Number;  // trkn and disk
    std::optional<std::uint32_t> Total;   // trkn and disk; none where stored as 0
    std::optional<TagPicture> Picture;    // covr
};

class TAGSCOPE_API MP4Text {
public:
    // Every member starts as Clear leaves it: a load clears again, once.
    MP4Text() = default;
    MP4Text(const MP4Text&) = delete;
    MP4Text& operator=(const MP4Text&) = delete;

    void Clear();
    // False when the file cannot be opened or read; a file without tags (or no MP4 at all) is
    // read, Exists false.
    bool LoadFromFile(const std::string& FileName);
    // The same from a file already open (see File.h), which stays open.
    bool LoadFromFile(File& File);

    // An ilst box was found.
    bool Exists() const { return FExists; }
    // Where the ilst box starts and its size in bytes; 0 without one.
    std::int64_t IlstAt() const { return FIlstAt; }
    std::int64_t Size() const { return FSize; }

    // The first item of a key gives each field: ©nam, ©ART, ©alb, aART, ©day, ©cmt, ©wrt, cprt, ©too.
    const std::string& Title() const { return Field(0); }
    const std::string& Artist() const { return Field(1); }
    const std::string& Album() const { return Field(2); }
    const std::string& AlbumArtist() const { return Field(3); }
    const std::string& Year() const { return Field(4); }
    // The first genre item: its text, or the name of the ID3v1 genre whose number plus one gnre
    // stores.
    const std::string& Genre() const { return FFields[5] >= 0 ? Field(5) : FGenreName; }
    const std::string& Comment() const { return Field(6); }
    const std::string& Composer() const { return Field(7); }
    const std::string& Copyright() const { return Field(8); }
    const std::string& Encoder() const { return Field(9); }
    std::optional<std::uint32_t> Track() const { return FTrack; }
    std::optional<std::uint32_t> TrackTotal() const { return FTrackTotal; }
    std::optional<std::uint32_t> Disc() const { return FDisc; }
    std::optional<std::uint32_t> DiscTotal() const { return FDiscTotal; }
    // Whether the field of this name ("title", ..., "encoder") holds less than its item.
    bool Cut(std::string_view Key) const;

    // The text of the freeform item ----:com.apple.iTunes:Name (letter case ignored), or none.
    std::optional<std::string> Freeform(std::string_view Name) const;

    // At most TagEntryLimit entries; ItemsCut tells that the tag holds more.
    const std::vector<MP4Item>& Items() const { return FItems; }
    bool ItemsCut() const { return FItemsCut; }
    const std::vector<std::string>& Warnings() const { return FWarnings; }

    // The bytes of the tag's picture number Number (1: the first covr data atom in file order),
    // exactly its stated size from its place, into Out; false, Out empty, when the tag has no
    // such picture or the file holds fewer bytes there now.
    bool PictureBytes(File& File, std::size_t Number, std::string& Out) const;

private:
    friend class MP4;  // reads the tag from the box walk of the stream
    bool Load(BinaryFile& File);
    void ReadMeta(mp4::Blocks& Bytes, const mp4::Box& Meta, int Depth);
    void ReadItem(mp4::BoxWalk& Walk, const mp4::Box& Item, int Depth);
    void Fill(std::size_t Index, std::uint32_t Type);
    // The text of the item that gives field I (in the order above), or an empty one.
    const std::string& Field(std::size_t I) const {
        return FFields[I] >= 0 ? FItems[std::size_t(FFields[I])].Text : NoText();
    }
    static const std::string& NoText();

    bool FExists = false;
    std::int64_t FIlstAt = 0;
    std::int64_t FSize = 0;
    // The fields are their items' texts, not copies: the place of each field's item in FItems,
    // -1 for none; a genre from gnre is its name.
    std::array<std::int32_t, 10> FFields{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::string FGenreName;
    std::optional<std::uint32_t> FTrack;
    std::optional<std::uint32_t> FTrackTotal;
    std::optional<std::uint32_t> FDisc;
    std::optional<std::uint32_t> FDiscTotal;
    std::uint32_t FFilled = 0;  // a bit a field set so far (see Fill)
    std::vector<std::string> FCutFields;
    std::vector<MP4Item> FItems;
    bool FItemsCut = false;
    std::size_t FTextLeft = TagTextLimit;
    std::vector<std::string> FWarnings;
};

}  // namespace tagscope
