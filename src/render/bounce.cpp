/*
 * Feeds and draws the bounce light. The lit ground's grid, its cell volume and a list of probes
 * are copied into GPU storage buffers; one pass then reads them into a first target, and a second
 * pass draws that into another. Sizes and counts for the shader gather in bounceParams_, slots 0
 * to 19 for the grid and from 20 on for the volume, and are filled only after the matching upload
 * succeeds. drawBounce needs a level count above zero in slot 27. Uploads record copy passes, so
 * they come before the draw, with no pass open on the command buffer.
 */
#include "render/sdl_gpu_renderer.hpp"

#include <SDL3/SDL_gpu.h>

#include <cstring>

namespace ts2::render {

// Replaces the buffer with a new one that holds the bytes. The size is rounded up to a multiple of
// 16, so 20 bytes take 32; an empty input or a size above 0x7FFFFFFF gives false. The old buffer
// is released first, so after a failure the caller's pointer is null.
bool SdlGpuRenderer::uploadStorage(SDL_GPUCommandBuffer* cmd, SDL_GPUBuffer*& buffer, const void* bytes,
                                   std::size_t length) {
    if (buffer) SDL_ReleaseGPUBuffer(device_, buffer);
    buffer = nullptr;
    std::size_t const size = (length + 15) / 16 * 16;
    if (size == 0 || size > 0x7FFFFFFF) return false;
    SDL_GPUBufferCreateInfo bi{SDL_GPU_BUFFERUSAGE_GRAPHICS_STORAGE_READ, uint32_t(size), 0};
    buffer = SDL_CreateGPUBuffer(device_, &bi);
    SDL_GPUTransferBufferCreateInfo ti{SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, uint32_t(size), 0};
    SDL_GPUTransferBuffer* staging = buffer ? SDL_CreateGPUTransferBuffer(device_, &ti) : nullptr;
    auto* p = staging ? static_cast<uint8_t*>(SDL_MapGPUTransferBuffer(device_, staging, false)) : nullptr;
    if (!p) {
        if (staging) SDL_ReleaseGPUTransferBuffer(device_, staging);
        if (buffer) SDL_ReleaseGPUBuffer(device_, buffer);
        buffer = nullptr;
        return false;
    }
    // Mapped memory isn't promised to be zero, and the whole rounded size is uploaded, so this
    // keeps the padding bytes defined.
    std::memset(p, 0, size);
    std::memcpy(p, bytes, length);
    SDL_UnmapGPUTransferBuffer(device_, staging);
    SDL_GPUCopyPass* pass = SDL_BeginGPUCopyPass(cmd);
    SDL_GPUTransferBufferLocation src{staging, 0};
    SDL_GPUBufferRegion dst{buffer, 0, uint32_t(size)};
    SDL_UploadToGPUBuffer(pass, &src, &dst, false);
    SDL_EndGPUCopyPass(pass);
    // SDL holds the staging memory until the recorded copy has run, so it can be released before
    // the command buffer is submitted.
    SDL_ReleaseGPUTransferBuffer(device_, staging);
    return true;
}

void SdlGpuRenderer::uploadBounceData(const FrameContext& ctx) {
    const auto& lit = groundLight.litGround;
    if (lit != bounceGround_) {
        // Remembered before the checks, so a ground that fails them isn't tried again every frame;
        // its slots stay zero until a different one comes.
        bounceGround_ = lit;
        std::fill(bounceParams_.begin(), bounceParams_.begin() + 20, 0.0f);
        if (lit) {
            // Negative dimensions count as zero, as they would turn huge when made unsigned. With
            // 2 levels of 10 by 8, cells is 160 and wallCells is 2 * 6 * 5 * 6 = 360.
            std::size_t const cells =
                std::size_t(std::max(0, lit->levels)) * std::max(0, lit->width) * std::max(0, lit->height);
            std::size_t const wallCells = std::size_t(std::max(0, lit->levels)) * (std::max(0, lit->width) / 2 + 1) *
                                          (std::max(0, lit->height) / 2 + 1) * 6;
            const bool usable = lit->levels > 0 && !lit->direct.empty() && lit->indirect.size() == lit->direct.size() &&
                                lit->ground.size() == lit->direct.size() && lit->direct.size() == cells &&
                                (lit->walls.empty() || lit->walls.size() == wallCells);
            if (usable) {
                std::vector<std::array<float, 4>> joined;
                joined.reserve(cells * 3 + lit->walls.size());
                // The order fixes where each list starts in the one buffer: with 160 cells, direct
                // is at 0, indirect at 160, ground at 320 and the walls at 480. Slot 17 tells
                // whether walls follow.
                for (const auto* list : {&lit->direct, &lit->indirect, &lit->ground, &lit->walls})
                    joined.insert(joined.end(), list->begin(), list->end());
                if (uploadStorage(ctx.commandBuffer, bounceGridBuffer_, joined.data(), joined.size() * 16)) {
                    std::copy(lit->placement.m.begin(), lit->placement.m.end(), bounceParams_.begin());
                    bounceParams_[12] = float(lit->width);
                    bounceParams_[13] = float(lit->height);
                    bounceParams_[14] = float(lit->levels);
                    bounceParams_[15] = lit->strength;
                    bounceParams_[16] = float(groundLight.sun.level);
                    bounceParams_[17] = lit->walls.empty() ? 0.0f : 1.0f;
                }
            }
        }
    }
    // Without an uploaded grid the volume counts as absent, which clears its slots and stops
    // drawBounce. A new ground that shares the old volume keeps the buffer already filled.
    std::shared_ptr<scene::LitGround::Grid const> volume = lit && bounceParams_[14] > 0 ? lit->grid : nullptr;
    if (volume == bounceVolume_) return;
    bounceVolume_ = volume;
    std::fill(bounceParams_.begin() + 20, bounceParams_.end(), 0.0f);
    if (!volume || volume->levels <= 0 || volume->width <= 0 || volume->height <= 0 || volume->depth <= 0) return;
    uint64_t expected = 0;
    int64_t w = volume->width, h = volume->height, d = volume->depth;
    // Each level halves the sides, rounding up, with six values per cell: 5 by 4 by 3 with 2
    // levels needs 360 + 3 * 2 * 2 * 6 = 432. Stopping once the sum passes the real size keeps a
    // huge level count from looping on.
    for (int l = 0; l < volume->levels && expected <= volume->cells.size(); ++l) {
        expected += uint64_t(w) * uint64_t(h) * uint64_t(d) * 6;
        w = (w + 1) / 2;
        h = (h + 1) / 2;
        d = (d + 1) / 2;
    }
    if (expected != volume->cells.size()) return;
    if (!uploadStorage(ctx.commandBuffer, bounceVolumeBuffer_, volume->cells.data(), volume->cells.size() * 4)) return;
    std::memcpy(&bounceParams_[20], volume->origin.data(), 12);
    std::memcpy(&bounceParams_[23], &volume->cellSize, 4);
    bounceParams_[24] = float(volume->width);
    bounceParams_[25] = float(volume->height);
    bounceParams_[26] = float(volume->depth);
    bounceParams_[27] = float(volume->levels);
}

void SdlGpuRenderer::uploadBounceProbes(const FrameContext& ctx) {
    const auto& probes = groundLight.probes;
    if (probes == probeCopy_) return;
    probeCopy_ = probes;
    probeCount_ = 0;
    // Three 16-byte entries make a probe and an incomplete last one is dropped, so 7 entries give
    // 2 probes. The cap of 512 fills the fixed buffers exactly: 512 * 3 * 16 = 24576.
    std::size_t const whole = std::min<std::size_t>(probes.size() / 3, 512);
    if (whole == 0) return;
    if (!bounceProbeBuffer_) {
        SDL_GPUBufferCreateInfo bi{SDL_GPU_BUFFERUSAGE_GRAPHICS_STORAGE_READ, 24576, 0};
        bounceProbeBuffer_ = SDL_CreateGPUBuffer(device_, &bi);
    }
    if (!probeStaging_) {
        SDL_GPUTransferBufferCreateInfo ti{SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, 24576, 0};
        probeStaging_ = SDL_CreateGPUTransferBuffer(device_, &ti);
    }
    // Both probe buffers are kept between frames, so the map and the upload let SDL cycle them;
    // data that an earlier frame still reads isn't overwritten.
    void* p = bounceProbeBuffer_ && probeStaging_ ? SDL_MapGPUTransferBuffer(device_, probeStaging_, true) : nullptr;
    if (!p) return;
    std::memcpy(p, probes.data(), whole * 3 * 16);
    SDL_UnmapGPUTransferBuffer(device_, probeStaging_);
    SDL_GPUCopyPass* pass = SDL_BeginGPUCopyPass(ctx.commandBuffer);
    SDL_GPUTransferBufferLocation src{probeStaging_, 0};
    SDL_GPUBufferRegion dst{bounceProbeBuffer_, 0, uint32_t(whole * 3 * 16)};
    SDL_UploadToGPUBuffer(pass, &src, &dst, true);
    SDL_EndGPUCopyPass(pass);
    probeCount_ = uint32_t(whole);
}

bool SdlGpuRenderer::drawBounce(const FrameContext& ctx) {
    SDL_GPUTexture* bounce = occlusionTargets_[6];
    SDL_GPUTexture* bounceUp = occlusionTargets_[7];
    if (!occlusionPipelines_[kBounce] || !occlusionPipelines_[kBounceUp] || !bounce || !bounceUp ||
        !bounceVolumeBuffer_ || !(bounceParams_[27] > 0))
        return false;
    // Laid out as 0 to 15 the inverse matrix, 16 the eye, 20 the quarter size rounded up (1921
    // gives 481), 22 the full size, 24 bounceParams_, 52 the probe count; 56 floats are the 224
    // bytes pushed below.
    std::array<float, 56> block{};
    const std::array<float, 16> inverse = inverseViewProjection(ctx.view.viewProjection);
    std::copy(inverse.begin(), inverse.end(), block.begin());
    std::copy(ctx.view.camera->eye.begin(), ctx.view.camera->eye.end(), block.begin() + 16);
    block[20] = float((ctx.width + 3) / 4);
    block[21] = float((ctx.height + 3) / 4);
    block[22] = float(ctx.width);
    block[23] = float(ctx.height);
    std::copy(bounceParams_.begin(), bounceParams_.end(), block.begin() + 24);
    block[52] = bounceProbeBuffer_ ? float(probeCount_) : 0.0f;
    auto pass = [&](SDL_GPUTexture* target, int pipeline, std::initializer_list<SDL_GPUTexture*> inputs, bool storage) {
        SDL_GPUColorTargetInfo ct{};
        ct.texture = target;
        ct.load_op = SDL_GPU_LOADOP_DONT_CARE;
        ct.store_op = SDL_GPU_STOREOP_STORE;
        SDL_GPURenderPass* p = SDL_BeginGPURenderPass(ctx.commandBuffer, &ct, 1, nullptr);
        if (!p) return;
        SDL_BindGPUGraphicsPipeline(p, occlusionPipelines_[size_t(pipeline)]);
        std::array<SDL_GPUTextureSamplerBinding, 4> tb{};
        uint32_t n = 0;
        for (auto* t : inputs) tb[n++] = {t, shadowNearest_};
        SDL_BindGPUFragmentSamplers(p, 0, tb.data(), n);
        if (storage) {
            SDL_PushGPUFragmentUniformData(ctx.commandBuffer, 0, block.data(), 224);
            // All three slots get a buffer; the volume stands in for an absent one, and without a
            // probe buffer the count in the block is 0.
            SDL_GPUBuffer* buffers[3] = {bounceVolumeBuffer_,
                                         bounceProbeBuffer_ ? bounceProbeBuffer_ : bounceVolumeBuffer_,
                                         bounceGridBuffer_ ? bounceGridBuffer_ : bounceVolumeBuffer_};
            SDL_BindGPUFragmentStorageBuffers(p, 0, buffers, 3);
        }
        SDL_DrawGPUPrimitives(p, 3, 1, 0, 0);
        SDL_EndGPURenderPass(p);
    };
    // The second pass samples what the first one wrote, so the order matters. Its four inputs fill
    // the binding array completely.
    pass(bounce, kBounce, {occlusionTargets_[0], occlusionTargets_[1]}, true);
    pass(bounceUp, kBounceUp, {bounce, occlusionTargets_[0], occlusionTargets_[2], occlusionTargets_[1]}, false);
    return true;
}

} // namespace ts2::render
