#pragma once
// Everything one view draws, as one value: textures, materials, meshes and placed instances, the
// lot's walls and ground, the painted terrain, the baked lighting, the posed characters and placed
// objects, and the callbacks through which other parts ask the scene about heights, rooms and
// light. Records point at each other by index into the scene's own lists, negative meaning none;
// a reader treats an index outside its list as none.

#include "scene/image.hpp"
#include "scene/lit_ground.hpp"
#include "scene/lot_walls.hpp"
#include "scene/object_lighting.hpp"
#include "scene/object_shadow.hpp"
#include "scene/painted_terrain.hpp"
#include "scene/rig.hpp"
#include "scene/transform.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ts2::scene {

struct MeshPart {
    std::int32_t material = -1;
    std::string name; // the geometry group's name, lower-cased
    std::int32_t opacity = -1;
    std::int32_t groupIndex = -1;
    std::vector<float> positions;          // 3 per vertex
    std::vector<float> normals;            // 3; absent: (0, 0, 1)
    std::vector<float> uvs;                // 2
    std::vector<float> alphas;             // 1; absent: 1.0
    std::vector<float> tangents;           // 3; only together with uvs
    std::vector<float> colors;             // 3; absent: 1, 1, 1
    std::vector<float> uvs2;               // 2
    std::vector<std::uint32_t> indices;    // triangle list
    std::vector<std::uint8_t> boneIndices; // 4; 255 = empty slot
    std::vector<float> boneWeights;        // 4
    std::vector<float> morphPositions;     // 24: eight slots of (x, y, z)
    std::vector<float> morphNormals;       // 24
    std::vector<std::uint8_t> morphIds;    // 8; 255 = empty slot
    std::vector<float> flaggedValues;      // 2
    std::array<float, 3> pivot{0, 0, 0};
    std::optional<std::array<float, 4>> mirrorPlane; // nx, ny, nz, d in model space

    std::size_t vertexCount() const { return positions.size() / 3; }
    // Whether a per-vertex list holds exactly `per` values for every vertex.
    template <class List>
    bool hasPerVertex(const List& list, std::size_t per) const {
        return !list.empty() && list.size() == vertexCount() * per;
    }
    // Four bone slots and four weights for every vertex.
    bool isSkinned() const;
    // One posed position per vertex: the weighted sum of the bind position moved by each used bone;
    // all zeros for a part that is not skinned.
    void skinnedPositions(const std::vector<Transform>& bones, std::vector<float>& out) const;
};

struct MeshJoint {
    std::string name;
    Transform jointTransform;
    Transform placement;
    std::optional<Transform> localPlacement;
};

struct Mesh {
    std::string name;
    std::vector<MeshPart> parts;
    std::vector<MeshJoint> joints;                              // at most 255
    std::vector<std::pair<std::string, std::string>> namePairs; // morph targets
    std::vector<MeshPart> altParts;                             // bounding geometry: positions and indices only
    bool useAltParts = false;

    // One skinning matrix per joint: the joint's placement, its posed bone and its joint
    // transform; a joint whose bone no playing animation drives keeps its rest offset from its
    // parent's bone (unless `allAnimated`). `jointBones` is the part's map of joints to bones.
    void skinMatrices(std::span<const std::int32_t> jointBones, const Rig& rig,
                      std::span<const RigAnimation* const> playing, const std::vector<Transform>& bones,
                      std::vector<Transform>& matrices, bool allAnimated) const;
    // The same for one bound animation (none when null), never all animated.
    void skinMatrices(std::span<const std::int32_t> jointBones, const Rig& rig, const RigAnimation* playing,
                      const std::vector<Transform>& bones, std::vector<Transform>& matrices) const;
};

struct Material {
    std::string name;
    std::array<float, 4> diffuse{1, 1, 1, 1};
    std::int32_t texture = -1;
    // 0 opaque, 1 alpha-tested, 2 blended, 3 blended and alpha-tested, 4 additive,
    // 5 additive without source-alpha scaling, 6 the floor grid
    std::uint32_t blendMode = 0;
    float alphaCutoff = 0.5f;
    std::int32_t maskTexture = -1;
    bool maskFlag = false;
    bool hasDetailTexture = false;
    bool listedNeighborhoodMaterial = false;
    bool seaCaustics = false;
    bool brightWaterTint = false;
    std::int32_t detailTexture = -1;
    float detailScale = 1.0f;
    bool terrainLayer = false;
    bool hairBlend = false;
    bool blendWritesDepth = false;
    bool wire = false;
    bool wireBehind = false;
    bool decal = false;
    bool particleModel = false;
    bool twoSided = false;
    bool alphaReplicate = false;
    std::int32_t animTiles = 0;
    float animSpeed = 0;
    bool unlit = false;
    bool unlitPlainTexture = false;
    bool vertexAlpha = false;
    bool fadeable = true;
    bool clampTexture = false;
    std::int32_t drawOrder = 0;
    bool roofSceneLit = false;
    std::array<float, 2> floorScale{1, 1};
    std::int32_t normalMap = -1;
    bool simMaterial = false;
    std::int32_t skinMode = 0;
    bool eyeGizmo = false;
    std::int32_t environmentCube = -1;
    std::array<float, 3> environmentCoef{0, 0, 0};
    bool environmentLocked = false;
    bool environmentLit = true;
    std::array<float, 3> specular{0, 0, 0};
    float specularPower = 0;
    std::array<float, 3> emissive{0, 0, 0};
    bool poolBody = false;
    std::int32_t causticsTexture = -1;
    bool waterNormals = false;
    std::array<std::int32_t, 2> waterNormalMaps{-1, -1};
    bool waterSurface = false;
    std::uint32_t causticsPass = 0;
    bool mirror = false;
};

