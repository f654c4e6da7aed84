#pragma once
// The benchmarks' lots built in code: the lot-scene benchmark's 64 x 64 two-storey lot (heights,
// floors, paints, a pool wall and a roof), and that lot grown into a furnished house of 15 rooms:
// 400 unit walls on two storeys, diagonal ones among them, and 300 objects (60 lamps, 8 doors,
// 12 windows and 220 chairs), with an install of their models and definitions and a lot package of
// their scene records. The lot light's benchmarks light it; the lot light's scene benchmarks
// reuse it.

#include "../../tests/scene/lot_model.hpp"
#include "../../tests/scene/scene_fixture.hpp"
#include "content/lighting.hpp"
#include "content/lot.hpp"
#include "formats/cobject.hpp"
#include "formats/object_data.hpp"
#include "formats/roofs.hpp"
#include "formats/wall_graph.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace furnishedlot {

using namespace ts2;

// 64 x 64 tiles on two storeys: ground heights rising a little east of x = 20, three floor
// coverings over tiles 10..49 on both storeys, a grass and sand paint, a curved pool wall, a
// hipped roof, and unit walls along every eighth line.
inline content::Lot twoStoreyLot() {
    content::Lot lot = lotmodel::flatLot(64, 2);
    lot.levelGrids[1] = lotmodel::heightGrid(65, 65, 2, [](int l, int x, int y) {
        return float(l) * 3.0f + (x < 20 ? 0.0f : 0.05f * float((x * 3 + y) % 7));
    });
    auto& cov = lot.levelGrids[0]; // the floor coverings
    for (int l = 0; l < 2; ++l)
        for (int x = 10; x < 50; ++x)
            for (int y = 10; y < 50; ++y)
                for (std::size_t q = 0; q < 4; ++q) lotmodel::setU16(cov, l, x, y, q, std::uint16_t(1 + (x + y) % 3));
    lot.floorPatternMap[1] = {"wood", 1};
    lot.floorPatternMap[2] = {"tile", 1};
    lot.floorPatternMap[3] = {"carpet", 1};
    lot.texturePaints = lotrecords::LotTexturePaints{{}, "grass", {"sand"}};
    auto& paint = lot.tileGrids[23740];
    paint.width = paint.height = 257;
    paint.bytesPerCell = 1;
    paint.cells.resize(257 * 257);
    for (std::size_t k = 0; k < paint.cells.size(); ++k) paint.cells[k] = std::byte(k % 97 < 40 ? 200 : 0);
    lot.curvedPoolWalls = {{30, 30, 0}};
    // Rooms of 8 x 8 tiles on both storeys: unit wall segments along every eighth line.
    lotrecords::WallGraph graph;
    graph.tilesX = graph.tilesY = 64;
    graph.levelCount = 2;
    std::uint32_t node = 1;
    std::int32_t id = 1;
    const auto addWall = [&](float x0, float y0, float x1, float y1, int floor) {
        graph.nodes.push_back({node, x0, y0, floor});
        graph.nodes.push_back({node + 1, x1, y1, floor});
        graph.walls.push_back({id, node, 1, node + 1, 1});
        lot.wallLayer.push_back({id, 1, 0xFFFF, 0xFFFF});
        node += 2;
        ++id;
    };
    for (int floor = 0; floor < 2; ++floor)
        for (int line = 8; line < 64; line += 8)
            for (int k = 8; k < 56; ++k) {
                addWall(float(line), float(k), float(line), float(k + 1), floor);
                addWall(float(k), float(line), float(k + 1), float(line), floor);
            }
    lot.wallGraph = graph;
    lot.roofs = {lotrecords::Roof{1, 10, 10, 1, 50, 30, 0, 3, 0, 0.5f, 0}};
    return lot;
}

// The house: tiles 16..47 x 16..39 on both storeys, its corner at (16, 16) cut off by a diagonal
// wall from (16, 22) to (22, 16). The ground storey holds eight rooms of 8 x 12 tiles (rooms 1..8,
// west to east, the north row first); the upper storey four such rooms along the north side
// (9..12), two along the south side parted at x = 32 (13, 14) and a closet cut off room 14's
// south-east corner by a diagonal wall from (44, 40) to (48, 36) (15).
inline constexpr std::int32_t kRoomCount = 16; // one more than the largest room id

