// The answers the fuzz targets demand, for every input of an earlier finding
// (regressions/TARGET/NAME) and for every fixture and sample of the project, each given to
// every reader in the way its fuzz target gives it.
#include <gtest/gtest.h>

#include <fstream>

#include "faults/Fixtures.h"
#include "fuzz/Checks.h"
#include "fuzz/ChecksMusepack.h"

namespace {

namespace fs = std::filesystem;

Bytes Content(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), {}};
}

// The answer check of one fuzz target for one input, run as that target runs it.
std::string Check(const std::string& target, const Bytes& b) {
    TempDir dir;
    const checks::Input in = checks::Input::Decode(b.data(), b.size());
    const auto write = [&](const std::string& name, std::int64_t from) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(in.WriteTo(path, from)) << path;
        return path;
    };
    if (target == "cdatrack") {
        // The track file is the whole input, the disc database what follows its 44 bytes.
        if (in.size() > 44) write("cdplayer.ini", 44);
        setenv("WINDIR", dir.path().c_str(), 1);
        TCDAtrack used;
        const std::string report = checks::CheckCDAtrack(write("track01.cda", 0), in, used);
        unsetenv("WINDIR");
        return report;
    }
    const std::string path = write("input", 0);
    if (target == "id3v1") { TID3v1 used; return checks::CheckID3v1(path, in, used); }
    if (target == "id3v2") { TID3v2 used; return checks::CheckID3v2(path, in, used); }
    if (target == "apetag") { TAPEtag used; return checks::CheckAPEtag(path, in, used); }
    if (target == "mpegplus") { TMPEGplus used; return checks::CheckMPEGplus(path, in, used); }
    if (target == "musepack") { tagscope::Musepack used; return checks::CheckMusepack(path, in, used); }
    return "no such target: " + target;
}

const char* const Targets[] = {"cdatrack", "id3v1", "id3v2", "apetag", "mpegplus", "musepack"};

TEST(Regressions, InputsOfEarlierFindings) {
    const fs::path root = fs::path(TAGSCOPE_SOURCE_DIR) / "tests/faults/regressions";
    for (const char* target : Targets) {
        if (!fs::is_directory(root / target)) continue;
        for (const auto& e : fs::directory_iterator(root / target)) {
            SCOPED_TRACE(e.path().string());
            EXPECT_EQ(Check(target, Content(e.path())), "");
        }
    }
}

TEST(Regressions, EveryFixtureForEveryReader) {
    const std::vector<fs::path> files = ProjectFiles();
    ASSERT_GT(files.size(), 10u);
    for (const fs::path& f : files) {
        const Bytes b = Content(f);
        for (const char* target : Targets) {
            SCOPED_TRACE(f.string() + " / " + target);
            EXPECT_EQ(Check(target, b), "");
        }
    }
}

} // namespace
