/*
 * Turns a painted terrain record into GPU resources and draws the ground and its roads.
 * terrainProblem checks the record first, and the mesh builders and uploadTerrain rely on those
 * checks for their indexing and divisions. uploadTerrain then fills the SceneGpu with buffers,
 * texture arrays and shader parameters, replacing unusable pictures with white and leaving out
 * optional pieces such as sea and roads when their data is incomplete. drawTerrain later reads the
 * same SceneGpu and skips whatever was not uploaded.
 */
#include "render/renderer_upload.hpp"

#include "diagnostics/log.hpp"

#include <SDL3/SDL_gpu.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace ts2::render {

namespace {

// About 16.7 million points, such as a grid of 4096 x 4096, which keeps every vertex number well
// within a 32-bit index.
constexpr uint64_t kMaxGridPoints = 1u << 24;

// A grid of points has one cell fewer each way: 5 x 4 points make 4 x 3 = 12 cells. Both sizes
// must be at least 1, or the subtraction wraps.
uint64_t cells(const scene::PaintedTerrain& t) { return uint64_t(t.width - 1) * uint64_t(t.height - 1); }

} // namespace

// Returns the first problem found, or an empty string when the record can be used. The order of
// the tests matters: later ones divide by or subtract from values that earlier ones have checked.
std::string terrainProblem(const scene::PaintedTerrain& t) {
    // The record's own sizes are checked rather than trusted: a width of 0 would wrap the cell
    // count and a short list would be read past its end.
    if (t.width < 2 || t.height < 2) return "the grid has fewer than 2 x 2 points";
    // Widened to 64 bits before multiplying, so a huge grid can't wrap round to a small count and
    // pass.
    const uint64_t points = uint64_t(t.width) * t.height;
    if (points > kMaxGridPoints) return "the grid has too many points";
    if (t.heights.size() != points) return "the heights don't match the grid";
    if (t.normals.size() != points * 3) return "the normals don't match the grid";
    // Water cells and holes are optional: an empty list means there are none, but a list that is
    // present must have one entry per cell.
    if (!t.waterCells.empty() && t.waterCells.size() != cells(t)) return "the water cells don't match the grid";
    if (!t.holes.empty() && t.holes.size() != cells(t)) return "the holes don't match the grid";
    const uint64_t mapBytes = uint64_t(t.paintMapSize) * t.paintMapSize;
    // The zero test also protects the division below.
    if (t.paintMapSize > 8192 || mapBytes == 0 || t.paintWeights.size() < mapBytes)
        return "the paint weights don't hold one layer";
    // The number of paint layers follows from the data size. Bytes left over after the last whole
    // layer are ignored.
    const uint64_t layers = t.paintWeights.size() / mapBytes;
    const uint64_t variantBytes = uint64_t(t.variantMapWidth) * t.variantMapHeight;
    // A variant map of size zero passes, since it needs no bytes; uploadTerrain then supplies a 1
    // x 1 texture. Extra bytes are accepted, and only a shortage is refused.
    if (t.variantMapWidth > 8192 || t.variantMapHeight > 8192 || variantBytes * layers > t.variantLayers.size())
        return "the paint variants don't hold every layer";
    if (!std::isfinite(t.cellSize)) return "the cell size isn't a number";
    return {};
}

// Builds one vertex of eight floats per grid point: position, normal, then column and row.
// Neighbouring cells share their vertices through the indices. A record with a problem gives an
// empty mesh.
TerrainMesh terrainMesh(const scene::PaintedTerrain& t) {
    TerrainMesh m;
    if (!terrainProblem(t).empty()) return m;
    m.vertices.reserve(std::size_t(t.width) * t.height * 8);
    for (uint32_t r = 0; r < t.height; ++r)
        for (uint32_t c = 0; c < t.width; ++c) {
            std::size_t const v = std::size_t(r) * t.width + c;
            m.vertices.insert(m.vertices.end(),
                              {float(c) * t.cellSize, float(r) * t.cellSize, t.heights[v], t.normals[3 * v],
                               t.normals[3 * v + 1], t.normals[3 * v + 2], float(c), float(r)});
        }
    for (uint32_t r = 0; r + 1 < t.height; ++r)
        for (uint32_t c = 0; c + 1 < t.width; ++c) {
            // Holes are stored per cell, so a row is width - 1 entries long. A hole drops two
            // triangles but no vertices, which keeps the numbering of the other cells intact.
            if (!t.holes.empty() && t.holes[std::size_t(r) * (t.width - 1) + c]) continue;
            // Splits the cell along the diagonal from v to v + width + 1. With a width of 5, row 1
            // and column 2 give v = 7 and the triangles 7, 8, 13 and 7, 13, 12.
            const uint32_t v = r * t.width + c;
            m.indices.insert(m.indices.end(), {v, v + 1, v + t.width + 1, v, v + t.width + 1, v + t.width});
        }
    return m;
}