inline std::int16_t roomAt(std::int32_t level, float x, float y) {
    if (!(x >= 16 && x < 48 && y >= 16 && y < 40) || x + y < 38) return 0;
    const int column = int((x - 16) / 8);
    if (level == 0) return std::int16_t(1 + column + (y < 28 ? 0 : 4));
    if (level != 1) return 0;
    if (y < 28) return std::int16_t(9 + column);
    if (x < 32) return 13;
    return x + y > 84 ? 15 : 14;
}

// The room of a tile quarter: quarter 0 lies towards -x, 1 towards +y, 2 towards +x, 3 towards -y.
inline std::int16_t quarterRoom(std::int32_t level, std::int32_t x, std::int32_t y, std::int32_t quarter) {
    constexpr float kOffsets[4][2] = {{-0.25f, 0}, {0, 0.25f}, {0.25f, 0}, {0, -0.25f}};
    const auto& d = kOffsets[std::size_t(quarter & 3)];
    return roomAt(level, float(x) + 0.5f + d[0], float(y) + 0.5f + d[1]);
}

// One door or window: where it stands and its facing, which turns its light's -y across its wall.
struct Opening {
    int storey;
    float x, y;
    std::int16_t facing;
};

// Facing 0 shines towards +x, 2 towards -y, 4 towards -x, 6 towards +y.
inline const std::vector<Opening>& doors() {
    static const std::vector<Opening> list{
        {0, 24.5f, 21.5f, 0}, {0, 32.5f, 21.5f, 0}, {0, 40.5f, 21.5f, 0}, {0, 27.5f, 28.5f, 2},
        {0, 43.5f, 28.5f, 2}, {1, 32.5f, 21.5f, 0}, {1, 20.5f, 28.5f, 2}, {1, 32.5f, 33.5f, 0},
    };
    return list;
}
inline const std::vector<Opening>& windows() {
    static const std::vector<Opening> list{
        {0, 28.5f, 16.5f, 6}, {0, 36.5f, 16.5f, 6}, {0, 44.5f, 16.5f, 6}, {0, 20.5f, 39.5f, 2},
        {0, 36.5f, 39.5f, 2}, {0, 47.5f, 22.5f, 4}, {0, 47.5f, 34.5f, 4}, {1, 26.5f, 16.5f, 6},
        {1, 42.5f, 16.5f, 6}, {1, 24.5f, 39.5f, 2}, {1, 16.5f, 32.5f, 0}, {1, 47.5f, 22.5f, 4},
    };
    return list;
}

inline constexpr std::uint32_t kLampGuid = 0x5B000001, kDoorGuid = 0x5B000002, kWindowGuid = 0x5B000003,
                               kChairGuid = 0x5B000004;
inline constexpr std::uint32_t kObjectRecordType = 0xFA1C39F7;

// The house's walls: every straight or diagonal run split into unit walls of one tile each.
inline lotrecords::WallGraph houseWalls(std::vector<lotrecords::WallLayerEntry>& layer) {
    lotrecords::WallGraph graph;
    graph.tilesX = graph.tilesY = 64;
    graph.levelCount = 2;
    graph.values = {0};
    std::uint32_t node = 1;
    std::int32_t id = 1;
    const auto run = [&](int floor, int x0, int y0, int x1, int y1) {
        const int dx = (x1 > x0) - (x1 < x0), dy = (y1 > y0) - (y1 < y0);
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int k = 0; k < steps; ++k) {
            graph.nodes.push_back({node, float(x0 + k * dx), float(y0 + k * dy), floor});
            graph.nodes.push_back({node + 1, float(x0 + (k + 1) * dx), float(y0 + (k + 1) * dy), floor});
            graph.walls.push_back({id, node, 0, node + 1, 0});
            layer.push_back({id, 1, 1, 1});
            node += 2;
            ++id;
        }
    };
    for (int floor = 0; floor < 2; ++floor) {
        run(floor, 22, 16, 48, 16);
        run(floor, 48, 16, 48, 40);
        run(floor, 48, 40, 16, 40);
        run(floor, 16, 40, 16, 22);
        run(floor, 16, 22, 22, 16);
        run(floor, 16, 28, 48, 28);
    }
    for (int x : {24, 32, 40}) run(0, x, 16, x, 40);
    for (int x : {24, 32, 40}) run(1, x, 16, x, 28);
    run(1, 32, 28, 32, 40);
    run(1, 44, 40, 48, 36);
    graph.lastWords = {std::int32_t(node), id};
    return graph;
}

