/*
 * Turns 3D resources into the route data the lot simulation asks for. Bounds come from following
 * links from a resource node through its shapes and geometry nodes to mesh vertices, while bones
 * come from walking the node tree and composing transforms. makeRouteModelTable gathers this for a
 * whole lot in advance, and routeSources answers from that table first, then from its own caches,
 * and reads the assets last. installRouteSources joins these steps and gives the simulation
 * sources that own a share of the assets.
 */
#include "app/lot/route_sources.hpp"

#include "content/lot_reader.hpp"
#include "diagnostics/log.hpp"
#include "formats/scenegraph.hpp"
#include "formats/scenegraph_mesh.hpp"
#include "formats/scenegraph_node.hpp"
#include "formats/scenegraph_shape.hpp"
#include "scene/assets.hpp"
#include "scene/transform.hpp"
#include "sim/lot_simulation.hpp"

#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace app {

namespace {

using ts2::sim::RouteModel;
using ts2::sim::RouteRect;
namespace sg = ts2::scenegraph;

constexpr std::uint32_t kResourceNode = 0xE519C933;
constexpr std::uint32_t kShape = 0xFC6EB1F7;
constexpr std::uint32_t kGeometryNode = 0x7BA3838C;
constexpr std::uint32_t kGeometry = 0xAC4F8687;
constexpr std::uint32_t kPositions = 0x5B830781;
// Roots have depth 0, so a chain of 65 nodes is kept and the 66th is dropped.
constexpr int kDeepestBone = 64;

// Takes the x and y extent of the vertices as the meshes store them, without applying node
// transforms. Missing resources and bad indexes are skipped, while exceptions from the readers go
// to the caller.
std::optional<RouteRect> boundsOfNode(ts2::scene::Assets& assets, const std::vector<std::byte>& node) {
    // The range starts inverted, so the first vertex replaces both ends. If there is none, x0
    // stays above x1 and the test at the end returns nothing.
    float x0 = std::numeric_limits<float>::max(), y0 = x0;
    float x1 = -x0, y1 = -x0;
    const auto header = sg::readLinks(node);
    for (const auto& link : header.links) {
        if (link.type != kShape) continue;
        const auto shapeBytes = assets.read(link);
        if (!shapeBytes) continue;
        const auto shape = sg::readShape(*shapeBytes);
        for (std::size_t i = 0; i < shape.itemNames.size(); ++i) {
            // Only level 0 counts; an item without a recorded level is skipped too.
            if (i >= shape.itemLevels.size() || shape.itemLevels[i] != 0) continue;
            // An item names its geometry node, or links it through the shape's header.
            std::optional<std::vector<std::byte>> geometryNode;
            if (!shape.itemNames[i].empty()) {
                geometryNode = assets.readNamed(kGeometryNode, shape.itemNames[i]);
            } else if (i < shape.itemLinks.size() && shape.itemLinks[i] &&
                       *shape.itemLinks[i] < shape.header.links.size()) {
                geometryNode = assets.read(shape.header.links[*shape.itemLinks[i]]);
            }
            if (!geometryNode) continue;
            for (const auto& meshLink : sg::readLinks(*geometryNode).links) {
                if (meshLink.type != kGeometry) continue;
                const auto meshBytes = assets.read(meshLink);
                if (!meshBytes) continue;
                const auto mesh = sg::readMesh(*meshBytes);
                for (const auto& group : mesh.groups) {
                    if (group.linkage >= mesh.linkages.size()) continue;
                    const auto floats = sg::partElementFloats(mesh, mesh.linkages[group.linkage], kPositions, 0);
                    // Three floats make one vertex and the third is not used. The bound drops an
                    // incomplete vertex at the end.
                    for (std::size_t k = 0; k + 3 <= floats.size(); k += 3) {
                        x0 = std::min(x0, floats[k]);
                        x1 = std::max(x1, floats[k]);
                        y0 = std::min(y0, floats[k + 1]);
                        y1 = std::max(y1, floats[k + 1]);
                    }
                }
            }
        }
    }
    if (!(x0 <= x1)) return std::nullopt;
    return RouteRect{x0, y0, x1, y1};
}

// Flattens the node tree into model.nodes, parents before their children, and records named nodes
// as bones in model space. It writes straight into the model, so an exception leaves the nodes
// added so far.
void addModelNodes(RouteModel& model, const sg::ResourceNode& resource) {
    const auto& nodes = resource.nodes;
    std::vector<bool> isChild(nodes.size(), false), visited(nodes.size(), false);
    // A node that no other lists as a child is a root. Child indexes outside the list are ignored
    // here and again when popped.
    for (const auto& node : nodes)
        for (const auto child : node.children)
            if (child < nodes.size()) isChild[child] = true;
    struct Visit {
        std::size_t node;
        ts2::scene::Transform parent;
        int depth;
        std::int32_t parentIndex;
    };
    for (std::size_t root = 0; root < nodes.size(); ++root) {
        if (isChild[root]) continue;
        // Depth first in child order, without recursion: a stack of pending visits.
        std::vector<Visit> stack{{root, {}, 0, -1}};
        while (!stack.empty()) {
            // Copied, because the pop destroys the entry and the pushes below may move the stack's
            // storage.
            const Visit v = stack.back();
            stack.pop_back();
            // A node listed by several parents is taken once, under the first that reaches it;
            // this also ends any loop in the links.
            if (v.node >= nodes.size() || visited[v.node]) continue;
            if (v.depth > kDeepestBone) {
                ts2::log::warnOnce("route sources: bones nested deeper than 64 levels are dropped", __FILE__, __LINE__);
                continue;
            }
            visited[v.node] = true;
            const auto& node = nodes[v.node];
            const auto world =
                v.parent.compose(ts2::scene::Transform::fromPositionRotation(node.translation, node.rotation));
            const auto name = lowercase(node.name);
            // The first node visited with a given lowercase name supplies the bone. Unnamed nodes
            // get no bone but still enter model.nodes, since their children refer to them.
            if (!name.empty() && !model.bones.contains(name)) {
                std::array<float, 3> origin{0, 0, 0};
                world.apply(origin, true);
                // The angle is the turn in the x/y plane, from two elements of the world matrix:
                // values 1 and 0 give a quarter turn, about 1.571. The height goes last.
                model.bones[name] =
                    ts2::sim::ModelBone{origin[0], origin[1], std::atan2(world.at(1, 0), world.at(0, 0)), origin[2]};
            }
            // Keeps the node's own translation and rotation, unlike the bone above. The parent
            // index counts in model.nodes, whose order can differ from the resource's, and is -1
            // for a root.
            model.nodes.push_back({name, v.parentIndex, node.translation, node.rotation});
            const auto index = static_cast<std::int32_t>(model.nodes.size() - 1);
            // Pushed in reverse so that the first child is popped first: with children 1 and 2 the
            // stack receives 2, then 1, and the visits run 1, 2.
            for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
                stack.push_back({*it, world, v.depth + 1, index});
        }
    }
}

} // namespace

