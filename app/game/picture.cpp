// The picture a scripted run ends with: the world drawn off screen with the screen's sprites laid
// over it, as the window shows them.

#include "app/game/game.hpp"

#include "diagnostics/log.hpp"
#include "platform/atomic_file.hpp"

#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>

namespace app {

void composeSprites(ts2::scene::Image& picture, const std::vector<ts2::render::Sprite>& sprites,
                    const std::vector<ts2::tga::Pixels>& pictures) {
    const int w = static_cast<int>(picture.width), h = static_cast<int>(picture.height);
    if (!picture.hasPixels()) return;
    static const ts2::tga::Pixels white{1, 1, {255, 255, 255, 255}};
    for (const auto& s : sprites) {
        const ts2::tga::Pixels& p = s.picture >= 0 && static_cast<std::size_t>(s.picture) < pictures.size()
                                        ? pictures[static_cast<std::size_t>(s.picture)]
                                        : white;
        if (p.width <= 0 || p.height <= 0 || p.rgba.size() < static_cast<std::size_t>(p.width) * p.height * 4) continue;
        if (!(s.x1 > s.x0) || !(s.y1 > s.y0)) continue;
        const int px0 = std::max(0, static_cast<int>(std::floor(s.x0))),
                  px1 = std::min(w, static_cast<int>(std::ceil(s.x1)));
        const int py0 = std::max(0, static_cast<int>(std::floor(s.y0))),
                  py1 = std::min(h, static_cast<int>(std::ceil(s.y1)));
        for (int y = py0; y < py1; ++y) {
            const float cy = static_cast<float>(y) + 0.5f;
            if (cy < s.y0 || cy >= s.y1) continue;
            const float v = s.t0 + (cy - s.y0) / (s.y1 - s.y0) * (s.t1 - s.t0);
            const int iy = std::clamp(static_cast<int>(std::floor(v * static_cast<float>(p.height))), 0, p.height - 1);
            for (int x = px0; x < px1; ++x) {
                const float cx = static_cast<float>(x) + 0.5f;
                if (cx < s.x0 || cx >= s.x1) continue;
                const float u = s.s0 + (cx - s.x0) / (s.x1 - s.x0) * (s.s1 - s.s0);
                const int ix =
                    std::clamp(static_cast<int>(std::floor(u * static_cast<float>(p.width))), 0, p.width - 1);
                const std::uint8_t* src = &p.rgba[(static_cast<std::size_t>(iy) * static_cast<std::size_t>(p.width) +
                                                   static_cast<std::size_t>(ix)) *
                                                  4];
                const float a = static_cast<float>(src[3]) / 255.0f * s.color[3];
                std::uint8_t* dst =
                    &picture.pixels[(static_cast<std::size_t>(y) * picture.width + static_cast<std::size_t>(x)) * 4];
                for (int c = 0; c < 3; ++c) {
                    const float value = static_cast<float>(src[c]) * s.color[static_cast<std::size_t>(c)] * a +
                                        static_cast<float>(dst[c]) * (1.0f - a);
                    dst[c] = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0l, 255l));
                }
            }
        }
    }
}

void Game::writePicture(const ts2::render::Camera& camera, const std::filesystem::path& path) {
    auto picture = renderer.drawPicture(camera, static_cast<unsigned>(std::max(windowWidth, 1)),
                                        static_cast<unsigned>(std::max(windowHeight, 1)));
    if (!picture) throw std::runtime_error("couldn't save the picture");
    uiSprites_.clear();
    screen.draw(static_cast<double>(ts2::platform::ticksNs()) / 1e9, uiSprites_);
    scaleSprites(uiSprites_, uiScale, spriteScratch_);
    composeSprites(*picture, spriteScratch_, screen.pictures());
    for (std::size_t i = 3; i < picture->pixels.size(); i += 4) picture->pixels[i] = 255;
    std::vector<std::byte> png;
    const auto sink = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::byte>*>(context);
        const auto* p = static_cast<const std::byte*>(data);
        bytes->insert(bytes->end(), p, p + size);
    };
    if (!stbi_write_png_to_func(sink, &png, static_cast<int>(picture->width), static_cast<int>(picture->height), 4,
                                picture->pixels.data(), static_cast<int>(picture->width * 4)))
        throw std::runtime_error("couldn't save the picture");
    try {
        ts2::platform::writeFileAtomically(path, png);
    } catch (const std::exception&) {
        throw std::runtime_error("couldn't save the picture");
    }
    const auto text = path.u8string();
    ts2::log::write(ts2::log::Level::info, "wrote " + std::string(text.begin(), text.end()));
}

} // namespace app
