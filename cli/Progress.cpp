#include "cli/Progress.h"

#include <csignal>
#include <cstdio>

#include <sys/ioctl.h>
#include <unistd.h>

#include "record/Unicode.h"

namespace tagscope::cli {
namespace {

// While the progress line is on the screen; read by the Ctrl-C handler, which wipes it.
volatile std::sig_atomic_t ProgressOnScreen = 0;

extern "C" void OnInterrupt(int Signal) {
    if (ProgressOnScreen) {
        const ssize_t ignored = write(STDERR_FILENO, "\r\x1b[K", 4);
        (void)ignored;
    }
    std::signal(Signal, SIG_DFL);
    std::raise(Signal);
}

}  // namespace

Progress::Progress(std::size_t Total) : FEnabled(isatty(STDERR_FILENO) == 1), FTotal(Total) {}

void Progress::Show(std::size_t Done, const std::string& Path) {
    if (!FEnabled) return;
    const auto now = std::chrono::steady_clock::now();
    if (FDrawn && now - FLast < std::chrono::milliseconds(50)) return;
    FLast = now;
    std::string line = "[";
    line += std::to_string(Done);
    if (FTotal) line.append("/").append(std::to_string(FTotal));
    line += "] " + TerminalPath(Path);
    std::size_t width = 80;
    winsize ws{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) width = ws.ws_col;
    // One line only: a wrapped line could not be wiped by "\r". Cut by bytes, then drop
    // a cut-off UTF-8 tail.
    if (width > 1 && line.size() > width - 1) {
        line.resize(width - 1);
        while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80)
            line.pop_back();
        if (!line.empty() && static_cast<unsigned char>(line.back()) >= 0xC0) line.pop_back();
    }
    std::string out = "\r\x1b[K" + line;
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
    FShown = FDrawn = true;
    ProgressOnScreen = 1;
}

void Progress::Wipe() {
    if (!FShown) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    FShown = false;
    ProgressOnScreen = 0;
}

void WipeProgressOnInterrupt() { std::signal(SIGINT, OnInterrupt); }

}  // namespace tagscope::cli
