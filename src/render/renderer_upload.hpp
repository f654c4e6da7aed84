#pragma once
// The staging of one upload, shared by the scene, terrain and light-map uploads.

#include "render/sdl_gpu_renderer.hpp"

#include <SDL3/SDL_gpu.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <vector>

namespace ts2::render {

namespace upload_detail {
constexpr uint32_t kChunkBytes = 16777216;
constexpr uint32_t kDedicatedBytes = 8388608;
// A scene's textures are copied in batches of about this many bytes, each submitted once staged.
constexpr std::size_t kBatchBytes = 4194304;

inline scene::Image whiteImage() {
    scene::Image img;
    img.width = img.height = 1;
    img.pixels = {255, 255, 255, 255};
    return img;
}
} // namespace upload_detail

// Staging chunks kept from one upload to the next. A fresh transfer buffer is fresh memory, which
// the system must fault in and clear before the copy into it: most of an upload's time on the
// software driver. A chunk is written by one copy at a time and mapped with cycling, so one the GPU
// still reads from gets other memory from SDL while an idle one is written again. At most
// kKeptChunks idle ones are kept, so what stays resident between loads is bounded.
class UploadStaging {
public:
    static constexpr std::size_t kKeptChunks = 1;

    explicit UploadStaging(SDL_GPUDevice* device) : device_(device) {}
    UploadStaging(const UploadStaging&) = delete;
    UploadStaging& operator=(const UploadStaging&) = delete;
    ~UploadStaging() { releaseAll(); }

    // A chunk of kChunkBytes for one copy; null when SDL can't make one.
    SDL_GPUTransferBuffer* take() {
        {
            const std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                SDL_GPUTransferBuffer* b = idle_.back();
                idle_.pop_back();
                return b;
            }
        }
        SDL_GPUTransferBufferCreateInfo ci{SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, upload_detail::kChunkBytes, 0};
        return SDL_CreateGPUTransferBuffer(device_, &ci);
    }

    // A chunk back once its copy is recorded (submitted or cancelled).
    void give(SDL_GPUTransferBuffer* b) {
        if (!b) return;
        {
            const std::lock_guard lock(mutex_);
            if (idle_.size() < kKeptChunks) {
                idle_.push_back(b);
                return;
            }
        }
        SDL_ReleaseGPUTransferBuffer(device_, b);
    }

    std::size_t idleCount() const {
        const std::lock_guard lock(mutex_);
        return idle_.size();
    }

    // Held by every copy from its first command to its submission, and by the window's presenting
    // submissions. Presenting lets SDL's Vulkan layer move resources to defragment its memory, which
    // must never happen while a loading thread makes the textures and records copies into them.
    std::recursive_mutex& gate() { return gate_; }

    void releaseAll() {
        const std::lock_guard lock(mutex_);
        for (SDL_GPUTransferBuffer* b : idle_) SDL_ReleaseGPUTransferBuffer(device_, b);
        idle_.clear();
    }

private:
    SDL_GPUDevice* device_;
    mutable std::mutex mutex_;
    std::recursive_mutex gate_;
    std::vector<SDL_GPUTransferBuffer*> idle_;
};

// One upload's staging: chunks from the renderer's staging (kept between uploads) sub-allocated at
// 512-byte steps, dedicated buffers for textures above 8 MiB, buffers in chunk-sized pieces. The
// chunks go back to the staging when the copy ends, dedicated buffers are released; a copy pass
// still open then is ended and its command buffer cancelled.
struct SdlGpuRenderer::Copy {
    SDL_GPUDevice* device = nullptr;
    UploadStaging* staging = nullptr;
    std::unique_lock<std::recursive_mutex> held; // the staging's gate, until the copy is submitted
    SDL_GPUCommandBuffer* commandBuffer = nullptr;
    SDL_GPUCopyPass* copyPass = nullptr;
    std::vector<SDL_GPUTransferBuffer*> transferBuffers; // dedicated, released at the end
    std::vector<SDL_GPUTransferBuffer*> chunks;          // from the staging, given back at the end
    SDL_GPUTransferBuffer* chunk = nullptr;
    uint8_t* mapped = nullptr;
    uint32_t used = 0;
    std::size_t staged = 0; // bytes staged by this copy

