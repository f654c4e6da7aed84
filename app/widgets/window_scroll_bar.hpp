#pragma once
// A scroll bar made of six picture windows of the screen (two arrows, a track and a three-piece
// thumb) inside one bar window. It keeps content size, page size and offset; its owner moves the
// content.

#include "formats/ui_script.hpp"

#include <cstdint>
#include <string>

namespace ts2::ui {
class Screen;
}

namespace app {

// 0 none, 1 before the thumb, 2 after the thumb, 3 the thumb; the arrows count as before or after.
using ScrollBarPart = std::uint8_t;

struct WindowScrollBar {
    int window = -1;
    int pieces[6] = {-1, -1, -1, -1, -1, -1}; // first arrow, track, second arrow, thumb start, middle, end
    bool horizontal = false;
    int lengthA = 0;
    int thickness = 0;
    int arrowLength = 0;
    int lengthB = 0;
    int capLength = 0;
    int frameWidth = 0;
    int thumbLength = 0;
    int thumbPosition = 0;
    int content = 0;
    int page = 0;
    int offset = 0;
    ScrollBarPart pressed = 0;
    ScrollBarPart hovered = 0;
    int dragOffset = 0;
    std::uint64_t lastRepeat = 0;

    bool build(ts2::ui::Screen& screen, int barWindow, std::uint32_t group, std::uint32_t instanceA,
               std::uint32_t instanceB, bool horizontalBar);
    void update(ts2::ui::Screen& screen);
    void layOut(ts2::ui::Screen& screen);
    ScrollBarPart hitTest(const ts2::ui::Screen& screen, int x, int y) const;
    int offsetAlong(const ts2::ui::Screen& screen, int x, int y) const;
    void pageStep(ts2::ui::Screen& screen);
    void showPressed(ts2::ui::Screen& screen);
    void placePiece(ts2::ui::Screen& screen, int piece, int position, int length, int across);
    static ts2::uiscript::Element pieceElement(const std::string& pictureKey);
};

} // namespace app