// The object's shadow shape as the lot scene records it.
using ShadowShape = ShadowTraits;

// What an instance draws: lighting, picking, segment traces, joining, the level view and the
// imposters tell these apart.
namespace instance_kind {
inline constexpr std::uint8_t plain = 0;      // the terrain and everything not listed below (sea, props, pool walls)
inline constexpr std::uint8_t object = 1;     // lot objects, character parts, the lot's arches, rails and posts
inline constexpr std::uint8_t floor = 2;      // floors, ceilings, floor edges, wall edge bands, pool and pond water
inline constexpr std::uint8_t roof = 3;       // roofs
inline constexpr std::uint8_t wallPiece = 4;  // wall pieces, with wall records
inline constexpr std::uint8_t wallHub = 5;    // wall hubs, with wall records
inline constexpr std::uint8_t lotSkirt = 6;   // the lot skirt's surfaces that take the lot light map
inline constexpr std::uint8_t buildGrid = 7;  // the build tools' ground and pool grids
inline constexpr std::uint8_t lowerGrid = 8;  // the storey grid of the levels below the one shown
inline constexpr std::uint8_t activeGrid = 9; // the storey grid of the level shown
} // namespace instance_kind

struct Instance {
    std::int32_t mesh = -1;
    std::string name;
    Transform placement;
    std::uint8_t kind = 0; // instance_kind
    std::int32_t level = 0;
    std::int32_t objectId = 0;
    std::int16_t shapeWord = 0;
    std::uint8_t stageFloor = 0;
    std::uint8_t excluded = 0;
    std::optional<std::array<float, 4>> footprint;
    bool noJoin = false;
    std::vector<std::int32_t> wallRecords;
    std::int32_t lightTexture = -1;
    std::int32_t lightTexture2 = -1;
    float lightScale = 2.0f;
    bool wallLit = false;
    bool levelLit = false;
    float ambientScale = 3.6f;
    bool skirtRoad = false;
    std::array<float, 3> color{1, 1, 1};
    std::array<float, 8> lightMapMapping{};
    float lightMapStrength = 0;
    std::uint32_t hasTint = 0;
    std::uint8_t outsideLot = 0;
    std::uint8_t waterLook = 0;
    std::uint8_t waterBody = 0;
    float causticsBrightness = 0.75f;
    std::array<float, 6> waterBox{};
    float clipOffset = 0;
    std::uint8_t shading = 0;
    std::uint8_t shaderFlag = 0;
    std::vector<float> partValues;
    std::uint8_t sceneLit = 0;
    std::int32_t floorPart = 0;
    float floorPartHeight = 0;
    std::uint8_t lightGroup = 0;
    std::int32_t lightingIndex = -1;
    std::vector<std::int32_t> lightingIndexes;
    std::optional<std::array<float, 4>> tint;
    std::uint8_t mark = 0;
    std::uint8_t roofLit = 0;
    std::optional<std::int32_t> lotIndex;
    ShadowShape shadowShape;
    std::uint8_t shadowKind = 0;
    std::int32_t shadowMesh = -1;
    std::uint8_t shadowFacing = 0;
    std::uint8_t hidden = 0; // never drawn in any storey view
    bool cutVersion = false; // a wall piece drawn while its walls are cut away
    bool seeThrough = false; // a wall piece that lets light through: no light map
    std::uint8_t actor = 0;  // 1 on the part instances of a Sim's actor
    // How the lot light samples the sun on the instance: 1 at each part's reference point, 2 at
    // the top of its box, 3 not at all, 4 always in shadow, others at the box's centre.
    std::uint8_t sunSampling = 0;
    bool sunFlag = false;          // sun values are wanted although the instance is not an object
    std::uint8_t lightingMode = 0; // 0 lit as a whole, 1 lit as a Sim, 2 lit part by part
    std::uint8_t hold = 0;         // the lot light leaves the instance's lighting as it is
};

