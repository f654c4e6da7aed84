// Pointer input on the screen: hit tests, button states and clicks, hover tips and tip pop-ups,
// the hover label and the message balloon.

#include "ui/screen.hpp"

#include "content/ui_data.hpp"
#include "diagnostics/log.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::ui {

namespace {

constexpr std::uint32_t kTipScriptGroup = 0xA99D8A11;
// Window ids looked up inside the pop-up script for the title, the text and the optional extra
// line.
constexpr std::uint32_t kTipTitleId = 161;
constexpr std::uint32_t kTipTextId = 162;
constexpr std::uint32_t kTipExtraId = 163;
// The window with this id carries in its caption the id of the window the pop-up has to line up
// with.
constexpr std::uint32_t kTipAnchorId = 0xAAAA;
constexpr std::uint32_t kBalloonGroup = 0x499DB772;
constexpr std::uint32_t kBalloonInstance = 0x14416191;

} // namespace

// Joins separately rendered lines into one picture. The y of a line says where its baseline goes,
// and origin returns the row of the result that stands for y = 0. Callers subtract origin when
// placing the picture.
tga::Pixels mergeLinePictures(const std::vector<LinePicture>& lines, int& origin) {
    origin = 0;
    int bottom = 0;
    int width = 0;
    for (const LinePicture& l : lines) {
        // Finds how far the lines reach above and below y = 0. A 16 high picture with baseline 12
        // at y 9 gives origin 3 and bottom 13. A second one at y 25 raises bottom to 29, so the
        // result is 32 high and the second line starts at row 25 + 3 - 12 = 16.
        origin = std::max(origin, l.line.baseline - l.y);
        bottom = std::max(bottom, l.line.pixels.height + l.y - l.line.baseline);
        width = std::max(width, l.line.pixels.width);
    }
    tga::Pixels out;
    // The height is capped, and rows that fall outside are skipped in the copy loop. An empty list
    // gives a 0 by 0 picture.
    const int height = std::clamp(origin + bottom, 0, 16384);
    out.width = width;
    out.height = height;
    out.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    for (const LinePicture& l : lines) {
        const tga::Pixels& p = l.line.pixels;
        const int top = l.y + origin - l.line.baseline;
        for (int row = 0; row < p.height; ++row) {
            const int y = top + row;
            if (y < 0 || y >= height) continue;
            for (int col = 0; col < p.width; ++col) {
                const std::uint8_t* src = &p.rgba[(static_cast<std::size_t>(row) * p.width + col) * 4];
                std::uint8_t* dst = &out.rgba[(static_cast<std::size_t>(y) * width + col) * 4];
                // Where line pictures overlap, the pixel with the higher alpha is kept whole. A
                // transparent margin therefore can't wipe out the letters of the line above.
                if (src[3] > dst[3]) std::copy(src, src + 4, dst);
            }
        }
    }
    return out;
}

// Buttons count as disabled by their buttonState and all other kinds by the enabled flag.
bool Screen::hittable(const Window& w) const {
    if (!w.visible || w.passive || w.ignoreMouse) return false;
    return w.kind == Btn ? w.buttonState != Disabled : w.enabled;
}

