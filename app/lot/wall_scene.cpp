// The wall merge: the lot's walls drawn again into a scratch scene and put into the live scene
// in place, and the cut-outs of doors and windows kept across it.

#include "app/lot/wall_scene.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

namespace app {

namespace {

using ts2::scene::Image;
using ts2::scene::Instance;
using ts2::scene::KeptCutWall;
using ts2::scene::LotWall;
using ts2::scene::LotWalls;
using ts2::scene::Material;
using ts2::scene::Mesh;
using ts2::scene::MeshPart;
using ts2::scene::Scene;
using ts2::scene::Transform;
using ts2::scene::WallRecord;

constexpr std::uint32_t kLightFill = 0x80808080u;     // mid grey in every channel
constexpr std::uint32_t kIncidenceFill = 0xFFFF8080u; // bytes 0x80, 0x80, 0xFF, 0xFF

// The pointer goes into the scene's texture list, so it must not be kept across anything that adds
// a texture.
Image* imageAt(Scene& scene, std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < scene.textures.size()
               ? &scene.textures[static_cast<std::size_t>(index)]
               : nullptr;
}

// An index outside the table, -1 included, gives -1, so a part without a material stays without
// one.
std::int32_t remapped(const std::vector<std::int32_t>& remap, std::int32_t material) {
    return material >= 0 && static_cast<std::size_t>(material) < remap.size()
               ? remap[static_cast<std::size_t>(material)]
               : -1;
}

bool validMesh(const Scene& scene, std::int32_t mesh) {
    return mesh >= 0 && static_cast<std::size_t>(mesh) < scene.meshes.size();
}

void addOnce(std::vector<std::uint64_t>& list, std::uint64_t value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// The lists a wall or floor part never holds; a part that holds one is never taken as unchanged.
bool plainPart(const MeshPart& part) {
    return part.boneIndices.empty() && part.boneWeights.empty() && part.morphPositions.empty() &&
           part.morphNormals.empty() && part.morphIds.empty() && part.flaggedValues.empty();
}

} // namespace

// Gives the live index of a rebuilt scene's image, copying the image over only when needed. A
// named image already in the index is reused; one without a name can't be recognised and is
// appended on each call. With 40 live textures the next copy becomes number 40, and its name is
// entered so that later calls find it.
std::int32_t mergeTexture(Scene& live, const Scene& rebuilt, const std::vector<std::string>& textureNames,
                          TextureIndex& textures, std::int32_t image) {
    if (image < 0 || static_cast<std::size_t>(image) >= rebuilt.textures.size()) return -1;
    const std::size_t at = static_cast<std::size_t>(image);
    const std::string name = at < textureNames.size() ? textureNames[at] : std::string();
    if (!name.empty())
        if (const auto found = textures.find(name); found != textures.end())
            return static_cast<std::int32_t>(found->second);
    live.textures.push_back(rebuilt.textures[at]);
    const auto index = static_cast<std::int32_t>(live.textures.size() - 1);
    if (!name.empty()) textures[name] = static_cast<std::uint64_t>(index);
    return index;
}

// Builds the table from rebuilt material numbers to live ones. Materials match by name alone, so a
// live material keeps its own settings when the rebuilt one of that name differs. With 10 live
// materials, a rebuilt list of one known as number 3 and one new gives the table 3, 10.
std::vector<std::int32_t> mergeMaterials(Scene& live, const Scene& rebuilt,
                                         const std::vector<std::string>& textureNames, TextureIndex& textures) {
    std::unordered_map<std::string, std::int32_t> byName;
    byName.reserve(live.materials.size());
    // When live materials share a name, the first one is used.
    for (std::size_t i = 0; i < live.materials.size(); ++i)
        byName.try_emplace(live.materials[i].name, static_cast<std::int32_t>(i));
    std::vector<std::int32_t> remap(rebuilt.materials.size(), -1);
    for (std::size_t i = 0; i < rebuilt.materials.size(); ++i) {
        const Material& material = rebuilt.materials[i];
        if (const auto found = byName.find(material.name); found != byName.end()) {
            remap[i] = found->second;
            continue;
        }
        Material copy = material;
        // These numbers still point into the rebuilt scene's textures, so each has to be
        // translated before the copy joins the live scene.
        for (std::int32_t* texture : {&copy.texture, &copy.maskTexture, &copy.detailTexture, &copy.normalMap,
                                      &copy.causticsTexture, &copy.waterNormalMaps[0], &copy.waterNormalMaps[1]})
            *texture = mergeTexture(live, rebuilt, textureNames, textures, *texture);
        // The live scene's environment cubes are not the scratch scene's.
        copy.environmentCube = -1;
        live.materials.push_back(std::move(copy));
        const auto index = static_cast<std::int32_t>(live.materials.size() - 1);
        byName.emplace(material.name, index);
        remap[i] = index;
    }
    return remap;
}

// Tells whether a live mesh already draws what the rebuilt one would. The rebuilt parts still
// carry their own material numbers, so these go through the table before they are compared. The
// rebuilt mesh must not have been moved out yet.
bool sameMesh(const Mesh& live, const Mesh& rebuilt, const std::vector<std::int32_t>& remap) {
    if (live.parts.size() != rebuilt.parts.size()) return false;
    // Models (fence posts, arches) bring their joints and bounding parts: those must match too.
    if (live.joints.size() != rebuilt.joints.size() || live.namePairs != rebuilt.namePairs ||
        live.useAltParts != rebuilt.useAltParts || live.altParts.size() != rebuilt.altParts.size())
        return false;
    for (std::size_t j = 0; j < live.joints.size(); ++j) {
        const auto& a = live.joints[j];
        const auto& b = rebuilt.joints[j];
        if (a.name != b.name || !(a.jointTransform == b.jointTransform) || !(a.placement == b.placement) ||
            a.localPlacement != b.localPlacement)
            return false;
    }
    for (std::size_t k = 0; k < live.altParts.size(); ++k) {
        const MeshPart& a = live.altParts[k];
        const MeshPart& b = rebuilt.altParts[k];
        if (remapped(remap, b.material) != a.material || a.positions != b.positions || a.indices != b.indices)
            return false;
    }
    for (std::size_t k = 0; k < live.parts.size(); ++k) {
        const MeshPart& a = live.parts[k];
        const MeshPart& b = rebuilt.parts[k];
        if (remapped(remap, b.material) != a.material || a.name != b.name || a.opacity != b.opacity ||
            a.groupIndex != b.groupIndex)
            return false;
        // Exact values: a NaN never compares equal, so such a part is always taken again.
        if (a.positions != b.positions || a.normals != b.normals || a.uvs != b.uvs || a.alphas != b.alphas ||
            a.tangents != b.tangents || a.colors != b.colors || a.uvs2 != b.uvs2 || a.indices != b.indices)
            return false;
        if (!plainPart(a) || !plainPart(b) || a.pivot != b.pivot || a.mirrorPlane != b.mirrorPlane) return false;
    }
    return true;
}

// Adds rows at the bottom and leaves existing pixels in place; an image already tall enough is
// untouched. The fill goes in low byte first: an image 2 wide growing from 1 row to 3 goes from 8
// bytes to 24, and bytes 8 to 23 repeat the four fill bytes.
void growImageRows(Image& image, std::uint32_t rows, std::uint32_t fill) {
    if (image.height >= rows) return;
    const std::size_t bytes = static_cast<std::size_t>(image.width) * rows * 4;
    const std::size_t from = std::min(image.pixels.size(), bytes);
    image.pixels.resize(bytes);
    for (std::size_t i = from; i < bytes; ++i) image.pixels[i] = static_cast<std::uint8_t>(fill >> (8 * (i % 4)));
    image.height = rows;
}

// Identifies a wall by place rather than by record number, which changes with each rebuild. A wall
// from (3, 4) to (4, 4) gives 7 and 8 with its level, and gives the same key when its ends are
// swapped.
WallKey wallKey(const LotWall& wall) {
    // Rounded half away from zero: the doubled mid-point on the half-tile grid.
    return {static_cast<std::int32_t>(std::lround(wall.x0 + wall.x1)),
            static_cast<std::int32_t>(std::lround(wall.y0 + wall.y1)), wall.level};
}

// Moves a rebuilt mesh into the live scene and returns its live index. The index must be valid,
// and the source is spent afterwards, so the result is remembered and later instances of the same
// mesh share it. The use count is left to the caller, which adds one for each instance it points
// here.
std::int32_t MeshMerger::take(std::int32_t rebuiltMesh) {
    if (const auto found = taken.find(rebuiltMesh); found != taken.end()) return found->second;
    Mesh mesh = std::move(rebuilt.meshes[static_cast<std::size_t>(rebuiltMesh)]);
    for (auto& part : mesh.parts) part.material = remapped(remap, part.material);
    for (auto& part : mesh.altParts) part.material = remapped(remap, part.material);
    std::int32_t index = 0;
    // A new slot gets its own use count at once, which keeps the counts in step with the live mesh
    // list.
    if (freeSlots.empty()) {
        live.meshes.push_back(std::move(mesh));
        uses.push_back(0);
        index = static_cast<std::int32_t>(live.meshes.size() - 1);
    } else {
        index = freeSlots.back();
        freeSlots.pop_back();
        live.meshes[static_cast<std::size_t>(index)] = std::move(mesh);
    }
    changes.meshes.push_back(static_cast<std::uint64_t>(index));
    taken[rebuiltMesh] = index;
    return index;
}

// Takes one use off a live mesh and empties it when none is left. A mesh used by three instances
// survives two releases and is emptied by the third. The slot itself stays in the list, as erasing
// it would shift the mesh numbers held by other instances.
void MeshMerger::release(std::int32_t liveMesh) {
    if (!validMesh(live, liveMesh) || static_cast<std::size_t>(liveMesh) >= uses.size()) return;
    auto& count = uses[static_cast<std::size_t>(liveMesh)];
    // A count already at zero returns here, so that a slot can't be put on the free list twice.
    if (count == 0 || --count != 0) return;
    live.meshes[static_cast<std::size_t>(liveMesh)].parts.clear();
    changes.meshes.push_back(static_cast<std::uint64_t>(liveMesh));
    freeSlots.push_back(liveMesh);
}

// Closes the wall openings of objects that no longer stand on the lot. Walls named by an instance
// answered "no" are also kept aside with that instance, so the cut can come back; for an unknown
// one the masks are just emptied. The instances keep their wall numbers, and the edits are made on
// a copy of the walls.
void releaseWallCuts(Scene& live, const PlacementTest& placed) {
    if (!live.walls) return;
    auto copy = std::make_shared<LotWalls>(*live.walls);
    std::vector<bool> wallInstance(live.instances.size(), false);
    for (const auto index : copy->instances)
        if (index < wallInstance.size()) wallInstance[static_cast<std::size_t>(index)] = true;
    std::map<WallKey, std::size_t> cutOf;
    for (std::size_t c = 0; c < copy->keptCutWalls.size(); ++c)
        cutOf.try_emplace(wallKey(copy->keptCutWalls[c].wall), c);
    const std::int64_t first = copy->recordBase;
    const auto count = static_cast<std::int64_t>(copy->records.size());
    bool changed = false;
    for (std::size_t i = 0; i < live.instances.size(); ++i) {
        const auto& numbers = live.instances[i].wallRecords;
        if (wallInstance[i] || numbers.empty()) continue;
        // Without a test every instance counts as unknown, so its masks are emptied and nothing is
        // kept aside.
        const Placement answer = placed ? placed(i) : Placement::unknown;
        if (answer == Placement::yes) continue;
        for (const std::int32_t number : numbers) {
            if (number < first || number - first >= count) continue;
            LotWall& detail = copy->records[static_cast<std::size_t>(number - first)];
            if (answer == Placement::no) {
                // The wall is copied before its masks are emptied below, so a newly kept cut still
                // has the mask names. Where a cut is already kept for this place, only the
                // instance is added to it.
                const auto [found, added] = cutOf.try_emplace(wallKey(detail), copy->keptCutWalls.size());
                if (added) copy->keptCutWalls.push_back(KeptCutWall{detail, {i}});
                else addOnce(copy->keptCutWalls[found->second].instances, i);
            }
            if (!detail.rightMask.empty() || !detail.leftMask.empty()) changed = true;
            detail.rightMask.clear();
            detail.leftMask.clear();
        }
    }
    if (changed) live.walls = std::move(copy);
}

// Picks the kept cuts that at least one placed object needs again. Without a test none return.
std::vector<KeptCutWall> returningWallCuts(const LotWalls& walls, const PlacementTest& placed) {
    std::vector<KeptCutWall> returning;
    for (const auto& cut : walls.keptCutWalls)
        if (placed && std::any_of(cut.instances.begin(), cut.instances.end(),
                                  [&](std::uint64_t i) { return placed(i) == Placement::yes; }))
            returning.push_back(cut);
    return returning;
}

// Replaces the lot's walls in the live scene and returns what the renderer has to take again.
// Materials come first, then light maps, wall records, the wall numbers of other objects, and last
// the wall instances with their meshes. The rebuilt scene is used up, as its instances and meshes
// are moved out. Nothing happens unless both scenes have walls. An instance may be listed more
// than once in the changes.
SceneChanges putWallsInScene(Scene& live, Scene& rebuilt, const std::vector<std::string>& textureNames,
                             TextureIndex& textures, const PlacementTest& placed,
                             std::vector<std::int32_t>* freeMeshes) {
    SceneChanges changes;
    if (!live.walls || !rebuilt.walls) return changes;
    const std::shared_ptr<LotWalls> oldWalls = live.walls; // held while the live pointer is replaced
    const LotWalls& old = *oldWalls;
    const Transform P = old.placement;
    const auto answer = [&](std::uint64_t i) { return placed ? placed(i) : Placement::unknown; };
    // This may add live textures, so it has to run before the light-map step takes pointers to
    // images.
    const std::vector<std::int32_t> remap = mergeMaterials(live, rebuilt, textureNames, textures);

    // The light-map block: the rebuilt wall faces, with the pictures grown to hold them.
    if (live.lotLightMaps && rebuilt.lotLightMaps) {
        auto& block = *live.lotLightMaps;
        const auto& from = *rebuilt.lotLightMaps;
        block.wallFaces = from.wallFaces;
        block.faceRecords = from.faceRecords;
        block.halfWallSides = from.halfWallSides;
        std::int32_t rows = 0;
        for (const auto& face : block.wallFaces) rows = std::max(rows, face.second[3]);
        Image* atlas = imageAt(live, block.wallAtlas);
        // The pictures only grow. If the faces reach row 160 and the atlas has 128 rows, it gets
        // 160 and the second picture at least 80.
        if (atlas != nullptr && atlas->height < static_cast<std::uint32_t>(rows)) {
            growImageRows(*atlas, static_cast<std::uint32_t>(rows), kLightFill);
            changes.lightImages.push_back(block.wallAtlas);
            if (Image* second = imageAt(live, block.extraTexture)) {
                growImageRows(*second, static_cast<std::uint32_t>(std::max(1, rows / 2)), kIncidenceFill);
                changes.lightImages.push_back(block.extraTexture);
            }
        }
    }

    // The wall records: the lot's slice replaced by the rebuilt records in the lot's place.
    const auto C = static_cast<std::int64_t>(live.wallRecords.size());
    // U is where the lot's slice begins and W its length, both held within the live list. With 50
    // live records, a base of 10 and 30 old wall records, the slice is 10 to 39; if 34 records
    // replace it, the shift is 4 and record 45 becomes 49.
    const std::int64_t U = std::clamp<std::int64_t>(old.recordBase, 0, C);
    const std::int64_t W = std::min<std::int64_t>(C - U, static_cast<std::int64_t>(old.records.size()));
    std::vector<WallRecord> records = rebuilt.wallRecords;
    for (auto& record : records) {
        std::array<float, 3> a{record.from[0], record.from[1], 0}, b{record.to[0], record.to[1], 0};
        // The rebuilt ends lack the lot's placement, so it is applied here before the records join
        // the live list.
        P.apply(a, true);
        P.apply(b, true);
        record.from = {a[0], a[1]};
        record.to = {b[0], b[1]};
    }
    live.wallRecords.erase(live.wallRecords.begin() + U, live.wallRecords.begin() + U + W);
    live.wallRecords.insert(live.wallRecords.begin() + U, records.begin(), records.end());
    const std::int64_t shift = static_cast<std::int64_t>(records.size()) - W;

    const auto& details = rebuilt.walls->records;
    // Maps each wall's place to its new number in the live list. Where two records share a place,
    // the first keeps it.
    std::map<WallKey, std::int32_t> newNumber;
    for (std::size_t i = 0; i < details.size(); ++i)
        newNumber.try_emplace(wallKey(details[i]), static_cast<std::int32_t>(U + static_cast<std::int64_t>(i)));

    // The lot's own wall instances are marked because they are replaced as a whole further down;
    // only the others need their numbers translated.
    std::vector<bool> wallInstance(live.instances.size(), false);
    for (const auto index : old.instances)
        if (index < wallInstance.size()) wallInstance[static_cast<std::size_t>(index)] = true;
    std::map<WallKey, KeptCutWall> cuts;
    for (const auto& cut : old.keptCutWalls) cuts.try_emplace(wallKey(cut.wall), cut);

    // Other instances' wall numbers follow their walls; a number whose wall is gone is dropped and
    // the wall kept aside, so that the number comes back with a wall drawn at the same place.
    std::vector<std::int32_t> numbers;
    for (std::size_t i = 0; i < live.instances.size(); ++i) {
        Instance& instance = live.instances[i];
        if (wallInstance[i] || instance.wallRecords.empty()) continue;
        numbers.clear();
        bool changed = false;
        for (const std::int32_t n : instance.wallRecords) {
            if (n < U || n >= U + W) {
                // Records of others after the lot's slice moved with its new length.
                const std::int32_t moved = n >= U + W ? static_cast<std::int32_t>(n + shift) : n;
                changed = changed || moved != n;
                numbers.push_back(moved);
                continue;
            }
            // The old number leads to the old wall, and its place leads to the new number. With U
            // at 10, number 12 is old record 2; if that wall is now record 5, the number becomes
            // 15.
            const LotWall& detail = old.records[static_cast<std::size_t>(n - U)];
            const WallKey key = wallKey(detail);
            if (const auto found = newNumber.find(key); found != newNumber.end()) {
                changed = changed || found->second != n;
                numbers.push_back(found->second);
                continue;
            }
            changed = true;
            // Earlier kept cuts are already in the map, so a wall lost again joins its existing
            // entry instead of replacing it.
            auto [cut, added] = cuts.try_emplace(key, KeptCutWall{detail, {}});
            addOnce(cut->second.instances, i);
        }
        if (!changed) continue;
        instance.wallRecords = numbers;
        changes.instances.push_back(i);
    }

    // The kept cuts: gone objects leave them; a wall drawn again at a cut's place gives its number
    // back to the placed objects of the cut, and the cut stays while an object of it is removed.
    std::vector<KeptCutWall> keptCuts;
    for (auto& [key, cut] : cuts) {
        // An unknown object counts as gone, so without a test no cut is kept.
        std::erase_if(cut.instances,
                      [&](std::uint64_t i) { return i >= live.instances.size() || answer(i) == Placement::unknown; });
        if (cut.instances.empty()) continue;
        const auto found = newNumber.find(key);
        // The wall is still missing, so the cut waits for a later rebuild, even for objects that
        // are placed.
        if (found == newNumber.end()) {
            keptCuts.push_back(std::move(cut));
            continue;
        }
        bool keep = false;
        for (const std::uint64_t i : cut.instances) {
            const Placement a = answer(i);
            if (a == Placement::no) keep = true;
            if (a != Placement::yes) continue;
            auto& list = live.instances[static_cast<std::size_t>(i)].wallRecords;
            // The pass above may already have given the object this number, so it is added only
            // when absent.
            if (std::find(list.begin(), list.end(), found->second) == list.end()) list.push_back(found->second);
            changes.instances.push_back(i);
        }
        if (keep) keptCuts.push_back(std::move(cut));
    }

    auto walls = std::make_shared<LotWalls>(*rebuilt.walls);
    walls->recordBase = static_cast<std::int32_t>(U);
    walls->placement = P;
    // The copied list numbers instances of the rebuilt scene; it is filled again below with live
    // ones.
    walls->instances.clear();

    // Uses are counted over all live instances, not just walls, so that a mesh shared with
    // something else is not emptied when a wall lets go of it.
    std::vector<std::uint32_t> uses(live.meshes.size(), 0);
    for (const auto& instance : live.instances)
        if (validMesh(live, instance.mesh)) ++uses[static_cast<std::size_t>(instance.mesh)];
    // Slots left empty by earlier merges, as long as nothing took them since.
    std::vector<std::int32_t> carried;
    if (freeMeshes)
        for (const std::int32_t slot : *freeMeshes) {
            // A slot on the caller's list is trusted only if it is still valid, unused, empty and
            // not listed twice; otherwise a mesh in use could be overwritten.
            const auto k = static_cast<std::size_t>(slot);
            if (validMesh(live, slot) && uses[k] == 0 && live.meshes[k].parts.empty() &&
                live.meshes[k].altParts.empty() && std::find(carried.begin(), carried.end(), slot) == carried.end())
                carried.push_back(slot);
        }
    MeshMerger merger{{}, rebuilt, remap, std::move(carried), live, std::move(uses), changes};

    // Each rebuilt instance takes the next old wall instance's slot; an old mesh that draws the
    // same is kept, so that unchanged walls go to the renderer without new geometry.
    std::size_t nextOld = 0;
    const auto nextPartner = [&]() -> std::optional<std::size_t> {
        while (nextOld < old.instances.size()) {
            const std::uint64_t index = old.instances[nextOld++];
            if (index < live.instances.size()) return static_cast<std::size_t>(index);
        }
        return std::nullopt;
    };
    for (auto& built : rebuilt.instances) {
        Instance instance = std::move(built);
        instance.placement = P.compose(instance.placement);
        // Rebuilt numbers start at 0, while the lot's slice starts at U in the live list.
        for (auto& n : instance.wallRecords) n = static_cast<std::int32_t>(n + U);
        // An instance without a mesh is dropped before it can use up an old slot.
        if (!validMesh(rebuilt, instance.mesh)) continue;
        const std::optional<std::size_t> partner = nextPartner();
        // With no old slot left the instance goes at the end, which keeps the existing instance
        // numbers valid.
        if (!partner) {
            const std::int32_t mesh = merger.take(instance.mesh);
            ++merger.uses[static_cast<std::size_t>(mesh)];
            instance.mesh = mesh;
            live.instances.push_back(std::move(instance));
            changes.instances.push_back(live.instances.size() - 1);
            walls->instances.push_back(live.instances.size() - 1);
            continue;
        }
        const std::int32_t O = live.instances[*partner].mesh;
        const auto taken = merger.taken.find(instance.mesh);
        // Once a rebuilt mesh has been taken its contents may have moved, so comparing them would
        // mean nothing; the old mesh is then kept only if it is the very one recorded for it.
        const bool reuse =
            validMesh(live, O) &&
            (taken != merger.taken.end() ? taken->second == O
                                         : sameMesh(live.meshes[static_cast<std::size_t>(O)],
                                                    rebuilt.meshes[static_cast<std::size_t>(instance.mesh)], remap));
        if (reuse) {
            // Recording the match lets further instances of this rebuilt mesh share the live one.
            // The use count stays, because the old instance in this slot was already counted.
            merger.taken[instance.mesh] = O;
            instance.mesh = O;
        } else {
            // Releasing first lets the new mesh use the freed slot at once: if mesh 7 had only
            // this use, it is emptied and the new geometry goes into 7 instead of lengthening the
            // list.
            merger.release(O);
            const std::int32_t mesh = merger.take(instance.mesh);
            ++merger.uses[static_cast<std::size_t>(mesh)];
            instance.mesh = mesh;
        }
        live.instances[*partner] = std::move(instance);
        changes.instances.push_back(*partner);
        walls->instances.push_back(*partner);
    }
    // Old wall instances left over keep their slots, drawing nothing, for later rebuilds.
    while (const auto left = nextPartner()) {
        Instance& instance = live.instances[*left];
        // The mesh must be released while the instance still names it.
        merger.release(instance.mesh);
        instance.mesh = -1;
        instance.wallRecords.clear();
        changes.instances.push_back(*left);
        // Emptied slots stay listed as wall instances, so the next merge finds them as partners.
        walls->instances.push_back(*left);
    }

    walls->keptCutWalls = std::move(keptCuts);
    live.walls = std::move(walls);
    // Hands back the slots still free, both carried and newly emptied, for the caller to pass into
    // the next merge.
    if (freeMeshes) *freeMeshes = std::move(merger.freeSlots);
    return changes;
}

} // namespace app
