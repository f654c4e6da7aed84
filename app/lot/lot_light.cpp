/*
 * Works out the light of a lot for one lighting environment and puts it into a scene. A const base
 * holds what the lot itself gives, such as rooms, floors, colours and shadow inputs; a light made
 * on it adds the environment's settings, lamps and portals, then the results. Gathering has to
 * come first, since the working out reads the base, settings and sources it stores. That step
 * computes room light, casts sun shadows, fills the light maps and, if enabled, builds bounce
 * light. One entry point does all this on the caller's scene and lights its objects too, while
 * another works on a copy kept in the light.
 */
#include "app/lot/lot_light.hpp"

#include "app/lot/lot_light_base.hpp"
#include "content/environment_time.hpp"
#include "diagnostics/log.hpp"
#include "scene/assets.hpp"
#include "scene/light_map_texels.hpp"
#include "scene/lot_light_maps.hpp"
#include "scene/lot_lights.hpp"
#include "scene/object_bounce.hpp"
#include "scene/object_lights.hpp"
#include "scene/object_shadow_picture.hpp"
#include "scene/object_sun.hpp"
#include "scene/placed_shadow.hpp"
#include "scene/transform_lighting.hpp"
#include "sim/rooms.hpp"
#include "sim/sim_clock.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace app {

namespace log = ts2::log;
namespace scene = ts2::scene;
using lot_light_detail::makeBase;

