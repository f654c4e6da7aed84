// The roof builders over records that pass the number check: grids, meshes, plane and round roofs.
#include "scene/greenhouse_roofs.hpp"
#include "scene/lot_scene_roofs.hpp"
#include "scene/round_roofs.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Builds a roof from the input's first 24 bytes and sends it down one of four paths: round, grid,
// diagonal grid or plane. Each builder is tried only when the one before it declined, so a record
// takes the first that accepts it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ts2::scene;
    // Five floats fill bytes 0 to 19, and four single bytes follow at 20 to 23.
    if (size < 24) return 0;
    Roof roof;
    float f[5];
    std::memcpy(f, data, sizeof f);
    roof.x1 = f[0], roof.y1 = f[1], roof.x2 = f[2], roof.y2 = f[3], roof.slope = f[4];
    roof.kind = data[20] % 23;
    roof.level = data[21] % 4;
    roof.style = data[22];
    roof.id = data[23];
    // The limits below can't stop a NaN, since a greater-than test with one is false.
    if (!roofNumbersValid(roof)) return 0;
    // Keep each run small enough for the fuzzer: at most 40 tiles a side.
    if (std::fabs(roof.x2 - roof.x1) > 40 || std::fabs(roof.y2 - roof.y1) > 40 || std::fabs(roof.slope) > 8) return 0;
    PagodaTuning tuning;
    RoofParts parts;
    const RoofMaterials slots{0, 1, 2, 3, 4, 5, 6};
    if (drawRoundRoof(parts, roof, 0, slots, 64, 64)) return 0;
    if (auto g = roofGrid(roof, 1, &tuning)) {
        (void)g->heightAt(roof.x1, roof.y2, 0);
        (void)g->heightClamped(roof.x2, roof.y1);
        // The copy lies exactly on the first roof but has another record id, so the drawing meets
        // a full overlap.
        RoofGrid other = *g;
        other.recordId += 1;
        drawRoofGrid(parts, *g, {&other}, slots);
        const RoofShape shape = roofShapeFromGrid(1, roof, *g);
        (void)shape.splitPoints({roof.x1, roof.y1}, {roof.x2, roof.y2});
    } else if (auto d = diagonalRoofGrid(roof, 1, tuning)) {
        (void)d->heightAt(roof.x1, roof.y1);
        (void)d->heightClamped(roof.x2, roof.y2);
        drawDiagonalRoofGrid(parts, *d, slots);
        (void)roofShapeFromDiagonal(1, *d);
    } else {
        RoofShape shape;
        planeRoof(shape, parts, roof, 1, 1, slots);
        // The shape is joined with itself, the closest two roofs can lie.
        drawRoofJoins(parts, shape, shape, 7);
        (void)greenhousePieces(roof, 1);
    }
    return 0;
}
