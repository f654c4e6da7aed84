/*
 * Holds the text, caret, selection and scroll position of an edit field and pushes them to the
 * screen. Keys, typed text and mouse presses change the state, then refresh sends caption,
 * selection and caret and recomputes the scroll range. Caret and anchor are byte offsets into
 * UTF-8 text, and the selection lies between them in either order. The scroll bar's offset and the
 * screen's first line mirror each other: updateScrollRange reads the screen, syncScroll writes
 * back to it. attach must come first, as the other methods work on the window it stores.
 * applyFillColors stands apart and paints plain coloured backgrounds.
 */
#include "app/widgets/text_edit.hpp"

#include "content/ui_data.hpp"
#include "ui/screen.hpp"

#include <algorithm>

namespace app {

namespace {

constexpr std::uint32_t kBarGroup = 0x499DB772;
constexpr std::uint32_t kBarPictureA = 0x0DDD0150;
constexpr std::uint32_t kBarPictureB = 0xCCC30015;

// UTF-8 continuation bytes have 10 as their top two bits. In a two-byte character C3 A9, A9 & C0
// gives 80, so the second byte is never taken for a character start.
bool continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool separator(char c) { return c == ' ' || c == '\n'; }

// Steps over whole characters: in a one-byte letter followed by a two-byte one, offset 3 leads
// back to 1, and nextBoundary leads from 1 to 3.
std::size_t previousBoundary(const std::string& s, std::size_t i) {
    if (i == 0) return 0;
    --i;
    while (i > 0 && continues(s[i])) --i;
    return i;
}
std::size_t nextBoundary(const std::string& s, std::size_t i) {
    if (i >= s.size()) return s.size();
    ++i;
    while (i < s.size() && continues(s[i])) ++i;
    return i;
}
std::uint64_t characters(const std::string& s) {
    return static_cast<std::uint64_t>(std::count_if(s.begin(), s.end(), [](char c) { return !continues(c); }));
}

} // namespace

void TextEdit::attach(TextEdit& edit, ts2::ui::Screen& screen, int window, std::uint64_t maxLength, bool singleLine) {
    edit.window = window;
    edit.maxLength = maxLength;
    edit.singleLine = singleLine;
    if (window < 0 || singleLine || screen.children(window).empty()) return;
    const int host = screen.children(window).front();
    const auto a = screen.ui.image(kBarGroup, kBarPictureA);
    const auto b = screen.ui.image(kBarGroup, kBarPictureB);
    // Picture B counts with a quarter of its width, so 64 pixels ask for a bar of 16. A picture
    // that is not found counts as 0.
    const int width = std::max(a ? a->width : 0, b ? b->width / 4 : 0);
    screen.setSize(host, width, screen.height(host));
    screen.setPosition(host, screen.width(window) - width, 0);
    edit.scrollBar.build(screen, host, kBarGroup, kBarPictureA, kBarPictureB, false);
}

// Without focus the screen shows neither selection nor caret, but anchor and caret keep their
// values here. The scroll range comes last because it is read from the window's line count, which
// follows from the new caption.
void TextEdit::refresh(ts2::ui::Screen& screen) {
    screen.setCaption(window, text);
    if (focused) screen.setSelection(window, anchor, caret);
    else screen.setSelection(window, 0, 0);
    screen.setCaret(window, focused ? std::optional<std::size_t>(caret) : std::nullopt);
    updateScrollRange(screen);
}

bool TextEdit::contains(const ts2::ui::Screen& screen, int x, int y) const {
    if (!screen.window(window) || !screen.isShown(window)) return false;
    const auto [left, top] = screen.screenPosition(window);
    if (x < left || x >= left + screen.width(window) || y < top || y >= top + screen.height(window)) return false;
    // A point on the scroll bar lies within the window but does not count as text.
    return scrollBar.hitTest(screen, x, y) == 0;
}

// The false result lets Backspace and Delete fall back to removing a single character.
bool TextEdit::deleteSelection() {
    if (anchor == caret) return false;
    const std::size_t a = std::min(anchor, caret), b = std::max(anchor, caret);
    text.erase(a, b - a);
    anchor = caret = a;
    return true;
}

// Editing keys change the text and return early; movement keys only set the target and share the
// end of the function, where Shift keeps the anchor and so extends the selection.
void TextEdit::key(ts2::ui::Screen& screen, ts2::platform::Key k, bool shift, bool ctrl) {
    using ts2::platform::Key;
    if (!focused) return;
    std::size_t to = caret;
    switch (k) {
    case Key::Escape:
        anchor = caret;
        refresh(screen);
        return;
    case Key::Backspace:
        if (!deleteSelection() && caret > 0) {
            const std::size_t from = previousBoundary(text, caret);
            text.erase(from, caret - from);
            caret = anchor = from;
        }
        refresh(screen);
        return;
    case Key::Delete:
        // The caret stays in place when the character after it goes, so anchor and caret remain
        // equal.
        if (!deleteSelection() && caret < text.size()) text.erase(caret, nextBoundary(text, caret) - caret);
        refresh(screen);
        return;
    case Key::Home:
        if (ctrl || singleLine) {
            to = 0;
        } else {
            to = 0;
            // Takes the last line start not beyond the caret: starts 0, 10, 20 and caret 14 give
            // 10. This needs the starts in ascending order.
            for (const std::size_t s : screen.lineStarts(window))
                if (s <= caret) to = s;
        }
        break;
    case Key::End:
        if (ctrl || singleLine) {
            to = text.size();
        } else {
            to = text.size();
            for (const std::size_t s : screen.lineStarts(window))
                if (s > caret) {
                    to = s;
                    // Stops before the line break instead of on the next line: in "abc\ndef" with
                    // the caret at 1, the next start is 4 and the target becomes 3.
                    if (to > 0 && text[to - 1] == '\n') --to;
                    break;
                }
            to = std::max(to, caret);
        }
        break;
    case Key::Left:
        if (!ctrl) {
            to = previousBoundary(text, caret);
        } else {
            // Skips separators first, then the word before them: in "one two " offset 8 goes to 7
            // and then to 4.
            to = std::min(caret, text.size());
            while (to > 0 && separator(text[to - 1])) --to;
            while (to > 0 && !separator(text[to - 1])) --to;
        }
        break;
    case Key::Right:
        if (!ctrl) {
            to = nextBoundary(text, caret);
        } else {
            // The reverse order of the leftward jump, so it lands on the start of the next word:
            // in "one two" offset 1 goes to 4.
            to = caret;
            while (to < text.size() && !separator(text[to])) ++to;
            while (to < text.size() && separator(text[to])) ++to;
        }
        break;
    default: return;
    }
    caret = to;
    if (!shift) anchor = to;
    refresh(screen);
}

// The selection is removed before counting, so its characters free room for the new ones. The
// limit is in characters, not bytes, and whole characters are copied, so text cut off at maxLength
// never ends in half a character.
void TextEdit::insertText(ts2::ui::Screen& screen, const std::string& s) {
    if (!focused) return;
    deleteSelection();
    std::uint64_t count = characters(text);
    std::size_t i = 0;
    while (i < s.size() && count < maxLength) {
        const std::size_t end = nextBoundary(s, i);
        text.insert(caret, s, i, end - i);
        caret += end - i;
        i = end;
        ++count;
    }
    anchor = caret;
    refresh(screen);
}

bool TextEdit::mouseDown(ts2::ui::Screen& screen, int x, int y, std::uint64_t time, bool shift) {
    if (window < 0 || !screen.isVisible(window)) return false;
    // The bar is tested before the text, and a press on it does not give the field focus.
    if (const ScrollBarPart part = scrollBar.hitTest(screen, x, y); part != 0) {
        scrollBar.pressed = part;
        scrollBar.showPressed(screen);
        if (part == 3) {
            // Remembers where on the thumb it was grabbed, so that it does not jump to the pointer
            // when the drag starts.
            scrollBar.dragOffset = scrollBar.offsetAlong(screen, x, y) - scrollBar.thumbPosition;
        } else {
            scrollBar.pageStep(screen);
            scrollBar.lastRepeat = time;
        }
        syncScroll(screen);
        return true;
    }
    if (!contains(screen, x, y)) return false;
    caret = screen.caretIndexAtPoint(window, x, y);
    if (!shift) anchor = caret;
    // A second press within 500 selects a word. Clearing clickPending makes a third press start a
    // new pair.
    if (clickPending && time - lastClickTime <= 500) {
        clickPending = false;
        selectWord();
    } else {
        clickPending = true;
        lastClickTime = time;
    }
    selecting = true;
    if (!focused) {
        focused = true;
        ts2::platform::startTextInput();
    }
    refresh(screen);
    return true;
}

// Selects the word around the caret, or the one ending at it: in "one two" caret 5 gives 4 to 7,
// and caret 3 gives 0 to 3. Between two separators nothing changes. Byte steps are enough, because
// both separators are single bytes that never occur inside a longer UTF-8 character.
void TextEdit::selectWord() {
    if (caret < text.size() && !separator(text[caret])) {
        std::size_t start = caret;
        while (start > 0 && !separator(text[start - 1])) --start;
        std::size_t end = caret;
        while (end < text.size() && !separator(text[end])) ++end;
        anchor = start;
        caret = end;
    } else if (caret > 0 && caret <= text.size() && !separator(text[caret - 1])) {
        std::size_t start = caret;
        while (start > 0 && !separator(text[start - 1])) --start;
        anchor = start;
    }
}

void TextEdit::mouseMove(ts2::ui::Screen& screen, int x, int y) {
    // A text selection being dragged takes precedence over the bar; the anchor stays and only the
    // caret follows the pointer.
    if (selecting) {
        const std::size_t at = screen.caretIndexAtPoint(window, x, y);
        if (at != caret) {
            caret = at;
            refresh(screen);
        }
        return;
    }
    if (scrollBar.window < 0) return;
    if (scrollBar.pressed == 3) {
        const int rest = scrollBar.content - scrollBar.page;
        const int barLength = screen.height(scrollBar.window);
        const int track = barLength - scrollBar.thumbLength;
        if (rest > 0 && track > 0) {
            // Scales the thumb's position on the track to the lines outside the page: position 25
            // on a track of 100 with 40 such lines gives offset 10. The product is formed in long
            // long so that it cannot overflow an int.
            scrollBar.offset = std::clamp(
                static_cast<int>(static_cast<long long>(scrollBar.offsetAlong(screen, x, y) - scrollBar.dragOffset) *
                                 rest / track),
                0, rest);
            scrollBar.update(screen);
        }
    } else {
        // Also runs while an arrow or track press is held, because repeat compares hovered with
        // pressed.
        const ScrollBarPart part = scrollBar.hitTest(screen, x, y);
        if (part != scrollBar.hovered) {
            scrollBar.hovered = part;
            scrollBar.showPressed(screen);
        }
    }
    syncScroll(screen);
}

void TextEdit::mouseUp(ts2::ui::Screen& screen, int x, int y) {
    selecting = false;
    if (scrollBar.pressed != 0) {
        scrollBar.pressed = 0;
        scrollBar.hovered = scrollBar.hitTest(screen, x, y);
        scrollBar.showPressed(screen);
    }
}

void TextEdit::repeat(ts2::ui::Screen& screen, std::uint64_t time) {
    if ((scrollBar.pressed != 1 && scrollBar.pressed != 2) || time - scrollBar.lastRepeat <= 300) return;
    scrollBar.lastRepeat = time;
    const int before = scrollBar.offset;
    // Paging pauses while the pointer is off the pressed part, but the timer keeps running and
    // paging resumes when it returns.
    if (scrollBar.hovered == scrollBar.pressed) scrollBar.pageStep(screen);
    if (scrollBar.offset != before) syncScroll(screen);
}

bool TextEdit::wheel(ts2::ui::Screen& screen, int x, int y, int delta) {
    if (window < 0 || singleLine || scrollBar.pressed != 0 || selecting || !contains(screen, x, y)) return false;
    // A positive delta scrolls towards the start. The division drops fractions, so 120 moves one
    // line and 50 none. Only the lower end is limited here; updateScrollRange corrects a line too
    // far down.
    screen.setFirstLine(window, std::max(screen.firstLine(window) - delta / 100, 0));
    updateScrollRange(screen);
    return true;
}

void TextEdit::updateScrollRange(ts2::ui::Screen& screen) {
    if (singleLine) return;
    const int lines = screen.lineCount(window);
    const int page = screen.visibleLineCount(window);
    scrollBar.content = lines;
    scrollBar.page = page;
    // With 30 lines and a page of 10 the offset stays within 0 to 20; text that fits gives 0.
    // syncScroll then passes a corrected value back to the screen.
    scrollBar.offset = std::clamp(page < lines ? screen.firstLine(window) : 0, 0, std::max(lines - page, 0));
    scrollBar.update(screen);
    syncScroll(screen);
}

void TextEdit::syncScroll(ts2::ui::Screen& screen) {
    if (singleLine) return;
    if (scrollBar.offset != screen.firstLine(window)) screen.setFirstLine(window, scrollBar.offset);
}

// Replacing the text also ends typing and any drag. The first line is reset before refresh, which
// reads it to place the bar. maxLength is not applied here.
void TextEdit::setText(ts2::ui::Screen& screen, const std::string& s) {
    text = s;
    caret = anchor = text.size();
    if (focused) {
        focused = false;
        ts2::platform::stopTextInput();
    }
    clickPending = false;
    selecting = false;
    screen.setFirstLine(window, 0);
    refresh(screen);
}

// Text, caret and anchor are kept; refresh merely stops showing the caret and selection.
void TextEdit::endInput(ts2::ui::Screen& screen) {
    if (focused) {
        focused = false;
        ts2::platform::stopTextInput();
    }
    refresh(screen);
}

// Entry i of the script's first element is matched with child i of the window, so call it while
// the children are still in script order.
void applyFillColors(ts2::ui::Screen& screen, int window, std::uint32_t group, std::uint32_t instance) {
    const auto script = screen.ui.uiScript(group, instance);
    if (!script || script->empty()) return;
    const auto& entries = script->front().children;
    const std::vector<int> children = screen.children(window);
    for (std::size_t i = 0; i < entries.size() && i < children.size(); ++i) {
        const ts2::uiscript::Element& e = entries[i];
        if (e.text("iid") != "IGZWinBMP" || e.attribute("image") ||
            e.attribute("transparentbkg") != std::optional<std::string_view>("no"))
            continue;
        const std::vector<std::int64_t> c = e.numbers("fillcolor");
        if (c.size() != 3) continue;
        ts2::tga::Pixels p;
        p.width = p.height = 1;
        // Values outside a byte are limited, so 300 becomes 255; the fourth byte makes the pixel
        // opaque.
        for (const std::int64_t v : c) p.rgba.push_back(static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255)));
        p.rgba.push_back(255);
        screen.setPicture(children[i], std::move(p));
    }
}

} // namespace app
