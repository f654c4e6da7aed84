#pragma once
// The plain bytes of a resource held in a package image.

#include "formats/package_writer.hpp"

#include <cstddef>
#include <vector>

namespace ts2::sim {

// QFS-unpacked when the resource is stored compressed, else a copy; throws std::runtime_error
// when the compressed data can't be unpacked.
std::vector<std::byte> unpackedBytes(const dbpf::PackageImage::Resource& resource);

} // namespace ts2::sim
