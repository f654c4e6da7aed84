/*
 * Moves scene data to the GPU and keeps the current scene's GPU objects in step with later edits.
 * A whole scene is built apart by prepareScene and exchanged by swapScene; added objects are built
 * by addMeshes and joined on by syncSceneFrom; the remaining update functions change currentScene_
 * directly. Uploads mostly go through a Copy and an Uploader: data is staged, copies are recorded,
 * and the batch is submitted. Textures whose smaller levels must be generated are collected in a
 * pending list and handled after their base level was copied. Functions that replace a texture
 * generally make the new one before releasing the old.
 */
#include "render/renderer_upload.hpp"

#include "diagnostics/log.hpp"

#include <SDL3/SDL_gpu.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <tuple>

namespace ts2::render {

namespace {

// The largest texture side accepted, in pixels.
constexpr uint32_t kMaxEdge = 8192;

// Counts prepared scenes; it is atomic so that concurrent calls to prepareScene still get distinct
// numbers.
std::atomic<uint64_t> g_generation{0};

// Number of levels down to 1x1, set by the longer side: 256x64 gives 9, and 5x3 gives 3 (5, 2, 1).
uint32_t fullChain(uint32_t w, uint32_t h) { return uint32_t(std::bit_width(std::max(w, h))); }

} // namespace

namespace {

// Waits for submitted copies' fences when it goes, and releases them.
struct FenceWait {
    SDL_GPUDevice* device;
    std::vector<SDL_GPUFence*> fences;
    explicit FenceWait(SDL_GPUDevice* d) : device(d) {}
    FenceWait(const FenceWait&) = delete;
    FenceWait& operator=(const FenceWait&) = delete;
    // Runs on a throw as well, so an upload that fails halfway still waits for the batches it has
    // already submitted.
    ~FenceWait() {
        // The `true` asks SDL to wait for all the fences rather than the first to signal.
        if (!fences.empty()) SDL_WaitForGPUFences(device, true, fences.data(), uint32_t(fences.size()));
        for (SDL_GPUFence* f : fences) SDL_ReleaseGPUFence(device, f);
    }
};

// A texture made but not yet stored is released when an upload throws.
struct TextureGuard {
    SDL_GPUDevice* device;
    SDL_GPUTexture* texture;
    ~TextureGuard() {
        if (texture) SDL_ReleaseGPUTexture(device, texture);
    }
    // Passes ownership to the caller; the destructor then finds null and releases nothing.
    SDL_GPUTexture* keep() {
        auto* t = texture;
        texture = nullptr;
        return t;
    }
};

} // namespace

// Creates a texture and records its copies, but submits nothing. Stored compressed levels are
// preferred, then a complete set of RGBA levels, then the base level alone with the rest left to
// up.pending. Returns null for a picture that cannot be used and throws when the GPU refuses an
// object; the caller owns the result.
SDL_GPUTexture* SdlGpuRenderer::uploadImage(Uploader& up, const Image& given, bool mipmaps) {
    const Image* image = &given;
    Image reduced;
    // A texture above the largest side is drawn from its first level that fits, not refused.
    if (given.width > kMaxEdge || given.height > kMaxEdge) {
        // Counts the halvings needed: 20000 pixels become 10000, then 5000, so k is 2.
        uint32_t k = 0;
        while ((given.width >> k) > kMaxEdge || (given.height >> k) > kMaxEdge) ++k;
        // Level k is stored at levels[k - 1], because the base level is kept apart in pixels.
        if (k == 0 || k > given.levels.size()) return nullptr;
        // A long thin picture can shift down to zero on its short side, and a level is at least
        // one pixel.
        reduced.width = std::max(1u, given.width >> k);
        reduced.height = std::max(1u, given.height >> k);
        // Only the RGBA levels are carried over, so a reduced picture always takes the
        // uncompressed route below.
        reduced.pixels = given.levels[k - 1];
        for (std::size_t i = k; i < given.levels.size(); ++i) reduced.levels.push_back(given.levels[i]);
        if (!reduced.hasPixels()) return nullptr;
        image = &reduced;
    }
    const uint32_t w = image->width, h = image->height;
    SDL_GPUTextureCreateInfo ci{};
    ci.type = SDL_GPU_TEXTURETYPE_2D;
    ci.width = w;
    ci.height = h;
    ci.layer_count_or_depth = 1;
    ci.sample_count = SDL_GPU_SAMPLECOUNT_1;

    // Any other format number leaves this invalid, and the picture is uploaded from its RGBA
    // pixels.
    SDL_GPUTextureFormat compressed = SDL_GPU_TEXTUREFORMAT_INVALID;
    if (image->compressedFormat == 4) compressed = SDL_GPU_TEXTUREFORMAT_BC1_RGBA_UNORM;
    else if (image->compressedFormat == 5) compressed = SDL_GPU_TEXTUREFORMAT_BC2_RGBA_UNORM;
    else if (image->compressedFormat == 8) compressed = SDL_GPU_TEXTUREFORMAT_BC3_RGBA_UNORM;
    // Blocks cover 4x4 texels, so both sides of the base must be multiples of four. Pictures
    // wanted without levels, such as light maps, do not come this way.
    if (mipmaps && image == &given && compressed != SDL_GPU_TEXTUREFORMAT_INVALID && !image->compressedLevels.empty() &&
        w % 4 == 0 && h % 4 == 0 && up.samplesCompressed(compressed)) {
        // A BC1 block takes 8 bytes for its 16 texels; BC2 and BC3 blocks take 16.
        const uint32_t blockBytes = compressed == SDL_GPU_TEXTUREFORMAT_BC1_RGBA_UNORM ? 8 : 16;
        const uint32_t levels = std::min<uint32_t>(uint32_t(image->compressedLevels.size()), fullChain(w, h));
        // Each stored level must hold its blocks; a short one ends the chain there.
        uint32_t usable = 0;
        for (uint32_t i = 0; i < levels; ++i) {
            const uint32_t lw = std::max(1u, w >> i), lh = std::max(1u, h >> i);
            // Sides are rounded up to whole blocks: in BC1 an 8x8 level needs 4 blocks or 32
            // bytes, and a 2x2 level still needs one block of 8.
            const uint64_t need = uint64_t((lw + 3) / 4) * ((lh + 3) / 4) * blockBytes;
            if (image->compressedLevels[i].size() < need) break;
            usable = i + 1;
        }
        if (usable > 0) {
            ci.format = compressed;
            ci.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER;
            // The texture gets only as many levels as have data, so sampling cannot reach an
            // unfilled one. These textures never join the pending list: every level they have is
            // uploaded.
            ci.num_levels = usable;
            // From here until keep() the guard owns the texture, so the throws below do not leak
            // it.
            TextureGuard t{up.device, SDL_CreateGPUTexture(up.device, &ci)};
            if (!t.texture) throw gpuError("GPU texture");
            for (uint32_t i = 0; i < usable; ++i) {
                const uint32_t lw = std::max(1u, w >> i), lh = std::max(1u, h >> i);
                const uint64_t need = uint64_t((lw + 3) / 4) * ((lh + 3) / 4) * blockBytes;
                // Just the bytes the blocks need are staged; anything stored beyond them is
                // ignored.
                auto [buffer, offset] = up.copy.stage(image->compressedLevels[i].data(), std::size_t(need));
                if (!buffer) throw gpuError("GPU upload buffer");
                // Zero for row length and layer height tells SDL that the data is tightly packed.
                SDL_GPUTextureTransferInfo src{buffer, offset, 0, 0};
                SDL_GPUTextureRegion dst{};
                dst.texture = t.texture;
                dst.mip_level = i;
                dst.w = lw;
                dst.h = lh;
                dst.d = 1;
                // No cycling is needed, as nothing submitted earlier can be using a texture just
                // created.
                SDL_UploadToGPUTexture(up.copy.copyPass, &src, &dst, false);
            }
            return t.keep();
        }
    }
    if (!image->hasPixels()) return nullptr;
    const uint32_t chain = fullChain(w, h);
    // The stored levels leave out the base, hence the + 1: a 256x256 picture is complete with 8 of
    // them.
    bool completeLevels = mipmaps && image->levels.size() + 1 == chain;
    if (completeLevels)
        for (uint32_t k = 1; k < chain; ++k)
            if (image->levels[k - 1].size() != std::size_t(std::max(1u, w >> k)) * std::max(1u, h >> k) * 4) {
                // One level of the wrong size discards all the stored ones; the whole chain is
                // then generated from the base, so no level is left empty.
                completeLevels = false;
                break;
            }
    ci.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
    // Generating levels draws into the texture, which is why it must be a colour target as well as
    // sampled.
    ci.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET;
    ci.num_levels = mipmaps ? chain : 1;
    TextureGuard t{up.device, SDL_CreateGPUTexture(up.device, &ci)};
    if (!t.texture) throw gpuError("GPU texture");
    const uint32_t uploaded = completeLevels ? chain : 1;
    for (uint32_t i = 0; i < uploaded; ++i) {
        const auto& bytes = i == 0 ? image->pixels : image->levels[i - 1];
        const uint32_t lw = std::max(1u, w >> i), lh = std::max(1u, h >> i);
        auto [buffer, offset] = up.copy.stage(bytes.data(), bytes.size());
        if (!buffer) throw gpuError("GPU upload buffer");
        SDL_GPUTextureTransferInfo src{buffer, offset, lw, lh};
        SDL_GPUTextureRegion dst{};
        dst.texture = t.texture;
        dst.mip_level = i;
        dst.w = lw;
        dst.h = lh;
        dst.d = 1;
        SDL_UploadToGPUTexture(up.copy.copyPass, &src, &dst, false);
    }
    // Levels cannot be generated inside a copy pass, so the texture is only noted here. Whoever
    // owns the list must process it once the base level's copy is recorded or submitted.
    if (ci.num_levels > 1 && !completeLevels) up.pending.push_back(t.texture);
    return t.keep();
}

// Needs exactly six square faces of one size and returns null otherwise, leaving the caller to
// decide whether null replaces an existing cube. The cube gets a single level, so it never needs
// the pending list.
SDL_GPUTexture* SdlGpuRenderer::uploadCube(Uploader& up, const std::vector<Image>& faces) {
    if (faces.size() != 6) return nullptr;
    // Reading the first face relies on the count check above.
    const uint32_t edge = faces[0].width;
    for (const auto& f : faces)
        if (f.width != edge || f.height != edge || edge == 0 || edge > kMaxEdge || !f.hasPixels()) return nullptr;
    SDL_GPUTextureCreateInfo ci{};
    ci.type = SDL_GPU_TEXTURETYPE_CUBE;
    ci.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
    ci.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER;
    ci.width = ci.height = edge;
    ci.layer_count_or_depth = 6;
    ci.num_levels = 1;
    TextureGuard t{up.device, SDL_CreateGPUTexture(up.device, &ci)};
    if (!t.texture) throw gpuError("GPU texture");
    for (uint32_t i = 0; i < 6; ++i) {
        auto [buffer, offset] = up.copy.stage(faces[i].pixels.data(), faces[i].pixels.size());
        if (!buffer) throw gpuError("GPU upload buffer");
        SDL_GPUTextureTransferInfo src{buffer, offset, edge, edge};
        SDL_GPUTextureRegion dst{};
        dst.texture = t.texture;
        // The order of `faces` is taken as the order of the cube's layers.
        dst.layer = i;
        dst.w = dst.h = edge;
        dst.d = 1;
        SDL_UploadToGPUTexture(up.copy.copyPass, &src, &dst, false);
    }
    return t.keep();
}

// Creates a buffer of exactly `length` bytes and records its filling. It returns only a buffer
// whose copy was recorded; on any failure it throws and leaves nothing behind.
SDL_GPUBuffer* SdlGpuRenderer::createBuffer(Uploader& up, uint32_t usage, const void* bytes, std::size_t length) {
    SDL_GPUBufferCreateInfo ci{};
    ci.usage = usage;
    // The length is narrowed to 32 bits; packMesh keeps each packed array within 2147483647 bytes,
    // so nothing is cut off.
    ci.size = uint32_t(length);
    SDL_GPUBuffer* b = SDL_CreateGPUBuffer(up.device, &ci);
    if (!b) throw gpuError("GPU buffer");
    if (!up.copy.uploadBuffer(b, 0, bytes, length, false)) {
        SDL_ReleaseGPUBuffer(up.device, b);
        throw gpuError("GPU upload buffer");
    }
    return b;
}

// Fills an empty SceneGpu and waits for the copies before it returns. Missing levels are not
// generated here: their textures go to `pending`, which generateMipmaps or swapScene works off. If
// it throws, objects already stored in `gpu` stay there for its owner to release.
void SdlGpuRenderer::uploadScene(const Scene& scene, SceneGpu& gpu, std::vector<SDL_GPUTexture*>& pending) {
    // The textures go in batches, each submitted once staged, so that the driver copies one on its
    // own thread while the next is made and staged, and the last while the meshes are packed.
    FenceWait submitted(device_);
    std::optional<Copy> copy;
    std::optional<Uploader> up;
    // Each copy holds the staging's gate until it is submitted, so the window waits for at most one
    // batch and not for the meshes' packing.
    auto submitBatch = [&] {
        if (copy) submitted.fences.push_back(copy->submitWithFence());
        // The uploader refers to the copy, so it has to go first.
        up.reset();
        copy.reset();
    };
    auto openBatch = [&] {
        copy.emplace(device_, *staging_);
        up.emplace(Uploader{device_, *copy, pending});
    };
    auto nextBatch = [&] {
        submitBatch();
        openBatch();
    };
    openBatch();
    // Light maps are drawn at their own size: no levels.
    std::set<int32_t> flat;
    // Gathers texture indexes to be made without smaller levels. A negative entry matches no
    // texture and does no harm.
    if (scene.lotLightMaps) {
        const auto& l = *scene.lotLightMaps;
        flat.insert(l.levelTextures.begin(), l.levelTextures.end());
        flat.insert(l.extraTextures.begin(), l.extraTextures.end());
        flat.insert({l.wallAtlas, l.extraTexture, l.texture});
    }
    bool warned = false;
    gpu.textures.reserve(scene.textures.size());
    for (std::size_t i = 0; i < scene.textures.size(); ++i) {
        const Image& img = scene.textures[i];
        const bool usable = img.hasPixels();
        // A picture without pixels yields null but still takes its place in the list, so texture
        // indexes in the scene remain valid for gpu.textures.
        SDL_GPUTexture* t = usable ? uploadImage(*up, img, !flat.count(int32_t(i))) : nullptr;
        if (!t && (img.width > kMaxEdge || img.height > kMaxEdge) && !warned) {
            warned = true;
            log::warnOnce("renderer: a texture is larger than 8192 pixels and has no smaller level; it is left out",
                          __FILE__, __LINE__);
        }
        gpu.textures.push_back(t);
        gpu.oneColour.push_back(t && oneColourImage(img));
        // Tested after each texture, so the last one may carry a batch past kBatchBytes; a picture
        // is never split between batches.
        if (copy->staged >= upload_detail::kBatchBytes) nextBatch();
    }
    gpu.whiteTexture = uploadImage(*up, up->white, true);
    // No copy is open from here until the next openBatch, so nothing may be staged while the
    // meshes are packed.
    submitBatch();

    // Set 0 exists even for a scene without meshes. Every mesh packed below refers to it.
    gpu.bufferSets.emplace_back();
    MeshPacker packer;
    // Room for every vertex and index at once: growing the packer copies it and faults in new
    // memory each time.
    std::size_t vertexCount = 0, indexCount = 0;
    // Parts that packMesh later skips are counted too, so this is an upper bound.
    for (const auto& mesh : scene.meshes)
        for (const auto& part : mesh.parts) {
            vertexCount += part.vertexCount();
            indexCount += part.indices.size();
        }
    packer.vertexFloats.reserve(vertexCount * (kSceneVertexBytes / 4));
    packer.indices.reserve(indexCount);
    gpu.meshes.reserve(scene.meshes.size());
    // All meshes go through one packer in scene order, so gpu.meshes keeps the scene's mesh
    // indexes.
    for (const auto& mesh : scene.meshes) gpu.meshes.push_back(packMesh(mesh, scene.materials, 0, packer));
    if (packer.tooBig)
        log::write(log::Level::warning,
                   "renderer: the scene's meshes are too big for one GPU buffer; some are left out");
    openBatch();
    Uploader& later = *up;
    // Each packed part has indices, so an empty list means that nothing was packed and the buffers
    // stay null.
    if (!packer.indices.empty()) {
        auto& set = gpu.bufferSets[0];
        set.vertices =
            createBuffer(later, SDL_GPU_BUFFERUSAGE_VERTEX, packer.vertexFloats.data(), packer.vertexFloats.size() * 4);
        set.indices = createBuffer(later, SDL_GPU_BUFFERUSAGE_INDEX, packer.indices.data(), packer.indices.size() * 4);
        if (!packer.skinBytes.empty())
            set.skin =
                createBuffer(later, SDL_GPU_BUFFERUSAGE_VERTEX, packer.skinBytes.data(), packer.skinBytes.size());
        // This is a storage buffer rather than a vertex stream because a skin record names its
        // morph block by number.
        if (!packer.morphFloats.empty())
            set.morphs = createBuffer(later, SDL_GPU_BUFFERUSAGE_GRAPHICS_STORAGE_READ, packer.morphFloats.data(),
                                      packer.morphFloats.size() * 4);
    }
    // The weights must cover the square paint map: a size of 1024 needs at least 1048576 of them.
    // The product is taken in 64 bits so that a large size cannot wrap.
    if (scene.terrain && scene.terrain->paintMapSize != 0 && scene.terrain->paintTextures &&
        !scene.terrain->paintTextures->empty() &&
        scene.terrain->paintWeights.size() >= uint64_t(scene.terrain->paintMapSize) * scene.terrain->paintMapSize)
        uploadTerrain(later, *scene.terrain, gpu);
    gpu.lightMapCube = uploadCube(later, scene.lightMapImages);
    // An unusable cube is stored as null, which keeps the indexes in line with
    // scene.environmentCubes.
    for (const auto& faces : scene.environmentCubes) gpu.environmentCubeTextures.push_back(uploadCube(later, faces));
    // A cube of six opaque black 1x1 faces, present in every uploaded scene.
    scene::Image black;
    black.width = black.height = 1;
    black.pixels = {0, 0, 0, 255};
    gpu.blackCube = uploadCube(later, std::vector<Image>(6, black));
    // The last batch is submitted directly. Its copy is destroyed at the end of the function, and
    // then the wait on all fences follows.
    submitted.fences.push_back(copy->submitWithFence());
}

std::size_t SdlGpuRenderer::stagingChunksKept() const { return staging_ ? staging_->idleCount() : 0; }

SdlGpuRenderer::GpuPrepared::~GpuPrepared() { releaseAll(); }

// The pending list holds handles owned by the scene, so it is only cleared. Calling this twice is
// harmless, since `gpu` is reset the first time.
void SdlGpuRenderer::GpuPrepared::releaseAll() {
    if (gpu) gpu->release(device);
    gpu.reset();
    pendingMipmaps.clear();
}

// Spreads the release of a large scene over several calls. With 10 textures, 3 imposter textures
// and a count of 4, three calls leave one imposter texture; the fourth takes it and releases
// everything else.
void SdlGpuRenderer::GpuPrepared::releaseSome(std::size_t count) {
    if (!gpu) return;
    for (auto* list : {&gpu->textures, &gpu->imposterTextures})
        while (count > 0 && !list->empty()) {
            if (list->back()) {
                // The handle has to leave the pending list first, or levels could later be
                // generated for a released texture.
                std::erase(pendingMipmaps, list->back());
                SDL_ReleaseGPUTexture(device, list->back());
            }
            list->pop_back();
            // Null entries use up the count as well, so a call handles a bounded number of
            // entries.
            --count;
        }
    if (gpu->textures.empty() && gpu->imposterTextures.empty()) releaseAll();
}

// Builds a complete scene without touching currentScene_, so the current one can still be drawn
// meanwhile. Materials, instances and lighting are copied, because swapScene exchanges them
// without seeing the Scene again.
std::unique_ptr<IRenderer::PreparedBase> SdlGpuRenderer::prepareScene(const Scene& scene) {
    auto prepared = std::make_unique<GpuPrepared>();
    prepared->generation = ++g_generation;
    // Set before the upload: if that throws, the destructor needs the device to release what was
    // already stored.
    prepared->device = device_;
    prepared->gpu = std::make_unique<SceneGpu>();
    uploadScene(scene, *prepared->gpu, prepared->pendingMipmaps);
    prepared->state.materials = scene.materials;
    prepared->state.instances = scene.instances;
    prepared->state.lighting = scene.lighting;
    prepared->state.objectLightings = scene.objectLightings;
    return prepared;
}

// Makes the prepared scene current and returns the former one in the same object, so the caller
// chooses when to release it or can swap it back in. Passing null swaps in an empty scene.
std::unique_ptr<IRenderer::PreparedBase> SdlGpuRenderer::swapScene(std::unique_ptr<PreparedBase> given) {
    if (!given) {
        auto empty = std::make_unique<GpuPrepared>();
        empty->device = device_;
        given = std::move(empty);
    }
    auto* prepared = dynamic_cast<GpuPrepared*>(given.get());
    // Handles belong to the device that made them. The check comes before any exchange, so a
    // refusal leaves the current scene as it was.
    if (!prepared || prepared->device != device_)
        throw std::logic_error("a scene prepared by another renderer was given to the SDL GPU one");
    // currentScene_ is dereferenced without a check throughout, so it must receive an object even
    // when there is nothing to draw.
    if (!prepared->gpu) prepared->gpu = std::make_unique<SceneGpu>();
    std::swap(currentScene_, prepared->gpu);
    exchangeSceneState(prepared->state);
    SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(device_);
    if (!cmd) throw gpuError("GPU command buffer");
    // Finishes whatever generateMipmaps had not reached. The list belongs to the scene that just
    // became current, so it must be emptied before the object goes back holding the old scene.
    for (auto* t : prepared->pendingMipmaps) SDL_GenerateMipmapsForGPUTexture(cmd, t);
    prepared->pendingMipmaps.clear();
    if (uploadFence_) SDL_ReleaseGPUFence(device_, uploadFence_);
    // Submitted even with no levels to generate, because sceneUploaded relies on this fence to
    // tell when the swap's work is done.
    uploadFence_ = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
    return given;
}

// Swaps and destroys the former scene at once, where swapScene would let the caller keep it.
void SdlGpuRenderer::setScene(std::unique_ptr<PreparedBase> prepared) { swapScene(std::move(prepared)).reset(); }

// Polls without waiting. The fence is released once signalled, so later calls answer true without
// asking the device.
bool SdlGpuRenderer::sceneUploaded() {
    if (uploadFence_ && SDL_QueryGPUFence(device_, uploadFence_)) {
        SDL_ReleaseGPUFence(device_, uploadFence_);
        uploadFence_ = nullptr;
    }
    return uploadFence_ == nullptr;
}

// Generates levels for at most `most` textures, so the work can be spread over frames before the
// swap. With 5 pending and a limit of 2, the third call returns true. Null or another renderer's
// object counts as finished.
bool SdlGpuRenderer::generateMipmaps(const std::unique_ptr<PreparedBase>& given, std::size_t most) {
    auto* prepared = dynamic_cast<GpuPrepared*>(given.get());
    if (!prepared || prepared->pendingMipmaps.empty()) return true;
    SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(device_);
    // False means that work remains, so the caller can simply try again.
    if (!cmd) return false;
    for (std::size_t i = 0; i < most && !prepared->pendingMipmaps.empty(); ++i) {
        SDL_GenerateMipmapsForGPUTexture(cmd, prepared->pendingMipmaps.back());
        prepared->pendingMipmaps.pop_back();
    }
    SDL_SubmitGPUCommandBuffer(cmd);
    return prepared->pendingMipmaps.empty();
}

void SdlGpuRenderer::releaseCaches() {
    for (auto& [edge, pair] : pictureTargets_) {
        if (pair.colour) SDL_ReleaseGPUTexture(device_, pair.colour);
        if (pair.depth.texture) SDL_ReleaseGPUTexture(device_, pair.depth.texture);
    }
    pictureTargets_.clear();
    // The pool keeps its device here, so take can create buffers again afterwards.
    transferPool_->releaseAll(false);
}

// Uploads all the pictures in one copy pass. A slot whose picture keeps its size is refilled in
// the same texture; a change of size replaces the texture. An entry that cannot be used is skipped
// without holding up the others.
void SdlGpuRenderer::setPictures(const std::vector<PictureEntry>& list) {
    if (list.empty()) return;
    SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(device_);
    if (!cmd) return;
    SDL_GPUCopyPass* pass = SDL_BeginGPUCopyPass(cmd);
    std::vector<SDL_GPUTransferBuffer*> staging;
    for (const auto& e : list) {
        const Image* picture = e.picture;
        if (e.index < 0 || !picture || !picture->hasPixels() || picture->width > kMaxEdge || picture->height > kMaxEdge)
            continue;
        // The list grows to reach the index; slots in between stay without a texture.
        if (std::size_t(e.index) >= pictures_.size()) pictures_.resize(std::size_t(e.index) + 1);
        PictureTexture& slot = pictures_[std::size_t(e.index)];
        if (!slot.texture || slot.width != picture->width || slot.height != picture->height) {
            if (slot.texture) SDL_ReleaseGPUTexture(device_, slot.texture);
            SDL_GPUTextureCreateInfo ci{};
            ci.type = SDL_GPU_TEXTURETYPE_2D;
            ci.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
            ci.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER;
            ci.width = picture->width;
            ci.height = picture->height;
            ci.layer_count_or_depth = 1;
            ci.num_levels = 1;
            slot.texture = SDL_CreateGPUTexture(device_, &ci);
            slot.width = slot.texture ? picture->width : 0;
            slot.height = slot.texture ? picture->height : 0;
        }
        // Cleared first and set only after the copy is recorded, so a slot whose upload fails is
        // not taken for opaque.
        slot.opaque = false;
        if (!slot.texture) continue;
        SDL_GPUTransferBufferCreateInfo bi{SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, uint32_t(picture->pixels.size()), 0};
        SDL_GPUTransferBuffer* b = SDL_CreateGPUTransferBuffer(device_, &bi);
        void* p = b ? SDL_MapGPUTransferBuffer(device_, b, false) : nullptr;
        if (!p) {
            if (b) SDL_ReleaseGPUTransferBuffer(device_, b);
            continue;
        }
        std::memcpy(p, picture->pixels.data(), picture->pixels.size());
        SDL_UnmapGPUTransferBuffer(device_, b);
        staging.push_back(b);
        SDL_GPUTextureTransferInfo src{b, 0, picture->width, picture->height};
        SDL_GPUTextureRegion dst{};
        dst.texture = slot.texture;
        dst.w = picture->width;
        dst.h = picture->height;
        dst.d = 1;
        // Refilled in place: cycling keeps a frame still drawing from the old pixels intact.
        SDL_UploadToGPUTexture(pass, &src, &dst, true);
        slot.opaque = opaqueImage(*picture);
    }
    SDL_EndGPUCopyPass(pass);
    SDL_SubmitGPUCommandBuffer(cmd);
    // Released only after the submit that reads them; SDL frees the memory once the GPU has
    // finished with it.
    for (auto* b : staging) SDL_ReleaseGPUTransferBuffer(device_, b);
}

// Appends the textures, cubes and materials that the scene has beyond the renderer's own. It goes
// by counts alone: entries already present are neither compared nor refreshed.
void SdlGpuRenderer::syncMaterials(const Scene& scene) {
    SceneGpu& gpu = *currentScene_;
    if (materials.size() >= scene.materials.size() && gpu.textures.size() >= scene.textures.size() &&
        gpu.environmentCubeTextures.size() >= scene.environmentCubes.size())
        return;
    std::vector<SDL_GPUTexture*> pending;
    Copy copy(device_, *staging_);
    Uploader up{device_, copy, pending};
    // New objects are kept in local lists until all are made, so a throw leaves the current scene
    // unchanged.
    std::vector<SDL_GPUTexture*> textures, cubes;
    std::vector<uint8_t> oneColour;
    try {
        for (std::size_t i = gpu.textures.size(); i < scene.textures.size(); ++i) {
            textures.push_back(scene.textures[i].hasPixels() ? uploadImage(up, scene.textures[i], true) : nullptr);
            oneColour.push_back(textures.back() && oneColourImage(scene.textures[i]));
        }
        for (std::size_t i = gpu.environmentCubeTextures.size(); i < scene.environmentCubes.size(); ++i)
            cubes.push_back(uploadCube(up, scene.environmentCubes[i]));
    } catch (...) {
        for (auto* t : textures)
            if (t) SDL_ReleaseGPUTexture(device_, t);
        for (auto* t : cubes)
            if (t) SDL_ReleaseGPUTexture(device_, t);
        throw;
    }
    // The pass has to end before the levels are generated below on the same command buffer.
    copy.endPass();
    // The flags may be fewer than the textures; padding with zeros first makes the new flags line
    // up with their textures.
    gpu.oneColour.resize(gpu.textures.size(), 0);
    gpu.oneColour.insert(gpu.oneColour.end(), oneColour.begin(), oneColour.end());
    gpu.textures.insert(gpu.textures.end(), textures.begin(), textures.end());
    gpu.environmentCubeTextures.insert(gpu.environmentCubeTextures.end(), cubes.begin(), cubes.end());
    for (std::size_t i = materials.size(); i < scene.materials.size(); ++i) materials.push_back(scene.materials[i]);
    for (auto* t : pending) SDL_GenerateMipmapsForGPUTexture(copy.commandBuffer, t);
    copy.submit();
}

// Packs meshes beyond those already held into a buffer set of their own, which leaves existing
// buffers and offsets untouched.
void SdlGpuRenderer::syncMeshes(const Scene& scene) {
    SceneGpu& gpu = *currentScene_;
    if (gpu.meshes.size() >= scene.meshes.size()) return;
    MeshPacker packer;
    // The index the new set will have; nothing else may be appended to bufferSets before the push
    // below.
    const uint32_t set = uint32_t(gpu.bufferSets.size());
    std::vector<MeshGpu> added;
    for (std::size_t i = gpu.meshes.size(); i < scene.meshes.size(); ++i)
        added.push_back(packMesh(scene.meshes[i], scene.materials, set, packer));
    if (packer.tooBig)
        log::write(log::Level::warning, "renderer: added meshes are too big for one GPU buffer; some are left out");
    BufferSet buffers;
    if (!packer.indices.empty()) {
        std::vector<SDL_GPUTexture*> pending;
        Copy copy(device_, *staging_);
        Uploader up{device_, copy, pending};
        try {
            buffers.vertices = createBuffer(up, SDL_GPU_BUFFERUSAGE_VERTEX, packer.vertexFloats.data(),
                                            packer.vertexFloats.size() * 4);
            buffers.indices =
                createBuffer(up, SDL_GPU_BUFFERUSAGE_INDEX, packer.indices.data(), packer.indices.size() * 4);
            if (!packer.skinBytes.empty())
                buffers.skin =
                    createBuffer(up, SDL_GPU_BUFFERUSAGE_VERTEX, packer.skinBytes.data(), packer.skinBytes.size());
            if (!packer.morphFloats.empty())
                buffers.morphs = createBuffer(up, SDL_GPU_BUFFERUSAGE_GRAPHICS_STORAGE_READ, packer.morphFloats.data(),
                                              packer.morphFloats.size() * 4);
        } catch (...) {
            // These buffers belong to nobody yet, so each one made before the failure is released
            // here.
            for (auto* b : {buffers.vertices, buffers.indices, buffers.skin, buffers.morphs})
                if (b) SDL_ReleaseGPUBuffer(device_, b);
            throw;
        }
        copy.submit();
    }
    // Pushed even when nothing was packed, so the index taken above stays right. Its capacities
    // remain zero, which keeps updateMeshes from refilling it in place.
    gpu.bufferSets.push_back(buffers);
    for (auto& m : added) gpu.meshes.push_back(std::move(m));
}

// Repacks the listed meshes together into one buffer set and replaces their records. The first
// edit of a mesh that shares its set with others moves it to another set with spare room; later
// edits refill that set in place while they fit. Indexes that do not exist in both the scene and
// the GPU lists are ignored.
void SdlGpuRenderer::updateMeshes(const Scene& scene, const std::vector<std::size_t>& list) {
    SceneGpu& gpu = *currentScene_;
    std::vector<std::size_t> meshes;
    for (std::size_t m : list)
        if (m < gpu.meshes.size() && m < scene.meshes.size()) meshes.push_back(m);
    if (meshes.empty()) return;
    MeshPacker packer;
    std::vector<MeshGpu> packed;
    // Set 0 is only a placeholder until the target is known.
    for (std::size_t m : meshes) packed.push_back(packMesh(scene.meshes[m], scene.materials, 0, packer));
    if (!packer.skinBytes.empty() || !packer.morphFloats.empty())
        return; // skinned and morphed meshes are not refilled this way
    // Sizes in bytes: 100 vertices and 150 indices give m = 6800 and o = 600.
    const uint64_t m = packer.vertexFloats.size() * 4, o = packer.indices.size() * 4;
    std::vector<uint32_t> gathered;
    std::vector<bool> usedByOthers(gpu.bufferSets.size(), false);
    for (std::size_t i = 0; i < gpu.meshes.size(); ++i) {
        // Sorts the sets into those the listed meshes draw from now and those some other mesh
        // still needs; a set can be both and must then not be overwritten.
        const bool listed = std::find(meshes.begin(), meshes.end(), i) != meshes.end();
        for (const auto& part : gpu.meshes[i].parts) {
            if (part.bufferSet >= gpu.bufferSets.size()) continue;
            if (listed) {
                if (std::find(gathered.begin(), gathered.end(), part.bufferSet) == gathered.end())
                    gathered.push_back(part.bufferSet);
            } else {
                usedByOthers[part.bufferSet] = true;
            }
        }
    }
    // Refill a set of the listed meshes in place when it is big enough; else reuse an empty one.
    int64_t target = -1;
    bool inPlace = false;
    for (uint32_t g : gathered) {
        const auto& set = gpu.bufferSets[g];
        // Only sets filled by this function have a recorded capacity, so the exact-sized buffers
        // of the first upload fail this test.
        if (!usedByOthers[g] && set.vertices && set.indices && !set.skin && !set.morphs && set.vertexCapacity >= m &&
            set.indexCapacity >= o) {
            target = g;
            inPlace = true;
            break;
        }
    }
    // Looks for a record whose buffers were given back earlier, so that repeated edits do not
    // lengthen the list without end.
    if (target < 0)
        for (std::size_t g = 0; g < gpu.bufferSets.size(); ++g) {
            const auto& set = gpu.bufferSets[g];
            if (!usedByOthers[g] && std::find(gathered.begin(), gathered.end(), uint32_t(g)) == gathered.end() &&
                !set.vertices && !set.indices && !set.skin && !set.morphs) {
                target = int64_t(g);
                break;
            }
        }
    if (target < 0) {
        target = int64_t(gpu.bufferSets.size());
        gpu.bufferSets.emplace_back();
        usedByOthers.push_back(false);
    }
    for (auto& mesh : packed)
        for (auto& part : mesh.parts) part.bufferSet = uint32_t(target);
    // The edit may have left the meshes with nothing to draw; then no buffers are needed and only
    // the records change.
    if (!packer.indices.empty()) {
        if (m > 0x7FFFFFFF || o > 0x7FFFFFFF) return;
        BufferSet& set = gpu.bufferSets[size_t(target)];
        std::vector<SDL_GPUTexture*> pending;
        Copy copy(device_, *staging_);
        Uploader up{device_, copy, pending};
        if (!inPlace) {
            for (SDL_GPUBuffer** b : {&set.vertices, &set.indices})
                if (*b) {
                    SDL_ReleaseGPUBuffer(device_, *b);
                    *b = nullptr;
                }
            // Half as much again leaves room to grow: 6800 bytes of vertices get 10200, enough for
            // 150. Even at the largest size let through above, the sum is 3221225470, which fits
            // 32 bits.
            SDL_GPUBufferCreateInfo vi{SDL_GPU_BUFFERUSAGE_VERTEX, uint32_t(m + m / 2), 0};
            SDL_GPUBufferCreateInfo ii{SDL_GPU_BUFFERUSAGE_INDEX, uint32_t(o + o / 2), 0};
            set.vertices = SDL_CreateGPUBuffer(device_, &vi);
            set.indices = SDL_CreateGPUBuffer(device_, &ii);
            if (!set.vertices || !set.indices) {
                // The error is built before the release calls, so they cannot affect what it
                // reports.
                auto error = gpuError("GPU buffer");
                for (SDL_GPUBuffer** b : {&set.vertices, &set.indices})
                    if (*b) {
                        SDL_ReleaseGPUBuffer(device_, *b);
                        *b = nullptr;
                    }
                // Without buffers and capacity the record counts as empty again and can be reused.
                set.vertexCapacity = set.indexCapacity = 0;
                throw error;
            }
            set.vertexCapacity = uint32_t(m + m / 2);
            set.indexCapacity = uint32_t(o + o / 2);
        }
        // Cycling applies only in place, where an earlier frame may still be reading the buffer.
        // Losing the old contents is fine, because every part that draws from this set is
        // rewritten.
        for (auto [buffer, bytes, length] :
             {std::tuple{set.vertices, static_cast<const void*>(packer.vertexFloats.data()), m},
              std::tuple{set.indices, static_cast<const void*>(packer.indices.data()), o}}) {
            if (!copy.uploadBuffer(buffer, 0, bytes, std::size_t(length), inPlace)) throw gpuError("GPU upload buffer");
        }
        copy.submit();
    }
    // The records change only after the copies are submitted, so a throw above leaves the old
    // meshes drawable. A mesh listed twice is packed twice, and its later record stands.
    for (std::size_t i = 0; i < meshes.size(); ++i) gpu.meshes[meshes[i]] = std::move(packed[i]);
    // Sets nobody draws from any more give their buffers back; the records stay for reuse.
    std::vector<bool> used(gpu.bufferSets.size(), false);
    for (const auto& mesh : gpu.meshes)
        for (const auto& part : mesh.parts)
            if (part.bufferSet < used.size()) used[part.bufferSet] = true;
    for (std::size_t g = 0; g < gpu.bufferSets.size(); ++g) {
        // The target is kept even if no part draws from it, ready for the next edit.
        if (used[g] || int64_t(g) == target) continue;
        auto& set = gpu.bufferSets[g];
        for (SDL_GPUBuffer** b : {&set.vertices, &set.indices, &set.skin, &set.morphs})
            if (*b) {
                SDL_ReleaseGPUBuffer(device_, *b);
                *b = nullptr;
            }
        set.vertexCapacity = set.indexCapacity = 0;
    }
}

// Rewrites only the given vertex ranges, inside the buffers the mesh already uses. Indices are not
// uploaded. When a part's vertex count has changed, or no transfer memory is available, it hands
// the whole mesh to updateMeshes instead.
void SdlGpuRenderer::updateMesh(const Scene& scene, std::size_t index, const std::vector<VertexRange>& ranges) {
    SceneGpu& gpu = *currentScene_;
    if (index >= gpu.meshes.size() || index >= scene.meshes.size() || ranges.empty()) return;
    const scene::Mesh& mesh = scene.meshes[index];
    struct Upload {
        SDL_GPUBuffer* buffer;
        uint32_t offset;
        uint32_t bytes;
        // Byte offset of this range in the one transfer buffer that all the ranges share.
        std::size_t staged;
    };
    std::vector<Upload> uploads;
    std::vector<float> staging;
    for (PartGpu& part : gpu.meshes[index].parts) {
        if (part.part >= mesh.parts.size() || part.bufferSet >= gpu.bufferSets.size() ||
            !gpu.bufferSets[part.bufferSet].vertices)
            continue;
        const scene::MeshPart& src = mesh.parts[part.part];
        // Another vertex count would move every offset after it. Nothing has been submitted at
        // this point, so the ranges gathered so far can be dropped.
        if (src.vertexCount() != part.vertexCount) {
            updateMeshes(scene, {index});
            return;
        }
        for (const VertexRange& r : ranges) {
            // The remaining room is compared by subtraction, because first + count could wrap in
            // 32 bits. The subtraction itself cannot, as r.first was just found to be below the
            // vertex count.
            if (r.part != part.part || r.count == 0 || r.first >= part.vertexCount ||
                part.vertexCount - r.first < r.count)
                continue;
            // The part's vertices packed alone, then the range taken out of them.
            scene::Mesh single;
            single.parts = {src};
            // Without a material packMesh does not fit a mirror plane, work whose result would be
            // thrown away here.
            single.parts[0].material = -1;
            MeshPacker packer;
            packMesh(single, {}, 0, packer);
            // packMesh skips a part it cannot draw, which leaves the packer empty and nothing to
            // copy.
            if (packer.vertexFloats.size() < std::size_t(r.first + r.count) * 17) continue;
            std::size_t const at = staging.size();
            // Offsets are in floats of 17 per vertex: first = 10 and count = 4 take floats 170 up
            // to, but not including, 238.
            staging.insert(staging.end(), packer.vertexFloats.begin() + std::ptrdiff_t(r.first) * 17,
                           packer.vertexFloats.begin() + std::ptrdiff_t(r.first + r.count) * 17);
            // The part's box only widens. A vertex that moves inward leaves it larger than needed,
            // but it still encloses the part.
            for (uint32_t v = r.first; v < r.first + r.count; ++v)
                for (int c = 0; c < 3; ++c) {
                    const float p = src.positions[3 * v + size_t(c)];
                    part.boundsMin[size_t(c)] = std::min(part.boundsMin[size_t(c)], p);
                    part.boundsMax[size_t(c)] = std::max(part.boundsMax[size_t(c)], p);
                }
            // The range counts from the part's start, so baseVertex is added: base 100 and first
            // 10 write from vertex 110 of the buffer.
            uploads.push_back({gpu.bufferSets[part.bufferSet].vertices, (part.baseVertex + r.first) * kSceneVertexBytes,
                               r.count * kSceneVertexBytes, at * 4});
        }
    }
    if (uploads.empty()) return;
    SDL_GPUTransferBufferCreateInfo ci{SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, uint32_t(staging.size() * 4), 0};
    SDL_GPUTransferBuffer* transfer = SDL_CreateGPUTransferBuffer(device_, &ci);
    void* mapped = transfer ? SDL_MapGPUTransferBuffer(device_, transfer, false) : nullptr;
    if (!mapped) {
        if (transfer) SDL_ReleaseGPUTransferBuffer(device_, transfer);
        updateMeshes(scene, {index});
        return;
    }
    std::memcpy(mapped, staging.data(), staging.size() * 4);
    SDL_UnmapGPUTransferBuffer(device_, transfer);
    if (SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(device_)) {
        SDL_GPUCopyPass* pass = SDL_BeginGPUCopyPass(cmd);
        for (const auto& u : uploads) {
            SDL_GPUTransferBufferLocation src{transfer, uint32_t(u.staged)};
            SDL_GPUBufferRegion dst{u.buffer, u.offset, u.bytes};
            // Cycling must stay off: it could switch to fresh storage, and the vertices outside
            // this range would be lost.
            SDL_UploadToGPUBuffer(pass, &src, &dst, false);
        }
        SDL_EndGPUCopyPass(pass);
        SDL_SubmitGPUCommandBuffer(cmd);
    }
    SDL_ReleaseGPUTransferBuffer(device_, transfer);
}

// Releases whatever the addition still owns. syncSceneFrom empties the lists as it takes things
// over, so this covers additions that were dropped, refused or left half built.
SdlGpuRenderer::GpuAddition::~GpuAddition() {
    if (!device) return;
    for (auto* list : {&textures, &environmentCubeTextures})
        for (auto* t : *list)
            if (t) SDL_ReleaseGPUTexture(device, t);
    for (SDL_GPUBuffer* b : {buffers.vertices, buffers.indices, buffers.skin, buffers.morphs})
        if (b) SDL_ReleaseGPUBuffer(device, b);
}

// Builds the GPU objects for extra meshes without touching currentScene_. The result owns them
// until syncSceneFrom takes them over, so a throw on the way releases everything made so far.
std::unique_ptr<IRenderer::AdditionBase> SdlGpuRenderer::addMeshes(const Scene& scene,
                                                                   const std::vector<int32_t>& textureMap) {
    auto addition = std::make_unique<GpuAddition>();
    addition->device = device_;
    // Kept so that syncSceneFrom can work out how far the material indexes move in the merged
    // scene.
    addition->materialCount = scene.materials.size();
    MeshPacker packer;
    // The buffer set and the material indexes are local to the addition; syncSceneFrom rewrites
    // both.
    for (const auto& mesh : scene.meshes) addition->meshes.push_back(packMesh(mesh, scene.materials, 0, packer));
    if (packer.tooBig)
        log::write(log::Level::warning, "renderer: added meshes are too big for one GPU buffer; some are left out");
    Copy copy(device_, *staging_);
    Uploader up{device_, copy, addition->pendingMipmaps};
    // Only textures without a counterpart in the map are uploaded, packed closely: with {-1, 4,
    // -1}, textures 0 and 2 become entries 0 and 1. Textures beyond the end of the map are
    // uploaded too.
    for (std::size_t i = 0; i < scene.textures.size(); ++i)
        if (i >= textureMap.size() || textureMap[i] < 0) {
            // A picture without pixels still adds a null entry, since syncSceneFrom checks the
            // number of textures.
            addition->textures.push_back(scene.textures[i].hasPixels() ? uploadImage(up, scene.textures[i], true)
                                                                       : nullptr);
            addition->oneColour.push_back(addition->textures.back() && oneColourImage(scene.textures[i]));
        }
    for (const auto& faces : scene.environmentCubes) addition->environmentCubeTextures.push_back(uploadCube(up, faces));
    if (!packer.indices.empty()) {
        auto& set = addition->buffers;
        set.vertices =
            createBuffer(up, SDL_GPU_BUFFERUSAGE_VERTEX, packer.vertexFloats.data(), packer.vertexFloats.size() * 4);
        set.indices = createBuffer(up, SDL_GPU_BUFFERUSAGE_INDEX, packer.indices.data(), packer.indices.size() * 4);
        if (!packer.skinBytes.empty())
            set.skin = createBuffer(up, SDL_GPU_BUFFERUSAGE_VERTEX, packer.skinBytes.data(), packer.skinBytes.size());
        if (!packer.morphFloats.empty())
            set.morphs = createBuffer(up, SDL_GPU_BUFFERUSAGE_GRAPHICS_STORAGE_READ, packer.morphFloats.data(),
                                      packer.morphFloats.size() * 4);
    }
    copy.submit();
    return addition;
}

// The indexes refer to the addition's own texture list as it stands before the call, not to the
// scene's.
void SdlGpuRenderer::dropAdditionTextures(const std::unique_ptr<AdditionBase>& given,
                                          const std::vector<std::size_t>& indexes) {
    auto* addition = dynamic_cast<GpuAddition*>(given.get());
    if (!addition) return;
    // Sorted and freed of repeats, then walked from the back, so that an erase does not shift the
    // entries still to come: {1, 3, 1} removes 3, then 1.
    std::vector<std::size_t> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        if (*it >= addition->textures.size()) continue;
        if (SDL_GPUTexture* t = addition->textures[*it]) {
            std::erase(addition->pendingMipmaps, t);
            SDL_ReleaseGPUTexture(device_, t);
        }
        addition->textures.erase(addition->textures.begin() + std::ptrdiff_t(*it));
        if (*it < addition->oneColour.size())
            addition->oneColour.erase(addition->oneColour.begin() + std::ptrdiff_t(*it));
    }
}

