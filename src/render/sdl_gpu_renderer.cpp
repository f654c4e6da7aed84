/*
 * Owns the SDL GPU device of one window, from creation through teardown, together with the
 * samplers, pipelines and pictures whose size or kind never depends on a scene. The constructor
 * makes the device, claims the window, reads the swapchain format and then builds the fixed
 * objects, in that order, because each step uses the result of the one before. Part of the
 * pipeline work runs on three threads that are joined before construction goes on. Failures during
 * start are thrown, and destroy gives back whatever had been made by then. The remaining methods
 * answer questions about the device and the current scene, or change vsync and the multisample
 * pipelines while running.
 */
#include "render/sdl_gpu_renderer.hpp"

#include "diagnostics/log.hpp"
#include "render/device_features.hpp"

#include <SDL3/SDL_gpu.h>
#include <SDL3/SDL_log.h>
#include <SDL3/SDL_video.h>

#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <thread>

namespace ts2::render {

namespace {

// SDL 3.2 has no device properties; its Vulkan driver logs the card and driver once while the
// device is made, and those lines are kept for deviceDescription.
struct DeviceLines {
    // The log function that was active before, used both to pass messages on and to restore it
    // afterwards.
    SDL_LogOutputFunction previous = nullptr;
    void* previousData = nullptr;
    // Stays empty when the driver logs no such line; deviceDescription then says "unknown card".
    std::string card;
    std::string driverVersion;
};

// SDL calls this for each log message while the device is made, with `data` pointing at the
// constructor's DeviceLines. GPU messages below warning level are read and then swallowed, because
// the constructor lowers the threshold only to see them. GPU warnings and messages of other
// categories go on to the previous function.
void captureDeviceLines(void* data, int category, SDL_LogPriority priority, const char* message) {
    auto* lines = static_cast<DeviceLines*>(data);
    std::string_view const text = message ? message : "";
    if (category == SDL_LOG_CATEGORY_GPU) {
        // Both prefixes are 15 characters long, so substr(15) leaves just the value: "Vulkan
        // Device: Card X" gives "Card X".
        if (text.rfind("Vulkan Device: ", 0) == 0) lines->card = std::string(text.substr(15));
        else if (text.rfind("Vulkan Driver: ", 0) == 0) lines->driverVersion = std::string(text.substr(15));
        if (priority < SDL_LOG_PRIORITY_WARN) return;
    }
    if (lines->previous) lines->previous(lines->previousData, category, priority, message);
}

// Makes a sampler with one filter for shrinking and enlarging and one address mode on all three
// axes. It throws on failure, so a caller may store the result without checking it for null.
SDL_GPUSampler* makeSampler(SDL_GPUDevice* device, SDL_GPUFilter minMag, SDL_GPUSamplerMipmapMode mip,
                            SDL_GPUSamplerAddressMode address, float maxLod, bool anisotropy, const char* context) {
    SDL_GPUSamplerCreateInfo ci{};
    ci.min_filter = minMag;
    ci.mag_filter = minMag;
    ci.mipmap_mode = mip;
    ci.address_mode_u = ci.address_mode_v = ci.address_mode_w = address;
    ci.min_lod = 0;
    // A limit of 0 keeps sampling on the base level. The callers pass 1000 to lift the limit, far
    // above any real chain: an 8192 texture has levels 0 to 13.
    ci.max_lod = maxLod;
    ci.enable_anisotropy = anisotropy;
    ci.max_anisotropy = anisotropy ? 8.0f : 1.0f;
    SDL_GPUSampler* s = SDL_CreateGPUSampler(device, &ci);
    if (!s) throw gpuError(context);
    return s;
}

// Makes a plain 2D texture with one layer, one level and one sample, and throws rather than return
// null. The contents are undefined until something is drawn or cleared into it, which is why
// clearFixedPictures follows.
SDL_GPUTexture* makeTexture(SDL_GPUDevice* device, SDL_GPUTextureFormat format, uint32_t w, uint32_t h,
                            SDL_GPUTextureUsageFlags usage, const char* context) {
    SDL_GPUTextureCreateInfo ci{};
    ci.type = SDL_GPU_TEXTURETYPE_2D;
    ci.format = format;
    ci.usage = usage;
    ci.width = w;
    ci.height = h;
    ci.layer_count_or_depth = 1;
    ci.num_levels = 1;
    ci.sample_count = SDL_GPU_SAMPLECOUNT_1;
    SDL_GPUTexture* t = SDL_CreateGPUTexture(device, &ci);
    if (!t) throw gpuError(context);
    return t;
}

} // namespace

// Throws when there is no usable device, when the window can't be claimed or when a fixed object
// fails. C++ doesn't run the destructor of an object whose constructor throws, so each failure
// path after the device exists must clean up by itself.
SdlGpuRenderer::SdlGpuRenderer(SDL_Window* window, const std::filesystem::path& shaderFolder, bool debugMode)
    : window_(window), shaderFolder_(shaderFolder), currentScene_(std::make_unique<SceneGpu>()),
      transferPool_(std::make_shared<TransferPool>()) {
    // The log callback holds a pointer to this local, so the previous function has to be back in
    // place before the constructor can leave.
    DeviceLines lines;
    SDL_GetLogOutputFunction(&lines.previous, &lines.previousData);
    const SDL_LogPriority oldPriority = SDL_GetLogPriority(SDL_LOG_CATEGORY_GPU);
    // The device lines are logged at info level and would be filtered out before reaching the
    // callback under a stricter priority.
    SDL_SetLogPriority(SDL_LOG_CATEGORY_GPU, SDL_LOG_PRIORITY_INFO);
    SDL_SetLogOutputFunction(captureDeviceLines, &lines);
    device_ = SDL_CreateGPUDevice(SDL_GPU_SHADERFORMAT_SPIRV, debugMode, nullptr);
    // Log function and priority are restored before the result is tested, so the failure path
    // leaves SDL's logging as it was too.
    SDL_SetLogOutputFunction(lines.previous, lines.previousData);
    SDL_SetLogPriority(SDL_LOG_CATEGORY_GPU, oldPriority);
    if (!device_) {
        log::write(log::Level::error, std::string("no GPU device: ") + SDL_GetError());
        throw std::runtime_error(
            "Orvane needs a graphics card and driver that support Vulkan, and none was found.\n\nUpdate your graphics "
            "driver and try again. Orvane can't run over Remote Desktop or in most virtual machines.");
    }
    card_ = lines.card;
    driverVersion_ = lines.driverVersion;
    // Must come before makeFixedObjects, which passes features_ to the samplers and to every
    // pipeline builder.
    features_ = queryDeviceFeatures(card_);
    transferPool_->setDevice(device_);
    if (!SDL_ClaimWindowForGPUDevice(device_, window_)) {
        // The error is built first because it describes SDL's last error, which the clean-up calls
        // below could replace.
        auto error = gpuError("can't draw to the window");
        SDL_DestroyGPUDevice(device_);
        device_ = nullptr;
        transferPool_->setDevice(nullptr);
        throw error;
    }
    // From here on destroy also has to release the window, and this flag tells it so.
    claimed_ = true;
    // One frame in flight keeps the delay between input and picture low, at the cost of some
    // overlap between processor and graphics card.
    SDL_SetGPUAllowedFramesInFlight(device_, 1);
    // The format is known only once the window is claimed. Pipelines are built for it, so it has
    // to be read before any of them.
    swapchainFormat_ = int(SDL_GetGPUSwapchainTextureFormat(device_, window_));
    try {
        makeFixedObjects();
    } catch (...) {
        // Members not reached yet are still null, and destroy skips those, so it can tidy up a
        // half-built renderer.
        destroy();
        throw;
    }
}

// Each result goes straight into its member, so when a later step throws, the constructor's
// destroy call finds everything made so far.
void SdlGpuRenderer::makeFixedObjects() {
    SDL_GPUBufferCreateInfo bi{};
    bi.usage = SDL_GPU_BUFFERUSAGE_GRAPHICS_STORAGE_READ;
    bi.size = 16;
    placeholderBuffer_ = SDL_CreateGPUBuffer(device_, &bi);
    if (!placeholderBuffer_) throw gpuError("GPU buffer");
    const auto linear = SDL_GPU_FILTER_LINEAR;
    const auto nearest = SDL_GPU_FILTER_NEAREST;
    const auto repeat = SDL_GPU_SAMPLERADDRESSMODE_REPEAT;
    const auto clamp = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
    linearRepeat_ = makeSampler(device_, linear, SDL_GPU_SAMPLERMIPMAPMODE_LINEAR, repeat, 1000, features_.anisotropy,
                                "GPU sampler");
    linearClamp_ = makeSampler(device_, linear, SDL_GPU_SAMPLERMIPMAPMODE_LINEAR, clamp, 1000, features_.anisotropy,
                               "GPU sampler");
    linearClampNoMips_ =
        makeSampler(device_, linear, SDL_GPU_SAMPLERMIPMAPMODE_NEAREST, clamp, 0, false, "GPU sampler");
    linearClampMips_ =
        makeSampler(device_, linear, SDL_GPU_SAMPLERMIPMAPMODE_LINEAR, clamp, 1000, false, "GPU sampler");
    nearestRepeat_ = makeSampler(device_, nearest, SDL_GPU_SAMPLERMIPMAPMODE_NEAREST, repeat, 0, false, "GPU sampler");

    // Has to finish before the threads below start, since they rely on the layouts it creates.
    buildPipelineSet(device_, shaderFolder_, swapchainFormat_, SetKind::Window, 1, pipelines_, features_);
    // Making pipelines is most of the start on a software driver. The clipped and picture sets use
    // only shader pairs the window set has just used, so the device's layouts for them exist and the
    // two sets are made side by side while this thread goes on with the fixed objects.
    std::exception_ptr clippedFailed, pictureFailed, plainFailed;
    // An exception that leaves a thread function ends the program. Each worker therefore stores
    // its exception in its own slot, and the slot is read only after the join.
    auto buildAside = [this](SetKind kind, PipelineSet& set, std::exception_ptr& failed) {
        try {
            buildPipelineSet(device_, shaderFolder_, swapchainFormat_, kind, 1, set, features_);
        } catch (...) {
            failed = std::current_exception();
        }
    };
    // Each worker fills a set of its own, so the sets need no lock. The device, folder, format and
    // features are shared, and must not change until the workers are joined. std::ref is needed
    // because std::thread copies its arguments.
    std::thread clipped(buildAside, SetKind::Clipped, std::ref(clippedScenePipelines_), std::ref(clippedFailed));
    std::thread picture(buildAside, SetKind::Picture, std::ref(picturePipelines_), std::ref(pictureFailed));
    // The plain scene pipelines share the window set's vertex shaders and layouts too.
    std::thread plain([this, &plainFailed] {
        try {
            buildPlainScenePipelines(device_, shaderFolder_, swapchainFormat_, plainScenePipelines_, features_);
        } catch (...) {
            plainFailed = std::current_exception();
        }
    });
    // Joins the workers when the block ends, also when the work on this thread throws. Without
    // that, destroying a thread that is still joinable would end the program, and the workers
    // would go on using locals and a device that are being torn down.
    struct JoinSets {
        std::thread& a;
        std::thread& b;
        std::thread& c;
        ~JoinSets() {
            a.join();
            b.join();
            c.join();
        }
    };
    {
        // The block around this line makes the joins happen before the exception slots are read
        // below.
        const JoinSets join{clipped, picture, plain};
        makeFixedPipelinesAndTextures();
    }
    // When several workers failed, only the first in this order is reported. If this thread threw,
    // its own exception has already left the function and the slots are never read.
    for (const auto& failed : {clippedFailed, pictureFailed, plainFailed})
        if (failed) std::rethrow_exception(failed);
    clearFixedPictures();
}

// Runs on the constructing thread while the three workers build their sets, so it must not touch
// clippedScenePipelines_, picturePipelines_ or plainScenePipelines_.
void SdlGpuRenderer::makeFixedPipelinesAndTextures() {
    const auto linear = SDL_GPU_FILTER_LINEAR;
    const auto nearest = SDL_GPU_FILTER_NEAREST;
    const auto clamp = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;

    // These pictures are drawn into first and read by shaders later, so they need both usages.
    const auto sampledTarget = SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET;
    fixedPipelines_[size_t(FixedPipeline::Caustics)] =
        buildFixedPipeline(device_, shaderFolder_, swapchainFormat_, FixedPipeline::Caustics, features_);
    fixedPipelines_[size_t(FixedPipeline::PoolShadowStatic)] =
        buildFixedPipeline(device_, shaderFolder_, swapchainFormat_, FixedPipeline::PoolShadowStatic, features_);
    fixedPipelines_[size_t(FixedPipeline::PoolShadowSkinned)] =
        buildFixedPipeline(device_, shaderFolder_, swapchainFormat_, FixedPipeline::PoolShadowSkinned, features_);
    causticsPicture_ =
        makeTexture(device_, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, 64, 64, sampledTarget, "caustics textures");
    poolShadowMap_ =
        makeTexture(device_, SDL_GPU_TEXTUREFORMAT_R32_FLOAT, 1024, 1024, sampledTarget, "caustics textures");
    // Same size as poolShadowMap_, so that the two can be attached to one render pass. It has no
    // sampler usage, so shaders can't read it.
    poolShadowDepth_ = makeTexture(device_, SDL_GPU_TEXTUREFORMAT_D32_FLOAT, 1024, 1024,
                                   SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET, "caustics textures");
    fixedPipelines_[size_t(FixedPipeline::ShadowCaster)] =
        buildFixedPipeline(device_, shaderFolder_, swapchainFormat_, FixedPipeline::ShadowCaster, features_);
    fixedPipelines_[size_t(FixedPipeline::ShadowBlur)] =
        buildFixedPipeline(device_, shaderFolder_, swapchainFormat_, FixedPipeline::ShadowBlur, features_);
    for (auto& t : simShadowPictures_)
        t = makeTexture(device_, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, 512, 512, sampledTarget, "shadow pictures");
    shadowLinear_ = makeSampler(device_, linear, SDL_GPU_SAMPLERMIPMAPMODE_NEAREST, clamp, 0, false, "shadow pictures");
    shadowNearest_ =
        makeSampler(device_, nearest, SDL_GPU_SAMPLERMIPMAPMODE_NEAREST, clamp, 0, false, "shadow pictures");
    for (auto which :
         {FixedPipeline::SpriteWithoutDepth, FixedPipeline::OpaqueSprite, FixedPipeline::OpaqueSpriteWithoutDepth})
        fixedPipelines_[size_t(which)] = buildFixedPipeline(device_, shaderFolder_, swapchainFormat_, which, features_);
    fixedPipelines_[size_t(FixedPipeline::ObjectShadowCaster)] =
        buildFixedPipeline(device_, shaderFolder_, swapchainFormat_, FixedPipeline::ObjectShadowCaster, features_);
    fixedPipelines_[size_t(FixedPipeline::ObjectBlur)] =
        buildFixedPipeline(device_, shaderFolder_, swapchainFormat_, FixedPipeline::ObjectBlur, features_);
    // Shadow atlas, caster table, cell table, mask texture and the caster picture.
    objectShadowTextures_[0] =
        makeTexture(device_, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, 2048, 2048, sampledTarget, "object shadow pictures");
    // One caster per row: 5 texels of 4 floats hold the 20 floats of an ObjectShadowTables row,
    // with room for 1024 casters.
    objectShadowTextures_[1] = makeTexture(device_, SDL_GPU_TEXTUREFORMAT_R32G32B32A32_FLOAT, 5, 1024, sampledTarget,
                                           "object shadow pictures");
    // A cell has 8 caster indexes, which fill 2 texels of 4 floats. The 256 cells of a grid row
    // therefore take 512 texels, and 256 grid rows give the height.
    objectShadowTextures_[2] = makeTexture(device_, SDL_GPU_TEXTUREFORMAT_R32G32B32A32_FLOAT, 512, 256, sampledTarget,
                                           "object shadow pictures");
    objectShadowTextures_[3] =
        makeTexture(device_, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, 256, 2048, sampledTarget, "object shadow pictures");
    objectShadowTextures_[4] =
        makeTexture(device_, SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, 128, 128, sampledTarget, "object shadow pictures");
    placeholderOcclusion_ = makeTexture(device_, SDL_GPU_TEXTUREFORMAT_R8_UNORM, 1, 1, sampledTarget, "GPU texture");
}

// Needs all the fixed colour pictures to exist, so it runs last in makeFixedObjects. It records
// one pass per picture and submits them together.
void SdlGpuRenderer::clearFixedPictures() {

    // Fixed pictures start cleared: shadows and caustics empty, the neutral occlusion white.
    SDL_GPUCommandBuffer* cmd = SDL_AcquireGPUCommandBuffer(device_);
    if (!cmd) throw gpuError("GPU command buffer");
    auto clearTo = [&](SDL_GPUTexture* t, SDL_FColor c) {
        SDL_GPUColorTargetInfo ct{};
        ct.texture = t;
        ct.clear_color = c;
        ct.load_op = SDL_GPU_LOADOP_CLEAR;
        ct.store_op = SDL_GPU_STOREOP_STORE;
        // The pass ends without a draw because the clear load operation does all the work as the
        // pass begins.
        SDL_EndGPURenderPass(SDL_BeginGPURenderPass(cmd, &ct, 1, nullptr));
    };
    clearTo(causticsPicture_, {0, 0, 0, 0});
    // Unlike the other shadow pictures, this one is empty at 1 rather than 0.
    clearTo(poolShadowMap_, {1, 1, 1, 1});
    for (auto* t : simShadowPictures_) clearTo(t, {0, 0, 0, 0});
    for (auto* t : objectShadowTextures_) clearTo(t, {0, 0, 0, 0});
    clearTo(placeholderOcclusion_, {1, 1, 1, 1});
    SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(cmd);
    if (fence) {
        // Waits until the clears have run, so the pictures hold their starting values before
        // construction ends.
        SDL_WaitForGPUFences(device_, true, &fence, 1);
        SDL_ReleaseGPUFence(device_, fence);
    }
}

// Releases everything made with the device, then the window claim, then the device. It serves both
// the destructor and the constructor's failure path, so handles are tested for null first. A
// second call returns at once because device_ is null by then.
void SdlGpuRenderer::destroy() {
    if (!device_) return;
    // Lets the graphics card finish submitted work before the objects that work uses are released.
    SDL_WaitForGPUIdle(device_);
    currentScene_->release(device_);
    for (auto& p : pictures_)
        if (p.texture) SDL_ReleaseGPUTexture(device_, p.texture);
    pictures_.clear();
    if (uploadFence_) SDL_ReleaseGPUFence(device_, uploadFence_);
    uploadFence_ = nullptr;
    if (probeStaging_) SDL_ReleaseGPUTransferBuffer(device_, probeStaging_);
    probeStaging_ = nullptr;
    for (SDL_GPUBuffer** b : {&floatPoolBuffer_, &particleBuffer_, &spriteBuffer_, &placeholderBuffer_,
                              &bounceGridBuffer_, &bounceVolumeBuffer_, &bounceProbeBuffer_})
        if (*b) {
            SDL_ReleaseGPUBuffer(device_, *b);
            *b = nullptr;
        }
    for (SDL_GPUTransferBuffer** t : {&floatPoolTransfer_, &particleTransfer_, &spriteTransfer_})
        if (*t) {
            SDL_ReleaseGPUTransferBuffer(device_, *t);
            *t = nullptr;
        }
    releasePipelineSet(device_, pipelines_);
    releasePipelineSet(device_, msaaPipelines_);
    releasePipelineSet(device_, picturePipelines_);
    releaseOcclusion();
    for (SDL_GPUSampler** s : {&linearRepeat_, &linearClamp_, &linearClampNoMips_, &linearClampMips_, &nearestRepeat_,
                               &shadowLinear_, &shadowNearest_})
        if (*s) {
            SDL_ReleaseGPUSampler(device_, *s);
            *s = nullptr;
        }
    for (auto*& p : fixedPipelines_)
        if (p) {
            SDL_ReleaseGPUGraphicsPipeline(device_, p);
            p = nullptr;
        }
    // Gathers the addresses of the texture members, not their values, so that one loop can release
    // each texture and also null the member that held it.
    std::vector<SDL_GPUTexture**> textures{&causticsPicture_, &poolShadowMap_, &poolShadowDepth_,
                                           &placeholderOcclusion_};
    for (auto& t : simShadowPictures_) textures.push_back(&t);
    for (auto& t : objectShadowTextures_) textures.push_back(&t);
    for (RenderTargetPair* pair : {&seaReflection_, &poolReflection_, &pondReflection_}) {
        textures.push_back(&pair->colour);
        textures.push_back(&pair->depth.texture);
    }
    for (auto& pair : mirrorReflections_) {
        textures.push_back(&pair.colour);
        textures.push_back(&pair.depth.texture);
    }
    // The list now points into the map's entries, so pictureTargets_ may be cleared only after the
    // release loop.
    for (auto& [edge, pair] : pictureTargets_) {
        textures.push_back(&pair.colour);
        textures.push_back(&pair.depth.texture);
    }
    for (RenderTarget* r : {&windowDepth_, &offscreenDepth_, &msaaColour_, &msaaDepth_, &keptFrame_})
        textures.push_back(&r->texture);
    for (auto** t : textures)
        if (*t) {
            SDL_ReleaseGPUTexture(device_, *t);
            *t = nullptr;
        }
    pictureTargets_.clear();
    releasePipelineSet(device_, clippedScenePipelines_);
    releasePipelineSet(device_, plainScenePipelines_);
    // The pool is held by shared_ptr, and a GpuPictures can hold it too, so it may outlive this
    // renderer. Its buffers belong to the device and have to go while the device still exists.
    transferPool_->releaseAll(true);
    // The claim has to be given up while the device is still alive.
    if (claimed_) SDL_ReleaseWindowFromGPUDevice(device_, window_);
    claimed_ = false;
    SDL_DestroyGPUDevice(device_);
    device_ = nullptr;
}

SdlGpuRenderer::~SdlGpuRenderer() { destroy(); }

// Returns the largest of 2, 4 and 8 that both the swapchain colour format and the 32-bit depth
// format support, or 1. Counts below the result may still be missing: a device with only 1 and 4
// gives 4, although 2 fails.
int SdlGpuRenderer::maxSampleCount() const {
    int best = 1;
    for (auto [count, sdl] : {std::pair{2, SDL_GPU_SAMPLECOUNT_2}, std::pair{4, SDL_GPU_SAMPLECOUNT_4},
                              std::pair{8, SDL_GPU_SAMPLECOUNT_8}})
        if (SDL_GPUTextureSupportsSampleCount(device_, SDL_GPUTextureFormat(swapchainFormat_), sdl) &&
            SDL_GPUTextureSupportsSampleCount(device_, SDL_GPU_TEXTUREFORMAT_D32_FLOAT, sdl))
            best = count;
    return best;
}

// Only the sample count is asked of the device; the other values are fixed for this renderer.
IRenderer::Capabilities SdlGpuRenderer::capabilities() const {
    Capabilities c;
    c.features.fill(true);
    c.usesGroundLight = true;
    c.maxTextureSize = 8192;
    c.maxSamples = maxSampleCount();
    return c;
}

std::string SdlGpuRenderer::driverName() const {
    const char* name = device_ ? SDL_GetGPUDeviceDriver(device_) : nullptr;
    return name ? name : "";
}

// Missing parts are replaced by words, so with neither log line captured the text reads "unknown
// card, driver unknown (vulkan)".
std::string SdlGpuRenderer::deviceDescription() const {
    return (card_.empty() ? std::string("unknown card") : card_) + ", driver " +
           (driverVersion_.empty() ? std::string("unknown") : driverVersion_) + " (" + driverName() + ")";
}

// Returns 0 when the display or its mode can't be found, so callers must treat 0 as unknown and
// not divide by it.
double SdlGpuRenderer::refreshRate() const {
    const SDL_DisplayID display = SDL_GetDisplayForWindow(window_);
    const SDL_DisplayMode* mode = display ? SDL_GetCurrentDisplayMode(display) : nullptr;
    if (!mode) return 0;
    // The fraction is exact where the plain value is rounded: 60000 / 1001 gives about 59.94. A
    // denominator of 0 means there is no fraction, and the plain value is used.
    if (mode->refresh_rate_denominator > 0)
        return double(mode->refresh_rate_numerator) / double(mode->refresh_rate_denominator);
    return mode->refresh_rate;
}

// The result tells whether SDL accepted the present mode, not whether vsync really went off.
bool SdlGpuRenderer::setVsync(bool on) {
    SDL_GPUPresentMode mode = SDL_GPU_PRESENTMODE_VSYNC;
    if (!on) {
        // Mailbox is tried first because it shows frames without tearing, which immediate mode
        // can't promise. When neither is offered the mode stays at vsync, which SDL supports on
        // every window.
        if (SDL_WindowSupportsGPUPresentMode(device_, window_, SDL_GPU_PRESENTMODE_MAILBOX))
            mode = SDL_GPU_PRESENTMODE_MAILBOX;
        else if (SDL_WindowSupportsGPUPresentMode(device_, window_, SDL_GPU_PRESENTMODE_IMMEDIATE))
            mode = SDL_GPU_PRESENTMODE_IMMEDIATE;
    }
    return SDL_SetGPUSwapchainParameters(device_, window_, SDL_GPU_SWAPCHAINCOMPOSITION_SDR, mode);
}

// Replaces the multisample pipeline set and drops its targets when the usable count changes. A
// count of 1 means no multisampling, and then no set is kept.
void SdlGpuRenderer::setSmoothEdges(int samples) {
    // Devices offer only some counts (lavapipe has 1 and 4): take the largest supported count at
    // or below the request rather than one the device lacks.
    const int most = maxSampleCount();
    int wanted = std::min(samples, most);
    wanted = sampleCountFor(wanted);
    // The cap above isn't enough, as counts below the maximum can be missing. On a device with 1
    // and 4, a wanted 2 fails the test and is halved to 1, which turns smoothing off.
    while (wanted > 1 && !(SDL_GPUTextureSupportsSampleCount(device_, SDL_GPUTextureFormat(swapchainFormat_),
                                                             wanted == 8   ? SDL_GPU_SAMPLECOUNT_8
                                                             : wanted == 4 ? SDL_GPU_SAMPLECOUNT_4
                                                                           : SDL_GPU_SAMPLECOUNT_2) &&
                           SDL_GPUTextureSupportsSampleCount(device_, SDL_GPU_TEXTUREFORMAT_D32_FLOAT,
                                                             wanted == 8   ? SDL_GPU_SAMPLECOUNT_8
                                                             : wanted == 4 ? SDL_GPU_SAMPLECOUNT_4
                                                                           : SDL_GPU_SAMPLECOUNT_2)))
        wanted /= 2;
    // Avoids the wait and the rebuild when nothing changes. After a failed build sampleCount_ is
    // 1, so asking for the same count again makes a new attempt.
    if (wanted == sampleCount_) return;
    SDL_WaitForGPUIdle(device_);
    releasePipelineSet(device_, msaaPipelines_);
    for (RenderTarget* r : {&msaaColour_, &msaaDepth_}) {
        // The whole entry is reset, size included, so that no stale size is left beside a null
        // texture.
        if (r->texture) SDL_ReleaseGPUTexture(device_, r->texture);
        *r = RenderTarget{};
    }
    // Set before building, so the count never claims a multisample set that isn't there. It rises
    // to the wanted count only once the whole set is built.
    sampleCount_ = 1;
    if (wanted <= 1) return;
    try {
        buildPipelineSet(device_, shaderFolder_, swapchainFormat_, SetKind::Multisample, wanted, msaaPipelines_,
                         features_);
        sampleCount_ = wanted;
    } catch (const std::exception& e) {
        log::warnOnce(std::string("smooth edges: ") + e.what(), "src/render/renderer_pipelines", 172);
        // A failed build may leave part of a set behind. That part is released and drawing goes on
        // without smooth edges, so the error is logged rather than thrown.
        releasePipelineSet(device_, msaaPipelines_);
        sampleCount_ = 1;
    }
}

// An index in range isn't enough, because a slot in the table can be null. Negative indexes are
// allowed and give false.
bool SdlGpuRenderer::hasTexture(int index) const {
    const auto& t = currentScene_->textures;
    return index >= 0 && std::size_t(index) < t.size() && t[std::size_t(index)] != nullptr;
}

bool SdlGpuRenderer::hasEnvironmentCube(int index) const {
    const auto& t = currentScene_->environmentCubeTextures;
    return index >= 0 && std::size_t(index) < t.size() && t[std::size_t(index)] != nullptr;
}

// Looks the index up in previousLightMaps with find, so asking never adds an entry. An entry
// holding a null texture counts as absent.
bool SdlGpuRenderer::hasNextLightMap(int index) const {
    auto it = currentScene_->previousLightMaps.find(index);
    return it != currentScene_->previousLightMaps.end() && it->second != nullptr;
}

// False for every set until the float pool buffer exists. After that, a set counts only when its
// number is in range and its skin buffer was made.
bool SdlGpuRenderer::hasMesh(unsigned bufferSet) const {
    if (!floatPoolBuffer_) return false;
    const auto& sets = currentScene_->bufferSets;
    return bufferSet < sets.size() && sets[bufferSet].skin != nullptr;
}

} // namespace ts2::render
