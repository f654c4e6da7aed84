/*
 * Scrolls a column of row windows inside a list window and keeps a single choice or a set of
 * checks on top of it. The index of the top row, `first`, is the scroll state: `layOut` places the
 * rows from it and copies it to the bar, and `followBar` carries a moved bar back into it.
 * ChoiceList creates the row windows, holds the selected index and the checks, and passes the rows
 * to its inner list for scrolling. A list window has to be built or attached before rows are set.
 */
#include "app/widgets/options_list.hpp"

#include "content/ui_data.hpp"
#include "diagnostics/log.hpp"
#include "ui/screen.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace app {

namespace log = ts2::log;

namespace {

ts2::uiscript::Element element(std::vector<std::pair<std::string, std::string>> attributes) {
    ts2::uiscript::Element e;
    e.attributes = std::move(attributes);
    return e;
}

// The right and bottom edges lie outside: a window at x 10 with width 5 holds 10 to 14.
bool pointIn(const ts2::ui::Screen& screen, int window, int x, int y) {
    const auto [left, top] = screen.screenPosition(window);
    return x >= left && x < left + screen.width(window) && y >= top && y < top + screen.height(window);
}

} // namespace

void OptionsList::build(ts2::ui::Screen& s, int listWindow, const RowStyle& style, const ScrollBarPictures& pictures) {
    screen = &s;
    window = listWindow;
    rows.clear();
    first = 0;
    barGroup = -1;
    bar = WindowScrollBar{};
    rowHeight = std::max(style.rowHeight, 1);
    listWidth = s.width(window);
    listHeight = s.height(window);
    // With gaps the height left over is spread between the rows: height 210, gap 4 and row height
    // 20 give 206 / 24 = 8 rows a page, and a pitch of 206 / 8 = 25 instead of 24.
    if (style.gap > 0) {
        rowsPerPage = std::max((listHeight - style.gap) / (style.gap + rowHeight), 1);
        pitch = std::max(rowHeight, (listHeight - style.gap) / rowsPerPage);
    } else {
        rowsPerPage = listHeight / rowHeight;
        pitch = rowHeight;
    }
    firstY = std::max(style.gap, 0) + style.top;
    rowX = style.rowX;
    // Without the window the measures above are still set, but no bar is made and `barGroup` stays
    // -1.
    if (!s.window(window)) return;

    const auto a = s.ui.image(pictures.group, pictures.instanceA);
    const auto b = s.ui.image(pictures.group, pictures.instanceB);
    // Only a quarter of the second picture's width counts, and a missing picture counts as 0:
    // widths 16 and 72 give max(16, 18) = 18.
    const int thickness = std::max(a ? a->width : 0, b ? b->width / 4 : 0);
    const int barX = style.barPlaced ? style.barX : listWidth + 3;
    const int barY = style.barPlaced ? style.barY : 0;
    const int length = style.barPlaced ? style.barLength : rowsPerPage * rowHeight;
    // The bar is a child of the list window, so the window grows to hold it. `listWidth` and
    // `listHeight` keep the size from before, which row widths and the wheel test use later.
    s.setSize(window, std::max(listWidth, barX + thickness), std::max(listHeight, barY + length));
    barGroup = s.addWindows({element({{"iid", "IGZWinGen"},
                                      {"winflag_visible", "yes"},
                                      {"area", fmt::format("(0,0,{},{})", thickness, length)}})},
                            barX, barY, window);
    bar.build(s, barGroup, pictures.group, pictures.instanceA, pictures.instanceB, false);
}

// Overrides the style's fields so that `build` takes its gapless branch and puts the bar itself, 3
// to the right of the rows.
void OptionsList::buildWithRowHeight(ts2::ui::Screen& s, int listWindow, int height,
                                     const ScrollBarPictures& pictures) {
    RowStyle style;
    style.rowHeight = height;
    style.gap = 0;
    style.rowX = style.top = 0;
    style.barX = style.barY = style.barLength = 0;
    style.barPlaced = false;
    style.buttonWidth = style.buttonHeight = 0;
    style.gutters.clear();
    style.align.clear();
    build(s, listWindow, style, pictures);
}

