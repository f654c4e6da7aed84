#pragma once
// The GPU side of one uploaded scene: textures, mesh buffers and the per-part drawing records,
// and the pool of download buffers shared with picture sets.

#include "render/renderer.hpp"
#include "scene/scene.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct SDL_GPUDevice;
struct SDL_GPUTexture;
struct SDL_GPUBuffer;
struct SDL_GPUTransferBuffer;
struct SDL_GPUBufferBinding;

namespace ts2::render {

// One drawn mesh part.
struct PartGpu {
    uint32_t bufferSet = 0;
    uint32_t baseVertex = 0;
    uint32_t firstIndex = 0;
    uint32_t skinOffset = 0;
    bool skinned = false;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    int32_t material = -1;
    bool hasUvs2 = false;
    bool hasTangents = false;
    uint64_t part = 0;
    bool shadowPart = false;
    int32_t opacity = -1;
    int32_t groupIndex = -1;
    std::array<float, 3> boundsMin{0, 0, 0};
    std::array<float, 3> boundsMax{0, 0, 0};
    bool boundsFinite = false;
    bool inMeshBounds = false;
    bool hasPlane = false;
    std::array<float, 4> plane{0, 0, 0, 0};
};

struct MeshGpu {
    std::vector<PartGpu> parts;
    std::array<float, 3> boundsMin{0, 0, 0};
    std::array<float, 3> boundsMax{0, 0, 0};
    bool hasBounds = false;
};

struct BufferSet {
    SDL_GPUBuffer* vertices = nullptr;
    SDL_GPUBuffer* indices = nullptr;
    SDL_GPUBuffer* skin = nullptr;
    SDL_GPUBuffer* morphs = nullptr;
    uint32_t vertexCapacity = 0;
    uint32_t indexCapacity = 0;
};

// Accumulates the vertex, index, skin and morph data of one buffer set.
struct MeshPacker {
    std::vector<float> vertexFloats; // 17 per scene vertex
    std::vector<uint32_t> indices;
    std::vector<uint8_t> skinBytes; // 32 per skin vertex
    std::vector<float> morphFloats; // 64 per morph block
    bool tooBig = false;
};

// Packs the drawable parts of a mesh into the packer (device-less).
MeshGpu packMesh(const scene::Mesh& mesh, const std::vector<scene::Material>& materials, uint32_t bufferSet,
                 MeshPacker& packer);

// The mirror plane through a part's vertices, when they lie within 0.001 of one.
std::optional<std::array<float, 4>> fitPlane(const scene::MeshPart& part);

// The grid of a painted terrain: 32-byte vertices (position, normal, column, row) and two
// triangles per cell that is not a hole. Empty when the record's sizes don't hold together.
struct TerrainMesh {
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
};
// Checks every size the upload relies on; the text names the first that is wrong, empty when
// the terrain can be uploaded.
std::string terrainProblem(const scene::PaintedTerrain& terrain);
TerrainMesh terrainMesh(const scene::PaintedTerrain& terrain);
// Four 20-byte vertices and six indices per water cell that is not a hole.
TerrainMesh seaMesh(const scene::PaintedTerrain& terrain);

// True when every texel of the picture and of each stored level is one and the same RGBA colour
// and the picture is not stored block-compressed: it samples to that colour under any filter.
bool oneColourImage(const scene::Image& image);
// True when the picture has pixels and every pixel's alpha is 255.
bool opaqueImage(const scene::Image& image);

struct TextureStaging {
    uint32_t width = 0;
    uint32_t height = 0;
    SDL_GPUTransferBuffer* buffer = nullptr;
};

// One drawable lot imposter placement on the terrain.
struct ImposterDraw {
    uint8_t kind = 0;
    uint32_t lot = 0;
    SDL_GPUTexture* texture = nullptr;
    SDL_GPUTexture* texture2 = nullptr;
    std::array<uint8_t, 8> values{};
    uint32_t value = 0;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    std::array<float, 3> boundsMin{0, 0, 0};
    std::array<float, 3> boundsMax{0, 0, 0};
};

struct SceneGpu {
    std::vector<SDL_GPUTexture*> textures;
    // Per texture, 1 when its picture is one colour (oneColourImage), so draws sample it with the
    // cheapest filter; shorter than `textures` where nothing is known, which counts as 0.
    std::vector<uint8_t> oneColour;
    SDL_GPUTexture* whiteTexture = nullptr;
    std::vector<MeshGpu> meshes;
    std::vector<BufferSet> bufferSets;
    SDL_GPUBuffer* terrainVertices = nullptr;
    SDL_GPUBuffer* terrainIndices = nullptr;
    uint32_t terrainIndexCount = 0;
    SDL_GPUTexture* terrainTextures = nullptr;
    SDL_GPUTexture* paintWeights = nullptr;
    SDL_GPUTexture* paintVariants = nullptr;
    SDL_GPUTexture* terrainLightMap = nullptr;
    SDL_GPUTexture* underwaterGradient = nullptr;
    std::array<float, 16> terrainParams{};
    std::array<float, 4> waterParams{};
    float waterLevel = 0;
    float lightLevel = 1.0f;
    SDL_GPUBuffer* gridBuffer = nullptr;
    std::array<float, 2> gridSize{};
    std::array<float, 4> gridPlacement{};
    std::array<std::array<float, 4>, 64> gradientColors{};
    SDL_GPUBuffer* seaVertices = nullptr;
    SDL_GPUBuffer* seaIndices = nullptr;
    uint32_t seaIndexCount = 0;
    SDL_GPUTexture* skyCube = nullptr;
    SDL_GPUTexture* seaTexture = nullptr;
    float seaWaterLevel = 0;
    bool hasSea = false;
    std::array<float, 12> seaParams{};
    SDL_GPUTexture* lightMapCube = nullptr;
    std::vector<SDL_GPUTexture*> environmentCubeTextures;
    SDL_GPUTexture* blackCube = nullptr;
    std::map<int32_t, SDL_GPUTexture*> previousLightMaps;
    float lightBlend = 1.0f;
    std::map<int32_t, TextureStaging> textureStaging;
    SDL_GPUBuffer* roadVertices = nullptr;
    SDL_GPUBuffer* roadIndices = nullptr;
    uint32_t roadIndexCount = 0;
    SDL_GPUTexture* roadTextures = nullptr;
    float lightMapExtent = 1280.0f;
    SDL_GPUBuffer* imposterVertices = nullptr;
    SDL_GPUBuffer* imposterIndices = nullptr;
    std::vector<SDL_GPUTexture*> imposterTextures;
    std::vector<ImposterDraw> imposterDraws;
    // The model rows of the instances drawn together by instanced draws, written once per frame,
    // and the transfer buffer that fills it.
    SDL_GPUBuffer* instanceRows = nullptr;
    uint32_t instanceRowBytes = 0;
    SDL_GPUTransferBuffer* instanceTransfer = nullptr;
    uint32_t instanceTransferBytes = 0;

    // Releases every GPU object and empties the lists; plain values stay.
    void release(SDL_GPUDevice* device);
};

// The two vertex buffer bindings of an unskinned part's draw: its vertices, then the model rows of
// its instances from its run's first on (`instanceFirst` as the draw record holds it). A draw of
// one instance never reads the second, so its vertices stand there too.
void sceneVertexBindings(const SceneGpu& gpu, const BufferSet& buffers, int32_t instanceFirst,
                         SDL_GPUBufferBinding* out);

// Download transfer buffers of square pictures, pooled per edge. Shared by the renderer and every
// picture set, so it outlives the renderer while pictures exist; once the renderer is gone it
// has no device and buffers given back are left alone.
class TransferPool {
public:
    void setDevice(SDL_GPUDevice* device);
    SDL_GPUTransferBuffer* take(uint32_t edge);
    void give(uint32_t edge, SDL_GPUTransferBuffer* buffer);
    void releaseAll(bool forgetDevice);
    SDL_GPUDevice* device() const;

private:
    mutable std::mutex mutex_;
    SDL_GPUDevice* device_ = nullptr;
    std::map<uint32_t, std::vector<SDL_GPUTransferBuffer*>> idle_;
};

} // namespace ts2::render
