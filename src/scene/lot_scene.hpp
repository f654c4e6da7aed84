#pragma once
// The frame from which a lot model becomes a scene: the day lights, then every pass of the lot
// scene in a fixed order into one scene builder, and a report of what was drawn.

#include "content/lot.hpp"
#include "scene/builder.hpp"
#include "scene/greenhouse_roofs.hpp"
#include "scene/lot_heights.hpp"
#include "scene/lot_scene_roofs.hpp"
#include "scene/lot_walls.hpp"
#include "scene/sims.hpp"
#include "scene/wall_masks.hpp"
#include "scene/water_outlines.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace ts2::scene {

// Whether the quarter of tile (floor x, floor y) nearest to the point is marked empty in the
// quarter grid (key 21).
bool noFloorAt(const lotrecords::LevelGrid& quarters, int level, float x, float y);
// Whether the quarter grid marks that quarter of the tile empty.
bool floorQuarterEmpty(const lotrecords::LevelGrid& quarters, int level, int x, int y, unsigned quarter);

// The height of the lot's floor of tile (tx, ty) on `level` at a point: the lowest of its covered
// quarters' triangles holding the point; none when none does.
std::optional<float> floorHeightAt(const content::Lot& lot, const Heights& heights, int level, int tx, int ty, float px,
                                   float py);
// Lowers ground samples (n per tile, SX × SY, x-major) under floors that do not lie flat.
void lowerGroundUnderFloors(const content::Lot& lot, const Heights& heights, int level, unsigned n, unsigned sx,
                            unsigned sy, std::vector<float>& samples);

// Moves the lot ground's vertices to the lot's current heights; the ground's mesh indices it
// changed. With `changed`, the runs (first vertex, count) of vertices that moved.
std::vector<std::int32_t> refreshLotGround(Scene& scene, const content::Lot& lot,
                                           std::vector<std::pair<std::int32_t, std::int32_t>>* changed = nullptr);

// One wall mask put on a side of a wall record.
struct MaskPlacement {
    std::uint64_t record = 0;
    bool right = false;
    std::string mask;
    bool operator==(const MaskPlacement&) const = default;
};

// The lower-cased model name and wall mask of a wall-mask material's resource name; none when
// the name is no wall mask's.
std::optional<std::pair<std::string, WallMask>> parseWallMaskName(const std::string& name);
// The material that replaces a subset's material, keeping the "-cutout-" part of the material
// that the subset had among the pairs.
std::string cutoutName(const std::string& material, const std::string& subset, const OverridePairs& pairs);
// Where an object's wall masks go: the first wall record at each mask's wall tile and level.
std::vector<MaskPlacement> wallMaskPlacements(const std::vector<LotWall>& records, const std::vector<WallMask>& masks,
                                              const Transform& placement, int level);

} // namespace ts2::scene

namespace ts2::scene::lotscene {

struct LotSceneReport {
    std::uint64_t objects = 0;
    std::uint64_t actors = 0;
    std::uint64_t slottedObjects = 0;
    std::uint64_t failedObjects = 0;
    std::uint64_t missingModels = 0;
    std::uint64_t walls = 0;
    std::uint64_t coveredWalls = 0;
    std::uint64_t wallMaskPieces = 0;
    std::uint64_t cutouts = 0;
    std::uint64_t rails = 0;
    std::uint64_t posts = 0;
    std::uint64_t arches = 0;
    std::uint64_t floorPieces = 0;
    std::uint64_t roofs = 0;
    std::uint64_t terrainPaints = 0;
    std::vector<std::string> notes;
    // The models of objects whose model the install lacks, in the order met.
    std::vector<std::string> missingModelNames;
};

// A point on a tile edge where an object stands in a wall (doors, windows), for the redraws.
struct WallObjectPoint {
    float x = 0, y = 0;
    std::int32_t level = 0;
    std::uint32_t objectId = 0;
};

// One drawn roof of the lot: its triangles, shape, material slots and greenhouse glass.
// One lot object that the objects pass places, before and after its instance is made.
struct LotObjectPlacement {
    const content::LotObject* object = nullptr;
    int mesh = -1; // negative when the model could not be made as a mesh
    std::string model;
    Transform placement;
    float yaw = 0;
    std::uint64_t instance = 0;
    std::string modelKey;
    OverridePairs materialPairs;
    OverridePairs replacementPairs;
};

// The plain pond sheet: shared corner vertices and a centre vertex per drawn cell.
struct PondSurface {
    std::vector<float> positions; // x, y, z
    std::vector<float> uvs;       // x, y
    std::vector<float> opacities; // 0..1
    std::vector<std::uint32_t> indices;
};

// The ground height at a tile corner.
using CornerHeight = std::function<float(int, int)>;

struct LotRoof {
    std::map<int, MeshPart> parts;
    std::shared_ptr<RoofShape> shape;
    std::array<int, 7> materials{-1, -1, -1, -1, -1, -1, -1};
    std::vector<GlassPiece> glass;
    std::int32_t level = 0;
    int edgesMaterial = -1;
};

class LotSceneBuilder {
public:
    LotSceneBuilder(SceneBuilder& builder, const content::Lot& lot, std::string name, bool notes);
    LotSceneBuilder(const LotSceneBuilder&) = delete;
    LotSceneBuilder& operator=(const LotSceneBuilder&) = delete;