void OptionsList::setRows(std::vector<int> list) {
    rows = std::move(list);
    first = 0;
    layOut();
}

void OptionsList::layOut() {
    if (!screen) return;
    const int count = static_cast<int>(rows.size());
    for (int i = 0; i < count; ++i) {
        const int row = rows[static_cast<std::size_t>(i)];
        // Rows off the page are hidden but still get a position: with `first` 3, pitch 20 and
        // `firstY` 0, row 5 lands at 40 and row 2 at -20.
        screen->setVisible(row, i >= first && i < first + rowsPerPage);
        screen->setPosition(row, rowX, (i - first) * pitch + firstY);
    }
    bar.page = rowsPerPage;
    bar.content = count;
    bar.offset = std::clamp(first, 0, std::max(count - rowsPerPage, 0));
    bar.update(*screen);
}

void OptionsList::scrollTo(int index) {
    const int count = static_cast<int>(rows.size());
    // Scrolls no further than needed: with 10 of 30 rows a page and `first` 0, index 12 makes
    // `first` 3, so row 12 is the last one shown. A negative index leaves the scroll position
    // alone.
    if (index >= first + rowsPerPage) first = std::min(index - rowsPerPage + 1, std::max(count - rowsPerPage, 0));
    else if (index >= 0 && index < first) first = index;
    layOut();
}

void OptionsList::followBar() {
    // `layOut` writes `first` back to the bar, so the two agree afterwards and an unmoved bar
    // costs no new layout.
    if (bar.offset != first) {
        first = bar.offset;
        layOut();
    }
}

bool OptionsList::mouseDown(int x, int y, std::uint64_t now) {
    if (!screen) return false;
    const ScrollBarPart part = bar.hitTest(*screen, x, y);
    // A miss returns false, so the caller can go on to offer the press to something else.
    if (part == 0) return false;
    bar.pressed = part;
    bar.showPressed(*screen);
    if (part == 3) {
        // Part 3 is the thumb. Keeping how far into it the press fell stops it from jumping to the
        // pointer on the first move.
        bar.dragOffset = bar.offsetAlong(*screen, x, y) - bar.thumbPosition;
    } else {
        bar.pageStep(*screen);
        // The first step happens at once; the repeats in `tick` are timed from here, so both calls
        // need the same clock.
        bar.lastRepeat = now;
    }
    followBar();
    return true;
}

void OptionsList::mouseMoved(int x, int y) {
    if (!screen) return;
    if (bar.pressed == 3) {
        const int track = screen->height(bar.window) - bar.thumbLength;
        const int rest = bar.content - bar.page;
        // Guards the division when the thumb fills the track or all rows fit. With track 100 and
        // rest 20, a thumb moved to 50 gives offset 10; the product is taken in long long so that
        // it can't overflow.
        if (track > 0 && rest > 0) {
            const long long along = bar.offsetAlong(*screen, x, y) - bar.dragOffset;
            bar.offset = static_cast<int>(std::clamp<long long>(along * rest / track, 0, rest));
            bar.update(*screen);
        }
    } else {
        const ScrollBarPart part = bar.hitTest(*screen, x, y);
        if (part != bar.hovered) {
            // Also followed while part 1 or 2 is held, because `tick` compares it with the pressed
            // part.
            bar.hovered = part;
            bar.showPressed(*screen);
        }
    }
    followBar();
}

void OptionsList::mouseUp(int x, int y) {
    if (!screen || bar.pressed == 0) return;
    bar.pressed = 0;
    bar.hovered = bar.hitTest(*screen, x, y);
    bar.showPressed(*screen);
}

void OptionsList::tick(std::uint64_t now) {
    if (!screen || (bar.pressed != 1 && bar.pressed != 2) || now - bar.lastRepeat <= 300) return;
    bar.lastRepeat = now;
    const int before = bar.offset;
    // Holding the button with the pointer off the part pauses the steps; they resume when it comes
    // back.
    if (bar.hovered == bar.pressed) bar.pageStep(*screen);
    if (bar.offset != before) followBar();
}

