// Any bytes as a package: the reader, the image loader and the used-length
// scan must fail cleanly; an image that loads must write back and check.

#include "content/package_copies.hpp"
#include "formats/package.hpp"
#include "formats/package_writer.hpp"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    try {
        ts2::dbpf::Package package(bytes);
        std::size_t reads = 0;
        for (const auto& entry : package.entries) {
            if (++reads > 64) break;
            try {
                package.read(entry);
            } catch (const std::runtime_error&) {}
        }
    } catch (const std::runtime_error&) {}

    std::optional<ts2::dbpf::PackageImage> image;
    try {
        image.emplace(bytes);
    } catch (const std::runtime_error&) {}
    if (image) {
        // What loaded must write and read back as the same package.
        try {
            ts2::dbpf::checkWritten(image->toBytes(), *image);
        } catch (const std::runtime_error&) {
            std::abort();
        }
    }

    try {
        ts2::content::usedPackageLength(bytes);
    } catch (const std::runtime_error&) {}
    return 0;
}
