/*
 * Computes screen-space ambient occlusion from a depth and normal pass of its own, followed by
 * full-screen passes. applyOcclusion builds or frees the pipelines, ensureOcclusionTargets makes
 * textures for the frame's size, and drawOcclusion fills them, so a frame needs the first two to
 * have succeeded before the third. Occlusion is worked out at full or half size and blurred; the
 * half-size result is then brought up to full size, so both ways end in the same final target. The
 * size and half-size members describe the textures that exist, which can differ from what was last
 * asked for.
 */
#include "render/sdl_gpu_renderer.hpp"

#include "diagnostics/log.hpp"

#include <SDL3/SDL_gpu.h>

#include <array>
#include <cmath>
#include <cstring>

namespace ts2::render {

namespace {

// Places in occlusionTargets_. The blurred half and half depth textures are made only at half size
// and stay null otherwise.
enum Target { kDepth, kNormals, kFinal, kRaw, kBlurredHalf, kHalfDepthTarget, kBounceTarget, kBounceUpTarget };

// The draw record's texture slots that the cut-out depth shader samples, in its binding order: the
// base picture, the light map and the cut-out mask (the scene shader's bindings 0, 1 and 6).
constexpr std::array<int, 3> kCutoutSlots{0, 1, 6};

} // namespace

// The inverse of a row-major 4 x 4 matrix; the identity when it has none.
std::array<float, 16> inverseViewProjection(const std::array<float, 16>& m) {
    // Gauss-Jordan elimination on the matrix with the identity beside it: the steps that turn the
    // left half into the identity turn the right half into the inverse. A diagonal of 2, 4, 1, 1
    // comes out as 0.5, 0.25, 1, 1. Doubles keep rounding errors small until the final cast.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? m[size_t(r * 4 + c)] : (c - 4 == r ? 1.0 : 0.0);
    for (int col = 0; col < 4; ++col) {
        // The largest entry left in the column becomes the pivot, which avoids dividing by a tiny
        // number. Rows above are already finished and must not be swapped.
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
        // Written as a negated test so that a NaN pivot also gives the identity, since comparisons
        // with NaN are false.
        if (!(std::abs(a[pivot][col]) > 1e-20)) return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::swap(a[pivot], a[col]);
        // Copied first, because the loop overwrites the pivot itself when it divides the row; f
        // below is copied for the same reason.
        const double p = a[col][col];
        for (double& v : a[col]) v /= p;
        for (int r = 0; r < 4; ++r)
            if (r != col) {
                const double f = a[r][col];
                for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
            }
    }
    std::array<float, 16> out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[size_t(r * 4 + c)] = float(a[r][c + 4]);
    return out;
}

// Takes effect at once, as applyOcclusion may build or free the pipelines here. A strength of 0
// does not free them while occlusionNeeded_ is set.
void SdlGpuRenderer::setAmbientOcclusion(float strength) {
    occlusionStrength_ = strength;
    applyOcclusion();
}

// Only notes the wish. The next ensureOcclusionTargets sees that it differs from the size in use
// and remakes the textures.
void SdlGpuRenderer::setOcclusionHalfSize(bool half) { occlusionHalfSize_ = half; }

// Can be called in any state, even half built or already released, since null entries are skipped
// and released ones are set to null. Zeroing the size makes the next ensureOcclusionTargets start
// afresh.
void SdlGpuRenderer::releaseOcclusion() {
    for (auto*& p : occlusionPipelines_)
        if (p) {
            SDL_ReleaseGPUGraphicsPipeline(device_, p);
            p = nullptr;
        }
    for (auto*& t : occlusionTargets_)
        if (t) {
            SDL_ReleaseGPUTexture(device_, t);
            t = nullptr;
        }
    occlusionWidth_ = occlusionHeight_ = 0;
    occlusionHalfSizeInUse_ = false;
}

void SdlGpuRenderer::applyOcclusion() {
    const bool wanted = occlusionStrength_ > 0 || occlusionNeeded_;
    // The main occlusion pipeline stands for the whole set: present means built. This holds
    // because a failed build below releases whatever it had made, which also lets a later call try
    // again.
    if (wanted == (occlusionPipelines_[kOcclusion] != nullptr)) return;
    releaseOcclusion();
    if (!wanted) return;
    try {
        buildOcclusionPipelines(device_, shaderFolder_, occlusionPipelines_, features_);
    } catch (const std::exception& e) {
        log::warnOnce(std::string("ambient occlusion: ") + e.what(), "src/render/renderer_occlusion", 97);
        releaseOcclusion();
    }
}

// Keeps the textures while size and mode are unchanged and otherwise replaces them all. False
// means that drawOcclusion has nothing to draw with, either because the pipelines are not built or
// because a needed texture could not be made.
bool SdlGpuRenderer::ensureOcclusionTargets(uint32_t w, uint32_t h) {
    if (!occlusionPipelines_[kOcclusion]) return false;
    const bool half = occlusionHalfSize_;
    const bool present = occlusionTargets_[kDepth] && occlusionTargets_[kNormals] && occlusionTargets_[kFinal] &&
                         occlusionTargets_[kRaw] &&
                         (!half || (occlusionTargets_[kBlurredHalf] && occlusionTargets_[kHalfDepthTarget]));
    if (present && w == occlusionWidth_ && h == occlusionHeight_ && half == occlusionHalfSizeInUse_) return true;
    for (auto*& t : occlusionTargets_)
        if (t) {
            SDL_ReleaseGPUTexture(device_, t);
            t = nullptr;
        }
    // Rounded up so that an odd last column or row is still covered: a width of 1281 gives 641.
    // drawOcclusion repeats this sum, so the two must stay alike.
    const uint32_t rw = half ? (w + 1) / 2 : w, rh = half ? (h + 1) / 2 : h;
    auto make = [&](SDL_GPUTextureFormat format, uint32_t tw, uint32_t th, bool depth) {
        SDL_GPUTextureCreateInfo ci{};
        ci.type = SDL_GPU_TEXTURETYPE_2D;
        ci.format = format;
        ci.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER |
                   (depth ? SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET : SDL_GPU_TEXTUREUSAGE_COLOR_TARGET);
        ci.width = tw;
        ci.height = th;
        ci.layer_count_or_depth = 1;
        ci.num_levels = 1;
        return SDL_CreateGPUTexture(device_, &ci);
    };
    occlusionTargets_[kDepth] = make(SDL_GPU_TEXTUREFORMAT_D32_FLOAT, w, h, true);
    occlusionTargets_[kNormals] = make(SDL_GPU_TEXTUREFORMAT_R10G10B10A2_UNORM, w, h, false);
    occlusionTargets_[kFinal] = make(SDL_GPU_TEXTUREFORMAT_R8_UNORM, w, h, false);
    occlusionTargets_[kRaw] = make(SDL_GPU_TEXTUREFORMAT_R8_UNORM, rw, rh, false);
    if (half) {
        occlusionTargets_[kBlurredHalf] = make(SDL_GPU_TEXTUREFORMAT_R8_UNORM, rw, rh, false);
        occlusionTargets_[kHalfDepthTarget] = make(SDL_GPU_TEXTUREFORMAT_R32_FLOAT, rw, rh, false);
    }
    // Quarter size, rounded up, so 1281 gives 321. Neither bounce texture counts in the checks for
    // success, so occlusion does not depend on them.
    occlusionTargets_[kBounceTarget] = make(SDL_GPU_TEXTUREFORMAT_R16G16B16A16_FLOAT, (w + 3) / 4, (h + 3) / 4, false);
    occlusionTargets_[kBounceUpTarget] = make(SDL_GPU_TEXTUREFORMAT_R16G16B16A16_FLOAT, w, h, false);
    occlusionHalfSizeInUse_ = half;
    occlusionWidth_ = w;
    occlusionHeight_ = h;
    const bool made = occlusionTargets_[kDepth] && occlusionTargets_[kNormals] && occlusionTargets_[kFinal] &&
                      occlusionTargets_[kRaw] &&
                      (!half || (occlusionTargets_[kBlurredHalf] && occlusionTargets_[kHalfDepthTarget]));
    if (!made) {
        log::warnOnce("ambient occlusion: no video memory for its targets, so it is left out",
                      "src/render/renderer_occlusion", 156);
        // A size of 0 fails the comparison at the top, so the next call frees whatever was made
        // and tries again.
        occlusionWidth_ = occlusionHeight_ = 0;
    }
    return made;
}

// Expects ensureOcclusionTargets to have returned true for this frame's width and height, and
// records to run parallel to items. No pass may be open on the command buffer, since this begins
// several of its own.
void SdlGpuRenderer::drawOcclusion(const FrameContext& ctx, const std::vector<DrawItem>& items,
                                   const std::vector<DrawRecord>& records, const std::vector<uint32_t>* runs) {
    const SceneGpu& gpu = *currentScene_;
    SDL_GPUCommandBuffer* cmd = ctx.commandBuffer;
    SDL_GPUColorTargetInfo normals{};
    normals.texture = occlusionTargets_[kNormals];
    // Pixels that no part covers keep a normal of 0 and a depth of 0.
    normals.clear_color = {0, 0, 0, 0};
    normals.load_op = SDL_GPU_LOADOP_CLEAR;
    normals.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPUDepthStencilTargetInfo depth{};
    depth.texture = occlusionTargets_[kDepth];
    depth.clear_depth = 0;
    depth.load_op = SDL_GPU_LOADOP_CLEAR;
    depth.store_op = SDL_GPU_STOREOP_STORE;
    depth.stencil_load_op = SDL_GPU_LOADOP_DONT_CARE;
    depth.stencil_store_op = SDL_GPU_STOREOP_DONT_CARE;
    SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(cmd, &normals, 1, &depth);
    if (!pass) return;
    // What is bound at the moment, so that neighbouring items sharing a pipeline or buffers skip
    // the repeated calls.
    SDL_GPUGraphicsPipeline* bound = nullptr;
    SDL_GPUBuffer* lastIndex = nullptr;
    std::array<SDL_GPUBufferBinding, 2> lastVertices{}; // of unskinned parts: vertices, instances' rows
    for (std::size_t n = 0; n < items.size(); ++n) {
        // Without runs, or past their end, an item is drawn once; a count of 0 leaves it out.
        const uint32_t instances = runs && n < runs->size() ? (*runs)[n] : 1;
        if (instances == 0) continue;
        const DrawItem& item = items[n];
        const DrawRecord& rec = records[n];
        const PartGpu& part = *item.part;
        if (part.bufferSet >= gpu.bufferSets.size()) continue;
        const BufferSet& buffers = gpu.bufferSets[part.bufferSet];
        if (!buffers.vertices || !buffers.indices || (part.skinned && (!buffers.skin || !floatPoolBuffer_))) continue;
        // These parts need their textures to decide which pixels exist, so they take the pipelines
        // with a sampling fragment shader; the others skip the uniforms and texture bindings
        // below.
        const bool cutout = rec.getFloat(inFragment(draw_fragment::hasMask)) > 0.5f ||
                            rec.getFloat(inFragment(draw_fragment::alphaCutoff)) > 0 ||
                            rec.getFloat(inFragment(draw_fragment::simSkin)) > 0.5f;
        // Cut-out parts use 0 to 3 and the others 4 to 7, with 2 added for skinned and 1 for
        // two-sided: an opaque, skinned, two-sided part is 4 + 2 + 1 = 7. buildOcclusionPipelines
        // must fill the array in this order.
        const int variant =
            (cutout ? 0 : 4) + (part.skinned ? 2 : 0) + (item.material && item.material->twoSided ? 1 : 0);
        SDL_GPUGraphicsPipeline* p = occlusionPipelines_[size_t(variant)];
        if (p != bound) {
            SDL_BindGPUGraphicsPipeline(pass, p);
            bound = p;
            if (part.skinned) {
                SDL_GPUBuffer* storage[2] = {floatPoolBuffer_, buffers.morphs ? buffers.morphs : placeholderBuffer_};
                SDL_BindGPUVertexStorageBuffers(pass, 0, storage, 2);
            }
        }
        if (buffers.indices != lastIndex) {
            SDL_GPUBufferBinding ib{buffers.indices, 0};
            SDL_BindGPUIndexBuffer(pass, &ib, SDL_GPU_INDEXELEMENTSIZE_32BIT);
            lastIndex = buffers.indices;
        }
        // Unskinned parts have no use for the bone data at the end of the block, so the push stops
        // before it.
        SDL_PushGPUVertexUniformData(cmd, 0, rec.vertex.data(),
                                     part.skinned ? draw_vertex::size : draw_vertex::boneOffset);
        if (cutout) {
            SDL_PushGPUFragmentUniformData(cmd, 0, rec.fragment.data(), draw_fragment::size);
            SDL_GPUTextureSamplerBinding tb[3];
            for (int s = 0; s < 3; ++s) {
                const TextureRef& ref = rec.textures[size_t(kCutoutSlots[size_t(s)])];
                tb[s] = {textureFor(ref), ref.clamp ? linearClamp_ : linearRepeat_};
            }
            SDL_BindGPUFragmentSamplers(pass, 0, tb, 3);
        }
        if (part.skinned) {
            // The part's start is given as a byte offset here and the draw's base vertex is 0,
            // because a base vertex would shift the skin stream too, and that has an offset of its
            // own.
            SDL_GPUBufferBinding vb[2] = {{buffers.vertices, kSceneVertexBytes * part.baseVertex},
                                          {buffers.skin, part.skinOffset}};
            SDL_BindGPUVertexBuffers(pass, 0, vb, 2);
            // Forgets the remembered pair, as the bindings have just been replaced; otherwise the
            // next unskinned part could be drawn from the skinned part's buffers.
            lastVertices = {};
            SDL_DrawGPUIndexedPrimitives(pass, part.indexCount, 1, part.firstIndex, 0, 0);
        } else {
            std::array<SDL_GPUBufferBinding, 2> vb{};
            sceneVertexBindings(gpu, buffers, instanceFirstOf(rec), vb.data());
            // The part's place in the vertex buffer goes into the draw call as its base vertex, so
            // parts in one buffer can share a binding and only the instance rows' offset can force
            // a new one.
            if (vb[0].buffer != lastVertices[0].buffer || vb[1].buffer != lastVertices[1].buffer ||
                vb[1].offset != lastVertices[1].offset) {
                SDL_BindGPUVertexBuffers(pass, 0, vb.data(), 2);
                lastVertices = vb;
            }
            SDL_DrawGPUIndexedPrimitives(pass, part.indexCount, instances, part.firstIndex, int32_t(part.baseVertex),
                                         0);
        }
        ++lists_.draws;
    }
    SDL_EndGPURenderPass(pass);

    // Runs one step as a single triangle over the whole target, which is why the old contents need
    // not be loaded. A target must not be among its own inputs, and there is room for four inputs.
    // They are read with the nearest sampler, so depths on either side of an edge are not mixed.
    auto fullScreen = [&](SDL_GPUTexture* target, int pipeline, std::initializer_list<SDL_GPUTexture*> inputs,
                          const void* uniforms, uint32_t uniformBytes) {
        SDL_GPUColorTargetInfo ct{};
        ct.texture = target;
        ct.load_op = SDL_GPU_LOADOP_DONT_CARE;
        ct.store_op = SDL_GPU_STOREOP_STORE;
        SDL_GPURenderPass* p = SDL_BeginGPURenderPass(cmd, &ct, 1, nullptr);
        if (!p) return;
        SDL_BindGPUGraphicsPipeline(p, occlusionPipelines_[size_t(pipeline)]);
        if (uniforms) SDL_PushGPUFragmentUniformData(cmd, 0, uniforms, uniformBytes);
        std::array<SDL_GPUTextureSamplerBinding, 4> tb{};
        uint32_t n = 0;
        for (auto* t : inputs) tb[n++] = {t, shadowNearest_};
        SDL_BindGPUFragmentSamplers(p, 0, tb.data(), n);
        SDL_DrawGPUPrimitives(p, 3, 1, 0, 0);
        SDL_EndGPURenderPass(p);
    };
    // Follows the textures that exist, not the latest wish, which may have changed since they were
    // made.
    const bool half = occlusionHalfSizeInUse_;
    const uint32_t rw = half ? (ctx.width + 1) / 2 : ctx.width, rh = half ? (ctx.height + 1) / 2 : ctx.height;
    if (half) fullScreen(occlusionTargets_[kHalfDepthTarget], kHalfDepth, {occlusionTargets_[kDepth]}, nullptr, 0);
    std::array<float, 44> block{};
    // The inverse lets the shader go from a pixel and its depth back to a world position, and the
    // matrix after it goes the other way.
    const auto inverse = inverseViewProjection(ctx.view.viewProjection);
    std::copy(inverse.begin(), inverse.end(), block.begin());
    std::copy(ctx.view.viewProjection.begin(), ctx.view.viewProjection.end(), block.begin() + 16);
    std::copy(ctx.view.camera->eye.begin(), ctx.view.camera->eye.end(), block.begin() + 32);
    block[36] = float(rw);
    block[37] = float(rh);
    block[38] = float(ctx.width);
    block[39] = float(ctx.height);
    block[40] = 0.6f;
    // The pipelines can exist at strength 0 because occlusionNeeded_ asked for them; the result
    // then uses 1.4 instead of vanishing.
    block[41] = occlusionStrength_ > 0 ? occlusionStrength_ : 1.4f;
    fullScreen(occlusionTargets_[kRaw], kOcclusion, {occlusionTargets_[kDepth], occlusionTargets_[kNormals]},
               block.data(), uint32_t(block.size() * 4));
    // The blur gets a depth of the same size as the raw occlusion, so their texels match one to
    // one.
    SDL_GPUTexture* rawDepth = half ? occlusionTargets_[kHalfDepthTarget] : occlusionTargets_[kDepth];
    fullScreen(half ? occlusionTargets_[kBlurredHalf] : occlusionTargets_[kFinal], kOcclusionBlur,
               {occlusionTargets_[kRaw], rawDepth}, nullptr, 0);
    // The upsample gets the half-size depth and the full one, so it can compare the two. At full
    // size the blur has already written the final target.
    if (half)
        fullScreen(occlusionTargets_[kFinal], kOcclusionUpsample,
                   {occlusionTargets_[kBlurredHalf], occlusionTargets_[kHalfDepthTarget], occlusionTargets_[kDepth]},
                   nullptr, 0);
}

} // namespace ts2::render
