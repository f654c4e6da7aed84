// The neighborhood's build, camera and plumbobs, and the small questions the game asks about a
// neighborhood.

#include "app/game/neighborhood_view.hpp"

#include "content/neighborhood.hpp"
#include "content/nhood_catalog.hpp"
#include "content/terrain_tunables.hpp"
#include "diagnostics/log.hpp"
#include "formats/family.hpp"
#include "formats/neighborhood_id.hpp"
#include "formats/package.hpp"
#include "formats/property_set.hpp"
#include "scene/builder.hpp"
#include "scene/lot_lights.hpp"
#include "scene/lot_skirt.hpp"
#include "scene/neighborhood_decals.hpp"
#include "scene/road_materials.hpp"
#include "scene/terrain_shading.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>

namespace app {

namespace fs = std::filesystem;
namespace log = ts2::log;
using ts2::scene::TerrainLight;

namespace {

// Turns a neighborhood folder and the install's settings into a scene, and answers questions from
// the folder's package. buildNeighborhood makes a day and, where possible, a night light, adds the
// ground and lots, then effects, sky, sea and ponds, and returns the stats that neighborhoodCamera
// and addLotPlumbobs work from, so it comes first. The light picked for the folder's hour feeds
// both the terrain and the later sky and sea steps. The functions that read the package open it
// anew and turn exceptions into a logged warning and a fallback, while the build and the camera
// throw when a file or setting they need is absent.
constexpr std::uint32_t kFamilyType = 0x46414D49;
// First family instance that livedInLots skips; familyWhereabouts has no such limit.
constexpr std::uint32_t kFamilyLimit = 0x7FE0;

// A file that can't be opened gives an empty result, not an exception.
std::vector<std::byte> readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator matter: without them this would declare a
    // function.
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> bytes(chars.size());
    std::transform(chars.begin(), chars.end(), bytes.begin(), [](char c) { return std::byte(c); });
    return bytes;
}

// The game's own stof: leading blanks, a number, the rest ignored.
float parseOffset(const std::string& text) {
    // "12.5abc" gives 12.5, while an empty text throws. The library's exceptions are rethrown as
    // std::runtime_error with the fixed messages the header promises.
    try {
        return std::stof(text);
    } catch (const std::out_of_range&) {
        throw std::runtime_error("stof argument out of range");
    } catch (const std::invalid_argument&) {
        throw std::runtime_error("invalid stof argument");
    }
}

} // namespace

float neighborhoodImposterZOffset(const std::vector<ts2::content::InstallProduct>& products) {
    float offset = 0.0f;
    const auto file = ts2::content::findProductFile(products, "Sys/Neighborhood.ini");
    if (!file) return offset;
    std::ifstream in(*file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The key must start the line and match in case. Its 16 characters are cut off, and a line
        // with nothing after them makes parseOffset throw.
        if (line.size() >= 16 && line.starts_with("ImposterZOffset=")) offset = parseOffset(line.substr(16));
    }
    return offset;
}

namespace {

// Gives the first identity record of the package, or none. Read errors pass through to the two
// callers, which catch them.
std::optional<ts2::nhoodid::NeighborhoodId> identityRecord(const fs::path& folder) {
    ts2::dbpf::Package package(ts2::content::neighborhoodPackagePath(folder));
    for (const auto& entry : package.entries)
        if (entry.key.type == ts2::nhoodid::kType) return ts2::nhoodid::readNeighborhoodId(package.read(entry));
    return std::nullopt;
}

} // namespace

