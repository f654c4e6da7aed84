/*
 * Turns named models from the asset store into meshes, parts and instances of a scene. Loading a
 * model walks its node tree into placed shapes; the geometry at each shape's smallest level is
 * then read, and each usable group becomes one part that is bound to joints, baked into a pose or
 * moved by its shape's placement. Meshes, textures and materials are referred to by index into the
 * scene's lists, with -1 for none. Meshes and textures are cached under lowercase keys, failures
 * included. Parts of one mesh share its joint list and morph name list, so groups are converted
 * one after another into the same mesh.
 */
#include "scene/builder.hpp"

#include "diagnostics/log.hpp"
#include "formats/scenegraph_node.hpp"
#include "scene/subdivision.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace ts2::scene {

namespace {

// Identities by which the vertex elements of a geometry are found. The two morph identities are
// matched by hand in addGroupMorphs, because several elements can carry the same one and differ in
// repeatCount.
constexpr std::uint32_t kBlendIndices = 0xFBD70111;
constexpr std::uint32_t kBlendWeights = 0x3BD70105;
constexpr std::uint32_t kVertexColours = 0xDB830795;
constexpr std::uint32_t kTangents = 0x89D92BA0;
constexpr std::uint32_t kMorphMap = 0xDCF2CFDC;
constexpr std::uint32_t kMorphPositions = 0x5CF2CFE1;
constexpr std::uint32_t kMorphNormals = 0xCB6F3A6A;
// Bone indexes outside 0 to this value count as no bone. The limit also keeps the indexes within
// int, the key type used to look up boneNames.
constexpr std::int64_t kMaxBone = 0x7FFFFFFE;
// Recursion limit of the node walk. The root is depth 0 and depth 64 is still visited, so 65
// nested levels are placed.
constexpr int kMaxDepth = 64;

Transform placementOf(const std::array<float, 3>& translation, const std::array<float, 4>& rotation) {
    return Transform::fromPositionRotation(translation, rotation);
}

// Only these kinds give bone names, bind placements and rest joints, can be overridden by a pose,
// or lend their name to the shapes below them.
bool isPlaceNode(const scenegraph::SceneNode& node) {
    return node.kind == scenegraph::NodeKind::transform || node.kind == scenegraph::NodeKind::shapeReference;
}

bool containsText(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// An item beyond the end of itemLevels counts as level 0, so a shape without recorded levels uses
// all its items.
std::uint32_t levelOf(const scenegraph::Shape& shape, std::size_t entry) {
    return entry < shape.itemLevels.size() ? shape.itemLevels[entry] : 0;
}

// With item levels 2, 1, 1 this gives 1, and callers then use the second and third item. A shape
// without items gives the largest value, but callers have no items to loop over either.
std::uint32_t smallestLevel(const scenegraph::Shape& shape) {
    std::uint32_t level = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t i = 0; i < shape.itemNames.size(); ++i) level = std::min(level, levelOf(shape, i));
    return level;
}

// Positions pass true. Normals, tangents and morph deltas pass false, since a direction or a
// difference of points must turn with the transform but not shift. One or two floats left over
// after the last triple stay as they are.
void applyToList(const Transform& t, std::vector<float>& values, bool isPoint) {
    for (std::size_t i = 0; i + 3 <= values.size(); i += 3) {
        std::array<float, 3> v{values[i], values[i + 1], values[i + 2]};
        t.apply(v, isPoint);
        values[i] = v[0];
        values[i + 1] = v[1];
        values[i + 2] = v[2];
    }
}

// Exact comparison without tolerance: joints merge only when their transforms match in each of the
// 12 numbers.
bool transformsEqual(const Transform& a, const Transform& b) {
    for (std::size_t i = 0; i < 12; ++i)
        if (!(a.m[i] == b.m[i])) return false;
    return true;
}

// The shortest text that reads back as the same float (0.1f gives "0.1"), so two different
// placements can't end up with the same cache key through rounding.
std::string shortestFloat(float f) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, f);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

// A pair holds the material first and the group second, while the key puts the group first:
// material "Red" on group "Body" adds "|body=red". The order of the pairs is kept, because in
// groupPart the last pair for a group wins.
std::string overridesKeyText(const OverridePairs& pairs) {
    std::string out;
    for (const auto& [material, group] : pairs) out += "|" + lowercase(group) + "=" + lowercase(material);
    return out;
}

} // namespace

// --- Basic operations.

SceneBuilder::SceneBuilder(Assets& a) : assets(a) {}

int SceneBuilder::addTexture(Image&& image) {
    scene.textures.push_back(std::move(image));
    return static_cast<int>(scene.textures.size() - 1);
}

// A second material under the same key takes over the cache entry; the earlier one stays in the
// scene, so indexes already handed out still name it.
int SceneBuilder::addMaterial(const std::string& key, Material&& material) {
    scene.materials.push_back(std::move(material));
    const int index = static_cast<int>(scene.materials.size() - 1);
    materialCache[key] = index;
    return index;
}

// The map key is the material index of the part. Parts without indices are dropped, and if none is
// left no mesh is added and the result is -1, which addInstance accepts.
int SceneBuilder::addMesh(const std::string& name, std::map<int, MeshPart> parts) {
    Mesh mesh;
    mesh.name = name;
    mesh.parts.reserve(parts.size());
    for (auto& [key, part] : parts) {
        if (part.indices.empty()) continue;
        part.material = key;
        mesh.parts.push_back(std::move(part));
    }
    if (mesh.parts.empty()) return -1;
    scene.meshes.push_back(std::move(mesh));
    return static_cast<int>(scene.meshes.size() - 1);
}

// A negative mesh gives null, so callers can pass on a failed mesh index but have to test the
// result. The pointer refers to the element inside scene.instances; don't keep it across a later
// addition.
Instance* SceneBuilder::addInstance(int mesh, const std::string& name, const Transform& placement, std::uint8_t kind,
                                    int level) {
    if (mesh < 0) return nullptr;
    Instance& instance = scene.instances.emplace_back();
    instance.mesh = mesh;
    instance.name = name;
    instance.placement = placement;
    instance.kind = kind;
    instance.level = level;
    return &instance;
}

// A texture that can't be found is cached as -1, so the assets are asked for it once and not on
// each use.
int SceneBuilder::texture(const std::string& name) {
    const std::string key = lowercase(name);
    if (const auto it = textureCache.find(key); it != textureCache.end()) return it->second;
    auto picture = assets.textureWithLevels(name);
    const int index = picture ? addTexture(std::move(*picture)) : -1;
    textureCache[key] = index;
    return index;
}

// Reads textureCache backwards, from index to name. An image added through addTexture alone has no
// cache key, so its name stays empty.
std::vector<std::string> SceneBuilder::textureNames() const {
    std::vector<std::string> names(scene.textures.size());
    for (const auto& [key, index] : textureCache)
        if (index >= 0 && static_cast<std::size_t>(index) < names.size()) names[static_cast<std::size_t>(index)] = key;
    return names;
}

