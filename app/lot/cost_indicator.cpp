// The floating cost of a step, the price label of a plan and the size note of a drag: outlined
// text drawn into passive windows of the screen.

#include "app/lot/buy_hand.hpp"

#include "content/text_format.hpp"
#include "formats/ui_script.hpp"
#include "ui/screen.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace app {

namespace {

constexpr float kShowMilliseconds = 1500;
// Over the full 1500 milliseconds this adds up to a rise of 200 pixels.
constexpr float kRisePerMillisecond = 0.13333334f;
constexpr int kMargin = 15;

// Gives back a negative id when the window could not be added, which the callers test before they
// draw.
int makeWindow(ts2::ui::Screen& screen, int width, int height) {
    ts2::uiscript::Element element;
    element.attributes = {{"iid", "IGZWinGen"},
                          {"winflag_visible", "yes"},
                          {"winflag_ignoremouse", "yes"},
                          {"paint", "yes"},
                          {"area", fmt::format("(0,0,{},{})", width, height)}};
    const int window = screen.addWindows({element}, 0, 0, -1);
    if (window >= 0) screen.makePassive(window);
    return window;
}

void putPicture(ts2::ui::Screen& screen, int window, OutlinedText picture) {
    screen.setSize(window, picture.width, picture.height);
    screen.setPicture(window, ts2::tga::Pixels{picture.width, picture.height, std::move(picture.pixels)});
}

} // namespace

// A positive amount is a cost and is shown as negative money. A gain of 50 comes in as -50 and
// becomes "+" followed by moneyText(50).
std::string amountText(std::int64_t amount) {
    const std::string money = ts2::content::moneyText(-amount);
    return amount < 0 ? "+" + money : money;
}

std::string dragSizeText(const std::array<int, 2>& anchor, const std::array<int, 2>& end, bool diagonal) {
    const int dx = anchor[0] - end[0], dy = anchor[1] - end[1];
    if (diagonal) {
        // Half the sum and half the difference are the lengths along the two diagonals. With dx 6
        // and dy 2, a is 4 and dx - a is 2, which gives "4 x 2 (diagonal)".
        const int a = (dy + dx) / 2;
        return fmt::format("{} x {} (diagonal)", std::abs(a), std::abs(dx - a));
    }
    return fmt::format("{} x {}", std::abs(dx), std::abs(dy));
}

// Uses only the alpha of the rendered text and stamps it nine times: eight black copies form the
// outline around one coloured copy.
OutlinedText renderOutlinedText(ts2::ui::Screen& screen, const std::string& text, std::uint8_t red, std::uint8_t green,
                                std::uint8_t blue) {
    const auto& style = screen.fonts.style("CostIndicator");
    const ts2::ui::TextPicture rendered = screen.fonts.renderText(style, text);
    const int w = rendered.pixels.width, h = rendered.pixels.height;
    OutlinedText out;
    // The 4 extra pixels make room for the offsets 1 to 3 and leave a clear pixel at each edge.
    out.width = std::max(w + 4, 128);
    out.height = h + 4;
    out.pixels.assign(std::size_t(out.width) * std::size_t(out.height) * 4, 0);
    struct Copy {
        int dx, dy;
        bool coloured;
    };
    // The coloured copy has to come last, or the black ones would be painted over it.
    static constexpr Copy kCopies[] = {{1, 1, false}, {1, 2, false}, {1, 3, false}, {2, 1, false}, {2, 3, false},
                                       {3, 1, false}, {3, 2, false}, {3, 3, false}, {2, 2, true}};
    for (const Copy& copy : kCopies) {
        const std::array<float, 3> colour =
            copy.coloured ? std::array<float, 3>{float(red), float(green), float(blue)} : std::array<float, 3>{0, 0, 0};
        // Text narrower than the picture is pushed to the right: 40 pixels in 128 put the coloured
        // copy at 2 + 128 - 40 - 4 = 86, so it ends 2 pixels before the edge.
        const int left = copy.dx + out.width - w - 4;
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                const std::size_t from = (std::size_t(row) * std::size_t(w) + std::size_t(col)) * 4;
                if (from + 3 >= rendered.pixels.rgba.size()) continue;
                const float d = float(rendered.pixels.rgba[from + 3]) / 255.0f;
                const int x = left + col, y = copy.dy + row;
                // Skipping pixels without alpha also keeps g above zero for the division below.
                if (!(d > 0) || x < 0 || y < 0 || x >= out.width || y >= out.height) continue;
                std::uint8_t* px = &out.pixels[(std::size_t(y) * std::size_t(out.width) + std::size_t(x)) * 4];
                const float a = float(px[3]) / 255.0f;
                // Blends over what is there with colours not multiplied by alpha. White at d 0.5
                // over opaque black gives g 1 and a channel of 127.
                const float g = (1 - d) * a + d;
                for (int c = 0; c < 3; ++c)
                    px[c] = std::uint8_t(
                        std::clamp((colour[std::size_t(c)] * d + float(px[c]) * a * (1 - d)) / g, 0.0f, 255.0f));
                px[3] = std::uint8_t(std::clamp(g * 255.0f, 0.0f, 255.0f));
            }
    }
    return out;
}