// Decides whether a point inside the rectangle really belongs to the window, which depends on its
// flags. It calls hitTest for children, and hitTest calls back here. The right and bottom borders
// are exclusive, so adjacent windows never share a pixel.
bool Screen::pointInside(int h, int px, int py, bool) const {
    const Window* w = win(h);
    if (!w) return false;
    const auto [sx, sy] = screenPosition(h);
    if (px < sx || px >= sx + w->width || py < sy || py >= sy + w->height) return false;
    // A container has no surface of its own: it is hit only where one of its children is,
    // including children that ignore the mouse.
    if (w->container) {
        for (const int c : w->children)
            if (hitTest(c, px, py, true)) return true;
        return false;
    }
    if (w->mouseTransparent) {
        // For kinds other than Gen, children that ignore the mouse still make the window solid.
        // For Gen only children that take the mouse count.
        const bool flag = w->kind != Gen;
        for (const int c : w->children)
            if (hitTest(c, px, py, flag)) return true;
        return false;
    }
    if (w->alphaHit) {
        // Builds the same sprites that drawing would use, children included, and looks for one
        // with a visible texel under the point. Clicks thus follow the drawn shape, at the cost of
        // a sprite list for each test.
        std::vector<Sprite> sprites;
        appendWindowSprites(h, sprites, kNoClip);
        // Tests the centre of the pixel, so that the point doesn't fall on the edge between two
        // texels.
        const float cx = static_cast<float>(px) + 0.5f, cy = static_cast<float>(py) + 0.5f;
        for (const Sprite& s : sprites) {
            if (s.a <= 0 || s.picture < 0 || static_cast<std::size_t>(s.picture) >= pictures_.size()) continue;
            const tga::Pixels& p = pictures_[static_cast<std::size_t>(s.picture)];
            if (p.width <= 0 || p.height <= 0) continue;
            if (cx < s.x0 || cx >= s.x1 || cy < s.y0 || cy >= s.y1) continue;
            // Turns the screen position into a texture coordinate, then into a texel index limited
            // to the picture. With u 0.25 and a width of 64 this is column 16.
            const float u = s.tx0 + (cx - s.x0) / (s.x1 - s.x0) * (s.tx1 - s.tx0);
            const float v = s.ty0 + (cy - s.y0) / (s.y1 - s.y0) * (s.ty1 - s.ty0);
            const int ix = static_cast<int>(std::clamp(u * p.width, 0.0f, static_cast<float>(p.width - 1)));
            const int iy = static_cast<int>(std::clamp(v * p.height, 0.0f, static_cast<float>(p.height - 1)));
            if (p.rgba.size() >= (static_cast<std::size_t>(iy) * p.width + ix + 1) * 4 &&
                p.rgba[(static_cast<std::size_t>(iy) * p.width + ix) * 4 + 3] != 0)
                return true;
        }
        return false;
    }
    return true;
}

// Children are tried before the window's own rectangle, so a child that sticks out of its parent
// still counts. Disabled and passive windows are not excluded here, in contrast to findHit.
bool Screen::hitTest(int h, int px, int py, bool evenIgnoringMouse) const {
    const Window* w = win(h);
    if (!w || !w->visible) return false;
    if (!evenIgnoringMouse && w->ignoreMouse) return false;
    for (const int c : w->children)
        if (hitTest(c, px, py, evenIgnoringMouse)) return true;
    return pointInside(h, px, py, evenIgnoringMouse);
}

// The topmost hittable window at the point within w's subtree, w itself included; -1 when w
// is passed over.
int Screen::findHit(int h, int px, int py) const {
    const Window* w = win(h);
    if (!w || !hittable(*w) || !pointInside(h, px, py, false)) return -1;
    // Children are walked from last to first because the last one is drawn on top. One that is
    // passed over lets the search go on to the sibling below it, and with no child hit the window
    // itself is the answer.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        if (const int found = findHit(*it, px, py); found >= 0) return found;
    return h;
}

int Screen::windowAt(int px, int py) const {
    // While a modal window is set, nothing outside its subtree can be hit. If it is hidden or
    // gone, the answer is -1 everywhere.
    if (modal >= 0) {
        if (!win(modal) || !isShown(modal)) return -1;
        return findHit(modal, px, py);
    }
    for (auto it = topLevel_.rbegin(); it != topLevel_.rend(); ++it)
        if (const int found = findHit(*it, px, py); found >= 0) return found;
    return -1;
}

// Looks only at the topmost window: a panel that covers a button hides it from the pointer, and
// the result is then empty.
std::optional<int> Screen::buttonAt(int px, int py) const {
    const int w = windowAt(px, py);
    if (w >= 0 && windows_[static_cast<std::size_t>(w)].kind == Btn) return w;
    return std::nullopt;
}

// Tells whether the pointer is over something drawn, by rectangles alone and without regard to
// modal. Windows that are neither buttons nor have a picture don't count, so an invisible layout
// window doesn't block what lies behind it.
bool Screen::isOverUi(int px, int py) const {
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        const Window& w = windows_[i];
        if (w.kind != Btn && w.picture < 0) continue;
        if (w.passive || !isShown(static_cast<int>(i))) continue;
        const auto [sx, sy] = screenPosition(static_cast<int>(i));
        if (px >= sx && px < sx + w.width && py >= sy && py < sy + w.height) return true;
    }
    return false;
}

