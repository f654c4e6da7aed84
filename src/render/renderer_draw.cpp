/*
 * Records and submits the renderer's GPU work: window frames, offscreen pictures read back to
 * memory, and batches of shots collected later. Each entry point acquires a command buffer and
 * hands it to recordFrame, which uploads vertex data, prepares shadows, caustics, reflections and
 * occlusion, and then runs the main pass from sky and opaque items to blended items and sprites.
 * The helpers pass results through shared members such as currentScene_, lightBlock_ and
 * currentOcclusion_, so the order of steps in recordFrame matters. Flags such as drawingOffscreen
 * and pictureFamily_ pick targets and pipelines; they must be set before recording and put back
 * afterwards.
 */
#include "render/renderer_upload.hpp"
#include "render/sdl_gpu_renderer.hpp"

#include "diagnostics/log.hpp"
#include "diagnostics/timing.hpp"
#include "platform/atomic_file.hpp"

#include <SDL3/SDL_gpu.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace ts2::render {

namespace {

// Bounds both sides of an offscreen picture. At four bytes a pixel the largest one takes 8192 *
// 8192 * 4 = 268435456 bytes, which still fits the 32-bit sizes used for transfer buffers, and the
// edge doubling in drawPictures stops at 8192 at the latest.
constexpr uint32_t kMaxEdge = 8192;

// Readback copies four bytes a pixel and knows just two channel orders, so a swapchain in another
// format (a wide colour one, say) makes the picture functions refuse before they create anything.
bool pictureFormat(int format) {
    return format == SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM || format == SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM;
}

// A count other than 2, 4 or 8 falls back to one sample, so 0, 1 and 3 all give an ordinary
// target.
SDL_GPUSampleCount sdlSamples(int samples) {
    switch (samples) {
    case 8: return SDL_GPU_SAMPLECOUNT_8;
    case 4: return SDL_GPU_SAMPLECOUNT_4;
    case 2: return SDL_GPU_SAMPLECOUNT_2;
    default: return SDL_GPU_SAMPLECOUNT_1;
    }
}

// Works in place on groups of four bytes and turns BGRA into RGBA; applied twice it gives back the
// input. The i + 3 bound leaves an incomplete last pixel alone, and an empty vector is left as it
// is.
void swapRedBlue(std::vector<uint8_t>& pixels) {
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
}

} // namespace

// Multisampling takes precedence over the picture family, so a caller that may be drawing a
// picture has to rule that out before it passes true, as drawItems does.
const PipelineSet& SdlGpuRenderer::family(bool multisampled) const {
    if (multisampled) return msaaPipelines_;
    return pictureFamily_ ? picturePipelines_ : pipelines_;
}

// An existing texture is kept when its size matches; format, usage and sample count are not
// compared. Whoever changes one of those for a target has to release the target first, or the old
// texture stays in use.
bool SdlGpuRenderer::ensureTarget(RenderTarget& target, uint32_t width, uint32_t height, int format, uint32_t usage,
                                  int samples) {
    if (target.texture && target.width == width && target.height == height) return true;
    if (target.texture) SDL_ReleaseGPUTexture(device_, target.texture);
    // Emptied before the new texture is made, so a failed creation leaves a null texture and zero
    // size and the next call tries again.
    target = RenderTarget{};
    SDL_GPUTextureCreateInfo ci{};
    ci.type = SDL_GPU_TEXTURETYPE_2D;
    ci.format = SDL_GPUTextureFormat(format);
    ci.usage = usage;
    ci.width = width;
    ci.height = height;
    ci.layer_count_or_depth = 1;
    ci.num_levels = 1;
    ci.sample_count = sdlSamples(samples);
    target.texture = SDL_CreateGPUTexture(device_, &ci);
    if (target.texture) {
        target.width = width;
        target.height = height;
    }
    return target.texture != nullptr;
}

// Grows a per-frame buffer and its persistent transfer buffer to hold `needed` bytes.
bool SdlGpuRenderer::growUpload(SDL_GPUBuffer*& buffer, uint32_t& capacityBytes, SDL_GPUTransferBuffer*& transfer,
                                uint32_t& transferBytes, uint32_t usage, uint32_t needed) {
    if (!buffer || capacityBytes < needed) {
        if (buffer) SDL_ReleaseGPUBuffer(device_, buffer);
        // Doubling keeps a slowly growing frame from reallocating each time: with 1000 bytes held,
        // a need of 1001 gives 2000, while a need of 5000 gives exactly 5000. The old contents are
        // not carried over, so callers write the whole range they need after growing.
        const uint32_t size = std::max(needed, capacityBytes * 2);
        SDL_GPUBufferCreateInfo ci{};
        ci.usage = usage;
        ci.size = size;
        buffer = SDL_CreateGPUBuffer(device_, &ci);
        capacityBytes = buffer ? size : 0;
        if (!buffer) return false;
    }
    // The staging side grows on its own terms, since either buffer may exist or be large enough
    // without the other. A capacity of 0 after a failure makes the next call try again.
    if (!transfer || transferBytes < needed) {
        if (transfer) SDL_ReleaseGPUTransferBuffer(device_, transfer);
        const uint32_t size = std::max(needed, transferBytes * 2);
        SDL_GPUTransferBufferCreateInfo ci{SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD, size, 0};
        transfer = SDL_CreateGPUTransferBuffer(device_, &ci);
        transferBytes = transfer ? size : 0;
        if (!transfer) return false;
    }
    return true;
}

// Runs before any render pass, because SDL allows no copy pass inside one. The streams share a
// single copy pass, and a stream that is empty, cannot grow or cannot be mapped is left out
// without stopping the others.
bool SdlGpuRenderer::uploadFrameData(SDL_GPUCommandBuffer* cmd) {
    SDL_GPUCopyPass* pass = nullptr;
    auto upload = [&](SDL_GPUBuffer*& buffer, uint32_t& capacity, SDL_GPUTransferBuffer*& transfer,
                      uint32_t& transferBytes, uint32_t usage, uint32_t bytes, auto&& fill) {
        if (bytes == 0 || !growUpload(buffer, capacity, transfer, transferBytes, usage, bytes)) return;
        // The true asks SDL to cycle the buffer: if an earlier frame's copy is still reading it,
        // this frame gets fresh memory instead of overwriting data in flight.
        void* p = SDL_MapGPUTransferBuffer(device_, transfer, true);
        if (!p) return;
        fill(static_cast<uint8_t*>(p));
        SDL_UnmapGPUTransferBuffer(device_, transfer);
        // Opened by the first stream that has data, so a frame with nothing to upload records no
        // copy pass.
        if (!pass) pass = SDL_BeginGPUCopyPass(cmd);
        SDL_GPUTransferBufferLocation src{transfer, 0};
        SDL_GPUBufferRegion dst{buffer, 0, bytes};
        SDL_UploadToGPUBuffer(pass, &src, &dst, false);
    };
    if (!drawingOffscreen && !sprites.empty()) {
        // Each sprite becomes two triangles with their own vertices. The fill below advances 8
        // floats, or 32 bytes, for each vertex, so kSpriteVertexBytes has to agree with that; a
        // sprite then takes 6 * 32 = 192 bytes.
        const uint32_t bytes = uint32_t(sprites.size() * 6 * kSpriteVertexBytes);
        upload(spriteBuffer_, spriteBytes_, spriteTransfer_, spriteTransferBytes_, SDL_GPU_BUFFERUSAGE_VERTEX, bytes,
               [&](uint8_t* out) {
                   float* v = reinterpret_cast<float*>(out);
                   for (auto const& s : sprites) {
                       float const corners[6][4] = {{s.x0, s.y0, s.s0, s.t0}, {s.x1, s.y0, s.s1, s.t0},
                                                    {s.x1, s.y1, s.s1, s.t1}, {s.x0, s.y0, s.s0, s.t0},
                                                    {s.x1, s.y1, s.s1, s.t1}, {s.x0, s.y1, s.s0, s.t1}};
                       for (auto const& c : corners) {
                           // The first four floats are position and picture coordinates, the next
                           // four the sprite's colour, repeated on all six vertices.
                           std::memcpy(v, c, 16);
                           std::memcpy(v + 4, s.color.data(), 16);
                           v += 8;
                       }
                   }
               });
    }
    if (!particleVertices.empty()) {
        const uint32_t bytes = uint32_t(particleVertices.size() * kParticleVertexBytes);
        upload(particleBuffer_, particleBytes_, particleTransfer_, particleTransferBytes_, SDL_GPU_BUFFERUSAGE_VERTEX,
               bytes, [&](uint8_t* out) { std::memcpy(out, particleVertices.data(), bytes); });
    }
    // Unlike sprites and particles, the pool is uploaded just when the instances changed or no
    // buffer exists yet; in other frames the GPU copy from before is read again.
    if (!floatPool.empty() && (instancesChanged || !floatPoolBuffer_)) {
        // Rounds the size up to whole 16-byte units: 5 floats are 20 bytes, and (20 + 15) / 16 *
        // 16 gives 32. The fill clears the whole range first, so the tail after the last float
        // holds zeros rather than leftover memory.
        const uint32_t bytes = uint32_t((floatPool.size() * 4 + 15) / 16 * 16);
        upload(floatPoolBuffer_, floatPoolBytes_, floatPoolTransfer_, floatPoolTransferBytes_,
               SDL_GPU_BUFFERUSAGE_GRAPHICS_STORAGE_READ, bytes, [&](uint8_t* out) {
                   std::memset(out, 0, bytes);
                   std::memcpy(out, floatPool.data(), floatPool.size() * 4);
               });
        instancesChanged = false;
    }
    if (pass) SDL_EndGPUCopyPass(pass);
    return true;
}