// Finds the posed placement that loadModel stored, so it gives null until the model has been
// loaded under this key. For a posed model the key is the outKey of modelWithJoints, which can
// hold the name in its original case; hence the lowering here.
const Transform* SceneBuilder::nodeTransform(const std::string& modelKey, const std::string& nodeName) const {
    const auto model = nodeTransformCache.find(lowercase(modelKey));
    if (model == nodeTransformCache.end()) return nullptr;
    const auto node = model->second.find(lowercase(nodeName));
    return node == model->second.end() ? nullptr : &node->second;
}

// Known only after modelMesh has built the model, and only if no kept part had joints and exactly
// one named node held its shapes.
const std::string* SceneBuilder::shapeNodeName(const std::string& modelKey) const {
    const auto it = shapeNodeNames.find(lowercase(modelKey));
    return it == shapeNodeNames.end() ? nullptr : &it->second;
}

const Image* SceneBuilder::textureImage(int index) const { return scene.textureAt(index); }

void addCorner(MeshPart& part, const float position[3], const float normal[3], const float uv[2]) {
    // The index has to be taken before the position is appended: with 6 floats stored there are
    // two vertices, so the new one is number 2.
    part.indices.push_back(static_cast<std::uint32_t>(part.positions.size() / 3));
    part.positions.insert(part.positions.end(), position, position + 3);
    part.normals.insert(part.normals.end(), normal, normal + 3);
    part.uvs.insert(part.uvs.end(), uv, uv + 2);
}

// Adds two triangles as six separate corners, wound so that their face agrees with the given
// normal whichever way round the four positions were listed.
void addQuad(MeshPart& part, const float positions[4][3], const float normal[3], const float uvs[4][2]) {
    // Newell's method: summing over the edges gives a normal of twice the quad's area that doesn't
    // depend on any single corner. The unit square (0,0), (1,0), (1,1), (0,1) at z = 0 gives (0,
    // 0, 2); with a normal of +z the dot product is 2 and the order is forward, with -z it is -2
    // and the order is backward.
    float newell[3] = {0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        const float* p = positions[i];
        const float* q = positions[(i + 1) % 4];
        newell[0] += (p[1] - q[1]) * (p[2] + q[2]);
        newell[1] += (p[2] - q[2]) * (p[0] + q[0]);
        newell[2] += (p[0] - q[0]) * (p[1] + q[1]);
    }
    const float dot = newell[0] * normal[0] + newell[1] * normal[1] + newell[2] * normal[2];
    static constexpr int forward[6] = {0, 1, 2, 0, 2, 3};
    static constexpr int backward[6] = {0, 2, 1, 0, 3, 2};
    // Six corners need 6 indices, 18 floats each for positions and normals, and 12 for uvs.
    makeRoom(part.indices, 6);
    makeRoom(part.positions, 18);
    makeRoom(part.normals, 18);
    makeRoom(part.uvs, 12);
    for (const int c : (dot >= 0 ? forward : backward)) addCorner(part, positions[c], normal, uvs[c]);
}

// --- Model loading.

