/*
 * Checks that ReadPictureData hands out exactly the bytes of an embedded picture from ID3v2, APE
 * and Ogg comments, or an error and no byte. Tags are built in memory, written to a temporary file
 * and read back through a callback, and the error and the collected bytes are compared with what
 * went in. The global operator new and delete are replaced for the whole program, so that one test
 * can compare the heap's peak during a read with its level just before.
 */
#include "readers/PictureData.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include <zlib.h>

#include "files/File.h"
#include "readers/Ogg.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"
#include "testkit/rows/ogg.h"

using namespace std::string_literals;
using namespace tagscope;

// Heap bytes in use through operator new, and the most in use at once: what reading a picture
// holds must not follow the size a frame claims.
namespace {
// The peak only rises by itself, so a measurement must first set it back to the bytes now in use.
std::atomic<std::size_t> heapInUse{0}, heapPeak{0};
void* Allocate(std::size_t Size) {
    // malloc(0) may return null, which the next line would take for a lack of memory, so an empty
    // request asks for one byte.
    void* p = std::malloc(Size ? Size : 1);
    if (!p) throw std::bad_alloc();
    // Counts the usable size, not Size: Release gets only a pointer and must subtract the same
    // figure, or the count would drift.
    const std::size_t now = heapInUse += malloc_usable_size(p);
    std::size_t peak = heapPeak.load();
    // A failed exchange loads the current peak into peak, so the loop ends once this value is
    // stored or another thread has stored one at least as high.
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {}
    return p;
}
void Release(void* P) {
    if (!P) return;
    // The size must be asked for before free; afterwards the pointer may no longer be used.
    heapInUse -= malloc_usable_size(P);
    std::free(P);
}
}  // namespace

// The plain, array and sized forms are replaced together, so that what Release subtracts was added
// by Allocate. The sized deletes ignore their size, as Release measures the block itself.
void* operator new(std::size_t Size) { return Allocate(Size); }
void* operator new[](std::size_t Size) { return Allocate(Size); }
void operator delete(void* P) noexcept { Release(P); }
void operator delete[](void* P) noexcept { Release(P); }
void operator delete(void* P, std::size_t) noexcept { Release(P); }
void operator delete[](void* P, std::size_t) noexcept { Release(P); }

namespace {

using build::Frame;

Bytes Audio() { return Bytes{0xFF, 0xFB, 0x90, 0x00} + Zeros(60); }

// compressBound gives the largest size the result can have; compress2 then overwrites size with
// the bytes really written, and the buffer is cut to that.
Bytes Compress(const Bytes& Plain) {
    uLongf size = compressBound(uLong(Plain.size()));
    Bytes out(size);
    compress2(out.data(), &size, Plain.data(), uLong(Plain.size()), Z_BEST_COMPRESSION);
    out.resize(size);
    return out;
}

// Takes its own copy, so the caller's bytes stay whole. Count must not exceed the size, as resize
// would then lengthen the data instead of cutting it.
Bytes First(Bytes B, std::size_t Count) {
    B.resize(Count);
    return B;
}

// As a writer unsynchronises: a 00 behind every FF.
Bytes Unsynchronised(const Bytes& Plain) {
    Bytes out;
    for (std::uint8_t b : Plain) {
        out.push_back(b);
        // The 00 goes in whatever follows, even another 00 or the end: FF E0 becomes FF 00 E0, and
        // FF 00 becomes FF 00 00. Dropping one 00 after each FF therefore restores the input
        // exactly.
        if (b == 0xFF) out.push_back(0);
    }
    return out;
}

// What ReadPictureData gave: its error, and every byte that reached the output.
struct Given {
    PictureError Error;
    Bytes Out;
};

// Entry is the zero-based place of the frame, item or field in its tag, with those that hold no
// picture counted too. The temporary file is declared before the File, so it is destroyed after
// it.
Given Read(const Bytes& Content, ReaderKey Row, std::size_t Entry) {
    const TempFile file(Content);
    File f(file.path());
    Given g;
    // Appends each piece as it comes, so bytes given out before a late error would stay in Out,
    // where the tests for broken pictures would see them.
    g.Error = ReadPictureData(f, {Row, Entry}, [&](const std::uint8_t* Bytes, std::size_t Count) {
        g.Out.insert(g.Out.end(), Bytes, Bytes + Count);
        return true;
    });
    return g;
}

// Picture data with every byte that unsynchronisation and text terminators care about.
Bytes PictureBytes() {
    Bytes data = Str("\x89PNG\r\n\x1a\n");
    // As 7 is odd, each run of 256 steps yields every byte value once. Here FF is followed by 06
    // and 00 by 07, so the tail adds the harder pairs and ends on a lone FF. The whole is 8 + 3000
    // + 8 = 3016 bytes.
    for (int i = 0; i < 3000; ++i) data.push_back(std::uint8_t(i * 7 % 256));
    return data + Bytes{0xFF, 0x00, 0xFF, 0xE0, 0xFF, 0, 0, 0xFF};
}

// Text encoding 0, the MIME type, picture type 3 and the description, each text with its 00: 1 +
// 10 + 1 + 6 = 18 bytes. The picture's data must start right behind them.
const Bytes Head = Bytes{0} + Str("image/png"s + '\0') + Bytes{3} + Str("Cover"s + '\0');

}  // namespace

