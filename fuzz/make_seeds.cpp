// Writes the starting inputs of the fuzz targets, one folder per row of the readers' table,
// made from the same byte builders as the tests: make_seeds FOLDER. Each row brings its own
// (checks::Row<KEY>::Seeds, testkit/rows/KEY.h), each named as a file of its format: a row gets
// the inputs of the names it claims, a reader of tags those of the names no row claims.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "readers/ReaderTable.h"
#include "testkit/Targets.h"

namespace {

namespace fs = std::filesystem;

bool Claims(const tagscope::ReaderKind& Kind, std::string_view Name) {
    for (std::string_view extension : Kind.Extensions)
        if (!extension.empty() && Name.ends_with(extension)) return true;
    return false;
}

bool SeedOf(const tagscope::ReaderKind& Kind, std::string_view Name) {
    if (!Kind.Extensions[0].empty()) return Claims(Kind, Name);
    return !tagscope::ReaderForName(Name);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    const fs::path out = argv[1];
    checks::Seeds seeds;
    checks::ForEachReader([&](auto Type, const tagscope::ReaderKind&) {
        checks::Target<typename decltype(Type)::type>::Kit::Seeds(seeds);
    });
    for (const tagscope::ReaderKind& kind : tagscope::ReaderKinds) {
        const fs::path folder = out / kind.Key;
        fs::create_directories(folder);
        for (const checks::Seed& seed : seeds)
            if (SeedOf(kind, seed.Name))
                std::ofstream(folder / seed.Name, std::ios::binary)
                    .write(reinterpret_cast<const char*>(seed.Content.data()),
                           std::streamsize(seed.Content.size()));
    }
    return 0;
}
