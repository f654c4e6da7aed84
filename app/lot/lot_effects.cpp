// The lot's visual effects: its player with its "lotfx" and the effects objects start through the
// simulation, following the camera, the zoom and the lot's time of day, with the materials they
// draw with, headline pictures included.

#include "app/game/game.hpp"
#include "app/lot/effect_rules.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/shown_lot.hpp"

#include "content/cameras.hpp"
#include "content/picture_ops.hpp"
#include "diagnostics/log.hpp"
#include "render/draw_lists.hpp"
#include "scene/object_effects.hpp"
#include "sim/effect_command.hpp"
#include "sim/world.hpp"
#include "ui/fonts.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace app {

// Runs the lot's effects in two layers: a player built from the installed effects file, and on top
// of it the bookkeeping that ties effects to object ids and slots. Starting builds both and hooks
// the simulation's effect handler. After that, commands arrive through that handler or from the
// drawn clips' events, and both routes end in the same command switch. The per-frame update then
// sets light, conditions and camera, moves the effects to their objects, steps the player and
// hands its particles to the renderer. Pictures are linked by name: a command makes or reserves a
// material under a name, and the effect carries that name as its text.
double ShownLot::lotEffectSeconds() const {
    if (!lotLife) return 0;
    // The clock's fraction is added as milliseconds before the division, so a clock of 1500 with a
    // fraction of 0.5 gives 1.5005 s.
    return (lotLife->simulation().world.clockMs + static_cast<double>(lotLife->clock.fraction)) / 1000.0;
}

// Builds the player afresh and can be called again on a running lot. With no effects file it
// returns before touching what already runs.
void ShownLot::startLotEffects() {
    // Made at the first need and held by the game, so a later start reuses it.
    if (!game.installEffects) game.installEffects = std::make_unique<ts2::content::Effects>(game.installFolder);
    const auto& file = game.installEffects->file();
    if (!file) return;
    // The object effects were built on the old player and the lotfx handle came from it, so both
    // are dropped before the player is replaced.
    if (lotEffects) lotEffects->clear();
    objectEffects.reset();
    lotfx.reset();
    lotEffects = std::make_unique<ts2::scene::EffectPlayer>(*file, effectSeed(game.lastFrameAt));
    objectEffects = std::make_unique<ts2::scene::ObjectEffects>(*lotEffects);
    game.applyEffectsQuality();
    game.renderer.setOceanReflection(game.lotUi.graphicsOptions.qualityFlag("EffectsQuality", "enableOceanReflection"));
    // The first frame's step is measured from this moment, not from a time left by an earlier
    // start.
    lastEffectTime = lotEffectSeconds();
    updateLotEffectState();
    // A step of no length, taken once the light state and conditions are set and before the first
    // effect plays.
    lotEffects->update(0, 0);
    startLotfx();
    if (!lotLife) return;
    auto& world = lotLife->simulation().world;
    // The handler captures this lot, so it must be taken off the world before the lot goes;
    // stopLotEffects does that.
    world.effectHandler = [this](const ts2::sim::EffectCommand& command) { runEffectCommand(command); };
    const auto where = effectPlaces();
    std::int16_t highest = 0;
    for (const auto& [id, object] : world.objects) highest = std::max(highest, id);
    // Ids are visited in ascending order whatever order the container has. The test for id > 0
    // ends the loop when the highest id is 32767, where the next increment would wrap to a
    // negative number.
    for (std::int16_t id = 1; id > 0 && id <= highest; ++id) {
        ts2::sim::SimObject* object = world.object(id);
        if (!object) continue;
        for (const auto& e : object->effects)
            objectEffects->apply(id, ts2::scene::ObjectEffects::Saved{e.name, e.slot, e.number, e.first, e.second},
                                 where);
        // The saved effects now belong to the object effects; left here, a second start would
        // apply them again.
        object->effects.clear();
    }
}

// Lists an object's running effects. An id outside 16 bits gives an empty list, because narrowing
// it would name another object: 65537 would become 1.
std::vector<ts2::xobj::Effect> runningEffectsOf(const ts2::scene::ObjectEffects& effects, std::int32_t objectId) {
    if (objectId < -0x8000 || objectId > 0x7FFF) return {};
    return effects.running(static_cast<std::int16_t>(objectId));
}

// Plays the lot's own effect at the lot's placement. If the player has none of that name the
// handle stays empty and nothing else happens.
void ShownLot::startLotfx() {
    if (!lotEffects) return;
    lotfx = lotEffects->play("lotfx");
    if (!lotfx) return;
    lotfx->place(emitterPlaceOf(lotPlacement), ts2::scene::EmitterPlace{});
    lotfx->startEmitting(false);
}

void ShownLot::updateLotEffectState() {
    if (!lotEffects) return;
    // The free camera has no zoom level of its own, so it counts as 1.0.
    lotEffects->setLightState(game.freeCamera ? 1.0f : zoomLevelOf(game.orbit));
    lotEffects->requestedConditions =
        lotEffectConditions(lotDaylight ? std::optional<std::string>(lotDaylight->environment()) : std::nullopt);
}

