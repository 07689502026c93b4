#pragma once
// TAGSCOPE_ASAN is 1 in a build with AddressSanitizer (GCC or clang), whose allocator keeps freed
// memory in quarantine and maps shadow memory: figures of heap or peak memory do not hold there.
#if defined(__SANITIZE_ADDRESS__)
#define TAGSCOPE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAGSCOPE_ASAN 1
#endif
#endif
#ifndef TAGSCOPE_ASAN
#define TAGSCOPE_ASAN 0
#endif
