#pragma once
// Small sound installs for the sound tests: products with an object package (so the install
// finds them) and sound packages written with the project's own package writer.
#include "audio/bank.hpp"
#include "audio/decoders.hpp"
#include "audio/encoders.hpp"
#include "content/content_test_support.hpp"
#include "formats/package_writer.hpp"
#include "formats/property_set.hpp"
#include "formats/text_list.hpp"
#include "support/package_builder.hpp"
#include "support/temp_folder.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace ts2::test {

namespace fs = std::filesystem;

inline std::vector<std::byte> asBytes(const std::vector<std::uint8_t>& v) {
    std::vector<std::byte> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = std::byte(v[i]);
    return out;
}

inline std::vector<std::byte> sampleListBytes(const std::vector<std::uint64_t>& keys, std::uint32_t count) {
    ByteBuilder b;
    b.u32(0).u32(count);
    for (auto k : keys) b.u64(k);
    return b.bytes;
}

inline dbpf::ResourceKey keyAt(std::uint32_t type, std::uint64_t key, std::uint32_t group = 0) {
    return {type, group, static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32)};
}

struct SoundPackage {
    dbpf::PackageImage image;

    void sound(std::uint64_t key, std::vector<std::byte> bytes, std::uint32_t group = 0) {
        image.put(keyAt(audio::kSoundType, key, group), std::move(bytes));
    }
    // A track of the given name that plays the listed samples, with optional settings.
    void track(std::string_view name, const std::vector<std::uint64_t>& samples,
               const std::vector<std::pair<std::string, std::string>>& settings = {}) {
        const std::uint64_t key = audio::soundKey(name);
        image.put(keyAt(audio::kSampleListType, key),
                  sampleListBytes(samples, static_cast<std::uint32_t>(samples.size())));
        if (!settings.empty()) image.put(keyAt(audio::kTrackSettingsType, key), stringPropertySet(settings));
    }
    void settings(std::uint64_t key, const std::vector<std::pair<std::string, std::string>>& values) {
        image.put(keyAt(audio::kSettingsSetType, key), stringPropertySet(values));
    }
    void write(const fs::path& path) const {
        fs::create_directories(path.parent_path());
        writeFile(path, image.toBytes());
    }
};

// install/<folder>/TSData with an object package, so that the install lists the product.
inline fs::path makeProduct(const fs::path& install, const std::string& folder) {
    const fs::path data = install / folder / "TSData";
    const fs::path objects = data / "Res" / "Objects" / "objects.package";
    fs::create_directories(objects.parent_path());
    const RawResource r{{0x1234, 1, 1, 0}, bytesOf("x")};
    writeFile(objects, buildPackage(std::span<const RawResource>(&r, 1)));
    return data;
}

inline void writeText(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// An XA tone resource.
inline std::vector<std::byte> xaTone(const std::vector<std::int16_t>& samples, int rate, int channels = 1) {
    return asBytes(audio::encodeXa(audio::Pcm{rate, static_cast<std::uint16_t>(channels), samples}));
}

} // namespace ts2::test