// Turns a record's reference into something that can be bound. A negative or too large index and
// an empty slot all end at a placeholder of the matching shape: the white picture for flat
// textures, the black cube for cube maps. drawItems checks that both placeholders exist before it
// relies on this.
SDL_GPUTexture* SdlGpuRenderer::textureFor(const TextureRef& ref) const {
    const SceneGpu& gpu = *currentScene_;
    switch (ref.kind) {
    case 1:
        if (ref.index >= 0 && std::size_t(ref.index) < gpu.textures.size() && gpu.textures[std::size_t(ref.index)])
            return gpu.textures[std::size_t(ref.index)];
        return gpu.whiteTexture;
    case 2: return gpu.blackCube;
    case 3:
        if (ref.index >= 0 && std::size_t(ref.index) < gpu.environmentCubeTextures.size() &&
            gpu.environmentCubeTextures[std::size_t(ref.index)])
            return gpu.environmentCubeTextures[std::size_t(ref.index)];
        return gpu.blackCube;
    case 4: {
        auto it = gpu.previousLightMaps.find(ref.index);
        return it != gpu.previousLightMaps.end() && it->second ? it->second : gpu.whiteTexture;
    }
    default: return gpu.whiteTexture;
    }
}

// The frame's instance model rows into the scene's instance buffer, before any pass reads them.
bool SdlGpuRenderer::uploadInstanceRows(SDL_GPUCommandBuffer* cmd) {
    SceneGpu& gpu = *currentScene_;
    const auto& rows = lists_.instanceRows;
    // No rows means no instanced data this frame, which counts as success. A false from any later
    // step tells recordFrame to undo the grouping, because the grouped draws would read rows that
    // never arrived.
    if (rows.empty()) return true;
    const uint32_t bytes = uint32_t(rows.size() * 4);
    if (!growUpload(gpu.instanceRows, gpu.instanceRowBytes, gpu.instanceTransfer, gpu.instanceTransferBytes,
                    SDL_GPU_BUFFERUSAGE_VERTEX, bytes))
        return false;
    void* p = SDL_MapGPUTransferBuffer(device_, gpu.instanceTransfer, true);
    if (!p) return false;
    std::memcpy(p, rows.data(), bytes);
    SDL_UnmapGPUTransferBuffer(device_, gpu.instanceTransfer);
    SDL_GPUCopyPass* pass = SDL_BeginGPUCopyPass(cmd);
    if (!pass) return false;
    SDL_GPUTransferBufferLocation src{gpu.instanceTransfer, 0};
    SDL_GPUBufferRegion dst{gpu.instanceRows, 0, bytes};
    SDL_UploadToGPUBuffer(pass, &src, &dst, false);
    SDL_EndGPUCopyPass(pass);
    return true;
}

