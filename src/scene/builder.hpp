#pragma once
// The one object through which every view is filled: it reads models, materials and textures
// through the shared assets and makes each texture, material and cached mesh once per scene.
// Used by one thread at a time; its caches take no locks.

#include "formats/scenegraph.hpp"
#include "formats/scenegraph_material.hpp"
#include "formats/scenegraph_mesh.hpp"
#include "formats/scenegraph_shape.hpp"
#include "scene/assets.hpp"
#include "scene/outfit_catalog.hpp"
#include "scene/scene.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ts2::scene {

struct HeightGrid;

using OverridePairs = std::vector<std::pair<std::string, std::string>>; // (material, group)

struct JointRest {
    std::array<float, 3> translation{0, 0, 0};
    std::array<float, 4> rotation{0, 0, 0, 1};
};

struct JointPose {
    std::string name;
    std::array<float, 3> translation{0, 0, 0};
    std::array<float, 4> rotation{0, 0, 0, 1};
};

// One shape placed in a model.
struct ShapeInstance {
    scenegraph::Shape shape;
    Transform placement;
    std::string nodeName;
    Transform relativePlacement;
    Transform restPlacement;
    std::int32_t node = -1;
    std::optional<std::array<float, 4>> mirrorPlane;
};

struct LoadedModel {
    std::vector<ShapeInstance> shapes;
    std::map<int, std::string> boneNames;
    std::map<std::string, Transform> bindPlacements;
    std::set<std::string> shapeNodes;
    std::map<std::string, Transform> skinTransforms;
};

struct PartRequest {
    std::string model;
    OverridePairs overrides;
    bool skinned = false;
    bool hair = false;
};

struct TextureLayer {
    std::string texture;
    std::string mask;
    std::uint8_t amount = 255;
};

struct EnvironmentSettings {
    std::string cubeName;
    std::array<float, 3> colour{0, 0, 0};
    bool locked = false;
};

struct SpecularSettings {
    std::array<float, 3> colour{0, 0, 0};
    float power = 0;
};

// Property readers over a material definition.
std::string materialProperty(const scenegraph::MaterialDefinition& definition, const std::string& name);
bool boolProperty(const scenegraph::MaterialDefinition& definition, const std::string& name);
std::int32_t intProperty(const scenegraph::MaterialDefinition& definition, const std::string& name);
std::vector<float> parseFloatList(const std::string& text);
std::array<float, 3> diffuseColor(const scenegraph::MaterialDefinition& definition);
bool normalizeLegacyMaterial(scenegraph::MaterialDefinition& definition);
std::optional<EnvironmentSettings> environmentSettings(const scenegraph::MaterialDefinition& definition);
std::optional<SpecularSettings> specularSettings(const scenegraph::MaterialDefinition& definition);

// Joint and weight steps of the group part builder.
int addJoint(const std::string& name, const Transform& jointTransform, const Transform& placement,
             const std::map<std::string, Transform>& localPlacements, std::vector<MeshJoint>& joints);
bool bindToJoint(const std::string& name, const Transform& jointTransform, std::vector<MeshJoint>& joints,
                 MeshPart& part);
bool addSkinWeights(const scenegraph::Mesh& mesh, const scenegraph::MeshLinkage& linkage,
                    const scenegraph::MeshGroup& group, const std::map<int, std::string>& boneNames,
                    const std::map<std::string, Transform>& localPlacements, const Transform& placement,
                    std::vector<MeshJoint>& joints, MeshPart& part);
void addVertexColours(const scenegraph::Mesh& mesh, const scenegraph::MeshLinkage& linkage, std::size_t vertexCount,
                      MeshPart& part);
bool isWallShadowGroup(const std::string& name);
std::string linkKeyText(const scenegraph::Link* link);