std::optional<LoadedModel> SceneBuilder::loadModel(const std::string& name,
                                                   const std::map<std::string, Transform>* overrides,
                                                   const std::string& cacheName, const scenegraph::Link* link) {
    // This key files the node placements. A caller that passes overrides gives a cacheName of its
    // own, since otherwise posed placements would be filed under the plain model's name.
    const std::string modelKey = cacheName.empty() ? lowercase(name) : cacheName;
    const auto bytes = link ? assets.read(*link) : assets.readNamed(kResourceNodeType, name + "_cres");
    LoadedModel model;
    // Without a resource node the name may still be that of a shape. It then becomes a single
    // shape with default placements and node -1, and no bones or node placements are recorded for
    // it.
    if (!bytes) {
        const auto shapeBytes = assets.readNamed(kShapeType, name);
        if (!shapeBytes) {
            ++missingModels;
            return std::nullopt;
        }
        try {
            model.shapes.push_back(ShapeInstance{scenegraph::readShape(*shapeBytes), {}, {}, {}, {}, -1, {}});
        } catch (const std::exception& e) {
            assets.note(fmt::format("shape {}: {}", name, e.what()));
            ++missingModels;
            return std::nullopt;
        }
        return model;
    }
    scenegraph::ResourceNode tree;
    try {
        tree = scenegraph::readResourceNode(*bytes);
    } catch (const std::exception& e) {
        assets.note(fmt::format("model {}: {}", name, e.what()));
        ++missingModels;
        return std::nullopt;
    }
    const auto& nodes = tree.nodes;
    // Bones are gathered before the walk. When two nodes share a bone index or a name the first
    // one is kept. The bind placement is the node's own, relative to its parent, not the composed
    // one.
    for (const auto& node : nodes) {
        if (!isPlaceNode(node) || node.boneIndex < 0 || node.boneIndex > kMaxBone) continue;
        const std::string lowered = lowercase(node.name);
        model.boneNames.try_emplace(node.boneIndex, lowered);
        model.bindPlacements.try_emplace(lowered, placementOf(node.translation, node.rotation));
    }
    if (!nodes.empty()) {
        std::vector<bool> visited(nodes.size(), false);
        std::vector<Transform> posed(nodes.size()), rest(nodes.size());
        std::map<std::string, Transform> named;
        // Places node i below its parent. pp is the parent's placement in the pose, pr the
        // parent's placement at rest, and inherited the name of the nearest named place node
        // above. A std::function is used because the lambda has to call itself.
        const std::function<void(std::uint64_t, const Transform&, const Transform&, const std::string&, int)> walk =
            [&](std::uint64_t i, const Transform& pp, const Transform& pr, const std::string& inherited, int depth) {
                // The visited mark places a node only once, so a child listed under two parents
                // keeps the first path reached, and a loop in the links ends. Child numbers beyond
                // the node list are ignored.
                if (i >= nodes.size() || visited[i] || depth > kMaxDepth) return;
                visited[i] = true;
                const auto& node = nodes[i];
                const Transform local = placementOf(node.translation, node.rotation);
                // An override replaces the node's local placement whole; it isn't added to it. The
                // untouched local placement still goes into the rest chain below.
                Transform o = local;
                const std::string lowered = lowercase(node.name);
                if (overrides && isPlaceNode(node))
                    if (const auto it = overrides->find(lowered); it != overrides->end()) o = it->second;
                posed[i] = pp.compose(o);
                rest[i] = pr.compose(local);
                // Takes a point from the rest pose to the given pose: with a bone at x = 2 at rest
                // and x = 5 when posed, a point at x = 3 becomes 1 relative to the bone and ends
                // at 6. This is filled only when overrides are given, so later code reads an empty
                // skinTransforms as an unposed model.
                if (overrides && node.boneIndex >= 0 && node.boneIndex <= kMaxBone && !node.name.empty())
                    model.skinTransforms[lowered] = posed[i].compose(rest[i].inverse());
                const std::string c = isPlaceNode(node) && !node.name.empty() ? lowered : inherited;
                // A node that repeats the name it inherits doesn't replace the entry, so shapes
                // below it are still measured from the upper node.
                if (c != inherited) named[c] = posed[i];
                if (node.kind == scenegraph::NodeKind::shapeReference) {
                    const auto it = named.find(c);
                    // The shape's offset from the named node it follows, which bindToJoint later
                    // uses as the joint transform. Under no named node it stays the default
                    // transform.
                    const Transform relative = it != named.end() ? it->second.inverse().compose(posed[i]) : Transform{};
                    if (!node.shapeLinks.empty()) model.shapeNodes.insert(c);
                    // Each number points into the header's links; numbers out of range and links
                    // to other types are passed over. The try sits inside the loop so that an
                    // unreadable shape costs only itself.
                    for (const auto l : node.shapeLinks) {
                        if (l >= tree.header.links.size() || tree.header.links[l].type != kShapeType) continue;
                        try {
                            const auto shapeBytes = assets.read(tree.header.links[l]);
                            if (!shapeBytes) continue;
                            model.shapes.push_back(ShapeInstance{scenegraph::readShape(*shapeBytes),
                                                                 posed[i],
                                                                 c,
                                                                 relative,
                                                                 rest[i],
                                                                 static_cast<std::int32_t>(i),
                                                                 {}});
                        } catch (const std::exception& e) {
                            log::warnOnce(fmt::format("models: a shape that can't be read is left out: {}", e.what()),
                                          __FILE__, __LINE__);
                        }
                    }
                }
                for (const auto child : node.children) walk(child, posed[i], rest[i], c, depth + 1);
            };
        // Node 0 is the main root. It is walked first, so its paths win for nodes that several
        // roots can reach.
        walk(0, Transform{}, Transform{}, std::string(), 0);
        // Further roots are nodes the first walk missed and that nobody lists as a child. A node
        // cut off by the depth limit is somebody's child, so it isn't started again here with a
        // wrong parent placement.
        std::vector<bool> isChild(nodes.size(), false);
        for (const auto& node : nodes)
            for (const auto child : node.children)
                if (child < nodes.size()) isChild[child] = true;
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (!visited[i] && !isChild[i]) walk(i, Transform{}, Transform{}, std::string(), 0);
        // Mirror planes wait until all walks are done, because the node a plane refers to may be
        // placed later than the node that holds the plane.
        for (const auto& node : nodes) {
            if (!node.plane) continue;
            const auto target = node.plane->value;
            if (target >= nodes.size() || !visited[target]) continue;
            const Transform& p = posed[target];
            std::array<float, 3> n{node.plane->a, node.plane->b, node.plane->c};
            // For a unit normal n and the plane n·x + d = 0, the point -d·n lies on the plane.
            // Normal (0, 0, 1) with d = -2 gives (0, 0, 2); a node raised by 3 moves that to (0,
            // 0, 5), and the new d below becomes -5.
            std::array<float, 3> point{-node.plane->d * n[0], -node.plane->d * n[1], -node.plane->d * n[2]};
            p.apply(n, false);
            p.apply(point, true);
            const float d = -(n[0] * point[0] + n[1] * point[1] + n[2] * point[2]);
            for (auto& shape : model.shapes)
                if (shape.node == static_cast<std::int32_t>(target))
                    shape.mirrorPlane = std::array<float, 4>{n[0], n[1], n[2], d};
        }
        // The first node of a name wins, and loading again under the same key leaves existing
        // entries alone. Nodes the walk never reached aren't recorded, as they have no placement.
        auto& cache = nodeTransformCache[modelKey];
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (visited[i] && !nodes[i].name.empty()) cache.try_emplace(lowercase(nodes[i].name), posed[i]);
    }
    // If the walk yielded no shape, the first readable shape among the tree's links stands in,
    // with default placements and no node.
    if (model.shapes.empty()) {
        for (const auto& link : tree.header.links) {
            if (link.type != kShapeType) continue;
            const auto shapeBytes = assets.read(link);
            if (!shapeBytes) continue;
            try {
                model.shapes.push_back(ShapeInstance{scenegraph::readShape(*shapeBytes), {}, {}, {}, {}, -1, {}});
                break;
            } catch (const std::exception& e) {
                log::warnOnce(fmt::format("models: a shape that can't be read is left out: {}", e.what()), __FILE__,
                              __LINE__);
            }
        }
    }
    if (model.shapes.empty()) {
        ++missingModels;
        return std::nullopt;
    }
    return model;
}

std::optional<scenegraph::Mesh> SceneBuilder::meshOfShape(const scenegraph::Shape& shape, std::size_t index,
                                                          const std::string& name, const MeshEdit* edit) {
    // An item with a link is read through that link only: a link out of range gives no mesh and
    // doesn't fall back to the item's name. The name serves items that have no link.
    std::optional<Bytes> node;
    const auto link = index < shape.itemLinks.size() ? shape.itemLinks[index] : std::nullopt;
    if (link) {
        if (*link < shape.header.links.size()) node = assets.read(shape.header.links[*link]);
    } else if (index < shape.itemNames.size()) {
        node = assets.readNamed(kGeometryNodeType, shape.itemNames[index]);
    }
    if (!node) return std::nullopt;
    // When several geometry links can be read the last one is kept. An exception ends the loop,
    // and a mesh kept before it is still returned.
    std::optional<scenegraph::Mesh> kept;
    try {
        for (const auto& l : scenegraph::readLinks(*node).links) {
            if (l.type != kGeometryType) continue;
            const auto bytes = assets.read(l);
            if (!bytes) continue;
            kept = scenegraph::readMesh(*bytes);
            // The edit works on the mesh just read for this call, which is why callers put the
            // edit's name into their cache key.
            if (edit && edit->apply) edit->apply(*kept);
        }
    } catch (const std::exception& e) {
        assets.note(fmt::format("mesh of {}: {}", name, e.what()));
    }
    return kept;
}

