#pragma once
// The sample-install maker writes a small install laid out as a real one, and a save
// folder, so that the programs and tests have something believable to play.

#include <cstddef>
#include <filesystem>
#include <span>
#include <vector>
#include <string_view>

#include "formats/package_writer.hpp"

namespace sample {

struct SampleInstall {
    std::filesystem::path root;        // everything goes below here
    std::filesystem::path install;     // the base game's product folder
    std::filesystem::path saveFolder;  // the player's save folder
};

// Writes a package image through a temporary file moved into place.
void writePackage(const std::filesystem::path& path, const ts2::dbpf::PackageImage& image);
std::vector<std::byte> bytesOf(std::string_view text);

// One function per kind of content.
void writeBaseGameLayout(const SampleInstall& s);
void writeObjectsPackage(const SampleInstall& s);
void writeCatalogBins(const SampleInstall& s);
void writeSaveFolder(const SampleInstall& s);
// The packs beside the base game and a Wine prefix (root/wineprefix) whose registry names them.
void writeInstallProducts(const SampleInstall& s);

} // namespace sample
