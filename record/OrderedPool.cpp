#include "record/OrderedPool.h"

#include <sched.h>

namespace tagscope {

unsigned CoresAvailable() {
    // The affinity mask, which taskset and container limits narrow, counts; the machine's
    // cores only when the mask cannot be had.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return unsigned(CPU_COUNT(&set));
    const unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

}  // namespace tagscope
