/*
 * Checks how pictures for the interface are picked for upload frame by frame: each call moves
 * indexes from a pending set into a list of chosen ones, and the same set goes into the next call.
 * Pictures shown by sprites come first, the others follow by rising index, and entries that can't
 * be uploaded leave the set unchosen.
 */
#include "app/game/interface_uploads.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace {

std::vector<ts2::tga::Pixels> picturesOf(int count) {
    std::vector<ts2::tga::Pixels> pictures(static_cast<std::size_t>(count));
    for (auto& p : pictures) p = ts2::tga::Pixels{1, 1, {1, 2, 3, 4}};
    return pictures;
}

ts2::render::Sprite spriteOf(int picture) {
    ts2::render::Sprite s;
    s.picture = picture;
    return s;
}

TEST(InterfaceUploads, PicturesOffScreenReachTheRendererSixteenAFrame) {
    const auto pictures = picturesOf(40);
    std::set<int> pending;
    for (int i = 0; i < 40; ++i) pending.insert(i);
    std::vector<int> chosen;
    std::vector<std::size_t> perFrame;
    std::vector<int> all;
    for (int frame = 0; frame < 4; ++frame) {
        app::choosePictureUploads(pending, {}, pictures, chosen);
        perFrame.push_back(chosen.size());
        all.insert(all.end(), chosen.begin(), chosen.end());
    }
    EXPECT_EQ(perFrame, (std::vector<std::size_t>{16, 16, 8, 0}));
    std::vector<int> expected(40);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(all, expected); // smallest first, each once
}

TEST(InterfaceUploads, ShownPicturesFirstInSpriteOrderAndEmptyOnesDropped) {
    auto pictures = picturesOf(30);
    pictures[25] = {}; // released: never uploaded
    pictures[3] = ts2::tga::Pixels{0, 0, {}};
    std::set<int> pending{1, 2, 3, 20, 21, 25, 29, 40};
    const std::vector<ts2::render::Sprite> sprites{spriteOf(29), spriteOf(-1), spriteOf(21), spriteOf(29),
                                                   spriteOf(25)};
    // The stale 99 must vanish: the list is replaced, not added to.
    std::vector<int> chosen{99};
    app::choosePictureUploads(pending, sprites, pictures, chosen);
    // Sprites give 29 and 21, as -1, the repeated 29 and the empty 25 add nothing; then 1, 2 and
    // 20 follow.
    EXPECT_EQ(chosen, (std::vector<int>{29, 21, 1, 2, 20}));
    EXPECT_TRUE(pending.empty()); // 3, 25 and 40 (outside the table) leave the set too
}

} // namespace