// Walks in drawing order and keeps overwriting found, so the topmost match wins. Windows that
// can't be clicked are included, since a tip may belong to a label or a disabled button. A within
// of -1 means no limit.
int Screen::tipWindowAt(int px, int py, int within) const {
    int found = -1;
    const std::function<void(int)> walk = [&](int h) {
        const Window* w = win(h);
        if (!w) return;
        if (!w->tipText.empty() && isShown(h) && (modal < 0 || isWithin(h, modal)) &&
            (within < 0 || isWithin(h, within))) {
            const auto [sx, sy] = screenPosition(h);
            if (px >= sx && px < sx + w->width && py >= sy && py < sy + w->height) found = h;
        }
        for (const int c : w->children) walk(c);
    };
    for (const int t : topLevel_) walk(t);
    return found;
}

// Takes the current pointer state and returns a button only on the call where the release
// completes a click. It also updates the hover tip and recomputes the state of the buttons that
// aren't disabled.
std::optional<int> Screen::handleMouse(int px, int py, bool buttonDown, double time) {
    const std::optional<int> button = buttonAt(px, py);
    const int b = button.value_or(-1);
    int tipWindow;
    if (b >= 0 && !windows_[static_cast<std::size_t>(b)].tipText.empty()) {
        tipWindow = b;
    } else {
        // A button without its own tip may use one from its parent's subtree, or from its own if
        // it has no parent. This keeps tips of unrelated windows behind the button from showing.
        int within = -1;
        if (b >= 0)
            within =
                windows_[static_cast<std::size_t>(b)].parent >= 0 ? windows_[static_cast<std::size_t>(b)].parent : b;
        tipWindow = tipWindowAt(px, py, within);
    }
    // The delay restarts only when the tip window changes, so moving the pointer within one window
    // doesn't reset it.
    if (tipWindow != hoveredTip) {
        hoverStart = time;
        hoveredTip = tipWindow;
        updateHoverTip(tipWindow);
    }
    std::optional<int> result;
    if (!buttonDown) {
        // The release counts if the pointer is on the pressed button or on one of its group, and
        // the result is the button under the pointer. Pressing one option and letting go over
        // another in the group thus picks the second.
        if (pressed >= 0 && sameButtonGroup(pressed, b)) result = b;
        pressed = -1;
    } else if (pressed < 0) {
        pressed = b;
        if (b >= 0 && onPress) onPress(b);
    }
    // Looked up after onPress has run, so no window pointer is held across the callback.
    const Window* held = win(pressed);
    for (std::size_t i = 0; i < windows_.size(); ++i) {
        Window& w = windows_[i];
        if (w.kind != Btn || w.buttonState == Disabled) continue;
        const int h = static_cast<int>(i);
        const bool over = sameButtonGroup(h, b);
        if (pressed >= 0) {
            // While a button is held, only that button or its group can look pressed, and only
            // under the pointer. All other enabled buttons go back to Normal, so nothing else
            // lights up during a drag.
            const bool mine = h == pressed || (held && held->buttonGroup >= 0 && w.buttonGroup == held->buttonGroup);
            w.buttonState = mine && over ? Down : Normal;
        } else {
            w.buttonState = over ? Hover : Normal;
        }
    }
    return result;
}

// Closes the old pop-up, then prepares the tip for w; with w at -1 it only closes. The tip is
// prepared at once, and draw decides when it is due.
void Screen::updateHoverTip(int w) {
    if (tipPopup >= 0) {
        const int popup = tipPopup;
        tipPopup = -1;
        destroyWindow(popup);
    }
    if (!win(w)) return;
    const TipText tip = parseTipText(windows_[static_cast<std::size_t>(w)].tipText);
    if (tip.kind == TipKind::Popup) tipPopup = openTipPopup(tip);
    // Plain tips come here, and so do pop-up tips whose script couldn't be opened, which fall back
    // to a picture.
    if (tipPopup < 0) makeTipPicture(w);
}

