// Each reader's LoadFromFile on a typical tagged file and on one whose tags hold a 50 MiB
// picture frame and a 50 MiB APE value (holes, so they cost no disk), the APE reader on a
// 2 GiB sparse file whose footer claims 0x7FFFFFFF items, beside the floors and, when built
// with it, TagLib.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "bench/Contenders.h"
#include "bench/Corpus.h"
#include "readers/APEtag.h"
#include "files/File.h"
#include "readers/ID3v1.h"
#include "readers/ID3v2.h"
#include "readers/MPEGplus.h"
#include "readers/TagTexts.h"
#include "testkit/TempDir.h"

namespace {

class Files {
public:
    Files()
        : Typical(FFolder.file("typical.mpc")), BigPicture(FFolder.file("picture.mpc")),
          BigApeValue(FFolder.file("apevalue.mpc")), BigBoth(FFolder.file("both.mpc")),
          SparseApe(FFolder.file("sparse.ape")) {
        bench::WriteCorpusFile(Typical, 1);
        bench::WriteCorpusFile(BigPicture, 1, {true, false});
        bench::WriteCorpusFile(BigApeValue, 1, {false, true});
        bench::WriteCorpusFile(BigBoth, 1, {true, true});
        bench::WriteSparseApeFile(SparseApe);
    }

private:
    TempDir FFolder;  // first: the paths below are made from it

public:
    std::string Typical, BigPicture, BigApeValue, BigBoth, SparseApe;
};

const Files& TheFiles() {
    static const Files files;
    return files;
}

template <class Reader>
void Load(benchmark::State& State, const std::string& Path) {
    Reader reader;
    for (auto _ : State) {
        const bool ok = reader.LoadFromFile(Path);
        benchmark::DoNotOptimize(ok);
        if (!ok) State.SkipWithError("LoadFromFile failed");
    }
    State.SetItemsProcessed(State.iterations());
}

void BM_ID3v1(benchmark::State& S) { Load<TID3v1>(S, TheFiles().Typical); }
void BM_ID3v2(benchmark::State& S) { Load<TID3v2>(S, TheFiles().Typical); }
void BM_ID3v2_Picture50MB(benchmark::State& S) { Load<TID3v2>(S, TheFiles().BigPicture); }
void BM_APEtag(benchmark::State& S) { Load<TAPEtag>(S, TheFiles().Typical); }
void BM_APEtag_Value50MB(benchmark::State& S) { Load<TAPEtag>(S, TheFiles().BigApeValue); }
// 168 stored bytes that claim 0x7FFFFFFF items over a 2 GiB hole.
void BM_APEtag_Sparse2GiB(benchmark::State& S) { Load<TAPEtag>(S, TheFiles().SparseApe); }
void BM_MPEGplus(benchmark::State& S) { Load<TMPEGplus>(S, TheFiles().Typical); }
void BM_MPEGplus_Both50MB(benchmark::State& S) { Load<TMPEGplus>(S, TheFiles().BigBoth); }

// The standard view of the three tags through one open; and both views as the inspector
// loads them, beside the exact load with one more open of the file.
void BM_ID3v1Text(benchmark::State& S) { Load<tagscope::ID3v1Text>(S, TheFiles().Typical); }
void BM_ID3v2Text(benchmark::State& S) { Load<tagscope::ID3v2Text>(S, TheFiles().Typical); }
void BM_APEText(benchmark::State& S) { Load<tagscope::APEText>(S, TheFiles().Typical); }
void BM_TagTexts(benchmark::State& S) { Load<tagscope::TagTexts>(S, TheFiles().Typical); }
void BM_TagTexts_Both50MB(benchmark::State& S) { Load<tagscope::TagTexts>(S, TheFiles().BigBoth); }
// Both views as the inspector loads them: one open file for the exact and the standard readers.
void BothViews(benchmark::State& State, const std::string& Path) {
    TMPEGplus exact;
    tagscope::TagTexts standard;
    for (auto _ : State) {
        tagscope::File file(Path);
        const bool ok = exact.LoadFromFile(file) && standard.LoadFromFile(file);
        benchmark::DoNotOptimize(ok);
        if (!ok) State.SkipWithError("LoadFromFile failed");
    }
    State.SetItemsProcessed(State.iterations());
}
void BM_MPEGplus_BothViews(benchmark::State& S) { BothViews(S, TheFiles().Typical); }
void BM_MPEGplus_BothViews50MB(benchmark::State& S) { BothViews(S, TheFiles().BigBoth); }
void BM_MPEGplus_PlusOneOpen(benchmark::State& State) {
    TMPEGplus exact;
    for (auto _ : State) {
        const bool ok = exact.LoadFromFile(TheFiles().Typical);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(bench::FloorOneOpen(TheFiles().Typical));
    }
    State.SetItemsProcessed(State.iterations());
}

void Contender(benchmark::State& State, std::uint64_t (*Fn)(const std::string&),
               const std::string& Path) {
    for (auto _ : State) benchmark::DoNotOptimize(Fn(Path));
    State.SetItemsProcessed(State.iterations());
}
void BM_FloorOneOpen(benchmark::State& S) { Contender(S, bench::FloorOneOpen, TheFiles().Typical); }
void BM_FloorSixOpens(benchmark::State& S) {
    Contender(S, bench::FloorSixOpens, TheFiles().Typical);
}
#ifdef TAGSCOPE_HAVE_TAGLIB
void BM_TagLib(benchmark::State& S) { Contender(S, bench::LoadTagLib, TheFiles().Typical); }
void BM_TagLib_Both50MB(benchmark::State& S) {
    Contender(S, bench::LoadTagLib, TheFiles().BigBoth);
}
#endif

}  // namespace

BENCHMARK(BM_ID3v1);
BENCHMARK(BM_ID3v2);
BENCHMARK(BM_ID3v2_Picture50MB);
BENCHMARK(BM_APEtag);
BENCHMARK(BM_APEtag_Value50MB);
BENCHMARK(BM_APEtag_Sparse2GiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MPEGplus);
BENCHMARK(BM_MPEGplus_Both50MB);
BENCHMARK(BM_ID3v1Text);
BENCHMARK(BM_ID3v2Text);
BENCHMARK(BM_APEText);
BENCHMARK(BM_TagTexts);
BENCHMARK(BM_TagTexts_Both50MB);
BENCHMARK(BM_MPEGplus_BothViews);
BENCHMARK(BM_MPEGplus_BothViews50MB);
BENCHMARK(BM_MPEGplus_PlusOneOpen);
BENCHMARK(BM_FloorOneOpen);
BENCHMARK(BM_FloorSixOpens);
#ifdef TAGSCOPE_HAVE_TAGLIB
BENCHMARK(BM_TagLib);
BENCHMARK(BM_TagLib_Both50MB);
#endif

BENCHMARK_MAIN();
