// The FLAC corpus side by side with TagLib and a floor, in one process:
//   tagscope_bench_flac FOLDER COUNT [--rounds N]
// writes COUNT sparse FLAC files twice (a 1 KiB picture and 1 MiB of audio; a 16 MiB picture, the most a block holds,
// and 500 MiB of audio, both holes), then times, alternating and per file: tagscope's FLAC
// reader with its Vorbis comment through one open file; TagLib's FLAC::File with its audio
// properties and Xiph comment; and the floor, the least I/O the format asks of any reader: one
// open, fstat, a pread of 4 KiB at the head (STREAMINFO, the comment, the picture's head), one
// of 4 bytes at the block behind the picture, one of 4 KiB at the tail (tags at the end),
// close. Prints a Markdown table: the median time of a file, bytes and read calls a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/FlacCorpus.h"
#include "files/File.h"
#include "readers/FLAC.h"

#ifdef TAGSCOPE_HAVE_TAGLIB
#include <taglib/flacfile.h>
#include <taglib/xiphcomment.h>
#endif

namespace {

struct Io {
    long long Bytes = 0, Calls = 0;
};
Io ReadIo() {
    Io c;
    std::ifstream in("/proc/self/io");
    std::string key;
    long long value;
    while (in >> key >> value) {
        if (key == "rchar:") c.Bytes = value;
        if (key == "syscr:") c.Calls = value;
    }
    return c;
}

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

double Median(std::vector<double> V) {
    std::sort(V.begin(), V.end());
    return V[V.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tagscope_bench_flac FOLDER COUNT [--rounds N]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int count = std::atoi(argv[2]);
    const int rounds = argc > 4 && std::string(argv[3]) == "--rounds" ? std::atoi(argv[4]) : 7;
    std::vector<Contender> contenders = {
        {"tagscope (FLAC with its Vorbis comment)",
         [](const std::string& P, std::int64_t) { return Tagscope(P); }},
        {"floor: one open, three reads", Floor},
    };
    // What of tagscope's time is the file layer's: the type check, open, fstat, both windows.
    contenders.push_back(
        {"tagscope::File alone (open, both windows)", [](const std::string& P, std::int64_t) {
             tagscope::File file(P);
             char b[4];
             return std::uint64_t(file.Read(0, b, 4) + file.Read(file.Size() - 4, b, 4));
         }});
#ifdef TAGSCOPE_HAVE_TAGLIB
    contenders.push_back({"TagLib FLAC::File (average properties)",
                          [](const std::string& P, std::int64_t) { return TagLibLoad(P); }});
#endif
    std::printf("| corpus | contender | time a file | × floor | × TagLib | bytes a file | reads a "
                "file |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|\n");
    struct Size {
        const char* Name;
        std::uint32_t Picture;
        std::int64_t Audio;
    };
    for (const Size& size :
         {Size{"1 KiB picture, 1 MiB audio", bench::flac::SmallPicture, bench::flac::SmallAudio},
          Size{"16 MiB picture, 500 MiB audio", bench::flac::BigPicture, bench::flac::BigAudio}}) {
        std::filesystem::create_directories(folder);
        std::vector<std::string> paths;
        std::vector<std::int64_t> behind;
        for (int i = 0; i < count; ++i) {
            paths.push_back(folder + "/f" + std::to_string(i) + ".flac");
            behind.push_back(
                bench::flac::WriteFile(paths.back(), i, size.Picture, size.Audio).BehindPicture);
        }
        std::vector<std::vector<double>> times(contenders.size());
        std::vector<Io> io(contenders.size());
        std::uint64_t sink = 0;
        for (int round = 0; round < rounds + 1; ++round) {
            for (std::size_t c = 0; c < contenders.size(); ++c) {
                // BENCH_ONLY=N times contender N alone (for a profile of it).
                if (const char* only = std::getenv("BENCH_ONLY"); only && std::atoi(only) != int(c))
                    continue;
                const Io before = ReadIo();
                const auto start = std::chrono::steady_clock::now();
                for (int i = 0; i < count; ++i)
                    sink += contenders[c].Load(paths[std::size_t(i)], behind[std::size_t(i)]);
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                const Io after = ReadIo();
                if (round == 0) continue;  // the warm-up
                times[c].push_back(seconds / count);
                io[c] = {(after.Bytes - before.Bytes) / count,
                         (after.Calls - before.Calls) / count};
            }
        }
        if (std::getenv("BENCH_ONLY")) continue;
        const double floor = Median(times[1]);
        const double taglib = times.size() > 3 ? Median(times[3]) : 0;
        for (std::size_t c = 0; c < contenders.size(); ++c) {
            const double t = Median(times[c]);
            char against[32] = "n/a";
            if (taglib > 0) std::snprintf(against, sizeof against, "%.4f", t / taglib);
            std::printf("| %s | %s | %.2f µs | %.2f | %s | %lld | %lld |\n", size.Name,
                        contenders[c].Name.c_str(), t * 1e6, t / floor, against, io[c].Bytes,
                        io[c].Calls);
        }
        for (const std::string& p : paths) std::filesystem::remove(p);
        if (sink == 42) std::printf(" ");
    }
    return 0;
}
