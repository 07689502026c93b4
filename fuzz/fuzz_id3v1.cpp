// Any file given to TID3v1: it answers as its bytes allow, without a fault.
#include "fuzz/Harness.h"

TAGSCOPE_FUZZ_TARGET(TID3v1, "tag.mp3", checks::CheckID3v1)
