// One contender over one corpus, in one process:
//   tagscope_compare CONTENDER FOLDER COUNT [--warmup N] [--passes N]
// CONTENDER: tagscope, taglib, floor1 (one open), floor6 (six opens), floor1stat (one open
// after a stat), file (the open file alone); over the MP3 corpus mp3-tagscope, mp3-stream (the
// stream reader alone), mp3-taglib, mp3-floor (one open, a read at the head, the first frame and the tail), mp3-floor1 (the
// one-open floor) and mp3-walkfloor (one open and a 4-byte read a frame); over the WavPack
// corpus (--wavpack, after COUNT) tagscope-wavpack and taglib-wavpack, and the floors. Prints one line of
// key=value pairs: wall and CPU time, bytes and read calls per file from /proc/self/io, peak
// resident memory (VmHWM). Under callgrind only the timed loop is collected (run valgrind with
// --collect-atstart=no). Also writes, checks and describes the corpus (see Usage).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench/Contenders.h"
#include "bench/Corpus.h"
#include "bench/CorpusFiles.h"
#include "bench/CorpusMain.h"
#include "readers/MPEGAudio.h"
#include "readers/MPEGplus.h"
#include "readers/TagTexts.h"
#include "readers/WavPack.h"

namespace {

int Mismatches = 0;

template <class A, class B>
void Expect(const std::string& Path, const char* What, const A& Got, const B& Want) {
    if (Got == Want) return;
    ++Mismatches;
    std::fprintf(stderr, "%s: %s differs from what was written\n", Path.c_str(), What);
}

// That every contender reads the generated files as they were meant: the readers' values
// against what the generator wrote, TagLib's against the same, the floors' success.
int CheckCorpus(const std::string& Folder, int Count, bool Big) {
    for (const int index : {0, Count - 1}) {
        const std::string path = bench::CorpusFileName(Folder, index);
        const bench::CorpusLayout layout = bench::CorpusFileLayout(index, {Big, Big});
        const std::string title = bench::Numbered("Title of track %05d", index);
        TMPEGplus m;
        Expect(path, "LoadFromFile", m.LoadFromFile(path), true);
        Expect(path, "Valid", m.Valid(), true);
        Expect(path, "StreamVersion", int(m.StreamVersion()), 7);
        Expect(path, "Profile", m.Profile(), std::string_view("Standard"));
        Expect(path, "ChannelMode", m.ChannelMode(), std::string_view("Joint Stereo"));
        Expect(path, "FileSize", m.FileSize(), layout.FileSize);
        Expect(path, "FrameCount", m.FrameCount(), 10000 + index % 100);
        Expect(path, "Corrupted", m.Corrupted(), false);
        Expect(path, "ID3v2 Size", std::int64_t(m.ID3v2().Size()), layout.ID3v2Size);
        Expect(path, "ID3v2 Title", m.ID3v2().Title(), title);
        Expect(path, "ID3v2 Track", int(m.ID3v2().Track()), index % 12 + 1);
        Expect(path, "ID3v2 Genre", m.ID3v2().Genre(), std::string("Rock"));
        Expect(path, "ID3v2 Comment", m.ID3v2().Comment(),
               std::string("Generated for the reader benchmarks"));
        Expect(path, "ID3v2 Link", m.ID3v2().Link().substr(0, 26),
               std::string("https://example.org/track/"));
        Expect(path, "ID3v2 Language", m.ID3v2().Language(), std::string("eng"));
        Expect(path, "APE Size", std::int64_t(m.APEtag().Size()), layout.APESize);
        Expect(path, "APE Title", m.APEtag().Title(), title);
        Expect(path, "APE Copyright", m.APEtag().Copyright(), std::string("(C) 2026 Nobody"));
        Expect(path, "APE Track", int(m.APEtag().Track()), index % 12 + 1);
        Expect(path, "ID3v1 Exists", m.ID3v1().Exists(), true);
        Expect(path, "ID3v1 Track", int(m.ID3v1().Track()), index % 12 + 1);
        Expect(path, "ID3v1 Genre", m.ID3v1().Genre(), std::string_view("Rock"));
        Expect(path, "one-open floor", bench::FloorOneOpen(path) >= 4, true);
        Expect(path, "six-open floor", bench::FloorSixOpens(path) >= 4, true);
#ifdef TAGSCOPE_HAVE_TAGLIB
        Expect(path, "TagLib", bench::CheckTagLib(path, title, index % 12 + 1), true);
#endif
    }
    std::printf("checked=%d mismatches=%d\n", Count < 2 ? 1 : 2, Mismatches);
    return Mismatches ? 1 : 0;
}

// What the checks of both MP3 corpora begin with: the stream found behind the ID3v2 tag, all of
// the audio; and end with: the tags' titles, the floor's success.
template <class Layout>
void ExpectMp3Stream(const std::string& Path, const Layout& L, tagscope::MPEGAudio& M) {
    Expect(Path, "MPEGAudio LoadFromFile", M.LoadFromFile(Path), true);
    Expect(Path, "MPEGAudio Valid", M.Valid(), true);
    Expect(Path, "FirstFrame", M.FirstFrame(), L.ID3v2Size);
    Expect(Path, "AudioSize", M.AudioSize(), L.AudioSize);
}
void ExpectMp3Tags(const std::string& Path, const std::string& Title) {
    tagscope::TagTexts t;
    Expect(Path, "TagTexts LoadFromFile", t.LoadFromFile(Path), true);
    Expect(Path, "ID3v2 Title", t.ID3v2().Title(), Title);
    Expect(Path, "ID3v1 Title", t.ID3v1().Title(), Title);
    Expect(Path, "floor", bench::FloorMp3(Path) >= 4, true);
}

// The same for the MP3 corpus: the stream facts, the ID3v2 and ID3v1 titles, TagLib's length.
int CheckMp3Corpus(const std::string& Folder, int Count, bool Big) {
    for (const int index : {0, Count - 1}) {
        const std::string path = bench::Mp3FileName(Folder, index);
        const bench::Mp3Layout layout = bench::Mp3FileLayout(index, Big);
        const std::string title = bench::Numbered("Title of track %05d", index);
        tagscope::MPEGAudio m;
        ExpectMp3Stream(path, layout, m);
        Expect(path, "Frames", m.Frames().value_or(-1), layout.Frames);
        Expect(path, "Samples", m.Samples().value_or(-1), layout.Samples);
        Expect(path, "Encoder", m.Encoder().value_or(""), std::string("LAME3.100"));
        Expect(path, "BitRateMode", m.BitRateMode(), std::string("vbr"));
        Expect(path, "Warnings", m.Warnings().size(), std::size_t(0));
        ExpectMp3Tags(path, title);
#ifdef TAGSCOPE_HAVE_TAGLIB
        Expect(path, "TagLib",
               bench::CheckTagLibMp3(path, title, int(layout.Frames * 1152 * 1000 / 44100)), true);
#endif
    }
    std::printf("checked=%d mismatches=%d\n", Count < 2 ? 1 : 2, Mismatches);
    return Mismatches ? 1 : 0;
}

// The MP3 files without a VBR header: a short stream's walk counts every frame as written, a
// long one's stops at the walk's bound and estimates the count, with a warning. Prints what
// tagscope and TagLib make of the first file's length, beside what was written.
int CheckMp3WalkCorpus(const std::string& Folder, int Count, bool Long) {
    for (const int index : {0, Count - 1}) {
        const std::string path = bench::Mp3FileName(Folder, index);
        const bench::Mp3WalkLayout layout = bench::Mp3WalkFileLayout(index, Long);
        const std::string title = bench::Numbered("Title of track %05d", index);
        tagscope::MPEGAudio m;
        ExpectMp3Stream(path, layout, m);
        Expect(path, "VBRHeader", m.VBRHeader().has_value(), false);
        Expect(path, "BitRateMode", m.BitRateMode(), std::string("vbr"));
        Expect(path, "EncoderDelay", m.EncoderDelay().has_value(), false);
        const bool bound = layout.AudioSize > tagscope::MPEGAudio::WalkBytesLimit ||
                           layout.Frames > tagscope::MPEGAudio::WalkFramesLimit;
        Expect(path, "the walk's bound", bound, Long);
        if (Long) {
            Expect(path, "FramesFrom", m.FramesFrom(), tagscope::MPEGFrameCount::Estimated);
            Expect(path, "SamplesExact", m.SamplesExact(), false);
            Expect(path, "Warnings", m.Warnings().size(), std::size_t(1));
            Expect(path, "Warning",
                   !m.Warnings().empty() &&
                       m.Warnings()[0].find("too long to walk") != std::string::npos,
                   true);
            // An estimate from the mean of 100,000 frames: well within a thousandth.
            Expect(path, "estimated Frames",
                   std::abs(m.Frames().value_or(0) - layout.Frames) * 1000 <= layout.Frames, true);
        } else {
            Expect(path, "FramesFrom", m.FramesFrom(), tagscope::MPEGFrameCount::Counted);
            Expect(path, "Frames", m.Frames().value_or(-1), layout.Frames);
            Expect(path, "Samples", m.Samples().value_or(-1), layout.Samples);
            Expect(path, "SamplesExact", m.SamplesExact(), true);
            Expect(path, "Warnings", m.Warnings().size(), std::size_t(0));
        }
        ExpectMp3Tags(path, title);
        Expect(path, "walk floor", bench::FloorMp3Walk(path) >= 4, true);
        int taglib = -1;
#ifdef TAGSCOPE_HAVE_TAGLIB
        taglib = bench::TagLibMp3LengthMs(path);
        Expect(path, "TagLib", taglib >= 0, true);
#endif
        if (index == 0)
            std::printf("written_frames=%lld written_samples=%lld tagscope_frames=%lld "
                        "tagscope_samples=%lld counted=%d taglib_ms=%d\n",
                        (long long)layout.Frames, (long long)layout.Samples,
                        (long long)m.Frames().value_or(-1), (long long)m.Samples().value_or(-1),
                        m.FramesFrom() == tagscope::MPEGFrameCount::Counted ? 1 : 0, taglib);
    }
    std::printf("checked=%d mismatches=%d\n", Count < 2 ? 1 : 2, Mismatches);
    return Mismatches ? 1 : 0;
}

// The WavPack corpus as written: the stream's facts, the tags' values, TagLib's reading.
int CheckWavPackCorpus(const std::string& Folder, int Count) {
    for (const int index : {0, Count - 1}) {
        const std::string path = bench::CorpusFileName(Folder, index, {false, false, true});
        const std::string title = bench::Numbered("Title of track %05d", index);
        tagscope::WavPack w;
        tagscope::TagTexts tags;
        Expect(path, "LoadFromFile", w.LoadFromFile(path) && tags.LoadFromFile(path), true);
        Expect(path, "Valid", w.Valid(), true);
        Expect(path, "Warnings", w.Warnings().size(), std::size_t(0));
        Expect(path, "Samples", w.Samples(), std::optional<std::int64_t>(bench::WavPackSamples));
        Expect(path, "SampleRate", w.SampleRate(), std::optional<std::uint32_t>(44100));
        Expect(path, "Channels", w.Channels(), std::optional<std::uint32_t>(2));
        Expect(path, "Mode", w.Mode(), std::optional<std::string>("high"));
        Expect(path, "APE Title", tags.APE().Title(), title);
        Expect(path, "ID3v1 Track", tags.ID3v1().Track(),
               std::optional<std::uint32_t>(index % 12 + 1));
        Expect(path, "one-open floor", bench::FloorOneOpen(path) >= 4, true);
        Expect(path, "tagscope", bench::LoadTagscopeWavPack(path) >= 4, true);
#ifdef TAGSCOPE_HAVE_TAGLIB
        Expect(path, "TagLib", bench::CheckTagLibWavPack(path, title, index % 12 + 1), true);
#endif
    }
    std::printf("checked=%d mismatches=%d\n", Count < 2 ? 1 : 2, Mismatches);
    return Mismatches ? 1 : 0;
}

// The --layout-mp3 and --layout-mp3-walk line: the first file's sizes and counts.
template <class Layout>
int PrintMp3Layout(const Layout& L) {
    std::printf("file_size=%lld id3v2_size=%lld audio_size=%lld frames=%lld samples=%lld\n",
                (long long)L.FileSize, (long long)L.ID3v2Size, (long long)L.AudioSize,
                (long long)L.Frames, (long long)L.Samples);
    return 0;
}

int Usage() {
    std::fprintf(stderr, "usage: tagscope_compare tagscope|taglib|floor1|floor6|floor1stat|file "
                         "FOLDER COUNT [--warmup N] [--passes N] [--wavpack]\n"
                         "       tagscope_compare tagscope-wavpack|taglib-wavpack FOLDER COUNT "
                         "--wavpack [--warmup N] [--passes N]\n"
                         "       tagscope_compare --write FOLDER COUNT [--big|--wavpack]\n"
                         "       tagscope_compare --layout [--big]\n"
                         "       tagscope_compare --check FOLDER COUNT [--big|--wavpack]\n"
                         "       tagscope_compare mp3-tagscope|mp3-stream|mp3-taglib|mp3-floor "
                         "FOLDER COUNT ...\n"
                         "       tagscope_compare --write-mp3|--check-mp3 FOLDER COUNT [--big]\n"
                         "       tagscope_compare --layout-mp3 [--big]\n"
                         "       tagscope_compare --write-mp3-walk|--check-mp3-walk FOLDER COUNT "
                         "[--long]\n"
                         "       tagscope_compare --layout-mp3-walk [--long]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--layout") == 0) {
        const bool big = argc >= 3 && std::strcmp(argv[2], "--big") == 0;
        const bench::CorpusLayout l = bench::CorpusFileLayout(0, {big, big});
        std::printf("file_size=%lld id3v2_size=%lld ape_size=%lld needed_bytes=%lld "
                    "head_bytes=%lld tail_bytes=%lld\n",
                    (long long)l.FileSize, (long long)l.ID3v2Size, (long long)l.APESize,
                    (long long)l.NeededBytes, (long long)l.HeadBytes, (long long)l.TailBytes);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--layout-mp3") == 0)
        return PrintMp3Layout(
            bench::Mp3FileLayout(0, argc >= 3 && std::strcmp(argv[2], "--big") == 0));
    if (argc >= 2 && std::strcmp(argv[1], "--layout-mp3-walk") == 0)
        return PrintMp3Layout(
            bench::Mp3WalkFileLayout(0, argc >= 3 && std::strcmp(argv[2], "--long") == 0));
    if (argc < 4) return Usage();
    const std::string contender = argv[1], folder = argv[2];
    const int count = std::atoi(argv[3]);
    bench::Passes passes{.CollectTimedOnly = true};
    bool big = false, wavpack = false, isLong = false;
    for (int i = 4; i < argc; ++i) {
        if (bench::ReadPassesOption(argc, argv, i, passes)) continue;
        if (std::strcmp(argv[i], "--big") == 0)
            big = true;
        else if (std::strcmp(argv[i], "--wavpack") == 0)
            wavpack = true;
        else if (std::strcmp(argv[i], "--long") == 0)
            isLong = true;
        else
            return Usage();
    }
    if (count <= 0) return Usage();
    const bench::CorpusKind kind{big, big, wavpack};
    if (contender == "--check")
        return wavpack ? CheckWavPackCorpus(folder, count) : CheckCorpus(folder, count, big);
    if (contender == "--check-mp3") return CheckMp3Corpus(folder, count, big);
    if (contender == "--check-mp3-walk") return CheckMp3WalkCorpus(folder, count, isLong);
    if (contender == "--write-mp3-walk") {
        bench::WriteMp3WalkCorpus(folder, count, isLong);
        return 0;
    }
    if (contender == "--write-mp3") {
        bench::WriteMp3Corpus(folder, count, big);
        return 0;
    }
    if (contender == "--write") {
        bench::WriteCorpus(folder, count, kind);
        return 0;
    }

    std::vector<std::string> paths;
    paths.reserve(std::size_t(count));
    const bool mp3 = contender.rfind("mp3-", 0) == 0;
    for (int i = 0; i < count; ++i)
        paths.push_back(mp3 ? bench::Mp3FileName(folder, i)
                            : bench::CorpusFileName(folder, i, kind));

    TMPEGplus reader;  // one reader for all files, as the viewer holds one
    tagscope::MPEGAudio stream;
    tagscope::TagTexts tags;
    bench::Load load;
    if (contender == "tagscope")
        load = [&](const std::string& p) { return bench::LoadTagscope(reader, p); };
    else if (contender == "floor1" || contender == "mp3-floor1")
        load = bench::FloorOneOpen;
    else if (contender == "floor6")
        load = bench::FloorSixOpens;
    else if (contender == "floor1stat")
        load = bench::FloorOneOpenTypeChecked;
    else if (contender == "file")
        load = bench::OpenFileAlone;
    else if (contender == "tagscope-wavpack")
        load = bench::LoadTagscopeWavPack;
    else if (contender == "mp3-tagscope")
        load = [&](const std::string& p) { return bench::LoadTagscopeMp3(stream, tags, p); };
    else if (contender == "mp3-stream")
        load = [&](const std::string& p) { return bench::LoadTagscopeMp3Stream(stream, p); };
    else if (contender == "mp3-floor")
        load = bench::FloorMp3;
    else if (contender == "mp3-walkfloor")
        load = bench::FloorMp3Walk;
#ifdef TAGSCOPE_HAVE_TAGLIB
    else if (contender == "mp3-taglib")
        load = bench::LoadTagLibMp3;
    else if (contender == "taglib")
        load = bench::LoadTagLib;
    else if (contender == "taglib-wavpack")
        load = bench::LoadTagLibWavPack;
#endif
    else {
        std::fprintf(stderr, "unknown contender: %s\n", contender.c_str());
        return 2;
    }

    return bench::TimeLoads(contender, paths, load, passes);
}
