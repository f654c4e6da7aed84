#pragma once
// The effects' warnings: each call site's text is made and logged the first time only, so a
// warning in a hot loop costs one flag test afterwards.

#include "diagnostics/log.hpp"

#include <atomic>

namespace ts2::scene {

// `text` is a function giving the warning; every call site passes a lambda of its own type.
template <typename Text>
void warnEffect(const Text& text, const char* file, int line) {
    static std::atomic<bool> seen{false};
    if (!seen.exchange(true, std::memory_order_relaxed)) log::warnOnce(text(), file, line);
}

} // namespace ts2::scene