namespace {

// What the helpers below need for one shape. It holds references only, so it must not outlive the
// call it is built for; mesh is the output, gaining alternative parts and joints.
struct BoundingContext {
    const LoadedModel& model;
    const ShapeInstance& instance;
    const scenegraph::Mesh& geometry;
    bool skinned;
    Mesh& mesh;
};

// Adds one pick shape. With a joint the points are stored relative to that joint; without one they
// belong to the whole shape.
void addBoundingPart(const BoundingContext& c, const scenegraph::BoundingMesh& list, std::optional<std::size_t> joint) {
    if (list.points.size() < 3 || list.indices.size() < 3) return;
    MeshPart part;
    part.positions = list.points;
    part.positions.resize(part.positions.size() / 3 * 3);
    part.indices.assign(list.indices.begin(), list.indices.end());
    const std::size_t n = part.positions.size() / 3;
    // A single index beyond the points drops the whole part, since the triangles would read past
    // the list.
    if (std::any_of(part.indices.begin(), part.indices.end(), [&](std::uint32_t i) { return i >= n; })) return;
    if (joint) {
        const auto bone = c.model.boneNames.find(static_cast<int>(*joint));
        if (bone == c.model.boneNames.end() || *joint >= c.geometry.transforms.size()) return;
        const auto& jt = c.geometry.transforms[*joint];
        const Transform m = placementOf(jt.translation, jt.rotation);
        // Undoes the joint's transform to bring the points into the same space as the drawn
        // vertices. After that they can take the same skin transforms or joint binding as those.
        applyToList(m.inverse(), part.positions, true);
        if (!c.skinned) {
            // Same composition as in bakeGroupPose, rest placement first and then the bone's move,
            // so the pick shape sits where the drawn parts were baked.
            if (!c.model.skinTransforms.empty()) {
                const auto skin = c.model.skinTransforms.find(bone->second);
                const Transform t = skin != c.model.skinTransforms.end()
                                        ? skin->second.compose(c.instance.restPlacement)
                                        : c.instance.restPlacement;
                applyToList(t, part.positions, true);
            } else {
                applyToList(c.instance.placement, part.positions, true);
            }
        } else {
            const int k = addJoint(bone->second, m, c.instance.placement, c.model.bindPlacements, c.mesh.joints);
            if (k < 0) return;
            // Each vertex has four influence slots and 255 marks an unused one. Here the first
            // slot carries the full weight, so the part moves rigidly with its joint.
            part.boneIndices.assign(n * 4, 255);
            part.boneWeights.assign(n * 4, 0.0f);
            for (std::size_t v = 0; v < n; ++v) {
                part.boneIndices[v * 4] = static_cast<std::uint8_t>(k);
                part.boneWeights[v * 4] = 1.0f;
            }
        }
    } else {
        // A whole-shape pick part follows its named node in a skinned mesh. If that isn't possible
        // it is fixed at the shape's placement.
        bool bound = false;
        if (c.skinned && !c.instance.nodeName.empty())
            bound = bindToJoint(c.instance.nodeName, c.instance.relativePlacement, c.mesh.joints, part);
        if (!bound) applyToList(c.instance.placement, part.positions, true);
    }
    c.mesh.altParts.push_back(std::move(part));
}

// The undivided bounding mesh is used only when no joint mesh has indices, so the same volume
// isn't added twice. A joint mesh that has indices but is then dropped still counts as present.
void addBoundingParts(const BoundingContext& c) {
    const std::size_t subsets = std::min<std::size_t>(c.geometry.jointMeshes.size(), 65536);
    bool anyFace = false;
    for (std::size_t j = 0; j < subsets; ++j) {
        if (!c.geometry.jointMeshes[j].indices.empty()) anyFace = true;
        addBoundingPart(c, c.geometry.jointMeshes[j], j);
    }
    if (!anyFace) addBoundingPart(c, c.geometry.boundingMesh, std::nullopt);
}

} // namespace

// Builds a mesh from the shapes of a model, drawn parts as well as pick parts, and returns its
// index or -1. It adds a new mesh on each call; the public entry points reach it through
// cachedMesh.
int SceneBuilder::modelMesh(const std::string& name, const OverridePairs& pairs, bool skinned,
                            const std::map<std::string, Transform>* overrides, const std::string& cacheName,
                            const MeshEdit* edit, const scenegraph::Link* link, bool hair) {
    const auto model = loadModel(name, overrides, cacheName, link);
    if (!model) return -1;
    Mesh mesh;
    mesh.name = name;
    mesh.useAltParts = true;
    bool anySkinned = false;
    const PartRequest request{name, pairs, skinned, hair};
    for (const auto& instance : model->shapes) {
        // Only items at the shape's smallest level are drawn; mixing in other levels would draw
        // the same model several times over.
        const std::uint32_t level = smallestLevel(instance.shape);
        bool first = true;
        for (std::size_t entry = 0; entry < instance.shape.itemNames.size(); ++entry) {
            if (levelOf(instance.shape, entry) != level) continue;
            if (containsText(lowercase(instance.shape.itemNames[entry]), "boundingbox")) continue;
            const auto geometry = meshOfShape(instance.shape, entry, name, edit);
            if (!geometry) continue;
            for (const auto& group : geometry->groups) {
                auto part = groupPart(request, *model, instance, *geometry, group, mesh);
                if (!part) continue;
                mesh.parts.push_back(std::move(*part));
                if (!group.joints.empty()) anySkinned = true;
            }
            // Pick parts come from the first readable geometry of each shape. If one of these has
            // no bounding meshes, the whole mesh gives up on pick parts, because a partial set
            // would leave some shapes impossible to pick.
            if (first) {
                first = false;
                if (!geometry->hasBoundingMeshes) mesh.useAltParts = false;
                addBoundingParts({*model, instance, *geometry, skinned, mesh});
            }
        }
    }
    if (!mesh.useAltParts) mesh.altParts.clear();
    // Bounding data read whole but empty leaves nothing to pick by: pick by the drawn parts.
    if (mesh.altParts.empty()) mesh.useAltParts = false;
    // A mesh that has pick parts but nothing to draw is still added.
    if (mesh.parts.empty() && mesh.altParts.empty()) return -1;
    const std::string modelKey = cacheName.empty() ? lowercase(name) : cacheName;
    // A model without joint-driven parts whose shapes hang from a single named node can be moved
    // as a whole with that node, so its name is kept for shapeNodeName.
    if (!anySkinned && model->shapeNodes.size() == 1 && !model->shapeNodes.begin()->empty())
        shapeNodeNames.try_emplace(modelKey, *model->shapeNodes.begin());
    scene.meshes.push_back(std::move(mesh));
    return static_cast<int>(scene.meshes.size() - 1);
}

// Runs make only for a key not seen before. The result is stored even when it is -1, so a model
// that fails is tried, noted and counted once.
int SceneBuilder::cachedMesh(const std::string& key, const std::string& model, const std::function<int()>& make) {
    if (const auto it = meshCache.find(key); it != meshCache.end()) return it->second;
    int r = -1;
    // One bad model (a damaged package, an element of the wrong format) costs that model only.
    try {
        r = make();
    } catch (const std::exception& e) {
        assets.note(fmt::format("model {}: {}", model, e.what()));
        ++missingModels;
        r = -1;
    }
    meshCache[key] = r;
    return r;
}

// Mesh whose parts keep joints and weights instead of having a pose baked in. The key gains a part
// for each option: "Body" as hair gives "body|hair|skinned", followed by the edit name and the
// overrides.
int SceneBuilder::skinnedMesh(const std::string& name, const OverridePairs& pairs, const MeshEdit* edit,
                              const scenegraph::Link* link, bool hair) {
    std::string key = lowercase(name) + linkKeyText(link);
    if (hair) key += "|hair";
    key += "|skinned";
    if (edit) key += "|" + edit->name;
    key += overridesKeyText(pairs);
    // This early return is more than a shortcut: the subdivision below changes the stored mesh in
    // place, so going on after a cache hit would subdivide the same parts again on each call.
    if (const auto it = meshCache.find(key); it != meshCache.end()) return it->second;
    const int r =
        cachedMesh(key, name, [&] { return modelMesh(name, pairs, true, nullptr, std::string(), edit, link, hair); });
    // Only sim materials with blend mode 0 are smoothed; hair meshes and parts with other blend
    // modes keep their original triangles.
    if (smoothSims() && !hair && r >= 0) {
        for (auto& part : scene.meshes[static_cast<std::size_t>(r)].parts) {
            const Material* material = scene.materialAt(part.material);
            if (material && material->simMaterial && material->blendMode == 0) subdivideMeshPart(part);
        }
    }
    return r;
}

