/*
 * Computes effect conditions, money headline names and time steps from the arguments alone,
 * sharing no state. The material name is built from the headline text, so the two can't drift
 * apart.
 */
#include "app/effect_rules.hpp"

#include "content/environment_time.hpp"
#include "content/text_format.hpp"

#include <algorithm>

namespace app {

std::uint32_t hoodEffectConditions(bool day) { return kEffectConditionBase + (day ? 1u : 0u); }

std::uint32_t lotEffectConditions(const std::optional<std::string>& environment) {
    if (!environment) return kEffectConditionBase + 1;
    switch (ts2::content::environmentTimeOfDay(*environment)) {
    case 0: return kEffectConditionBase + 2;
    case 2: return kEffectConditionBase + 3;
    case 3: return kEffectConditionBase + 0;
    default: return kEffectConditionBase + 1;
    }
}

std::string moneyHeadlineText(std::int64_t amount) {
    // Adds only the plus; signedGrouped brings the minus itself.
    std::string text = amount < 0 ? std::string() : std::string(1, '+');
    return text.append(ts2::content::signedGrouped(amount));
}

std::string moneyHeadlineMaterial(std::int64_t amount) {
    std::string name = "HeadlineEffectTextTexture_";
    return name.append(moneyHeadlineText(amount));
}

float effectTimeStep(double now, double last) {
    const double step = now - last;
    // The negated test also turns a NaN step into 0. A step of 2.5 is cut to 1.
    if (!(step > 0)) return 0;
    return static_cast<float>(std::min(step, 1.0));
}

} // namespace app
