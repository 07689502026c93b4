// Writes a benchmark corpus for the Python tests:
//   write_corpus FOLDER COUNT [--big] [--mp3 | --opus].
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>

#include "bench/Corpus.h"
#include "bench/Opus.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: write_corpus FOLDER COUNT [--big] [--mp3 | --opus]\n", stderr);
        return 2;
    }
    bool big = false;
    bool mp3 = false;
    bool opus = false;
    for (int i = 3; i < argc; ++i) {
        big = big || std::strcmp(argv[i], "--big") == 0;
        mp3 = mp3 || std::strcmp(argv[i], "--mp3") == 0;
        opus = opus || std::strcmp(argv[i], "--opus") == 0;
    }
    try {
        if (opus) {
            std::filesystem::create_directories(argv[1]);
            for (int i = 0, n = std::atoi(argv[2]); i < n; ++i)
                bench::opus::WriteFile(bench::opus::FileName(argv[1], i), i, big);
        } else if (mp3) {
            bench::WriteMp3Corpus(argv[1], std::atoi(argv[2]), big);
        } else {
            bench::CorpusKind kind;
            kind.BigPicture = kind.BigApeValue = big;
            bench::WriteCorpus(argv[1], std::atoi(argv[2]), kind);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "write_corpus: %s\n", e.what());
        return 1;
    }
    return 0;
}
