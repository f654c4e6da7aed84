/*
 * Turns a layout of shadow-casting objects into textures for the ground's shadow look-up: a row of
 * numbers for each kept object, a grid of tiles listing the rows that reach them, an optional mask
 * and an atlas of blurred model pictures. updateObjectShadows starts the work when the layout
 * changes. It zeroes the grid and mask members, has the tables built and uploaded through a
 * command buffer of their own, then records the picture passes into the frame's command buffer.
 * The grid holds row numbers, so rows and grid must come from the same objectShadowTables call.
 */
#include "render/sdl_gpu_renderer.hpp"

#include "diagnostics/log.hpp"
#include "scene/object_shadow_picture.hpp"

#include <SDL3/SDL_gpu.h>

#include <cmath>
#include <cstring>

namespace ts2::render {

// Works on the CPU alone and makes two linked tables. Kept casters are packed into rows of 20
// floats, and the grid cells then name those rows. With no kept caster, or with bounds that are
// not finite, casterRows comes back empty, which buildObjectShadowData takes as nothing to upload.
ObjectShadowTables objectShadowTables(const scene::objectshadow::Layout& layout) {
    ObjectShadowTables t;
    // The atlas is 2048 pixels square with 128-pixel tiles, so it has 16 x 16 = 256 places;
    // drawObjectShadowPictures uses the same limit.
    std::size_t const pictures = std::min<std::size_t>(layout.models.size(), 256);
    std::vector<std::array<float, 4>> rects;
    for (const auto& caster : layout.objects) {
        // A skipped caster takes no row, so a row number can be lower than the object's index in
        // the layout: if object 0 is skipped, object 1 gets row 0.
        if (caster.model >= pictures || rects.size() >= 1024) continue;
        const auto picture = std::size_t(caster.model);
        float row[20] = {};
        // The layout's matrix takes world points to the picture's clip square, x and y −1..1 with
        // y up as the picture was drawn; the ground look-up reads the picture's tile at 0..1 from
        // its top row down.
        for (std::size_t c = 0; c < 4; ++c) {
            // With w at 1, x −1 becomes 0 and x 1 becomes 1, while y 1 becomes 0. Adding half of
            // the w row, not a plain 0.5, keeps the result right when the divide by w comes
            // afterwards.
            row[c] = 0.5f * caster.matrix[c] + 0.5f * caster.matrix[12 + c];
            row[4 + c] = -0.5f * caster.matrix[4 + c] + 0.5f * caster.matrix[12 + c];
            row[8 + c] = caster.matrix[8 + c];
        }
        // The tile's corner and the picture's size as fractions of the atlas. Picture 18 is in
        // column 2, row 1, so its corner is 256 / 2048 = 0.125 and 128 / 2048 = 0.0625. The
        // viewport in drawObjectShadowPictures must follow the same numbering.
        row[12] = float(picture % 16) * 128.0f / 2048.0f;
        row[13] = float(picture / 16) * 128.0f / 2048.0f;
        row[14] = float(layout.models[picture].pictureSize) / 2048.0f;
        row[15] = float(caster.level);
        std::copy(caster.groundRect.begin(), caster.groundRect.end(), row + 16);
        t.casterRows.insert(t.casterRows.end(), row, row + 20);
        // Pushed together with the row, so that index i means the same caster in both lists.
        rects.push_back(caster.groundRect);
    }
    if (rects.empty()) return t;
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const auto& r : rects) {
        minX = std::min(minX, r[0]);
        maxX = std::max(maxX, r[1]);
        minY = std::min(minY, r[2]);
        maxY = std::max(maxY, r[3]);
    }
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY)) {
        t.casterRows.clear();
        return t;
    }
    // The grid starts at a whole tile and includes both end tiles: bounds from −3.2 to 2.5 give an
    // origin of −4 and 2 + 4 + 1 = 7 cells. The clamp comes before the cast to int, which keeps
    // huge bounds in range; tiles beyond 256 get no cell.
    const float ox = std::floor(minX), oy = std::floor(minY);
    const int w = int(std::clamp(std::floor(maxX) - ox + 1, 1.0f, 256.0f));
    const int h = int(std::clamp(std::floor(maxY) - oy + 1, 1.0f, 256.0f));
    t.grid = {ox, oy, float(w), float(h)};
    // Eight places a cell, with −1 for an empty one, since 0 is a valid row number.
    t.cells.assign(std::size_t(w) * h * 8, -1.0f);
    std::vector<uint8_t> counts(std::size_t(w) * h, 0);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const auto& r = rects[i];
        // The rectangle is in the order min x, max x, min y, max y. Limiting it to the grid keeps
        // the writes below in bounds, and a rectangle wholly outside gives an empty loop.
        const int c0 = std::max(0, int(std::floor(r[0]) - ox)), c1 = std::min(w - 1, int(std::floor(r[1]) - ox));
        const int r0 = std::max(0, int(std::floor(r[2]) - oy)), r1 = std::min(h - 1, int(std::floor(r[3]) - oy));
        for (int y = r0; y <= r1; ++y)
            for (int x = c0; x <= c1; ++x) {
                std::size_t const cell = std::size_t(y) * w + x;
                // Places fill in row order, so when a ninth caster reaches a tile the first eight
                // stay and the later one is left out of that tile only.
                if (counts[cell] < 8) t.cells[cell * 8 + counts[cell]++] = float(i);
                else t.tooMany = true;
            }
    }
    return t;
}

