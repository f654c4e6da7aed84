/*
 * Collects what the lights on a lot's objects contribute: diffusion sources, lamps for lighting
 * objects, and portal records for lit openings. gather first builds the height, room and wall
 * queries, then takes each object through its package record to a model name, through modelLights
 * to the model's light resources, and through placeLights to positions on the lot. The object's
 * definition then decides whether those lights become sources and lamps or a portal set into the
 * nearest wall segment. An object that lacks a needed piece or can't be read is left out without
 * stopping the rest.
 */
#include "scene/lot_light_objects.hpp"

#include "content/lot_heights.hpp"
#include "diagnostics/log.hpp"
#include "formats/object_data.hpp"
#include "formats/object_definition.hpp"
#include "formats/package.hpp"
#include "formats/scenegraph_object.hpp"
#include "scene/assets.hpp"
#include "scene/lowercase.hpp"
#include "scene/object_footprint.hpp"
#include "scene/wall_runs.hpp"

#include <bit>
#include <cmath>

namespace ts2::scene::lotlightobjects {

using lamplights::Vec3;

namespace {

// Radians per degree. Cone angles from the lighting settings are multiplied by this, while those
// from a light resource are used as they are.
constexpr float kDegrees = 0.017453292f;
// Stands in for a modifier the lighting state doesn't have. Element 0 scales a lamp's colour, so
// such lamps come out black; element 2 scales the falloff and leaves it unchanged.
constexpr std::array<float, 4> kNoModifier{0, 0, 1, 1};

int sign(std::int32_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// The clamp keeps the value within the integer's range before the cast, and non-finite input gives
// 0.
std::int32_t roundAway(float v) {
    if (!std::isfinite(v)) return 0;
    return std::int32_t(std::clamp(std::round(v), -1.0e9f, 1.0e9f));
}

// An object without stored joints gives an empty list.
std::vector<lamplights::PartOverride> partOverrides(const content::Lot& lot, std::uint32_t id) {
    std::vector<lamplights::PartOverride> parts;
    const auto found = lot.objectJoints.find(id);
    if (found == lot.objectJoints.end()) return parts;
    for (const auto& joint : found->second) {
        lamplights::PartOverride part;
        part.name = joint.name;
        // The placement words hold the bits of floats, three for the position and then four for
        // the rotation, so they are reinterpreted and not converted: 0x3F800000 is 1.0.
        for (std::size_t i = 0; i < 3; ++i) part.transform.position[i] = std::bit_cast<float>(joint.placement[i]);
        for (std::size_t i = 0; i < 4; ++i) part.transform.rotation[i] = std::bit_cast<float>(joint.placement[3 + i]);
        parts.push_back(std::move(part));
    }
    return parts;
}

} // namespace

// Cuts walls into one-tile steps so that an edge can be found by an exact lookup.
WallSegments wallSegments(const content::Lot& lot) {
    WallSegments segments;
    for (const auto& wall : wallruns::wallMap(lot, {})) {
        const int dx = sign(wall.x1 - wall.x0), dy = sign(wall.y1 - wall.y0);
        const std::int32_t n = std::max(std::abs(wall.x1 - wall.x0), std::abs(wall.y1 - wall.y0));
        // Both directions are stored, so a lookup succeeds whichever end comes first. A wall from
        // (2,5) to (5,5) has n 3 and gives six entries; a diagonal from (0,0) to (2,2) steps both
        // axes and gives four. A wall of no length gives none.
        for (std::int32_t k = 0; k < n; ++k) {
            const std::int32_t xa = wall.x0 + k * dx, ya = wall.y0 + k * dy;
            segments.emplace(wall.level, xa, ya, xa + dx, ya + dy);
            segments.emplace(wall.level, xa + dx, ya + dy, xa, ya);
        }
    }
    return segments;
}

// Returns null when the model is missing or unreadable. A model that can be read but has no usable
// light resources still gives a result, with an empty light list.
const ModelLights* modelLights(Assets& assets, ModelLightCache& cache, const std::string& name) {
    if (const auto found = cache.find(name); found != cache.end()) return found->second ? &*found->second : nullptr;
    // The empty entry goes in before anything is read, so a failed load is remembered and later
    // objects with the same model don't try again.
    auto& entry = cache[name];
    const auto bytes = assets.readNamed(kModelType, name + "_cres");
    if (!bytes) return nullptr;
    ModelLights lights;
    try {
        lights.model = scenegraph::readResourceNode(*bytes);
    } catch (const std::exception&) {
        return nullptr;
    }
    for (const auto& link : lights.model.header.links) {
        // Only links in the light type range are followed; the model's other links are passed
        // over.
        if (link.type < kFirstLightType || link.type > kLastLightType) continue;
        const auto lightBytes = assets.read(link);
        if (!lightBytes) continue;
        scenegraph::Light light;
        try {
            light = scenegraph::readLight(*lightBytes);
        } catch (const std::exception& e) {
            log::warnOnce(std::string("lights: a light resource that can't be read is left out: ") + e.what(), __FILE__,
                          __LINE__);
            // One bad light costs only itself, while an unreadable model above gives up the whole
            // entry.
            continue;
        }
        if (light.lightClass != "cPointLight" && light.lightClass != "cSpotLight") continue;
        // Keyed by lowercase tag, which is how gather looks up a placed light's name. If two tags
        // differ only in case, the later link wins.
        lights.lights[lowercase(light.tag)] = light;
    }
    entry = std::move(lights);
    return &*entry;
}

Found gather(Assets& assets, const content::Lot& lot, const std::filesystem::path& lotPackage,
             const content::Lighting::State& state, const Queries& queries) {
    Found found;
    // The grid sizes below are taken from the first level grid, so a lot whose lowest key isn't 0
    // yields nothing.
    if (lot.levelGrids.empty() || lot.levelGrids.begin()->first != 0) return found;
    const auto& grid = lot.levelGrids.begin()->second;
    // The stored sizes are unsigned; capping them keeps the signed values from turning negative.
    const std::int32_t width = std::int32_t(std::min<std::uint32_t>(grid.sizeX, 0x7FFFFFFF));
    const std::int32_t height = std::int32_t(std::min<std::uint32_t>(grid.sizeY, 0x7FFFFFFF));
    const std::int32_t levels = std::int32_t(std::min<std::uint32_t>(grid.levelCount, 0x7FFFFFFF));

    const content::Heights heights = content::Heights::fromLot(lot);
    portalrecords::PortalInputs inputs;
    inputs.lowestLevel = 0;
    inputs.highestLevel = levels - 1;
    // Taking off half a tile before rounding picks the tile the point lies in: 3.2 becomes 2.7 and
    // then tile 3. Whole coordinates are ties and go to the even tile under default rounding, so 3
    // gives tile 2 and 4 gives tile 4.
    inputs.heightAt = [&heights](int level, float x, float y) {
        return heights.nearest(level, std::nearbyint(x - 0.5f), std::nearbyint(y - 0.5f));
    };
    inputs.inside = [width, height, levels](int x, int y, int level) {
        return x >= 0 && x < width && y >= 0 && y < height && level >= 0 && level < levels;
    };
    // Without a room query every point counts as room 0, which the lamps below treat as outdoors.
    inputs.roomAt = [&queries](float x, float y, int level) -> std::int16_t {
        return queries.roomAt ? queries.roomAt(level, x, y) : 0;
    };
    inputs.insideLot = [width, height](float x, float y) {
        return x >= 0 && x < float(width) && y >= 0 && y < float(height);
    };
    const WallSegments segments = wallSegments(lot);
    // These functions hold heights, segments, queries and roomLookup by reference, so inputs must
    // not be used after gather returns.
    inputs.isWall = [&segments](const portalrecords::Edge& e) {
        return segments.count({e.level, roundAway(e.x0), roundAway(e.y0), roundAway(e.x1), roundAway(e.y1)}) != 0;
    };
    const wallruns::RoomLookup roomLookup = [&queries](std::int32_t level, float x, float y) -> std::int16_t {
        return queries.roomAt ? queries.roomAt(level, x, y) : 0;
    };
    inputs.roomBeside = [&roomLookup](const portalrecords::Edge& e) {
        const auto key = wallruns::keyOf(e.level, roundAway(e.x0), roundAway(e.y0), roundAway(e.x1), roundAway(e.y1));
        return wallruns::roomOf(key, roomLookup);
    };
    inputs.roomLightsOn = queries.roomLightsOn;

    // The fallback of 0.3 applies when the lighting settings don't give the offset.
    const float spillOffset = content::settingFloat(assets.lighting, "spillPlaneOffset", 0.3f);
    const auto modifier = [&state](const char* name) {
        const auto m = state.modifiers.find(name);
        return m == state.modifiers.end() ? kNoModifier : m->second;
    };
    const auto insideObjects = modifier("insideObjects");
    const auto outsideObjects = modifier("outsideObjects");

    dbpf::Package package(lotPackage);
    // The pointers aim into package.entries, so the package has to stay alive and unchanged
    // through the object loop. Among entries with the same instance number the last one is kept.
    std::map<std::uint32_t, const dbpf::IndexEntry*> records;
    for (const auto& entry : package.entries)
        if (entry.key.type == kObjectRecordType) records[entry.key.instance] = &entry;

    ModelLightCache cache;
    for (const auto& object : lot.objects) {
        const auto record = records.find(object.id);
        if (record == records.end()) continue;
        if (assets.multiTileLeadOf(object)) continue;
        std::string modelName;
        try {
            modelName = scenegraph::readObjectBlock(package.read(*record->second)).name;
        } catch (const std::exception&) {
            continue;
        }
        if (modelName.empty()) continue;
        const ModelLights* model = modelLights(assets, cache, modelName);
        if (!model) continue;

        const auto& data = object.record.objectData;
        const auto [x, y] = scenePointOf(object);
        // Written as a negated range test so that a NaN position is rejected too.
        if (!(x >= 0 && x <= 256 && y >= 0 && y <= 256)) continue;
        const std::int16_t facing = data.at(xobj::od::direction);
        const auto centre = footprintCentre(x, y, facing, data.at(xobj::od::placementFlags));
        // The height is taken at the centre of the footprint, plus the object's own offset. A
        // stored height, where there is one, replaces the whole sum.
        float z =
            heights.interpolated(lot.objectLevelIndex(std::int32_t(object.record.number1)), centre[0], centre[1]) +
            object.record.reals1[2];
        if (const auto stored = storedObjectHeight(lot, object)) z = *stored;

        const lamplights::Placement placement{{x, y, z}, lamplights::facingRotation(facing)};
        const auto overrides = partOverrides(lot, object.id);
        const auto placed = lamplights::placeLights(model->model, placement, overrides);
        if (placed.empty()) continue;

        const objd::ObjectDefinition* definition =
            object.typeEntry ? assets.objectDefinition(object.typeEntry->definitionId) : nullptr;
        // The size check has to come before word 9 is read. The values 8 and 9 both mark a portal,
        // and 8 sets the door flag below. An object without a definition is handled as an ordinary
        // lamp.
        const bool portal =
            definition && definition->words.size() >= 10 && (definition->words[9] == 8 || definition->words[9] == 9);
        if (!portal) {
            const float factor = queries.lampLevel ? queries.lampLevel(object.id) : 1.0f;
            for (const auto& light : placed) {
                // The level and room come from the light's own position, not the object's, so a
                // light high up may belong to a storey above its object.
                const int level = lamplights::levelAt(inputs, light.position[0], light.position[1], light.position[2]);
                const std::int16_t room =
                    queries.roomAt ? queries.roomAt(level, light.position[0], light.position[1]) : 0;
                if (queries.roomLightsOn && !queries.roomLightsOn(room)) continue;
                // Lamps in a room take the inside modifier and those in room 0 the outside one.
                const auto& m = room != 0 ? insideObjects : outsideObjects;
                const auto* section = assets.lighting.attribOverride(light.name);
                auto diffusion = lamplights::diffusionSettings(section);
                diffusion = lamplights::scaleDiffusion(diffusion, m, factor);
                // A light that yields no source may still become a lamp below, and one that yields
                // a source may be skipped as a lamp.
                if (auto source = lamplights::makeLightSource(diffusion, light.position, light.rotation, inputs))
                    found.sources.push_back(*source);

                const auto lightRecord = model->lights.find(lowercase(light.name));
                const scenegraph::Light* r = lightRecord == model->lights.end() ? nullptr : &lightRecord->second;
                // A lamp needs values from its resource or from a settings section; with neither
                // there is nothing to build it from.
                if (!r && !section) continue;
                objectlights::LampLight lamp;
                lamp.room = room;
                lamp.position = light.position;
                // A value set in the section wins over the resource's, and the same holds for
                // colour, falloff and cone below.
                const float intensity = section && section->intensity ? *section->intensity : r ? r->intensity : 0.0f;
                Vec3 colour{1, 1, 1};
                if (section && section->color) colour = {section->color->x, section->color->y, section->color->z};
                else if (r) colour = r->color;
                // With intensity 2, m[0] 0.5, factor 0.5 and a white light, each channel becomes
                // 0.5.
                for (std::size_t ch = 0; ch < 3; ++ch) lamp.color[ch] = intensity * m[0] * factor * colour[ch];
                lamp.falloff = section && section->falloffRate ? *section->falloffRate * m[2]
                               : r                             ? r->falloffRate * m[2]
                                                               : m[2];
                // Only the resource can make a lamp a spot; a section just adjusts the cone. The
                // beam runs along the light's own +z axis turned into the lot.
                if (r && r->lightClass == "cSpotLight") {
                    lamp.spot = true;
                    lamp.direction = lamplights::rotate(light.rotation, {0, 0, 1});
                    lamp.coneAngle = section && section->coneAngle ? *section->coneAngle * kDegrees : r->coneAngle;
                    lamp.conePenumbra =
                        section && section->conePenumbra ? *section->conePenumbra * kDegrees : r->conePenumbra;
                }
                found.lamps.push_back(lamp);
            }
            continue;
        }

        // The modifiers and the lamp level are not applied to portal lamps here. The room light
        // switch reaches makePortalRecords through inputs.
        LitPortal lit;
        lit.door = definition->words[9] == 8;
        for (const auto& light : placed) {
            PortalLamp lamp;
            lamp.position = light.position;
            lamp.rotation = light.rotation;
            const auto* section = assets.lighting.attribOverride(light.name);
            lamp.diffusion = lamplights::diffusionSettings(section);
            const auto lightRecord = model->lights.find(lowercase(light.name));
            // A lamp without a resource is still added, but with just its position, rotation and
            // diffusion filled in.
            lamp.found = lightRecord != model->lights.end();
            if (lamp.found) {
                const scenegraph::Light& r = lightRecord->second;
                lamp.intensity = section && section->intensity ? *section->intensity : r.intensity;
                lamp.color =
                    section && section->color ? Vec3{section->color->x, section->color->y, section->color->z} : r.color;
                lamp.falloff = section && section->falloffRate ? *section->falloffRate : r.falloffRate;
                lamp.spot = r.lightClass == "cSpotLight";
                lamp.coneAngle = section && section->coneAngle ? *section->coneAngle * kDegrees : r.coneAngle;
                lamp.conePenumbra =
                    section && section->conePenumbra ? *section->conePenumbra * kDegrees : r.conePenumbra;
            }
            lit.lamps.push_back(lamp);
        }
        // The opening stands in the wall segment nearest its first light, on the object's floor.
        const std::int32_t level = std::int32_t(object.record.number1) - 1;
        const float lx = placed.front().position[0], ly = placed.front().position[1];
        double best = 1e9;
        const WallSegments::value_type* nearest = nullptr;
        // The set is ordered by level first, so starting from the lowest possible key of this
        // level and stopping when the level changes visits just its segments.
        for (auto it = segments.lower_bound({level, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN});
             it != segments.end() && std::get<0>(*it) == level; ++it) {
            const double mx = (double(std::get<1>(*it)) + std::get<3>(*it)) / 2;
            const double my = (double(std::get<2>(*it)) + std::get<4>(*it)) / 2;
            const double d = std::sqrt((mx - lx) * (mx - lx) + (my - ly) * (my - ly));
            // Both directions of a segment share a midpoint, and the strict comparison keeps the
            // first in set order: (2,5) to (3,5) is chosen over (3,5) to (2,5).
            if (d < best) {
                best = d;
                nearest = &*it;
            }
        }
        // An opening whose nearest segment midpoint is more than one tile from its first light is
        // dropped, as is one on a level without walls.
        if (!nearest || !(best <= 1.0)) continue;
        lit.edge = {float(std::get<1>(*nearest)), float(std::get<2>(*nearest)), level, float(std::get<3>(*nearest)),
                    float(std::get<4>(*nearest))};
        auto made = portalrecords::makePortalRecords(lit, inputs, spillOffset);
        found.portals.insert(found.portals.end(), made.begin(), made.end());
    }
    return found;
}

} // namespace ts2::scene::lotlightobjects
