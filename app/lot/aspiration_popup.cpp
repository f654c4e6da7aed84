/*
 * Shows a popup beside a panel once the pointer has rested on the panel's hover window for half a
 * second. build must come first, as it supplies the screen and panel. mouseMoved then notes when
 * the pointer enters or leaves, and tick opens the popup when the rest is long enough. The popup's
 * window is loaded on first need, kept, and laid out anew from its texts at each opening.
 */
#include "app/lot/aspiration_popup.hpp"

#include "ui/screen.hpp"

namespace app {

namespace {

constexpr std::uint32_t kPopupScript = 0x4906502A;
constexpr std::uint64_t kRestNs = 500'000'000;

int bottomOf(const ts2::ui::Screen& s, int w) { return s.y(w) + s.height(w); }

} // namespace

void AspirationPopup::build(ts2::ui::Screen& s, int panelWindow) {
    screen = &s;
    panel = panelWindow;
    hoverWindow = s.findChild(panel, 0xBB0001);
    s.setVisible(hoverWindow, true);
}

// The hover window and all its ancestors must be visible. The right and bottom edges lie outside:
// a window at x 10 of width 20 covers 10 to 29.
bool AspirationPopup::inside(int x, int y) const {
    if (hoverWindow < 0) return false;
    const ts2::ui::Screen& s = *screen;
    for (int w = hoverWindow; w >= 0; w = s.parent(w))
        if (!s.isVisible(w)) return false;
    const auto [wx, wy] = s.screenPosition(hoverWindow);
    return x >= wx && y >= wy && x < wx + s.width(hoverWindow) && y < wy + s.height(hoverWindow);
}

void AspirationPopup::hide() {
    open = false;
    screen->setVisible(popup, false);
}

void AspirationPopup::mouseMoved(int x, int y) {
    pointerX = x;
    pointerY = y;
    if (!screen) return;
    ts2::ui::Screen& s = *screen;
    const bool in = inside(x, y);
    if (in && !hovering) {
        hoverStart = clock.ns();
        open = false;
        const int marker = s.findChild(panel, 0x2E9CAC56), strip = s.findChild(panel, 0xA94E97E5);
        // The distance from marker to strip is measured once, on entering, and only while the
        // marker is visible; without it fill uses the loaded arrow height.
        if (marker >= 0 && strip >= 0 && s.isVisible(marker)) offset = s.y(strip) - s.y(marker);
        else offset.reset();
    } else if (!in && hovering) {
        hide();
    }
    hovering = in;
}

void AspirationPopup::tick(const std::function<Content()>& content) {
    if (!screen || !hovering) return;
    // Checked again with the last pointer position, because the panel can move or be hidden
    // without any mouse movement.
    if (!inside(pointerX, pointerY)) {
        hide();
        hovering = false;
        return;
    }
    // An open popup keeps its content until the pointer leaves and enters again.
    if (open) return;
    const std::uint64_t now = clock.ns();
    // The first test keeps the unsigned subtraction from wrapping round when the clock reads
    // earlier than the start.
    if (now < hoverStart || now - hoverStart < kRestNs) return;
    if (!fill(content ? content() : Content{})) return;
    open = true;
    screen->setVisible(popup, true);
    screen->bringToFront(popup);
}

bool AspirationPopup::fill(const Content& c) {
    ts2::ui::Screen& s = *screen;
    if (popup < 0) {
        // A failed load is remembered, so the script is not loaded again on each tick.
        if (loadFailed) return false;
        popup = s.loadScript(kPanelScripts, kPopupScript, 0, 0, -1);
        if (popup < 0) {
            loadFailed = true;
            return false;
        }
        s.setVisible(popup, false);
        s.makePassive(popup);
        for (const std::uint32_t id : {40961u, 40963u, 40972u, 40974u, 40968u})
            s.setWrapped(s.findChild(popup, id), true);
        const int one = directChild(s, popup, 1), two = directChild(s, popup, 2), foot = s.findChild(popup, 40968);
        if (one >= 0 && two >= 0 && foot >= 0) {
            // These measures must come from the layout as loaded, since the code below resizes and
            // moves the same windows at every opening. If one ends at 100 and two starts at 97,
            // topOverlap is 3.
            arrowHeight = s.height(two);
            topOverlap = bottomOf(s, one) - s.y(two);
            rightMargin = s.width(popup) - s.x(two) - s.width(two);
            arrowInset = s.x(directChild(s, two, 1));
            bottomMargin = s.height(popup) - s.y(foot) - s.height(foot);
        }
    }
    const auto child = [&](std::uint32_t id) { return s.findChild(popup, id); };
    const auto place = [&](int w, int y) { s.setPosition(w, s.x(w), y); };
    // The layout runs from top to bottom: a window's text is fitted before the next one is placed
    // against its bottom edge.
    const int a = child(40961), b = child(40963);
    s.fitHeightToText(a);
    s.fitHeightToText(b);
    place(b, bottomOf(s, a) - 2);
    place(child(40962), s.y(b) + 4);
    const int top = child(40960);
    s.setSize(top, s.width(top), bottomOf(s, b) - s.y(top));
    const int title = child(40964), subtitle = child(40966);
    place(title, bottomOf(s, top) + 3);
    s.setCaption(title, c.title);
    s.fitHeightToText(title);
    place(subtitle, bottomOf(s, title));
    s.setCaption(subtitle, c.subtitle);
    place(child(40965), s.y(subtitle));
    // `bottom` tracks where the foot may start: below the subtitle, or below the detail box when
    // there is one.
    int bottom = bottomOf(s, subtitle);
    const int textWindow = child(40969), box = child(40970);
    s.setVisible(textWindow, c.detail.has_value());
    s.setVisible(box, c.detail.has_value());
    if (c.detail) {
        place(textWindow, bottom - 4);
        s.setCaption(textWindow, c.text);
        s.fitHeightToText(textWindow);
        place(box, bottomOf(s, textWindow) - 3);
        const int pictureWindow = s.findChild(box, 40971);
        ts2::tga::Pixels picture = c.detail->picture != 0 ? panelPicture(s, c.detail->picture) : ts2::tga::Pixels{};
        const bool withPicture = picture.width > 0 && picture.height > 0;
        if (withPicture)
            s.setPicture(pictureWindow, centredOn(picture, s.width(pictureWindow), s.height(pictureWindow)));
        s.setVisible(pictureWindow, withPicture);
        s.setVisible(child(40973), withPicture && c.detail->marked);
        const int heading = child(40972), body = child(40974);
        s.setCaption(heading, c.detail->heading);
        s.fitHeightToText(heading);
        place(body, bottomOf(s, heading) - 8);
        s.setCaption(body, c.detail->body);
        s.fitHeightToText(body);
        if (bottomOf(s, body) < 53) s.setSize(box, s.width(box), 53);
        bottom = bottomOf(s, box);
    }
    const int foot = child(40968), footBack = child(40967);
    place(foot, bottom + 9);
    s.fitHeightToText(foot);
    s.setPosition(footBack, s.x(foot), s.y(foot));
    s.setSize(footBack, s.width(foot), s.height(foot));

    const int one = directChild(s, popup, 1), two = directChild(s, popup, 2), anchor = s.findChild(panel, 0xCD8B8B20);
    if (one >= 0 && two >= 0 && anchor >= 0) {
        // The popup is u high above the arrow part and h high within it. With the foot ending at
        // 200, a bottom margin of 10 and an arrow height of 30, u is 180 and the whole 210; an
        // offset of 25 with an inset of 4 makes h 29 and the whole 209.
        const int h = offset ? arrowInset + *offset : arrowHeight;
        const int u = bottomMargin + bottomOf(s, foot) - arrowHeight;
        const int width = s.width(popup);
        s.setSize(popup, width, h + u);
        s.setSize(one, s.width(one), u + topOverlap - s.y(one));
        s.setSize(two, 2 * arrowInset + s.width(anchor), h);
        // Keeps the loaded right margin. It must precede placing the popup, which reads the new x
        // of `two` to set its left edge one inset left of the anchor and the popup's bottom level
        // with the anchor's.
        s.setPosition(two, width - rightMargin - 2 * arrowInset - s.width(anchor), u);
        const auto [ax, ay] = s.screenPosition(anchor);
        s.setPosition(popup, ax - arrowInset - s.x(two), ay + s.height(anchor) - (h + u));
    }
    return true;
}

} // namespace app
