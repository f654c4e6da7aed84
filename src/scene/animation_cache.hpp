#pragma once
// Animations loaded by name once and bound to each rig once, with the small questions the
// behaviour code asks about them. Not locked: one user at a time.

#include "formats/anim.hpp"
#include "scene/assets.hpp"
#include "scene/rig.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace ts2::scene {

class AnimationCache {
public:
    explicit AnimationCache(Assets& assets) : assets(assets) {}

    struct Binding {
        // Held so that the rig's address, part of the key, can't be taken by another rig.
        std::shared_ptr<const Rig> rig;
        std::shared_ptr<const RigAnimation> animation;
    };

    Assets& assets;
    std::map<std::string, std::shared_ptr<const anim::Animation>> animations;
    std::map<std::tuple<const Rig*, std::string, std::uint8_t>, Binding> rigAnimations;

    std::shared_ptr<const anim::Animation> animation(const std::string& name);
    std::shared_ptr<const RigAnimation> rigAnimation(const std::shared_ptr<const Rig>& rig, const std::string& name,
                                                     std::uint8_t flags);
    std::optional<int> eventFrame(const std::string& name, int number);
    bool hasCode(const std::string& name, std::int16_t code);
    std::optional<float> length(const std::string& name);
    std::optional<float> rootRotation(const std::string& name, float time);
    std::vector<std::pair<float, int>> numberedEvents(const std::string& name);
    std::vector<std::pair<float, std::string>> soundEvents(const std::string& name);
};

} // namespace ts2::scene
