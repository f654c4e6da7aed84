/*
 * Draws a small shadow picture for each of up to 16 ground-light actors, then softens them
 * together in a second pass. simShadowGroups gathers the skinned parts into one list per actor,
 * drawSimShadows renders each list into its own 128-pixel tile of an atlas, and the blur pass
 * samples that atlas with the weights packed by simShadowBlurBlock. One number ties the steps
 * together: a group's index is also its actor's index, its tile's place and its flag's slot in the
 * blur block.
 */
#include "render/sdl_gpu_renderer.hpp"

#include "render/object_shadow_kind.hpp"
#include "scene/object_shadow_picture.hpp"

#include <SDL3/SDL_gpu.h>

#include <cstring>

namespace ts2::render {

void simShadowGroups(const RendererState& st, const ResourceQuery& res, std::vector<std::vector<DrawItem>>& groups) {
    // Sixteen is what the rest can hold: 4 x 4 tiles in the atlas and 16 flag slots in the blur
    // block.
    std::size_t const count = std::min<std::size_t>(st.groundLight.actors.size(), 16);
    // Clearing the groups instead of rebuilding them keeps their memory for the next call. An
    // actor with nothing to draw keeps an empty group, because drawSimShadows finds actors[g] by
    // the group's index.
    if (groups.size() < count) groups.resize(count);
    for (auto& g : groups) g.clear();
    groups.resize(count);
    const auto& meshes = res.meshTable();
    for (std::size_t a = 0; a < count; ++a)
        for (uint64_t index : st.groundLight.actors[a].instances) {
            // An index past the end of shownInstances counts as shown; only an explicit 0 hides an
            // instance.
            if (index >= st.instances.size() || (index < st.shownInstances.size() && st.shownInstances[index] == 0))
                continue;
            const scene::Instance& inst = st.instances[index];
            // drawSimShadows reads boneOffsets[instanceIndex] without testing it again, so
            // instances without a bone offset must be dropped here.
            if (inst.mesh < 0 || std::size_t(inst.mesh) >= meshes.size() || index >= st.boneOffsets.size() ||
                st.boneOffsets[index] < 0)
                continue;
            const auto* list = index < st.instanceLists.size() ? &st.instanceLists[index] : nullptr;
            for (const PartGpu& part : meshes[std::size_t(inst.mesh)].parts) {
                if (!part.skinned || !res.hasMesh(part.bufferSet)) continue;
                // An entry of -2 leaves the part out. Parts beyond the end of the list, and
                // instances with no list, are kept.
                if (list && part.part < list->size() && (*list)[part.part] == -2) continue;
                // The item borrows pointers into the mesh table and st.instances, so it is valid
                // only until either of them changes.
                DrawItem item;
                item.part = &part;
                item.instance = &inst;
                item.instanceIndex = uint32_t(index);
                groups[a].push_back(item);
            }
        }
}

// Two 7 x 7 kernels take 2 x 49 x 4 = 392 floats and the 16 flags take 64, which makes 456. Each
// value fills the first float of a four-float slot; the centre of the second kernel lands at 196 +
// 24 x 4 = 292.
std::array<float, 456> simShadowBlurBlock(const GroundLight& light) {
    std::array<float, 456> block{};
    for (int kernel = 0; kernel < 2; ++kernel) {
        const int radius = kernel == 0 ? 2 : 3;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x)
                block[size_t(kernel * 196 + (y * 7 + x) * 4)] = float(scene::blurWeight(y - 3, x - 3, radius)) / 255.0f;
    }
    for (std::size_t i = 0; i < std::min<std::size_t>(light.actors.size(), 16); ++i)
        block[392 + 4 * i] = light.actors[i].flag ? 1.0f : 0.0f;
    return block;
}

