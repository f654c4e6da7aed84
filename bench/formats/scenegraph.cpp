// Scenegraph readers at the sizes the game ships: decoding a 1024 x 1024
// DXT1 / DXT5 texture level and reading a geometry container of 20,000
// vertices.
#include "formats/scenegraph_mesh.hpp"
#include "formats/scenegraph_record.hpp"
#include "formats/scenegraph_texture.hpp"

#include <benchmark/benchmark.h>

#include <random>

namespace sg = ts2::scenegraph;

namespace {

// The generator is seeded afresh on each call, so a given size yields the same bytes in every run
// and timings stay comparable. Two requests of equal size therefore return identical data.
std::vector<std::byte> randomBytes(std::size_t n) {
    std::mt19937 rng(1234);
    std::vector<std::byte> out(n);
    for (auto& b : out) b = std::byte(rng() & 0xFF);
    return out;
}

void decodeDxt(benchmark::State& state, std::uint32_t format) {
    constexpr std::uint32_t side = 1024;
    // The compressed level is built once, before the loop, so the timing covers only the decode
    // and the release of its result.
    const auto level = randomBytes(sg::textureDataSize(side, side, format));
    for (auto _ : state) {
        auto px = sg::decodeTexture(level, side, side, format);
        benchmark::DoNotOptimize(px.data());
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(side) * side * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_DecodeDxt1_1024(benchmark::State& state) { decodeDxt(state, 4); }
void BM_DecodeDxt5_1024(benchmark::State& state) { decodeDxt(state, 8); }

sg::RecordElement element(std::uint32_t identity, std::uint32_t floats, std::uint32_t vertices) {
    sg::RecordElement e;
    // The last two words hold the float count less one: a position with 3 floats stores 2, a UV
    // pair stores 1. A count of 0 would wrap around, so callers pass at least 1.
    e.words = {vertices, identity, 0, floats - 1, floats - 1};
    // Each float takes four bytes, so 20,000 vertices of 3 floats need 240,000 bytes.
    e.data = randomBytes(std::size_t(vertices) * floats * 4);
    e.indices = {0};
    return e;
}

std::vector<std::byte> geometry(std::uint32_t vertices) {
    sg::GeometryDataBlock g;
    g.header.className = "cGeometryDataContainer";
    g.header.blockId = 0xAC4F8687;
    g.header.version = 4;
    g.resource.header.className = "cSGResource";
    g.resource.header.version = 2;
    g.resource.name = "bench_tslocator_gmdc";
    g.elements = {element(sg::kPositionElement, 3, vertices), element(sg::kNormalElement, 3, vertices),
                  element(sg::kUvElement, 2, vertices)};
    sg::RecordLinkage link;
    // These are positions in the element list above: 0 is the position, 1 the normal and 2 the UV
    // element. Reordering that list changes what they refer to.
    link.elementIndices = {0, 1, 2};
    link.u32Value1 = link.u32Value2 = vertices;
    g.linkages = {link};
    sg::RecordGroup group;
    group.kind = 2;
    group.name = "body";
    // The indices run through all vertices three times, 60,000 entries for 20,000 vertices. The
    // cast loses nothing as long as there are at most 65,536 vertices.
    for (std::uint32_t i = 0; i < vertices * 3; ++i) group.indices.push_back(std::uint16_t(i % vertices));
    g.groups = {group};
    sg::Record rec;
    rec.versioned = true;
    rec.blockTypes = {0xAC4F8687};
    rec.blocks = {g};
    return sg::writeRecord(rec);
}

void BM_ReadGeometry20k(benchmark::State& state) {
    const auto bytes = geometry(20000);
    for (auto _ : state) {
        auto mesh = sg::readMesh(bytes);
        benchmark::DoNotOptimize(mesh.elements.data());
    }
    state.SetBytesProcessed(std::int64_t(bytes.size()) * state.iterations());
}

} // namespace

BENCHMARK(BM_DecodeDxt1_1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDxt5_1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGeometry20k)->Unit(benchmark::kMicrosecond);
