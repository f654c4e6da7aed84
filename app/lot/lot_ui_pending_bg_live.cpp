// Least bodies of the lot interface's names that its other parts define.

#include "app/lot/lot_life.hpp"
#include "app/lot/lot_ui.hpp"

namespace app {

void LotUi::showCatalogs(LotLife&) {}
void LotUi::redrawThumbnail(int) {}

} // namespace app
