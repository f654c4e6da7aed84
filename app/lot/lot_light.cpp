#include "app/lot/lot_light.hpp"

namespace app {

std::string lotLightingEnvironment(const ts2::content::Lighting&, const ts2::content::Lot&) { return {}; }

std::shared_ptr<const LotLightBase> lightLot(ts2::scene::Assets&, ts2::scene::Scene&, const ts2::content::Lot&,
                                             const std::filesystem::path&, const std::string&, bool) {
    return std::make_shared<const LotLightBase>();
}

std::array<float, 3> environmentTint(const ts2::content::Lighting& lighting, const std::string& environment) {
    // The environment is a state's own name already: only that exact state tints.
    const auto found = lighting.states.find(environment);
    if (found == lighting.states.end()) return {1, 1, 1};
    const auto& tint = found->second.environment;
    return {tint.x, tint.y, tint.z};
}

LotDaylight::LotDaylight(std::shared_ptr<const LotLightBase> base, std::string environment, std::array<float, 3> tint,
                         ts2::scene::Transform placement)
    : base_(std::move(base)), environment_(std::move(environment)), tint_(tint), placement_(placement) {}

std::vector<std::uint64_t> LotDaylight::update(double, std::span<const std::int16_t>, ts2::scene::Assets&,
                                               ts2::scene::Scene&, ts2::render::IRenderer&, LotLife&) {
    return {};
}

std::vector<std::uint64_t> LotDaylight::showNow(ts2::scene::Scene&, ts2::render::IRenderer&, LotLife&) { return {}; }

} // namespace app