// Returns false only when the upload could not be started, which makes updateObjectShadows try
// again on its next call. An empty table counts as success and leaves the grid at the zeros set
// there.
bool SdlGpuRenderer::buildObjectShadowData(const scene::objectshadow::Layout& layout) {
    const ObjectShadowTables tables = objectShadowTables(layout);
    if (tables.tooMany)
        log::warnOnce("object shadows: more than 8 objects reaching one tile, the rest cast none there",
                      "src/render/renderer_object_shadows", 292);
    if (tables.casterRows.empty()) return true;
    const int w = int(tables.grid[2]), h = int(tables.grid[3]);
    // The ranges are tested before the product, and the size must match exactly, because the
    // upload reads tilesX * tilesY * maskLevels entries. A mask that fails is left out and the
    // casters still go up.
    const bool maskValid = layout.tilesX >= 1 && layout.tilesX <= 256 && layout.tilesY >= 1 && layout.tilesY <= 256 &&
                           layout.maskLevels >= 1 && layout.maskLevels <= 8 &&
                           layout.masks.size() == std::size_t(layout.tilesX) * layout.tilesY * layout.maskLevels;
    std::vector<uint8_t> mask;
    if (maskValid) {
        mask.resize(layout.masks.size() * 4);
        // The low four bits of an entry become the four bytes of one texel: 5, binary 0101, gives
        // 255, 0, 255, 0.
        for (std::size_t i = 0; i < layout.masks.size(); ++i)
            for (int bit = 0; bit < 4; ++bit) mask[4 * i + size_t(bit)] = (layout.masks[i] >> bit) & 1 ? 255 : 0;
    }
    std::size_t const casterBytes = tables.casterRows.size() * 4, cellBytes = tables.cells.size() * 4;
    SDL_GPUTransferBufferCreateInfo ci{SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD,
                                       uint32_t(casterBytes + cellBytes + mask.size()), 0};
    SDL_GPUTransferBuffer* staging = SDL_CreateGPUTransferBuffer(device_, &ci);
    auto* p = staging ? static_cast<uint8_t*>(SDL_MapGPUTransferBuffer(device_, staging, false)) : nullptr;
    SDL_GPUCommandBuffer* cmd = p ? SDL_AcquireGPUCommandBuffer(device_) : nullptr;
    // The command buffer is acquired last, so on this path there is none to submit or cancel, only
    // the staging buffer to unmap and release.
    if (!cmd) {
        if (p) SDL_UnmapGPUTransferBuffer(device_, staging);
        if (staging) SDL_ReleaseGPUTransferBuffer(device_, staging);
        return false;
    }
    std::memcpy(p, tables.casterRows.data(), casterBytes);
    std::memcpy(p + casterBytes, tables.cells.data(), cellBytes);
    if (!mask.empty()) std::memcpy(p + casterBytes + cellBytes, mask.data(), mask.size());
    SDL_UnmapGPUTransferBuffer(device_, staging);
    SDL_GPUCopyPass* pass = SDL_BeginGPUCopyPass(cmd);
    auto region = [&](SDL_GPUTexture* texture, uint32_t offset, uint32_t width, uint32_t height) {
        SDL_GPUTextureTransferInfo src{staging, offset, width, height};
        SDL_GPUTextureRegion dst{};
        dst.texture = texture;
        dst.w = width;
        dst.h = height;
        dst.d = 1;
        SDL_UploadToGPUTexture(pass, &src, &dst, false);
    };
    // Five texels of four floats hold one 20-float row; in the grid below, two such texels hold a
    // cell's eight places.
    region(objectShadowTextures_[1], 0, 5, uint32_t(tables.casterRows.size() / 20));
    region(objectShadowTextures_[2], uint32_t(casterBytes), uint32_t(2 * w), uint32_t(h));
    if (!mask.empty())
        region(objectShadowTextures_[3], uint32_t(casterBytes + cellBytes), uint32_t(layout.tilesX),
               uint32_t(layout.tilesY * layout.maskLevels));
    SDL_EndGPUCopyPass(pass);
    // Submitted here, before the frame's command buffer is finished, so the tables are in place
    // when the frame's draws run. SDL puts off the real release of the staging buffer until the
    // GPU is done with it.
    SDL_SubmitGPUCommandBuffer(cmd);
    SDL_ReleaseGPUTransferBuffer(device_, staging);
    shadowGrid_ = tables.grid;
    if (maskValid) {
        shadowMaskPlacement_ = layout.lotInverse;
        shadowMaskSizes_ = {float(layout.tilesX), float(layout.tilesY), float(layout.firstMaskLevel),
                            float(layout.maskLevels)};
    }
    return true;
}

