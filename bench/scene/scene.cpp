// The scene layer's hot paths: building a furnished lot's objects from an install, picking,
// subdivision, static batching and the actor bounce probes.

#include "../../tests/scene/scene_fixture.hpp"

#include "scene/assets.hpp"
#include "scene/bounce_probes.hpp"
#include "scene/builder.hpp"
#include "scene/picking.hpp"
#include "scene/subdivision.hpp"

#include <benchmark/benchmark.h>

#include <memory>

using namespace ts2::scene;

namespace {

// 60 models, each with two or three groups of their own materials and 256 x 256 DXT5 textures
// with whole chains.
struct FurnishedInstall {
    scenetest::FixtureInstall install;
    // Collects everything in one package image and writes it at the end. A group's material name
    // links its box, its material resource and its texture, so the three uses must stay spelled
    // alike.
    FurnishedInstall() {
        ts2::dbpf::PackageImage models;
        for (int m = 0; m < 60; ++m) {
            const std::string model = "object" + std::to_string(m);
            std::vector<scenetest::Group> groups;
            // Even models get two groups and odd ones three, which makes 150 groups, materials and
            // textures over the 60 models.
            const int parts = 2 + m % 2;
            for (int g = 0; g < parts; ++g) {
                const std::string material = model + "_m" + std::to_string(g);
                groups.push_back(scenetest::box("g" + std::to_string(g), material, 0.5f + g));
                models.put(
                    scenetest::keyOf(scenetest::kTxmt, material + "_txmt"),
                    scenetest::material(material, "StandardMaterial",
                                        {{"stdMatBaseTextureEnabled", "true"}, {"stdMatBaseTextureName", material}}));
                // The colour comes from m and g, so no two textures are the same. The largest
                // values, 236 and 120, still fit a byte.
                scenetest::putTexture(models, material, 256,
                                      {static_cast<std::uint8_t>(m * 4), static_cast<std::uint8_t>(g * 60), 90, 255});
            }
            scenetest::putModel(models, model, groups);
        }
        install.write(models);
    }
};

// Built on the first call and shared after that. buildLot calls it before its loop, so writing the
// package is not timed.
FurnishedInstall& furnished() {
    static FurnishedInstall f;
    return f;
}

void buildLot(benchmark::State& state) {
    // Assets outlives the passes while the builder is new in each one, so a pass measures building
    // a scene over assets that earlier passes have already used.
    Assets assets(furnished().install.install());
    const int placements = static_cast<int>(state.range(0));
    for (auto _ : state) {
        SceneBuilder builder(assets);
        for (int i = 0; i < placements; ++i) {
            // With 60 placements each model is asked for once; with 400 the first 40 models are
            // asked for seven times and the rest six, so the larger run also measures repeated
            // requests.
            const int mesh =
                builder.modelMeshWithMaterials("object" + std::to_string(i % 60), {}, nullptr, nullptr, false);
            builder.addInstance(
                mesh, "object",
                Transform::fromPositionYaw(static_cast<float>(i % 20), static_cast<float>(i / 20), 0, 0), 1, 0);
        }
        benchmark::DoNotOptimize(builder.scene.instances.size());
    }
}
BENCHMARK(buildLot)->Arg(60)->Arg(400)->Unit(benchmark::kMillisecond);

// A unit cube of 8 shared corners and 12 triangles. The normals are one filler value and do not
// follow the faces, so the mesh suits work on positions and indices, not shading.
Mesh boxMesh() {
    MeshPart p;
    p.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
    // 24 is three floats for each of the 8 corners and the 16 below is two, so both must change
    // with the positions.
    p.normals.assign(24, 0.57f);
    p.uvs.assign(16, 0.5f);
    p.indices = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                 1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0};
    p.material = 0;
    Mesh m;
    m.parts.push_back(p);
    return m;
}

void pick3000(benchmark::State& state) {
    Scene scene;
    // The box's part names material 0, so one material has to exist.
    scene.materials.resize(1);
    scene.meshes.push_back(boxMesh());
    for (int i = 0; i < 3000; ++i) {
        Instance inst;
        inst.mesh = 0;
        inst.objectId = i + 1;
        // A field of 60 by 50 boxes, two units apart and slightly turned. Box 125 stands at x 10,
        // y 4.
        inst.placement =
            Transform::fromPositionYaw(static_cast<float>(i % 60) * 2, static_cast<float>(i / 60) * 2, 0, 0.3f);
        scene.instances.push_back(inst);
    }
    Picker picker;
    // The picker has to be built from the scene before the first pick. The scene does not change
    // afterwards, so once is enough and the cost stays off the clock.
    picker.rebuild(scene);
    int k = 0;
    for (auto _ : state) {
        // Steps the target so that successive rays go to different places; the sequence repeats
        // after 300. The ray starts 20 back on both axes at height 30 and moves 15 on each by
        // height 0, so it lands 5 short of x and y. For k = 1 the target is 2.5, 14.5 and the
        // landing point -2.5, 9.5, outside the first column.
        const float x = static_cast<float>(k % 60) * 2 + 0.5f, y = static_cast<float>((k * 7) % 50) * 2 + 0.5f;
        benchmark::DoNotOptimize(picker.pick(scene, {}, {x - 20, y - 20, 30}, {0.5f, 0.5f, -1}, nullptr));
        ++k;
    }
}
BENCHMARK(pick3000)->Unit(benchmark::kMicrosecond);

