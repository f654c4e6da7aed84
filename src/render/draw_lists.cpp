/*
 * Turns the renderer's scene state into sorted draw lists and the constant data that a draw needs.
 * viewFor builds the camera matrix, buildDrawLists culls mesh parts and sorts them into opaque,
 * unsorted and depth-sorted lists, and buildDrawRecord fills one record per item from lights,
 * material and textures. groupInstances then merges equal neighbours into instanced draws, so list
 * and records must be in the same order. Items point into the instances, materials and mesh parts,
 * which must stay in place while the lists are in use. buildLightBlock fills the shadow and
 * hidden-area data of a frame.
 */
#include "render/draw_lists.hpp"

#include "render/object_shadow_kind.hpp"
#include "scene/object_lights.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ts2::render {

namespace {

using Vec3 = std::array<float, 3>;

Vec3 sub(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(Vec3 a, Vec3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float dot(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// A zero vector comes back unchanged, which keeps the division from producing NaN.
Vec3 normalized(Vec3 v) {
    const float l = std::sqrt(dot(v, v));
    return l > 0 ? Vec3{v[0] / l, v[1] / l, v[2] / l} : v;
}

// Outcodes of a box's corners: 0 all share a plane (outside), 1 none outside, 2 crossing.
int boxTest(const float* m, const float* mn, const float* mx, bool stopAtCrossing) {
    // One bit per clip plane, six in total, hence 63. If four corners give code 1 and four give 0,
    // all ends as 0 and any as 1, so the box crosses one plane and the result is 2.
    unsigned all = 63;
    unsigned any = 0;
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i pick max over min for x, y and z; corner 5 is (max x, min y, max
        // z).
        const float p[3] = {(i & 1) ? mx[0] : mn[0], (i & 2) ? mx[1] : mn[1], (i & 4) ? mx[2] : mn[2]};
        float c[4];
        // The matrix is row-major and multiplies a column vector, so one row yields one clip
        // coordinate.
        for (int r = 0; r < 4; ++r) c[r] = m[r * 4] * p[0] + m[r * 4 + 1] * p[1] + m[r * 4 + 2] * p[2] + m[r * 4 + 3];
        unsigned code = 0;
        if (c[0] < -c[3]) code |= 1;
        if (c[0] > c[3]) code |= 2;
        if (c[1] < -c[3]) code |= 4;
        if (c[1] > c[3]) code |= 8;
        // Clip depth runs from 0 to w here, not from -w to w, so these two tests differ from those
        // for x and y.
        if (c[2] < 0) code |= 16;
        if (c[2] > c[3]) code |= 32;
        all &= code;
        any |= code;
        // Later corners can only clear bits of all and add bits to any, so the answer is already
        // fixed at 2.
        if (stopAtCrossing && any != 0 && all == 0) return 2;
    }
    if (all != 0) return 0;
    return any == 0 ? 1 : 2;
}

// Computes just the fourth row of the transform. Under the perspective matrix of viewFor this is
// the distance along the view direction, which buildDrawLists uses as sorting depth.
float clipW(const float* m, float x, float y, float z) { return m[12] * x + m[13] * y + m[14] * z + m[15]; }

// Stable sort without allocation once the scratch vector has grown: insertion sort for short
// runs, a merge sort over a buffer of half the items otherwise.
template <class Less>
void stableSort(DrawItem* first, std::size_t n, std::vector<DrawItem>& scratch, Less less) {
    if (n <= 32) {
        for (std::size_t i = 1; i < n; ++i) {
            DrawItem v = first[i];
            std::size_t j = i;
            // The strict comparison stops at an equal item, which keeps equal items in their old
            // order.
            while (j > 0 && less(v, first[j - 1])) {
                first[j] = first[j - 1];
                --j;
            }
            first[j] = v;
        }
        return;
    }
    std::size_t const half = n / 2;
    stableSort(first, half, scratch, less);
    stableSort(first + half, n - half, scratch, less);
    // The buffer is filled only after both halves are sorted, because the recursive calls use the
    // same scratch.
    if (scratch.size() < half) scratch.resize(half);
    std::copy(first, first + half, scratch.begin());
    std::size_t i = 0, j = half, k = 0;
    while (i < half && j < n) {
        // On a tie the item from the left half goes first, which makes the merge stable. The write
        // position k equals i + j - half and so cannot pass j while left items remain, which means
        // no unread right item is overwritten. Right items left over at the end are already in
        // place.
        if (less(first[j], scratch[i])) first[k++] = first[j++];
        else first[k++] = scratch[i++];
    }
    while (i < half) first[k++] = scratch[i++];
}

// Modes that go into the depth-sorted list. Mode 3 is missing because buildDrawLists gives it a
// list of its own, and mode 1 counts as opaque.
bool blendedMode(uint32_t mode) { return mode == 2 || mode == 4 || mode == 5 || mode == 6; }

// An item without a material fades whenever its instance has a tint; a material can opt out
// through fadeable. The choice of list, the depth prepass and the final diffuse colour all rest on
// this answer, so a change here affects the three together.
bool fading(const scene::Instance& inst, const scene::Material* m) { return inst.tint && (!m || m->fadeable); }

} // namespace

// Row-major product a * b, so b acts first on a column vector. out must not overlap a or b,
// because results are written while the inputs are still being read.
void multiply4(const float* a, const float* b, float* out) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = s;
        }
}

std::array<float, 16> modelMatrix(const scene::Transform& t) {
    std::array<float, 16> m{};
    std::copy(t.m.begin(), t.m.end(), m.begin());
    // Set after the copy so that the result works as a full affine 4x4 matrix in multiply4.
    m[15] = 1;
    return m;
}

// The two blocks share one offset range: offsets below draw_vertex::size address the vertex block,
// and those from there on address the fragment block after subtracting that size. memcpy allows an
// offset without regard to the alignment of the byte storage.
void DrawRecord::setFloat(uint32_t offset, float v) {
    if (offset < draw_vertex::size) std::memcpy(vertex.data() + offset, &v, 4);
    else std::memcpy(fragment.data() + (offset - draw_vertex::size), &v, 4);
}
void DrawRecord::setInt(uint32_t offset, int32_t v) {
    if (offset < draw_vertex::size) std::memcpy(vertex.data() + offset, &v, 4);
    else std::memcpy(fragment.data() + (offset - draw_vertex::size), &v, 4);
}
// Goes value by value so that each one picks its block by its own offset.
void DrawRecord::setFloats(uint32_t offset, const float* v, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) setFloat(offset + 4 * i, v[i]);
}
// Decides from the switches stored in the record itself, so the record must already have been
// filled by buildDrawRecord.
bool sceneSlotRead(const DrawRecord& record, int slot) {
    auto on = [&](uint32_t offset) { return record.getFloat(inFragment(offset)) > 0.5f; };
    switch (slot) {
    case 0: return on(draw_fragment::hasBase);
    case 1:
    // Slots 1 and 4 are the two light maps that are blended together, so they share one answer.
    case 4:
        return !on(draw_fragment::unlit) &&
               (on(draw_fragment::levelLight) || record.getFloat(inFragment(draw_fragment::lightScale)) > 0.0f);
    case 2:
    case 3: return on(draw_fragment::hasNormalMap) && on(draw_fragment::floorWallNormals);
    case 5: return on(draw_fragment::hasEnvironment);
    case 6: return on(draw_fragment::hasMask);
    // Slot 7 is shared: buildDrawRecord puts either the selection texture or the detail texture
    // there.
    case 7: return on(draw_fragment::hasDetail) || on(draw_fragment::selection);
    // A slot without a rule counts as read, the cautious answer.
    default: return true;
    }
}

