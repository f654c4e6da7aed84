/*
 * Shows motives as bars painted from a palette, with arrows for their trend, in a row layout
 * chosen by age. build loads the row script into the windows of each layout and remembers them; it
 * must run before update, which does nothing without a screen. Each update picks the layout,
 * repaints bars whose step changed and, while the page is open, samples the values for the arrows.
 * The tables, layoutFor and nameNumber share motive numbers and layout order, so they have to
 * change together.
 */
#include "app/lot/motives_panel.hpp"

#include "content/picture_ops.hpp"
#include "content/ui_data.hpp"
#include "ui/screen.hpp"

#include <stdexcept>
#include <utility>

namespace app {

namespace {

constexpr std::uint32_t kRowScript = 0x4906500B;
constexpr std::uint32_t kNames = 0x82;
constexpr std::uint32_t kBarShape = 0xB2050, kPalette = 0xB2060;
// Half a second between two samples of the trend history.
constexpr std::uint64_t kSampleNs = 500'000'000;
// Falling arrows first (children 4, 5, 6), then rising ones (3, 2, 1).
constexpr std::uint32_t kFalling[3] = {4, 5, 6}, kRising[3] = {3, 2, 1};

using RowList = std::initializer_list<std::pair<std::uint32_t, int>>;
// Pairs a layout's window with its rows: the id of each row window and the motive it shows. That
// motive indexes update's array, so it must stay below 16.
struct LayoutTable {
    std::uint32_t group;
    RowList rows;
};

// The order is what layoutFor returns: age 2, age 3, then all other ages.
const LayoutTable kPersonLayouts[3] = {
    {0xA003, {{161, 7}, {167, 8}, {163, 9}, {164, 5}, {165, 15}, {166, 14}}},
    {0xA004, {{161, 7}, {162, 6}, {167, 8}, {163, 9}, {164, 5}, {165, 15}, {166, 14}}},
    {0xA005, {{161, 7}, {162, 6}, {167, 8}, {163, 9}, {164, 5}, {165, 15}, {166, 14}, {168, 13}}},
};
// Index 0 is for ages under 19, index 1 for the rest. Motive 1 appears only in the second, which
// is why update renames rows in layouts[1] alone.
const LayoutTable kPetLayouts[2] = {
    {0xA008, {{161, 7}, {162, 6}, {163, 9}, {164, 5}, {166, 14}}},
    {0xA007, {{161, 7}, {162, 6}, {163, 9}, {164, 5}, {165, 15}, {166, 14}, {167, 8}, {168, 1}}},
};
// Windows of the page that the chosen tables don't use, hidden by build. A layout added to a table
// must leave the matching list.
constexpr std::uint32_t kPersonUnused[] = {0xA006, 0xA007, 0xA008, 0xA009, 0xA00A};
constexpr std::uint32_t kPetUnused[] = {0xA003, 0xA004, 0xA005, 0xA006, 0xA009, 0xA00A};

} // namespace

// A pet's text number is the person's plus 19, such as 2 and 21. Motive 1 exists for pets alone
// and depends on species; 0 stands for no name.
int MotivesPanel::nameNumber(int motive, bool pets, std::int16_t species) {
    switch (motive) {
    case 7: return pets ? 21 : 2;
    case 5: return pets ? 23 : 4;
    case 6: return pets ? 25 : 6;
    case 15: return pets ? 27 : 8;
    case 8: return pets ? 29 : 10;
    case 14: return pets ? 31 : 12;
    case 9: return pets ? 33 : 14;
    case 13: return pets ? 35 : 16;
    case 1:
        if (!pets) return 0;
        return species == 1 || species == 2 ? 37 : species == 3 ? 35 : 0;
    default: return 0;
    }
}

int MotivesPanel::layoutFor(bool forPets, std::int16_t age) {
    if (forPets) return age < 19 ? 0 : 1;
    return age == 2 ? 0 : age == 3 ? 1 : 2;
}

void MotivesPanel::build(ts2::ui::Screen& s, int pageWindow, bool forPets) {
    screen = &s;
    page = pageWindow;
    pets = forPets;
    barShape = panelPicture(s, kBarShape);
    palette = panelPicture(s, kPalette);
    for (Layout& l : layouts) l = {};
    // Matches no layout, so the next update sets which one is visible.
    shownLayout = -1;
    int rowX = 0, rowY = 0;
    try {
        const auto script = s.ui.uiScript(kPanelScripts, kRowScript);
        if (script && !script->empty()) {
            const std::vector<std::int64_t> area = script->front().numbers("area");
            if (area.size() == 4) {
                rowX = static_cast<int>(area[0]);
                rowY = static_cast<int>(area[1]);
            }
        }
    } catch (const std::runtime_error&) {
        // A row script that doesn't parse loads no rows below.
    }
    const std::span<const LayoutTable> tables =
        pets ? std::span<const LayoutTable>(kPetLayouts) : std::span<const LayoutTable>(kPersonLayouts);
    for (std::size_t l = 0; l < tables.size(); ++l) {
        Layout& layout = layouts[l];
        layout.group = s.findChild(page, tables[l].group);
        for (const auto& [rowId, motive] : tables[l].rows) {
            const int rowWindow = s.findChild(layout.group, rowId);
            // A missing row window or a failed load drops just that row; update then never sees
            // it.
            if (rowWindow < 0) continue;
            const int loaded = s.loadScript(kPanelScripts, kRowScript, rowX, rowY, rowWindow);
            if (loaded < 0) continue;
            // Uses the species known so far; update corrects the caption of motive 1 when another
            // arrives.
            s.setCaption(s.findChild(rowWindow, 8),
                         panelText(s, kNames, static_cast<std::uint32_t>(nameNumber(motive, pets, species))));
            Row row;
            row.motive = motive;
            row.row = rowWindow;
            row.bar = s.findChild(s.findChild(rowWindow, 7), 3);
            for (const std::uint32_t arrow : {4u, 5u, 6u, 3u, 2u, 1u})
                s.setVisible(s.findChild(rowWindow, arrow), false);
            layout.rows.push_back(std::move(row));
        }
    }
    for (const std::uint32_t id :
         pets ? std::span<const std::uint32_t>(kPetUnused) : std::span<const std::uint32_t>(kPersonUnused))
        s.setVisible(s.findChild(page, id), false);
}

// Shows as many arrows as the trend is large, at most three: -2 shows children 4 and 5, +1 shows
// child 3, and 0 hides all six.
void MotivesPanel::showArrows(const Row& row, int trend) {
    ts2::ui::Screen& s = *screen;
    const int size = trend < 0 ? -trend : trend;
    for (int k = 0; k < 3; ++k) {
        s.setVisible(s.findChild(row.row, kFalling[k]), trend < 0 && k < size);
        s.setVisible(s.findChild(row.row, kRising[k]), trend > 0 && k < size);
    }
}

void MotivesPanel::update(std::int16_t simId, std::int16_t age, std::int16_t newSpecies, const int (&motives)[16],
                          bool pageOpen) {
    if (!screen) return;
    ts2::ui::Screen& s = *screen;
    if (pets && newSpecies != species) {
        species = newSpecies;
        for (const Row& row : layouts[1].rows)
            if (row.motive == 1)
                s.setCaption(s.findChild(row.row, 8),
                             panelText(s, kNames, static_cast<std::uint32_t>(nameNumber(1, true, species))));
    }
    // Old samples belong to another Sim and would give a false trend, so every layout's history is
    // emptied, hidden ones included.
    if (simId != sim) {
        sim = simId;
        for (Layout& layout : layouts)
            for (Row& row : layout.rows) {
                row.history.clear();
                showArrows(row, 0);
            }
    }
    const int chosen = layoutFor(pets, age);
    if (chosen != shownLayout) {
        shownLayout = chosen;
        const std::size_t used = pets ? 2 : 3;
        for (std::size_t l = 0; l < used; ++l) s.setVisible(layouts[l].group, static_cast<int>(l) == chosen);
    }
    Layout& layout = layouts[static_cast<std::size_t>(chosen)];
    const int rows = static_cast<int>(palette.height);
    // Only the layout in view is repainted. Hidden rows keep their last step and catch up once
    // their layout is chosen.
    for (Row& row : layout.rows) {
        const int step = ts2::tga::stripIndex(motives[row.motive], -100, 100, rows);
        if (step == row.shownStep) continue;
        row.shownStep = step;
        s.setPicture(row.bar, ts2::tga::paintWithRow(barShape, palette, step));
    }
    // Bars stay current on a closed page, but history grows only while it is open.
    if (!pageOpen) return;
    const std::uint64_t now = clock.ns();
    // The first test guards the unsigned subtraction, which would wrap to a huge gap if the clock
    // read earlier than the last sample.
    if (now < lastSample || now - lastSample < kSampleNs) return;
    lastSample = now;
    for (Row& row : layout.rows) {
        row.history.push(motives[row.motive]);
        showArrows(row, row.history.trend());
    }
}

} // namespace app
