/*
 * Shows a level by cutting a bar picture to the fill length and sizing its window to match. make
 * has to run first, since setValue works from the full size and picture it stores.
 */
#include "app/lot/meter.hpp"

#include "app/lot/panel_support.hpp"
#include "content/picture_ops.hpp"
#include "ui/screen.hpp"

namespace app {

void Meter::make(ts2::ui::Screen& s, int barWindow, std::uint32_t pictureInstance, bool upward) {
    screen = &s;
    window = barWindow;
    width = s.width(barWindow);
    height = s.height(barWindow);
    vertical = upward;
    // Forgets the previous fill so the next setValue draws afresh.
    shown = -1;
    picture = barWindow >= 0 ? panelPicture(s, pictureInstance) : ts2::tga::Pixels{};
}

void Meter::setValue(int value, int steps) {
    if (!screen || window < 0) return;
    const int length = vertical ? height : width;
    const int fill = ts2::tga::steppedStripIndex(value, 0, 1000, steps, length);
    if (fill == shown) return;
    shown = fill;
    ts2::ui::Screen& s = *screen;
    s.setVisible(window, fill > 0);
    if (fill <= 0) return;
    if (vertical) {
        s.setPicture(window, barPart(picture, fill, width, true));
        // Keeps the bottom edge in place: height 100 with fill 30 starts at 70.
        s.setPosition(window, s.x(window), height - fill);
        s.setSize(window, width, fill);
    } else {
        s.setPicture(window, barPart(picture, fill, height, false));
        s.setSize(window, fill, height);
    }
}

} // namespace app
