// Builds a lot's route world from an install and a lot package, prints each routed level's leaf
// count and a route from the lot's first Sim to every routing slot of the lot's objects, and
// draws the levels (leaves coloured by blocking class) with the routes into route.png.

#include "app/lot/route_sources.hpp"
#include "content/lot_reader.hpp"
#include "platform/command_line.hpp"
#include "render/sprite_compositor.hpp"
#include "scene/assets.hpp"
#include "sim/idle_spot.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/route/leaf_adjacency.hpp"
#include "sim/route/route_model.hpp"
#include "sim/route/route_search.hpp"
#include "sim/route/route_world.hpp"
#include "sim/route/spot_tests.hpp"
#include "sim/walk/slot_goals.hpp"
#include "sim/walk/slot_positions.hpp"
#include "sim/walk/snap.hpp"

#include <fmt/format.h>

#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string_view>
#include <vector>

namespace {

using namespace ts2;
using namespace ts2::sim;

// Loads the lot twice over, as a running simulation that supplies the objects and as lot data from
// which the RouteWorld is built, and puts the objects into that world before anything is searched.
// For each walker and routing slot it turns the slot into goals, plans a route to them and prints
// the outcome, keeping the found points for the picture. The simulation's own hooks are then
// connected and asked about the same slots, so that both sets of answers can be compared in the
// output. Last, the leaves and the kept routes become sprites in one Picture, with the levels side
// by side.
constexpr int kPixelsPerTile = 8;

// Free leaves (class 0) are green and darken with cost: cost 1 gives shade 200 and so {100, 200,
// 100}, cost 3 gives 140, and from about 4.7 on the shade stays at 90. The order of the tests
// matters, because class 17 would otherwise be taken by the test for 14 and above, and 14 to 16 by
// the one for 12 and above. Classes 2 to 5 and 8 to 11 fall through to the last colour.
std::array<std::uint8_t, 3> colourOf(const LeafCost& cost) {
    if (cost.blockClass == 17) return {20, 20, 24};
    if (cost.blockClass == 0) {
        const int shade = std::clamp(static_cast<int>(200 - (cost.cost - 1) * 30), 90, 200);
        return {static_cast<std::uint8_t>(shade / 2), static_cast<std::uint8_t>(shade),
                static_cast<std::uint8_t>(shade / 2)};
    }
    if (cost.blockClass == 1) return {220, 200, 60};
    if (cost.blockClass >= 14) return {90, 60, 150};
    if (cost.blockClass >= 12) return {150, 90, 40};
    if (cost.blockClass >= 6 && cost.blockClass <= 7) return {60, 120, 200};
    return {200, 70, 60};
}

// The picture as opaque sprites without a picture, laid by the software compositor: filled
// rectangles of a colour, and lines as runs of single pixels.
struct Picture {
    int width = 0, height = 0;
    std::vector<render::Sprite> sprites;
    // Queues one opaque rectangle from (x0, y0) to (x1, y1) in pixels, turning the colour's bytes
    // into the range 0 to 1. Nothing is drawn until compose, so the order of the calls is the
    // order of the sprite list.
    void fill(int x0, int y0, int x1, int y1, std::array<std::uint8_t, 3> c) {
        render::Sprite s;
        s.x0 = static_cast<float>(x0);
        s.y0 = static_cast<float>(y0);
        s.x1 = static_cast<float>(x1);
        s.y1 = static_cast<float>(y1);
        s.color = {static_cast<float>(c[0]) / 255.0f, static_cast<float>(c[1]) / 255.0f,
                   static_cast<float>(c[2]) / 255.0f, 1.0f};
        sprites.push_back(s);
    }
    void line(float x0, float y0, float x1, float y1, std::array<std::uint8_t, 3> c) {
        // Two steps for each pixel of length leave no gaps: from (0, 0) to (3, 4) the length is 5,
        // which makes 10 steps and 11 samples. Neighbouring samples may fall on the same pixel,
        // which is harmless with an opaque colour. The minimum of 1 keeps a line of no length from
        // dividing by zero below.
        const int steps = std::max(1, static_cast<int>(std::hypot(x1 - x0, y1 - y0) * 2));
        for (int i = 0; i <= steps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            const int x = static_cast<int>(x0 + (x1 - x0) * t), y = static_cast<int>(y0 + (y1 - y0) * t);
            fill(x, y, x + 1, y + 1, c);
        }
    }
    // RGB pixels on black.
    std::vector<std::uint8_t> compose() const {
        // Three bytes a pixel with no padding between rows; the PNG call in main relies on this
        // when it gives width * 3 as the row length.
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
        render::composeSprites(rgb, width, height, 3, sprites, {});
        return rgb;
    }
};

} // namespace