// Light state, conditions and camera are set before anything is stepped, so the whole step works
// with this frame's view.
void ShownLot::updateLotEffects(float dt) {
    if (!lotEffects || !lotLife) return;
    updateLotEffectState();
    cameraToEffects(*lotEffects, game.currentCamera());
    const auto where = effectPlaces();
    // The drawn clips' effect events start and stop effects as the lot's time passes them.
    lotLife->tellEffectEvents(game.scene,
                              [this](const ts2::sim::EffectCommand& command) { runEffectCommand(command); });
    // A paused lot skips the tick-driven update, but the places are still refreshed below.
    if (!lotLife->paused()) objectEffects->update(lotLife->simulation().world.tickCount, where);
    objectEffects->place(where);
    const double t = lotEffectSeconds();
    // Effects follow the lot's time; those that ask for the second step follow the frames.
    lotEffects->update(effectTimeStep(t, lastEffectTime), dt);
    lastEffectTime = t;
    game.handOverParticles(*lotEffects, game.currentCamera(), true);
}

// Undoes startLotEffects. The handler goes first, so no command from the simulation can start an
// effect during the teardown.
void ShownLot::stopLotEffects() {
    if (lotLife.get()) lotLife->simulation().world.effectHandler = nullptr;
    lotEffectMaterials.pending.clear();
    game.particleVertices.clear();
    game.particleBatches.clear();
    // Handing over the emptied lists makes the renderer drop the particles it last got.
    game.renderer.setParticles(std::move(game.particleVertices), std::move(game.particleBatches));
    // A moved-from vector has no promised contents, so both are cleared again before they are
    // reused.
    game.particleVertices.clear();
    game.particleBatches.clear();
    // Both depend on the player, so they are released before it.
    objectEffects.reset();
    lotfx.reset();
    if (lotEffects) lotEffects->clear();
    lotEffects.reset();
    lotEffectMaterials.clear();
}

