// What the sample gives the level and sculpt tools: the grey profile picture of the sculpt
// brushes in the base game's terrain package, and raise and lower brushes beside the smoothing
// one, priced and listed in the terrain catalog.

#include "sample_install.hpp"

#include "formats/package_append.hpp"
#include "formats/package_writer.hpp"
#include "formats/resource_key.hpp"
#include "formats/text_list.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace sample {

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kProfileType = 0x856DDBAC;
constexpr std::uint32_t kProfileGroup = 0x4B72DA28;
constexpr std::uint32_t kTextListType = 0x53545223;
constexpr int kProfileSide = 64;

// A round brush: full in the middle, falling off to nothing at the picture's inner circle.
Picture brushProfile() {
    Picture p{kProfileSide, kProfileSide, {}};
    const float centre = (kProfileSide - 1) / 2.0f, reach = kProfileSide / 2.0f;
    for (int y = 0; y < kProfileSide; ++y)
        for (int x = 0; x < kProfileSide; ++x) {
            const float d = std::hypot(static_cast<float>(x) - centre, static_cast<float>(y) - centre) / reach;
            const auto v = static_cast<std::uint8_t>(std::clamp(1.0f - d, 0.0f, 1.0f) * 255.0f);
            p.rgba.insert(p.rgba.end(), {v, v, v, 255});
        }
    return p;
}

void appendScript(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) throw std::runtime_error("a catalog script can't be extended: " + path.string());
    out << text;
}

} // namespace

void writeBuildTerrain(const SampleInstall& s) {
    const fs::path res = s.install / "TSData" / "Res";
    ts2::dbpf::PackageImage terrain;
    terrain.put({kProfileType, kProfileGroup, 0, 0}, tgaBytes(brushProfile()));
    writePackage(res / "Terrain" / "terrain.package", terrain);

    // Entry 0 stays empty so that the new brushes list after the smoothing paint and the tool.
    const std::vector<ts2::dbpf::PackageImage::Resource> texts = {
        {{kTextListType, ts2::dbpf::instanceOfName("SculptBrushText"), 9, 0},
         ts2::str::writeTextList(textList("SculptBrushText", {"", "", "", "2", "Sample Raise", "Raises the ground.",
                                                              "2", "Sample Lower", "Lowers the ground."}))}};
    ts2::dbpf::appendToPackage(res / "Text" / "SampleCatalogTexts.package", texts);
    // The raise brush is defined again: a later definition of a name starts it afresh.
    appendScript(res / "Catalog" / "Scripts" / "terrainSculptBrushes.txt",
                 "catalogtextresource SculptBrushText 9\n"
                 "sculptbrush Raise\n\toperationname raise\n\tprofiletextureid 0x0\n\tsculptbrushstrength 0.002\n"
                 "\tcatalogtextindex 1\n"
                 "sculptbrush Lower\n\toperationname lower\n\tprofiletextureid 0x0\n\tsculptbrushstrength 0.002\n"
                 "\tcatalogtextindex 2\n");
}

} // namespace sample
