#include "readers/APEtag.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "support/Reads.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"

using namespace std::string_literals;

namespace {

// ---- Byte builders --------------------------------------------------------------------------

// An item; ValueSize overrides the stored size (a value that claims more than follows it).
Bytes Item(std::string_view Key, std::string_view Value,
           std::optional<std::uint32_t> ValueSize = std::nullopt) {
    return build::ApeItem(Key, ValueSize.value_or(std::uint32_t(Value.size())), Str(Value));
}

Bytes Footer(std::int32_t Version, std::int32_t Size, std::int32_t ItemCount,
             std::string_view Signature = "APETAGEX", std::uint32_t Flags = 0) {
    return build::ApeFooter(Signature, Version, Size, ItemCount, Flags);
}

struct Tag {
    std::vector<Bytes> Items;
    std::int32_t Version = 2000;
    bool Header = false;
    std::optional<std::int32_t> ItemCount = std::nullopt;  // default: the number of items
    std::optional<std::int32_t> Size = std::nullopt;       // default: items plus footer
    std::string Signature = "APETAGEX";

    Bytes bytes() const {
        Bytes body;
        for (const auto& i : Items) body = body + i;
        const std::int32_t size = Size.value_or(std::int32_t(body.size()) + 32);
        const std::int32_t count = ItemCount.value_or(std::int32_t(Items.size()));
        Bytes out;
        if (Header) out = Footer(Version, size, count, Signature, 0xA0000000u);
        return out + body + Footer(Version, size, count, Signature, 0x80000000u);
    }
};

Bytes Audio(std::size_t N = 128) { return Bytes(N, 0x55); }
Bytes Trailer() { return Str("TAG") + Bytes(125, 'x'); }

// A file with some audio bytes, the tag, and an ID3v1 trailer when asked.
Bytes File(const Tag& T, bool WithTrailer = false) {
    return Audio() + T.bytes() + (WithTrailer ? Trailer() : Bytes{});
}

using Field = const std::string& (TAPEtag::*)() const;
constexpr std::array<Field, 7> TextFields{&TAPEtag::Title,    &TAPEtag::Artist, &TAPEtag::Album,
                                          &TAPEtag::Year,     &TAPEtag::Genre,  &TAPEtag::Comment,
                                          &TAPEtag::Copyright};

void ExpectNoFields(const TAPEtag& Ape) {
    for (Field f : TextFields) EXPECT_EQ((Ape.*f)(), "");
    EXPECT_EQ(Ape.Track(), 0);
}

void ExpectCleared(const TAPEtag& Ape) {
    EXPECT_FALSE(Ape.Exists());
    EXPECT_EQ(Ape.Version(), 0);
    EXPECT_EQ(Ape.Size(), 0);
    ExpectNoFields(Ape);
}

// One line of /proc/self/status, as a number.
std::int64_t ProcValue(const char* File, const std::string& Key) {
    std::ifstream in(File);
    std::string name;
    std::int64_t value = 0;
    while (in >> name >> value) {
        if (name == Key) return value;
        in.ignore(1 << 20, '\n');
    }
    return -1;
}

// Peak resident memory in KiB since the last ResetPeakMemory (or since the start when the
// kernel does not allow the reset; then the growth check still holds, only less tightly).
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
std::int64_t PeakMemoryKiB() { return ProcValue("/proc/self/status", "VmHWM:"); }
std::int64_t MemoryKiB() { return ProcValue("/proc/self/status", "VmRSS:"); }

// ---- The footer area ------------------------------------------------------------------------

TEST(APEtagFooter, FoundAtTheEndAndBeforeAnID3v1Trailer) {
    const Tag tag{{Item("Title", "Song")}, 2000};
    for (bool trailer : {false, true}) {
        SCOPED_TRACE(trailer ? "before a trailer" : "at the end");
        TempFile file(File(tag, trailer));
        TAPEtag ape;
        ASSERT_TRUE(ape.LoadFromFile(file));
        EXPECT_TRUE(ape.Exists());
        EXPECT_EQ(ape.Version(), 2000);
        EXPECT_EQ(ape.Size(), 32 + 8 + 6 + 4);
        EXPECT_EQ(ape.Title(), "Song");
    }
}

TEST(APEtagFooter, ShortFilesAndMissingFilesGiveFalse) {
    const Bytes footerOnly = Footer(2000, 32, 0);
    const struct {
        const char* name;
        Bytes content;
        bool result;
        bool exists;
    } cases[] = {
        // A complete tag, but no room for the "TAG" probe at size - 128.
        {"127 bytes with a tag", Bytes(95, 0) + footerOnly, false, false},
        {"empty file", {}, false, false},
        {"128 bytes, tag at the end", Bytes(96, 0) + footerOnly, true, true},
        {"128 bytes, no tag", Bytes(128, 0), true, false},
        // With a trailer the footer would stand before size - 128.
        {"trailer, 159 bytes", Bytes(31, 0) + Trailer(), false, false},
        {"trailer, 128 bytes", Trailer(), false, false},
        {"trailer, 160 bytes", footerOnly + Trailer(), true, true},
        {"trailer, 160 bytes, no tag", Bytes(32, 0) + Trailer(), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(c.content);
        TAPEtag ape;
        EXPECT_EQ(ape.LoadFromFile(file), c.result);
        EXPECT_EQ(ape.Exists(), c.exists);
    }
    TempDir dir;
    TAPEtag ape;
    EXPECT_FALSE(ape.LoadFromFile(dir.file("missing.mpc")));
    EXPECT_FALSE(ape.LoadFromFile(dir.path().string()));  // a folder
}

TEST(APEtagFooter, OnlyTheEndAndTheSpotBeforeATrailerAreSearched) {
    const Tag tag{{Item("Title", "Song")}, 2000, true};
    const Bytes tagBytes = tag.bytes();
    const Bytes headerOnly(tagBytes.begin(), tagBytes.end() - 32);
    // The last item's value begins with "TAG" exactly 128 bytes before the end of the file.
    const Tag probeHit{{Item("Title", "TAG" + std::string(93, 'x'))}, 2000};
    const struct {
        const char* name;
        Bytes content;
    } cases[] = {
        {"audio behind the tag", Audio() + tagBytes + Audio(200)},
        {"a header without a footer", Audio() + headerOnly},
        {"trailer in lower case", Audio() + tagBytes + Str("tag") + Bytes(125, 'x')},
        // Each byte of "TAG" is tested: a tag before a near-trailer is not looked for.
        {"trailer spelled xAG", Audio() + tagBytes + Str("xAG") + Bytes(125, 'x')},
        {"trailer spelled TxG", Audio() + tagBytes + Str("TxG") + Bytes(125, 'x')},
        {"trailer spelled TAx", Audio() + tagBytes + Str("TAx") + Bytes(125, 'x')},
        {"TAG inside the tag's own last 128 bytes", File(probeHit)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(c.content);
        TAPEtag ape;
        EXPECT_TRUE(ape.LoadFromFile(file));
        ExpectCleared(ape);
    }
}

TEST(APEtagFooter, SignatureMustMatchEveryByteAndCase) {
    std::vector<std::string> signatures{"apetagex", "APETAGEx", "APETAGE"s + '\0'};
    for (std::size_t i = 0; i < 8; ++i) {
        std::string s = "APETAGEX";
        s[i] = char(s[i] ^ 0x01);
        signatures.push_back(s);
    }
    for (const auto& sig : signatures) {
        SCOPED_TRACE(::testing::PrintToString(sig));
        Tag tag{{Item("Title", "Song")}, 2000};
        tag.Signature = sig;
        TempFile file(File(tag));
        TAPEtag ape;
        EXPECT_TRUE(ape.LoadFromFile(file));
        ExpectCleared(ape);
    }
}

TEST(APEtagFooter, LoadClearsThePreviousResults) {
    TempFile tagged(File({{Item("Artist", "A"), Item("Track", "9")}, 2000}));
    TempFile plain(Audio(300));
    TAPEtag ape;
    ASSERT_TRUE(ape.LoadFromFile(tagged));
    ASSERT_EQ(ape.Artist(), "A");
    EXPECT_TRUE(ape.LoadFromFile(plain));
    ExpectCleared(ape);
    ASSERT_TRUE(ape.LoadFromFile(tagged));
    EXPECT_FALSE(ape.LoadFromFile(TempDir().file("gone")));
    ExpectCleared(ape);
}

// ---- The items ------------------------------------------------------------------------------

TEST(APEtagItems, EveryFieldFromItsKey) {
    Tag tag{{Item("Title", "T"), Item("Artist", "Ar"), Item("Album", "Al"), Item("Track", "4"),
             Item("Year", "1999"), Item("Genre", "Rock"), Item("Comment", "C"),
             Item("Copyright", "(c)"), Item("Subtitle", "S")},
            2000,
            true};
    TempFile file(File(tag));
    TAPEtag ape;
    ASSERT_TRUE(ape.LoadFromFile(file));
    EXPECT_EQ(ape.Title(), "T");
    EXPECT_EQ(ape.Artist(), "Ar");
    EXPECT_EQ(ape.Album(), "Al");
    EXPECT_EQ(ape.Track(), 4);
    EXPECT_EQ(ape.Year(), "1999");
    EXPECT_EQ(ape.Genre(), "Rock");
    EXPECT_EQ(ape.Comment(), "C");
    EXPECT_EQ(ape.Copyright(), "(c)");
    // The header in front of the items is not counted.
    Bytes body;
    for (const auto& i : tag.Items) body = body + i;
    EXPECT_EQ(ape.Size(), std::int32_t(body.size() + 32));
}

TEST(APEtagItems, KeysMatchWholeIgnoringTheCaseOfAToZ) {
    const struct {
        std::string key;
        Field field;  // nullptr: no field takes the value
    } cases[] = {
        {"Title", &TAPEtag::Title},
        {"TITLE", &TAPEtag::Title},
        {"title", &TAPEtag::Title},
        {"tItLe", &TAPEtag::Title},
        {"Title   ", &TAPEtag::Title},  // spaces before its 0 byte
        {"\t Title\x01", &TAPEtag::Title},
        {std::string(40, ' ') + "Copyright" + std::string(40, ' '), &TAPEtag::Copyright},
        {std::string(254, ' ') + "Title", &TAPEtag::Title},  // the name lies across two reads
        {"COPYRIGHT", &TAPEtag::Copyright},
        {"Subtitle", nullptr},
        {"Titles", nullptr},
        {"Titl", nullptr},
        {"Ti tle", nullptr},
        {"Copyrights", nullptr},
        {"Copyright" + std::string(30, ' ') + "x", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.key));
        TempFile file(File({{Item(c.key, "v")}, 1000}));
        TAPEtag ape;
        ASSERT_TRUE(ape.LoadFromFile(file));
        for (Field f : TextFields) EXPECT_EQ((ape.*f)(), f == c.field ? "v" : "");
    }
}

TEST(APEtagItems, TrackNumberFromTheTrackItem) {
    const struct {
        std::string text;
        int track;
    } cases[] = {{"3/12", 3}, {"12", 12},  {"07", 7},   {"", 0},
                 {"A1", 0},   {"300", 44}, {"-1", 255}, {"  5", 5}};
    for (const auto& [text, track] : cases) {
        SCOPED_TRACE(text);
        TempFile file(File({{Item("Track", text)}, 2000}));
        TAPEtag ape;
        ASSERT_TRUE(ape.LoadFromFile(file));
        EXPECT_EQ(ape.Track(), track);
    }
}

TEST(APEtagItems, ValuesAreTrimmedAndCutTo250Bytes) {
    std::string v250(250, 'm');
    v250.front() = '<';
    v250.back() = '>';
    const struct {
        const char* name;
        std::string value;
        std::string title;
    } cases[] = {
        {"leading and trailing codes 0..32", " \t\x01 Song \n\0"s, "Song"},
        {"inner NUL kept", "a\0b"s, "a\0b"s},
        {"exactly 250 bytes", v250, v250},
        {"251 bytes", v250 + "!", v250},
        {"much longer", v250 + std::string(5000, 'z'), v250},
        {"cut, then trimmed", std::string(249, 'k') + "  tail", std::string(249, 'k')},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The next item must be found at the value's true end.
        TempFile file(File({{Item("Title", c.value), Item("Artist", "next")}, 1000}));
        TAPEtag ape;
        ASSERT_TRUE(ape.LoadFromFile(file));
        EXPECT_EQ(ape.Title(), c.title);
        EXPECT_EQ(ape.Artist(), "next");
    }
}

TEST(APEtagItems, VersionsAbove1000DecodeUTF8) {
    const struct {
        std::int32_t version;
        std::string value, result;
    } cases[] = {
        {2000, "\xC3\xA9", "\xE9"},  // U+00E9
        {1001, "\xC3\xA9", "\xE9"},
        {1000, "\xC3\xA9", "\xC3\xA9"},   // taken unchanged
        {-2000, "\xC3\xA9", "\xC3\xA9"},  // signed comparison
        {2000,
         "A\xC3"
         "A",
         "A"},                             // malformed: stops
        {2000, "A\xC3", "A"},              // lead byte without a follower
        {2000, "\xE2\x82\xAC!", "\x80!"},  // U+20AC, the code page's 0x80
        {2000, "\xE2\x82", ""},            // three-byte lead cut short
        {2000,
         "x\xE2"
         "A\x82\x82",
         "x"},                                 // three-byte lead, bad second byte
        {2000, "\xC4\x80x", "?x"},             // U+0100: not in the code page
        {2000, "a\0\xC3\xA9"s, "a\0\xE9"s},    // NUL is a character of its own
        {2000, "  caf\xC3\xA9  ", "caf\xE9"},  // trimmed first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.value) + " v" + std::to_string(c.version));
        TempFile file(File({{Item("Album", c.value)}, c.version}));
        TAPEtag ape;
        ASSERT_TRUE(ape.LoadFromFile(file));
        EXPECT_EQ(ape.Album(), c.result);
        EXPECT_EQ(ape.Version(), c.version);
    }
}

TEST(APEtagItems, LaterItemWinsAndCountsAreTakenAsStored) {
    struct Case {
        const char* name;
        Tag tag;
        std::string artist, title;
    };
    const Case cases[] = {
        {"two Artist items", {{Item("Artist", "first"), Item("artist", "second")}}, "second", ""},
        {"later empty value wins", {{Item("Artist", "first"), Item("ARTIST", "")}}, "", ""},
        {"item count 0", {{Item("Artist", "a")}, 2000, false, 0}, "", ""},
        {"negative item count", {{Item("Artist", "a")}, 2000, false, -5}, "", ""},
        {"count below the items",
         {{Item("Artist", "a"), Item("Title", "t")}, 2000, false, 1},
         "a",
         ""},
        // The walk runs on into the footer and ends at the end of the file.
        {"count above the items",
         {{Item("Artist", "a"), Item("Title", "t")}, 2000, false, 50},
         "a",
         "t"},
        {"count 0x7FFFFFFF", {{Item("Artist", "a")}, 2000, true, 0x7FFFFFFF}, "a", ""},
        // Zero bytes read as empty items of 9 bytes each, up to the end of the file.
        {"count 0x7FFFFFFF, 100000 empty items",
         {{Item("Artist", "a"), Zeros(std::size_t(9) * 100000), Item("Title", "t")},
          2000,
          false,
          0x7FFFFFFF},
         "a",
         "t"},
        // A value that runs past the end of the file is not stored; earlier ones are kept.
        {"value cut by the end of the file",
         {{Item("Artist", "a"), Item("Title", "abc", 200)}},
         "a",
         ""},
        // The value size is unsigned: 2^31 keeps the first 250 bytes, then points past the end.
        {"value size with its top bit set",
         {{Item("Artist", "a"), Item("Title", std::string(300, 't'), 0x80000000u),
           Item("Artist", "after")}},
         "a",
         std::string(250, 't')},
        {"tag size larger than the file",
         {{Item("Artist", "a")}, 2000, false, {}, 1 << 20},
         "",
         ""},
        {"negative tag size", {{Item("Artist", "a")}, 2000, false, {}, -100}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(File(c.tag));
        TAPEtag ape;
        bool loaded = false;
        const std::int64_t calls = ReadsOf([&] { loaded = ape.LoadFromFile(file); }).Calls;
        ASSERT_TRUE(loaded);
        // The tail, then the items in blocks (a run of empty ones up to 64 KiB a call): a call
        // an item or a byte would be thousands here.
        EXPECT_LE(calls, 32) << "read calls";
        EXPECT_TRUE(ape.Exists());
        EXPECT_EQ(ape.Artist(), c.artist);
        EXPECT_EQ(ape.Title(), c.title);
    }
}

TEST(APEtagItems, TagSizeAsStoredWhenTheWalkFails) {
    TempFile file(File({{Item("Artist", "a")}, 1000, false, {}, 0x40000000}));
    TAPEtag ape;
    ASSERT_TRUE(ape.LoadFromFile(file));
    EXPECT_TRUE(ape.Exists());
    EXPECT_EQ(ape.Version(), 1000);
    EXPECT_EQ(ape.Size(), 0x40000000);
    ExpectNoFields(ape);
}

// ---- Files written by other tools -----------------------------------------------------------

TEST(APEtagFixtures, ReadsWhatMutagenWrote) {
    for (const char* name : {"mutagen-apev2.bin", "mutagen-apev2-id3v1.bin"}) {
        SCOPED_TRACE(name);
        TAPEtag ape;
        ASSERT_TRUE(ape.LoadFromFile(TAGSCOPE_FIXTURE_DIR "/ape/"s + name));
        EXPECT_TRUE(ape.Exists());
        EXPECT_EQ(ape.Version(), 2000);
        EXPECT_EQ(ape.Size(), 254);  // 414 bytes less 128 of audio and the 32-byte header
        EXPECT_EQ(ape.Title(), "Fixture Title");
        EXPECT_EQ(ape.Artist(), "Mutagen Artist");
        EXPECT_EQ(ape.Album(), "Caf\xE9 Album");
        EXPECT_EQ(ape.Track(), 5);
        EXPECT_EQ(ape.Year(), "2024");
        EXPECT_EQ(ape.Genre(), "Jazz");
        EXPECT_EQ(ape.Comment(), "made by mutagen");
        EXPECT_EQ(ape.Copyright(), "(c) tagscope");
    }
}

// ---- Cost and bounds ------------------------------------------------------------------------

TEST(APEtagBounds, FewReadsForAnOrdinaryTag) {
    Tag tag{{}, 2000, true};
    for (int i = 0; i < 30; ++i) tag.Items.push_back(Item("Key" + std::to_string(i), "value"));
    tag.Items.push_back(Item("Genre", "Ambient"));
    TempFile file(Audio(100000) + tag.bytes() + Trailer());
    TAPEtag ape;
    bool loaded = false;
    const ReadCounts reads = ReadsOf([&] { loaded = ape.LoadFromFile(file); });
    ASSERT_TRUE(loaded);
    EXPECT_LE(reads.Calls, 2);  // the tail, then one read-ahead for the items
    EXPECT_EQ(ape.Genre(), "Ambient");
}

// A 50 MB value in a file above 4 GiB: skipped by one positioning, never read.
TEST(APEtagBounds, HugeValueIsSkippedNotRead) {
    constexpr std::int64_t ValueSize = 50'000'000;
    constexpr std::int64_t FileSize = (std::int64_t(1) << 32) + 1'000'000;
    const Bytes head = LE32(ValueSize) + LE32(0) + Str("Comment") + Bytes{0};
    const Bytes title = Item("Title", "After the big one");
    const std::int64_t size =
        std::int64_t(head.size()) + ValueSize + std::int64_t(title.size()) + 32;
    const Bytes tail = title + Footer(2000, std::int32_t(size), 2);
    for (bool trailer : {false, true}) {
        SCOPED_TRACE(trailer ? "before a trailer" : "at the end");
        const std::int64_t tagEnd = FileSize - (trailer ? 128 : 0);
        TempFile file(Bytes{});
        file.resize(FileSize);
        file.writeAt(tagEnd - size, head + Str("head of it"));
        file.writeAt(tagEnd - std::int64_t(tail.size()), tail);
        if (trailer) file.writeAt(tagEnd, Trailer());

        TAPEtag ape;
        bool loaded = false;
        const ReadCounts reads = ReadsOf([&] { loaded = ape.LoadFromFile(file); });
        ASSERT_TRUE(loaded);
        EXPECT_LE(reads.Calls, 4)
            << "read calls";  // the tail, the items before and after the value
        EXPECT_LT(reads.Bytes, 16 * 1024);
        EXPECT_TRUE(ape.Exists());
        EXPECT_EQ(ape.Size(), size);
        EXPECT_EQ(ape.Comment(), "head of it");
        EXPECT_EQ(ape.Title(), "After the big one");
    }
}

// A key with no 0 byte before the end of a file above 4 GiB: the footer's own numbers hold
// no zero either (0x01010101), so the key runs from the first item to the last byte.
TEST(APEtagBounds, UnterminatedKeyKeepsMemoryFlat) {
    constexpr std::int64_t Ones = 0x01010101;  // 16,843,009 bytes of tag
    constexpr std::int64_t FileSize = (std::int64_t(1) << 32) + 12345;
    TempFile file(Bytes{});
    file.resize(FileSize);
    // Written in blocks, so that the test itself does not raise the memory peak.
    const Bytes keyBlock(1 << 20, 'K');
    file.writeAt(FileSize - Ones, LE32(0) + LE32(0));
    const std::int64_t footerAt = FileSize - 32;
    for (std::int64_t at = FileSize - Ones + 8; at < footerAt; at += std::int64_t(keyBlock.size()))
        file.writeAt(
            at, Bytes(keyBlock.begin(),
                      keyBlock.begin() + std::min(std::int64_t(keyBlock.size()), footerAt - at)));
    file.writeAt(footerAt, Str("APETAGEX") + Bytes(24, 0x01));

    TAPEtag ape;
    ResetPeakMemory();
    const std::int64_t before = MemoryKiB();
    bool loaded = false;
    const ReadCounts reads = ReadsOf([&] { loaded = ape.LoadFromFile(file); });
    ASSERT_TRUE(loaded);
    // The key is scanned in 16 KiB blocks, some 1030 calls; one call a key byte would be
    // 16 million.
    EXPECT_LE(reads.Calls, Ones / 8192) << "read calls";
    EXPECT_LT(PeakMemoryKiB() - before, 2048);
    EXPECT_LT(reads.Bytes, Ones + std::int64_t(16) * 1024);  // the key once, and no more
    EXPECT_TRUE(ape.Exists());
    EXPECT_EQ(ape.Size(), Ones);
    ExpectNoFields(ape);
}

// The 2 GiB + 32-byte file of 168 stored bytes: its footer claims 0x7FFFFFFF bytes and items,
// and the hole in front of it reads as some 238 million empty items. They are passed without
// reading the hole.
TEST(APEtagBounds, EmptyItemsInAHoleCostNoReads) {
    constexpr std::int64_t FileSize = 2147483680;
    TempFile file(Bytes{});
    file.resize(FileSize);
    file.writeAt(FileSize - 32, Footer(2000, 0x7FFFFFFF, 0x7FFFFFFF));
    TAPEtag ape;
    bool loaded = false;
    const ReadCounts reads = ReadsOf([&] { loaded = ape.LoadFromFile(file); });
    ASSERT_TRUE(loaded);
    EXPECT_LT(reads.Bytes, 256 * 1024);
    EXPECT_LT(reads.Calls, 16);
    EXPECT_TRUE(ape.Exists());
    EXPECT_EQ(ape.Size(), 0x7FFFFFFF);
    ExpectNoFields(ape);
}

// A run of empty items (value size 0, no key) stores nothing, whatever its flags: the walk
// gives the result that reading each item would give, and stored bytes cost reads of large
// blocks, not one read of 4 KiB each.
TEST(APEtagBounds, RunsOfEmptyItemsGiveTheSameResultAtTheCostOfLargeReads) {
    constexpr std::int64_t Run = 1'000'000;  // items, 9 MB
    const Bytes zeroItem = Zeros(9);
    const Bytes flagged = LE32(0) + LE32(0x01020304) + Bytes{0};
    const Bytes title = Item("Title", "After the run");
    const struct {
        const char* name;
        bool hole;  // the run is a hole; else stored bytes
        const Bytes* item;
        std::int64_t extra;  // items claimed beyond the run: 1 reaches the title
        const char* expected;
    } cases[] = {
        {"hole, title reached", true, &zeroItem, 1, "After the run"},
        {"hole, count ends in the run", true, &zeroItem, -1, ""},
        {"hole, count ends just before the title", true, &zeroItem, 0, ""},
        {"stored zeros, title reached", false, &zeroItem, 1, "After the run"},
        {"stored zeros, count far beyond", false, &zeroItem, 1000, "Second"},
        {"stored zeros, count ends in the run", false, &zeroItem, -5, ""},
        {"flagged items, title reached", false, &flagged, 1, "After the run"},
        {"flagged items, count ends just before the title", false, &flagged, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Audio, the run, the title item, a second title (the later one wins), the footer.
        const Bytes after = title + Item("Title", "Second") + Footer(2000, 0, 0);
        const std::int64_t runBytes = Run * 9;
        const std::int64_t size = runBytes + std::int64_t(after.size());
        const std::int64_t count = Run + c.extra;
        const std::int64_t start = 1000;
        TempFile file(Audio(std::size_t(start)));
        if (c.hole) {
            file.resize(start + runBytes);
        } else {
            Bytes block;
            for (int i = 0; i < 100'000; ++i)
                block.insert(block.end(), c.item->begin(), c.item->end());
            for (std::int64_t at = 0; at < runBytes; at += std::int64_t(block.size()))
                file.writeAt(start + at, block);
        }
        file.writeAt(start + runBytes, after);
        file.writeAt(start + size - 32, Footer(2000, std::int32_t(size), std::int32_t(count)));

        TAPEtag ape;
        bool loaded = false;
        const ReadCounts reads = ReadsOf([&] { loaded = ape.LoadFromFile(file); });
        ASSERT_TRUE(loaded);
        const std::int64_t stored = c.hole ? 0 : runBytes;
        EXPECT_LT(reads.Bytes, stored + std::int64_t(256) * 1024) << "bytes read";
        EXPECT_LT(reads.Calls, stored / 60'000 + 16) << "read calls";
        EXPECT_TRUE(ape.Exists());
        EXPECT_EQ(ape.Title(), c.expected);
    }
}

TEST(APEtagBounds, LoadsLeaveNoFileOpen) {
    TempFile tagged(File({{Item("Title", "t")}, 2000}, true));
    TempFile cut(File({{Item("Title", "abc", 900)}, 2000}));
    TempFile plain(Audio(200));
    TempFile tiny(Audio(10));
    const std::string missing = TempDir().file("missing");
    const int open = OpenFileCount();
    TAPEtag ape;
    for (int i = 0; i < 10000; ++i)
        for (const std::string* name :
             {&tagged.path(), &cut.path(), &plain.path(), &tiny.path(), &missing})
            ape.LoadFromFile(*name);
    EXPECT_EQ(OpenFileCount(), open);
}

}  // namespace
