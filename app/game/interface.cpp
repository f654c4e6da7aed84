// The interface layer of a frame: the pictures the windows changed, uploaded a few a frame, and
// the screen's sprites in window pixels handed to the renderer.

#include "app/game/game.hpp"
#include "app/game/interface_uploads.hpp"

#include <algorithm>

namespace app {

namespace {
// Moves changed pictures from the screen to the renderer in two steps. choosePictureUploads takes
// indices out of a pending set, and uploadChangedPictures copies their pixels into scene images
// and hands those over in one call. The set outlives the call, so a picture not chosen waits there
// for a later one.
bool hasPixels(const std::vector<ts2::tga::Pixels>& pictures, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= pictures.size()) return false;
    const auto& p = pictures[static_cast<std::size_t>(index)];
    return p.width > 0 && p.height > 0 && !p.rgba.empty();
}
} // namespace

void choosePictureUploads(std::set<int>& pending, const std::vector<ts2::render::Sprite>& sprites,
                          const std::vector<ts2::tga::Pixels>& pictures, std::vector<int>& chosen) {
    chosen.clear();
    const auto take = [&](std::set<int>::iterator it) {
        const int index = *it;
        if (hasPixels(pictures, index)) chosen.push_back(index);
        return pending.erase(it);
    };
    if (pending.empty()) return;
    // Taking an index erases it, so a picture shown by several sprites is chosen once. These do
    // not count towards the limit below.
    for (const auto& sprite : sprites)
        if (const auto it = pending.find(sprite.picture); it != pending.end()) take(it);
    std::size_t further = 0;
    // With 1 to 20 pending and none on screen, 1 to 16 leave now and 17 to 20 wait; indices
    // dropped for lack of pixels count too.
    for (auto it = pending.begin(); it != pending.end() && further < kPictureUploadsOffScreen; ++further) it = take(it);
}

void Game::uploadChangedPictures() {
    for (const int index : screen.takeChangedPictures()) pendingPictures.insert(index);
    choosePictureUploads(pendingPictures, spriteScratch_, screen.pictures(), chosenPictures);
    if (chosenPictures.empty()) return;
    const auto& pictures = screen.pictures();
    // Resized before the loop takes addresses: growing the list later would leave the entries
    // pointing at moved images.
    if (pictureImages.size() < chosenPictures.size()) pictureImages.resize(chosenPictures.size());
    pictureEntries.clear();
    for (std::size_t i = 0; i < chosenPictures.size(); ++i) {
        const auto& p = pictures[static_cast<std::size_t>(chosenPictures[i])];
        ts2::scene::Image& image = pictureImages[i];
        image.width = static_cast<std::uint32_t>(p.width);
        image.height = static_cast<std::uint32_t>(p.height);
        image.pixels.assign(p.rgba.begin(), p.rgba.end());
        pictureEntries.push_back({chosenPictures[i], &image});
    }
    renderer.setPictures(pictureEntries);
}

} // namespace app
