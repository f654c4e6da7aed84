// Text on the screen: word wrapping, line starts and caret queries, captions rendered into text
// pictures, and the message balloon's layout and frame.

#include "ui/screen.hpp"

#include "diagnostics/log.hpp"

#include <algorithm>
#include <cstdlib>

namespace ts2::ui {

namespace {

// Upper bound on the rows of a composed text picture. updateText stops adding lines before passing
// it and then clamps the height too: at a line height of 20, 819 lines fit, since 819 * 20 + 2 is
// 16382 and one more line would give 16402.
constexpr int kMaxPictureRows = 16384;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
// True for UTF-8 continuation bytes (10xxxxxx). The caret queries skip offsets that hold one, so a
// caret cannot land inside a multi-byte character.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The result is a view into the caller's storage, so that text must outlive it. Tabs and carriage
// returns are dropped only with tabsToo.
std::string_view trimEnd(std::string_view s, bool tabsToo) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || (tabsToo && (s.back() == '\t' || s.back() == '\r'))))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::pair<int, int> Screen::measureText(const std::string& font, const std::string& text) const {
    const FontStyle& s = fonts.style(font);
    return {fonts.textWidth(s, text), fonts.lineHeight(s)};
}

int Screen::captionWidth(int w) const {
    const Window* r = win(w);
    return r ? fonts.textWidth(fonts.style(r->font), r->caption) : 0;
}

// Non-empty lineWidths mean updateText used the layout with stored line metrics, so the height is
// lines times lineHeight; otherwise it is the height of the rendered picture. The empty-caption
// test comes first because updateText leaves an old picture in place when the caption becomes
// empty.
int Screen::textHeight(int w) const {
    const Window* r = win(w);
    if (!r || r->caption.empty()) return 0;
    if (!r->lineWidths.empty()) return static_cast<int>(r->lineWidths.size()) * r->lineHeight;
    if (r->textPicture < 0 || static_cast<std::size_t>(r->textPicture) >= pictures_.size()) return 0;
    return pictures_[static_cast<std::size_t>(r->textPicture)].height;
}

// Without per-line widths there is no separate line height to report, so the whole text's height
// is returned.
int Screen::lineHeight(int w) const {
    const Window* r = win(w);
    if (!r) return 0;
    return r->lineWidths.empty() ? textHeight(w) : r->lineHeight;
}
int Screen::lineCount(int w) const { return win(w) ? static_cast<int>(win(w)->lineStarts.size()) : 0; }
int Screen::firstLine(int w) const { return win(w) ? win(w)->firstLine : 0; }
// A partly visible last line is not counted: height 100 with gutters of 5 and lines of 20 gives 90
// / 20 = 4. The floor of 1 lets updateText render at least one line in a box that is too small.
int Screen::visibleLineCount(int w) const {
    const Window* r = win(w);
    if (!r) return 1;
    return std::max(1, (r->height - r->gutters[3] - r->gutters[1]) / std::max(1, r->editLineHeight));
}
std::vector<std::size_t> Screen::lineStarts(int w) const {
    return win(w) ? win(w)->lineStarts : std::vector<std::size_t>{};
}
// Computes the starts afresh from the current caption, while lineStarts returns what the last
// updateText stored.
std::vector<std::size_t> Screen::textLines(int w) const {
    const Window* r = win(w);
    if (!r) return {};
    if (r->wrapped) return wrapLineStarts(*r, fonts.style(r->font));
    return {0};
}

