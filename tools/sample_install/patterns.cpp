// The base game's pattern package: build mode's wall and floor coverings and a fence, as
// property sets in TSData/Res/Catalog/Patterns, with the fence's catalog texts.

#include "sample_install.hpp"

#include "content/covering_catalog.hpp"
#include "content/install_products.hpp"
#include "formats/property_set.hpp"
#include "formats/text_list.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace sample {

namespace {

namespace ps = ts2::propertyset;
namespace tc = ts2::content;

// The coverings, the fence and the fence's texts share this group. The fence's property set
// repeats it as "stringsetgroupid", so the texts have to be stored under the same value.
constexpr std::uint32_t kPatternGroup = 0x7F0000A0;
// Used twice, as the fence's "stringsetid" and as the instance of its text list. The two must stay
// equal, or the fence points at texts that are not there.
constexpr std::uint32_t kFenceTextInstance = 0x2001;

std::vector<std::byte> propertySet(std::vector<ps::Entry> entries) {
    ps::PropertySet set;
    set.entries = std::move(entries);
    return ps::writeBinary(set);
}

} // namespace

void writePatternPackage(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;
    // The two coverings share type and group, so the instance, 1 or 2, is what keeps their keys
    // apart.
    image.put({tc::kCoveringType, kPatternGroup, 1, 0},
              propertySet({textEntry("type", "wall"), numberEntry(ps::kAnyUint32, "guid", 0x5A000001),
                           textEntry("filename", "wall_sample_stripes"), textEntry("name", "Sample Stripes"),
                           textEntry("description", "Stripes for any room."), numberEntry(ps::kAnyUint32, "cost", 7),
                           textEntry("subsort", "paint")}));
    image.put({tc::kCoveringType, kPatternGroup, 2, 0},
              propertySet({textEntry("type", "floor"), numberEntry(ps::kAnyUint32, "guid", 0x5A000002),
                           textEntry("filename", "floor_sample_tiles"), textEntry("name", "Sample Tiles"),
                           textEntry("description", "Tiles for the kitchen."), numberEntry(ps::kAnyUint32, "cost", 4),
                           textEntry("subsort", "tile")}));
    // Unlike a covering, the fence carries no name of its own. It gives the group and instance of
    // a text list.
    image.put({tc::kFenceType, kPatternGroup, 3, 0},
              propertySet({numberEntry(ps::kAnyUint32, "guid", 0x5A000003),
                           numberEntry(ps::kAnyUint32, "stringsetgroupid", kPatternGroup),
                           numberEntry(ps::kAnyUint32, "stringsetid", kFenceTextInstance),
                           numberEntry(ps::kAnyUint32, "cost", 30), numberEntry(ps::kAnyUint32, "showincatalog", 1)}));
    ts2::str::TextList texts;
    texts.name = "sample picket fence";
    // The order counts: the name comes first and the description second. readBackPatterns looks
    // for a fence of exactly this name.
    texts.entries.push_back({1, "Sample Picket Fence", ""});
    texts.entries.push_back({1, "A white fence for the garden.", ""});
    image.put({tc::kStringSetType, kPatternGroup, kFenceTextInstance, 0}, ts2::str::writeTextList(texts));
    writePackage(s.install / "TSData" / "Res" / "Catalog" / "Patterns" / "sample_patterns.package", image);
}

std::vector<std::string> readBackPatterns(const SampleInstall& s) {
    // The search starts at the parent of the install folder, so products beside the base game are
    // read too and the totals below include their patterns.
    const auto products = tc::installProducts(s.install.parent_path());
    const auto patterns = tc::readPatterns(products);
    std::size_t walls = 0, floors = 0;
    // The conditional yields one of the two counters itself, not a copy, so the addition lands in
    // it. One floor covering is the sample tiles; the other kPricedFloorCoverings come on top.
    for (const auto& p : patterns) (p.isWall ? walls : floors) += 1;
    // The stuff pack's wall covering among them.
    if (walls != 2 || floors != 1 + kPricedFloorCoverings)
        throw std::runtime_error("the pattern packages' coverings do not read");
    const auto fences = tc::buildFenceCatalog(products, {});
    // The picket fence, and the unnamed one whose post the lots' fence posts stand for.
    if (fences.size() != 2 ||
        std::ranges::count(fences, std::string("Sample Picket Fence"), &tc::CatalogFence::name) != 1)
        throw std::runtime_error("the pattern package's fence does not read with its name");
    return {fmt::format("read back {} wall and {} floor coverings and {} fence from the pattern packages", walls,
                        floors, fences.size())};
}

} // namespace sample
