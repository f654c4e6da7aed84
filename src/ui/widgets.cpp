/*
 * Works out interface state and geometry as plain numbers and pixels. The strip animation reads
 * key=value texts once, restart picks a start position, and frameAt maps a time to a frame without
 * changing the object. layoutPie builds the menu boxes and shifts them onto the screen, and
 * pieItemAt tests the pointer against that same layout, so both depend on the same box shapes. The
 * scroll bar stores its place as a fraction from 0 to 1, while press, drag, repeat and release
 * share the pressed part and run in that order.
 */
#include "ui/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ts2::ui {

namespace {

// Setting bit 0x20 lowers ASCII capitals, so "TRUE" matches too; a trailing space makes the size
// wrong and the value false.
bool trueText(std::string_view v) {
    if (v.size() != 4) return false;
    const char t[] = "true";
    for (std::size_t i = 0; i < 4; ++i)
        if ((v[i] | 0x20) != t[i]) return false;
    return true;
}

// The value's leading decimal digits; nothing without digits or past 32 bits.
std::optional<std::uint32_t> leadingNumber(std::string_view v) {
    // The 64-bit sum is checked after each digit, so it can't wrap first: "30fps" gives 30, while
    // "4294967296" and "-5" give nothing.
    std::uint64_t n = 0;
    std::size_t i = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        n = n * 10 + static_cast<std::uint64_t>(v[i] - '0');
        if (n > 0xFFFFFFFFull) return std::nullopt;
    }
    if (i == 0) return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

} // namespace

FrameAnimation::FrameAnimation(const std::vector<std::string>& texts, int pictureWidth, int frameWidth,
                               unsigned defaultFrameRate)
    : frameRate(defaultFrameRate) {
    // A 640 pixel strip of 64 pixel frames has 10, unless a kFrameCount text replaces that; a
    // frame width of 0 gives none.
    frameCount = frameWidth > 0 ? pictureWidth / frameWidth : 0;
    for (const std::string& t : texts) {
        const std::size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        const std::string_view key = std::string_view(t).substr(0, eq);
        const std::string_view value = std::string_view(t).substr(eq + 1);
        if (key == "kRandomStartFrame") randomStartFrame = trueText(value);
        else if (key == "kPingPong") pingPong = trueText(value);
        else if (key == "kHideWhenDone") hideWhenDone = trueText(value);
        else if (key == "kType") type = value == "kAlphaFade" ? 2 : value == "kPixelStrip" ? 1 : 0;
        else {
            // Null means the key is not one of these numbers. A value without leading digits
            // leaves the field as it was, and a repeated key takes its last valid number.
            std::uint32_t* field = key == "kFrameRate"          ? &frameRate
                                   : key == "kDuration"         ? &duration
                                   : key == "kLoopCount"        ? &loopCount
                                   : key == "kDelay"            ? &delay
                                   : key == "kFirstFrameHold"   ? &firstFrameHold
                                   : key == "kLastFrameHold"    ? &lastFrameHold
                                   : key == "kStartFrameOffset" ? &startFrameOffset
                                                                : nullptr;
            const auto n = leadingNumber(value);
            if (field && n) *field = *n;
            if (key == "kFrameCount" && n) frameCount = static_cast<int>(std::min<std::uint32_t>(*n, 65536));
        }
    }
    if (frameRate != 0) {
        // Whole milliseconds per frame: a rate of 30 gives 33. Rates above 1000 give 0, and the
        // holds then stay 0 instead of dividing by it.
        frameMs = static_cast<int>(std::floor(1000.0f / static_cast<float>(frameRate)));
        if (frameMs != 0) {
            firstHoldFrames = static_cast<int>(firstFrameHold / static_cast<std::uint32_t>(frameMs));
            lastHoldFrames = static_cast<int>(lastFrameHold / static_cast<std::uint32_t>(frameMs));
        }
    }
    // A ping-pong run crosses the hold at an end once going in and once coming back, so each
    // crossing gets half: 3 frames become 1.
    if (pingPong) {
        firstHoldFrames /= 2;
        lastHoldFrames /= 2;
    }
    cycle = firstHoldFrames + frameCount + lastHoldFrames;
}

