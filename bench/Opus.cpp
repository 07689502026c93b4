/*
 * Generates Opus files, reads them back and checks the readings. Build makes the stored bytes of a
 * file in memory together with the layout they imply; WriteFile puts those bytes at the two ends
 * of a sparse file, while FileLayout keeps just the numbers. Check rebuilds the layout and holds
 * each reader's results against it, so generator and checks must change together. The loaders
 * return a number folded from what they read, and Check takes 4 or more as success.
 */
#include "bench/Opus.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include "bench/CorpusFiles.h"
#include "files/File.h"
#include "readers/Ogg.h"
#include "testkit/rows/ogg.h"

namespace bench::opus {
namespace {

using namespace build;
using namespace build::ogg;

constexpr std::uint32_t Serial = 0x0B5E55ED;
constexpr std::uint16_t PreSkip = 312;
// 96 kbit/s: 12,000 bytes a second of 48,000 samples, in packets of 20 ms.
constexpr std::int64_t BytesPerSecond = 12'000;
// 12,000 bytes a second over 50 packets a second gives 240, which is below 255 and so takes a
// single lacing value in an Ogg page.
constexpr std::size_t PacketBytes = 240;
constexpr std::size_t PageBody = std::size_t{255} * 255;  // opusenc's comment pages

std::string Title(int Index) { return Numbered("Title of track %05d", Index); }

struct Image {
    Bytes Head;  // OpusHead's page, the comment's pages, the first audio page
    Bytes Tail;  // the two pages that end the stream
    Layout L;
};

// A page of Count audio packets: a TOC byte (CELT, full band, 20 ms, stereo, one frame), zeros.
Bytes AudioPage(std::uint32_t Sequence, std::uint8_t Flags, std::int64_t Granule, int Count) {
    return Page(Serial, Sequence, Flags, Granule,
                std::vector<Bytes>(std::size_t(Count), Bytes{0xFC} + Zeros(PacketBytes - 1)));
}

// The length in seconds is a whole number: 1,000,000 / 12,000 gives 83, hence 3,984,000 samples; a
// big file gets 4,166 seconds. Index changes just the title and the track number.
Image Build(int Index, bool Big) {
    Image im;
    Layout& l = im.L;
    l.Audio = Big ? BigAudioBytes : AudioBytes;
    l.Picture = Big ? BigPictureBytes : PictureBytes;
    const std::int64_t seconds = l.Audio / BytesPerSecond;
    l.Samples = seconds * 48000;

    Bytes jpeg = Zeros(std::size_t(l.Picture));
    const std::uint8_t soi[] = {0xFF, 0xD8, 0xFF, 0xE0};  // a JPEG's first bytes, zeros after
    std::copy(std::begin(soi), std::end(soi), jpeg.begin());
    // The picture comes last so that the text fields stay near the start of the file, where
    // Floor's first read covers them. Tracks run from 1 to 12 and repeat: index 11 gives 12, index
    // 12 gives 1 again. Check uses the same formula.
    const Bytes comment = VorbisComment(
        "libopus 1.3.1",
        {"TITLE=" + Title(Index), "ARTIST=The Benchmark Ensemble",
         "ALBUM=Sparse Recordings, Volume 1", "DATE=2004", "GENRE=Rock",
         "TRACKNUMBER=" + std::to_string(Index % 12 + 1) + "/12",
         "COMMENT=Generated for the reader benchmarks", "ENCODER=opusenc from opus-tools 0.2",
         "R128_TRACK_GAIN=-512",
         "METADATA_BLOCK_PICTURE=" + Base64(FlacPictureBody(3, "image/jpeg", "", jpeg))});
    const Bytes tags = OpusTags(comment);
    l.CommentBytes = std::int64_t(tags.size());

    // Page 0 is OpusHead's, so the comment starts at 1. The lines below rely on SpreadPacket
    // moving sequence on to the first number it left free.
    std::uint32_t sequence = 1;
    im.Head = Page(Serial, 0, First, 0, {OpusHead(2, PreSkip, 48000)}) +
              SpreadPacket(Serial, sequence, 0, tags, PageBody);
    // If the comment took pages 1 to 3, sequence is now 4 and the count is 3.
    l.CommentPages = sequence - 1;
    // Must be taken before the first audio page is appended to Head.
    l.AudioAt = std::int64_t(im.Head.size());
    // A second of audio on each page, as opusenc flushes them.
    im.Head += AudioPage(sequence, 0, 48000 + PreSkip, 50);
    // One page a second, the first numbered sequence: with sequence 4 and 83 seconds the last is
    // 86. The numbers between the first page and the last two fall in the hole.
    const std::uint32_t last = sequence + std::uint32_t(seconds) - 1;
    // Granules count the pre-skip too. For 3,984,000 samples the two pages end at 3,936,312 and
    // 3,984,312.
    im.Tail = AudioPage(last - 1, 0, l.Samples - 48000 + PreSkip, 50) +
              AudioPage(last, Last, l.Samples + PreSkip, 50);
    // The three stored audio pages lie within Audio and add nothing to it.
    l.FileSize = l.AudioAt + l.Audio;
    return im;
}

}  // namespace

// Builds the whole image, picture included, and drops its bytes, so the result equals what
// WriteFile returns for the same arguments.
Layout FileLayout(int Index, bool Big) { return Build(Index, Big).L; }

// The tail is placed by its own size, so that the stream's last page ends on the file's last byte.
Layout WriteFile(const std::string& Path, int Index, bool Big) {
    const Image im = Build(Index, Big);
    // The audio between its first page and the last two is a hole.
    WriteSparseFile(Path, im.L.FileSize,
                    {{im.Head, 0}, {im.Tail, im.L.FileSize - std::int64_t(im.Tail.size())}});
    return im.L;
}

// Folder is given without a closing slash: index 7 gives Folder + "/track00007.opus".
std::string FileName(const std::string& Folder, int Index) {
    return Folder + Numbered("/track%05d.opus", Index);
}

std::uint64_t LoadTagscope(const std::string& Path) {
    return LoadWith<tagscope::Ogg>(Path, [](const tagscope::Ogg& o, tagscope::File&) {
        const tagscope::VorbisCommentText& t = o.Comment();
        std::uint64_t s = std::uint64_t(o.Samples().value_or(0)) + o.SampleRate().value_or(0) +
                          o.Channels().value_or(0) + std::uint64_t(o.BitRate().value_or(0)) +
                          o.PreSkip().value_or(0) + o.InputSampleRate().value_or(0) +
                          o.Format().size();
        // Pointers spare a copy of each string.
        for (const std::string* v : {&t.Title(), &t.Artist(), &t.Album(), &t.Year(), &t.Genre(),
                                     &t.Comment(), &t.Encoder(), &t.Vendor()})
            s = s * 3 + Text(*v);
        // A picture counts by its stated size, or 0 if that is unset.
        for (const tagscope::VorbisCommentField& f : t.Fields())
            if (f.Picture) s = s * 3 + f.Picture->Size.value_or(0);
        return s * 3 + t.Track().value_or(0) + t.Fields().size() + 4;
    });
}

// Returns 1 if the open fails, 2 if fstat or a read fails or the file is empty, and at least 4
// otherwise. The tail buffer is static, which keeps 65,307 bytes off the stack but means that
// calls must not run at the same time.
std::uint64_t Floor(const std::string& Path) {
    static std::array<unsigned char, std::size_t(PageLimit)> tail;
    unsigned char head[Block];
    // O_NONBLOCK keeps the open from waiting on a FIFO, O_NOCTTY keeps a terminal from becoming
    // the controlling one.
    const int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return 1;
    struct stat st;
    std::uint64_t s = 2;
    if (::fstat(fd, &st) == 0) {
        const std::int64_t size = st.st_size;
        const std::int64_t a = ::pread(fd, head, std::size_t(std::min(Block, size)), 0);
        // A file shorter than a page's limit is read whole from offset 0, overlapping the head;
        // one of 1,000,000 bytes is read from 934,693.
        const std::int64_t n = std::min(PageLimit, size);
        const std::int64_t t = ::pread(fd, tail.data(), std::size_t(n), off_t(size - n));
        if (a > 0 && t > 0) s = Sum(head, a) + Sum(tail.data(), t) + std::uint64_t(size) + 4;
    }
    ::close(fd);
    return s;
}

int Check(const std::string& Folder, int Count, bool Big) {
    return CheckFirstAndLast(Count, [&](int index, Expectations& expect) {
        const std::string path = FileName(Folder, index);
        const Layout l = FileLayout(index, Big);
        tagscope::Ogg o;
        expect(path, "LoadFromFile", o.LoadFromFile(path));
        expect(path, "Valid", o.Valid() && o.Format() == "opus");
        expect(path, "no warnings", o.Warnings().empty() && o.Comment().Warnings().empty());
        // An optional without a value equals no number, so a missing fact fails here as a wrong
        // one does.
        expect(path, "Samples", o.Samples() == l.Samples && o.PreSkip() == PreSkip);
        expect(path, "AudioStart", o.AudioStart() == l.AudioAt);
        expect(path, "HeaderPages", o.HeaderPages() == l.CommentPages);
        expect(path, "Title", o.Comment().Title() == Title(index));
        expect(path, "Track", o.Comment().Track() == std::uint32_t(index % 12 + 1));
        // Stays null when no field holds a picture, which the check below tests before it follows
        // the pointer.
        const tagscope::VorbisCommentField* picture = nullptr;
        for (const tagscope::VorbisCommentField& f : o.Comment().Fields())
            if (f.Picture) picture = &f;
        expect(path, "picture", picture && picture->Picture->Size == std::uint64_t(l.Picture));
        expect(path, "tagscope", LoadTagscope(path) >= 4);
        expect(path, "floor", Floor(path) >= 4);
#ifdef TAGSCOPE_HAVE_TAGLIB
        expect(path, "TagLib", CheckTagLib(path, Title(index), index % 12 + 1));
#endif
    });
}

}  // namespace bench::opus
