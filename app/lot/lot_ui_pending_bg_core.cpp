// Least bodies of the live panels' names that the modes and clicks call.

#include "app/lot/lot_life.hpp"
#include "app/lot/lot_ui.hpp"

#include "ui/screen.hpp"

namespace app {

void LotUi::showLivePanel(bool shown) {
    if (!screen) return;
    if (livePanel >= 0) screen->setVisible(livePanel, shown && !petShown);
    if (petLivePanel >= 0) screen->setVisible(petLivePanel, shown && petShown);
}

void LotUi::showQueueIcons(LotLife& lotLife, std::int16_t sim) {
    std::vector<InteractionQueue::Entry> icons;
    for (const auto& e : lotLife.queueEntries(sim)) icons.push_back({e.queueId, nullptr, false, false, false, e.name});
    interactionQueue.update(icons);
}

const ts2::tga::Pixels* LotUi::objectThumbnail(LotLife&, std::uint32_t, int, int, int) { return nullptr; }

} // namespace app
