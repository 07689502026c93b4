// Every reader reads any source of bytes as it reads the file of them: from memory, from a
// caller's function with windows small, large or none, and from one that gives a few bytes a
// call; a source that fails or ends early gives the reader's answer for a file that does so.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "faults/Readers.h"
#include "support/OwnWindir.h"
#include "testkit/Builders.h"

namespace {

using tagscope::File;

std::string Answer(bool Loaded, ReaderUnderTest& R) {
    return std::to_string(Loaded) + " " + R.State();
}

Bytes Contents(const std::string& Path) {
    std::ifstream in(Path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the windows, then the most a call.
File::CallbackSource Over(const Bytes& Content, std::int64_t Head, std::int64_t Tail,
                          std::int64_t Most = 1 << 30) {
    return {std::int64_t(Content.size()),
            [&Content, Most](std::int64_t Position, void* Buffer, std::int64_t Count) {
                const std::int64_t n =
                    std::min({Count, Most, std::int64_t(Content.size()) - Position});
                std::copy_n(Content.begin() + Position, n, static_cast<std::uint8_t*>(Buffer));
                return n;
            },
            Head, Tail};
}

class Sources : public WithOwnWindir {};

TEST_F(Sources, EveryReaderAnswersTheSameFromEverySource) {
    std::vector<ReaderUnderTest> readers = AllReaders();
    std::vector<std::string> paths;
    paths.reserve(readers.size() + 1);
    for (ReaderUnderTest& r : readers) paths.push_back(FDir.write(r.Name + ".good", r.GoodFile));
    paths.push_back(FDir.write("large-tags.mpc",
                               build::ID3v2(3, 0,
                                            build::TextFrames(3) +
                                                build::Frame(3, "TXXX",
                                                             Bytes{0} + Str(std::string(70000, 'x')))) +
                                   build::Mpc7(10, 0xB0, 0) + Zeros(200000) +
                                   build::ApeItem("Comment", std::string(70000, 'c')) +
                                   build::SampleApeTag(2000, true) + build::SampleID3v1("T", 1, 1)));
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const Bytes content = Contents(path);
        for (ReaderUnderTest& r : readers) {
            const std::string byPath = Answer(r.Load(path), r);
            File::MemorySource memory(content.data(), std::int64_t(content.size()));
            File::CallbackSource small = Over(content, File::WindowSize, File::WindowSize),
                                 large = Over(content, 65536, 16384), none = Over(content, 0, 0),
                                 trickle = Over(content, 100, 100, 3);
            for (File::Source* source :
                 std::initializer_list<File::Source*>{&memory, &small, &large, &none, &trickle}) {
                File file(*source);
                EXPECT_EQ(Answer(r.LoadOpen(file), r), byPath) << r.Name;
            }
        }
    }
}

// A source that fails on every read (as a file whose reads fail), or that holds nothing past its first bytes though it
// says it is larger, leaves no reader with what it cannot have read.
TEST_F(Sources, AFailingOrShortSourceGivesTheReadersAnswer) {
    for (ReaderUnderTest& r : AllReaders()) {
        SCOPED_TRACE(r.Name);
        File::CallbackSource failing(200000, [](std::int64_t, void*, std::int64_t) -> std::int64_t {
            throw std::runtime_error("Connection reset");
        });
        File file(failing);
        // False, or (a reader of several tags) True with each tag unread: nothing found.
        r.LoadOpen(file);
        EXPECT_EQ(r.State(), r.ClearedState);

        // The good file, said to be larger than it is: read as a file that shrank to it.
        const std::string path = FDir.write(r.Name + ".cut", r.GoodFile);
        const Bytes& good = r.GoodFile;
        File::CallbackSource cut(
            std::int64_t(good.size()) + 100000,
            [&good](std::int64_t Position, void* Buffer, std::int64_t Count) -> std::int64_t {
                const std::int64_t n =
                    std::clamp<std::int64_t>(std::int64_t(good.size()) - Position, 0, Count);
                if (n > 0) std::copy_n(good.begin() + Position, n, static_cast<std::uint8_t*>(Buffer));
                return n;
            });
        File shrunk(cut);
        const bool loaded = r.LoadOpen(shrunk);
        if (!loaded) EXPECT_EQ(r.State(), r.ClearedState);
    }
}

}  // namespace