// Mesh with the given joint pose baked into its vertices. Joints still at rest are ignored, so a
// pose that moves nothing shares the plain mesh. outKey is the name to hand to nodeTransform for
// this pose.
int SceneBuilder::modelWithJoints(const std::string& name, const OverridePairs& pairs, const JointPose* joints,
                                  std::size_t jointCount, std::string& outKey) {
    outKey = name;
    if (!joints || jointCount == 0) return modelMeshWithMaterials(name, pairs, nullptr, nullptr, false);
    const std::string lowered = lowercase(name);
    // The entry is made before the model is read, so a missing or damaged model leaves an empty
    // list and isn't read again. With no rest joints nothing matches below and the plain mesh is
    // returned.
    auto [restIt, created] = restJointCache.try_emplace(lowered);
    if (created) {
        try {
            if (const auto bytes = assets.readNamed(kResourceNodeType, name + "_cres")) {
                for (const auto& node : scenegraph::readResourceNode(*bytes).nodes)
                    if (isPlaceNode(node))
                        restIt->second.try_emplace(lowercase(node.name), JointRest{node.translation, node.rotation});
            }
        } catch (const std::exception&) {
            restIt->second.clear();
        }
    }
    const auto& rest = restIt->second;
    std::map<std::string, Transform> pose;
    for (std::size_t j = 0; j < jointCount; ++j) {
        const JointPose& joint = joints[j];
        const std::string jointName = lowercase(joint.name);
        const auto r = rest.find(jointName);
        if (r == rest.end()) continue;
        // A joint with an infinite or NaN value is left at rest, as it would spoil each vertex it
        // moves as well as the cache key.
        const bool finite =
            std::all_of(joint.translation.begin(), joint.translation.end(), [](float f) { return std::isfinite(f); }) &&
            std::all_of(joint.rotation.begin(), joint.rotation.end(), [](float f) { return std::isfinite(f); });
        if (!finite) continue;
        // Each component may differ by 0.0001 and still count as rest. Both signs of the rotation
        // are tried because a quaternion and its negative are the same turn: (0, 0, 0, -1) matches
        // a rest rotation of (0, 0, 0, 1).
        const auto near = [](float a, float b) { return std::fabs(a - b) <= 0.0001f; };
        bool sameT = true, sameR = true, negR = true;
        for (int i = 0; i < 3; ++i) sameT = sameT && near(joint.translation[i], r->second.translation[i]);
        for (int i = 0; i < 4; ++i) {
            sameR = sameR && near(joint.rotation[i], r->second.rotation[i]);
            negR = negR && near(joint.rotation[i], -r->second.rotation[i]);
        }
        if (sameT && (sameR || negR)) continue;
        pose[jointName] = placementOf(joint.translation, joint.rotation);
    }
    if (pose.empty()) return modelMeshWithMaterials(name, pairs, nullptr, nullptr, false);
    // The pose is an ordered map, so the key doesn't depend on the order in which the caller
    // listed the joints.
    std::string key = lowered + "|joints";
    for (const auto& [jointName, placement] : pose) {
        key += "|" + jointName;
        for (const float f : placement.m) key += "," + shortestFloat(f);
    }
    // Taken before the overrides are added: node placements depend on the pose but not on
    // materials, so meshes that differ only in material share them.
    outKey = key;
    key += overridesKeyText(pairs);
    const std::string cacheName = outKey;
    return cachedMesh(key, name,
                      [&] { return modelMesh(name, pairs, false, &pose, cacheName, nullptr, nullptr, false); });
}

// Goes through all items at all levels, and returns each distinct pair once in the order first
// met. The case of the names is kept, unlike the lowered pairs that addGroupMorphs puts into a
// mesh.
std::vector<std::pair<std::string, std::string>> SceneBuilder::modelNamePairs(const std::string& name) {
    std::vector<std::pair<std::string, std::string>> out;
    const auto model = loadModel(name, nullptr, std::string(), nullptr);
    if (!model) return out;
    for (const auto& instance : model->shapes)
        for (std::size_t entry = 0; entry < instance.shape.itemNames.size(); ++entry) {
            const auto geometry = meshOfShape(instance.shape, entry, name, nullptr);
            if (!geometry) continue;
            for (const auto& pair : geometry->namePairs) {
                std::pair<std::string, std::string> p{pair.first, pair.second};
                if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(std::move(p));
            }
        }
    return out;
}

// Finds or adds a joint. The name alone isn't enough to share one: two shapes can use the same
// bone with different transforms or placements, and then each needs its own entry.
int addJoint(const std::string& name, const Transform& jointTransform, const Transform& placement,
             const std::map<std::string, Transform>& localPlacements, std::vector<MeshJoint>& joints) {
    for (std::size_t i = 0; i < joints.size(); ++i)
        if (joints[i].name == name && transformsEqual(joints[i].jointTransform, jointTransform) &&
            transformsEqual(joints[i].placement, placement))
            return static_cast<int>(i);
    // Indexes are stored in a byte with 255 meaning none, so the list stops at 255 joints,
    // numbered 0 to 254, and callers get -1.
    if (joints.size() > 254) return -1;
    MeshJoint joint{name, jointTransform, placement, std::nullopt};
    if (const auto it = localPlacements.find(name); it != localPlacements.end()) joint.localPlacement = it->second;
    joints.push_back(std::move(joint));
    return static_cast<int>(joints.size() - 1);
}

// Ties a whole part to one joint with full weight. On a full joint list it returns false and
// leaves the part untouched, so the caller can place the part instead.
bool bindToJoint(const std::string& name, const Transform& jointTransform, std::vector<MeshJoint>& joints,
                 MeshPart& part) {
    int k = -1;
    // Only a joint with the default placement and no local placement will do: one added by
    // addJoint with a bind placement describes a different binding even under the same name.
    for (std::size_t i = 0; i < joints.size(); ++i)
        if (joints[i].name == name && transformsEqual(joints[i].jointTransform, jointTransform) &&
            transformsEqual(joints[i].placement, Transform{}) && !joints[i].localPlacement) {
            k = static_cast<int>(i);
            break;
        }
    if (k < 0) {
        if (joints.size() > 254) return false;
        joints.push_back(MeshJoint{name, jointTransform, Transform{}, std::nullopt});
        k = static_cast<int>(joints.size() - 1);
    }
    const std::size_t n = part.positions.size() / 3;
    part.boneIndices.assign(n * 4, 255);
    part.boneWeights.assign(n * 4, 0.0f);
    for (std::size_t v = 0; v < n; ++v) {
        part.boneIndices[v * 4] = static_cast<std::uint8_t>(k);
        part.boneWeights[v * 4] = 1.0f;
    }
    return true;
}

