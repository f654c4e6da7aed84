/*
 * Runs a tab that switches between four views and keeps its windows in step with the selected
 * Sim's rewards. attach looks up the windows and has buildView create the tiles; until then
 * refresh returns at once. Clicks, new content and width changes alter the stored state and then
 * call refresh, which settles the view, the header and the buttons and hands the shown item list
 * to fillView. fillView picks the layout and page, and fillTile repaints a tile only if its item
 * differs from the one cached for it.
 */
#include "app/lot/rewards_panel.hpp"

#include "app/lot/panel_support.hpp"
#include "content/picture_ops.hpp"
#include "content/text_format.hpp"
#include "ui/screen.hpp"

#include <algorithm>
#include <string>

namespace app {

namespace {

struct HeaderPair {
    std::uint32_t narrow, wide;
};
constexpr HeaderPair kOwnedHeader{0x20000000, 0x10000000}, kPointHeader{0x40000000, 0x30000000},
    kTokenHeader{0x12000000, 0x11000000}, kTokenExpandedHeader{0x18000000, 0x17000000},
    kSpareHeader{0x1C000000, 0x1B000000}, kSpareExpandedHeader{0x1E000000, 0x1D000000};
// refresh walks this table and shows one id of the twelve. A header missing here would keep its
// old visibility when the view changes.
constexpr HeaderPair kHeaders[6] = {kOwnedHeader,         kPointHeader, kTokenHeader,
                                    kTokenExpandedHeader, kSpareHeader, kSpareExpandedHeader};

// False for an empty list, so a view without items gets the plain button.
bool anyUsable(const std::vector<RewardItem>& items) {
    return std::any_of(items.begin(), items.end(), [](const RewardItem& i) { return i.usable; });
}

} // namespace

// The cases match single bits exactly, so 0, 8 or a combination such as 3 gives 0. refresh
// compares children 1 to 8 with the result and then hides them all.
int RewardsPanel::aspirationPicture(std::int16_t aspiration) {
    switch (aspiration) {
    case 1: return 5;
    case 2: return 1;
    case 4: return 2;
    case 16: return 3;
    case 32: return 4;
    case 64: return 6;
    case 128: return 7;
    case 256: return 8;
    default: return 0;
    }
}

// Each layout gets as many tiles as fit its holder window, found by measuring one tile loaded from
// the script. Without a holder or a loadable script the tile list stays empty, which fillView
// accepts.
void RewardsPanel::buildView(ItemView& v, std::uint32_t windowId, std::uint32_t script, std::uint32_t usable,
                             std::uint32_t unusable, bool twoLayouts) {
    ts2::ui::Screen& s = *screen;
    // Clears page, layout choice, tile ids and caches, so a second attach can't take new tiles for
    // ones already painted.
    v = {};
    v.window = s.findChild(panel, windowId);
    v.usableMask = panelPicture(s, usable);
    v.unusableMask = panelPicture(s, unusable);
    v.layoutCount = twoLayouts ? 2 : 1;
    for (std::size_t l = 0; l < v.layoutCount; ++l) {
        Layout& layout = v.layouts[l];
        // Child ids repeat in both layouts at an offset: previous is 0x1004 in the first and
        // 0x2004 in the second, which is why click tests both.
        const std::uint32_t base = l == 0 ? 0x1000 : 0x2000;
        layout.window = twoLayouts ? s.findChild(v.window, base) : v.window;
        layout.previous = s.findChild(layout.window, base + 4);
        layout.next = s.findChild(layout.window, base + 5);
        layout.expand = s.findChild(layout.window, 0x1009);
        layout.collapse = s.findChild(layout.window, 0x2009);
        s.setVisible(s.findChild(layout.window, base + 8), false);
        const int holder = s.findChild(layout.window, base + 6);
        if (holder < 0) continue;
        const int probe = s.loadScript(kPanelScripts, script, 0, 0, holder);
        if (probe < 0) continue;
        // The lower limit of 1 keeps the column division below from dividing by zero.
        const int tileWidth = std::max(1, s.width(probe)), tileHeight = std::max(1, s.height(probe));
        s.destroyWindow(probe);
        const int columns = s.width(holder) / tileWidth;
        // Centres the columns. With a holder 200 wide and tiles 60 wide there are 3 columns and x0
        // is 10, so tiles start at 10, 70 and 130; in the two-row layout tile 4 lands in column 1
        // of row 1.
        const int x0 = (s.width(holder) - columns * tileWidth) / 2;
        const int rows = l == 0 ? 1 : 2;
        for (int i = 0; i < columns * rows; ++i) {
            const int tile =
                s.loadScript(kPanelScripts, script, x0 + (i % columns) * tileWidth, (i / columns) * tileHeight, holder);
            // The tiles made before a failed load stay, and their number becomes the page size.
            if (tile < 0) break;
            s.setVisible(tile, false);
            // tiles and cached must grow together because fillView uses one index for both. The
            // empty cache entry makes the first fillTile call paint the tile.
            layout.tiles.push_back(tile);
            layout.cached.emplace_back();
        }
    }
}

void RewardsPanel::attach(ts2::ui::Screen& s, int panelWindow) {
    screen = &s;
    panel = panelWindow;
    buildView(tokenView, 0x13000000, 0x49064812, 0x000B0357, 0x000B0358, true);
    buildView(pointView, 0x60000000, 0x49064805, 0x000B0357, 0x000B0358, false);
    buildView(ownedView, 0x50000000, 0x49064810, 0x000B0349, 0x000B0346, false);
    s.setEnabled(s.findChild(panel, 0x80000000), false);
    s.setEnabled(s.findChild(panel, 0x90000000), false);
    s.setChecked(s.findChild(panel, 0x70000000), true);
    // These children are set once here; refresh later toggles only the window that holds them.
    const int empty = s.findChild(panel, 0x16000000);
    for (const std::uint32_t id : {0x16001000u, 0x16001001u, 0x16001002u}) s.setVisible(s.findChild(empty, id), false);
    s.setVisible(s.findChild(empty, 0x16001003), true);
    // Also draws content that setContent stored before there was a screen.
    refresh();
}

// Views 3 and 4 both resolve to tokenView, so they share its page and layout choice.
RewardsPanel::ItemView& RewardsPanel::currentItems() {
    return view == 1 ? ownedView : view == 2 ? pointView : tokenView;
}

// Returns true for a handled id even if nothing visible changes, and false for a window outside
// the panel or an unknown id. A view whose condition isn't met resolves to view 3.
bool RewardsPanel::click(int w) {
    if (!screen || w < 0 || !screen->isWithin(w, panel)) return false;
    ts2::ui::Screen& s = *screen;
    const std::uint32_t id = s.id(w), parentId = s.id(s.parent(w));
    // The point buttons hold the picture children 1 to 8, so a click on a picture is recognised by
    // its parent's id.
    if (parentId == 0xC0000000 || parentId == 0xD0000000) view = content.pastBaby ? 2 : 3;
    else if (id == 0xA0000000 || id == 0xB0000000) view = content.canUseRewards ? 1 : 3;
    else if (id == 0x14000000) view = 3;
    else if (id == 0x1A000000) view = content.spare ? 4 : 3;
    else {
        ItemView& items = currentItems();
        if (id == 0x1004 || id == 0x2004) items.page = std::max(0, items.page - 1);
        else if (id == 0x1005 || id == 0x2005) ++items.page;
        else if (items.layoutCount > 1 && id == 0x1009) items.expanded = true;
        else if (items.layoutCount > 1 && id == 0x2009) items.expanded = false;
        else return false;
    }
    refresh();
    return true;
}

void RewardsPanel::setContent(const RewardsContent& given) {
    // Items compare their pictures by address, so new pixels behind the same pointer count as no
    // change.
    if (given == content) return;
    content = given;
    refresh();
}

void RewardsPanel::setWide(bool value) {
    if (value == wide) return;
    wide = value;
    refresh();
}

void RewardsPanel::refresh() {
    if (!screen) return;
    ts2::ui::Screen& s = *screen;
    // Content can change after a view was chosen. A view that is no longer allowed falls back to 3
    // before the header and buttons are derived from it.
    if ((view == 1 && !content.canUseRewards) || (view == 2 && !content.pastBaby) || (view == 4 && !content.spare))
        view = 3;
    const bool tokens = !content.heldTokens.empty();
    HeaderPair header = kTokenHeader;
    if (view == 1) header = kOwnedHeader;
    else if (view == 2) header = kPointHeader;
    else if (view == 3) header = tokenView.expanded && tokens ? kTokenExpandedHeader : kTokenHeader;
    else header = tokenView.expanded ? kSpareExpandedHeader : kSpareHeader;
    const std::uint32_t shownHeader = wide ? header.wide : header.narrow;
    for (const HeaderPair& h : kHeaders)
        for (const std::uint32_t id : {h.narrow, h.wide}) s.setVisible(s.findChild(panel, id), id == shownHeader);
    s.setVisible(ownedView.window, view == 1);
    s.setVisible(pointView.window, view == 2);
    s.setVisible(tokenView.window, view == 3 && tokens);
    s.setVisible(s.findChild(panel, 0x19000000), view == 4);
    s.setVisible(s.findChild(panel, 0x16000000), view == 3 && !tokens);

    const int picture = aspirationPicture(content.aspiration);
    const int usablePoints = s.findChild(panel, 0xC0000000), plainPoints = s.findChild(panel, 0xD0000000);
    // Two windows stand for one button and exactly one is visible. Both get the same enabled and
    // checked state below, so either can be shown.
    s.setVisible(usablePoints, anyUsable(content.pointRewards));
    s.setVisible(plainPoints, !anyUsable(content.pointRewards));
    for (const int button : {usablePoints, plainPoints}) {
        s.setEnabled(button, content.pastBaby);
        for (int n = 1; n <= 8; ++n) {
            const int child = directChild(s, button, static_cast<std::uint32_t>(n));
            s.setVisible(child, n == picture);
            s.setEnabled(child, content.pastBaby);
            s.setChecked(child, view == 2);
        }
    }
    const int usableOwned = s.findChild(panel, 0xA0000000), plainOwned = s.findChild(panel, 0xB0000000);
    s.setVisible(usableOwned, anyUsable(content.ownedRewards));
    s.setVisible(plainOwned, !anyUsable(content.ownedRewards));
    for (const int button : {usableOwned, plainOwned}) {
        s.setEnabled(button, content.canUseRewards);
        s.setChecked(button, view == 1);
    }
    s.setChecked(s.findChild(panel, 0x14000000), view == 3);
    const int spareButton = s.findChild(panel, 0x1A000000);
    s.setEnabled(spareButton, content.spare);
    s.setChecked(spareButton, view == 4);

    if (view == 3 && tokens) fillView(tokenView, content.heldTokens);
    else if (view == 2) {
        setCaptionIfChanged(s, s.findChild(pointView.window, 161), ts2::content::signedGrouped(content.score));
        // With productFlag off, 0xE0000001 is visible but disabled. With it on, belowNextLevel
        // decides between the two windows above and an enabled 0xE0000001.
        const bool below = content.productFlag && content.belowNextLevel;
        s.setVisible(s.findChild(pointView.window, 0xE0000000), below);
        s.setVisible(s.findChild(pointView.window, 0xE0000005), below);
        const int more = s.findChild(pointView.window, 0xE0000001);
        s.setVisible(more, !below);
        s.setEnabled(more, content.productFlag);
        fillView(pointView, content.pointRewards);
    } else if (view == 1) {
        fillView(ownedView, content.ownedRewards);
    }
}

void RewardsPanel::fillView(ItemView& v, const std::vector<RewardItem>& items) {
    ts2::ui::Screen& s = *screen;
    const std::size_t used = v.layoutCount > 1 && v.expanded ? 1 : 0;
    for (std::size_t l = 0; l < v.layoutCount; ++l)
        if (v.layoutCount > 1) s.setVisible(v.layouts[l].window, l == used);
    Layout& layout = v.layouts[used];
    // At least 1, so a layout without tiles can still be paged. The loop then steps back to the
    // last page with items: with 6 tiles, 13 items and page 3, 18 is past the end, so page 2 shows
    // item 12 alone and next is hidden. An empty list ends on page 0.
    const std::size_t perPage = std::max<std::size_t>(1, layout.tiles.size());
    while (v.page > 0 && static_cast<std::size_t>(v.page) * perPage >= items.size()) --v.page;
    const std::size_t first = static_cast<std::size_t>(v.page) * perPage;
    for (std::size_t j = 0; j < layout.tiles.size(); ++j) {
        const bool visible = first + j < items.size();
        s.setVisible(layout.tiles[j], visible);
        // A hidden tile keeps its cache entry, so showing the same item there again costs no
        // repaint.
        if (visible) fillTile(v, layout.tiles[j], layout.cached[j], items[first + j]);
    }
    s.setVisible(layout.previous, v.page != 0);
    s.setVisible(layout.next, first + perPage < items.size());
}

void RewardsPanel::fillTile(const ItemView& v, int tile, std::optional<RewardItem>& cached, const RewardItem& item) {
    if (cached && *cached == item) return;
    // Stored before painting; each property below must therefore be set from item alone, or a
    // later call with an equal item would skip it.
    cached = item;
    ts2::ui::Screen& s = *screen;
    s.setEnabled(s.findChild(tile, 0xA001), item.usable);
    const int pictureWindow = s.findChild(tile, 0xA002);
    s.setVisible(pictureWindow, item.picture != nullptr);
    if (item.picture) {
        // The masked picture is made from the shared one, which stays unchanged. An unusable item
        // is turned grey first and uses the other mask.
        if (item.usable) s.setPicture(pictureWindow, ts2::tga::multiplyAlpha(*item.picture, v.usableMask));
        else s.setPicture(pictureWindow, ts2::tga::multiplyAlpha(ts2::tga::greyscale(*item.picture), v.unusableMask));
    }
    const int extra = s.findChild(tile, 0xA006);
    s.setVisible(extra, item.extraPicture != nullptr);
    if (item.extraPicture) s.setPicture(extra, *item.extraPicture);
    if (item.value >= 1) s.setTipText(s.findChild(tile, 0xA003), ts2::content::signedGrouped(item.value));
    const int count = s.findChild(tile, 0x2000);
    // A single item shows no number; three of them show "x3".
    s.setVisible(count, item.count >= 2);
    if (item.count >= 2) s.setCaption(count, "x" + std::to_string(item.count));
}

} // namespace app
