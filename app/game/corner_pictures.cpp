// The seed of the main menu's choice of corner pictures.

#include "app/game/corner_pictures.hpp"

namespace app {

std::uint32_t cornerPictureSeed(const MenuOptions& options, std::uint64_t clockNs) {
    if (options.seed) return *options.seed;
    if (!options.shot.empty()) return 0;
    return static_cast<std::uint32_t>(clockNs);
}

} // namespace app
