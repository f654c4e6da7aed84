/*
 * Builds a scroll bar from two pictures and keeps its six piece windows placed and cut to match
 * the content, page and offset. build has to succeed first: it measures the pictures, makes the
 * pieces and leaves the bar hidden until update finds more content than a page. update works out
 * the thumb's place, which hitTest then reads. The pressed part, set by the caller, steers both
 * the direction of pageStep and the picture that showPressed picks for the thumb.
 */
#include "app/widgets/window_scroll_bar.hpp"

#include "content/ui_data.hpp"
#include "ui/screen.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace app {

ts2::uiscript::Element WindowScrollBar::pieceElement(const std::string& pictureKey) {
    ts2::uiscript::Element e;
    e.attributes = {{"iid", "IGZWinGen"},
                    {"paint", "yes"},
                    {"winflag_visible", "yes"},
                    {"area", "(0,0,1,1)"},
                    {"image", pictureKey}};
    return e;
}

bool WindowScrollBar::build(ts2::ui::Screen& screen, int barWindow, std::uint32_t group, std::uint32_t instanceA,
                            std::uint32_t instanceB, bool horizontalBar) {
    // Cleared first, so after a failed build the other methods' checks for a negative window leave
    // the bar inert.
    window = -1;
    horizontal = horizontalBar;
    pressed = hovered = 0;
    if (!screen.window(barWindow)) return false;
    const auto a = screen.ui.image(group, instanceA);
    const auto b = screen.ui.image(group, instanceB);
    // Four pixels of width at least keep a quarter of the second picture from rounding to zero:
    // the frame width of a vertical bar, the cap length of a horizontal one.
    if (!a || !b || a->width == 0 || static_cast<std::uint32_t>(b->width) <= 3) return false;
    window = barWindow;
    lengthA = horizontal ? a->width : a->height;
    thickness = horizontal ? a->height : a->width;
    arrowLength = lengthA / 4;
    lengthB = horizontal ? b->width : b->height;
    // The second picture holds four thumb frames side by side across the bar. For a vertical bar,
    // 64 x 80 pixels give frames 16 wide and end caps 20 long.
    frameWidth = (horizontal ? b->height : b->width) / 4;
    capLength = lengthB / 4;
    const std::string keyA = fmt::format("{{{:08X},{:08X}}}", group, instanceA);
    const std::string keyB = fmt::format("{{{:08X},{:08X}}}", group, instanceB);
    for (int i = 0; i < 6; ++i) pieces[i] = screen.addWindows({pieceElement(i < 3 ? keyA : keyB)}, 0, 0, window);
    // The first picture is cut along the bar into arrow, track and arrow: a length of 64 gives 0
    // to 16, 16 to 48 and 48 to 64.
    const int cuts[3][2] = {{0, lengthA / 4}, {lengthA / 4, lengthA - lengthA / 4}, {lengthA - lengthA / 4, lengthA}};
    for (int i = 0; i < 3; ++i) {
        if (horizontal) screen.setSourceRect(pieces[i], cuts[i][0], 0, cuts[i][1], thickness);
        else screen.setSourceRect(pieces[i], 0, cuts[i][0], thickness, cuts[i][1]);
    }
    layOut(screen);
    showPressed(screen);
    screen.setVisible(window, false);
    return true;
}

void WindowScrollBar::placePiece(ts2::ui::Screen& screen, int piece, int position, int length, int across) {
    if (horizontal) {
        screen.setSize(piece, length, across);
        screen.setPosition(piece, position, 0);
    } else {
        screen.setSize(piece, across, length);
        screen.setPosition(piece, 0, position);
    }
}

void WindowScrollBar::layOut(ts2::ui::Screen& screen) {
    if (window < 0) return;
    const int barLength = horizontal ? screen.width(window) : screen.height(window);
    placePiece(screen, pieces[0], 0, arrowLength, thickness);
    // The track takes what the two arrows leave, and nothing when the bar is shorter than both.
    placePiece(screen, pieces[1], arrowLength, std::max(barLength - 2 * arrowLength, 0), thickness);
    placePiece(screen, pieces[2], barLength - arrowLength, arrowLength, thickness);
}

