// Nothing is ever written: every reader over every fixture leaves the folder as it was, byte
// for byte and to the nanosecond, and the kernel sees no file opened for writing, created or
// removed there; the file layer opens read-only and creates nothing for a missing name.
#include <gtest/gtest.h>

#include "faults/Fixtures.h"
#include "faults/Readers.h"
#include "faults/Watch.h"
#include "files/BinaryFile.h"
#include "platform/Profile.h"

#include "support/TempFile.h"

using tagscope::BinaryFile;
using tagscope::FileError;
using tagscope::GetProfileString;

namespace {

namespace fs = std::filesystem;

TEST(WriteNothing, EveryReaderOverEveryFixture) {
    TempDir dir;
    const std::vector<std::string> files = GatherFixtures(dir.path());
    ASSERT_GT(files.size(), 20u);
    setenv("WINDIR", dir.path().c_str(), 1);  // the folder's cdplayer.ini is read too
    const auto before = RecordFolder(dir.path());
    FolderWatch watch(dir.path());
    ASSERT_TRUE(watch.Works());

    int reads = 0;
    for (ReaderUnderTest& r : AllReaders()) {
        for (const std::string& f : files) r.Load(f);
        r.Load(dir.file("missing.mpc"));
        r.Load(dir.path().string());  // the folder itself
    }
    const std::vector<std::string> events = watch.Take(&reads);
    unsetenv("WINDIR");
    EXPECT_EQ(events, std::vector<std::string>{});
    EXPECT_GE(reads, int(files.size()));  // the watch did see the reads
    EXPECT_EQ(RecordFolder(dir.path()), before);
}

TEST(WriteNothing, TheFileLayerOpensReadOnlyAndCreatesNothing) {
    TempDir dir;
    const std::string existing = dir.write("existing.mpc", Str("abc"));
    fs::create_directory(dir.file("sub"));
    const auto before = RecordFolder(dir.path());
    FolderWatch watch(dir.path());
    ASSERT_TRUE(watch.Works());

    // A missing name fails and stays missing, in the folder and in a missing subfolder.
    for (const std::string& missing :
         {dir.file("missing.mpc"), dir.file("sub/missing.mpc"), dir.file("nofolder/missing.mpc"),
          dir.file("existing.mpc/x")})
        EXPECT_THROW(BinaryFile f(missing), FileError) << missing;
    EXPECT_EQ(GetProfileString(dir.file("missing.ini"), "s", "k", "d"), "d");
    setenv("WINDIR", dir.path().c_str(), 1);
    EXPECT_EQ(GetProfileString("cdplayer.ini", "s", "k", "d"), "d");
    unsetenv("WINDIR");

    // An existing file is opened and closed without write access: the kernel reports a close
    // of a file that was not open for writing, and nothing else.
    {
        BinaryFile f(existing);
        char b[3];
        f.ReadExact(b, 3);
    }
    int reads = 0;
    EXPECT_EQ(watch.Take(&reads), std::vector<std::string>{});
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(RecordFolder(dir.path()), before);
}

}  // namespace