// Joins a prepared addition to the current scene, where `scene` is already the merged one with the
// added entries at the end of each list. The addition is used up either way.
void SdlGpuRenderer::syncSceneFrom(const Scene& scene, std::unique_ptr<AdditionBase> given) {
    SceneGpu& gpu = *currentScene_;
    auto* addition = dynamic_cast<GpuAddition*>(given.get());
    std::size_t const n = scene.materials.size();
    // What the renderer holds plus the addition must give exactly the merged counts, or the
    // indexes would point at the wrong entries. This fails if the scene changed after addMeshes
    // ran.
    const bool fits = addition && addition->device == device_ &&
                      gpu.textures.size() + addition->textures.size() == scene.textures.size() &&
                      gpu.environmentCubeTextures.size() + addition->environmentCubeTextures.size() ==
                          scene.environmentCubes.size() &&
                      gpu.meshes.size() + addition->meshes.size() == scene.meshes.size() &&
                      n >= addition->materialCount && n - addition->materialCount >= materials.size();
    if (!fits) {
        // The unusable addition is released first; the sync functions then upload what is absent
        // directly.
        given.reset();
        syncMaterials(scene);
        syncMeshes(scene);
        return;
    }
    // Both flag lists are padded to the length of their textures before they are joined, or the
    // added flags would shift.
    gpu.oneColour.resize(gpu.textures.size(), 0);
    addition->oneColour.resize(addition->textures.size(), 0);
    gpu.oneColour.insert(gpu.oneColour.end(), addition->oneColour.begin(), addition->oneColour.end());
    addition->oneColour.clear();
    gpu.textures.insert(gpu.textures.end(), addition->textures.begin(), addition->textures.end());
    // Clearing the list completes the handover; otherwise the addition's destructor would release
    // textures now in use.
    addition->textures.clear();
    gpu.environmentCubeTextures.insert(gpu.environmentCubeTextures.end(), addition->environmentCubeTextures.begin(),
                                       addition->environmentCubeTextures.end());
    addition->environmentCubeTextures.clear();
    for (std::size_t i = materials.size(); i < n; ++i) materials.push_back(scene.materials[i]);
    const uint32_t set = uint32_t(gpu.bufferSets.size());
    gpu.bufferSets.push_back(addition->buffers);
    // Resetting the handles serves the same purpose for the buffers.
    addition->buffers = BufferSet{};
    // The added materials stand last in the merged list: with 13 materials of which 3 are new, the
    // shift is 10 and the addition's material 2 becomes 12.
    const int32_t shift = int32_t(n - addition->materialCount);
    for (auto& mesh : addition->meshes) {
        for (auto& part : mesh.parts) {
            part.bufferSet = set;
            // A part without a material keeps -1.
            if (part.material >= 0) part.material += shift;
        }
        gpu.meshes.push_back(std::move(mesh));
    }
    addition->meshes.clear();
    // addMeshes submitted the base levels only, so the smaller ones are generated now, in a
    // command buffer that follows that submit.
    if (!addition->pendingMipmaps.empty()) {
        if (SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(device_)) {
            for (auto* t : addition->pendingMipmaps) SDL_GenerateMipmapsForGPUTexture(cmd, t);
            SDL_SubmitGPUCommandBuffer(cmd);
        }
        addition->pendingMipmaps.clear();
    }
}