// The install of the house's models (a lamp, a door and a window with lights, a chair without)
// and their definitions, the lot and the lot package of the objects' scene records.
struct FurnishedLot {
    scenetest::FixtureInstall install;
    content::Lot lot;
    std::filesystem::path package;
    std::size_t lampCount = 0;

    FurnishedLot() {
        // A light's -z, the way it shines, turned to the model's -y.
        constexpr std::array<float, 4> alongMinusY{-0.70710677f, 0, 0, 0.70710677f};
        const auto light = [](const char* tag) {
            scenegraph::Light l;
            l.lightClass = "cPointLight";
            l.tag = tag;
            l.intensity = 1.2f;
            l.color = {1, 0.9f, 0.75f};
            l.falloffRate = 2;
            return l;
        };
        dbpf::PackageImage models;
        scenetest::putLitModel(models, "benchlamp", {scenetest::box("shade", "benchlamp_shade")},
                               {{light("benchlamp_light"), {0, 0, 1.4f}}});
        scenetest::putLitModel(models, "benchdoor", {scenetest::box("leaf", "benchdoor_leaf")},
                               {{light("benchdoor_light"), {0, 0, 1.0f}, alongMinusY}});
        scenetest::putLitModel(models, "benchwindow", {scenetest::box("pane", "benchwindow_pane")},
                               {{light("benchwindow_light"), {0, 0, 1.5f}, alongMinusY}});
        scenetest::putModel(models, "benchchair", {scenetest::box("seat", "benchchair_seat")});
        dbpf::PackageImage objects;
        const std::pair<std::uint32_t, std::uint16_t> definitions[] = {
            {kLampGuid, 4}, {kDoorGuid, 8}, {kWindowGuid, 9}, {kChairGuid, 4}};
        for (const auto& [guid, type] : definitions) {
            // The definition's 64-byte name, then its words: the type at 9, the GUID at 14 and 15.
            std::vector<std::byte> bytes(64, std::byte{0});
            for (std::size_t i = 0; i < 80; ++i) {
                const std::uint16_t word = i == 9    ? type
                                           : i == 14 ? std::uint16_t(guid & 0xFFFF)
                                           : i == 15 ? std::uint16_t(guid >> 16)
                                                     : 0;
                bytes.push_back(std::byte(word & 0xFF));
                bytes.push_back(std::byte(word >> 8));
            }
            objects.put({0x4F424A44, 0x7F000000 | (guid & 0xFF), 0x41A7, 0}, bytes);
        }
        install.write(models, objects);

        lot = twoStoreyLot();
        lot.wallLayer.clear();
        lot.wallGraph = houseWalls(lot.wallLayer);
        lot.wallPatternMap[1] = {"plaster", 1};
        // The ground carries everywhere, the upper storey's floor where it is covered.
        auto support = lotmodel::levelGrid(64, 64, 2, 4);
        for (int x = 0; x < 64; ++x)
            for (int y = 0; y < 64; ++y)
                for (std::size_t q = 0; q < 4; ++q) {
                    support.mutableCell(0, x, y)[q] = std::byte{1};
                    support.mutableCell(1, x, y)[q] = std::byte(x >= 10 && x < 50 && y >= 10 && y < 50 ? 1 : 0);
                }
        lot.levelGrids[21] = support;

        dbpf::PackageImage records;
        std::uint32_t nextId = 1;
        const auto add = [&](std::uint32_t guid, const char* model, int storey, float x, float y, std::int16_t facing) {
            content::LotObject o;
            o.id = nextId++;
            o.record.reals1 = {x, y, 0, 0};
            o.record.number1 = storey + 1;
            o.record.number2 = -1;
            o.record.objectData[xobj::od::direction] = facing;
            o.record.objectData[xobj::od::room] = roomAt(storey, x, y);
            objt::ObjectTypeTable::Entry entry;
            entry.definitionId = guid;
            entry.typeId = std::uint16_t(1 + (guid & 0xFF));
            entry.name = model;
            o.typeEntry = entry;
            lot.objects.push_back(o);
            cobject::Record record;
            record.object.name = model;
            records.put({kObjectRecordType, 0xFFFFFFFF, o.id, 0}, cobject::writeRecord(record));
        };
        // Every room's floor tiles, away from the diagonal walls, in row order.
        std::vector<std::vector<std::array<float, 2>>> tiles(kRoomCount);
        for (int storey = 0; storey < 2; ++storey)
            for (int y = 16; y < 40; ++y)
                for (int x = 16; x < 48; ++x) {
                    const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
                    if (std::fabs(cx + cy - 38) < 1 || (storey == 1 && std::fabs(cx + cy - 84) < 1)) continue;
                    if (const auto room = roomAt(storey, cx, cy); room > 0)
                        tiles[std::size_t(room)].push_back({cx, cy});
                }
        // Four lamps spread over each room, then the doors and windows, then 220 chairs on every
        // sixth free tile of the house.
        std::vector<std::array<float, 3>> used;
        for (std::int16_t room = 1; room < kRoomCount; ++room) {
            const auto& list = tiles[std::size_t(room)];
            const int storey = room >= 9 ? 1 : 0;
            for (std::size_t i = 0; i < 4; ++i) {
                const auto& t = list[(i * list.size()) / 4 + list.size() / 8];
                add(kLampGuid, "benchlamp", storey, t[0], t[1], std::int16_t(i * 2));
                used.push_back({float(storey), t[0], t[1]});
                ++lampCount;
            }
        }
        for (const Opening& d : doors()) add(kDoorGuid, "benchdoor", d.storey, d.x, d.y, d.facing);
        for (const Opening& w : windows()) add(kWindowGuid, "benchwindow", w.storey, w.x, w.y, w.facing);
        for (const Opening& o : doors()) used.push_back({float(o.storey), o.x, o.y});
        for (const Opening& o : windows()) used.push_back({float(o.storey), o.x, o.y});
        std::size_t chairs = 0, k = 0;
        for (std::int16_t room = 1; room < kRoomCount && chairs < 220; ++room)
            for (const auto& t : tiles[std::size_t(room)]) {
                const float storey = room >= 9 ? 1.0f : 0.0f;
                if (std::find(used.begin(), used.end(), std::array<float, 3>{storey, t[0], t[1]}) != used.end())
                    continue;
                if (k++ % 6 != 0 || chairs == 220) continue;
                add(kChairGuid, "benchchair", int(storey), t[0], t[1], std::int16_t(k % 8));
                ++chairs;
            }
        package = install.folder.path() / "furnished.package";
        scenetest::writeImage(package, records);
    }
};

