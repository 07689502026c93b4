/*
 * Opens a media file, reads it and folds what was found into a 64-bit checksum. Some functions do
 * this through the project's own readers. The floors instead issue plain POSIX reads, using the
 * project's helpers only to decode sizes and frame headers, so their cost is a lower bound to
 * compare with. A load normally runs in the order open, read, check validity, then sum the values.
 * The small results 1, 2 and 3 mark the step at which a load stopped, and their meaning differs
 * between functions.
 */
#include "bench/Contenders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <span>

#include "bench/CorpusFiles.h"
#include "files/File.h"
#include "readers/Bytes.h"
#include "readers/MPEGAudio.h"
#include "readers/MPEGplus.h"
#include "readers/TagTexts.h"
#include "readers/WavPack.h"
#include "readers/mpeg/Frames.h"

namespace bench {
namespace {

// Folds a list of strings into one number from each length and first byte, with 131 as multiplier
// so that order counts. For "ab" and then an empty string: 0 * 131 + 2 + 97 = 99, then 99 * 131 +
// 0 + 0 = 12969. The empty test is needed because front() on an empty string is undefined. Callers
// pass addresses, so the accessors they use must return references.
std::uint64_t Texts(std::initializer_list<const std::string*> Values) {
    std::uint64_t s = 0;
    for (const std::string* v : Values)
        s = s * 131 + v->size() + (v->empty() ? 0 : std::uint8_t(v->front()));
    return s;
}

// One open/fstat/pread/close cycle; returns the bytes read (0 on any failure) and the size.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): pread's count and offset, in its order.
std::int64_t Cycle(const std::string& Path, unsigned char* Buffer, std::int64_t Count,
                   std::int64_t Offset, bool FromEnd, std::int64_t& Size) {
    // O_NONBLOCK keeps the open from waiting when the path is a FIFO without a writer, and
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return 0;
    struct stat st;
    std::int64_t got = 0;
    if (::fstat(fd, &st) == 0) {
        // Size is set as soon as fstat succeeds, even if nothing is read afterwards; if the open
        // or fstat fails, it keeps the caller's old value.
        Size = st.st_size;
        // With FromEnd, Offset counts back from the end. In a file of 100 bytes an offset of 128
        // gives -28, which the next test turns into a result of 0 without a read.
        const std::int64_t at = FromEnd ? Size - Offset : Offset;
        if (at >= 0 && Count > 0)
            got = std::max<ssize_t>(0, ::pread(fd, Buffer, std::size_t(Count), off_t(at)));
    }
    ::close(fd);
    return got;
}

}  // namespace

std::uint64_t LoadTagscope(TMPEGplus& Reader, const std::string& Path) {
    if (!Reader.LoadFromFile(Path)) return 1;
    if (!Reader.Valid()) return 2;
    // Numbers go in as they are and texts by their length. The duration is scaled by 1000 and cut
    // to an integer, so three decimals count.
    std::uint64_t s = std::uint64_t(Reader.FileSize()) + Reader.FrameCount() + Reader.BitRate() +
                      std::uint64_t(Reader.Duration() * 1000.0) +
                      std::uint64_t(Reader.StreamVersion()) * 7 + Reader.ChannelMode().size() +
                      Reader.Profile().size() + Reader.Corrupted();
    const TID3v2& v2 = Reader.ID3v2();
    // Multiplying by 3 before each tag is added makes the same value weigh differently depending
    // on the tag that supplied it.
    s = s * 3 + v2.Size() + v2.Track() +
        Texts({&v2.Title(), &v2.Artist(), &v2.Album(), &v2.Year(), &v2.Genre(), &v2.Comment(),
               &v2.Composer(), &v2.Encoder(), &v2.Copyright(), &v2.Language(), &v2.Link()});
    const TAPEtag& ape = Reader.APEtag();
    s = s * 3 + ape.Size() + ape.Track() +
        Texts({&ape.Title(), &ape.Artist(), &ape.Album(), &ape.Year(), &ape.Genre(), &ape.Comment(),
               &ape.Copyright()});
    const TID3v1& v1 = Reader.ID3v1();
    s = s * 3 + v1.Exists() + v1.Track() + v1.GenreID() +
        Texts({&v1.Title(), &v1.Artist(), &v1.Album()});
    return s;
}

std::uint64_t LoadTagscopeWavPack(const std::string& Path) {
    try {
        tagscope::File file(Path);
        tagscope::WavPack stream;
        tagscope::TagTexts tags;
        // The tags are read only if the stream loaded, and both go through the same open file.
        if (!stream.LoadFromFile(file) || !tags.LoadFromFile(file)) return 1;
        if (!stream.Valid()) return 2;
        std::uint64_t s = std::uint64_t(stream.FileSize()) + stream.Samples().value_or(0) +
                          stream.SampleRate().value_or(0) + stream.Channels().value_or(0) +
                          stream.BitsPerSample().value_or(0) +
                          std::uint64_t(stream.BitRate().value_or(0)) +
                          stream.Mode().value_or("").size();
        const tagscope::APEText& ape = tags.APE();
        s = s * 3 + ape.Track().value_or(0) +
            Texts({&ape.Title(), &ape.Artist(), &ape.Album(), &ape.Year(), &ape.Genre(),
                   &ape.Comment(), &ape.Copyright()});
        const tagscope::ID3v1Text& v1 = tags.ID3v1();
        return s * 3 + v1.Track().value_or(0) + Texts({&v1.Title(), &v1.Artist(), &v1.Album()});
    } catch (const std::exception&) {
        // An exception has a code of its own here, while the MP3 loads return 1 for it as for a
        // failed load.
        return 3;
    }
}

std::uint64_t FloorOneOpen(const std::string& Path) {
    unsigned char head[OneOpenBlock], tail[OneOpenBlock];
    const int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return 1;
    struct stat st;
    std::uint64_t s = 2;
    if (::fstat(fd, &st) == 0) {
        // In a file shorter than a block, both reads cover the whole file: with 3000 bytes, n is
        // 3000 and the tail read also starts at 0.
        const std::int64_t n = std::min<std::int64_t>(OneOpenBlock, st.st_size);
        const ssize_t a = ::pread(fd, head, std::size_t(n), 0);
        const ssize_t b = ::pread(fd, tail, std::size_t(n), off_t(st.st_size - n));
        // A short or failed read leaves the result at 2, as a failed fstat does.
        if (a == n && b == n)
            s = Sum(head, 16) + Sum(tail + n - 128, 16) + std::uint64_t(st.st_size);
    }
    ::close(fd);
    return s;
}

// The caller owns both readers, so one pair can serve many files, unlike the WavPack load, which
// makes its own each time. The file object lives only inside the try block, so the values below
// are taken after it is gone.
std::uint64_t LoadTagscopeMp3(tagscope::MPEGAudio& Stream, tagscope::TagTexts& Tags,
                              const std::string& Path) {
    try {
        tagscope::File file(Path);
        if (!Stream.LoadFromFile(file) || !Tags.LoadFromFile(file)) return 1;
    } catch (const std::exception&) {
        return 1;
    }
    if (!Stream.Valid()) return 2;
    std::uint64_t s = std::uint64_t(Stream.Samples().value_or(0)) +
                      std::uint64_t(Stream.BitRate().value_or(0)) + Stream.SampleRate() +
                      Stream.Channels() + std::uint64_t(Stream.EncoderDelay().value_or(0)) +
                      Stream.BitRateMode().size() + Stream.Encoder().value_or("").size();
    const tagscope::ID3v2Text& v2 = Tags.ID3v2();
    s = s * 3 + v2.Frames().size() +
        Texts({&v2.Title(), &v2.Artist(), &v2.Album(), &v2.Year(), &v2.Genre(), &v2.Comment()});
    const tagscope::ID3v1Text& v1 = Tags.ID3v1();
    s = s * 3 + v1.Exists() + Texts({&v1.Title(), &v1.Artist(), &v1.Album()});
    return s + Tags.APE().Exists();
}

std::uint64_t LoadTagscopeMp3Stream(tagscope::MPEGAudio& Stream, const std::string& Path) {
    try {
        tagscope::File file(Path);
        if (!Stream.LoadFromFile(file)) return 1;
    } catch (const std::exception&) {
        return 1;
    }
    if (!Stream.Valid()) return 2;
    return std::uint64_t(Stream.Samples().value_or(0)) +
           std::uint64_t(Stream.BitRate().value_or(0)) + Stream.SampleRate() + Stream.Channels() +
           std::uint64_t(Stream.EncoderDelay().value_or(0)) + Stream.BitRateMode().size() +
           Stream.Encoder().value_or("").size();
}

std::uint64_t FloorMp3(const std::string& Path) {
    unsigned char head[OneOpenBlock], frame[OneOpenBlock], tail[OneOpenBlock];
    const int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return 1;
    struct stat st;
    std::uint64_t s = 2;
    // A file smaller than one block yields 2. The test also keeps the tail offset from going
    // negative.
    if (::fstat(fd, &st) == 0 && st.st_size >= OneOpenBlock) {
        const std::int64_t size = st.st_size;
        const ssize_t a = ::pread(fd, head, OneOpenBlock, 0);
        std::int64_t tag = 0;
        if (a == OneOpenBlock && head[0] == 'I' && head[1] == 'D' && head[2] == '3')
            tag = 10 + std::int64_t(tagscope::Syncsafe28AllBits(std::span(head, 10), 6));
        // The offset is held back so that a full block fits before the end of the file. With 5000
        // bytes and a tag of 2000, the read starts at 904, not 2000, and the block then begins
        // before the first frame.
        const ssize_t b =
            ::pread(fd, frame, OneOpenBlock, off_t(std::min(tag, size - OneOpenBlock)));
        const ssize_t c = ::pread(fd, tail, OneOpenBlock, off_t(size - OneOpenBlock));
        if (a == OneOpenBlock && b == OneOpenBlock && c == OneOpenBlock)
            s = Sum(head, 16) + Sum(frame, 192) + Sum(tail + OneOpenBlock - 128, 16) +
                std::uint64_t(size);
    }
    ::close(fd);
    return s;
}

std::uint64_t FloorMp3Walk(const std::string& Path) {
    unsigned char head[OneOpenBlock], tail[OneOpenBlock], word[4];
    const int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return 1;
    struct stat st;
    std::uint64_t s = 2;
    if (::fstat(fd, &st) == 0 && st.st_size >= OneOpenBlock) {
        const std::int64_t size = st.st_size;
        const ssize_t a = ::pread(fd, head, OneOpenBlock, 0);
        const ssize_t b = ::pread(fd, tail, OneOpenBlock, off_t(size - OneOpenBlock));
        std::int64_t at = 0;
        if (a == OneOpenBlock && head[0] == 'I' && head[1] == 'D' && head[2] == '3')
            at = 10 + std::int64_t(tagscope::Syncsafe28AllBits(std::span(head, 10), 6));
        // The last 128 bytes are left out of the walk whether or not they hold an ID3v1 tag.
        const std::int64_t start = at, end = size - 128;
        std::int64_t frames = 0;
        // Both limits are tested before a frame is read, so the last step may carry the position
        // past the byte limit.
        while (at + 4 <= end && frames < tagscope::MPEGAudio::WalkFramesLimit &&
               at - start < tagscope::MPEGAudio::WalkBytesLimit) {
            if (::pread(fd, word, 4, off_t(at)) != 4) break;
            const auto h = tagscope::DecodeHeader(tagscope::WordAt(std::span(word), 0));
            // A word that is no frame header, or one without a bit rate, ends the walk; the frames
            // counted so far still go into the sum.
            if (!h || h->BitRate == 0) break;
            // The next header is found from this one's length alone: a 128 kbit/s Layer III frame
            // at 44.1 kHz without padding moves the position by 417 bytes.
            at += tagscope::FrameLength(*h, 0);
            ++frames;
        }
        if (a == OneOpenBlock && b == OneOpenBlock)
            s = Sum(head, 16) + Sum(tail + OneOpenBlock - 128, 16) + std::uint64_t(frames) +
                std::uint64_t(size);
    }
    ::close(fd);
    return s;
}

std::uint64_t FloorSixOpens(const std::string& Path) {
    unsigned char buffer[SixOpenWalkLimit];
    std::int64_t size = 0;
    std::uint64_t s = 0;

    // 1: the ID3v2 header gives the tag's size
    if (Cycle(Path, buffer, 10, 0, false, size) != 10) return 1;
    std::int64_t id3v2 = 0;
    // The size field leaves out the 10-byte header. Size bytes 0, 0, 3, 116 give 3 * 128 + 116 =
    // 500, so id3v2 is 510: step 2 reads 500 bytes at 10 and step 3 reads at 510. Without a tag it
    // stays 0, step 2 is skipped and the stream header is read at the start.
    if (buffer[0] == 'I' && buffer[1] == 'D' && buffer[2] == '3')
        id3v2 = 10 + std::int64_t(tagscope::Syncsafe28AllBits(std::span(buffer), 6));
    // 2: the frames
    if (id3v2 > 10)
        s += Sum(buffer,
                 Cycle(Path, buffer, std::min(id3v2 - 10, SixOpenWalkLimit), 10, false, size));
    // 3: the stream header
    if (Cycle(Path, buffer, 12, id3v2, false, size) != 12) return 2;
    s += Sum(buffer, 12);
    // 4: the ID3v1 trailer
    s += Sum(buffer, Cycle(Path, buffer, 128, 128, true, size));
    // 5: the APE footer, behind the "TAG" test
    if (Cycle(Path, buffer, 160, 160, true, size) != 160) return 3;
    // The buffer starts 160 bytes before the end, so index 32 is where a 128-byte ID3v1 trailer
    // would begin. If one is there, the APE footer lies in front of it at index 0, otherwise at
    // index 128.
    const std::int64_t shift =
        (buffer[32] == 'T' && buffer[33] == 'A' && buffer[34] == 'G') ? 128 : 0;
    const unsigned char* footer = buffer + 128 - shift;
    // The size field counts the items and the 32-byte footer. With 500 and an ID3v1 trailer, step
    // 6 reads 468 bytes from 628 before the end, stopping exactly where the footer starts.
    const std::int64_t tag = tagscope::LE32(std::span(footer, 32), 12);
    // 6: the items
    if (tag > 32)
        s += Sum(buffer, Cycle(Path, buffer, std::min(tag - 32, SixOpenWalkLimit), shift + tag,
                               true, size));
    return s + std::uint64_t(size);
}

std::uint64_t FloorOneOpenTypeChecked(const std::string& Path) {
    struct stat st;
    // stat follows symbolic links, so a link to a regular file passes, while a folder or device
    // gives 1, the same result as a failed open.
    if (::stat(Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 1;
    return FloorOneOpen(Path);
}

std::uint64_t OpenFileAlone(const std::string& Path) {
    try {
        tagscope::File file(Path);
        std::int64_t n = 0;
        const unsigned char* head = file.Held(0, n);
        // The second Held call overwrites n, so the head's count has to be saved first.
        const std::int64_t headCount = n;
        const unsigned char* tail = file.Held(file.Size() - 128, n);
        if (!head || !tail) return 2;
        return Sum(head, std::min<std::int64_t>(16, headCount)) +
               Sum(tail, std::min<std::int64_t>(16, n)) + std::uint64_t(file.Size());
    } catch (const std::exception&) {
        return 1;
    }
}

}  // namespace bench