// Each model takes two passes: its mesh is drawn into one shared scratch texture, then blurred
// into its atlas tile. The scratch is reused, so the two passes must alternate. No other pass may
// be open on the frame's command buffer.
void SdlGpuRenderer::drawObjectShadowPictures(const FrameContext& ctx, const scene::objectshadow::Layout& layout) {
    const SceneGpu& gpu = *currentScene_;
    std::size_t const pictures = std::min<std::size_t>(layout.models.size(), 256);
    if (layout.models.size() > 256)
        log::warnOnce("object shadows: pictures past 256 are not drawn", "src/render/renderer_object_shadows", 245);
    std::array<float, 104> blur{};
    // One weight in every fourth float, as uniform arrays of scalars are laid out. Index 12 is the
    // centre, offset 0, 0, and goes to float 48.
    for (int k = 0; k < 25; ++k) blur[size_t(4 * k)] = float(scene::blurWeight(k / 5 - 2, k % 5 - 2, 2)) / 255.0f;
    SDL_GPUGraphicsPipeline* caster = fixedPipelines_[size_t(FixedPipeline::ObjectShadowCaster)];
    SDL_GPUGraphicsPipeline* blurPipeline = fixedPipelines_[size_t(FixedPipeline::ObjectBlur)];
    for (std::size_t i = 0; i < pictures; ++i) {
        const auto& model = layout.models[i];
        SDL_GPUColorTargetInfo picture{};
        picture.texture = objectShadowTextures_[4];
        picture.clear_color = {1, 1, 1, 0};
        picture.load_op = SDL_GPU_LOADOP_CLEAR;
        picture.store_op = SDL_GPU_STOREOP_STORE;
        // The pass is begun even for a model without a mesh: its clear wipes the previous model's
        // picture, which would otherwise be blurred into this tile.
        if (SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(ctx.commandBuffer, &picture, 1, nullptr)) {
            if (model.mesh >= 0 && std::size_t(model.mesh) < gpu.meshes.size()) {
                SDL_GPUViewport vp{0, 0, 128, 128, 0, 1};
                SDL_SetGPUViewport(pass, &vp);
                SDL_BindGPUGraphicsPipeline(pass, caster);
                std::array<float, 180> block{};
                std::copy(model.projection.begin(), model.projection.end(), block.begin());
                // Facing counts eighths of a turn about z, so facing 2 is a quarter turn.
                const float angle = float(model.facing) * 0.78539816f;
                const float c = std::cos(angle), s = std::sin(angle);
                const float turn[16] = {c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
                std::copy(turn, turn + 16, block.begin() + 16);
                SDL_PushGPUVertexUniformData(ctx.commandBuffer, 0, block.data(), 720);
                for (const PartGpu& part : gpu.meshes[std::size_t(model.mesh)].parts) {
                    if (part.skinned || part.shadowPart || part.bufferSet >= gpu.bufferSets.size()) continue;
                    const BufferSet& buffers = gpu.bufferSets[part.bufferSet];
                    if (!buffers.vertices || !buffers.indices) continue;
                    // The per-instance slot is read only by instanced draws: any buffer serves.
                    SDL_GPUBufferBinding vb[2] = {{buffers.vertices, 0}, {buffers.vertices, 0}};
                    SDL_BindGPUVertexBuffers(pass, 0, vb, 2);
                    SDL_GPUBufferBinding ib{buffers.indices, 0};
                    SDL_BindGPUIndexBuffer(pass, &ib, SDL_GPU_INDEXELEMENTSIZE_32BIT);
                    SDL_DrawGPUIndexedPrimitives(pass, part.indexCount, 1, part.firstIndex, int32_t(part.baseVertex),
                                                 0);
                }
            }
            SDL_EndGPURenderPass(pass);
        }
        SDL_GPUColorTargetInfo atlas{};
        atlas.texture = objectShadowTextures_[0];
        atlas.clear_color = {0, 0, 0, 0};
        // Only the first picture clears the atlas; a clear on a later one would wipe the tiles
        // already drawn.
        atlas.load_op = i == 0 ? SDL_GPU_LOADOP_CLEAR : SDL_GPU_LOADOP_LOAD;
        atlas.store_op = SDL_GPU_STOREOP_STORE;
        if (SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(ctx.commandBuffer, &atlas, 1, nullptr)) {
            const float size = float(std::clamp(model.pictureSize, 1, 128));
            SDL_GPUViewport vp{float(i % 16) * 128, float(i / 16) * 128, size, size, 0, 1};
            SDL_SetGPUViewport(pass, &vp);
            SDL_BindGPUGraphicsPipeline(pass, blurPipeline);
            blur[100] = vp.x;
            blur[101] = vp.y;
            blur[102] = size;
            SDL_PushGPUFragmentUniformData(ctx.commandBuffer, 0, blur.data(), 416);
            SDL_GPUTextureSamplerBinding tb{objectShadowTextures_[4], shadowLinear_};
            SDL_BindGPUFragmentSamplers(pass, 0, &tb, 1);
            SDL_DrawGPUPrimitives(pass, 3, 1, 0, 0);
            SDL_EndGPURenderPass(pass);
        }
    }
}

// The members are zeroed before anything can fail, and the layout is remembered only after a
// successful upload. An early return therefore leaves no stale grid, and the next call tries
// again. A null layout simply leaves the zeros.
void SdlGpuRenderer::updateObjectShadows(const FrameContext& ctx) {
    const auto& layout = groundLight.objectShadowLayout;
    if (layout == shadowLayout_) return;
    shadowGrid_ = {};
    shadowMaskPlacement_ = {};
    shadowMaskSizes_ = {};
    if (layout) {
        // A mesh index past the scene's meshes puts the work off until a call when the scene has
        // it; a negative index means no mesh and passes.
        for (const auto& model : layout->models)
            if (model.mesh >= 0 && std::size_t(model.mesh) >= currentScene_->meshes.size()) return;
        if (!buildObjectShadowData(*layout)) return;
    }
    shadowLayout_ = layout;
    if (layout) drawObjectShadowPictures(ctx, *layout);
}

} // namespace ts2::render