uint64_t SdlGpuRenderer::drawSimShadows(const FrameContext& ctx) {
    if (!floatPoolBuffer_) return 0;
    simShadowGroups(*this, *this, simShadowGroups_);
    const uint64_t groups = simShadowGroups_.size();
    SDL_GPUGraphicsPipeline* caster = fixedPipelines_[size_t(FixedPipeline::ShadowCaster)];
    SDL_GPUGraphicsPipeline* blur = fixedPipelines_[size_t(FixedPipeline::ShadowBlur)];
    if (groups == 0 || !caster || !blur) return 0;
    const SceneGpu& gpu = *currentScene_;
    SDL_GPUColorTargetInfo atlas{};
    atlas.texture = simShadowPictures_[0];
    atlas.clear_color = {1, 1, 1, 0};
    // The clear covers the whole atlas, so a tile whose group draws nothing stays at the clear
    // colour.
    atlas.load_op = SDL_GPU_LOADOP_CLEAR;
    atlas.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(ctx.commandBuffer, &atlas, 1, nullptr);
    if (!pass) return 0;
    SDL_BindGPUGraphicsPipeline(pass, caster);
    for (std::size_t g = 0; g < groups; ++g) {
        // Tiles run four to a row: group 5 starts at x = 128, y = 128.
        SDL_GPUViewport viewport{float(g % 4) * 128, float(g / 4) * 128, 128, 128, 0, 1};
        SDL_SetGPUViewport(pass, &viewport);
        const auto& actor = groundLight.actors[g];
        const auto projection = scene::actorShadowProjections(groundLight.sun, actor)[1];
        for (const DrawItem& item : simShadowGroups_[g]) {
            const PartGpu& part = *item.part;
            if (part.bufferSet >= gpu.bufferSets.size()) continue;
            const BufferSet& buffers = gpu.bufferSets[part.bufferSet];
            if (!buffers.vertices || !buffers.indices || !buffers.skin) continue;
            std::array<uint8_t, draw_vertex::size> record{};
            std::memcpy(record.data() + draw_vertex::viewProjection, projection.data(), 64);
            const auto model = modelMatrix(item.instance->placement);
            std::memcpy(record.data() + draw_vertex::model, model.data(), 64);
            const int32_t bones = boneOffsets[item.instanceIndex];
            const int32_t morphs = morphStartOf(item.instanceIndex);
            std::memcpy(record.data() + draw_vertex::boneOffset, &bones, 4);
            std::memcpy(record.data() + draw_vertex::morphOffset, &morphs, 4);
            SDL_PushGPUVertexUniformData(ctx.commandBuffer, 0, record.data(), uint32_t(record.size()));
            SDL_GPUBufferBinding ib{buffers.indices, 0};
            SDL_BindGPUIndexBuffer(pass, &ib, SDL_GPU_INDEXELEMENTSIZE_32BIT);
            // The part's first vertex is applied as a byte offset in the bindings, so the draw
            // call passes a vertex offset of 0 for both streams.
            SDL_GPUBufferBinding vb[2] = {{buffers.vertices, kSceneVertexBytes * part.baseVertex},
                                          {buffers.skin, part.skinOffset}};
            SDL_BindGPUVertexBuffers(pass, 0, vb, 2);
            // Both storage slots need a buffer, so a placeholder stands in when the set has no
            // morphs.
            SDL_GPUBuffer* storage[2] = {floatPoolBuffer_, buffers.morphs ? buffers.morphs : placeholderBuffer_};
            SDL_BindGPUVertexStorageBuffers(pass, 0, storage, 2);
            SDL_DrawGPUIndexedPrimitives(pass, part.indexCount, 1, part.firstIndex, 0, 0);
        }
    }
    // The first pass must end before the atlas it wrote can be sampled by the blur.
    SDL_EndGPURenderPass(pass);

    SDL_GPUColorTargetInfo blurred{};
    blurred.texture = simShadowPictures_[1];
    blurred.load_op = SDL_GPU_LOADOP_DONT_CARE;
    blurred.store_op = SDL_GPU_STOREOP_STORE;
    pass = SDL_BeginGPURenderPass(ctx.commandBuffer, &blurred, 1, nullptr);
    if (!pass) return 0;
    // Only the rows in use are blurred: 5 groups give (5 + 3) / 4 = 2 rows, 256 pixels high. The
    // old contents are not loaded, so the area below is undefined.
    SDL_GPUViewport viewport{0, 0, 512, float((groups + 3) / 4) * 128, 0, 1};
    SDL_SetGPUViewport(pass, &viewport);
    SDL_BindGPUGraphicsPipeline(pass, blur);
    const auto block = simShadowBlurBlock(groundLight);
    SDL_PushGPUFragmentUniformData(ctx.commandBuffer, 0, block.data(), uint32_t(block.size() * 4));
    SDL_GPUTextureSamplerBinding tb{simShadowPictures_[0], shadowNearest_};
    SDL_BindGPUFragmentSamplers(pass, 0, &tb, 1);
    SDL_DrawGPUPrimitives(pass, 3, 1, 0, 0);
    SDL_EndGPURenderPass(pass);
    // The count tells the caller how many tiles hold a blurred shadow; every early return gives 0.
    return groups;
}

} // namespace ts2::render
