// Stand-ins of the interface's screen and object thumbnails until their own code joins.

#include "app/lot/catalog_lists.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/lot_ui.hpp"
#include "content/picture_ops.hpp"
#include "sim/vm/code_source.hpp"

namespace app {

// Gives out the screen held by the options host and makes object thumbnails on first request. A
// thumbnail is kept by variant, size and guid, and a failed attempt is kept as well, so it isn't
// repeated. The returned pointer refers to the cache entry, not to a copy.
ts2::ui::Screen* LotUi::uiScreen() const { return optionsHost.screen; }

const ts2::tga::Pixels* LotUi::objectThumbnail(LotLife& life, std::uint32_t guid, int width, int height, int variant) {
    if (height == 0) height = width;
    if (width <= 0 || height <= 0) return nullptr;
    const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    // Height and width share one number: 40 by 40 gives 40 + (40 << 16) = 2621480.
    const auto key = std::tuple{variant, h + (w << 16), guid};
    if (const auto hit = thumbnailCache.find(key); hit != thumbnailCache.end())
        return hit->second ? &*hit->second : nullptr;
    std::optional<ts2::tga::Pixels> picture;
    auto& code = life.simulation().codeSource;
    if (const auto* d = code.definition(guid)) {
        std::uint32_t number = std::uint32_t(d->type.word(73)) << 16 | d->type.word(72);
        if (number == 0) number = 1;
        // A nonzero word 50 overrides the number from words 73 and 72, which falls back to 1 when
        // both are zero.
        if (d->type.word(50) != 0) number = d->type.word(50);
        if (auto found = code.image(d->group, static_cast<std::uint16_t>(number), 512);
            found && ts2::tga::isValid(*found))
            picture = fitPicture(*found, w, h);
    }
    const auto& stored = thumbnailCache.insert_or_assign(key, std::move(picture)).first->second;
    return stored ? &*stored : nullptr;
}

} // namespace app
