#include "scene/object_shadow.hpp"

#include "platform/lowercase.hpp"

#include <array>
#include <string_view>

namespace ts2::scene::objectshadow {

bool isShadowMesh(const std::string& name) {
    static constexpr std::array<std::string_view, 6> names{"groundshadow",    "wallshadow",     "northwallshadow",
                                                           "southwallshadow", "eastwallshadow", "westwallshadow"};
    const std::string lowered = ts2::lowercase(name);
    for (const auto n : names)
        if (lowered == n) return true;
    return false;
}

std::uint8_t castKind(const ShadowTraits& t) {
    const auto style = std::uint16_t(t.style);
    if (style == 1) return 0;
    if (t.objectType >= 8 && t.objectType <= 12) return t.hasShadowMesh != 0 ? 1 : 0;
    if (t.hasModel == 0) return 0;
    if (((t.flagsB & 0x3F) != 0 && (t.flagsA & 0x6) != 0) || style == 2) return 1;
    if (style == 3) return 3;
    return 2;
}

} // namespace ts2::scene::objectshadow
