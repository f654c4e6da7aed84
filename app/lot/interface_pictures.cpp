// The pictures the lot interface asks the game to draw: an object's catalog picture from its
// definition's model, or a model in the materials of a recolour (a swatch or a catalog preview).
// The model is put into the lot's scene alone, drawn from its thumbnail view and taken out again.

#include "app/lot/shown_lot.hpp"

#include "app/game/game.hpp"
#include "app/lot/lot_life.hpp"

#include "content/picture_ops.hpp"
#include "diagnostics/log.hpp"
#include "platform/lowercase.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

namespace app {

namespace {

constexpr unsigned kPictureSide = 128;

ts2::render::Camera thumbnailCamera(const ts2::scene::ThumbnailView& view) {
    ts2::render::Camera camera;
    camera.eye = view.eye;
    camera.target = view.target;
    camera.verticalFov = view.fieldOfView;
    camera.up = {0, 0, 1};
    const float dx = view.eye[0] - view.target[0], dy = view.eye[1] - view.target[1], dz = view.eye[2] - view.target[2];
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    camera.near = std::max(0.01f, distance / 100);
    camera.far = std::max(10.0f, distance * 4);
    return camera;
}

} // namespace

void ShownLot::drawInterfacePicture() {
    if (!lotLife) return;
    const std::optional<LotUi::DrawJob> job = game.lotUi.nextDrawJob();
    if (!job) return;
    std::optional<ts2::tga::Pixels> picture;
    try {
        std::optional<std::pair<std::uint64_t, ts2::scene::ThumbnailView>> made;
        if (job->guid != 0 && !job->preview) {
            made = lotLife->catalogThumbnailInstance(game.scene, job->guid);
        } else {
            ts2::scene::OverridePairs pairs;
            if (!job->third.empty()) pairs.emplace_back(job->third, ts2::lowercase(job->second));
            for (const auto& [material, subset] : job->pairs) pairs.emplace_back(material, ts2::lowercase(subset));
            made = lotLife->thumbnailInstance(game.scene, job->key, pairs);
        }
        if (made) {
            const auto [index, view] = *made;
            game.renderer.syncMaterials(game.scene);
            game.renderer.syncMeshes(game.scene);
            game.renderer.putInstance(game.scene, index);
            std::vector<std::uint8_t> alone(game.scene.instances.size(), 0);
            alone[index] = 1;
            game.renderer.setShownInstances(std::move(alone));
            auto image = game.renderer.drawPicture(thumbnailCamera(view), kPictureSide, kPictureSide);
            // The instance leaves the scene and the renderer, and the lot shows as before.
            lotLife->clearInstance(game.scene, index);
            game.renderer.putInstance(game.scene, index);
            game.renderer.setShownInstances(std::vector<std::uint8_t>(shownInstances));
            if (image)
                picture = ts2::tga::unpremultiply(ts2::tga::Pixels{static_cast<std::int32_t>(image->width),
                                                                   static_cast<std::int32_t>(image->height),
                                                                   std::move(image->pixels)});
        }
    } catch (const std::exception& e) {
        ts2::log::warnOnce(std::string("an interface picture can't be drawn: ") + e.what(), __FILE__, __LINE__);
    }
    game.lotUi.takeDrawnPicture(*job, std::move(picture));
}

} // namespace app
