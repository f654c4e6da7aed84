// Rewriting character files at save: the face update of a 200-resource file, and gathering the
// used face material names of a folder of 300 files against just opening them and listing their
// indexes.

#include "formats/package.hpp"
#include "formats/package_writer.hpp"
#include "sim/save/character_look.hpp"
#include "sim/save/newborn_save.hpp"

#include "../../../tests/formats/scenegraph_record_fixtures.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace ts2;
namespace sgr = ts2::scenegraph;
using namespace ts2::test::sg;

// A face part that holds nothing but the age it is for.
std::vector<std::byte> facePart(std::uint32_t age) {
    propertyset::PropertySet set;
    set.entries.push_back({propertyset::kAnyUint32, "age", age, {}, {}});
    return propertyset::writeBinary(set);
}

// Builds a material whose single texture carries its own name with _tex added. The key under which
// the caller stores it must come from the same name with _txmt.
std::vector<std::byte> material(const std::string& name) {
    auto m = materialBlock();
    m.resource.name = sim::groupedName(1, name + "_txmt");
    m.properties = {{"paramAge", "3"}, {"paramGender", "1"}, {"stdMatBaseTextureName", "skin"}};
    m.textureNames = {name + "_tex"};
    return sgr::writeRecord(recordOf({{0x49596978, m}}));
}

// The Sim's face (part 1) and 190 further resources of other ages, materials and textures.
std::vector<std::byte> characterFile(int index) {
    dbpf::PackageImage image;
    // Made up front because the key is needed twice: as the link of the face model and as the
    // place where the shape is stored. The chain runs from the reference list to the face model,
    // the shape, the material facemat and its texture, so a name changed at one step breaks it.
    const auto shape = sim::localKeyOfName(0xFC6EB1F7, "age3_00_shpe");
    image.put(sim::kAgeDataKey, propertyset::writeBinary(sim::ageDataEntries(0xFFFF, 8, 1, 1, "s1", "", "", 0)));
    image.put(sim::facePartKey(1), facePart(8));
    image.put(sim::referenceListKey(1), sim::referenceListBytes({sim::faceModelKey(3, 0)}));
    auto model = recordOf({{0x65246462, transformBlock("m", 0)}});
    model.links = {shape};
    image.put(sim::faceModelKey(3, 0), sgr::writeRecord(model));
    image.put(shape, sim::newFaceShapeResource(3, 1, "facemat"));
    image.put(sim::localKeyOfName(0x49596978, "facemat_txmt"), material("facemat"));
    image.put(sim::localKeyOfName(0x1C4A276C, "facemat_tex_txtr"), std::vector<std::byte>(4096, std::byte{1}));
    // With the 7 resources above this makes 200: 97 materials at even i and 96 textures at odd i.
    // The file's index is part of their names, so they differ between files, while facemat is the
    // same in all of them.
    for (int i = 0; i < 193; ++i) {
        const std::string name = "m" + std::to_string(index) + "_" + std::to_string(i);
        if (i % 2 == 0) image.put(sim::localKeyOfName(0x49596978, name + "_txmt"), material(name));
        else image.put(sim::localKeyOfName(0x1C4A276C, name + "_txtr"), std::vector<std::byte>(2048, std::byte(i)));
    }
    return image.toBytes();
}

void BM_UpdateCharacterFace(benchmark::State& state) {
    const auto file = characterFile(0);
    const sim::FaceComposition composition{"base", {{"t1", "m1"}, {"t2", "m2"}}, {"eyes", "brow"}};
    // Stays empty, so no material name is reported as used elsewhere. The file is constant as
    // well, so each iteration rewrites the same input.
    const sim::MaterialNames used;
    for (auto _ : state) benchmark::DoNotOptimize(sim::updateCharacterFace(file, composition, 1, used));
}
BENCHMARK(BM_UpdateCharacterFace)->Unit(benchmark::kMillisecond);

// Owns a directory on disk and deletes it when destroyed. It should be passed by reference, as
// folder() does, because the end of a copy would remove the files under the original.
struct Folder {
    std::filesystem::path path = std::filesystem::temp_directory_path() / "orvane_bench_character_files";
    Folder() {
        // A run that was cut short leaves its files behind, and they would be measured along with
        // the new ones.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        for (int i = 0; i < 300; ++i) {
            const auto bytes = characterFile(i);
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement. Counting from 10000 keeps all the names equally long.
            std::ofstream(path / ("N001_User" + std::to_string(10000 + i) + ".package"), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

const Folder& folder() {
    // Written on the first call and shared by both benchmarks, so the 300 files are made once and
    // removed when the program ends. Both call it before their loop, which keeps the writing out
    // of the time.
    static const Folder f;
    return f;
}

void BM_UsedFaceMaterials(benchmark::State& state) {
    const auto& f = folder();
    for (auto _ : state) benchmark::DoNotOptimize(sim::usedFaceMaterials(f.path));
}
BENCHMARK(BM_UsedFaceMaterials)->Unit(benchmark::kMillisecond);

// The floor: opening every file and listing its index.
void BM_OpenAndListIndexes(benchmark::State& state) {
    const auto& f = folder();
    for (auto _ : state) {
        // The sum gives the loop a result that depends on each index. Walking the directory is
        // timed too.
        std::size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(f.path)) {
            dbpf::Package package(entry.path());
            entries += package.entries.size();
        }
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_OpenAndListIndexes)->Unit(benchmark::kMillisecond);

} // namespace
