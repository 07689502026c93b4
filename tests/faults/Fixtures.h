#pragma once
// Every file the project keeps for its tests and viewers (the tests' fixtures, the samples,
// the inputs of earlier fuzz findings) and a few made from bytes, gathered in one folder.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testkit/Builders.h"
#include "support/TempFile.h"

inline std::vector<std::filesystem::path> ProjectFiles() {
    namespace fs = std::filesystem;
    const fs::path root = TAGSCOPE_SOURCE_DIR;
    std::vector<fs::path> files;
    for (const fs::path& top : {root / "tests", root / "samples"}) {
        if (!fs::is_directory(top)) continue;
        for (const auto& e : fs::recursive_directory_iterator(top)) {
            const std::string p = e.path().string();
            const bool fixture = p.find("/fixtures/") != std::string::npos ||
                                 p.find("/regressions/") != std::string::npos ||
                                 p.rfind((root / "samples").string(), 0) == 0;
            if (e.is_regular_file() && fixture && e.file_size() <= (1 << 20))
                files.push_back(e.path());
        }
    }
    return files;
}

// Copies every project file into Folder, flattened, each once under its own name and once
// under the names the two viewers list (".cda", ".mpc", ".mp+"), plus byte-built files and a
// disc database; returns the paths of the copies.
inline std::vector<std::string> GatherFixtures(const std::filesystem::path& Folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    const auto put = [&](const std::string& name, const Bytes& b) {
        const fs::path p = Folder / name;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        out.push_back(p.string());
    };
    int n = 0;
    for (const fs::path& f : ProjectFiles()) {
        std::ifstream in(f, std::ios::binary);
        const Bytes b{std::istreambuf_iterator<char>(in), {}};
        const std::string base = std::to_string(n++) + "-" + f.filename().string();
        put(base, b);
        for (const char* ext : {".cda", ".mpc", ".mp+"}) put(base + ext, b);
    }
    put("built.cda", build::Track());
    put("built.mpc", build::TaggedStream());
    put("built-v4.mpc", build::MpcOld(4, 1000, 128, true) + Zeros(200));
    put("built-empty.mpc", {});
    put("cdplayer.ini", Str("[1A2B3C4D]\n3=Three\nartist=Someone\ntitle=Something\n"));
    return out;
}