std::optional<TerrainLight> neighborhoodLightState(const ts2::content::Lighting& lighting,
                                                   const std::vector<ts2::content::InstallProduct>& products,
                                                   const std::string& name, const TerrainLight& defaults) {
    const auto state = lighting.states.find(name);
    if (state == lighting.states.end() || !state->second.lightMap) return std::nullopt;
    const auto& s = state->second;
    TerrainLight light;
    light.shading = defaults.shading;
    light.shading.lightMap = {};
    if (const auto sun = s.lights.find("sun"); sun != s.lights.end()) {
        const auto& d = sun->second.direction;
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Scales the direction to length 1, so (0, 3, 4) becomes (0, 0.6, 0.8). A zero or
        // non-finite length would spoil the division, so the default sun stays.
        if (std::isfinite(length) && length > 0) light.shading.sun = {d.x / length, d.y / length, d.z / length};
    }
    light.shading.color = {s.lightMapTint.x, s.lightMapTint.y, s.lightMapTint.z};
    const auto picture = ts2::content::readLightingPackage(products, *s.lightMap);
    if (!picture) return std::nullopt;
    light.shading.lightMap.width = static_cast<std::uint32_t>(picture->width);
    light.shading.lightMap.height = static_cast<std::uint32_t>(picture->height);
    light.shading.lightMap.pixels = picture->rgba;
    light.environment = {s.environment.x, s.environment.y, s.environment.z};
    // The scene's own lights come from the state with "NoPortals" added to the name when there is
    // one, otherwise from the named state itself.
    const auto* lit = lighting.stateOf(name + "NoPortals");
    if (!lit) lit = lighting.stateOf(name);
    if (lit) {
        light.sceneLighting = ts2::scene::lightsFromSettings(*lit);
        // The tint is taken from the named state's environment, even when the lights came from the
        // "NoPortals" state.
        light.sceneLighting->tint = light.environment;
    }
    return light;
}

// Day and night differ in the lowest bit only, so a part picks its time of day by including that
// bit in its mask.
std::uint32_t neighborhoodEffectConditions(bool night) { return night ? 0x2800u : 0x2801u; }

// Searches the effect's parts depth first and returns the first texture name found, or an empty
// string.
std::string skyCubeTextureName(const ts2::effects::EffectsFile& effects, const std::string& effect,
                               std::uint32_t conditions, int depth) {
    // Starting from depth 0 this allows eight levels, which also ends the search when effects name
    // each other in a circle.
    if (depth > 7) return {};
    const auto* e = effects.findEffect(effect, 3);
    if (!e) return {};
    for (const auto& part : e->parts) {
        const auto v = ts2::effects::partValues(part);
        // With mask 1 and value 1 a part passes by day, as 0x2801 & 1 is 1, and is skipped at
        // night, when the result is 0. Mask 0 with value 0 passes at both times.
        if ((v.conditionMask & conditions) != v.conditionValue) continue;
        if (part.kind == 0) {
            // An empty answer from a nested effect doesn't end the search; the loop goes on to the
            // next part.
            if (auto name = skyCubeTextureName(effects, part.name, conditions, depth + 1); !name.empty()) return name;
        } else if (part.kind == 11 && part.blockIndex >= 0 &&
                   std::size_t(part.blockIndex) < effects.kind11Blocks.size()) {
            const auto& record = effects.kind11Blocks[std::size_t(part.blockIndex)];
            if (record.kind == 5 && !record.strings.empty() && !record.strings.front().empty())
                return record.strings.front();
        }
    }
    return {};
}

// Gives an empty list when the effect or its texture name isn't found. buildNeighborhood puts the
// faces on the terrain only if there are exactly six.
std::vector<ts2::scene::Image> neighborhoodSkyCube(ts2::scene::SceneBuilder& builder, ts2::content::Effects& effects,
                                                   bool night) {
    const auto* file = effects.fileWith("neighborhoodfxdaynight");
    if (!file) return {};
    const std::string name =
        skyCubeTextureName(*file, "neighborhoodfxdaynight", neighborhoodEffectConditions(night), 0);
    if (name.empty()) return {};
    return builder.assets.environmentCube(name);
}

std::optional<std::uint32_t> neighborhoodIdentity(const fs::path& folder) {
    try {
        // A package without an identity record gives none silently; only a failed read is logged.
        if (const auto id = identityRecord(folder)) return id->id;
    } catch (const std::exception& e) {
        log::warnOnce(std::string("neighborhood: its identity can't be read: ") + e.what(), __FILE__, __LINE__);
    }
    return std::nullopt;
}

bool neighborhoodShowsAtNight(const fs::path& folder) {
    try {
        // Day is the answer both for a missing record and for one that can't be read.
        if (const auto id = identityRecord(folder)) return id->night != 0;
    } catch (const std::exception& e) {
        log::warnOnce(std::string("neighborhood: its identity can't be read, it shows by day: ") + e.what(), __FILE__,
                      __LINE__);
    }
    return false;
}