// Replaces the light map textures at the given indexes with the scene's present pictures. With
// keepPrevious the old texture moves to previousLightMaps, where setLightBlend drops it once the
// blend is complete.
void SdlGpuRenderer::setLotLight(const Scene& scene, const std::vector<int32_t>& indexes, bool keepPrevious) {
    SceneGpu& gpu = *currentScene_;
    std::vector<SDL_GPUTexture*> pending;
    Copy copy(device_, *staging_);
    Uploader up{device_, copy, pending};
    std::vector<std::pair<int32_t, SDL_GPUTexture*>> made;
    try {
        for (int32_t a : indexes) {
            // An index must exist both in the scene, as the source, and in the GPU list, as the
            // slot to fill.
            if (a < 0 || std::size_t(a) >= scene.textures.size() || std::size_t(a) >= gpu.textures.size() ||
                !scene.textures[std::size_t(a)].hasPixels())
                continue;
            made.push_back({a, uploadImage(up, scene.textures[std::size_t(a)], false)});
        }
    } catch (...) {
        for (auto& [a, t] : made)
            if (t) SDL_ReleaseGPUTexture(device_, t);
        throw;
    }
    // Everything is made and submitted before any slot changes, so a failure above leaves the
    // current lighting whole.
    copy.submit();
    for (auto& [a, t] : made) {
        if (gpu.oneColour.size() < gpu.textures.size()) gpu.oneColour.resize(gpu.textures.size(), 0);
        gpu.oneColour[std::size_t(a)] = t && oneColourImage(scene.textures[std::size_t(a)]);
        SDL_GPUTexture*& slot = gpu.textures[std::size_t(a)];
        auto prev = gpu.previousLightMaps.find(a);
        if (keepPrevious && slot) {
            // Only one earlier map is kept per index, so the one before it is released before its
            // entry is overwritten.
            if (prev != gpu.previousLightMaps.end() && prev->second) SDL_ReleaseGPUTexture(device_, prev->second);
            gpu.previousLightMaps[a] = slot;
        } else if (slot) {
            // Without keepPrevious the old texture has no further use; entries already in
            // previousLightMaps are left as they are.
            SDL_ReleaseGPUTexture(device_, slot);
        }
        slot = t;
    }
}

