#pragma once
// The readers' library shows its users the reader classes and their tables and nothing else:
// it is built with hidden symbols, and these are marked visible.
#if defined(__GNUC__) || defined(__clang__)
#define TAGSCOPE_API __attribute__((visibility("default")))
#else
#define TAGSCOPE_API
#endif
