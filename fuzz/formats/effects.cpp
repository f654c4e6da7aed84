// Effects files, with their look-ups and a merge into themselves; then every name is played for 60
// steps over a small terrain with its sprites made, and the camera drift and the effect models'
// counts are taken from the file.

#include "formats/effects.hpp"
#include "scene/camera_drift.hpp"
#include "scene/effect_models.hpp"
#include "scene/object_effects.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace {

// Catches nothing itself: a runtime_error from here ends in the caller's handler.
void play(const ts2::effects::EffectsFile& f) {
    ts2::scene::EffectTerrain ground;
    ground.width = ground.length = 50;
    // A sloping plane, 1.25 high at (25, 25), so heights vary with the place.
    ground.heightAt = [](float x, float y) { return 0.1f * x - 0.05f * y; };
    ground.normalAt = [](float, float) { return ts2::scene::Vec3{0, 0, 1}; };
    ts2::scene::EffectPlayer player(f, 1);
    // The player gets the address of a local, so ground is declared first and destroyed last.
    player.factors.terrain = &ground;
    player.setLightState(2.5f);
    player.setCamera({30, -30, 30}, {-0.57f, 0.57f, -0.57f}, {0, 0, 1});
    ts2::scene::ObjectEffects objects(player);
    const auto where = [](std::int16_t id, const std::string&) {
        ts2::scene::ObjectEffects::Where w;
        // The answer runs through 0 to 3 as the ids count up.
        w.answer = static_cast<std::uint8_t>(id % 4);
        w.place.position = {25, 25, 1};
        return w;
    };
    std::int16_t id = 1;
    for (const auto& [name, list] : f.names) {
        (void)ts2::scene::EffectModels::countInstances(f, name);
        if (auto e = player.play(name)) {
            ts2::scene::EmitterPlace at;
            at.position = {25, 25, 1};
            e->place(at, {});
            // Even ids pass true and odd ids false, so a file with two playable names in a row
            // gets both.
            e->startEmitting(id % 2 == 0);
        }
        objects.start(id, name, "slot", 0, 2, false, false, where);
        objects.queueStart(id, name, "slot", 1, false, true, id, 30, "material", 1, where);
        ++id;
    }
    ts2::scene::ParticleView view;
    std::vector<ts2::scene::ParticleVertex> vertices;
    std::vector<ts2::scene::SpriteBatch> batches;
    for (std::uint64_t step = 0; step < 60; ++step) {
        // The conditions and the effects level change in mid-run, at steps 20 and 40, while
        // effects are already playing.
        if (step == 20) player.requestedConditions = 0x2801;
        if (step == 40) player.setEffectsLevel(1);
        objects.update(step, where);
        objects.place(where);
        player.update(1.0f / 60, 1.0f / 60);
        // The sprites are appended, so without clearing the lists would grow over all 60 steps.
        vertices.clear();
        batches.clear();
        ts2::scene::appendEffectSprites(
            player, view, [](const std::string&) { return 0; }, vertices, batches);
    }
    ts2::scene::CameraDrift drift(f, 1);
    // At most 240 steps of 1/120, two seconds in all, and none if the drift is not valid.
    for (int i = 0; drift.valid && i < 240; ++i) (void)drift.step({0, 0, 0}, 1.0f / 120);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto f = ts2::effects::readEffectsFile(std::span(reinterpret_cast<const std::byte*>(data), size));
        // merge takes its argument by move, so the file needs a copy to be merged with itself;
        // every name then meets its equal.
        auto copy = f;
        f.merge(std::move(copy));
        for (const auto& [name, list] : f.names) (void)f.findEffect(name, 3);
        for (const auto& p : f.particles)
            for (const auto& c : p.curves) (void)c.at(0.5f);
        play(f);
    } catch (const std::runtime_error&) {}
    return 0;
}