// --- the cost indicator ---

void CostIndicator::show(ts2::ui::Screen& s, int amount, int atX, int atY) {
    OutlinedText picture = renderOutlinedText(s, amountText(amount), 255, 255, 255);
    // One window is made and reused. If that fails the id stays negative and the next call tries
    // again.
    if (window < 0) window = makeWindow(s, picture.width, picture.height);
    if (window < 0) return;
    putPicture(s, window, std::move(picture));
    s.bringToFront(window);
    s.setVisible(window, true);
    x = atX;
    y = atY;
    // A new amount starts the full time again, even while the last one is still fading.
    remaining = kShowMilliseconds;
    place(s);
}

// Fade and rise both follow from the remaining time. At 1500 the alpha is 255 and the rise 0; at
// 750 they are 127 and 100 pixels.
void CostIndicator::place(ts2::ui::Screen& s) {
    const int alpha = std::clamp(static_cast<int>(remaining * 0.17f), 0, 255);
    const int top = static_cast<int>(float(y) - (kShowMilliseconds - remaining) * kRisePerMillisecond);
    s.setPosition(window, x - s.width(window) - kMargin, top - kMargin);
    s.setColor(window, {1, 1, 1, float(alpha) / 255.0f});
}

void CostIndicator::update(ts2::ui::Screen& s, double seconds) {
    if (window < 0 || remaining <= 0) return;
    remaining -= static_cast<float>(seconds * 1000.0);
    if (remaining <= 0) {
        remaining = 0;
        s.setVisible(window, false);
        return;
    }
    place(s);
}

void CostIndicator::hide(ts2::ui::Screen& s) {
    if (window >= 0) s.setVisible(window, false);
    remaining = 0;
}

void CostIndicator::show(std::int64_t amount, const std::array<int, 2>& point) {
    // The amount is recorded even when there is no screen to draw on.
    shown.push_back({amount, point});
    if (screen) show(*screen, static_cast<int>(amount), point[0], point[1]);
}

void CostIndicator::update(double seconds) {
    if (screen) update(*screen, seconds);
}

// --- the price label ---

namespace {

// The picture is drawn again only when the text differs from the stored one. Colour is not
// compared, so a caller that changes it has to empty the stored text first.
void showLine(ts2::ui::Screen& s, int& window, std::string& stored, const std::string& text,
              const std::array<std::uint8_t, 3>& colour, float opacity, int x, int y) {
    if (window < 0) {
        window = makeWindow(s, 1, 1);
        if (window < 0) return;
        // A new window has no picture yet, so the old text must not count as already drawn.
        stored.clear();
    }
    if (text != stored) {
        putPicture(s, window, renderOutlinedText(s, text, colour[0], colour[1], colour[2]));
        stored = text;
    }
    s.setColor(window, {1, 1, 1, opacity});
    s.bringToFront(window);
    s.setVisible(window, true);
    // Has to follow putPicture, because the window's width changes with the text.
    s.setPosition(window, x - s.width(window) - kMargin, y);
}

} // namespace

void PriceLabel::show(ts2::ui::Screen& s, int amount, bool notAffordable, const std::string& note, int x, int y) {
    const std::string text = amountText(amount);
    // The colour changes here while the text may not, so emptying priceText forces a new picture.
    if (notAffordable != cannotAfford) {
        priceText.clear();
        cannotAfford = notAffordable;
    }
    if (cannotAfford) showLine(s, priceWindow, priceText, text, {255, 40, 40}, 1.0f, x, y - kMargin);
    else showLine(s, priceWindow, priceText, text, {255, 255, 40}, 0.5882353f, x, y - kMargin);
    // The note sits 20 pixels below the price, at y + 5 against y - 15. An empty note hides the
    // window but keeps its text, so the same note can return without a new picture.
    if (!note.empty()) showLine(s, noteWindow, noteText, note, {255, 255, 255}, 1.0f, x, y + 5);
    else if (noteWindow >= 0) s.setVisible(noteWindow, false);
}

void PriceLabel::hide(ts2::ui::Screen& s) {
    if (priceWindow >= 0) s.setVisible(priceWindow, false);
    if (noteWindow >= 0) s.setVisible(noteWindow, false);
}

} // namespace app
