// Any file given to TMPEGplus: it answers as its bytes allow, without a fault.
#include "fuzz/Harness.h"

TAGSCOPE_FUZZ_TARGET(TMPEGplus, "stream.mpc", checks::CheckMPEGplus)
