#pragma once
// A bar window of the lot-mode panels filled 0..1000 in steps by cutting its bar picture: the
// left part of a horizontal bar, the bottom part of an upward one.

#include "formats/tga.hpp"

#include <cstdint>

namespace ts2::ui {
class Screen;
}

namespace app {

struct Meter {
    ts2::ui::Screen* screen = nullptr;
    int window = -1;
    int width = 0, height = 0;
    bool vertical = false;
    int shown = -1;
    ts2::tga::Pixels picture;

    // The bar window, its size as built and the bar picture (group 0x499DB772).
    void make(ts2::ui::Screen& screen, int barWindow, std::uint32_t pictureInstance, bool vertical);
    // Shows value (clamped to 0..1000, rounded down to a multiple of 1000 / steps) as a fill of the
    // bar's length, at most its length minus 1; touches the window only when the fill changed.
    void setValue(int value, int steps);
};

} // namespace app
