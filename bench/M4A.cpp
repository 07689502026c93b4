/*
 * Generates M4A files whose audio, sample sizes and cover are mostly holes, and reads them back
 * through tagscope and through a bare sequence of reads. Build is the one source of a file's bytes
 * and positions: WriteFile stores its image, and Check compares what the readers find with the
 * same layout. LoadTagscope and Floor fold what they read into a number of 4 or more, leaving the
 * values below for failures, as TimeLoads expects.
 */
#include "bench/M4A.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "bench/CorpusFiles.h"
#include "files/File.h"
#include "readers/APEText.h"
#include "readers/Bytes.h"
#include "readers/ID3v1Text.h"
#include "readers/MP4.h"
#include "testkit/rows/mp4.h"

namespace bench::m4a {
namespace {

using namespace build;
using build::m4a::AudioEntry;
using build::m4a::Box;
using build::m4a::Esds;
using build::m4a::FullBox;
using build::m4a::LCConfig;
using build::m4a::PairItem;
using build::m4a::TextItem;

constexpr std::uint32_t PacketBytes = 372;  // 128 kbit/s AAC at 44.1 kHz
// Samples the decoder puts out ahead of the real audio. The edit list skips them, and Check
// expects them back as the encoder delay.
constexpr std::int64_t Priming = 1024;

// A box whose payload runs Extra bytes past those given (the cover, a hole at the file's end).
Bytes Open(std::string_view Type, const Bytes& Payload, std::int64_t Extra) {
    // The 8 bytes are the size and type fields. Payload holds only the stored bytes of an inner
    // open box, so each box around the hole has to be given the same Extra. The total must fit in
    // 32 bits.
    return BE32(std::uint32_t(8 + std::int64_t(Payload.size()) + Extra)) + Str(Type) + Payload;
}

struct Image {
    Bytes Head;  // ftyp, free, mdat's header
    Bytes Moov;  // all of moov but the cover's bytes after its first four
    Layout L;
};

// The audio is cut to whole packets: 5,000,000 bytes give 13,440 packets, or 4,999,680 bytes. All
// packets but the last hold 1,024 samples and the last 800, so stts totals 13,762,336 and Samples,
// less the priming, is 13,761,312.
Image Build(int Index, bool Big) {
    Image im;
    Layout& l = im.L;
    l.Audio = Big ? BigAudioBytes : AudioBytes;
    l.Cover = Big ? BigCoverBytes : CoverBytes;
    l.Packets = l.Audio / PacketBytes;
    const std::int64_t audio = l.Packets * PacketBytes;
    const std::int64_t stts = (l.Packets - 1) * 1024 + 800;
    l.Samples = stts - Priming;

    // The mdat header is written by hand because its payload is a hole that Head does not contain;
    // its size field still has to count it.
    im.Head = Box("ftyp", Str("M4A ") + BE32(512) + Str("M4A isomiso2")) + Box("free", {}) +
              BE32(std::uint32_t(8 + audio)) + Str("mdat");
    l.MoovAt = std::int64_t(im.Head.size()) + audio;

    // In milliseconds, matching the timescale of 1000 in mvhd: 13,761,312 samples give 312,047.
    // The track's own duration in mdhd is in samples and includes the priming.
    const std::uint32_t movie = std::uint32_t(l.Samples * 1000 / 44100);
    const Bytes mvhd = FullBox("mvhd", 0,
                               Zeros(8) + BE32(1000) + BE32(movie) + BE32(0x10000) + BE16(0x100) +
                                   Zeros(10) + Zeros(36) + Zeros(24) + BE32(2));
    const Bytes tkhd = FullBox("tkhd", 0, Zeros(8) + BE32(1) + Zeros(4) + BE32(movie) + Zeros(60));
    const Bytes edts = Box("edts", FullBox("elst", 0,
                                           BE32(1) + BE32(movie) + BE32(std::uint32_t(Priming)) +
                                               BE32(0x10000)));
    const Bytes mdhd = FullBox("mdhd", 0,
                               Zeros(8) + BE32(44100) + BE32(std::uint32_t(stts)) + BE16(0x55C4) +
                                   BE16(0));
    const Bytes hdlr = FullBox("hdlr", 0, Zeros(4) + Str("soun") + Zeros(12) + Str("SoundHandler") +
                                              Bytes{0});
    const Bytes stsd = FullBox("stsd", 0, BE32(1) + AudioEntry("mp4a", 44100, Esds(LCConfig())));
    const Bytes sttsBox = FullBox("stts", 0,
                                  BE32(2) + BE32(std::uint32_t(l.Packets - 1)) + BE32(1024) +
                                      BE32(1) + BE32(800));
    const Bytes stsc = FullBox("stsc", 0, BE32(1) + BE32(1) + BE32(1) + BE32(1));
    // One size a packet, as ffmpeg writes them; the sizes are a hole (zeros) on disk.
    const Bytes stsz = FullBox("stsz", 0, BE32(0) + BE32(std::uint32_t(l.Packets)) +
                                              Zeros(std::size_t(l.Packets) * 4));
    // The audio starts right behind mdat's header, which is where Head ends, so Head must be
    // complete by now.
    const Bytes stco = FullBox("stco", 0, BE32(1) + BE32(std::uint32_t(im.Head.size())));
    const Bytes stbl = Box("stbl", stsd + sttsBox + stsc + stsz + stco);
    const Bytes minf = Box("minf", FullBox("smhd", 0, Zeros(4)) +
                                       Box("dinf", FullBox("dref", 0, BE32(1) +
                                                                          FullBox("url ", 0, {}))) +
                                       stbl);
    const Bytes trak = Box("trak", tkhd + edts + Box("mdia", mdhd + hdlr + minf));

    // The cover is appended after these items and has to stay last, since its missing bytes must
    // be the end of the file.
    const Bytes items =
        TextItem("\u00A9nam", Numbered("Title of track %05d", Index)) +
        TextItem("\u00A9ART", "The Benchmark Ensemble") +
        TextItem("\u00A9alb", "Sparse Recordings, Volume 1") + TextItem("\u00A9day", "2004") +
        TextItem("\u00A9gen", "Rock") + PairItem("trkn", std::uint16_t(Index % 12 + 1), 12) +
        PairItem("disk", 1, 1) + TextItem("\u00A9cmt", "Generated for the reader benchmarks") +
        TextItem("\u00A9too", "Lavf59.27.100");
    const std::int64_t rest = l.Cover - 4;  // the JPEG's first bytes are written, the rest a hole
    // With a cover of 100,000 bytes, rest is 99,996: the data box states 8 + 12 + 99,996 =
    // 100,016, and covr 8 more, 100,024.
    const Bytes covr = Open("covr", Open("data", BE32(13) + BE32(0) + Bytes{0xFF, 0xD8, 0xFF, 0xE0},
                                         rest),
                            rest);
    const Bytes meta = Open("meta",
                            Bytes{0, 0, 0, 0} +
                                FullBox("hdlr", 0, Zeros(4) + Str("mdir") + Str("appl") + Zeros(9)) +
                                Open("ilst", items + covr, rest),
                            rest);
    const Bytes udta = Open("udta", meta, rest);
    const Bytes body = mvhd + trak;
    im.Moov = Open("moov", body + udta, rest);
    // The 8 skips moov's own header. The sample table in body takes 4 bytes a packet, 53,760 in a
    // small file, so udta lies well beyond the first 4 KiB of moov.
    l.UdtaAt = l.MoovAt + 8 + std::int64_t(body.size());
    l.FileSize = l.MoovAt + std::int64_t(im.Moov.size()) + rest;
    return im;
}

// Writes Bytes at Offset, leaving runs of 4 KiB of zeros on block bounds as holes.
bool WriteSparse(int Fd, const Bytes& B, std::int64_t Offset) {
    constexpr std::size_t Run = 4096;
    // Each round writes the bytes from here up to the next zero block, then steps over the zero
    // blocks that follow. Skipped blocks read as zeros because WriteSparseFile has already set the
    // size of the emptied file.
    std::size_t from = 0;
    while (from < B.size()) {
        std::size_t to = from;
        // Up to the next block of zeros that starts on a block bound of the file.
        for (; to < B.size(); ++to) {
            // Bounds are those of the file, not of B. For a moov at 4,999,724 the first candidate
            // is to = 1492, the next 5588. Zeros that do not fill a whole block are written like
            // other bytes.
            if ((Offset + std::int64_t(to)) % Run != 0 || to + Run > B.size()) continue;
            if (std::all_of(B.begin() + std::ptrdiff_t(to), B.begin() + std::ptrdiff_t(to + Run),
                            [](std::uint8_t c) { return c == 0; }))
                break;
        }
        if (to > from && ::pwrite(Fd, B.data() + from, to - from, off_t(Offset + std::int64_t(from))) !=
                             ssize_t(to - from))
            return false;
        // When the round began on a zero block nothing was written and to equals from; the loop
        // below then moves on by at least one block, so the outer loop ends.
        from = to;
        while (from + Run <= B.size() && (Offset + std::int64_t(from)) % Run == 0 &&
               std::all_of(B.begin() + std::ptrdiff_t(from), B.begin() + std::ptrdiff_t(from + Run),
                           [](std::uint8_t c) { return c == 0; }))
            from += Run;
    }
    return true;
}

// The size of the box at Offset of Buffer's Count bytes, or 0.
std::int64_t BoxSize(const unsigned char* Buffer, std::int64_t Count, std::int64_t Offset) {
    // A header that is not wholly inside the bytes read gives 0. A failed pread, with Count at -1,
    // ends here too.
    if (Offset < 0 || Offset + 8 > Count) return 0;
    return tagscope::BE32(std::span(Buffer + Offset, 4), 0);
}

}  // namespace

Layout FileLayout(int Index, bool Big) { return Build(Index, Big).L; }

// WriteSparse is passed in place of the plain write so that the zeros of the sample table inside
// Moov become holes as well.
Layout WriteFile(const std::string& Path, int Index, bool Big) {
    const Image im = Build(Index, Big);
    WriteSparseFile(Path, im.L.FileSize, {{im.Head, 0}, {im.Moov, im.L.MoovAt}}, WriteSparse);
    return im.L;
}

std::string FileName(const std::string& Folder, int Index) {
    // Folder is joined outside Numbered, whose buffer of 128 bytes would cut a long path.
    return Folder + Numbered("/track%05d.m4a", Index);
}

std::uint64_t LoadTagscope(const std::string& Path) {
    return LoadWith<tagscope::MP4>(Path, [](const tagscope::MP4& m, tagscope::File& file) {
        tagscope::ID3v1Text v1;
        tagscope::APEText ape;
        // The corpus writes neither tag, so the results are not tested: these loads are made for
        // the reads they cost, and finding no tag is no failure.
        v1.LoadFromFile(file);
        ape.LoadFromFile(file);
        const tagscope::MP4Text& t = m.Tags();
        // A missing fact counts as 0. Multiplying by 3 between values makes their order matter, so
        // two swapped texts change the result.
        std::uint64_t s = std::uint64_t(m.Samples().value_or(0)) + m.SampleRate().value_or(0) +
                          m.Channels().value_or(0) + std::uint64_t(m.BitRate().value_or(0)) +
                          std::uint64_t(m.EncoderDelay().value_or(0)) + m.Format().size();
        for (const std::string* v : {&t.Title(), &t.Artist(), &t.Album(), &t.Year(), &t.Genre(),
                                     &t.Comment(), &t.Encoder()})
            s = s * 3 + Text(*v);
        s = s * 3 + t.Track().value_or(0) + t.Disc().value_or(0) + t.Items().size();
        return s * 3 + v1.Exists() + ape.Exists() + 4;
    });
}

// Gives 1 when the file cannot be opened and 2 when fstat fails or one of the four reads brings
// nothing.
std::uint64_t Floor(const std::string& Path) {
    unsigned char head[Block], moov[Block], udta[Block], tail[Block];
    const int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return 1;
    struct stat st;
    std::uint64_t s = 2;
    if (::fstat(fd, &st) == 0) {
        const std::int64_t size = st.st_size;
        const std::int64_t a = ::pread(fd, head, std::size_t(std::min(Block, size)), 0);
        // ftyp, free, then mdat's header: moov follows mdat.
        std::int64_t at = 0;
        // Adds up three box sizes: at goes from 0 to 28, to 36, then over mdat to moov, at
        // 4,999,724 in a small file. Only mdat's header has to be in the block read.
        for (int i = 0; i < 3 && at + 8 <= a; ++i) at += BoxSize(head, a, at);
        const std::int64_t m = ::pread(fd, moov, std::size_t(Block), off_t(at));
        // moov's header, mvhd, trak: udta follows.
        const std::int64_t mvhd = BoxSize(moov, m, 8);
        const std::int64_t trak = BoxSize(moov, m, 8 + mvhd);
        const std::int64_t u = ::pread(fd, udta, std::size_t(Block), off_t(at + 8 + mvhd + trak));
        const std::int64_t t = ::pread(fd, tail, std::size_t(std::min(Block, size)),
                                       off_t(size - std::min(Block, size)));
        // The tail is folded from 128 bytes before the end, where an ID3v1 tag would start; the
        // corpus's files are far longer than that.
        if (a > 0 && m > 0 && u > 0 && t > 0)
            s = Sum(head, 16) + Sum(moov, 16) + Sum(udta, 16) + Sum(tail + t - 128, 16) +
                std::uint64_t(size) + 4;
    }
    ::close(fd);
    return s;
}

std::uint64_t FloorTypeChecked(const std::string& Path) {
    struct stat st;
    // A path that is missing or not a regular file gives 1 without being opened.
    if (::stat(Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 1;
    return Floor(Path);
}

// A mismatch does not stop the check: the remaining expectations for that file are still tried,
// and each one that differs prints its own line.
int Check(const std::string& Folder, int Count, bool Big) {
    return CheckFirstAndLast(Count, [&](int index, Expectations& expect) {
        const std::string path = FileName(Folder, index);
        const Layout l = FileLayout(index, Big);
        const std::string title = Numbered("Title of track %05d", index);
        tagscope::MP4 m;
        expect(path, "LoadFromFile", m.LoadFromFile(path));
        expect(path, "Valid", m.Valid());
        expect(path, "moov behind mdat", m.MoovAfterMdat() && m.MoovAt() == l.MoovAt);
        expect(path, "Samples", m.Samples() == l.Samples && m.SamplesExact());
        expect(path, "EncoderDelay", m.EncoderDelay() == Priming);
        expect(path, "SampleRate", m.SampleRate() == 44100u && m.Channels() == 2u);
        expect(path, "Title", m.Tags().Title() == title);
        expect(path, "Track", m.Tags().Track() == std::uint32_t(index % 12 + 1));
        expect(path, "Encoder", m.Tags().Encoder() == "Lavf59.27.100");
        // Points into m's items, so it is good only while m lives and is not loaded again. Were
        // there several pictures, the last would be taken.
        const tagscope::MP4Item* cover = nullptr;
        for (const tagscope::MP4Item& i : m.Tags().Items())
            if (i.Picture) cover = &i;
        // Compares the stated size alone; the cover's bytes past the first four are a hole and are
        // not looked at.
        expect(path, "cover", cover && cover->Picture->Size == std::uint64_t(l.Cover));
        expect(path, "tagscope", LoadTagscope(path) >= 4);
        expect(path, "floor", Floor(path) >= 4);
#ifdef TAGSCOPE_HAVE_TAGLIB
        expect(path, "TagLib", CheckTagLib(path, title, index % 12 + 1));
#endif
    });
}

}  // namespace bench::m4a
