// A picture in the message box's frame: the simulation's dialogs show a Sim's or an object's
// picture inside the install's frame, with the frame's gloss over it and its mask cutting the
// corners.

#include "app/game/frame_picture.hpp"
#include "app/game/game.hpp"

#include "content/ui_data.hpp"
#include "diagnostics/log.hpp"

namespace app {

namespace {

bool wellFormed(const ts2::tga::Pixels& p) {
    return p.width >= 0 && p.height >= 0 &&
           p.rgba.size() == static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4;
}

// Blends `above` onto `below` at (x, y) by the drawn pixel's alpha, keeping the alpha below.
void drawOnto(ts2::tga::Pixels& below, const ts2::tga::Pixels& above, int x0, int y0) {
    for (int y = 0; y < above.height; ++y) {
        const int ty = y0 + y;
        if (ty < 0 || ty >= below.height) continue;
        for (int x = 0; x < above.width; ++x) {
            const int tx = x0 + x;
            if (tx < 0 || tx >= below.width) continue;
            const std::uint8_t* s = &above.rgba[(static_cast<std::size_t>(y) * above.width + x) * 4];
            std::uint8_t* d = &below.rgba[(static_cast<std::size_t>(ty) * below.width + tx) * 4];
            const unsigned a = s[3];
            for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(((255 - a) * d[c] + s[c] * a + 127) / 255);
        }
    }
}

} // namespace

std::optional<ts2::tga::Pixels> framedPicture(const ts2::tga::Pixels& picture,
                                              const std::optional<ts2::tga::Pixels>& frame,
                                              const std::optional<ts2::tga::Pixels>& overlay,
                                              const std::optional<ts2::tga::Pixels>& mask) {
    if (!frame || !overlay || !mask || !wellFormed(*frame) || !wellFormed(*overlay) || !wellFormed(*mask) ||
        !wellFormed(picture) || overlay->width != frame->width || overlay->height != frame->height ||
        mask->width != frame->width || mask->height != frame->height || frame->width < picture.width ||
        frame->height < picture.height)
        return std::nullopt;
    ts2::tga::Pixels result = *frame;
    drawOnto(result, picture, (frame->width - picture.width) / 2, (frame->height - picture.height) / 2);
    drawOnto(result, *overlay, 0, 0);
    for (std::size_t i = 3; i < result.rgba.size(); i += 4) result.rgba[i] = mask->rgba[i];
    return result;
}

std::optional<ts2::tga::Pixels> Game::framePicture(const ts2::tga::Pixels& picture) {
    constexpr std::uint32_t group = 0x499DB772;
    auto framed = framedPicture(picture, uiData.image(group, 0xE9000005), uiData.image(group, 0xE9000006),
                                uiData.image(group, 0xE9000007));
    if (!framed)
        ts2::log::warnOnce("message box: its picture frame is missing, the picture is left out", __FILE__, __LINE__);
    return framed;
}

} // namespace app
