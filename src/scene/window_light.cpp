/*
 * Lowers the light share of openings that crowd each other. Every share is reset to 1, then each
 * opening loses an amount for every near one into the same room on the same level; the loss falls
 * with distance and reaches 0 at the radius.
 */
#include "scene/window_light.hpp"

#include "diagnostics/log.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::scene::lotlighting {

void shareWindowLight(std::vector<portalrecords::WindowPart>& parts, float radius, float amount, float cornerAmount) {
    for (auto& part : parts) part.share = 1.0f;
    if (!(radius > 0) || !(amount > 0)) return;
    if (parts.size() > kSharedWindowLimit)
        log::warnOnce("window light: windows and doors past 1024 share no light", __FILE__, __LINE__);
    const std::size_t count = std::min(parts.size(), kSharedWindowLimit);
    // Shares are lowered from the positions alone, so the centres are worked out first.
    std::vector<std::array<double, 2>> centres(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& s = parts[i].segment;
        centres[i] = {(double(s[0]) + s[2]) / 2, (double(s[1]) + s[3]) / 2};
    }
    for (std::size_t i = 0; i < count; ++i) {
        auto& a = parts[i];
        if (a.toRoom == 0) continue;
        for (std::size_t j = 0; j < count; ++j) {
            const auto& b = parts[j];
            if (j == i || b.toRoom != a.toRoom || b.level != a.level) continue;
            const double dx = centres[j][0] - centres[i][0], dy = centres[j][1] - centres[i][1];
            const double r = std::sqrt(dx * dx + dy * dy);
            // Neither opening may lie behind the other's face; the small tolerance keeps windows
            // in one straight wall, where the product is about 0.
            if (a.normal[0] * dx + a.normal[1] * dy < -0.001) continue;
            if (b.normal[0] * -dx + b.normal[1] * -dy < -0.001) continue;
            if (!(r <= radius && r >= 0.1)) continue;
            const double c = double(a.normal[0]) * b.normal[0] + double(a.normal[1]) * b.normal[1];
            // With amount 0.5, cornerAmount 0.2 and radius 4, parallel windows 1 apart lose (0.3 *
            // 1 + 0.2) * 0.75 = 0.375 each; at a right angle c is 0 and the loss 0.15.
            const float d = float(((double(amount) - cornerAmount) * c * c + cornerAmount) * (1 - r / radius));
            a.share = a.share > d ? a.share - d : 0.0f;
        }
    }
}

} // namespace ts2::scene::lotlighting
