/*
 * Tells a shadow mesh by its group name: the name is lowered once and compared whole with a fixed
 * list, so new entries must be lower case.
 */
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

} // namespace ts2::scene::objectshadow
