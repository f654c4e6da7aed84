/*
 * Answers the simulation's questions about animations by filling the World's callbacks with
 * lambdas over an animation cache and an event cache. Both public installers go through one helper
 * and differ in who owns the caches: the caller, or the callbacks themselves. Most answers are
 * looked up in the animation cache on each call, while event lists are merged once per clip and
 * then kept.
 */
#include "app/lot/animation_queries.hpp"

#include "scene/animation_cache.hpp"
#include "sim/world.hpp"

#include <algorithm>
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

// The returned reference stays valid while other clips are added, because a std::map does not move
// its entries. The World's animationEventsOf relies on this when it hands out a span over the
// list.
const std::vector<ts2::sim::AnimationEvent>& clipEvents(ts2::scene::AnimationCache& cache, AnimationEventCache& events,
                                                        const std::string& name) {
    if (const auto known = events.find(name); known != events.end()) return known->second;
    std::vector<ts2::sim::AnimationEvent> list;
    for (const auto& [time, value] : cache.numberedEvents(name))
        list.push_back({time, static_cast<std::int16_t>(value), std::string()});
    for (auto& [time, text] : cache.soundEvents(name)) list.push_back({time, 0, std::move(text)});
    // Numbered events were added first and the sort is stable, so at equal times a numbered event
    // comes before a named one.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    return events.emplace(name, std::move(list)).first->second;
}

std::optional<float> rootTurn(ts2::scene::AnimationCache& cache, const std::string& name, float time) {
    const auto animation = cache.animation(name);
    if (!animation) return std::nullopt;
    // The channel must carry 3 in bits 22 to 24 of its flags. Its second curve is sampled and
    // turned from degrees into radians: 90 becomes about 1.571.
    for (const auto& channel : animation->channels)
        if (channel.name == "root_rot" && ((channel.flags >> 22) & 7u) == 3 && channel.curves.size() >= 2 &&
            channel.curves[1].keys.size() > 1)
            return ts2::anim::sampleCurve(channel.curves[1], time) * 0.017453292f;
    return 0.0f;
}

namespace {

// `keep` (may be null) stays with every question: the owner of the caches.
void install(ts2::sim::World& world, ts2::scene::AnimationCache& cache, AnimationEventCache& events,
             const std::shared_ptr<void>& keep) {
    // The lambdas copy these pointers, so they do not depend on this function's reference
    // parameters after it returns.
    ts2::scene::AnimationCache* c = &cache;
    AnimationEventCache* e = &events;
    world.animationLength = [c, keep](const std::string& name) { return c->length(name); };
    world.animationKindQuery = [c, keep](const std::string& name) { return c->hasCode(name, 2); };
    world.clipLookup = [c, keep](const std::string& name) -> std::optional<ts2::sim::LocoClip> {
        const auto animation = c->animation(name);
        if (!animation) return std::nullopt;
        return locoClipOf(name, *animation);
    };
    world.firstEventTime = [c, keep](const std::string& name) -> std::optional<float> {
        const auto frame = c->eventFrame(name, 0);
        if (!frame) return std::nullopt;
        return static_cast<float>(*frame);
    };
    world.animationEventsOf = [c, e, keep](const std::string& name) {
        return std::span<const ts2::sim::AnimationEvent>(clipEvents(*c, *e, name));
    };
    world.rootRotation = [c, keep](const ts2::sim::PlayedAnimation& clip, double clipTime) {
        return rootTurn(*c, clip.name, static_cast<float>(clipTime));
    };
}

} // namespace

void installAnimationQueries(ts2::sim::World& world, ts2::scene::AnimationCache& cache, AnimationEventCache& events) {
    // Nothing is kept alive here, so both caches remain the caller's to hold.
    install(world, cache, events, nullptr);
}

void installAnimationQueries(ts2::sim::World& world, ts2::scene::Assets& assets) {
    struct Owned {
        explicit Owned(ts2::scene::Assets& assets) : cache(assets) {}
        ts2::scene::AnimationCache cache;
        AnimationEventCache events;
    };
    // Each callback holds a share of this object, so the caches go away with the last callback.
    // The assets are not owned by it.
    const auto owned = std::make_shared<Owned>(assets);
    install(world, owned->cache, owned->events, owned);
}

} // namespace app