void WindowScrollBar::update(ts2::ui::Screen& screen) {
    if (window < 0) return;
    // Past this check 0 < page < content holds, so the divisions below have positive divisors.
    if (page >= content || page <= 0) {
        screen.setVisible(window, false);
        return;
    }
    screen.setVisible(window, true);
    layOut(screen);
    const int barLength = horizontal ? screen.width(window) : screen.height(window);
    // The thumb takes the page's share of the bar, but no less than its two caps and no more than
    // the bar: a bar of 200 with page 100 of content 400 gives 50. The product is taken in 64 bits
    // so that large contents do not overflow it.
    thumbLength = std::min(
        std::max(static_cast<int>(static_cast<long long>(barLength) * page / content), 2 * capLength), barLength);
    const int rest = std::max(content - page, 0);
    // Maps offsets 0 to rest onto the length the thumb can travel, with half of rest added to
    // round to the nearest pixel. With bar 200, thumb 50, rest 300 and offset 100 this is (15000 +
    // 150) / 300, so 50.
    thumbPosition =
        rest > 0 ? static_cast<int>((static_cast<long long>(barLength - thumbLength) * offset + rest / 2) / rest) : 0;
    placePiece(screen, pieces[3], thumbPosition, capLength, frameWidth);
    placePiece(screen, pieces[4], thumbPosition + capLength, std::max(thumbLength - 2 * capLength, 0), frameWidth);
    placePiece(screen, pieces[5], thumbPosition + thumbLength - capLength, capLength, frameWidth);
}

ScrollBarPart WindowScrollBar::hitTest(const ts2::ui::Screen& screen, int x, int y) const {
    if (window < 0 || !screen.isShown(window)) return 0;
    const auto [left, top] = screen.screenPosition(window);
    if (x < left || x >= left + screen.width(window) || y < top || y >= top + screen.height(window)) return 0;
    // Measured from the bar's own start, as thumbPosition is; the thumb's place is the one from
    // the last update.
    const int p = horizontal ? x - left : y - top;
    if (p < thumbPosition) return 1;
    if (p < thumbPosition + thumbLength) return 3;
    return 2;
}

int WindowScrollBar::offsetAlong(const ts2::ui::Screen& screen, int x, int y) const {
    const auto [left, top] = screen.screenPosition(window);
    return horizontal ? x - left : y - top;
}

void WindowScrollBar::pageStep(ts2::ui::Screen& screen) {
    // One unit of the old page stays in view, and a page of 1 still moves by 1.
    int step = std::max(page - 1, 1);
    if (pressed == 1) step = -step;
    // The upper limit keeps the last page full; it is 0 when everything fits.
    offset = std::clamp(offset + step, 0, std::max(content - page, 0));
    update(screen);
}

void WindowScrollBar::showPressed(ts2::ui::Screen& screen) {
    if (window < 0) return;
    // A pressed thumb wins over a hovered one. Frame 0 is not used; with frames 16 wide, a hovered
    // thumb shows 32 to 48.
    const int frame = pressed == 3 ? 3 : hovered == 3 ? 2 : 1;
    const int cuts[3][2] = {{0, lengthB / 4}, {lengthB / 4, lengthB - lengthB / 4}, {lengthB - lengthB / 4, lengthB}};
    for (int i = 0; i < 3; ++i) {
        const int a0 = frame * frameWidth, a1 = (frame + 1) * frameWidth;
        if (horizontal) screen.setSourceRect(pieces[3 + i], cuts[i][0], a0, cuts[i][1], a1);
        else screen.setSourceRect(pieces[3 + i], a0, cuts[i][0], a1, cuts[i][1]);
    }
}

} // namespace app
