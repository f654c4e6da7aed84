/*
 * Loads animations by name, binds them to rigs and keeps both results in maps. Binding and the
 * queries all go through animation(), so the first request for a name does the reading and later
 * ones share the same object. A clip that can't be loaded shows up as null, an empty optional,
 * false or an empty list, depending on the question.
 */
#include "scene/animation_cache.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace ts2::scene {

std::shared_ptr<const anim::Animation> AnimationCache::animation(const std::string& name) {
    if (const auto it = animations.find(name); it != animations.end()) return it->second;
    std::shared_ptr<const anim::Animation> result;
    try {
        if (const auto bytes = assets.readNamed(kAnimationType, name + "_anim"))
            result = std::make_shared<const anim::Animation>(anim::readAnimation(*bytes));
    } catch (const std::exception& e) {
        assets.note(fmt::format("animation {}: {}", name, e.what()));
        result.reset();
    }
    // A null result is stored too, so a missing or unreadable animation isn't read again on the
    // next request.
    animations.emplace(name, result);
    return result;
}

std::shared_ptr<const RigAnimation> AnimationCache::rigAnimation(const std::shared_ptr<const Rig>& rig,
                                                                 const std::string& name, std::uint8_t flags) {
    if (!rig) return nullptr;
    // Any nonzero flags value mirrors, but each value has its own entry: flags 1 and 2 hold
    // separate, equal bindings.
    const auto key = std::make_tuple(rig.get(), name, flags);
    if (const auto it = rigAnimations.find(key); it != rigAnimations.end()) return it->second.animation;
    std::shared_ptr<const RigAnimation> bound;
    if (const auto a = animation(name))
        bound = std::make_shared<const RigAnimation>(bindAnimation(*rig, a, flags != 0));
    rigAnimations.emplace(key, Binding{rig, bound});
    return bound;
}

// The first match in stored order wins, whatever the times of later ones.
std::optional<int> AnimationCache::eventFrame(const std::string& name, int number) {
    const auto a = animation(name);
    if (!a) return std::nullopt;
    for (const auto& e : a->events)
        if (anim::eventNumber(e) == number) return static_cast<int>(e.time);
    return std::nullopt;
}

// The code is compared as an unsigned 16-bit value, so -1 looks for 65535.
bool AnimationCache::hasCode(const std::string& name, std::int16_t code) {
    const auto a = animation(name);
    if (!a) return false;
    return std::find(a->partKinds.begin(), a->partKinds.end(), static_cast<std::uint16_t>(code)) != a->partKinds.end();
}

std::optional<float> AnimationCache::length(const std::string& name) {
    const auto a = animation(name);
    if (!a) return std::nullopt;
    return a->length;
}

// Samples the second curve of the root_rot rotation channel and turns degrees into radians, so 90
// gives about 1.571. A loaded animation without such a channel counts as unrotated and gives 0.
std::optional<float> AnimationCache::rootRotation(const std::string& name, float time) {
    const auto a = animation(name);
    if (!a) return std::nullopt;
    for (const auto& c : a->channels)
        if (((c.flags >> 22) & 7u) == 3 && c.name == "root_rot" && c.curves.size() >= 2)
            return anim::sampleCurve(c.curves[1], time) * 0.017453292f;
    return 0.0f;
}

std::vector<std::pair<float, int>> AnimationCache::numberedEvents(const std::string& name) {
    std::vector<std::pair<float, int>> out;
    if (const auto a = animation(name))
        for (const auto& e : a->events)
            if (const auto n = anim::eventNumber(e)) out.emplace_back(static_cast<float>(e.time), *n);
    // The stable sort keeps events of the same time in their stored order.
    std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    return out;
}

std::vector<std::pair<float, std::string>> AnimationCache::soundEvents(const std::string& name) {
    std::vector<std::pair<float, std::string>> out;
    if (const auto a = animation(name))
        for (const auto& e : a->events)
            if (auto s = anim::soundName(e)) out.emplace_back(static_cast<float>(e.time), std::move(*s));
    std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    return out;
}

} // namespace ts2::scene