namespace {

// Both switches are atomic, and a run of workOut loads each one once, so a change made meanwhile
// can't apply to half of that run.
std::atomic<std::uint8_t> sunShadowsOption{1};
std::atomic<std::uint8_t> portalsOption{1};

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Quarter 0 asks the map for its quarter 3, and 1 for 2. The clamp keeps the narrowing cast from
// wrapping: room 40000 becomes 32767, not -25536.
std::int16_t quarterRoomOf(const ts2::sim::RoomMap& rooms, int level, int x, int y, int quarter) {
    // The room map numbers a tile's quarters the other way round.
    return std::int16_t(std::clamp(rooms.roomAt(level, x, y, 3 - quarter), -1, 32767));
}

// The callbacks keep a reference to the light's base, so the returned inputs must not outlive it.
// light.settings has to be filled before the call.
scene::LitGroundInputs bounceInputs(const LotLight& light, const scene::lotlighting::Inputs& in) {
    const LotLightBase& base = *light.base;
    scene::LitGroundInputs bounce;
    bounce.floorColor = [&base, quarterRoom = in.quarterRoom, coveringColor = in.coveringColor](
                            int level, int x, int y, int quarter) -> std::optional<std::array<float, 3>> {
        const auto& lot = base.lot;
        const int ground = lot.groundLevelIndex();
        // Levels here count from the ground, the grid's from its lowest: with ground index 1,
        // level 0 reads grid level 1.
        if (const auto grid = lot.levelGrids.find(0);
            grid != lot.levelGrids.end() && grid->second.contains(level + ground, x, y)) {
            const std::uint16_t id = grid->second.u16At(level + ground, x, y, std::size_t(quarter));
            // Id 0 means no floor, and an id without a pattern name is treated the same: both go
            // on to the terrain below. A named floor takes its colour from the base, then from the
            // coverings, and is mid grey if neither has it.
            if (const auto name = lot.floorPatternMap.find(id); id != 0 && name != lot.floorPatternMap.end()) {
                if (const auto c = base.floorColours.find(name->second.name); c != base.floorColours.end())
                    return c->second;
                if (const auto c = coveringColor(true, name->second.name)) return *c;
                return std::array<float, 3>{0.5f, 0.5f, 0.5f};
            }
        }
        // Terrain shows only on level 0 and only in quarters of room 0; elsewhere a missing floor
        // has no colour at all.
        if (level != 0 || !base.terrainColour || quarterRoom(0, x, y, quarter) != 0) return std::nullopt;
        // Colours lie row by row: with a width of 64, tile (3, 2) is entry 131. The test on x
        // matters, because an x past the width would read the next row; a y too large is caught by
        // the size test. Either way the single terrain colour is used.
        if (base.tileColoursWidth > 0 && x >= 0 && x < base.tileColoursWidth && y >= 0) {
            const std::size_t i = std::size_t(y) * std::size_t(base.tileColoursWidth) + std::size_t(x);
            if (i < base.tileColours.size()) return base.tileColours[i];
        }
        return base.terrainColour;
    };
    // The argument order changes here: level comes first for the caller but last for heights.
    bounce.cornerHeight = [&base](int level, int x, int y) {
        return base.shadowInputs.heights ? base.shadowInputs.heights(x, y, level) : 0.0f;
    };
    bounce.outside = [q = in.quarterRoom](int level, int x, int y, int quarter) {
        return q(level, x, y, quarter) == 0;
    };
    bounce.room = [q = in.quarterRoom](int level, int x, int y, int quarter) -> int { return q(level, x, y, quarter); };
    // The sun's own colour is the difference between the light map colour at factor 1 and at
    // factor 0, both for the direction (0, 0, 1). Channel bytes of 200 and 72 give 128 * 2 / 255,
    // about 1.0.
    const auto lights = scene::lightmaptexels::LightsBlock::of(light.settings);
    const std::uint32_t H = scene::lightmaptexels::lightColour(lights, {0, 0, 1}, 1.0f);
    const std::uint32_t I = scene::lightmaptexels::lightColour(lights, {0, 0, 1}, 0.0f);
    for (std::size_t c = 0; c < 3; ++c) {
        // Channel 0 sits in bits 16 to 23, channel 1 in bits 8 to 15 and channel 2 in the lowest
        // eight.
        const int shift = 16 - 8 * int(c);
        bounce.sunColor[c] = (float((H >> shift) & 0xFF) - float((I >> shift) & 0xFF)) * 2.0f / 255.0f;
    }
    bounce.indoorTint = light.settings.roomSaturation;
    // Unlike the floor lookup, this doesn't ask the coverings: a name missing from the base's wall
    // colours is mid grey at once.
    bounce.coveringColor = [&base](const std::string& name) -> std::optional<std::array<float, 3>> {
        const auto it = base.wallColours.find(name);
        return it != base.wallColours.end() ? it->second : std::array<float, 3>{0.5f, 0.5f, 0.5f};
    };
    bounce.baseLevel = base.lot.groundLevelIndex();
    bounce.strength = 1.3f;
    return bounce;
}

// The light worked out into `target`: room and level light, sun shadows, light maps, bounce light.
void workOut(LotLight& light, scene::Scene& target) {
    const auto start = std::chrono::steady_clock::now();
    const LotLightBase& base = *light.base;
    scene::lotlighting::Inputs in;
    in.lot = &base.lot;
    in.lights = light.found.sources;
    // With the option off the inputs get no portals, but light.found still has them, so the log
    // line at the end counts them all the same.
    if (portalsOption.load() != 0) in.portals = light.found.portals;
    in.wallTypeFilter = [&base](std::uint32_t type) {
        return type < 65536 && !base.lightPassingWallTypes.contains(type);
    };
    in.quarterRoom = [rooms = base.rooms](std::int32_t level, std::int32_t x, std::int32_t y, std::int32_t quarter) {
        return quarterRoomOf(*rooms, level, x, y, quarter);
    };
    in.roomAt = base.roomAt;
    in.coveringColor = [coverings = base.coverings](
                           bool isFloor, const std::string& name) -> std::optional<scene::lotlighting::Color> {
        if (!coverings) return std::nullopt;
        const auto c = coverings->colourOf(!isFloor, name);
        if (!c) return std::nullopt;
        return scene::lotlighting::Color{c->r, c->g, c->b};
    };
    // One more than the highest room number, so gaps count too: rooms 0, 1 and 5 give 6. The cap
    // at 32766 keeps the count within 16 signed bits.
    in.roomCount = base.rooms->rooms.empty() ? 0 : std::min(base.rooms->rooms.rbegin()->first, 32766) + 1;
    light.result = scene::lotlighting::compute(in, light.settings);
    if (!light.result.complete) log::write(log::Level::warning, "lot light: a pass stopped at its safety limit");

    const std::array<float, 3> sun = light.settings.incidenceLights.empty()
                                         ? std::array<float, 3>{0, 0, 1}
                                         : light.settings.incidenceLights[0].direction;
    const bool shadows = sunShadowsOption.load() != 0;
    // A new grid is made each time instead of changing the old one, so whoever shares the earlier
    // grid keeps it intact. With shadows off a default grid is stored, so the pointer is set
    // either way.
    light.shadowGrid = std::make_shared<const scene::lotshadow::Grid>(
        shadows ? scene::lotshadow::cast(base.shadowInputs, sun) : scene::lotshadow::Grid{});
    const auto& inputs = base.shadowInputs;
    // The wider cast is made only if the target has a light map texture to use it; otherwise
    // aroundGrid stays as it was.
    if (shadows && target.lotLightMaps && target.lotLightMaps->texture >= 0)
        light.aroundGrid = scene::lotshadow::cast(
            scene::lotshadow::around(inputs, scene::lotlighting::aroundMargin(inputs.width, inputs.height)), sun);

    // Holds bare pointers into the light and its base and callbacks that refer to them, so it is
    // meant for the fill call below.
    scene::lotlightmaps::Sunlight sunlight;
    sunlight.grid = light.shadowGrid.get();
    sunlight.shadowInputs = &inputs;
    sunlight.shadeScale = light.sunTransitionZone;
    // The base's open ground table decides if it covers the tile. Otherwise the ground floor does:
    // one floored quarter out of four is enough to make the tile not outdoor, and a tile off the
    // grid, or a lot without one, counts as outdoor.
    sunlight.outdoorTile = [&base](int x, int y) {
        const auto& in = base.shadowInputs;
        if (!base.openGround.empty() && x >= 0 && x < in.width && y >= 0 && y < in.height)
            return base.openGround[std::size_t(y) * std::size_t(in.width) + std::size_t(x)] != 0;
        const auto floors = base.lot.levelGrids.find(0);
        if (floors == base.lot.levelGrids.end()) return true;
        const int ground = base.lot.groundLevelIndex();
        for (std::size_t q = 0; q < 4; ++q)
            if (floors->second.contains(ground, x, y) && floors->second.u16At(ground, x, y, q) != 0) return false;
        return true;
    };
    sunlight.groundNormal = [&base](float x, float y) { return scene::sampleNormal(base.groundNormals, x, y); };
    sunlight.wideGrid = &light.aroundGrid;
    // A grid less than one wide holds no shadows, so fill gets a null sunlight.
    scene::lotlightmaps::fill(target, light.result, light.settings, light.shadowGrid->width >= 1 ? &sunlight : nullptr);

    // With bounce light off, litGround stays null on a new light, and objectsBounceLight then
    // returns at once.
    if (scene::bounceLight()) {
        const auto bounceStart = std::chrono::steady_clock::now();
        light.litGround =
            std::make_shared<const scene::LitGround>(scene::buildLitGround(target, bounceInputs(light, in)));
        log::write(log::Level::info, fmt::format("lot light: bounce light in {:.1f} ms", msSince(bounceStart)));
    }
    light.workedOut = true;
    log::write(log::Level::info, fmt::format("lot light ({}): {} lamps, {} windows and doors, {} rooms in {:.1f} ms",
                                             light.environment, light.found.sources.size(), light.found.portals.size(),
                                             light.result.rooms.size(), msSince(start)));
}

// The direction is turned by the placement, while the shadow tint comes from the settings alone.
scene::ShadowSun sunRecord(const LotLight& light, const scene::Transform& placement) {
    scene::ShadowSun sun;
    sun.direction = light.settings.sunDirection;
    placement.apply(sun.direction, false);
    sun.sunValues = scene::objectshadow::shadowTint(light.settings, light.settings.projectiveShadowStrength);
    return sun;
}

} // namespace

