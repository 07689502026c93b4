// One load reads one open file. Every reader answers the same whether it opens the file
// itself or is handed one that is open already (alone, or shared with the other readers),
// opens a file once per load, and reads that one file even when another is renamed over its
// path between two of its reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "faults/Fixtures.h"
#include "faults/ReadGate.h"
#include "faults/Readers.h"
#include "testkit/Builders.h"
#include "testkit/rows/mp4.h"
#include "support/Reads.h"
#include "support/OwnWindir.h"
#include "support/Opens.h"
#include "support/TempFile.h"

namespace {

namespace fs = std::filesystem;
using tagscope::File;

std::string Answer(bool Loaded, ReaderUnderTest& R) {
    return std::to_string(Loaded) + " " + R.State();
}

// Tags larger than the cached windows, so that reads also fall outside and across them.
Bytes LargeTags() {
    return build::ID3v2(3, 0,
                        build::TextFrames(3) +
                            build::Frame(3, "TXXX", Bytes{0} + Str(std::string(6000, 'x')))) +
           build::Mpc7(10, 0xB0, 0) + Zeros(20000) +
           build::ApeItem("Comment", std::string(5000, 'c')) + build::SampleApeTag(2000, true) +
           build::SampleID3v1("T", 1, 1);
}

// Another tagged stream whose ID3v2 tag has the same size and another title: a load that took
// some of its reads from it and some from the first gives an answer of neither.
Bytes OtherStream() {
    Bytes frames = build::TextFrames(3);
    const Bytes hello = Str("Hello");
    std::copy_n("Other", 5, std::search(frames.begin(), frames.end(), hello.begin(), hello.end()));
    // A FLAC stream behind the tag, whose audio holds the Musepack header, for the FLAC and
    // Vorbis comment readers.
    return build::ID3v2(3, 0, frames) +
           build::Flac({}, {{4, build::VorbisComment("other", {"TITLE=Other"})}},
                       build::MpcOld(5, 2000, 160, true)) +
           Zeros(900) + build::ApeItem("Title", "Other") +
           build::ApeFooter("APETAGEX", 2000, 32 + 9 + 6 + 5, 1, 0) +
           build::Lyrics3v2(build::Lyrics3v2Field("LYR", "Other")) +
           build::SampleID3v1("Other", 2, 2);
}

class OneOpen : public WithOwnWindir {};

TEST_F(OneOpen, EveryReaderAnswersTheSameFromAnOpenFile) {
    std::vector<std::string> paths = GatherFixtures(FDir.path());
    paths.push_back(FDir.write("large-tags.mpc", LargeTags()));
    paths.push_back(FDir.write("other.mpc", OtherStream()));
    // An ID3v2 frame header and an APE key at each place across the edge of a window.
    for (int i = 0; i < 40; ++i)
        paths.push_back(FDir.write(
            "edge-" + std::to_string(i) + ".mpc",
            build::ID3v2(3, 0,
                         build::Frame(3, "TXXX", Zeros(4055 + std::size_t(i))) +
                             build::Frame(3, "TIT2", Bytes{0} + Str("Title"))) +
                build::Mpc7(10, 0xB0, 0) + Zeros(20000) + build::ApeItem("Title", "t") +
                build::ApeItem("Comment", std::string(std::size_t(3893 + i), 'c')) +
                build::ApeFooter("APETAGEX", 2000, std::int32_t(32 + 15 + 16 + 3893 + i), 2, 0) +
                build::SampleID3v1("T", 1, 1)));
    std::vector<ReaderUnderTest> readers = AllReaders();
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        std::vector<std::string> byPath;
        byPath.reserve(readers.size());
        for (ReaderUnderTest& r : readers) byPath.push_back(Answer(r.Load(path), r));
        for (const File::Reads mode : {File::Reads::Windows, File::Reads::Direct}) {
            // Each reader with a file of its own, then all of them with one file, twice over.
            for (std::size_t i = 0; i < readers.size(); ++i) {
                File file(path, mode);
                EXPECT_EQ(Answer(readers[i].LoadOpen(file), readers[i]), byPath[i])
                    << readers[i].Name;
            }
            File shared(path, mode);
            for (int round = 0; round < 2; ++round)
                for (std::size_t i = readers.size(); i-- > 0;)
                    EXPECT_EQ(Answer(readers[i].LoadOpen(shared), readers[i]), byPath[i])
                        << readers[i].Name << " (shared)";
            EXPECT_TRUE(shared.IsOpen()) << "a reader closed the caller's file";
        }
    }
}

