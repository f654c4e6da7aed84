// The lot the scripted build road saved, read again beside the lot as it was: the test that
// child-process road calls (ORVANE_BUILD_ROAD_INSTALL, ORVANE_BUILD_ROAD_BEFORE and
// ORVANE_BUILD_ROAD_AFTER name the install and the two lots; ORVANE_BUILD_ROAD_WALLS,
// ORVANE_BUILD_ROAD_ROOMS, ORVANE_BUILD_ROAD_PAINTED (the covering's name and its sides),
// ORVANE_BUILD_ROAD_DOOR (the door's GUID in hex and where it stands) and ORVANE_BUILD_ROAD_FUNDS
// what the build added and the funds left); skipped without them. ORVANE_BUILD_ROAD_SOLD names, in
// hex, the GUID of an object that was bought, put down and sold again: the saved lot keeps none more.
// The saved lot's scene, built again, draws the new door where lot life showed it, cutting its wall.

#include "content/lot_reader.hpp"
#include "formats/cobject.hpp"
#include "formats/object_data.hpp"
#include "formats/package.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/lot_scene.hpp"
#include "scene/object_footprint.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/route/wall_edge_grid.hpp"
#include "sim/sim_clock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kDefinitionType = 9; // object-definition word: 8 doors, 9 windows

std::size_t wallsOf(const ts2::content::Lot& lot) { return lot.wallGraph ? lot.wallGraph->walls.size() : 0; }

// The rooms the walls bound: every room number on either side of a wall.
std::size_t roomsOf(const ts2::content::Lot& lot) {
    std::set<std::int32_t> rooms;
    if (lot.wallGraph)
        for (const auto& wall : lot.wallGraph->walls)
            for (const std::int32_t room : {wall.valueA, wall.valueB})
                if (room > 0) rooms.insert(room);
    return rooms.size();
}

// The wall sides that carry the covering of that name.
std::size_t sidesPainted(const ts2::content::Lot& lot, const std::string& covering) {
    std::size_t n = 0;
    const auto named = [&](std::uint16_t pattern) {
        const auto it = lot.wallPatternMap.find(pattern);
        return it != lot.wallPatternMap.end() && it->second.name == covering;
    };
    for (const auto& entry : lot.wallLayer)
        n += (named(entry.frontPattern) ? 1 : 0) + (named(entry.backPattern) ? 1 : 0);
    return n;
}

struct Point {
    float x = 0, y = 0;
};

// The walls of the lot as segments between their nodes, on the lot plane.
std::vector<std::pair<Point, Point>> wallSegments(const ts2::content::Lot& lot) {
    std::vector<std::pair<Point, Point>> out;
    if (!lot.wallGraph) return out;
    const auto node = [&](std::uint32_t id) {
        for (const auto& n : lot.wallGraph->nodes)
            if (n.id == id) return Point{n.x, n.y};
        return Point{-1, -1};
    };
    for (const auto& wall : lot.wallGraph->walls) out.emplace_back(node(wall.nodeA), node(wall.nodeB));
    return out;
}

bool onSegment(Point p, std::pair<Point, Point> s) {
    const float dx = s.second.x - s.first.x, dy = s.second.y - s.first.y;
    const float length = dx * dx + dy * dy;
    if (length <= 0) return false;
    const float t = ((p.x - s.first.x) * dx + (p.y - s.first.y) * dy) / length;
    const float ex = s.first.x + t * dx - p.x, ey = s.first.y + t * dy - p.y;
    return t >= 0 && t <= 1 && std::sqrt(ex * ex + ey * ey) < 0.05f;
}

// The objects of that GUID in the saved simulation.
std::vector<const ts2::sim::SimObject*> objectsOf(const ts2::sim::LotSimulation& simulation, std::uint32_t guid) {
    std::vector<std::int16_t> ids;
    simulation.world.objectIds(0, ids);
    std::vector<const ts2::sim::SimObject*> out;
    for (const std::int16_t id : ids)
        if (const auto* o = simulation.world.object(id); o && o->guid() == guid) out.push_back(o);
    return out;
}

