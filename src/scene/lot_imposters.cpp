/*
 * Reads the imposter meshes, materials and textures out of a lot package and places them, turned
 * and shifted, in a neighborhood's painted terrain. addLotImposter drives the work: imposterMeshes
 * collects the groups, LotImposterImages turns texture names into indices in the target's image
 * list, fitImposterTerrain relays the ground, and the vertices are then moved to world units. A
 * vertex is seven floats throughout: x, y, z and two texture coordinate pairs. Placements name
 * their images by index, so replaceLotImposter has to shift, and sometimes renumber, those indices
 * when it merges two terrains.
 */
#include "scene/lot_imposters.hpp"

#include "content/lot.hpp"
#include "content/lot_heights.hpp"
#include "content/lot_reader.hpp"
#include "formats/package.hpp"
#include "formats/resource_key.hpp"
#include "formats/scenegraph_material.hpp"
#include "formats/scenegraph_mesh.hpp"
#include "formats/scenegraph_node.hpp"
#include "formats/scenegraph_shape.hpp"
#include "formats/scenegraph_texture.hpp"
#include "scene/lowercase.hpp"
#include "scene/water_look.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <sstream>

namespace ts2::scene {

namespace {

constexpr std::uint32_t kGeometryType = 0xAC4F8687;
constexpr std::uint32_t kShapeType = 0xFC6EB1F7;
constexpr std::uint32_t kMaterialType = 0x49596978;
constexpr std::uint32_t kTextureType = 0x1C4A276C;
constexpr std::uint32_t kLargeMipType = 0xED534136;
constexpr std::uint32_t kResourceNodeType = 0xE519C933;
// fitImposterTerrain leaves a ground group with more indices than this as stored; the limit bounds
// a search that goes through the triangles again for each grid point.
constexpr std::size_t kMostGroundIndices = 12290;
// The root has depth 0, so nodes at depth 16 are still visited and deeper ones are skipped.
constexpr int kDeepestObjectNode = 16;
// Images no placement uses stay in the list until their bytes exceed this; only then does
// replaceLotImposter rebuild it.
constexpr std::uint64_t kCompactionBytes = 64ull * 1024 * 1024;

bool endsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A missing property reads the same as one stored empty, so callers only need to test for
// emptiness.
std::string property(const scenegraph::MaterialDefinition& d, const std::string& name) {
    const auto it = d.properties.find(name);
    return it == d.properties.end() ? std::string() : it->second;
}

// "(r,g,b)" with blanks or commas between; none when three numbers don't read.
std::optional<std::array<float, 3>> parseTint(std::string text) {
    // Turns "(0.5,1,0.25)" into " 0.5 1 0.25 ", which the stream reads as three blank-separated
    // numbers; text after the third is ignored.
    for (char& c : text)
        if (c == '(' || c == ')' || c == ',') c = ' ';
    std::istringstream in(text);
    std::array<float, 3> tint{};
    for (float& v : tint)
        if (!(in >> v)) return std::nullopt;
    return tint;
}

// The texture resolution of one addLotImposter call.
class LotImposterImages {
public:
    LotImposterImages(dbpf::Package& package, std::vector<std::string>& warnings, PaintedTerrain& target,
                      const ImposterPictures* pictures, std::string prefix)
        : package_(package), warnings_(warnings), target_(target), pictures_(pictures), prefix_(std::move(prefix)) {}

    // Gives the texture's index in the target's image list, appending the image at its first use,
    // so groups naming the same texture share one image. Failures are not remembered: a name that
    // can't be resolved is looked up again the next time.
    std::optional<std::uint32_t> resolve(const std::string& textureName) {
        // Picture names are used unchanged, while package names are lower-cased to match the keys
        // of textures_: prefix "Lot1!" and texture "terrain" give "lot1!terrain_txtr".
        const std::string imageName = pictures_ ? "picture " + textureName : lowercase(prefix_ + textureName + "_txtr");
        if (const auto it = loaded_.find(imageName); it != loaded_.end()) return it->second;
        std::optional<Image> image = pictures_ ? picture(textureName) : packageTexture(imageName);
        if (!image) return std::nullopt;
        const std::uint32_t index = PaintedTerrain::appendImage(target_.imposterImages, std::move(*image));
        loaded_.emplace(imageName, index);
        return index;
    }

private:
    // Copies the picture, which leaves the caller's map whole; a missing one gives nothing and
    // adds no warning.
    std::optional<Image> picture(const std::string& textureName) const {
        const auto it = pictures_->find(textureName);
        if (it == pictures_->end()) return std::nullopt;
        return it->second;
    }

