// What lot 1 and the base game's scripts need for platforms to be built there: an empty
// platform grid (every quarter of both levels free of foundations, decks and stages, as the game
// keeps it on a lot that has none yet) and the wall style the deck and foundation entries put up
// round their sides.

#include "sample_install.hpp"

#include "formats/record_writer.hpp"

#include <fstream>
#include <stdexcept>

namespace sample {

ts2::lotrecords::GridBytes emptyPlatformGrid(std::uint32_t side) {
    return levelGrid(side, 16, [](std::vector<std::byte>& out, int, int, int) {
        for (int quarter = 0; quarter < 4; ++quarter) ts2::appendU32(out, 0xFFFFFFFFu); // no platform type
    });
}

void writePlatformSideWall(const SampleInstall& s) {
    const auto path = s.install / "TSData" / "Res" / "Catalog" / "Scripts" / "walls.txt";
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out) throw std::runtime_error("the wall styles can't be extended: " + path.string());
    // Style 2: the side of a foundation or deck, taken down with the platform it bounds.
    out << "wall 2\r\n"
           "\tnotInCatalog\r\n"
           "\tdeleteTool levelroom\r\n"
           "\tdefaultPattern \"Wall_Plain\"\r\n";
}

} // namespace sample