// Treats the caption as a single line and returns the byte offset whose prefix width is nearest to
// px. Both caret queries overwrite prefix_, so its contents don't survive a call to either.
std::size_t Screen::caretIndexAt(int w, int px) const {
    const Window* r = win(w);
    if (!r) return 0;
    const int rx = px - r->gutters[0] - screenPosition(w).first;
    const std::string& cap = r->caption;
    fonts.prefixWidths(fonts.style(r->font), cap, prefix_);
    std::size_t best = 0;
    // Offset 0 is the first candidate, at x 0. Since only a strictly smaller distance replaces it,
    // ties go to the earlier offset: with stops at 0, 10 and 20, an x of 15 gives the stop at 10.
    long long bestDistance = std::llabs(static_cast<long long>(rx));
    for (std::size_t i = 1; i <= cap.size(); ++i) {
        if (i < cap.size() && isContinuation(cap[i])) continue;
        const long long d = std::llabs(static_cast<long long>(rx) - prefix_[i]);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Picks the line from py first, then the nearest offset within that line. It relies on lineStarts,
// editLineHeight and firstLine from updateText; without line starts it falls back to the
// single-line search.
std::size_t Screen::caretIndexAtPoint(int w, int px, int py) const {
    const Window* r = win(w);
    if (!r) return 0;
    if (r->lineStarts.empty() || r->editLineHeight < 1) return caretIndexAt(w, px);
    const auto [sx, sy] = screenPosition(w);
    const int ry = py - sy - r->gutters[1];
    const int lines = static_cast<int>(r->lineStarts.size());
    // Lines scrolled off the top are added back through firstLine: with lines of 16 and firstLine
    // 2, a ry of 35 gives 35 / 16 + 2 = 4. Points above or below the text are clamped to an
    // existing line.
    const int line = std::clamp(std::max(ry, 0) / r->editLineHeight + r->firstLine, 0, lines - 1);
    const std::string& cap = r->caption;
    const std::size_t ls = std::min(r->lineStarts[static_cast<std::size_t>(line)], cap.size());
    std::size_t le =
        line + 1 < lines ? std::min(r->lineStarts[static_cast<std::size_t>(line) + 1], cap.size()) : cap.size();
    // The blanks and newline that end a wrapped line are left out, because the offset after them
    // is the start of the next line and the caret would belong there. The last line keeps its
    // trailing blanks so the caret can go behind them.
    if (line + 1 < lines)
        while (le > ls && (cap[le - 1] == ' ' || cap[le - 1] == '\n')) --le;
    // A point above the text gets x 0, which selects the start of the first visible line.
    const int rx = ry < 0 ? 0 : px - r->gutters[0] - sx;
    const std::string_view text = std::string_view(cap).substr(ls, le - ls);
    fonts.prefixWidths(fonts.style(r->font), text, prefix_);
    std::size_t best = ls;
    long long bestDistance = std::llabs(static_cast<long long>(rx));
    for (std::size_t i = 1; i <= text.size(); ++i) {
        const std::size_t at = ls + i;
        if (at < cap.size() && isContinuation(cap[at])) continue;
        // A negative prefix entry is not a position, so it must not compete for the nearest one.
        if (prefix_[i] < 0) continue;
        const long long d = std::llabs(static_cast<long long>(rx) - prefix_[i]);
        if (d < bestDistance) {
            bestDistance = d;
            best = at;
        }
    }
    return best;
}

namespace {

// The words of each paragraph with their advance sums, so that wrapping at several widths
// measures every word once.
struct WrapWord {
    // For a paragraph's first word this includes the leading spaces, so its advance covers the
    // indent as well.
    std::string text;
    // In 1/64 pixel; layoutWrap rounds the sum up to whole pixels only after adding the words
    // together.
    std::int64_t advance = 0;
    bool exact = true; // its decoding ends at its last byte, so sums of words add up
};
using WrapParagraphs = std::vector<std::vector<WrapWord>>;

// Splits at newlines, then at blanks. A run of blanks between words is not kept, so layoutWrap
// rejoins "a   b" as "a b". A paragraph with no words stays as an empty entry, which keeps blank
// lines in the result.
WrapParagraphs prepareWrap(const Fonts& fonts, const FontStyle& style, const std::string& text) {
    WrapParagraphs out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view para = std::string_view(text).substr(start, end - start);
        std::vector<WrapWord>& words = out.emplace_back();
        std::size_t i = 0;
        while (i < para.size() && para[i] == ' ') ++i;
        // Counts spaces only. Other blanks that follow them before the first word are skipped and
        // do not become part of the indent.
        const std::size_t lead = i;
        bool first = true;
        while (i < para.size()) {
            while (i < para.size() && isBlank(para[i])) ++i;
            if (i >= para.size()) break;
            std::size_t j = i;
            while (j < para.size() && !isBlank(para[j])) ++j;
            WrapWord w;
            // Blanks that open a paragraph stay glued to the front of its first word.
            w.text = first ? std::string(para.substr(0, lead)) + std::string(para.substr(i, j - i))
                           : std::string(para.substr(i, j - i));
            first = false;
            w.advance = fonts.advanceSum(style, w.text, w.exact);
            words.push_back(std::move(w));
            i = j;
        }
        if (end >= text.size()) break;
        start = end + 1;
    }
    return out;
}

// Greedy wrapping: each word joins the current line if the result fits width, otherwise it starts
// a new one. Blank paragraphs give empty lines, but those at the end are dropped, so "a\n\nb"
// gives three lines, "a\n\n" one, and empty text none.
std::vector<std::string> layoutWrap(const Fonts& fonts, const FontStyle& style, const WrapParagraphs& paragraphs,
                                    std::int64_t blank, int width) {
    std::vector<std::string> out;
    for (const std::vector<WrapWord>& words : paragraphs) {
        std::string line;
        std::int64_t lineSum = 0;
        bool lineExact = true;
        for (const WrapWord& w : words) {
            int trialWidth;
            std::string trial;
            std::int64_t trialSum = 0;
            // One inexact word makes the whole line inexact, and the line is then measured as text
            // until a new line begins.
            const bool exact = lineExact && w.exact;
            if (line.empty()) {
                trialSum = w.advance;
            } else {
                trialSum = lineSum + blank + w.advance;
            }
            // The fast path adds sums instead of measuring text. Adding 63 rounds up, so 640 gives
            // 10 pixels and 641 gives 11. The bound on the sum still allows values beyond int,
            // hence the cap before the cast.
            if (exact && trialSum <= (std::int64_t(1) << 40)) {
                trialWidth = static_cast<int>(std::min<std::int64_t>((trialSum + 63) / 64, 0x3FFFFFFF));
            } else {
                trial = line.empty() ? w.text : line + " " + w.text;
                trialWidth = fonts.textWidth(style, trial);
            }
            // A word wider than the whole width is not split: on an empty line it is accepted
            // whatever its size, so no empty line is put out before it.
            if (!line.empty() && trialWidth > width) {
                out.push_back(std::move(line));
                line = w.text;
                lineSum = w.advance;
                lineExact = w.exact;
            } else {
                if (!line.empty()) line += ' ';
                line += w.text;
                lineSum = trialSum;
                lineExact = exact;
            }
        }
        out.push_back(std::move(line));
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

} // namespace

// The lines are rebuilt from words and single spaces, so their lengths don't map back to offsets
// in text. Code that needs caption offsets uses wrapLineStarts instead.
std::vector<std::string> Screen::wrapText(const std::string& text, const FontStyle& style, int width) const {
    bool exact = true;
    const std::int64_t blank = fonts.advanceSum(style, " ", exact);
    return layoutWrap(fonts, style, prepareWrap(fonts, style, text), blank, width);
}

std::vector<std::string> Screen::wrapTextIn(const std::string& font, const std::string& text, int width) const {
    return wrapText(text, fonts.style(font), width);
}

// Besides the gutter on both sides, a child of kind Other with a positive x narrows the text so
// that it ends before that child. With width 200 and gutter 4 the limit is 192; such a child at x
// 180 lowers it to 172. The result is not clamped and can be negative in a tiny window.
int Screen::wrapWidth(const Window& w) const {
    int width = w.width - 2 * w.gutters[0];
    for (const int c : w.children) {
        const Window* child = win(c);
        if (!child || child->kind != Other || child->x <= 0) continue;
        width = std::min(width, child->x - 2 * w.gutters[0]);
    }
    return width;
}

// An unwrapped caption is returned whole as one line, with its newlines still in it.
std::vector<std::string> Screen::captionLines(const Window& w, const FontStyle& style) const {
    if (w.wrapped || w.wrapCaption) return wrapText(w.caption, style, wrapWidth(w));
    return {w.caption};
}

// Returns ascending byte offsets into the caption, the first being 0. Only spaces and newlines
// separate words here, unlike in prepareWrap, and nothing is collapsed, so the offsets stay valid
// for the caret and for slicing. A caption that ends in a newline gets a last, empty line starting
// at its size.
std::vector<std::size_t> Screen::wrapLineStarts(const Window& w, const FontStyle& style) const {
    std::vector<std::size_t> starts{0};
    const std::string& cap = w.caption;
    if (cap.empty()) return starts;
    const int limit = wrapWidth(w);
    std::size_t ls = 0, o = 0;
    // Once 4096 starts exist the search stops, and the rest of the caption belongs to the last
    // line.
    while (o < cap.size() && starts.size() < 4096) {
        if (cap[o] == '\n') {
            starts.push_back(o + 1);
            ls = o + 1;
            ++o;
        } else if (cap[o] == ' ') {
            ++o;
        } else {
            std::size_t end = o;
            while (end < cap.size() && cap[end] != ' ' && cap[end] != '\n') ++end;
            // Measures from the line's start through this word, spaces included. If that is too
            // wide the break goes before the word, so the spaces stay at the end of the previous
            // line. A word already at the line's start is left there even when it is too wide.
            if (ls < o && fonts.textWidth(style, std::string_view(cap).substr(ls, end - ls)) > limit) {
                starts.push_back(o);
                ls = o;
            }
            o = end;
        }
    }
    return starts;
}

// Widens the wrap until the text is short enough, and returns through width the widest line's
// measure less 2, or 0 when there are no lines.
std::vector<std::string> Screen::wrapBalloonText(const std::string& source, const FontStyle& style, int& width) const {
    std::string text;
    text.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '\r') {
            // Of a "\r\n" pair only the newline is kept; a lone '\r' becomes a newline itself.
            if (i + 1 < source.size() && source[i + 1] == '\n') continue;
            text += '\n';
        } else {
            text += source[i];
        }
    }
    const int lh = fonts.lineHeight(style);
    // The line budget is what fits in 500 pixels, for example 25 lines of 20. Taking the larger of
    // 500 and lh leaves at least one line for a very tall font.
    const std::size_t allowed = static_cast<std::size_t>(std::max(500, lh) / lh);
    const WrapParagraphs paragraphs = prepareWrap(fonts, style, text);
    bool exact = true;
    const std::int64_t blank = fonts.advanceSum(style, " ", exact);
    int wrapAt = 240;
    std::vector<std::string> lines = layoutWrap(fonts, style, paragraphs, blank, wrapAt);
    while (lines.size() > allowed) {
        // At a wrap width of 4000 the widening ends and the surplus lines are cut off.
        if (wrapAt + 10 > 4000) {
            lines.resize(allowed);
            break;
        }
        wrapAt += 10;
        lines = layoutWrap(fonts, style, paragraphs, blank, wrapAt);
    }
    width = 0;
    for (const std::string& l : lines) width = std::max(width, fonts.textWidth(style, l) - 2);
    return lines;
}

// Rebuilds a window's text picture and line data from its caption: it splits the caption into
// lines, renders each, sizes one picture for them all and copies them in. Callers that read
// lineStarts, lineWidths or textTop see the state of the last run.
void Screen::updateText(int h) {
    Window* r = win(h);
    if (!r) return;
    // Cleared before the early returns, so a window that gets no new text keeps no line starts
    // from an older caption.
    r->lineStarts.clear();
    if (r->caption.empty()) return;
    if (!((r->kind == Btn && r->showCaption) || r->kind == Text || r->kind == TextEdit)) return;
    const FontStyle& style = fonts.style(r->font);
    std::vector<std::string> lines;
    // A wrapped edit box renders only the lines in view, starting at firstLine, while lineStarts
    // covers the whole caption.
    if (r->kind == TextEdit && r->wrapped) {
        r->lineStarts = wrapLineStarts(*r, style);
        // Must be set before visibleLineCount below, which divides by it.
        r->editLineHeight = std::max(1, fonts.lineHeight(style));
        // The caption may have shrunk since the last scroll, so firstLine is pulled back to an
        // existing line.
        r->firstLine = std::clamp(r->firstLine, 0, static_cast<int>(r->lineStarts.size()) - 1);
        const int shown = visibleLineCount(h);
        const std::size_t end = std::min(r->lineStarts.size(), static_cast<std::size_t>(r->firstLine + shown));
        for (std::size_t i = static_cast<std::size_t>(r->firstLine); i < end; ++i) {
            const std::size_t ls = std::min(r->lineStarts[i], r->caption.size());
            const std::size_t le =
                i + 1 < r->lineStarts.size() ? std::min(r->lineStarts[i + 1], r->caption.size()) : r->caption.size();
            lines.emplace_back(trimEnd(std::string_view(r->caption).substr(ls, le > ls ? le - ls : 0), false));
        }
    } else {
        lines = captionLines(*r, style);
    }
    const std::optional<std::pair<int, int>> t1 = fonts.typeOneAscent(style);
    const bool typeOneLayout = r->kind == Text && t1.has_value();
    const int lh = fonts.lineHeight(style);
    std::vector<TextPicture> kept;
    int tallest = 1, widest = 1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        TextPicture p = fonts.renderText(style, lines[i]);
        // The first line is kept without this test; the height clamp further down limits it
        // instead.
        if (i > 0) {
            const long long pitch = typeOneLayout ? std::max(tallest, p.pixels.height) : lh;
            if (pitch * static_cast<long long>(kept.size() + 1) + 2 > kMaxPictureRows) {
                log::warnOnce("ui: a text's lines past the largest text picture are left out", __FILE__, __LINE__);
                break;
            }
        }
        tallest = std::max(tallest, p.pixels.height);
        widest = std::max(widest, p.pixels.width);
        kept.push_back(std::move(p));
    }
    const int pitch = typeOneLayout ? tallest : lh;
    // Three lines of 18 give 3 * 18 + 2 = 56 rows; in the other layout three lines whose tallest
    // picture is 20 give exactly 60.
    int height = pitch * static_cast<int>(kept.size()) + (typeOneLayout ? 0 : 2);
    height = std::max(height, 1);
    if (r->kind == TextEdit && r->wrapped && !kept.empty())
        height = std::max(height, tallest + pitch * (static_cast<int>(kept.size()) - 1));
    height = std::min(height, kMaxPictureRows);
    tga::Pixels picture;
    picture.width = widest;
    picture.height = height;
    // Zero-filled, so pixels that no line covers stay fully transparent.
    picture.rgba.assign(static_cast<std::size_t>(widest) * height * 4, 0);
    r = win(h);
    // textHeight and lineHeight choose their method by whether this is empty, so widths from an
    // earlier layout must not remain.
    r->lineWidths.clear();
    if (typeOneLayout) {
        for (const std::string& l :
             std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(kept.size())))
            r->lineWidths.push_back(fonts.textWidth(style, trimEnd(l, true)));
        r->linePictureHeight = tallest;
        r->lineHeight = std::max(1, t1->second + style.lineSpacing);
        r->lineAscent = t1->first + style.lineSpacing;
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const tga::Pixels& p = kept[i].pixels;
        int shift = 0;
        // With this layout the lines stay flush left in the picture and their widths are recorded
        // above instead. Otherwise alignment is baked in: a line of 60 in a picture of 100 is
        // shifted by 20 when centred and by 40 when right-aligned.
        if (!typeOneLayout) {
            if (r->hAlign == 1) shift = (widest - p.width) / 2;
            else if (r->hAlign == 2) shift = widest - p.width;
        }
        for (int row = 0; row < p.height; ++row) {
            const long long y = static_cast<long long>(i) * pitch + row;
            if (y >= height) break;
            // Pixels are overwritten, not blended. Where a line is taller than the pitch, the next
            // line replaces the overlap, transparent pixels included.
            std::copy_n(&p.rgba[static_cast<std::size_t>(row) * p.width * 4], static_cast<std::size_t>(p.width) * 4,
                        &picture.rgba[(static_cast<std::size_t>(y) * widest + static_cast<std::size_t>(shift)) * 4]);
        }
    }
    r->textTop = kept.empty() ? 0 : kept.front().baseline;
    r->lineCount = std::max(1, static_cast<int>(kept.size()));
    r->textMetrics = r->kind == Btn ? t1 : std::nullopt;
    if (r->textMetrics) {
        r->lineHeight = std::max(1, r->textMetrics->second + style.lineSpacing);
        r->lineAscent = r->textMetrics->first + style.lineSpacing;
    }
    // An existing picture is replaced under its own index, so the window's textPicture stays the
    // same across updates.
    if (r->textPicture < 0 || static_cast<std::size_t>(r->textPicture) >= pictures_.size()) {
        const int index = addPicture(std::move(picture));
        win(h)->textPicture = index;
    } else {
        replacePicture(r->textPicture, std::move(picture));
    }
}

