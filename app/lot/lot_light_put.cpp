// Putting a lot light worked out in its own scene into the shown scene, where the lot stands
// under a placement: changed light maps, the sky cube, the sun, the lit ground, the object
// shadows, the lighting function and every object's sun and lighting, reporting what changed.

#include "app/lot/lot_light.hpp"

#include "content/environment_time.hpp"
#include "scene/object_lights.hpp"
#include "scene/object_shadow_picture.hpp"
#include "scene/object_sun.hpp"
#include "scene/transform_lighting.hpp"
#include "scene/water_daylight.hpp"

#include <algorithm>

namespace app {

namespace scene = ts2::scene;

namespace {

// Records are only ever added to the list here, so it can fill up as lights change; objects whose
// new records no longer fit then keep the lighting they had.
constexpr std::size_t kLightingLimit = 4096;

// The index of the first equal record of the scene's lighting list, appending a new one while the
// list has room; -1 when it is full.
std::int32_t placeLighting(std::vector<scene::ObjectLighting>& table, const scene::ObjectLighting& lighting) {
    // Searching before the size test lets a full list still serve records it already holds.
    const auto found = std::find(table.begin(), table.end(), lighting);
    if (found != table.end()) return std::int32_t(found - table.begin());
    if (table.size() >= kLightingLimit) return -1;
    table.push_back(lighting);
    return std::int32_t(table.size() - 1);
}

} // namespace

// The light was worked out in the lot's own space, while the scene's instances stand in the shown
// one: positions go through the inverse placement before they are asked about, and the lighting
// records go back through the placement. A light not yet worked out, or light maps lacking on
// either side, leaves the scene untouched and returns an empty report.
PutLight putLotLight(scene::Scene& target, const LotLight& light, const scene::Transform& placement,
                     std::map<std::int32_t, scene::Image>* replaced) {
    PutLight put;
    if (!light.workedOut || !target.lotLightMaps || !light.scene.lotLightMaps || !light.base) return put;

    const auto A = lightMapPictureIndexes(*target.lotLightMaps);
    const auto B = lightMapPictureIndexes(*light.scene.lotLightMaps);
    // The two scenes number their textures differently, so pictures are paired by their place in
    // the light-map block. Pairs with a bad index or unequal sizes are passed over, and the shown
    // picture stays.
    for (std::size_t i = 0; i < A.size() && i < B.size(); ++i) {
        const std::int32_t a = A[i], b = B[i];
        if (a < 0 || b < 0 || std::size_t(a) >= target.textures.size() || std::size_t(b) >= light.scene.textures.size())
            continue;
        scene::Image& shown = target.textures[std::size_t(a)];
        const scene::Image& made = light.scene.textures[std::size_t(b)];
        if (shown.width != made.width || shown.height != made.height) continue;
        // When old pictures are wanted, as for a fade, equal ones are skipped and the old one is
        // saved before it is overwritten. Without `replaced`, each fitting picture is copied and
        // reported, even if nothing in it changed.
        if (replaced) {
            if (shown.pixels == made.pixels) continue;
            (*replaced)[a] = shown;
        }
        shown = made;
        put.pictures.push_back(a);
    }

    if (!light.environmentCube.empty()) {
        target.lightMapImages = light.environmentCube;
        put.environmentCubeSet = true;
    }
    target.objectSun = scene::objectsun::thingSun(light.shadowGrid, light.sunTransitionZone);
    target.shadowSun = placedSunRecord(light, placement);
    const scene::Transform inverse = placement.inverse();
    // The light's ground is shared and const, so a copy is given the placement. The grid already
    // shown is carried over, which keeps the objects' bounce light until a new grid is filled.
    if (light.litGround) {
        auto ground = std::make_shared<scene::LitGround>(*light.litGround);
        ground->placement = inverse;
        if (target.litGround) ground->grid = target.litGround->grid;
        target.litGround = std::move(ground);
    } else {
        target.litGround.reset();
    }
    // The layout depends on the sun's direction, so it is made again for this light, but only in a
    // scene that already had one.
    if (target.objectShadowLayout)
        target.objectShadowLayout = std::make_shared<const scene::objectshadow::Layout>(
            scene::objectshadow::makeLayout(target, light.settings.sunDirection, placement));

    // The lighting function is made once here: it keeps its own copies of the light's lamps and
    // windows, which may be released once the light is put.
    const auto& base = *light.base;
    auto lights = scene::objectlights::thingLights(light.result.rooms, light.objectLighting, light.result.portalLights,
                                                   light.found.lamps, light.lightRangeCutoff, base.roomAt);
    // Wraps the lot-space function for callers in scene space: with the lot shifted by 100 along
    // x, an object at 103 is lit as if at 3, and its records are then moved back by 100.
    if (lights)
        target.objectLighting = [lights = std::move(lights), placement, inverse](const scene::Mesh& mesh,
                                                                                 const scene::Transform& where,
                                                                                 int level, scene::LightGroup group) {
            auto records = lights(mesh, inverse.compose(where), level, group);
            for (auto& record : records) scene::transformLighting(record, placement);
            return records;
        };
    else target.objectLighting = nullptr;

    // Marks the instances that belong to actors, since the loop below lights those part by part
    // and leaves their sun values alone.
    std::vector<std::uint8_t> actor(target.instances.size(), 0);
    for (const auto& a : target.actors)
        for (const auto& part : a.parts)
            if (part.instance < actor.size()) actor[part.instance] = 1;
    const auto local =
        scene::objectlights::localLights(light.result.portalLights, light.found.lamps, light.lightRangeCutoff);
    const int lowest = target.lowestLevel();
    for (std::size_t i = 0; i < target.instances.size(); ++i) {
        scene::Instance& inst = target.instances[i];
        // Instances that are neither objects nor flagged for the sun are skipped, as are held
        // ones, which keep their present light.
        if ((inst.kind != scene::instance_kind::object && !inst.sunFlag) || inst.hold != 0) continue;
        // Only this copy gets the lot-space placement; the shown instance must stay where it
        // stands.
        scene::Instance copy = inst;
        copy.placement = inverse.compose(inst.placement);
        // Levels are counted from the scene's lowest: level 1 above a lowest level of -1 becomes
        // 2.
        const int level = inst.level - lowest;
        bool changed = false;
        if (!actor[i] && !inst.partValues.empty() && target.objectSun) {
            auto values = target.objectSun(target, copy);
            if (values != inst.partValues) {
                inst.partValues = std::move(values);
                changed = true;
            }
        }
        // Parts without a record keep their place as -1, so that the list stays in step with the
        // records returned.
        if (actor[i] && inst.lightingMode == 2) {
            const auto records = scene::objectlights::lightObjectParts(target, copy, level, light.result.rooms,
                                                                       light.objectLighting, local, base.roomAt);
            std::vector<std::int32_t> indexes;
            bool placed = true;
            for (const auto& record : records) {
                if (!record) {
                    indexes.push_back(-1);
                    continue;
                }
                auto moved = *record;
                scene::transformLighting(moved, placement);
                const std::int32_t index = placeLighting(target.objectLightings, moved);
                // One record that doesn't fit is enough to leave the instance's old indexes in
                // force, so it never shows a mix of old and new lighting.
                placed = placed && index >= 0;
                indexes.push_back(index);
            }
            if (placed && indexes != inst.lightingIndexes) {
                inst.lightingIndexes = std::move(indexes);
                changed = true;
            }
        } else if (!actor[i] && inst.kind == scene::instance_kind::object && inst.lightingMode == 0) {
            const auto records = scene::objectlights::lightObject(target, copy, level, light.result.rooms,
                                                                  light.objectLighting, local, base.roomAt);
            std::vector<std::int32_t> indexes;
            bool placed = true;
            for (const auto& record : records) {
                auto moved = record;
                scene::transformLighting(moved, placement);
                const std::int32_t index = placeLighting(target.objectLightings, moved);
                placed = placed && index >= 0;
                indexes.push_back(index);
            }
            // Equal indexes are folded into one: 7, 7, 7 becomes the single index 7 with an empty
            // list, while 7, 9, 7 keeps the list and sets the single index to -1. Both are
            // compared below, since a change may move an object from one form to the other.
            std::int32_t single = -1;
            if (!indexes.empty() &&
                std::all_of(indexes.begin(), indexes.end(), [&](std::int32_t x) { return x == indexes[0]; })) {
                single = indexes[0];
                indexes.clear();
            }
            if (placed && (single != inst.lightingIndex || indexes != inst.lightingIndexes)) {
                inst.lightingIndex = single;
                inst.lightingIndexes = std::move(indexes);
                changed = true;
            }
        }
        if (changed) put.instances.push_back(i);
    }

    // Time of day 3 is the one value that counts as not day. Instances changed by the two calls
    // below are appended without a check for duplicates, so one index may be reported more than
    // once.
    const bool day = ts2::content::environmentTimeOfDay(light.environment) != 3;
    for (const auto i : scene::setWaterDaylight(target, day)) put.instances.push_back(i);
    for (const auto i : scene::setDaylightLevel(target, day)) put.instances.push_back(i);
    return put;
}

} // namespace app