// Meant for repeated refills: the texture and its transfer buffer are kept per index and made
// again only when the size changes. The first call replaces the texture from the scene upload with
// a single-level one, so no refill needs levels generated.
void SdlGpuRenderer::updateTexture(int32_t index, const Image& image) {
    SceneGpu& gpu = *currentScene_;
    if (index < 0 || std::size_t(index) >= gpu.textures.size() || !image.hasPixels() || image.width > kMaxEdge ||
        image.height > kMaxEdge)
        return;
    // Refilled from here on: its picture is no longer known to be one colour.
    if (std::size_t(index) < gpu.oneColour.size()) gpu.oneColour[std::size_t(index)] = 0;
    // A new entry starts without size or buffer, so the first call for an index always takes the
    // branch below.
    auto& staging = gpu.textureStaging[index];
    if (staging.width != image.width || staging.height != image.height || !staging.buffer) {
        SDL_GPUTextureCreateInfo ci{};
        ci.type = SDL_GPU_TEXTURETYPE_2D;
        ci.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
        ci.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER;
        ci.width = image.width;
        ci.height = image.height;
        ci.layer_count_or_depth = 1;
        ci.num_levels = 1;
        SDL_GPUTexture* t = SDL_CreateGPUTexture(device_, &ci);
        SDL_GPUTransferBufferCreateInfo bi{SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, image.width * image.height * 4, 0};
        SDL_GPUTransferBuffer* b = SDL_CreateGPUTransferBuffer(device_, &bi);
        // Both objects are needed. If one fails, the staging entry goes but the texture in the
        // slot stays, so the old picture is still drawn.
        if (!t || !b) {
            if (t) SDL_ReleaseGPUTexture(device_, t);
            if (b) SDL_ReleaseGPUTransferBuffer(device_, b);
            if (staging.buffer) SDL_ReleaseGPUTransferBuffer(device_, staging.buffer);
            // This ends the life of the `staging` reference, hence the return straight after it.
            gpu.textureStaging.erase(index);
            return;
        }
        if (staging.buffer) SDL_ReleaseGPUTransferBuffer(device_, staging.buffer);
        if (gpu.textures[std::size_t(index)]) SDL_ReleaseGPUTexture(device_, gpu.textures[std::size_t(index)]);
        gpu.textures[std::size_t(index)] = t;
        staging = TextureStaging{image.width, image.height, b};
    }
    // Mapping with cycling gives fresh memory if an earlier refill is still waiting to be copied,
    // rather than overwriting its pixels.
    void* p = SDL_MapGPUTransferBuffer(device_, staging.buffer, true);
    if (!p) return;
    std::memcpy(p, image.pixels.data(), image.pixels.size());
    SDL_UnmapGPUTransferBuffer(device_, staging.buffer);
    SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(device_);
    if (!cmd) return;
    SDL_GPUCopyPass* pass = SDL_BeginGPUCopyPass(cmd);
    SDL_GPUTextureTransferInfo src{staging.buffer, 0, image.width, image.height};
    SDL_GPUTextureRegion dst{};
    dst.texture = gpu.textures[std::size_t(index)];
    dst.w = image.width;
    dst.h = image.height;
    dst.d = 1;
    // The texture is cycled as well, so a frame in flight keeps the old picture. That suits a copy
    // that replaces every texel.
    SDL_UploadToGPUTexture(pass, &src, &dst, true);
    SDL_EndGPUCopyPass(pass);
    SDL_SubmitGPUCommandBuffer(cmd);
}

