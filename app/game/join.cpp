// Joining one scene into another: the lot view is put together from the neighborhood ground, the
// lot skirt and the lot itself, each appended with every index into the scene's lists shifted past
// what the target held and everything placed in space carried by one placement.

#include "app/game/parts.hpp"

#include "scene/scene.hpp"
#include "scene/transform_lighting.hpp"

#include <cmath>

namespace app {

namespace {

using ts2::scene::Transform;

// Merges one scene into another list by list. The target's sizes are noted first, then textures go
// over before the materials and instances that name them. A texture may be replaced by one the
// target already holds, so textures need a map, while the other lists are appended whole and need
// a plain offset. Single items such as the lighting, the ground or the walls are taken where the
// target has none yet, so the order in which scenes are appended decides whose is kept.
std::int32_t mapped(std::int32_t index, const std::vector<std::int32_t>& map) {
    if (index < 0 || static_cast<std::size_t>(index) >= map.size()) return -1;
    return map[static_cast<std::size_t>(index)];
}

// A negative index means no reference and stays as it is. With 10 entries already in the target, 2
// becomes 12 and -1 stays -1.
std::int32_t shifted(std::int32_t index, std::size_t by) {
    return index >= 0 ? index + static_cast<std::int32_t>(by) : index;
}

} // namespace

// `from` is taken by value so that its contents can be moved out. An entry of `reuse` that is 0 or
// more names a texture of `into` to use in place of the one at the same position; with a negative
// or absent entry the texture is appended.
void appendScene(ts2::scene::Scene& into, ts2::scene::Scene from, const Transform& where,
                 const std::vector<int>* reuse) {
    // Taken before anything is appended; read later, they would include the new entries and the
    // shifted indices would point too far.
    const std::size_t materials = into.materials.size(), meshes = into.meshes.size();
    const std::size_t walls = into.wallRecords.size(), instances = into.instances.size();
    const std::size_t lightings = into.objectLightings.size(), cubes = into.environmentCubes.size();

    for (auto& cube : from.environmentCubes) into.environmentCubes.push_back(std::move(cube));

    std::vector<std::int32_t> imageMap(from.textures.size());
    for (std::size_t i = 0; i < from.textures.size(); ++i) {
        if (reuse && i < reuse->size() && (*reuse)[i] >= 0 &&
            static_cast<std::size_t>((*reuse)[i]) < into.textures.size()) {
            imageMap[i] = (*reuse)[i];
            continue;
        }
        // With 5 textures in the target, 3 arriving and `reuse` holding -1, 2, -1, the map becomes
        // 5, 2, 6.
        imageMap[i] = static_cast<std::int32_t>(into.textures.size());
        into.textures.push_back(std::move(from.textures[i]));
    }

    into.materials.reserve(materials + from.materials.size());
    for (auto& m : from.materials) {
        for (std::int32_t* index : {&m.texture, &m.maskTexture, &m.detailTexture, &m.normalMap, &m.causticsTexture,
                                    &m.waterNormalMaps[0], &m.waterNormalMaps[1]})
            *index = mapped(*index, imageMap);
        m.environmentCube = shifted(m.environmentCube, cubes);
        into.materials.push_back(std::move(m));
    }

    into.meshes.reserve(meshes + from.meshes.size());
    for (auto& mesh : from.meshes) {
        for (auto& part : mesh.parts) part.material = shifted(part.material, materials);
        for (auto& part : mesh.altParts) part.material = shifted(part.material, materials);
        into.meshes.push_back(std::move(mesh));
    }

    into.instances.reserve(instances + from.instances.size());
    for (auto& instance : from.instances) {
        instance.mesh = shifted(instance.mesh, meshes);
        instance.shadowMesh = shifted(instance.shadowMesh, meshes);
        instance.lightTexture = mapped(instance.lightTexture, imageMap);
        instance.lightTexture2 = mapped(instance.lightTexture2, imageMap);
        instance.placement = where.compose(instance.placement);
        for (auto& record : instance.wallRecords) record += static_cast<std::int32_t>(walls);
        instance.lightingIndex = shifted(instance.lightingIndex, lightings);
        for (auto& index : instance.lightingIndexes) index = shifted(index, lightings);
        into.instances.push_back(std::move(instance));
    }

    for (auto& actor : from.actors) {
        actor.placement = where.compose(actor.placement);
        actor.modelFrame = where.compose(actor.modelFrame);
        for (auto& part : actor.parts) part.instance += instances;
        for (auto& attachment : actor.attachments) attachment.instance += instances;
        into.actors.push_back(std::move(actor));
    }

    for (auto& placed : from.placedObjects) {
        placed.instance += instances;
        placed.placement = where.compose(placed.placement);
        into.placedObjects.push_back(std::move(placed));
    }

    if (from.floorHeight && !into.floorHeight) {
        into.floorHeight = std::move(from.floorHeight);
        // The ground level index belongs to this height source, so the two are taken together or
        // not at all.
        into.groundLevelIndex = from.groundLevelIndex;
    }
    if (from.standHeight && !into.standHeight) into.standHeight = std::move(from.standHeight);
    if (from.tileFloorHeight && !into.tileFloorHeight) into.tileFloorHeight = std::move(from.tileFloorHeight);
    if (!(into.lotSize[0] > 0)) into.lotSize = from.lotSize;

    if (from.lotLightMaps && !into.lotLightMaps) {
        auto maps = std::move(*from.lotLightMaps);
        for (auto& t : maps.levelTextures) t = mapped(t, imageMap);
        for (auto& t : maps.extraTextures) t = mapped(t, imageMap);
        for (std::int32_t* t : {&maps.wallAtlas, &maps.extraTexture, &maps.texture}) *t = mapped(*t, imageMap);
        into.lotLightMaps = std::move(maps);
    }

    if (from.lighting && !into.lighting) {
        into.lighting = std::move(from.lighting);
        ts2::scene::transformLighting(*into.lighting, where);
    }
    for (auto& lighting : from.objectLightings) {
        ts2::scene::transformLighting(lighting, where);
        into.objectLightings.push_back(std::move(lighting));
    }

    if (from.objectSun && !into.objectSun) into.objectSun = std::move(from.objectSun);
    if (from.roomAt && !into.roomAt) into.roomAt = std::move(from.roomAt);

    if (from.shadowSun && !into.shadowSun) {
        // The flag below is false for a direction, where the wall ends further down pass true as
        // points. The shadow layout is considered only along with the sun, so a target that
        // already has a sun does not pick up another scene's layout.
        into.shadowSun = from.shadowSun;
        where.apply(into.shadowSun->direction, false);
        if (from.objectShadowLayout && !into.objectShadowLayout) into.objectShadowLayout = from.objectShadowLayout;
    }

    if (from.objectLighting && !into.objectLighting) {
        // The source goes on answering in its own space, and the wrapper places each answer. It
        // holds its own copies of the source and `where`, as it outlives this call. Appending the
        // joined scene again wraps it once more, and both placements apply in turn.
        into.objectLighting = [source = std::move(from.objectLighting), where](const ts2::scene::Mesh& mesh,
                                                                               const Transform& placement, int level,
                                                                               ts2::scene::LightGroup group) {
            auto lights = source(mesh, placement, level, group);
            for (auto& lighting : lights) ts2::scene::transformLighting(lighting, where);
            return lights;
        };
    }

    into.wallRecords.reserve(walls + from.wallRecords.size());
    for (auto& record : from.wallRecords) {
        // Wall ends are flat points: they are placed at height 0 and the resulting height is
        // dropped.
        std::array<float, 3> a{record.from[0], record.from[1], 0}, b{record.to[0], record.to[1], 0};
        where.apply(a, true);
        where.apply(b, true);
        record.from = {a[0], a[1]};
        record.to = {b[0], b[1]};
        into.wallRecords.push_back(record);
    }

    if (from.ground && !into.ground) {
        // The offset is added to a copy, so anyone else still holding the source's ground keeps
        // its own numbers. The walls below are treated alike.
        auto ground = std::make_shared<ts2::scene::LotGround>(*from.ground);
        for (auto& mesh : ground->meshes) mesh += static_cast<std::int32_t>(meshes);
        into.ground = std::move(ground);
    }
    if (from.walls && !into.walls) {
        auto lotWalls = std::make_shared<ts2::scene::LotWalls>(*from.walls);
        for (auto& instance : lotWalls->instances) instance += instances;
        // Shifted by the same count as the instances' wall records, so both keep naming the same
        // entries.
        lotWalls->recordBase += static_cast<std::int32_t>(walls);
        lotWalls->placement = where.compose(lotWalls->placement);
        into.walls = std::move(lotWalls);
    }
}

} // namespace app
