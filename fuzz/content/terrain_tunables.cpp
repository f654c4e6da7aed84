/*
 * Parses the input as terrain tunables, traps if a limit or a paint's variant count leaves its
 * range, and samples each paint's curve once.
 */
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "content/terrain_tunables.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto t = ts2::content::readTerrainTunables(text);
    // The clamps hold whatever the text says.
    if (t.maxBeachWidthInCells < 0 || t.maxBeachWidthInCells > 253) __builtin_trap();
    if (t.maxRoadProximityValue < 1 || t.maxRoadProximityValue > 255) __builtin_trap();
    // The negation catches NaN; infinity is above zero, so it needs its own test.
    if (!(t.heightRangeForTemperatureDistribution > 0.0f) || std::isinf(t.heightRangeForTemperatureDistribution))
        __builtin_trap();
    for (const auto& [id, paint] : t.paints) {
        if (paint.variants < 1 || paint.variants > 100) __builtin_trap();
        (void)ts2::content::curveValueAt(paint, 1.5f);
    }
    return 0;
}
