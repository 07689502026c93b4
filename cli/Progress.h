#pragma once
// "\r[12/40] path" on standard error while it is a terminal, redrawn at most 20 times a
// second and wiped before anything else is written to that terminal.
#include <chrono>
#include <cstddef>
#include <string>

namespace tagscope::cli {

class Progress {
public:
    explicit Progress(std::size_t Total);

    void Show(std::size_t Done, const std::string& Path);
    void Wipe();

private:
    bool FEnabled;
    std::size_t FTotal;
    bool FShown = false;  // the line is on the screen now
    bool FDrawn = false;  // it has been drawn at least once, at FLast
    std::chrono::steady_clock::time_point FLast;
};

// Ctrl-C wipes the line, then ends the program as it would have ended without it.
void WipeProgressOnInterrupt();

}  // namespace tagscope::cli
