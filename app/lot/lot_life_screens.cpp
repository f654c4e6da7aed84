// TV screens on the live lot: a station's frames need a picture of their own, so the material a
// behaviour puts on a screen becomes a copy of the commercial screen's material with its own
// picture, and the screen's parts take it.

#include "app/lot/lot_life.hpp"

#include "platform/lowercase.hpp"
#include "scene/builder.hpp"
#include "scene/rig.hpp"
#include "scene/scene.hpp"

namespace app {

namespace {

// updateTvScreens compares the change counter of each placed object with the one it last saw, and
// when they differ it rebuilds the list of part materials for that object's instance.
// tvScreenMaterial supplies the station materials, adding one picture and one material to the
// scene per name. The results leave through partMaterialChanges, materialsAdded and
// stationTextures; the first two are reset at the start of an update, so they have to be read
// before the next one.
constexpr const char* kCommercialScreen = "tvscreenanimations_screen_simscommercial";
constexpr std::uint32_t kScreenSide = 128;

} // namespace

// Returns an index into scene.materials, or -1. The index is remembered by name, so it holds only
// while the scene keeps its materials in the same order.
int LotLife::tvScreenMaterial(const std::string& name, ts2::scene::Scene& scene) {
    if (const auto known = screenMaterials_.find(name); known != screenMaterials_.end()) return known->second;
    std::optional<ts2::scene::Material> base;
    for (const auto& m : scene.materials)
        if (ts2::lowercase(m.name) == kCommercialScreen) {
            base = m;
            break;
        }
    if (!base) {
        if (!screenBuilder_) screenBuilder_ = std::make_unique<ts2::scene::SceneBuilder>(assets_);
        const int made = screenBuilder_->materialFromTxmt(kCommercialScreen, false);
        if (made >= 0 && static_cast<std::size_t>(made) < screenBuilder_->scene.materials.size())
            base = screenBuilder_->scene.materials[static_cast<std::size_t>(made)];
        // Its further pictures belong to the builder's scene, not the lot's.
        if (base) {
            base->maskTexture = base->detailTexture = base->normalMap = base->environmentCube = -1;
            base->causticsTexture = -1;
            base->waterNormalMaps = {-1, -1};
        }
    }
    if (!base) {
        // The failure is remembered too, so this name is not looked up again.
        screenMaterials_[name] = -1;
        return -1;
    }
    ts2::scene::Image picture;
    picture.width = picture.height = kScreenSide;
    picture.pixels.assign(std::size_t{kScreenSide} * kScreenSide * 4, 0);
    // The bytes start at zero and each fourth one becomes 255, which makes the picture opaque
    // black until a station's frame is written. Its size is 128 * 128 * 4 = 65536 bytes.
    for (std::size_t i = 3; i < picture.pixels.size(); i += 4) picture.pixels[i] = 255;
    const auto texture = static_cast<int>(scene.textures.size());
    scene.textures.push_back(std::move(picture));
    base->name = name;
    base->texture = texture;
    const auto index = static_cast<int>(scene.materials.size());
    scene.materials.push_back(std::move(*base));
    stationTextures[name] = texture;
    screenMaterials_[name] = index;
    materialsAdded = true;
    return index;
}

void LotLife::updateTvScreens(ts2::scene::Scene& scene) {
    partMaterialChanges.clear();
    materialsAdded = false;
    if (!tvScreenTest) return;
    auto& world = simulation_->world;
    for (const auto& placed : scene.placedObjects) {
        if (placed.id < 1 || placed.id > 0x7FFF || placed.instance >= scene.instances.size()) continue;
        const auto id = static_cast<std::int16_t>(placed.id);
        const ts2::sim::SimObject* object = world.object(id);
        if (!object) continue;
        // A new entry starts at zero, so an object whose counter is still zero is skipped here.
        auto& seen = screenVersions_[id];
        if (seen == object->materialChanges) continue;
        seen = object->materialChanges;
        const auto& instance = scene.instances[placed.instance];
        if (instance.mesh < 0 || static_cast<std::size_t>(instance.mesh) >= scene.meshes.size()) continue;
        const auto& parts = scene.meshes[static_cast<std::size_t>(instance.mesh)].parts;
        std::vector<std::int32_t> list(parts.size(), -1);
        bool screen = false;
        for (const auto& o : object->materialOverrides) {
            const std::string material = ts2::lowercase(o.material);
            if (material == kCommercialScreen || !tvScreenTest(material)) continue;
            const int m = tvScreenMaterial(material, scene);
            if (m < 0) continue;
            const std::string part = ts2::lowercase(o.subset);
            for (std::size_t p = 0; p < parts.size(); ++p)
                if (parts[p].name == part) {
                    list[p] = m;
                    screen = true;
                }
        }
        // A screen that shows no station any more gets its own materials back.
        if (!screen && !screenInstances_.erase(placed.instance)) continue;
        // The erase above runs only when no station was found. An instance that left its station
        // therefore gets one restoring list and is skipped after that.
        if (screen) screenInstances_.insert(placed.instance);
        // The list needs an entry for each part, so parts without a station take the mesh's own
        // material. With part materials 4 and 7 and station material 12 on the second part, it
        // becomes 4, 12.
        for (std::size_t p = 0; p < parts.size(); ++p)
            if (list[p] < 0) list[p] = parts[p].material;
        partMaterialChanges.emplace_back(placed.instance, std::move(list));
    }
}

} // namespace app
