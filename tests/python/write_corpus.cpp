// Writes the benchmark corpus for the Python tests: write_corpus FOLDER COUNT [--big].
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "bench/Corpus.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: write_corpus FOLDER COUNT [--big]\n", stderr);
        return 2;
    }
    bench::CorpusKind kind;
    // The switch counts only as the third argument and turns on both large values together; other
    // text there is ignored.
    if (argc > 3 && std::strcmp(argv[3], "--big") == 0) kind.BigPicture = kind.BigApeValue = true;
    try {
        bench::WriteCorpus(argv[1], std::atoi(argv[2]), kind);
    } catch (const std::exception& e) {
        // Exit status 1 means that writing failed, 2 that arguments were missing.
        std::fprintf(stderr, "write_corpus: %s\n", e.what());
        return 1;
    }
    return 0;
}
