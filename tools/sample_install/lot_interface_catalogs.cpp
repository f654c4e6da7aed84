// What the lot interface's catalogs show of the sample: the buy objects that buy mode's first
// category lists with their pictures, a wall covering's, a platform's and a fence's thumbnails,
// the texts of the build scripts' walls, platforms, terrain paint and sculpt tool, and the sculpt
// tool itself.

#include "sample_install.hpp"

#include "content/covering_catalog.hpp"
#include "content/covering_colors.hpp"
#include "formats/jpeg.hpp"
#include "formats/package_append.hpp"
#include "formats/resource_key.hpp"
#include "formats/text_list.hpp"

#include <fstream>
#include <stdexcept>

namespace sample {

namespace {

namespace fs = std::filesystem;
using ts2::content::CoveringColors;

constexpr std::uint32_t kPictureType = 0x856DDBAC;
constexpr std::uint32_t kTextListType = 0x53545223;
constexpr std::uint16_t kFirstPicture = 0x3100;

struct CatalogObject {
    std::uint32_t guid;
    std::array<std::uint8_t, 3> colour;
};
// Buy mode's first category (function bit 1, sub-category bit 1), by price: mug 20, counter 300,
// table 400.
constexpr CatalogObject kCatalogObjects[] = {
    {kSampleCounterGuid, {200, 40, 40}}, {kSampleMugGuid, {40, 200, 40}}, {kSampleTableMasterGuid, {40, 40, 200}}};

ts2::tga::Pixels flat(std::uint32_t side, std::array<std::uint8_t, 3> c) {
    ts2::tga::Pixels p;
    p.width = side;
    p.height = side;
    for (std::uint32_t i = 0; i < side * side; ++i) p.rgba.insert(p.rgba.end(), {c[0], c[1], c[2], 255});
    return p;
}

std::vector<std::byte> jpeg(std::uint32_t side, std::array<std::uint8_t, 3> c) {
    auto bytes = ts2::tga::encodeJpegAlfa(flat(side, c));
    if (bytes.empty()) throw std::runtime_error("a catalog picture can't be encoded");
    return bytes;
}

std::vector<std::byte> png(int side, std::array<std::uint8_t, 3> c) {
    Picture p{side, side, {}};
    for (int i = 0; i < side * side; ++i) p.rgba.insert(p.rgba.end(), {c[0], c[1], c[2], 255});
    return pngBytes(p);
}

void appendText(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) throw std::runtime_error("a catalog script can't be extended: " + path.string());
    out << text;
}

void putTexts(ts2::dbpf::PackageImage& image, std::string_view set, std::uint32_t instance,
              std::vector<std::string> strings) {
    image.put({kTextListType, ts2::dbpf::instanceOfName(set), instance, 0},
              ts2::str::writeTextList(textList(std::string(set), std::move(strings))));
}

} // namespace

std::vector<std::pair<int, std::uint16_t>> buyCatalogWords(std::uint32_t guid) {
    for (std::size_t i = 0; i < std::size(kCatalogObjects); ++i)
        if (kCatalogObjects[i].guid == guid)
            return {{39, 1}, {40, 0x1}, {94, 0x1}, {50, static_cast<std::uint16_t>(kFirstPicture + i)}};
    return {};
}

void writeLotInterfaceCatalogs(const SampleInstall& s) {
    // The buy objects' own pictures, in their group.
    std::vector<ts2::dbpf::PackageImage::Resource> pictures;
    const std::uint32_t buyGroup = ts2::dbpf::instanceOfName("SampleBuyObjects");
    for (std::size_t i = 0; i < std::size(kCatalogObjects); ++i)
        pictures.push_back({{kPictureType, buyGroup, static_cast<std::uint32_t>(kFirstPicture + i), 0},
                            png(32, kCatalogObjects[i].colour)});
    ts2::dbpf::appendToPackage(s.install / "TSData" / "Res" / "Objects" / "objects.package", pictures);

    // The stripes' wall covering, the foundation platform and the picket fence in the build-mode
    // thumbnails, kept as the game keeps them.
    const std::string stripes = ts2::content::hexGuid(0x5A000001);
    const std::vector<ts2::dbpf::PackageImage::Resource> thumbnails = {
        {{CoveringColors::kWallType, 0xFFFFFFFF, CoveringColors::nameCrc32(stripes),
          CoveringColors::nameCrc24(stripes)},
         jpeg(64, {230, 200, 40})},
        {{CoveringColors::kPlatformType, 0xFFFFFFFF, 1, 0}, jpeg(64, {120, 70, 30})},
        {{CoveringColors::kOtherFenceType, 0xFFFFFFFF, 0x5A000003, 0}, jpeg(64, {250, 250, 250})}};
    ts2::dbpf::appendToPackage(s.saveFolder / "Thumbnails" / "BuildModeThumbnails.package", thumbnails);

    // The build scripts' texts: price, name and description per entry.
    ts2::dbpf::PackageImage textPackage;
    putTexts(textPackage, "WallsText", 1,
             {"14", "Sample Wall", "A wall of the sample.", "20", "Sample Half Wall", "Half as high."});
    std::vector<std::string> deckTexts{"10",
                                       "Sample Foundation",
                                       "Raises the floor.",
                                       "12",
                                       "Sample Foundation (deck)",
                                       "Raised wood.",
                                       "15",
                                       "Sample Deck",
                                       "Planks over the ground.",
                                       "40",
                                       "Sample Pool",
                                       "Never listed: pools have their own tool.",
                                       "45",
                                       "Sample Pool (deck)",
                                       "Never listed."};
    for (std::string& text : platformToolTexts()) deckTexts.push_back(std::move(text));
    putTexts(textPackage, "DeckText", 4, std::move(deckTexts));
    putTexts(textPackage, "BrushText", 7, {"5", "Sample Paint", "Smooths the ground."});
    putTexts(textPackage, "SculptText", 8, {"1", "Sample Sculpt Tool", "Raises and lowers the ground."});
    writePackage(s.install / "TSData" / "Res" / "Text" / "SampleCatalogTexts.package", textPackage);

    // The flatten brush enters the terrain catalog as its paint; the sculpt tool joins the tools.
    const fs::path scripts = s.install / "TSData" / "Res" / "Catalog" / "Scripts";
    appendText(scripts / "terrainSculptBrushes.txt", "\tcatalogtextindex 0\n");
    appendText(scripts / "userToolProxies.txt",
               "usertoolproxy 0xAAE62C5B\n\tcatalogtextresource SculptText 8\n\tcatalogtextindex 0\n");
}

} // namespace sample