// Fills up to four joint influences per vertex. When the data can't be used it returns false
// before the part or the joint list has changed, and groupPart chooses another way to place the
// part.
bool addSkinWeights(const scenegraph::Mesh& mesh, const scenegraph::MeshLinkage& linkage,
                    const scenegraph::MeshGroup& group, const std::map<int, std::string>& boneNames,
                    const std::map<std::string, Transform>& localPlacements, const Transform& placement,
                    std::vector<MeshJoint>& joints, MeshPart& part) {
    const std::size_t n = part.positions.size() / 3;
    const auto* indexElement = scenegraph::findElement(mesh, linkage.elements, kBlendIndices);
    const auto* weightElement = scenegraph::findElement(mesh, linkage.elements, kBlendWeights);
    // Vertex v reads its influences straight from entry v of the elements. That holds only when no
    // alias list gives positions, normals or uvs a numbering of their own.
    const bool aliased =
        !linkage.positionAliases.empty() || !linkage.normalAliases.empty() || !linkage.uvAliases.empty();
    if (!indexElement || !weightElement || group.joints.empty() || indexElement->data.size() < 4 * n || aliased)
        return false;
    const auto weights = scenegraph::elementFloats(*weightElement);
    // Weights stored per vertex: 300 floats for 100 vertices make 3. The guard avoids dividing by
    // zero for an empty part.
    const std::size_t w = weights.size() / (n == 0 ? 1 : n);
    // Vertices refer to joints by their place in the group's list. This table turns that into an
    // index in the mesh's joint list, with -1 for a bone the model or the geometry doesn't have.
    std::vector<int> slots(group.joints.size(), -1);
    for (std::size_t s = 0; s < group.joints.size(); ++s) {
        const int j = group.joints[s];
        const auto bone = boneNames.find(j);
        if (bone == boneNames.end() || static_cast<std::size_t>(j) >= mesh.transforms.size()) continue;
        const auto& jt = mesh.transforms[static_cast<std::size_t>(j)];
        slots[s] = addJoint(bone->second, placementOf(jt.translation, jt.rotation), placement, localPlacements, joints);
    }
    part.boneIndices.assign(4 * n, 255);
    part.boneWeights.assign(4 * n, 0.0f);
    for (std::size_t v = 0; v < n; ++v) {
        // A weight that isn't stored is what remains up to 1: stored weights 0.5, 0.3 and 0.1
        // leave 0.1 for the fourth slot.
        float stored = 0;
        for (std::size_t k = 0; k < w && k < 4; ++k) stored += weights[v * w + k];
        float sum = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const auto b = static_cast<std::uint8_t>(indexElement->data[4 * v + k]);
            const float weight = k < w ? weights[v * w + k] : 1.0f - stored;
            // Written as not greater than zero so that NaN is skipped along with zero and negative
            // weights.
            if (b == 255 || b >= slots.size() || slots[b] < 0 || !(weight > 0)) continue;
            part.boneIndices[4 * v + k] = static_cast<std::uint8_t>(slots[b]);
            part.boneWeights[4 * v + k] = weight;
            sum += weight;
        }
        // Skipped slots leave a sum below 1, so the rest is scaled up: 0.5 and 0.25 become about
        // 0.67 and 0.33. Without this the vertex would lose part of its transform.
        if (sum > 0) {
            for (std::size_t k = 0; k < 4; ++k) part.boneWeights[4 * v + k] /= sum;
        } else {
            // A vertex left without influences gets full weight on an unnamed joint that carries
            // just the shape's placement, so it isn't left with zero weight while there is room in
            // the joint list.
            const int k = addJoint(std::string(), Transform{}, placement, localPlacements, joints);
            if (k >= 0) {
                part.boneIndices[4 * v] = static_cast<std::uint8_t>(k);
                part.boneWeights[4 * v] = 1.0f;
            }
        }
    }
    return true;
}

// Reads four bytes per vertex and leaves the part without colours if the format or size doesn't
// fit. Bytes 2, 1 and 0 become the three colour floats in that order and byte 3 the alpha; a byte
// of 128 becomes about 0.502.
void addVertexColours(const scenegraph::Mesh& mesh, const scenegraph::MeshLinkage& linkage, std::size_t vertexCount,
                      MeshPart& part) {
    const auto* e = scenegraph::findElement(mesh, linkage.elements, kVertexColours);
    if (!e || e->format != 4 || e->data.size() < 4 * vertexCount) return;
    part.colors.resize(vertexCount * 3);
    part.alphas.resize(vertexCount);
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const auto byte = [&](std::size_t k) {
            return static_cast<float>(static_cast<std::uint8_t>(e->data[4 * v + k])) / 255.0f;
        };
        part.colors[3 * v] = byte(2);
        part.colors[3 * v + 1] = byte(1);
        part.colors[3 * v + 2] = byte(0);
        part.alphas[v] = byte(3);
    }
}

// --- Mesh parts from model groups.

bool isWallShadowGroup(const std::string& name) {
    // Whole names are compared, not parts of them, so a group called "wallshadow2" is treated as
    // an ordinary one.
    const std::string n = lowercase(name);
    return n == "wallshadow" || n == "northwallshadow" || n == "southwallshadow" || n == "eastwallshadow" ||
           n == "westwallshadow";
}

// Separates models read through a link from those read by name in the cache keys. Without a link
// the text is empty and the key is the plain one.
std::string linkKeyText(const scenegraph::Link* link) {
    if (!link) return {};
    return fmt::format("|at={}:{}:{}", link->group, link->instance, link->instanceHigh);
}