// At 1 the current maps count fully and the earlier ones are no longer needed, so they are
// released here. At lower values they stay.
void SdlGpuRenderer::setLightBlend(float t) {
    SceneGpu& gpu = *currentScene_;
    gpu.lightBlend = std::clamp(t, 0.0f, 1.0f);
    if (gpu.lightBlend >= 1.0f) {
        for (auto& [k, tex] : gpu.previousLightMaps)
            if (tex) SDL_ReleaseGPUTexture(device_, tex);
        gpu.previousLightMaps.clear();
    }
}

// Puts the given pictures into previousLightMaps, the same map that setLotLight fills with
// replaced textures. The current light maps are not touched.
void SdlGpuRenderer::setNextLotLight(const std::map<int32_t, Image>& images) {
    SceneGpu& gpu = *currentScene_;
    std::vector<SDL_GPUTexture*> pending;
    Copy copy(device_, *staging_);
    Uploader up{device_, copy, pending};
    std::vector<std::pair<int32_t, SDL_GPUTexture*>> made;
    try {
        for (const auto& [index, img] : images)
            if (img.hasPixels()) made.push_back({index, uploadImage(up, img, false)});
    } catch (...) {
        for (auto& [a, t] : made)
            if (t) SDL_ReleaseGPUTexture(device_, t);
        throw;
    }
    copy.submit();
    for (auto& [index, t] : made) {
        // An index not yet in the map gets a null entry, so there is nothing to release for it.
        auto& slot = gpu.previousLightMaps[index];
        if (slot) SDL_ReleaseGPUTexture(device_, slot);
        slot = t;
    }
}

