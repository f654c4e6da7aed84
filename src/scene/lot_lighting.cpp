/*
 * Lights a whole lot in passes over one shared Result. compute builds a grid per level and the
 * wall runs, then lights floors and walls from the lamps alone, since the light found on each
 * portal's wall face goes into making that portal's own sources. A second pass runs with lamps and
 * portals together, the same sources light a wider ground grid, corners are shaded, and the
 * finished floors and walls are gathered into room records. That order must hold, because each
 * stage reads what the earlier ones left in Result. Without a lot or its level grid 0, the Result
 * comes back empty.
 */
#include "scene/lot_lighting.hpp"

#include "diagnostics/log.hpp"
#include "scene/corner_shading.hpp"
#include "scene/floor_light.hpp"

#include <algorithm>
#include <cmath>
#include <set>

namespace ts2::scene::lotlighting {

const LightGrid* Result::levelGrid(std::int32_t level) const {
    // Subtracting in 64 bits keeps extreme levels from overflowing. With firstLevel -2, level 0 is
    // entry 2.
    const std::int64_t i = std::int64_t(level) - firstLevel;
    if (i < 0 || i >= std::int64_t(levels.size())) return nullptr;
    return &levels[std::size_t(i)];
}

// The result points into the lot's own grids, so the lot must outlive it. A grid with another cell
// size is left null, and the test then finds a floor on level 0 only.
FloorStops FloorStops::of(const content::Lot& lot) {
    FloorStops stops;
    stops.groundLevelIndex = lot.groundLevelIndex();
    if (!lot.levelGrids.empty() && lot.levelGrids.begin()->first == 0 &&
        lot.levelGrids.begin()->second.bytesPerCell == 8)
        stops.floors = &lot.levelGrids.begin()->second;
    if (const auto q = lot.levelGrids.find(21); q != lot.levelGrids.end() && q->second.bytesPerCell == 4)
        stops.floorQuarters = &q->second;
    return stops;
}

bool FloorStops::operator()(std::int32_t level, float x, float y) const {
    if (level == 0) return true;
    if (!floors || !floorQuarters) return false;
    // This has to come before the conversions to int below, which are undefined for NaN or for
    // values an int can't hold.
    if (!std::isfinite(x) || !std::isfinite(y) || x < 0 || y < 0 || x >= 4096 || y >= 4096) return false;
    const float tx = std::floor(x), ty = std::floor(y);
    const int ix = int(tx), iy = int(ty);
    // Stored levels count from the lowest one: with a ground index of 1, level 1 is stored level 2
    // and level -1 is stored level 0.
    const std::int64_t stored = std::int64_t(level) + groundLevelIndex;
    if (stored < 0 || stored > 0x7FFFFFFF || !floors->contains(int(stored), ix, iy)) return false;
    const auto cell = floorQuarters->cell(int(stored), ix, iy);
    if (cell.size() != 4) return false;
    const float fx = x - tx, fy = y - ty;
    int quarter;
    // The tile's two diagonals cut it into four triangles. A point at (0.2, 0.5) in the tile has
    // fy >= fx and a sum of 0.7, so it is in quarter 0, towards -x; (0.9, 0.5) has fy < fx and a
    // sum of 1.4, so it is in quarter 2, towards +x.
    if (fy >= fx) quarter = fx + fy < 1 ? 0 : 1;
    else quarter = fx + fy >= 1 ? 2 : 3;
    // Both grids must agree: a quarter stops light only when its floor value and its byte in the
    // quarter grid are non-zero.
    return floors->u16At(int(stored), ix, iy, std::size_t(quarter)) != 0 && cell[std::size_t(quarter)] != std::byte{0};
}

std::int32_t aroundMargin(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0 || width > 256 || height > 256) return 0;
    // Half the space left up to 256 tiles on the longer side, at most 16: a 64 by 64 lot gets 16,
    // a 240 by 200 lot gets 8, and a side of 255 or 256 gets 0. lightAround works out the same
    // margin itself, so change both together.
    return std::min((256 - std::max(width, height)) / 2, 16);
}

