#pragma once
// The program of one corpus and its contenders (tagscope_compare_m4a, tagscope_compare_opus):
//   PROGRAM CONTENDER FOLDER COUNT [--big] [--warmup N] [--passes N]
//   PROGRAM --write|--check FOLDER COUNT [--big]
//   PROGRAM --layout [--big]
// A contender's run prints one line of key=value pairs: wall and CPU time, bytes and read calls
// per file from /proc/self/io, peak resident memory (VmHWM).
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// A load of one file: what it found, folded into a number; below 4 where the file was not read.
using Load = std::function<std::uint64_t(const std::string& Path)>;

// How a contender's run goes over its files: Warmup loads (from the first file, round again),
// then Timed passes over all of them.
struct Passes {
    int Warmup = 0;
    int Timed = 1;
    // Under callgrind, collect the timed passes alone (run valgrind with --collect-atstart=no);
    // else the whole run is collected, as valgrind does by default.
    bool CollectTimedOnly = false;
};

// Where argv[I] is --warmup N or --passes N, reads N into P, moves I onto it and is true.
bool ReadPassesOption(int argc, char** argv, int& I, Passes& P);

// Times L over Paths and prints the line of key=value pairs under Contender's name; 1 when a
// timed load failed.
int TimeLoads(const std::string& Contender, const std::vector<std::string>& Paths, const Load& L,
              Passes P);

struct CorpusProgram {
    const char* Name;        // for the usage
    const char* Contenders;  // as the usage lists them: "tagscope|taglib|floor"
    std::vector<std::pair<std::string, Load>> Loads;  // those built
    std::function<std::string(const std::string& Folder, int Index)> FileName;
    std::function<void(const std::string& Path, int Index, bool Big)> Write;
    std::function<int(const std::string& Folder, int Count, bool Big)> Check;
    // The --layout line: the first file's key=value pairs.
    std::function<void(bool Big)> PrintLayout;
    bool CollectTimedOnly;  // see Passes
};

int CorpusMain(const CorpusProgram& P, int argc, char** argv);

}  // namespace bench
