// One contender over the Opus corpus (bench/Opus.h), in one process (bench/CorpusMain.h):
//   tagscope_compare_opus tagscope|taglib|floor FOLDER COUNT [--big] [--warmup N] [--passes N]
//   tagscope_compare_opus --write FOLDER COUNT [--big]
//   tagscope_compare_opus --check FOLDER COUNT [--big]
//   tagscope_compare_opus --layout [--big]
// Under callgrind only the timed loop is collected (run valgrind with --collect-atstart=no).
#include <cstdio>

#include "bench/CorpusMain.h"
#include "bench/Opus.h"

int main(int argc, char** argv) {
    namespace opus = bench::opus;
    const bench::CorpusProgram program = {
        .Name = "tagscope_compare_opus",
        .Contenders = "tagscope|taglib|floor",
        .Loads =
            {
                {"tagscope", opus::LoadTagscope},
                {"floor", opus::Floor},
#ifdef TAGSCOPE_HAVE_TAGLIB
                {"taglib", opus::LoadTagLib},
#endif
            },
        .FileName = opus::FileName,
        .Write = [](const std::string& Path, int Index,
                    bool Big) { opus::WriteFile(Path, Index, Big); },
        .Check = opus::Check,
        .PrintLayout =
            [](bool Big) {
                const opus::Layout l = opus::FileLayout(0, Big);
                std::printf("file_size=%lld audio_at=%lld comment_pages=%lld comment_bytes=%lld "
                            "samples=%lld audio=%lld picture=%lld\n",
                            (long long)l.FileSize, (long long)l.AudioAt, (long long)l.CommentPages,
                            (long long)l.CommentBytes, (long long)l.Samples, (long long)l.Audio,
                            (long long)l.Picture);
            },
        // Its instructions are counted over the timed loads alone (bench/run.py).
        .CollectTimedOnly = true,
    };
    return bench::CorpusMain(program, argc, argv);
}
