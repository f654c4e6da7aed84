// Draw lists and draw records of a furnished lot's frame without a GPU: 3,000 instances of
// 300 meshes, culled, sorted and given their uniform records. Counts heap allocations per frame.

#include <benchmark/benchmark.h>

#include "render/draw_lists.hpp"

#include "../../tests/support/render_state_only.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Counts allocations over the whole program; the benchmark uses the difference between two
// readings, so it never needs resetting.
std::atomic<std::size_t> g_allocations{0};

} // namespace

// A request for zero bytes asks malloc for one, since a null result for zero would otherwise be
// taken as a failure and throw.
void* operator new(std::size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace ts2;
using namespace ts2::render;

using State = test::StateOnly;

// Answers the list builder's queries from fixed values, so no device is needed. Only the mesh
// table holds data. Every mesh number is reported as present, so instances must stay within the
// table.
class Resources : public ResourceQuery {
public:
    std::vector<MeshGpu> meshes;
    const std::vector<MeshGpu>& meshTable() const override { return meshes; }
    bool hasTexture(int i) const override { return i >= 0 && i < 400; }
    bool hasEnvironmentCube(int) const override { return false; }
    bool hasNextLightMap(int) const override { return false; }
    float lightBlend() const override { return 1; }
    bool hasMesh(unsigned) const override { return true; }
};

void BM_DrawListsAndRecords(benchmark::State& bench) {
    State st;
    Resources res;
    st.materials.resize(300);
    scene::ObjectLighting light;
    light.ambient = {0.2f, 0.2f, 0.2f};
    light.lights.resize(4);
    st.objectLightings.push_back(light);
    for (int i = 0; i < 300; ++i) {
        st.materials[size_t(i)].texture = i;
        // Every tenth material gets blend mode 2, which makes 30 of the 300 and, with ten
        // instances per mesh, 300 of the 3,000 instances.
        st.materials[size_t(i)].blendMode = i % 10 == 0 ? 2 : 0;
        MeshGpu m;
        for (int p = 0; p < 2; ++p) {
            PartGpu part;
            part.material = i;
            part.part = uint64_t(p);
            part.indexCount = 600;
            // Each mesh owns 1,200 consecutive indices, split evenly between its two parts. Part 1
            // of mesh 3 starts at 3 * 1200 + 600 = 4200.
            part.firstIndex = uint32_t(i * 1200 + p * 600);
            part.boundsMin = {-0.5f, -0.5f, 0};
            part.boundsMax = {0.5f, 0.5f, 1};
            // The part's box equals the mesh's box set below, which is what the second flag
            // states; change the boxes together.
            part.boundsFinite = part.inMeshBounds = true;
            m.parts.push_back(part);
        }
        m.boundsMin = {-0.5f, -0.5f, 0};
        m.boundsMax = {0.5f, 0.5f, 1};
        m.hasBounds = true;
        res.meshes.push_back(m);
    }
    for (int i = 0; i < 3000; ++i) {
        scene::Instance inst;
        inst.mesh = i % 300;
        inst.kind = scene::instance_kind::object;
        inst.lightingIndex = 0;
        // Instances stand one unit apart in rows of 60, giving 50 rows around the origin. Instance
        // 61 lands at (-29, -24).
        inst.placement.m[3] = float(i % 60) - 30;
        inst.placement.m[7] = float(i / 60) - 25;
        st.instances.push_back(inst);
    }
    // One entry per instance, so both sizes must follow the instance count above.
    st.boneOffsets.assign(3000, -1);
    st.morphOffsets.assign(3000, -1);
    Camera cam;
    cam.eye = {0, -60, 40};
    cam.target = {0, 0, 0};
    const View view = viewFor(cam, 1280, 720);
    DrawLists lists;
    DrawRecord record;
    DrawInputs in{st, res, view, true};
    std::size_t drawn = 0;
    // One frame first, so the lists have their capacity.
    buildDrawLists(in, lists);
    // Taken after the first frame, so the growth of the lists is not charged to the measured
    // frames.
    std::size_t const before = g_allocations.load();
    for (auto _ : bench) {
        buildDrawLists(in, lists);
        for (const auto* list : {&lists.opaque, &lists.unsortedBlended, &lists.sortedBlended})
            for (const auto& item : *list) {
                // Opaque items pass 0 and items of both blended lists pass 1. The same record is
                // reused for every item, so its contents last only until the next call.
                buildDrawRecord(in, item, list == &lists.opaque ? 0 : 1, record);
                benchmark::DoNotOptimize(record.vertex[0]);
            }
        drawn = lists.opaque.size() + lists.sortedBlended.size();
    }
    bench.counters["items"] = double(drawn);
    // The average covers building the lists and the records, since both run inside the loop.
    bench.counters["allocations/frame"] = double(g_allocations.load() - before) / double(bench.iterations());
}
BENCHMARK(BM_DrawListsAndRecords)->Unit(benchmark::kMillisecond);

} // namespace