// A file that its caller closed reads as one that cannot be read: False, nothing kept.
TEST_F(OneOpen, AClosedFileGivesFalse) {
    const std::string path = FDir.write("stream.mpc", build::TaggedStream());
    for (ReaderUnderTest& r : AllReaders()) {
        SCOPED_TRACE(r.Name);
        ASSERT_TRUE(r.Load(path));
        File file(path);
        file.Close();
        EXPECT_FALSE(r.LoadOpen(file));
        EXPECT_EQ(r.State(), r.ClearedState);
    }
}

TEST_F(OneOpen, ALoadOpensTheFileOnce) {
    const std::string stream = FDir.write("stream.mpc", build::TaggedStream(20000));
    const std::string large = FDir.write("large.mpc", LargeTags());
    const std::string track = FDir.write("track.cda", build::Track());
    for (ReaderUnderTest& r : AllReaders()) {
        for (const std::string& path : {stream, large, track}) {
            SCOPED_TRACE(r.Name + " " + path);
            EXPECT_EQ(OpensOf(path, [&] { r.Load(path); }), 1);
        }
    }
}

// A stream whose tags lie inside the first and last 4 KiB: the whole load of the stream and
// its three tags is one read at each end.
TEST_F(OneOpen, AStreamLoadReadsEachEndOnce) {
    const std::string path = FDir.write("stream.mpc", build::TaggedStream(100000));
    TMPEGplus stream;
    bool loaded = false;
    const ReadCounts reads = ReadsOf([&] { loaded = stream.LoadFromFile(path); });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(reads.Calls, 2);
    EXPECT_TRUE(stream.Valid() && stream.ID3v2().Exists() && stream.APEtag().Exists() &&
                stream.ID3v1().Exists());
}

// Taggers save by writing a new file and renaming it over the old one. Here that happens
// before each read of a load in turn (the first, the second, ...): the load still answers as
// for the file it opened.
TEST_F(OneOpen, AFileRenamedOverBetweenReadsIsReadAsOneFile) {
    for (ReaderUnderTest& r : AllReaders()) {
        const bool track = r.Name == "CDAtrack";
        for (const Bytes& first : {track ? build::Track() : build::TaggedStream(),
                                   track ? build::Track() : LargeTags()}) {
            // The MP4 readers find nothing in either Musepack file: theirs holds an MP4 file.
            const bool mp4 = r.Name == "MP4" || r.Name == "MP4tags";
            const Bytes second = track ? build::CdaHeader(9, 0x1A2B3C4D, 100, 200)
                                 : mp4 ? build::m4a::File({}, build::m4a::SampleItems())
                                       : OtherStream();
            const std::string expected = Answer(r.Load(FDir.write("still.mpc", first)), r);
            ASSERT_NE(Answer(r.Load(FDir.write("still-other.mpc", second)), r), expected);
            for (int at = 1;; ++at) {
                SCOPED_TRACE(r.Name + ", renamed over before read " + std::to_string(at));
                const std::string path = FDir.write("listed.mpc", first);
                const std::string saved = FDir.write("saved.tmp", second);
                bool renamed = false;
                ReadGate gate(path, [&](int N) {
                    if (N == at) renamed = std::rename(saved.c_str(), path.c_str()) == 0;
                });
                if (!gate.Works()) GTEST_SKIP() << "fanotify permission events cannot be had here";
                const bool loaded = r.Load(path);
                const std::string answer = Answer(loaded, r);
                const int reads = gate.Reads();
                if (at > reads) break;
                EXPECT_TRUE(renamed);
                EXPECT_EQ(answer, expected);
            }
        }
    }
}

}  // namespace
