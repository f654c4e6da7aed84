// The household's portraits on a lot: drawn once the scene is up, again when the household
// changes, and a Sim's own again once its look change has been applied.

#include "app/lot/shown_lot.hpp"

#include "app/game/game.hpp"
#include "app/game/portraits.hpp"
#include "app/game/sim_pictures.hpp"
#include "app/lot/lot_life.hpp"

#include "content/thumbnail_loader.hpp"
#include "diagnostics/log.hpp"
#include "scene/animation_cache.hpp"

#include <algorithm>
#include <exception>
#include <string>

namespace app {

namespace {

// A Sim whose outfit or age is still to be put on by lot life.
bool lookChangePending(const ts2::sim::SimObject& sim) {
    return sim.pendingOutfit.has_value() || sim.newAgeFlag.has_value();
}

bool contains(const std::vector<std::int16_t>& list, std::int16_t id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

} // namespace

// A Sim's portrait is its actor on the lot drawn in a random UI pose; a Sim without an actor
// gets none, and its character file's portrait stands in. The picture changes what the renderer
// shows and the actor's bones, which the caller and the next frame's pose give back.
std::optional<ts2::tga::Pixels> ShownLot::drawSimPortrait(std::int16_t sim, std::mt19937& random) {
    try {
        if (!portraitAnimations) {
            if (!game.assets.valid()) return std::nullopt;
            portraitAnimations = std::make_unique<ts2::scene::AnimationCache>(*game.assets.get());
        }
        return drawUiPosePictureById(game.scene, game.renderer, *portraitAnimations, sim, random);
    } catch (const std::exception& e) {
        ts2::log::warnOnce(std::string("a Sim's portrait can't be drawn: ") + e.what(), __FILE__, __LINE__);
        return std::nullopt;
    }
}

void ShownLot::drawHouseholdPortraits(std::uint64_t clock) {
    portraitsDrawn = true;
    householdList = lotLife->householdSims();
    std::mt19937 random(static_cast<std::uint32_t>(clock));
    std::vector<Portrait> portraits;
    portraits.reserve(householdList.size());
    for (const std::int16_t sim : householdList) {
        Portrait& portrait = portraits.emplace_back();
        portrait.sim = sim;
        portrait.picture = drawSimPortrait(sim, random);
        if (!portrait.picture) {
            const std::int16_t neighbor = lotLife->neighborIdOf(sim);
            if (const auto file = lotLife->portrait(neighbor))
                portrait.picture = ts2::content::readPackagePicture(file->path, file->instance);
            if (!portrait.picture) portrait.picture = lotLife->definitionPortrait(neighbor);
        }
        markPortrait(portrait, lotLife->personData(sim));
    }
    orderPortraits(
        portraits, [this](std::int16_t sim) { return lotLife->personData(sim); },
        [this](std::int16_t sim) { return lotLife->neighborIdOf(sim); });
    game.renderer.setShownInstances(std::vector<std::uint8_t>(shownInstances));
    game.lotUi.setPortraits(std::move(portraits));
    ts2::log::write(ts2::log::Level::step, "household portraits drawn");
}

void ShownLot::drawChangedPortraits(std::uint64_t clock) {
    const std::vector<std::int16_t> sims = std::exchange(changedPortraitSims, {});
    bool drawn = false;
    for (const std::int16_t sim : sims) {
        if (!contains(householdList, sim) || !lotLife->object(sim)) continue;
        std::mt19937 random(static_cast<std::uint32_t>(clock));
        if (auto picture = drawSimPortrait(sim, random)) {
            game.lotUi.setPortrait(sim, std::move(*picture));
            drawn = true;
        }
    }
    if (drawn) game.renderer.setShownInstances(std::vector<std::uint8_t>(shownInstances));
}

void ShownLot::updatePortraits(std::uint64_t now) {
    if (!lotLife) return;
    if (!portraitsDrawn) {
        if ((!game.busyFrame && game.renderer.sceneUploaded()) || !game.options->shot.empty())
            drawHouseholdPortraits(now);
    } else if (householdList != lotLife->householdSims()) {
        drawHouseholdPortraits(now);
    }
    if (!portraitsDrawn) return;
    if (pendingPortrait) {
        const ts2::sim::SimObject* sim = lotLife->object(*pendingPortrait);
        if (!sim || !lookChangePending(*sim)) {
            const std::int16_t id = *pendingPortrait;
            pendingPortrait.reset();
            if (contains(householdList, id)) {
                std::mt19937 random(static_cast<std::uint32_t>(now));
                if (auto picture = drawSimPortrait(id, random)) {
                    game.lotUi.setPortrait(id, std::move(*picture));
                    game.renderer.setShownInstances(std::vector<std::uint8_t>(shownInstances));
                }
            }
        }
    } else {
        // An aged Sim's portrait is drawn again once its new body is on.
        pendingPortrait = lotLife->takeAgedSim();
    }
    if (!changedPortraitSims.empty()) drawChangedPortraits(now);
}

} // namespace app
