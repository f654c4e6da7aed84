#pragma once
// The lot's light as the viewer and the game ask for it: the lighting environment of the lot's
// saved time, the light put into its scene and the daylight that follows the simulation's clock.
// Until the lot light is built, a lot keeps the light its scene was built with: the environment
// has no name (no lighting state, so a white tint), the light base holds nothing and the daylight
// changes nothing.

#include "content/lighting.hpp"
#include "content/lot.hpp"
#include "scene/transform.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ts2::render {
class IRenderer;
}
namespace ts2::scene {
class Assets;
struct Scene;
} // namespace ts2::scene

namespace app {

class LotLife;

// What a lot's light needs that doesn't change with the time of day; shared read-only.
struct LotLightBase {};

std::string lotLightingEnvironment(const ts2::content::Lighting& lighting, const ts2::content::Lot& lot);

// Lights the lot's scene; the base, or an empty pointer when the lot was not lit.
std::shared_ptr<const LotLightBase> lightLot(ts2::scene::Assets& assets, ts2::scene::Scene& scene,
                                             const ts2::content::Lot& lot, const std::filesystem::path& lotPackage,
                                             const std::string& environment, bool freshLightMaps);

// The tint of an environment: its lighting state's colour, white without a state.
std::array<float, 3> environmentTint(const ts2::content::Lighting& lighting, const std::string& environment);

class LotDaylight {
public:
    LotDaylight(std::shared_ptr<const LotLightBase> base, std::string environment, std::array<float, 3> tint,
                ts2::scene::Transform placement);

    // One frame of `seconds`; the instances whose look changed.
    std::vector<std::uint64_t> update(double seconds, std::span<const std::int16_t> globals, ts2::scene::Assets& assets,
                                      ts2::scene::Scene& scene, ts2::render::IRenderer& renderer, LotLife& life);
    // The lot's current light at once; the instances whose look changed.
    std::vector<std::uint64_t> showNow(ts2::scene::Scene& scene, ts2::render::IRenderer& renderer, LotLife& life);

    const std::string& environment() const { return environment_; }
    const std::array<float, 3>& tint() const { return tint_; }

private:
    std::shared_ptr<const LotLightBase> base_;
    std::string environment_;
    std::array<float, 3> tint_;
    ts2::scene::Transform placement_;
};

} // namespace app
