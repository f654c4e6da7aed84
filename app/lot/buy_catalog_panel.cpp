/*
 * Drives a bar of nine categories, their sub-category panels and a grid of the objects that pass
 * the chosen filters. attach looks up the windows and has to come first, since without a screen
 * and a panel the other methods leave the windows as they are. Clicks, picked entries and new
 * objects only change category, chosenSub or objects; refresh then derives visibility, checks,
 * widths and grid entries from these three again. The category is held as one function bit, or -1
 * for none, and each category keeps its own sub-category bit.
 */
#include "app/lot/buy_catalog_panel.hpp"

#include "app/lot/panel_support.hpp"
#include "ui/screen.hpp"

#include <algorithm>

namespace app {

namespace {

constexpr std::uint32_t kBar = 0x0A00, kHolder = 0xA000, kGrid = 0x898F42CD;
constexpr std::uint32_t kLeftEnd = 0x4CC48AA1, kMiddle = 0x4CC48AA6, kRightEnd = 0x4CC48AA4, kNoCategory = 0x2C584E6C;
constexpr std::uint32_t kHidden[] = {0x4CC48AA2, 0x4CC48AA3, 0x4CC48AA5, 0x4CC48AA7, 0x4CC48AA8, 0x5CC48AA1,
                                     0x5CC48AA2, 0x5CC48AA3, 0x5CC48AA4, 0x5CC48AA5, 0x5CC48AA6, 0x5CC48AA8,
                                     0x0C00,     0x0E00,     0x0F00,     0x0D87DCF9};

int rightOf(const ts2::ui::Screen& s, int w) { return s.x(w) + s.width(w); }

} // namespace

// The high byte of a button id names its category's panel, 0xB1 for the first to 0xB9 for the
// ninth. Bit 0 marks the button that filters nothing out. Row order matters, because pickEntry
// takes the first row that matches.
const std::vector<BuyCatalogPanel::SubButton>& BuyCatalogPanel::subButtons() {
    static const std::vector<SubButton> table = {
        {0xB120, 1},  {0xB130, 2},  {0xB140, 4},   {0xB150, 8},   {0xB160, 128}, {0xB170, 0},   {0xB180, 16},
        {0xB220, 1},  {0xB230, 2},  {0xB240, 4},   {0xB250, 8},   {0xB260, 128}, {0xB270, 0},   {0xB280, 16},
        {0xB290, 32}, {0xB320, 1},  {0xB330, 2},   {0xB340, 4},   {0xB350, 8},   {0xB360, 128}, {0xB370, 0},
        {0xB420, 1},  {0xB430, 2},  {0xB440, 4},   {0xB450, 8},   {0xB460, 128}, {0xB470, 0},   {0xB520, 1},
        {0xB530, 2},  {0xB540, 4},  {0xB550, 8},   {0xB560, 128}, {0xB570, 0},   {0xB620, 1},   {0xB630, 2},
        {0xB640, 32}, {0xB650, 8},  {0xB660, 128}, {0xB670, 0},   {0xB680, 16},  {0xB690, 4},   {0xB740, 8},
        {0xB750, 2},  {0xB760, 16}, {0xB770, 128}, {0xB780, 0},   {0xB790, 32},  {0xB7A0, 64},  {0xB820, 1},
        {0xB830, 2},  {0xB840, 8},  {0xB850, 4},   {0xB860, 128}, {0xB870, 0},   {0xB880, 16},  {0xB920, 1},
        {0xB940, 2},  {0xB950, 4},  {0xB960, 128}, {0xB970, 0},   {0xB980, 8}};
    return table;
}

// Turns a single function bit into its position, so 16 gives 4. A value that is not exactly one of
// the nine bits gives -1, including the -1 that stands for no choice.
int BuyCatalogPanel::categoryIndex(int bit) {
    for (int i = 0; i < 9; ++i)
        if (bit == 1 << i) return i;
    return -1;
}

void BuyCatalogPanel::attach(ts2::ui::Screen& s, int panelWindow) {
    screen = &s;
    panel = panelWindow;
    if (panel < 0) return;
    categoryBar = s.findChild(panel, kBar);
    categoryButtons = s.findChild(categoryBar, kHolder);
    subPanels.clear();
    for (std::uint32_t i = 0; i < 9; ++i) subPanels.push_back(s.findChild(categoryBar, 0xB100 + 0x100 * i));
    // Attaching again forgets the remembered sub-categories, so every category starts unfiltered.
    chosenSub.assign(9, 0);
    s.setTiled(s.findChild(panel, kMiddle), true);
    for (const std::uint32_t id : kHidden) s.setVisible(s.findChild(panel, id), false);
    s.setVisible(s.findChild(panel, kLeftEnd), true);
    s.setVisible(categoryBar, true);
    grid.attach(s, s.findChild(panel, kGrid));
}

bool BuyCatalogPanel::click(int w) {
    if (!screen || panel < 0) return false;
    if (grid.click(w)) return true;
    ts2::ui::Screen& s = *screen;
    if (w < 0 || !s.isWithin(w, panel)) return false;
    grid.close();
    const std::uint32_t id = s.id(w);
    if (s.isWithin(w, categoryButtons) && id >= 0xA100 && id <= 0xA900 && (id & 0xFF) == 0) {
        // The button id carries the category in its second byte: 0xA300 gives 1 << 2, which is
        // function bit 4.
        category = 1 << ((id - 0xA100) / 0x100);
        refresh();
        return true;
    }
    const int index = categoryIndex(category);
    if (index >= 0 && s.parent(w) == subPanels[static_cast<std::size_t>(index)]) {
        // This button leads back to the category bar. chosenSub is left alone, so the category
        // opens with the same sub-category next time.
        if ((id & 0xFF) == 0x10) {
            category = -1;
            refresh();
        } else {
            for (const SubButton& b : subButtons())
                if (b.button == id) {
                    chosenSub[static_cast<std::size_t>(index)] = b.bit;
                    refresh();
                    break;
                }
        }
    }
    // Any other click inside the panel counts as handled even if it changed nothing, so the caller
    // does not pass it on.
    return true;
}

void BuyCatalogPanel::refresh() {
    if (!screen || panel < 0) return;
    ts2::ui::Screen& s = *screen;
    const int index = categoryIndex(category);
    s.setVisible(categoryButtons, index < 0);
    s.setVisible(s.findChild(panel, kNoCategory), index < 0);
    for (std::size_t i = 0; i < subPanels.size(); ++i) s.setVisible(subPanels[i], static_cast<int>(i) == index);
    const int shownBar = index < 0 ? categoryButtons : subPanels[static_cast<std::size_t>(index)];
    // The bar is sized before anything to its right is placed, because the middle piece, the right
    // end and the grid all take their position from its right edge.
    s.setSize(categoryBar, rightOf(s, shownBar), s.height(categoryBar));
    std::vector<int> ids;
    unsigned sub = 0;
    if (index >= 0) {
        sub = chosenSub[static_cast<std::size_t>(index)];
        const int subPanel = subPanels[static_cast<std::size_t>(index)];
        for (const SubButton& b : subButtons()) {
            const int button = directChild(s, subPanel, b.button);
            if (button < 0) continue;
            // A button is enabled only if choosing it would show at least one object, by the same
            // test that fills the grid below.
            const bool any = std::any_of(objects.begin(), objects.end(), [&](const Object& o) {
                return (o.functionBits & category) != 0 && (b.bit == 0 || (o.subBits & b.bit) != 0);
            });
            s.setEnabled(button, any);
            s.setChecked(button, b.bit == sub);
        }
        for (const Object& o : objects)
            if ((o.functionBits & category) != 0 && (sub == 0 || (o.subBits & sub) != 0)) ids.push_back(o.id);
    }
    const int left = s.findChild(panel, kLeftEnd), middle = s.findChild(panel, kMiddle),
              right = s.findChild(panel, kRightEnd);
    const int barRight = rightOf(s, categoryBar);
    s.setPosition(middle, rightOf(s, left), s.y(middle));
    // The middle piece fills the gap between the left end and the bar's right edge. Without a gap
    // it is hidden, and the right end takes its place.
    if (s.x(middle) < barRight) {
        s.setVisible(middle, true);
        s.setSize(middle, barRight - s.x(middle), s.height(middle));
        s.setPosition(right, rightOf(s, middle), s.y(right));
    } else {
        s.setVisible(middle, false);
        s.setPosition(right, s.x(middle), s.y(right));
    }
    s.setPosition(grid.panel, barRight, s.y(grid.panel));
    s.setVisible(grid.panel, index >= 0);
    // The key tells the lists apart by category in the high half and sub-category in the low half:
    // category 4 with sub-category 2 gives 0x400000002. No category gives 0.
    const std::uint64_t key =
        index >= 0 ? (static_cast<std::uint64_t>(static_cast<std::uint32_t>(category)) << 32) | sub : 0;
    grid.setEntries(std::move(ids), key);
    if (index >= 0) grid.layOut();
    s.setVisible(right, index < 0);
    s.setSize(panel, index >= 0 ? rightOf(s, grid.panel) : rightOf(s, right), s.height(panel));
}

void BuyCatalogPanel::reset() {
    category = -1;
    grid.close();
    refresh();
}

void BuyCatalogPanel::setObjects(std::vector<Object> given) {
    objects = std::move(given);
    if (screen && panel >= 0) refresh();
}

bool BuyCatalogPanel::pickEntry(int id) {
    if (!screen || panel < 0) return false;
    const auto found = std::find_if(objects.begin(), objects.end(), [id](const Object& o) { return o.id == id; });
    if (found == objects.end()) return false;
    // An object with several function bits opens under the lowest one: bits 0x0C give index 2. One
    // with none of the nine bits cannot be shown.
    int index = -1;
    for (int i = 0; i < 9 && index < 0; ++i)
        if (found->functionBits & (1 << i)) index = i;
    if (index < 0) return false;
    unsigned sub = 0;
    const std::uint32_t high = 0xB100 + 0x100 * static_cast<std::uint32_t>(index);
    // The first matching row wins, not the lowest bit: in the sixth category sub-bits 36 choose
    // 32, whose row comes before that of 4. Without a match sub stays 0 and the whole category is
    // shown, so the entry is listed either way.
    for (const SubButton& b : subButtons())
        if ((b.button & 0xFF00) == high && b.bit != 0 && (b.bit & found->subBits) != 0) {
            sub = b.bit;
            break;
        }
    category = 1 << index;
    chosenSub[static_cast<std::size_t>(index)] = sub;
    grid.close();
    // refresh gives the grid the list that holds the entry, so it has to run before showEntry.
    refresh();
    grid.showEntry(id);
    return true;
}

} // namespace app
