/*
 * Draws the caustics of a pool: one frame of an animated texture sheet goes into a picture, and
 * the parts near the water go into a shadow map seen from the first light. drawShotCaustics picks
 * the water and calls drawCaustics, which gets its light matrices from causticsMatrices and its
 * casters from poolShadowCasters. Both textures are kept and redrawn only when causticsKey_ has
 * changed, while the matrices go into the frame's light block each time. There is one picture and
 * one shadow map, so a single pool is served per shot.
 */
#include "render/sdl_gpu_renderer.hpp"

#include <SDL3/SDL_gpu.h>

#include <cmath>
#include <cstring>

namespace ts2::render {

std::array<float, 8> causticsFrameRect(float clock, float v) {
    const float f = clock - std::floor(clock);
    const float a = 4 * f;
    const float row = std::floor(a);
    const float column = std::floor((a - row) * 8);
    return {column * 0.125f, row * 0.25f, 0.125f, 0.25f, v, v, v, 1};
}

// Builds three row-major matrices: v from world to the water's own space, a from world to the
// light's clip space, and b from world to shadow map coordinates. L points towards the light, so
// the view direction f is its opposite.
void causticsMatrices(const scene::Transform& placement, const std::array<float, 6>& box, const std::array<float, 3>& L,
                      std::array<float, 16>& a, std::array<float, 16>& b, std::array<float, 16>& v) {
    const auto& m = placement.m;
    // Multiplying by the transposed rotation brings the direction into the water's space, where
    // the box is given. This holds for a placement that only turns and moves.
    std::array<float, 3> l{m[0] * L[0] + m[4] * L[1] + m[8] * L[2], m[1] * L[0] + m[5] * L[1] + m[9] * L[2],
                           m[2] * L[0] + m[6] * L[1] + m[10] * L[2]};
    const float len = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    const std::array<float, 3> f = len > 0 ? std::array<float, 3>{-l[0] / len, -l[1] / len, -l[2] / len}
                                           : std::array<float, 3>{-l[0], -l[1], -l[2]};
    std::array<float, 3> r{f[1], -f[0], 0};
    const float r2 = r[0] * r[0] + r[1] * r[1];
    // With the light almost straight overhead the cross product with the z axis vanishes, so the x
    // axis is taken as the right vector to keep the frame usable.
    if (r2 > 1e-8f) {
        const float rl = std::sqrt(r2);
        r = {r[0] / rl, r[1] / rl, 0};
    } else {
        r = {1, 0, 0};
    }
    const std::array<float, 3> u{r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    auto dot = [](const std::array<float, 3>& p, const std::array<float, 3>& q) {
        return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
    };
    float rMin = INFINITY, rMax = -INFINITY, fMin = INFINITY, fMax = -INFINITY, uMax = -INFINITY;
    // The bits of k choose the corner: 1 for x, 2 for y, 4 for z. The box is widened by 2 on each
    // side and raised by 6 at the top, so that things standing around and above the water fall
    // inside; the bottom stays as it is.
    for (int k = 0; k < 8; ++k) {
        const std::array<float, 3> p{(k & 1) ? box[3] + 2 : box[0] - 2, (k & 2) ? box[4] + 2 : box[1] - 2,
                                     (k & 4) ? box[5] + 6 : box[2]};
        rMin = std::min(rMin, dot(r, p));
        rMax = std::max(rMax, dot(r, p));
        fMin = std::min(fMin, dot(f, p));
        fMax = std::max(fMax, dot(f, p));
        uMax = std::max(uMax, dot(u, p));
    }
    // The lower bound keeps a flat extent from dividing by zero.
    const float dr = std::max(0.001f, rMax - rMin), df = std::max(0.001f, fMax - fMin);
    // Along r the range maps to -1 to 1, and along f to 0 to 1, the depth range SDL's GPU clip
    // space uses. Along u the top uMax maps to 1 and uMax - df to -1; the height is taken from the
    // depth range, which is why no lower u is gathered.
    const std::array<float, 16> P{2 / dr * r[0],
                                  2 / dr * r[1],
                                  2 / dr * r[2],
                                  -(rMax + rMin) / dr,
                                  2 / df * u[0],
                                  2 / df * u[1],
                                  2 / df * u[2],
                                  -(2 * uMax - df) / df,
                                  f[0] / df,
                                  f[1] / df,
                                  f[2] / df,
                                  -fMin / df,
                                  0,
                                  0,
                                  0,
                                  1};
    // The inverse of the placement without a general matrix inversion: the rotation transposed,
    // and the translation turned by it and negated.
    v = {m[0], m[4], m[8],  -(m[3] * m[0] + m[7] * m[4] + m[11] * m[8]),
         m[1], m[5], m[9],  -(m[3] * m[1] + m[7] * m[5] + m[11] * m[9]),
         m[2], m[6], m[10], -(m[3] * m[2] + m[7] * m[6] + m[11] * m[10]),
         0,    0,    0,     1};
    multiply4(P.data(), v.data(), a.data());
    // From clip space to texture coordinates, with y flipped because texture rows run downwards:
    // clip (-1, 1) becomes (0, 0) and (1, -1) becomes (1, 1). Depth passes through unchanged.
    const float t[16] = {0.5f, 0, 0, 0.5f, 0, -0.5f, 0, 0.5f, 0, 0, 1, 0, 0, 0, 0, 1};
    multiply4(t, a.data(), b.data());
}

// Collects the parts to draw into the shadow map, replacing what the list held. The items point
// into the mesh table, the instances and the materials, so they hold only until one of those
// changes.
void poolShadowCasters(const RendererState& st, const ResourceQuery& res, const std::array<float, 16>& lightClip,
                       std::vector<DrawItem>& out) {
    out.clear();
    const auto& meshes = res.meshTable();
    for (std::size_t i = 0; i < st.instances.size(); ++i) {
        const scene::Instance& inst = st.instances[i];
        if (inst.mesh < 0 || std::size_t(inst.mesh) >= meshes.size() ||
            !(inst.kind == scene::instance_kind::object || inst.kind == scene::instance_kind::floor ||
              inst.kind == scene::instance_kind::wallPiece))
            continue;
        const auto model = modelMatrix(inst.placement);
        float mvp[16];
        multiply4(lightClip.data(), model.data(), mvp);
        const auto* list = i < st.instanceLists.size() ? &st.instanceLists[i] : nullptr;
        for (const PartGpu& part : meshes[std::size_t(inst.mesh)].parts) {
            int32_t materialIndex = part.material;
            // An instance's own list overrides the part's material, and -2 hides the part. Any
            // other index outside the material table leaves mat null.
            if (list && part.part < list->size()) {
                materialIndex = (*list)[part.part];
                if (materialIndex == -2) continue;
            }
            if (part.shadowPart) continue;
            const scene::Material* mat = materialIndex >= 0 && std::size_t(materialIndex) < st.materials.size()
                                             ? &st.materials[std::size_t(materialIndex)]
                                             : nullptr;
            // Objects cast whatever their material, while floors and wall pieces need one with a
            // causticsPass. A missing material counts as solid, so an object without one still
            // casts; the pool's water is left out and doesn't shadow itself.
            const bool casts = inst.kind == scene::instance_kind::object || (mat && mat->causticsPass != 0);
            const bool solid =
                !mat || (mat->blendMode != 2 && mat->blendMode != 4 && mat->blendMode != 5 && !mat->poolBody);
            if (!casts || !solid) continue;
            // A skinned part needs its bone offset and its buffers. It skips the box test, because
            // its bones move vertices in ways the model matrix alone doesn't show.
            if (part.skinned) {
                if (i >= st.boneOffsets.size() || st.boneOffsets[i] < 0 || !res.hasMesh(part.bufferSet)) continue;
            } else if (part.boundsFinite && boxOutside(mvp, part.boundsMin.data(), part.boundsMax.data())) {
                continue;
            }
            DrawItem item;
            item.part = &part;
            item.instance = &inst;
            item.material = mat;
            item.instanceIndex = uint32_t(i);
            out.push_back(item);
        }
    }
}

// Returns false, with the block untouched, when there is no light, no water material or no
// caustics texture. The caller must have set currentScene_ and pass an item with an instance. With
// redraw false the textures keep their last contents and only the block is filled.
bool SdlGpuRenderer::drawCaustics(const FrameContext& ctx, const DrawItem& water, FrameLightBlock& block, bool redraw) {
    if (!lighting || lighting->lights.empty() || !water.material || !hasTexture(water.material->causticsTexture))
        return false;
    std::array<float, 3> L = lighting->lights[0].direction;
    const float len = std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
    // Normalized here because the shader gets this same vector in the block; a zero direction
    // stays zero.
    if (len > 0) L = {L[0] / len, L[1] / len, L[2] / len};
    std::array<float, 16> a{}, b{}, v{};
    causticsMatrices(water.instance->placement, water.instance->waterBox, L, a, b, v);
    const SceneGpu& gpu = *currentScene_;
    if (redraw) {
        SDL_GPUColorTargetInfo picture{};
        picture.texture = causticsPicture_;
        picture.load_op = SDL_GPU_LOADOP_DONT_CARE;
        picture.store_op = SDL_GPU_STOREOP_STORE;
        if (SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(ctx.commandBuffer, &picture, 1, nullptr)) {
            SDL_BindGPUGraphicsPipeline(pass, fixedPipelines_[size_t(FixedPipeline::Caustics)]);
            const auto rect = causticsFrameRect(clock, water.instance->causticsBrightness);
            SDL_PushGPUFragmentUniformData(ctx.commandBuffer, 0, rect.data(), 32);
            SDL_GPUTextureSamplerBinding tb{gpu.textures[size_t(water.material->causticsTexture)], linearRepeat_};
            SDL_BindGPUFragmentSamplers(pass, 0, &tb, 1);
            SDL_DrawGPUPrimitives(pass, 3, 1, 0, 0);
            SDL_EndGPURenderPass(pass);
        }
        poolShadowCasters(*this, *this, a, poolCasters_);
        SDL_GPUColorTargetInfo shadow{};
        shadow.texture = poolShadowMap_;
        // Texels that no caster covers keep 1, the far end of the light's depth range.
        shadow.clear_color = {1, 1, 1, 1};
        shadow.load_op = SDL_GPU_LOADOP_CLEAR;
        shadow.store_op = SDL_GPU_STOREOP_STORE;
        SDL_GPUDepthStencilTargetInfo depth{};
        depth.texture = poolShadowDepth_;
        depth.clear_depth = 1.0f;
        depth.load_op = SDL_GPU_LOADOP_CLEAR;
        // Depth only sorts the casters within this pass; the colour target is what is kept.
        depth.store_op = SDL_GPU_STOREOP_DONT_CARE;
        depth.stencil_load_op = SDL_GPU_LOADOP_DONT_CARE;
        depth.stencil_store_op = SDL_GPU_STOREOP_DONT_CARE;
        if (SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(ctx.commandBuffer, &shadow, 1, &depth)) {
            SDL_GPUGraphicsPipeline* bound = nullptr;
            for (const DrawItem& item : poolCasters_) {
                const PartGpu& part = *item.part;
                if (part.bufferSet >= gpu.bufferSets.size()) continue;
                const BufferSet& buffers = gpu.bufferSets[part.bufferSet];
                // A caster whose buffers aren't there is skipped alone, and the others are still
                // drawn. Skinned parts also need the skin stream and the float pool.
                if (!buffers.vertices || !buffers.indices || (part.skinned && (!buffers.skin || !floatPoolBuffer_)))
                    continue;
                SDL_GPUGraphicsPipeline* p = fixedPipelines_[size_t(part.skinned ? FixedPipeline::PoolShadowSkinned
                                                                                 : FixedPipeline::PoolShadowStatic)];
                if (p != bound) {
                    SDL_BindGPUGraphicsPipeline(pass, p);
                    bound = p;
                }
                std::array<uint8_t, draw_vertex::size> record{};
                std::memcpy(record.data() + draw_vertex::viewProjection, a.data(), 64);
                const auto model = modelMatrix(item.instance->placement);
                std::memcpy(record.data() + draw_vertex::model, model.data(), 64);
                SDL_GPUBufferBinding ib{buffers.indices, 0};
                SDL_BindGPUIndexBuffer(pass, &ib, SDL_GPU_INDEXELEMENTSIZE_32BIT);
                if (part.skinned) {
                    const int32_t bones = boneOffsets[item.instanceIndex], morphs = morphStartOf(item.instanceIndex);
                    std::memcpy(record.data() + draw_vertex::boneOffset, &bones, 4);
                    std::memcpy(record.data() + draw_vertex::morphOffset, &morphs, 4);
                    SDL_PushGPUVertexUniformData(ctx.commandBuffer, 0, record.data(), draw_vertex::size);
                    // The vertex offset of an indexed draw would move every bound stream, but the
                    // skin data has its own start. So baseVertex goes into the byte offset of the
                    // vertex binding here and the draw passes 0; the static branch passes it to
                    // the draw instead.
                    SDL_GPUBufferBinding vb[2] = {{buffers.vertices, kSceneVertexBytes * part.baseVertex},
                                                  {buffers.skin, part.skinOffset}};
                    SDL_BindGPUVertexBuffers(pass, 0, vb, 2);
                    // Both storage slots are bound even for a mesh without morphs, which gets the
                    // placeholder buffer.
                    SDL_GPUBuffer* storage[2] = {floatPoolBuffer_,
                                                 buffers.morphs ? buffers.morphs : placeholderBuffer_};
                    SDL_BindGPUVertexStorageBuffers(pass, 0, storage, 2);
                    SDL_DrawGPUIndexedPrimitives(pass, part.indexCount, 1, part.firstIndex, 0, 0);
                } else {
                    // Static parts push only the front of the record, up to where the bone and
                    // morph offsets begin.
                    SDL_PushGPUVertexUniformData(ctx.commandBuffer, 0, record.data(), draw_vertex::boneOffset);
                    // The per-instance slot is read only by instanced draws: any buffer serves.
                    SDL_GPUBufferBinding vb[2] = {{buffers.vertices, 0}, {buffers.vertices, 0}};
                    SDL_BindGPUVertexBuffers(pass, 0, vb, 2);
                    SDL_DrawGPUIndexedPrimitives(pass, part.indexCount, 1, part.firstIndex, int32_t(part.baseVertex),
                                                 0);
                }
            }
            SDL_EndGPURenderPass(pass);
        }
    }
    block.setFloats(frame_light::causticsProjection, b.data(), 16);
    block.setFloats(frame_light::waterLocal, v.data(), 16);
    block.setFloats(frame_light::causticsDirection, L.data(), 3);
    return true;
}

// Goes through the instances in order until one pool that is shown gets its caustics drawn.
// shotShownList_ and currentScene_ must be set before the call; instances beyond the end of the
// shown list are passed over.
void SdlGpuRenderer::drawShotCaustics(const FrameContext& ctx) {
    causticsDrawn = false;
    const auto& meshes = currentScene_->meshes;
    for (std::size_t i = 0; i < instances.size() && i < shotShownList_->size() && !causticsDrawn; ++i) {
        const scene::Instance& inst = instances[i];
        if (!inst.waterBody || !(*shotShownList_)[i] || inst.mesh < 0 || std::size_t(inst.mesh) >= meshes.size())
            continue;
        for (const PartGpu& part : meshes[std::size_t(inst.mesh)].parts) {
            if (part.material < 0 || std::size_t(part.material) >= materials.size() ||
                !materials[size_t(part.material)].poolBody)
                continue;
            DrawItem item;
            item.part = &part;
            item.instance = &inst;
            item.material = &materials[size_t(part.material)];
            item.instanceIndex = uint32_t(i);
            // The key is stored only after a success, so a failed attempt leaves the next one
            // still due for a redraw.
            causticsDrawn = drawCaustics(ctx, item, lightBlock_, causticsKey_ != drawnCausticsKey_);
            if (causticsDrawn) drawnCausticsKey_ = causticsKey_;
            // Only the first water part of an instance is tried; if it fails, the search goes on
            // with the next instance.
            break;
        }
    }
}

} // namespace ts2::render
