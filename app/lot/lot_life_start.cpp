// The parts of bringing a lot to life that connect its simulation to the game: the options word on
// the game options panel, the interface's texts, model test and game-wide inventory for the
// simulation, its objects' sounds stopped as they go, and the household window of the lot interface.

#include "app/lot/lot_life_start.hpp"
#include "app/game/game.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/shown_lot.hpp"

#include "audio/system.hpp"
#include "content/ui_data.hpp"
#include "diagnostics/log.hpp"
#include "formats/scenegraph_node.hpp"
#include "scene/assets.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cctype>
#include <exception>

#include <fmt/format.h>

namespace app {

namespace {

constexpr std::uint8_t kFirstLanguage = 1;

// The text reader's errors leave the text empty: a damaged list must not keep the lot from life.
template <class F>
auto orEmpty(F&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const std::exception& e) {
        ts2::log::warnOnce(fmt::format("a text list of the interface can't be read: {}", e.what()), __FILE__, __LINE__);
        return {};
    }
}

bool endsWithCres(const std::string& name) {
    static constexpr std::string_view suffix = "_cres";
    if (name.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(b)) == a; });
}

} // namespace

void giveWorldTexts(ts2::sim::World& world, ts2::content::UiData& ui) {
    for (std::uint32_t i = 0; i < world.interfaceTexts.size(); ++i)
        world.interfaceTexts[i] =
            orEmpty([&] { return ui.text(kWorldTextGroup, kWorldSingleTexts << 16 | (i + 1), kFirstLanguage); });
    std::map<std::uint32_t, std::vector<std::string>> lists;
    std::map<std::uint32_t, std::vector<std::vector<std::string>>> byLanguage;
    for (const std::uint32_t list : kWorldTextLists) {
        lists[list] = orEmpty([&] { return ui.texts(kWorldTextGroup, list, kFirstLanguage); });
        byLanguage[list] = orEmpty([&] { return ui.textsByLanguage(kWorldTextGroup, list); });
    }
    world.interfaceTextLists = std::move(lists);
    world.interfaceTextsByLanguage = std::move(byLanguage);
}

bool installHasModel(ts2::scene::Assets& assets, const std::string& name) {
    if (name.empty()) return false;
    try {
        const auto bytes = assets.readNamed(ts2::scene::kResourceNodeType, endsWithCres(name) ? name : name + "_cres");
        if (!bytes) return false;
        ts2::scenegraph::readResourceNode(*bytes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void ShownLot::connectLotSimulation() {
    ts2::sim::LotSimulation& simulation = lotLife->simulation();
    game.gameOptions.setSimulationOption(simulation.gameOptionWord != 0);
    simulation.interfaceTextList = [this](std::uint32_t group, std::uint32_t list) {
        return orEmpty([&] { return game.uiData.texts(group, list, kFirstLanguage); });
    };
    // Asked again and again for the same few names: each is read once.
    simulation.modelExists = [this, known = std::map<std::string, bool>()](const std::string& name) mutable {
        if (const auto found = known.find(name); found != known.end()) return found->second;
        const bool has = installHasModel(*game.assets.get(), name);
        known.emplace(name, has);
        return has;
    };
    // The scripts' game-wide inventory is the game's own, saved with it when the game ends.
    if (game.inventory) simulation.world.gameWideInventory = game.inventory->inventory();
    giveWorldTexts(simulation.world, game.uiData);
    simulation.world.stopSoundsHandler = [this](std::int16_t id) {
        if (game.audio) game.audio->stopObjectSounds(id);
    };
}

void ShownLot::showHouseholdWindow() {
    game.lotUi.setHouseholdButton(lotLife.get() && lotLife->simulation().world.householdFamily().has_value());
}

} // namespace app
