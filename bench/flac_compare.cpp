// The FLAC corpus side by side with TagLib and a floor:
//   tagscope_bench_flac FOLDER COUNT [--rounds N]
// writes COUNT sparse FLAC files twice (a 1 KiB picture and 1 MiB of audio; a 16 MiB picture,
// the most a block holds, and 500 MiB of audio, both holes), then times, alternating and per
// file: tagscope's FLAC reader with its Vorbis comment through one open file; TagLib's
// FLAC::File with its audio properties and Xiph comment (on the large files over the first 200
// alone, since it reads the picture); and the floor, the least I/O the format asks of any
// reader: one open, fstat, a pread of 4 KiB at the head (STREAMINFO, the comment, the picture's
// head), one of 4 bytes at the block behind the picture, one of 4 KiB at the tail (tags at the
// end), close. Prints a Markdown table, a row as soon as it is measured: the time of a file
// (median and range over the rounds), against the floor's and TagLib's of the same round,
// user-space instructions (callgrind over 200 files, 20 of TagLib's), system calls (strace -c
// over 200 and 400 files, the difference), bytes and read calls a file (/proc/self/io). The
// counts run this program again (FOLDER --measure CONTENDER CORPUS COUNT) under valgrind and
// strace; "n/a" where they are not installed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/FlacCorpus.h"
#include "bench/IoCounters.h"
#include "files/File.h"
#include "readers/FLAC.h"

#ifdef TAGSCOPE_HAVE_TAGLIB
#include <taglib/flacfile.h>
#include <taglib/xiphcomment.h>
#endif

namespace {

using bench::IoCounters;
using bench::ReadIo;

std::uint64_t Tagscope(const std::string& Path) {
    tagscope::File file(Path);
    tagscope::FLAC f;
    if (!f.LoadFromFile(file) || !f.Valid()) return 0;
    return std::uint64_t(*f.Samples()) + f.Comment().Title().size() + f.Comment().Artist().size() +
           f.Blocks().size() + *f.Comment().Track();
}

std::uint64_t Floor(const std::string& Path, std::int64_t BehindPicture) {
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    ::fstat(fd, &st);
    char buffer[4096];
    std::uint64_t sum = std::uint64_t(::pread(fd, buffer, sizeof buffer, 0));
    sum += std::uint64_t(::pread(fd, buffer, 4, BehindPicture));
    sum += std::uint64_t(::pread(fd, buffer, sizeof buffer, st.st_size - 4096));
    ::close(fd);
    return sum + std::uint8_t(buffer[0]);
}

#ifdef TAGSCOPE_HAVE_TAGLIB
std::uint64_t TagLibLoad(const std::string& Path) {
    TagLib::FLAC::File f(Path.c_str(), true, TagLib::AudioProperties::Average);
    if (!f.isValid() || !f.audioProperties()) return 0;
    std::uint64_t sum = std::uint64_t(f.audioProperties()->sampleFrames());
    if (TagLib::Ogg::XiphComment* c = f.xiphComment())
        sum += c->title().size() + c->artist().size() + c->track();
    return sum + f.pictureList().size();
}
#endif

struct Contender {
    std::string Name;
    std::function<std::uint64_t(const std::string&, std::int64_t)> Load;
};

std::vector<Contender> Contenders() {
    std::vector<Contender> c = {
        {"tagscope (FLAC with its Vorbis comment)",
         [](const std::string& P, std::int64_t) { return Tagscope(P); }},
        {"floor: one open, three reads", Floor},
        // What of tagscope's time is the file layer's: the type check, open, fstat, both windows.
        {"tagscope::File alone (open, both windows)",
         [](const std::string& P, std::int64_t) {
             tagscope::File file(P);
             char b[4];
             return std::uint64_t(file.Read(0, b, 4) + file.Read(file.Size() - 4, b, 4));
         }},
    };
#ifdef TAGSCOPE_HAVE_TAGLIB
    c.push_back({"TagLib FLAC::File (average properties)",
                 [](const std::string& P, std::int64_t) { return TagLibLoad(P); }});
#endif
    return c;
}
constexpr std::size_t FloorIndex = 1, TagLibIndex = 3;

struct Size {
    const char* Name;
    std::uint32_t Picture;
    std::int64_t Audio;
};
constexpr std::array<Size, 2> Sizes = {
    Size{"1 KiB picture, 1 MiB audio", bench::flac::SmallPicture, bench::flac::SmallAudio},
    Size{"16 MiB picture, 500 MiB audio", bench::flac::BigPicture, bench::flac::BigAudio}};

std::string FileName(const std::string& Folder, int Index) {
    return Folder + "/f" + std::to_string(Index) + ".flac";
}

double Median(std::vector<double> V) {
    std::sort(V.begin(), V.end());
    return V[V.size() / 2];
}

// TagLib reads the 16 MiB picture: this many of the large files a round keep a run short.
int FilesOf(std::size_t Contender, std::size_t SizeIndex, int Count) {
    return Contender == TagLibIndex && SizeIndex == 1 ? std::min(Count, 200) : Count;
}

// The child run: contender C over the first Count files of corpus S, which the parent wrote;
// a warm-up pass, then the pass that callgrind collects (valgrind --collect-atstart=no).
int Measure(const std::string& Folder, std::size_t C, std::size_t S, int Count) {
    const std::vector<Contender> contenders = Contenders();
    if (C >= contenders.size() || S >= Sizes.size()) return 2;
    std::vector<std::int64_t> behind;
    behind.reserve(std::size_t(std::max(Count, 0)));
    for (int i = 0; i < Count; ++i)
        behind.push_back(bench::flac::LayoutOf(i, Sizes[S].Picture, Sizes[S].Audio).BehindPicture);
    std::uint64_t sink = 0;
    for (int i = 0; i < std::min(Count, 20); ++i)
        sink += contenders[C].Load(FileName(Folder, i), behind[std::size_t(i)]);
    std::vector<std::string> paths;
    paths.reserve(behind.size());
    for (int i = 0; i < Count; ++i) paths.push_back(FileName(Folder, i));
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < Count; ++i)
        sink += contenders[C].Load(paths[std::size_t(i)], behind[std::size_t(i)]);
    CALLGRIND_TOGGLE_COLLECT;
    return sink == 42 ? 1 : 0;
}

