#include "readers/APEText.h"
#include "readers/TagTexts.h"
#include "files/File.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/Loaded.h"
#include "testkit/Builders.h"

using namespace std::string_literals;
using namespace tagscope;

namespace {

struct Item {
    std::string Key;
    std::string Value;
    std::uint32_t Flags = 0;
};

Bytes ItemBytes(const Item& I) {
    return build::ApeItem(I.Key, std::uint32_t(I.Value.size()), Str(I.Value), I.Flags);
}

// Header (APEv2 only), items, footer; the footer's size counts the items and itself.
Bytes Ape(const std::vector<Item>& Items, std::uint32_t Version = 2000) {
    Bytes items;
    for (const Item& i : Items) items = items + ItemBytes(i);
    const bool v2 = Version >= 2000;
    return build::ApeTag(items, std::int32_t(Items.size()), v2, std::int32_t(Version),
                         v2 ? 0x80000000u : 0);
}

Bytes Audio() { return Zeros(200); }

Bytes ID3v1(std::string_view Title) { return build::ID3v1Trailer(Title, "", "", "", {}, 0); }

using Loaded = LoadedFrom<APEText>;

}  // namespace

TEST(APEText, UTF8ValuesWholeAndListsJoined) {
    Loaded l(Audio() +
             Ape({{"Title", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xF0\x9F\x8E\xB5"},
                  {"ARTIST", "One\0Two"s},
                  {"album", "Caf\xC3\xA9"},
                  {"Year", "2024"},
                  {"Genre", "Jazz"},
                  {"Comment", "c"},
                  {"Copyright", "(c)"},
                  {"Composer", "Bach"},
                  {"Track", "3/12"},
                  {"Disc", "1/2"},
                  {"Subtitle", "not a field"},
                  {"Bad", "a\xFF"}}));
    EXPECT_TRUE(l.Result);
    ASSERT_TRUE(l.Tag.Exists());
    EXPECT_EQ(l.Tag.Version(), 2000);
    EXPECT_EQ(l.Tag.Title(), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xF0\x9F\x8E\xB5");
    EXPECT_EQ(l.Tag.Artist(), "One; Two");
    EXPECT_EQ(l.Tag.Album(), "Caf\xC3\xA9");  // keys compared without regard to case
    EXPECT_EQ(l.Tag.Year(), "2024");
    EXPECT_EQ(l.Tag.Genre(), "Jazz");
    EXPECT_EQ(l.Tag.Comment(), "c");
    EXPECT_EQ(l.Tag.Copyright(), "(c)");
    EXPECT_EQ(l.Tag.Composer(), "Bach");
    EXPECT_EQ(l.Tag.Track(), 3u);
    EXPECT_EQ(l.Tag.TrackTotal(), 12u);
    EXPECT_EQ(l.Tag.Disc(), 1u);
    EXPECT_EQ(l.Tag.DiscTotal(), 2u);
    ASSERT_EQ(l.Tag.Items().size(), 12u);
    EXPECT_EQ(l.Tag.Items()[1].Key, "ARTIST");  // the stored spelling
    EXPECT_EQ(l.Tag.Items()[10].Text, "not a field");
    EXPECT_EQ(l.Tag.Items()[11].Text, "a\xEF\xBF\xBD");
    EXPECT_FALSE(l.Tag.ItemsCut());
}

TEST(APEText, BinaryAndExternalItemsAreNoText) {
    Loaded l(Audio() + Ape({{"Cover Art (Front)", "cover.png\0\x89PNG\r\n"s, 2},
                            {"Title", "binary title"s, 2},
                            {"Related", "http://example.org/", 4},
                            {"Title", "text title"},
                            {"Notes", "\x01\x02"s, 6}}));
    ASSERT_EQ(l.Tag.Items().size(), 5u);
    const APEItem& cover = l.Tag.Items()[0];
    EXPECT_EQ(cover.Type, APEItem::Kind::Binary);
    EXPECT_EQ(cover.Size, 16u);
    EXPECT_FALSE(cover.HasText);
    EXPECT_TRUE(cover.HasName);
    EXPECT_EQ(cover.Name, "cover.png");
    EXPECT_FALSE(l.Tag.Items()[1].HasText);
    EXPECT_FALSE(l.Tag.Items()[1].HasName);
    EXPECT_EQ(l.Tag.Items()[2].Type, APEItem::Kind::External);
    EXPECT_EQ(l.Tag.Items()[2].Text, "http://example.org/");
    EXPECT_EQ(l.Tag.Items()[4].Type, APEItem::Kind::Binary);  // the reserved type
    EXPECT_EQ(l.Tag.Title(), "text title");                   // only text items are fields
}

TEST(APEText, APEv1ValuesAreWindows1252) {
    Loaded l(Audio() + Ape({{"Title", "Caf\xE9 \x80"}, {"Artist", "plain", 2}}, 1000));
    EXPECT_EQ(l.Tag.Version(), 1000);
    EXPECT_EQ(l.Tag.Title(), "Caf\xC3\xA9 \xE2\x82\xAC");
    // APEv1 has no item types: every item is text.
    EXPECT_EQ(l.Tag.Artist(), "plain");
}

TEST(APEText, FoundAtTheEndOrBeforeAnID3v1Trailer) {
    const Bytes tag = Ape({{"Title", "T"}});
    Loaded a(Audio() + tag + ID3v1("v1"));
    EXPECT_EQ(a.Tag.Title(), "T");
    Loaded b(tag);  // a file that is nothing but the tag
    EXPECT_EQ(b.Tag.Title(), "T");
    Loaded c(Audio());
    EXPECT_TRUE(c.Result);
    EXPECT_FALSE(c.Tag.Exists());
    Loaded d(Bytes{1, 2, 3});
    EXPECT_TRUE(d.Result);
    EXPECT_FALSE(d.Tag.Exists());
    APEText missing;
    EXPECT_FALSE(missing.LoadFromFile("/nonexistent/file.ape"));
}

TEST(APEText, ClaimsBeyondTheTagAreBounded) {
    // A footer whose size reaches before the file, or whose count is huge: what is there is
    // read, and what is read follows the bytes stored, never the size or count claimed.
    Bytes items = ItemBytes({"Title", "T"});
    Bytes footer = build::ApeFooter("APETAGEX", 2000, std::int32_t(items.size() + 32), -1, 0);
    Loaded a(Audio() + items + footer);
    EXPECT_EQ(a.Tag.Title(), "T");
    EXPECT_EQ(a.Tag.Items().size(), 1u);
    Bytes far = build::ApeFooter("APETAGEX", 2000, 0x7FFFFFFF, 5, 0);
    Loaded b(Audio() + far);
    EXPECT_TRUE(b.Tag.Exists());
    EXPECT_TRUE(b.Tag.Items().empty());
    // An item whose value claims more than the tag holds ends the walk.
    Bytes liar = LE32(1000) + LE32(0) + Str("Title") + Bytes{0} + Str("x");
    Loaded c(Audio() + liar +
             build::ApeFooter("APETAGEX", 2000, std::int32_t(liar.size() + 32), 1, 0));
    EXPECT_TRUE(c.Tag.Items().empty());
    // 30,000 stored items of ten bytes under a count of 2^32 - 1: the walk ends with the
    // stored bytes, which come in blocks of 4 KiB, not a read call an item.
    Bytes tiny;
    for (int i = 0; i < 30000; ++i) tiny += LE32(0) + LE32(0) + Str("K") + Bytes{0};
    Loaded d(Audio() + tiny +
             build::ApeFooter("APETAGEX", 2000, std::int32_t(tiny.size() + 32), -1, 0));
    EXPECT_EQ(d.Tag.Items().size(), TagEntryLimit);
    EXPECT_TRUE(d.Tag.ItemsCut());
    // What is read is at most the file; of the long walk, a block may be fetched twice where
    // a key's area crosses its end.
    for (const auto& [l, times] : {std::pair{&a, 1}, {&b, 1}, {&c, 1}, {&d, 3}}) {
        EXPECT_LE(l->Reads.Bytes, times * l->Stored) << "bytes read";
        EXPECT_LE(l->Reads.Calls, l->Stored / 1024 + 3) << "read calls";
    }
}

TEST(APEText, LimitsOfValuesItemsAndText) {
    // A value of 70,000 bytes of two-byte characters: cut at 65,536, marked.
    std::string omegas;
    for (int i = 0; i < 35000; ++i) omegas += "\xCE\xA9";
    Loaded a(Audio() + Ape({{"Title", omegas}}));
    EXPECT_EQ(a.Tag.Title(), omegas.substr(0, TextValueLimit));
    EXPECT_TRUE(a.Tag.Items()[0].Cut);
    EXPECT_TRUE(a.Tag.Cut("title"));
    EXPECT_FALSE(a.Tag.Cut("artist"));
    // 5,000 items: 4,096 listed, cut; a later Title still counts.
    std::vector<Item> many(4999, Item{"Key", "v"});
    many.push_back({"Title", "last"});
    Loaded b(Audio() + Ape(many));
    EXPECT_EQ(b.Tag.Items().size(), TagEntryLimit);
    EXPECT_TRUE(b.Tag.ItemsCut());
    EXPECT_EQ(b.Tag.Title(), "last");
    // 20 values of 60,000 bytes: 1 MiB of listed text, then cut.
    std::vector<Item> big;
    big.reserve(20);
    for (int i = 0; i < 20; ++i) big.push_back({"K" + std::to_string(i), std::string(60000, 'a')});
    Loaded c(Audio() + Ape(big));
    std::size_t total = 0;
    for (const APEItem& i : c.Tag.Items()) total += i.Text.size();
    EXPECT_EQ(total, TagTextLimit);
    EXPECT_TRUE(c.Tag.Items()[19].Cut);
}

namespace {

// The tag as the inspector reads it: through one open file whose last window holds the tag,
// so that the items are cut from the bytes held there (a load by path reads them instead).
struct Windowed {
    explicit Windowed(const Bytes& Content) : Stored(Content), Open(Stored) {
        Result = Tag.LoadFromFile(Open);
    }
    TempFile Stored;
    tagscope::File Open;
    APEText Tag;
    bool Result = false;
};

// Every field, by its name, as the tag gives it.
std::vector<std::pair<std::string, std::string>> Fields(const APEText& T) {
    const auto number = [](std::optional<std::uint32_t> N) {
        return N ? std::to_string(*N) : std::string("-");
    };
    return {{"title", T.Title()},
            {"artist", T.Artist()},
            {"album", T.Album()},
            {"year", T.Year()},
            {"genre", T.Genre()},
            {"comment", T.Comment()},
            {"composer", T.Composer()},
            {"copyright", T.Copyright()},
            {"album_artist", T.AlbumArtist()},
            {"track", number(T.Track()) + "/" + number(T.TrackTotal())},
            {"disc", number(T.Disc()) + "/" + number(T.DiscTotal())}};
}

}  // namespace

TEST(APEText, EachFieldHasItsKeysOnly) {
    // A key names a field in any case, and no other key does: those of its length with its
    // first and last letters, or one letter off, are no field's.
    struct Case {
        const char* Key;
        const char* Field;  // nullptr: no field
    };
    const Case cases[] = {
        {"Title", "title"},
        {"TITLE", "title"},
        {"tItLe", "title"},
        {"Tiele", nullptr},
        {"Titlf", nullptr},
        {"Title ", nullptr},
        {"Titl", nullptr},
        {"Artist", "artist"},
        {"artisT", "artist"},
        {"Arxist", nullptr},
        {"Album", "album"},
        {"Albun", nullptr},
        {"Year", "year"},
        {"YEAR", "year"},
        {"Yeer", nullptr},
        {"Genre", "genre"},
        {"Gonre", nullptr},
        {"Comment", "comment"},
        {"Commant", nullptr},
        {"Composer", "composer"},
        {"Compoxer", nullptr},
        {"Copyright", "copyright"},
        {"Cop right", nullptr},
        {"Copyrighx", nullptr},
        {"Track", "track"},
        {"TRACK", "track"},
        {"Trick", nullptr},
        {"Disc", "disc"},
        {"Dosc", nullptr},
        {"Disk", nullptr},
        {"Album Artist", "album_artist"},
        {"ALBUM ARTIST", "album_artist"},
        {"AlbumArtist", "album_artist"},
        {"albumartist", "album_artist"},
        {"Album_Artist", nullptr},
        {"Album Artisx", nullptr},
        {"AlbumArtixt", nullptr},
        {"Xlbum Artist", nullptr},
        {"Album\tArtist", nullptr},
        {"Comment\x7F", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        const Bytes file = Audio() + Ape({{c.Key, "4/9"}});
        Loaded byPath(file);
        Windowed held(file);
        for (const APEText* t : {&byPath.Tag, &held.Tag}) {
            ASSERT_EQ(t->Items().size(), 1u);
            EXPECT_EQ(t->Items()[0].Key, c.Key);
            for (const auto& [name, value] : Fields(*t)) {
                // A number field gives "number/total", "-" for each one unset.
                const bool number = name == "track" || name == "disc";
                const std::string unset = number ? "-/-" : "";
                EXPECT_EQ(value, c.Field && name == c.Field ? "4/9" : unset) << name;
            }
        }
    }
}

TEST(APEText, AFieldKeepsItsLastItemsWholeText) {
    // The last item of a key wins, whole, though the item itself is cut by the tag's text
    // limit, has no room left, or is not listed; read by path and from the held tail alike.
    std::vector<Item> items{
        {"Title", "first"}, {"Artist", "kept"}, {"AlbumArtist", "one"}, {"Album Artist", "two"}};
    for (int i = 0; i < 17; ++i)
        items.push_back({"K" + std::to_string(i), std::string(60000, 'a')});
    const std::string b(60000, 'b');
    items.push_back({"Title", b});      // 28,561 bytes of text left: the item is cut
    items.push_back({"Comment", "c"});  // none left
    items.push_back({"Track", "5"});
    Loaded a(Audio() + Ape(items));
    EXPECT_TRUE(a.Tag.Title() == b) << a.Tag.Title().size() << " bytes";
    EXPECT_FALSE(a.Tag.Cut("title"));
    EXPECT_EQ(a.Tag.Artist(), "kept");
    EXPECT_EQ(a.Tag.AlbumArtist(), "two");
    EXPECT_EQ(a.Tag.Comment(), "c");
    EXPECT_EQ(a.Tag.Track(), 5u);
    ASSERT_EQ(a.Tag.Items().size(), 24u);
    // What the four short items and the 17 long ones leave of the limit.
    EXPECT_TRUE(a.Tag.Items()[21].Text == b.substr(0, TagTextLimit - 15 - std::size_t(17) * 60000))
        << a.Tag.Items()[21].Text.size() << " bytes";
    EXPECT_TRUE(a.Tag.Items()[21].Cut);
    EXPECT_EQ(a.Tag.Items()[22].Text, "");
    EXPECT_TRUE(a.Tag.Items()[22].Cut);

    // Past the listed items: a later Title and Disc still count, an earlier Title loses.
    std::vector<Item> many{{"Title", "first"}, {"Disc", "1/2"}};
    many.resize(TagEntryLimit + 10, Item{"Key", "v"});
    many.push_back({"Title", "last"});
    many.push_back({"Disc", "2/2"});
    const Bytes file = Audio() + Ape(many);
    Loaded byPath(file);
    Windowed held(file);  // larger than the window: read as by path
    for (const APEText* t : {&byPath.Tag, &held.Tag}) {
        EXPECT_EQ(t->Items().size(), TagEntryLimit);
        EXPECT_EQ(t->Items()[0].Text, "first");
        EXPECT_EQ(t->Title(), "last");
        EXPECT_EQ(t->Disc(), 2u);
    }

    // Held or read, a tag gives the same fields and items.
    const Bytes small = Audio() +
                        Ape({{"Title", "T1"},
                             {"title", "T2"},
                             {"Artist", "A\0B"s},
                             {"Comment", "Caf\xC3\xA9 long enough to be on the heap"}}) +
                        ID3v1("v1");
    Loaded p(small);
    Windowed w(small);
    EXPECT_TRUE(w.Result);
    EXPECT_EQ(Fields(w.Tag), Fields(p.Tag));
    EXPECT_EQ(w.Tag.Title(), "T2");
    EXPECT_EQ(w.Tag.Artist(), "A; B");
    ASSERT_EQ(w.Tag.Items().size(), p.Tag.Items().size());
    for (std::size_t i = 0; i < w.Tag.Items().size(); ++i) {
        EXPECT_EQ(w.Tag.Items()[i].Key, p.Tag.Items()[i].Key);
        EXPECT_EQ(w.Tag.Items()[i].Text, p.Tag.Items()[i].Text);
    }
}

// ---- Lyrics3v2 blocks between the APE tag and the ID3v1 trailer ----

namespace {

Bytes Lyrics(std::string_view Id, std::string_view Text) { return build::Lyrics3v2Field(Id, Text); }

using LoadedTags = LoadedFrom<TagTexts>;

}  // namespace

TEST(APEText, FoundBeforeALyrics3v2Block) {
    const Bytes tag =
        Ape({{"REPLAYGAIN_TRACK_GAIN", "-4.080000 dB"}, {"MP3GAIN_MINMAX", "091,215"}});
    const Bytes block =
        build::Lyrics3v2(Lyrics("IND", "10") + Lyrics("LYR", "Caf\xE9\r\nla") + Lyrics("EAL", ""));
    LoadedTags l(Audio() + tag + block + ID3v1("v1"));
    ASSERT_TRUE(l.Tag.APERead());
    ASSERT_TRUE(l.Tag.APE().Exists());
    ASSERT_EQ(l.Tag.APE().Items().size(), 2u);
    EXPECT_EQ(l.Tag.APE().Items()[0].Text, "-4.080000 dB");
    EXPECT_EQ(l.Tag.APE().Items()[1].Text, "091,215");
    EXPECT_TRUE(l.Tag.ID3v1().Exists());
    ASSERT_TRUE(l.Tag.Lyrics3v2Read());
    const Lyrics3v2Block& b = l.Tag.Lyrics3v2();
    ASSERT_TRUE(b.Exists);
    EXPECT_EQ(b.Size, std::int32_t(block.size() - 15));
    ASSERT_EQ(b.Fields.size(), 3u);
    EXPECT_EQ(b.Fields[0].ID, "IND");
    EXPECT_EQ(b.Fields[0].Text, "10");
    EXPECT_EQ(b.Fields[1].ID, "LYR");
    EXPECT_EQ(b.Fields[1].Size, 8u);
    EXPECT_EQ(b.Fields[1].Text, "Caf\xC3\xA9\r\nla");  // Latin-1
    EXPECT_FALSE(b.Fields[1].Cut);
    EXPECT_EQ(b.Fields[2].Text, "");
    EXPECT_FALSE(b.FieldsCut);
    // A block without an APE tag before it, and one with no field.
    LoadedTags alone(Audio() + build::Lyrics3v2({}) + ID3v1("v1"));
    EXPECT_TRUE(alone.Tag.Lyrics3v2().Exists);
    EXPECT_EQ(alone.Tag.Lyrics3v2().Size, 11);
    EXPECT_FALSE(alone.Tag.APE().Exists());
    // No ID3v1 trailer behind it: no block.
    LoadedTags bare(Audio() + tag + block);
    EXPECT_FALSE(bare.Tag.Lyrics3v2().Exists);
    EXPECT_FALSE(bare.Tag.APE().Exists());
}

TEST(APEText, ABadLyrics3v2BlockIsNoBlock) {
    const Bytes tag = Ape({{"Title", "T"}});
    const Bytes fields = Lyrics("IND", "10") + Lyrics("LYR", "words");
    const Bytes good = build::Lyrics3v2(fields);
    auto withSize = [&](std::string_view Digits) {
        return Str("LYRICSBEGIN") + fields + Str(Digits) + Str("LYRICS200");
    };
    auto changed = [&](std::size_t At, char C) {
        Bytes b = good;
        b[At] = std::uint8_t(C);
        return b;
    };
    struct Case {
        const char* Name;
        Bytes Block;
    };
    const Case cases[] = {
        {"a letter in the size", withSize("00003x")},
        {"a blank in the size", withSize(" 00034")},
        {"a size one short", withSize("000033")},
        {"a size one long", withSize("000035")},
        {"a size below LYRICSBEGIN", withSize("000010")},
        {"a size beyond the file", withSize("999999")},
        {"no LYRICSBEGIN", changed(0, 'X')},
        {"a lower-case field ID", changed(11, 'i')},
        {"a letter in a field size", changed(14, 'A')},
        {"a field past the block", build::Lyrics3v2(Lyrics("IND", "10") + Str("LYR00099ab"))},
        {"a field header cut short", build::Lyrics3v2(Lyrics("IND", "10") + Str("LYR00"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        LoadedTags l(Audio() + tag + c.Block + ID3v1("v1"));
        EXPECT_TRUE(l.Tag.Lyrics3v2Read());
        EXPECT_FALSE(l.Tag.Lyrics3v2().Exists);
        EXPECT_TRUE(l.Tag.Lyrics3v2().Fields.empty());
        EXPECT_FALSE(l.Tag.APE().Exists());
        EXPECT_TRUE(l.Tag.ID3v1().Exists());
    }
    LoadedTags l(Audio() + tag + good + ID3v1("v1"));
    EXPECT_TRUE(l.Tag.Lyrics3v2().Exists);
    EXPECT_EQ(l.Tag.APE().Title(), "T");
}

TEST(APEText, LimitsOfLyrics3v2Fields) {
    // 20 fields of 40,000 Latin-1 bytes above 0x7F: each 80,000 bytes of UTF-8, cut at 65,536;
    // 1 MiB of text in all, then cut.
    Bytes fields;
    for (int i = 0; i < 20; ++i) fields += Lyrics("LYR", std::string(40000, '\xE9'));
    LoadedTags a(Audio() + build::Lyrics3v2(fields) + ID3v1("v1"));
    const Lyrics3v2Block& big = a.Tag.Lyrics3v2();
    ASSERT_EQ(big.Fields.size(), 20u);
    EXPECT_EQ(big.Fields[0].Size, 40000u);
    EXPECT_EQ(big.Fields[0].Text.size(), TextValueLimit);
    EXPECT_TRUE(big.Fields[0].Cut);
    std::size_t total = 0;
    for (const Lyrics3v2Field& f : big.Fields) total += f.Text.size();
    EXPECT_EQ(total, TagTextLimit);
    EXPECT_TRUE(big.Fields[19].Cut);
    EXPECT_TRUE(big.Fields[19].Text.empty());
    // 5,000 empty fields: 4,096 listed, cut.
    Bytes many;
    for (int i = 0; i < 5000; ++i) many += Lyrics("IND", "");
    LoadedTags b(Audio() + build::Lyrics3v2(many) + ID3v1("v1"));
    EXPECT_EQ(b.Tag.Lyrics3v2().Fields.size(), TagEntryLimit);
    EXPECT_TRUE(b.Tag.Lyrics3v2().FieldsCut);
}

TEST(APEText, CoverArtItemsArePictures) {
    struct Case {
        const char* Key;
        std::string Value;
        std::optional<int> Type;
        std::optional<std::string> MIME;
        std::optional<std::string> Name;  // also where the data starts: behind the name's 00
    };
    const std::vector<Case> cases{
        {"Cover Art (Front)", "cover.JPG\0\xFF\xD8\xFF"s, 3, "image/jpeg", "cover.JPG"},
        {"Cover Art (Back)", "b.jpeg\0\xFF\xD8"s, 4, "image/jpeg", "b.jpeg"},
        {"cover art (fish)", "f.webp\0RIFF"s, 17, "image/webp", "f.webp"},
        {"Cover Art (Other)", "scan.tiff\0II*"s, 0, std::nullopt, "scan.tiff"},
        {"Cover Art (Media)", "no extension\0\x89PNG"s, 6, std::nullopt, "no extension"},
        {"Cover Art (Poster)", "p.png\0\x89PNG"s, std::nullopt, "image/png", "p.png"},
        {"Cover Art (Front)", "\xFF\xD8\xFF no name"s, 3, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Key);
        const Bytes file = Audio() + Ape({{c.Key, c.Value, 2}, {"Title", "t"}});
        Loaded l(file);
        ASSERT_EQ(l.Tag.Items().size(), 2u);
        const APEItem& i = l.Tag.Items()[0];
        ASSERT_TRUE(i.Picture);
        const TagPicture& p = *i.Picture;
        EXPECT_EQ(p.Type ? std::optional<int>(*p.Type) : std::nullopt, c.Type);
        EXPECT_EQ(p.MIME, c.MIME);
        EXPECT_EQ(p.Description, c.Name);
        if (!c.Name) {
            EXPECT_EQ(p.Size, std::nullopt);
            EXPECT_EQ(p.Offset, std::nullopt);
            continue;
        }
        const std::size_t data = c.Name->size() + 1;
        EXPECT_EQ(p.Size, c.Value.size() - data);
        // Audio, the 32-byte header, the item's 8 bytes, its key and 00, the name and 00.
        const std::int64_t at =
            200 + 32 + 8 + std::int64_t(std::string_view(c.Key).size()) + 1 + std::int64_t(data);
        EXPECT_EQ(p.Offset, at);
        EXPECT_EQ(file.at(std::size_t(at)), std::uint8_t(c.Value[data]));
    }
}