// The start is a position in the whole cycle, so adding the first hold begins playback past it.
// Fewer than 2 frames change nothing, which also keeps the modulo away from zero.
bool FrameAnimation::restart(unsigned random) {
    if (frameCount < 2) return false;
    startFrame = firstHoldFrames + static_cast<int>(startFrameOffset);
    if (randomStartFrame) startFrame += static_cast<int>(random % static_cast<unsigned>(frameCount));
    return true;
}

FrameAnimation::Frame FrameAnimation::frameAt(unsigned t) const {
    Frame out;
    long long position = startFrame;
    // The ping-pong branch divides by cycle - 1, so a cycle of 1 or less must stay out of here and
    // show the start position.
    if (t > delay && cycle > 1) {
        long long elapsed = static_cast<long long>(t) - delay;
        // Capping the elapsed time freezes the picture on the frame reached at the end of the
        // duration.
        if (duration != 0) elapsed = std::min<long long>(elapsed, duration);
        const long long steps = frameMs > 0 ? elapsed / frameMs : 0;
        const long long p = steps + startFrame;
        long long loops;
        if (pingPong) {
            // The turning point is shown once, so a pass has cycle - 1 steps. With a cycle of 5,
            // steps 0 to 8 give positions 0 1 2 3 4 3 2 1 0, and step 8 starts the second loop.
            const long long m = cycle - 1;
            const long long pass = p / m;
            position = pass % 2 == 0 ? p % m : cycle - 1 - p % m;
            loops = pass / 2;
        } else {
            position = p % cycle;
            loops = p / cycle;
        }
        out.finished = duration != 0 && elapsed >= duration;
        // Past the loop limit a ping-pong run rests where it started, and a plain one at a
        // position that maps to the last frame.
        if (loopCount != 0 && loops >= loopCount) {
            position = pingPong ? startFrame : cycle - lastHoldFrames;
            out.finished = true;
        }
    }
    // Turns a cycle position into a picture frame. With holds of 3 and 2 around 4 frames,
    // positions 0 to 3 give frame 0, 4 and 5 give 1 and 2, and 6 to 8 give 3.
    if (position <= firstHoldFrames) out.frame = 0;
    else if (position >= cycle - lastHoldFrames) out.frame = frameCount - 1;
    else out.frame = static_cast<int>(position - firstHoldFrames);
    return out;
}

// Rises from 0 on the first frame to 255 on the last; frame 2 of 5 gives 127. A single frame is
// opaque, which also avoids dividing by zero.
int FrameAnimation::fadeAlpha(int frame) const {
    if (frameCount <= 1) return 255;
    return static_cast<int>(std::floor(static_cast<double>(frame) / (frameCount - 1) * 255.0));
}

PieItemBox pieLabelBox(int x, int y, int textWidth, int iconHeight, int iconWidth) {
    int w = textWidth;
    // An icon takes the place of the 16 pixel right margin: text of 50 gives a box 82 wide, and
    // with a 20 pixel icon 86.
    if (iconWidth > 0) w = std::max(w + iconWidth - 16, 0);
    PieItemBox b;
    b.kind = 0;
    b.x = x;
    b.y = y;
    b.width = w + 32;
    b.left = x - b.width / 2;
    b.top = y - 21;
    b.height = 42;
    b.textLeft = 16;
    b.iconTop = (42 - iconHeight) / 2;
    b.iconLeft = b.width - iconWidth;
    return b;
}