bool plainSceneRecord(const DrawRecord& record, const FrameLightBlock& frame) {
    // The shader runs a part when its switch is above 0.5.
    auto off = [&](uint32_t offset) { return record.getFloat(inFragment(offset)) <= 0.5f; };
    const float unlit = record.getFloat(inFragment(draw_fragment::unlit));
    const bool lit = unlit < 0.5f;
    // Only a NaN fails both comparisons, and such a record is rejected as neither lit nor unlit.
    if (!lit && !(unlit >= 0.5f)) return false;
    if (!off(draw_fragment::hasMask) || !off(draw_fragment::hasEnvironment) || !off(draw_fragment::hasDetail) ||
        !off(draw_fragment::selection) || !off(draw_fragment::causticsMode) ||
        !(off(draw_fragment::hasNormalMap) || off(draw_fragment::floorWallNormals)))
        return false;
    // The frame's caster and shadow values matter to lit records only, so an unlit record passes
    // whatever the frame holds.
    return !lit ||
           (frame.getFloat(frame_light::casterCount) <= 0.5f && frame.getFloat(frame_light::objectShadowsOn) <= 0.5f);
}

// Splits the offset the same way as setFloat. buildDrawRecord also uses it to read back values it
// wrote earlier.
float DrawRecord::getFloat(uint32_t offset) const {
    float v;
    std::memcpy(
        &v, offset < draw_vertex::size ? vertex.data() + offset : fragment.data() + (offset - draw_vertex::size), 4);
    return v;
}