// The lighting sections of the house's lights: each lamp an area light over 3 x 3 tiles, each
// window and door one reaching two tiles into its room.
inline void addLightSections(content::Lighting& lighting) {
    auto& lamp = lighting.overrides["benchlamp_light"];
    lamp.diffusionSourceIntensity = 1.0f;
    lamp.diffusionSourceMin = std::array<float, 2>{-1.5f, -1.5f};
    lamp.diffusionSourceMax = std::array<float, 2>{1.5f, 1.5f};
    lamp.diffusionSourceColor = content::Lighting::Vector{1, 0.9f, 0.8f};
    for (const char* name : {"benchdoor_light", "benchwindow_light"}) {
        auto& opening = lighting.overrides[name];
        opening.diffusionSourceIntensity = 0.8f;
        opening.diffusionSourceMin = std::array<float, 2>{-1, 0};
        opening.diffusionSourceMax = std::array<float, 2>{1, 2};
    }
}

// A day's lighting state: the objects' modifiers and the sun, sky and fill lights.
inline content::Lighting::State dayState() {
    content::Lighting::State state;
    state.modifiers["insideObjects"] = {1, 1, 1, 1};
    state.modifiers["outsideObjects"] = {0.8f, 0.8f, 1, 1};
    state.lights["sun"] = {{0.3f, 0.4f, 1}, {1, 0.95f, 0.9f}, 1.2f};
    state.lights["sky"] = {{0, 0, 1}, {0.45f, 0.55f, 0.75f}, 0.5f};
    state.lights["fill1"] = {{-0.5f, -0.3f, 0.6f}, {0.3f, 0.3f, 0.35f}, 0.3f};
    state.skylight = content::Lighting::Vector{0.4f, 0.6f, 1.0f};
    return state;
}

} // namespace furnishedlot
