// The windows' costs: filling the file list from a folder of 100,000 files, beside a plain
// readdir-and-sort of the same folder; and the viewer's window from its creation to its
// first paint. Runs under any Qt platform; scripts/bench uses offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Corpus.h"
#include "mpegplus_test/Main.h"
#include "ui/FileListBox.h"

namespace {

std::string TempRoot() {
    const char* root = std::getenv("TAGSCOPE_BENCH_TMP");
    return root && *root ? root : std::filesystem::temp_directory_path().string();
}

int FolderFiles() {
    const char* n = std::getenv("TAGSCOPE_BENCH_FOLDER_FILES");
    return n && std::atoi(n) > 0 ? std::atoi(n) : 100000;
}

class Folder {
public:
    explicit Folder(const char* Name) {
        std::string tmpl = TempRoot() + "/" + Name + "-XXXXXX";
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        FPath = tmpl;
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

// Empty files that all match the viewer's mask, in mixed letter case, created in an order
// unlike the sorted one.
const Folder& BigFolder() {
    static const Folder folder = [] {
        Folder f("tagscope-folder");
        const int count = FolderFiles();
        char name[64];
        for (int i = 0; i < count; ++i) {
            const int n = int((std::uint64_t(i) * 7919) % std::uint64_t(count));
            std::snprintf(name, sizeof name,
                          n % 3 == 0   ? "/Track %06d.MPC"
                          : n % 3 == 1 ? "/track %06d.mpc"
                                       : "/track %06d.mp+",
                          n);
            const int fd = ::open((f.Path() + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) throw std::runtime_error("cannot create the folder's files");
            ::close(fd);
        }
        return f;
    }();
    return folder;
}

// The baseline: every name of the folder, sorted bytewise.
void BM_ReaddirSort(benchmark::State& State) {
    const std::string& path = BigFolder().Path();
    for (auto _ : State) {
        std::vector<std::string> names;
        DIR* dir = opendir(path.c_str());
        while (const dirent* e = readdir(dir))
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        closedir(dir);
        std::sort(names.begin(), names.end());
        benchmark::DoNotOptimize(names.data());
    }
    State.counters["files"] = FolderFiles();
}

// The list's own reading: mask, kind of entry, order.
void BM_ReadFileNames(benchmark::State& State) {
    const std::string& path = BigFolder().Path();
    const std::vector<std::string> patterns = SplitMask("*.mpc;*.mp+");
    for (auto _ : State) benchmark::DoNotOptimize(ReadFileNames(path, patterns).size());
}

// The file list as the window shows it: refilled, then laid out and painted.
void BM_FileListFill(benchmark::State& State) {
    const std::string& path = BigFolder().Path();
    TFileListBox list;
    list.resize(257, 169);
    list.SetMask("*.mpc;*.mp+");
    list.show();
    QApplication::processEvents();
    for (auto _ : State) {
        // Alternate with an empty folder, so that each turn is a real refill.
        State.PauseTiming();
        list.SetDirectory("/");
        QApplication::processEvents();
        State.ResumeTiming();
        list.SetDirectory(path);
        QApplication::processEvents();
        benchmark::DoNotOptimize(list.Count());
    }
    if (list.Count() != FolderFiles()) State.SkipWithError("the list does not hold every file");
}

class FirstPaint : public QObject {
public:
    bool Painted = false;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) Painted = true;
        return QObject::eventFilter(Watched, Event);
    }
};

// The viewer's window, created and shown on a folder of 100 corpus files, until its first
// paint event has been handled.
void BM_WindowFirstPaint(benchmark::State& State) {
    static const Folder folder = [] {
        Folder f("tagscope-window");
        bench::WriteCorpus(f.Path(), 100);
        return f;
    }();
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    for (auto _ : State) {
        QElapsedTimer timer;
        timer.start();
        auto* form = new TMainForm;
        FirstPaint probe;
        form->installEventFilter(&probe);
        form->show();
        while (!probe.Painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
        State.SetIterationTime(double(timer.nsecsElapsed()) * 1e-9);
        form->removeEventFilter(&probe);
        form->close();
        delete form;
        QApplication::processEvents();
    }
    std::filesystem::current_path(before);
}

}  // namespace

BENCHMARK(BM_ReaddirSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileListFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    InitApplication();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