// The first simulator global is taken as the hour; a lot without globals is lit as at 8.
std::string lotLightingEnvironment(const ts2::content::Lighting& lighting, const ts2::content::Lot& lot) {
    const int hour = lot.simulatorGlobals.empty() ? 8 : lot.simulatorGlobals[0];
    ts2::content::EnvironmentContext context;
    context.skipNoPortals = true;
    return ts2::content::environmentName(lighting, ts2::sim::dayPeriodOfHour(hour), context);
}

// An unknown environment gives white, which leaves colours multiplied by it unchanged.
std::array<float, 3> environmentTint(const ts2::content::Lighting& lighting, const std::string& environment) {
    const auto* state = lighting.stateOf(environment);
    if (!state) return {1, 1, 1};
    return {state->environment.x, state->environment.y, state->environment.z};
}

const std::array<float, 3>& lotLightTint(const LotLight& light) { return light.tint; }
const std::string& lotLightEnvironment(const LotLight& light) { return light.environment; }

// The first flag is for sun shadows, the second for portals, and any nonzero value turns one on.
// Light already worked out stays as it is until workOut runs again.
void setLotLightOptions(std::array<std::uint8_t, 2> flags) {
    sunShadowsOption.exchange(flags[0]);
    portalsOption.exchange(flags[1]);
}

