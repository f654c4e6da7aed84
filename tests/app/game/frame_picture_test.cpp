// The message box's picture frame: the picture centred, the overlay blended over it, the mask's
// alpha; nothing when a frame picture is missing, differs in size or is too small.

#include "app/game/frame_picture.hpp"

#include <gtest/gtest.h>

namespace {

using ts2::tga::Pixels;

// Repeats one colour w × h times, so rgba holds exactly w * h * 4 bytes; the damaged-frame case
// later breaks just that length.
Pixels filled(int w, int h, std::array<std::uint8_t, 4> rgba) {
    Pixels p;
    p.width = w;
    p.height = h;
    for (int i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), rgba.begin(), rgba.end());
    return p;
}

// Rows are stored one after another, four bytes a pixel. Nothing checks the range, so x and y must
// lie inside the picture.
std::array<std::uint8_t, 4> pixel(const Pixels& p, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * 4;
    return {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2], p.rgba[i + 3]};
}

TEST(FramedPicture, CentresBlendsAndMasks) {
    const Pixels frame = filled(5, 4, {100, 100, 100, 255});
    Pixels overlay = filled(5, 4, {0, 0, 0, 0});
    overlay.rgba[(1 * 5 + 2) * 4 + 0] = 255; // half-opaque red over the picture at (2, 1)
    overlay.rgba[(1 * 5 + 2) * 4 + 3] = 128;
    // The mask's colour is 0 throughout, so black leaking from it into the result would show; its
    // alpha is 200 except at (0, 0), where byte 3 is cleared.
    Pixels mask = filled(5, 4, {0, 0, 0, 200});
    mask.rgba[3] = 0;
    const Pixels picture = filled(2, 2, {0, 200, 0, 255}); // lands at ((5-2)/2, (4-2)/2) = (1, 1)

    const auto framed = app::framedPicture(picture, frame, overlay, mask);
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->width, 5);
    EXPECT_EQ(framed->height, 4);
    // A masked-out pixel keeps the frame's colour and loses only its alpha.
    EXPECT_EQ(pixel(*framed, 0, 0), (std::array<std::uint8_t, 4>{100, 100, 100, 0}));
    EXPECT_EQ(pixel(*framed, 1, 1), (std::array<std::uint8_t, 4>{0, 200, 0, 200}));
    EXPECT_EQ(pixel(*framed, 2, 2), (std::array<std::uint8_t, 4>{0, 200, 0, 200}));
    // One column right of the picture the frame's grey returns, with alpha 200 from the mask and
    // not the frame's own 255.
    EXPECT_EQ(pixel(*framed, 3, 1), (std::array<std::uint8_t, 4>{100, 100, 100, 200}));
    // (127 x 0 + 255 x 128 + 127) / 255 = 128; (127 x 200 + 127) / 255 = 100.
    EXPECT_EQ(pixel(*framed, 2, 1), (std::array<std::uint8_t, 4>{128, 100, 0, 200}));
}

TEST(FramedPicture, NothingWithoutAFittingFrame) {
    const Pixels frame = filled(4, 4, {1, 1, 1, 255}), picture = filled(2, 2, {9, 9, 9, 255});
    // One byte short: 63 bytes where 4 × 4 pixels need 64. The sizes still agree, so only a check
    // of the data's length can refuse it.
    Pixels broken = frame;
    broken.rgba.pop_back();
    struct Case {
        const char* what;
        std::optional<Pixels> frame, overlay, mask;
        Pixels picture;
    };
    const std::vector<Case> cases = {
        {"no frame", std::nullopt, frame, frame, picture},
        {"no overlay", frame, std::nullopt, frame, picture},
        {"no mask", frame, frame, std::nullopt, picture},
        {"overlay of another size", frame, filled(4, 3, {0, 0, 0, 0}), frame, picture},
        {"mask of another size", frame, frame, filled(3, 4, {0, 0, 0, 0}), picture},
        {"picture wider than the frame", frame, frame, frame, filled(5, 1, {0, 0, 0, 0})},
        {"picture higher than the frame", frame, frame, frame, filled(1, 5, {0, 0, 0, 0})},
        {"damaged frame", broken, broken, broken, picture},
    };
    for (const auto& c : cases) EXPECT_FALSE(app::framedPicture(c.picture, c.frame, c.overlay, c.mask)) << c.what;
    // Equal size is the limit that still fits, leaving offsets of (4 - 4) / 2 = 0.
    EXPECT_TRUE(app::framedPicture(filled(4, 4, {0, 0, 0, 0}), frame, frame, frame)) << "as large as the frame";
}

} // namespace
