// The makeup category of the Change Appearance dialog: four grids of makeup choices, each with
// the empty choice first, page arrows and a page indicator; at most one choice of a grid is worn.

#include "app/lot/change_appearance_dialog.hpp"

#include "content/picture_ops.hpp"
#include "content/ui_data.hpp"
#include "ui/screen.hpp"

#include <algorithm>

namespace app {

namespace {

constexpr std::uint32_t kPictureType = 0x856DDBAC;
constexpr std::uint32_t kIndicator = 0xEC8D06FF, kConstants = 0xACA52919, kCells = 0x4011, kNext = 0x4009,
                        kPrevious = 0x4008, kEnabledWithChoices = 0xADA5FB3D;
constexpr std::uint32_t kIndicatorA = 0xCF091020, kIndicatorB = 0xCF091010;
// Spacing of the cells on both axes: with 4 columns the sixth cell of a page (k = 5) lands at x
// 50, y 50.
constexpr int kCellSide = 50;

// The two number lists go to the makeup source unchanged, as its first and second argument.
struct GridSetting {
    std::uint32_t id;
    std::vector<std::uint32_t> first, second;
};
// The order matters: entry i describes grids[i].
const std::array<GridSetting, 4>& gridSettings() {
    static const std::array<GridSetting, 4> settings = {
        {{0x6CA52068, {6}, {}}, {0xAD474C78, {7}, {6}}, {0x6CA52069, {7}, {7}}, {0x6CA52067, {2}, {}}}};
    return settings;
}

// Empty text never matches, so the "none" entry can't count as a worn choice. The answer depends
// on grid.choices, so the grid must have been filled first.
bool isChoiceOf(const ChangeAppearanceDialog::OverlayGrid& grid, const std::string& text) {
    return !text.empty() &&
           std::any_of(grid.choices.begin(), grid.choices.end(), [&](const auto& c) { return c.family == text; });
}

} // namespace

// Only stores both values. The source is called later by fillOverlays, and a grid that is already
// filled isn't asked again until setUpOverlays resets it.
void ChangeAppearanceDialog::setOverlaySource(MakeupSource source, std::vector<std::string> wornMakeup) {
    makeupSource = std::move(source);
    worn = std::move(wornMakeup);
}

void ChangeAppearanceDialog::setUpOverlays(ts2::ui::Screen& screen) {
    for (std::size_t i = 0; i < grids.size(); ++i) {
        OverlayGrid& g = grids[i];
        // A fresh grid has filled set to false, which makes the next fillOverlays ask the source
        // again.
        g = OverlayGrid{};
        g.id = gridSettings()[i].id;
        g.firstList = gridSettings()[i].first;
        g.secondList = gridSettings()[i].second;
        const int gridWindow = find(screen, g.id);
        // A grid without a window keeps its lists and the default page of 4, and fillOverlays
        // still fills it.
        if (gridWindow < 0) continue;
        g.indicator.build(screen, screen.findChild(gridWindow, kIndicator), kPictures, kIndicatorA, kIndicatorB, true);
        const std::vector<std::string> constants = screen.childCaptions(screen.findChild(gridWindow, kConstants));
        // Both values are divisors in layOutOverlays, so neither may be 0. Columns are also capped
        // by the page size: 6 columns with 4 per page become 4.
        g.perPage = static_cast<std::uint64_t>(
            std::clamp(ts2::ui::constantValue(constants, "kOverlayGridNumPerPage", 4), 1, 64));
        g.columns = static_cast<std::uint64_t>(
            std::clamp(ts2::ui::constantValue(constants, "kOverlayGridNumColumns", 4), 1, static_cast<int>(g.perPage)));
    }
}

void ChangeAppearanceDialog::fillOverlays() {
    for (OverlayGrid& g : grids) {
        if (g.filled) continue;
        g.filled = true;
        g.first = 0;
        g.choices.clear();
        // Goes in before the source's choices, so "none" is the first cell of the first page.
        if (g.hasNone) g.choices.push_back(OverlayChoice{"", 0xFFFF, std::nullopt});
        if (makeupSource)
            for (auto& choice : makeupSource(g.firstList, g.secondList)) g.choices.push_back(std::move(choice));
        // With nothing but "none" to offer the grid counts as empty, which gives it no cells and
        // disables the kEnabledWithChoices control.
        if (g.hasNone && g.choices.size() == 1) g.choices.clear();
    }
}

// Rebuilds the current page from scratch: old cell windows are destroyed, then one is loaded for
// each choice from g.first on. Run it after any change to first, choices or worn.
void ChangeAppearanceDialog::layOutOverlays(ts2::ui::Screen& screen, OverlayGrid& g) {
    for (const int cell : g.cells) screen.destroyWindow(cell);
    g.cells.clear();
    const int gridWindow = find(screen, g.id);
    if (gridWindow < 0) return;
    // "None" is shown checked when no worn entry belongs to this grid; entries of the other grids
    // don't matter.
    const bool bare = std::none_of(worn.begin(), worn.end(), [&](const std::string& t) { return isChoiceOf(g, t); });
    const int cellsParent = screen.findChild(gridWindow, kCells);
    // Cuts a short last page: with 10 choices, 4 per page and first at 8, end is 10 and two cells
    // are made.
    const std::uint64_t end = std::min<std::uint64_t>(g.first + g.perPage, g.choices.size());
    // The outer optional tells whether the mask was looked up, the inner one whether it was found.
    // It is fetched at most once per layout, and only if a picture has to be made.
    std::optional<std::optional<ts2::tga::Pixels>> mask;
    for (std::uint64_t i = g.first; i < end && cellsParent >= 0; ++i) {
        const std::uint64_t k = i - g.first;
        const int cell = screen.loadScript(kScriptGroup, kMakeupCellScript, static_cast<int>(k % g.columns) * kCellSide,
                                           static_cast<int>(k / g.columns) * kCellSide, cellsParent);
        // Stored even if the id is negative, so that a position in cells plus g.first remains the
        // index of the choice, as overlayClicked expects.
        g.cells.push_back(cell);
        const OverlayChoice& choice = g.choices[i];
        const bool none = choice.family.empty();
        const bool isWorn = none ? bare : std::find(worn.begin(), worn.end(), choice.family) != worn.end();
        screen.setVisible(screen.findChild(cell, 3), none);
        screen.setChecked(screen.findChild(cell, 5), isWorn);
        if (!none && choice.link && choice.link->type == kPictureType && !makeupPictures.contains(choice.family)) {
            if (!mask) mask = screen.ui.image(kPictures, kMakeupCellMask);
            std::optional<ts2::tga::Pixels> made;
            if (*mask && (*mask)->width > 0 && (*mask)->height > 0)
                if (const auto picture = screen.ui.image(choice.link->group, choice.link->instance)) {
                    // The picture takes the mask's size first, so that the two line up pixel for
                    // pixel.
                    const auto sized = ts2::tga::resizeFiltered(*picture, static_cast<std::uint32_t>((*mask)->width),
                                                                static_cast<std::uint32_t>((*mask)->height));
                    made = ts2::tga::multiplyAlpha(sized, **mask);
                }
            // A failed attempt is stored as an empty value, so later layouts don't try that family
            // again.
            makeupPictures.emplace(choice.family, std::move(made));
        }
        if (const auto cached = makeupPictures.find(choice.family);
            cell >= 0 && cached != makeupPictures.end() && cached->second)
            screen.setPicture(screen.findChild(cell, 6), *cached->second);
    }
    screen.setVisible(screen.findChild(gridWindow, kNext), g.first + g.perPage < g.choices.size());
    screen.setVisible(screen.findChild(gridWindow, kPrevious), g.first > 0);
    screen.setEnabled(screen.findChild(gridWindow, kEnabledWithChoices), !g.choices.empty());
    // Rounds up: 9 choices at 4 per page give (9 + 3) / 4 = 3 pages. The indicator counts in
    // pages, so first at 8 becomes offset 2.
    const auto pages = static_cast<int>((g.choices.size() + g.perPage - 1) / g.perPage);
    g.indicator.content = pages;
    g.indicator.page = 1;
    g.indicator.offset = pages <= 1 ? 0 : std::min(static_cast<int>(g.first / g.perPage), pages - 1);
    g.indicator.update(screen);
}

// Empty text or a choice already worn takes off everything of this grid; a new choice is appended
// if the grid had nothing worn, and otherwise replaces the worn one in place.
void ChangeAppearanceDialog::pickOverlay(ts2::ui::Screen& screen, OverlayGrid& g, const std::string& text) {
    const bool isWorn = !text.empty() && std::find(worn.begin(), worn.end(), text) != worn.end();
    const auto wornOfGrid =
        std::find_if(worn.begin(), worn.end(), [&](const std::string& t) { return isChoiceOf(g, t); });
    if (text.empty() || isWorn || wornOfGrid == worn.end()) {
        std::erase_if(worn, [&](const std::string& t) { return isChoiceOf(g, t); });
        if (!text.empty() && !isWorn) worn.push_back(text);
    } else {
        *wornOfGrid = text;
        // The position is saved because erase_if invalidates the iterator. With a and b of this
        // grid in {a, x, b}, picking c gives {c, x, b}, then {c, x}. The counter is captured by
        // reference so that copies of the predicate share it.
        const std::size_t kept = static_cast<std::size_t>(wornOfGrid - worn.begin());
        std::size_t i = 0;
        std::erase_if(worn, [&](const std::string& t) { return i++ != kept && isChoiceOf(g, t); });
    }
    makeupChanged = true;
    layOutOverlays(screen, g);
    redrawView(screen);
}

// The grids share the ids of their arrows and cells, so the grid is found by which grid window
// contains the click.
bool ChangeAppearanceDialog::overlayClicked(ts2::ui::Screen& screen, int w) {
    const std::uint32_t id = screen.id(w);
    for (OverlayGrid& g : grids) {
        const int gridWindow = find(screen, g.id);
        if (gridWindow < 0 || !screen.isWithin(w, gridWindow)) continue;
        if (id == kNext || id == kPrevious) {
            if (id == kNext) {
                if (g.first + g.perPage < g.choices.size()) g.first += g.perPage;
            } else {
                // Compares before subtracting because the values are unsigned; a first smaller
                // than a page goes to 0 instead of wrapping round.
                g.first = g.perPage < g.first ? g.first - g.perPage : 0;
            }
            layOutOverlays(screen, g);
            return true;
        }
        // 5 is the control that layOutOverlays checks inside each cell, so its parent is looked up
        // among the cells.
        if (id == 5) {
            const auto cell = std::find(g.cells.begin(), g.cells.end(), screen.parent(w));
            if (cell == g.cells.end()) continue;
            const std::uint64_t i = g.first + static_cast<std::uint64_t>(cell - g.cells.begin());
            // pickOverlay lays the grid out again and destroys the clicked cell, so neither w nor
            // the cell iterator may be used after it.
            if (i < g.choices.size()) pickOverlay(screen, g, g.choices[i].family);
            return true;
        }
    }
    return false;
}

} // namespace app
