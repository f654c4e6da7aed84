#pragma once
// Walls and floors shown again after a build edit without building the lot's scene anew: the lot
// scene draws only the walls, or only the floors of some levels, into a scratch scene, and these
// merges put that scene into the live one in place. Materials and named textures are shared by
// name, mesh and instance slots are reused, the numbers under which other instances name wall
// records stay valid, and the cut-outs of doors and windows are carried across; the result says
// exactly which meshes, instances and light-map images the renderer must take again.

#include "app/lot/build_tools.hpp"
#include "scene/scene.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ts2::render {
class IRenderer;
}
namespace ts2::scene {
class Picker;
}

namespace app {

// What a wall or floor merge changed in the live scene. Meshes may repeat; instances may repeat
// and are sorted and made unique by the caller before use.
struct SceneChanges {
    std::vector<std::uint64_t> meshes;     // contents changed: upload again
    std::vector<std::uint64_t> instances;  // put again, picking bounds recomputed
    std::vector<std::int32_t> lightImages; // light-map images that grew
};

// What the caller knows of a live instance's object: placed on the lot (or no object at all),
// still there but marked removed (it may come back), or gone.
enum class Placement : std::uint8_t { yes, no, unknown };
using PlacementTest = std::function<Placement(std::uint64_t instance)>;

// The game's texture index: texture name to the index of that image in the live scene.
using TextureIndex = std::map<std::string, std::uint64_t>;

// One live material index per rebuilt material; appends the materials (and their textures) the
// live scene lacks by name.
std::vector<std::int32_t> mergeMaterials(ts2::scene::Scene& live, const ts2::scene::Scene& rebuilt,
                                         const std::vector<std::string>& textureNames, TextureIndex& textures);
// The live image of a rebuilt image: shared by name, else appended; -1 for none.
std::int32_t mergeTexture(ts2::scene::Scene& live, const ts2::scene::Scene& rebuilt,
                          const std::vector<std::string>& textureNames, TextureIndex& textures, std::int32_t image);
// Whether a live mesh draws exactly what a rebuilt one would after the material remap.
bool sameMesh(const ts2::scene::Mesh& live, const ts2::scene::Mesh& rebuilt, const std::vector<std::int32_t>& remap);
// Grows an image to at least `rows` rows, the new texels set to the fill (its bytes in memory
// order, lowest first).
void growImageRows(ts2::scene::Image& image, std::uint32_t rows, std::uint32_t fill);
// A wall's identity across rebuilds: its doubled mid-point on the half-tile grid and its level.
WallKey wallKey(const ts2::scene::LotWall& wall);

// The state of one wall merge: which rebuilt meshes went where, the live meshes' use counts and
// the free slots, those of earlier merges first and those freed during this merge after them
// (the last freed is reused first).
struct MeshMerger {
    std::map<std::int32_t, std::int32_t> taken; // rebuilt mesh to live mesh
    ts2::scene::Scene& rebuilt;
    const std::vector<std::int32_t>& remap;
    std::vector<std::int32_t> freeSlots;
    ts2::scene::Scene& live;
    std::vector<std::uint32_t> uses;
    SceneChanges& changes;

    // The live mesh that draws the rebuilt mesh, moved into a free slot or appended.
    std::int32_t take(std::int32_t rebuiltMesh);
    // One live instance less draws the mesh; a mesh none draws is emptied and its slot freed.
    void release(std::int32_t liveMesh);
};

// Before the walls are drawn again: objects that are not placed give up the cut-outs they made
// in their walls, and those marked removed keep their walls aside as cuts.
void releaseWallCuts(ts2::scene::Scene& live, const PlacementTest& placed);
// The kept cuts that one of their objects is placed for again: they give their cut-out names to
// the new walls of the same key.
std::vector<ts2::scene::KeptCutWall> returningWallCuts(const ts2::scene::LotWalls& walls, const PlacementTest& placed);
// Puts the rebuilt walls (a scratch scene of the lot scene's wall drawing) into the live scene.
// With a list of free mesh slots, the slots that earlier merges left empty are reused (after those
// this merge frees) and the list is left holding the empty slots after it, so that building and
// taking walls away over and over keeps the mesh list bounded.
SceneChanges putWallsInScene(ts2::scene::Scene& live, ts2::scene::Scene& rebuilt,
                             const std::vector<std::string>& textureNames, TextureIndex& textures,
                             const PlacementTest& placed, std::vector<std::int32_t>* freeMeshes = nullptr);

// An instance of one of the seven floor layers: kind 2 "floors", "stage floors", "ceilings",
// "floor edges" or "wall edge bands", or kind 8 or 9 "storey grid" or "active storey grid", and
// neither shown round the lot nor excluded.
bool isFloorLayer(const ts2::scene::Instance& instance);
// Replaces the live floor layers of the levels (every level when empty) by the rebuilt ones.
SceneChanges putFloorsInScene(ts2::scene::Scene& live, ts2::scene::Scene& rebuilt,
                              const std::vector<std::string>& textureNames, TextureIndex& textures,
                              const std::set<std::int32_t>& levels);

// Hands a merge's changes to the renderer and the picker: new materials and textures, the listed
// meshes, the listed instances (sorted and once each) and the grown light-map images.
void uploadSceneChanges(ts2::render::IRenderer& renderer, ts2::scene::Picker& picker, const ts2::scene::Scene& scene,
                        SceneChanges changes);

} // namespace app
