/*
 * Draws the pages of the set from one person's data words and handles the clicks that switch or
 * page them. SimPageSet::attach must come first: it gives each page the screen and its own child
 * window, and update and click do nothing until then. update then hands the person words to the
 * personality, meter, tile and badge pages. The meter, tile and badge classes compare new values
 * with what they last drew and touch windows only on a difference, so their attach methods reset
 * the windows and those remembered values together.
 */
#include "app/lot/sim_page_set.hpp"

#include "ui/screen.hpp"

#include <algorithm>

namespace app {

namespace {

constexpr std::uint32_t kMeterScript = 0x4906500E, kTileScript = 0x0BB40013;
constexpr std::uint32_t kMeterPicture = 0xAB200480, kTilePicture = 0xAB201945;
constexpr std::uint32_t kMeterNames = 0x8C, kTileNames = 0xF2;
constexpr std::uint32_t kBadgeTexts = 0xE1, kBadgeTextGroup = 0x7FA7DC7C;
constexpr std::size_t kMeters = 18;

// One family of badges, stored as bits in two person words, with the number of bits in use and the
// base of its picture ids. Badges are numbered straight through the table, giving 1 to 14, 15 to
// 30 and 31 to 34, so changing the order or a count shifts the text looked up for later badges.
struct BadgeSet {
    std::size_t first, second;
    int count;
    std::uint32_t base;
};
constexpr BadgeSet kBadgeSets[3] = {{182, 184, 14, 0x30010000}, {183, 185, 16, 0x30020000}, {201, 202, 4, 0x30030000}};

// Ties a page button to the page window it opens; both are child ids under the panel. The first
// row is the page that attach opens.
struct PageButton {
    std::uint32_t button, page;
};
constexpr PageButton kPages[5] = {{0x40000000, 0x10000000},
                                  {0x50000000, 0x20000000},
                                  {0x60000000, 0x30000000},
                                  {0x70000000, 0xA0000000},
                                  {0x80000000, 0xB0000000}};

// Badge numbers from the first or second words of the three sets, the first n found; 0 past them.
template <std::size_t N>
std::array<int, N> collectBadges(PersonWords p, bool second) {
    // Unfilled places stay 0, which show takes as no badge and hides the slot.
    std::array<int, N> out{};
    std::size_t found = 0;
    int offset = 0;
    for (const BadgeSet& set : kBadgeSets) {
        const auto word = static_cast<std::uint16_t>(wordOf(p, second ? set.second : set.first));
        // Bit k - 1 stands for badge k of its set, so the lowest badges win when more than N are
        // held. Bit 2 of word 183 gives k = 3 after an offset of 14, hence badge 17.
        for (int k = 1; k <= set.count && found < N; ++k)
            if (word & (1u << (k - 1))) out[found++] = offset + k;
        // Added even when the set gave no badge, since the numbering depends on set sizes and not
        // on what was found.
        offset += set.count;
    }
    return out;
}

} // namespace

// Builds both layouts up front, nine slots collapsed and eighteen expanded, so switching only
// shows one and hides the other. The old slots are dropped first, and a layout whose holder is
// missing stays empty.
void MeterList::attach(ts2::ui::Screen& s, int panelWindow) {
    screen = &s;
    panel = panelWindow;
    const auto build = [&](std::vector<Slot>& out, std::uint32_t layoutId, std::uint32_t holderId, int rows) {
        out.clear();
        const int holder = s.findChild(s.findChild(panel, layoutId), holderId);
        if (holder < 0) return;
        for (int i = 0; i < 3 * rows; ++i) {
            const int meter = s.loadScript(kPanelScripts, kMeterScript, 0, 0, holder);
            if (meter < 0) break;
            const int w = s.width(meter), h = s.height(meter);
            // Three columns centred in the holder, filled row by row: slot 4 lands in the middle
            // column of the second row.
            s.setPosition(meter, (s.width(holder) - 3 * w) / 2 + w * (i % 3), h * (i / 3));
            s.setVisible(meter, false);
            Slot slot;
            slot.window = meter;
            slot.meter.make(s, s.findChild(s.findChild(meter, 2), 3), kMeterPicture, false);
            out.push_back(std::move(slot));
        }
    };
    build(collapsed, 0x1000, 0x1006, 3);
    build(expandedSlots, 0x2000, 0x2006, 6);
    // Puts the stored values back to zero to match the new meters; the refresh then names the
    // slots, whose shownIndex starts at -1.
    values.fill(0);
    refresh();
}

// Redraws the visible layout from page, expanded and values. The other methods change those fields
// and then call this, so all limits on page are applied here.
void MeterList::refresh() {
    if (!screen) return;
    ts2::ui::Screen& s = *screen;
    s.setVisible(s.findChild(panel, 0x1000), !expanded);
    s.setVisible(s.findChild(panel, 0x2000), expanded);
    std::vector<Slot>& layout = expanded ? expandedSlots : collapsed;
    // At least 1, so that an empty layout still gives usable page arithmetic.
    const int perPage = std::max(1, static_cast<int>(layout.size()));
    while (page * perPage != 0 && page * perPage > static_cast<int>(kMeters) - 1) --page;
    for (std::size_t j = 0; j < layout.size(); ++j) {
        Slot& slot = layout[j];
        const int number = page * perPage + static_cast<int>(j);
        const bool visible = number < static_cast<int>(kMeters);
        s.setVisible(slot.window, visible);
        if (!visible) continue;
        // Names are looked up only when the slot takes on another meter, while the value below is
        // set on each refresh.
        if (number != slot.shownIndex) {
            slot.shownIndex = number;
            const std::string name = panelText(s, kMeterNames, static_cast<std::uint32_t>(number + 1));
            const int label = s.findChild(slot.window, 1);
            s.setCaption(label, name);
            s.setTipText(label, name);
        }
        slot.meter.setValue(values[static_cast<std::size_t>(number)], 10);
    }
    const std::uint32_t base = expanded ? 0x2000 : 0x1000;
    const int layoutWindow = s.findChild(panel, base);
    s.setVisible(s.findChild(layoutWindow, base + 4), page != 0);
    // The next arrow shows only while a meter lies beyond this page: with 9 slots, 9 < 18 on page
    // 0 but not 18 < 18 on page 1.
    s.setVisible(s.findChild(layoutWindow, base + 5), (page + 1) * perPage < static_cast<int>(kMeters));
}

bool MeterList::click(int w) {
    if (!screen || w < 0 || !screen->isWithin(w, panel)) return false;
    switch (screen->id(w)) {
    case 0x1004:
    case 0x2004: page = std::max(0, page - 1); break;
    case 0x1005:
    // May run past the last page; refresh brings it back before anything is drawn.
    case 0x2005: ++page; break;
    case 0x1009: expanded = true; break;
    case 0x2009: expanded = false; break;
    default: return false;
    }
    refresh();
    return true;
}

// Copies words 124 to 141 into values and redraws once at the end, however many of them changed.
void MeterList::update(PersonWords p) {
    bool changed = false;
    for (std::size_t i = 0; i < kMeters; ++i) {
        const std::int16_t v = wordOf(p, 124 + i);
        if (v != values[i]) {
            values[i] = v;
            changed = true;
        }
    }
    if (changed) refresh();
}

// Sets both layouts, so the hidden one is already right when the user switches to it. This is
// separate from expanded, which picks the layout.
void MeterList::setWide(bool wide) {
    if (!screen) return;
    ts2::ui::Screen& s = *screen;
    const int small = s.findChild(panel, 0x1000), big = s.findChild(panel, 0x2000);
    s.setVisible(s.findChild(small, 0xA1), wide);
    s.setVisible(s.findChild(small, 0xA2), !wide);
    s.setVisible(s.findChild(big, 0xB1), wide);
    s.setVisible(s.findChild(big, 0xB2), !wide);
}

void MeterTiles::attach(ts2::ui::Screen& s, int panelWindow) {
    screen = &s;
    panel = panelWindow;
    tiles.clear();
    const int holder = s.findChild(s.findChild(panel, 0x1000), 0x1006);
    if (holder < 0) return;
    for (int i = 0; i < 10; ++i) {
        const int tile = s.loadScript(kPanelScripts, kTileScript, 0, 0, holder);
        if (tile < 0) break;
        const int w = s.width(tile), h = s.height(tile);
        // Two centred columns: in a holder 100 wide with tiles 40 wide, the columns start at 10
        // and 50.
        s.setPosition(tile, (s.width(holder) - 2 * w) / 2 + (i % 2) * w, (i / 2) * h);
        Tile t;
        t.window = tile;
        t.meter.make(s, s.findChild(s.findChild(tile, 2), 3), kTilePicture, false);
        s.setCaption(s.findChild(tile, 1), panelText(s, kTileNames, static_cast<std::uint32_t>(i + 1)));
        tiles.push_back(std::move(t));
    }
}

// Word 215 and the list both hold word numbers, not tile numbers, so they are compared with 204 +
// i. Each tile's shown fields start at -1, so a first value of 0 or a first "off" state is still
// drawn.
void MeterTiles::update(PersonWords p, const std::vector<std::int16_t>& list) {
    if (!screen) return;
    ts2::ui::Screen& s = *screen;
    const std::int16_t current = wordOf(p, 215);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        Tile& t = tiles[i];
        const auto word = static_cast<std::int16_t>(204 + i);
        const int v = wordOf(p, 204 + i);
        if (v != t.shownValue) {
            t.shownValue = v;
            t.meter.setValue(v, 10);
        }
        // The tile that word 215 points at is marked only while its own value is above zero.
        const int active = current == word && v > 0 ? 1 : 0;
        if (active != t.shownActive) {
            t.shownActive = active;
            s.setVisible(s.findChild(s.findChild(t.window, 2), 5), active != 0);
        }
        const int listed = std::find(list.begin(), list.end(), word) != list.end() ? 1 : 0;
        if (listed != t.shownListed) {
            t.shownListed = listed;
            s.setVisible(s.findChild(t.window, 7), listed != 0);
        }
    }
}

