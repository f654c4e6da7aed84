/*
 * Reads the input as camera settings text and traps when a camera breaks a bound on its
 * parameters, margins or zoom row.
 */
#include "content/camera_settings.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& camera : ts2::content::readCameraSettings(text)) {
        if (camera.params.size() > ts2::content::kMaxCameraParams) __builtin_trap();
        // Written as a negated range, so a NaN margin traps too.
        if (camera.hasConstrain)
            for (float m : camera.constrainMargins)
                if (!(m >= 0.0f && m <= 0.5f)) __builtin_trap();
        // A row of -1 passes even with an empty table.
        const int row = camera.zoomRow(10.0f);
        if (row < -1 || row >= static_cast<int>(camera.zoomTable.size())) __builtin_trap();
        (void)camera.zoomIndexAt(10.0f);
        (void)camera.pitchAt(10.0f, 0.5f);
        (void)camera.secondColumnAt(-3.0f);
    }
    return 0;
}
