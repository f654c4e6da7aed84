/*
 * Keeps the typed line, output and history as plain members and copies them into screen windows
 * when they need showing. The window tree is built by the first open, and again when the width
 * differs; layOut then switches between the 24-pixel and 200-pixel forms. Keys and text reach the
 * line only while focused is set. Return hands the line to run, which passes it to runCheat and
 * lets the result decide whether the console grows, clears or closes. Window ids are -1 until
 * build has run, so open has to come before the other calls that draw.
 */
#include "app/lot/cheat_console.hpp"

#include "app/widgets/utf8_steps.hpp"
#include "diagnostics/log.hpp"
#include "ui/screen.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace app {

namespace {

constexpr int kCollapsedHeight = 24;
constexpr int kExpandedHeight = 200;
// Matches the 13 text rows, 2 + 13 * 13 = 171, so the bar and the rows end on the same pixel.
constexpr int kBarLength = 171;
constexpr const char* kFont = "CheatConsole";
constexpr const char* kBarPicture = "{499db772,00001003}";

ts2::tga::Pixels solid(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    ts2::tga::Pixels p;
    p.width = p.height = 1;
    p.rgba = {r, g, b, 255};
    return p;
}

int add(ts2::ui::Screen& s, const ts2::uiscript::Element& e, int x, int y, int parent) {
    return s.addWindows({e}, x, y, parent);
}

// Only the line is lower-cased, so the word has to be passed in lower case. This is a plain prefix
// test: "HELP" and "helpful" both start with "help".
bool sameStart(std::string_view line, std::string_view word) {
    if (line.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if ((c >= 'A' && c <= 'Z' ? c + 32 : c) != static_cast<unsigned char>(word[i])) return false;
    }
    return true;
}

} // namespace

// The area holds left, top, right and bottom: 4, 4, 100, 16 becomes (4,4,104,20).
ts2::uiscript::Element CheatConsole::elementProperties(const char* iid, int x, int y, int width, int height,
                                                       const char* font, const char* image) {
    ts2::uiscript::Element e;
    e.attributes = {
        {"iid", iid}, {"area", fmt::format("({},{},{},{})", x, y, x + width, y + height)}, {"winflag_visible", "yes"}};
    if (std::string_view(iid) == "IGZWinText") e.attributes.emplace_back("font", font ? font : kFont);
    else e.attributes.emplace_back("paint", "yes");
    if (image) e.attributes.emplace_back("image", image);
    return e;
}

void CheatConsole::build(ts2::ui::Screen& s, int w) {
    const ts2::ui::Color black{0, 0, 0, 1};
    frame = add(s, elementProperties("IGZWinGen", 0, 0, w, kCollapsedHeight), 0, 0, -1);
    s.setPicture(frame, solid(236, 235, 248));
    inputFrame = add(s, elementProperties("IGZWinGen", 4, 4, w - 8, 16), 4, 4, frame);
    s.setPicture(inputFrame, solid(52, 52, 60));
    const int inputBackground = add(s, elementProperties("IGZWinGen", 1, 1, w - 10, 14), 1, 1, inputFrame);
    s.setPicture(inputBackground, solid(255, 255, 255));
    inputText = add(s, elementProperties("IGZWinText", 2, 1, w - 14, 14), 2, 1, inputBackground);
    s.setTextColor(inputText, black);
    historyArea = add(s, elementProperties("IGZWinGen", 4, 4, w - 13, kBarLength), 4, 4, frame);
    s.setPicture(historyArea, solid(232, 233, 255));
    // Ids from an earlier build have to go, or redrawHistory would write captions to destroyed
    // rows.
    rows.clear();
    for (int k = 0; k < kRows; ++k) {
        const int row = add(s, elementProperties("IGZWinText", 7, 2 + 13 * k, w - 39, 13), 7, 2 + 13 * k, historyArea);
        s.setTextColor(row, black);
        rows.push_back(row);
    }
    track = add(s, elementProperties("IGZWinGen", w - 28, 16, 16, 139, nullptr, kBarPicture), w - 28, 16, historyArea);
    s.setSourceRect(track, 144, 0, 160, 16);
    upArrow = add(s, elementProperties("IGZWinGen", w - 28, 0, 16, 16, nullptr, kBarPicture), w - 28, 0, historyArea);
    downArrow =
        add(s, elementProperties("IGZWinGen", w - 28, 155, 16, 16, nullptr, kBarPicture), w - 28, 155, historyArea);
    thumb = add(s, elementProperties("IGZWinGen", w - 28, 0, 16, 16, nullptr, kBarPicture), w - 28, 0, historyArea);
    s.setSourceRect(thumb, 128, 0, 144, 16);
    scrollBar.setLength(kBarLength);
    scrollBar.setRange(static_cast<int>(output.size()) + 1, kRows);
    scrollBar.setPosition(scrollBar.range);
    builtWidth = w;
    // Stays hidden until open has run layOut, which settles the height and whether the history
    // area shows.
    s.setVisible(frame, false);
}

