#pragma once
// The names a scripted run gives keys by: the names of the platform's key table.

#include "platform/platform_window.hpp"

#include <optional>
#include <string_view>

namespace app {

// The key of that name ("Return", "Escape", "C", ...); none for any other name.
std::optional<ts2::platform::Key> keyNamed(std::string_view name);

} // namespace app
