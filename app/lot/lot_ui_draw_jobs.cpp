// The pictures the game draws for the interface, one a frame: the catalog details' preview, the
// pictures of objects that have none of their own (or were asked to be drawn again) and the
// recolour swatches; and where each drawing goes when the game hands it back.

#include "app/lot/catalog_lists.hpp"
#include "app/lot/lot_ui.hpp"
#include "content/picture_ops.hpp"

#include <iterator>
#include <utility>

namespace app {

namespace {

constexpr std::uint32_t kPreviewSize = 117;

} // namespace

std::optional<LotUi::DrawJob> LotUi::nextDrawJob() {
    if (previewJob) return std::exchange(previewJob, std::nullopt);
    if (!thumbnailJobs.empty()) {
        DrawJob job = std::move(thumbnailJobs.begin()->second);
        thumbnailJobs.erase(thumbnailJobs.begin());
        return job;
    }
    if (!designPictureRequests.empty()) {
        DrawJob job = std::move(designPictureRequests.begin()->second);
        designPictureRequests.erase(designPictureRequests.begin());
        return job;
    }
    return std::nullopt;
}

void LotUi::redrawThumbnail(int id) {
    const auto guid = static_cast<std::uint32_t>(id);
    drawnThumbnails.erase(guid);
    std::erase_if(thumbnailCache, [guid](const auto& entry) { return entry.first.guid == guid; });
    redrawRequested.insert(guid);
}

void LotUi::takeDrawnPicture(const DrawJob& job, std::optional<ts2::tga::Pixels> picture) {
    if (picture && !ts2::tga::isValid(*picture)) picture.reset();
    if (job.preview) {
        if (picture && previewGrid) {
            previewPicture = fitPicture(*picture, kPreviewSize, kPreviewSize);
            previewGrid->setPreview(&*previewPicture);
        }
        return;
    }
    if (job.guid != 0) {
        redrawRequested.erase(job.guid);
        if (picture && job.hash != 0) {
            if (!objectThumbnailStore) objectThumbnailStore.emplace(objectThumbnailsPath);
            objectThumbnailStore->keep(job.storeKey, job.hash, *picture);
        }
        drawnThumbnails.insert_or_assign(job.guid, std::move(picture));
        std::erase_if(thumbnailCache, [&](const auto& entry) { return entry.first.guid == job.guid; });
        changedThumbnails.insert(job.guid);
        shownObject = 0; // the object panel shows its object again, with the new picture
        return;
    }
    if (picture && designThumbnailStore) designThumbnailStore->keep(job.storeKey, job.hash, *picture);
    drawnDesignPictures.insert_or_assign({job.storeKey, job.hash}, std::move(picture));
    for (auto it = designPictures.begin(); it != designPictures.end();)
        it = std::get<0>(it->first) == job.storeKey && std::get<1>(it->first) == job.hash ? designPictures.erase(it)
                                                                                          : std::next(it);
    designPictureRequests.erase({job.storeKey, job.hash});
    swatchesChanged = true;
}

} // namespace app