void SdlGpuRenderer::setLightMapImages(const std::vector<Image>& images) {
    std::vector<SDL_GPUTexture*> pending;
    Copy copy(device_, *staging_);
    Uploader up{device_, copy, pending};
    SDL_GPUTexture* t = uploadCube(up, images);
    copy.submit();
    // Unlike in setSkyCube, the old cube goes even if the new faces were unusable, so an unfit
    // list clears the cube.
    if (currentScene_->lightMapCube) SDL_ReleaseGPUTexture(device_, currentScene_->lightMapCube);
    currentScene_->lightMapCube = t;
}

void SdlGpuRenderer::setTerrainLightMap(const Image& image) {
    SceneGpu& gpu = *currentScene_;
    // Only an existing light map is replaced; a scene without one is left alone.
    if (!gpu.terrainLightMap || !image.hasPixels() || image.width > 8192 || image.height > 8192) return;
    std::vector<SDL_GPUTexture*> pending;
    Copy copy(device_, *staging_);
    Uploader up{device_, copy, pending};
    SDL_GPUTexture* t = uploadLayers(up, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, image.width, image.height, 1, 1, 4,
                                     [&](uint32_t) { return image.pixels.data(); });
    copy.submit();
    // The old map is released after the new one's copy is submitted, so a throw before that keeps
    // it in place.
    SDL_ReleaseGPUTexture(device_, gpu.terrainLightMap);
    gpu.terrainLightMap = t;
}

void SdlGpuRenderer::setTerrainLightLevel(float level) {
    // A NaN or infinite level is ignored and the last good one stays.
    if (!std::isfinite(level)) return;
    currentScene_->lightLevel = level;
    // The level is held in two places that must agree: the plain value and element 14 of the
    // terrain parameters.
    currentScene_->terrainParams[14] = level;
}

// Replaces a sky cube that already exists and does nothing in a scene without one. Faces that do
// not make a cube leave the old sky standing.
void SdlGpuRenderer::setSkyCube(const std::vector<Image>& faces) {
    if (!currentScene_->skyCube) return;
    std::vector<SDL_GPUTexture*> pending;
    Copy copy(device_, *staging_);
    Uploader up{device_, copy, pending};
    SDL_GPUTexture* t = uploadCube(up, faces);
    copy.submit();
    if (!t) return;
    SDL_ReleaseGPUTexture(device_, currentScene_->skyCube);
    currentScene_->skyCube = t;
}

} // namespace ts2::render
