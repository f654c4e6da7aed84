#pragma once
// What the buy and build catalogs list and how their pictures are fitted, apart from the
// interface object so that the catalog tasks and the benchmarks can call them alone.

#include "app/lot/build_catalog_panel.hpp"
#include "app/lot/buy_catalog_panel.hpp"
#include "formats/tga.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::sim {
class CodeSource;
}

namespace app {

// The buy catalog's objects, cheapest first (equal prices keep the code source's order): every
// definition but the non-lead parts of multi-tile objects, with words 39 and 40 set and word 16
// clear.
std::vector<BuyCatalogPanel::Object> buyCatalogObjects(ts2::sim::CodeSource& code);
// The build catalog's objects likewise: word 69 set and word 16 clear.
std::vector<BuildCatalogPanel::Object> buildCatalogObjects(ts2::sim::CodeSource& code);
// A picture in a box: shrunk to exactly the box by area averaging when it is larger either way,
// else centred on a transparent picture of the box.
ts2::tga::Pixels fitPicture(const ts2::tga::Pixels& picture, std::uint32_t width, std::uint32_t height);
// A catalog text's leading decimal number, 0 without one; a number beyond 32 bits saturates.
int catalogNumber(std::string_view text);
// Saturates to 32 bits.
int saturatedPrice(std::int64_t value);
// The 40 x 40 pictures of the build thumbnails package at the path: of each covering (id, is
// wall), of each fence (id, from the scripts' arches); the first picture of an id stays.
std::map<std::uint32_t, ts2::tga::Pixels> coveringPicturesTask(std::filesystem::path path,
                                                               std::vector<std::pair<std::uint32_t, bool>> list);
std::map<std::uint32_t, ts2::tga::Pixels> fencePicturesTask(std::filesystem::path path,
                                                            std::vector<std::pair<std::uint32_t, bool>> list);

} // namespace app
