// The answers the fuzz targets demand, for every input of an earlier finding
// (regressions/TARGET/NAME) and for every fixture and sample of the project, each given to
// every reader in the way its fuzz target gives it.
#include <gtest/gtest.h>

#include <fstream>

#include "faults/Fixtures.h"
#include "testkit/Targets.h"
#include "support/TempFile.h"

namespace {

namespace fs = std::filesystem;

Bytes Content(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), {}};
}

// The answer check of one fuzz target for one input, run as that target runs it.
template <class Reader>
std::string Check(const Bytes& b) {
    TempDir dir;
    const checks::Input in = checks::Input::Decode(b.data(), b.size());
    const std::string path = checks::WriteInput<Reader>(dir.path(), in);
    EXPECT_FALSE(path.empty()) << dir.path();
    Reader used;
    std::string report = checks::Target<Reader>::Run(path, in, used);
    unsetenv("WINDIR");
    return report;
}

TEST(Regressions, InputsOfEarlierFindings) {
    const fs::path root = fs::path(TAGSCOPE_SOURCE_DIR) / "tests/faults/regressions";
    std::size_t replayed = 0;
    checks::ForEachReader([&](auto type, const tagscope::ReaderKind& row) {
        using Reader = typename decltype(type)::type;
        const fs::path folder = root / row.Key;
        if (!fs::is_directory(folder)) return;
        for (const auto& e : fs::directory_iterator(folder)) {
            SCOPED_TRACE(e.path().string());
            EXPECT_EQ(Check<Reader>(Content(e.path())), "");
            ++replayed;
        }
    });
    if (replayed == 0) GTEST_SKIP() << "no inputs of earlier findings in " << root;
}

TEST(Regressions, EveryFixtureForEveryReader) {
    const std::vector<fs::path> files = ProjectFiles();
    ASSERT_GT(files.size(), 10u);
    for (const fs::path& f : files) {
        const Bytes b = Content(f);
        checks::ForEachReader([&](auto type, const tagscope::ReaderKind& row) {
            SCOPED_TRACE(f.string() + " / " + std::string(row.Key));
            EXPECT_EQ(Check<typename decltype(type)::type>(b), "");
        });
    }
}

}  // namespace
