// Any file given to TAPEtag: it answers as its bytes allow, without a fault.
#include "fuzz/Harness.h"

TAGSCOPE_FUZZ_TARGET(TAPEtag, "tag.ape", checks::CheckAPEtag)
