/*
 * Shows a person's data words as bars, state windows and a sign picture, and lists items in a
 * paged grid with a detail popup. PersonalityPage is attached to its page window by build and then
 * fed by update, which touches the state windows and the sign only when they change. In
 * PagedItemGrid, setItems and clicked change the items, page, size or selection and then call
 * refresh, which redraws the cells from that state and ends in refreshDetail for the popup.
 * pointerMoved closes the popup without a redraw.
 */
#include "app/lot/personality_page.hpp"

#include "content/panel_values.hpp"
#include "ui/screen.hpp"

#include <algorithm>

namespace app {

namespace {

// One pair of bars: the id of its window under the page, and the person-data words that the first
// and second bar show.
struct TraitRow {
    std::uint32_t window;
    std::size_t a, b;
};
constexpr TraitRow kRows[5] = {{0x1001, 7, 47}, {0x1003, 6, 50}, {0x1005, 3, 49}, {0x1004, 5, 51}, {0x1002, 2, 48}};
constexpr std::uint32_t kBarA = 0xAB200480, kBarB = 0xAB200495, kAgeBar = 0xAB204015;

constexpr std::uint32_t kCellScript = 0x4906500A, kDetailScript = 0x4906500C;
constexpr std::uint32_t kSmall = 4096, kSmallCells = 4102, kLarge = 8192, kLargeCells = 8198;
constexpr std::uint32_t kSmallBack = 4100, kSmallNext = 4101, kLargeBack = 8196, kLargeNext = 8197;
constexpr std::uint32_t kMakeLarge = 4105, kMakeSmall = 8201;
constexpr std::uint32_t kDetailTexts = 0x91;

int bottomOf(const ts2::ui::Screen& s, int w) { return s.y(w) + s.height(w); }

} // namespace

void PersonalityPage::build(ts2::ui::Screen& s, int pageWindow) {
    screen = &s;
    page = pageWindow;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = s.findChild(page, kRows[i].window);
        // Both bars sit on a child with id 3, so the second one is reached through the row's child
        // 170 to keep the two apart.
        rows[i].a.make(s, directChild(s, row, 3), kBarA, false);
        rows[i].b.make(s, directChild(s, directChild(s, row, 170), 3), kBarB, false);
    }
    ageBar.make(s, directChild(s, s.findChild(page, 4104), 3), kAgeBar, true);
    // -1 matches neither a packed state (0 to 3) nor a sign from 1 to 12, so the first update
    // after a build sets the windows and the picture even for the same person.
    sign = -1;
    stateShown = -1;
}

void PersonalityPage::update(PersonWords p) {
    if (!screen) return;
    ts2::ui::Screen& s = *screen;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].a.setValue(wordOf(p, kRows[i].a), 10);
        rows[i].b.setValue(wordOf(p, kRows[i].b), 10);
    }
    // The bar runs against the word: a value of 250 fills 750 of 1000.
    ageBar.setValue(1000 - wordOf(p, 82), 1000);
    const int bits = wordOf(p, 81) & 0xFF;
    // Packs the two tested bits into 0 to 3 for the comparison with the last state. Bits 0x01 give
    // state 2, which shows window 0x100B and hides the other two; with neither bit set only 0x100A
    // shows.
    const int state = (bits & 0x10 ? 1 : 0) | (bits & 0x01 ? 2 : 0);
    if (state != stateShown) {
        stateShown = state;
        s.setVisible(s.findChild(page, 0x1009), (bits & 0x10) != 0);
        s.setVisible(s.findChild(page, 0x100B), (bits & 0x01) != 0);
        s.setVisible(s.findChild(page, 0x100A), (bits & 0x11) == 0);
    }
    const std::int16_t stored = wordOf(p, 70);
    // A stored sign from 1 to 12 wins. With any other value the sign comes from the same five
    // words that feed the first bars, passed in the order nearestProfile takes them.
    const int newSign =
        stored >= 1 && stored <= 12
            ? stored
            : ts2::panel::nearestProfile(wordOf(p, 6), wordOf(p, 2), wordOf(p, 5), wordOf(p, 7), wordOf(p, 3));
    if (newSign == sign) return;
    sign = newSign;
    // Signs count from 1 and the table from 0, so sign 12 reads entry 11.
    ts2::tga::Pixels picture = panelPicture(s, kSignPictures[static_cast<std::size_t>(newSign - 1)]);
    if (picture.width > 0) s.setPicture(s.findChild(page, 4102), std::move(picture));
}

