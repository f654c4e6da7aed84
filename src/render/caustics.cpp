#include "render/sdl_gpu_renderer.hpp"

#include <SDL3/SDL_gpu.h>

#include <cmath>
#include <cstring>

namespace ts2::render {

std::array<float, 8> causticsFrameRect(float clock, float v)
{
    float const f = clock - std::floor(clock);
    float const a = 4 * f;
    float const row = std::floor(a);
    float const column = std::floor((a - row) * 8);
    return {column * 0.125f, row * 0.25f, 0.125f, 0.25f, v, v, v, 1};
}

void causticsMatrices(scene::Transform const& placement, std::array<float, 6> const& box,
                      std::array<float, 3> const& L, std::array<float, 16>& a, std::array<float, 16>& b,
                      std::array<float, 16>& v)
{
    auto const& m = placement.m;
    std::array<float, 3> l{m[0] * L[0] + m[4] * L[1] + m[8] * L[2], m[1] * L[0] + m[5] * L[1] + m[9] * L[2],
                           m[2] * L[0] + m[6] * L[1] + m[10] * L[2]};
    float const len = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    std::array<float, 3> const f = len > 0 ? std::array<float, 3>{-l[0] / len, -l[1] / len, -l[2] / len}
                                           : std::array<float, 3>{-l[0], -l[1], -l[2]};
    std::array<float, 3> r{f[1], -f[0], 0};
    float const r2 = r[0] * r[0] + r[1] * r[1];
    if (r2 > 1e-8f) {
        float const rl = std::sqrt(r2);
        r = {r[0] / rl, r[1] / rl, 0};
    } else {
        r = {1, 0, 0};
    }
    std::array<float, 3> const u{r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    auto dot = [](std::array<float, 3> const& p, std::array<float, 3> const& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
    float rMin = INFINITY, rMax = -INFINITY, fMin = INFINITY, fMax = -INFINITY, uMax = -INFINITY;
    for (int k = 0; k < 8; ++k) {
        std::array<float, 3> const p{(k & 1) ? box[3] + 2 : box[0] - 2, (k & 2) ? box[4] + 2 : box[1] - 2,
                                     (k & 4) ? box[5] + 6 : box[2]};
        rMin = std::min(rMin, dot(r, p));
        rMax = std::max(rMax, dot(r, p));
        fMin = std::min(fMin, dot(f, p));
        fMax = std::max(fMax, dot(f, p));
        uMax = std::max(uMax, dot(u, p));
    }
    float const dr = std::max(0.001f, rMax - rMin), df = std::max(0.001f, fMax - fMin);
    std::array<float, 16> const P{2 / dr * r[0], 2 / dr * r[1], 2 / dr * r[2], -(rMax + rMin) / dr,
                                  2 / df * u[0], 2 / df * u[1], 2 / df * u[2], -(2 * uMax - df) / df,
                                  f[0] / df,     f[1] / df,     f[2] / df,     -fMin / df,
                                  0,             0,             0,             1};
    v = {m[0], m[4], m[8],  -(m[3] * m[0] + m[7] * m[4] + m[11] * m[8]),
         m[1], m[5], m[9],  -(m[3] * m[1] + m[7] * m[5] + m[11] * m[9]),
         m[2], m[6], m[10], -(m[3] * m[2] + m[7] * m[6] + m[11] * m[10]),
         0,    0,    0,     1};
    multiply4(P.data(), v.data(), a.data());
    float const t[16] = {0.5f, 0, 0, 0.5f, 0, -0.5f, 0, 0.5f, 0, 0, 1, 0, 0, 0, 0, 1};
    multiply4(t, a.data(), b.data());
}

void poolShadowCasters(RendererState const& st, ResourceQuery const& res, std::array<float, 16> const& lightClip,
                       std::vector<DrawItem>& out)
{
    out.clear();
    auto const& meshes = res.meshTable();
    for (std::size_t i = 0; i < st.instances.size(); ++i) {
        scene::Instance const& inst = st.instances[i];
        if (inst.mesh < 0 || std::size_t(inst.mesh) >= meshes.size() || !(inst.kind == 1 || inst.kind == 2 || inst.kind == 4))
            continue;
        auto const model = modelMatrix(inst.placement);
        float mvp[16];
        multiply4(lightClip.data(), model.data(), mvp);
        auto const* list = i < st.instanceLists.size() ? &st.instanceLists[i] : nullptr;
        for (PartGpu const& part : meshes[std::size_t(inst.mesh)].parts) {
            int32_t materialIndex = part.material;
            if (list && part.part < list->size()) {
                materialIndex = (*list)[part.part];
                if (materialIndex == -2)
                    continue;
            }
            if (part.shadowPart)
                continue;
            scene::Material const* mat = materialIndex >= 0 && std::size_t(materialIndex) < st.materials.size()
                                             ? &st.materials[std::size_t(materialIndex)]
                                             : nullptr;
            bool const casts = inst.kind == 1 || (mat && mat->causticsPass != 0);
            bool const solid = !mat || (mat->blendMode != 2 && mat->blendMode != 4 && mat->blendMode != 5 && !mat->poolBody);
            if (!casts || !solid)
                continue;
            if (part.skinned) {
                if (i >= st.boneOffsets.size() || st.boneOffsets[i] < 0 || !res.hasMesh(part.bufferSet))
                    continue;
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

bool SdlGpuRenderer::drawCaustics(FrameContext const& ctx, DrawItem const& water, FrameLightBlock& block, bool redraw)
{
    if (!lighting || lighting->lights.empty() || !water.material || !hasTexture(water.material->causticsTexture))
        return false;
    std::array<float, 3> L = lighting->lights[0].direction;
    float const len = std::sqrt(L[0] * L[0] + L[1] * L[1] + L[2] * L[2]);
    if (len > 0)
        L = {L[0] / len, L[1] / len, L[2] / len};
    std::array<float, 16> a{}, b{}, v{};
    causticsMatrices(water.instance->placement, water.instance->waterBox, L, a, b, v);
    SceneGpu const& gpu = *currentScene_;
    if (redraw) {
        SDL_GPUColorTargetInfo picture{};
        picture.texture = causticsPicture_;
        picture.load_op = SDL_GPU_LOADOP_DONT_CARE;
        picture.store_op = SDL_GPU_STOREOP_STORE;
        if (SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(ctx.commandBuffer, &picture, 1, nullptr)) {
            SDL_BindGPUGraphicsPipeline(pass, fixedPipelines_[size_t(FixedPipeline::Caustics)]);
            auto const rect = causticsFrameRect(clock, water.instance->causticsBrightness);
            SDL_PushGPUFragmentUniformData(ctx.commandBuffer, 0, rect.data(), 32);
            SDL_GPUTextureSamplerBinding tb{gpu.textures[size_t(water.material->causticsTexture)], linearRepeat_};
            SDL_BindGPUFragmentSamplers(pass, 0, &tb, 1);
            SDL_DrawGPUPrimitives(pass, 3, 1, 0, 0);
            SDL_EndGPURenderPass(pass);
        }
        poolShadowCasters(*this, *this, a, poolCasters_);
        SDL_GPUColorTargetInfo shadow{};
        shadow.texture = poolShadowMap_;
        shadow.clear_color = {1, 1, 1, 1};
        shadow.load_op = SDL_GPU_LOADOP_CLEAR;
        shadow.store_op = SDL_GPU_STOREOP_STORE;
        SDL_GPUDepthStencilTargetInfo depth{};
        depth.texture = poolShadowDepth_;
        depth.clear_depth = 1.0f;
        depth.load_op = SDL_GPU_LOADOP_CLEAR;
        depth.store_op = SDL_GPU_STOREOP_DONT_CARE;
        depth.stencil_load_op = SDL_GPU_LOADOP_DONT_CARE;
        depth.stencil_store_op = SDL_GPU_STOREOP_DONT_CARE;
        if (SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(ctx.commandBuffer, &shadow, 1, &depth)) {
            SDL_GPUGraphicsPipeline* bound = nullptr;
            for (DrawItem const& item : poolCasters_) {
                PartGpu const& part = *item.part;
                if (part.bufferSet >= gpu.bufferSets.size())
                    continue;
                BufferSet const& buffers = gpu.bufferSets[part.bufferSet];
                if (!buffers.vertices || !buffers.indices || (part.skinned && (!buffers.skin || !floatPoolBuffer_)))
                    continue;
                SDL_GPUGraphicsPipeline* p =
                    fixedPipelines_[size_t(part.skinned ? FixedPipeline::PoolShadowSkinned : FixedPipeline::PoolShadowStatic)];
                if (p != bound) {
                    SDL_BindGPUGraphicsPipeline(pass, p);
                    bound = p;
                }
                std::array<uint8_t, 752> record{};
                std::memcpy(record.data(), a.data(), 64);
                auto const model = modelMatrix(item.instance->placement);
                std::memcpy(record.data() + 64, model.data(), 64);
                SDL_GPUBufferBinding ib{buffers.indices, 0};
                SDL_BindGPUIndexBuffer(pass, &ib, SDL_GPU_INDEXELEMENTSIZE_32BIT);
                if (part.skinned) {
                    int32_t const bones = boneOffsets[item.instanceIndex], morphs = morphStartOf(item.instanceIndex);
                    std::memcpy(record.data() + 720, &bones, 4);
                    std::memcpy(record.data() + 724, &morphs, 4);
                    SDL_PushGPUVertexUniformData(ctx.commandBuffer, 0, record.data(), 752);
                    SDL_GPUBufferBinding vb[2] = {{buffers.vertices, kSceneVertexBytes * part.baseVertex},
                                                  {buffers.skin, part.skinOffset}};
                    SDL_BindGPUVertexBuffers(pass, 0, vb, 2);
                    SDL_GPUBuffer* storage[2] = {floatPoolBuffer_, buffers.morphs ? buffers.morphs : placeholderBuffer_};
                    SDL_BindGPUVertexStorageBuffers(pass, 0, storage, 2);
                    SDL_DrawGPUIndexedPrimitives(pass, part.indexCount, 1, part.firstIndex, 0, 0);
                } else {
                    SDL_PushGPUVertexUniformData(ctx.commandBuffer, 0, record.data(), 720);
                    SDL_GPUBufferBinding vb{buffers.vertices, 0};
                    SDL_BindGPUVertexBuffers(pass, 0, &vb, 1);
                    SDL_DrawGPUIndexedPrimitives(pass, part.indexCount, 1, part.firstIndex, int32_t(part.baseVertex), 0);
                }
            }
            SDL_EndGPURenderPass(pass);
        }
    }
    block.setFloats(1312, b.data(), 16);
    block.setFloats(1376, v.data(), 16);
    block.setFloats(1440, L.data(), 3);
    return true;
}

void SdlGpuRenderer::drawShotCaustics(FrameContext const& ctx)
{
    causticsDrawn = false;
    auto const& meshes = currentScene_->meshes;
    for (std::size_t i = 0; i < instances.size() && i < shotShownList_->size() && !causticsDrawn; ++i) {
        scene::Instance const& inst = instances[i];
        if (!inst.waterBody || !(*shotShownList_)[i] || inst.mesh < 0 || std::size_t(inst.mesh) >= meshes.size())
            continue;
        for (PartGpu const& part : meshes[std::size_t(inst.mesh)].parts) {
            if (part.material < 0 || std::size_t(part.material) >= materials.size() || !materials[size_t(part.material)].poolBody)
                continue;
            DrawItem item;
            item.part = &part;
            item.instance = &inst;
            item.material = &materials[size_t(part.material)];
            item.instanceIndex = uint32_t(i);
            causticsDrawn = drawCaustics(ctx, item, lightBlock_, causticsKey_ != drawnCausticsKey_);
            if (causticsDrawn)
                drawnCausticsKey_ = causticsKey_;
            break;
        }
    }
}

}  // namespace ts2::render