    // Reads the package's texture entries once, at the first package lookup; with pictures given
    // it is never reached. A texture that fails to read costs a warning and the loop goes on.
    void indexTextures() {
        if (indexed_) return;
        indexed_ = true;
        for (const auto& entry : package_.entries) {
            if (entry.key.type != kTextureType) continue;
            try {
                auto data = scenegraph::readImageData(package_.read(entry));
                // The key is copied out before data is moved into the map. emplace keeps the first
                // texture of a name and drops later ones.
                const std::string key = lowercase(data.name);
                textures_.emplace(key, std::move(data));
            } catch (const std::exception& e) {
                warnings_.push_back(std::string("imposter texture: ") + e.what());
            }
        }
    }

    std::optional<Image> packageTexture(const std::string& name) {
        indexTextures();
        const auto it = textures_.find(name);
        if (it == textures_.end()) {
            warnings_.push_back("imposter texture " + name + " not found");
            return std::nullopt;
        }
        const scenegraph::ImageData& data = it->second;
        if (data.levels.empty()) return std::nullopt;
        // The last level is the one decoded, with the texture's full width and height, so it has
        // to be the full-sized one.
        const scenegraph::TextureLevel& level = data.levels.back();
        std::vector<std::byte> bytes;
        if (level.lifoName.empty()) {
            bytes = level.bytes;
        } else {
            // A level with a lifoName keeps its bytes in an entry of its own, found by the
            // instance pair derived from that name; the entry's group is not compared.
            const auto [instance, high] = dbpf::instancePairOfName(level.lifoName);
            bool found = false;
            for (const auto& entry : package_.entries)
                if (entry.key.type == kLargeMipType && entry.key.instance == instance &&
                    entry.key.instanceHigh == high) {
                    bytes = scenegraph::readLevelInfo(package_.read(entry)).bytes;
                    found = true;
                    break;
                }
            if (!found) {
                warnings_.push_back("imposter large mip " + level.lifoName + " not found");
                return std::nullopt;
            }
        }
        const auto rgba = scenegraph::decodeTexture(bytes, data.width, data.height, data.format);
        Image image;
        image.width = data.width;
        image.height = data.height;
        image.pixels.assign(reinterpret_cast<const std::uint8_t*>(rgba.data()),
                            reinterpret_cast<const std::uint8_t*>(rgba.data()) + rgba.size());
        return image;
    }

