#pragma once
// The staging of one upload, shared by the scene, terrain and light-map uploads.

#include "render/sdl_gpu_renderer.hpp"

#include <SDL3/SDL_gpu.h>

#include <cstring>

namespace ts2::render {

namespace upload_detail {
constexpr uint32_t kChunkBytes = 33554432;
constexpr uint32_t kDedicatedBytes = 8388608;

inline scene::Image whiteImage() {
    scene::Image img;
    img.width = img.height = 1;
    img.pixels = {255, 255, 255, 255};
    return img;
}
} // namespace upload_detail

// One upload's staging: 32 MiB chunks sub-allocated at 512-byte steps, dedicated buffers for
// uploads above 8 MiB. Every transfer buffer is released when the copy ends; a copy pass still
// open then is ended and its command buffer cancelled.
struct SdlGpuRenderer::Copy {
    SDL_GPUDevice* device = nullptr;
    SDL_GPUCommandBuffer* commandBuffer = nullptr;
    SDL_GPUCopyPass* copyPass = nullptr;
    std::vector<SDL_GPUTransferBuffer*> transferBuffers;
    SDL_GPUTransferBuffer* chunk = nullptr;
    uint8_t* mapped = nullptr;
    uint32_t used = 0;

    explicit Copy(SDL_GPUDevice* d) : device(d) {
        commandBuffer = SDL_AcquireGPUCommandBuffer(device);
        if (!commandBuffer) throw gpuError("GPU command buffer");
        copyPass = SDL_BeginGPUCopyPass(commandBuffer);
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    std::pair<SDL_GPUTransferBuffer*, uint32_t> stage(const void* bytes, std::size_t length) {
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
        SDL_GPUTransferBufferCreateInfo ci{SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, upload_detail::kChunkBytes, 0};
        chunk = SDL_CreateGPUTransferBuffer(device, &ci);
        if (!chunk) return {nullptr, 0};
        transferBuffers.push_back(chunk);
        mapped = static_cast<uint8_t*>(SDL_MapGPUTransferBuffer(device, chunk, false));
        if (!mapped) return {nullptr, 0};
        std::memcpy(mapped, bytes, length);
        used = uint32_t(length);
        return {chunk, 0};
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
        if (!fence) throw gpuError("GPU upload");
        SDL_WaitForGPUFences(device, true, &fence, 1);
        SDL_ReleaseGPUFence(device, fence);
    }

    void submit() {
        endPass();
        SDL_SubmitGPUCommandBuffer(commandBuffer);
        commandBuffer = nullptr;
    }

    ~Copy() {
        unmap();
        if (copyPass) SDL_EndGPUCopyPass(copyPass);
        if (commandBuffer) SDL_CancelGPUCommandBuffer(commandBuffer);
        for (auto* b : transferBuffers) SDL_ReleaseGPUTransferBuffer(device, b);
    }
};

struct SdlGpuRenderer::Uploader {
    SDL_GPUDevice* device;
    Copy& copy;
    std::vector<SDL_GPUTexture*>& pending;
    scene::Image white = upload_detail::whiteImage();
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