// Draws a list into the open pass and rebinds only what differs from the previous item. When
// given, records must hold an entry for each item at the same index, and runs the number of
// instances: 3, 0, 0, 1 makes two draws, as an item with 0 is already covered by another item's
// run. Without records each item's record is built here, and without runs each item is drawn once.
void SdlGpuRenderer::drawItems(FrameContext& ctx, const std::vector<DrawItem>& items, int blended,
                               const std::vector<DrawRecord>* records, bool overPrepass,
                               const std::vector<uint32_t>* runs) {
    const SceneGpu& gpu = *currentScene_;
    // Unused texture slots are filled with these two, so without them there is nothing valid to
    // bind and the whole list is skipped.
    if (!gpu.whiteTexture || !gpu.blackCube) return;
    // Worked out again here because the list may be drawn into other passes than the main one. A
    // pipeline's sample count has to match its pass, and a pass whose size differs from the
    // multisampled target gets the single-sample family.
    const bool multisampled = sampleCount_ > 1 && !drawingOffscreen && msaaColour_.texture && ctx.pass &&
                              !pictureFamily_ && ctx.width == msaaColour_.width && ctx.height == msaaColour_.height;
    const PipelineSet& plain = family(multisampled);
    const PipelineSet& set = ctx.depthClip ? clippedScenePipelines_ : plain;
    DrawInputs in{*this, *this, ctx.view, true};
    SDL_GPUGraphicsPipeline* lastPipeline = nullptr;
    SDL_GPUBuffer* lastIndex = nullptr;
    // The vertex buffers bound for unskinned parts, which read their vertices from the start and
    // their instances' model rows from where the draw's first is; none after a skinned part or a
    // special surface bound others.
    std::array<SDL_GPUBufferBinding, 2> lastVertices{};
    std::array<SDL_GPUTexture*, 16> lastTextures{};
    std::array<SDL_GPUSampler*, 16> lastSamplers{};
    bool samplersBound = false;
    bool poolBound = false;
    for (std::size_t n = 0; n < items.size(); ++n) {
        const uint32_t instances = runs && n < runs->size() ? (*runs)[n] : 1;
        if (instances == 0) continue;
        const DrawItem& item = items[n];
        const PartGpu& part = *item.part;
        // A part with a stale set number or missing buffers is passed over while the rest of the
        // list goes on. Skinned parts also need the skin buffer and the float pool, which their
        // vertex stage reads.
        if (part.bufferSet >= gpu.bufferSets.size()) continue;
        const BufferSet& buffers = gpu.bufferSets[part.bufferSet];
        if (!buffers.vertices || !buffers.indices) continue;
        if (part.skinned && (!buffers.skin || !floatPoolBuffer_)) continue;
        const scene::Material* mat = item.material;
        if (mat && (mat->waterNormals || mat->poolBody || mat->waterSurface || mat->mirror)) {
            const int special = drawWaterSurface(ctx, item);
            if (special != 0) {
                // drawWaterSurface reports a nonzero result once it has dealt with the item, and
                // it records its own bindings on this pass. Everything remembered is dropped so
                // the next item binds afresh; keeping it would leave that item drawing with the
                // surface's state. A zero result falls through to the ordinary path.
                lastPipeline = nullptr;
                lastIndex = nullptr;
                lastVertices = {};
                samplersBound = false;
                poolBound = false;
                continue;
            }
        }
        // The first matching test wins, so their order matters. Wire beats everything, a decal
        // counts only in a blended list, and the prepass variant comes before the blend modes. For
        // example, a decal with blendMode 5 gets 9 in a blended list, not 3, while in the opaque
        // list over the prepass it gets 5.
        int mode = blended;
        if (mat && mat->wire) mode = mat->wireBehind ? 10 : 8;
        else if (mat && mat->decal && blended == 1) mode = 9;
        else if (overPrepass) mode = 5;
        else if (blended == 1) {
            // A mark on the instance overrides whatever blend mode the material asks for.
            if (item.instance->mark) mode = 2;
            else if (mat && mat->blendMode == 4) mode = 2;
            else if (mat && mat->blendMode == 5) mode = 3;
            else if (mat && mat->blendMode == 6) mode = 6;
            else if (mat && (mat->hairBlend || mat->blendWritesDepth)) mode = 4;
            else mode = 1;
        }
        const bool twoSided = mat && mat->twoSided;
        const int index = scenePipelineIndex(part.skinned, twoSided, mode);
        SDL_GPUGraphicsPipeline* pipeline = set[index];
        if (!pipeline) continue;
        // Copied rather than referenced, since the grey written below must not reach the shared
        // list, which the occlusion pass and the main pass both use.
        if (records) record_ = (*records)[n];
        else buildDrawRecord(in, item, blended, record_);
        // A mirror arrives here when drawWaterSurface left it undrawn. In a clipped pass or a
        // picture it has no reflection to show and takes an even grey instead.
        if (mat && mat->mirror && (ctx.depthClip || pictureFamily_)) {
            const float grey[3] = {0.4f, 0.4f, 0.4f};
            record_.setFloats(inFragment(draw_fragment::diffuse), grey, 3);
        }
        // Most draws need few of the scene shader's parts; the software driver would run them all.
        if (&set == &pipelines_ && plainScenePipelines_[index] && plainSceneRecord(record_, lightBlock_))
            pipeline = plainScenePipelines_[index];
        if (buffers.indices != lastIndex) {
            SDL_GPUBufferBinding ib{buffers.indices, 0};
            SDL_BindGPUIndexBuffer(ctx.pass, &ib, SDL_GPU_INDEXELEMENTSIZE_32BIT);
            lastIndex = buffers.indices;
        }
        if (pipeline != lastPipeline) {
            SDL_BindGPUGraphicsPipeline(ctx.pass, pipeline);
            lastPipeline = pipeline;
            // Samplers and storage buffers are bound again after a pipeline change; the index and
            // vertex bindings carry over and keep their remembered values.
            samplersBound = false;
            poolBound = false;
        }
        // Unskinned parts send only the bytes in front of the bones, which spares copying a bone
        // block they do not use.
        SDL_PushGPUVertexUniformData(ctx.commandBuffer, 0, record_.vertex.data(),
                                     part.skinned ? draw_vertex::size : draw_vertex::boneOffset);
        SDL_PushGPUFragmentUniformData(ctx.commandBuffer, 0, record_.fragment.data(), draw_fragment::size);
        std::array<SDL_GPUTexture*, 16> textures{};
        std::array<SDL_GPUSampler*, 16> samplers{};
        // The software driver runs every branch of the scene shader and samples each slot with code
        // made for its sampler, so a slot this draw leaves unread (or whose picture is one colour)
        // takes the cheapest filter: the picture comes out the same. Anisotropic filtering costs
        // that driver most of a frame, so one-colour scene textures matter as much as placeholders.
        for (int s = 0; s < 8; ++s) {
            const TextureRef& ref = record_.textures[size_t(s)];
            textures[size_t(s)] = textureFor(ref);
            const bool oneColour = textures[size_t(s)] == gpu.whiteTexture || textures[size_t(s)] == gpu.blackCube ||
                                   (ref.kind == 1 && ref.index >= 0 && std::size_t(ref.index) < gpu.oneColour.size() &&
                                    gpu.oneColour[std::size_t(ref.index)] != 0);
            samplers[size_t(s)] = oneColour || !sceneSlotRead(record_, s) ? nearestRepeat_
                                  : record_.textures[size_t(s)].clamp     ? linearClamp_
                                                                          : linearRepeat_;
        }
        // Slots 8 to 15 hold pictures shared by the whole pass. Only the sampler of slot 12
        // depends on the item's own record, so neighbouring draws often compare equal below and
        // skip the rebinding.
        textures[8] = simShadowPictures_[1];
        samplers[8] = lightBlock_.getFloat(frame_light::casterCount) > 0.5f ? shadowLinear_ : shadowNearest_;
        textures[9] = objectShadowTextures_[0];
        samplers[9] = lightBlock_.getFloat(frame_light::objectShadowsOn) > 0.5f ? shadowLinear_ : shadowNearest_;
        textures[10] = objectShadowTextures_[1];
        textures[11] = objectShadowTextures_[2];
        textures[12] = causticsPicture_;
        samplers[12] =
            record_.getFloat(inFragment(draw_fragment::causticsMode)) > 0.5f ? linearRepeat_ : shadowNearest_;
        textures[13] = poolShadowMap_;
        // recordFrame clears currentOcclusion_ at its start, so lists drawn before the occlusion
        // is ready, reflections among them, read the neutral placeholder.
        textures[14] = currentOcclusion_ ? currentOcclusion_ : placeholderOcclusion_;
        textures[15] = objectShadowTextures_[3];
        for (int s : {10, 11, 13, 14, 15}) samplers[size_t(s)] = shadowNearest_;
        if (!samplersBound || textures != lastTextures || samplers != lastSamplers) {
            std::array<SDL_GPUTextureSamplerBinding, 16> bindings{};
            for (int s = 0; s < 16; ++s) bindings[size_t(s)] = {textures[size_t(s)], samplers[size_t(s)]};
            SDL_BindGPUFragmentSamplers(ctx.pass, 0, bindings.data(), 16);
            // Ordinary items have no data for the two fragment storage slots, but the slots still
            // need a buffer bound.
            SDL_GPUBuffer* storage[2] = {placeholderBuffer_, placeholderBuffer_};
            SDL_BindGPUFragmentStorageBuffers(ctx.pass, 0, storage, 2);
            lastTextures = textures;
            lastSamplers = samplers;
            samplersBound = true;
        }
        if (part.skinned) {
            // The base vertex goes into the byte offset here, because the skin data starts at an
            // offset of its own and a vertex offset in the draw call would shift both streams.
            // With baseVertex 100, index 0 reads vertex 100 and the first entry at skinOffset. The
            // draw calls below therefore pass 0 for skinned parts.
            SDL_GPUBufferBinding vb[2] = {{buffers.vertices, kSceneVertexBytes * part.baseVertex},
                                          {buffers.skin, part.skinOffset}};
            SDL_BindGPUVertexBuffers(ctx.pass, 0, vb, 2);
            // The null buffers left here match no real binding, so the next unskinned part binds
            // its own pair.
            lastVertices = {};
            if (!poolBound) {
                SDL_GPUBuffer* storage[2] = {floatPoolBuffer_, buffers.morphs ? buffers.morphs : placeholderBuffer_};
                SDL_BindGPUVertexStorageBuffers(ctx.pass, 0, storage, 2);
                poolBound = true;
            }
        } else {
            std::array<SDL_GPUBufferBinding, 2> vb{};
            // The second binding's offset points at the first model row of this draw, which is why
            // the draw calls can leave their first instance at 0 and why a changed offset alone
            // forces a rebind.
            sceneVertexBindings(gpu, buffers, instanceFirstOf(record_), vb.data());
            if (vb[0].buffer != lastVertices[0].buffer || vb[1].buffer != lastVertices[1].buffer ||
                vb[1].offset != lastVertices[1].offset) {
                SDL_BindGPUVertexBuffers(ctx.pass, 0, vb.data(), 2);
                lastVertices = vb;
            }
        }
        // Lays down the part's depth with the mode 7 pipeline before its colour is blended. It
        // draws one instance, which fits because the blended lists are passed without runs. The
        // item's pipeline is bound again afterwards, so lastPipeline stays true.
        if (blended == 1 && needsDepthPrepass(item)) {
            if (SDL_GPUGraphicsPipeline* depthOnly = set[scenePipelineIndex(part.skinned, twoSided, 7)]) {
                SDL_BindGPUGraphicsPipeline(ctx.pass, depthOnly);
                SDL_DrawGPUIndexedPrimitives(ctx.pass, part.indexCount, 1, part.firstIndex,
                                             part.skinned ? 0 : int32_t(part.baseVertex), 0);
                SDL_BindGPUGraphicsPipeline(ctx.pass, pipeline);
            }
        }
        SDL_DrawGPUIndexedPrimitives(ctx.pass, part.indexCount, instances, part.firstIndex,
                                     part.skinned ? 0 : int32_t(part.baseVertex), 0);
        ++lists_.draws;
    }
}