void Screen::makeTipPicture(int w) {
    Window* r = win(w);
    // The picture is made once for each window and reused on later hovers.
    if (!r || r->tipText.empty() || r->tipPicture >= 0) return;
    const TipText tip = parseTipText(r->tipText);
    const FontStyle& titleStyle = fonts.style("HoverTipTitle");
    const FontStyle& textStyle = fonts.style("0xa85f1a83");
    int titleWidth = 0, textWidth = 0;
    const std::vector<std::string> titleLines = wrapBalloonText(tip.title, titleStyle, titleWidth);
    const std::vector<std::string> textLines = wrapBalloonText(tip.text, textStyle, textWidth);
    const int lhT = fonts.lineHeight(titleStyle), lhX = fonts.lineHeight(textStyle);
    const int aT = fonts.ascent(titleStyle), aX = fonts.ascent(textStyle);
    std::vector<LinePicture> lines;
    for (std::size_t i = 0; i < titleLines.size(); ++i)
        lines.push_back({fonts.renderText(titleStyle, titleLines[i]), lhT * static_cast<int>(i) + 9});
    // Text starts below the title lines, with a gap of 4 only when both parts exist. With one
    // title line of 16, top is 20. For ascents of 12 and 11 the first text baseline is then 20 +
    // 11 - 12 + 9 = 28.
    const int top = lhT * static_cast<int>(titleLines.size()) + (!titleLines.empty() && !textLines.empty() ? 4 : 0);
    for (std::size_t j = 0; j < textLines.size(); ++j)
        lines.push_back({fonts.renderText(textStyle, textLines[j]), top + (aX - aT + 9) + static_cast<int>(j) * lhX});
    int origin = 0;
    tga::Pixels merged = mergeLinePictures(lines, origin);
    r = win(w);
    r->tipOrigin = origin;
    r->tipWidth = std::max(titleLines.empty() ? 0 : titleWidth + 4, textWidth);
    r->tipHeight = top + static_cast<int>(textLines.size()) * lhX;
    const int index = addPicture(std::move(merged));
    win(w)->tipPicture = index;
}

// Creates the windows of a tip script, fills in the texts, makes room for long text and lines the
// pop-up up with its target. Returns the first window, or -1 if the script is missing or empty.
int Screen::openTipPopup(const TipText& tip) {
    const std::optional<std::vector<uiscript::Element>> script = ui.uiScript(kTipScriptGroup, tip.popupScript);
    if (!script || script->empty()) return -1;
    int popup = -1;
    for (const uiscript::Element& e : *script) {
        const int h = createWindow(e, -1);
        topLevel_.push_back(h);
        if (popup < 0) popup = h;
    }
    // The pop-up has to sit at 0, 0 until the end, because the anchor step reads the screen
    // position of the anchor as its offset within the pop-up.
    setPosition(popup, 0, 0);
    // A passive window is passed over by findHit together with its children, so the pop-up can't
    // take the pointer away from the window that opened it.
    makePassive(popup);
    if (const int t = findChild(popup, kTipTitleId); t >= 0) setCaption(t, tip.title);
    const int textWindow = findChild(popup, kTipTextId);
    if (textWindow >= 0) {
        setCaption(textWindow, tip.text);
        const Window& tw = windows_[static_cast<std::size_t>(textWindow)];
        // The height the text lacks. Text of 60 with gutters of 5 and 5 in a window of 50 gives
        // 20; the text window and the pop-up both grow by that much.
        const int g = textHeight(textWindow) + tw.gutters[1] + tw.gutters[3] - tw.height;
        if (g > 0) {
            // Taken before setSize, because tw refers to the live window and would afterwards show
            // the new height.
            const int oldBottom = tw.y + tw.height;
            const int left = tw.x, right = tw.x + tw.width;
            setSize(textWindow, tw.width, tw.height + g);
            Window& p = windows_[static_cast<std::size_t>(popup)];
            p.height += g;
            for (const int c : p.children) {
                if (c == textWindow) continue;
                Window& cw = windows_[static_cast<std::size_t>(c)];
                const bool overlaps = cw.x < right && cw.x + cw.width > left;
                // Only windows that started below the text and share some of its columns move
                // down. The anchor moves whatever its column.
                if (cw.y >= oldBottom && (overlaps || cw.id == kTipAnchorId)) cw.y += g;
            }
        }
    }
    if (!tip.extra.empty()) {
        if (const int extra = findChild(popup, kTipExtraId); extra >= 0) {
            setCaption(extra, tip.extra);
            if (textWindow >= 0) {
                const Window& tw = windows_[static_cast<std::size_t>(textWindow)];
                // Placed directly below the text window, so this has to follow the growth step
                // above.
                setPosition(extra, tw.x, tw.y + tw.height);
            }
            setVisible(extra, true);
        }
    }
    if ((tip.picture1 != 0 && findChild(popup, 180) >= 0) || (tip.picture2 != 0 && findChild(popup, 181) >= 0))
        log::warnOnce("tips: a tip popup's pictures aren't shown yet", __FILE__, __LINE__);
    if (const int anchor = findChild(popup, kTipAnchorId); anchor >= 0) {
        std::string_view c = caption(anchor);
        // Only the part before the colon counts. Leading blanks and a 0x prefix are dropped, and
        // hex digits are read up to the first other character, so 0x1F gives 31.
        c = c.substr(0, c.find(':'));
        while (!c.empty() && (c.front() == ' ' || c.front() == '\t')) c.remove_prefix(1);
        if (c.size() >= 2 && c[0] == '0' && (c[1] == 'x' || c[1] == 'X')) c.remove_prefix(2);
        std::uint32_t target = 0;
        bool any = false;
        for (const char ch : c) {
            int d = -1;
            if (ch >= '0' && ch <= '9') d = ch - '0';
            else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
            else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
            if (d < 0) break;
            target = target * 16 + static_cast<std::uint32_t>(d);
            any = true;
        }
        if (any) {
            // Searches from the topmost window down and skips the pop-up itself, which could
            // contain the same id.
            for (auto it = topLevel_.rbegin(); it != topLevel_.rend(); ++it) {
                if (*it == popup) continue;
                const int found = findVisibleChild(*it, target);
                if (found < 0) continue;
                const auto [tx, ty] = screenPosition(found);
                const auto [ax, ay] = screenPosition(anchor);
                // Moves the pop-up so that its anchor lands on the target. A target at 300, 200
                // and an anchor at 20, 50 put the pop-up at 280, 150.
                setPosition(popup, tx - (ax - 0), ty - (ay - 0));
                break;
            }
        }
    }
    return popup;
}

