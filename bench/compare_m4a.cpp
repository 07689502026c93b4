// One contender over the M4A corpus (bench/M4A.h), in one process (bench/CorpusMain.h):
//   tagscope_compare_m4a tagscope|taglib|floor|floorstat FOLDER COUNT [--big] [--warmup N]
//                        [--passes N]
// (floorstat, run by hand: the floor after the stat of the path that opening a File makes)
//   tagscope_compare_m4a --write FOLDER COUNT [--big]
//   tagscope_compare_m4a --check FOLDER COUNT [--big]
//   tagscope_compare_m4a --layout [--big]
#include <cstdio>

#include "bench/CorpusMain.h"
#include "bench/M4A.h"

int main(int argc, char** argv) {
    namespace m4a = bench::m4a;
    const bench::CorpusProgram program = {
        .Name = "tagscope_compare_m4a",
        .Contenders = "tagscope|taglib|floor|floorstat",
        .Loads =
            {
                {"tagscope", m4a::LoadTagscope},
                {"floor", m4a::Floor},
                {"floorstat", m4a::FloorTypeChecked},
#ifdef TAGSCOPE_HAVE_TAGLIB
                {"taglib", m4a::LoadTagLib},
#endif
            },
        .FileName = m4a::FileName,
        .Write = [](const std::string& Path, int Index,
                    bool Big) { m4a::WriteFile(Path, Index, Big); },
        .Check = m4a::Check,
        .PrintLayout =
            [](bool Big) {
                const m4a::Layout l = m4a::FileLayout(0, Big);
                std::printf(
                    "file_size=%lld moov_at=%lld udta_at=%lld packets=%lld audio=%lld cover=%lld\n",
                    (long long)l.FileSize, (long long)l.MoovAt, (long long)l.UdtaAt,
                    (long long)l.Packets, (long long)l.Audio, (long long)l.Cover);
            },
        // Its instructions are the difference of two runs under callgrind as it starts, which
        // collects all (bench/README.md).
        .CollectTimedOnly = false,
    };
    return bench::CorpusMain(program, argc, argv);
}