bool OptionsList::wheel(int x, int y, int direction) {
    if (!screen || !screen->window(window) || !screen->isShown(window)) return false;
    const auto [left, top] = screen->screenPosition(window);
    // The width includes the bar's strip, but the height is that of the list before it was
    // enlarged for the bar.
    if (x < left || x >= left + screen->width(window) || y < top || y >= top + listHeight) return false;
    if (direction == 0) return true;
    // True means the wheel was used up, even though nothing scrolls while a bar part is held or
    // the pointer is on the bar.
    if (bar.pressed != 0 || bar.hitTest(*screen, x, y) != 0) return true;
    const int count = static_cast<int>(rows.size());
    // A negative direction goes one row down the list, a positive one goes one row up, and both
    // stop at the ends.
    first = std::clamp(first + (direction < 0 ? 1 : -1), 0, std::max(count - rowsPerPage, 0));
    layOut();
    return true;
}

void ChoiceList::attach(ts2::ui::Screen& s, int listWindow, std::optional<std::string> key) {
    attachStyled(s, listWindow, RowStyle{});
    // Set last because `attachStyled` clears the key.
    pictureKey = key.value_or(std::string());
}

void ChoiceList::attachStyled(ts2::ui::Screen& s, int listWindow, const RowStyle& rowStyle) {
    screen = &s;
    window = listWindow;
    style = rowStyle;
    rows.clear();
    parts.clear();
    checked.clear();
    selected = -1;
    lastToggled = -1;
    list.build(s, listWindow, style, kOptionsListPictures);
    pictureKey.clear();
}

void ChoiceList::setRows(const std::vector<std::string>& captions) {
    if (!screen) return;
    // The old row windows end here, so ids taken from `rows` earlier no longer hold. The choice
    // and the checks are dropped too; a caller that wants them back sets them after this call.
    for (const int row : rows) screen->destroyWindow(row);
    rows.clear();
    parts.clear();
    selected = -1;
    lastToggled = -1;
    checked.assign(captions.size(), false);
    const int width = style.buttonWidth < 1 ? list.listWidth : style.buttonWidth;
    for (std::size_t n = 0; n < captions.size(); ++n) {
        // A row is either a loaded script with several parts or one plain button. `parts` is
        // filled only for the first kind, and the other methods tell the kinds apart by whether it
        // is empty.
        if (style.rowScriptInstance != 0) {
            const int root = screen->loadScript(style.rowScriptGroup, style.rowScriptInstance, 0, 0, window);
            if (root < 0) {
                // One failed row discards those already made, so `rows` and `parts` never differ
                // in length; the empty list is still laid out below.
                for (const int row : rows) screen->destroyWindow(row);
                rows.clear();
                parts.clear();
                checked.clear();
                log::warnOnce("options list: the row script can't be loaded, so the list is empty", __FILE__, __LINE__);
                break;
            }
            RowParts p;
            p.check = screen->findChild(root, 1);
            p.caption = screen->findChild(root, 4);
            p.selectedBackground = screen->findChild(root, 2);
            p.spare = screen->findChild(root, 3);
            p.hover = screen->findChild(root, 5);
            p.selectedMark = screen->findChild(root, 6);
            p.normalWidth = p.caption >= 0 ? screen->width(p.caption) : 0;
            // Child 7 only lends its width, which the caption takes while its row is selected.
            // Without it the caption keeps its normal width.
            const int wide = screen->findChild(root, 7);
            p.selectedWidth = wide >= 0 ? screen->width(wide) : p.normalWidth;
            screen->setCaption(p.caption, captions[n]);
            for (const int hidden : {p.selectedBackground, p.spare, p.hover, p.selectedMark})
                screen->setVisible(hidden, false);
            parts.push_back(p);
            rows.push_back(root);
        } else {
            std::vector<std::pair<std::string, std::string>> attributes = {
                {"iid", "IGZWinBtn"},
                {"winflag_visible", "yes"},
                {"id", fmt::format("0x{:08x}", 0xA00000u + static_cast<unsigned>(n))},
                {"area", fmt::format("(0,0,{},{})", width, style.buttonHeight)}};
            if (!pictureKey.empty()) attributes.emplace_back("image", pictureKey);
            attributes.insert(attributes.end(), {{"style", "radiocheck"},
                                                 {"showcaption", "yes"},
                                                 {"font", "OptionsText"},
                                                 {"colorfontnormal", "(5,6,113)"},
                                                 {"colorfontdisabled", "(84,85,105)"},
                                                 {"colorfonthilited", "(204,214,255)"},
                                                 {"gutters", style.gutters},
                                                 {"align", style.align}});
            const int button = screen->addWindows({element(std::move(attributes))}, 0, 0, window);
            screen->setCaption(button, captions[n]);
            // New buttons take the remembered state, so a list disabled before it was filled stays
            // disabled.
            screen->setEnabled(button, enabled);
            rows.push_back(button);
        }
    }
    list.setRows(rows);
    showChecks();
}