// Makes a square sheet of side by side cells with (side + 1) squared vertices stored row by row,
// so vertex x, y has index y * (side + 1) + x. The triangles below rely on that order.
MeshPart grid(int side) {
    MeshPart p;
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x) {
            // Heights run from 0 to 0.6 in a repeating pattern, so the sheet is not flat.
            p.positions.insert(p.positions.end(),
                               {static_cast<float>(x), static_cast<float>(y), 0.1f * static_cast<float>((x * y) % 7)});
            p.normals.insert(p.normals.end(), {0, 0, 1});
            p.uvs.insert(p.uvs.end(), {static_cast<float>(x) / side, static_cast<float>(y) / side});
            // Each vertex hangs on one bone out of four with full weight; the other three slots
            // carry weight 0.
            p.boneIndices.insert(p.boneIndices.end(), {static_cast<std::uint8_t>(x % 4), 255, 255, 255});
            p.boneWeights.insert(p.boneWeights.end(), {1, 0, 0, 0});
        }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // v is the cell's first corner and s the step to the next row. With side 2, cell 1, 1
            // has v = 4 and s = 3, giving triangles 4, 5, 8 and 4, 8, 7, which share a diagonal
            // and wind the same way.
            const auto v = static_cast<std::uint32_t>(y * (side + 1) + x);
            const auto s = static_cast<std::uint32_t>(side + 1);
            p.indices.insert(p.indices.end(), {v, v + 1, v + s + 1, v, v + s + 1, v + s});
        }
    return p;
}

void subdivide(benchmark::State& state) {
    const MeshPart source = grid(100); // 20000 triangles
    for (auto _ : state) {
        // subdivideMeshPart changes the part in place, so each pass needs its own copy. The
        // copying is inside the timed region.
        MeshPart part = source;
        subdivideMeshPart(part);
        benchmark::DoNotOptimize(part.indices.size());
    }
    // Counts the triangles of the source, not those produced, and reports them per second over the
    // iterations.
    state.counters["triangles"] = benchmark::Counter(static_cast<double>(source.indices.size() / 3),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(subdivide)->Unit(benchmark::kMillisecond);

// 600 instances share 30 box meshes, 20 to a mesh, and the meshes take turns over four materials.
// Several meshes therefore have a material in common.
Scene house600() {
    Scene scene;
    scene.materials.resize(4);
    for (int m = 0; m < 30; ++m) {
        Mesh mesh = boxMesh();
        mesh.parts[0].material = m % 4;
        scene.meshes.push_back(mesh);
    }
    for (int i = 0; i < 600; ++i) {
        Instance inst;
        inst.mesh = i % 30;
        inst.roofLit = 1;
        // Places 30 to a row, one unit apart, with five yaw steps. Instance 47 stands at x 17, y 1
        // with yaw 0.2.
        inst.placement = Transform::fromPositionYaw(static_cast<float>(i % 30), static_cast<float>(i / 30), 0,
                                                    0.1f * static_cast<float>(i % 5));
        scene.instances.push_back(inst);
    }
    return scene;
}

void joinHouse(benchmark::State& state) {
    const Scene source = house600();
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy, made off the clock, keeps a pass from starting with a scene that an
        // earlier pass has joined.
        Scene scene = source;
        state.ResumeTiming();
        benchmark::DoNotOptimize(scene.joinStatic(16));
    }
}
BENCHMARK(joinHouse)->Unit(benchmark::kMillisecond);

void bounceProbes8(benchmark::State& state) {
    Scene scene;
    Mesh body;
    body.joints.resize(24);
    MeshPart p;
    // 100 vertices for each of the 24 joints, so v / 100 is at once the bone and the height step.
    // Vertex 1234 belongs to bone 12, at x 0.2 and z 0.96.
    for (int v = 0; v < 2400; ++v) {
        p.positions.insert(p.positions.end(),
                           {static_cast<float>(v % 10) * 0.05f, 0, static_cast<float>(v / 100) * 0.08f});
        p.boneIndices.insert(p.boneIndices.end(), {static_cast<std::uint8_t>(v / 100), 255, 255, 255});
        p.boneWeights.insert(p.boneWeights.end(), {1, 0, 0, 0});
    }
    body.parts.push_back(p);
    scene.meshes.push_back(body);
    ObjectLighting lighting;
    lighting.ambient = {0.2f, 0.2f, 0.2f};
    for (int l = 0; l < 8; ++l) {
        ObjectLight light;
        // Odd lights are local, which splits the eight evenly.
        light.local = l % 2 == 1;
        light.position = {static_cast<float>(l), 2, 2};
        light.radius = 10;
        light.falloff = 0.1f;
        light.color = {0.5f, 0.5f, 0.4f};
        lighting.lights.push_back(light);
    }
    scene.lighting = lighting;
    scene.litGround = std::make_shared<LitGround>();
    ScenePose pose;
    for (int s = 0; s < 8; ++s) {
        Instance inst;
        inst.mesh = 0;
        inst.lightGroup = 1;
        scene.instances.push_back(inst);
        // s is the instance's index in scene.instances and appears in both pose lists, so the
        // three must be filled in step. The 24 transforms match the body's joint count.
        pose.skins.push_back({static_cast<std::uint64_t>(s), std::vector<Transform>(24)});
        pose.placements.push_back(
            {static_cast<std::uint64_t>(s), Transform::fromPositionYaw(static_cast<float>(s), 1, 0, 0)});
    }
    std::vector<BounceProbeRecord> probes;
    BoneClusterCache cache;
    // A first run off the clock, so the timed passes meet a cache and a probe list that have been
    // used before.
    actorBounceProbes(scene, pose, probes, cache);
    for (auto _ : state) {
        actorBounceProbes(scene, pose, probes, cache);
        benchmark::DoNotOptimize(probes.size());
    }
}
BENCHMARK(bounceProbes8)->Unit(benchmark::kMicrosecond);

} // namespace