std::int16_t roomInLevel(const Result& result, std::int32_t level, float x, float y) {
    const LightGrid* grid = result.levelGrid(level);
    if (!grid || !std::isfinite(x) || !std::isfinite(y) || x < 0 || y < 0) return 0;
    if (!(x < float(grid->width)) || !(y < float(grid->height))) return 0;
    const float fx = std::floor(x), fy = std::floor(y);
    const int tx = int(fx), ty = int(fy);
    // Offsets from the tile's centre; their signs pick one of the tile's 2 by 2 cells. The point
    // (3.7, 2.2) has offsets 0.2 and -0.3, which gives cell (7, 4).
    const float ox = x - fx - 0.5f, oy = y - fy - 0.5f;
    const std::size_t tile = std::size_t(ty) * std::size_t(grid->width) + std::size_t(tx);
    if (tile >= grid->tiles.size()) return 0;
    std::size_t slot;
    // A cell holds two slots, one for each side of a diagonal. For offsets 0.2 and -0.3, diagonal
    // 1 tests the sum -0.1 and takes slot 0.
    switch (grid->tiles[tile].diagonal) {
    case 0: slot = 0; break;
    case 1: slot = ox + oy >= 0 ? 1 : 0; break;
    case 2: slot = oy >= ox ? 1 : 0; break;
    default: slot = 1; break;
    }
    const LightGrid::Cell* cell = grid->cellAt(ox >= 0 ? 2 * tx + 1 : 2 * tx, oy >= 0 ? 2 * ty + 1 : 2 * ty);
    if (!cell || !cell->slots[slot].used) return 0;
    return cell->slots[slot].room;
}

Color floorLightAt(const Result& result, std::int32_t level, float x, float y) {
    const LightGrid* grid = result.levelGrid(level);
    return grid ? sampleFloorLight(*grid, x, y) : Color{0, 0, 0};
}

namespace {

// Must run before lightFloor, which spreads light by these values. An ambient strength of 0.5 with
// a colour component of 0.8 gives 0.4. The wall step count serves the floors as well.
void setFloorTuning(LightGrid& grid, const Settings& s) {
    for (std::size_t ch = 0; ch < 3; ++ch) {
        grid.insideAmbient[ch] = s.insideFloorAmbient * s.insideAmbientColor[ch];
        grid.outsideAmbient[ch] = s.outsideFloorAmbient * s.outsideAmbientColor[ch];
    }
    grid.floorThreshold = s.floorThreshold;
    grid.propagationSteps = s.wallPropagationSteps;
    grid.outdoorSampleLessAmbient = s.outdoorSampleLessAmbient;
}

// Lights every level's floor, then the walls, and returns true only when each of those calls
// reported that it finished.
bool lightPass(Result& result, const Settings& s, const std::vector<LightSource>& sources, const FloorStops& stops) {
    bool done = true;
    // Cell coordinates are half tiles, so cell 5 is asked about at 2.5.
    const FloorStop floorStop = [&stops](std::int32_t cx, std::int32_t cy, std::int32_t level) {
        return stops(level, float(cx) / 2, float(cy) / 2);
    };
    for (LightGrid& grid : result.levels) {
        setFloorTuning(grid, s);
        // The call stands left of && so that a level is still lit after an earlier one came back
        // incomplete.
        done = lightFloor(grid, sources, floorStop) && done;
    }
    auto& walls = result.wallLight;
    for (std::size_t ch = 0; ch < 3; ++ch) {
        walls.insideWallLight[ch] = s.insideWallAmbient * s.insideAmbientColor[ch];
        walls.outsideWallLight[ch] = s.outsideWallAmbient * s.outsideAmbientColor[ch];
    }
    walls.wallThreshold = s.wallThreshold;
    walls.propagationSteps = s.wallPropagationSteps;
    walls.brightFloorContribution = s.brightWallFloorContribution;
    walls.darkFloorContribution = s.darkWallFloorContribution;
    const walllight::FloorStopAt wallStop = [&stops](float x, float y, std::int32_t level) {
        return stops(level, x, y);
    };
    // Walls take floor light from the level grids, so the loop above must have lit them all first.
    const walllight::FloorSampler sampler = [&result](float x, float y, std::int32_t level) {
        return floorLightAt(result, level, x, y);
    };
    return walllight::lightWalls(walls, sources, wallStop, sampler) && done;
}

// Sets the ground level in the middle of a larger plan and lights that twice, with all sources and
// with none. When no margin fits, both grids stay as they were.
void lightAround(Result& result, const Inputs& inputs, const Settings& s,
                 const std::vector<wallruns::MappedWall>& wallMap, const std::vector<LightSource>& sources,
                 const FloorStops& stops) {
    const LevelFloor ground = makeLevelFloor(*inputs.lot, 0, wallMap);
    const std::int32_t w = ground.width, h = ground.height;
    if (w <= 0 || h <= 0 || w > 256 || h > 256 || (256 - std::max(w, h)) / 2 == 0) return;
    const std::int32_t m = std::min((256 - std::max(w, h)) / 2, 16);
    LevelFloor plan;
    plan.level = 0;
    plan.width = w + 2 * m;
    plan.height = h + 2 * m;
    const std::size_t count = std::size_t(plan.width) * std::size_t(plan.height);
    // Margin tiles keep these values: floor 1 and no walls.
    plan.floor.assign(count, 1);
    plan.walls.assign(count, 0);
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            const std::size_t from = std::size_t(y) * std::size_t(w) + std::size_t(x);
            // For a 64 by 64 lot with margin 16, the plan is 96 wide, and lot tile (2, 3) goes
            // from index 194 to 19 * 96 + 18 = 1842.
            const std::size_t to = std::size_t(y + m) * std::size_t(plan.width) + std::size_t(x + m);
            if (from < ground.floor.size()) plan.floor[to] = ground.floor[from];
            if (from < ground.walls.size()) plan.walls[to] = ground.walls[from];
        }
    // The lookup knows only lot coordinates, so the margin is taken off first; a point in the
    // margin is room 0, outside.
    if (inputs.roomAt)
        plan.roomAt = [&roomAt = inputs.roomAt, m, w, h](float x, float y) -> std::int16_t {
            const float lx = x - float(m), ly = y - float(m);
            if (!(lx >= 0 && lx < float(w) && ly >= 0 && ly < float(h))) return 0;
            return roomAt(0, lx, ly);
        };
    else plan.roomAt = [](float, float) -> std::int16_t { return 0; };
    result.around = makeLightGrid(plan);
    if (!result.around.valid()) return;
    setFloorTuning(result.around, s);
    // Copied after tuning and before lighting, so both grids start out the same.
    result.aroundWithoutSources = result.around;
    std::vector<LightSource> moved = sources;
    // Sources are in lot coordinates, and the plan's origin lies one margin further out. A copy is
    // moved, leaving the caller's list as it was.
    for (LightSource& source : moved) {
        source.minX += float(m);
        source.maxX += float(m);
        source.minY += float(m);
        source.maxY += float(m);
    }
    const FloorStop stop = [&stops, m](std::int32_t cx, std::int32_t cy, std::int32_t level) {
        return stops(level, float(cx) / 2 - float(m), float(cy) / 2 - float(m));
    };
    result.complete = lightFloor(result.around, moved, stop) && result.complete;
    result.complete = lightFloor(result.aroundWithoutSources, {}, stop) && result.complete;
}

