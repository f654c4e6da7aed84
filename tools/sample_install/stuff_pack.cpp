// The stuff pack's own catalogs: a wall style in its build catalog scripts and a recolour in its
// material catalog. A stuff pack keeps its object package in Res/StuffPack/Objects but its
// catalogs in Res/Catalog, as the base game does; the read-back shows the catalogs find them.

#include "sample_install.hpp"

#include "content/build_scripts.hpp"
#include "content/install_products.hpp"
#include "content/recolour_catalog.hpp"
#include "formats/property_set.hpp"

#include <stdexcept>
#include <string>

namespace sample {

namespace {

namespace fs = std::filesystem;
namespace ps = ts2::propertyset;

constexpr std::string_view kPackRecolourModel = "ikea_shelf_cres";
constexpr std::string_view kPackRecolour = "ikea_shelf_frame_birch";

fs::path packCatalog(const SampleInstall& s) {
    return s.install.parent_path() / "Stuff Pack 8" / "TSData" / "Res" / "Catalog";
}

} // namespace

void writeStuffPackCatalogs(const SampleInstall& s) {
    const fs::path catalog = packCatalog(s);
    // The pack comes after the base game: its wall style 301 replaces the base game's, its
    // modular stair 7 does not.
    writeText(catalog / "Scripts" / "walls.txt", "wall 301\n\tblocksLight false\n\tdefaultPattern Wall_IKEA\n");
    writeText(catalog / "Scripts" / "modularstairs.txt", "modularstairs 7\n\tobjectid landing 9999\n");

    ps::PropertySet set;
    set.entries = {
        textEntry("modelName", std::string(kPackRecolourModel)), textEntry("subsetName", "frame"),
        textEntry("name", std::string(kPackRecolour)),           textEntry("family", "Birch"),
        numberEntry(ps::kAnyUint32, "materialStateFlags", 0),    numberEntry(ps::kAnyBoolean, "defaultMaterial", 0),
        numberEntry(ps::kAnyUint32, "objectGUID", 0x7F000010)};
    ts2::dbpf::PackageImage image;
    image.put({ts2::content::kMaterialOverrideType, 0x1C0532FA, 0x5101, 0}, ps::writeBinary(set));
    writePackage(catalog / "Materials" / "sp8_recolours.package", image);
}

std::vector<std::string> readBackStuffPackCatalogs(const SampleInstall& s) {
    const auto products = ts2::content::installProducts(s.install.parent_path());
    const auto build = ts2::content::readBuildCatalog(products);
    const auto wall = build.wallStyles.find(301);
    if (wall == build.wallStyles.end() || wall->second.defaultPattern != "wall_ikea")
        throw std::runtime_error("the build catalog lacks the stuff pack's wall style");
    const ts2::content::RecolourCatalog recolours(products);
    const auto* recolour = recolours.find(kPackRecolourModel, "frame", kPackRecolour);
    if (!recolour || recolour->family != "birch")
        throw std::runtime_error("the recolour catalog lacks the stuff pack's recolour");
    return {"read back 1 stuff pack wall styles and 1 stuff pack recolours from its Res/Catalog"};
}

} // namespace sample