void PagedItemGrid::build(ts2::ui::Screen& s, int pageWindow) {
    screen = &s;
    page = pageWindow;
    // Fills one layout with rows of six cells, 54 apart across and 52 down, centred as a block 322
    // wide. In a holder 342 wide the block starts at 10, so cell 8 (column 2, row 1) lands at 118,
    // 52. A cell that fails to load ends the layout early, and the page size follows the number of
    // cells made.
    const auto makeCells = [&](std::vector<Cell>& out, std::uint32_t group, std::uint32_t holderId, int rowCount) {
        out.clear();
        const int holder = s.findChild(s.findChild(page, group), holderId);
        if (holder < 0) return;
        const int w = s.width(holder);
        for (int k = 0; k < 6 * rowCount; ++k) {
            const int cell =
                s.loadScript(kPanelScripts, kCellScript, (w - 322) / 2 + (k % 6) * 54, (k / 6) * 52, holder);
            if (cell < 0) break;
            s.setVisible(cell, false);
            out.push_back({cell, std::nullopt});
        }
    };
    makeCells(smallCells, kSmall, kSmallCells, 1);
    makeCells(largeCells, kLarge, kLargeCells, 4);
    s.setVisible(s.findChild(page, 4104), false);
    s.setVisible(s.findChild(page, 8200), false);
    refresh();
}

// Redraws everything from the current state, so callers may leave pageIndex too high and let this
// bring it back into range.
void PagedItemGrid::refresh() {
    if (!screen) return;
    ts2::ui::Screen& s = *screen;
    s.setVisible(s.findChild(page, kSmall), !large);
    s.setVisible(s.findChild(page, kLarge), large);
    std::vector<Cell>& layout = cells();
    const std::size_t n = std::max<std::size_t>(1, layout.size());
    std::size_t first = n * static_cast<std::size_t>(pageIndex);
    // Steps back to the last page that has items. With 20 items on small page 3, switching to 24
    // large cells starts at 72 and steps through 48 and 24 to 0, leaving pageIndex 0.
    while (first > 0 && first >= items.size()) {
        --pageIndex;
        first -= n;
    }
    for (std::size_t k = 0; k < layout.size(); ++k) {
        Cell& cell = layout[k];
        const bool visible = first + k < items.size();
        s.setVisible(cell.window, visible);
        // Compares with what the cell last showed, so the icon and texts are set again only for a
        // different item; icons count as equal only when they are the same object.
        if (visible && cell.shown != items[first + k]) {
            const Item& item = items[first + k];
            cell.shown = item;
            s.setVisible(s.findChild(cell.window, 11), item.good);
            s.setVisible(s.findChild(cell.window, 10), !item.good);
            const int iconWindow = s.findChild(cell.window, 12);
            s.setVisible(iconWindow, item.icon != nullptr);
            if (item.icon) s.setPicture(iconWindow, centredOn(*item.icon, s.width(iconWindow), s.height(iconWindow)));
            s.setTipText(s.findChild(cell.window, 13), item.name);
        }
        // selected is an index into items, not into the cells, so the mark disappears on other
        // pages and returns with its own. It is set on each refresh because it can change while
        // the item does not.
        s.setChecked(s.findChild(cell.window, 13), hasSelection && first + k == selected);
    }
    const std::uint32_t group = large ? kLarge : kSmall;
    const int groupWindow = s.findChild(page, group);
    s.setVisible(s.findChild(groupWindow, large ? kLargeBack : kSmallBack), pageIndex != 0);
    s.setVisible(s.findChild(groupWindow, large ? kLargeNext : kSmallNext), first + n < items.size());
    refreshDetail();
}

// Returns true only for clicks the grid has used; a click on another window of the page gives
// false and changes nothing.
bool PagedItemGrid::clicked(int w) {
    if (!screen || w < 0 || !screen->isWithin(w, page)) return false;
    ts2::ui::Screen& s = *screen;
    const std::vector<Cell>& layout = cells();
    const std::size_t n = std::max<std::size_t>(1, layout.size());
    const std::uint32_t id = s.id(w);
    bool handled = false;
    if (id == 13)
        for (std::size_t k = 0; k < layout.size(); ++k)
            if (s.parent(w) == layout[k].window) {
                // Turns a cell into an item index: cell 2 on small page 1 is item 8.
                selected = k + n * static_cast<std::size_t>(pageIndex);
                hasSelection = detailOpen = true;
                handled = true;
            }
    if (!handled) {
        // Only the lower bound is kept here; refresh undoes a step past the last page. Changing
        // the size keeps pageIndex, which refresh also corrects.
        if (id == kSmallBack || id == kLargeBack) pageIndex = std::max(pageIndex - 1, 0);
        else if (id == kSmallNext || id == kLargeNext) ++pageIndex;
        else if (id == kMakeLarge) large = true;
        else if (id == kMakeSmall) large = false;
        else return false;
    }
    refresh();
    return true;
}

void PagedItemGrid::setItems(std::vector<Item> given) {
    if (given == items) return;
    // The selection is an index, so it is dropped when the count, a name or a text changes, as it
    // might then point at another item. A change of only the icon, picture, detail or good flag
    // keeps it, and the page is reset only when the count changes.
    if (given.size() != items.size()) {
        pageIndex = 0;
        hasSelection = false;
    } else {
        for (std::size_t i = 0; i < given.size(); ++i)
            if (given[i].name != items[i].name || given[i].text != items[i].text) hasSelection = false;
    }
    items = std::move(given);
    refresh();
}