// Builds the key under which the portal's wall face is looked up. Segment ends are rounded to
// whole numbers, so 3.9996 becomes 4; clamping keeps large values within 32 bits, and a level that
// isn't finite counts as 0.
wallruns::Key portalKey(const portalrecords::WindowPart& window) {
    const auto round = [](float v) { return std::int32_t(std::lround(std::clamp(v, -1.0e9f, 1.0e9f))); };
    const float level = std::isfinite(window.level) ? std::clamp(window.level, -1.0e9f, 1.0e9f) : 0.0f;
    return wallruns::keyOf(std::int32_t(std::trunc(level)), round(window.segment[0]), round(window.segment[1]),
                           round(window.segment[2]), round(window.segment[3]));
}

} // namespace

Result compute(const Inputs& inputs, const Settings& s) {
    Result result;
    if (!inputs.lot) return result;
    const content::Lot& lot = *inputs.lot;
    const auto first = lot.levelGrids.find(0);
    if (first == lot.levelGrids.end()) return result;

    std::int32_t levelCount = std::int32_t(std::min<std::uint32_t>(first->second.levelCount, 0x7FFFFFFF));
    if (levelCount > kLitLevelLimit) {
        log::warnOnce("lot lighting: levels past 16 are left unlit", __FILE__, __LINE__);
        levelCount = kLitLevelLimit;
    }
    // Levels below ground get negative numbers: a ground index of 2 with five levels gives levels
    // -2 to 2.
    result.firstLevel = -std::clamp(lot.groundLevelIndex(), 0, levelCount);

    // An empty type filter is passed on as an empty WallFilter; wrapping it in the lambda would
    // throw when first called.
    const wallruns::WallFilter filter =
        inputs.wallTypeFilter
            ? wallruns::WallFilter([&f = inputs.wallTypeFilter](std::int32_t type) { return f(std::uint32_t(type)); })
            : wallruns::WallFilter();
    const auto wallMap = wallruns::wallMap(lot, filter);

    for (std::int32_t level = result.firstLevel; level < result.firstLevel + levelCount; ++level) {
        LevelFloor plan = makeLevelFloor(lot, level, wallMap);
        if (inputs.roomAt)
            plan.roomAt = [&roomAt = inputs.roomAt, level](float x, float y) { return roomAt(level, x, y); };
        result.levels.push_back(makeLightGrid(plan));
    }

    // Without roomAt the rooms come from the grids just built, so the loop above has to finish
    // before the wall runs are made.
    const wallruns::RoomLookup roomLookup = [&inputs, &result](std::int32_t level, float x, float y) {
        return inputs.roomAt ? inputs.roomAt(level, x, y) : roomInLevel(result, level, x, y);
    };
    result.wallRuns = wallruns::buildRuns(wallMap, roomLookup, wallruns::floorSolidOf(lot));
    result.wallLight.walls = result.wallRuns.walls;
    result.complete = result.wallRuns.complete;

    const FloorStops stops = FloorStops::of(lot);
    result.complete = lightPass(result, s, inputs.lights, stops) && result.complete;

    // Windows and doors, grouped by the room their lamps stand in.
    std::vector<LightSource> working = inputs.lights;
    std::map<std::int16_t, std::vector<const portalrecords::PortalRecord*>> groups;
    for (const auto& record : inputs.portals) groups[record.fromRoom].push_back(&record);
    for (const auto& [fromRoom, records] : groups) {
        std::vector<portalrecords::WindowPart> parts;
        parts.reserve(records.size());
        // parts[i] and records[i] are read as a pair below, so sharing the light must neither
        // reorder nor drop entries.
        for (const auto* record : records) parts.push_back(record->window);
        shareWindowLight(parts, s.portalSuppressionRadius, s.portalSuppressionAmount, s.portalCornerSuppressionAmount);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const auto& record = *records[i];
            PortalLight light;
            light.room = parts[i].toRoom;
            light.window = parts[i];
            light.spillPoint = record.spillPoint;
            light.lampPosition = record.lampPosition;
            light.lampDirection = record.lampDirection;
            light.spot = record.spot;
            light.coneAngle = record.coneAngle;
            light.conePenumbra = record.conePenumbra;
            // This reads the first pass, which isn't repeated inside the loop, so one portal's
            // light never feeds another's.
            const Color atOpening =
                walllight::faceLight(result.wallLight, result.wallRuns.keys, portalKey(parts[i]),
                                     s.outdoorSampleLessAmbient, s.outsideAmbientColor, s.outsideWallAmbient);
            light.light = walllight::portalLight(parts[i], fromRoom == 0, s, atOpening);
            light.lit = true;
            working.insert(working.end(), light.light.sources.begin(), light.light.sources.end());
            result.portalLights.push_back(std::move(light));
        }
    }

    // Starts again from the wall runs' untouched copy, so that nothing the first pass wrote to the
    // walls is carried into this one.
    result.wallLight.walls = result.wallRuns.walls;
    result.complete = lightPass(result, s, working, stops) && result.complete;
    lightAround(result, inputs, s, wallMap, working, stops);

    // Comes after the last pass, as the reset above would discard earlier shading, and before the
    // gathering, which reads the shaded light. The two grids around the lot are left unshaded.
    walllight::shadeWallCorners(result.wallLight);
    const auto corners = walllight::findCorners(result.wallLight, result.wallRuns.keys);
    for (LightGrid& grid : result.levels) walllight::shadeFloorCorners(grid, corners);

    RoomLookups lookups;
    lookups.quarterRoom = inputs.quarterRoom;
    lookups.wallRoom = [&inputs](const wallruns::Key& key) -> std::int16_t {
        if (!inputs.roomAt) return 0;
        return wallruns::roomOf(key,
                                [&inputs](std::int32_t level, float x, float y) { return inputs.roomAt(level, x, y); });
    };
    lookups.coveringColor = inputs.coveringColor;
    lookups.floorLight = [&result](std::int32_t level, float x, float y) { return floorLightAt(result, level, x, y); };
    lookups.wallLight = [&result](const wallruns::Key& key) {
        return walllight::faceLight(result.wallLight, result.wallRuns.keys, key, false, {0, 0, 0}, 0);
    };
    std::vector<PortalSummary> summaries;
    for (const auto& light : result.portalLights)
        if (light.lit)
            summaries.push_back({light.room, light.window.normal[0], light.window.normal[1], light.light.roomLight});
    auto gathered =
        gatherRoomLight(lot, lookups, summaries, s.roomSaturation, s.roomCeilingStrength, s.roomPortalStrength);
    const std::int32_t emptyLimit = std::min(inputs.roomCount, kEmptyRoomLimit);
    // Gives rooms with nothing gathered an empty sum, so they get a record too; existing sums are
    // kept. A roomCount of 5 covers ids 1 to 4.
    for (std::int32_t id = 1; id < emptyLimit; ++id) gathered.try_emplace(std::int16_t(id));

    std::set<std::int16_t> lit;
    // Taken from the full list, so a room lit only through a window counts as lit as well.
    for (const auto& source : working) lit.insert(source.room);
    for (const auto& [id, sum] : gathered) {
        if (id <= 0) continue;
        result.rooms[id] = roomOf(sum, s.unlitRoomColor, s.unlitRoomThreshold, lit.count(id) != 0, s.objectRoom,
                                  s.simRoom, s.wallRoom);
    }
    return result;
}

} // namespace ts2::scene::lotlighting
