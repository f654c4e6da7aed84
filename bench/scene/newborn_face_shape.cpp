// The faces of Sims born or made on the lot over base faces of 1,521 vertices (39 × 39): a
// newborn's whole face shape of 24 lists, a made face's template search by texture coordinate
// against the scan of every pair, and the normals of a moved face.

#include "scene/newborn_face_shape.hpp"
#include "scene/assets.hpp"

#include "../../tests/sim/face_assets_fixture.hpp"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace ts2;
namespace ff = test::facefixture;

ff::Options largeFaces() {
    ff::Options options;
    options.side = 39;
    options.lod15Side = 20;
    return options;
}

void BM_NewbornFaceShape(benchmark::State& state) {
    test::TempFolder folder;
    const auto options = largeFaces();
    test::writeFaceInstall(folder.path(), options);
    scene::Assets assets(folder.path());
    const auto first = ff::firstParentShape(options), second = ff::secondParentShape(options);
    const scene::RegionParents regions{{"eyes", false}, {"mouth", true}};
    for (auto _ : state) {
        auto shape = scene::newbornFaceShape(assets, first, second, regions, "");
        if (!shape || shape->lists.size() != 24) state.SkipWithError("no face shape");
        benchmark::DoNotOptimize(shape);
    }
}
BENCHMARK(BM_NewbornFaceShape)->Unit(benchmark::kMillisecond);

// A base face of 1,521 vertices and a template that moves every other one of them (with texture
// coordinates off by less than the window), in an order of its own. The rows of the face's grid
// are sheared in u, as a face's texture places are spread rather than lined up in columns.
struct TemplateRun {
    scene::FaceGeometry geometry{{}, {}, {}};
    scenegraph::Mesh faceTemplate;
    scene::CornerMasks masks;

    TemplateRun() {
        const std::uint32_t side = 39;
        auto uvs = ff::gridUvs(side);
        for (std::size_t i = 0; i < uvs.size() / 2; ++i) uvs[2 * i] += 0.001f * static_cast<float>(i / side);
        geometry = scene::FaceGeometry(ff::gridPositions(side, 3, 1), uvs, ff::gridCorners(side));
        std::vector<float> positions, templateUvs;
        std::vector<std::size_t> order(uvs.size() / 2);
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(3));
        for (std::size_t n = 0; n < order.size(); n += 2) {
            const std::size_t i = order[n];
            templateUvs.insert(templateUvs.end(), {uvs[2 * i] + 0.00005f, uvs[2 * i + 1] - 0.00005f});
            positions.insert(positions.end(), {static_cast<float>(n), 1, 2});
        }
        std::vector<std::uint16_t> corners(templateUvs.size() / 2);
        for (std::size_t i = 0; i < corners.size(); ++i) corners[i] = static_cast<std::uint16_t>(i);
        faceTemplate = scenegraph::readMesh(
            ff::meshBytes("t", positions, ff::flatNormals(corners.size()), templateUvs, {}, corners));
    }
};

void BM_TemplateFacePositionsByU(benchmark::State& state) {
    const TemplateRun run;
    if (scene::templateFacePositions(run.geometry, run.faceTemplate, run.masks) !=
        scene::templateFacePositionsByScan(run.geometry, run.faceTemplate, run.masks))
        state.SkipWithError("the two searches differ");
    for (auto _ : state)
        benchmark::DoNotOptimize(scene::templateFacePositions(run.geometry, run.faceTemplate, run.masks));
}
BENCHMARK(BM_TemplateFacePositionsByU)->Unit(benchmark::kMicrosecond);

void BM_TemplateFacePositionsScan(benchmark::State& state) {
    const TemplateRun run;
    for (auto _ : state)
        benchmark::DoNotOptimize(scene::templateFacePositionsByScan(run.geometry, run.faceTemplate, run.masks));
}
BENCHMARK(BM_TemplateFacePositionsScan)->Unit(benchmark::kMicrosecond);

void BM_FaceNormals(benchmark::State& state) {
    const std::uint32_t side = 39;
    auto positions = ff::gridPositions(side, 3, 1);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> move(-0.001f, 0.001f);
    for (auto& p : positions) p += move(random);
    const auto corners = ff::gridCorners(side);
    const auto base = ff::flatNormals(positions.size() / 3);
    std::vector<float> keep(positions.size() / 3, 0.0f);
    for (std::size_t i = 0; i < keep.size(); i += 7) keep[i] = 1;
    for (auto _ : state) benchmark::DoNotOptimize(scene::faceNormals(positions, corners, base, keep));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * corners.size()));
}
BENCHMARK(BM_FaceNormals)->Unit(benchmark::kMicrosecond);

} // namespace
