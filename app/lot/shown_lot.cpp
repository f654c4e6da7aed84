// The shown lot's life: it begins with the lot shown and ends when the lot is left.

#include "app/lot/shown_lot.hpp"

#include "app/game/game.hpp"

#include "app/lot/lot_life.hpp"
#include "app/lot/lot_light.hpp"
#include "app/lot/tv_stations.hpp"
#include "scene/animation_cache.hpp"

namespace app {

ShownLot::ShownLot(Game& game) : game(game), pieMenu(game.screen, game.uiData) {}

ShownLot::~ShownLot() = default;

} // namespace app