// A batch that fails a check is dropped without a message. The end of its range is summed in 64
// bits, because a start near the top of the 32-bit range plus the count would wrap and pass the
// comparison. The limit on blendKind keeps the lookup within the eight particle pipelines.
void SdlGpuRenderer::drawParticleBatch(FrameContext& ctx, const ParticleBatch& b) {
    const SceneGpu& gpu = *currentScene_;
    // A negative start or count would reach outside the vertex buffer: skipped like an overrun.
    if (!particleBuffer_ || b.texture < 0 || !hasTexture(b.texture) || b.first < 0 || b.count <= 0 ||
        int64_t(b.first) + b.count > int64_t(particleVertices.size()) || b.blendKind >= 8)
        return;
    SDL_GPUGraphicsPipeline* pipeline = pipelines_[kParticlePipelines + b.blendKind];
    if (!pipeline) return;
    SDL_BindGPUGraphicsPipeline(ctx.pass, pipeline);
    SDL_PushGPUVertexUniformData(ctx.commandBuffer, 0, ctx.view.viewProjection.data(), 64);
    // Blend kind 3 gets a cut of 128 / 255, about 0.5; the other kinds get 1 / 255, about 0.004.
    const float threshold[4] = {b.blendKind == 3 ? 128.0f / 255.0f : 1.0f / 255.0f, 0, 0, 0};
    SDL_PushGPUFragmentUniformData(ctx.commandBuffer, 0, threshold, 16);
    SDL_GPUBufferBinding vb{particleBuffer_, 0};
    SDL_BindGPUVertexBuffers(ctx.pass, 0, &vb, 1);
    SDL_GPUTextureSamplerBinding tb{gpu.textures[std::size_t(b.texture)], linearClampNoMips_};
    SDL_BindGPUFragmentSamplers(ctx.pass, 0, &tb, 1);
    SDL_DrawGPUPrimitives(ctx.pass, uint32_t(b.count), 1, uint32_t(b.first), 0);
}

// Merges two lists that both have to be in rising order, items by key and batches by layer. An
// item whose key equals a batch's layer is drawn before that batch. With keys 1, 3, 5 and layers
// 3, 4 the order is items 1 and 3, the first batch, the second batch, then item 5.
void SdlGpuRenderer::drawBlendedWithParticles(FrameContext& ctx, const std::vector<DrawItem>& items) {
    if (particleBatches.empty()) {
        drawItems(ctx, items, 1, nullptr, false);
        return;
    }
    std::size_t cursor = 0;
    // Keeps its storage between calls, so cutting the list into spans does not allocate in each
    // frame once it has grown large enough.
    thread_local std::vector<DrawItem> span;
    for (const auto& batch : particleBatches) {
        std::size_t end = cursor;
        while (end < items.size() && items[end].key <= batch.layer) ++end;
        if (end > cursor) {
            span.assign(items.begin() + std::ptrdiff_t(cursor), items.begin() + std::ptrdiff_t(end));
            drawItems(ctx, span, 1, nullptr, false);
        }
        cursor = end;
        drawParticleBatch(ctx, batch);
    }
    // Items above the last batch's layer have not been reached by the loop and are drawn here, on
    // top of the particles.
    if (cursor < items.size()) {
        span.assign(items.begin() + std::ptrdiff_t(cursor), items.end());
        drawItems(ctx, span, 1, nullptr, false);
    }
}

