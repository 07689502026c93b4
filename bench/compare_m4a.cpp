// One contender over the M4A corpus (bench/M4A.h), in one process:
//   tagscope_compare_m4a tagscope|taglib|floor|floorstat FOLDER COUNT [--big] [--warmup N]
//                        [--passes N]
// (floorstat, run by hand: the floor after the stat of the path that opening a File makes)
//   tagscope_compare_m4a --write FOLDER COUNT [--big]
//   tagscope_compare_m4a --check FOLDER COUNT [--big]
//   tagscope_compare_m4a --layout [--big]
// Prints one line of key=value pairs as tagscope_compare does: wall and CPU time, bytes and
// read calls per file from /proc/self/io, peak resident memory (VmHWM).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/M4A.h"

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
    std::fprintf(stderr,
                 "usage: tagscope_compare_m4a tagscope|taglib|floor|floorstat FOLDER COUNT [--big] "
                 "[--warmup N] [--passes N]\n"
                 "       tagscope_compare_m4a --write|--check FOLDER COUNT [--big]\n"
                 "       tagscope_compare_m4a --layout [--big]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    namespace m4a = bench::m4a;
    if (argc >= 2 && std::strcmp(argv[1], "--layout") == 0) {
        const bool big = argc >= 3 && std::strcmp(argv[2], "--big") == 0;
        const m4a::Layout l = m4a::FileLayout(0, big);
        std::printf("file_size=%lld moov_at=%lld udta_at=%lld packets=%lld audio=%lld cover=%lld\n",
                    (long long)l.FileSize, (long long)l.MoovAt, (long long)l.UdtaAt,
                    (long long)l.Packets, (long long)l.Audio, (long long)l.Cover);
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
    if (contender == "--check") return m4a::Check(folder, count, big);
    if (contender == "--write") {
        for (int i = 0; i < count; ++i) m4a::WriteFile(m4a::FileName(folder, i), i, big);
        return 0;
    }

    std::vector<std::string> paths;
    paths.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) paths.push_back(m4a::FileName(folder, i));
    std::function<std::uint64_t(const std::string&)> load;
    if (contender == "tagscope")
        load = m4a::LoadTagscope;
    else if (contender == "floor")
        load = m4a::Floor;
    else if (contender == "floorstat")
        load = m4a::FloorTypeChecked;
#ifdef TAGSCOPE_HAVE_TAGLIB
    else if (contender == "taglib")
        load = m4a::LoadTagLib;
#endif
    else {
        std::fprintf(stderr, "unknown contender: %s\n", contender.c_str());
        return 2;
    }

    std::uint64_t check = 0;
    for (int i = 0; i < warmup; ++i) check += load(paths[std::size_t(i % count)]);
    const IoCounters before = ReadIo();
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