void MeterTiles::setWide(bool wide) {
    if (!screen) return;
    const int layout = screen->findChild(panel, 0x1000);
    screen->setVisible(screen->findChild(layout, 161), wide);
    screen->setVisible(screen->findChild(layout, 162), !wide);
}

// Takes off the sizes of the earlier sets, then writes the position in the set with one decimal
// digit per hex digit. Badge 26 is position 12 of the second set, so the result is 0x30020012.
std::uint32_t BadgeSlots::badgePicture(int badge) {
    if (badge <= 0) return 0;
    int offset = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const BadgeSet& set = kBadgeSets[i];
        // The last set also takes numbers above 34, so the final return is not reached.
        if (badge <= offset + set.count || i == 2) {
            const int k = badge - offset;
            return set.base | static_cast<std::uint32_t>(((k / 10) % 16) << 4) | static_cast<std::uint32_t>(k % 10);
        }
        offset += set.count;
    }
    return 0;
}

void BadgeSlots::attach(ts2::ui::Screen& s, int panelWindow) {
    screen = &s;
    panel = panelWindow;
    const int layout = s.findChild(panel, 0x1000);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        shown[i] = 0;
        s.setVisible(s.findChild(layout, 0x1001 + static_cast<std::uint32_t>(i)), false);
    }
}

