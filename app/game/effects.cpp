// The neighborhood's visual effects: its player with its fixed effect places and models, following
// the camera, the zoom and the time of day; and the sprites of either player handed to the
// renderer with the materials they draw with.

#include "app/game/game.hpp"
#include "app/lot/effect_rules.hpp"
#include "app/lot/shown_lot.hpp"

#include "content/cameras.hpp"
#include "content/picture_ops.hpp"
#include "diagnostics/log.hpp"
#include "render/draw_lists.hpp"
#include "scene/effect_models.hpp"
#include "scene/painted_terrain.hpp"
#include "sim/effect_command.hpp"
#include "sim/world.hpp"
#include "ui/fonts.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace app {

// Runs the neighborhood's effect player and turns the sprites of a lot or neighborhood player into
// renderer batches. Starting builds the player, sets its quality and conditions, and then plays
// the placed effects. A frame passes in the camera and light state, advances the player, hands
// over its sprites and finally places the models its effects move. Quality settings go to
// whichever players exist, with negative values raised to zero.
void Game::applyEffectsQuality() {
    const GraphicsOptionsPanel& panel = lotUi.graphicsOptions;
    const int level = std::max(panel.qualityInt("EffectsQuality", "effectPriorityLevel", 3), 0);
    const int target = std::max(panel.qualityInt("EffectsQuality", "maxParticlesTarget", 10000), 0);
    for (auto* player : {shownLot ? shownLot->lotEffects.get() : nullptr, hoodEffects.get()})
        if (player) {
            player->setEffectsLevel(level);
            player->maxParticles = target;
        }
}

void Game::startHoodEffects() {
    // The old player goes before hoodEffectTerrain, since its factors hold a pointer into that
    // terrain.
    if (hoodEffects) hoodEffects->clear();
    hoodEffects.reset();
    hoodEffectMaterials.clear();
    hoodEffectTerrain.reset();
    if (!neighborhood.effects || neighborhood.effectPlaces.empty()) return;
    const auto& file = neighborhood.effects->file();
    if (!file) return;
    hoodEffects = std::make_unique<ts2::scene::EffectPlayer>(*file, effectSeed(lastFrameAt));
    if (neighborhood.scene.terrain) {
        hoodEffectTerrain = ts2::scene::effectTerrain(*neighborhood.scene.terrain);
        hoodEffects->factors.terrain = &*hoodEffectTerrain;
    }
    applyEffectsQuality();
    updateHoodEffectState();
    hoodEffects->update(0, 0);
    for (const auto& place : neighborhood.effectPlaces) {
        auto effect = hoodEffects->play(place.name);
        // A name the player cannot start is skipped, and the other places still get their effects.
        if (!effect) continue;
        ts2::scene::EmitterPlace at;
        at.rotation = ts2::scene::turnAboutZ(place.angle);
        at.position = place.position;
        effect->place(at, ts2::scene::EmitterPlace{});
        effect->startEmitting(true);
    }
}

void Game::updateHoodEffectState() {
    if (!hoodEffects) return;
    hoodEffects->setLightState(zoomLevelOf(orbit));
    hoodEffects->requestedConditions = hoodEffectConditions(!neighborhoodLighting.showsAtNight);
}

// The camera and conditions are set before the update so that the particles of this frame follow
// the current view.
void Game::updateHoodEffects(float dt) {
    if (!hoodEffects) return;
    const ts2::render::Camera camera = orbit.view();
    cameraToEffects(*hoodEffects, camera);
    updateHoodEffectState();
    hoodEffects->update(dt, dt);
    handOverParticles(*hoodEffects, camera, false);
    placeHoodEffectModels();
}

