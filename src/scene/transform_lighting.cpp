/*
 * Moves both light lists of a lighting record in place, so a second call places the lights a
 * second time.
 */
#include "scene/transform_lighting.hpp"

#include <cmath>

namespace ts2::scene {

void transformLighting(ObjectLighting& lighting, const Transform& placement) {
    for (auto* list : {&lighting.lights, &lighting.simLights}) {
        for (ObjectLight& light : *list) {
            placement.apply(light.direction, false);
            const auto& d = light.direction;
            const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // A zero direction has no length to divide by and stays zero.
            if (length > 0)
                for (float& v : light.direction) v /= length;
            if (light.local) placement.apply(light.position, true);
        }
    }
}

} // namespace ts2::scene