TEST(PictureData, EachFrameDecodedAsItsFlagsSay) {
    const Bytes data = PictureBytes();
    const Bytes content = Head + data;
    const std::uint32_t size = std::uint32_t(content.size());
    // After the byte order mark the pairs are 43 00, 00 6F and 00 00. Counted from the mark, a
    // search byte by byte would stop at offset 3 and give 6F 00 00 as the start of the picture;
    // only the pair at offset 6 ends the text.
    const Bytes wideHead = Bytes{1} + Str("image/png"s + '\0') +
                           Bytes{3, 0xFF, 0xFE, 'C', 0, 0, 'o', 0, 0};  // 00 00 at an odd offset
    // In 2.3 the whole tag is unsynchronised, frame headers included, so the frame is built first
    // and its size counts the plain content. The 2.4 cases below stuff the content first, so their
    // frame size counts the added 00 bytes.
    const Bytes v23Unsync = Unsynchronised(Frame(3, "APIC", content));
    // Frame flags: in 2.3, 0x80 means compressed; in 2.4, 0x08 means compressed, 0x02
    // unsynchronised and 0x01 that a data length comes first, so 0x0B is all three. The length is
    // that of the plain content, 3034 bytes: 00 00 0B DA as BE32 in 2.3, 00 00 17 5A as syncsafe
    // in 2.4. Compression comes before unsynchronisation, so a reader must undo them in the
    // reverse order.
    const struct {
        const char* Name;
        Bytes Tag;
    } cases[] = {
        {"2.3", build::ID3v2(3, 0, Frame(3, "APIC", content))},
        {"2.4 UTF-16 description", build::ID3v2(4, 0, Frame(4, "APIC", wideHead + data))},
        {"2.2 PIC",
         build::ID3v2(2, 0, Frame(2, "PIC", Bytes{0} + Str("PNG") + Bytes{3, 0} + data))},
        {"a description past what listing reads",
         build::ID3v2(3, 0,
                      Frame(3, "APIC",
                            Bytes{0} + Str("image/png"s + '\0') + Bytes{3} +
                                Str(std::string(5000, 'd') + '\0') + data))},
        {"2.3 tag unsynchronised", build::ID3v2(3, 0x80, v23Unsync)},
        {"2.4 frame unsynchronised",
         build::ID3v2(4, 0, Frame(4, "APIC", Unsynchronised(content), 0x02))},
        {"2.4 frame unsynchronised, with its data length",
         build::ID3v2(4, 0, Frame(4, "APIC", Syncsafe(size) + Unsynchronised(content), 0x03))},
        {"2.4 tag unsynchronised",
         build::ID3v2(4, 0x80, Frame(4, "APIC", Unsynchronised(content)))},
        {"2.3 compressed",
         build::ID3v2(3, 0, Frame(3, "APIC", BE32(size) + Compress(content), 0x80))},
        {"2.3 compressed, tag unsynchronised",
         build::ID3v2(3, 0x80,
                      Unsynchronised(Frame(3, "APIC", BE32(size) + Compress(content), 0x80)))},
        {"2.4 compressed, with its data length",
         build::ID3v2(4, 0, Frame(4, "APIC", Syncsafe(size) + Compress(content), 0x09))},
        {"2.4 compressed, no data length",
         build::ID3v2(4, 0, Frame(4, "APIC", Compress(content), 0x08))},
        {"2.4 compressed and unsynchronised",
         build::ID3v2(4, 0,
                      Frame(4, "APIC", Syncsafe(size) + Unsynchronised(Compress(content)), 0x0B))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const Given g = Read(c.Tag + Audio(), ReaderKey::id3v2, 0);
        EXPECT_EQ(g.Error, "");
        EXPECT_EQ(g.Out, data);
    }
}

TEST(PictureData, EntriesCountEveryFrameAndItem) {
    const Bytes a = Str("\x89PNG first"), b = Str("GIF89a second"), c = Str("\xFF\xD8 third");
    // The ID3v2 entries are TIT2 0, APIC 1, TXXX 2 and APIC 3; the APE items are Title 0, back
    // cover 1 and front cover 2. An APE picture is a file name, a 00 and the data, so "c.jpg" adds
    // 6 bytes, and the value "x" with its 00 leaves a picture of none.
    const Bytes file =
        build::ID3v2(3, 0,
                     build::TextFrame(3, "TIT2", "t") + Frame(3, "APIC", Head + a) +
                         Frame(3, "TXXX", Bytes{0} + Str("d"s + '\0' + "v")) +
                         Frame(3, "APIC", Head + b)) +
        Audio() +
        build::ApeTag(build::ApeItem("Title", "t") +
                          build::ApeItem("Cover Art (Back)", std::uint32_t(6 + c.size()),
                                         Str("c.jpg"s + '\0') + c, 2) +
                          build::ApeItem("Cover Art (Front)", 2, Str("x\0"s), 2),
                      3, false);
    EXPECT_EQ(Read(file, ReaderKey::id3v2, 1).Out, a);
    EXPECT_EQ(Read(file, ReaderKey::id3v2, 3).Out, b);
    EXPECT_EQ(Read(file, ReaderKey::ape, 1).Out, c);
    const Given empty = Read(file, ReaderKey::ape, 2);  // a picture of no bytes
    EXPECT_EQ(empty.Error, "");
    EXPECT_TRUE(empty.Out.empty());
    // Entries that hold no picture: the file is no longer as it was listed.
    for (const auto& [row, entry] :
         {std::pair{ReaderKey::id3v2, std::size_t(0)}, std::pair{ReaderKey::id3v2, std::size_t(4)},
          std::pair{ReaderKey::ape, std::size_t(0)}, std::pair{ReaderKey::ape, std::size_t(3)}}) {
        // Entry 0 is text in both tags, and 4 and 3 lie one past the last frame and item; both
        // kinds must give the same error.
        const Given g = Read(file, row, entry);
        EXPECT_EQ(g.Error, NoPictureThere);
        EXPECT_TRUE(g.Out.empty());
    }
}

TEST(PictureData, PictureNotWholeGivesItsErrorAndNoByte) {
    const Bytes data = PictureBytes();
    const Bytes content = Head + data;
    const std::uint32_t size = std::uint32_t(content.size());
    const std::string sized = std::to_string(size);
    // The content is 3034 bytes, so the first two cases state 3033 and 3035. In the frame that
    // outruns its tag, the header states 3134; the 64 bytes of audio behind the tag must not be
    // counted, so the message still says 3034.
    const struct {
        const char* Name;
        Bytes File;
        ReaderKey Row;
        std::string Error;
    } cases[] = {
        {"more inflated than stated",
         build::ID3v2(3, 0, Frame(3, "APIC", BE32(size - 1) + Compress(content), 0x80)),
         ReaderKey::id3v2,
         "The picture's frame inflates to more than the " + std::to_string(size - 1) +
             " bytes it states."},
        {"less inflated than stated",
         build::ID3v2(4, 0, Frame(4, "APIC", Syncsafe(size + 1) + Compress(content), 0x09)),
         ReaderKey::id3v2,
         "The picture's frame holds " + sized + " of the " + std::to_string(size + 1) +
             " bytes it states."},
        {"zlib data cut short",
         build::ID3v2(3, 0, Frame(3, "APIC", BE32(size) + First(Compress(content), 40), 0x80)),
         ReaderKey::id3v2, "The picture's compressed data is damaged or cut short."},
        {"not zlib data", build::ID3v2(3, 0, Frame(3, "APIC", BE32(size) + content, 0x80)),
         ReaderKey::id3v2, "The picture's compressed data is damaged or cut short."},
        {"the tag ends inside the frame",
         build::ID3v2(3, 0, build::FrameHeader(3, "APIC", size + 100) + content), ReaderKey::id3v2,
         "The picture's frame holds " + sized + " of the " + std::to_string(size + 100) +
             " bytes it states."},
        {"an unknown text encoding",
         build::ID3v2(3, 0,
                      Frame(3, "APIC", Bytes{9} + Str("image/png"s + '\0') + Bytes{3, 0} + data)),
         ReaderKey::id3v2,
         "The picture's text encoding 9 is unknown, so where its data starts is not known."},
        {"a description without its end",
         build::ID3v2(3, 0, Frame(3, "APIC", Bytes{0} + Str("image/png"s + '\0') + Bytes{3, 'd'})),
         ReaderKey::id3v2, "The picture's frame ends before the picture's data starts."},
        {"an APE file name without its end",
         build::ApeTag(build::ApeItem("Cover Art (Front)", 5000, Str(std::string(5000, 'n')), 2), 1,
                       false),
         ReaderKey::ape,
         "The picture's item stores no file name ending in its first 4,096 bytes, so where its "
         "data starts is not known."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The APE tag has to stay at the end of the file, so no audio is put behind it; an ID3v2
        // tag comes before the audio.
        const Given g = Read(c.Row == ReaderKey::ape ? c.File : c.File + Audio(), c.Row, 0);
        EXPECT_EQ(g.Error, c.Error);
        EXPECT_TRUE(g.Out.empty());  // the check comes before the first byte
    }
}

TEST(PictureData, MemoryDoesNotFollowTheStatedSize) {
    // 64 MiB of zeros in 64 KiB of zlib data: stated as 100 bytes (a bomb), as 4 GiB (a lie the
    // other way), and not stated at all (2.4 without a data length: all of it streams out).
    const Bytes plain = Head + Zeros(std::size_t(64) << 20);
    const Bytes packed = Compress(plain);
    // The frame inflates to 18 + 67,108,864 bytes. That is more than 100 and less than
    // 4,294,967,295, so both stated sizes must fail with no byte given; without a stated size
    // there is nothing to contradict.
    const struct {
        const char* Name;
        Bytes Tag;
        bool Whole;
    } cases[] = {
        {"stated 100", build::ID3v2(3, 0, Frame(3, "APIC", BE32(100) + packed, 0x80)), false},
        {"stated 4 GiB", build::ID3v2(3, 0, Frame(3, "APIC", BE32(0xFFFFFFFF) + packed, 0x80)),
         false},
        {"not stated", build::ID3v2(4, 0, Frame(4, "APIC", packed, 0x08)), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TempFile file(c.Tag + Audio());
        File f(file.path());
        std::uint64_t given = 0;
        // Taken once the tag is built and the file is open, so their memory is not charged to the
        // read. Starting the peak at the same value also keeps the subtraction below from going
        // under zero.
        const std::size_t before = heapInUse;
        heapPeak = before;
        const PictureError error =
            ReadPictureData(f, {ReaderKey::id3v2, 0}, [&](const std::uint8_t*, std::size_t Count) {
                // Only counts: keeping the bytes would itself put 64 MiB on the heap and break the
                // limit checked below.
                given += Count;
                return true;
            });
        EXPECT_LT(heapPeak - before, std::size_t(1) << 20);
        EXPECT_EQ(error.empty(), c.Whole) << error;
        EXPECT_EQ(given, c.Whole ? plain.size() - Head.size() : 0);
    }
}

namespace {

// An Ogg stream whose comment (over pages of 4,080 bytes) holds Fields; Opus or Vorbis.
Bytes OggWithComment(bool Opus, const std::vector<std::string>& Fields) {
    using namespace build::ogg;
    const Bytes comment = build::VorbisComment("v", Fields);
    // The identification header has page 0 to itself, so the comment packet starts on page 1.
    std::uint32_t sequence = 1;
    if (Opus)
        return Page(4, 0, build::ogg::First, 0, {OpusHead()}) +
               SpreadPacket(4, sequence, 0, OpusTags(comment)) +
               Page(4, sequence, Last, 48312, {Zeros(50)});
    // Vorbis has a third header packet, the setup, between comment and audio, where Opus goes
    // straight to audio. build::ogg::First is written in full because plain First here names the
    // helper that cuts bytes.
    return Page(4, 0, build::ogg::First, 0, {VorbisId()}) +
           SpreadPacket(4, sequence, 0, VorbisCommentPacket(comment)) +
           Page(4, sequence, 0, 0, {VorbisSetup()}) +
           Page(4, sequence + 1, Last, 4410, {Zeros(50)});
}

// Binary mode keeps line ends as they are. A file that can't be opened gives empty Bytes, not an
// error.
Bytes FileOf(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(PictureData, OggCommentPicturesAreDecodedOverTheirPages) {
    // 100 KB of picture: its base64 lies over some 33 pages, past what listing reads.
    Bytes data = PictureBytes();
    while (data.size() < 100000) data += PictureBytes();
    const std::string block = "METADATA_BLOCK_PICTURE=" +
                              build::Base64(build::FlacPictureBody(3, "image/png", "d", data));
    for (const bool opus : {true, false}) {
        SCOPED_TRACE(opus ? "Opus" : "Vorbis");
        // The block holds a FLAC picture structure in base64, while COVERART holds the base64 of
        // the bare image, so the two entries take different ways to their data. Entries 0 and 3
        // are text, and 4 is past the end.
        const Bytes file = OggWithComment(
            opus, {"TITLE=t", block, "COVERART=" + build::Base64(Str("GIF89a old")), "ALBUM=a"});
        const Given g = Read(file, ReaderKey::ogg, 1);
        EXPECT_EQ(g.Error, "");
        EXPECT_EQ(g.Out, data);
        EXPECT_EQ(Read(file, ReaderKey::ogg, 2).Out, Str("GIF89a old"));
        for (const std::size_t entry : {0, 3, 4})
            EXPECT_EQ(Read(file, ReaderKey::ogg, entry).Error, NoPictureThere);
    }
    // opusenc --picture: the PNG it was given.
    const std::string fixtures = TAGSCOPE_SOURCE_DIR "/tests/readers/fixtures/ogg/";
    // The picture's index in the listed fields is passed on as the entry, so this also checks that
    // listing and reading count fields alike.
    Ogg listed;
    ASSERT_TRUE(listed.LoadFromFile(fixtures + "o_64_44s.opus"));
    const auto& fields = listed.Comment().Fields();
    const auto picture = std::find_if(fields.begin(), fields.end(),
                                      [](const VorbisCommentField& F) { return F.Picture; });
    // Must stop the test here: the end iterator would turn into an entry past the last field.
    ASSERT_NE(picture, fields.end());
    const Given g = Read(FileOf(fixtures + "o_64_44s.opus"), ReaderKey::ogg,
                         std::size_t(picture - fields.begin()));
    EXPECT_EQ(g.Error, "");
    EXPECT_EQ(g.Out, FileOf(fixtures + "cover.png"));
}

TEST(PictureData, OggPictureNotWholeGivesItsErrorAndNoByte) {
    Bytes data = PictureBytes();
    while (data.size() < 100000) data += PictureBytes();
    const std::string text = build::Base64(build::FlacPictureBody(3, "image/png", "d", data));
    std::string damaged = text, padded = text;
    // Offset 60000 is a multiple of four, so 15,000 whole groups, or 45,000 bytes, decode well
    // before the bad character. An error with no output means the text was checked to its end
    // before anything was given.
    damaged[60000] = '!';
    padded[60000] = '=';
    Bytes liar = build::FlacPictureBody(3, "image/png", "d", data);
    // Type and MIME length take 8 bytes, the MIME type 9, the description's length 4, its text 1,
    // and four picture properties 16. The data length thus starts at 38, and its lowest byte is at
    // 41. The data has 102,544 bytes, 0x19090, so adding one there carries nothing over.
    liar[8 + 9 + 4 + 1 + 16 + 3] += 1;  // the data length one more than there is
    // The extra "A" leaves a length of 4n + 1, which no base64 text can have, and this gets a
    // different message from damage inside the text.
    const struct {
        const char* What;
        std::string Field;
        std::string Error;
    } cases[] = {
        {"a character outside base64 far into the data", "METADATA_BLOCK_PICTURE=" + damaged,
         "The picture's base64 text is damaged or cut short."},
        {"padding inside the text", "METADATA_BLOCK_PICTURE=" + padded,
         "The picture's base64 text is damaged or cut short."},
        {"a data length past the block", "METADATA_BLOCK_PICTURE=" + build::Base64(liar),
         "The picture's block is cut short, or its stated size does not hold."},
        {"no whole groups of four", "COVERART=" + build::Base64(data) + "A",
         "The picture's value is not base64."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const Given g = Read(OggWithComment(true, {c.Field}), ReaderKey::ogg, 0);
        EXPECT_EQ(g.Error, c.Error);
        EXPECT_TRUE(g.Out.empty());  // the check comes before the first byte
    }
}