// Works as a toggle: a call while the console is open closes it.
void CheatConsole::open(ts2::ui::Screen& s, int width) {
    if (isOpen) {
        close(s);
        return;
    }
    if (frame < 0) {
        build(s, width);
    } else if (width != builtWidth) {
        s.destroyWindow(frame);
        build(s, width);
    }
    isOpen = true;
    layOut(s);
    s.setVisible(frame, true);
    s.bringToFront(frame);
    focused = true;
    ts2::platform::startTextInput();
    refreshInput(s);
    redrawHistory(s);
}

void CheatConsole::close(ts2::ui::Screen& s) {
    if (!isOpen) return;
    // Focus is cleared before refreshInput so that the caret disappears too. The typed line is
    // kept and shown again by the next open.
    if (focused) {
        focused = false;
        ts2::platform::stopTextInput();
    }
    refreshInput(s);
    isOpen = false;
    s.setVisible(frame, false);
}

void CheatConsole::layOut(ts2::ui::Screen& s) {
    s.setSize(frame, builtWidth, expanded ? kExpandedHeight : kCollapsedHeight);
    // Expanded, the input line leaves 4 pixels below it: 180 + 16 + 4 = 200. The same place goes
    // into inputRect, which mouse tests against.
    const int y = expanded ? 180 : 4;
    s.setPosition(inputFrame, 4, y);
    inputRect = {4, y, builtWidth - 8, 16};
    s.setVisible(historyArea, expanded);
}

void CheatConsole::refreshInput(ts2::ui::Screen& s) {
    s.setCaption(inputText, line);
    s.setCaret(inputText, focused ? std::optional<std::size_t>(caret) : std::nullopt);
}

void CheatConsole::redrawHistory(ts2::ui::Screen& s) {
    const std::size_t p = static_cast<std::size_t>(std::max(scrollBar.position(), 0));
    static const std::string empty;
    // The bar's position is the index of the first line shown: at 5, row 0 shows output[5] and row
    // 12 shows output[17]. Rows past the end get an empty caption, which wipes their old text.
    for (std::size_t i = 0; i < rows.size(); ++i) s.setCaption(rows[i], p + i < output.size() ? output[p + i] : empty);
    if (scrollBar.pressed == 1) s.setSourceRect(upArrow, 112, 0, 128, 16);
    else s.setSourceRect(upArrow, 96, 0, 112, 16);
    if (scrollBar.pressed == 2) s.setSourceRect(downArrow, 176, 0, 192, 16);
    else s.setSourceRect(downArrow, 160, 0, 176, 16);
    s.setPosition(thumb, builtWidth - 28, scrollBar.thumbOffset());
}

// Drops the oldest line once 200 are held, then scrolls to the end. Nothing is drawn here, so run
// redraws after its last append.
void CheatConsole::appendOutput(std::string text) {
    if (output.size() >= kOutputLines) output.pop_front();
    output.push_back(std::move(text));
    scrollBar.setRange(static_cast<int>(output.size()) + 1, kRows);
    scrollBar.setPosition(scrollBar.range);
}

void CheatConsole::run(ts2::ui::Screen& s, std::optional<CheatContext> context) {
    const std::string typed = line;
    appendOutput(">" + typed);
    CheatProps none;
    // Without props the command works on a temporary map, and a property it sets is lost when run
    // returns.
    const CheatResult result = runCheat(props ? *props : none, context, typed);
    ts2::log::write(ts2::log::Level::step, fmt::format("cheat \"{}\": {}", typed, result.handled ? "done" : "failed"));
    for (const std::string& l : result.lines) appendOutput(l);
    const bool wasExpanded = expanded;
    if (result.action == 1) expanded = !expanded;
    // Comes after the lines were appended, so the echo and the command's own output are cleared as
    // well.
    if (result.action == 2) {
        output.clear();
        scrollBar.setRange(1, kRows);
        scrollBar.setPosition(0);
    }
    if (!expanded && (!result.handled || sameStart(typed, "help"))) expanded = true;
    if (!typed.empty() && (history.empty() || history.back() != typed)) {
        if (history.size() >= kHistoryLines) history.erase(history.begin());
        history.push_back(typed);
    }
    // One past the newest entry means that no history line is chosen, so the next Up takes the
    // newest.
    historyCursor = history.size();
    line.clear();
    caret = 0;
    // A command that starts and ends in the collapsed form closes the console, though its output
    // is kept. Collapsing from the expanded form leaves the console open.
    if (result.action == 3 || (!wasExpanded && !expanded)) {
        close(s);
        return;
    }
    layOut(s);
    refreshInput(s);
    redrawHistory(s);
}