namespace {

// Applies the pose to the vertices themselves, for meshes that keep no joints. Returns false with
// the part unchanged if the blend data is missing or doesn't fit; groupPart then uses the shape's
// placement.
bool bakeGroupPose(const scenegraph::Mesh& geometry, const scenegraph::MeshLinkage& linkage,
                   const scenegraph::MeshGroup& group, const LoadedModel& model, const ShapeInstance& instance,
                   MeshPart& part) {
    const std::size_t n = part.positions.size() / 3;
    const auto* indexElement = scenegraph::findElement(geometry, linkage.elements, kBlendIndices);
    const auto* weightElement = scenegraph::findElement(geometry, linkage.elements, kBlendWeights);
    if (!indexElement || !weightElement || group.joints.empty() || indexElement->data.size() < 4 * n ||
        !linkage.positionAliases.empty())
        return false;
    // Bones without a skin transform fall back to the rest placement. For the others the shape is
    // first put at its rest placement and then moved as its bone moved.
    std::vector<Transform> table(group.joints.size(), instance.restPlacement);
    for (std::size_t s = 0; s < group.joints.size(); ++s) {
        const auto bone = model.boneNames.find(group.joints[s]);
        if (bone == model.boneNames.end()) continue;
        const auto skin = model.skinTransforms.find(bone->second);
        if (skin != model.skinTransforms.end()) table[s] = skin->second.compose(instance.restPlacement);
    }
    const auto weights = scenegraph::elementFloats(*weightElement);
    const std::size_t w = weights.size() / (n == 0 ? 1 : n);
    const bool withNormals = part.normals.size() == part.positions.size();
    const bool withTangents = part.tangents.size() == part.positions.size();
    for (std::size_t v = 0; v < n; ++v) {
        float remaining = 1, total = 0;
        std::array<float, 3> p{0, 0, 0}, nn{0, 0, 0}, t{0, 0, 0};
        const std::array<float, 3> bp{part.positions[3 * v], part.positions[3 * v + 1], part.positions[3 * v + 2]};
        for (std::size_t k = 0; k < 4; ++k) {
            const auto b = static_cast<std::uint8_t>(indexElement->data[4 * v + k]);
            float weight;
            if (k < w) {
                weight = weights[v * w + k];
                remaining -= weight;
            } else {
                weight = remaining;
            }
            if (b == 255 || b >= table.size() || !(weight > 0)) continue;
            // Each influence starts from the original position, not from the previous result,
            // since the outcome is a weighted mean of separate transforms.
            std::array<float, 3> q = bp;
            table[b].apply(q, true);
            for (int c = 0; c < 3; ++c) p[c] += weight * q[c];
            if (withNormals) {
                std::array<float, 3> d{part.normals[3 * v], part.normals[3 * v + 1], part.normals[3 * v + 2]};
                table[b].apply(d, false);
                for (int c = 0; c < 3; ++c) nn[c] += weight * d[c];
            }
            if (withTangents) {
                std::array<float, 3> d{part.tangents[3 * v], part.tangents[3 * v + 1], part.tangents[3 * v + 2]};
                table[b].apply(d, false);
                for (int c = 0; c < 3; ++c) t[c] += weight * d[c];
            }
            total += weight;
        }
        if (!(total > 0)) continue;
        // Dividing by the weight actually used makes up for skipped influences; otherwise the
        // vertex would be pulled towards the origin.
        for (int c = 0; c < 3; ++c) part.positions[3 * v + c] = p[c] / total;
        if (withTangents)
            for (int c = 0; c < 3; ++c) part.tangents[3 * v + c] = t[c] / total;
        // Blended normals come out short when the bones turn differently: two at right angles with
        // half weight each add up to a length of about 0.71. They are therefore scaled by their
        // own length, and left alone if they cancel out.
        if (withNormals) {
            const float length = std::sqrt(nn[0] * nn[0] + nn[1] * nn[1] + nn[2] * nn[2]);
            if (length > 0)
                for (int c = 0; c < 3; ++c) part.normals[3 * v + c] = nn[c] / length;
        }
    }
    return true;
}

// Collects the morph offsets of a group. Each vertex has four map bytes, and byte k names the
// morph that the k-th delta element holds for that vertex. Returning early leaves the part without
// morphs.
void addGroupMorphs(const scenegraph::Mesh& geometry, const scenegraph::MeshLinkage& linkage, Mesh& mesh,
                    MeshPart& part) {
    const std::size_t n = part.positions.size() / 3;
    const auto* map = scenegraph::findElement(geometry, linkage.elements, kMorphMap);
    if (!map || map->data.size() < 4 * n) return;
    std::array<const scenegraph::MeshElement*, 4> positionDeltas{}, normalDeltas{};
    bool any = false;
    for (const auto i : linkage.elements) {
        if (i >= geometry.elements.size()) continue;
        const auto& e = geometry.elements[i];
        // repeatCount is the channel number and indexes the arrays of four, so larger values are
        // refused. The size test asks for 12 bytes, three floats, per vertex.
        if (e.repeatCount >= 4 || e.format != 2 || e.data.size() < 12 * n) continue;
        if (e.identity == kMorphPositions) {
            positionDeltas[e.repeatCount] = &e;
            any = true;
        } else if (e.identity == kMorphNormals) {
            normalDeltas[e.repeatCount] = &e;
        }
    }
    if (!any) return;
    // Translates this geometry's pair numbers into those of the mesh, where equal names from
    // different groups share one entry. 255 marks a pair with no name.
    std::vector<std::uint8_t> table(geometry.namePairs.size(), 255);
    for (std::size_t i = 0; i < geometry.namePairs.size(); ++i) {
        std::pair<std::string, std::string> p{lowercase(geometry.namePairs[i].first),
                                              lowercase(geometry.namePairs[i].second)};
        if (p.first.empty() && p.second.empty()) continue;
        auto it = std::find(mesh.namePairs.begin(), mesh.namePairs.end(), p);
        if (it == mesh.namePairs.end()) {
            // Pair numbers have to fit in a byte beside the marker 255. Leaving here comes before
            // the morph arrays are sized, so the part has either all of them or none.
            if (mesh.namePairs.size() >= 255) return;
            mesh.namePairs.push_back(std::move(p));
            // The push may have moved the list's storage, so the iterator is taken anew.
            it = mesh.namePairs.end() - 1;
        }
        table[i] = static_cast<std::uint8_t>(it - mesh.namePairs.begin());
    }
    // There is room for eight morphs per vertex, three floats each, and this fills the first four.
    // Channel 1 of vertex 2 starts at float 24 * 2 + 3 * 1 = 51. Unfilled slots keep the id 255.
    part.morphPositions.assign(24 * n, 0.0f);
    part.morphNormals.assign(24 * n, 0.0f);
    part.morphIds.assign(8 * n, 255);
    // A non-finite delta becomes 0, so one bad number leaves its vertex in place instead of
    // throwing it out of the mesh.
    const auto finite = [](float f) { return std::isfinite(f) ? f : 0.0f; };
    for (std::size_t k = 0; k < 4; ++k) {
        if (!positionDeltas[k]) continue;
        const auto positions = scenegraph::elementFloats(*positionDeltas[k]);
        const auto normals = normalDeltas[k] ? scenegraph::elementFloats(*normalDeltas[k]) : std::vector<float>();
        for (std::size_t v = 0; v < n; ++v) {
            const auto m = static_cast<std::uint8_t>(map->data[4 * v + k]);
            if (m >= table.size() || table[m] == 255) continue;
            part.morphIds[8 * v + k] = table[m];
            for (std::size_t c = 0; c < 3; ++c) {
                part.morphPositions[24 * v + 3 * k + c] = finite(positions[3 * v + c]);
                if (normals.size() >= 3 * n) part.morphNormals[24 * v + 3 * k + c] = finite(normals[3 * v + c]);
            }
        }
    }
}

} // namespace

