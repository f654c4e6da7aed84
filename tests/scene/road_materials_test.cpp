/*
 * Checks how road names are mapped to texture names from script text, first on a bare string and
 * then through the Materials packages of several products. The package test writes real files in a
 * temporary folder, and the products name only their object packages, from which the Materials
 * folder beside Objects has to be found.
 */
#include "scene/road_materials.hpp"

#include "scene_fixture.hpp"

#include <gtest/gtest.h>

#include <fstream>

using namespace ts2;
using namespace ts2::scene;

namespace {

scenetest::Bytes textBytes(std::string_view text) {
    scenetest::Bytes out;
    for (const char c : text) out.push_back(std::byte(c));
    return out;
}

void materialsPackage(const std::filesystem::path& res, std::string_view text) {
    dbpf::PackageImage image;
    image.put({kMaterialScriptType, 0, 1, 0}, textBytes(text));
    // An entry of another type holds a well-formed line; if it were read, "ignored" would turn up
    // in the tables.
    image.put({0x12345678, 0, 2, 0}, textBytes("create LotSkirtRoadMaterialInstance(ignored other)"));
    scenetest::writeImage(res / "Materials" / "Materials.package", image);
}

} // namespace

TEST(RoadMaterials, TextLines) {
    std::map<std::string, std::string> table;
    readRoadMaterialText("create NHoodRoadMaterial(road_a tex_a extra) create NHoodRoadMaterial(lonely) "
                         "create LotSkirtRoadMaterialInstance(road_b tex_b)\ncreate NHoodRoadMaterial( road_c\ttex_c )"
                         " create NHoodRoadMaterial(road_d tex_d",
                         "NHoodRoadMaterial", table);
    // Extra words after the second are dropped and tabs separate like spaces. A lone word, another
    // command and a line without its closing bracket give no entry.
    EXPECT_EQ(table, (std::map<std::string, std::string>{{"road_a", "tex_a"}, {"road_c", "tex_c"}}));
}

TEST(RoadMaterials, ProductsInOrderAndBadPackages) {
    test::TempFolder folder;
    const auto base = folder.path() / "Base" / "TSData" / "Res";
    const auto pack = folder.path() / "Pack" / "TSData" / "Res";
    const auto broken = folder.path() / "Broken" / "TSData" / "Res";
    materialsPackage(base, "create LotSkirtRoadMaterialInstance(road_a base_a) create NHoodRoadMaterial(n_a nb)");
    materialsPackage(
        pack, "create LotSkirtRoadMaterialInstance(road_a pack_a) create LotSkirtRoadMaterialInstance(road_b pack_b)");
    std::filesystem::create_directories(broken / "Materials");
    std::ofstream(broken / "Materials" / "Materials.package") << "not a package";
    std::vector<content::InstallProduct> products(3);
    // The products are listed as 5, 0, 3, so list order and number order differ.
    products[0].number = 5;
    products[0].objectPackages = {pack / "Objects" / "objects.package"};
    products[1].number = 0;
    products[1].objectPackages = {base / "Objects" / "objects.package", base / "Objects" / "Sub" / "more.package"};
    products[2].number = 3;
    products[2].objectPackages = {broken / "Objects" / "objects.package"};
    // Product 5 is applied after product 0 and replaces road_a, although it stands first in the
    // list. The unreadable package of product 3 costs the others nothing.
    EXPECT_EQ(lotSkirtRoadMaterials(products),
              (std::map<std::string, std::string>{{"road_a", "pack_a"}, {"road_b", "pack_b"}}));
    EXPECT_EQ(neighborhoodRoadMaterials(products), (std::map<std::string, std::string>{{"n_a", "nb"}}));
}
