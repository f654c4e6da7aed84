// A lot picked in the neighborhood, by the player or the start options: its card (the neighborhood's lot panel) at its
// place on the screen, or the message box of a lot where a household lives.

#include "app/game/game.hpp"

#include "app/camera/input.hpp"
#include "content/ui_data.hpp"

namespace app {

void Game::showHouseholdLotBox() {
    cancelCameraDrags();
    const std::string caption = uiData.text(0x7F3A262A, 0x82u << 16 | 14, 1);
    const std::string button = uiData.text(0x7FA7DC7C, 0x8Eu << 16 | 1, 1);
    messageBox.open(screen, uiWidth, uiHeight, caption, "", {{2, button}}, uiData.image(0x499DB772, 0xA9601494));
    // Its one button only closes it.
    messageBox.offersSaving = messageBox.toNeighborhood = false;
}

void Game::showLotCard(std::uint32_t lotId) {
    if ((neighborhoodShown || onLot) && screen.isVisible(mainMenuWindow)) return;
    if (messageBox.isOpen()) return;
    const auto point = lotScreenPoint(lotId);
    if (!point) return;
    neighborhoodUi.showLotPanel(lotId, (*point)[0], (*point)[1]);
}

void Game::openNeighborhoodPanels() {
    neighborhoodUi.open(neighborhoodFile, neighborhoodName, std::move(neighborhood.panels));
    neighborhood.panels = {};
}

void Game::scriptedEntry() {
    if (startLotEntered) return;
    if (options->lot > 0) {
        startLotEntered = true;
        enterLot(static_cast<unsigned>(options->lot));
    } else if (options->clickX >= 0) {
        startLotEntered = true;
        scriptedLotClick();
    } else if (options->cardX >= 0) {
        startLotEntered = true;
        scriptedLotCard();
    }
}

void Game::scriptedLotCard() {
    const std::uint32_t id =
        lotUnderPointer(orbit.view(), windowWidth, windowHeight, static_cast<float>(options->cardX),
                        static_cast<float>(options->cardY), neighborhood.lotRects);
    if (id == 0) return;
    if (neighborhoodUi.hasHousehold(id) && neighborhoodUi.binMode == 0) showHouseholdLotBox();
    else if (neighborhoodUi.canEnterLot(id)) showLotCard(id);
}

} // namespace app
