// The lot interface's options panel: shown exactly in options mode.

#include "app/lot/lot_ui.hpp"

#include "ui/screen.hpp"

namespace app {

void LotUi::showOptionsArea(bool onLot) {
    if (!screen || optionsPanel < 0) return;
    const bool shown = onLot && mode == 3 && !hidden;
    if (screen->isVisible(optionsPanel) != shown) screen->setVisible(optionsPanel, shown);
}

} // namespace app