// Builds flat squares at the water level for the cells marked as water, leaving out holes. Each
// vertex has five floats, position then column and row, and the squares share no vertices. The
// mesh is empty when the record has a problem or no water cells.
TerrainMesh seaMesh(const scene::PaintedTerrain& t) {
    TerrainMesh m;
    if (!terrainProblem(t).empty() || t.waterCells.empty()) return m;
    for (uint32_t r = 0; r + 1 < t.height; ++r)
        for (uint32_t c = 0; c + 1 < t.width; ++c) {
            std::size_t const i = std::size_t(r) * (t.width - 1) + c;
            if (!t.waterCells[i] || (!t.holes.empty() && t.holes[i])) continue;
            // Five floats make a vertex, so this is the number of the square's first corner: 0 for
            // the first square, 4 for the second.
            const uint32_t b = uint32_t(m.vertices.size() / 5);
            // The corners go round the square, so the indices below can cut it into two triangles
            // along the diagonal from b to b + 2.
            for (auto [dc, dr] : {std::pair{0u, 0u}, {1u, 0u}, {1u, 1u}, {0u, 1u}})
                m.vertices.insert(m.vertices.end(), {float(c + dc) * t.cellSize, float(r + dr) * t.cellSize,
                                                     t.waterLevel, float(c + dc), float(r + dr)});
            m.indices.insert(m.indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
        }
    return m;
}

// Creates a 2D array texture and fills level 0 of each layer from the pointer the callback
// returns, which must lead to at least width x height x bytesPerPixel bytes. Lower levels are not
// filled here, so callers that ask for more than one add the texture to up.pending. Throws when
// the GPU refuses the texture or the upload buffer.
SDL_GPUTexture* SdlGpuRenderer::uploadLayers(Uploader& up, int format, uint32_t width, uint32_t height, uint32_t layers,
                                             uint32_t levels, uint32_t bytesPerPixel,
                                             const std::function<const uint8_t*(uint32_t)>& layer) {
    SDL_GPUTextureCreateInfo ci{};
    ci.type = SDL_GPU_TEXTURETYPE_2D_ARRAY;
    ci.format = SDL_GPUTextureFormat(format);
    // SDL generates mip levels by rendering into them, so a texture with several levels must be a
    // colour target too.
    ci.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER | (levels > 1 ? SDL_GPU_TEXTUREUSAGE_COLOR_TARGET : 0);
    ci.width = width;
    ci.height = height;
    // A texture can't have zero layers; with none asked for, one is created and left unfilled.
    ci.layer_count_or_depth = std::max(1u, layers);
    ci.num_levels = levels;
    SDL_GPUTexture* t = SDL_CreateGPUTexture(up.device, &ci);
    if (!t) throw gpuError("GPU texture");
    for (uint32_t i = 0; i < layers; ++i) {
        auto [buffer, offset] = up.copy.stage(layer(i), std::size_t(width) * height * bytesPerPixel);
        if (!buffer) {
            // Nothing else owns the texture yet, so it has to be released before the throw or it
            // would leak.
            SDL_ReleaseGPUTexture(up.device, t);
            throw gpuError("GPU upload buffer");
        }
        uploadRegion(up.copy.copyPass, buffer, offset, t, 0, i, width, height);
    }
    return t;
}

// Needs six square faces of the same size as the first, which uploadTerrain checks before calling.
// Like uploadLayers, it fills level 0 only.
SDL_GPUTexture* SdlGpuRenderer::uploadMippedCube(Uploader& up, const std::vector<Image>& faces) {
    const uint32_t edge = faces[0].width;
    SDL_GPUTextureCreateInfo ci{};
    ci.type = SDL_GPU_TEXTURETYPE_CUBE;
    ci.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
    ci.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET;
    ci.width = ci.height = edge;
    ci.layer_count_or_depth = 6;
    // The number of levels down to a single pixel: an edge of 256 gives 9, an edge of 1 gives 1.
    ci.num_levels = uint32_t(std::bit_width(edge));
    SDL_GPUTexture* t = SDL_CreateGPUTexture(up.device, &ci);
    if (!t) throw gpuError("GPU texture");
    for (uint32_t i = 0; i < 6; ++i) {
        auto [buffer, offset] = up.copy.stage(faces[i].pixels.data(), faces[i].pixels.size());
        if (!buffer) {
            SDL_ReleaseGPUTexture(up.device, t);
            throw gpuError("GPU upload buffer");
        }
        uploadRegion(up.copy.copyPass, buffer, offset, t, 0, i, edge, edge);
    }
    if (ci.num_levels > 1) up.pending.push_back(t);
    return t;
}

void SdlGpuRenderer::uploadTerrain(Uploader& up, const scene::PaintedTerrain& t, SceneGpu& gpu) {
    // Checked before anything is created, so a bad record logs a warning and adds nothing to the
    // scene, sea and roads included.
    std::string const problem = terrainProblem(t);
    if (!problem.empty()) {
        log::warnOnce("renderer: the terrain is left out: " + problem, "src/render/terrain", __LINE__);
        return;
    }
    const TerrainMesh grid = terrainMesh(t);
    gpu.terrainVertices = createBuffer(up, SDL_GPU_BUFFERUSAGE_VERTEX, grid.vertices.data(), grid.vertices.size() * 4);
    // A grid made up entirely of holes has vertices but no indices. No index buffer is made then,
    // and the zero count makes drawTerrain skip the ground.
    if (!grid.indices.empty())
        gpu.terrainIndices = createBuffer(up, SDL_GPU_BUFFERUSAGE_INDEX, grid.indices.data(), grid.indices.size() * 4);
    gpu.terrainIndexCount = uint32_t(grid.indices.size());

    const scene::Image& white = up.white;
    const auto& paints = *t.paintTextures;
    // All layers of a texture array share one size, and the first paint texture sets it. If that
    // one has no pixels or is larger than 8192 either way, the white picture sets the size
    // instead.
    const scene::Image& first =
        paints[0].hasPixels() && paints[0].width <= 8192 && paints[0].height <= 8192 ? paints[0] : white;
    // Counts levels from the longer side: 512 x 256 gives 10.
    const uint32_t levels = uint32_t(std::bit_width(std::max(first.width, first.height)));
    // Opaque white at the shared size, used for each paint texture that is empty or of another
    // size. The layer numbers stay in step with the paint list.
    std::vector<uint8_t> blank(std::size_t(first.width) * first.height * 4, 255);
    gpu.terrainTextures = uploadLayers(up, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, first.width, first.height,
                                       uint32_t(paints.size()), levels, 4, [&](uint32_t i) {
                                           auto const& p = paints[i];
                                           return p.width == first.width && p.height == first.height && p.hasPixels()
                                                      ? p.pixels.data()
                                                      : blank.data();
                                       });
    if (levels > 1) up.pending.push_back(gpu.terrainTextures);
    // terrainProblem has ruled out a zero map size, so the division is valid, and it found at
    // least one whole layer.
    const uint64_t mapBytes = uint64_t(t.paintMapSize) * t.paintMapSize;
    const uint32_t layers = uint32_t(t.paintWeights.size() / mapBytes);
    // The layers lie one after another, so layer i starts at i x mapBytes.
    gpu.paintWeights = uploadLayers(up, SDL_GPU_TEXTUREFORMAT_R8_UNORM, t.paintMapSize, t.paintMapSize, layers, 1, 1,
                                    [&](uint32_t i) { return t.paintWeights.data() + i * mapBytes; });
    const uint64_t variantBytes = uint64_t(t.variantMapWidth) * t.variantMapHeight;
    // Without variants a single zero pixel is uploaded, as drawTerrain binds this texture every
    // time. The parameters below still carry the real size of the variant map.
    std::vector<uint8_t> noVariants(1, 0);
    const bool variants = variantBytes > 0;
    gpu.paintVariants =
        uploadLayers(up, SDL_GPU_TEXTUREFORMAT_R8_UNORM, variants ? t.variantMapWidth : 1,
                     variants ? t.variantMapHeight : 1, variants ? layers : 1, 1, 1, [&](uint32_t i) {
                         return variants ? t.variantLayers.data() + i * variantBytes : noVariants.data();
                     });
    // A missing or oversized light map becomes white.
    const scene::Image& light =
        t.lightMap.hasPixels() && t.lightMap.width <= 8192 && t.lightMap.height <= 8192 ? t.lightMap : white;
    gpu.terrainLightMap = uploadLayers(up, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, light.width, light.height, 1, 1, 4,
                                       [&](uint32_t) { return light.pixels.data(); });
    // The terrain's own sea takes precedence when both flags are set.
    const float waterMode = t.hasSea ? 1.0f : t.surroundingsSea ? 2.0f : 0.0f;
    // A level that is not finite falls back to 1, so it can't spread through the shading.
    const float lightLevel = std::isfinite(t.lightLevel) ? t.lightLevel : 1.0f;
    // Sixteen floats, the 64 bytes that drawTerrain pushes. The order is a contract with the
    // shader, and drawTerrain replaces slot 7 and, when a detail override is set, slot 1 in its
    // own copy.
    gpu.terrainParams = {float(t.paintMapSize),
                         t.textureDetail,
                         float(t.variantCellSize),
                         float(layers),
                         float(t.variantMapWidth),
                         float(t.variantMapHeight),
                         t.lightMap.width ? t.lightMapCells : 1.0f,
                         t.waterShadeA,
                         t.waterShadeB,
                         0,
                         0,
                         0,
                         waterMode,
                         t.waterLevel,
                         lightLevel,
                         0};
    const scene::Image& gradient =
        t.underwaterGradient.hasPixels() && t.underwaterGradient.width <= 8192 && t.underwaterGradient.height <= 8192
            ? t.underwaterGradient
            : white;
    gpu.underwaterGradient = uploadImage(up, gradient, false);
    uint32_t count = 0;
    if (t.underwaterGradient.hasPixels()) {
        // Takes the first pixel of each row, for 64 rows at most, as colours from 0 to 1. A
        // gradient 100 rows high gives its top 64.
        const uint32_t n = std::min<uint32_t>(t.underwaterGradient.height, 64);
        for (uint32_t i = 0; i < n; ++i)
            for (int c = 0; c < 4; ++c)
                gpu.gradientColors[i][size_t(c)] =
                    float(t.underwaterGradient.pixels[std::size_t(i) * t.underwaterGradient.width * 4 + size_t(c)]) /
                    255.0f;
        // The count stays 0 unless both shade values are finite and the second is positive, even
        // though the colours have been stored by then.
        if (std::isfinite(t.waterShadeA) && std::isfinite(t.waterShadeB) && t.waterShadeB > 0) count = n;
    }
    gpu.hasSea = t.hasSea;
    gpu.waterLevel = t.waterLevel;
    gpu.lightLevel = lightLevel;
    // The grid holds two values per cell. Without a buffer of exactly that length, the grid fields
    // are left as they were.
    if (!t.gridValues.empty() && t.gridWidth > 0 && t.gridHeight > 0 &&
        t.gridValues.size() == std::size_t(t.gridWidth) * std::size_t(t.gridHeight) * 2) {
        gpu.gridBuffer =
            createBuffer(up, SDL_GPU_BUFFERUSAGE_GRAPHICS_STORAGE_READ, t.gridValues.data(), t.gridValues.size() * 4);
        gpu.gridSize = {float(t.gridWidth), float(t.gridHeight)};
        gpu.gridPlacement = t.gridPlacement;
    }
    // The third value is the number of usable gradient colours, 0 when there are none.
    gpu.waterParams = {t.waterShadeA, t.waterShadeB, float(count), waterMode};

    const TerrainMesh sea = seaMesh(t);
    // The size test comes first, so skyFaces[0] is read only when there are faces. This
    // establishes what uploadMippedCube needs: six square faces of one size.
    const bool facesOk =
        t.skyFaces.size() == 6 && std::all_of(t.skyFaces.begin(), t.skyFaces.end(), [&](const auto& f) {
            return f.hasPixels() && f.width == f.height && f.width == t.skyFaces[0].width && f.width <= 8192;
        });
    // The sea is uploaded whole or not at all: without a water cell, a full sky or a usable water
    // texture, none of its buffers are made.
    if (!sea.indices.empty() && facesOk && t.waterTexture.hasPixels() && t.waterTexture.width <= 8192 &&
        t.waterTexture.height <= 8192) {
        gpu.seaVertices = createBuffer(up, SDL_GPU_BUFFERUSAGE_VERTEX, sea.vertices.data(), sea.vertices.size() * 4);
        gpu.seaIndices = createBuffer(up, SDL_GPU_BUFFERUSAGE_INDEX, sea.indices.data(), sea.indices.size() * 4);
        gpu.seaIndexCount = uint32_t(sea.indices.size());
        gpu.seaWaterLevel = t.waterLevel;
        gpu.seaTexture = uploadImage(up, t.waterTexture, true);
        gpu.skyCube = uploadMippedCube(up, t.skyFaces);
        gpu.seaParams = {t.seaColor[0],
                         t.seaColor[1],
                         t.seaColor[2],
                         t.seaColor[3],
                         0,
                         0,
                         t.seaValues[0],
                         t.seaValues[1],
                         t.seaValues[2],
                         0,
                         0,
                         0};
    }

    // Roads need both the quads and at least one texture, since roads[0] sets the size of the
    // array.
    if (!t.roads.empty() && t.roadTextures && !t.roadTextures->empty()) {
        const auto& roads = *t.roadTextures;
        const scene::Image& r0 =
            roads[0].hasPixels() && roads[0].width <= 8192 && roads[0].height <= 8192 ? roads[0] : white;
        // Six floats a vertex: the five stored for the corner, then the texture layer, repeated on
        // all four corners so that it stays constant across the quad.
        std::vector<float> vertices;
        std::vector<uint32_t> indices;
        for (const auto& q : t.roads) {
            // Twelve floats short of three quads would be wrong here: each quad adds 4 x 6 = 24
            // floats, so the second one starts at vertex 24 / 6 = 4.
            const uint32_t b = uint32_t(vertices.size() / 6);
            for (int k = 0; k < 4; ++k) {
                vertices.insert(vertices.end(), q.corners.begin() + 5 * k, q.corners.begin() + 5 * k + 5);
                vertices.push_back(float(q.layer));
            }
            // The corners are taken in the opposite direction to those in seaMesh: 0, 2, 1 and 0,
            // 3, 2 instead of 0, 1, 2 and 0, 2, 3.
            indices.insert(indices.end(), {b, b + 2, b + 1, b, b + 3, b + 2});
        }
        gpu.roadVertices = createBuffer(up, SDL_GPU_BUFFERUSAGE_VERTEX, vertices.data(), vertices.size() * 4);
        gpu.roadIndices = createBuffer(up, SDL_GPU_BUFFERUSAGE_INDEX, indices.data(), indices.size() * 4);
        gpu.roadIndexCount = uint32_t(indices.size());
        const uint32_t roadLevels = uint32_t(std::bit_width(std::max(r0.width, r0.height)));
        std::vector<uint8_t> roadBlank(std::size_t(r0.width) * r0.height * 4, 255);
        // A road texture of another size than the first is drawn white rather than read short.
        gpu.roadTextures = uploadLayers(up, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, r0.width, r0.height,
                                        uint32_t(roads.size()), roadLevels, 4, [&](uint32_t i) {
                                            auto const& p = roads[i];
                                            return p.width == r0.width && p.height == r0.height && p.hasPixels()
                                                       ? p.pixels.data()
                                                       : roadBlank.data();
                                        });
        if (roadLevels > 1) up.pending.push_back(gpu.roadTextures);
        // The light map's reach in world units: 64 cells of size 5 give 320. drawTerrain passes it
        // to the road shader.
        gpu.lightMapExtent = t.lightMapCells * t.cellSize;
    }
    if (!t.imposterPlacements.empty()) uploadImposters(up, t, gpu);
}

// Draws the ground, then the roads, into the pass already open in ctx, so currentScene_ must be
// set and the pass begun. Each half is skipped when its pipeline or its data is missing.
void SdlGpuRenderer::drawTerrain(FrameContext& ctx) {
    const SceneGpu& gpu = *currentScene_;
    const PipelineSet& set = pipelines_;
    if (gpu.terrainIndexCount > 0 && gpu.terrainIndices && set[kTerrainPipeline]) {
        SDL_BindGPUGraphicsPipeline(ctx.pass, set[kTerrainPipeline]);
        SDL_PushGPUVertexUniformData(ctx.commandBuffer, 0, ctx.view.viewProjection.data(), 64);
        // Works on a copy, so the overrides below last for this draw only and the uploaded values
        // stay as they were.
        auto params = gpu.terrainParams;
        // A positive terrainDetail on the renderer takes the place of the detail stored with the
        // terrain.
        if (terrainDetail > 0) params[1] = terrainDetail;
        // Overwrites the shade value that uploadTerrain put in this slot with the depth-clip flag
        // of the current frame.
        params[7] = ctx.depthClip ? 1.0f : 0.0f;
        SDL_PushGPUFragmentUniformData(ctx.commandBuffer, 0, params.data(), 64);
        // The position in the array is the sampler slot, so the order must match the fragment
        // shader.
        SDL_GPUTextureSamplerBinding b[5] = {{gpu.terrainTextures, linearRepeat_},
                                             {gpu.paintWeights, linearClampNoMips_},
                                             {gpu.paintVariants, linearClampNoMips_},
                                             {gpu.terrainLightMap, linearRepeat_},
                                             {gpu.underwaterGradient, linearClampNoMips_}};
        SDL_BindGPUFragmentSamplers(ctx.pass, 0, b, 5);
        SDL_GPUBufferBinding vb{gpu.terrainVertices, 0};
        SDL_BindGPUVertexBuffers(ctx.pass, 0, &vb, 1);
        SDL_GPUBufferBinding ib{gpu.terrainIndices, 0};
        SDL_BindGPUIndexBuffer(ctx.pass, &ib, SDL_GPU_INDEXELEMENTSIZE_32BIT);
        SDL_DrawGPUIndexedPrimitives(ctx.pass, gpu.terrainIndexCount, 1, 0, 0, 0);
    }
    // The index count is set together with the road buffers, so a positive count means they were
    // created.
    if (gpu.roadIndexCount > 0 && gpu.roadTextures && set[kRoadPipeline]) {
        SDL_BindGPUGraphicsPipeline(ctx.pass, set[kRoadPipeline]);
        SDL_PushGPUVertexUniformData(ctx.commandBuffer, 0, ctx.view.viewProjection.data(), 64);
        // Only the first value is used; the rest pad it to the 16 bytes pushed.
        const float road[4] = {gpu.lightMapExtent, 0, 0, 0};
        SDL_PushGPUFragmentUniformData(ctx.commandBuffer, 0, road, 16);
        // Roads sample the same light map as the ground, so both are lit alike.
        SDL_GPUTextureSamplerBinding b[2] = {{gpu.roadTextures, linearClampMips_},
                                             {gpu.terrainLightMap, linearRepeat_}};
        SDL_BindGPUFragmentSamplers(ctx.pass, 0, b, 2);
        SDL_GPUBufferBinding vb{gpu.roadVertices, 0};
        SDL_BindGPUVertexBuffers(ctx.pass, 0, &vb, 1);
        SDL_GPUBufferBinding ib{gpu.roadIndices, 0};
        SDL_BindGPUIndexBuffer(ctx.pass, &ib, SDL_GPU_INDEXELEMENTSIZE_32BIT);
        SDL_DrawGPUIndexedPrimitives(ctx.pass, gpu.roadIndexCount, 1, 0, 0, 0);
    }
}

} // namespace ts2::render
