/*
 * Puts a terrain's imposter pictures and placements on the GPU and draws them into the frame's
 * current pass. Each picture becomes a texture at the same position in the list, while the
 * vertices and indices of the placements are joined into one pair of buffers, with one
 * ImposterDraw for each placement kept. setTerrain rebuilds all of it; makeImposterTextures and
 * setTerrainFrom split the work, so that textures made beforehand are appended to those already
 * there. The current scene owns the textures and buffers, and the draws hold plain pointers to the
 * textures, so the draws must go whenever the textures do.
 */
#include "render/renderer_upload.hpp"

#include "formats/scenegraph_texture.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::render {

// Tries three ways in turn: the stored blocks as they are, the first stored level decoded to RGBA,
// then the picture's own pixels. If none works, the white image is uploaded, so a bad picture
// still fills its place and the pictures after it keep their numbers.
SDL_GPUTexture* SdlGpuRenderer::uploadImposterImage(Uploader& up, const Image& image) {
    SDL_GPUTextureFormat format = SDL_GPU_TEXTUREFORMAT_INVALID;
    if (image.compressedFormat == 4) format = SDL_GPU_TEXTUREFORMAT_BC1_RGBA_UNORM;
    else if (image.compressedFormat == 5) format = SDL_GPU_TEXTUREFORMAT_BC2_RGBA_UNORM;
    else if (image.compressedFormat == 8) format = SDL_GPU_TEXTUREFORMAT_BC3_RGBA_UNORM;
    const bool sizeOk = image.width > 0 && image.height > 0 && image.width <= 8192 && image.height <= 8192;
    // Direct upload takes exactly one stored level, sides that are multiples of 4 because the
    // blocks cover 4 x 4 pixels, and a format the device can sample. A picture that fails here can
    // still be decoded below.
    if (image.pixels.empty() && image.compressedLevels.size() == 1 && format != SDL_GPU_TEXTUREFORMAT_INVALID &&
        sizeOk && image.width % 4 == 0 && image.height % 4 == 0 &&
        SDL_GPUTextureSupportsFormat(up.device, format, SDL_GPU_TEXTURETYPE_2D, SDL_GPU_TEXTUREUSAGE_SAMPLER)) {
        // A BC1 block takes 8 bytes, a BC2 or BC3 block 16: 256 x 128 pixels are 64 x 32 blocks,
        // so 16384 or 32768 bytes. A level shorter than that isn't staged, since the copy would
        // read past its end.
        const uint64_t need =
            uint64_t(image.width / 4) * (image.height / 4) * (format == SDL_GPU_TEXTUREFORMAT_BC1_RGBA_UNORM ? 8 : 16);
        if (image.compressedLevels[0].size() >= need) {
            SDL_GPUTextureCreateInfo ci{};
            ci.type = SDL_GPU_TEXTURETYPE_2D;
            ci.format = format;
            ci.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER;
            ci.width = image.width;
            ci.height = image.height;
            ci.layer_count_or_depth = 1;
            ci.num_levels = 1;
            SDL_GPUTexture* t = SDL_CreateGPUTexture(up.device, &ci);
            if (!t) throw gpuError("GPU texture");
            auto [buffer, offset] = up.copy.stage(image.compressedLevels[0].data(), std::size_t(need));
            // No list holds the new texture yet, so it has to be released here before the throw.
            if (!buffer) {
                SDL_ReleaseGPUTexture(up.device, t);
                throw gpuError("GPU upload buffer");
            }
            SDL_GPUTextureTransferInfo src{buffer, offset, 0, 0};
            SDL_GPUTextureRegion dst{};
            dst.texture = t;
            dst.w = image.width;
            dst.h = image.height;
            dst.d = 1;
            SDL_UploadToGPUTexture(up.copy.copyPass, &src, &dst, false);
            return t;
        }
    }
    if (sizeOk && !image.hasPixels() && !image.compressedLevels.empty() && format != SDL_GPU_TEXTUREFORMAT_INVALID) {
        // Brought to RGBA from its first stored level; a level that doesn't decode stays unusable.
        Image rgba;
        try {
            const auto& level = image.compressedLevels[0];
            const auto bytes = scenegraph::decodeTexture(
                std::span<std::byte const>(reinterpret_cast<const std::byte*>(level.data()), level.size()), image.width,
                image.height, uint32_t(image.compressedFormat));
            rgba.width = image.width;
            rgba.height = image.height;
            rgba.pixels.assign(reinterpret_cast<const uint8_t*>(bytes.data()),
                               reinterpret_cast<const uint8_t*>(bytes.data()) + bytes.size());
        } catch (const std::exception&) {
            rgba = Image{};
        }
        if (rgba.hasPixels()) return uploadImage(up, rgba, false);
    }
    if (image.hasPixels() && sizeOk) return uploadImage(up, image, false);
    return uploadImage(up, up.white, false);
}