std::uint32_t lotSkirtSize(const fs::path& install) {
    const auto products = ts2::content::installProducts(install);
    const auto file = ts2::content::findProductFile(products, "Res/Config/globalProps.xml");
    if (!file) return 9;
    const auto values = ts2::propertyset::textMap(readWhole(*file));
    const auto found = values.find("lotSkirtSizeIncrease");
    if (found == values.end()) return 9;
    long long size = 0;
    const std::string& text = found->second;
    // Takes leading digits and ignores what follows, so "12abc" is 12. A leading blank or a number
    // too large for the type is an error and falls back to 9.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    if (error != std::errc{}) {
        log::warnOnce(fmt::format("lot skirt: \"lotSkirtSizeIncrease\" is no tile count: {}", text), __FILE__,
                      __LINE__);
        return 9;
    }
    // Zero and negative values become 1, and 5000 becomes 4096. The lower bound is handled first,
    // so the cast never sees a negative number.
    return size < 2 ? 1u : static_cast<std::uint32_t>(std::min<long long>(size, 4096));
}

// Needs the effectDecorations that addNeighborhood put into the stats, and adds to the stats'
// decalEffects and effectModels in turn.
void addDecorationEffects(ts2::scene::SceneBuilder& builder, ts2::content::Effects& effects,
                          ts2::scene::NeighborhoodSceneStats& stats, std::optional<std::uint32_t> seed) {
    // A given seed makes the random draws repeatable; without one each call starts differently.
    std::mt19937 random(seed ? *seed : std::random_device{}());
    // Decal slots by decoration name, so that decorations sharing a name have them looked up once.
    // An empty result is kept too.
    std::map<std::string, std::vector<ts2::scene::DecalSlot>> slots;
    for (const auto& decoration : stats.effectDecorations) {
        auto found = slots.find(decoration.name);
        if (found == slots.end())
            found = slots.emplace(decoration.name, ts2::scene::addNeighborhoodDecals(builder.assets, decoration.name))
                        .first;
        // The decoration's angle is in degrees: 90 becomes about 1.5708.
        const float radians = decoration.angle * 3.1415927f / 180.0f;
        const auto placement =
            ts2::scene::Transform::fromPositionYaw(decoration.x, decoration.y, decoration.z, radians);
        for (const auto& decal : found->second) {
            const auto* file = effects.fileWith(decal.effect);
            // Only this decal is dropped; the decoration's other decals still go in.
            if (!file) {
                log::warnOnce("neighborhood: no effects file has " + decal.effect, __FILE__, __LINE__);
                continue;
            }
            std::array<float, 3> at{decal.x, decal.y, decal.z};
            // The slot's place is relative to its decoration; this turns and moves it to the
            // decoration's place in the neighborhood.
            placement.apply(at, true);
            ts2::scene::addDecalEffects(builder, *file, decal.effect, at, radians, 0, random);
            stats.decalEffects.push_back({decal.effect, at[0], at[1], at[2], radians});
            stats.effectModels.makeInstances(builder, *file, decal.effect);
        }
    }
}

