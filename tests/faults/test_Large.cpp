// Sparse files just past 2 GiB and 4 GiB, with a stream header in front and tags at the end:
// every reader finds what is there, and sizes past 32 bits reach the results whole.
#include <gtest/gtest.h>

#include <filesystem>

#include "faults/Readers.h"
#include "testkit/Builders.h"
#include "support/TempFile.h"

namespace {

class LargeFile : public ::testing::TestWithParam<std::int64_t> {};

TEST_P(LargeFile, EveryReaderFindsTheHeadAndTheTail) {
    const std::int64_t size = GetParam();
    const Bytes head = build::ID3v2(3, 0, build::Frame(3, "TIT2", Str(std::string("\0Head", 5)))) +
                       build::Mpc7(9000000, 0xA0, 0x40);
    const Bytes tail = build::SampleApeTag(2000, true) + build::SampleID3v1("Tail", 9, 17);
    TempFile file(head);
    file.resize(size);
    file.writeAt(size - std::int64_t(tail.size()), tail);
    ASSERT_EQ(std::int64_t(std::filesystem::file_size(file.path())), size);

    TID3v2 v2;
    ASSERT_TRUE(v2.LoadFromFile(file));
    EXPECT_EQ(v2.Title(), "Head");
    const std::int32_t tagSize = v2.Size();
    EXPECT_EQ(tagSize, std::int32_t(head.size() - 12));

    TID3v1 v1;
    ASSERT_TRUE(v1.LoadFromFile(file));
    EXPECT_EQ(v1.Title(), "Tail");
    EXPECT_EQ(v1.Track(), 9);

    TAPEtag ape;
    ASSERT_TRUE(ape.LoadFromFile(file));
    EXPECT_TRUE(ape.Exists());
    EXPECT_EQ(ape.Title(), "Title");
    EXPECT_EQ(ape.Track(), 3);
    const std::int32_t apeSize = ape.Size();

    TMPEGplus mpc;
    ASSERT_TRUE(mpc.LoadFromFile(file));
    EXPECT_TRUE(mpc.Valid());
    EXPECT_EQ(mpc.FileSize(), size);
    EXPECT_EQ(mpc.FrameCount(), 9000000);
    EXPECT_TRUE(mpc.ID3v1().Exists());
    EXPECT_EQ(mpc.APEtag().Size(), apeSize);
    const std::int64_t audio = size - tagSize - apeSize - 128;
    const long double rate = (long double)(audio * 8) * 44.1L / 9000000 / 1152;
    EXPECT_EQ(mpc.BitRate(), std::uint16_t(std::llrint(rate))) << double(rate);
    EXPECT_EQ(mpc.FileSize(), size);

    // A track file is only its first 44 bytes, however large the file is.
    TempFile track(build::Track());
    track.resize(size);
    TCDAtrack cda;
    ASSERT_TRUE(cda.LoadFromFile(track));
    EXPECT_TRUE(cda.Valid());
    EXPECT_EQ(cda.Track(), 3);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeFile,
                         ::testing::Values((std::int64_t(1) << 31) + 777,
                                           (std::int64_t(1) << 32) + 777),
                         [](const auto& info) {
                             return info.param < (std::int64_t(1) << 32) ? "Over2GiB" : "Over4GiB";
                         });

}  // namespace
