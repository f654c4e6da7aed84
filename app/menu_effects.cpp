// The game's visual effects: the lot's player with its "lotfx" and the effects objects start
// through the simulation, and the neighborhood's player with its fixed effect places; both follow
// the camera, the zoom and the time of day. Effects make no particles yet.

#include "app/effect_rules.hpp"
#include "app/menu.hpp"

#include "content/cameras.hpp"
#include "scene/effect_player.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

// The eye, the unit view direction and the up vector of a camera.
void cameraToEffects(ts2::scene::EffectPlayer& player, const ts2::render::Camera& camera) {
    std::array<float, 3> d{camera.target[0] - camera.eye[0], camera.target[1] - camera.eye[1],
                           camera.target[2] - camera.eye[2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // An eye lying on its target has no direction; the fixed one avoids dividing by zero.
    if (length > 0)
        for (float& v : d) v /= length;
    else
        d = {0, 1, 0};
    player.setCamera(camera.eye, d, camera.up);
}

float zoomLevelOf(const Orbit& orbit) {
    return orbit.settings ? orbit.settings->zoomIndexAt(orbit.distance) : 1.0f;
}

// The seed of a player: the low 32 bits of the last frame's clock with the lowest bit set.
std::uint32_t effectSeed(std::uint64_t clock) { return static_cast<std::uint32_t>(clock) | 1u; }

} // namespace

double Game::lotEffectSeconds() const {
    if (!lotLife) return 0;
    return (lotLife->simulation().world.clockMs + static_cast<double>(lotLife->clock.fraction)) / 1000.0;
}

// Sets both players, skipping the one that doesn't exist. Each start calls it again because a
// newly made player has not been given these values.
void Game::applyEffectsQuality() {
    for (auto* player : {lotEffects.get(), hoodEffects.get()})
        if (player) {
            player->priorityLevel = 3;
            player->particleTarget = 10000;
        }
}

// Builds a new player and the object effects on top of it, starts "lotfx", then hooks up the
// simulation and starts the effects its objects already carry. Without an effects file it returns
// early and leaves the present state alone. It may run before the lot's simulation exists, in
// which case only "lotfx" starts.
void Game::startLotEffects() {
    if (!installEffects) installEffects = std::make_unique<ts2::content::Effects>(installFolder);
    const auto& file = installEffects->file();
    if (!file) return;
    if (lotEffects) lotEffects->clear();
    // The object effects and "lotfx" belong to the old player, so they are let go before it is
    // replaced.
    objectEffects.reset();
    lotfx.reset();
    lotEffects = std::make_unique<ts2::scene::EffectPlayer>(*file, effectSeed(lastFrameAt));
    objectEffects = std::make_unique<ts2::scene::ObjectEffects>(*lotEffects);
    applyEffectsQuality();
    renderer.setOceanReflection(true);
    // Taken now so that the first update measures its step from this start and not from a time
    // left by an earlier lot.
    lastEffectTime = lotEffectSeconds();
    updateLotEffectState();
    lotEffects->update(0, 0);
    startLotfx();
    if (!lotLife) return;
    auto& world = lotLife->simulation().world;
    // The handler holds this game's pointer inside the world; stopLotEffects takes it off again.
    world.effectHandler = [this](const ts2::sim::EffectCommand& command) { runEffectCommand(command); };
    const auto where = effectPlaces();
    std::int16_t highest = 0;
    for (const auto& [id, object] : world.objects) highest = std::max(highest, id);
    // Objects are visited in rising id order. The test for id > 0 ends the loop when the highest
    // id is 32767, where the next increment would wrap to a negative number.
    for (std::int16_t id = 1; id > 0 && id <= highest; ++id) {
        ts2::sim::SimObject* object = world.object(id);
        if (!object) continue;
        // The flags hold the first value in the low byte and the second from bit 8 up: 3 and 1
        // give 0x103. runEffectCommand lays its flags out in the same way.
        for (const auto& e : object->effects)
            objectEffects->apply(id, e.name, e.slot, static_cast<std::int32_t>(e.number),
                                 std::uint32_t{e.first} | std::uint32_t{e.second} << 8, where);
        // Cleared once handed over, so that another start doesn't begin the same effects twice.
        object->effects.clear();
    }
}

void Game::startLotfx() {
    if (!lotEffects) return;
    lotfx = lotEffects->play("lotfx");
    if (!lotfx) return;
    lotfx->place(lotPlacement, 1);
    lotfx->startEmitting(false);
}

void Game::updateLotEffectState() {
    if (!lotEffects) return;
    // The free camera has no zoom level, so it uses the same 1.0 that an orbit without settings
    // gives.
    lotEffects->setLightState(freeCamera ? 1.0f : zoomLevelOf(orbit));
    lotEffects->conditions = lotEffectConditions(lotDaylight ? std::optional<std::string>(lotDaylight->environment())
                                                             : std::nullopt);
}

void Game::updateLotEffects(float dt) {
    if (!lotEffects || !lotLife) return;
    updateLotEffectState();
    cameraToEffects(*lotEffects, currentCamera());
    const auto where = effectPlaces();
    // While the lot is paused the object effects don't advance, but the next call still places
    // them. The pointer needs no check because starting and stopping set it together with
    // lotEffects.
    if (!lotLife->paused()) objectEffects->update(lotLife->simulation().world.clockMs, where);
    objectEffects->place(where);
    const double t = lotEffectSeconds();
    // The player gets two steps: the frame's own time, and one worked out from how far the
    // simulation's clock has moved since the last call.
    lotEffects->update(dt, effectTimeStep(t, lastEffectTime));
    lastEffectTime = t;
}

// The handler goes first, so the simulation can't send commands to effects being taken down. The
// object effects then go before the player they were built on.
void Game::stopLotEffects() {
    if (lotLife) lotLife->simulation().world.effectHandler = nullptr;
    objectEffects.reset();
    lotfx.reset();
    if (lotEffects) lotEffects->clear();
    lotEffects.reset();
}

// Removes the old player before any check, so an early return leaves none and updateHoodEffects
// then does nothing.
void Game::startHoodEffects() {
    if (hoodEffects) hoodEffects->clear();
    hoodEffects.reset();
    if (!neighborhood.effects || neighborhood.effectPlaces.empty()) return;
    const auto& file = neighborhood.effects->file();
    if (!file) return;
    hoodEffects = std::make_unique<ts2::scene::EffectPlayer>(*file, effectSeed(lastFrameAt));
    if (neighborhood.scene.terrain) {
        // The function owns a copy of the terrain, so it stays valid when the neighborhood's scene
        // changes, but it doesn't see later changes of height.
        auto terrain = std::make_shared<const ts2::scene::PaintedTerrain>(*neighborhood.scene.terrain);
        hoodEffects->terrainHeight = [terrain](float x, float y) {
            const auto& t = *terrain;
            if (t.width == 0 || t.height == 0 || t.cellSize <= 0) return 0.0f;
            // Positions are clamped to the grid and rounded down to a cell, with no blending
            // between heights. With cells of 10, x = 25 reads column 2 and x = -5 reads column 0.
            const auto cx = static_cast<std::uint32_t>(std::clamp(x / t.cellSize, 0.0f, float(t.width - 1)));
            const auto cy = static_cast<std::uint32_t>(std::clamp(y / t.cellSize, 0.0f, float(t.height - 1)));
            const std::size_t at = std::size_t{cy} * t.width + cx;
            return at < t.heights.size() ? t.heights[at] : 0.0f;
        };
    }
    applyEffectsQuality();
    updateHoodEffectState();
    hoodEffects->update(0, 0);
    for (const auto& place : neighborhood.effectPlaces) {
        auto effect = hoodEffects->play(place.name);
        if (!effect) continue;
        effect->place(ts2::scene::Transform::fromPositionYaw(place.position[0], place.position[1], place.position[2],
                                                             place.angle),
                      1);
        effect->startEmitting(true);
    }
}

void Game::updateHoodEffectState() {
    if (!hoodEffects) return;
    hoodEffects->setLightState(zoomLevelOf(orbit));
    hoodEffects->conditions = hoodEffectConditions(!neighborhoodLighting.nightShown);
}

void Game::updateHoodEffects(float dt) {
    if (!hoodEffects) return;
    cameraToEffects(*hoodEffects, orbit.view());
    updateHoodEffectState();
    // The neighborhood has no simulation clock, so both steps are the frame's time.
    hoodEffects->update(dt, dt);
}

// The returned function looks the object up at each call and tells removed, placed and not placed
// objects apart. With no lot running or no such object it returns the default answer.
ts2::scene::ObjectEffects::WhereFunction Game::effectPlaces() {
    return [this](std::int32_t objectId, const std::string&) {
        ts2::scene::ObjectEffects::Where where;
        // Checked before the cast to 16 bits, where 65537 would otherwise turn into object 1.
        if (!lotLife || objectId < 1 || objectId > 0x7FFF) return where;
        const auto& objects = lotLife->simulation().world.objects;
        const auto found = objects.find(static_cast<std::int16_t>(objectId));
        if (found == objects.end() || !found->second) return where;
        const ts2::sim::SimObject* object = found->second.get();
        if (object->removed) {
            where.kind = ts2::scene::ObjectEffects::Where::Removed;
            return where;
        }
        // Slots of objects are not placed yet: an effect plays at its object's own place.
        for (const auto& placed : scene.placedObjects)
            if (placed.id == objectId) {
                where.kind = ts2::scene::ObjectEffects::Where::Placed;
                where.transform = placed.placement;
                where.hidden = object->data(93) == -1;
                return where;
            }
        where.kind = ts2::scene::ObjectEffects::Where::NotPlaced;
        return where;
    };
}

void Game::runEffectCommand(const ts2::sim::EffectCommand& command) {
    if (!objectEffects) return;
    // The category fills the low byte and bit 8 marks an effect kept when all are stopped:
    // category 2 with the mark gives 0x102.
    const std::uint32_t flags =
        static_cast<std::uint32_t>(command.category & 0xFF) | (command.keepOnStopAll ? 0x100u : 0u);
    switch (command.kind) {
    case 0:
        if (command.delayed) {
            // Ticks become milliseconds and a negative delay counts as none. The start is queued
            // for the world's clock plus this delay, the same clock that updateLotEffects passes
            // on.
            const double delay = std::max(0.0, static_cast<double>(command.delayTicks) *
                                                   static_cast<double>(TickClock::kTickMs));
            objectEffects->queueStart(command.objectId, command.effect, command.slot, command.instance, flags,
                                      lotLife ? lotLife->simulation().world.clockMs + delay : delay,
                                      command.pictureName, command.pictureValue);
        } else {
            objectEffects->start(command.objectId, command.slot, command.effect, command.instance, flags);
            // The text is addressed by object, slot and effect name, so the effect has to be
            // started first.
            if (!command.pictureName.empty())
                objectEffects->setText(command.objectId, command.slot, command.effect, command.pictureName,
                                       command.pictureValue);
        }
        break;
    case 1: objectEffects->playOnce(command.objectId, command.slot, command.effect); break;
    case 2: objectEffects->stop(command.objectId, command.slot, command.effect); break;
    case 3:
        // Category 0 is passed on as no category at all, not as the number 0.
        objectEffects->stopAll(command.objectId, command.category == 0 ? std::nullopt
                                                                        : std::optional<std::int32_t>(command.category));
        if (command.forget) objectEffects->removeObject(command.objectId);
        break;
    default: break;
    }
}

} // namespace app