ts2::scene::NeighborhoodSceneStats buildNeighborhood(ts2::scene::SceneBuilder& builder, const fs::path& install,
                                                     const fs::path& folder, ts2::content::Effects& effects,
                                                     std::optional<std::uint32_t> seed, NeighborhoodLighting* lighting,
                                                     const fs::path& imposterCacheFolder) {
    const auto products = ts2::content::installProducts(install);
    const auto terrainFile = ts2::content::findProductFile(products, "Sys/NeighborhoodTerrain.ini");
    if (!terrainFile) throw std::runtime_error("NeighborhoodTerrain.ini was not found");
    const auto terrainText = readWhole(*terrainFile);
    const ts2::content::Lighting settings = ts2::content::loadLighting(products);

    // Shadow and blob values come from the lighting settings, with these fallbacks. Both light
    // states start from them, so they are read first.
    TerrainLight defaults;
    defaults.shading.shadowStrength = ts2::content::settingFloat(settings, "hmNHoodShadowStrength", 0.47f);
    defaults.shading.blobWidth = ts2::content::settingFloat(settings, "hmBlobWidthModifier", 0.05f);
    defaults.shading.blobHeight = ts2::content::settingFloat(settings, "hmBlobHeightModifier", 0.09f);

    // The day state is required, with a light map that isn't empty. Its name is spelled with "ou"
    // while the night state's is not; both are lookup keys and have to stay as they are.
    auto day = neighborhoodLightState(settings, products, "neighbourhood", defaults);
    if (!day || day->shading.lightMap.width == 0)
        throw std::runtime_error("the neighborhood light map image was not found");
    // Night is optional. Without it the neighborhood shows by day even if its identity asks for
    // night, which is logged.
    auto night = neighborhoodLightState(settings, products, "neighborhoodnight", defaults);
    const bool atNight = neighborhoodShowsAtNight(folder);
    if (atNight && !night)
        log::warnOnce("neighborhood: the lighting has no usable neighborhoodnight state, it shows by day", __FILE__,
                      __LINE__);
    const TerrainLight& chosen = atNight && night ? *night : *day;
    // Only the shading goes into the scene build here; the sky and the scene lighting are put on
    // the built scene further down.
    TerrainLight light = defaults;
    light.shading = chosen.shading;

    const float zOffset = neighborhoodImposterZOffset(products);
    const auto catalog = ts2::content::readNeighborhoodObjects(products);
    const auto roads = ts2::scene::neighborhoodRoadMaterials(products);
    // The length is passed along because the bytes read from the file have no terminator.
    const std::string text(reinterpret_cast<const char*>(terrainText.data()), terrainText.size());
    const auto tunables = ts2::content::readTerrainTunables(text);

    // Has to come before the steps below: they use the stats it returns and the terrain it leaves
    // in the builder.
    auto stats = ts2::scene::addNeighborhood(builder, folder, tunables, light, roads, zOffset, catalog, seed,
                                             imposterCacheFolder);
    addDecorationEffects(builder, effects, stats, seed);

    // Both skies are looked up whatever the hour, since both lights are handed out through
    // lighting at the end.
    day->skyCube = neighborhoodSkyCube(builder, effects, false);
    if (night) night->skyCube = neighborhoodSkyCube(builder, effects, true);
    const TerrainLight& used = atNight && night ? *night : *day;
    auto& terrain = builder.scene.terrain;
    // Any count other than six leaves the terrain's sky faces as they were.
    if (terrain && used.skyCube.size() == 6) terrain->skyFaces = used.skyCube;
    builder.scene.lighting = used.sceneLighting;
    // The ponds further in are reached only if there is a terrain, the builder wants this kind of
    // sea and the sea was really added.
    if (terrain && builder.poolStyleSea && ts2::scene::addNeighborhoodSea(builder, *terrain, atNight)) {
        terrain->hasSea = true;
        const float dayLight = lightLuminance(ts2::scene::shadeNeighborhoodTerrain(day->shading));
        // The shown light's brightness as a share of the day's: night at 0.2 against day at 0.8
        // gives 0.25, and day itself gives 1. A day without light would mean dividing by zero, so
        // it counts as 1.
        terrain->lightLevel =
            dayLight > 0
                ? std::clamp(lightLuminance(ts2::scene::shadeNeighborhoodTerrain(used.shading)) / dayLight, 0.0f, 1.0f)
                : 1.0f;
        if (builder.poolStylePonds)
            ts2::scene::addNeighborhoodPonds(builder, *terrain, stats.lots, folder, atNight,
                                             !imposterCacheFolder.empty());
    }
    // This must stay last: the moves empty day and night, which chosen and used refer to.
    if (lighting) {
        lighting->day = std::move(*day);
        lighting->night = std::move(night);
        lighting->showsAtNight = atNight;
    }
    return stats;
}

