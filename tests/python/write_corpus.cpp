// Writes a benchmark corpus for the Python tests, by the benchmarks' own writers:
//   python_write_corpus FOLDER COUNT [--big] [--mp3 | --flac | --m4a | --wavpack | --opus]
// Without a form, the Musepack corpus. --big: each form's large files (bench/Corpus.h,
// bench/FlacCorpus.h, bench/M4A.h, bench/Opus.h say what they hold).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "bench/Corpus.h"
#include "bench/FlacCorpus.h"
#include "bench/M4A.h"
#include "bench/Opus.h"

namespace {

void Musepack(const std::string& Folder, int Count, bool Big) {
    bench::CorpusKind kind;
    kind.BigPicture = kind.BigApeValue = Big;
    bench::WriteCorpus(Folder, Count, kind);
}

void Mp3(const std::string& Folder, int Count, bool Big) {
    bench::WriteMp3Corpus(Folder, Count, Big);
}

void Flac(const std::string& Folder, int Count, bool Big) {
    char name[32];
    for (int i = 0; i < Count; ++i) {
        std::snprintf(name, sizeof name, "/track%05d.flac", i);
        bench::flac::WriteFile(
            Folder + name,
            bench::flac::LayoutOf(i, Big ? bench::flac::BigPicture : bench::flac::SmallPicture,
                                  Big ? bench::flac::BigAudio : bench::flac::SmallAudio));
    }
}

void M4a(const std::string& Folder, int Count, bool Big) {
    for (int i = 0; i < Count; ++i) bench::m4a::WriteFile(bench::m4a::FileName(Folder, i), i, Big);
}

// No ID3v2 tag to hold a big picture: --big is the 50 MiB cover item among the APE items.
void WavPack(const std::string& Folder, int Count, bool Big) {
    bench::CorpusKind kind;
    kind.WavPack = true;
    kind.BigApeValue = Big;
    bench::WriteCorpus(Folder, Count, kind);
}

void Opus(const std::string& Folder, int Count, bool Big) {
    std::filesystem::create_directories(Folder);
    for (int i = 0; i < Count; ++i) bench::opus::WriteFile(bench::opus::FileName(Folder, i), i, Big);
}

struct Form {
    const char* Option;
    void (*Write)(const std::string& Folder, int Count, bool Big);
};
constexpr Form Forms[] = {
    {"--mp3", Mp3},
    {"--flac", Flac},
    {"--m4a", M4a},
    {"--wavpack", WavPack},
    {"--opus", Opus},
};

int Usage() {
    std::fputs("usage: python_write_corpus FOLDER COUNT [--big]", stderr);
    for (const Form& f : Forms) std::fprintf(stderr, " [%s]", f.Option);
    std::fputs("\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    bool big = false;
    void (*write)(const std::string&, int, bool) = Musepack;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--big") == 0) {
            big = true;
            continue;
        }
        const Form* form = nullptr;
        for (const Form& f : Forms) {
            if (std::strcmp(argv[i], f.Option) == 0) form = &f;
        }
        if (form == nullptr || write != Musepack) return Usage();
        write = form->Write;
    }
    try {
        write(argv[1], std::atoi(argv[2]), big);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "python_write_corpus: %s\n", e.what());
        return 1;
    }
    return 0;
}