// Finds the scene material for an effect's texture name. The two callbacks return nothing while
// their source can't deliver: no lot life for a portrait, no loaded assets for a texture.
std::int32_t ShownLot::lotEffectMaterial(const std::string& name, bool& added) {
    EffectMaterials::Sources sources;
    sources.portrait = [this](std::int16_t neighbor) -> std::optional<ts2::tga::Pixels> {
        if (!lotLife) return std::nullopt;
        return game.lotUi.maskedPortrait(*lotLife, neighbor);
    };
    sources.texture = [this](const std::string& texture) -> std::optional<ts2::scene::Image> {
        auto& assets = game.assets;
        // A wait of zero seconds only asks whether loading is done, so the frame never blocks
        // here.
        if (!assets.valid() || assets.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return std::nullopt;
        const auto shared = assets.get();
        if (!shared) return std::nullopt;
        return shared->image(texture);
    };
    return lotEffectMaterials.lookUp(name, game.scene, sources, added);
}

// The amount decides the name, so a second headline of the same amount reuses the first material.
// The name is returned even if the material could not be made.
std::string ShownLot::moneyHeadlineTexture(std::int64_t amount) {
    std::string name = moneyHeadlineMaterial(amount);
    if (lotEffectMaterials.knows(name)) return name;
    const std::int32_t index = addPictureMaterial(game.scene, name, moneyHeadlinePicture(game.screen.fonts, amount));
    // A negative index is stored too, which keeps a failed picture from being made again for each
    // headline.
    lotEffectMaterials.indices[name] = index;
    if (index >= 0) game.renderer.syncMaterials(game.scene);
    return name;
}

// Returns the name under which the balloon's picture is or will be a material, or an empty string
// when there is no lot life or no balloon.
std::string ShownLot::headlinePictureTexture(const ts2::swaf::Want& headline) {
    if (!lotLife) return {};
    app::LotUi::WantBalloonPicture balloon = game.lotUi.wantBalloonPicture(*lotLife, headline);
    if (balloon.key.empty()) return {};
    const std::string& name = balloon.key;
    if (lotEffectMaterials.knows(name) || lotEffectMaterials.pending.count(name)) return name;
    const auto pictureOrNone = [](ts2::tga::Pixels& picture) {
        return ts2::tga::isValid(picture) ? std::optional(std::move(picture)) : std::nullopt;
    };
    // A Sim's balloon shows the Sim's portrait, which may still be drawn: the name waits for it.
    if (balloon.neighbor != 0) {
        lotEffectMaterials.pending[name] = {balloon.neighbor, pictureOrNone(balloon.second), {}};
        return name;
    }
    // Stays -1 if the main picture is not valid, and is recorded that way.
    std::int32_t index = -1;
    if (ts2::tga::isValid(balloon.first))
        index = addPictureMaterial(game.scene, name, headlineSquare(balloon.first, balloon.second));
    lotEffectMaterials.indices[name] = index;
    if (index >= 0) game.renderer.syncMaterials(game.scene);
    return name;
}

// Tells whether the command's picture name can be used. A name still waiting for its portrait
// counts as usable; an empty name or a failed picture does not.
bool ShownLot::headlineMaterial(const ts2::sim::EffectCommand& command) {
    const std::string& name = command.pictureName;
    if (name.empty()) return false;
    if (lotEffectMaterials.pending.count(name)) return true;
    if (lotEffectMaterials.knows(name)) return lotEffectMaterials.indexOf(name) >= 0;
    if (command.pictureNeighbor != 0 && lotLife.get()) {
        // A Sim's picture is its portrait, drawn later: the name waits for it.
        const auto neighbor = static_cast<std::int16_t>(command.pictureNeighbor);
        // The name waits only if a person with that neighbor id is on the lot and not removed;
        // otherwise the search goes on to the pictures below.
        for (const auto& [id, object] : lotLife->simulation().world.objects)
            if (object && !object->removed && object->isPerson() && lotLife->neighborIdOf(id) == neighbor) {
                lotEffectMaterials.pending[name] = {neighbor, std::nullopt, {}};
                return true;
            }
    }
    // The picture of the named definition at 128 x 128 (a memory's own), else of the object.
    std::optional<ts2::tga::Pixels> picture;
    // The memory picture is preferred, then the definition's large picture. A negative picture
    // number is taken as 0.
    if (lotLife.get() && command.pictureGuid != 0) {
        picture = game.lotUi.memoryPicture(*lotLife, command.pictureGuid);
        if (!picture)
            picture = game.lotUi.largeObjectPicture(*lotLife, command.pictureGuid,
                                                    static_cast<std::uint32_t>(std::max(0, command.pictureNumber)));
    }
    if (!picture && lotLife.get())
        if (const ts2::sim::SimObject* object = lotLife->simulation().world.object(command.objectId);
            object && object->type.words.size() >= 16)
            picture = game.lotUi.largeObjectPicture(*lotLife, object->type.guid(), 0);
    const std::int32_t index = picture ? addPictureMaterial(game.scene, name, *picture) : -1;
    lotEffectMaterials.indices[name] = index;
    if (index >= 0) game.renderer.syncMaterials(game.scene);
    return index >= 0;
}

// Gives the function that finds where an object's slot is. It captures this lot, so it must not be
// called after the lot is gone.
ts2::scene::ObjectEffects::WhereFunction ShownLot::effectPlaces() {
    return [this](std::int16_t objectId, const std::string& slot) {
        if (!lotLife) return ts2::scene::ObjectEffects::Where{};
        // The storey is passed counted from 1 at the lowest: storey 0 above a lowest of -1 gives
        // 2.
        return lotLife->effectPlace(game.scene, pose, objectId, slot, game.storeys.storey - game.storeys.lowest + 1);
    };
}

// Carries out one command: 0 starts, 1 plays once, 2 stops one, 3 stops all of an object's
// category; other kinds do nothing.
void ShownLot::runEffectCommand(const ts2::sim::EffectCommand& command) {
    if (!objectEffects) return;
    const auto kind = static_cast<std::uint8_t>(command.category);
    const bool now = command.now != 0;
    const auto where = effectPlaces();
    switch (command.kind) {
    case 0: {
        // The text or picture the effect shows: a money amount, a headline, or the named picture
        // when it needs none made or one could be made.
        std::string texture;
        // A money amount wins over a headline, and a headline over a named picture. If none yields
        // a name, the effect starts without text.
        if (command.pictureTemp) texture = moneyHeadlineTexture(*command.pictureTemp);
        else if (command.pictureWant) texture = headlinePictureTexture(*command.pictureWant);
        else if (!command.pictureName.empty() && (command.pictureGuid == 0 || headlineMaterial(command)))
            texture = command.pictureName;
        if (command.delayed) {
            // Queued starts wait at most the command's ticks for their turn.
            const std::uint64_t ticks = lotLife.get() ? lotLife->simulation().world.tickCount : 0;
            // With 1000 ticks on the clock and a delay of 30 the start expires at 1030; a negative
            // delay counts as 0.
            const std::uint64_t expiresAt = ticks + static_cast<std::uint64_t>(std::max(0, command.delayTicks));
            objectEffects->queueStart(command.objectId, command.effect, command.slot, command.instance,
                                      command.keepOnStopAll != 0, false, command.delayValue, expiresAt, texture,
                                      command.pictureValue, where);
        } else {
            // The effect must exist before its text is set, as the text finds it by the same
            // object, effect, slot and instance. A queued start carries its text along instead.
            objectEffects->start(command.objectId, command.effect, command.slot, command.instance, kind,
                                 command.keepOnStopAll != 0, false, where);
            if (!texture.empty())
                objectEffects->setText(command.objectId, command.effect, command.slot, command.instance, texture,
                                       command.pictureValue);
        }
        break;
    }
    case 1: objectEffects->playOnce(command.objectId, command.effect, command.slot, where); break;
    case 2: objectEffects->stop(command.objectId, command.effect, command.slot, command.instance, now); break;
    case 3:
        objectEffects->stopAll(command.objectId, kind, now);
        // The object is forgotten only after its effects were told to stop.
        if (command.forget) objectEffects->removeObject(command.objectId);
        break;
    default: break;
    }
}

} // namespace app