void SdlGpuRenderer::drawSky(FrameContext& ctx) {
    const Camera& cam = *ctx.view.camera;
    SDL_GPUTexture* sky = currentScene_->skyCube;
    // A left edge below the right one marks an orthographic camera, which has no spread of view
    // rays to look a cube map up with, so it gets no sky.
    if (!sky || !(cam.orthoLeft >= cam.orthoRight) || !pipelines_[kSkyPipeline]) return;
    std::array<float, 3> f{cam.target[0] - cam.eye[0], cam.target[1] - cam.eye[1], cam.target[2] - cam.eye[2]};
    auto norm = [](std::array<float, 3> v) {
        float const l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return l > 0 ? std::array<float, 3>{v[0] / l, v[1] / l, v[2] / l} : v;
    };
    auto cross = [](std::array<float, 3> a, std::array<float, 3> b) {
        return std::array<float, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    f = norm(f);
    auto r = cross(f, {0, 0, 1});
    // Looking straight up or down makes the view direction parallel to the z axis and the product
    // zero. The camera's own up vector then gives the sideways direction; without it the
    // normalised vector would stay zero and the sky would collapse.
    if (r[0] * r[0] + r[1] * r[1] + r[2] * r[2] < 1e-8f) r = cross(cam.up, f);
    r = norm(r);
    const auto u = cross(r, f);
    // Half the view height at distance 1, widened by the aspect for the horizontal. A vertical
    // field of 90 degrees with aspect 2 gives an up vector of length 1 and a right vector of
    // length 2, so forward plus a fraction of each reaches the edges of the view.
    const float t = std::tan(ctx.view.verticalFov / 2), a = ctx.view.aspect;
    const float block[12] = {r[0] * t * a, r[1] * t * a, r[2] * t * a, 0, u[0] * t, u[1] * t, u[2] * t, 0,
                             f[0],         f[1],         f[2],         1};
    SDL_BindGPUGraphicsPipeline(ctx.pass, pipelines_[kSkyPipeline]);
    SDL_PushGPUFragmentUniformData(ctx.commandBuffer, 0, block, sizeof block);
    SDL_GPUTextureSamplerBinding tb{sky, linearRepeat_};
    SDL_BindGPUFragmentSamplers(ctx.pass, 0, &tb, 1);
    // No vertex buffer is bound for this draw; the vertex stage has to place the three corners by
    // itself.
    SDL_DrawGPUPrimitives(ctx.pass, 3, 1, 0, 0);
}

// Walks the sprites in their given order and joins neighbours with the same picture into one draw.
// Pictures 4, 4, 7, 4 make three draws: the last is not joined to the first two, because later
// sprites have to cover earlier ones.
void SdlGpuRenderer::drawSprites(FrameContext& ctx) {
    // A pass without a depth target needs a pipeline made without one; recordFrame sets depthless
    // only after checking that this pipeline exists.
    SDL_GPUGraphicsPipeline* pipeline =
        ctx.depthless ? fixedPipelines_[size_t(FixedPipeline::SpriteWithoutDepth)] : family(false)[kSpritePipeline];
    if (!pipeline) pipeline = pipelines_[kSpritePipeline];
    if (!pipeline || !spriteBuffer_) return;
    // A run whose picture and colours are wholly opaque blends to its own colour: it is drawn
    // without blending, which spares the software driver reading back every pixel it covers.
    SDL_GPUGraphicsPipeline* opaquePipeline =
        ctx.depthless ? fixedPipelines_[size_t(FixedPipeline::OpaqueSpriteWithoutDepth)]
        : sampleCount_ <= 1 && pipeline == family(false)[kSpritePipeline] && !pictureFamily_
            ? fixedPipelines_[size_t(FixedPipeline::OpaqueSprite)]
            : nullptr;
    SDL_GPUGraphicsPipeline* bound = nullptr;
    const float size[4] = {float(ctx.width), float(ctx.height), 0, 0};
    SDL_GPUBufferBinding vb{spriteBuffer_, 0};
    std::size_t i = 0;
    while (i < sprites.size()) {
        std::size_t e = i + 1;
        while (e < sprites.size() && sprites[e].picture == sprites[i].picture) ++e;
        SDL_GPUTexture* texture = nullptr;
        float w = 1, h = 1;
        const int32_t index = sprites[i].picture;
        // An index outside the list or a picture without a texture falls back to white, so such a
        // sprite shows as a plain rectangle in its own colour, with a picture size of 1 by 1.
        if (index >= 0 && std::size_t(index) < pictures_.size() && pictures_[std::size_t(index)].texture) {
            const auto& p = pictures_[std::size_t(index)];
            texture = p.texture;
            w = float(p.width);
            h = float(p.height);
        } else {
            texture = currentScene_->whiteTexture;
        }
        if (texture) {
            bool opaque =
                opaquePipeline && texture != currentScene_->whiteTexture && pictures_[std::size_t(index)].opaque;
            // One sprite with alpha below 1 sends the whole run through the blending pipeline. The
            // white texture is excluded just above, before pictures_ is indexed, because its
            // sprite index may be out of range.
            for (std::size_t k = i; k < e && opaque; ++k) opaque = sprites[k].color[3] == 1.0f;
            if (SDL_GPUGraphicsPipeline* wanted = opaque ? opaquePipeline : pipeline; wanted != bound) {
                SDL_BindGPUGraphicsPipeline(ctx.pass, wanted);
                SDL_PushGPUVertexUniformData(ctx.commandBuffer, 0, size, 16);
                SDL_BindGPUVertexBuffers(ctx.pass, 0, &vb, 1);
                bound = wanted;
            }
            SDL_GPUTextureSamplerBinding tb{texture, linearClampNoMips_};
            SDL_BindGPUFragmentSamplers(ctx.pass, 0, &tb, 1);
            const float pic[4] = {w, h, uiScale, 0};
            SDL_PushGPUFragmentUniformData(ctx.commandBuffer, 0, pic, 16);
            // Sprite i starts at vertex 6 * i, so a run of sprites 2 to 4 draws 18 vertices
            // starting at vertex 12.
            SDL_DrawGPUPrimitives(ctx.pass, uint32_t(6 * (e - i)), 1, uint32_t(6 * i), 0);
        }
        i = e;
    }
}

// Records a whole frame but neither submits nor cancels the command buffer; that stays with the
// caller, also after a false result. Copies and preparatory passes come first because SDL allows
// one pass open at a time, and the main pass reads what they produced.
bool SdlGpuRenderer::recordFrame(SDL_GPUCommandBuffer* cmd, SDL_GPUTexture* target, uint32_t width, uint32_t height,
                                 const Camera& camera) {
    timing::Scope scope("record frame");
    currentOcclusion_ = nullptr; // the neutral occlusion until this frame draws its own
    bool multisampled = false;
    RenderTarget* depth = nullptr;
    // Only the window's frames are multisampled. If either target cannot be made, the frame goes
    // on with single samples instead of failing.
    if (sampleCount_ > 1 && !drawingOffscreen && !pictureFamily_) {
        const bool colour =
            ensureTarget(msaaColour_, width, height, swapchainFormat_, SDL_GPU_TEXTUREUSAGE_COLOR_TARGET, sampleCount_);
        const bool depthOk = colour && ensureTarget(msaaDepth_, width, height, SDL_GPU_TEXTUREFORMAT_D32_FLOAT,
                                                    SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET, sampleCount_);
        if (colour && depthOk) {
            multisampled = true;
            depth = &msaaDepth_;
        } else {
            log::warnOnce("smooth edges: no video memory for its targets, so edges stay as they are",
                          "src/render/renderer_draw", 554);
        }
    }
    if (!multisampled) {
        // A picture shot brings its own depth target. Offscreen and window drawing otherwise keep
        // separate ones, so that switching between their sizes does not recreate a texture each
        // time.
        depth = overrideDepth_ ? overrideDepth_ : (drawingOffscreen ? &offscreenDepth_ : &windowDepth_);
        if (!ensureTarget(*depth, width, height, SDL_GPU_TEXTUREFORMAT_D32_FLOAT,
                          SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET, 1))
            return false;
    }
    uploadFrameData(cmd);
    FrameContext ctx;
    ctx.view = viewFor(camera, width, height);
    ctx.commandBuffer = cmd;
    ctx.width = width;
    ctx.height = height;
    ctx.drawWorld = worldShown && !drawingOffscreen;
    if (ctx.drawWorld) {
        updateObjectShadows(ctx);
        uploadBounceData(ctx);
        uploadBounceProbes(ctx);
    }
    const uint64_t casters = ctx.drawWorld ? drawSimShadows(ctx) : 0;
    // Has to follow the shadow pass, whose caster result it takes, and come before the setters
    // below, which add this frame's object shadow and bounce values to the block it builds.
    buildLightBlock(*this, casters, lightBlock_);
    if (ctx.drawWorld) {
        lightBlock_.setFloats(frame_light::objectShadowA, shadowGrid_.data(), 4);
        lightBlock_.setFloats(frame_light::objectShadowB, shadowMaskPlacement_.data(), 12);
        lightBlock_.setFloats(frame_light::objectShadowC, shadowMaskSizes_.data(), 4);
        lightBlock_.setFloats(frame_light::bounceParams, bounceParams_.data(), 28);
    }
    if (const SceneGpu& gpu = *currentScene_; gpu.terrainVertices) {
        lightBlock_.setFloats(frame_light::waterParams, gpu.waterParams.data(), 4);
        lightBlock_.setFloats(frame_light::gradientColors, &gpu.gradientColors[0][0], 256);
        lightBlock_.setFloat(frame_light::waterLevel, gpu.waterLevel);
        lightBlock_.setFloat(frame_light::gridSizeX, gpu.gridBuffer ? gpu.gridSize[0] : 0.0f);
        lightBlock_.setFloat(frame_light::gridSizeY, gpu.gridBuffer ? gpu.gridSize[1] : 0.0f);
        lightBlock_.setFloat(frame_light::lightLevel, gpu.lightLevel);
        lightBlock_.setFloats(frame_light::gridPlacement, gpu.gridPlacement.data(), 4);
    }
    if (shotShownList_) drawShotCaustics(ctx);
    DrawInputs in{*this, *this, ctx.view, true};
    buildDrawLists(in, lists_);
    findWaterItems(ctx);
    if (!shotShownList_) {
        // Reads what findWaterItems just stored, which in turn needs the finished draw lists. The
        // pool comes first; the water counts only when its material names a caustics texture.
        // Picture shots with a shown list took the other path, before the lists were built.
        const DrawItem* item = poolItem_;
        if (!item && waterItem_ && waterItem_->material->causticsTexture >= 0) item = waterItem_;
        causticsDrawn = item && drawCaustics(ctx, *item, lightBlock_, true);
        if (causticsDrawn) drawnCausticsKey_ = 0;
    }
    // Fragment slot 1 stays in force for later draws on this command buffer, and drawItems pushes
    // only slot 0. Any later change to lightBlock_ therefore has to be pushed again to take
    // effect.
    SDL_PushGPUFragmentUniformData(cmd, 1, lightBlock_.bytes.data(), uint32_t(lightBlock_.bytes.size()));
    if (ctx.drawWorld && currentScene_->terrainIndexCount > 0 && currentScene_->seaIndexCount > 0)
        ctx.seaTargetsReady = ensureTargetPair(seaReflection_, width, height);
    drawWaterReflections(ctx);
    // Emptied even when no mirrors are drawn, so entries from an earlier frame cannot be used in
    // this one.
    mirrorDraws_.clear();
    if (ctx.drawWorld && extraViewerReflection && !pictureFamily_ && !shotShownList_ && pipelines_[kMirrorPipeline])
        drawMirrors(ctx, lists_.opaque, lists_.unsortedBlended);
    // The opaque list's records once for the occlusion and the main pass, and its repeated parts
    // grouped into instanced draws.
    const DrawInputs recordsIn{*this, *this, ctx.view, true};
    // The vector grows but does not shrink, which keeps its records' storage between frames. It
    // can be longer than the list, so code reading it has to go by the list's size.
    if (opaqueRecords_.size() < lists_.opaque.size()) opaqueRecords_.resize(lists_.opaque.size());
    for (std::size_t i = 0; i < lists_.opaque.size(); ++i)
        buildDrawRecord(recordsIn, lists_.opaque[i], 0, opaqueRecords_[i]);
    groupInstances(lists_.opaque, opaqueRecords_, lists_.opaqueRuns, lists_.instanceRows);
    // Grouping rewrites records and runs to rely on the uploaded rows. When the upload fails, this
    // puts the list back to one draw for each item, and nothing goes missing from the picture.
    if (!uploadInstanceRows(cmd)) ungroupInstances(lists_.opaque.size(), opaqueRecords_, lists_.opaqueRuns);
    bool occlusionDrawn = false;
    if (ctx.drawWorld) {
        // Lit ground needs the occlusion even when its strength is zero. The targets are set up
        // again only when this need changes, not in each frame.
        const bool needed = occlusionStrength_ <= 0 && groundLight.litGround != nullptr;
        if (needed != occlusionNeeded_) {
            occlusionNeeded_ = needed;
            applyOcclusion();
        }
        if (ensureOcclusionTargets(width, height)) {
            drawOcclusion(ctx, lists_.opaque, opaqueRecords_, &lists_.opaqueRuns);
            // From here on drawItems binds the finished occlusion in slot 14; if the bounce is
            // drawn too, its own result takes that place.
            currentOcclusion_ = occlusionTargets_[2];
            occlusionDrawn = true;
            if (drawBounce(ctx)) {
                currentOcclusion_ = occlusionTargets_[7];
                lightBlock_.setFloat(frame_light::bounceDrawn, 1.0f);
            }
            // Which of the two switches is set depends on whether the strength is above zero. The
            // block is pushed again because the copy sent earlier was made without it, and the
            // switches are cleared before the blended lists.
            lightBlock_.setFloat(occlusionStrength_ > 0 ? 1456 : 1460, 1.0f);
            SDL_PushGPUFragmentUniformData(cmd, 1, lightBlock_.bytes.data(), uint32_t(lightBlock_.bytes.size()));
        }
    }

    SDL_GPUColorTargetInfo colour{};
    colour.texture = multisampled ? msaaColour_.texture : target;
    // Offscreen pictures start fully transparent, so whatever is not drawn over keeps alpha 0; the
    // window starts from an opaque background.
    colour.clear_color =
        drawingOffscreen ? SDL_FColor{0, 0, 0, 0} : SDL_FColor{clearColor[0], clearColor[1], clearColor[2], 1};
    colour.load_op = SDL_GPU_LOADOP_CLEAR;
    if (multisampled) {
        // Resolving writes the averaged samples into the real target at the end of the pass, and
        // the multisampled texture itself need not be kept.
        colour.store_op = SDL_GPU_STOREOP_RESOLVE;
        colour.resolve_texture = target;
    } else {
        colour.store_op = SDL_GPU_STOREOP_STORE;
    }
    SDL_GPUDepthStencilTargetInfo depthInfo{};
    // Over the occlusion's depth pre-pass the opaque scene's depth is already there: the main pass
    // loads it and draws the opaque list without writing depth again.
    bool overPrepass = occlusionDrawn && !multisampled && !pictureFamily_ && !overrideDepth_ &&
                       lightBlock_.getFloat(frame_light::hiddenAreaCount) == 0.0f;
    // A single water or pool material turns the shortcut off for the whole pass. Such items go
    // through drawWaterSurface, which is not given overPrepass, so the pass has to clear and write
    // its depth in the normal way.
    for (const auto& item : lists_.opaque)
        if (item.material && (item.material->waterNormals || item.material->poolBody || item.material->waterSurface))
            overPrepass = false;
    depthInfo.texture = overPrepass ? occlusionTargets_[0] : depth->texture;
    // Depth is cleared to 0, the low end of the range, so nearer surfaces have to carry greater
    // values.
    depthInfo.clear_depth = 0.0f;
    depthInfo.load_op = overPrepass ? SDL_GPU_LOADOP_LOAD : SDL_GPU_LOADOP_CLEAR;
    depthInfo.store_op = drawingOffscreen ? SDL_GPU_STOREOP_DONT_CARE : SDL_GPU_STOREOP_STORE;
    depthInfo.stencil_load_op = SDL_GPU_LOADOP_DONT_CARE;
    depthInfo.stencil_store_op = SDL_GPU_STOREOP_DONT_CARE;
    // Without the world and with empty draw lists the pass draws only sprites, which never test
    // depth: it goes without its depth target, which the software driver would clear and store
    // for nothing in every menu frame.
    ctx.depthless = !ctx.drawWorld && !multisampled && lists_.opaque.empty() && lists_.unsortedBlended.empty() &&
                    lists_.sortedBlended.empty() && fixedPipelines_[size_t(FixedPipeline::SpriteWithoutDepth)];
    ctx.pass = SDL_BeginGPURenderPass(cmd, &colour, 1, ctx.depthless ? nullptr : &depthInfo);
    if (!ctx.pass) return false;
    if (ctx.drawWorld) drawSky(ctx);
    // Uses the same records and runs as the occlusion pass, so the geometry lands on the same
    // depth that overPrepass loads.
    drawItems(ctx, lists_.opaque, 0, &opaqueRecords_, overPrepass, &lists_.opaqueRuns);
    if (ctx.drawWorld && currentScene_->terrainVertices) {
        drawTerrain(ctx);
        drawImposters(ctx);
    }
    drawItems(ctx, lists_.unsortedBlended, 1, nullptr, false);
    if (occlusionDrawn) {
        // Blended surfaces get no occlusion.
        for (uint32_t offset : {1456u, 1460u, 1464u}) lightBlock_.setFloat(offset, 0.0f);
        SDL_PushGPUFragmentUniformData(cmd, 1, lightBlock_.bytes.data(), uint32_t(lightBlock_.bytes.size()));
    }
    // Needs the reflection targets made earlier, and stays out when the scene brings a sea of its
    // own.
    if (ctx.seaTargetsReady && !currentScene_->hasSea) drawSeaPlane(ctx);
    // A picture of the whole view (no lighting of its own) shows the effects' particles as the
    // window does.
    if (ctx.drawWorld || (drawingOffscreen && !drawingSinglePicture && !pictureFamily_))
        drawBlendedWithParticles(ctx, lists_.sortedBlended);
    else drawItems(ctx, lists_.sortedBlended, 1, nullptr, false);
    // Last in the pass, so the interface covers the world and its particles.
    if (!drawingOffscreen && !sprites.empty() && spriteBuffer_) drawSprites(ctx);
    SDL_EndGPURenderPass(ctx.pass);
    return true;
}

bool SdlGpuRenderer::drawFrame(const Camera& camera) {
    // Cleared first, so a frame that fails on the way leaves nothing for presentKeptFrame to show.
    keptFrameValid_ = false;
    SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(device_);
    if (!cmd) return false;
    SDL_GPUTexture* swapchain = nullptr;
    uint32_t w = 0, h = 0;
    // SDL can succeed and still give no texture, for instance while the window is minimised. The
    // command buffer is submitted even then, since SDL forbids cancelling one that has acquired a
    // swapchain texture.
    if (!SDL_WaitAndAcquireGPUSwapchainTexture(cmd, window_, &swapchain, &w, &h) || !swapchain) {
        submitPresenting(cmd);
        return false;
    }
    SDL_GPUTexture* target = swapchain;
    // A swapchain texture cannot be used again after presenting, so the frame is drawn into a
    // texture of our own and copied over. If that texture cannot be made, the frame goes straight
    // to the window and is not kept.
    const bool kept = keepFrame_ && ensureTarget(keptFrame_, w, h, swapchainFormat_,
                                                 SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET, 1);
    if (kept) target = keptFrame_.texture;
    const bool ok = recordFrame(cmd, target, w, h, camera);
    if (ok && kept) {
        keptFrameValid_ = true;
        SDL_GPUBlitInfo blit{};
        blit.source = {keptFrame_.texture, 0, 0, 0, 0, w, h};
        blit.destination = {swapchain, 0, 0, 0, 0, w, h};
        blit.load_op = SDL_GPU_LOADOP_DONT_CARE;
        blit.filter = SDL_GPU_FILTER_NEAREST;
        SDL_BlitGPUTexture(cmd, &blit);
    }
    submitPresenting(cmd);
    return ok;
}

void SdlGpuRenderer::submitPresenting(SDL_GPUCommandBuffer* cmd) {
    // A loading thread's copies are never in the middle of being made while SDL presents (see the
    // staging's gate).
    const std::lock_guard lock(staging_->gate());
    SDL_SubmitGPUCommandBuffer(cmd);
}

// Either setting forgets the kept frame, so after switching on, a new drawFrame has to succeed
// before presentKeptFrame can show anything.
void SdlGpuRenderer::setKeepFrame(bool on) {
    keepFrame_ = on;
    keptFrameValid_ = false;
    if (!on && keptFrame_.texture) {
        SDL_ReleaseGPUTexture(device_, keptFrame_.texture);
        keptFrame_ = RenderTarget{};
    }
}

// Shows the last kept frame again without drawing the scene. A false result means the caller needs
// a newly drawn frame: nothing valid is kept, or the window's size no longer matches, in which
// case the copy is left out rather than stretched.
bool SdlGpuRenderer::presentKeptFrame() {
    if (!keptFrameValid_) return false;
    SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(device_);
    if (!cmd) return false;
    SDL_GPUTexture* swapchain = nullptr;
    uint32_t w = 0, h = 0;
    bool shown = false;
    if (SDL_WaitAndAcquireGPUSwapchainTexture(cmd, window_, &swapchain, &w, &h) && swapchain && w == keptFrame_.width &&
        h == keptFrame_.height) {
        SDL_GPUBlitInfo blit{};
        blit.source = {keptFrame_.texture, 0, 0, 0, 0, w, h};
        blit.destination = {swapchain, 0, 0, 0, 0, w, h};
        blit.load_op = SDL_GPU_LOADOP_DONT_CARE;
        blit.filter = SDL_GPU_FILTER_NEAREST;
        SDL_BlitGPUTexture(cmd, &blit);
        shown = true;
    }
    submitPresenting(cmd);
    return shown;
}

// Draws one picture and waits for the GPU to finish it, so the caller stalls for the whole frame.
// On a false result out keeps its earlier contents, and the temporary texture and buffer are
// released on each path.
bool SdlGpuRenderer::drawOffscreen(const Camera& camera, unsigned width, unsigned height, Image& out) {
    if (width == 0 || height == 0 || width > kMaxEdge || height > kMaxEdge || !pictureFormat(swapchainFormat_))
        return false;
    SDL_GPUTextureCreateInfo ci{};
    ci.type = SDL_GPU_TEXTURETYPE_2D;
    ci.format = SDL_GPUTextureFormat(swapchainFormat_);
    ci.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET;
    ci.width = width;
    ci.height = height;
    ci.layer_count_or_depth = 1;
    ci.num_levels = 1;
    SDL_GPUTexture* texture = SDL_CreateGPUTexture(device_, &ci);
    SDL_GPUTransferBufferCreateInfo bi{SDL_GPU_TRANSFERBUFFERUSAGE_DOWNLOAD, width * height * 4, 0};
    SDL_GPUTransferBuffer* buffer = SDL_CreateGPUTransferBuffer(device_, &bi);
    SDL_GPUCommandBuffer* cmd = texture && buffer ? SDL_AcquireGPUCommandBuffer(device_) : nullptr;
    auto release = [&] {
        if (texture) SDL_ReleaseGPUTexture(device_, texture);
        if (buffer) SDL_ReleaseGPUTransferBuffer(device_, buffer);
    };
    if (!cmd) {
        release();
        return false;
    }
    if (!recordFrame(cmd, texture, width, height, camera)) {
        // Cancelling is allowed here, unlike in drawFrame, because no swapchain texture was
        // acquired on this command buffer.
        SDL_CancelGPUCommandBuffer(cmd);
        release();
        return false;
    }
    SDL_GPUCopyPass* pass = SDL_BeginGPUCopyPass(cmd);
    SDL_GPUTextureRegion src{};
    src.texture = texture;
    src.w = width;
    src.h = height;
    src.d = 1;
    // The row length equals the picture's width, so rows follow each other without gaps and the
    // pixels can be copied out in one block.
    SDL_GPUTextureTransferInfo dst{buffer, 0, width, height};
    SDL_DownloadFromGPUTexture(pass, &src, &dst);
    SDL_EndGPUCopyPass(pass);
    SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
    if (!fence) {
        release();
        return false;
    }
    // The download buffer is filled only once the GPU has run the commands; mapping it before the
    // fence would read unfinished pixels.
    SDL_WaitForGPUFences(device_, true, &fence, 1);
    SDL_ReleaseGPUFence(device_, fence);
    void* p = SDL_MapGPUTransferBuffer(device_, buffer, false);
    const bool mapped = p != nullptr;
    if (mapped) {
        out.width = width;
        out.height = height;
        out.pixels.assign(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + std::size_t(width) * height * 4);
        if (swapchainFormat_ == SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM) swapRedBlue(out.pixels);
        SDL_UnmapGPUTransferBuffer(device_, buffer);
    }
    release();
    return mapped;
}

// Given lighting stands in for the renderer's own during this one picture and also sets
// drawingSinglePicture, which keeps the effects' particles out. Without it the current lighting is
// used and recordFrame may draw the particles.
std::optional<scene::Image> SdlGpuRenderer::drawPicture(const Camera& camera, unsigned width, unsigned height,
                                                        std::optional<scene::ObjectLighting> given) {
    std::optional<scene::ObjectLighting> kept;
    const bool replaced = given.has_value();
    if (replaced) {
        kept = std::move(lighting);
        lighting = std::move(given);
        drawingSinglePicture = true;
    }
    drawingOffscreen = true;
    // Puts lighting and flags back on each way out, including an exception while drawing. The
    // optional it refers to is declared before it and so outlives it.
    struct Restore {
        SdlGpuRenderer& r;
        bool replaced;
        std::optional<scene::ObjectLighting>& kept;
        ~Restore() {
            if (replaced) r.lighting = std::move(kept);
            r.drawingOffscreen = false;
            r.drawingSinglePicture = false;
        }
    } restore{*this, replaced, kept};
    Image out;
    if (!drawOffscreen(camera, width, height, out)) return std::nullopt;
    return out;
}

// Leaves drawingOffscreen as it is, so with the flag off recordFrame treats this like a window
// frame, with world, sprites and smooth edges, at the requested size.
bool SdlGpuRenderer::saveScreenshot(const Camera& camera, unsigned width, unsigned height,
                                    const std::filesystem::path& path) {
    Image out;
    if (!drawOffscreen(camera, width, height, out)) return false;
    std::vector<std::byte> png;
    // The encoder may deliver the file in pieces, so each call appends. The PNG is complete in
    // memory before the path is touched, and a failed encoding leaves an existing file alone.
    auto sink = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::byte>*>(context);
        auto const* p = static_cast<std::byte const*>(data);
        bytes->insert(bytes->end(), p, p + size);
    };
    if (!stbi_write_png_to_func(sink, &png, int(width), int(height), 4, out.pixels.data(), int(width * 4)))
        return false;
    try {
        platform::writeFileAtomically(path, png);
    } catch (const std::exception& e) {
        log::write(log::Level::warning, std::string("screenshot: ") + e.what());
        return false;
    }
    return true;
}