struct WallRecord {
    std::array<float, 2> from{0, 0};
    std::array<float, 2> to{0, 0};
    std::array<std::uint8_t, 7> wallBytes{}; // the lot walls' own
    std::uint8_t hidden = 0;
};

// A record the lot light keeps with its light maps.
struct LightFaceRecord {
    std::array<std::int32_t, 5> key{};
    std::array<float, 4> values{};
};

struct LotLightMaps {
    std::vector<std::int32_t> levelTextures; // entry i is for level firstLevel + i
    std::int32_t firstLevel = 0;
    std::int32_t wallAtlas = -1;
    std::vector<std::int32_t> extraTextures; // the floor incidence maps, parallel to levelTextures
    std::int32_t extraTexture = -1;          // the wall incidence map
    // (level, from x, from y, to x, to y) to the texel rectangle (x0, y0, x1, y1) in wallAtlas
    std::map<std::array<std::int32_t, 5>, std::array<std::int32_t, 4>> wallFaces;
    std::vector<LightFaceRecord> faceRecords;               // the wall face keys in the order they were laid out
    std::vector<std::array<std::int32_t, 5>> halfWallSides; // wall face keys of half-wall fences
    std::int32_t texture = -1;                              // the margin light map, made by Scene::addLightMapTexture
    std::int32_t margin = 0;                                // its margin in tiles on every side
};

struct ShadowSun {
    std::array<float, 3> direction{0, 0, -1};
    std::array<float, 3> sunValues{0, 0, 0};
};

struct Scene {
    struct DrawnGround {
        std::uint32_t samplesPerTile = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<float> heights; // width x height, row by row
        float waterLevel = 0;

        // 1..16 samples per tile, at most 256 tiles each way, exactly width x height heights.
        bool usable() const;
    };

    std::optional<ObjectLighting> lighting;
    std::vector<ObjectLighting> objectLightings;
    std::optional<LotLightMaps> lotLightMaps;
    std::vector<Image> textures;
    std::vector<Material> materials;
    std::vector<Mesh> meshes;
    std::vector<Instance> instances;
    std::vector<WallRecord> wallRecords;
    std::shared_ptr<LotWalls> walls;
    std::shared_ptr<LotGround> ground;
    std::optional<PaintedTerrain> terrain;
    std::vector<Image> lightMapImages;
    std::vector<std::vector<Image>> environmentCubes;
    std::vector<Image> skyCube; // the lot's day sky: six faces, or empty
    std::vector<Actor> actors;
    std::vector<Actor> extraActors;
    std::vector<PlacedObject> placedObjects;
    std::function<float(int objectLevel, float x, float y)> floorHeight;
    std::function<float(int objectLevel, float x, float y, int, std::int16_t, std::int16_t)> standHeight;
    std::function<std::optional<float>(int level, int tileX, int tileY)> tileFloorHeight;
    std::int32_t groundLevelIndex = 0;
    std::int32_t storedLevelIndex = -1;
    std::array<float, 2> lotSize{0, 0};
    DrawnGround drawnGround;
    std::function<std::vector<ObjectLighting>(const Mesh&, const Transform&, int level, LightGroup)> objectLighting;
    std::function<std::vector<float>(const Scene&, const Instance&)> objectSun;
    std::function<std::int16_t(int level, float x, float y)> roomAt;
    std::optional<ShadowSun> shadowSun;
    std::shared_ptr<const objectshadow::Layout> objectShadowLayout;
    std::shared_ptr<const LitGround> litGround;

    // Merges static instances that look alike and lie in one cell into "joined" meshes; returns
    // the number of instances that gave parts.
    std::size_t joinStatic(float cellSize);

    // The list element at `index`, or null when the index is negative or outside the list.
    const Mesh* meshAt(std::int32_t index) const;
    const Material* materialAt(std::int32_t index) const;
    const Image* textureAt(std::int32_t index) const;
    // The level index of an object standing on object level `objectLevel` (1 = ground floor).
    std::int32_t levelOfObjectLevel(int objectLevel) const { return objectLevel - 1 + groundLevelIndex; }

    // The greatest instance level counted from 0, plus one; 1 without instances.
    std::int32_t nextLevel() const;
    // The level index of storey 1, as the lot's heights set it.
    std::int32_t lowestLevel() const { return groundLevelIndex; }
    // The greatest level of an instance that can show in some storey view; 0 when none can.
    std::int32_t highestShownLevel() const;
    // Gives every water surface instance the union of their water boxes.
    void shareWaterBox();
    // Appends the margin light map: the ground-level floor light map's size and a margin of up to
    // 16 tiles on every side; nothing without a block, without that map or with one made already.
    void addLightMapTexture();
    // Maps the lot skirt's surfaces (but its sea) into the margin light map under the lot's placement.
    void placeWaterLightMap(const Transform& lotPlacement);
};

} // namespace ts2::scene
