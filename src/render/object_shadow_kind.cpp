/*
 * Hands the two shadow switches to the shared shadow-kind rule and picks the three matrices a
 * posed actor's shadow is laid with.
 */
#include "render/object_shadow_kind.hpp"

#include "scene/object_shadow_picture.hpp"

namespace ts2::scene::objectshadow {

std::uint8_t drawnKind(std::uint8_t shadowKind, const ShadowTraits& shape, const render::ShadowSettings& settings) {
    return shownShadowKind(shadowKind, shape, settings.objectShadows, settings.guob);
}

} // namespace ts2::scene::objectshadow

namespace ts2::scene {

std::array<std::array<float, 16>, 3> actorShadowProjections(const render::GroundSun& sun,
                                                            const render::ActorShadow& actor) {
    const auto view = objectshadow::sunShadowView(sun.direction, actor.root);
    // Without the flag one sun view serves as all three; with it, drawing and reading need
    // different matrices, built from the sun's first two components.
    if (!actor.flag) return {view, view, view};
    const std::array<float, 2> across{sun.direction[0], sun.direction[1]};
    return {view, objectshadow::wallShadowView(across, actor.root), objectshadow::wallShadowPlane(across, actor.root)};
}

} // namespace ts2::scene
