#pragma once
// The set of five pages on one tab of the Sim panel, chosen with five page buttons: the
// personality page and the item grid, a paged list of 18 meters, a block of 10 meter tiles and
// three badge slots, all drawn from the selected Sim's person data.

#include "app/lot/meter.hpp"
#include "app/lot/panel_support.hpp"
#include "app/lot/personality_page.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace ts2::ui {
class Screen;
}

namespace app {

class MeterList {
public:
    struct Slot {
        int window = -1;
        Meter meter;
        int shownIndex = -1;
    };
    ts2::ui::Screen* screen = nullptr;
    int panel = -1;
    int page = 0;
    bool expanded = false;
    std::array<std::int16_t, 18> values{};
    std::vector<Slot> collapsed, expandedSlots;

    void attach(ts2::ui::Screen& screen, int panel);
    bool click(int window);
    void update(PersonWords person);
    void setWide(bool wide);
    void refresh();
};

class MeterTiles {
public:
    struct Tile {
        int window = -1;
        Meter meter;
        int shownValue = -1, shownActive = -1, shownListed = -1;
    };
    ts2::ui::Screen* screen = nullptr;
    int panel = -1;
    std::vector<Tile> tiles;

    void attach(ts2::ui::Screen& screen, int panel);
    void update(PersonWords person, const std::vector<std::int16_t>& list);
    void setWide(bool wide);
};

class BadgeSlots {
public:
    ts2::ui::Screen* screen = nullptr;
    int panel = -1;
    std::array<int, 3> shown{};

    void attach(ts2::ui::Screen& screen, int panel);
    void update(PersonWords person);
    // The picture instance of badge number b (1..34); 0 for none.
    static std::uint32_t badgePicture(int badge);

private:
    void show(int slot, int badge);
};

class SimPageSet {
public:
    ts2::ui::Screen* screen = nullptr;
    int panel = -1;
    std::uint32_t chosenPage = 0;
    bool pageEnabled = true;
    PersonalityPage personality;
    MeterList meterList;
    MeterTiles tiles;
    BadgeSlots badges;
    PagedItemGrid itemGrid;

    void attach(ts2::ui::Screen& screen, int panel);
    bool click(int window);
    void selectPage(std::uint32_t button);
    void update(std::int16_t word58, PersonWords person, const std::vector<std::int16_t>& list);
    void setWide(bool wide);
};

} // namespace app