// Returns null if the base, the environment's state or its settings are missing. The result holds
// no worked out light yet.
std::shared_ptr<LotLight> gatherLotLight(scene::Assets& assets, std::shared_ptr<const LotLightBase> base,
                                         const std::string& environment,
                                         const std::function<float(std::uint32_t)>& lampLevel,
                                         const std::function<std::int16_t(std::int16_t)>& roomLightPercent) {
    if (!base) return nullptr;
    auto light = std::make_shared<LotLight>();
    const auto& lighting = assets.lighting;
    // The lookup also writes a name into the light, and that name, not the one asked for, picks
    // the settings and the sky cube below.
    const auto* state = lighting.stateOf(environment, &light->environment);
    if (!state) return nullptr;
    auto settings = scene::lotlighting::readSettings(lighting, light->environment);
    if (!settings) return nullptr;
    light->settings = std::move(*settings);

    scene::lotlightobjects::Queries queries;
    queries.roomAt = base->roomAt;
    queries.lampLevel = lampLevel ? lampLevel : [](std::uint32_t) { return 0.0f; };
    // A room's lights count as on only at 100 percent or more; 99 is off. Without a callback the
    // level comes from the lot description in the base.
    queries.roomLightsOn = [roomLightPercent, description = &base->description](std::int16_t room) {
        const std::int16_t percent = roomLightPercent ? roomLightPercent(room) : description->roomLevel(room);
        return percent > 99;
    };
    light->found = scene::lotlightobjects::gather(assets, base->lotWithoutBasements, base->lotPackage, *state, queries);
    light->objectLighting = scene::lightsFromSettings(*state);
    light->tint = {state->environment.x, state->environment.y, state->environment.z};
    light->objectLighting.tint = light->tint;
    light->environmentCube =
        assets.environmentCube(ts2::content::skyCubeName(ts2::content::environmentTimeOfDay(light->environment)));
    light->sunTransitionZone = ts2::content::settingFloat(lighting, "hmSunLightTransitionZone", 1.0f);
    light->lightRangeCutoff = ts2::content::settingFloat(lighting, "lightRangeCutoff", 0.275f);
    // Moved last, because the steps above still read base and the query holds a pointer into its
    // description. The object itself stays where it is.
    light->base = std::move(base);
    return light;
}

// Works on a copy of the base's scene, so other lights on the same base don't see the result.
void workOutInOwnScene(LotLight& light) {
    light.scene = light.base->scene;
    workOut(light, light.scene);
}

std::shared_ptr<const LotLightBase> remakeLightBase(scene::Assets& assets, const LotLightBase& previous,
                                                    const scene::Scene& scene, const ts2::content::Lot& lot) {
    return makeBase(assets, scene, lot, previous.lotPackage, &previous);
}

// The scene's lit ground is shared and const, so a copy is filled and swapped in. The light it
// came from keeps its ground without the objects' part.
void objectsBounceLight(scene::Scene& scene, const scene::Transform& placement) {
    if (!scene.litGround) return;
    const auto start = std::chrono::steady_clock::now();
    auto ground = std::make_shared<scene::LitGround>(*scene.litGround);
    scene::litground::fillObjectBounce(*ground, scene, placement);
    scene.litGround = std::move(ground);
    log::write(log::Level::info, fmt::format("lot light: objects' bounce light in {:.1f} ms", msSince(start)));
}