    Copy(SDL_GPUDevice* d, UploadStaging& s) : device(d), staging(&s), held(s.gate()) {
        commandBuffer = SDL_AcquireGPUCommandBuffer(device);
        if (!commandBuffer) throw gpuError("GPU command buffer");
        copyPass = SDL_BeginGPUCopyPass(commandBuffer);
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    std::pair<SDL_GPUTransferBuffer*, uint32_t> stage(const void* bytes, std::size_t length) {
        staged += length;
        if (length > upload_detail::kDedicatedBytes) {
            if (length > 0xFFFFFFFFu) return {nullptr, 0};
            SDL_GPUTransferBufferCreateInfo ci{SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, uint32_t(length), 0};
            SDL_GPUTransferBuffer* b = SDL_CreateGPUTransferBuffer(device, &ci);
            if (!b) return {nullptr, 0};
            void* p = SDL_MapGPUTransferBuffer(device, b, false);
            if (!p) {
                SDL_ReleaseGPUTransferBuffer(device, b);
                return {nullptr, 0};
            }
            std::memcpy(p, bytes, length);
            SDL_UnmapGPUTransferBuffer(device, b);
            transferBuffers.push_back(b);
            return {b, 0};
        }
        const uint32_t offset = (used + 511u) & ~511u;
        if (mapped && uint64_t(offset) + length <= upload_detail::kChunkBytes) {
            std::memcpy(mapped + offset, bytes, length);
            used = offset + uint32_t(length);
            return {chunk, offset};
        }
        unmap();
        chunk = staging->take();
        if (!chunk) return {nullptr, 0};
        chunks.push_back(chunk);
        // Cycling: a chunk an earlier copy's commands still read from is not written over.
        mapped = static_cast<uint8_t*>(SDL_MapGPUTransferBuffer(device, chunk, true));
        if (!mapped) return {nullptr, 0};
        std::memcpy(mapped, bytes, length);
        used = uint32_t(length);
        return {chunk, 0};
    }

    // Bytes into a GPU buffer from `at` on, in pieces no larger than a chunk; false when staging
    // failed.
    bool uploadBuffer(SDL_GPUBuffer* buffer, uint32_t at, const void* bytes, std::size_t length, bool cycle) {
        const auto* from = static_cast<const uint8_t*>(bytes);
        std::size_t done = 0;
        do {
            const std::size_t piece = std::min<std::size_t>(length - done, upload_detail::kDedicatedBytes);
            auto [transfer, offset] = stage(from + done, piece);
            if (!transfer) return false;
            SDL_GPUTransferBufferLocation src{transfer, offset};
            SDL_GPUBufferRegion dst{buffer, at + uint32_t(done), uint32_t(piece)};
            SDL_UploadToGPUBuffer(copyPass, &src, &dst, cycle && done == 0);
            done += piece;
        } while (done < length);
        return true;
    }

    void unmap() {
        if (mapped) SDL_UnmapGPUTransferBuffer(device, chunk);
        mapped = nullptr;
    }

    void endPass() {
        unmap();
        if (copyPass) SDL_EndGPUCopyPass(copyPass);
        copyPass = nullptr;
    }

    // Submits and waits for the GPU to finish.
    void submitAndWait() {
        endPass();
        SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commandBuffer);
        commandBuffer = nullptr;
        held.unlock();
        if (!fence) throw gpuError("GPU upload");
        SDL_WaitForGPUFences(device, true, &fence, 1);
        SDL_ReleaseGPUFence(device, fence);
    }

    // Submits and gives the fence to wait for; throws when there is none.
    SDL_GPUFence* submitWithFence() {
        endPass();
        SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commandBuffer);
        commandBuffer = nullptr;
        held.unlock();
        if (!fence) throw gpuError("GPU upload");
        return fence;
    }

    void submit() {
        endPass();
        SDL_SubmitGPUCommandBuffer(commandBuffer);
        commandBuffer = nullptr;
        held.unlock();
    }

    ~Copy() {
        unmap();
        if (copyPass) SDL_EndGPUCopyPass(copyPass);
        if (commandBuffer) SDL_CancelGPUCommandBuffer(commandBuffer);
        for (auto* b : transferBuffers) SDL_ReleaseGPUTransferBuffer(device, b);
        for (auto* b : chunks) staging->give(b);
    }
};

struct SdlGpuRenderer::Uploader {
    SDL_GPUDevice* device;
    Copy& copy;
    std::vector<SDL_GPUTexture*>& pending;
    scene::Image white = upload_detail::whiteImage();
    // Whether the device samples BC1, BC2 and BC3 textures, asked once per upload rather than per
    // texture (-1 not yet asked).
    std::array<int8_t, 3> compressedSupport{-1, -1, -1};

    bool samplesCompressed(SDL_GPUTextureFormat format) {
        const std::size_t i = format == SDL_GPU_TEXTUREFORMAT_BC1_RGBA_UNORM   ? 0
                              : format == SDL_GPU_TEXTUREFORMAT_BC2_RGBA_UNORM ? 1
                                                                               : 2;
        if (compressedSupport[i] < 0)
            compressedSupport[i] =
                SDL_GPUTextureSupportsFormat(device, format, SDL_GPU_TEXTURETYPE_2D, SDL_GPU_TEXTUREUSAGE_SAMPLER) ? 1
                                                                                                                   : 0;
        return compressedSupport[i] == 1;
    }
};

// One region of a texture from staged bytes, rows as wide as the region.
inline void uploadRegion(SDL_GPUCopyPass* pass, SDL_GPUTransferBuffer* buffer, uint32_t offset, SDL_GPUTexture* texture,
                         uint32_t level, uint32_t layer, uint32_t width, uint32_t height) {
    SDL_GPUTextureTransferInfo src{buffer, offset, width, height};
    SDL_GPUTextureRegion dst{};
    dst.texture = texture;
    dst.mip_level = level;
    dst.layer = layer;
    dst.w = width;
    dst.h = height;
    dst.d = 1;
    SDL_UploadToGPUTexture(pass, &src, &dst, false);
}

} // namespace ts2::render