// Needs a screen, which update checks, and a slot from 0 to 2. An unchanged badge returns early,
// which saves the text and picture lookups.
void BadgeSlots::show(int slot, int badge) {
    if (shown[static_cast<std::size_t>(slot)] == badge) return;
    shown[static_cast<std::size_t>(slot)] = badge;
    ts2::ui::Screen& s = *screen;
    const int window = s.findChild(s.findChild(panel, 0x1000), 0x1001 + static_cast<std::uint32_t>(slot));
    s.setVisible(window, badge != 0);
    if (badge == 0) return;
    s.setTipText(s.findChild(window, 5), panelText(s, kBadgeTexts, static_cast<std::uint32_t>(badge), kBadgeTextGroup));
    const int pictureWindow = s.findChild(window, 6);
    ts2::tga::Pixels picture = panelPicture(s, badgePicture(badge));
    const bool present = picture.width > 0;
    if (present) s.setPicture(pictureWindow, centredOn(picture, s.width(pictureWindow), s.height(pictureWindow)));
    s.setVisible(pictureWindow, present);
}

// Slots 0 and 1 take the first two badges from the sets' first words, slot 2 the first badge from
// their second words.
void BadgeSlots::update(PersonWords p) {
    if (!screen) return;
    const auto first = collectBadges<2>(p, false);
    const auto second = collectBadges<1>(p, true);
    show(0, first[0]);
    show(1, first[1]);
    show(2, second[0]);
}

void SimPageSet::attach(ts2::ui::Screen& s, int panelWindow) {
    screen = &s;
    panel = panelWindow;
    personality.build(s, s.findChild(panel, 0x10000000));
    meterList.attach(s, s.findChild(panel, 0x20000000));
    tiles.attach(s, s.findChild(panel, 0xB0000000));
    badges.attach(s, s.findChild(panel, 0xA0000000));
    itemGrid.build(s, s.findChild(panel, 0x30000000));
    selectPage(0x40000000);
}

// Checks one button and shows its page while clearing the other four. The choice is stored even
// without a screen.
void SimPageSet::selectPage(std::uint32_t button) {
    chosenPage = button;
    if (!screen) return;
    for (const PageButton& p : kPages) {
        screen->setChecked(screen->findChild(panel, p.button), p.button == button);
        screen->setVisible(screen->findChild(panel, p.page), p.button == button);
    }
}

bool SimPageSet::click(int w) {
    if (!screen || w < 0) return false;
    if (itemGrid.clicked(w) || meterList.click(w)) return true;
    if (screen->parent(w) != panel) return false;
    const std::uint32_t id = screen->id(w);
    for (const PageButton& p : kPages)
        if (p.button == id) {
            // A click on this button while its page is disabled is still taken, but leaves the
            // page as it was.
            if (id != 0x70000000 || pageEnabled) selectPage(id);
            return true;
        }
    return false;
}

void SimPageSet::update(std::int16_t word58, PersonWords p, const std::vector<std::int16_t>& list) {
    if (!screen) return;
    const bool enabled = word58 != 2 && word58 != 3 && (wordOf(p, 84) & 0x200) == 0;
    if (enabled != pageEnabled) {
        pageEnabled = enabled;
        screen->setEnabled(screen->findChild(panel, 0x70000000), enabled);
        // If the page being disabled is the open one, the first page replaces it; otherwise the
        // current choice is applied again. Enabling it later does not bring the user back to it.
        selectPage(chosenPage == 0x70000000 && !enabled ? 0x40000000 : chosenPage);
    }
    personality.update(p);
    meterList.update(p);
    tiles.update(p, list);
    badges.update(p);
}

void SimPageSet::setWide(bool wide) {
    meterList.setWide(wide);
    tiles.setWide(wide);
    itemGrid.setExpanded(wide);
}

} // namespace app