// Mesh part helpers: every corner gets its own vertex.
void addCorner(MeshPart& part, const float position[3], const float normal[3], const float uv[2]);
void addQuad(MeshPart& part, const float positions[4][3], const float normal[3], const float uvs[4][2]);
// Room for `more` elements at once, growing at least as push_back would: a quad's corners then
// cost one allocation per list, not several, on the many small meshes of walls and floors.
template <typename T>
void makeRoom(std::vector<T>& list, std::size_t more) {
    if (list.size() + more > list.capacity()) list.reserve(std::max(list.size() + more, 2 * list.capacity()));
}

class SceneBuilder {
public:
    explicit SceneBuilder(Assets& assets);

    std::uint64_t missingModels = 0;
    std::uint64_t missingMaterialDefinitions = 0;
    Assets& assets;
    Scene scene;
    bool keepWallShadowParts = false;
    bool poolStylePonds = false;
    bool poolStyleSea = false;
    bool smoothLotSkirts = false;
    std::function<bool(int, int, int)> supportTest;
    std::optional<float> groundLevel;
    // The ground decals are laid on: the neighborhood's terrain grid, none in other scenes.
    std::shared_ptr<const HeightGrid> decalTerrain;
    // Set once the scene holds a neighborhood.
    bool neighborhoodScene = false;
    std::map<std::string, int> meshCache;
    std::map<std::string, int> materialCache;
    std::map<std::string, int> textureCache;
    std::map<std::string, int> environmentCubeCache;
    std::set<std::string> nullMaterials;
    std::map<std::string, std::map<std::string, Transform>> nodeTransformCache;
    std::map<std::string, std::string> shapeNodeNames;
    std::map<std::string, std::map<std::string, JointRest>> restJointCache;
    std::map<std::string, std::string> materialBaseTextures;
    // The wall coverings a lot named that the install lacks, drawn as plain walls.
    std::set<std::string> missingCoverings;

    void setSupportTest(std::function<bool(int, int, int)> test) { supportTest = std::move(test); }
    // The ground level, only while smooth lot skirts are on.
    std::optional<float> lotGroundLevel() const { return smoothLotSkirts ? groundLevel : std::nullopt; }

    int addTexture(Image&& image);
    int addMaterial(const std::string& key, Material&& material);
    int addMesh(const std::string& name, std::map<int, MeshPart> parts);
    // Null for a negative mesh; the pointer stays valid until the next instance is added.
    Instance* addInstance(int mesh, const std::string& name, const Transform& placement, std::uint8_t kind, int level);

    int texture(const std::string& name);
    std::vector<std::string> textureNames() const;
    const Transform* nodeTransform(const std::string& modelKey, const std::string& nodeName) const;
    const std::string* shapeNodeName(const std::string& modelKey) const;

    // Models.
    std::optional<LoadedModel> loadModel(const std::string& name, const std::map<std::string, Transform>* overrides,
                                         const std::string& cacheName, const scenegraph::Link* link);
    std::optional<scenegraph::Mesh> meshOfShape(const scenegraph::Shape& shape, std::size_t index,
                                                const std::string& name, const MeshEdit* edit);
    int modelMesh(const std::string& name, const OverridePairs& pairs, bool skinned,
                  const std::map<std::string, Transform>* overrides, const std::string& cacheName, const MeshEdit* edit,
                  const scenegraph::Link* link, bool hair);
    int skinnedMesh(const std::string& name, const OverridePairs& pairs, const MeshEdit* edit,
                    const scenegraph::Link* link, bool hair);
    int modelWithJoints(const std::string& name, const OverridePairs& pairs, const JointPose* joints,
                        std::size_t jointCount, std::string& outKey);
    int modelMeshWithMaterials(const std::string& model, const OverridePairs& overrides, const MeshEdit* edit,
                               const scenegraph::Link* link, bool hair);
    std::vector<std::pair<std::string, std::string>> modelNamePairs(const std::string& name);
    std::optional<std::array<float, 6>> modelBounds(const std::string& model);
    std::optional<MeshPart> groupPart(const PartRequest& request, const LoadedModel& model,
                                      const ShapeInstance& instance, const scenegraph::Mesh& geometry,
                                      const scenegraph::MeshGroup& group, Mesh& mesh);

