#pragma once
// The road textures the installed game names in its products' "Materials.package" texts: the
// neighborhood's roads and the roads of a lot's skirt.

#include "content/install_products.hpp"

#include <map>
#include <span>
#include <string>
#include <string_view>

namespace ts2::scene {

inline constexpr std::uint32_t kMaterialScriptType = 0xCD7FE87A;

// Road key to texture name from every "create <kind>(key texture)" line, later products winning.
std::map<std::string, std::string> roadMaterials(std::span<const content::InstallProduct> products,
                                                 std::string_view kind);
std::map<std::string, std::string> lotSkirtRoadMaterials(std::span<const content::InstallProduct> products);
std::map<std::string, std::string> neighborhoodRoadMaterials(std::span<const content::InstallProduct> products);
// The "create <kind>(" lines of one material text, into the table.
void readRoadMaterialText(std::string_view text, std::string_view kind, std::map<std::string, std::string>& table);

} // namespace ts2::scene
