/*
 * Runs a modal panel of one or two rows of thumbnail buttons, each row paging through a list that
 * may be longer than the row. PagedGrid::build loads the panel, hands each set of items to a row
 * and makes the panel modal. PagedGrid::click either reports a closing button or passes the
 * clicked window on to the rows. A row keeps its own copy of the items with the page and chosen
 * index, and refill redraws the buttons from these after a change. PagedGrid::clear destroys the
 * panel and restores the modal window that build saved.
 */
#include "app/widgets/paged_grid.hpp"

#include "app/widgets/text_edit.hpp"
#include "ui/screen.hpp"

#include <algorithm>

namespace app {

namespace {

constexpr std::uint32_t kScriptGroup = 0xA99D8A11;
constexpr std::uint32_t kGridScript = 0x3C605F85;
constexpr std::uint32_t kButtonScript = 0x3C605F86;
constexpr std::uint32_t kBack = 4100, kNext = 4101, kFirstButton = 4102;
constexpr std::uint32_t kClickable = 1, kPicture = 2, kHiddenPart = 3;
constexpr std::uint32_t kTwoRowBackground = 0xA1000, kOneRowBackground = 0xA2000, kCaption = 0xA3000;
constexpr std::uint32_t kRowWindows[2] = {0xA4000, 0xA5000};
constexpr std::uint32_t kLower = 0xA6000, kText = 0xA6001, kAccept = 0xA6002, kCancel = 0xA6003;

} // namespace

// The buttons are loaded 50 pixels apart from the place of the kFirstButton window, so the third
// starts 100 pixels to its right. They stay hidden until refill finds an item for them.
void PagedRow::attach(ts2::ui::Screen& s, int rowWindow, unsigned buttonCount) {
    screen = &s;
    window = rowWindow;
    buttons.clear();
    const int place = s.findChild(rowWindow, kFirstButton);
    for (unsigned i = 0; i < buttonCount; ++i) {
        const int b =
            s.loadScript(kScriptGroup, kButtonScript, s.x(place) + 50 * static_cast<int>(i), s.y(place), rowWindow);
        s.setVisible(s.findChild(b, kHiddenPart), false);
        s.setVisible(b, false);
        buttons.push_back(b);
    }
}

void PagedRow::setItems(const PagedItems* newItems) {
    if (newItems) items = *newItems;
    else items.reset();
    // Opens on the page that holds the chosen item: index 12 with 5 buttons gives page 2, which
    // starts at item 10. The test for buttons prevents a division by zero.
    page = items && !buttons.empty() ? static_cast<int>(items->chosen / buttons.size()) : 0;
    refill();
}

// Swaps pictures and values but keeps page and chosen index. Both counts must match the old ones,
// since those indices were made for a list of that length.
void PagedRow::updateItems(const PagedItems& newItems) {
    if (!items || newItems.thumbnails.size() != items->thumbnails.size() ||
        newItems.values.size() != items->values.size())
        return;
    items->thumbnails = newItems.thumbnails;
    items->values = newItems.values;
    refill();
}

void PagedRow::refill() {
    if (!screen || window < 0) return;
    ts2::ui::Screen& s = *screen;
    const std::size_t n = items ? items->thumbnails.size() : 0;
    const std::size_t b = buttons.size();
    // With 5 buttons, page 1 starts at item 5; of 7 items it shows two and hides the other three
    // buttons.
    const std::size_t first = static_cast<std::size_t>(page) * b;
    for (std::size_t j = 0; j < b; ++j) {
        const std::size_t i = first + j;
        const int button = buttons[j];
        s.setVisible(button, i < n);
        if (i >= n) continue;
        const int picture = s.findChild(button, kPicture);
        const ts2::tga::Pixels* thumbnail = items->thumbnails[i];
        // An item without a thumbnail keeps its button and can still be chosen; just the picture
        // is hidden.
        s.setVisible(picture, thumbnail != nullptr);
        if (thumbnail) s.setPicture(picture, *thumbnail);
        s.setChecked(s.findChild(button, kClickable), i == items->chosen);
    }
    // PagedRow::click limits the page only at zero, so the upper end relies on kNext being hidden
    // on the last page: 10 items on page 1 give 5 + 5 < 10, which is false.
    s.setVisible(s.findChild(window, kBack), first > 0);
    s.setVisible(s.findChild(window, kNext), first + b < n);
}

// Returns an index only when an item is chosen. A page turn returns nothing but sets handled,
// which tells it apart from a click outside this row.
std::optional<std::size_t> PagedRow::click(int w, bool& handled) {
    handled = false;
    if (!screen || window < 0 || !items) return std::nullopt;
    ts2::ui::Screen& s = *screen;
    const int back = s.findChild(window, kBack), next = s.findChild(window, kNext);
    if (w >= 0 && (w == back || w == next)) {
        page = std::max(page + (w == back ? -1 : 1), 0);
        refill();
        handled = true;
        return std::nullopt;
    }
    if (w >= 0 && s.id(w) == kClickable) {
        // The click lands on a part inside the button, so its parent is what identifies the
        // position in the row.
        const auto it = std::find(buttons.begin(), buttons.end(), s.parent(w));
        if (it != buttons.end()) {
            const std::size_t i =
                static_cast<std::size_t>(it - buttons.begin()) + static_cast<std::size_t>(page) * buttons.size();
            if (i < items->thumbnails.size()) {
                items->chosen = i;
                refill();
                handled = true;
                return i;
            }
        }
    }
    return std::nullopt;
}

bool PagedGrid::build(ts2::ui::Screen& s, int x, int y, const std::string& caption, const std::string& text,
                      const std::vector<PagedItems>& sets) {
    if (window >= 0) clear(s);
    const int grid = s.loadScript(kScriptGroup, kGridScript, 0, 0, -1);
    if (grid < 0) return false;
    window = grid;
    // Must be read before the grid becomes modal, or clear would restore the destroyed grid.
    savedModal = s.modal;
    applyFillColors(s, grid, kScriptGroup, kGridScript);
    s.setCaption(s.findChild(grid, kCaption), caption);
    s.setCaption(s.findChild(grid, kText), text);
    rowCount = std::min<std::size_t>(sets.size(), 2);
    for (std::size_t r = 0; r < 2; ++r) {
        const int rowWindow = s.findChild(grid, kRowWindows[r]);
        s.setVisible(s.findChild(rowWindow, 10), false);
        // Both rows are attached even for one set; the unused one gets null items, which leaves
        // its buttons hidden.
        rows[r].attach(s, rowWindow, 5);
        rows[r].setItems(r < rowCount ? &sets[r] : nullptr);
    }
    const int two = s.findChild(grid, kTwoRowBackground), one = s.findChild(grid, kOneRowBackground);
    const bool twoRows = rowCount == 2;
    s.setVisible(two, twoRows);
    s.setVisible(s.findChild(grid, kRowWindows[1]), twoRows);
    s.setVisible(one, !twoRows);
    const int background = twoRows ? two : one;
    const int lower = s.findChild(grid, kLower);
    s.setPosition(lower, s.x(lower), s.height(background) - s.height(lower));
    const int w = s.width(background), h = s.height(background);
    s.setSize(grid, w, h);
    // The panel ends at the given point if it fits before it, otherwise it starts there: width 300
    // gives left 100 for x 400, but left 200 for x 200.
    s.setPosition(grid, w < x ? x - w : x, h < y ? y - h : y);
    s.bringToFront(grid);
    s.modal = grid;
    return true;
}

// True means a closing button was clicked, and only then is accepted written. The panel stays open
// until clear is called.
bool PagedGrid::click(ts2::ui::Screen& s, int w, bool& accepted) {
    if (window < 0) return false;
    const int accept = s.findChild(window, kAccept), cancel = s.findChild(window, kCancel);
    if (w >= 0 && (w == accept || w == cancel)) {
        accepted = w == accept;
        return true;
    }
    for (std::size_t r = 0; r < rowCount; ++r) {
        bool handled = false;
        if (rows[r].click(w, handled)) changed = true;
        if (handled) break;
    }
    return false;
}

void PagedGrid::clear(ts2::ui::Screen& s) {
    if (window < 0) return;
    s.destroyWindow(window);
    s.modal = savedModal;
    window = -1;
    savedModal = -1;
    rowCount = 0;
}

void PagedGrid::updateItems(const std::vector<PagedItems>& sets) {
    for (std::size_t r = 0; r < rowCount && r < sets.size(); ++r) rows[r].updateItems(sets[r]);
}

// One index per row in use, 0 for a row without items. Read it before clear, which sets rowCount
// to zero and so empties the result.
std::vector<std::size_t> PagedGrid::choices() const {
    std::vector<std::size_t> out;
    for (std::size_t r = 0; r < rowCount; ++r) out.push_back(rows[r].items ? rows[r].items->chosen : 0);
    return out;
}

} // namespace app