PieItemBox pieItemBox(int kind, int x, int y, int textWidth, int iconHeight, int iconWidth) {
    if (kind == 0) return pieLabelBox(x, y, textWidth, iconHeight, iconWidth);
    int w = textWidth;
    if (iconWidth > 0) w = std::max(w + iconWidth - 16, 0);
    PieItemBox b;
    b.kind = kind;
    b.x = x;
    b.y = y;
    if (kind == 1 || kind == 5) {
        // Two equal sides around a 35 pixel middle, plus 16 at both ends. The halving drops an odd
        // pixel to keep the sides equal: 60 gives 91, and 67 is the least.
        b.width = std::max((w - 35) / 2, 0) * 2 + 67;
        b.height = 68;
        b.left = x - b.width / 2;
        // Both shapes are a 42 pixel band with a 26 pixel stem toward the menu's centre: below the
        // band for kind 1, above it for kind 5. The 26 added to iconTop and the band test in
        // pieItemAt rely on this.
        b.top = kind == 1 ? y - 48 : y - 21;
    } else {
        b.width = w + 54;
        b.height = 42;
        // Kinds 2 to 4 grow to the right of their point and 6 to 8 to the left, both overlapping
        // it by 14 pixels.
        b.left = kind <= 4 ? x - 14 : x - b.width + 14;
        b.top = (kind == 2 || kind == 8) ? y - 26 : (kind == 3 || kind == 7) ? y - 21 : y - 16;
    }
    b.iconTop = (42 - iconHeight) / 2 + (kind == 5 ? 26 : 0);
    if (kind >= 2 && kind <= 4) b.textLeft = 38;
    else if (kind >= 6) b.textLeft = iconWidth > 0 ? iconWidth : 16;
    else b.textLeft = iconWidth > 0 ? 16 : (b.width - textWidth) / 2;
    b.iconLeft = kind >= 6 ? 0 : b.width - iconWidth;
    return b;
}

PieLayout layoutPie(int cx, int cy, const std::vector<int>& textWidths, int iconHeight, int centreWidth,
                    int centreHeight, int screenWidth, int screenHeight, const std::vector<int>& iconWidths) {
    PieLayout L;
    L.x = cx;
    L.y = cy;
    L.left = cx - centreWidth / 2;
    L.top = cy - centreHeight / 2;
    L.width = centreWidth;
    L.height = centreHeight;
    const std::size_t n = std::max<std::size_t>(textWidths.size(), 1);
    constexpr float pi = std::numbers::pi_v<float>;
    for (std::size_t i = 0; i < textWidths.size(); ++i) {
        // Angles start straight up and run clockwise, hence sine for x and a subtracted cosine for
        // y.
        const float a = static_cast<float>(i) * 2.0f * pi / static_cast<float>(n);
        const int x = cx + static_cast<int>(68.0f * std::sin(a));
        const int y = cy - static_cast<int>(68.0f * std::cos(a));
        int kind;
        if (a == 0.0f) kind = 1;
        else if (a > 2.8797934f && a < 3.403392f) kind = 5;
        else if (a < pi / 4) kind = 2;
        else if (a <= 3 * pi / 4) kind = 3;
        else if (a < pi) kind = 4;
        else if (a < 5 * pi / 4) kind = 6;
        else if (a <= 7 * pi / 4) kind = 7;
        else kind = 8;
        const PieItemBox b =
            pieItemBox(kind, x, y, textWidths[i], iconHeight, i < iconWidths.size() ? iconWidths[i] : 0);
        // The far edges are taken before left and top move, since width and height are measured
        // from the old corner.
        const int right = std::max(L.left + L.width, b.left + b.width);
        const int bottom = std::max(L.top + L.height, b.top + b.height);
        L.left = std::min(L.left, b.left);
        L.top = std::min(L.top, b.top);
        L.width = right - L.left;
        L.height = bottom - L.top;
        L.items.push_back(b);
    }
    // Keep the whole menu on the screen: the right edge at most screenWidth - 1, the left at
    // least 1 (the left edge wins); likewise down.
    int dx = 0, dy = 0;
    if (L.left + L.width > screenWidth - 1) dx = screenWidth - 1 - (L.left + L.width);
    if (L.left + dx < 1) dx = 1 - L.left;
    if (L.top + L.height > screenHeight - 1) dy = screenHeight - 1 - (L.top + L.height);
    if (L.top + dy < 1) dy = 1 - L.top;
    // The centre moves along with the boxes because pieItemAt measures directions from it.
    L.x += dx;
    L.y += dy;
    L.left += dx;
    L.top += dy;
    for (PieItemBox& b : L.items) {
        b.x += dx;
        b.y += dy;
        b.left += dx;
        b.top += dy;
    }
    return L;
}

