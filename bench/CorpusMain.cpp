/*
 * Runs one corpus's program from its command line. CorpusMain prints the layout, writes the files,
 * checks them, or finds a contender by name and hands its load and the file names to TimeLoads.
 * TimeLoads makes the warm-up loads, then measures the timed passes and prints averages per load.
 * The exit status is 1 when a timed load failed and 2 for a wrong command line; --check passes on
 * the corpus's own result.
 */
#include "bench/CorpusMain.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/IoCounters.h"

namespace bench {

// Paths must not be empty: i % count and the divisions by loads rest on it. CorpusMain turns away
// a count below 1.
int TimeLoads(const std::string& Contender, const std::vector<std::string>& Paths, const Load& L,
              Passes P) {
    const int count = int(Paths.size());
    std::uint64_t check = 0;
    for (int i = 0; i < P.Warmup; ++i) check += L(Paths[std::size_t(i % count)]);
    // The counters are read outside the two clock readings, so parsing /proc/self/io adds nothing
    // to the times.
    const IoCounters before = ReadIo();
    if (P.CollectTimedOnly) {
        CALLGRIND_TOGGLE_COLLECT;
    }
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    std::uint64_t sum = 0;
    int failed = 0;
    // A small corpus is gone over several times, so that the run lasts long enough to measure.
    for (int pass = 0; pass < P.Timed; ++pass)
        for (const std::string& p : Paths) {
            const std::uint64_t r = L(p);
            // Counts loads, not files: one unreadable file in 3 passes gives failed=3.
            failed += r < 4;
            sum += r;
        }
    const auto stop = std::chrono::steady_clock::now();
    const double cpuStop = CpuSeconds();
    if (P.CollectTimedOnly) {
        CALLGRIND_TOGGLE_COLLECT;
    }
    const IoCounters after = ReadIo();
    const double seconds = std::chrono::duration<double>(stop - start).count();
    const double loads = double(count) * P.Timed;
    std::printf("contender=%s files=%d passes=%d failed=%d us_per_file=%.4f cpu_us_per_file=%.4f "
                "rchar_per_file=%.1f syscr_per_file=%.3f maxrss_kb=%ld check=%llu\n",
                Contender.c_str(), count, P.Timed, failed, seconds * 1e6 / loads,
                (cpuStop - cpuStart) * 1e6 / loads, double(after.Bytes - before.Bytes) / loads,
                double(after.Calls - before.Calls) / loads, PeakRssKb(),
                (unsigned long long)(sum ^ check));
    return failed ? 1 : 0;
}

bool ReadPassesOption(int argc, char** argv, int& I, Passes& P) {
    if (I + 1 >= argc) return false;
    if (std::strcmp(argv[I], "--warmup") == 0)
        P.Warmup = std::atoi(argv[++I]);
    else if (std::strcmp(argv[I], "--passes") == 0)
        P.Timed = std::max(1, std::atoi(argv[++I]));
    else
        return false;
    return true;
}

namespace {

int Usage(const CorpusProgram& P) {
    std::fprintf(stderr,
                 "usage: %s %s FOLDER COUNT [--big] [--warmup N] [--passes N]\n"
                 "       %s --write|--check FOLDER COUNT [--big]\n"
                 "       %s --layout [--big]\n",
                 P.Name, P.Contenders, P.Name, P.Name);
    return 2;
}

}  // namespace

int CorpusMain(const CorpusProgram& P, int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--layout") == 0) {
        P.PrintLayout(argc >= 3 && std::strcmp(argv[2], "--big") == 0);
        return 0;
    }
    if (argc < 4) return Usage(P);
    const std::string contender = argv[1], folder = argv[2];
    const int count = std::atoi(argv[3]);
    Passes passes{.CollectTimedOnly = P.CollectTimedOnly};
    bool big = false;
    for (int i = 4; i < argc; ++i) {
        if (ReadPassesOption(argc, argv, i, passes)) continue;
        if (std::strcmp(argv[i], "--big") == 0)
            big = true;
        else
            return Usage(P);
    }
    if (count <= 0) return Usage(P);
    if (contender == "--check") return P.Check(folder, count, big);
    if (contender == "--write") {
        for (int i = 0; i < count; ++i) P.Write(P.FileName(folder, i), i, big);
        return 0;
    }
    const auto load = std::find_if(P.Loads.begin(), P.Loads.end(),
                                   [&](const auto& L) { return L.first == contender; });
    // Loads holds the contenders built, so a name from the usage text can still end here.
    if (load == P.Loads.end()) {
        std::fprintf(stderr, "unknown contender: %s\n", contender.c_str());
        return 2;
    }
    // Names are made ahead, which keeps their formatting out of the timed loop.
    std::vector<std::string> paths;
    paths.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) paths.push_back(P.FileName(folder, i));
    return TimeLoads(contender, paths, load->second, passes);
}

}  // namespace bench
