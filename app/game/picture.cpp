// The picture a scripted run ends with: the world drawn off screen with the screen's sprites laid
// over it, as the window shows them; the neighborhood's as a whole window frame.

#include "app/game/game.hpp"

#include "diagnostics/log.hpp"
#include "platform/atomic_file.hpp"
#include "render/sprite_compositor.hpp"

#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace app {

void Game::writePicture(const ts2::render::Camera& camera, const std::filesystem::path& path) {
    const auto u8 = path.u8string();
    const std::string name(u8.begin(), u8.end());
    const auto failed = [&name](const std::string& reason) {
        return std::runtime_error(fmt::format("couldn't save the picture {}: {}", name, reason));
    };
    if (neighborhoodShown && !onLot) {
        // The neighborhood is its terrain, sea, sky and lot imposters, which only a window frame
        // draws: the frame is drawn at the window's size with the interface of this moment.
        drawInterface(static_cast<double>(ts2::platform::ticksNs()) / 1e9, true);
        if (!renderer.saveScreenshot(camera, static_cast<unsigned>(std::max(windowWidth, 1)),
                                     static_cast<unsigned>(std::max(windowHeight, 1)), path))
            throw failed("the renderer drew no picture");
        ts2::log::write(ts2::log::Level::info, "wrote " + name);
        return;
    }
    auto picture = renderer.drawPicture(camera, static_cast<unsigned>(std::max(windowWidth, 1)),
                                        static_cast<unsigned>(std::max(windowHeight, 1)));
    if (!picture) throw failed("the renderer drew no picture");
    uiSprites_.clear();
    screen.draw(static_cast<double>(ts2::platform::ticksNs()) / 1e9, uiSprites_);
    scaleSprites(uiSprites_, uiScale, spriteScratch_);
    ts2::render::composeSprites(*picture, spriteScratch_, screen.pictures());
    for (std::size_t i = 3; i < picture->pixels.size(); i += 4) picture->pixels[i] = 255;
    std::vector<std::byte> png;
    const auto sink = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::byte>*>(context);
        const auto* p = static_cast<const std::byte*>(data);
        bytes->insert(bytes->end(), p, p + size);
    };
    if (!stbi_write_png_to_func(sink, &png, static_cast<int>(picture->width), static_cast<int>(picture->height), 4,
                                picture->pixels.data(), static_cast<int>(picture->width * 4)))
        throw failed("the picture couldn't be encoded as PNG");
    try {
        ts2::platform::writeFileAtomically(path, png);
    } catch (const std::exception& e) {
        throw failed(e.what());
    }
    ts2::log::write(ts2::log::Level::info, "wrote " + name);
}

} // namespace app
