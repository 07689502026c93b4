#pragma once
// What a benchmark's run reads about itself: bytes and read calls from /proc/self/io, peak
// resident memory, processor time; and callgrind's switch around a timed loop (a no-op where
// valgrind's header is not installed).
#include <sys/resource.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

namespace bench {

struct IoCounters {
    long long Bytes = 0;  // rchar: what read calls returned, page cache or not
    long long Calls = 0;  // syscr
};

inline IoCounters ReadIo() {
    IoCounters c;
    std::ifstream in("/proc/self/io");
    std::string key;
    long long value;
    while (in >> key >> value) {
        if (key == "rchar:") c.Bytes = value;
        if (key == "syscr:") c.Calls = value;
    }
    return c;
}

// Peak resident memory of this program image in KiB. getrusage's ru_maxrss would do, but
// Linux carries it across exec from the parent that started us (a Python of 16 MiB).
inline long PeakRssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// User and system time of this process, beside the wall clock: the two part when the process
// has to wait for a processor (the loads never wait for a disk).
inline double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace bench