void neighborhoodCamera(Orbit& orbit, const fs::path& install, const ts2::scene::NeighborhoodSceneStats& stats) {
    orbit.settings = ts2::content::readCameras(install, "Neighborhood");
    // Besides reporting a missing camera, this guarantees the table has a row for front, back and
    // the clamp below.
    if (!orbit.settings || orbit.settings->zoomTable.empty())
        throw std::runtime_error("the game's Neighborhood camera was not found");
    const auto& table = orbit.settings->zoomTable;
    // The table may run from near to far or the other way, so both ends are compared. Rows in
    // between are not looked at.
    orbit.minDistance = std::min(table.front().zoom, table.back().zoom);
    orbit.maxDistance = std::max(table.front().zoom, table.back().zoom);
    float distance = 0;
    if (stats.savedCamera) {
        // The saved view holds the distance, the yaw and then the target's x, y and z.
        const auto& c = *stats.savedCamera;
        orbit.target = {c[2], c[3], c[4]};
        orbit.yaw = orbit.yawTarget = c[1];
        distance = c[0];
    } else {
        // The middle of the ground: a cell is 10 wide, so half the size is 5 per cell. A
        // neighborhood 128 cells wide has its middle at 640.
        orbit.target = {static_cast<float>(stats.sizeX) * 5, static_cast<float>(stats.sizeY) * 5, stats.seaLevel};
        // A start row outside the table goes to its nearest end: with five rows, 9 becomes 4 and
        // -1 becomes 0.
        const auto row = static_cast<std::size_t>(
            std::clamp<std::int32_t>(orbit.settings->startZoomRow, 0, static_cast<std::int32_t>(table.size()) - 1));
        distance = table[row].zoom;
    }
    orbit.setDistance(distance);
    orbit.applyTuning();
    orbit.gameKeys = true;
    // The goal and the distance target start equal to the current view. The distance is read back
    // from the orbit after setDistance and the tuning, not taken from the local value.
    orbit.goal = orbit.target;
    orbit.distanceTarget = orbit.distance;
    if (orbit.settings->hasConstrain) {
        const auto m = orbit.settings->constrainMargins;
        const float w = static_cast<float>(stats.sizeX) * 10, h = static_cast<float>(stats.sizeY) * 10;
        const auto hold = [](float v, float low, float high) { return v > high ? high : v < low ? low : v; };
        // Margins are shares of the size: with width 1280, 0.1 on the low side and 0.2 on the high
        // side, x stays between 128 and 1024. If the margins overlap, as with 0.6 and 0.7, the
        // upper bound is raised to the lower one and x is fixed at 768. All is captured by value
        // because the orbit keeps the function after this call returns.
        orbit.constraint = [m, w, h, hold](Vec3f& p) {
            p[0] = hold(p[0], m[0] * w, std::max(m[0] * w, (1 - m[2]) * w));
            p[1] = hold(p[1], m[1] * h, std::max(m[1] * h, (1 - m[3]) * h));
        };
        // Applied once at opening, since a saved view may lie outside the margins. The target gets
        // the same point, so that it agrees with the goal.
        orbit.constraint(*orbit.goal);
        orbit.target = *orbit.goal;
    }
}

// Lots come in package order, and one that is home to several families appears several times.
std::vector<std::uint32_t> livedInLots(const fs::path& folder) {
    std::vector<std::uint32_t> lots;
    try {
        ts2::dbpf::Package package(ts2::content::neighborhoodPackagePath(folder));
        for (const auto& entry : package.entries) {
            if (entry.key.type != kFamilyType || entry.key.instance >= kFamilyLimit) continue;
            const auto family = ts2::fami::readFamily(package.read(entry));
            if (family.hasHome() && !family.members.empty()) lots.push_back(family.homeLot);
        }
    } catch (const std::exception& e) {
        log::warnOnce(std::string("neighborhood: the families can't be read, no lot shows as lived in: ") + e.what(),
                      __FILE__, __LINE__);
    }
    return lots;
}

std::map<std::uint32_t, std::int32_t> familyWhereabouts(const fs::path& folder) {
    std::map<std::uint32_t, std::int32_t> where;
    try {
        ts2::dbpf::Package package(ts2::content::neighborhoodPackagePath(folder));
        for (const auto& entry : package.entries) {
            if (entry.key.type != kFamilyType) continue;
            const auto family = ts2::fami::readFamily(package.read(entry));
            // Unlike livedInLots this also takes families without members, so a lot can have an
            // entry here and still not count as lived in.
            if (family.hasHome()) where.try_emplace(family.homeLot, static_cast<std::int32_t>(family.currentLot));
        }
    } catch (const std::exception& e) {
        log::warnOnce(std::string("neighborhood: the families can't be read, apartment icons show as empty and "
                                  "plumbobs as at home: ") +
                          e.what(),
                      __FILE__, __LINE__);
    }
    return where;
}