// Expects the old geometry to be released already, because the buffer handles are overwritten
// without a release. Textures are added from the current list size on, so those setTerrainFrom put
// there aren't uploaded twice.
void SdlGpuRenderer::uploadImposters(Uploader& up, const scene::PaintedTerrain& t, SceneGpu& gpu) {
    std::size_t const images = t.imposterImages ? t.imposterImages->size() : 0;
    for (std::size_t i = gpu.imposterTextures.size(); i < images; ++i)
        gpu.imposterTextures.push_back(uploadImposterImage(up, (*t.imposterImages)[i]));
    std::vector<float> floats;
    std::vector<uint32_t> indices;
    gpu.imposterDraws.clear();
    for (const auto& p : t.imposterPlacements) {
        if (p.texture >= images) continue;
        // Indices past the placement's own vertices would read other placements' vertices.
        std::size_t const vertices = p.vertices.size() / 7;
        if (std::any_of(p.indices.begin(), p.indices.end(), [&](uint32_t i) { return i >= vertices; })) continue;
        ImposterDraw d;
        d.kind = p.kind;
        d.lot = p.lot;
        d.texture = gpu.imposterTextures[p.texture];
        d.texture2 = p.texture2 >= 0 && std::size_t(p.texture2) < images ? gpu.imposterTextures[std::size_t(p.texture2)]
                                                                         : nullptr;
        d.values = p.values;
        d.value = p.value;
        // Indices stay relative to their own placement, and baseVertex shifts them at draw time.
        // After a first placement of 4 vertices and 6 indices, the second gets firstIndex 6 and
        // baseVertex 4.
        d.firstIndex = uint32_t(indices.size());
        d.indexCount = uint32_t(p.indices.size());
        d.baseVertex = uint32_t(floats.size() / 7);
        if (vertices > 0) {
            // The box starts inside out, so the first vertex sets both ends. Each vertex is 7
            // floats, and its position is the first three.
            d.boundsMin = {INFINITY, INFINITY, INFINITY};
            d.boundsMax = {-INFINITY, -INFINITY, -INFINITY};
            for (std::size_t v = 0; v < vertices; ++v)
                for (int c = 0; c < 3; ++c) {
                    d.boundsMin[size_t(c)] = std::min(d.boundsMin[size_t(c)], p.vertices[7 * v + size_t(c)]);
                    d.boundsMax[size_t(c)] = std::max(d.boundsMax[size_t(c)], p.vertices[7 * v + size_t(c)]);
                }
        }
        // Floats beyond the last whole vertex are dropped; copying them would shift every later
        // placement off the 7-float step that baseVertex counts in.
        floats.insert(floats.end(), p.vertices.begin(), p.vertices.begin() + std::ptrdiff_t(vertices * 7));
        indices.insert(indices.end(), p.indices.begin(), p.indices.end());
        gpu.imposterDraws.push_back(d);
    }
    if (!floats.empty() && !indices.empty()) {
        gpu.imposterVertices = createBuffer(up, SDL_GPU_BUFFERUSAGE_VERTEX, floats.data(), floats.size() * 4);
        gpu.imposterIndices = createBuffer(up, SDL_GPU_BUFFERUSAGE_INDEX, indices.data(), indices.size() * 4);
    } else {
        // Without both buffers there is nothing to draw from, so no draw may stay listed.
        gpu.imposterDraws.clear();
    }
}

