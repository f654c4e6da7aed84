#pragma once
// Adding or replacing resources in an existing package file in place: new
// data, compression directory, index and hole table go after the old end of
// the file, and only then is the header pointed at them.

#include "formats/package_writer.hpp"

#include <filesystem>
#include <span>

namespace ts2::dbpf {

// Resources are written exactly as given (a compressed one already holds QFS
// bytes). Throws std::runtime_error "package <name> can't be added to: <reason>".
// Once the unused stretches outweigh the live data, the package is instead
// rewritten without them through a temporary file moved into place.
void appendToPackage(const std::filesystem::path& path, std::span<const PackageImage::Resource> resources);

} // namespace ts2::dbpf
