#pragma once
// Making a lot's light base: read once per built lot scene, again (taking over what can't have
// changed) after the lot was edited.

#include "app/lot/lot_light.hpp"

namespace app::lot_light_detail {

std::shared_ptr<const LotLightBase> makeBase(ts2::scene::Assets& assets, const ts2::scene::Scene& scene,
                                             const ts2::content::Lot& lot, const std::filesystem::path& lotPackage,
                                             const LotLightBase* previous);
// The mean colour of a texture read small, and of a material's base texture times its diffuse
// coefficients.
std::optional<std::array<float, 3>> textureColour(ts2::scene::Assets& assets, const std::string& name);
std::optional<std::array<float, 3>> materialColour(ts2::scene::Assets& assets, const std::string& material);

} // namespace app::lot_light_detail