    // The package, warnings, target and pictures are borrowed, so they have to outlive this
    // object.
    dbpf::Package& package_;
    std::vector<std::string>& warnings_;
    PaintedTerrain& target_;
    const ImposterPictures* pictures_;
    std::string prefix_;
    bool indexed_ = false;
    // Keyed by the lower-case resource name; loaded_ is keyed by the image name that resolve
    // builds and holds indices into the target's list.
    std::map<std::string, scenegraph::ImageData> textures_;
    std::map<std::string, std::uint32_t> loaded_;
};

// One group of the shape's part, or none when the part is passed over.
std::optional<ImposterGroup> readGroup(dbpf::Package& package, const scenegraph::Mesh& mesh,
                                       const scenegraph::ShapePart& part,
                                       const std::map<std::string, std::size_t>& materials,
                                       std::vector<std::string>& warnings) {
    const std::string groupName = lowercase(part.subset);
    const auto group = std::find_if(mesh.groups.begin(), mesh.groups.end(),
                                    [&](const scenegraph::MeshGroup& g) { return lowercase(g.name) == groupName; });
    // The map's keys are lower-case resource names, so a part material "Lot1!Roof" is looked up as
    // "lot1!roof_txmt".
    const auto material = materials.find(lowercase(part.material) + "_txmt");
    if (group == mesh.groups.end() || material == materials.end()) return std::nullopt;
    // The linkage number is checked here because it indexes mesh.linkages below without a further
    // test.
    if (group->primitiveType != 2 || group->linkage >= mesh.linkages.size()) return std::nullopt;
    const auto definition = scenegraph::readMaterialDefinition(package.read(package.entries[material->second]));

    ImposterGroup g;
    const std::string& type = definition.materialType;
    // The kind set here steers later steps: 0 is ground, which addLotImposter fits to the lot's
    // heights, and 3 is roof, which gets computed texture coordinates below. Walls and slices are
    // split into pages, so page "2" of a wall material names the texture "walls_2".
    if (type == "ImposterWallMaterial") {
        g.kind = 1;
        g.texture = "walls_" + property(definition, "page");
    } else if (type == "ImposterDualPackedSliceMaterial") {
        g.kind = 2;
        g.texture = "slices_" + property(definition, "page");
    } else if (type == "ImposterRoofMaterial") {
        g.kind = 3;
        g.texture = "roofs";
    } else if (type == "ImposterTerrainMaterial") {
        g.kind = 0;
        g.texture = "terrain";
        // A missing property, "0" or "false" in any letter case means no light map; other text
        // asks for one. The tint is read only along with a light map, and one that doesn't parse
        // leaves the group's default.
        const std::string light = lowercase(property(definition, "includeLightMap"));
        if (!light.empty() && light != "0" && light != "false") {
            g.lightMapTexture = "terrainLmap";
            if (const auto tint = parseTint(property(definition, "lightMapTint")))
                g.tint = {(*tint)[0], (*tint)[1], (*tint)[2], 1.0f};
        }
    } else {
        warnings.push_back("imposter material type " + type + " not handled");
        return std::nullopt;
    }

    const auto& linkage = mesh.linkages[group->linkage];
    const auto positions = scenegraph::partElementFloats(mesh, linkage, scenegraph::kPositionElement, 0);
    auto uv1 = scenegraph::partElementFloats(mesh, linkage, scenegraph::kUvElement, 0);
    auto uv2 = scenegraph::partElementFloats(mesh, linkage, scenegraph::kUvElement, 1);
    const std::size_t count = positions.size() / 3;
    const bool roof = g.kind == 3;
    // Roofs pass without coordinates because their first pair is computed from the position.
    if (!roof && uv1.size() < 2 * count) {
        warnings.push_back("imposter group " + group->name + " has no texture coordinates");
        return std::nullopt;
    }
    // A group with a single coordinate set uses it for both pairs. For a roof uv1 may be too short
    // as well, which is why the loop checks uv2 again.
    if (uv2.size() < 2 * count) uv2 = uv1;
    g.vertices.reserve(count * 7);
    for (std::size_t v = 0; v < count; ++v) {
        const float x = positions[3 * v], y = positions[3 * v + 1], z = positions[3 * v + 2];
        float s1, t1, s2, t2;
        if (roof) {
            // The roof texture spans 64 units each way, with t running against y: x 32 and y 16
            // give s1 0.5 and t1 0.75.
            s1 = x * 0.015625f;
            t1 = 1.0f - y * 0.015625f;
            if (uv2.size() >= 2 * count) {
                s2 = uv2[2 * v];
                t2 = uv2[2 * v + 1];
            } else {
                s2 = s1;
                t2 = t1;
            }
        } else {
            s1 = uv1[2 * v];
            t1 = uv1[2 * v + 1];
            s2 = uv2[2 * v];
            t2 = uv2[2 * v + 1];
        }
        g.vertices.insert(g.vertices.end(), {x, y, z, s1, t1, s2, t2});
    }
    g.indices.reserve(group->corners.size());
    // One corner outside the vertices empties the list, and the whole group is then passed over,
    // so a returned group indexes only its own vertices.
    for (const std::uint16_t i : group->corners) {
        if (i >= count) {
            g.indices.clear();
            break;
        }
        g.indices.push_back(i);
    }
    if (g.indices.empty()) return std::nullopt;
    return g;
}

// State shared by the recursion over one node tree. The tree is held by reference and must outlive
// the walk, and visited needs one flag per node.
struct ObjectWalk {
    const scenegraph::ResourceNode& tree;
    std::vector<bool> visited;
    std::vector<ImposterObject> found;
};

std::vector<std::pair<std::string, std::string>> designModes(const scenegraph::ResourceNode& tree,
                                                             const scenegraph::SceneNode& node) {
    std::vector<std::pair<std::string, std::string>> modes;
    for (const std::uint32_t e : node.extensions) {
        // Extension numbers are indices into the tree's nodes; one out of range or without a data
        // list is skipped, and only the first list named "DesignModes" is used.
        if (e >= tree.nodes.size() || !tree.nodes[e].dataList) continue;
        const scenegraph::DataValue& list = *tree.nodes[e].dataList;
        if (list.name != "DesignModes") continue;
        for (const auto& item : list.children)
            if (item.kind == 6) modes.emplace_back(item.text, item.name);
        break;
    }
    return modes;
}

// Goes depth first and records each named inner resource node with the combined transform of the
// nodes above it. The visited flags end cycles, and they also mean that a node reachable through
// two parents is recorded only under the one reached first.
void walkObjects(ObjectWalk& walk, std::uint32_t index, const Transform& parent, int depth) {
    if (index >= walk.tree.nodes.size() || walk.visited[index] || depth > kDeepestObjectNode ||
        walk.found.size() >= kMostImposterObjects)
        return;
    walk.visited[index] = true;
    const scenegraph::SceneNode& node = walk.tree.nodes[index];
    Transform placement = parent;
    if (node.kind == scenegraph::NodeKind::transform) {
        // The parent comes first in the composition, so a child's own translation and rotation
        // apply inside its parent's frame.
        placement = parent.compose(Transform::fromPositionRotation(node.translation, node.rotation));
    } else if (node.kind == scenegraph::NodeKind::innerResourceNode && !node.name.empty()) {
        // A named inner node ends its branch: its children are not walked. An unnamed one adds
        // nothing and passes the parent's placement on to its children.
        ImposterObject object;
        object.name = lowercase(node.name);
        // Drops the five characters of the suffix, so "Chair_cres" becomes "chair".
        if (endsWith(object.name, "_cres")) object.name.resize(object.name.size() - 5);
        object.designModes = designModes(walk.tree, node);
        object.placement = parent;
        walk.found.push_back(std::move(object));
        return;
    }
    for (const std::uint32_t child : node.children) walkObjects(walk, child, placement, depth + 1);
}

// The heights and texture coordinates of one grid point from the first group triangle holding it.
bool interpolate(const ImposterGroup& g, float px, float py, std::array<float, 5>& out) {
    for (std::size_t t = 0; t + 2 < g.indices.size(); t += 3) {
        const float* a = &g.vertices[std::size_t(g.indices[t]) * 7];
        const float* b = &g.vertices[std::size_t(g.indices[t + 1]) * 7];
        const float* c = &g.vertices[std::size_t(g.indices[t + 2]) * 7];
        // Twice the signed area in the ground plane. Its sign cancels in the divisions below, so
        // both windings work; near-zero triangles, such as upright ones, are skipped before they
        // can blow up the division.
        const double area =
            (double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(c[0]) - a[0]) * (double(b[1]) - a[1]);
        if (std::fabs(area) < 1e-6) continue;
        // The weights of corners b and c. For corners (0,0), (2,0), (0,2) and the point (1,0.5),
        // area is 4, wb is 0.5, wc is 0.25 and wa is the remaining 0.25.
        const double wb =
            ((double(px) - a[0]) * (double(c[1]) - a[1]) - (double(c[0]) - a[0]) * (double(py) - a[1])) / area;
        const double wc =
            ((double(b[0]) - a[0]) * (double(py) - a[1]) - (double(px) - a[0]) * (double(b[1]) - a[1])) / area;
        const double wa = 1.0 - wb - wc;
        // The small negative tolerance keeps a point on an edge from being lost to rounding in
        // both triangles that share it.
        if (wa < -1e-4 || wb < -1e-4 || wc < -1e-4) continue;
        // Skips x and y: out receives the height first, then the four texture coordinates.
        for (int k = 0; k < 5; ++k)
            out[std::size_t(k)] = static_cast<float>(wa * a[2 + k] + wb * b[2 + k] + wc * c[2 + k]);
        return true;
    }
    return false;
}

// Sums the pixels and both kinds of stored levels; replaceLotImposter compares the total over
// unused images with kCompactionBytes.
std::uint64_t imageBytes(const Image& image) {
    std::uint64_t n = image.pixels.size();
    for (const auto& l : image.levels) n += l.size();
    for (const auto& l : image.compressedLevels) n += l.size();
    return n;
}

} // namespace

// The remainder keeps the sign of a negative difference, so 4 is added before the second one:
// orientation 0 and creationOrientation 3 give -3, then 1.
int lotQuarterTurns(const lotdesc::LotDescription& lot) {
    return ((int(lot.orientation) - int(lot.creationOrientation)) % 4 + 4) % 4;
}

std::array<float, 2> lotOrigin(const lotdesc::LotDescription& lot) {
    const int q = lotQuarterTurns(lot);
    const double w = lot.width, d = lot.depth;
    // The mesh turns about its own corner, which swings it onto negative coordinates, and the
    // offset brings it back. One turn maps (x, y) to (y, -x), so the width is added to y: a lot at
    // (5, 7) of width 3 gets the origin (50, 100). These offsets have to match the turning
    // direction in addLotImposter.
    const std::array<double, 2> offset = q == 0   ? std::array<double, 2>{0, 0}
                                         : q == 1 ? std::array<double, 2>{0, w}
                                         : q == 2 ? std::array<double, 2>{w, d}
                                                  : std::array<double, 2>{d, 0};
    return {static_cast<float>((double(lot.x) + offset[0]) * 10.0),
            static_cast<float>((double(lot.y) + offset[1]) * 10.0)};
}

void setImposterTint(ImposterPlacement& mesh, const std::array<float, 3>& tint) {
    const auto byte = [](float v) {
        // A value that isn't finite becomes 1 before the clamp, since clamp would let a NaN
        // through to lround. Halves round up here: 0.5 gives 127.5 and is stored as 128.
        return static_cast<std::uint8_t>(std::lround(std::clamp(std::isfinite(v) ? v : 1.0f, 0.0f, 1.0f) * 255.0f));
    };
    mesh.values[0] = byte(tint[0]);
    mesh.values[1] = byte(tint[1]);
    mesh.value = byte(tint[2]);
}

std::array<float, 3> imposterTint(const ImposterPlacement& mesh) {
    // The blue part is capped at 255 because its field can hold more than a byte.
    return {mesh.values[0] / 255.0f, mesh.values[1] / 255.0f,
            static_cast<float>(std::min<std::uint32_t>(mesh.value, 255)) / 255.0f};
}

// One pass over the entries keeps the first mesh and the first shape with the imposter names and
// indexes the materials. Groups are built only afterwards, since a material may be stored behind
// the shape that needs it.
std::optional<ImposterMeshes> imposterMeshes(dbpf::Package& package, std::vector<std::string>& warnings) {
    std::optional<scenegraph::Mesh> mesh;
    std::optional<scenegraph::Shape> shape;
    std::map<std::string, std::size_t> materials;
    for (std::size_t i = 0; i < package.entries.size(); ++i) {
        const auto& entry = package.entries[i];
        const std::uint32_t type = entry.key.type;
        if (type != kGeometryType && type != kShapeType && type != kMaterialType) continue;
        if (type == kGeometryType && mesh) continue;
        if (type == kShapeType && shape) continue;
        try {
            if (type == kGeometryType) {
                auto read = scenegraph::readMesh(package.read(entry));
                if (endsWith(lowercase(read.name), "!imposter_gmdc")) mesh = std::move(read);
            } else if (type == kShapeType) {
                auto read = scenegraph::readShape(package.read(entry));
                if (endsWith(lowercase(read.name), "!imposter_shpe")) shape = std::move(read);
            } else {
                const auto definition = scenegraph::readMaterialDefinition(package.read(entry));
                // Only the entry's index is kept, so readGroup reads the definition again; the
                // first material of a name wins.
                materials.emplace(lowercase(definition.name), i);
            }
        } catch (const std::exception& e) {
            warnings.push_back(std::string("imposter: ") + e.what());
        }
    }
    if (!mesh || !shape) return std::nullopt;
    ImposterMeshes out;
    const auto bang = mesh->name.find('!');
    // Cuts after the first "!": "Lot1!imposter_gmdc" gives "Lot1!". Letter case is kept, as
    // resolve lower-cases the full name.
    out.prefix = bang == std::string::npos ? mesh->name : mesh->name.substr(0, bang + 1);
    for (const auto& part : shape->parts)
        if (auto group = readGroup(package, *mesh, part, materials, warnings)) out.groups.push_back(std::move(*group));
    return out;
}

// Uses the first readable node tree whose root carries the imposter name and ignores later ones.
// The placements returned are still relative to the lot; addLotImposter moves them into the
// neighborhood.
std::vector<ImposterObject> imposterObjects(dbpf::Package& package, std::vector<std::string>& warnings) {
    for (const auto& entry : package.entries) {
        if (entry.key.type != kResourceNodeType) continue;
        std::optional<scenegraph::ResourceNode> tree;
        try {
            tree = scenegraph::readResourceNode(package.read(entry));
        } catch (const std::exception& e) {
            warnings.push_back(std::string("imposter objects: ") + e.what());
            continue;
        }
        if (tree->nodes.empty() || tree->nodes[0].kind != scenegraph::NodeKind::root ||
            !endsWith(lowercase(tree->nodes[0].name), "!imposter_cres"))
            continue;
        ObjectWalk walk{*tree, std::vector<bool>(tree->nodes.size(), false), {}};
        walkObjects(walk, 0, Transform{}, 0);
        if (walk.found.size() >= kMostImposterObjects)
            warnings.push_back("imposter: more than " + std::to_string(kMostImposterObjects) +
                               " objects, the rest left out");
        return std::move(walk.found);
    }
    return {};
}

// Works on local copies and replaces the group's vertices and indices only at the very end, so
// each early return leaves the group untouched.
void fitImposterTerrain(ImposterGroup& group, const content::Lot& lot) {
    const lotrecords::LevelGrid* grid = content::heightGridOf(lot);
    if (!grid) return;
    const std::size_t count = group.vertices.size() / 7;
    if (count < 3 || group.indices.size() < 3 || group.indices.size() > kMostGroundIndices) return;
    // Infinite or NaN coordinates would make the conversions to int below undefined.
    if (!std::all_of(group.vertices.begin(), group.vertices.end(), [](float v) { return std::isfinite(v); })) return;
    // interpolate reads vertices through these indices without checking them.
    for (const std::uint32_t i : group.indices)
        if (i >= count) return;
    float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (std::size_t v = 0; v < count; ++v) {
        minX = std::min(minX, group.vertices[7 * v]);
        maxX = std::max(maxX, group.vertices[7 * v]);
        minY = std::min(minY, group.vertices[7 * v + 1]);
        maxY = std::max(maxY, group.vertices[7 * v + 1]);
    }
    for (const float b : {minX, maxX, minY, maxY})
        if (b < -64 || b > 128) return;
    // With the span held to 64, the grid has at most 65 by 65 points.
    if (maxX - minX > 64 || maxY - minY > 64) return;
    // Rounds inward to whole tile corners inside the mesh: 0.3 to 10.6 gives 1 to 10, which is ten
    // columns.
    const int x0 = static_cast<int>(std::ceil(minX)), x1 = static_cast<int>(std::floor(maxX));
    const int y0 = static_cast<int>(std::ceil(minY)), y1 = static_cast<int>(std::floor(maxY));
    const int columns = x1 - x0 + 1, rows = y1 - y0 + 1;
    if (columns < 2 || rows < 2) return;

    const int ground = lot.groundLevelIndex();
    const auto water = lot.tileGrids.find(content::kWaterSurfaceArray);
    // Row by row, starting at (x0, y0); a point no triangle covers stays empty.
    std::vector<std::optional<std::array<float, 5>>> points(std::size_t(columns) * rows);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            std::array<float, 5> p{};
            if (!interpolate(group, float(x), float(y), p)) continue;
            // Only the height is replaced by the lot's own, and the interpolated texture
            // coordinates stay. Points outside the lot's grid keep the interpolated height too.
            if (grid->contains(ground, x, y)) {
                p[0] = grid->floatAt(ground, x, y, 0);
                if (water != lot.tileGrids.end())
                    if (const auto w = terrainValue(water->second, x, y); w && *w > p[0]) p[0] = *w - 0.1f;
            }
            points[std::size_t(y - y0) * columns + (x - x0)] = p;
        }
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
    std::map<std::size_t, std::uint32_t> made;
    // Makes the vertex of a grid point at its first use and returns the same index afterwards, so
    // neighboring tiles share corners. The point must be set, since it is dereferenced without a
    // test; the loop below checks this first.
    const auto vertex = [&](int x, int y) {
        const std::size_t at = std::size_t(y - y0) * columns + (x - x0);
        if (const auto it = made.find(at); it != made.end()) return it->second;
        const auto index = static_cast<std::uint32_t>(vertices.size() / 7);
        const auto& p = *points[at];
        vertices.insert(vertices.end(), {float(x), float(y), p[0], p[1], p[2], p[3], p[4]});
        made.emplace(at, index);
        return index;
    };
    const auto set = [&](int x, int y) { return points[std::size_t(y - y0) * columns + (x - x0)].has_value(); };
    for (int y = y0; y < y1; ++y)
        for (int x = x0 + 1; x <= x1; ++x) {
            // A tile is built only when all four corners were found, so the new mesh may end short
            // of an irregular edge.
            if (!set(x - 1, y) || !set(x, y) || !set(x, y + 1) || !set(x - 1, y + 1)) continue;
            // Two triangles with the same winding, split along the diagonal from (x - 1, y) to (x,
            // y + 1).
            for (const auto& [cx, cy] :
                 {std::pair{x - 1, y}, {x, y}, {x, y + 1}, {x - 1, y}, {x, y + 1}, {x - 1, y + 1}})
                indices.push_back(vertex(cx, cy));
        }
    if (indices.empty()) return;
    group.vertices = std::move(vertices);
    group.indices = std::move(indices);
}

