/*
 * Renders mirrored pictures of the scene into side targets and draws the mirror, pond, sea and
 * pool surfaces that show them. For mirrors, drawMirrors finds the visible ones, groups those on
 * one plane, draws each group into one of three targets and notes in mirrorDraws_ which surface
 * reads which target. For water, findWaterItems picks the items, drawWaterReflections fills the
 * targets and sets flags, and drawWaterSurface and drawSeaPlane read them. The reflection steps
 * open render passes of their own, so they must run before the pass that draws the surfaces
 * begins.
 */
#include "render/sdl_gpu_renderer.hpp"

#include <SDL3/SDL_gpu.h>

#include <algorithm>
#include <cmath>

namespace ts2::render {

namespace {

using Vec3 = std::array<float, 3>;

float dot3(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Moves the point by twice its signed distance from the plane, so the plane's normal must have
// length 1. With plane {0, 0, 1, -2}, a point at height 5 gives k = 6 and lands at -1.
Vec3 reflectPoint(Vec3 p, const std::array<float, 4>& pl) {
    const float k = 2 * (pl[0] * p[0] + pl[1] * p[1] + pl[2] * p[2] + pl[3]);
    return {p[0] - k * pl[0], p[1] - k * pl[1], p[2] - k * pl[2]};
}

// A direction has no position, so the plane's offset is left out; adding it would bend the
// camera's up vector.
Vec3 reflectDirection(Vec3 v, const std::array<float, 4>& pl) {
    const float k = 2 * (pl[0] * v[0] + pl[1] * v[1] + pl[2] * v[2]);
    return {v[0] - k * pl[0], v[1] - k * pl[1], v[2] - k * pl[2]};
}

} // namespace

// Gives a matrix that takes unreflected world points to the mirrored picture: `r` reflects them
// through the plane, then `vp` projects them. The normal must have length 1.
std::array<float, 16> reflectedViewProjection(const std::array<float, 16>& vp, const std::array<float, 4>& pl,
                                              float clipOffset) {
    const float nx = pl[0], ny = pl[1], nz = pl[2], d = pl[3];
    const float r[16] = {1 - 2 * nx * nx,
                         -2 * nx * ny,
                         -2 * nx * nz,
                         -2 * d * nx,
                         -2 * ny * nx,
                         1 - 2 * ny * ny,
                         -2 * ny * nz,
                         -2 * d * ny,
                         -2 * nz * nx,
                         -2 * nz * ny,
                         1 - 2 * nz * nz,
                         -2 * d * nz,
                         0,
                         0,
                         0,
                         1};
    std::array<float, 16> m{};
    multiply4(vp.data(), r, m.data());
    // A reflection turns triangles the other way round; negating the x row turns them back, so the
    // usual face culling holds. The picture is thereby flipped left to right, which
    // mirrorCandidate allows for in its rectangle.
    for (int c = 0; c < 4; ++c) m[size_t(c)] = -m[size_t(c)];
    const float plane[4] = {nx, ny, nz, d + clipOffset};
    // Clip z becomes w minus the height above the plane, so depth clipping cuts along the plane
    // itself. With w = 10, a point 3 in front gets z = 7 and depth 0.7, while one 1 behind gets z
    // = 11, beyond w, and is clipped. A positive clipOffset keeps points up to that far behind.
    // Nearer points still get the greater depth.
    for (int c = 0; c < 4; ++c) m[size_t(8 + c)] = m[size_t(12 + c)] - plane[c];
    return m;
}

std::array<float, 16> zoomToRect(const std::array<float, 16>& in, const std::array<float, 4>& rect) {
    std::array<float, 16> m = in;
    for (int axis = 0; axis < 2; ++axis) {
        const float lo = rect[size_t(2 * axis)], hi = rect[size_t(2 * axis + 1)];
        // An axis with almost no extent keeps its row, which avoids dividing by zero and merely
        // culls less.
        if (hi - lo > 0.000001f)
            for (int c = 0; c < 4; ++c)
                m[size_t(axis * 4 + c)] =
                    2 / (hi - lo) * in[size_t(axis * 4 + c)] - (lo + hi) / (hi - lo) * in[size_t(12 + c)];
    }
    return m;
}

// Gives the world plane of a mirror and the part of the reflection target it needs, or nothing
// when the item is no mirror, is seen from behind, is off the screen or has a flattened placement.
std::optional<MirrorCandidate> mirrorCandidate(const View& view, const DrawItem& item, uint32_t width,
                                               uint32_t height) {
    const PartGpu& part = *item.part;
    if (!part.hasPlane || !part.boundsFinite || width == 0 || height == 0 || !item.material || !item.material->mirror)
        return std::nullopt;
    const auto& m = item.instance->placement.m;
    // The cofactors of the placement's 3 x 3 part. They carry a normal correctly through uneven
    // scaling, where the plain matrix would tilt it off the surface. The length is normalised
    // later, so of the determinant only the sign matters: it keeps the normal on its side when the
    // placement mirrors the part.
    const float c[3][3] = {{m[5] * m[10] - m[6] * m[9], m[6] * m[8] - m[4] * m[10], m[4] * m[9] - m[5] * m[8]},
                           {m[2] * m[9] - m[1] * m[10], m[0] * m[10] - m[2] * m[8], m[1] * m[8] - m[0] * m[9]},
                           {m[1] * m[6] - m[2] * m[5], m[2] * m[4] - m[0] * m[6], m[0] * m[5] - m[1] * m[4]}};
    const float det = m[0] * c[0][0] + m[1] * c[0][1] + m[2] * c[0][2];
    // Written as a negated test so that a determinant that is no number is turned away too; the
    // length and facing tests below work the same way.
    if (!(std::abs(det) > 1e-12f)) return std::nullopt;
    const auto& pl = part.plane;
    const float sign = det > 0 ? 1.0f : -1.0f;
    Vec3 n{};
    for (int i = 0; i < 3; ++i) n[size_t(i)] = sign * (c[i][0] * pl[0] + c[i][1] * pl[1] + c[i][2] * pl[2]);
    const float len2 = dot3(n, n);
    if (!(len2 > 1e-12f)) return std::nullopt;
    const float len = std::sqrt(len2);
    for (auto& v : n) v /= len;
    // The point of the part's plane nearest to its origin, moved into the world. With the new
    // normal it gives the plane's offset.
    std::array<float, 3> local{-pl[3] * pl[0], -pl[3] * pl[1], -pl[3] * pl[2]};
    item.instance->placement.apply(local, true);
    MirrorCandidate out;
    out.plane = {n[0], n[1], n[2], -dot3(n, local)};
    const Camera& cam = *view.camera;
    // With an orthographic camera all sight lines are parallel, so the viewing direction decides
    // whether the front is seen; otherwise it is the eye's distance from the plane.
    const float facing =
        cam.orthoLeft != cam.orthoRight
            ? -dot3({cam.target[0] - cam.eye[0], cam.target[1] - cam.eye[1], cam.target[2] - cam.eye[2]}, n)
            : dot3(n, cam.eye) - dot3(n, local);
    if (!(facing > 0)) return std::nullopt;
    const auto model = modelMatrix(item.instance->placement);
    float mvp[16];
    multiply4(view.viewProjection.data(), model.data(), mvp);
    float minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    // The bits of k choose the corner: k = 5 takes the largest x and z and the smallest y.
    for (int k = 0; k < 8; ++k) {
        const float p[3] = {(k & 1) ? part.boundsMax[0] : part.boundsMin[0],
                            (k & 2) ? part.boundsMax[1] : part.boundsMin[1],
                            (k & 4) ? part.boundsMax[2] : part.boundsMin[2]};
        auto row = [&](int r) {
            return mvp[r * 4] * p[0] + mvp[r * 4 + 1] * p[1] + mvp[r * 4 + 2] * p[2] + mvp[r * 4 + 3];
        };
        const float w = row(3);
        if (!(w >= view.near)) return out; // a corner nearer than the near plane: the whole target
        const float x = row(0) / w, y = row(1) / w;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    if (maxX < -1 || minX > 1 || maxY < -1 || minY > 1) return std::nullopt;
    // The clip range is 2 wide, so 4 over the shorter side adds two pixels there and more along
    // the longer side. The x ends are negated and swapped because the reflection is flipped: 0.2
    // to 0.6 on screen becomes -0.6 to -0.2, then widened by the margin.
    const float margin = 4.0f / float(std::min(width, height));
    out.rect = {std::max(-maxX - margin, -1.0f), std::min(-minX + margin, 1.0f), std::max(minY - margin, -1.0f),
                std::min(maxY + margin, 1.0f)};
    return out;
}

// Joins candidates on the same plane and hands each group a target slot. Afterwards
// groupOfCandidate has one entry per candidate: its group, or -1 when that group got no slot.
std::vector<MirrorGroup> groupMirrors(const std::vector<MirrorCandidate>& candidates, int slots,
                                      std::vector<int>& groupOfCandidate) {
    std::vector<MirrorGroup> groups;
    groupOfCandidate.assign(candidates.size(), -1);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& c = candidates[i];
        bool joined = false;
        for (std::size_t g = 0; g < groups.size() && !joined; ++g) {
            auto& grp = groups[g];
            const float d = grp.plane[0] * c.plane[0] + grp.plane[1] * c.plane[1] + grp.plane[2] * c.plane[2];
            // The normals may differ by about 0.8 degrees and the offsets by less than 0.001. The
            // comparison is with the first member's plane, which the group keeps, so a chain of
            // small differences can't drift.
            if (d > 0.9999f && std::abs(grp.plane[3] - c.plane[3]) < 0.001f) {
                grp.rect = {std::min(grp.rect[0], c.rect[0]), std::max(grp.rect[1], c.rect[1]),
                            std::min(grp.rect[2], c.rect[2]), std::max(grp.rect[3], c.rect[3])};
                groupOfCandidate[i] = int(g);
                joined = true;
            }
        }
        if (!joined) {
            groups.push_back({c.plane, c.rect, -1});
            groupOfCandidate[i] = int(groups.size() - 1);
        }
    }
    auto overlap = [](const std::array<float, 4>& a, const std::array<float, 4>& b) {
        return a[0] < b[1] && a[1] > b[0] && a[2] < b[3] && a[3] > b[2];
    };
    // Slots are given out after all joining, since joining still widens the rectangles. Groups may
    // share a slot if their rectangles don't overlap: with 3 slots, a fourth group overlapping all
    // the others gets none, but one that lies clear of the first can take slot 0 as well.
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (int k = 0; k < slots; ++k) {
            bool taken = false;
            for (std::size_t e = 0; e < g && !taken; ++e)
                taken = groups[e].slot == k && overlap(groups[e].rect, groups[g].rect);
            if (!taken) {
                groups[g].slot = k;
                break;
            }
        }
    for (auto& g : groupOfCandidate)
        if (g >= 0 && groups[size_t(g)].slot < 0) g = -1;
    return groups;
}

bool SdlGpuRenderer::ensureTargetPair(RenderTargetPair& pair, uint32_t width, uint32_t height) {
    RenderTarget colour{pair.colour, pair.colour ? uint32_t(pair.width) : 0, pair.colour ? uint32_t(pair.height) : 0};
    const bool ok = ensureTarget(colour, width, height, swapchainFormat_,
                                 SDL_GPU_TEXTUREUSAGE_SAMPLER | SDL_GPU_TEXTUREUSAGE_COLOR_TARGET, 1) &&
                    ensureTarget(pair.depth, width, height, SDL_GPU_TEXTUREFORMAT_D32_FLOAT,
                                 SDL_GPU_TEXTUREUSAGE_DEPTH_STENCIL_TARGET, 1);
    // The colour texture went through a temporary, so its handle and size are written back even on
    // failure; otherwise the pair could keep a handle that is no longer current.
    pair.colour = colour.texture;
    pair.width = int32_t(colour.width);
    pair.height = int32_t(colour.height);
    return ok;
}

// Draws the scene as seen through the plane into `target`, limited to `rect`. The frame's own
// context stays as it is: camera, view and pass are changed in copies, and `camera` has to outlive
// the drawing because the copied view points to it.
void SdlGpuRenderer::drawReflection(const FrameContext& ctx, const std::array<float, 4>& plane, float clipOffset,
                                    RenderTargetPair& target, ReflectionKind kind, const std::array<float, 4>& rect,
                                    bool clear) {
    Camera camera = *ctx.view.camera;
    camera.eye = reflectPoint(camera.eye, plane);
    camera.target = reflectPoint(camera.target, plane);
    camera.up = reflectDirection(camera.up, plane);
    FrameContext rc = ctx;
    rc.view.camera = &camera;
    // The cut along the plane relies on depth clipping. drawMirrorSurface also takes this flag as
    // the sign of a reflection and draws no mirror picture in it.
    rc.depthClip = true;
    rc.view.viewProjection = reflectedViewProjection(ctx.view.viewProjection, plane, clipOffset);
    // The zoomed matrix serves for culling alone; drawing with it would stretch the picture over
    // the whole target. The lists go to reflectionLists_, so the pointers poolItem_ and waterItem_
    // hold into lists_ stay valid.
    View culling = rc.view;
    culling.viewProjection = zoomToRect(rc.view.viewProjection, rect);
    buildDrawLists(DrawInputs{*this, *this, culling, true}, reflectionLists_);
    // Mirrors leave out water and other mirrors, ponds and the sea show just what lies outside the
    // lot, and pools leave out water bodies, ponds and the three grids.
    auto keep = [&](const DrawItem& item) {
        scene::Instance const& inst = *item.instance;
        scene::Material const* m = item.material;
        switch (kind) {
        case ReflectionKind::Mirror:
            return !(inst.waterBody || (m && (m->mirror || m->waterNormals || m->poolBody || m->waterSurface)));
        case ReflectionKind::Pond:
        case ReflectionKind::Sea: return inst.outsideLot != 0;
        case ReflectionKind::Pool:
            return !(inst.waterBody || (m && m->waterNormals) || inst.kind == scene::instance_kind::buildGrid ||
                     inst.kind == scene::instance_kind::lowerGrid || inst.kind == scene::instance_kind::activeGrid);
        }
        return true;
    };
    for (auto* list : {&reflectionLists_.opaque, &reflectionLists_.unsortedBlended, &reflectionLists_.sortedBlended})
        std::erase_if(*list, [&](const DrawItem& i) { return !keep(i); });

    SDL_GPUColorTargetInfo colour{};
    colour.texture = target.colour;
    colour.clear_color = {0, 0, 0, 1};
    colour.load_op = clear ? SDL_GPU_LOADOP_CLEAR : SDL_GPU_LOADOP_LOAD;
    colour.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPUDepthStencilTargetInfo depth{};
    depth.texture = target.depth.texture;
    // Nearer surfaces have the greater depth here, so the farthest value to clear to is 0.
    depth.clear_depth = 0;
    depth.load_op = SDL_GPU_LOADOP_CLEAR;
    depth.store_op = SDL_GPU_STOREOP_DONT_CARE;
    depth.stencil_load_op = SDL_GPU_LOADOP_DONT_CARE;
    depth.stencil_store_op = SDL_GPU_STOREOP_DONT_CARE;
    rc.pass = SDL_BeginGPURenderPass(ctx.commandBuffer, &colour, 1, &depth);
    if (!rc.pass) return;
    const int W = int(ctx.width), H = int(ctx.height);
    // Turns -1 to 1 into whole pixels. The scissor counts from the top, so y is flipped, and a
    // pixel is added at the right and the top for what rounding down loses. At 800 x 600 with 0 to
    // 0.5 on both axes, x is 400, y 149, the width 201 and the height 151.
    auto px = [](float v, int size) { return std::clamp(int((v + 1) / 2 * float(size)), 0, size); };
    const int x0 = px(rect[0], W), x1 = px(rect[1], W), y0 = px(rect[2], H), y1 = px(rect[3], H);
    SDL_Rect scissor;
    scissor.x = x0;
    scissor.y = std::max(0, H - y1 - 1);
    scissor.w = std::max(0, std::min(W, x1 + 1) - x0);
    scissor.h = std::max(0, (H - y0) - scissor.y);
    SDL_SetGPUScissor(rc.pass, &scissor);
    drawItems(rc, reflectionLists_.opaque, 0, nullptr, false);
    drawItems(rc, reflectionLists_.unsortedBlended, 1, nullptr, false);
    if (kind == ReflectionKind::Sea) drawBlendedWithParticles(rc, reflectionLists_.sortedBlended);
    else drawItems(rc, reflectionLists_.sortedBlended, 1, nullptr, false);
    SDL_EndGPURenderPass(rc.pass);
}

void SdlGpuRenderer::drawMirrors(const FrameContext& ctx, const std::vector<DrawItem>& opaque,
                                 const std::vector<DrawItem>& unsorted) {
    mirrorCandidates_.clear();
    mirrorItems_.clear();
    // mirrorCandidates_, mirrorItems_ and the group numbers from groupMirrors run in step: one
    // index means the same mirror in all three.
    for (const auto* list : {&opaque, &unsorted})
        for (const auto& item : *list)
            if (auto c = mirrorCandidate(ctx.view, item, ctx.width, ctx.height)) {
                mirrorCandidates_.push_back(*c);
                mirrorItems_.push_back(item);
            }
    if (mirrorCandidates_.empty()) return;
    const auto groups = groupMirrors(mirrorCandidates_, 3, mirrorGroupOf_);
    std::array<bool, 3> ready{}, cleared{};
    // A target is created just for slots some group uses. If that fails, the slot's mirrors get no
    // entry in mirrorDraws_, and drawMirrorSurface answers false for them.
    for (int slot = 0; slot < 3; ++slot)
        ready[size_t(slot)] =
            std::any_of(groups.begin(), groups.end(), [&](const auto& g) { return g.slot == slot; }) &&
            ensureTargetPair(mirrorReflections_[size_t(slot)], ctx.width, ctx.height);
    for (const auto& g : groups) {
        if (g.slot < 0 || !ready[size_t(g.slot)]) continue;
        // The clear wipes the whole target, so only the first group in a slot asks for it; a later
        // one would lose the earlier picture. Depth is cleared for each group.
        drawReflection(ctx, g.plane, 0, mirrorReflections_[size_t(g.slot)], ReflectionKind::Mirror, g.rect,
                       !cleared[size_t(g.slot)]);
        cleared[size_t(g.slot)] = true;
    }
    for (std::size_t i = 0; i < mirrorItems_.size(); ++i) {
        const int g = mirrorGroupOf_[i];
        if (g >= 0 && groups[size_t(g)].slot >= 0 && ready[size_t(groups[size_t(g)].slot)])
            mirrorDraws_.push_back({mirrorItems_[i].part, mirrorItems_[i].instance, groups[size_t(g)].slot});
    }
}

// Lays the slot's reflection on the mirror. False means nothing was drawn, and the caller goes on
// with its other ways of drawing the item.
bool SdlGpuRenderer::drawMirrorSurface(FrameContext& ctx, const DrawItem& item) {
    if (ctx.depthClip) return false;
    auto it = std::find_if(mirrorDraws_.begin(), mirrorDraws_.end(),
                           [&](const MirrorDraw& d) { return d.part == item.part && d.instance == item.instance; });
    SDL_GPUGraphicsPipeline* pipeline = family(false)[kMirrorPipeline];
    const SceneGpu& gpu = *currentScene_;
    if (it == mirrorDraws_.end() || !pipeline || item.part->bufferSet >= gpu.bufferSets.size()) return false;
    const BufferSet& buffers = gpu.bufferSets[item.part->bufferSet];
    SDL_BindGPUGraphicsPipeline(ctx.pass, pipeline);
    // Sixteen floats of view matrix, then sixteen of model matrix.
    float block[32];
    std::copy(ctx.view.viewProjection.begin(), ctx.view.viewProjection.end(), block);
    const auto model = modelMatrix(item.instance->placement);
    std::copy(model.begin(), model.end(), block + 16);
    SDL_PushGPUVertexUniformData(ctx.commandBuffer, 0, block, sizeof block);
    SDL_GPUTextureSamplerBinding tb{mirrorReflections_[size_t(it->slot)].colour, linearClamp_};
    SDL_BindGPUFragmentSamplers(ctx.pass, 0, &tb, 1);
    SDL_GPUBufferBinding vb{buffers.vertices, 0};
    SDL_BindGPUVertexBuffers(ctx.pass, 0, &vb, 1);
    SDL_GPUBufferBinding ib{buffers.indices, 0};
    SDL_BindGPUIndexBuffer(ctx.pass, &ib, SDL_GPU_INDEXELEMENTSIZE_32BIT);
    SDL_DrawGPUIndexedPrimitives(ctx.pass, item.part->indexCount, 1, item.part->firstIndex,
                                 int32_t(item.part->baseVertex), 0);
    return true;
}

} // namespace ts2::render

namespace ts2::render {

namespace {

// Prefers the first pool whose instance isn't roofLit and falls back to the first pool at all.
// Finite bounds are required because the height of the water plane comes from them.
const DrawItem* findPoolItem(const std::vector<DrawItem>& sorted) {
    const DrawItem* first = nullptr;
    for (const auto& item : sorted)
        if (item.material && item.material->poolBody && item.part->boundsFinite) {
            if (!item.instance->roofLit) return &item;
            if (!first) first = &item;
        }
    return first;
}

const DrawItem* findWaterItem(const std::vector<DrawItem>& sorted) {
    for (const auto& item : sorted)
        if (item.material && item.material->waterSurface && item.part->boundsFinite) return &item;
    return nullptr;
}

} // namespace

// Runs once lists_ is filled and before drawWaterReflections. The pointers lead into
// lists_.sortedBlended and go stale when that list changes.
void SdlGpuRenderer::findWaterItems(const FrameContext& ctx) {
    poolItem_ = (ctx.drawWorld || shotShownList_) ? findPoolItem(lists_.sortedBlended) : nullptr;
    waterItem_ = ctx.drawWorld ? findWaterItem(lists_.sortedBlended) : nullptr;
}

void SdlGpuRenderer::drawWaterReflections(const FrameContext& ctx) {
    const SceneGpu& gpu = *currentScene_;
    const PipelineSet& plain = family(false);

    if (ctx.seaTargetsReady) {
        if (extraViewerReflection) {
            drawReflection(ctx, {0, 0, 1, -gpu.seaWaterLevel}, 0, seaReflection_, ReflectionKind::Sea, {-1, 1, -1, 1},
                           true);
        } else {
            // Without extra reflections, an empty pass still clears the target, because
            // drawSeaPlane samples it either way.
            SDL_GPUColorTargetInfo colour{};
            colour.texture = seaReflection_.colour;
            colour.load_op = SDL_GPU_LOADOP_CLEAR;
            colour.store_op = SDL_GPU_STOREOP_STORE;
            SDL_GPUDepthStencilTargetInfo depth{};
            depth.texture = seaReflection_.depth.texture;
            depth.load_op = SDL_GPU_LOADOP_CLEAR;
            depth.store_op = SDL_GPU_STOREOP_DONT_CARE;
            depth.stencil_load_op = SDL_GPU_LOADOP_DONT_CARE;
            depth.stencil_store_op = SDL_GPU_STOREOP_DONT_CARE;
            SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(ctx.commandBuffer, &colour, 1, &depth);
            if (pass) SDL_EndGPURenderPass(pass);
        }
    }

    // While this is false, drawWaterSurface answers -1 for pools, so the target can't be read
    // while it is being drawn into.
    poolReflectionDrawn_ = false;
    if (poolItem_ && plain[kPoolPipeline] && ensureTargetPair(poolReflection_, ctx.width, ctx.height)) {
        // The bottom of the pool's box, moved by the height of its placement, less 0.01: a
        // placement height of 2 and a lowest point of -0.5 give 1.49. Turning the placement about
        // an axis other than the vertical would make this wrong.
        const float h = poolItem_->instance->placement.m[11] + poolItem_->part->boundsMin[2] - 0.01f;
        const std::array<float, 4> plane{0, 0, 1, -h};
        if (shotShownList_) {
            // drawReflection builds its lists from the renderer's own state, so the shot's list of
            // shown instances has to stand in for the usual one during the call and is swapped out
            // afterwards.
            std::vector<uint8_t> own = shownInstances;
            shownInstances = *shotShownList_;
            drawReflection(ctx, plane, poolItem_->instance->clipOffset, poolReflection_, ReflectionKind::Pool,
                           {-1, 1, -1, 1}, true);
            shownInstances.swap(own);
        } else if (extraViewerReflection) {
            drawReflection(ctx, plane, poolItem_->instance->clipOffset, poolReflection_, ReflectionKind::Pool,
                           {-1, 1, -1, 1}, true);
        } else {
            SDL_GPUColorTargetInfo colour{};
            colour.texture = poolReflection_.colour;
            colour.load_op = SDL_GPU_LOADOP_CLEAR;
            colour.store_op = SDL_GPU_STOREOP_STORE;
            SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(ctx.commandBuffer, &colour, 1, nullptr);
            if (pass) SDL_EndGPURenderPass(pass);
        }
        poolReflectionDrawn_ = true;
    }

    // In a scene with a sea, the water item shares the sea's picture; otherwise it gets one of its
    // own at its own height. The flags are down until that picture is drawn, so it isn't sampled
    // while being filled.
    waterReflection_ = waterUsesSeaReflection_ = false;
    if (gpu.hasSea) {
        if (ctx.seaTargetsReady && extraViewerReflection && waterItem_ && plain[kSeaPipeline])
            waterReflection_ = waterUsesSeaReflection_ = true;
    } else if (extraViewerReflection && oceanReflection && waterItem_ && plain[kSeaPipeline] &&
               ensureTargetPair(pondReflection_, ctx.width, ctx.height)) {
        const float h = waterItem_->instance->placement.m[11] + waterItem_->part->boundsMin[2];
        drawReflection(ctx, {0, 0, 1, -h}, 0, pondReflection_, ReflectionKind::Pond, {-1, 1, -1, 1}, true);
        waterReflection_ = true;
    }
}

// Returns 1 when the surface was drawn here, -1 when it can't be drawn for want of a pipeline,
// texture, reflection or buffer set, and 0 when the item is left to the caller. Water without a
// reflection and a mirror without a picture can end in 0.
int SdlGpuRenderer::drawWaterSurface(FrameContext& ctx, const DrawItem& item) {
    const scene::Material& m = *item.material;
    const SceneGpu& gpu = *currentScene_;
    const PipelineSet& plain = family(false);
    const PartGpu& part = *item.part;
    if (part.bufferSet >= gpu.bufferSets.size()) return -1;
    const BufferSet& buffers = gpu.bufferSets[part.bufferSet];
    const std::array<float, 16> model = modelMatrix(item.instance->placement);
    // The samplers' order is their slot order in the fragment shader, so it must match the shader
    // chosen.
    auto bindAndDraw = [&](SDL_GPUGraphicsPipeline* pipeline, const void* vertexBlock, uint32_t vertexBytes,
                           std::initializer_list<SDL_GPUTextureSamplerBinding> samplers) {
        SDL_BindGPUGraphicsPipeline(ctx.pass, pipeline);
        SDL_PushGPUVertexUniformData(ctx.commandBuffer, 0, vertexBlock, vertexBytes);
        SDL_BindGPUFragmentSamplers(ctx.pass, 0, samplers.begin(), uint32_t(samplers.size()));
        SDL_GPUBufferBinding vb{buffers.vertices, 0};
        SDL_BindGPUVertexBuffers(ctx.pass, 0, &vb, 1);
        SDL_GPUBufferBinding ib{buffers.indices, 0};
        SDL_BindGPUIndexBuffer(ctx.pass, &ib, SDL_GPU_INDEXELEMENTSIZE_32BIT);
        SDL_DrawGPUIndexedPrimitives(ctx.pass, part.indexCount, 1, part.firstIndex, int32_t(part.baseVertex), 0);
    };
    const std::array<float, 3> lightScale = lighting ? lighting->tint : std::array<float, 3>{1, 1, 1};
    const Camera& cam = *ctx.view.camera;
    if (m.waterNormals) {
        if (!plain[kPondPipeline] || !hasEnvironmentCube(m.environmentCube) || !hasTexture(m.waterNormalMaps[0]) ||
            !hasTexture(m.waterNormalMaps[1]))
            return -1;
        std::array<float, 48> block{};
        std::copy(ctx.view.viewProjection.begin(), ctx.view.viewProjection.end(), block.begin());
        std::copy(model.begin(), model.end(), block.begin() + 16);
        std::copy(cam.eye.begin(), cam.eye.end(), block.begin() + 32);
        std::copy(lightScale.begin(), lightScale.end(), block.begin() + 36);
        block[39] = 1;
        block[40] = clock;
        block[41] = 0.25132742f;
        block[42] = 0.25f;
        // The fragment stage reads floats 36 to 39 of the same block, the light scale and a 1, so
        // these must be filled in before the push.
        SDL_PushGPUFragmentUniformData(ctx.commandBuffer, 0, block.data() + 36, 16);
        bindAndDraw(plain[kPondPipeline], block.data(), 192,
                    {{gpu.environmentCubeTextures[size_t(m.environmentCube)], linearClamp_},
                     {gpu.textures[size_t(m.waterNormalMaps[0])], linearRepeat_},
                     {gpu.textures[size_t(m.waterNormalMaps[1])], linearRepeat_}});
        return 1;
    }
    if (m.waterSurface && waterReflection_ && hasTexture(m.normalMap) && plain[kSeaPipeline]) {
        std::array<float, 48> block{};
        std::copy(ctx.view.viewProjection.begin(), ctx.view.viewProjection.end(), block.begin());
        std::copy(model.begin(), model.end(), block.begin() + 16);
        std::copy(cam.eye.begin(), cam.eye.end(), block.begin() + 32);
        block[36] = clock;
        block[37] = waterUsesSeaReflection_ ? 1.0f : 0.0f;
        std::array<float, 3> wave{0, 0, 0};
        std::array<float, 4> tint{1, 1, 1, 0};
        if (waterUsesSeaReflection_) {
            // With the sea's picture the tint depends on the material first, then on the
            // instance's exact name; renaming those instances would change their colour. The wave
            // values stay 0 here and are set only for pond water that isn't a water body.
            tint = m.brightWaterTint                             ? std::array<float, 4>{0.8f, 1, 1, 0}
                   : item.instance->name == "neighborhood ponds" ? std::array<float, 4>{0.48f, 0.66f, 0.9f, 0.2f}
                                                                 : std::array<float, 4>{0.56f, 0.63f, 0.6f, -0.06f};
        } else if (item.instance->waterBody) {
            tint = {0.56f, 0.63f, 0.6f, -0.06f};
        } else {
            wave = item.instance->waterLook ? std::array<float, 3>{-0.3f, -0.2f, -0.1f}
                                            : std::array<float, 3>{-0.3f, 0.1f, 0.1f};
        }
        std::copy(wave.begin(), wave.end(), block.begin() + 40);
        std::copy(tint.begin(), tint.end(), block.begin() + 44);
        const RenderTargetPair& source = waterUsesSeaReflection_ ? seaReflection_ : pondReflection_;
        bindAndDraw(plain[kSeaPipeline], block.data(), 192,
                    {{source.colour, linearClamp_}, {gpu.textures[size_t(m.normalMap)], linearRepeat_}});
        return 1;
    }
    if (m.mirror && drawMirrorSurface(ctx, item)) return 1;
    if (m.poolBody) {
        if (!poolReflectionDrawn_ || !hasTexture(m.normalMap) || !plain[kPoolPipeline]) return -1;
        // 68 floats, 272 bytes, zero where nothing is written. Float 55 becomes 1 when the first
        // light was filled in, so it must be set after the colour is copied.
        std::array<float, 68> block{};
        std::copy(ctx.view.viewProjection.begin(), ctx.view.viewProjection.end(), block.begin());
        std::copy(model.begin(), model.end(), block.begin() + 16);
        std::copy(cam.eye.begin(), cam.eye.end(), block.begin() + 32);
        const float waves[8] = {5, 0, 0.01f, 3, 0, 6, 0.01f, 3};
        std::copy(waves, waves + 8, block.begin() + 36);
        block[44] = -0.05f;
        block[45] = -0.06f;
        if (lighting && !lighting->lights.empty()) {
            std::copy(lighting->lights[0].direction.begin(), lighting->lights[0].direction.end(), block.begin() + 48);
            std::copy(lighting->lights[0].color.begin(), lighting->lights[0].color.end(), block.begin() + 52);
            block[55] = 1;
        }
        block[56] = block[57] = block[58] = item.instance->causticsBrightness;
        block[59] = 1;
        block[60] = clock;
        bindAndDraw(plain[kPoolPipeline], block.data(), 272,
                    {{poolReflection_.colour, linearClamp_}, {gpu.textures[size_t(m.normalMap)], linearRepeat_}});
        return 1;
    }
    return 0;
}

// Draws the sea with the picture drawWaterReflections left in seaReflection_, so that has to run
// first.
void SdlGpuRenderer::drawSeaPlane(FrameContext& ctx) {
    const SceneGpu& gpu = *currentScene_;
    SDL_GPUGraphicsPipeline* pipeline = family(false)[kWaterPipeline];
    if (!pipeline || !gpu.seaVertices || !gpu.seaIndices || !gpu.seaTexture || gpu.seaIndexCount == 0) return;
    SDL_BindGPUGraphicsPipeline(ctx.pass, pipeline);
    SDL_PushGPUVertexUniformData(ctx.commandBuffer, 0, ctx.view.viewProjection.data(), 64);
    // Works on a copy, so the fixed values put in when extra reflections are off don't replace the
    // scene's own, which come back as soon as the switch is on again.
    auto params = gpu.seaParams;
    params[4] = float(ctx.width);
    params[5] = float(ctx.height);
    params[9] = clock;
    if (!extraViewerReflection) {
        params[0] = 0.4f;
        params[1] = 0.6f;
        params[2] = 0.9f;
        params[3] = 0.6f;
        params[6] = 0;
    }
    SDL_PushGPUFragmentUniformData(ctx.commandBuffer, 0, params.data(), 48);
    SDL_GPUTextureSamplerBinding tb[2] = {{seaReflection_.colour, linearClampNoMips_}, {gpu.seaTexture, linearRepeat_}};
    SDL_BindGPUFragmentSamplers(ctx.pass, 0, tb, 2);
    SDL_GPUBufferBinding vb{gpu.seaVertices, 0};
    SDL_BindGPUVertexBuffers(ctx.pass, 0, &vb, 1);
    SDL_GPUBufferBinding ib{gpu.seaIndices, 0};
    SDL_BindGPUIndexBuffer(ctx.pass, &ib, SDL_GPU_INDEXELEMENTSIZE_32BIT);
    SDL_DrawGPUIndexedPrimitives(ctx.pass, gpu.seaIndexCount, 1, 0, 0, 0);
}

} // namespace ts2::render