void CheatConsole::key(ts2::ui::Screen& s, ts2::platform::Key k, std::optional<CheatContext> context) {
    using ts2::platform::Key;
    if (!focused) return;
    switch (k) {
    case Key::Escape: close(s); return;
    case Key::Return: run(s, context); return;
    case Key::Backspace:
        if (caret > 0) {
            // The caret counts bytes, so the erase goes back to the character's first byte;
            // removing one byte could split a character.
            const std::size_t start = utf8PreviousStart(line, caret);
            line.erase(start, caret - start);
            caret = start;
        }
        break;
    case Key::Delete:
        if (caret < line.size()) line.erase(caret, utf8NextStart(line, caret) - caret);
        break;
    case Key::Home: caret = 0; break;
    case Key::End: caret = line.size(); break;
    case Key::Up:
        if (historyCursor == 0 || history.empty()) return;
        --historyCursor;
        line = history[historyCursor];
        caret = line.size();
        break;
    case Key::Down:
        // With 3 entries and the cursor at 2, Down moves to 3 and empties the line. At 3 it
        // returns and leaves the typed text alone.
        if (historyCursor + 1 < history.size()) {
            ++historyCursor;
            line = history[historyCursor];
            caret = line.size();
        } else if (historyCursor + 1 == history.size()) {
            historyCursor = history.size();
            line.clear();
            caret = 0;
        } else {
            return;
        }
        break;
    case Key::Left: caret = utf8PreviousStart(line, caret); break;
    case Key::Right: caret = utf8NextStart(line, caret); break;
    default: return;
    }
    refreshInput(s);
}

bool CheatConsole::inScrollStrip(int x, int y) const {
    // The history area starts at 4 and the bar at builtWidth - 28 within it, hence builtWidth -
    // 24. Rows 4 to 174 are the bar's 171 pixels, which y - 4 turns into 0 to 170.
    return x >= builtWidth - 24 && x < builtWidth - 8 && y >= 4 && y <= 174;
}

bool CheatConsole::mouse(ts2::ui::Screen& s, int x, int y, bool leftButton, std::uint64_t timeMs) {
    if (!isOpen) return false;
    const bool inside =
        x >= inputRect[0] && y >= inputRect[1] && x < inputRect[0] + inputRect[2] && y < inputRect[1] + inputRect[3];
    // Text input is switched only when the focus changes, whichever button the event carries.
    if (inside != focused) {
        focused = inside;
        if (focused) ts2::platform::startTextInput();
        else ts2::platform::stopTextInput();
    }
    refreshInput(s);
    if (leftButton && expanded && inScrollStrip(x, y)) {
        scrollBar.press(y - 4, timeMs);
        redrawHistory(s);
    }
    return expanded ? y < kExpandedHeight : y < kCollapsedHeight;
}

void CheatConsole::dragHistory(ts2::ui::Screen& s, int x, int y) {
    if (scrollBar.pressed == 0) return;
    if (scrollBar.drag(y - 4, isOpen && expanded && inScrollStrip(x, y))) redrawHistory(s);
}

void CheatConsole::releaseHistory(ts2::ui::Screen& s, int y) {
    scrollBar.release(y - 4);
    // Redrawn even if the position is unchanged, because a released arrow needs its normal picture
    // back.
    redrawHistory(s);
}

bool CheatConsole::wheel(ts2::ui::Screen& s, int x, int y, int delta) {
    if (!isOpen || !expanded || y >= 180 || x < 0 || x >= builtWidth) return false;
    scrollBar.setPosition(scrollBar.position() - delta);
    redrawHistory(s);
    return true;
}

void CheatConsole::typeText(ts2::ui::Screen& s, std::string_view text) {
    if (!focused) return;
    // Text that does not fit is refused whole, not cut: with 1020 bytes typed, 4 more are taken
    // and 5 are not.
    if (text.size() + line.size() > kLongestLine) return;
    line.insert(caret, text);
    caret += text.size();
    refreshInput(s);
}

void CheatConsole::tick(ts2::ui::Screen& s, std::uint64_t timeMs) {
    if (scrollBar.repeat(timeMs)) redrawHistory(s);
}

} // namespace app
