/*
 * Checks two questions asked of a picture before it is used: whether it samples to one colour at
 * every level, and whether its alpha is full throughout. Each case spoils one thing in a fresh
 * copy of the same small picture, so a failure points at that change.
 */
#include "render/scene_gpu.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace ts2;

// A 4 x 2 picture of one colour with its complete chain of levels.
scene::Image plain() {
    scene::Image img;
    img.width = 4;
    img.height = 2;
    for (int i = 0; i < 8; ++i) img.pixels.insert(img.pixels.end(), {10, 20, 30, 255});
    // The levels leave out the full size: 2 x 1 takes 8 bytes and 1 x 1 takes 4.
    img.levels = {std::vector<uint8_t>{10, 20, 30, 255, 10, 20, 30, 255}, std::vector<uint8_t>{10, 20, 30, 255}};
    return img;
}

TEST(OneColourImage, OnlyPicturesSampledToOneColourEverywhere) {
    struct Case {
        const char* name;
        std::function<void(scene::Image&)> change;
        bool oneColour;
    };
    const Case cases[] = {
        {"one colour with its levels", [](scene::Image&) {}, true},
        {"one colour without levels", [](scene::Image& i) { i.levels.clear(); }, true},
        {"a single texel",
         [](scene::Image& i) {
             i = scene::Image{1, 1, {1, 2, 3, 4}, {}, 0, {}};
         },
         true},
        {"last texel's red differs", [](scene::Image& i) { i.pixels[28] = 11; }, false},
        {"first texel's alpha differs", [](scene::Image& i) { i.pixels[3] = 0; }, false},
        {"a level differs", [](scene::Image& i) { i.levels[1][2] = 31; }, false},
        {"a level of broken size", [](scene::Image& i) { i.levels[0].push_back(10); }, false},
        {"stored block-compressed",
         [](scene::Image& i) {
             // The plain pixels are still of one colour here, so it is the compressed data that
             // makes the answer no.
             i.compressedFormat = 4;
             i.compressedLevels = {std::vector<uint8_t>(8)};
         },
         false},
        {"no pixels", [](scene::Image& i) { i.pixels.clear(); }, false},
        {"pixels short of its size", [](scene::Image& i) { i.pixels.resize(28); }, false},
    };
    for (const auto& c : cases) {
        scene::Image img = plain();
        c.change(img);
        EXPECT_EQ(render::oneColourImage(img), c.oneColour) << c.name;
    }
}

TEST(OpaqueImage, EveryAlphaMustBeFull) {
    scene::Image img = plain();
    EXPECT_TRUE(render::opaqueImage(img));
    img.pixels[31] = 254;
    EXPECT_FALSE(render::opaqueImage(img));
    // The cut removes the texel with alpha 254. The seven left are all opaque, so the refusal
    // comes from the missing eighth.
    img.pixels.resize(28);
    EXPECT_FALSE(render::opaqueImage(img));
}

} // namespace
