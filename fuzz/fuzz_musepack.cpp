// Any file given to tagscope::Musepack: it answers as its bytes allow, without a fault.
#include "fuzz/ChecksMusepack.h"
#include "fuzz/Harness.h"

using tagscope::Musepack;

TAGSCOPE_FUZZ_TARGET(Musepack, "stream.mpc", checks::CheckMusepack)
