// Object poses for the lot save and the order and marks of the household's portraits.

#include "app/game/portraits.hpp"

#include "app/lot/lot_ui.hpp"
#include "scene/rig.hpp"
#include "scene/transform.hpp"

#include <algorithm>
#include <bit>

namespace app {

// The floats are stored as their raw bits, not converted to integers: 1.0 becomes 0x3F800000. The
// position comes from the fourth column of the transform.
ts2::cobject::Placement placementOf(const ts2::scene::Transform& t) {
    const auto q = t.rotation();
    return {std::bit_cast<std::uint32_t>(t.at(0, 3)), std::bit_cast<std::uint32_t>(t.at(1, 3)),
            std::bit_cast<std::uint32_t>(t.at(2, 3)), std::bit_cast<std::uint32_t>(q[0]),
            std::bit_cast<std::uint32_t>(q[1]),       std::bit_cast<std::uint32_t>(q[2]),
            std::bit_cast<std::uint32_t>(q[3])};
}

std::optional<std::vector<ts2::cobject::PosedJoint>> posedJoints(const std::vector<ts2::scene::Bone>& joints,
                                                                 const std::vector<ts2::scene::Transform>& transforms) {
    if (joints.size() != transforms.size()) return std::nullopt;
    std::vector<ts2::cobject::PosedJoint> out;
    for (std::size_t i = 0; i < joints.size(); ++i) {
        // Nameless joints are left out of the result, but their transforms still serve as parents,
        // because parent indexes the transforms and not the result.
        if (joints[i].name.empty()) continue;
        const std::int32_t parent = joints[i].parent;
        // Undoing the parent's transform leaves the joint's own part. A joint without a valid
        // parent index keeps its transform as it is.
        const ts2::scene::Transform relative =
            parent >= 0 && static_cast<std::size_t>(parent) < transforms.size()
                ? transforms[static_cast<std::size_t>(parent)].inverse().compose(transforms[i])
                : transforms[i];
        out.push_back({joints[i].name, placementOf(relative)});
    }
    return out;
}

void markPortrait(Portrait& portrait, std::span<const std::int16_t> personData) {
    // Data that is too short reads as 0.
    const auto word = [&](std::size_t i) -> std::uint16_t {
        return i < personData.size() ? static_cast<std::uint16_t>(personData[i]) : 0;
    };
    portrait.marked = personData.size() >= 187 && word(186) != 0;
    // A marked portrait is special too; otherwise bit 3 (value 8) of word 158 or bit 11 (value
    // 2048) of word 84 makes it so.
    portrait.special = portrait.marked || (personData.size() > 158 && (word(158) & (1u << 3))) ||
                       (personData.size() > 84 && (word(84) & (1u << 11)));
}

void orderPortraits(std::vector<Portrait>& portraits,
                    const std::function<std::span<const std::int16_t>(std::int16_t)>& personData,
                    const std::function<std::int16_t(std::int16_t)>& neighborId) {
    // Computed anew for both sides of each comparison, so the two functions must give steady
    // answers during the sort.
    const auto key = [&](const Portrait& p) {
        const auto data = personData(p.sim);
        const std::int16_t a = data.size() > 58 ? data[58] : 0;
        const std::int16_t b = data.size() > 91 ? data[91] : 0;
        // Negating the first value turns the ascending tuple order into a descending one. It
        // happens in int, so even -32768 can be negated.
        return std::tuple<int, int, int>(-a, b, neighborId(p.sim));
    };
    std::stable_sort(portraits.begin(), portraits.end(),
                     [&](const Portrait& l, const Portrait& r) { return key(l) < key(r); });
}

} // namespace app