// Offsets are plain byte positions in one block, without the vertex and fragment split of
// DrawRecord. The four bytes written must lie inside the block.
void FrameLightBlock::setFloat(uint32_t offset, float v) { std::memcpy(bytes.data() + offset, &v, 4); }
void FrameLightBlock::setFloats(uint32_t offset, const float* v, uint32_t count) {
    std::memcpy(bytes.data() + offset, v, 4 * std::size_t(count));
}
float FrameLightBlock::getFloat(uint32_t offset) const {
    float v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// The vectors keep their capacity, so refilling them for the next frame rarely allocates. The
// scratch and depths buffers are left alone because their users resize or clear them before use.
void DrawLists::clear() {
    opaque.clear();
    unsortedBlended.clear();
    sortedBlended.clear();
    opaqueRuns.clear();
    instanceRows.clear();
    draws = 0;
}

View viewFor(const Camera& camera, unsigned width, unsigned height) {
    View v;
    // Only the address is kept, so the camera must outlive the View; buildDrawRecord still reads
    // it.
    v.camera = &camera;
    v.aspect = height == 0 ? 1.0f : float(width) / float(height);
    // A horizontal angle is converted through its tangent, as angles do not scale with the aspect.
    // With 90 degrees and an aspect of 2, tan(45) / 2 is 0.5, which gives about 53 degrees
    // vertically.
    v.verticalFov = camera.horizontalFov > 0 ? 2.0f * std::atan(std::tan(camera.horizontalFov * 0.5f) / v.aspect)
                                             : camera.verticalFov;
    // A missing near distance is derived from the far one, for example 0.5 for a far distance of
    // 5000. The perspective matrix needs it above zero.
    v.near = camera.near > 0 ? camera.near : camera.far / 10000.0f;
    const float n = v.near, f = camera.far, d = f - n;
    float p[16] = {};
    // A non-empty horizontal extent selects the orthographic projection; otherwise the field of
    // view is used.
    if (camera.orthoRight > camera.orthoLeft) {
        const float l = camera.orthoLeft, r = camera.orthoRight, b = camera.orthoBottom, t = camera.orthoTop;
        p[0] = 2 / (r - l);
        p[3] = -(r + l) / (r - l);
        p[5] = 2 / (t - b);
        p[7] = -(t + b) / (t - b);
        // Depth is reversed: with near 1 and far 11, a point at view z -1 gets -0.1 + 1.1 = 1, and
        // one at -11 gets 0. Depth tests and clears have to follow this direction.
        p[10] = 1 / d;
        p[11] = f / d;
        p[15] = 1;
    } else {
        const float s = std::tan(v.verticalFov / 2);
        p[0] = 1 / (s * v.aspect);
        p[5] = 1 / s;
        // Also reversed. With near 1 and far 11, z and w are both 1 at the near plane, giving
        // depth 1, while z is 0 at the far plane.
        p[10] = n / d;
        p[11] = f * n / d;
        // The camera looks along negative z, so this makes w positive for points in front of it.
        p[14] = -1;
    }
    Vec3 fwd = sub(camera.target, camera.eye);
    if (dot(fwd, fwd) > 0) fwd = normalized(fwd);
    Vec3 s = cross(fwd, camera.up);
    if (dot(s, s) > 0) s = normalized(s);
    // Needs no normalising when s and fwd are perpendicular unit vectors.
    const Vec3 u = cross(s, fwd);
    const float view[16] = {s[0],    s[1],    s[2],    -dot(s, camera.eye),  u[0], u[1], u[2], -dot(u, camera.eye),
                            -fwd[0], -fwd[1], -fwd[2], dot(fwd, camera.eye), 0,    0,    0,    1};
    multiply4(p, view, v.viewProjection.data());
    v.sunDirection = normalized({0.4f, -0.5f, 0.75f});
    return v;
}

// The test is conservative: a box counts as outside only if its eight corners lie beyond one
// common plane. A box that misses the view past a corner of it, without such a plane, is still
// kept.
bool boxOutside(const float* matrix, const float* min, const float* max) {
    return boxTest(matrix, min, max, false) == 0;
}

// Walks the shown instances and their mesh parts, drops what the view cannot see, and files the
// rest by blending. Blended parts are ordered first within their instance and then across the
// scene; opaque ones are sorted to bring equal draws together. Parts with mode 3 that do not fade
// stay in instance order.
void buildDrawLists(const DrawInputs& in, DrawLists& lists) {
    lists.clear();
    const RendererState& st = in.state;
    if (!st.worldShown) return;
    const auto& meshes = in.resources.meshTable();
    for (std::size_t i = 0; i < st.instances.size(); ++i) {
        const scene::Instance& inst = st.instances[i];
        if (inst.mesh < 0 || std::size_t(inst.mesh) >= meshes.size()) continue;
        // Instances beyond the end of shownInstances count as shown.
        if (i < st.shownInstances.size() && st.shownInstances[i] == 0) continue;
        const MeshGpu& mesh = meshes[std::size_t(inst.mesh)];
        const auto model = modelMatrix(inst.placement);
        float mvp[16];
        multiply4(in.view.viewProjection.data(), model.data(), mvp);
        // A mesh without bounds is treated as fully inside, so its parts are not culled. The early
        // stop is fine here because only the class of the result matters.
        const int test = mesh.hasBounds ? boxTest(mvp, mesh.boundsMin.data(), mesh.boundsMax.data(), true) : 1;
        const float originW = clipW(mvp, 0, 0, 0);
        std::size_t const sortedStart = lists.sortedBlended.size();
        const std::vector<int32_t>* overrides = i < st.instanceLists.size() ? &st.instanceLists[i] : nullptr;
        for (const PartGpu& part : mesh.parts) {
            // A skinned part needs a bone offset for its instance and a mesh that is still
            // present, otherwise it is left out.
            if (part.skinned &&
                (i >= st.boneOffsets.size() || st.boneOffsets[i] < 0 || !in.resources.hasMesh(part.bufferSet)))
                continue;
            // The mesh test says nothing about a part outside the mesh bounds, so such a part
            // skips culling. The finer test per part runs only when the mesh box crosses a plane.
            if (part.inMeshBounds) {
                if (test == 0) continue;
                if (test == 2 && boxOutside(mvp, part.boundsMin.data(), part.boundsMax.data())) continue;
            }
            if (part.shadowPart) {
                // With ground light the drawn kind decides and only kinds 0 and 1 keep this part;
                // without it one setting switches all such parts.
                if (in.usesGroundLight) {
                    const auto k = scene::objectshadow::drawnKind(inst.shadowKind, inst.shadowShape, st.shadowSettings);
                    if (k != 0 && k != 1) continue;
                } else if (!st.shadowSettings.guob) {
                    continue;
                }
            }
            int32_t materialIndex = part.material;
            if (overrides && part.part < overrides->size()) {
                materialIndex = (*overrides)[part.part];
                // An override of -2 hides the part. Another negative or out-of-range index leaves
                // the part without a material, which then counts as mode 0.
                if (materialIndex == -2) continue;
            }
            const scene::Material* material = materialIndex >= 0 && std::size_t(materialIndex) < st.materials.size()
                                                  ? &st.materials[std::size_t(materialIndex)]
                                                  : nullptr;
            const uint32_t mode = material ? material->blendMode : 0;
            const bool blended = blendedMode(mode) || fading(inst, material);
            DrawItem item;
            item.part = &part;
            item.instance = &inst;
            item.material = material;
            item.instanceIndex = uint32_t(i);
            // A blended part sorts by its nearest corner: with corners at 12 and 15 its depth is
            // 12. Parts without finite bounds fall back to the depth of the instance origin.
            if (blended && part.boundsFinite) {
                float best = INFINITY;
                for (int c = 0; c < 8; ++c) {
                    float w = clipW(mvp, (c & 1) ? part.boundsMax[0] : part.boundsMin[0],
                                    (c & 2) ? part.boundsMax[1] : part.boundsMin[1],
                                    (c & 4) ? part.boundsMax[2] : part.boundsMin[2]);
                    // A corner at or behind the camera would give a zero or negative depth, so it
                    // counts as lying on the near plane.
                    if (w <= 0.00001f) w = in.view.near;
                    best = std::min(best, w);
                }
                item.depth = best;
            } else {
                item.depth = originW;
            }
            // Ordinary materials that are blended only because their instance fades move 17 places
            // later: a draw order of 3 becomes 20.
            item.key = (material ? material->drawOrder : 0) + ((blended && !blendedMode(mode)) ? 17 : 0);
            item.partValue = part.part < inst.partValues.size() ? inst.partValues[part.part] : 1.0f;
            if (blended) lists.sortedBlended.push_back(item);
            else if (mode == 3) lists.unsortedBlended.push_back(item);
            else lists.opaque.push_back(item);
        }
        std::size_t const added = lists.sortedBlended.size() - sortedStart;
        // The parts of one instance get an order of their own first: by key, lower opacity,
        // greater depth, then higher group index. The sort over the whole scene knows only key and
        // depth, so this order has to be carried over in the depths.
        if (added > 1) {
            DrawItem* first = lists.sortedBlended.data() + sortedStart;
            stableSort(first, added, lists.scratch, [](const DrawItem& a, const DrawItem& b) {
                if (a.key != b.key) return a.key < b.key;
                if (a.part->opacity != b.part->opacity) return a.part->opacity < b.part->opacity;
                if (a.depth != b.depth) return a.depth > b.depth;
                return a.part->groupIndex > b.part->groupIndex;
            });
            // Within a run of equal keys the depths are handed out in falling order, so the run
            // keeps its order under the global depth sort.
            std::size_t r = 0;
            while (r < added) {
                std::size_t e = r + 1;
                while (e < added && first[e].key == first[r].key) ++e;
                lists.depths.clear();
                for (std::size_t k = r; k < e; ++k) lists.depths.push_back(first[k].depth);
                std::sort(lists.depths.begin(), lists.depths.end(), std::greater<float>());
                // If the run was ordered with depths 5, 9, 7, its items now carry 9, 7, 5. The set
                // of depths stays the same, so the run still mixes properly with other instances.
                for (std::size_t k = r; k < e; ++k) first[k].depth = lists.depths[k - r];
                r = e;
            }
        }
    }
    const auto& mats = st.materials;
    // The subtraction is valid because the non-null material pointers were taken from this same
    // vector. Items without a material get -1 and come first.
    auto materialIndexOf = [&](const DrawItem& d) -> std::ptrdiff_t {
        return d.material ? d.material - mats.data() : -1;
    };
    // After the key, roofs come first and skinned parts last. Material, buffer set and first index
    // then place identical parts side by side, which groupInstances depends on since it merges
    // neighbours only.
    stableSort(lists.opaque.data(), lists.opaque.size(), lists.scratch, [&](const DrawItem& a, const DrawItem& b) {
        if (a.key != b.key) return a.key < b.key;
        bool const ra = a.instance->kind == scene::instance_kind::roof,
                   rb = b.instance->kind == scene::instance_kind::roof;
        if (ra != rb) return ra;
        if (a.part->skinned != b.part->skinned) return !a.part->skinned;
        auto const ma = materialIndexOf(a), mb = materialIndexOf(b);
        if (ma != mb) return ma < mb;
        if (a.part->bufferSet != b.part->bufferSet) return a.part->bufferSet < b.part->bufferSet;
        return a.part->firstIndex < b.part->firstIndex;
    });
    // Draws from far to near within a key. Stability matters here: items with equal depth keep the
    // order set up per instance above.
    stableSort(lists.sortedBlended.data(), lists.sortedBlended.size(), lists.scratch,
               [](const DrawItem& a, const DrawItem& b) {
                   if (a.key != b.key) return a.key < b.key;
                   return a.depth > b.depth;
               });
}

// Applies only to fading items. Marked instances and items without a material need it regardless
// of blend mode; otherwise the material must use mode 0 or 2 and its name must contain none of the
// listed words.
bool needsDepthPrepass(const DrawItem& item) {
    const scene::Instance& inst = *item.instance;
    const scene::Material* m = item.material;
    if (!fading(inst, m)) return false;
    if (inst.mark || !m) return true;
    if (m->blendMode != 0 && m->blendMode != 2) return false;
    // Matches anywhere in the name and is case-sensitive, so "bed" also hits a longer word that
    // contains it.
    for (const char* word : {"book", "teddybear", "bed"})
        if (m->name.find(word) != std::string::npos) return false;
    return true;
}

namespace {

// groupInstances keeps these surfaces as single draws, even if their neighbours have equal
// records.
bool ownDrawSurface(const scene::Material* m) {
    return m && (m->waterNormals || m->poolBody || m->waterSurface || m->mirror);
}

// Compares field by field, so padding bytes inside a TextureRef cannot make equal textures look
// different.
bool sameTextures(const DrawRecord& a, const DrawRecord& b) {
    for (std::size_t s = 0; s < a.textures.size(); ++s)
        if (a.textures[s].kind != b.textures[s].kind || a.textures[s].index != b.textures[s].index ||
            a.textures[s].clamp != b.textures[s].clamp)
            return false;
    return true;
}

// Equal records but for the model matrix; an unskinned part's record ends at the bone offset.
bool sameButModel(const DrawRecord& a, const DrawRecord& b) {
    // Compares the bytes before the 64-byte model matrix, then those from its end up to the bone
    // offset, then the whole fragment block. The comparison is bitwise, so 0 and -0 count as
    // different, which merely prevents a merge.
    return std::memcmp(a.vertex.data(), b.vertex.data(), draw_vertex::model) == 0 &&
           std::memcmp(a.vertex.data() + draw_vertex::model + 64, b.vertex.data() + draw_vertex::model + 64,
                       draw_vertex::boneOffset - draw_vertex::model - 64) == 0 &&
           std::memcmp(a.fragment.data(), b.fragment.data(), a.fragment.size()) == 0 && sameTextures(a, b);
}

} // namespace

// Merges neighbouring items that differ only in placement and returns the number of draws left.
// The head of a run gets its length and the other members get 0: three equal items followed by a
// different one give 3, 0, 0, 1 and a result of 2. Model matrices are appended to rows, so rows
// may already hold earlier groups.
std::size_t groupInstances(const std::vector<DrawItem>& items, std::vector<DrawRecord>& records,
                           std::vector<uint32_t>& runs, std::vector<float>& rows) {
    std::size_t const n = std::min(items.size(), records.size());
    runs.assign(n, 1);
    std::size_t draws = 0;
    std::size_t i = 0;
    while (i < n) {
        ++draws;
        const DrawItem& first = items[i];
        // Zero means that the draw uses the model matrix in its own record.
        records[i].setInt(draw_vertex::instanceFirst, 0);
        std::size_t e = i + 1;
        // Skinned parts stay alone because the comparison leaves out their bone data.
        if (!first.part->skinned && !ownDrawSurface(first.material))
            while (e < n && items[e].part == first.part && items[e].material == first.material &&
                   sameButModel(records[e], records[i]))
                ++e;
        if (e - i > 1) {
            // The row index is stored plus one, to keep 0 free for ungrouped draws. With 24 floats
            // already in rows, two rows are taken and the value is 3.
            records[i].setInt(draw_vertex::instanceFirst, int32_t(rows.size() / 12 + 1));
            for (std::size_t k = i; k < e; ++k) {
                float model[12];
                // The first three matrix rows are enough, since the fourth is 0, 0, 0, 1 for an
                // affine placement.
                std::memcpy(model, records[k].vertex.data() + draw_vertex::model, sizeof model);
                rows.insert(rows.end(), model, model + 12);
                runs[k] = 0;
            }
            // Written after the loop, which has set the head to 0 along with the others.
            runs[i] = uint32_t(e - i);
        }
        i = e;
    }
    return draws;
}

int32_t instanceFirstOf(const DrawRecord& record) {
    int32_t v = 0;
    std::memcpy(&v, record.vertex.data() + draw_vertex::instanceFirst, 4);
    return v;
}

// Turns the items back into single draws, each using its own model matrix. runs gets count entries
// even if there are fewer records.
void ungroupInstances(std::size_t count, std::vector<DrawRecord>& records, std::vector<uint32_t>& runs) {
    runs.assign(count, 1);
    for (std::size_t i = 0; i < count && i < records.size(); ++i) records[i].setInt(draw_vertex::instanceFirst, 0);
}

namespace {

// Remembers the last input and result per thread, as consecutive items often share their lighting.
// The returned reference is overwritten by the next call with a different input on the same
// thread, so it must not be kept beyond the current record.
const scene::ObjectLighting& brightestLights(const scene::ObjectLighting& in) {
    thread_local std::optional<scene::ObjectLighting> lastIn;
    thread_local scene::ObjectLighting lastOut;
    if (!lastIn || !(*lastIn == in)) {
        lastIn = in;
        lastOut = scene::objectlights::keepBrightest(in);
    }
    return lastOut;
}

// Maps 0 to 4 onto 0 to 1 in steps of 1/255, cutting off values outside. An input of 1 becomes
// 63.75, rounds to 64 and returns about 0.251; multiplying by 4 gives about 1.004.
float quantised(float c) { return std::round(std::clamp(c / 4.0f, 0.0f, 1.0f) * 255.0f) / 255.0f; }

} // namespace

// Fills the whole record for one item: matrices, lights and bones in the vertex part, then
// material, textures and effects in the fragment part. The order matters, because later steps read
// back the fill strength and light colours written by earlier ones. The material may be null
// throughout.
void buildDrawRecord(const DrawInputs& in, const DrawItem& item, int blended, DrawRecord& out) {
    out = DrawRecord{};
    const RendererState& st = in.state;
    const scene::Instance& inst = *item.instance;
    const scene::Material* mat = item.material;
    const PartGpu& part = *item.part;
    const Camera& cam = *in.view.camera;
    const ResourceQuery& res = in.resources;

    out.setFloats(draw_vertex::viewProjection, in.view.viewProjection.data(), 16);
    const auto model = modelMatrix(inst.placement);
    out.setFloats(draw_vertex::model, model.data(), 16);
    out.setFloats(draw_vertex::eye, cam.eye.data(), 3);

    if (st.specularHighlights && mat && mat->specularPower > 0 && !mat->simMaterial) {
        out.setFloats(draw_vertex::specularColor, mat->specular.data(), 3);
        out.setFloat(draw_vertex::specularPower, mat->specularPower);
    }

    // Lighting of the item.
    const scene::ObjectLighting* L = st.lighting ? &*st.lighting : nullptr;
    if (!st.drawingSinglePicture) {
        const int32_t li =
            part.part < inst.lightingIndexes.size() ? inst.lightingIndexes[part.part] : inst.lightingIndex;
        // The part's own lighting index goes before that of the instance. If the index is out of
        // range, the scene lighting chosen above stays in use.
        if (li >= 0 && std::size_t(li) < st.objectLightings.size()) L = &st.objectLightings[std::size_t(li)];
    }
    if (L && !L->simLights.empty() && inst.lightGroup == 1) L = &brightestLights(*L);
    const bool sceneLit =
        (inst.kind == scene::instance_kind::roof || inst.roofLit) && mat && mat->roofSceneLit && st.lighting;
    const bool levelLit =
        inst.kind == scene::instance_kind::roof && mat && !mat->roofSceneLit && !mat->unlit && st.lighting;
    // Overrides the lighting picked by index, so it has to come after those steps. sceneLit and
    // levelLit exclude each other through roofSceneLit.
    if (sceneLit || levelLit || (inst.sceneLit && st.lighting)) L = &*st.lighting;
    const bool bump = st.bumpMapping && part.hasTangents && mat && !mat->unlit &&
                      (res.hasTexture(mat->normalMap) || mat->simMaterial);
    const bool water = inst.kind == scene::instance_kind::lotSkirt;

    std::size_t pickedCount = 0;
    std::array<std::size_t, 3> picked{};
    if (L && (inst.kind == scene::instance_kind::object || water || sceneLit || levelLit || inst.sceneLit)) {
        Vec3 ambient = L->ambient;
        // Ambient light is rounded to the 255 steps first and then scaled, by 4 to undo the
        // division in quantised or by the instance's own factor for water. The highlight is added
        // afterwards and so is not rounded.
        if (water || sceneLit)
            for (auto& c : ambient) c = quantised(c) * (water ? inst.ambientScale : 4.0f);
        if (st.highlightId != 0 && inst.kind == scene::instance_kind::object &&
            uint32_t(inst.objectId) == st.highlightId)
            for (auto& c : ambient) c += st.highlightStrength;
        if (inst.mark && (!mat || mat->fadeable))
            for (auto& c : ambient) c += 1.0f;
        out.setFloats(draw_vertex::ambient, ambient.data(), 3);
        out.setFloat(draw_vertex::lightingMode, water ? 3.0f : 1.0f);
        std::size_t const n = std::min<std::size_t>(L->lights.size(), 8);
        if (water) {
            out.setFloats(draw_vertex::fillColor, inst.color.data(), 3);
            uint32_t bits = 0;
            for (std::size_t k = 0; k < n; ++k)
                if (L->lights[k].sun) bits |= 1u << k;
            // For water the fill strength carries a bit mask of the sun lights: suns at 0 and 2
            // give 5. With eight lights at most, a float holds the mask exactly.
            out.setFloat(draw_vertex::fillStrength, float(bits));
        } else if (sceneLit) {
            out.setFloats(draw_vertex::fillColor, mat->diffuse.data(), 3);
            out.setFloat(draw_vertex::fillStrength, 0.5f);
        } else if (L->scalar > 0) {
            const Vec3 fill = mat ? Vec3{mat->diffuse[0], mat->diffuse[1], mat->diffuse[2]} : Vec3{1, 1, 1};
            out.setFloats(draw_vertex::fillColor, fill.data(), 3);
            out.setFloat(draw_vertex::fillStrength, L->scalar);
        }
        // Up to three lights are picked for normal mapping, and only if no fill light is in use.
        // Their indexes go to the vertex part here and their colours to the fragment part further
        // down.
        if (bump && !water && !sceneLit && L->scalar <= 0) {
            const auto p = scene::pickLights(*L, 8);
            pickedCount = std::min<std::size_t>(p.count, 3);
            picked = p.indexes;
            out.setFloat(draw_vertex::pickedCount, float(pickedCount));
            for (std::size_t k = 0; k < pickedCount; ++k)
                out.setFloat(draw_vertex::picked0 + 4 * uint32_t(k), float(picked[k]));
        }
        for (std::size_t k = 0; k < n; ++k) {
            const auto& light = L->lights[k];
            const uint32_t o = draw_vertex::lightStride * uint32_t(k);
            out.setFloats(draw_vertex::lightDirection + o, light.direction.data(), 3);
            // Only local lights store the squared radius, position and falloff; for the others
            // these fields keep the values of a fresh record.
            if (light.local) {
                out.setFloat(draw_vertex::lightDirection + 12 + o, light.radius * light.radius);
                out.setFloats(draw_vertex::lightPosition + o, light.position.data(), 3);
                out.setFloat(draw_vertex::lightPosition + 12 + o, light.falloff);
            }
            if (light.spot) {
                const float diff = light.cosInner - light.cosOuter;
                // Stores the outer cosine and the reciprocal of the cone's width: cosines of 0.9
                // and 0.8 give a factor of 10. A width of nearly zero gets a large fixed factor
                // instead of a division by zero. The last value marks the light as a spot.
                const float cone[3] = {light.cosOuter, diff <= 0.000001f ? 1000000.0f : 1.0f / diff, 1.0f};
                out.setFloats(draw_vertex::lightCone + o, cone, 3);
            }
            // The part value dims sun lights only, and water ignores it.
            const float scale = (light.sun && !water) ? item.partValue : 1.0f;
            const float colour[3] = {light.color[0] * scale, light.color[1] * scale, light.color[2] * scale};
            out.setFloats(draw_vertex::lightColor + o, colour, 3);
        }
    }
    if (part.skinned) {
        std::size_t const i = item.instanceIndex;
        // An instance index beyond the table gives -1 instead of an offset.
        out.setInt(draw_vertex::boneOffset, i < st.boneOffsets.size() ? st.boneOffsets[i] : -1);
        out.setInt(draw_vertex::morphOffset, st.morphStartOf(i));
        const auto params = st.paramsOf(i);
        out.setFloats(draw_vertex::instanceParams, params.data(), 4);
    }

    // Fragment part.
    std::array<float, 4> diffuse = mat ? mat->diffuse : std::array<float, 4>{0.8f, 0.8f, 0.8f, 1.0f};
    if (L && mat) {
        if (mat->unlitPlainTexture)
            for (int c = 0; c < 3; ++c) diffuse[size_t(c)] *= L->tint[size_t(c)];
        // Replaces the colour, including a tint applied just above. The fade tint comes after both
        // and so acts on either result, alpha included.
        if (mat->mirror && L->optionalVector)
            for (int c = 0; c < 3; ++c) diffuse[size_t(c)] = (*L->optionalVector)[size_t(c)];
    }
    if (fading(inst, mat))
        for (int c = 0; c < 4; ++c) diffuse[size_t(c)] *= (*inst.tint)[size_t(c)];
    out.setFloats(inFragment(draw_fragment::diffuse), diffuse.data(), 4);
    out.setFloats(inFragment(draw_fragment::sunDirection), in.view.sunDirection.data(), 3);
    const bool hasBase = mat && res.hasTexture(mat->texture);
    if (hasBase) {
        out.textures[0] = TextureRef{1, mat->texture, mat->clampTexture};
        out.setFloat(inFragment(draw_fragment::hasBase), 1.0f);
    }
    float cutoff = 0;
    const uint32_t mode = mat ? mat->blendMode : 0;
    // The blend mode has priority, then hairBlend, then the caller's blended value. A cutoff of
    // 0.01 therefore applies only to modes without a rule of their own and to materials without
    // hairBlend.
    if (mode == 1 || mode == 3 || mode == 6) cutoff = mat->alphaCutoff;
    else if (mode == 4) cutoff = 1.0f / 255.0f;
    else if (mode == 5) cutoff = 0;
    else if (mat && mat->hairBlend) cutoff = 0.2372549f;
    else if (blended == 1) cutoff = 0.01f;
    out.setFloat(inFragment(draw_fragment::alphaCutoff), cutoff);
    if (mat && mat->unlit) out.setFloat(inFragment(draw_fragment::unlit), 1.0f);
    if (mat && mat->alphaReplicate && hasBase) out.setFloat(inFragment(draw_fragment::replicateAlpha), 1.0f);

    // Slot 4 normally repeats slot 1 with a blend of 1, so both slots always hold a usable map.
    // While a next light map exists, slot 4 refers to it by the same index with kind 4 and the
    // blend comes from the resources.
    auto lightMapSlots = [&]() {
        out.textures[1] = TextureRef{1, inst.lightTexture, true};
        out.textures[4] = out.textures[1];
        out.setFloat(inFragment(draw_fragment::lightMapBlend), 1.0f);
        if (res.hasNextLightMap(inst.lightTexture)) {
            out.textures[4] = TextureRef{4, inst.lightTexture, true};
            out.setFloat(inFragment(draw_fragment::lightMapBlend), res.lightBlend());
        }
    };
    if (part.hasUvs2 && res.hasTexture(inst.lightTexture)) {
        lightMapSlots();
        out.setFloat(inFragment(draw_fragment::lightScale), inst.lightScale);
        out.setFloat(inFragment(draw_fragment::wallLit), inst.wallLit ? 1.0f : 0.0f);
        out.setFloat(inFragment(draw_fragment::levelLit), inst.levelLit ? 1.0f : 0.0f);
        if (inst.kind == scene::instance_kind::floor || inst.levelLit) {
            // An instance lit by level takes the level of the sun, so levelIsGround is then 1;
            // other floors compare their own level with it.
            const int32_t level = inst.levelLit ? st.groundLight.sun.level : inst.level;
            out.setFloat(inFragment(draw_fragment::levelLight), 1.0f);
            out.setFloat(inFragment(draw_fragment::level), float(level));
            out.setFloat(inFragment(draw_fragment::levelIsGround), level == st.groundLight.sun.level ? 1.0f : 0.0f);
            out.setFloat(inFragment(draw_fragment::floorNotLevelLit),
                         (inst.kind == scene::instance_kind::floor && !inst.levelLit) ? 1.0f : 0.0f);
        }
    }
    bool normalMap = false;
    // Normals for floors and walls need the second light texture too. If a condition fails, the
    // ordinary bump path can still use the same normal map.
    if (st.bumpMapping && st.floorAndWallNormalMapping && mat && res.hasTexture(mat->normalMap) &&
        res.hasTexture(inst.lightTexture2) && !inst.levelLit) {
        out.textures[2] = TextureRef{1, mat->normalMap, false};
        out.textures[3] = TextureRef{1, inst.lightTexture2, true};
        out.setFloat(inFragment(draw_fragment::floorWallNormals), 1.0f);
        normalMap = true;
    } else if (bump && res.hasTexture(mat->normalMap)) {
        out.textures[2] = TextureRef{1, mat->normalMap, false};
        normalMap = true;
    }
    // Water needs no second set of texture coordinates, since its light map is placed by the
    // mapping stored on the instance.
    if (water && inst.lightMapStrength > 0 && res.hasTexture(inst.lightTexture)) {
        lightMapSlots();
        out.setFloats(inFragment(draw_fragment::lightMapMapping), inst.lightMapMapping.data(), 8);
        out.setFloat(inFragment(draw_fragment::lightMapStrength), inst.lightMapStrength);
    }
    out.setFloat(inFragment(draw_fragment::pickedCount), float(pickedCount));
    out.setFloat(inFragment(draw_fragment::hasNormalMap), normalMap ? 1.0f : 0.0f);
    // Reads back the fill strength written above, so a fill light rules out this skin path.
    const bool simSkin = mat && mat->simMaterial && L && inst.kind == scene::instance_kind::object &&
                         out.getFloat(draw_vertex::fillStrength) <= 0;
    out.setFloat(inFragment(draw_fragment::simSkin), simSkin ? 1.0f : 0.0f);
    out.setFloat(inFragment(draw_fragment::softSkin),
                 (simSkin && st.softSkinLight && mat->skinMode != 0) ? 1.0f : 0.0f);
    out.setFloat(inFragment(draw_fragment::skinMode2), (mat && mat->skinMode == 2) ? 1.0f : 0.0f);
    out.setFloat(inFragment(draw_fragment::shaderFlag), inst.shaderFlag ? 1.0f : 0.0f);
    for (std::size_t k = 0; k < pickedCount; ++k) {
        // Copies the colour out of the vertex part, so the sun scaling by the part value is
        // already included. This must stay after the light loop.
        const uint32_t o = draw_vertex::lightColor + draw_vertex::lightStride * uint32_t(picked[k]);
        const float c[3] = {out.getFloat(o), out.getFloat(o + 4), out.getFloat(o + 8)};
        out.setFloats(inFragment(draw_fragment::pickedColors) + 16 * uint32_t(k), c, 3);
    }
    if (mat && (mat->emissive[0] > 0 || mat->emissive[1] > 0 || mat->emissive[2] > 0)) {
        out.setFloats(inFragment(draw_fragment::emissive), mat->emissive.data(), 3);
        out.setFloat(inFragment(draw_fragment::isEmissive), 1.0f);
    }
    // Defaults that leave texture coordinates unscaled for materials without animation.
    out.setFloat(inFragment(draw_fragment::tileScale), 1.0f);
    out.setFloat(inFragment(draw_fragment::tileOne), 1.0f);
    if (mat && mat->animTiles > 1 && mat->animSpeed > 0) {
        // Steps through the tiles by whole numbers. With speed 8, 4 tiles and time 0.8, floor(6.4)
        // is 6, 6 mod 4 is 2, and the offset is 0.5 with a scale of 0.25. fmod keeps the sign, so
        // a step of -1 is moved to 3 below.
        const double m = std::floor(double(mat->animSpeed) * st.sceneTime);
        const double step = std::fmod(m, double(mat->animTiles));
        out.setFloat(inFragment(draw_fragment::tileScale), 1.0f / float(mat->animTiles));
        out.setFloat(inFragment(draw_fragment::tileOffset),
                     float((step < 0 ? step + mat->animTiles : step) / mat->animTiles));
    }
    // Fading items get no environment reflection; they take the fallback reference in slot 5.
    if (mat && res.hasEnvironmentCube(mat->environmentCube) && !fading(inst, mat)) {
        out.textures[5] = TextureRef{3, mat->environmentCube, true};
        Vec3 coef = mat->environmentCoef;
        if (mat->environmentLit && L)
            for (int c = 0; c < 3; ++c) coef[size_t(c)] *= L->tint[size_t(c)];
        out.setFloats(inFragment(draw_fragment::environmentCoef), coef.data(), 3);
        out.setFloat(inFragment(draw_fragment::hasEnvironment), 1.0f);
        if (mat->environmentLocked) {
            Vec3 f = normalized(sub(cam.target, cam.eye));
            // This is the cross product of the view direction with the z axis. It vanishes when
            // looking straight up or down, so the y axis is used then.
            Vec3 r{f[1], -f[0], 0};
            r = dot(r, r) <= 1e-8f ? normalized(cross(f, Vec3{0, 1, 0})) : normalized(r);
            const Vec3 u = cross(r, f);
            out.setFloats(inFragment(draw_fragment::environmentRight), r.data(), 3);
            out.setFloats(inFragment(draw_fragment::environmentUp), u.data(), 3);
            out.setFloats(inFragment(draw_fragment::environmentForward), f.data(), 3);
            out.setFloat(inFragment(draw_fragment::environmentLocked), 1.0f);
        }
    } else {
        out.textures[5] = TextureRef{2, 0, true};
    }
    if (mat && res.hasTexture(mat->maskTexture)) {
        out.textures[6] = TextureRef{1, mat->maskTexture, true};
        out.setFloat(inFragment(draw_fragment::hasMask), 1.0f);
        out.setFloat(inFragment(draw_fragment::maskFlag), mat->maskFlag ? 1.0f : 0.0f);
    }
    out.setFloat(inFragment(draw_fragment::listedNeighborhood), (mat && mat->listedNeighborhoodMaterial) ? 1.0f : 0.0f);
    out.setFloat(inFragment(draw_fragment::seaCausticsOff), (mat && mat->seaCaustics) ? 0.0f : 1.0f);
    // The terrain is recognised by its instance name, so renaming it changes this switch.
    out.setFloat(inFragment(draw_fragment::tinted), (water || inst.hasTint || inst.name == "terrain") ? 1.0f : 0.0f);
    if (water) out.setFloat(inFragment(draw_fragment::waterScale), 2.0f);
    bool selected = false;
    if (st.buildSelection && res.hasTexture(st.buildSelection->texture)) {
        const auto& sel = *st.buildSelection;
        // Kind 0 selects the floors of one level with floor part 0, kind 1 a single instance by
        // its index.
        const bool match =
            sel.kind == 0 ? (inst.kind == scene::instance_kind::floor && inst.level == sel.level && inst.floorPart == 0)
                          : (sel.kind == 1 && sel.instance == item.instanceIndex);
        if (match) {
            selected = true;
            out.textures[7] = TextureRef{1, sel.texture, true};
            out.setFloat(inFragment(draw_fragment::selection), sel.kind == 0 ? 1.0f : 2.0f);
            out.setInt(inFragment(draw_fragment::selectionMode), sel.mode);
            out.setFloats(inFragment(draw_fragment::selectionColor0), sel.colour0.data(), 4);
            out.setFloats(inFragment(draw_fragment::selectionColor1), sel.colour1.data(), 4);
        }
    }
    // Skipped for a selected item, whose selection texture already occupies slot 7. detailWanted
    // is set even if the detail texture is not available, while hasDetail needs it.
    if (mat && mat->hasDetailTexture && !selected) {
        out.setFloat(inFragment(draw_fragment::detailWanted), 1.0f);
        if (res.hasTexture(mat->detailTexture)) {
            out.textures[7] = TextureRef{1, mat->detailTexture, false};
            out.setFloat(inFragment(draw_fragment::hasDetail), 1.0f);
            out.setFloat(inFragment(draw_fragment::detailScale), mat->detailScale);
        }
    }
    if (mat && mat->causticsPass != 0 && st.causticsDrawn) {
        out.setFloat(inFragment(draw_fragment::causticsMode), float(mat->causticsPass));
        // Uses the tint of the scene lighting, not that of the item's own lighting, and white if
        // there is none.
        const Vec3 c = st.lighting ? st.lighting->tint : Vec3{1, 1, 1};
        out.setFloats(inFragment(draw_fragment::causticsColor), c.data(), 3);
    }
}

void buildLightBlock(const RendererState& st, uint64_t atlasCasters, FrameLightBlock& out) {
    // Clears the block first, so entries past the counts written below hold zero instead of data
    // from an earlier frame.
    out.bytes.fill(0);
    // Limited by the casters in the atlas, the actors in the state and the 16 cells of the atlas,
    // so no index below runs past any of them.
    std::size_t const casters = std::min<std::size_t>({std::size_t(atlasCasters), st.groundLight.actors.size(), 16});
    for (std::size_t n = 0; n < casters; ++n) {
        const auto& actor = st.groundLight.actors[n];
        const auto projections = scene::actorShadowProjections(st.groundLight.sun, actor);
        out.setFloats(frame_light::casterProjection + uint32_t(64 * n), projections[actor.flag ? 2 : 0].data(), 16);
        // The atlas is a grid of four by four cells, each a quarter wide and high. Caster 6 lies
        // in column 2 and row 1, at (0.5, 0.25).
        const float cell[4] = {float(n % 4) * 0.25f, float(n / 4) * 0.25f, float(actor.level),
                               actor.flag ? 1.0f : 0.0f};
        out.setFloats(frame_light::casterCell + uint32_t(16 * n), cell, 4);
    }
    out.setFloats(frame_light::sunValues, st.groundLight.sun.values.data(), 3);
    out.setFloat(frame_light::casterCount, float(casters));
    // At most 32 areas are written, and the count below is the limited one, so a reader stays
    // within the filled entries.
    std::size_t const areas = std::min<std::size_t>(st.hiddenImposterAreas.size(), 32);
    for (std::size_t a = 0; a < areas; ++a)
        out.setFloats(frame_light::hiddenAreas + uint32_t(16 * a), st.hiddenImposterAreas[a].data(), 4);
    out.setFloat(frame_light::hiddenAreaCount, float(areas));
}

} // namespace ts2::render
