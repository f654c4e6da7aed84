/*
 * Switches a scene between its day and night looks by walking the instances and overwriting only
 * values that differ. One pass sets the sea's look, the tints and the lot skirt's colours; the
 * other sets the caustics brightness of water bodies. The two write different fields and can run
 * in either order. Both return indices into scene.instances in rising order.
 */
#include "scene/water_daylight.hpp"

#include <array>

namespace ts2::scene {

namespace {

template <std::size_t N>
bool differs(const std::array<float, N>& a, const std::array<float, N>& b) {
    for (std::size_t i = 0; i < N; ++i)
        if (!(a[i] == b[i])) return true; // a number that is not one counts as different
    return false;
}

} // namespace

std::vector<std::size_t> setWaterDaylight(Scene& scene, bool day) {
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < scene.instances.size(); ++i) {
        Instance& inst = scene.instances[i];
        // The sea is matched by name first and left with continue, so its tint and colour stay as
        // they are.
        if (inst.name == "lot skirt sea") {
            const std::uint8_t night = day ? 0 : 1;
            if (inst.waterLook != night) {
                inst.waterLook = night;
                changed.push_back(i);
            }
            continue;
        }
        // A tinted instance never reaches the skirt branch below: a skirt with hasTint set changes
        // its tint and keeps its color.
        if (inst.hasTint != 0) {
            const std::array<float, 4> tint = day                 ? std::array<float, 4>{0.965f, 0.965f, 1.0f, 1.0f}
                                              : inst.hasTint == 1 ? std::array<float, 4>{0.3f, 0.3f, 0.7f, 1.0f}
                                                                  : std::array<float, 4>{0.4f, 0.4f, 0.4f, 1.0f};
            if (!inst.tint || differs(*inst.tint, tint)) {
                inst.tint = tint;
                changed.push_back(i);
            }
            continue;
        }
        if (inst.kind == instance_kind::lotSkirt) {
            const std::array<float, 3> colour = day              ? std::array<float, 3>{1.0f, 1.0f, 1.0f}
                                                : inst.skirtRoad ? std::array<float, 3>{0.83f, 0.83f, 0.94f}
                                                                 : std::array<float, 3>{0.96f, 0.96f, 0.96f};
            if (differs(inst.color, colour)) {
                inst.color = colour;
                changed.push_back(i);
            }
        }
    }
    return changed;
}

std::vector<std::size_t> setDaylightLevel(Scene& scene, bool day) {
    const float level = day ? 0.75f : 0.2f;
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < scene.instances.size(); ++i) {
        Instance& inst = scene.instances[i];
        // The level is one of two constants stored unchanged, so exact float comparison recognises
        // a repeat.
        if (inst.waterBody == 0 || inst.causticsBrightness == level) continue;
        inst.causticsBrightness = level;
        changed.push_back(i);
    }
    return changed;
}

} // namespace ts2::scene