std::optional<std::size_t> pieItemAt(const PieLayout& L, int x, int y) {
    if (L.items.empty()) return std::nullopt;
    if (x < L.left - 30 || x >= L.left + L.width + 30 || y < L.top - 30 || y >= L.top + L.height + 30)
        return std::nullopt;
    const long long dx = x - L.x, dy = y - L.y;
    // Within 35 pixels of the centre nothing is chosen.
    if (dx * dx + dy * dy <= 1225) return std::nullopt;
    const auto inside = [&](int l, int t, int w, int h) { return x >= l && x < l + w && y >= t && y < t + h; };
    for (std::size_t i = 0; i < L.items.size(); ++i) {
        const PieItemBox& b = L.items[i];
        if (b.kind == 1 || b.kind == 5) {
            const int band = b.kind == 1 ? b.top : b.top + 26;
            if (inside(b.left, band, b.width, 42) || inside(b.left + (b.width - 35) / 2, b.top, 35, 68)) return i;
        } else if (inside(b.left, b.top, b.width, b.height)) {
            return i;
        }
    }
    // Outside the boxes the pointer's direction decides. The item points lie about equally far
    // from the centre, so the largest dot product is the nearest direction. Starting from 0 leaves
    // out items a quarter turn or more away, so the result can still be empty.
    std::optional<std::size_t> best;
    long long bestDot = 0;
    for (std::size_t i = 0; i < L.items.size(); ++i) {
        const long long dot = (L.items[i].x - L.x) * dx + (L.items[i].y - L.y) * dy;
        if (dot > bestDot) {
            bestDot = dot;
            best = i;
        }
    }
    return best;
}

// Up to 12 entries fit on one page; more are split by 11, and next wraps to 0 after the last page.
// With 30 entries the pages start at 0, 11 and 22, the last showing 8. Clamping first to count
// keeps the unsigned subtraction from wrapping.
PiePage piePage(std::size_t count, std::size_t first) {
    PiePage p;
    if (count <= 12 && first == 0) {
        p.shown = count;
        return p;
    }
    p.first = std::min(first, count);
    p.shown = std::min<std::size_t>(count - p.first, 11);
    p.next = p.first + p.shown < count ? p.first + p.shown : 0;
    p.paged = true;
    return p;
}

// The thumb's travel is length - 48, the two arrows and the thumb taken off, and dragThumb divides
// by it; 49 keeps it at least 1.
void ScrollBar::setLength(int l) { length = std::max(l, 49); }

// The fraction is kept, so a new range moves the position in proportion: 45 of 90 becomes 20 of
// 40. A shown count of 0 or less changes nothing.
void ScrollBar::setRange(int total, int shown) {
    if (shown <= 0) return;
    range = lineDivisor = std::max(total - shown, 0);
    pages = std::max(total, 0) / shown + 1;
}

int ScrollBar::position() const { return range ? static_cast<int>(static_cast<float>(range) * fraction + 0.5f) : 0; }

bool ScrollBar::setPosition(int p) {
    // Leaving early keeps the finer fraction a thumb drag may have set, which rounding back from a
    // whole position would lose.
    if (p == position()) return false;
    if (!range) {
        fraction = 0;
        return false;
    }
    const int before = position();
    fraction = static_cast<float>(std::clamp(p, 0, range)) / static_cast<float>(range);
    return position() != before;
}

int ScrollBar::thumbOffset() const {
    return range ? 16 + static_cast<int>(static_cast<float>(length - 48) * fraction) : 16;
}

// The tests run from the top down, so their order matters. At length 148 and fraction 0.5 the
// thumb covers 66 to 81, with page up above it and page down from 82 to 131.
int ScrollBar::partAt(int y) const {
    if (y < 16) return 1;
    const int thumb = thumbOffset();
    if (y < thumb) return 3;
    if (y <= thumb + 15) return 5;
    if (y < length - 16) return 4;
    return 2;
}

bool ScrollBar::step(int part) {
    const int line = lineDivisor ? range / lineDivisor : 0;
    // For 100 lines with 10 shown, range is 90 and pages is 11, so a page step is 91 / 11 = 8.
    const int pageStep = pages ? (range + 1) / pages : 0;
    switch (part) {
    case 1: return line != 0 && setPosition(position() - line);
    case 2: return line != 0 && setPosition(position() + line);
    case 3: return pageStep != 0 && setPosition(position() - pageStep);
    case 4: return pageStep != 0 && setPosition(position() + pageStep);
    default: return false;
    }
}

