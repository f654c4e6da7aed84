/*
 * Loads the pieces of a screen border from a UI script and keeps them fitted to the screen size.
 * build sorts the pieces by window id and hands over to layOut once all of them are there; layOut
 * has to run again when the screen size changes. The wish to show the frame and whether it fits
 * are kept apart, and setShown and layOut each check both before showing the pieces.
 */
#include "app/lot/pause_frame.hpp"

#include "content/ui_data.hpp"
#include "ui/screen.hpp"

#include <stdexcept>

namespace app {

namespace {

constexpr std::uint32_t kScripts = 0xA99D8A11;
constexpr std::uint32_t kFrameScript = 0x8C364B93;
constexpr std::uint32_t kFirstPiece = 0x6C364770;

} // namespace

void PauseFrame::build(ts2::ui::Screen& s, int screenWidth, int screenHeight) {
    screen = &s;
    std::optional<std::vector<ts2::uiscript::Element>> elements;
    try {
        elements = s.ui.uiScript(kScripts, kFrameScript);
    } catch (const std::runtime_error&) {
        // A broken script leaves the frame without pieces: pausing shows nothing.
    }
    if (!elements) return;
    bool all = true;
    for (const ts2::uiscript::Element& element : *elements) {
        const int w = s.addWindows({element}, 0, 0, -1);
        s.setVisible(w, false);
        const std::uint32_t id = s.id(w);
        // The distance from the first id is the index in pieces, so id kFirstPiece + 3 fills
        // pieces[3]; other elements stay hidden and unrecorded.
        if (w >= 0 && id >= kFirstPiece && id < kFirstPiece + 8) pieces[id - kFirstPiece] = w;
    }
    for (const int p : pieces) all = all && p >= 0;
    if (all) layOut(screenWidth, screenHeight);
}

void PauseFrame::layOut(int w, int h) {
    if (!screen || pieces[0] < 0) return;
    ts2::ui::Screen& s = *screen;
    const auto width = [&](int i) { return s.width(pieces[i]); };
    const auto height = [&](int i) { return s.height(pieces[i]); };
    // The extra 1 leaves the top and left edges at least one pixel: with top corners 100 and 40
    // wide, 141 is the smallest width that fits.
    if (w < width(2) + 1 + width(0) || h < height(5) + 1 + height(0)) {
        // Too small for the corners: hidden while it stays so, laid out again once it fits.
        tooSmall = true;
        showPieces(false);
        return;
    }
    const bool wasTooSmall = tooSmall;
    tooSmall = false;
    s.setPosition(pieces[0], 0, 0);
    s.setPosition(pieces[2], w - width(2), 0);
    s.setPosition(pieces[5], 0, h - height(5));
    s.setPosition(pieces[7], w - width(7), h - height(7));
    // Each edge fills the gap between two corners: on an 800 wide screen with top corners 100 and
    // 40 wide, the top edge starts at 100 and is 660 wide.
    s.setPosition(pieces[1], width(0), 0);
    s.setSize(pieces[1], w - width(2) - width(0), height(1));
    s.setPosition(pieces[3], 0, height(0));
    s.setSize(pieces[3], width(3), h - height(5) - height(0));
    s.setPosition(pieces[4], w - width(4), height(2));
    s.setSize(pieces[4], width(4), h - height(7) - height(2));
    s.setPosition(pieces[6], width(5), h - height(6));
    s.setSize(pieces[6], w - width(7) - width(5), height(6));
    // A setShown(true) that came while the screen was too small takes effect here.
    if (wasTooSmall && shown) showPieces(true);
}

void PauseFrame::setShown(bool value) {
    if (!screen || pieces[0] < 0 || value == shown) return;
    shown = value;
    showPieces(value && !tooSmall);
}

void PauseFrame::setEnabled(bool enabled) {
    if (screen) screen->setEnabled(pieces[0], enabled);
}

void PauseFrame::showPieces(bool visible) {
    for (const int p : pieces) {
        screen->setVisible(p, visible);
        if (visible) screen->bringToFront(p);
    }
}

} // namespace app
