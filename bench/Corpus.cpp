#include "bench/Corpus.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "bench/CorpusFiles.h"
#include "testkit/Builders.h"

namespace bench {
namespace {

using namespace build;

// A file image as written segments with holes between them.
class Image {
public:
    void Put(const Bytes& B) { Put(B.data(), B.size()); }
    void Put(std::string_view S) {
        Put(reinterpret_cast<const unsigned char*>(S.data()), S.size());
    }
    void Put(const unsigned char* P, std::size_t N) {
        if (FSegments.empty() ||
            FSegments.back().first + std::int64_t(FSegments.back().second.size()) != FPosition)
            FSegments.emplace_back(FPosition, Bytes{});
        FSegments.back().second.insert(FSegments.back().second.end(), P, P + N);
        FPosition += std::int64_t(N);
    }
    void Skip(std::int64_t N) { FPosition += N; }
    std::int64_t Position() const { return FPosition; }
    // The segments as a sparse file's pieces, which refer to them.
    std::vector<Piece> Pieces() const {
        std::vector<Piece> pieces;
        pieces.reserve(FSegments.size());
        for (const auto& [at, bytes] : FSegments) pieces.push_back(Piece{bytes, at});
        return pieces;
    }

private:
    std::int64_t FPosition = 0;
    std::vector<std::pair<std::int64_t, Bytes>> FSegments;
};

// Size must not be less than the length of Content: Build skips the difference, and a negative
// skip would move the position back over bytes already put.
struct Frame {
    std::string ID;
    Bytes Content;          // what is written
    std::int64_t Size = 0;  // the stored content size (larger than Content for a hole)
};

// Size follows the same rule as in Frame, here against the length of Value.
struct Item {
    std::string Key;
    Bytes Value;
    std::int64_t Size = 0;
    std::uint32_t Flags = 0;
};

std::vector<Frame> Frames(int Index, CorpusKind Kind) {
    auto text = [](const std::string& ID, const std::string& S) {
        Bytes c = build::Text(S);
        return Frame{ID, c, std::int64_t(c.size())};
    };
    std::vector<Frame> frames{
        text("TIT2", Numbered("Title of track %05d", Index)),
        text("TPE1", "The Benchmark Ensemble"),
        text("TALB", "Sparse Recordings, Volume 1"),
        text("TRCK", Numbered("%d/12", Index % 12 + 1)),
        text("TYER", "2004"),
        text("TCON", "(17)Rock"),
    };
    if (Kind.BigPicture) {
        // encoding, MIME type, picture type 3 (front cover), empty description, then JPEG data
        Bytes c = Bytes{0} + Str("image/jpeg") + Bytes{0, 3, 0, 0xFF, 0xD8, 0xFF, 0xE0};
        frames.push_back(Frame{"APIC", c, BigValueBytes});
    }
    Bytes comment = Bytes{0} + Str("eng") + Bytes{0} + Str("Generated for the reader benchmarks");
    frames.push_back(Frame{"COMM", comment, std::int64_t(comment.size())});
    frames.push_back(text("TCOM", "A. Composer"));
    frames.push_back(text("TENC", "tagscope bench"));
    frames.push_back(text("TCOP", "(C) 2026 Nobody"));
    frames.push_back(text("TLAN", "eng"));
    Bytes link = Bytes{0, 0} + Str(Numbered("https://example.org/track/%05d", Index));
    frames.push_back(Frame{"WXXX", link, std::int64_t(link.size())});
    return frames;
}

std::vector<Item> Items(int Index, CorpusKind Kind) {
    auto text = [](const std::string& Key, const std::string& S) {
        return Item{Key, Str(S), std::int64_t(S.size()), 0};
    };
    std::vector<Item> items{
        text("Title", Numbered("Title of track %05d", Index)),
        text("Artist", "The Benchmark Ensemble"),
        text("Album", "Sparse Recordings, Volume 1"),
        text("Track", Numbered("%d/12", Index % 12 + 1)),
        text("Year", "2004"),
        text("Genre", "Rock"),
    };
    if (Kind.BigApeValue) {
        // binary item: a file name, its end marker, then the picture
        Bytes v = Str("cover.jpg") + Bytes{0, 0xFF, 0xD8, 0xFF, 0xE0};
        items.push_back(Item{"Cover Art (Front)", v, BigValueBytes, 2});
    }
    items.push_back(text("Comment", "Generated for the reader benchmarks"));
    items.push_back(text("Copyright", "(C) 2026 Nobody"));
    items.push_back(text("Composer", "A. Composer"));
    return items;
}

constexpr std::int64_t PaddingBytes = 256;
constexpr std::int64_t StreamBlockBytes = 56;  // the SV7 header block as decoders read it

// Both carry "has a header"; the header also "is the header".
Bytes ApeHeaderOrFooter(std::int64_t TagSize, std::int64_t Count, bool IsHeader) {
    // The header gets 0xA0000000 and the footer 0x80000000.
    const std::uint32_t flags = 0x80000000u | (IsHeader ? 0x20000000u : 0u);
    return ApeFooter("APETAGEX", 2000, std::int32_t(TagSize), std::int32_t(Count), flags);
}

// ID3v1.1 leaves 28 bytes for the comment beside the track number. The 24 characters here fit; the
// 35 of the comment in the other two tags would not.
Bytes CorpusTrailer(int Index) {
    return ID3v1Trailer(Numbered("Title of track %05d", Index), "The Benchmark Ensemble",
                        "Sparse Recordings, Volume 1", "2004",
                        V11Comment("Generated for benchmarks", std::uint8_t(Index % 12 + 1)), 17);
}

// The first block of 16-bit stereo at 44.1 kHz as wavpack 5 writes it: the 32-byte header
// (its flags 0x14BC1831), the config block (high mode), the new config block, the
// decorrelation and entropy sub-blocks, then the bit stream's sub-block header; its bits and
// the blocks behind it a hole. Written here, not with the test kit's WavPack builders, which
// need the readers' headers, so that the corpus builds on its own.
void PutWavPackStream(Image& Out, CorpusLayout& Layout) {
    constexpr std::uint32_t Bits = 180000;
    const auto sub = [](std::uint8_t Function, std::size_t Length) {
        return Bytes{Function, std::uint8_t(Length / 2)} + Zeros(Length);
    };
    const Bytes subBlocks = Bytes{0x25 | 0x40, 2, 0x08, 0, 0, 0} + sub(0x2A, 0) + sub(0x02, 6) +
                            sub(0x03, 4) + sub(0x04, 12) + sub(0x05, 12) +
                            Bytes{0x8A, std::uint8_t(Bits / 2), std::uint8_t(Bits / 2 >> 8),
                                  std::uint8_t(Bits / 2 >> 16)};
    Out.Put(Str("wvpk") + LE32(std::uint32_t(24 + subBlocks.size() + Bits)) + LE16(0x410) +
            Bytes{0, 0} + LE32(WavPackSamples) + LE32(0) + LE32(WavPackBlockSamples) +
            LE32(0x14BC1831) + LE32(0) + subBlocks);
    Layout.NeededBytes += Out.Position();
    Layout.HeadBytes = Out.Position();
    Out.Skip(AudioBytes - Out.Position());
}

CorpusLayout Build(int Index, CorpusKind Kind, Image& Out) {
    CorpusLayout layout;
    const std::vector<Item> items = Items(Index, Kind);

    if (Kind.WavPack) {
        PutWavPackStream(Out, layout);
    } else {
        const std::vector<Frame> frames = Frames(Index, Kind);
        std::int64_t body = PaddingBytes;
        for (const Frame& f : frames) body += 10 + f.Size;
        layout.ID3v2Size = 10 + body;
        Out.Put(ID3v2Header(3, 0, std::uint32_t(body)));
        layout.NeededBytes += 10;
        for (const Frame& f : frames) {
            Out.Put(FrameHeader(3, f.ID, std::uint32_t(f.Size)));
            Out.Put(f.Content);
            Out.Skip(f.Size - std::int64_t(f.Content.size()));
            layout.NeededBytes += 10 + std::min<std::int64_t>(f.Size, 250);
        }
        Out.Put(Bytes(PaddingBytes, 0));
        layout.NeededBytes += 10;  // the frame header that meets the padding and ends the walk

        // Stream header: "MP+" 7, frame count, profile Standard (0xA0, sample rate index 0),
        // joint stereo (0x40); the rest of the block zero.
        Out.Put(Mpc7(std::uint32_t(10000 + Index % 100), 0xA0, 0x40) +
                Bytes(StreamBlockBytes - 12, 0));
        layout.NeededBytes += 12;
        layout.HeadBytes = Out.Position();
        Out.Skip(AudioBytes - StreamBlockBytes);
    }

    std::int64_t itemBytes = 0;
    for (const Item& i : items) itemBytes += 8 + std::int64_t(i.Key.size()) + 1 + i.Size;
    layout.APESize = itemBytes + 32;
    const std::int64_t tailStart = Out.Position();
    Out.Put(ApeHeaderOrFooter(layout.APESize, std::int64_t(items.size()), true));
    for (const Item& i : items) {
        Out.Put(ApeItem(i.Key, std::uint32_t(i.Size), i.Value, i.Flags));
        Out.Skip(i.Size - std::int64_t(i.Value.size()));
        layout.NeededBytes +=
            8 + std::int64_t(i.Key.size()) + 1 + std::min<std::int64_t>(i.Size, 250);
    }
    Out.Put(ApeHeaderOrFooter(layout.APESize, std::int64_t(items.size()), false));
    Out.Put(CorpusTrailer(Index));
    layout.NeededBytes += 3 + 32 + 128;  // the "TAG" test, the APE footer, the ID3v1 trailer
    layout.FileSize = Out.Position();
    layout.TailBytes = layout.FileSize - tailStart;
    return layout;
}

// ---- MP3 ----

constexpr std::uint32_t Mp3Delay = 576, Mp3Padding = 1104;
// MPEG-1 Layer III, 44.1 kHz, joint stereo, original: a bit rate index and its frame length.
struct Mp3Frame {
    std::uint8_t RateIndex;
    std::size_t Length;
};
constexpr Mp3Frame Mp3Start[] = {{11, 626}, {10, 522}, {12, 731}, {9, 417},
                                 {13, 835}, {11, 626}, {10, 522}, {12, 731}};
constexpr Mp3Frame Mp3EndFrame{11, 626};
constexpr int Mp3EndFrames = 12;

Bytes Mp3Frames(const Mp3Frame* Frames, std::size_t Count) {
    Bytes b;
    for (std::size_t i = 0; i < Count; ++i)
        b += MpegFrame(0xFFFB0064u | std::uint32_t(Frames[i].RateIndex) << 12, Frames[i].Length);
    return b;
}

// The ID3v2.3 tag of the MP3 corpora without its picture: six text frames and a comment.
Bytes Mp3TagFrames(int Index) {
    const Bytes comment =
        Bytes{0} + Str("eng") + Bytes{0} + Str("Generated for the reader benchmarks");
    return TextFrame(3, "TIT2", Numbered("Title of track %05d", Index)) +
           TextFrame(3, "TPE1", "The Benchmark Ensemble") +
           TextFrame(3, "TALB", "Sparse Recordings, Volume 2") +
           TextFrame(3, "TRCK", Numbered("%d/12", Index % 12 + 1)) + TextFrame(3, "TYER", "2004") +
           TextFrame(3, "TCON", "(17)Rock") + build::Frame(3, "COMM", comment);
}

Bytes Mp3Trailer(int Index) {
    return ID3v1Trailer(Numbered("Title of track %05d", Index), "The Benchmark Ensemble",
                        "Sparse Recordings, Volume 2", "2004",
                        V11Comment("Generated for benchmarks", std::uint8_t(Index % 12 + 1)), 17);
}

Mp3Layout BuildMp3(int Index, bool BigPicture, Image& Out) {
    Mp3Layout layout;
    const std::int64_t picture = BigPicture ? BigValueBytes : Mp3SmallPicture;
    const Bytes pictureHead = Bytes{0} + Str("image/jpeg") + Bytes{0, 3, 0, 0xFF, 0xD8, 0xFF, 0xE0};
    const Bytes frames = Mp3TagFrames(Index);
    const std::int64_t body = std::int64_t(frames.size()) + 10 + picture + PaddingBytes;
    Out.Put(ID3v2Header(3, 0, std::uint32_t(body)));
    Out.Put(frames);
    Out.Put(FrameHeader(3, "APIC", std::uint32_t(picture)));
    Out.Put(pictureHead);
    Out.Skip(picture - std::int64_t(pictureHead.size()));
    Out.Put(Bytes(PaddingBytes, 0));
    layout.ID3v2Size = Out.Position();

    layout.Frames = 7900 + Index % 100;
    layout.Samples = layout.Frames * 1152 - Mp3Delay - Mp3Padding;
    layout.AudioSize = Mp3AudioBytes;
    // LAME's Xing frame, its method made VBR (method 4, -V2's) and its CRC made anew.
    Bytes xing = XingFrame("Xing", std::uint32_t(layout.Frames), std::uint32_t(Mp3AudioBytes),
                           "LAME3.100", Mp3Delay, Mp3Padding, 0x2E71);
    xing[165] = 0x04;
    const std::uint16_t crc = Crc16Arc(xing, 190);
    xing[190] = std::uint8_t(crc >> 8);
    xing[191] = std::uint8_t(crc);
    const Bytes start = Mp3Frames(Mp3Start, std::size(Mp3Start));
    Bytes end;
    for (int i = 0; i < Mp3EndFrames; ++i) end += Mp3Frames(&Mp3EndFrame, 1);
    Out.Put(xing);
    Out.Put(start);
    Out.Skip(Mp3AudioBytes - std::int64_t(xing.size() + start.size() + end.size()));
    Out.Put(end);
    Out.Put(Mp3Trailer(Index));
    layout.FileSize = Out.Position();
    return layout;
}

Mp3WalkLayout BuildMp3Walk(int Index, bool Long, Image& Out) {
    Mp3WalkLayout layout;
    const Bytes frames = Mp3TagFrames(Index);
    Out.Put(ID3v2Header(3, 0, std::uint32_t(frames.size() + PaddingBytes)));
    Out.Put(frames);
    Out.Put(Bytes(PaddingBytes, 0));
    layout.ID3v2Size = Out.Position();

    const std::int64_t seconds = Long ? Mp3WalkLongSeconds : Mp3WalkShortSeconds;
    layout.Frames = (seconds * 44100 + 1151) / 1152;
    layout.Samples = layout.Frames * 1152;
    // Bit rate indexes 9 to 13 (128 to 256 kbit/s) from a sequence of the file's own.
    std::uint32_t state = 2463534242u + std::uint32_t(Index);
    for (std::int64_t i = 0; i < layout.Frames; ++i) {
        state = state * 1103515245u + 12345u;
        const std::uint32_t rate = i == 0 ? 9 : i == layout.Frames - 1 ? 13 : 9 + (state >> 16) % 5;
        const std::uint32_t header = 0xFFFB0064u | rate << 12;
        Out.Put(Bytes{std::uint8_t(header >> 24), std::uint8_t(header >> 16),
                      std::uint8_t(header >> 8), std::uint8_t(header)});
        static constexpr std::int64_t Lengths[] = {417, 522, 626, 731, 835};
        Out.Skip(Lengths[rate - 9] - 4);
    }
    layout.AudioSize = Out.Position() - layout.ID3v2Size;
    Out.Put(Mp3Trailer(Index));
    layout.FileSize = Out.Position();
    return layout;
}

// A file as Build lays it out: its layout alone, or the file written to Path as well.
template <class Kind, class Layout>
Layout LaidOut(Layout (*Build)(int, Kind, Image&), int Index, Kind K) {
    Image image;
    return Build(Index, K, image);
}
template <class Kind, class Layout>
Layout Written(const std::string& Path, Layout (*Build)(int, Kind, Image&), int Index, Kind K) {
    Image image;
    const Layout layout = Build(Index, K, image);
    WriteSparseFile(Path, layout.FileSize, image.Pieces());
    return layout;
}

}  // namespace

Mp3Layout Mp3FileLayout(int Index, bool BigPicture) { return LaidOut(BuildMp3, Index, BigPicture); }

Mp3Layout WriteMp3File(const std::string& Path, int Index, bool BigPicture) {
    return Written(Path, BuildMp3, Index, BigPicture);
}

std::string Mp3FileName(const std::string& Folder, int Index) {
    return Folder + Numbered("/track%05d.mp3", Index);
}

void WriteMp3Corpus(const std::string& Folder, int Count, bool BigPicture) {
    for (int i = 0; i < Count; ++i) WriteMp3File(Mp3FileName(Folder, i), i, BigPicture);
}

Mp3WalkLayout Mp3WalkFileLayout(int Index, bool Long) { return LaidOut(BuildMp3Walk, Index, Long); }

Mp3WalkLayout WriteMp3WalkFile(const std::string& Path, int Index, bool Long) {
    return Written(Path, BuildMp3Walk, Index, Long);
}

void WriteMp3WalkCorpus(const std::string& Folder, int Count, bool Long) {
    for (int i = 0; i < Count; ++i) WriteMp3WalkFile(Mp3FileName(Folder, i), i, Long);
}

CorpusLayout CorpusFileLayout(int Index, CorpusKind Kind) { return LaidOut(Build, Index, Kind); }

CorpusLayout WriteCorpusFile(const std::string& Path, int Index, CorpusKind Kind) {
    return Written(Path, Build, Index, Kind);
}

void WriteSparseApeFile(const std::string& Path) {
    // Version 2000, tag size and item count 0x7FFFFFFF, no flags.
    const Bytes footer = ApeFooter("APETAGEX", 2000, 0x7FFFFFFF, 0x7FFFFFFF, 0);
    WriteSparseFile(Path, SparseApeFileSize, {{footer, SparseApeFileSize - 32}});
}

std::string CorpusFileName(const std::string& Folder, int Index, CorpusKind Kind) {
    return Folder + Numbered(Kind.WavPack ? "/track%05d.wv" : "/track%05d.mpc", Index);
}

void WriteCorpus(const std::string& Folder, int Count, CorpusKind Kind) {
    for (int i = 0; i < Count; ++i) WriteCorpusFile(CorpusFileName(Folder, i, Kind), i, Kind);
}

}  // namespace bench