bool ScrollBar::press(int y, std::uint64_t timeMs) {
    pressed = partAt(y);
    pressedOver = true;
    lastStep = timeMs;
    return step(pressed);
}

bool ScrollBar::drag(int y, bool buttonDown) {
    if (pressed == 5) return dragThumb(y);
    // Sliding off the pressed part pauses repeat, and coming back with the button down resumes it.
    if (pressed != 0) pressedOver = buttonDown && partAt(y) == pressed;
    return false;
}

bool ScrollBar::dragThumb(int y) {
    // Centres the thumb on the pointer and inverts thumbOffset: at length 148, y 74 gives top 66
    // and fraction 0.5.
    const int top = std::min(std::max(y - 8, 16), length - 32);
    const float f = std::clamp(static_cast<float>(top - 16) / static_cast<float>(length - 48), 0.0f, 1.0f);
    const bool changed = f != fraction;
    fraction = f;
    return changed;
}

bool ScrollBar::release(int y) {
    const bool changed = pressed == 5 && dragThumb(y);
    pressed = 0;
    pressedOver = false;
    return changed;
}

bool ScrollBar::repeat(std::uint64_t timeMs) {
    // Steps come more than 200 ms apart, counted from the press or the last step. One call makes
    // at most one step, however late it comes.
    if (pressed == 0 || pressed == 5 || !pressedOver || timeMs - lastStep <= 200) return false;
    lastStep = timeMs;
    return step(pressed);
}

// Walks the output pixels and looks up where each came from in the mask, so the turned picture has
// no holes. A mask shorter than 1024 bytes gives a fully transparent picture.
tga::Pixels rotatedCursorPicture(const std::vector<std::uint8_t>& mask, float angle) {
    tga::Pixels out;
    out.width = out.height = 32;
    out.rgba.assign(32 * 32 * 4, 0);
    if (mask.size() < 1024) return out;
    const std::int32_t c = static_cast<std::int32_t>(std::floor(std::cos(angle) * 65536.0 + 0.5));
    const std::int32_t s = static_cast<std::int32_t>(std::floor(std::sin(angle) * 65536.0 + 0.5));
    constexpr std::int32_t half = 0xF8000; // 15.5
    // The largest coordinate is just under 31, so the neighbours at ix + 1 and iy + 1 stay inside
    // the mask.
    constexpr std::int32_t limit = 30 * 65536 + 255 * 256;
    // Steps back from the centre by half of 31 columns and 31 rows, so the turn is about 15.5,
    // 15.5. At angle 0 this starts at 0, 0.
    std::int32_t rowX = half - ((31 * (c - s)) >> 1);
    std::int32_t rowY = half - ((31 * (c + s)) >> 1);
    for (int j = 0; j < 32; ++j) {
        std::int32_t x = rowX, y = rowY;
        for (int i = 0; i < 32; ++i) {
            const std::int32_t cx = std::clamp(x, 0, limit) >> 8, cy = std::clamp(y, 0, limit) >> 8;
            const int ix = cx >> 8, fx = cx & 255, iy = cy >> 8, fy = cy & 255;
            const auto m = [&](int px, int py) {
                return static_cast<std::int32_t>(mask[static_cast<std::size_t>(py) * 32 + px]);
            };
            const std::int32_t top = m(ix, iy) * 256 + (m(ix + 1, iy) - m(ix, iy)) * fx;
            const std::int32_t bottom = m(ix, iy + 1) * 256 + (m(ix + 1, iy + 1) - m(ix, iy + 1)) * fx;
            // Both blends scale by 256, so the shift by 16 undoes them and 0x8000 rounds to
            // nearest. Values up to 32 stay transparent.
            const std::int32_t v = (top * 256 + (bottom - top) * fy + 0x8000) >> 16;
            if (v > 32) {
                std::uint8_t* p = &out.rgba[(static_cast<std::size_t>(j) * 32 + i) * 4];
                p[0] = p[1] = p[2] = static_cast<std::uint8_t>(std::min(v, 255));
                p[3] = 255;
            }
            x += c;
            y += s;
        }
        rowX -= s;
        rowY += c;
    }
    return out;
}

} // namespace ts2::ui
