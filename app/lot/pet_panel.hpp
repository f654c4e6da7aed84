#pragma once
// The live-mode panel of a selected animal: four tabs (motives, relationships, a job page and a
// page of five two-bit states with the Sim's sign), the mood meter and the age meter. Its clicks
// never ask anything of the game.

#include "app/lot/motives_panel.hpp"
#include "app/lot/panel_meters.hpp"
#include "app/lot/panel_support.hpp"
#include "app/lot/relationship_list.hpp"

#include <array>
#include <cstdint>

namespace ts2::ui {
class Screen;
}

namespace app {

class PetPanel {
public:
    ts2::ui::Screen* screen = nullptr;
    int panel = -1;
    std::array<int, 4> pages{-1, -1, -1, -1};
    int openTab = 0;
    std::int16_t sign = 0;
    MotivesPanel motives;
    MoodMeter mood;
    AgeMeter age;
    RelationshipList tab2List;

    static constexpr std::array<std::uint32_t, 4> kTabButtons = {0x0D8AB291, 0x17DEFBF5, 0x57DEFBF4, 0x47DEFBF2};

    void build(ts2::ui::Screen& screen, int panel);
    bool clicked(int window);
    void layOut();
    void showJob(PersonWords person, bool hasJob);
    void showPage4(PersonWords person);
};

} // namespace app
