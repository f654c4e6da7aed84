// The base game's pattern package: build mode's wall and floor coverings and a fence, as
// property sets in TSData/Res/Catalog/Patterns, with the fence's catalog texts.

#include "sample_install.hpp"

#include "content/covering_catalog.hpp"
#include "content/install_products.hpp"
#include "formats/property_set.hpp"
#include "formats/text_list.hpp"

#include <fmt/format.h>

#include <stdexcept>

namespace sample {

namespace {

namespace ps = ts2::propertyset;
namespace tc = ts2::content;

constexpr std::uint32_t kPatternGroup = 0x7F0000A0;
constexpr std::uint32_t kFenceTextInstance = 0x2001;

struct Property {
    std::string key;
    std::string text;          // a text property when not empty
    std::uint32_t number = 0;  // else a number
};

std::vector<std::byte> propertySet(const std::vector<Property>& properties) {
    ps::PropertySet set;
    for (const auto& p : properties) {
        ps::Entry e;
        e.key = p.key;
        if (!p.text.empty()) {
            e.type = ps::kAnyString;
            e.text = p.text;
        } else {
            e.type = ps::kAnyUint32;
            e.value = p.number;
        }
        set.entries.push_back(std::move(e));
    }
    return ps::writeBinary(set);
}

} // namespace

void writePatternPackage(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;
    image.put({tc::kCoveringType, kPatternGroup, 1, 0},
              propertySet({{"type", "wall"}, {"guid", "", 0x5A000001}, {"filename", "wall_sample_stripes"},
                           {"name", "Sample Stripes"}, {"description", "Stripes for any room."}, {"cost", "", 7},
                           {"subsort", "paint"}}));
    image.put({tc::kCoveringType, kPatternGroup, 2, 0},
              propertySet({{"type", "floor"}, {"guid", "", 0x5A000002}, {"filename", "floor_sample_tiles"},
                           {"name", "Sample Tiles"}, {"description", "Tiles for the kitchen."}, {"cost", "", 4},
                           {"subsort", "tile"}}));
    image.put({tc::kFenceType, kPatternGroup, 3, 0},
              propertySet({{"guid", "", 0x5A000003}, {"stringsetgroupid", "", kPatternGroup},
                           {"stringsetid", "", kFenceTextInstance}, {"cost", "", 30}, {"showincatalog", "", 1}}));
    ts2::str::TextList texts;
    texts.name = "sample picket fence";
    texts.entries.push_back({1, "Sample Picket Fence", ""});
    texts.entries.push_back({1, "A white fence for the garden.", ""});
    image.put({tc::kStringSetType, kPatternGroup, kFenceTextInstance, 0}, ts2::str::writeTextList(texts));
    writePackage(s.install / "TSData" / "Res" / "Catalog" / "Patterns" / "sample_patterns.package", image);
}

std::vector<std::string> readBackPatterns(const SampleInstall& s) {
    const auto products = tc::installProducts(s.install.parent_path());
    const auto patterns = tc::readPatterns(products);
    std::size_t walls = 0, floors = 0;
    for (const auto& p : patterns) (p.isWall ? walls : floors) += 1;
    if (walls != 1 || floors != 1) throw std::runtime_error("the pattern package's coverings do not read");
    const auto fences = tc::buildFenceCatalog(products, {});
    if (fences.size() != 1 || fences[0].name != "Sample Picket Fence")
        throw std::runtime_error("the pattern package's fence does not read with its name");
    return {fmt::format("read back {} wall and {} floor coverings and {} fence from the pattern package", walls,
                        floors, fences.size())};
}

} // namespace sample
