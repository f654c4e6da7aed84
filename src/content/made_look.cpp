/*
 * Turns a look's text property into a bounded number, with 1 as the fallback.
 */
#include "content/made_look.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace ts2::content {

float MadeLook::stretch() const {
    const auto it = properties.find("stretch");
    if (it == properties.end()) return 1.0f;
    const std::string& text = it->second;
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text beyond float range, such as "1e99", ends here too, while "100" passes and is clamped to
    // 50.
    if (error != std::errc() || !std::isfinite(value)) return 1.0f;
    return std::clamp(value, 0.02f, 50.0f);
}

} // namespace ts2::content
