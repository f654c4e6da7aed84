#pragma once
// What the thumbnail stores share: decoding a picture resource of a thumbnail package and
// keeping a picture the program drew itself by appending it to the package.

#include "formats/package.hpp"
#include "formats/tga.hpp"

#include <filesystem>
#include <optional>

namespace ts2::content {

// True when the path names a regular file now; never throws.
bool isRegularFile(const std::filesystem::path& path);

// The entry's picture, no side longer than the limit; empty when it can't be read or decoded.
std::optional<tga::Pixels> decodeThumbnail(dbpf::Package& package, const dbpf::IndexEntry& entry, int sizeLimit);

// Encodes the picture as a JPEG with alpha and appends it under the key to the package file,
// closing the open package's file first so the file can grow. False when the picture can't be
// encoded (nothing is written); throws std::runtime_error when the append fails.
bool appendThumbnail(const std::filesystem::path& path, dbpf::Package* open, const dbpf::ResourceKey& key,
                     const tga::Pixels& picture);

} // namespace ts2::content
