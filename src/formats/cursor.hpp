#pragma once
// Windows cursor files: static ".cur" and animated ".ani" cursors as RGBA pictures
// with a hot spot, and the timing of an animated cursor's steps. The readers never
// throw: a file they cannot read gives no result.

#include "formats/tga.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ts2::cursor {

struct CursorImage {
    tga::Pixels pixels;
    std::int32_t hotX = 0;
    std::int32_t hotY = 0;
};

struct CursorStep {
    std::uint32_t frame = 0;
    std::uint32_t jiffies = 1; // sixtieths of a second, at least 1
};

struct AnimatedCursor {
    std::vector<CursorImage> frames; // at most 128
    std::vector<CursorStep> steps;   // 1 to 1024
};

// The playing state of one animated cursor.
struct CursorAnimation {
    std::size_t step = 0;
    bool running = false;
    double nextSwitch = 0; // seconds of the caller's clock

    void reset() {
        step = 0;
        running = false;
    }
    // The step to show at `now`; a late clock never makes the cursor race to catch up.
    std::size_t advance(const std::vector<CursorStep>& steps, double now);
};

std::optional<CursorImage> readCursor(std::span<const std::byte> bytes);
std::optional<AnimatedCursor> readAnimatedCursor(std::span<const std::byte> bytes);

} // namespace ts2::cursor