int main(int argc, char** argv) {
    ts2::platform::CommandLine command(
        "orvane-route", "orvane-route INSTALL LOT [PICTURE [X,Y...]]",
        "Builds a lot's route world, prints its levels and routes to the objects' routing slots, and draws them.");
    std::string installText, lotText, pictureText = "route.png";
    std::vector<std::string> points;
    command.requireFolder(command.app().add_option("INSTALL", installText, "The game's install folder")->required(),
                          "install");
    command.app().add_option("LOT", lotText, "The lot package")->required();
    command.app().add_option("PICTURE", pictureText, "The picture to write (default route.png)");
    // Each point is checked with the line, before the lot is loaded.
    command.app()
        .add_option("POINTS", points, "Points X,Y whose leaves are shown")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                // An empty result accepts the text, anything else is the error shown. "3.5,2" is
                // split into "3.5" and "2", while "3.5" alone is refused before either half is
                // looked at.
                const auto comma = value.find(',');
                if (comma != std::string::npos && ts2::platform::numberOf(std::string_view(value).substr(0, comma)) &&
                    ts2::platform::numberOf(std::string_view(value).substr(comma + 1)))
                    return {};
                return fmt::format("needs points X,Y, not \"{}\"", value);
            },
            ""));
    if (const auto end = command.parse(argc, argv)) return *end;
    const std::filesystem::path install = installText;
    const std::filesystem::path lotPath = lotText;
    const std::filesystem::path picturePath = pictureText;
    try {
        LotSimulation simulation(install, lotPath, nullptr, 1, std::int16_t{0}, nullptr);
        const auto lot = content::readLot(lotPath);
        // If the given folder holds TSData itself, Assets gets the folder above it, otherwise the
        // given folder as it stands.
        scene::Assets assets(std::filesystem::exists(install / "TSData") ? install.parent_path() : install);
        const auto sources = app::routeSources(assets, app::makeRouteModelTable(assets, lotPath));
        auto route = RouteWorld::build(lot, sources.fenceBlocks, sources.fencePostBounds);
        // Model names by object id. An object whose model name is empty has no entry, and the bone
        // lookup below then answers with nothing for it.
        std::map<std::int32_t, std::string> names;
        for (const auto& [id, object] : simulation.world.objects) {
            const auto name = simulation.modelOf(*object);
            if (!name.empty()) names[id] = name;
        }
        // Bone slots and door passages need the models' bones; until the simulation looks them up
        // itself, the tool does so from the route models at rest.
        if (!simulation.world.boneOf) {
            // Holds names and sources by reference, so the simulation may call it only while both
            // are alive, which is to the end of the try block.
            simulation.world.boneOf = [&](std::int16_t id, const std::string& bone) -> std::optional<ModelBone> {
                const auto it = names.find(id);
                if (it == names.end()) return std::nullopt;
                return boneOfModel(*sources.model(it->second), bone, {});
            };
        }
        // Must come before the adjacencies, which are made from the grids as they stand at that
        // moment.
        route.addObjects(simulation.world, simulation.codeSource, names, sources.model);
        std::vector<LeafAdjacency> adjacencies;
        std::vector<RouteLevel> levels;
        // The levels keep pointers to the elements of adjacencies. Without the reserve, a
        // push_back could move the elements and leave the earlier pointers dangling. The pointers
        // into route.grids likewise need that vector to stay unchanged from here on.
        adjacencies.reserve(route.grids.size());
        for (std::size_t k = 0; k < route.grids.size(); ++k) {
            const auto& grid = route.grids[k];
            adjacencies.push_back(makeLeafAdjacency(grid));
            levels.push_back({&grid, &adjacencies.back()});
            std::printf("level %d: %zu leaves\n", route.lowestLevel + static_cast<int>(k), grid.leaves().size());
        }
        // Ends before any use of front() on the grids, with success and without writing a picture.
        if (route.grids.empty()) {
            std::printf("no route world\n");
            return 0;
        }

        // The leaves at the points asked for on the lowest routed level, and at every door opening.
        const auto& lowest = route.grids.front();
        for (const std::string& point : points) {
            float x = 0, y = 0;
            std::sscanf(point.c_str(), "%f,%f", &x, &y); // checked with the command line
            const int leaf = lowest.leafAt(x, y);
            // A negative index means that no leaf lies at the point, so it must be ruled out
            // before it is used to index the nodes.
            if (leaf < 0) {
                std::printf("leaf at (%.2f, %.2f): none\n", x, y);
                continue;
            }
            const auto cost = lowest.leafCost(lowest.nodes()[static_cast<std::size_t>(leaf)]);
            std::printf("leaf at (%.2f, %.2f): class %d, cost %g\n", x, y, cost.blockClass, cost.cost);
        }
        for (std::size_t k = 0; k < route.grids.size(); ++k)
            for (const auto& area : route.grids[k].areas()) {
                if (area.kind != route_kind::doorOpening) continue;
                // The middle of the opening's rectangle stands for the whole opening, so only the
                // one leaf under it is reported.
                const float x = (area.rect.x0 + area.rect.x1) / 2, y = (area.rect.y0 + area.rect.y1) / 2;
                const int leaf = route.grids[k].leafAt(x, y);
                if (leaf < 0) continue;
                const auto cost = route.grids[k].leafCost(route.grids[k].nodes()[static_cast<std::size_t>(leaf)]);
                std::printf("door opening of object %u at (%.2f, %.2f): class %d, cost %g\n", area.owner, x, y,
                            cost.blockClass, cost.cost);
            }

        // The first in the order of the object map that is a person, not removed and has a place
        // on the lot. It stays null on a lot without one.
        const SimObject* sim = nullptr;
        for (const auto& [id, object] : simulation.world.objects)
            if (object->isPerson() && !object->removed && object->x != kNoPlace) {
                sim = object.get();
                break;
            }
        // Routes start at the lot's first Sim, and again at the lot's first corner (outside any room).
        SimObject corner;
        // Object positions are fixed point with 65536 to a tile, so 32768 is 0.5, the middle of
        // the first tile.
        corner.x = corner.y = 32768;
        // Object levels are one higher than route levels. With level 0 routed the corner stands on
        // object level 1; if the lowest routed level is 2, it stands on object level 3, so that it
        // always starts on the lowest grid in that case.
        corner.level = route.lowestLevel <= 0 && route.level(0) ? 1 : route.lowestLevel + 1;
        const SimObject* walker = sim ? sim : &corner;
        // With a Sim there are two walkers. Without one, the corner is the only walker and goes
        // under the plain label "route".
        std::vector<std::pair<const SimObject*, std::string>> walkers{{walker, "route"}};
        if (sim) walkers.emplace_back(&corner, "route from the corner");
        const auto walls = wallSidesOfWalls(lot);
        std::vector<std::vector<RoutePoint>> drawn;
        // Carried from one planRoute call to the next, unlike random, which is set anew for each
        // request.
        std::int32_t noise = 1;
        std::int32_t requests = 0;
        for (const auto& [from, label] : walkers)
            for (const auto& [id, object] : simulation.world.objects) {
                if (object->isPerson() || object->removed || object->x == kNoPlace) continue;
                const auto* definition = simulation.codeSource.definition(object->guid());
                if (!definition) continue;
                for (std::size_t k = 0; k < definition->kindThreeSlots.size(); ++k) {
                    const auto& entry = definition->kindThreeSlots[k];
                    // Three ways of counting levels meet here: an object on level 2 is on route
                    // level 1, and with a lowest level of -1 that is index 2 in route.grids. The
                    // goals and the start below need the index, route.level the route level.
                    const int level = object->level - 1;
                    const auto* grid = route.level(level);
                    if (!grid) continue;
                    // The three callbacks ignore the level they are handed and ask the grid of the
                    // object's own level, which is the only one the goals of this slot can lie on.
                    SpotTests tests;
                    tests.wallSides = &walls;
                    tests.spotFree = [grid](int, float x, float y, std::int16_t who, GoalFit fit) {
                        return spotFreeAt(*grid, x, y, static_cast<std::uint32_t>(who), nullptr, fit);
                    };
                    tests.floorAt = [grid](int, float x, float y) { return floorAtPoint(*grid, x, y); };
                    tests.leafCost = [grid](int, float x, float y) { return leafCostAt(*grid, x, y); };
                    ++requests;
                    // Gives each request its own starting value that is the same on every run, so
                    // two runs print comparable results. The product wraps at 32 bits: request 1
                    // starts from -1640531535. The unsigned type makes that wrap well defined.
                    std::int32_t random = static_cast<std::int32_t>(static_cast<std::uint32_t>(requests) * 2654435761u);
                    if (random == 0) random = 1;
                    GoalFlags flags{};
                    const auto placed = objectAtSlot(simulation.world, simulation.codeSource, *object);
                    std::vector<RouteGoal> goals;
                    // The kind of slot decides how goals are made: from the positions of bones,
                    // from the slot's position alone, or from directions around it. The
                    // position-only case needs neither the walker nor a random value.
                    if (slotUsesBone(entry)) {
                        goals = slotGoals(
                            placed, entry,
                            slotBoneTargets(simulation.world, simulation.codeSource, *object, entry, definition->group),
                            *from, tests, &random, &flags);
                    } else if (slotIsPositionOnly(entry)) {
                        goals = slotTargetGoal(placed, entry, tests, &flags);
                    } else {
                        goals = slotDirectionGoals(placed, entry, *from, tests, &random, &flags);
                    }
                    const auto prefix = fmt::format("{} to object {} slot {}", label, id, k);
                    // No goals means that the slot tests turned down the candidates; flags has
                    // gathered the reasons, and the code printed is derived from them. This also
                    // protects front() and the division by the number of goals below.
                    if (goals.empty()) {
                        std::printf("%s: no goal (%d)\n", prefix.c_str(), goalFailureCode(flags));
                        continue;
                    }
                    // The mean position of the goals, which planRoute gets beside the goals
                    // themselves: goals at (2, 3) and (4, 3) give (3, 3).
                    float ax = 0, ay = 0;
                    for (auto& g : goals) {
                        g.level = level - route.lowestLevel;
                        ax += g.x;
                        ay += g.y;
                    }
                    ax /= static_cast<float>(goals.size());
                    ay /= static_cast<float>(goals.size());
                    // From fixed point to tiles, and from the object's level to an index into
                    // levels, to match what was stored in the goals.
                    const RouteStart start{static_cast<float>(from->x) / 65536.0f,
                                           static_cast<float>(from->y) / 65536.0f, from->level - 1 - route.lowestLevel};
                    const auto plan =
                        planRoute(levels, {}, std::span(&start, 1), goals, ax, ay, {}, &noise, &random, nullptr);
                    if (!plan) {
                        std::printf("%s: no route (%zu goals)\n", prefix.c_str(), goals.size());
                        continue;
                    }
                    // The best goal wanted: the highest score (of equals, the search takes the nearest).
                    float bestScore = goals.front().score;
                    for (const auto& g : goals) bestScore = std::max(bestScore, g.score);
                    // The index is checked before it is used, negative values included. Comparing
                    // floats for equality is sound here because bestScore is a copy of one of
                    // these very scores.
                    const bool best = plan->goal >= 0 && static_cast<std::size_t>(plan->goal) < goals.size() &&
                                      goals[static_cast<std::size_t>(plan->goal)].score == bestScore;
                    // Doors are taken from rawPoints, while the printed count, the end point and
                    // the picture use points.
                    std::string doors;
                    for (const auto& point : plan->rawPoints)
                        if (point.kind == RoutePointKind::Door) doors += fmt::format(" {}", point.object);
                    const auto& end = plan->points.back();
                    std::printf("%s: %zu points to (%.3f, %.3f), cost %.3f, goal %d of %zu%s, through doors%s\n",
                                prefix.c_str(), plan->points.size(), end.x, end.y, end.cost, plan->goal, goals.size(),
                                best ? " (the best)" : "", doors.empty() ? " none" : doors.c_str());
                    drawn.push_back(plan->points);
                }
            }

        // The same questions through the simulation's own route hooks: routes to the routing
        // slots, and the build and buy hand's check of each object in the room, against the room's
        // east wall and off the lot.
        simulation.connectRouteHooks();
        simulation.routeHooks.setRouteSources(sources);
        for (const auto& [id, object] : simulation.world.objects) {
            if (object->isPerson() || object->removed || object->x == kNoPlace) continue;
            const auto* definition = simulation.codeSource.definition(object->guid());
            if (!definition) continue;
            // Without a Sim the walker is the made-up corner, which is not an object of the
            // simulation's world, so the hooks get no route requests then. The placement checks
            // below still run.
            for (std::size_t k = 0; k < definition->kindThreeSlots.size() && walker != &corner; ++k) {
                const auto& entry = definition->kindThreeSlots[k];
                const auto bones =
                    slotBoneTargets(simulation.world, simulation.codeSource, *object, entry, definition->group);
                const auto slotRoute = simulation.world.slotRoute(*walker, *object, entry, bones);
                std::printf("hooks: route to object %d slot %zu: %zu points, failure %d\n", id, k,
                            slotRoute.points.size(), slotRoute.failure);
            }
            for (const auto& [x, y] : {std::pair{10.5f, 9.5f}, std::pair{11.9f, 9.5f}, std::pair{-3.5f, 8.5f}}) {
                const auto refusal = simulation.routeHooks.checkPlacement(*object, x, y, 1, 0, false);
                std::printf("hooks: %s at (%.1f, %.1f): %s\n", object->type.name.c_str(), x, y,
                            refusal ? fmt::format("refused {}", refusal->code).c_str() : "allowed");
            }
        }

        Picture picture;
        const auto& first = route.grids.front();
        const int levelWidth = static_cast<int>(first.width()) * kPixelsPerTile;
        // Levels stand side by side with 4 pixels between them, lowest at the left, and take their
        // size from the first grid: three levels of 30 tiles are 3 * 240 + 8 = 728 pixels wide.
        picture.width =
            levelWidth * static_cast<int>(route.grids.size()) + 4 * static_cast<int>(route.grids.size() - 1);
        picture.height = static_cast<int>(first.height()) * kPixelsPerTile;
        for (std::size_t k = 0; k < route.grids.size(); ++k) {
            const auto& grid = route.grids[k];
            const int left = static_cast<int>(k) * (levelWidth + 4);
            for (const auto leaf : grid.leaves()) {
                const auto& node = grid.nodes()[static_cast<std::size_t>(leaf)];
                const auto colour = colourOf(grid.leafCost(node));
                // A node's column and row count in units of its own size. Column 5 of a node half
                // a tile wide starts at 2.5 tiles, which is pixel 20, and its side is 4 pixels.
                const int x0 = static_cast<int>(static_cast<float>(node.column) * node.size() * kPixelsPerTile);
                const int y0 = static_cast<int>(static_cast<float>(node.row) * node.size() * kPixelsPerTile);
                // A leaf smaller than an eighth of a tile would come to 0 pixels and vanish; it
                // gets one.
                const int side = std::max(1, static_cast<int>(node.size() * kPixelsPerTile));
                // Cut off at the level's right edge, so that a leaf can't reach into the gap or
                // the next level.
                picture.fill(left + x0, y0, left + std::min(x0 + side, levelWidth), y0 + side, colour);
            }
        }
        // Queued after the leaves, which puts the routes later in the sprite list.
        for (const auto& points : drawn) {
            for (std::size_t i = 1; i < points.size(); ++i) {
                const int left = points[i].level * (levelWidth + 4);
                // A step between levels has its ends in different parts of the picture, so no line
                // is drawn for it.
                if (points[i].level != points[i - 1].level) continue;
                picture.line(static_cast<float>(left) + points[i - 1].x * kPixelsPerTile,
                             points[i - 1].y * kPixelsPerTile, static_cast<float>(left) + points[i].x * kPixelsPerTile,
                             points[i].y * kPixelsPerTile, {255, 255, 255});
            }
        }
        // Written under another name and renamed once complete, so a write that fails leaves an
        // earlier picture at the path as it was.
        const auto temporary = picturePath.string() + ".tmp";
        const std::vector<std::uint8_t> rgb = picture.compose();
        if (!stbi_write_png(temporary.c_str(), picture.width, picture.height, 3, rgb.data(), picture.width * 3)) {
            std::fprintf(stderr, "orvane-route: can't write %s\n", picturePath.string().c_str());
            return 1;
        }
        // Throws if it fails, which the handler below turns into a message and status 1.
        std::filesystem::rename(temporary, picturePath);
        std::printf("wrote %s\n", picturePath.string().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane-route: %s\n", e.what());
        return 1;
    }
    return 0;
}