// Places a box for w by h text near the point (ax, ay), with a tail towards it; u is the frame's
// cell size. Side 0 puts the box left of the point, 1 above, 2 right and 3 below. For u 32, text
// 100 by 40 and a point at (400, 300) with room above, the box is (340, 224, 460, 272), the tail
// (384, 256, 416, 320) and the text offset (12, 4).
BalloonLayout layoutBalloon(int ax, int ay, int w, int h, Bounds b, int u) {
    const int t = u / 2;
    BalloonLayout L;
    int boxLeft = 0;
    bool sideways = false;
    // A point within u of the left or right bound gets its box beside it, provided there is more
    // than u of room above and below.
    if (ax - b.left < u && u < ay - b.top && u < b.bottom - ay) {
        L.side = 2;
        boxLeft = ax + 28;
        sideways = true;
    } else if (b.right - ax < u && u < ay - b.top && u < b.bottom - ay) {
        L.side = 0;
        boxLeft = ax - w - 48;
        sideways = true;
    } else if (h + 34 < ay - b.top) {
        L.side = 1;
    } else if (h + 34 < b.bottom - ay) {
        L.side = 3;
    } else if (w + 48 < ax - b.left) {
        L.side = 0;
        boxLeft = ax - w - 48;
        sideways = true;
    } else if (w + 48 < b.right - ax) {
        L.side = 2;
        boxLeft = ax + 28;
        sideways = true;
    } else {
        L.side = 1;
    }
    int boxTop, boxW, boxH;
    if (!sideways) {
        boxW = std::max(w + 20, 3 * u);
        boxLeft = ax - boxW / 2;
        if (boxLeft < b.left) boxLeft = b.left;
        else boxLeft = std::min(boxLeft, b.right - boxW);
        boxH = std::max(h + 6, u * 3 / 2);
        boxTop = L.side == 1 ? ay - boxH - 28 : ay + 28;
        // Keeps the tail clear of the box's corner cells. At the minimum width of 3 * u with an
        // even u, lo equals hi and the tail has just one place.
        const int lo = boxLeft + t + u, hi = boxLeft + boxW - t - u;
        const int tc = std::max(lo, std::min(ax, hi));
        L.box = {boxLeft, boxTop, boxLeft + boxW, boxTop + boxH};
        if (L.side == 1) {
            // The tail starts t inside the box and is 2 * u long, so it overlaps the border and
            // sticks out by about 1.5 * u, which is what outer adds on that side.
            L.tail = {tc - t, boxTop + boxH - t, tc + u - t, boxTop + boxH - t + 2 * u};
            L.outer = {boxLeft, boxTop, boxLeft + boxW, boxTop + boxH + u * 3 / 2};
        } else {
            L.tail = {tc - t, boxTop + t - 2 * u, tc + u - t, boxTop + t};
            L.outer = {boxLeft, boxTop - u * 3 / 2, boxLeft + boxW, boxTop + boxH};
        }
    } else {
        boxW = w + 20;
        boxH = std::max(h + 6, 2 * u);
        boxTop = ay - boxH / 2;
        if (boxTop < b.top) boxTop = b.top;
        else boxTop = std::min(boxTop, b.bottom - boxH);
        const int lo = boxTop + u, hi = boxTop + boxH - u;
        const int tc = std::max(lo, std::min(ay, hi));
        L.box = {boxLeft, boxTop, boxLeft + boxW, boxTop + boxH};
        if (L.side == 2) {
            L.tail = {boxLeft + t - 2 * u, tc - t, boxLeft + t, tc + u - t};
            L.outer = {boxLeft - u * 3 / 2, boxTop, boxLeft + boxW, boxTop + boxH};
        } else {
            L.tail = {boxLeft + boxW - t, tc - t, boxLeft + boxW - t + 2 * u, tc + u - t};
            L.outer = {boxLeft, boxTop, boxLeft + boxW + u * 3 / 2, boxTop + boxH};
        }
    }
    L.textOffsetX = boxLeft - L.outer[0] + 12;
    // When the minimum width makes the box more than 8 wider than the padded text, the text is
    // centred: w 50 with u 32 gives a box of 96 and an offset of 13 + 12 = 25. Offsets count from
    // outer, not from the box.
    if (boxW > w + 20 + 8) L.textOffsetX = (boxW - w - 20) / 2 + boxLeft - L.outer[0] + 12;
    L.textOffsetY = boxTop + (boxH - h - 2) / 2 - L.outer[1] + 1;
    return L;
}