void Game::placeHoodEffectModels() {
    const auto& models = neighborhood.effectModels;
    // Without effect models every instance stays as shown as it is.
    if (!hoodEffects || models.instances.empty()) return;
    models.place(hoodEffects.get(), placedEffectModels);
    // Everything starts as shown, and the effect models then override their own entries; instances
    // without a model stay visible.
    hoodShownInstances.assign(neighborhood.scene.instances.size(), 1);
    for (const auto& placed : placedEffectModels) {
        if (placed.instance >= hoodShownInstances.size()) {
            ts2::log::warnOnce("an effect model's instance is not in the neighborhood scene", __FILE__, __LINE__);
            continue;
        }
        hoodShownInstances[placed.instance] = placed.shown ? 1 : 0;
        // A hidden model needs no placement or tint, so the renderer keeps its earlier ones.
        if (!placed.shown) continue;
        renderer.setInstancePlacement(placed.instance, placed.placement);
        renderer.setInstanceTint(placed.instance, placed.hasColour ? std::optional(placed.colour) : std::nullopt);
    }
    renderer.setShownInstances(std::move(hoodShownInstances));
}

// Builds the sprites facing the given camera, makes their materials known to the renderer and
// hands over vertices and batches. The lot flag selects both the material lookup and the scene
// whose material indices the batches use, and these two must agree.
void Game::handOverParticles(ts2::scene::EffectPlayer& player, const ts2::render::Camera& camera, bool lot) {
    // The size is at least 1 by 1, so a window without an area does not give an empty view.
    const ts2::render::View view = ts2::render::viewFor(camera, static_cast<unsigned>(std::max(1, windowWidth)),
                                                        static_cast<unsigned>(std::max(1, windowHeight)));
    ts2::scene::ParticleView particles;
    particles.viewProjection = view.viewProjection;
    std::array<float, 3> forward{camera.target[0] - camera.eye[0], camera.target[1] - camera.eye[1],
                                 camera.target[2] - camera.eye[2]};
    const auto normalised = [](std::array<float, 3> v, const std::array<float, 3>& fallback) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // Written this way the test also sends NaN lengths to the fallback.
        if (!(length > 1e-6f)) return fallback;
        for (float& c : v) c /= length;
        return v;
    };
    forward = normalised(forward, {0, 1, 0});
    const auto cross = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
        return std::array<float, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    particles.forward = forward;
    // Looking straight down, forward and the z axis are parallel and their cross product vanishes,
    // so the camera's up vector steps in: forward (0, 0, -1) with up (0, 1, 0) gives right (1, 0,
    // 0).
    particles.right = normalised(cross(forward, {0, 0, 1}), normalised(cross(forward, camera.up), {1, 0, 0}));
    particles.up = cross(particles.right, forward);
    particleVertices.clear();
    spriteBatches.clear();
    bool added = false;
    ts2::scene::appendEffectSprites(
        player, particles,
        [this, lot, &added](const std::string& name) {
            return lot ? shownLot->lotEffectMaterial(name, added) : hoodEffectMaterial(name, added);
        },
        particleVertices, spriteBatches);
    const ts2::scene::Scene& drawn = lot ? scene : neighborhood.scene;
    // New materials were added to the scene while the sprites were built, and the renderer must
    // have them before it gets batches that use them.
    if (added) renderer.syncMaterials(drawn);
    // The renderer draws a batch with a texture: its material's.
    particleBatches.clear();
    for (const auto& b : spriteBatches) {
        const auto m = static_cast<std::size_t>(b.material);
        // A negative material index becomes a huge unsigned value, fails the comparison and gets
        // texture -1.
        const std::int32_t texture = m < drawn.materials.size() ? drawn.materials[m].texture : -1;
        particleBatches.push_back({texture, b.blend, b.layer, b.firstVertex, b.vertexCount});
    }
    renderer.setParticles(std::move(particleVertices), std::move(particleBatches));
}

std::int32_t Game::hoodEffectMaterial(const std::string& name, bool& added) {
    EffectMaterials::Sources sources;
    sources.texture = [this](const std::string& texture) -> std::optional<ts2::scene::Image> {
        // The future is polled with no waiting time, so a frame is never held up by assets that
        // are still loading.
        if (!assets.valid() || assets.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return std::nullopt;
        const auto shared = assets.get();
        if (!shared) return std::nullopt;
        return shared->image(texture);
    };
    return hoodEffectMaterials.lookUp(name, neighborhood.scene, sources, added);
}

} // namespace app