// Can be called repeatedly with the same text, as the picture is rendered again only on a change.
// Empty text leaves labelPicture at -1, and draw then shows no label.
void Screen::setHoverLabel(const std::string& text) {
    if (text == hoverLabel) return;
    releasePicture(labelPicture);
    labelPicture = -1;
    hoverLabel = text;
    if (text.empty()) return;
    TextPicture p = fonts.renderText(fonts.style("Default"), text);
    labelWidth = std::max(0, p.pixels.width - 2);
    labelBaseline = p.baseline;
    labelPicture = addPicture(std::move(p.pixels));
}

// Replaces the balloon's text and its pictures; the same text again changes nothing, and empty
// text leaves no pictures to draw.
void Screen::setBalloonText(const std::string& text) {
    if (text == balloonText) return;
    releasePicture(balloonTextPicture);
    releasePicture(balloonFramePicture);
    balloonTextPicture = -1;
    balloonFramePicture = -1;
    balloonText = text;
    if (text.empty()) return;
    // A failed load is stored as an empty picture, so the image is requested only once.
    if (!balloonFrameImage) balloonFrameImage = ui.image(kBalloonGroup, kBalloonInstance).value_or(tga::Pixels{});
    const FontStyle& style = fonts.style("Default");
    const std::vector<std::string> lines = wrapBalloonText(text, style, balloonTextWidth);
    const int lh = fonts.lineHeight(style);
    const auto t1 = fonts.typeOneAscent(style);
    const int asc = t1 ? t1->first : fonts.ascent(style);
    std::vector<LinePicture> pictures;
    // The y values are baselines: the first line sits one ascent below the top, and each further
    // one a line height lower.
    for (std::size_t i = 0; i < lines.size(); ++i)
        pictures.push_back({fonts.renderText(style, lines[i]), asc + static_cast<int>(i) * lh});
    balloonTextHeight = static_cast<int>(lines.size()) * lh;
    balloonTextPicture = addPicture(mergeLinePictures(pictures, balloonTextOrigin));
    balloonLayout = BalloonLayout{};
    placeBalloon();
}

// draw reads balloonLayout and not this point, so the layout has to be redone after every move.
void Screen::setBalloonPlace(int px, int py) {
    balloonX = px;
    balloonY = py;
    placeBalloon();
}

} // namespace ts2::ui
