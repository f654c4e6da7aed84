// Fence posts and arch pieces: ready-made models along the lot's fences.

#include "scene/lot_scene.hpp"

#include <cmath>
#include <set>

namespace ts2::scene::lotscene {

namespace {

// Places models along a lot's fences as scene instances: posts at recorded points, and centre and
// end pieces along arch walls. Models come from the fence catalogue or the build scripts, each
// instance stands at the floor height of its nearest grid corner, and its index goes into the
// shared wallInstances list. Post drawing reads postJoints, which collectWalls clears and refills,
// so the walls have to be collected first.
constexpr std::uint32_t kArchGraph = 19;
constexpr std::uint8_t kWallPieceGroup = 2;

bool nearLot(const lotrecords::WallGraph::Node& n) {
    return n.x >= -1.0f && n.x <= 257.0f && n.y >= -1.0f && n.y <= 257.0f;
}

} // namespace

// The catalogue is asked first and the build scripts' arches second; a post whose id is in neither
// is skipped.
void LotSceneBuilder::drawPosts() {
    for (const auto& post : lot.fencePosts) {
        std::string model;
        bool fromCatalogEntry = false;
        if (const FenceEntry* entry = assets.catalogEntry(post.fenceId)) {
            model = entry->post;
            fromCatalogEntry = true;
        } else if (const auto* arch = assets.buildScripts.findById(int(post.fenceId))) {
            model = arch->archPostModel;
        } else {
            continue;
        }
        const int level = lot.levelIndex(post.level);
        // A joint lies between two fence segments covered by the same object, so no catalogue post
        // stands there. Arch posts ignore the joints. The match is on exact float coordinates.
        if (fromCatalogEntry && postJoints.contains({level, post.x, post.y})) continue;
        const int mesh = builder.modelMesh(model, {}, false, nullptr, "", nullptr, nullptr, false);
        if (mesh < 0) continue;
        const float h = heights.at(level, int(std::lround(post.x)), int(std::lround(post.y)));
        if (Instance* inst =
                builder.addInstance(mesh, "post " + model, Transform::fromPositionYaw(post.x, post.y, h, 0.0f),
                                    instance_kind::object, level)) {
            inst->shading = kWallPieceGroup;
            // The index is size minus one, so it has to be taken before another instance is added.
            wallInstances.push_back(builder.scene.instances.size() - 1);
        }
        ++report.posts;
    }
}

void LotSceneBuilder::addArchPiece(const std::string& model, float x, float y, float angle, std::int32_t level) {
    if (model.empty()) return;
    const int mesh = builder.modelMesh(model, {}, false, nullptr, "", nullptr, nullptr, false);
    if (mesh < 0) return;
    const float h = heights.at(level, int(std::lround(x)), int(std::lround(y)));
    if (Instance* inst = builder.addInstance(mesh, "arch " + model, Transform::fromPositionYaw(x, y, h, angle),
                                             instance_kind::object, level)) {
        inst->shading = kWallPieceGroup;
        wallInstances.push_back(builder.scene.instances.size() - 1);
    }
    ++report.arches;
}

// Each wall yields a centre piece, plus a west or east piece at an end where the row of arches
// stops.
void LotSceneBuilder::drawArches() {
    const auto graphIt = lot.wallGraphs.find(kArchGraph);
    if (graphIt == lot.wallGraphs.end() || lot.archWallLayer.empty()) return;
    const auto& graph = graphIt->second;
    std::map<std::int32_t, std::uint32_t> guidOf;
    for (const auto& entry : lot.archWallLayer) guidOf[entry.wallId] = std::uint32_t(entry.type);
    std::map<std::uint32_t, const lotrecords::WallGraph::Node*> nodes;
    for (const auto& node : graph.nodes) nodes.try_emplace(node.id, &node);
    // Gives a pair of nulls when a node is missing or off the lot, so callers need to test only
    // the first pointer.
    const auto ends = [&](const lotrecords::WallGraph::Wall& s)
        -> std::pair<const lotrecords::WallGraph::Node*, const lotrecords::WallGraph::Node*> {
        const auto a = nodes.find(s.nodeA), b = nodes.find(s.nodeB);
        if (a == nodes.end() || b == nodes.end() || !nearLot(*a->second) || !nearLot(*b->second))
            return {nullptr, nullptr};
        return {a->second, b->second};
    };
    using Segment = std::tuple<float, float, float, float, std::int32_t>;
    // Both directions of each arch wall are stored, so a neighbour is found whichever way it was
    // recorded.
    std::set<Segment> segments;
    for (const auto& s : graph.walls) {
        const auto [u, v] = ends(s);
        if (u == nullptr || !guidOf.contains(s.id)) continue;
        segments.emplace(u->x, u->y, v->x, v->y, u->level);
        segments.emplace(v->x, v->y, u->x, u->y, u->level);
    }
    for (const auto& s : graph.walls) {
        const auto [u, v] = ends(s);
        if (u == nullptr) continue;
        const auto guid = guidOf.find(s.id);
        if (guid == guidOf.end()) continue;
        const auto* arch = assets.buildScripts.findById(int(guid->second));
        if (arch == nullptr) continue;
        const int level = lot.levelIndex(u->level);
        const float dx = v->x - u->x, dy = v->y - u->y;
        const float angle = std::atan2(dy, dx);
        addArchPiece(arch->archCenterModel, u->x, u->y, angle, level);
        // Looks for an equally long arch segment continuing backwards: for (10,5) to (11,5) that
        // is (10,5) to (9,5). If there is one, the row goes on and gets no end piece here.
        if (!segments.contains({u->x, u->y, u->x - dx, u->y - dy, u->level}))
            addArchPiece(arch->archWestModel, u->x, u->y, angle, level);
        // The same test forwards: for (10,5) to (11,5) it seeks (12,5) to (11,5).
        if (!segments.contains({v->x + dx, v->y + dy, v->x, v->y, u->level}))
            addArchPiece(arch->archEastModel, v->x, v->y, angle, level);
    }
}

} // namespace ts2::scene::lotscene
