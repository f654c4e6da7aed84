#pragma once
// The CPU side of drawing: the view of a camera, the three draw lists of a frame and the
// uniform records the scene shaders read.

#include "render/renderer_state.hpp"
#include "render/scene_gpu.hpp"
#include "render/uniform_layout.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace ts2::render {

struct View {
    const Camera* camera = nullptr;
    float aspect = 1;
    float verticalFov = 0.7f;
    float near = 0.05f;
    std::array<float, 16> viewProjection{};
    std::array<float, 3> sunDirection{0, 0, 1};
};

View viewFor(const Camera& camera, unsigned width, unsigned height);

// Row-major 4 x 4 products and the model matrix of a placement (its three rows, then 0, 0, 0, 1).
void multiply4(const float* a, const float* b, float* out);
std::array<float, 16> modelMatrix(const scene::Transform& placement);

// True when all eight corners of the box lie beyond one clip plane of the matrix.
bool boxOutside(const float* matrix, const float* min, const float* max);

struct DrawItem {
    const PartGpu* part = nullptr;
    const scene::Instance* instance = nullptr;
    const scene::Material* material = nullptr;
    int32_t key = 0;
    float depth = 0;
    float partValue = 1;
    uint32_t instanceIndex = 0;
};

struct TextureRef {
    uint8_t kind = 0; // 1 scene texture, 2 black cube, 3 environment cube, 4 previous light map, else white
    int32_t index = 0;
    bool clamp = false;
};

// 752 bytes of vertex uniforms, 432 of fragment uniforms, then the eight texture slots.
struct DrawRecord {
    std::array<uint8_t, draw_vertex::size> vertex{};
    std::array<uint8_t, draw_fragment::size> fragment{};
    std::array<TextureRef, 8> textures{};

    void setFloat(uint32_t offset, float v);
    void setInt(uint32_t offset, int32_t v);
    void setFloats(uint32_t offset, const float* v, uint32_t count);
    float getFloat(uint32_t offset) const;
};

// Whether the scene shader reads texture slot `slot` (0 to 7) for this record: each slot is read
// only under its own switches in the record's fragment part. A slot left unread may be bound with
// any sampler.
bool sceneSlotRead(const DrawRecord& record, int slot);

struct FrameLightBlock {
    std::array<uint8_t, frame_light::size> bytes{};
    void setFloat(uint32_t offset, float v);
    void setFloats(uint32_t offset, const float* v, uint32_t count);
    float getFloat(uint32_t offset) const;
};

// Whether the plain scene shader ("scene_plain.frag") draws this record exactly as the full one
// under the frame's light block: the mask, environment, detail, selection, caustics and normal-map
// parts are off in the record, and for a lit record the Sim shadows and object shadows are off in
// the frame (occlusion the plain shader keeps). A switch holding no number counts as on.
bool plainSceneRecord(const DrawRecord& record, const FrameLightBlock& frame);

struct DrawLists {
    std::vector<DrawItem> opaque;
    std::vector<DrawItem> unsortedBlended;
    std::vector<DrawItem> sortedBlended;
    std::vector<DrawItem> scratch;
    std::vector<float> depths;
    // The opaque list's instanced draws (see groupInstances) and the model rows they read.
    std::vector<uint32_t> opaqueRuns;
    std::vector<float> instanceRows;
    // Scene items drawn this frame, one per draw call, over every pass that draws them.
    std::size_t draws = 0;
    void clear();
};

// What the draw lists and records read of the renderer for one frame.
struct DrawInputs {
    const RendererState& state;
    const ResourceQuery& resources;
    const View& view;
    bool usesGroundLight = true;
};

// Fills and sorts the three lists; nothing when no world is shown.
void buildDrawLists(const DrawInputs& in, DrawLists& lists);
void buildDrawRecord(const DrawInputs& in, const DrawItem& item, int blended, DrawRecord& out);
bool needsDepthPrepass(const DrawItem& item);

// Neighbours of the sorted opaque list that draw the same unskinned part with the same material,
// and whose records differ in nothing but the model matrix, become one instanced draw: a hardware
// driver's cost is mostly per draw, and the order of what is drawn stays the list's.
// runs[n] is the number of items the draw at n draws, 0 for an item an earlier draw took in; a
// run's first record gets instanceFirst and its instances' model rows (three rows of four floats
// each) are appended to `rows`. Water, pool and mirror surfaces keep their own draws. Returns the
// number of draws.
std::size_t groupInstances(const std::vector<DrawItem>& items, std::vector<DrawRecord>& records,
                           std::vector<uint32_t>& runs, std::vector<float>& rows);
// The record's instanceFirst: above 0 in the first record of an instanced run.
int32_t instanceFirstOf(const DrawRecord& record);
// Undoes groupInstances: one draw per item, each with its own model.
void ungroupInstances(std::size_t count, std::vector<DrawRecord>& records, std::vector<uint32_t>& runs);
void buildLightBlock(const RendererState& state, uint64_t atlasCasters, FrameLightBlock& out);

} // namespace ts2::render
