#pragma once
// The editing state behind one text field of the screen: the typed text, caret, selection, focus
// and, for a multi-line field, its vertical scroll bar. The screen only draws what it is told.

#include "app/widgets/window_scroll_bar.hpp"
#include "platform/platform_window.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ts2::ui {
class Screen;
}

namespace app {

struct TextEdit {
    int window = -1;
    WindowScrollBar scrollBar;
    std::uint64_t maxLength = 0;
    bool singleLine = true;
    std::string text;
    std::size_t caret = 0;
    std::size_t anchor = 0;
    bool focused = false;
    bool selecting = false;
    std::uint64_t lastClickTime = 0;
    bool clickPending = false;

    // Binds the editor to its window and, for a multi-line field, builds its scroll bar in the
    // window's first child.
    static void attach(TextEdit& edit, ts2::ui::Screen& screen, int window, std::uint64_t maxLength, bool singleLine);

    void key(ts2::ui::Screen& screen, ts2::platform::Key key, bool shift, bool ctrl);
    void insertText(ts2::ui::Screen& screen, const std::string& s);
    bool mouseDown(ts2::ui::Screen& screen, int x, int y, std::uint64_t time, bool shift);
    void mouseMove(ts2::ui::Screen& screen, int x, int y);
    void mouseUp(ts2::ui::Screen& screen, int x, int y);
    bool wheel(ts2::ui::Screen& screen, int x, int y, int delta);
    void repeat(ts2::ui::Screen& screen, std::uint64_t time);
    void setText(ts2::ui::Screen& screen, const std::string& s);
    void endInput(ts2::ui::Screen& screen);
    bool contains(const ts2::ui::Screen& screen, int x, int y) const;
    bool deleteSelection();

    void refresh(ts2::ui::Screen& screen);
    void updateScrollRange(ts2::ui::Screen& screen);
    void syncScroll(ts2::ui::Screen& screen);
    void selectWord();
};

// Gives each picture-window entry of the script (group, instance) that has no image, a
// "transparentbkg" of "no" and a three-number "fillcolor" a one-pixel picture of that colour, in
// the matching child of the window.
void applyFillColors(ts2::ui::Screen& screen, int window, std::uint32_t group, std::uint32_t instance);

} // namespace app