// Sets both sizes at once, so a later switch between small and large needs no further call.
void PagedItemGrid::setExpanded(bool expanded) {
    if (!screen) return;
    ts2::ui::Screen& s = *screen;
    const int small = s.findChild(page, kSmall), bigger = s.findChild(page, kLarge);
    s.setVisible(s.findChild(small, 0xA1), expanded);
    s.setVisible(s.findChild(small, 0xA2), !expanded);
    s.setVisible(s.findChild(bigger, 0xB1), expanded);
    s.setVisible(s.findChild(bigger, 0xB2), !expanded);
}

void PagedItemGrid::pointerMoved(int x, int y) {
    if (!screen || detailPopup < 0 || !screen->isVisible(detailPopup)) return;
    const std::vector<Cell>& layout = cells();
    if (layout.empty()) return;
    ts2::ui::Screen& s = *screen;
    // The area runs from the top left of the first cell to the bottom right of the last, so the
    // gaps between cells count as inside. Leaving it closes the popup but keeps the selection
    // marked.
    const auto [left, top] = s.screenPosition(layout.front().window);
    const auto [lx, ly] = s.screenPosition(layout.back().window);
    const int right = lx + s.width(layout.back().window), bottom = ly + s.height(layout.back().window);
    if (x >= left && y >= top && x < right && y < bottom) return;
    detailOpen = false;
    s.setVisible(detailPopup, false);
}

void PagedItemGrid::refreshDetail() {
    ts2::ui::Screen& s = *screen;
    if (!hasSelection || !detailOpen || selected >= items.size()) {
        s.setVisible(detailPopup, false);
        return;
    }
    if (detailPopup < 0) {
        // The popup is loaded the first time it is needed, and a failed load is remembered so that
        // later refreshes don't try again.
        if (popupFailed) return;
        detailPopup = s.loadScript(kPanelScripts, kDetailScript, 0, 0, page);
        if (detailPopup < 0) {
            popupFailed = true;
            return;
        }
        s.setWrapped(s.findChild(detailPopup, 163), true);
    }
    const Item& item = items[selected];
    const auto child = [&](std::uint32_t id) { return s.findChild(detailPopup, id); };
    s.setCaption(child(161), item.name);
    const int detail = child(162);
    s.setVisible(detail, !item.detail.empty());
    // The body starts at 64, or right below the detail line when the item has one.
    int b = 64;
    if (!item.detail.empty()) {
        std::string text = panelText(s, kDetailTexts, 17);
        if (const std::size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, item.detail);
        s.setCaption(detail, text);
        if (detail >= 0) b = bottomOf(s, detail);
    }
    const int side = child(165), pictureWindow = child(164), body = child(163);
    s.setPosition(side, s.x(side), b);
    s.setVisible(pictureWindow, item.picture != nullptr);
    if (item.picture) s.setPicture(pictureWindow, *item.picture);
    s.setPosition(body, s.x(body), b);
    s.setCaption(body, item.text);
    s.fitHeightToText(body);
    // Needs the body's height already fitted to its text. The lower of the two bottoms plus 43
    // gives the height, but at least 171: a bottom at 120 gives 163 and so 171, one at 200 gives
    // 243.
    const int h = std::max(std::max(bottomOf(s, body), bottomOf(s, side)) + 43, 171);
    const int groupWindow = s.findChild(page, large ? kLarge : kSmall);
    const int anchor = s.findChild(groupWindow, large ? 8200u : 4104u);
    const int base = s.findChild(groupWindow, large ? 8199u : 4103u);
    const int width = s.width(detailPopup);
    // The popup is a child of the page while the anchor and base sit inside a group, so their
    // positions are converted to page coordinates by way of the screen.
    const auto within = [&](int w) {
        const auto [wx, wy] = s.screenPosition(w);
        const auto [px, py] = s.screenPosition(page);
        return std::pair<int, int>{wx - px, wy - py};
    };
    s.setSize(detailPopup, width, h);
    // Centred on the anchor, with its bottom edge on that of the base, so a longer text makes the
    // popup grow upwards.
    s.setPosition(detailPopup, within(anchor).first - (width - s.width(anchor)) / 2,
                  within(base).second + s.height(base) - h);
    const int one = directChild(s, detailPopup, 1), two = directChild(s, detailPopup, 2);
    // Child 1 ends at h - 17 and child 2 starts at h - 18, so they overlap by one pixel and leave
    // no gap.
    s.setSize(one, width, h - 17);
    s.setPosition(two, (width - s.width(anchor)) / 2, h - 18);
    s.setSize(two, s.width(anchor), s.height(two));
    s.setVisible(detailPopup, true);
}

} // namespace app
