// tagscope: what the readers find in audio files, as text or as JSON.
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "cli/Options.h"
#include "cli/Output.h"
#include "cli/Picture.h"
#include "cli/Progress.h"
#include "cli/Walk.h"
#include "record/OrderedPool.h"

using namespace tagscope;
using namespace tagscope::cli;

int main(int argc, char** argv) {
    std::setlocale(LC_NUMERIC, "");
    Options options;
    if (const std::optional<int> status = ParseOptions(argc, argv, options)) return *status;
    if (options.Picture) return WritePicture(options.Files.front(), options.Picture);

    std::string separator = ".";
    if (const std::lconv* numeric = std::localeconv();
        numeric && numeric->decimal_point && numeric->decimal_point[0])
        separator = numeric->decimal_point;
    unsigned jobs = options.Jobs ? options.Jobs : CoresAvailable();

    std::vector<std::string>& files = options.Files;
    std::size_t total = 0;
    if (!options.Recursive && std::find(files.begin(), files.end(), "-") == files.end())
        total = files.size();
    if (total && total < jobs)
        jobs = unsigned(total);  // no threads that would have nothing to read
    WipeProgressOnInterrupt();
    Run run(options.Output, options.Shown, total, separator, std::move(options.Fields),
            options.Record);
    Source source(std::move(files), options.Recursive, options.NameEnd,
                  std::move(options.Extensions));
    if (jobs == 1) {
        run.Serial(source);
    } else {
        // The home folder of the disc database comes from the password database when $HOME
        // is not set, through a call that is not safe on threads: look it up once, here.
        const char* home = std::getenv("HOME");
        if (!home || !*home)
            if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
                setenv("HOME", pw->pw_dir, 1);
        run.Parallel(source, jobs);
    }
    return run.Finish();
}