// Handles are set to null after release, so a second call does nothing. With `textures` false the
// pictures stay for the next upload, but the draws are cleared all the same because they index the
// released buffers.
void SdlGpuRenderer::releaseImposterGeometry(SceneGpu& gpu, bool textures) {
    for (SDL_GPUBuffer** b : {&gpu.imposterVertices, &gpu.imposterIndices})
        if (*b) {
            SDL_ReleaseGPUBuffer(device_, *b);
            *b = nullptr;
        }
    gpu.imposterDraws.clear();
    if (textures) {
        for (auto* t : gpu.imposterTextures)
            if (t) SDL_ReleaseGPUTexture(device_, t);
        gpu.imposterTextures.clear();
    }
}

void SdlGpuRenderer::setTerrain(const Scene& scene) {
    SceneGpu& gpu = *currentScene_;
    if (scene.terrain) {
        const auto& t = *scene.terrain;
        gpu.waterParams[3] = t.hasSea ? 1.0f : t.surroundingsSea ? 2.0f : 0.0f;
    }
    // Runs before the early return, so a scene without terrain or placements also loses its old
    // imposters.
    releaseImposterGeometry(gpu, true);
    if (!scene.terrain || scene.terrain->imposterPlacements.empty()) return;
    std::vector<SDL_GPUTexture*> pending;
    Copy copy(device_, *staging_);
    Uploader up{device_, copy, pending};
    uploadImposters(up, *scene.terrain, gpu);
    copy.submit();
}

// Releases the textures nobody took over; setTerrainFrom empties the list once the scene owns
// them.
SdlGpuRenderer::GpuImposterTextures::~GpuImposterTextures() {
    for (auto* t : textures)
        if (t && device) SDL_ReleaseGPUTexture(device, t);
}

std::unique_ptr<IRenderer::ImposterTexturesBase>
SdlGpuRenderer::makeImposterTextures(const ImposterPictures& pictures) {
    auto out = std::make_unique<GpuImposterTextures>();
    out->device = device_;
    // A command buffer is acquired and cancelled just to see whether the device still gives one
    // out; if not, the caller gets null before any upload starts. A null picture set still gives
    // an object, with no textures in it.
    SDL_GPUCommandBuffer* probe = SDL_AcquireGPUCommandBuffer(device_);
    if (!probe) return nullptr;
    SDL_CancelGPUCommandBuffer(probe);
    std::vector<SDL_GPUTexture*> pending;
    Copy copy(device_, *staging_);
    Uploader up{device_, copy, pending};
    if (pictures)
        for (const auto& image : *pictures) out->textures.push_back(uploadImposterImage(up, image));
    copy.submit();
    return out;
}

// `given` must hold exactly the pictures that follow those the scene already has: with 10 pictures
// and 7 on the GPU, it needs 3, made by this same device. In every other case, null included,
// setTerrain uploads all of them anew and `given` releases its own.
void SdlGpuRenderer::setTerrainFrom(const Scene& scene, std::unique_ptr<ImposterTexturesBase> given) {
    SceneGpu& gpu = *currentScene_;
    auto* textures = dynamic_cast<GpuImposterTextures*>(given.get());
    if (!scene.terrain) {
        setTerrain(scene);
        return;
    }
    std::size_t const images = scene.terrain->imposterImages ? scene.terrain->imposterImages->size() : 0;
    if (images < gpu.imposterTextures.size() || !textures || textures->device != device_ ||
        gpu.imposterTextures.size() + textures->textures.size() != images) {
        setTerrain(scene);
        return;
    }
    gpu.imposterTextures.insert(gpu.imposterTextures.end(), textures->textures.begin(), textures->textures.end());
    // The scene owns these textures now; left in this list, they would be released a second time
    // by its destructor.
    textures->textures.clear();
    releaseImposterGeometry(gpu, false);
    if (scene.terrain->imposterPlacements.empty()) return;
    std::vector<SDL_GPUTexture*> pending;
    Copy copy(device_, *staging_);
    Uploader up{device_, copy, pending};
    uploadImposters(up, *scene.terrain, gpu);
    copy.submit();
}