// Returns whether the window belongs to the list. In script rows the check and the caption act
// separately: a check click leaves its index in `lastToggled`, and a caption click sets `selected`
// and puts `lastToggled` at -1.
bool ChoiceList::clicked(int w) {
    if (!screen || w < 0) return false;
    if (!parts.empty()) {
        for (std::size_t i = 0; i < parts.size() && i < rows.size(); ++i) {
            const RowParts& p = parts[i];
            if (w == p.check) {
                checked[i] = !checked[i];
                lastToggled = static_cast<int>(i);
                showChecks();
                return true;
            }
            if (w == p.caption) {
                selected = static_cast<int>(i);
                lastToggled = -1;
                showSelection();
                return true;
            }
            // A click elsewhere on the row is used up without changing the choice or the checks.
            if (w == p.selectedBackground || w == p.spare || w == rows[i]) {
                lastToggled = -1;
                return true;
            }
        }
        return false;
    }
    const auto found = std::find(rows.begin(), rows.end(), w);
    if (found == rows.end()) return false;
    const int i = static_cast<int>(found - rows.begin());
    if (checkList) {
        checked[static_cast<std::size_t>(i)] = !checked[static_cast<std::size_t>(i)];
        lastToggled = i;
    } else {
        selected = i;
        list.scrollTo(i);
    }
    showChecks();
    return true;
}

void ChoiceList::showChecks() {
    if (!screen) return;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Every row is written each time, so the formerly selected row loses its check without
        // being tracked.
        const bool on = checkList ? (i < checked.size() && checked[i]) : static_cast<int>(i) == selected;
        screen->setChecked(parts.empty() ? rows[i] : parts[i].check, on);
    }
}

void ChoiceList::showSelection() {
    if (!screen) return;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const RowParts& p = parts[i];
        const bool chosen = static_cast<int>(i) == selected;
        screen->setVisible(p.selectedMark, chosen);
        screen->setVisible(p.selectedBackground, chosen);
        screen->setVisible(p.spare, false);
        if (p.caption >= 0)
            screen->setSize(p.caption, chosen ? p.selectedWidth : p.normalWidth, screen->height(p.caption));
    }
}

void ChoiceList::mouseMoved(int x, int y) {
    list.mouseMoved(x, y);
    if (!screen) return;
    for (std::size_t i = 0; i < parts.size() && i < rows.size(); ++i) {
        const int mark = parts[i].hover;
        if (mark < 0) continue;
        // Rows scrolled off the page keep a position and could lie under the pointer, so the
        // visibility test has to come first.
        const bool over = screen->isVisible(rows[i]) && pointIn(*screen, rows[i], x, y);
        if (screen->isVisible(mark) != over) screen->setVisible(mark, over);
    }
}

// An index of -1 leaves no row checked and doesn't scroll.
void ChoiceList::select(int index) {
    selected = index;
    list.scrollTo(index);
    showChecks();
}

void ChoiceList::setChecked(const std::vector<bool>& bits) {
    // Sized by the rows, not by the input: missing bits leave their rows unchecked and surplus
    // bits are ignored.
    checked.assign(rows.size(), false);
    for (std::size_t i = 0; i < checked.size() && i < bits.size(); ++i) checked[i] = bits[i];
    showChecks();
}

void ChoiceList::setEnabled(bool on) {
    // Stored even before a screen is attached, for `setRows` to apply to the buttons it makes.
    enabled = on;
    if (!screen) return;
    for (const int row : rows) screen->setEnabled(row, on);
}

} // namespace app
