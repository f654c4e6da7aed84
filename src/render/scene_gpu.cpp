/*
 * Packs scene meshes into plain arrays for one set of GPU buffers, and manages the lifetime of the
 * GPU objects made from them. packMesh appends each usable part to a shared MeshPacker, so several
 * meshes can land in the same buffers, and returns records holding the offsets where each part
 * begins. Packing touches no device, so it can run while earlier copies are still in flight.
 * SceneGpu::release gives back what a scene owns, while TransferPool keeps idle download buffers
 * per picture edge behind a mutex.
 */
#include "render/scene_gpu.hpp"

#include "render/renderer_pipelines.hpp"
#include "scene/scene.hpp"

#include <SDL3/SDL_gpu.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ts2::render {

// Compares every four-byte texel with the first one of the base level. The stored levels count
// too, because a smaller level of another colour would show up once the filter reaches it.
bool oneColourImage(const scene::Image& image) {
    if (!image.hasPixels() || (image.compressedFormat != 0 && !image.compressedLevels.empty())) return false;
    const uint8_t* first = image.pixels.data();
    auto same = [first](const std::vector<uint8_t>& bytes) {
        // A byte count that is not a whole number of RGBA texels is refused, so the four-byte
        // compare cannot run past the end.
        if (bytes.size() % 4 != 0) return false;
        for (std::size_t i = 0; i < bytes.size(); i += 4)
            if (std::memcmp(bytes.data() + i, first, 4) != 0) return false;
        return true;
    };
    if (!same(image.pixels)) return false;
    for (const auto& level : image.levels)
        if (!same(level)) return false;
    return true;
}

bool opaqueImage(const scene::Image& image) {
    if (!image.hasPixels()) return false;
    // Index 3 is the alpha byte of the first RGBA texel, and steps of four stay on alpha. The
    // first value below 255 ends the search.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        if (image.pixels[i] != 255) return false;
    return true;
}

