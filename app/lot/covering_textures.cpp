// The covering textures the lot interface draws a covering's catalog picture from when the
// build-mode thumbnails keep none.

#include "app/lot/lot_ui.hpp"

#include "content/covering_catalog.hpp"
#include "scene/assets.hpp"

#include <utility>

namespace app {

std::function<std::optional<ts2::tga::Pixels>(std::uint32_t, bool)>
coveringTextureSource(std::shared_future<std::shared_ptr<ts2::scene::Assets>> assets) {
    return [assets = std::move(assets)](std::uint32_t id, bool wall) -> std::optional<ts2::tga::Pixels> {
        // The catalogs are shown on a lot, which is entered only once the assets are loaded.
        if (!assets.valid()) return std::nullopt;
        const std::shared_ptr<ts2::scene::Assets> shared = assets.get();
        if (!shared) return std::nullopt;
        auto image = shared->coveringPicture(ts2::content::hexGuid(id), wall);
        if (!image || image->width == 0 || image->height == 0 ||
            image->pixels.size() != static_cast<std::size_t>(image->width) * image->height * 4)
            return std::nullopt;
        return ts2::tga::Pixels{static_cast<std::int32_t>(image->width), static_cast<std::int32_t>(image->height),
                                std::move(image->pixels)};
    };
}

} // namespace app
