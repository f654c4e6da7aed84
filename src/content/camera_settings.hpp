#pragma once
// The game's camera files: each "camera" line opens a camera, and the lines after it fill its
// zoom table, its orientation angles, clip values, constrain margins and named tuning values
// (the record and its zoom-table look-ups are in formats/camera_settings.hpp).

#include "formats/camera_settings.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace ts2::content {

// One token of a camera line: a word (double quotes around it dropped), or a tuple of numbers
// written between parentheses.
struct CameraToken {
    std::string text;           // empty for a tuple
    std::vector<float> numbers; // empty for a word
    bool isTuple = false;
};

std::vector<CameraToken> tokenizeCameraLine(std::string_view line);
// One camera per "camera" line of the text, in file order. Never fails.
std::vector<CameraSettings> readCameraSettings(std::string_view text);

} // namespace ts2::content
