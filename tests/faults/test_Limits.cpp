// Tags that claim more than the file holds, and sizes and counts at their type's limits: each
// gives its one right answer at once, reading only what is there.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>

#include "faults/Readers.h"
#include "testkit/Builders.h"
#include "support/TempFile.h"

using namespace std::string_literals;

namespace {

using Clock = std::chrono::steady_clock;

// Loads and checks the answer against what the bytes allow (the fuzz targets' checks), and
// that a load does not take long whatever the file claims.
template <class Reader>
void LoadChecked(Reader& r, const Bytes& b,
                 std::string (*check)(const std::string&, checks::Input, Reader&)) {
    TempFile file(b);
    Reader used;
    const auto start = Clock::now();
    EXPECT_EQ(check(file, checks::Input(b.data(), b.size()), used), "");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    r.LoadFromFile(file);
}

Bytes Frame3(const char* id, std::uint32_t size, const Bytes& content) {
    return build::FrameHeader(3, id, size) + content;
}
Bytes Frame4Raw(const char* id, const Bytes& sizeBytes, const Bytes& content) {
    return Str(id) + sizeBytes + Zeros(2) + content;
}
using build::Text;
Bytes TagOf(std::uint8_t version, const Bytes& body) { return build::ID3v2(version, 0, body); }

TEST(ID3v2Limits, SizesAtTheirTypesLimits) {
    const Bytes big(300, 'v');
    const std::string first250(250, 'v');  // the encoding byte is a 'v' too, and Trim keeps it
    const struct Case {
        const char* name;
        Bytes file;
        std::int32_t size;  // -1: the file's size
        std::string title, artist;
    } cases[] = {
        // Body size bytes at full 8 bits: 538,984,585 bytes claimed by a small file.
        {"body size FF FF FF FF",
         Str("ID3\x03\x00\x00\xFF\xFF\xFF\xFF"s) + Frame3("TIT2", 2, Text("A")), 0, "", ""},
        {"body size exactly the file", TagOf(3, Frame3("TIT2", 2, Text("A"))), -1, "A", ""},
        // A v3 frame of 2^32 - 1 bytes: the walk ends there; what came before stays.
        {"v3 frame size FFFFFFFF",
         TagOf(3, Frame3("TIT2", 2, Text("A")) + Frame3("TALB", 0xFFFFFFFFu, big) +
                      Frame3("TPE1", 2, Text("B"))),
         -1, "A", ""},
        {"v3 frame size 7FFFFFFF",
         TagOf(3, Frame3("TALB", 0x7FFFFFFFu, big) + Frame3("TIT2", 2, Text("A"))), -1, "", ""},
        {"v3 frame size 0 keeps walking",
         TagOf(3, Frame3("TIT2", 0, {}) + Frame3("TPE1", 2, Text("B"))), -1, "", "B"},
        {"v4 frame size FF FF FF FF", TagOf(4, Frame4Raw("TIT2", {0xFF, 0xFF, 0xFF, 0xFF}, big)),
         -1, first250, ""},
        {"v2 frame size FFFFFF", TagOf(2, Str("TT2\xFF\xFF\xFF") + big), -1, first250, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TID3v2 r;
        LoadChecked(r, c.file, checks::CheckID3v2);
        EXPECT_TRUE(r.Exists());
        EXPECT_EQ(r.Size(), c.size < 0 ? std::int32_t(c.file.size()) : c.size);
        EXPECT_EQ(r.Title(), c.title);
        EXPECT_EQ(r.Artist(), c.artist);
    }
}

Bytes Item(const std::string& key, std::uint32_t size, const Bytes& value) {
    return build::ApeItem(key, size, value);
}
// Audio, the items, and a footer with the given size and count.
Bytes ApeFile(const Bytes& items, std::int32_t size, std::int32_t count) {
    return Zeros(128) + items + build::ApeFooter("APETAGEX", 2000, size, count, 0);
}

TEST(APEtagLimits, SizesAndCountsAtTheirTypesLimits) {
    const Bytes two = Item("Title", 1, Str("T")) + Item("Artist", 1, Str("A"));
    const std::int32_t twoSize = std::int32_t(two.size()) + 32;
    const Bytes big(300, 'v');
    const struct Case {
        const char* name;
        Bytes file;
        std::string title, artist;
    } cases[] = {
        {"tag size INT32_MAX", ApeFile(two, INT32_MAX, 2), "", ""},
        {"tag size INT32_MIN", ApeFile(two, INT32_MIN, 2), "", ""},
        {"tag size -1", ApeFile(two, -1, 2), "", ""},
        {"tag size the whole file", ApeFile(two, 128 + twoSize, 2), "", ""},
        {"item count INT32_MAX", ApeFile(two, twoSize, INT32_MAX), "T", "A"},
        {"item count INT32_MIN", ApeFile(two, twoSize, INT32_MIN), "", ""},
        {"item count -1", ApeFile(two, twoSize, -1), "", ""},
        // A value of 2^32 - 1 bytes: its first 250 bytes are there and make the value.
        {"value size FFFFFFFF",
         ApeFile(Item("Title", 0xFFFFFFFFu, big) + Item("Artist", 1, Str("A")), 32 + 314 + 16, 2),
         std::string(250, 'v'), ""},
        {"value size 80000000", ApeFile(Item("Title", 0x80000000u, big), 32 + 314, 1),
         std::string(250, 'v'), ""},
        // A key without its 0 byte runs into the footer and the end of the file.
        {"key without end", ApeFile(LE32(1) + LE32(0) + Bytes(5000, 'K'), 32 + 5008, 1), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAPEtag r;
        LoadChecked(r, c.file, checks::CheckAPEtag);
        EXPECT_TRUE(r.Exists());
        EXPECT_EQ(r.Title(), c.title);
        EXPECT_EQ(r.Artist(), c.artist);
    }
}

TEST(MPEGplusLimits, FrameCountsAtTheirTypesLimits) {
    const struct Case {
        const char* name;
        Bytes header;
        std::int32_t frames;
    } cases[] = {
        {"v7 INT32_MAX", build::Mpc7(0x7FFFFFFFu, 0xA0, 0), INT32_MAX},
        {"v7 INT32_MIN", build::Mpc7(0x80000000u, 0xA0, 0), INT32_MIN},
        {"v7 FFFFFFFF", build::Mpc7(0xFFFFFFFFu, 0xA0, 0), -1},
        {"v4 FFFF", build::MpcOld(4, 0xFFFF, 0, true), 0xFFFF},
        {"v5 header bit rate 511", build::MpcOld(5, 1, 511, true), 1},
        {"v6 INT32_MAX", build::MpcOld(6, 0x7FFFFFFFu, 0, true), INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMPEGplus r;
        LoadChecked(r, c.header + Zeros(1000) + build::SampleApeTag(2000, false),
                    checks::CheckMPEGplus);
        EXPECT_TRUE(r.Valid());
        EXPECT_EQ(r.FrameCount(), c.frames);
    }
    // An ID3v2 tag that claims more than the file: the stream header is looked for at 0.
    TMPEGplus r;
    LoadChecked(r, Str("ID3\x03\x00\x00\x7F\x7F\x7F\x7F"s) + build::Mpc7(10, 0xA0, 0),
                checks::CheckMPEGplus);
    EXPECT_EQ(r.ID3v2().Size(), 0);
    EXPECT_FALSE(r.Valid());
}

}  // namespace
