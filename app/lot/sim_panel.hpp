#pragma once
// The live-mode panel of the selected person: the wants and fears, five tabs (motives,
// relationships, career, the page set, rewards) of which at most one shows, the mood, aspiration
// and age meters and the aspiration popup; expanded or collapsed. A click only changes what is
// shown.

#include "app/lot/aspiration_popup.hpp"
#include "app/lot/career_panel.hpp"
#include "app/lot/motives_panel.hpp"
#include "app/lot/panel_meters.hpp"
#include "app/lot/relationship_list.hpp"
#include "app/lot/rewards_panel.hpp"
#include "app/lot/sim_page_set.hpp"
#include "app/lot/wants_panel.hpp"

#include <array>
#include <cstdint>

namespace ts2::ui {
class Screen;
}

namespace app {

class SimPanel {
public:
    ts2::ui::Screen* screen = nullptr;
    int panel = -1;
    std::array<int, 9> markers{-1, -1, -1, -1, -1, -1, -1, -1, -1};
    int wantsWindow = -1;
    std::array<int, 5> tabWindows{-1, -1, -1, -1, -1};
    bool expanded = true;
    int openTab = 1;
    MotivesPanel motives;
    MoodMeter mood;
    AspirationMeters aspiration;
    AspirationPopup popup;
    AgeMeter age;
    WantsPanel wantsPanel;
    SimPageSet tab4Pages;
    RewardsPanel tab5Panel;
    CareerPanel career;
    RelationshipList tab2List;

    static constexpr std::array<std::uint32_t, 5> kTabButtons = {0x0D8AB291, 0x17DEFBF5, 0x57DEFBF4, 0x47DEFBF2,
                                                                 0x8B85BA4E};

    void build(ts2::ui::Screen& screen, int panel);
    bool clicked(int window);
    void layOut();
    // Marker i shows when bit i is set (the selected Sim's person-data word 46).
    void showMarkers(std::uint16_t bits);
    // Gives every timed member the clock (tests step their own).
    void setClock(const PanelClock& clock);

private:
    int shownMarkers = -1;
};

} // namespace app
