/*
 * Gives the World its two walking callbacks, one finding a locomotion clip by animation name and
 * one finding an animation's length. Both go through one shared cache, and a name the cache has no
 * animation for yields no clip.
 */
#include "app/lot/walk_clips.hpp"

#include "scene/animation_cache.hpp"
#include "sim/world.hpp"

#include <cmath>
#include <memory>

namespace app {

ts2::sim::LocoClip locoClipOf(const std::string& name, const ts2::anim::Animation& a) {
    auto figure = [&](std::size_t i) { return std::isfinite(a.headerValues[i]) ? a.headerValues[i] : 0.0f; };
    ts2::sim::LocoClip clip;
    clip.name = name;
    clip.duration = a.length;
    clip.distance = figure(0);
    clip.phase = figure(1);
    clip.velocity = figure(2);
    clip.speed = figure(3);
    clip.turn = figure(4);
    clip.kind = a.typeCode;
    return clip;
}

void installWalkClips(ts2::sim::World& world, ts2::scene::Assets& assets) {
    auto cache = std::make_shared<ts2::scene::AnimationCache>(assets);
    // Both callbacks hold the cache by shared pointer, so it outlives this call for as long as
    // either one stays installed.
    world.clipLookup = [cache](const std::string& name) -> std::optional<ts2::sim::LocoClip> {
        const auto animation = cache->animation(name);
        if (!animation) return std::nullopt;
        return locoClipOf(name, *animation);
    };
    world.animationLength = [cache](const std::string& name) { return cache->length(name); };
}

} // namespace app
