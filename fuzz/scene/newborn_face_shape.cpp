// Arbitrary bytes as the first parent's face shape of a newborn of the tiny face kit (the second
// parent is the kit's): a face shape of 24 lists or none, face vertices and grips or none, never a
// crash, and never a face that isn't made of numbers.
#include "scene/newborn_face_shape.hpp"
#include "formats/faceshape.hpp"
#include "scene/assets.hpp"

#include "../../tests/sim/face_assets_fixture.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace ff = ts2::test::facefixture;

ts2::scene::Assets& assets() {
    static const auto made = [] {
        const auto root =
            std::filesystem::temp_directory_path() / ("orvane-fuzz-newborn-" + std::to_string(::getpid()));
        ts2::test::writeFaceInstall(root);
        return std::make_unique<ts2::scene::Assets>(root);
    }();
    return *made;
}

void expectNumbers(const std::vector<float>& values) {
    for (const float f : values)
        if (!std::isfinite(f)) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ts2::faceshape::FaceShape first;
    try {
        first = ts2::faceshape::readFaceShape(std::span(reinterpret_cast<const std::byte*>(data), size));
    } catch (const std::exception&) {
        return 0;
    }
    static const auto second = ff::secondParentShape();
    const ts2::scene::RegionParents regions{{"eyes", false}, {"mouth", true}};
    auto& a = assets();
    const auto shape = ts2::scene::newbornFaceShape(a, first, second, regions, "");
    if (shape) {
        if (shape->lists.size() != 24) __builtin_trap();
        for (const auto& list : shape->lists)
            for (const auto& p : list.pairs)
                for (const float f : p.first)
                    if (!std::isfinite(f)) __builtin_trap();
    }
    for (const auto& [age, female, lod15] : {std::tuple{5, 0, false}, {3, 1, true}}) {
        if (const auto vertices = ts2::scene::newbornFaceNormals(a, first, second, regions, "", age, female, lod15)) {
            expectNumbers(vertices->positions);
            if (vertices->positions.size() != vertices->normals.size()) __builtin_trap();
        }
    }
    for (const auto& grip : ts2::scene::newbornFaceGrips(a, first, second, regions, "", 3, 2, "auSkel_cres"))
        for (const float f : grip.translation)
            if (!std::isfinite(f)) __builtin_trap();
    return 0;
}
