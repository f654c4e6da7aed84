/*
 * Returns a resource's bytes, running only those marked compressed through the QFS unpacker.
 */
#include "content/unpacked_bytes.hpp"

#include "formats/qfs.hpp"

namespace ts2::sim {

std::vector<std::byte> unpackedBytes(const dbpf::PackageImage::Resource& resource) {
    if (!resource.compressed) return resource.bytes;
    return qfs::decompress(resource.bytes);
}

} // namespace ts2::sim
