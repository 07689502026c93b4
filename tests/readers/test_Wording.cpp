// The words around the readers' values, which the viewers and the inspector share.
#include "readers/Wording.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "readers/MPEGplus.h"
#include "support/TempFile.h"
#include "testkit/Builders.h"

namespace {

// A stream of FileSize bytes (a hole after the header) read by the stream reader.
std::string Texts(const Bytes& Header, std::int64_t FileSize) {
    TempFile file(Header);
    file.resize(FileSize);
    TMPEGplus stream;
    EXPECT_TRUE(stream.LoadFromFile(file));
    return tagscope::ValidHeaderText(stream) + " | " + tagscope::StreamTypeText(stream);
}

TEST(Wording, ValidHeaderAndStreamType) {
    const struct {
        const char* name;
        Bytes header;
        std::int64_t size;
        std::string texts;
    } cases[] = {
        // 10000 frames in 3,000,000 bytes: 92 kbit; one frame in the same size is far too much.
        {"version 7 names its profile", build::Mpc7(10000, 0xA0, 0x40), 3000000,
         "Yes | Stream version 7, profile Standard"},
        {"an unknown profile byte", build::Mpc7(10000, 0xA1, 0x40), 3000000,
         "Yes | Stream version 7, profile Unknown"},
        {"a rate beyond 480 kbit", build::Mpc7(1, 0xA0, 0x40), 3000000,
         "Yes (file corrupted) | Stream version 7, profile Standard"},
        {"versions 4 to 6 have no profile", build::MpcOld(5, 100, 128, false), 2000,
         "Yes | Stream version 5"},
        {"no header", Str("MP+\x17") + Zeros(8), 2000, "No | Stream version 0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Texts(c.header, c.size), c.texts) << c.name;
}

TEST(Wording, NumbersWithTheirUnits) {
    EXPECT_EQ(tagscope::SecondsText(180.0, '.'), "180.000 sec.");
    EXPECT_EQ(tagscope::SecondsText(0.4, ','), ",400 sec.");
    EXPECT_EQ(tagscope::BytesText(3000000), "3000000 bytes");
    EXPECT_EQ(tagscope::KbitText(92), "92 kbit");
}

TEST(Wording, TheDiscDatabaseIsInTheWindowsDirectory) {
    const char* before = std::getenv("WINDIR");
    const std::string saved = before ? before : "";
    for (const char* folder : {"/some/where", "/some/where/"}) {
        setenv("WINDIR", folder, 1);
        EXPECT_EQ(tagscope::DiscDatabasePath(), "/some/where/cdplayer.ini") << folder;
    }
    if (before)
        setenv("WINDIR", saved.c_str(), 1);
    else
        unsetenv("WINDIR");
}

}  // namespace
