// One contender over the Opus corpus (bench/Opus.h), in one process:
//   tagscope_compare_opus tagscope|taglib|floor FOLDER COUNT [--big] [--warmup N] [--passes N]
//   tagscope_compare_opus --write FOLDER COUNT [--big]
//   tagscope_compare_opus --check FOLDER COUNT [--big]
//   tagscope_compare_opus --layout [--big]
// Prints one line of key=value pairs as tagscope_compare does: wall and CPU time, bytes and
// read calls per file from /proc/self/io, peak resident memory (VmHWM). Under callgrind only
// the timed loop is collected (run valgrind with --collect-atstart=no).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include "bench/Opus.h"

namespace {

struct IoCounters {
    long long rchar = 0, syscr = 0;
};

IoCounters ReadIo() {
    IoCounters c;
    std::ifstream in("/proc/self/io");
    std::string key;
    long long value;
    while (in >> key >> value) {
        if (key == "rchar:") c.rchar = value;
        if (key == "syscr:") c.syscr = value;
    }
    return c;
}

long PeakRssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

int Usage() {
    std::fprintf(stderr, "usage: tagscope_compare_opus tagscope|taglib|floor FOLDER COUNT [--big] "
                         "[--warmup N] [--passes N]\n"
                         "       tagscope_compare_opus --write|--check FOLDER COUNT [--big]\n"
                         "       tagscope_compare_opus --layout [--big]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    namespace opus = bench::opus;
    if (argc >= 2 && std::strcmp(argv[1], "--layout") == 0) {
        const bool big = argc >= 3 && std::strcmp(argv[2], "--big") == 0;
        const opus::Layout l = opus::FileLayout(0, big);
        std::printf("file_size=%lld audio_at=%lld comment_pages=%lld comment_bytes=%lld "
                    "samples=%lld audio=%lld picture=%lld\n",
                    (long long)l.FileSize, (long long)l.AudioAt, (long long)l.CommentPages,
                    (long long)l.CommentBytes, (long long)l.Samples, (long long)l.Audio,
                    (long long)l.Picture);
        return 0;
    }
    if (argc < 4) return Usage();
    const std::string contender = argv[1], folder = argv[2];
    const int count = std::atoi(argv[3]);
    int warmup = 0, passes = 1;
    bool big = false;
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--warmup") == 0 && i + 1 < argc)
            warmup = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--passes") == 0 && i + 1 < argc)
            passes = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--big") == 0)
            big = true;
        else
            return Usage();
    }
    if (count <= 0) return Usage();
    if (contender == "--check") return opus::Check(folder, count, big);
    if (contender == "--write") {
        for (int i = 0; i < count; ++i) opus::WriteFile(opus::FileName(folder, i), i, big);
        return 0;
    }

    std::vector<std::string> paths;
    paths.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) paths.push_back(opus::FileName(folder, i));
    std::function<std::uint64_t(const std::string&)> load;
    if (contender == "tagscope")
        load = opus::LoadTagscope;
    else if (contender == "floor")
        load = opus::Floor;
#ifdef TAGSCOPE_HAVE_TAGLIB
    else if (contender == "taglib")
        load = opus::LoadTagLib;
#endif
    else {
        std::fprintf(stderr, "unknown contender: %s\n", contender.c_str());
        return 2;
    }

    std::uint64_t check = 0;
    for (int i = 0; i < warmup; ++i) check += load(paths[std::size_t(i % count)]);
    const IoCounters before = ReadIo();
    CALLGRIND_TOGGLE_COLLECT;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    std::uint64_t sum = 0;
    int failed = 0;
    for (int pass = 0; pass < passes; ++pass)
        for (const std::string& p : paths) {
            const std::uint64_t r = load(p);
            failed += r < 4;
            sum += r;
        }
    const auto stop = std::chrono::steady_clock::now();
    const double cpuStop = CpuSeconds();
    CALLGRIND_TOGGLE_COLLECT;
    const IoCounters after = ReadIo();
    const double seconds = std::chrono::duration<double>(stop - start).count();
    const double loads = double(count) * passes;
    std::printf("contender=%s files=%d passes=%d failed=%d us_per_file=%.4f cpu_us_per_file=%.4f "
                "rchar_per_file=%.1f syscr_per_file=%.3f maxrss_kb=%ld check=%llu\n",
                contender.c_str(), count, passes, failed, seconds * 1e6 / loads,
                (cpuStop - cpuStart) * 1e6 / loads, double(after.rchar - before.rchar) / loads,
                double(after.syscr - before.syscr) / loads, PeakRssKb(),
                (unsigned long long)(sum ^ check));
    return failed ? 1 : 0;
}