// Converts one group into a part, or returns nothing if it isn't to be drawn. It reads the vertex
// streams, tries to bake the pose, gathers morphs, tries to bind joints, and applies the shape's
// placement only to what neither step has already placed.
std::optional<MeshPart> SceneBuilder::groupPart(const PartRequest& request, const LoadedModel& model,
                                                const ShapeInstance& instance, const scenegraph::Mesh& geometry,
                                                const scenegraph::MeshGroup& group, Mesh& mesh) {
    const std::string g = lowercase(group.name);
    const scenegraph::ShapePart* entry = nullptr;
    for (const auto& p : instance.shape.parts)
        if (lowercase(p.subset) == g) {
            entry = &p;
            break;
        }
    // The search doesn't stop at the first match, so the last override for a group wins. An
    // override also brings in a group that the shape itself gives no material.
    const std::pair<std::string, std::string>* override = nullptr;
    for (const auto& p : request.overrides)
        if (lowercase(p.second) == g) override = &p;
    if (!entry && !override) return std::nullopt;
    if (!keepWallShadowParts && isWallShadowGroup(g)) return std::nullopt;
    if (group.primitiveType != 2 || group.linkage >= geometry.linkages.size() || group.corners.empty())
        return std::nullopt;
    const auto& linkage = geometry.linkages[group.linkage];
    const std::string name = override ? override->first : entry->material;
    const std::string lowered = lowercase(name);
    const int material = materialFromTxmt(name, request.hair);
    if (nullMaterials.count(lowered) || nullMaterials.count(lowered + "|hair")) return std::nullopt;
    // Materials with "_null" in the name are left out unless they blend with mode 2 and have some
    // diffuse alpha.
    if (containsText(lowered, "_null")) {
        const Material* m = scene.materialAt(material);
        if (!m || m->blendMode != 2 || !(m->diffuse[3] > 0)) return std::nullopt;
    }
    MeshPart part;
    part.name = g;
    part.opacity = static_cast<std::int32_t>(group.opacity);
    // The number comes from the address, so group must be a reference into geometry.groups and not
    // a copy.
    part.groupIndex = static_cast<std::int32_t>(&group - geometry.groups.data());
    part.positions = scenegraph::partElementFloats(geometry, linkage, scenegraph::kPositionElement, 0);
    const std::size_t n = part.positions.size() / 3;
    part.positions.resize(n * 3);
    // max_element is only dereferenced because an empty corner list was turned away above. One
    // corner beyond the vertices drops the whole group.
    if (n == 0 || *std::max_element(group.corners.begin(), group.corners.end()) >= n) return std::nullopt;
    part.normals = scenegraph::partElementFloats(geometry, linkage, scenegraph::kNormalElement, 0);
    if (const auto* t = scenegraph::findElement(geometry, linkage.elements, kTangents); t && t->format == 2) {
        part.tangents = scenegraph::elementFloats(*t);
        if (part.tangents.size() != part.positions.size()) part.tangents.clear();
    }
    // Baking has to wait until normals and tangents are read, as it turns them together with the
    // positions.
    const bool baked = !request.skinned && !model.skinTransforms.empty() &&
                       bakeGroupPose(geometry, linkage, group, model, instance, part);
    addGroupMorphs(geometry, linkage, mesh, part);
    bool bound = false;
    if (request.skinned) {
        bound = addSkinWeights(geometry, linkage, group, model.boneNames, model.bindPlacements, instance.placement,
                               mesh.joints, part);
        // Only a group without joints of its own is tied to the shape's node. One whose joint data
        // proved unusable is fixed at the shape's placement instead.
        if (!bound && group.joints.empty() && !instance.nodeName.empty())
            bound = bindToJoint(instance.nodeName, instance.relativePlacement, mesh.joints, part);
    }
    // Bound parts stay in their own space because their joints carry the placement. Baked
    // positions already include it, so applying it again would move them twice.
    if (!bound) {
        if (!baked) applyToList(instance.placement, part.positions, true);
        const Transform& turn = baked ? instance.restPlacement : instance.placement;
        applyToList(turn, part.morphPositions, false);
        applyToList(turn, part.morphNormals, false);
    }
    // Streams whose length doesn't match the vertex count are dropped here and for the uvs below,
    // so the ones that remain can be indexed by vertex.
    if (part.normals.size() != part.positions.size()) part.normals.clear();
    if (!bound && !baked) {
        applyToList(instance.placement, part.normals, false);
        applyToList(instance.placement, part.tangents, false);
    }
    part.uvs = scenegraph::partElementFloats(geometry, linkage, scenegraph::kUvElement, 0);
    if (part.uvs.size() != 2 * n) part.uvs.clear();
    part.indices.assign(group.corners.begin(), group.corners.end());
    part.material = materialFromTxmt(name, request.hair);
    if (const Material* m = scene.materialAt(part.material)) {
        if (m->vertexAlpha) addVertexColours(geometry, linkage, n, part);
        if (m->eyeGizmo) {
            part.uvs2 = scenegraph::partElementFloats(geometry, linkage, scenegraph::kUvElement, 1);
            if (part.uvs2.size() != 2 * n) part.uvs2.clear();
        }
    }
    // Entries 3, 7 and 11 hold the translation, so the pivot is the origin of the shape's node in
    // the model.
    part.pivot = {instance.placement.m[3], instance.placement.m[7], instance.placement.m[11]};
    // The plane was computed in the model's space at load time, which fits only parts whose
    // vertices have been placed there.
    if (!bound) part.mirrorPlane = instance.mirrorPlane;
    return part;
}

// Mesh for the model as it stands, without joints. Its keys never contain "|skinned", so it can't
// be handed a mesh built by skinnedMesh for the same name.
int SceneBuilder::modelMeshWithMaterials(const std::string& model, const OverridePairs& overrides, const MeshEdit* edit,
                                         const scenegraph::Link* link, bool hair) {
    std::string key = lowercase(model) + linkKeyText(link);
    if (hair) key += "|hair";
    if (edit) key += "|" + edit->name;
    key += overridesKeyText(overrides);
    return cachedMesh(key, model,
                      [&] { return modelMesh(model, overrides, false, nullptr, std::string(), edit, link, hair); });
}

// Bounds of the unposed model as three minimums followed by three maximums. The model is read
// again on each call, and all groups of the smallest level count, including those that groupPart
// would leave out.
std::optional<std::array<float, 6>> SceneBuilder::modelBounds(const std::string& model) {
    const auto loaded = loadModel(model, nullptr, lowercase(model), nullptr);
    if (!loaded) return std::nullopt;
    constexpr float big = 3.4028235e38f;
    // The box starts inside out so that the first point sets both ends: a single point at x = 2
    // gives 2 for the minimum and the maximum.
    std::array<float, 6> box{big, big, big, -big, -big, -big};
    for (const auto& instance : loaded->shapes) {
        const std::uint32_t level = smallestLevel(instance.shape);
        for (std::size_t entry = 0; entry < instance.shape.itemNames.size(); ++entry) {
            if (levelOf(instance.shape, entry) != level) continue;
            const auto geometry = meshOfShape(instance.shape, entry, model, nullptr);
            if (!geometry) continue;
            for (const auto& group : geometry->groups) {
                if (group.linkage >= geometry->linkages.size()) continue;
                auto positions = scenegraph::partElementFloats(*geometry, geometry->linkages[group.linkage],
                                                               scenegraph::kPositionElement, 0);
                positions.resize(positions.size() / 3 * 3);
                applyToList(instance.placement, positions, true);
                for (std::size_t i = 0; i < positions.size(); i += 3)
                    for (std::size_t c = 0; c < 3; ++c) {
                        box[c] = std::min(box[c], positions[i + c]);
                        box[3 + c] = std::max(box[3 + c], positions[i + c]);
                    }
            }
        }
    }
    // Still inside out means no position was read. A flat or single-point box has equal ends and
    // is returned.
    if (box[0] > box[3]) return std::nullopt;
    return box;
}

} // namespace ts2::scene
