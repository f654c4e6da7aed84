// The floor merge: the floor layers of some levels drawn again into a scratch scene and put over
// the live scene's layers of the same name and level.

#include "app/lot/wall_scene.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

namespace app {

namespace {

using ts2::scene::Instance;
using ts2::scene::Scene;
namespace kind = ts2::scene::instance_kind;

// Names the merge may replace. Other instances of the floor kind stay as they are in the live
// scene.
constexpr std::array<std::string_view, 5> kFloorLayers{"floors", "stage floors", "ceilings", "floor edges",
                                                       "wall edge bands"};
constexpr std::array<std::string_view, 2> kGridLayers{"storey grid", "active storey grid"};

template <std::size_t N>
bool oneOf(const std::array<std::string_view, N>& names, const std::string& name) {
    for (const auto n : names)
        if (n == name) return true;
    return false;
}

// A negative index, or one past the end, counts as having no mesh.
bool validMesh(const Scene& scene, std::int32_t mesh) {
    return mesh >= 0 && static_cast<std::size_t>(mesh) < scene.meshes.size();
}

} // namespace

// Kind and name must agree, and the same test picks layers from both scenes, so a layer drawn
// under a new name must be added to these lists to be merged.
bool isFloorLayer(const Instance& instance) {
    if (instance.outsideLot != 0 || instance.excluded != 0) return false;
    if (instance.kind == kind::floor) return oneOf(kFloorLayers, instance.name);
    if (instance.kind == kind::lowerGrid || instance.kind == kind::activeGrid) return oneOf(kGridLayers, instance.name);
    return false;
}

// Consumes the floor layers of rebuilt: their meshes and instances are moved out. Matching live
// layers are overwritten in place, so indices held elsewhere stay valid, and the result lists the
// live meshes and instances that were touched.
SceneChanges putFloorsInScene(Scene& live, Scene& rebuilt, const std::vector<std::string>& textureNames,
                              TextureIndex& textures, const std::set<std::int32_t>& levels) {
    SceneChanges changes;
    // Must come before the parts are moved, since their material numbers still refer to rebuilt's
    // list.
    const std::vector<std::int32_t> remap = mergeMaterials(live, rebuilt, textureNames, textures);
    // Built layers are placed under the live walls' placement; without walls the default transform
    // is used.
    const ts2::scene::Transform P = live.walls ? live.walls->placement : ts2::scene::Transform{};
    // An empty set stands for every level. The set filters live layers only.
    const auto wanted = [&](std::int32_t level) { return levels.empty() || levels.contains(level); };

    // Gathered before anything is appended, so layers added below are not taken for old ones.
    // Indices are kept because appending may move the instances in memory.
    std::vector<std::size_t> old;
    for (std::size_t i = 0; i < live.instances.size(); ++i)
        if (isFloorLayer(live.instances[i]) && wanted(live.instances[i].level)) old.push_back(i);
    // Each old layer is used once, so two built layers of the same name and level take two
    // different old ones.
    std::vector<bool> matched(old.size(), false);

    for (auto& built : rebuilt.instances) {
        if (!isFloorLayer(built) || !validMesh(rebuilt, built.mesh)) continue;
        ts2::scene::Mesh mesh = std::move(rebuilt.meshes[static_cast<std::size_t>(built.mesh)]);
        for (auto& part : mesh.parts)
            part.material = part.material >= 0 && static_cast<std::size_t>(part.material) < remap.size()
                                ? remap[static_cast<std::size_t>(part.material)]
                                : -1;
        Instance instance = std::move(built);
        instance.placement = P.compose(instance.placement);
        std::size_t k = 0;
        while (k < old.size() && (matched[k] || live.instances[old[k]].name != instance.name ||
                                  live.instances[old[k]].level != instance.level))
            ++k;
        // An old layer without a valid mesh has no slot to reuse, so the built one is appended
        // instead.
        if (k < old.size() && validMesh(live, live.instances[old[k]].mesh)) {
            matched[k] = true;
            const std::int32_t slot = live.instances[old[k]].mesh;
            // The slot number is kept and only its content changes; the instance must then be
            // pointed at it, because its own number belonged to rebuilt.
            live.meshes[static_cast<std::size_t>(slot)] = std::move(mesh);
            instance.mesh = slot;
            live.instances[old[k]] = std::move(instance);
            changes.meshes.push_back(static_cast<std::uint64_t>(slot));
            changes.instances.push_back(old[k]);
            continue;
        }
        live.meshes.push_back(std::move(mesh));
        instance.mesh = static_cast<std::int32_t>(live.meshes.size() - 1);
        changes.meshes.push_back(live.meshes.size() - 1);
        live.instances.push_back(std::move(instance));
        changes.instances.push_back(live.instances.size() - 1);
    }

    // A layer the levels lost keeps its instance and slot, drawing nothing until it comes back.
    for (std::size_t k = 0; k < old.size(); ++k) {
        const std::int32_t slot = live.instances[old[k]].mesh;
        // A mesh that is already empty is skipped, so that it is not reported as changed on every
        // merge.
        if (matched[k] || !validMesh(live, slot) || live.meshes[static_cast<std::size_t>(slot)].parts.empty()) continue;
        live.meshes[static_cast<std::size_t>(slot)].parts.clear();
        changes.meshes.push_back(static_cast<std::uint64_t>(slot));
    }
    return changes;
}

} // namespace app
