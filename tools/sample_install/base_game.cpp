// The base game's product folder: the layout an install is recognised by, its object
// package and its catalog bundles.

#include "sample_install.hpp"

#include "formats/resource_key.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace sample {

namespace {

// Resource types the base game's object package holds.
constexpr std::uint32_t kTextList = 0x53545223;        // STR#
constexpr std::uint32_t kObjectDefinition = 0x4F424A44; // OBJD
constexpr std::uint32_t kBehavior = 0x42484156;        // BHAV
constexpr std::uint32_t kLocalGroup = 0x7F000001;

// Repetitive text, as the game's string resources are, so it compresses.
std::string catalogText(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "Sample object description line, for the sample install's catalog.\n";
    return s;
}

} // namespace

void writeBaseGameLayout(const SampleInstall& s) {
    std::filesystem::create_directories(s.install / "TSData" / "Res" / "Objects");
    std::filesystem::create_directories(s.install / "TSData" / "Res" / "Catalog" / "Bins");
    std::filesystem::create_directories(s.install / "TSData" / "Sys");
}

void writeObjectsPackage(const SampleInstall& s) {
    // Index 7.1: no key has a high instance. Large texts are stored QFS-compressed,
    // short ones plain.
    ts2::dbpf::PackageImage image;
    for (std::uint32_t i = 0; i < 4; ++i) {
        image.put({kTextList, kLocalGroup, 0x80 + i, 0}, bytesOf(catalogText(4 + int(i) * 8)));
        const std::string name = "sample object " + std::to_string(i);
        image.put({kObjectDefinition, kLocalGroup, ts2::dbpf::instanceOfName(name), 0}, bytesOf(name));
        image.put({kBehavior, kLocalGroup, 0x1000 + i, 0}, bytesOf("tiny"));
    }
    writePackage(s.install / "TSData" / "Res" / "Objects" / "objects.package", image);
}

void writeCatalogBins(const SampleInstall& s) {
    // Index 7.2: keys named after scenegraph resources carry a high instance.
    ts2::dbpf::PackageImage image;
    for (const char* name : {"sample_chair_txmt", "sample_table_txmt", "sample_lamp_txmt"}) {
        const auto [instance, high] = ts2::dbpf::instancePairOfName(name);
        image.put({0x49596978, 0x1C0532FA, instance, high}, bytesOf(catalogText(3)));
    }
    writePackage(s.install / "TSData" / "Res" / "Catalog" / "Bins" / "sample.bundle.package", image);
}

void writeSaveFolder(const SampleInstall& s) {
    std::filesystem::create_directories(s.saveFolder);
}

} // namespace sample
