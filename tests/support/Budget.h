#pragma once
// Time limits for tests that catch a reader doing far too much work. The limits are loose on
// purpose: the suite runs in parallel on small machines, and sanitizers slow code severalfold.
#include <chrono>

#if defined(__SANITIZE_ADDRESS__)
inline constexpr int BudgetFactor = 10;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr int BudgetFactor = 10;
#else
inline constexpr int BudgetFactor = 2;
#endif
#else
inline constexpr int BudgetFactor = 2;
#endif

inline std::chrono::milliseconds Budget(int Milliseconds) {
    return std::chrono::milliseconds(Milliseconds * BudgetFactor);
}