// Treats the image as a 5 by 5 grid of cells: columns and rows 0 to 3 supply the box, the fifth
// row and column the tails. The result covers outer and stays transparent around the box and tail.
// It is empty if the image is too small or outer is empty or too large.
tga::Pixels buildBalloonFrame(const tga::Pixels& image, const BalloonLayout& L) {
    tga::Pixels out;
    const int ow = L.outer[2] - L.outer[0], oh = L.outer[3] - L.outer[1];
    if (image.width < 5 || image.height < 5 ||
        image.rgba.size() < static_cast<std::size_t>(image.width) * image.height * 4 || ow <= 0 || oh <= 0 ||
        static_cast<long long>(ow) * oh > 0x4000000)
        return out;
    out.width = ow;
    out.height = oh;
    out.rgba.assign(static_cast<std::size_t>(ow) * oh * 4, 0);
    const int cw = image.width / 5, ch = image.height / 5;
    // Tiles cell (cx, cy) of cells (cols x rows) over the rectangle, in outer coordinates.
    const auto fill = [&](int cx, int cy, int cols, int rows, int x0, int y0, int x1, int y1) {
        const int sw = cw * cols, sh = ch * rows;
        if (sw <= 0 || sh <= 0) return;
        // Clipping to outer keeps the writes inside the result, while the tile pattern still
        // counts from x0 and y0.
        for (int y = std::max(y0, L.outer[1]); y < std::min(y1, L.outer[3]); ++y) {
            for (int x = std::max(x0, L.outer[0]); x < std::min(x1, L.outer[2]); ++x) {
                const int srcX = cx * cw + (x - x0) % sw, srcY = cy * ch + (y - y0) % sh;
                const std::uint8_t* s = &image.rgba[(static_cast<std::size_t>(srcY) * image.width + srcX) * 4];
                std::uint8_t* d = &out.rgba[(static_cast<std::size_t>(y - L.outer[1]) * ow + (x - L.outer[0])) * 4];
                std::copy(s, s + 4, d);
            }
        }
    };
    const int bl = L.box[0], bt = L.box[1], br = L.box[2], bb = L.box[3];
    const auto band = [&](int row, int y0, int y1) {
        if (y0 >= y1) return;
        fill(0, row, 1, 1, bl, y0, bl + cw, y1);
        fill(3, row, 1, 1, br - cw, y0, br, y1);
        fill(1, row, 1, 1, bl + cw, y0, br - cw, y1);
    };
    // Row 1 of the grid is meant for the strip down to 6 pixels below the top, so it shows only
    // when cells are less than 6 high. With taller cells the top edge already covers that strip
    // and row 2 fills the middle.
    if (bb - bt >= ch + 6) {
        band(1, bt + ch, bt + 6);
        band(2, std::max(bt + ch, bt + 6), bb - ch);
    } else {
        band(1, bt + ch, bb - ch);
    }
    // Later fills overwrite earlier ones. In a box lower than two cells the bottom corners and
    // edge therefore win over the top ones, and the tail, drawn last, covers the border where it
    // joins the box.
    fill(0, 0, 1, 1, bl, bt, bl + cw, bt + ch);
    fill(3, 0, 1, 1, br - cw, bt, br, bt + ch);
    fill(0, 3, 1, 1, bl, bb - ch, bl + cw, bb);
    fill(3, 3, 1, 1, br - cw, bb - ch, br, bb);
    fill(1, 0, 1, 1, bl + cw, bt, br - cw, bt + ch);
    fill(1, 3, 1, 1, bl + cw, bb - ch, br - cw, bb);
    // Only the tail's top left corner is used; its size comes from the cells, two across for the
    // sideways tails and two down for the others.
    const int tl = L.tail[0], tt = L.tail[1];
    switch (L.side) {
    case 0: fill(2, 4, 2, 1, tl, tt, tl + 2 * cw, tt + ch); break;
    case 1: fill(4, 2, 1, 2, tl, tt, tl + cw, tt + 2 * ch); break;
    case 2: fill(0, 4, 2, 1, tl, tt, tl + 2 * cw, tt + ch); break;
    default: fill(4, 0, 1, 2, tl, tt, tl + cw, tt + 2 * ch); break;
    }
    return out;
}

