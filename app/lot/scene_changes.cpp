// A wall or floor merge's changes handed to the renderer and the picker.

#include "app/lot/wall_scene.hpp"

#include "render/renderer.hpp"
#include "scene/picking.hpp"

#include <algorithm>

namespace app {

// Takes the changes by value, so the two index lists can be sorted and thinned here without
// touching the caller's copy.
void uploadSceneChanges(ts2::render::IRenderer& renderer, ts2::scene::Picker& picker, const ts2::scene::Scene& scene,
                        SceneChanges changes) {
    // std::unique drops only neighbouring equals, so the sort has to come first: 7, 3, 7 becomes
    // 3, 7, 7 and then 3, 7, and instance 7 is sent once.
    std::sort(changes.instances.begin(), changes.instances.end());
    changes.instances.erase(std::unique(changes.instances.begin(), changes.instances.end()), changes.instances.end());
    std::sort(changes.meshes.begin(), changes.meshes.end());
    changes.meshes.erase(std::unique(changes.meshes.begin(), changes.meshes.end()), changes.meshes.end());
    renderer.syncMaterials(scene);
    renderer.syncMeshes(scene);
    if (!changes.meshes.empty())
        renderer.updateMeshes(scene, std::vector<std::size_t>(changes.meshes.begin(), changes.meshes.end()));
    for (const auto instance : changes.instances) {
        // An index past the scene's last instance has nothing to send; the renderer and the picker
        // both skip it and so stay in step.
        if (instance >= scene.instances.size()) continue;
        renderer.putInstance(scene, static_cast<std::size_t>(instance));
        picker.updateInstance(scene, static_cast<std::size_t>(instance));
    }
    for (const auto image : changes.lightImages)
        if (const auto* picture = scene.textureAt(image)) renderer.updateTexture(image, *picture);
}

} // namespace app