// Waits for the GPU before returning the buffers, since the pool may hand them to other pictures
// while a download is still writing to them. This makes it fine to drop pictures that were never
// read.
SdlGpuRenderer::GpuPictures::~GpuPictures() {
    SDL_GPUDevice* device = pool ? pool->device() : nullptr;
    if (fence && device) {
        SDL_WaitForGPUFences(device, true, &fence, 1);
        SDL_ReleaseGPUFence(device, fence);
    }
    for (auto& d : downloads)
        if (d.buffer && pool) pool->give(d.edge, d.buffer);
}

// Records all shots into one command buffer and returns without waiting; readPictures collects the
// pixels once the fence is reached. The prepared scene has to come from this renderer's device, as
// GPU objects cannot be used on another one.
std::unique_ptr<IRenderer::PicturesBase> SdlGpuRenderer::drawPictures(const std::unique_ptr<PreparedBase>& given,
                                                                      const std::vector<PictureShot>& shots) {
    auto* prepared = dynamic_cast<GpuPrepared*>(given.get());
    if (!prepared || !prepared->gpu || prepared->device != device_ || !pictureFormat(swapchainFormat_)) return nullptr;
    auto pictures = std::make_unique<GpuPictures>();
    pictures->pool = transferPool_;
    pictures->bgra = swapchainFormat_ == SDL_GPU_TEXTUREFORMAT_B8G8R8A8_UNORM;
    pictures->downloads.resize(shots.size());
    SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(device_);
    if (!cmd) return nullptr;
    // Recorded ahead of the shots that sample these textures. The list is then emptied, so drawing
    // the same prepared scene again does not repeat the work.
    for (auto* t : prepared->pendingMipmaps) SDL_GenerateMipmapsForGPUTexture(cmd, t);
    prepared->pendingMipmaps.clear();

    causticsKey_ = prepared->generation;
    // Draw the prepared scene in place of the window's for the time of this call.
    PictureState saved;
    saved.scene = prepared->state;
    // An exchange, not a copy: until Restore runs, prepared->gpu holds the window's scene, and
    // saved holds the window's state after exchangePictureState. The same calls made a second time
    // put both back.
    std::swap(currentScene_, prepared->gpu);
    exchangePictureState(saved);
    std::vector<scene::ParticleVertex> particlesAside;
    std::vector<ParticleBatch> batchesAside;
    // Moves the window's particles out of the way, so recordFrame finds none to upload or draw in
    // the pictures.
    particleVertices.swap(particlesAside);
    particleBatches.swap(batchesAside);
    drawingOffscreen = true;
    pictureFamily_ = true;
    struct Restore {
        SdlGpuRenderer& r;
        GpuPrepared& prepared;
        PictureState& saved;
        std::vector<scene::ParticleVertex>& particles;
        std::vector<ParticleBatch>& batches;
        ~Restore() {
            r.overrideDepth_ = nullptr;
            r.shotShownList_ = nullptr;
            r.drawingOffscreen = false;
            r.pictureFamily_ = false;
            r.exchangePictureState(saved);
            std::swap(r.currentScene_, prepared.gpu);
            r.particleVertices.swap(particles);
            r.particleBatches.swap(batches);
        }
    } restore{*this, *prepared, saved, particlesAside, batchesAside};

    try {
        for (std::size_t i = 0; i < shots.size(); ++i) {
            const PictureShot& shot = shots[i];
            // A shot with an unusable size is skipped but keeps its empty download, so results
            // stay at the same index as their shots.
            if (shot.width == 0 || shot.height == 0 || shot.width > kMaxEdge || shot.height > kMaxEdge) continue;
            // Targets are square with a power of two edge of at least 64, which lets shots of
            // similar size share them: 300 by 120 uses 512. recordFrame clears the target for each
            // shot.
            uint32_t edge = 64;
            while (edge < shot.width || edge < shot.height) edge *= 2;
            RenderTargetPair& pair = pictureTargets_[edge];
            if (!pair.colour) {
                SDL_GPUTextureCreateInfo ci{};
                ci.type = SDL_GPU_TEXTURETYPE_2D;
                ci.format = SDL_GPUTextureFormat(swapchainFormat_);
                ci.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET;
                ci.width = ci.height = edge;
                ci.layer_count_or_depth = 1;
                ci.num_levels = 1;
                pair.colour = SDL_CreateGPUTexture(device_, &ci);
                pair.width = pair.height = pair.colour ? int32_t(edge) : 0;
            }
            Camera camera = shot.camera;
            // The shot fills only the top left corner of the larger target, so the view is widened
            // to keep its scale. At width 300 and edge 512, a span of 0 to 3 becomes 0 to 5.12,
            // and a pixel still covers 0.01 units. Left and top stay fixed, as the copy below
            // starts at that corner.
            if (camera.orthoLeft != camera.orthoRight) {
                camera.orthoRight =
                    camera.orthoLeft + (camera.orthoRight - camera.orthoLeft) * float(edge) / float(shot.width);
                camera.orthoBottom =
                    camera.orthoTop - (camera.orthoTop - camera.orthoBottom) * float(edge) / float(shot.height);
            }
            PictureDownload& d = pictures->downloads[i];
            d.edge = edge;
            d.buffer = transferPool_->take(edge);
            overrideDepth_ = &pair.depth;
            shotShownList_ = shot.waterShown.empty() ? nullptr : &shot.waterShown;
            std::vector<uint8_t> shown = shot.shown;
            setShownInstances(std::move(shown));
            if (pair.colour && d.buffer && recordFrame(cmd, pair.colour, edge, edge, camera)) {
                d.width = shot.width;
                d.height = shot.height;
                // Copied out right after drawing, because the next shot with the same edge draws
                // over this target within the same command buffer.
                SDL_GPUCopyPass* pass = SDL_BeginGPUCopyPass(cmd);
                SDL_GPUTextureRegion src{};
                src.texture = pair.colour;
                src.w = shot.width;
                src.h = shot.height;
                src.d = 1;
                SDL_GPUTextureTransferInfo dst{d.buffer, 0, shot.width, shot.height};
                SDL_DownloadFromGPUTexture(pass, &src, &dst);
                SDL_EndGPUCopyPass(pass);
            } else {
                transferPool_->give(edge, d.buffer);
                // Forgets the buffer just given back; otherwise the GpuPictures destructor would
                // return it to the pool a second time.
                d = PictureDownload{};
            }
        }
    } catch (...) {
        // Nothing has been submitted yet, so the recorded work is dropped whole. Unwinding then
        // runs Restore and returns the buffers taken so far.
        SDL_CancelGPUCommandBuffer(cmd);
        throw;
    }
    pictures->fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
    if (!pictures->fence) {
        // Without a fence the destructor of pictures has nothing to wait for, so the device is
        // drained before it gives the buffers back.
        SDL_WaitForGPUIdle(device_);
        return nullptr;
    }
    return pictures;
}