std::string lowercase(std::string text) {
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // be, hence the cast.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Exceptions from reading pass to the caller, unlike those from the geometry in
// fencePostRouteBounds.
std::optional<RouteRect> modelRouteBounds(ts2::scene::Assets& assets, const std::string& name) {
    const auto node = assets.readNamed(kResourceNode, name + "_cres");
    if (!node) return std::nullopt;
    return boundsOfNode(assets, *node);
}

std::optional<RouteRect> fencePostRouteBounds(ts2::scene::Assets& assets, std::uint32_t guid) {
    const auto* entry = assets.catalogEntry(guid);
    // Decided from the catalog alone, before any model is read.
    if (!entry || entry->mayWalkOver) return std::nullopt;
    // This read stands outside the try, so its exceptions leave the function; guardedPost catches
    // them.
    const auto node = assets.readNamed(kResourceNode, entry->post + "_cres");
    if (!node) return std::nullopt;
    try {
        return boundsOfNode(assets, *node);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

RouteModel buildRouteModel(ts2::scene::Assets& assets, const std::string& name) {
    RouteModel model;
    const auto node = assets.readNamed(kResourceNode, name + "_cres");
    if (!node) return model;
    try {
        // If several values are named footprint, the last one is kept.
        for (auto& value : sg::readDataList(*node))
            if (value.name == "footprint") model.footprint = std::move(value);
        // The order decides what survives damage: if the bounds throw, the footprint is kept but
        // no nodes or bones are added.
        model.bounds = boundsOfNode(assets, *node);
        addModelNodes(model, sg::readResourceNode(*node));
    } catch (const std::exception&) {
        // What was read before the damage stays.
    }
    return model;
}

namespace {

// The named read can throw on a damaged package; one damaged model must not cost the lot its
// route models or the simulation its tick.
RouteModel guardedModel(ts2::scene::Assets& assets, const std::string& name) {
    // buildRouteModel handles damage inside the resource itself; what arrives here comes from its
    // named read, before its own try.
    try {
        return buildRouteModel(assets, name);
    } catch (const std::exception& e) {
        ts2::log::write(ts2::log::Level::warning,
                        fmt::format("route sources: model {} can't be read: {}", name, e.what()));
        return {};
    }
}

std::optional<RouteRect> guardedPost(ts2::scene::Assets& assets, std::uint32_t guid) {
    try {
        return fencePostRouteBounds(assets, guid);
    } catch (const std::exception& e) {
        ts2::log::write(ts2::log::Level::warning,
                        fmt::format("route sources: fence 0x{:08X} post can't be read: {}", guid, e.what()));
        return std::nullopt;
    }
}

} // namespace

std::shared_ptr<RouteModelTable> makeRouteModelTable(ts2::scene::Assets& assets,
                                                     const std::filesystem::path& lotPackage) {
    return makeRouteModelTable(assets, ts2::content::readLot(lotPackage));
}

std::shared_ptr<RouteModelTable> makeRouteModelTable(ts2::scene::Assets& assets, const ts2::content::Lot& lot) {
    auto table = std::make_shared<RouteModelTable>();
    // Checked first because emplace would build its argument, and so read the model, even for a
    // name already present. Many objects sharing one model cost a single read, and a missing model
    // is stored as an empty one.
    for (const auto& [id, name] : lot.objectNames)
        if (!table->models.contains(name)) table->models.emplace(name, guardedModel(assets, name));
    for (const auto& post : lot.fencePosts)
        if (!table->postBounds.contains(post.fenceId))
            table->postBounds.emplace(post.fenceId, guardedPost(assets, post.fenceId));
    return table;
}

// The returned functions hold assets by reference and share ownership of the table and caches. The
// caches grow during calls without a lock, so calls must not overlap.
ts2::sim::RouteSources routeSources(ts2::scene::Assets& assets, std::shared_ptr<const RouteModelTable> table) {
    if (!table) table = std::make_shared<const RouteModelTable>();
    // Held by shared pointer so that copies of the functions fill the same cache.
    auto posts = std::make_shared<std::map<std::uint32_t, std::optional<RouteRect>>>();
    auto models = std::make_shared<std::map<std::string, RouteModel>>();
    ts2::sim::RouteSources sources;
    // An unknown fence doesn't block, which agrees with fencePostRouteBounds giving it no bounds.
    sources.fenceBlocks = [&assets](std::uint32_t guid) {
        const auto* entry = assets.catalogEntry(guid);
        return entry && !entry->mayWalkOver;
    };
    sources.fencePostBounds = [&assets, table, posts](std::uint32_t guid) -> std::optional<RouteRect> {
        if (const auto it = table->postBounds.find(guid); it != table->postBounds.end()) return it->second;
        if (const auto it = posts->find(guid); it != posts->end()) return it->second;
        return posts->emplace(guid, guardedPost(assets, guid)).first->second;
    };
    // Never returns null: a model that can't be read yields an empty one. Map entries stay in
    // place when others are added and none is erased, so the pointer lasts as long as the table
    // and cache do.
    sources.model = [&assets, table, models](const std::string& name) -> const RouteModel* {
        if (const auto it = table->models.find(name); it != table->models.end()) return &it->second;
        if (const auto it = models->find(name); it != models->end()) return &it->second;
        return &models->emplace(name, guardedModel(assets, name)).first->second;
    };
    return sources;
}

// assets must not be null, since it is dereferenced before any source is called.
void installRouteSources(ts2::sim::LotSimulation& simulation, std::shared_ptr<ts2::scene::Assets> assets,
                         const std::filesystem::path& lotPackage) {
    std::shared_ptr<RouteModelTable> table;
    try {
        // Single damaged models are already handled inside, so a failure here is mostly one of
        // reading the lot itself. The table then stays null, and routeSources puts an empty one in
        // its place.
        table = makeRouteModelTable(*assets, lotPackage);
    } catch (const std::exception& e) {
        ts2::log::warnOnce(
            fmt::format("the lot's route models can't be listed, so each is read when asked: {}", e.what()), __FILE__,
            __LINE__);
    }
    auto sources = routeSources(*assets, table);
    ts2::sim::RouteSources kept;
    // The inner functions hold only a reference to the assets. Each wrapper adds a shared pointer,
    // so the assets live at least as long as any of the three functions.
    kept.fenceBlocks = [assets, f = std::move(sources.fenceBlocks)](std::uint32_t guid) { return f(guid); };
    kept.fencePostBounds = [assets, f = std::move(sources.fencePostBounds)](std::uint32_t guid) { return f(guid); };
    kept.model = [assets, f = std::move(sources.model)](const std::string& name) { return f(name); };
    simulation.setRouteSources(std::move(kept));
}

} // namespace app
