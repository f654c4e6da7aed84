// Least bodies of the lot interface's names that its other parts define.

#include "app/lot/lot_life.hpp"
#include "app/lot/lot_ui.hpp"

namespace app {

ts2::ui::Screen* LotUi::uiScreen() const { return optionsHost.screen; }
void LotUi::setMode(int value) { mode = value; }
void LotUi::showObjectPanel() {}
void LotUi::showToolButtons() {}
void LotUi::showCatalogs(LotLife&) {}
void LotUi::redrawThumbnail(int) {}

int aspirationTextBlock(int aspiration) {
    switch (aspiration) {
    case 1: return 1;
    case 2: return 14;
    case 4: return 40;
    case 16: return 27;
    case 32: return 53;
    case 128: return 66;
    case 256: return 79;
    default: return 0;
    }
}

} // namespace app