    // Materials from material definitions.
    int materialFromTxmt(const std::string& name, bool hair);
    int environmentCube(const std::string& name);
    int normalMapTexture(const std::string& name);
    int wallCoveringMaterial(const std::string& key, const std::string& coveringName, const std::string& maskName,
                             bool maskFlag);
    int wallpaperNormalMap(const scenegraph::MaterialDefinition& definition);
    // The plain light wall that stands in for a wall covering the install lacks, kept under the
    // covering's own name so that every later look-up of the name finds it; the first time a
    // name comes by, a warning names it.
    int missingCoveringMaterial(const std::string& coveringName);

    // Composited textures.
    int compositeFromDefinition(const scenegraph::MaterialDefinition& definition);
    int compositeTexture(const std::vector<TextureLayer>& layers, std::size_t keptAlphaLayers);
    // A copy of the base material under the name whose texture is composed of the layers (bottom
    // first), the first `baseLayers` of them kept as the skin under the rest.
    int compositeMaterial(const std::string& name, const std::string& baseMaterial,
                          const std::vector<std::string>& textures, std::size_t baseLayers) {
        return layeredMaterial(name, baseMaterial, textures, baseLayers);
    }
    int layeredMaterial(const std::string& key, const std::string& baseMaterial,
                        const std::vector<std::string>& textures, std::size_t skinLayers);
    int layeredMaterialAround(const std::string& key, const std::string& baseMaterial,
                              const std::vector<std::string>& below, const std::vector<std::string>& above,
                              std::size_t skinLayers);
    int blendedTextureMaterial(const std::string& textureName, int order);

    // Builder-made materials.
    int waterLayerMaterial(const std::string& name, const std::array<float, 4>& colour, int order);
    int causticsMaterial(const std::string& name);
    int colorMaterial(const std::string& name, const std::array<float, 3>& colour, bool twoSided);
    int textureMaterial(const std::string& texture, float grey, bool bothSides);
    int terrainMaterial(const std::string& texture, int detailScale, float grey, bool paint);
    int particleMaterial(const std::string& texture, const std::array<float, 4>& colour, bool additive, int order);
    int waterMaterial(const std::string& name, const std::string& normalMapName, const std::string& cubeName,
                      const std::array<float, 3>& colour, float alpha, int order, const std::string& textureName);
    int regionMaterial(const std::string& texture, double uMin, double vMin, double uMax, double vMax, int width,
                       int height, const std::array<float, 3>& colour);
    int tileRegionMaterial(const std::string& texture, int columns, int rows, int column, int row,
                           const std::array<float, 3>& colour);
    int floorGridMaterial(bool active);
    int cutoutMaterial(const std::string& covering, const std::string& cutout);

    // Water, pool and grid materials.
    int environmentMaterial(const std::string& key, const std::string& cubeName, const std::array<float, 3>& colour,
                            float alpha, int order);
    int groundGridMaterial();
    int poolGridMaterial();
    int pondSurfaceMaterial(const std::string& key, const std::string& cubeName,
                            const std::array<std::string, 2>& normalMapNames, int order);
    int waterBodyMaterial(const std::string& key, const std::string& normalMapName,
                          const std::string& causticsTextureName, int order, const std::array<float, 3>& colour,
                          float alpha);
    std::string poolWallMaterialName(const std::string& materialName);

private:
    int cachedMesh(const std::string& key, const std::string& model, const std::function<int()>& make);
    int makeMaterialFromTxmt(const std::string& name, bool hair, const std::string& key);
    const Image* textureImage(int index) const;
    int cached(const std::string& key) const;
    Material cubeMaterial(const std::string& name, const std::string& cubeName, const std::array<float, 3>& colour,
                          float alpha, int order);
    int gridMaterial(const std::string& key, std::uint32_t blendMode, float alphaCutoff, int order);
};

} // namespace ts2::scene