    const std::vector<WallObjectPoint>* wallObjectPoints = nullptr;
    std::set<std::tuple<std::int32_t, float, float>> postJoints;
    SceneBuilder& builder;
    Assets& assets;
    const content::Lot& lot;
    std::string name;
    Heights heights;
    bool notesOn = false;
    LotSceneReport report;
    std::int32_t wallEdgeMaterial = -1;
    std::int32_t wallTopMaterial = -1;
    std::vector<LotWall> wallRecords;
    std::int32_t wallRecordBase = 0;
    std::vector<std::uint64_t> wallInstances;
    bool wallsOnly = false;
    std::set<std::int32_t> redrawLevels;
    // Wall key (lround(x0 + x1), lround(y0 + y1), level) to wall record index.
    std::map<std::tuple<long, long, std::int32_t>, std::size_t> wallIndexByKey;
    std::vector<LotRoof> roofs;
    std::vector<LotObjectPlacement> lotObjects;
    RigCache rigCache{assets};
    // The parts of multi-tile objects that the lead's model draws, by object id.
    std::map<std::uint32_t, const content::LotObject*> multiTileParts;

    LotSceneReport build();
    // Appends one line about a lot object when the notes switch is on.
    void note(std::uint32_t number, const std::string& objectName, const std::string& modelName, float x, float y,
              std::int32_t level, std::int16_t direction, const std::string& reason);
    bool levelWanted(std::int32_t level) const { return redrawLevels.empty() || redrawLevels.contains(level); }

    // The scene's light-map block, made on first use.
    LotLightMaps& lightMapBlock();
    // The per-storey light-map images and their companions, made once per scene.
    void floorLightMaps();
    // Appends a half-size companion of a light-map image; its index.
    int halfLightImage(const Image& image);

    // The passes, in the order `build` runs them.
    void edgeMaterials();
    void collectWalls();
    void collectStageWalls();
    void drawWallPieces();
    void drawPosts();
    void drawArches();
    void drawObjects();
    void drawSims();
    void placeInSlot(std::size_t contained, std::size_t container);
    void addObjectInstance(std::size_t index);
    // Lowest z, highest z and highest z on the mesh's outer rim, over every part.
    std::array<float, 3> meshHeightBounds(int mesh) const;
    ShadowShape shadowInputs(const content::LotObject& object, const std::string& model, int mesh);
    void applyWallMasks();
    void registerObjectWalls(const LotObjectPlacement& entry);
    void drawPoolWater();
    void drawPondWater();
    void drawPondsAsPools(const lotrecords::TileGrid& grid, const CornerHeight& ground, int level);
    void drawPoolGrid(const std::vector<WaterQuarter>& quarters);
    void drawCurvedPoolWalls();
    void drawRoofs();
    void addRoofMeshes();
    void addArchPiece(const std::string& model, float x, float y, float angle, std::int32_t level);
    // The material name of a wall side's covering id; empty when it can't be drawn.
    std::string sideMaterial(std::uint16_t id, std::uint32_t wallType);
    std::string stageSideMaterial(std::uint16_t id, const std::string& stageDefault);
    void drawFloors();
    void drawTerrain();
    void drawStoreyGrid();
    void addSky();
    void publishWalls();
};

// The opacity of pond water of that depth on the water look curve, 0..1.
float opacityAt(float depth, const std::vector<std::pair<float, float>>& curve);
// The sheet over the cells of the pond grid where water stands above the ground somewhere.
PondSurface pondSurface(const lotrecords::TileGrid& grid, const CornerHeight& ground,
                        const std::vector<std::pair<float, float>>& curve);
// The water height of pond shapes at a point: the highest water standing above the ground at the
// corners around it, else the grid's own value there.
float pondWaterHeight(const lotrecords::TileGrid& grid, const CornerHeight& ground, float x, float y);

// Hangs the objects that a Sim holds, directly or through containers, on the Sim's bones.
void attachHeldObjects(LotSceneBuilder& builder, const content::LotObject& sim,
                       const std::filesystem::path& characterFile, Actor& actor, const std::vector<Transform>& bones);

// Redraws the lot's walls into the builder after a wall edit, keeping the current scene's
// light-map slots, masks and roofs of walls that stayed.
void drawWalls(SceneBuilder& builder, const content::Lot& lot, const LotWalls& previous, const LotLightMaps& lightMap,
               const std::vector<WallObjectPoint>* points);
// Redraws the floors and storey grid of the given levels (every level when empty) after a floor
// edit; fills the scene's wall list but draws no wall piece.
void redrawFloors(SceneBuilder& builder, const content::Lot& lot, const LotLightMaps& lightMap,
                  const std::set<std::int32_t>& levels);

// The turn of an object's direction (eighths of a turn) in radians.
float directionYaw(int direction);

// The mean of the stored heights at the four corners of the tile holding (x, y); the level's
// storey height when none is stored.
float cornerAverageHeight(const Heights& heights, int level, float x, float y);

// The wall masks among the names, by lower-cased model name; the second form reads the assets'
// material names once and again only when names were added.
WallMasksByModel wallMaskTextures(const std::vector<std::string>& names);
std::shared_ptr<const WallMasksByModel> wallMaskTextures(Assets& assets);
// The points on tile edges where a door or window stands, for the wall collection.
std::vector<WallObjectPoint> wallObjectPoints(const content::Lot& lot, int definitionType, int field13, float x,
                                              float y, int level, int direction, std::uint32_t id);
// The model named by the object's text list when its scene record names none.
std::string defaultModelName(Assets& assets, const content::LotObject& object);
// The height of an object that floats on pond water: only with flag 0x4000, on the ground level,
// over ground lower than the water.
std::optional<float> floatingHeight(const lotrecords::TileGrid* water, std::uint16_t flags, bool groundLevel, float x,
                                    float y, float ground);

// Sets the scene's day lights, runs a LotSceneBuilder over the lot and returns its report.
LotSceneReport buildLotScene(SceneBuilder& builder, const content::Lot& lot, const std::string& name, bool notes);

} // namespace ts2::scene::lotscene