TEST(BuildRoadSaved, TheSavedLotKeepsWhatTheStepsBuiltAndPaidFor) {
    const char* install = std::getenv("ORVANE_BUILD_ROAD_INSTALL");
    const char* before = std::getenv("ORVANE_BUILD_ROAD_BEFORE");
    const char* after = std::getenv("ORVANE_BUILD_ROAD_AFTER");
    const char* walls = std::getenv("ORVANE_BUILD_ROAD_WALLS");
    const char* rooms = std::getenv("ORVANE_BUILD_ROAD_ROOMS");
    const char* painted = std::getenv("ORVANE_BUILD_ROAD_PAINTED");
    const char* funds = std::getenv("ORVANE_BUILD_ROAD_FUNDS");
    const char* door = std::getenv("ORVANE_BUILD_ROAD_DOOR");
    if (!install || !before || !after || !walls || !rooms || !painted || !funds || !door)
        GTEST_SKIP() << "no saved lot named";
    const ts2::content::Lot old = ts2::content::readLot(before);
    const ts2::content::Lot built = ts2::content::readLot(after);
    EXPECT_EQ(wallsOf(built) - wallsOf(old), std::stoul(walls));
    EXPECT_EQ(roomsOf(built) - roomsOf(old), std::stoul(rooms));
    const std::string paint = painted;
    const auto space = paint.find(' ');
    ASSERT_NE(space, std::string::npos);
    const std::string covering = paint.substr(0, space);
    EXPECT_EQ(sidesPainted(old, covering), 0u);
    EXPECT_EQ(sidesPainted(built, covering), std::stoul(paint.substr(space + 1)));
    ts2::sim::LotSimulation simulation(install, after, nullptr, std::uint32_t{1}, std::int16_t{0}, nullptr);
    EXPECT_EQ(ts2::sim::familyFunds(simulation.vm.globals), std::stol(funds));

    // One more door, where it was put down, standing in one of the walls the build added.
    std::istringstream doorWords(door);
    std::uint32_t guid = 0;
    Point at;
    doorWords >> std::hex >> guid >> std::dec >> at.x >> at.y;
    ts2::sim::LotSimulation oldSimulation(install, before, nullptr, std::uint32_t{1}, std::int16_t{0}, nullptr);
    const auto doors = objectsOf(simulation, guid);
    ASSERT_EQ(doors.size(), objectsOf(oldSimulation, guid).size() + 1);
    const ts2::sim::SimObject* placed = nullptr;
    for (const auto* d : doors)
        if (std::fabs(static_cast<float>(d->x) / 65536.0f - at.x) < 0.01f &&
            std::fabs(static_cast<float>(d->y) / 65536.0f - at.y) < 0.01f)
            placed = d;
    ASSERT_NE(placed, nullptr) << "no door stands at " << at.x << " " << at.y;
    // The walls it stands in, the tile edges its placement flags ask for as the placement rules turn
    // them by its facing, are walls the build added.
    const std::int16_t facing = placed->data(ts2::xobj::od::direction);
    const auto edges = ts2::sim::adjacentEdges(static_cast<std::uint16_t>(placed->data(ts2::xobj::od::placementFlags)),
                                               static_cast<int>(std::floor(at.y)), static_cast<int>(std::floor(at.x)),
                                               static_cast<std::int16_t>(((2 - facing) % 8 + 8) % 8));
    ASSERT_FALSE(edges.empty()) << "the door stands in no wall";
    const auto oldWalls = wallSegments(old);
    const auto newWalls = wallSegments(built);
    for (const auto& [i0, j0, i1, j1] : edges) {
        // The wall graph keeps the lot plane, the object's second coordinate first.
        const Point middle{(static_cast<float>(i0) + static_cast<float>(i1)) / 2,
                           (static_cast<float>(j0) + static_cast<float>(j1)) / 2};
        bool onOld = false, onBuilt = false;
        for (const auto& w : oldWalls) onOld = onOld || onSegment(middle, w);
        for (const auto& w : newWalls) onBuilt = onBuilt || onSegment(middle, w);
        EXPECT_TRUE(onBuilt && !onOld) << "the door's wall at " << middle.x << " " << middle.y << " is not a new wall";
    }

    // Its scene record, which the lot opened again draws it by, and its cut-out: the door and window
    // points the wall drawing opens, on the walls it stands in.
    ts2::dbpf::Package package{std::filesystem::path(after)};
    std::optional<ts2::cobject::Record> scene;
    for (const auto& entry : package.entries)
        if (entry.key.type == ts2::cobject::kObjectClassId && entry.key.instance == std::uint32_t(placed->id))
            scene = ts2::cobject::readRecord(package.read(entry));
    ASSERT_TRUE(scene) << "the new door has no scene record";
    std::string model = scene->object.name;
    std::transform(model.begin(), model.end(), model.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(model, "sampledoor") << "the scene record names the door's model";
    const auto points = ts2::scene::lotscene::wallObjectPoints(built, placed->type.word(kDefinitionType),
                                                               placed->data(ts2::xobj::od::placementFlags), at.y, at.x,
                                                               placed->level, facing, std::uint32_t(placed->id));
    ASSERT_EQ(points.size(), edges.size()) << "no cut-out for each wall the door stands in";
    for (const auto& p : points) {
        bool onBuilt = false;
        for (const auto& w : newWalls) onBuilt = onBuilt || onSegment({p.x, p.y}, w);
        EXPECT_TRUE(onBuilt) << "the door's cut-out at " << p.x << " " << p.y << " is on no new wall";
    }

    // Opened again, the lot's scene stands the door where lot life showed it, at the scene's point of
    // its lot-plane place, and its wall masks cut the new wall it stands in.
    ts2::scene::Assets assets{std::filesystem::path(install)};
    ts2::scene::SceneBuilder builder{assets};
    ts2::scene::lotscene::buildLotScene(builder, built, after, false);
    const auto& reopened = builder.scene;
    const auto shown = std::find_if(reopened.placedObjects.begin(), reopened.placedObjects.end(),
                                    [&](const auto& p) { return p.id == std::uint32_t(placed->id); });
    ASSERT_NE(shown, reopened.placedObjects.end()) << "the reopened lot does not draw the new door";
    const auto& drawn = reopened.instances[shown->instance];
    const auto [sceneX, sceneY] = ts2::scene::scenePointOf(at.x, at.y);
    EXPECT_NEAR(drawn.placement.m[3], sceneX, 0.01f);
    EXPECT_NEAR(drawn.placement.m[7], sceneY, 0.01f);
    ASSERT_TRUE(reopened.walls);
    EXPECT_FALSE(drawn.wallRecords.empty()) << "the reopened door's masks find no wall";
    for (const std::int32_t id : drawn.wallRecords) {
        const auto& w = reopened.walls->records.at(static_cast<std::size_t>(id - reopened.walls->recordBase));
        const Point middle{(w.x0 + w.x1) / 2, (w.y0 + w.y1) / 2};
        bool onBuilt = false;
        for (const auto& s : newWalls) onBuilt = onBuilt || onSegment(middle, s);
        EXPECT_TRUE(onBuilt) << "the reopened door masks the wall at " << middle.x << " " << middle.y;
        EXPECT_FALSE(w.leftMask.empty() && w.rightMask.empty()) << "a wall of the reopened door shows no mask";
    }

    if (const char* sold = std::getenv("ORVANE_BUILD_ROAD_SOLD")) {
        const auto soldGuid = static_cast<std::uint32_t>(std::stoul(sold, nullptr, 16));
        EXPECT_EQ(objectsOf(simulation, soldGuid).size(), objectsOf(oldSimulation, soldGuid).size())
            << "the sold object is still on the lot";
    }
}

} // namespace
