// Lot 1's platform grid: every quarter of both levels free of foundations, decks and stages, as
// the game keeps it on a lot that has none yet, so that the platform tool has a grid to build in.

#include "sample_install.hpp"

#include "formats/record_writer.hpp"

namespace sample {

ts2::lotrecords::GridBytes emptyPlatformGrid(std::uint32_t side) {
    return levelGrid(side, 16, [](std::vector<std::byte>& out, int, int, int) {
        for (int quarter = 0; quarter < 4; ++quarter) ts2::appendU32(out, 0xFFFFFFFFu); // no platform type
    });
}

} // namespace sample