namespace {

// The limit is in bytes, so counts of floats and indices are multiplied by 4 before they are
// compared with it.
constexpr uint64_t kBufferLimit = 2147483647;

bool finite(const std::array<float, 3>& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

} // namespace

// Sums the triangles' cross products for an area-weighted normal, puts the plane through the
// area-weighted centre, then tests the vertices against it. Returns nothing for bad indices, for
// triangles without area or when a vertex lies too far off.
std::optional<std::array<float, 4>> fitPlane(const scene::MeshPart& part) {
    std::size_t const n = part.vertexCount();
    const auto& p = part.positions;
    if (part.indices.size() < 3) return std::nullopt;
    double sum[3] = {0, 0, 0}, centre[3] = {0, 0, 0}, area = 0;
    // One or two indices left over after the last whole triangle are ignored.
    for (std::size_t t = 0; t + 2 < part.indices.size(); t += 3) {
        const uint32_t a = part.indices[t], b = part.indices[t + 1], c = part.indices[t + 2];
        if (a >= n || b >= n || c >= n) return std::nullopt;
        const double u[3] = {double(p[3 * b]) - p[3 * a], double(p[3 * b + 1]) - p[3 * a + 1],
                             double(p[3 * b + 2]) - p[3 * a + 2]};
        const double v[3] = {double(p[3 * c]) - p[3 * a], double(p[3 * c + 1]) - p[3 * a + 1],
                             double(p[3 * c + 2]) - p[3 * a + 2]};
        // The cross product's length is twice the triangle's area. The factor cancels later,
        // because the centre is divided by the sum of the same lengths. For (0,0,0), (1,0,0),
        // (0,1,0) it is (0,0,1) with g = 1.
        const double x[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double g = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
        for (int k = 0; k < 3; ++k) {
            sum[k] += x[k];
            centre[k] += (double(p[3 * a + k]) + p[3 * b + k] + p[3 * c + k]) * g / 3.0;
        }
        area += g;
    }
    const double len = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    // Triangles facing opposite ways cancel in the sum and leave no usable direction, so the
    // length must not vanish beside the area. The negated comparisons also reject NaN.
    if (!(area > 1e-12) || !(len > area * 1e-6) || !std::isfinite(len)) return std::nullopt;
    const double nrm[3] = {sum[0] / len, sum[1] / len, sum[2] / len};
    // Chosen so that normal · point + d is zero at the centre: a surface at z = 2 with normal
    // (0,0,1) gets d = -2.
    const double d = -(nrm[0] * centre[0] / area + nrm[1] * centre[1] / area + nrm[2] * centre[2] / area);
    for (std::size_t v = 0; v < n; ++v)
        if (std::abs(nrm[0] * p[3 * v] + nrm[1] * p[3 * v + 1] + nrm[2] * p[3 * v + 2] + d) > 0.001)
            return std::nullopt;
    return std::array<float, 4>{float(nrm[0]), float(nrm[1]), float(nrm[2]), float(d)};
}

// Appends to the packer and never rewrites what is there, so offsets in earlier records stay
// valid. Parts that cannot be drawn are skipped without a record, which is why each record carries
// its source index.
MeshGpu packMesh(const scene::Mesh& mesh, const std::vector<scene::Material>& materials, uint32_t bufferSet,
                 MeshPacker& packer) {
    MeshGpu out;
    for (std::size_t pi = 0; pi < mesh.parts.size(); ++pi) {
        const scene::MeshPart& src = mesh.parts[pi];
        std::size_t const n = src.vertexCount();
        if (n == 0 || src.indices.empty()) continue;
        // Parts share one vertex buffer, so an index past this part's vertices would fetch those
        // of another part.
        if (std::any_of(src.indices.begin(), src.indices.end(), [n](uint32_t i) { return i >= n; })) continue;
        // Skinning needs exactly four bone indices and four weights per vertex; with any other
        // length the part is packed as a static one.
        const bool skinned = src.boneIndices.size() == 4 * n && src.boneWeights.size() == 4 * n;
        // Tests the worst case before anything is appended, as if each vertex needed a skin record
        // and a morph block. At 256 bytes a block, an empty packer takes at most 8388607 vertices.
        // A part that is refused does not stop later, smaller ones.
        if ((packer.vertexFloats.size() + 17 * n) * 4 > kBufferLimit ||
            (packer.indices.size() + src.indices.size()) * 4 > kBufferLimit ||
            packer.skinBytes.size() + 32 * n > kBufferLimit ||
            (packer.morphFloats.size() + 64 * n) * 4 > kBufferLimit) {
            packer.tooBig = true;
            continue;
        }
        PartGpu part;
        part.bufferSet = bufferSet;
        // Counted in vertices of 17 floats: with 34 floats already packed, this part starts at
        // vertex 2.
        part.baseVertex = uint32_t(packer.vertexFloats.size() / 17);
        part.firstIndex = uint32_t(packer.indices.size());
        const bool validMaterial = src.material >= 0 && std::size_t(src.material) < materials.size();

        // An optional stream is used only if its length matches the vertex count exactly;
        // otherwise each vertex gets the default written in the loop.
        const bool hasNormals = src.normals.size() == 3 * n;
        const bool hasUvs = src.uvs.size() == 2 * n;
        const bool hasAlphas = src.alphas.size() == n;
        const bool hasUvs2 = src.uvs2.size() == 2 * n;
        const bool hasColors = src.colors.size() == 3 * n;
        const bool hasTangents = src.tangents.size() == 3 * n;
        std::size_t const base = packer.vertexFloats.size();
        packer.vertexFloats.resize(base + 17 * n);
        float* v = packer.vertexFloats.data() + base;
        // Float layout of a vertex: 0-2 position, 3-5 normal, 6-7 uv, 8 alpha, 9-10 second uv,
        // 11-13 colour, 14-16 tangent. updateMesh copies ranges of this layout, so the stride of
        // 17 must agree there.
        for (std::size_t k = 0; k < n; ++k, v += 17) {
            std::memcpy(v, &src.positions[3 * k], 12);
            if (hasNormals) std::memcpy(v + 3, &src.normals[3 * k], 12);
            else v[3] = 0, v[4] = 0, v[5] = 1;
            if (hasUvs) std::memcpy(v + 6, &src.uvs[2 * k], 8);
            else v[6] = v[7] = 0;
            v[8] = hasAlphas ? src.alphas[k] : 1.0f;
            if (hasUvs2) std::memcpy(v + 9, &src.uvs2[2 * k], 8);
            else v[9] = v[10] = 0;
            if (hasColors) std::memcpy(v + 11, &src.colors[3 * k], 12);
            else v[11] = v[12] = v[13] = 1;
            if (hasTangents) std::memcpy(v + 14, &src.tangents[3 * k], 12);
            else v[14] = v[15] = v[16] = 0;
        }
        // The indices stay relative to the part; baseVertex supplies the shift when drawing.
        packer.indices.insert(packer.indices.end(), src.indices.begin(), src.indices.end());
        part.indexCount = uint32_t(src.indices.size());
        part.vertexCount = uint32_t(n);
        part.material = validMaterial ? src.material : -1;
        part.hasUvs2 = hasUvs2;
        // Tangents are reported only together with uvs, although their floats are packed either
        // way.
        part.hasTangents = hasTangents && hasUvs;
        // This is the position in mesh.parts, not in out.parts. If part 0 is skipped, part 1
        // becomes the first record but keeps the value 1, and updateMesh finds its source by it.
        part.part = pi;
        part.shadowPart = scene::objectshadow::isShadowMesh(src.name);
        part.opacity = src.opacity;
        part.groupIndex = src.groupIndex;
        // Starting inside out lets the first vertex replace both corners.
        part.boundsMin = {INFINITY, INFINITY, INFINITY};
        part.boundsMax = {-INFINITY, -INFINITY, -INFINITY};
        for (std::size_t k = 0; k < n; ++k)
            for (int c = 0; c < 3; ++c) {
                part.boundsMin[size_t(c)] = std::min(part.boundsMin[size_t(c)], src.positions[3 * k + size_t(c)]);
                part.boundsMax[size_t(c)] = std::max(part.boundsMax[size_t(c)], src.positions[3 * k + size_t(c)]);
            }
        part.boundsFinite = finite(part.boundsMin) && finite(part.boundsMax);
        if (skinned) {
            part.skinned = true;
            // A byte offset of its own is needed because only skinned parts have skin records, so
            // baseVertex does not apply to this buffer.
            part.skinOffset = uint32_t(packer.skinBytes.size());
            std::size_t const sb = packer.skinBytes.size();
            packer.skinBytes.resize(sb + 32 * n, 0);
            const bool morphs = src.morphIds.size() == 8 * n && src.morphPositions.size() == 24 * n &&
                                src.morphNormals.size() == 24 * n && !mesh.namePairs.empty();
            std::size_t const targets = mesh.namePairs.size();
            const bool flagged = src.flaggedValues.size() == 2 * n;
            for (std::size_t k = 0; k < n; ++k) {
                // Layout of the 32-byte record: 0-3 bone indices, 4-19 weights, 20-23 morph block
                // number, 24-31 flagged values, which stay zero if the part has none.
                uint8_t* s = packer.skinBytes.data() + sb + 32 * k;
                std::memcpy(s, &src.boneIndices[4 * k], 4);
                std::memcpy(s + 4, &src.boneWeights[4 * k], 16);
                // All bits set marks a vertex without a morph block, so vertices with no valid
                // slot take no room in the morph buffer.
                uint32_t block = 0xFFFFFFFFu;
                if (morphs) {
                    bool any = false;
                    for (int slot = 0; slot < 8; ++slot) any = any || src.morphIds[8 * k + size_t(slot)] < targets;
                    if (any && packer.morphFloats.size() / 64 < 0xFFFFFFFFu) {
                        block = uint32_t(packer.morphFloats.size() / 64);
                        std::size_t const mb = packer.morphFloats.size();
                        packer.morphFloats.resize(mb + 64, 0.0f);
                        float* m = packer.morphFloats.data() + mb;
                        for (int slot = 0; slot < 8; ++slot) {
                            const uint8_t id = src.morphIds[8 * k + size_t(slot)];
                            if (id >= targets) continue;
                            // Slot s puts its position at 4s with the id as fourth float, and its
                            // normal at 32 + 4s. Slot 2 thus fills floats 8-11 and 40-42; slots
                            // with an id out of range stay zero.
                            std::memcpy(m + 4 * slot, &src.morphPositions[24 * k + 3 * size_t(slot)], 12);
                            m[4 * slot + 3] = float(id);
                            std::memcpy(m + 32 + 4 * slot, &src.morphNormals[24 * k + 3 * size_t(slot)], 12);
                        }
                    }
                }
                std::memcpy(s + 20, &block, 4);
                if (flagged) std::memcpy(s + 24, &src.flaggedValues[2 * k], 8);
            }
        }
        // A plane given by the source wins over a fitted one. Skinned parts get none, since bones
        // move their vertices away from the packed positions.
        if (validMaterial && materials[std::size_t(src.material)].mirror && !skinned) {
            const auto plane = src.mirrorPlane ? src.mirrorPlane : fitPlane(src);
            if (plane) {
                part.hasPlane = true;
                part.plane = *plane;
            }
        }
        // One infinite corner would spoil the box of the whole mesh, and skinned vertices move, so
        // both kinds stay out; inMeshBounds records which parts the box covers.
        if (part.boundsFinite && !skinned) {
            if (!out.hasBounds) {
                out.boundsMin = part.boundsMin;
                out.boundsMax = part.boundsMax;
                out.hasBounds = true;
            } else {
                for (int c = 0; c < 3; ++c) {
                    out.boundsMin[size_t(c)] = std::min(out.boundsMin[size_t(c)], part.boundsMin[size_t(c)]);
                    out.boundsMax[size_t(c)] = std::max(out.boundsMax[size_t(c)], part.boundsMax[size_t(c)]);
                }
            }
            part.inMeshBounds = true;
        }
        out.parts.push_back(part);
    }
    return out;
}

void sceneVertexBindings(const SceneGpu& gpu, const BufferSet& buffers, int32_t instanceFirst,
                         SDL_GPUBufferBinding* out) {
    // `out` must have room for two bindings.
    out[0] = SDL_GPUBufferBinding{buffers.vertices, 0};
    // instanceFirst counts from one, with zero meaning no rows: a value of 3 skips two rows.
    out[1] = instanceFirst > 0 && gpu.instanceRows
                 ? SDL_GPUBufferBinding{gpu.instanceRows, uint32_t(instanceFirst - 1) * kInstanceRowBytes}
                 : SDL_GPUBufferBinding{buffers.vertices, 0};
}

// Each handle is nulled as it is released, so a second call finds nothing to do. With a null
// device the handles are only forgotten.
void SceneGpu::release(SDL_GPUDevice* device) {
    auto tex = [device](SDL_GPUTexture*& t) {
        if (t && device) SDL_ReleaseGPUTexture(device, t);
        t = nullptr;
    };
    auto buf = [device](SDL_GPUBuffer*& b) {
        if (b && device) SDL_ReleaseGPUBuffer(device, b);
        b = nullptr;
    };
    meshes.clear();
    for (auto& t : textures) tex(t);
    textures.clear();
    oneColour.clear();
    for (auto& [k, t] : previousLightMaps) tex(t);
    previousLightMaps.clear();
    for (auto& [k, s] : textureStaging)
        if (s.buffer && device) SDL_ReleaseGPUTransferBuffer(device, s.buffer);
    textureStaging.clear();
    tex(whiteTexture);
    for (auto& set : bufferSets) {
        buf(set.vertices);
        buf(set.indices);
        buf(set.skin);
        buf(set.morphs);
    }
    bufferSets.clear();
    for (SDL_GPUBuffer** b : {&terrainVertices, &terrainIndices, &seaVertices, &seaIndices, &roadVertices, &roadIndices,
                              &imposterVertices, &imposterIndices, &gridBuffer, &instanceRows})
        buf(*b);
    if (instanceTransfer && device) SDL_ReleaseGPUTransferBuffer(device, instanceTransfer);
    instanceTransfer = nullptr;
    instanceRowBytes = instanceTransferBytes = 0;
    for (SDL_GPUTexture** t : {&terrainTextures, &paintWeights, &paintVariants, &terrainLightMap, &underwaterGradient,
                               &skyCube, &lightMapCube, &blackCube, &seaTexture, &roadTextures})
        tex(*t);
    for (auto& t : imposterTextures) tex(t);
    imposterTextures.clear();
    // The draws hold plain copies of texture handles, so they must go along with the textures.
    imposterDraws.clear();
    for (auto& t : environmentCubeTextures) tex(t);
    environmentCubeTextures.clear();
    terrainIndexCount = seaIndexCount = roadIndexCount = 0;
}

void TransferPool::setDevice(SDL_GPUDevice* device) {
    std::lock_guard lock(mutex_);
    device_ = device;
}

SDL_GPUDevice* TransferPool::device() const {
    std::lock_guard lock(mutex_);
    return device_;
}

// Hands out an idle buffer of this edge, or makes one. The caller gets null when there is no
// device or creation fails, and otherwise holds the buffer until it calls give.
SDL_GPUTransferBuffer* TransferPool::take(uint32_t edge) {
    SDL_GPUDevice* device = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = idle_.find(edge);
        if (it != idle_.end() && !it->second.empty()) {
            SDL_GPUTransferBuffer* b = it->second.back();
            it->second.pop_back();
            return b;
        }
        // The device is copied under the lock and used after it, so creating a buffer does not
        // hold up other threads.
        device = device_;
    }
    if (!device) return nullptr;
    SDL_GPUTransferBufferCreateInfo ci{};
    ci.usage = SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD;
    ci.size = edge * edge * 4;
    return SDL_CreateGPUTransferBuffer(device, &ci);
}

void TransferPool::give(uint32_t edge, SDL_GPUTransferBuffer* buffer) {
    if (!buffer) return;
    std::lock_guard lock(mutex_);
    if (!device_) return;
    auto& list = idle_[edge];
    // At most 16 idle buffers are kept per edge; a seventeenth is released at once.
    if (list.size() >= 16) SDL_ReleaseGPUTransferBuffer(device_, buffer);
    else list.push_back(buffer);
}

// Reaches only idle buffers, not those handed out by take. Once the device is forgotten, take
// creates nothing and give ignores what it gets.
void TransferPool::releaseAll(bool forgetDevice) {
    std::lock_guard lock(mutex_);
    for (auto& [edge, list] : idle_)
        for (auto* b : list)
            if (device_) SDL_ReleaseGPUTransferBuffer(device_, b);
    idle_.clear();
    if (forgetDevice) device_ = nullptr;
}

} // namespace ts2::render
