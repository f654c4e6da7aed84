#pragma once
// The install's shipped neighborhoods, neighborhood thumbnails and ready-made lots brought into
// a save folder, through the work-folder protocol and counts of the save-folder set-up.

#include "content/install_products.hpp"
#include "content/save_folder.hpp"
#include "content/save_folder_setup.hpp"

#include <filesystem>
#include <vector>

namespace ts2::content {

inline constexpr std::int32_t kMostShippedEntries = 50000;
inline constexpr std::uint32_t kLargestLotNumber = 99999999;

// Adds the products' neighborhoods to a save folder that has none yet. Never throws.
SetUpResult addInstallNeighborhoods(const std::filesystem::path& install, const paths::SaveFolder& claim);
// One package per thumbnail file name (compared by name key) in the target folder, merged from
// the products in release order.
bool mergeShippedThumbnails(InstallCopy& copy, const std::vector<InstallProduct>& orderedProducts,
                            const std::filesystem::path& target);
// The products' lots numbered from 1 in release order into the target folder, each lot's
// character files following it to its new number.
bool importShippedLots(InstallCopy& copy, const std::vector<InstallProduct>& orderedProducts,
                       const std::filesystem::path& target);

} // namespace ts2::content