void addPlumbobEffect(ts2::scene::SceneBuilder& builder, ts2::content::Effects& effects,
                      ts2::scene::NeighborhoodPlumbobs& plumbobs, const std::string& name,
                      const std::vector<std::array<float, 3>>& places) {
    // Leaves before the file lookup, so a group without lots causes no warning about its effect.
    if (places.empty()) return;
    const auto* file = effects.fileWith(name);
    if (!file) {
        log::warnOnce("neighborhood: no effects file has " + name + ", lots show none", __FILE__, __LINE__);
        return;
    }
    if (ts2::scene::addNeighborhoodPlumbobs(plumbobs, builder, *file, name, places) == 0)
        log::warnOnce("neighborhood: " + name + " plays nothing that can be shown yet", __FILE__, __LINE__);
}

// Sorts each lot with an imposter into one of four groups, then adds one plumbob effect per group.
void addLotPlumbobs(ts2::scene::SceneBuilder& builder, ts2::content::Effects& effects, const fs::path& folder,
                    const ts2::scene::NeighborhoodSceneStats& stats, ts2::scene::NeighborhoodPlumbobs& plumbobs) {
    const auto lived = livedInLots(folder);
    const auto where = familyWhereabouts(folder);
    std::vector<std::array<float, 3>> home, away, apartments, emptyApartments;
    for (const auto& lot : stats.lots) {
        if (!lot.hasImposter) continue;
        if (lot.units) {
            // A unit's number is looked up as a home lot. Unit 12 counts as at home if its family
            // is on lot 12, but not if it is on lot 30 or has no entry. A building with an empty
            // unit list goes to the empty ones.
            const bool anyHome = std::any_of(lot.units->begin(), lot.units->end(), [&](std::uint32_t u) {
                const auto w = where.find(u);
                return w != where.end() && w->second == static_cast<std::int32_t>(u);
            });
            (anyHome ? apartments : emptyApartments).push_back(lot.plumbobPlace);
            continue;
        }
        if (std::find(lived.begin(), lived.end(), lot.lotId) == lived.end()) continue;
        const auto w = where.find(lot.lotId);
        // A lived-in lot 7 whose family is on lot 9 is away; with the family on lot 7, or without
        // an entry, it counts as home.
        const bool elsewhere = w != where.end() && w->second != static_cast<std::int32_t>(lot.lotId);
        (elsewhere ? away : home).push_back(lot.plumbobPlace);
    }
    addPlumbobEffect(builder, effects, plumbobs, "fxNeighborhoodPlumbob", home);
    addPlumbobEffect(builder, effects, plumbobs, "EP3_NhoodPlumbobNoGlow", away);
    addPlumbobEffect(builder, effects, plumbobs, "EP8_NhoodApartment", apartments);
    addPlumbobEffect(builder, effects, plumbobs, "EP8_NhoodApartmentNoGlow", emptyApartments);
}

std::vector<ts2::scene::NeighborhoodLotRect> lotRects(const std::vector<ts2::scene::LotFootprint>& lots,
                                                      const ts2::scene::PaintedTerrain* terrain) {
    // A lot's elevation lifts its own ground, which has heights of its own: where its ground shows
    // is the neighborhood ground under the lot's middle.
    const bool grid = terrain && terrain->width > 0 && terrain->height > 0 && terrain->cellSize > 0 &&
                      terrain->heights.size() >= std::size_t(terrain->width) * terrain->height;
    const auto groundAt = [&](float x, float y) {
        const auto index = [&](float v, std::uint32_t count) {
            // Nearest grid point: with cells of 10, 47 gives 5. The clamp comes before the
            // conversion because a negative float can't be converted to an unsigned index, and it
            // gives places off the grid the height at its edge.
            const float at = std::round(v / terrain->cellSize);
            return static_cast<std::size_t>(std::clamp(at, 0.0f, static_cast<float>(count - 1)));
        };
        // Heights are stored row by row, so y is multiplied by the width.
        return terrain->heights[index(y, terrain->height) * terrain->width + index(x, terrain->width)];
    };
    std::vector<ts2::scene::NeighborhoodLotRect> rects;
    rects.reserve(lots.size());
    for (const auto& f : lots) {
        const float z =
            grid ? groundAt((f.bounds[0] + f.bounds[2]) / 2, (f.bounds[1] + f.bounds[3]) / 2) : f.baseHeight;
        // A height that isn't finite becomes 0, so the rectangle stays usable for picking.
        rects.push_back({f.lotId, f.bounds[0], f.bounds[1], f.bounds[2], f.bounds[3], std::isfinite(z) ? z : 0.0f});
    }
    return rects;
}

} // namespace app
