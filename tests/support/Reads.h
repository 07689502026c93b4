#pragma once
// What this process reads, as the kernel counts it in /proc/self/io: bytes (rchar) and read
// calls (syscr). A test bounds a reader's work by them rather than by the clock, so the bound
// holds on a slow or busy machine and under sanitizers alike.
#include <cstdint>
#include <fstream>
#include <string>

struct ReadCounts {
    std::int64_t Bytes = 0;
    std::int64_t Calls = 0;
};

// The counters so far; -1 each where the kernel has no /proc/self/io.
inline ReadCounts ReadSoFar() {
    ReadCounts counts{-1, -1};
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") counts.Bytes = value;
        if (key == "syscr:") counts.Calls = value;
    }
    return counts;
}

// What Action reads. Reading the counters costs bytes and calls of its own: that cost is
// taken once before and left out.
template <class Action>
ReadCounts ReadsOf(Action&& Act) {
    const ReadCounts a = ReadSoFar(), b = ReadSoFar();
    Act();
    const ReadCounts c = ReadSoFar();
    return {(c.Bytes - b.Bytes) - (b.Bytes - a.Bytes), (c.Calls - b.Calls) - (b.Calls - a.Calls)};
}
