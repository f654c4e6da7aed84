// The base game's product folder: the layout an install is recognised by and its
// catalog bundles; and the save folder's own layout.

#include "sample_install.hpp"

#include "models.hpp"

#include "formats/resource_key.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace sample {

namespace {

// Repetitive text, as the game's string resources are, so it compresses.
std::string catalogText(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "Sample object description line, for the sample install's catalog.\n";
    return s;
}

} // namespace

void writeBaseGameLayout(const SampleInstall& s) {
    std::filesystem::create_directories(s.install / "TSData" / "Res" / "Objects");
    std::filesystem::create_directories(s.install / "TSData" / "Res" / "UI");
    std::filesystem::create_directories(s.install / "TSData" / "Res" / "Catalog" / "Bins");
    std::filesystem::create_directories(s.install / "TSData" / "Sys");
}

void writeCatalogBins(const SampleInstall& s) {
    // Index 7.2: keys named after scenegraph resources carry a high instance. A bundle holds
    // material definitions, as the game's do; their repeated note makes them compress.
    ts2::dbpf::PackageImage image;
    for (const char* name : {"sample_chair", "sample_table", "sample_lamp"}) {
        const auto [instance, high] = ts2::dbpf::instancePairOfName(std::string(name) + "_txmt");
        image.put({0x49596978, 0x1C0532FA, instance, high},
                  materialDefinition(name, "StandardMaterial",
                                     {{"stdMatDiffCoef", "1,1,1"}, {"sampleCatalogNote", catalogText(3)}}));
    }
    writePackage(s.install / "TSData" / "Res" / "Catalog" / "Bins" / "sample.bundle.package", image);
}

void writeSaveFolder(const SampleInstall& s) {
    std::filesystem::create_directories(s.saveFolder / "Neighborhoods");
    std::filesystem::create_directories(s.saveFolder / "Downloads");
}

} // namespace sample
