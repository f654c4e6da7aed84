#include "scene/object_lights.hpp"

#include <algorithm>

namespace ts2::scene {

PickedLights pickLights(const ObjectLighting& lighting, std::size_t first) {
    PickedLights picked;
    const std::size_t n = std::min(first, lighting.lights.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (lighting.lights[i].local) continue;
        picked.indexes[picked.count++] = i;
        if (picked.count == 3) return picked;
    }
    for (const bool cone : {false, true}) {
        for (std::size_t i = 0; i < n; ++i) {
            const ObjectLight& light = lighting.lights[i];
            if (light.local && light.spot == cone) {
                picked.indexes[picked.count++] = i;
                return picked;
            }
        }
    }
    return picked;
}

namespace objectlights {

ObjectLighting keepBrightest(const ObjectLighting& gathered) {
    ObjectLighting out = gathered;
    out.lights.insert(out.lights.end(), out.simLights.begin(), out.simLights.end());
    out.simLights.clear();
    const auto brightness = [](const ObjectLight& l) {
        return l.color[0] * l.color[0] + l.color[1] * l.color[1] + l.color[2] * l.color[2];
    };
    std::stable_sort(out.lights.begin(), out.lights.end(),
                     [&](const ObjectLight& a, const ObjectLight& b) { return brightness(a) > brightness(b); });
    if (out.lights.size() > 8) out.lights.resize(8);
    return out;
}

} // namespace objectlights
} // namespace ts2::scene
