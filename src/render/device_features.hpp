#pragma once

#include "render/renderer_pipelines.hpp"

#include <string_view>

namespace ts2::render {

// Asks the Vulkan driver for the features of the card SDL chose (its "Vulkan Device" name; the
// first card when the name is empty or matches none).
DeviceFeatures queryDeviceFeatures(std::string_view cardName);

} // namespace ts2::render