// The light itself is local and gone on return, so whatever the scene needs later is copied or
// shared into it here. On a null return the scene is left unlit, though a requested light map
// texture has already been added.
std::shared_ptr<const LotLightBase> lightLot(scene::Assets& assets, scene::Scene& scene, const ts2::content::Lot& lot,
                                             const std::filesystem::path& lotPackage, const std::string& environment,
                                             bool marginLightMap) {
    // Has to come before makeBase and workOut, which both take the scene as it is then; workOut
    // checks for this texture before it casts the wider shadow grid.
    if (marginLightMap) scene.addLightMapTexture();
    auto base = makeBase(assets, scene, lot, lotPackage, nullptr);
    if (!base) return nullptr;
    auto light = gatherLotLight(assets, base, environment, {}, {});
    if (!light) return nullptr;
    workOut(*light, scene);
    scene.litGround = light->litGround;
    scene.lighting = light->objectLighting;
    // An environment without a cube leaves the scene's earlier images in place.
    if (!light->environmentCube.empty()) scene.lightMapImages = light->environmentCube;
    scene::objectsun::applyObjectSun(scene, light->shadowGrid, light->sunTransitionZone);
    const int ground = lot.groundLevelIndex();
    scene::objectlights::lightSceneObjects(scene, light->result.rooms, light->objectLighting,
                                           light->result.portalLights, light->found.lamps, light->lightRangeCutoff,
                                           base->roomAt, ground);
    scene.objectSun = scene::objectsun::thingSun(light->shadowGrid, light->sunTransitionZone);
    scene.objectLighting =
        scene::objectlights::thingLights(light->result.rooms, light->objectLighting, light->result.portalLights,
                                         light->found.lamps, light->lightRangeCutoff, base->roomAt);
    scene.roomAt = base->roomAt;
    // Must be set before the shadow layout below, which reads its direction.
    scene.shadowSun = sunRecord(*light, scene::Transform{});
    for (auto& inst : scene.instances) {
        if (inst.objectId == 0) continue;
        // inst.level counts from the lowest level, so taking off ground makes it relative to the
        // ground: level 3 with ground index 1 gives 2.
        const int level = scene::levelOfPlacement(scene.floorHeight, inst.placement, inst.level - ground);
        // Room 0 at the object's x and y means outside. Without a room lookup the object counts as
        // inside.
        const bool outside = scene.roomAt && scene.roomAt(level, inst.placement.at(0, 3), inst.placement.at(1, 3)) == 0;
        inst.shadowKind = scene::objectshadow::placedShadowKind(scene::objectshadow::castKind(inst.shadowShape),
                                                                outside, inst.shadowShape);
    }
    scene.objectShadowLayout = std::make_shared<const scene::objectshadow::Layout>(
        scene::objectshadow::makeLayout(scene, scene.shadowSun->direction, scene::Transform{}));
    objectsBounceLight(scene, scene::Transform{});
    return base;
}

// The order is fixed: level textures, extra textures, then wall atlas, extra texture and main
// texture. With 3 level and 2 extra textures the atlas is entry 5 of 8. Nothing is filtered, so a
// negative index, which workOut treats as no texture, can be among them.
std::vector<std::int32_t> lightMapPictureIndexes(const scene::LotLightMaps& block) {
    std::vector<std::int32_t> out = block.levelTextures;
    out.insert(out.end(), block.extraTextures.begin(), block.extraTextures.end());
    out.insert(out.end(), {block.wallAtlas, block.extraTexture, block.texture});
    return out;
}

// Transforms a copy, so the light's own object lighting can serve any number of placements.
scene::ObjectLighting placedObjectLighting(const LotLight& light, const scene::Transform& placement) {
    scene::ObjectLighting out = light.objectLighting;
    scene::transformLighting(out, placement);
    return out;
}

scene::ShadowSun placedSunRecord(const LotLight& light, const scene::Transform& placement) {
    return sunRecord(light, placement);
}

} // namespace app