std::string Output(const std::string& Command) {
    std::string out;
    if (FILE* p = ::popen(Command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

std::string ChildCommand(const std::string& Folder, std::size_t C, std::size_t S, int Count) {
    std::string command = "'";
    command += std::filesystem::read_symlink("/proc/self/exe").string();
    command += "' '";
    command += Folder;
    command += "' --measure " + std::to_string(C) + " " + std::to_string(S) + " " +
               std::to_string(Count);
    return command;
}

// User-space instructions a file (valgrind's callgrind); none without valgrind.
std::optional<double> Instructions(const std::string& Folder, std::size_t C, std::size_t S,
                                   int Count) {
    const std::string out =
        Output("valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file=/dev/null " +
               ChildCommand(Folder, C, S, Count) + " 2>&1");
    const std::size_t at = out.find("Collected : ");
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(out.c_str() + at + 12, nullptr) / Count;
}

// System calls a file (strace -c -f): the difference of a run over Count and one over twice as
// many files, so that start-up counts nothing; none without strace.
std::optional<double> SystemCalls(const std::string& Folder, std::size_t C, std::size_t S,
                                  int Count) {
    const auto calls = [&](int N) -> std::optional<double> {
        const std::string log = Folder + "/strace.txt";
        Output("strace -f -c -o '" + log + "' " + ChildCommand(Folder, C, S, N) +
               " >/dev/null 2>&1");
        std::ifstream in(log);
        std::string line;
        std::optional<double> total;
        while (std::getline(in, line)) {
            if (line.size() < 5 || line.compare(line.size() - 5, 5, "total") != 0) continue;
            std::istringstream words(line);
            std::string w[4];
            words >> w[0] >> w[1] >> w[2] >> w[3];
            total = std::strtod(w[3].c_str(), nullptr);
        }
        std::filesystem::remove(log);
        return total;
    };
    const auto one = calls(Count), two = calls(2 * Count);
    if (!one || !two) return std::nullopt;
    return (*two - *one) / Count;
}

std::string Figure(std::optional<double> V, const char* Format) {
    if (!V) return "n/a";
    char b[32];
    std::snprintf(b, sizeof b, Format, *V);
    return b;
}

int Run(int argc, char** argv) {
    if (argc == 6 && std::string(argv[2]) == "--measure")
        return Measure(argv[1], std::size_t(std::atoi(argv[3])), std::size_t(std::atoi(argv[4])),
                       std::atoi(argv[5]));
    if (argc < 3) {
        std::fprintf(stderr, "usage: tagscope_bench_flac FOLDER COUNT [--rounds N]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int count = std::atoi(argv[2]);
    const int rounds = argc > 4 && std::string(argv[3]) == "--rounds" ? std::atoi(argv[4]) : 7;
    const std::vector<Contender> contenders = Contenders();
    std::printf("| corpus | contender | time a file: median (range) | × floor: median (range) | "
                "× TagLib | instructions a file | system calls a file | bytes read a file | "
                "reads a file |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|\n");
    std::fflush(stdout);
    for (std::size_t s = 0; s < Sizes.size(); ++s) {
        const Size& size = Sizes[s];
        std::filesystem::create_directories(folder);
        std::vector<std::string> paths;
        std::vector<std::int64_t> behind;
        for (int i = 0; i < count; ++i) {
            const bench::flac::Layout layout = bench::flac::LayoutOf(i, size.Picture, size.Audio);
            paths.push_back(FileName(folder, i));
            behind.push_back(layout.BehindPicture);
            bench::flac::WriteFile(paths.back(), layout);
        }
        std::vector<std::vector<double>> times(contenders.size());
        std::vector<IoCounters> io(contenders.size());
        std::uint64_t sink = 0;
        for (int round = 0; round < rounds + 1; ++round) {
            for (std::size_t c = 0; c < contenders.size(); ++c) {
                // BENCH_ONLY=N times contender N alone (for a profile of it).
                if (const char* only = std::getenv("BENCH_ONLY"); only && std::atoi(only) != int(c))
                    continue;
                const int files = FilesOf(c, s, count);
                const IoCounters before = ReadIo();
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < files; ++i)
                    sink += contenders[c].Load(paths[std::size_t(i)], behind[std::size_t(i)]);
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                const IoCounters after = ReadIo();
                if (round == 0) continue;  // the warm-up
                times[c].push_back(seconds / files);
                io[c] = {(after.Bytes - before.Bytes) / files,
                         (after.Calls - before.Calls) / files};
            }
        }
        if (std::getenv("BENCH_ONLY")) continue;
        const bool taglib = contenders.size() > TagLibIndex;
        for (std::size_t c = 0; c < contenders.size(); ++c) {
            // Each round's time against the floor's and TagLib's of the same round.
            std::vector<double> floors, taglibs;
            for (std::size_t r = 0; r < times[c].size(); ++r) {
                floors.push_back(times[c][r] / times[FloorIndex][r]);
                if (taglib) taglibs.push_back(times[c][r] / times[TagLibIndex][r]);
            }
            const auto [tmin, tmax] = std::minmax_element(times[c].begin(), times[c].end());
            const auto [fmin, fmax] = std::minmax_element(floors.begin(), floors.end());
            const int counted = std::min(FilesOf(c, s, count), c == TagLibIndex ? 20 : 200);
            const int traced = std::max(1, std::min(FilesOf(c, s, count) / 2, 200));
            std::printf(
                "| %s | %s | %.2f µs (%.2f–%.2f) | %.2f (%.2f–%.2f) | %s | %s | %s | %lld | "
                "%lld |\n",
                size.Name, contenders[c].Name.c_str(), Median(times[c]) * 1e6, *tmin * 1e6,
                *tmax * 1e6, Median(floors), *fmin, *fmax,
                Figure(taglib ? std::optional(Median(taglibs)) : std::nullopt, "%.4f").c_str(),
                Figure(Instructions(folder, c, s, counted), "%.0f").c_str(),
                Figure(SystemCalls(folder, c, s, traced), "%.1f").c_str(), io[c].Bytes,
                io[c].Calls);
            std::fflush(stdout);
        }
        for (const std::string& p : paths) std::filesystem::remove(p);
        if (sink == 42) std::printf(" ");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tagscope_bench_flac: %s\n", e.what());
        return 1;
    }
}
