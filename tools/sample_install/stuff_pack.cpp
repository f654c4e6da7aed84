// The stuff pack's own catalogs: a wall style in its build catalog scripts, a recolour in its
// material catalog and a wall covering in its patterns; and a model of its own. A stuff pack
// keeps its object package in Res/StuffPack/Objects but its catalogs in Res/Catalog and its
// models in Res/3D, as the base game does; the read-back shows the catalogs find them.

#include "sample_install.hpp"

#include "models.hpp"

#include "content/build_scripts.hpp"
#include "content/covering_catalog.hpp"
#include "content/install_products.hpp"
#include "content/recolour_catalog.hpp"
#include "formats/property_set.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace sample {

namespace {

namespace fs = std::filesystem;
namespace ps = ts2::propertyset;

constexpr std::string_view kPackRecolourModel = "ikea_shelf_cres";
constexpr std::string_view kPackRecolour = "ikea_shelf_frame_birch";
constexpr std::string_view kPackModel = "sp8vase";

fs::path packRes(const SampleInstall& s) { return s.install.parent_path() / "Stuff Pack 8" / "TSData" / "Res"; }
fs::path packCatalog(const SampleInstall& s) { return packRes(s) / "Catalog"; }

std::vector<std::byte> propertySet(std::vector<ps::Entry> entries) {
    ps::PropertySet set;
    set.entries = std::move(entries);
    return ps::writeBinary(set);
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

    // A wall covering of the pack's own, in Res/Catalog/Patterns.
    ts2::dbpf::PackageImage patterns;
    patterns.put({ts2::content::kCoveringType, 0x7F0000A8, 1, 0},
                 propertySet({textEntry("type", "wall"), numberEntry(ps::kAnyUint32, "guid", 0x5A000081),
                              textEntry("filename", "wall_sp8_birch"), textEntry("name", "Birch Panels"),
                              textEntry("description", "Panels of pale birch."), numberEntry(ps::kAnyUint32, "cost", 9),
                              textEntry("subsort", "paneling")}));
    writePackage(catalog / "Patterns" / "sp8_patterns.package", patterns);

    // The pack's model, a vase, in Res/3D where the game keeps every product's models.
    ts2::dbpf::PackageImage models;
    putPlainModel(models, std::string(kPackModel), {{"body", "sp8vase_glaze"}},
                  boxesGeometry(std::string(kPackModel), {{"body", {{{-0.2f, -0.2f, 0}, {0.2f, 0.2f, 0.6f}}}}}));
    putMaterial(models, "sp8vase_glaze", {60, 110, 190, 255});
    writePackage(packRes(s) / "3D" / "sp8_objects.package", models);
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
    const auto coverings = ts2::content::readPatterns(products);
    if (std::none_of(coverings.begin(), coverings.end(),
                     [](const auto& p) { return p.isWall && p.guid == 0x5A000081; }))
        throw std::runtime_error("the covering catalog lacks the stuff pack's wall covering");
    return {"read back 1 stuff pack wall styles, 1 stuff pack recolours and 1 stuff pack wall coverings from its "
            "Res/Catalog"};
}

} // namespace sample