void SdlGpuRenderer::drawImposters(FrameContext& ctx) {
    const SceneGpu& gpu = *currentScene_;
    if (gpu.imposterDraws.empty() || !impostersShown || !gpu.imposterVertices || !gpu.imposterIndices) return;
    SDL_GPUBufferBinding ib{gpu.imposterIndices, 0};
    SDL_BindGPUIndexBuffer(ctx.pass, &ib, SDL_GPU_INDEXELEMENTSIZE_32BIT);
    SDL_GPUGraphicsPipeline* bound = nullptr;
    // Draws one placement with one texture. The pipeline, view matrix and vertex buffer are set
    // again only when the pipeline changes, while the fragment values and the texture are set for
    // each draw.
    auto draw = [&](const ImposterDraw& d, int pipelineIndex, SDL_GPUTexture* texture, SDL_GPUSampler* sampler, float a,
                    float b, float fade) {
        SDL_GPUGraphicsPipeline* p = pipelines_[pipelineIndex];
        if (!p || !texture) return;
        if (p != bound) {
            SDL_BindGPUGraphicsPipeline(ctx.pass, p);
            SDL_PushGPUVertexUniformData(ctx.commandBuffer, 0, ctx.view.viewProjection.data(), 64);
            SDL_GPUBufferBinding vb{gpu.imposterVertices, 0};
            SDL_BindGPUVertexBuffers(ctx.pass, 0, &vb, 1);
            bound = p;
        }
        float block[12] = {float(d.values[0]), float(d.values[1]), float(d.value), a, b, lightTint[0],
                           lightTint[1],       lightTint[2],       fade,           0, 0, 0};
        SDL_PushGPUFragmentUniformData(ctx.commandBuffer, 0, block, sizeof block);
        SDL_GPUTextureSamplerBinding tb{texture, sampler};
        SDL_BindGPUFragmentSamplers(ctx.pass, 0, &tb, 1);
        SDL_DrawGPUIndexedPrimitives(ctx.pass, d.indexCount, 1, d.firstIndex, int32_t(d.baseVertex), 0);
    };
    // The first round draws the placements of kind 0 and the second all others, so kind 0 always
    // lies beneath them whatever the list order. Hidden lots and boxes outside the view are
    // skipped in both.
    for (int round = 0; round < 2; ++round)
        for (const auto& d : gpu.imposterDraws) {
            if ((round == 0) != (d.kind == 0) || hiddenImposters.count(int32_t(d.lot)) ||
                boxOutside(ctx.view.viewProjection.data(), d.boundsMin.data(), d.boundsMax.data()))
                continue;
            // A lot without an entry in `fades` counts as 1. For kind 1 and the default case, a
            // fade below 1 also switches the pipeline, from 2 to 4 and from 3 to 5.
            const auto f = fades.find(d.lot);
            const float fade = f == fades.end() ? 1.0f : f->second;
            switch (d.kind) {
            case 0:
                // The second texture goes first, so the main one is blended or laid over it; a
                // placement without one gets a single draw.
                if (d.texture2) draw(d, kImposterPipelines + 0, d.texture2, linearRepeat_, 0, 0, 1);
                draw(d, kImposterPipelines + 1, d.texture, linearClampMips_, 0, 1, 1);
                break;
            case 1:
                draw(d, kImposterPipelines + (fade < 1 ? 4 : 2), d.texture, nearestRepeat_, 64.0f / 255.0f, 1, fade);
                break;
            case 2: draw(d, kImposterPipelines + 2, d.texture, nearestRepeat_, 127.0f / 255.0f, 1, fade); break;
            default: draw(d, kImposterPipelines + (fade < 1 ? 5 : 3), d.texture, linearClampMips_, -1, 2, fade); break;
            }
        }
}

} // namespace ts2::render
