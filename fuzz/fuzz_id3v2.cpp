// Any file given to TID3v2: it answers as its bytes allow, without a fault.
#include "fuzz/Harness.h"

TAGSCOPE_FUZZ_TARGET(TID3v2, "tag.mp3", checks::CheckID3v2)