// Lays the balloon out for its current position and text size, and redraws the frame picture only
// if its shape changed.
void Screen::placeBalloon() {
    if (balloonTextPicture < 0 || !balloonFrameImage || balloonFrameImage->width < 5 || screenWidth <= 0 ||
        screenHeight <= 0)
        return;
    const BalloonLayout L = layoutBalloon(balloonX, balloonY, balloonTextWidth, balloonTextHeight,
                                          {8, 8, screenWidth - 16, screenHeight - 16}, balloonFrameImage->width / 5);
    // Box, tail and outer size measured from outer's corner. Two layouts that differ only in
    // screen position compare equal here, so moving the balloon does not rebuild its frame.
    const auto relative = [](const BalloonLayout& b) {
        return std::array<int, 10>{b.box[0] - b.outer[0],  b.box[1] - b.outer[1],  b.box[2] - b.outer[0],
                                   b.box[3] - b.outer[1],  b.tail[0] - b.outer[0], b.tail[1] - b.outer[1],
                                   b.tail[2] - b.outer[0], b.tail[3] - b.outer[1], b.outer[2] - b.outer[0],
                                   b.outer[3] - b.outer[1]};
    };
    if (balloonFramePicture >= 0 && L.side == balloonLayout.side && relative(L) == relative(balloonLayout) &&
        L.textOffsetX == balloonLayout.textOffsetX && L.textOffsetY == balloonLayout.textOffsetY) {
        // The layout is stored even when the picture is reused, because its absolute coordinates
        // may have moved.
        balloonLayout = L;
        return;
    }
    balloonLayout = L;
    tga::Pixels frame = buildBalloonFrame(*balloonFrameImage, L);
    if (balloonFramePicture < 0) balloonFramePicture = addPicture(std::move(frame));
    else replacePicture(balloonFramePicture, std::move(frame));
}

} // namespace ts2::ui