bool addLotImposter(PaintedTerrain& target, const std::filesystem::path& lotPackage, const lotdesc::LotDescription& lot,
                    float heightOffset, std::vector<std::string>& warnings, float* highest,
                    const ImposterPictures* pictures, std::vector<ImposterObject>* objects) {
    dbpf::Package package(lotPackage);
    auto meshes = imposterMeshes(package, warnings);
    if (!meshes) return false;
    const int q = lotQuarterTurns(lot);
    const double angle = -q * std::numbers::pi / 2;
    // Rounding leaves exactly -1, 0 or 1, without the tiny remainders of cos and sin at quarter
    // turns. One turn gives c 0 and s -1.
    const float c = static_cast<float>(std::lround(std::cos(angle)));
    const float s = static_cast<float>(std::lround(std::sin(angle)));
    const auto [tx, ty] = lotOrigin(lot);
    const float h = heightOffset + lot.elevation;

    std::optional<content::Lot> ground;
    // The lot's heights are read only when a ground group needs them. A failed read is swallowed,
    // and the ground mesh then keeps its stored shape.
    if (std::any_of(meshes->groups.begin(), meshes->groups.end(), [](const ImposterGroup& g) { return g.kind == 0; })) {
        try {
            ground = content::readLotGround(lotPackage);
        } catch (...) {
            ground.reset();
        }
    }
    LotImposterImages images(package, warnings, target, pictures, meshes->prefix);
    for (ImposterGroup& group : meshes->groups) {
        const auto texture = images.resolve(group.texture);
        // A group without its main texture is left out, whereas a missing light map only costs the
        // light map and leaves the tint white.
        if (!texture) continue;
        ImposterPlacement mesh;
        mesh.kind = group.kind;
        mesh.lot = lot.lotNumber;
        mesh.texture = *texture;
        setImposterTint(mesh, {1, 1, 1});
        if (!group.lightMapTexture.empty())
            if (const auto second = images.resolve(group.lightMapTexture)) {
                mesh.texture2 = static_cast<std::int32_t>(*second);
                setImposterTint(mesh, {group.tint[0], group.tint[1], group.tint[2]});
            }
        // Has to come before the vertices are moved out and transformed, because the fitting
        // compares them with the lot's own tile coordinates.
        if (group.kind == 0 && ground) fitImposterTerrain(group, *ground);
        mesh.vertices = std::move(group.vertices);
        mesh.indices = std::move(group.indices);
        for (std::size_t v = 0; v + 7 <= mesh.vertices.size(); v += 7) {
            // Both values are copied first, since x is overwritten before the new y is computed
            // from it.
            const float x = mesh.vertices[v], y = mesh.vertices[v + 1];
            mesh.vertices[v] = x * c - y * s + tx;
            mesh.vertices[v + 1] = x * s + y * c + ty;
            mesh.vertices[v + 2] += h;
            if (highest && mesh.vertices[v + 2] > *highest) *highest = mesh.vertices[v + 2];
        }
        mesh.vertices.resize(mesh.vertices.size() / 7 * 7);
        target.imposterPlacements.push_back(std::move(mesh));
    }
    if (objects) {
        // The same turn, origin and height as for the vertices, so the objects line up with the
        // meshes.
        const Transform placement = Transform::fromPositionYaw(tx, ty, h, static_cast<float>(angle));
        for (auto& object : imposterObjects(package, warnings)) {
            object.placement = placement.compose(object.placement);
            objects->push_back(std::move(object));
        }
    }
    return true;
}

