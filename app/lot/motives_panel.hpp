#pragma once
// Tab 1 of the Sim and pet panels: one row per motive of the selected Sim with its name, a bar
// coloured from the palette by the motive's value and up to three trend arrows. Which rows show
// depends on the panel kind and the Sim's age.

#include "app/lot/panel_support.hpp"
#include "content/panel_values.hpp"
#include "formats/tga.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

// The last ten samples of a motive, their running sum and the rounded averages.
using MotiveHistory = ts2::panel::TrendHistory;

class MotivesPanel {
public:
    struct Row {
        int motive = 0;
        int bar = -1;
        int shownStep = -1;
        int row = -1;
        MotiveHistory history;
    };
    struct Layout {
        int group = -1;
        std::vector<Row> rows;
    };

    ts2::ui::Screen* screen = nullptr;
    int page = -1;
    bool pets = false;
    std::array<Layout, 3> layouts;
    std::int16_t species = 0;
    ts2::tga::Pixels barShape;
    ts2::tga::Pixels palette;
    std::int16_t sim = 0;
    std::uint64_t lastSample = 0;
    int shownLayout = -1;
    PanelClock clock;

    void build(ts2::ui::Screen& screen, int page, bool pets);
    // motives: the Sim's 16 motive values clamped to -100..100; species 0 for the person panel.
    void update(std::int16_t sim, std::int16_t age, std::int16_t species, const int (&motives)[16], bool pageOpen);

    // The text number (list 0x82) of a motive's name; 0 for none.
    static int nameNumber(int motive, bool pets, std::int16_t species);
    // The layout for the age: pets 0 below 19 else 1; persons 0 for 2, 1 for 3, 2 otherwise.
    static int layoutFor(bool pets, std::int16_t age);

private:
    void showArrows(const Row& row, int trend);
};

} // namespace app
