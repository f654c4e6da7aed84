#include "render/object_shadow_kind.hpp"

namespace ts2::scene::objectshadow {

std::uint8_t drawnKind(std::uint8_t shadowKind, ShadowTraits const& shape, render::ShadowSettings const& settings)
{
    std::uint8_t kind = shadowKind;
    if (kind == 2 && !settings.objectShadows) {
        bool const typed = shape.objectType >= 8 && shape.objectType <= 12;
        bool const styled = (shape.style & 0x3F) != 0 && (shape.flagsA != 0 || shape.flagsB != 0);
        kind = (typed || styled) ? 1 : 4;
    }
    if ((kind == 0 || kind == 1) && !settings.guob)
        kind = 4;
    return kind;
}

} // namespace ts2::scene::objectshadow