// Appends without changing a list that someone else still holds: a sole owner's vector is extended
// in place, a shared one is copied first and the copy takes its place. The returned index is that
// of the new image.
std::uint32_t PaintedTerrain::appendImage(std::shared_ptr<const std::vector<Image>>& list, Image image) {
    std::shared_ptr<std::vector<Image>> mine;
    if (list && list.use_count() == 1) mine = std::const_pointer_cast<std::vector<Image>>(list);
    else mine = list ? std::make_shared<std::vector<Image>>(*list) : std::make_shared<std::vector<Image>>();
    mine->push_back(std::move(image));
    list = mine;
    return static_cast<std::uint32_t>(mine->size() - 1);
}

// Swaps the lot's old placements for those in baked, which is emptied. Returns true only when the
// image list was compacted and existing indices changed; on false, images were at most added at
// the end and earlier indices still hold.
bool PaintedTerrain::replaceLotImposter(std::uint32_t lot, PaintedTerrain& baked) {
    std::erase_if(imposterPlacements, [lot](const ImposterPlacement& m) { return m.lot == lot; });
    // Counted before appending, because image i of baked lands at n + i: with 5 images present,
    // baked texture 2 becomes 7.
    const std::uint32_t n = imposterImages ? static_cast<std::uint32_t>(imposterImages->size()) : 0;
    if (baked.imposterImages) {
        // Moved out one by one: the baked list may be shared (the renderer's copy), then copied.
        const bool alone = baked.imposterImages.use_count() == 1;
        auto& from = const_cast<std::vector<Image>&>(*baked.imposterImages);
        for (Image& image : from) appendImage(imposterImages, alone ? std::move(image) : Image(image));
        baked.imposterImages.reset();
    }
    for (ImposterPlacement& m : baked.imposterPlacements) {
        if (m.lot != lot) continue;
        m.texture += n;
        // A negative texture2 means no second texture and must stay negative.
        if (m.texture2 >= 0) m.texture2 += static_cast<std::int32_t>(n);
        imposterPlacements.push_back(std::move(m));
    }
    baked.imposterPlacements.clear();

    const std::size_t count = imposterImages ? imposterImages->size() : 0;
    std::vector<bool> used(count, false);
    for (const ImposterPlacement& m : imposterPlacements) {
        // An index beyond the list would overrun the used flags, so compaction is given up; the
        // merge itself has already been done.
        if (m.texture >= count || (m.texture2 >= 0 && std::size_t(m.texture2) >= count)) return false;
        used[m.texture] = true;
        if (m.texture2 >= 0) used[std::size_t(m.texture2)] = true;
    }
    std::uint64_t unused = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (!used[i]) unused += imageBytes((*imposterImages)[i]);
    if (unused <= kCompactionBytes) return false;
    auto kept = std::make_shared<std::vector<Image>>();
    // Unused images keep the entry 0, which is never looked up because no placement refers to
    // them.
    std::vector<std::uint32_t> renumber(count, 0);
    for (std::size_t i = 0; i < count; ++i)
        if (used[i]) {
            renumber[i] = static_cast<std::uint32_t>(kept->size());
            // Copied rather than moved, as the old list may still be shared; its other holders
            // keep it intact when the pointer is replaced below.
            kept->push_back((*imposterImages)[i]);
        }
    for (ImposterPlacement& m : imposterPlacements) {
        m.texture = renumber[m.texture];
        if (m.texture2 >= 0) m.texture2 = static_cast<std::int32_t>(renumber[std::size_t(m.texture2)]);
    }
    imposterImages = std::move(kept);
    return true;
}

} // namespace ts2::scene