// Meant to be polled: it does not wait, and returns ready as false while the GPU is still working.
// Pictures of another kind or without a fence come back as ready with an empty list, so a caller
// does not poll forever.
PicturesResult SdlGpuRenderer::readPictures(PicturesBase& base) {
    auto* pictures = dynamic_cast<GpuPictures*>(&base);
    if (!pictures || !pictures->fence) return PicturesResult{{}, true};
    if (!SDL_QueryGPUFence(device_, pictures->fence)) return PicturesResult{{}, false};
    PicturesResult result;
    result.ready = true;
    for (const auto& d : pictures->downloads) {
        // Stays empty when the shot was skipped or its buffer cannot be mapped, and is still
        // added, which keeps one result for each shot in order.
        Image img;
        void* p = d.buffer ? SDL_MapGPUTransferBuffer(device_, d.buffer, false) : nullptr;
        if (p) {
            img.width = d.width;
            img.height = d.height;
            img.pixels.assign(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + std::size_t(d.width) * d.height * 4);
            if (pictures->bgra) swapRedBlue(img.pixels);
            SDL_UnmapGPUTransferBuffer(device_, d.buffer);
        }
        result.pictures.push_back(std::move(img));
    }
    return result;
}

// Measures whole frames, recording and GPU time together, by waiting for each one before the next
// starts. Nothing is read back, so the swapchain format is not checked as it is for pictures.
void SdlGpuRenderer::timeFrames(const Camera& camera, unsigned width, unsigned height, int frames) {
    if (width == 0 || height == 0 || width > kMaxEdge || height > kMaxEdge) return;
    SDL_GPUTextureCreateInfo ci{};
    ci.type = SDL_GPU_TEXTURETYPE_2D;
    ci.format = SDL_GPUTextureFormat(swapchainFormat_);
    ci.usage = SDL_GPU_TEXTUREUSAGE_COLOR_TARGET;
    ci.width = width;
    ci.height = height;
    ci.layer_count_or_depth = 1;
    ci.num_levels = 1;
    SDL_GPUTexture* texture = SDL_CreateGPUTexture(device_, &ci);
    if (!texture) return;
    const bool wasOn = timing::enabled();
    // The ten rounds below zero warm up with timing off; frames = 100 runs 110 rounds and measures
    // 100. The switch comes before the Scope is made, so that the scope sees the right setting for
    // its round.
    for (int i = -10; i < frames; ++i) {
        timing::setEnabled(i >= 0 && wasOn ? true : i >= 0);
        timing::Scope scope("gpu frame");
        SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(device_);
        if (!cmd) break;
        if (!recordFrame(cmd, texture, width, height, camera)) {
            SDL_CancelGPUCommandBuffer(cmd);
            break;
        }
        SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
        if (fence) {
            SDL_WaitForGPUFences(device_, true, &fence, 1);
            SDL_ReleaseGPUFence(device_, fence);
        }
    }
    // Reached after an early break as well, so the caller's timing setting is put back either way.
    timing::setEnabled(wasOn);
    SDL_ReleaseGPUTexture(device_, texture);
}

} // namespace ts2::render
