// Files that change while they are read: another process shrinks and regrows a file, or
// removes and restores it, as fast as it can while the readers load it over and over. No load
// may fail other than by its result, hang, or give an answer that no state of the file gives.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "faults/Readers.h"
#include "testkit/Builders.h"
#include "testkit/rows/mp4.h"
#include "support/OwnWindir.h"
#include "support/TempFile.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A load's answer: its result and the state it leaves.
std::string Answer(ReaderUnderTest& r, const std::string& path) {
    const bool loaded = r.Load(path);
    return std::to_string(loaded) + " " + r.State();
}

// What a reader answers for a file of these bytes that nobody touches.
std::string StillAnswer(ReaderUnderTest& r, const Bytes& content) {
    TempFile file(content, "still.mpc");
    return Answer(r, file);
}

// Loads Path with r until Time has passed while Change runs in another thread, and returns
// every distinct answer. Each answer is "result state".
template <class Change>
std::set<std::string> AnswersWhileChanging(ReaderUnderTest& r, const std::string& path,
                                           Change change,
                                           Clock::duration time = std::chrono::milliseconds(300)) {
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        while (!stop) change();
    });
    std::set<std::string> answers;
    const auto end = Clock::now() + time;
    while (Clock::now() < end) answers.insert(Answer(r, path));
    stop = true;
    changer.join();
    return answers;
}

// A tagged stream whose second half holds the APE tag and the ID3v1 trailer, and its first
// half. Every byte the shorter file has is the longer file's byte at the same place, so
// whatever a reader reads comes from one file; only how much of it is there changes.
const Bytes Whole = build::TaggedStream(20000);
const Bytes Half(Whole.begin(), Whole.begin() + std::ptrdiff_t(Whole.size() / 2));

// Readers that read the file once per load (ReaderUnderTest::ReadsOnce) answer as for one of
// its states, or fail. Readers that read it more than once may combine two states (the size is
// the one taken at opening, the bytes those of each read's moment); they must still not fault.

class Changing : public WithOwnWindir {};

TEST_F(Changing, AFileThatShrinksAndGrowsWhileItIsRead) {
    for (ReaderUnderTest& r : AllReaders()) {
        SCOPED_TRACE(r.Name);
        const std::set<std::string> allowed = {StillAnswer(r, Whole), StillAnswer(r, Half),
                                               "0 " + r.ClearedState};
        TempFile file(Whole, "changing.mpc");
        const int fd = open(file.path().c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const auto answers = AnswersWhileChanging(r, file, [&] {
            ASSERT_EQ(ftruncate(fd, off_t(Half.size())), 0);
            const std::size_t rest = Whole.size() - Half.size();
            ASSERT_EQ(pwrite(fd, Whole.data() + Half.size(), rest, off_t(Half.size())),
                      ssize_t(rest));
        });
        close(fd);
        // The changes end with the whole file; a load then answers as for a file nobody
        // touches, so no torn load leaves anything behind in the reader.
        EXPECT_EQ(Answer(r, file), StillAnswer(r, Whole));
        if (r.ReadsOnce) {
            for (const std::string& a : answers) EXPECT_TRUE(allowed.count(a)) << a;
        }
    }
}

TEST_F(Changing, AFileThatVanishesAndReturnsWhileItIsRead) {
    for (ReaderUnderTest& r : AllReaders()) {
        SCOPED_TRACE(r.Name);
        const Bytes content = r.Name == "CDAtrack" ? build::Track() : Whole;
        const std::set<std::string> allowed = {StillAnswer(r, content), "0 " + r.ClearedState};
        TempDir dir;
        const std::string path = dir.write("listed.mpc", content);
        const std::string spare = dir.write("spare.mpc", content);
        const auto answers = AnswersWhileChanging(r, path, [&] {
            // Away and back by links, so the file is always whole when it is there.
            fs::remove(path);
            fs::create_hard_link(spare, path);
        });
        // The last change puts the file back; a load then answers as for a file nobody touches.
        EXPECT_EQ(Answer(r, path), StillAnswer(r, content));
        for (const std::string& a : answers) EXPECT_TRUE(allowed.count(a)) << a;
    }
}

// Taggers save by writing a new file and renaming it over the old one: here two files of
// different tags and stream headers are renamed over the path in turn. Each load answers as
// for one of them, or fails (when the path changed between the type check and the open).
TEST_F(Changing, FilesRenamedOverThePathWhileItIsRead) {
    // A FLAC stream behind the tag, whose audio holds the Musepack header.
    const Bytes other = build::ID3v2(3, 0, build::Frame(3, "TIT2", Bytes{0} + Str("Other"))) +
                        build::Flac({}, {{4, build::VorbisComment("other", {"TITLE=Other"})}},
                                    build::MpcOld(5, 2000, 160, true)) +
                        Zeros(900) + build::SampleApeTag(1000, false) +
                        build::Lyrics3v2(build::Lyrics3v2Field("LYR", "Other")) +
                        build::SampleID3v1("Other", 2, 2);
    for (ReaderUnderTest& r : AllReaders()) {
        SCOPED_TRACE(r.Name);
        const bool track = r.Name == "CDAtrack";
        const Bytes first = track ? build::Track() : Whole;
        // The MP4 readers find nothing in either Musepack file: theirs holds an MP4 file.
        const bool mp4 = r.Name == "MP4" || r.Name == "MP4tags";
        const Bytes second = track ? build::CdaHeader(9, 0x1A2B3C4D, 100, 200)
                             : mp4 ? build::m4a::File({}, build::m4a::SampleItems())
                                   : other;
        const std::set<std::string> allowed = {StillAnswer(r, first), StillAnswer(r, second),
                                               "0 " + r.ClearedState};
        ASSERT_EQ(allowed.size(), 3u);
        TempDir dir;
        const std::string path = dir.write("listed.mpc", first);
        int turn = 0;
        const auto answers = AnswersWhileChanging(r, path, [&] {
            const std::string saved = dir.write("saved.tmp", ++turn % 2 ? second : first);
            fs::rename(saved, path);
        });
        for (const std::string& a : answers) EXPECT_TRUE(allowed.count(a)) << a;
    }
}

}  // namespace
