// Ten thousand loads of mixed files leave the process as they found it: the same open files,
// and (outside the sanitizer build, whose leak checker covers this) the same heap in use.
#include <gtest/gtest.h>

#include <malloc.h>

#include "faults/Fixtures.h"
#include "faults/Readers.h"

#include "support/Sanitizer.h"
#include "support/TempFile.h"


namespace {

TEST(Leaks, TenThousandLoadsOfMixedFilesKeepFilesAndMemoryFlat) {
    TempDir dir;
    std::vector<std::string> files = GatherFixtures(dir.path());
    files.push_back(dir.file("missing.mpc"));
    files.push_back(dir.path().string());
    setenv("WINDIR", dir.path().c_str(), 1);
    std::vector<ReaderUnderTest> readers = AllReaders();

    const auto loads = [&](int from, int count) {
        for (int i = from; i < from + count; ++i)
            readers[std::size_t(i) % readers.size()].Load(files[std::size_t(i / 5) % files.size()]);
    };
    loads(0, 1000);  // caches, the profile lookup and the string capacities settle here
    const int openBefore = OpenFileCount();
    const std::size_t heapBefore = mallinfo2().uordblks;
    for (int done = 1000; done < 10000; done += 1000) {
        loads(done, 1000);
        ASSERT_EQ(OpenFileCount(), openBefore) << "after " << done + 1000 << " loads";
    }
    unsetenv("WINDIR");
#if !TAGSCOPE_ASAN
    // The readers' strings may hold another file's capacity; no more than that.
    EXPECT_LT(mallinfo2().uordblks, heapBefore + std::size_t(64) * 1024);
#else
    (void)heapBefore;
#endif
}

}  // namespace
