// The catalogs' pictures: recolour swatches from the design-mode thumbnails or drawn by the game,
// covering and fence pictures from the build-mode thumbnails, each fitted once per size and kept
// (also as "none"), and the two tasks that read a whole catalog's pictures on their own threads.

#include "app/lot/catalog_lists.hpp"
#include "app/lot/lot_ui.hpp"
#include "content/covering_catalog.hpp"
#include "content/picture_ops.hpp"

#include <utility>

namespace app {

// Gives a picture for a box of width by height. The subtractions are unsigned and rely on the
// check before them: neither side is larger by then. A 100 by 60 picture in a 128 by 128 box
// starts at 14, 34.
ts2::tga::Pixels fitPicture(const ts2::tga::Pixels& picture, std::uint32_t width, std::uint32_t height) {
    if (picture.width > width || picture.height > height) return ts2::tga::resizeBox(picture, width, height);
    return ts2::tga::placeOnCanvas(picture, width, height, static_cast<int>((width - picture.width) / 2),
                                   static_cast<int>((height - picture.height) / 2));
}

namespace {

constexpr int kStoreSize = 512;
constexpr std::uint32_t kListSize = 40;

// Turns a cache entry into what the thumbnail methods return: null for a remembered "none", else a
// pointer into the entry itself. Callers don't own the picture and mustn't keep the pointer past
// the clearing or replacing of that entry.
const ts2::tga::Pixels* pointerTo(const std::optional<ts2::tga::Pixels>& picture) {
    return picture ? &*picture : nullptr;
}

// Checks validity on both sides of the fitting, so a broken source or a failed fit ends up as
// "none" rather than as an unusable picture in a cache.
std::optional<ts2::tga::Pixels> fitted(std::optional<ts2::tga::Pixels> picture, std::uint32_t width,
                                       std::uint32_t height) {
    if (!picture || !ts2::tga::isValid(*picture)) return std::nullopt;
    ts2::tga::Pixels out = fitPicture(*picture, width, height);
    if (!ts2::tga::isValid(out)) return std::nullopt;
    return out;
}

// Shared body of the two tasks. It opens a store of its own from the path and touches no LotUi
// state, which lets it run beside the interface thread. The meaning of the flag is left to the
// lookup.
template <typename Lookup>
std::map<std::uint32_t, ts2::tga::Pixels>
picturesOf(const std::filesystem::path& path, const std::vector<std::pair<std::uint32_t, bool>>& list, Lookup lookup) {
    const ts2::content::CoveringColors store(path);
    std::map<std::uint32_t, ts2::tga::Pixels> out;
    for (const auto& [id, flag] : list) {
        // The first picture found for an id stays. An id without a picture gets no entry, so a
        // later pair with the same id but another flag still has its chance.
        if (out.count(id)) continue;
        if (auto picture = fitted(lookup(store, id, flag), kListSize, kListSize)) out.emplace(id, std::move(*picture));
    }
    return out;
}

} // namespace

// Path and list are taken by value so that the thread works on its own copies while LotUi changes
// its members. The flag of each pair tells wall coverings from the others.
std::map<std::uint32_t, ts2::tga::Pixels> coveringPicturesTask(std::filesystem::path path,
                                                               std::vector<std::pair<std::uint32_t, bool>> list) {
    return picturesOf(path, list, [](const ts2::content::CoveringColors& store, std::uint32_t id, bool wall) {
        return store.thumbnailOfMaterial(wall, ts2::content::hexGuid(id), kStoreSize);
    });
}

// Here the flag picks between the two id lookups of the store, the same choice fenceThumbnail
// makes through fenceListBObjects.
std::map<std::uint32_t, ts2::tga::Pixels> fencePicturesTask(std::filesystem::path path,
                                                            std::vector<std::pair<std::uint32_t, bool>> list) {
    return picturesOf(path, list, [](const ts2::content::CoveringColors& store, std::uint32_t id, bool first) {
        return first ? store.thumbnailById(id, kStoreSize) : store.otherThumbnailById(id, kStoreSize);
    });
}

// Looks in the fitted pictures, then the store, then the drawings already made, and last queues a
// drawing request. Null therefore means a bad size, a remembered "none" or a drawing still
// awaited; the caller can't tell these apart.
const ts2::tga::Pixels* LotUi::designThumbnail(std::uint32_t group, std::string_view model, std::string_view subset,
                                               std::string_view material, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    // The design-mode store sits beside the object thumbnails and stays on the folder it opened on.
    if (!designThumbnailStore)
        designThumbnailStore.emplace(objectThumbnailsPath.empty()
                                         ? std::filesystem::path()
                                         : objectThumbnailsPath.parent_path() / "DesignModeThumbnails.package");
    const std::uint32_t key =
        ts2::content::ObjectThumbnails::thumbnailKey(static_cast<std::int32_t>(group), model, subset, material);
    const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    // Both sizes share one number, width in the upper 16 bits: 128 by 96 gives 0x800060. Sizes
    // have to stay below 65536 to keep their keys apart.
    const auto cacheKey = std::tuple{group, key, h | w << 16};
    if (const auto hit = designPictures.find(cacheKey); hit != designPictures.end()) return pointerTo(hit->second);
    std::optional<ts2::tga::Pixels> result;
    if (auto kept = designThumbnailStore->keptPicture(group, key, 128)) {
        result = fitted(std::move(kept), w, h);
    } else {
        const auto drawn = drawnDesignPictures.find({group, key});
        if (drawn == drawnDesignPictures.end()) {
            // Requests are keyed without the size, so asking for the same picture in two sizes
            // queues one job, and its drawing later serves both.
            if (!designPictureRequests.count({group, key})) {
                DrawJob job;
                job.key = std::string(model);
                job.second = std::string(subset);
                job.third = std::string(material);
                job.storeKey = group;
                job.hash = key;
                designPictureRequests.emplace(std::pair{group, key}, std::move(job));
            }
            // Returns before the cache is written; otherwise the wait would be remembered as
            // "none" and the drawing never shown.
            return nullptr; // asked again once the drawing arrives
        }
        // Fits a copy, as the drawing must stay whole for other sizes.
        result = fitted(drawn->second, w, h);
    }
    return pointerTo(designPictures.insert_or_assign(cacheKey, std::move(result)).first->second);
}

// Falls back from the store to a picture drawn from the covering's texture. If neither yields one,
// "none" is cached and the lookup isn't repeated for that id and size until the cache entry goes,
// as in setBuildThumbnailsPath.
const ts2::tga::Pixels* LotUi::coveringThumbnail(std::uint32_t id, bool wall, std::uint32_t size) {
    if (const auto hit = coveringPictures.find({id, size}); hit != coveringPictures.end())
        return pointerTo(hit->second);
    if (!coveringThumbnailStore) coveringThumbnailStore.emplace(buildThumbnailsPath);
    const std::string name = ts2::content::hexGuid(id);
    std::optional<ts2::tga::Pixels> result;
    if (auto kept = coveringThumbnailStore->thumbnailOfMaterial(wall, name, kStoreSize)) {
        result = fitted(std::move(kept), size, size);
    } else if (coveringTexture) {
        if (const auto texture = coveringTexture(id, wall); texture && ts2::tga::isValid(*texture)) {
            ts2::tga::Pixels drawing = ts2::content::CoveringColors::drawPicture(*texture, wall);
            // The store gets the drawing before the next line moves it away; swapping the two
            // would hand over an emptied picture.
            coveringThumbnailStore->drawThumbnail(wall, name, drawing);
            result = fitted(std::move(drawing), size, size);
        }
    }
    return pointerTo(coveringPictures.insert_or_assign({id, size}, std::move(result)).first->second);
}

// Uses the same store as the coverings, opened by whichever of the two methods is called first.
// There is no drawing step here, so a fence missing from the store is cached as "none".
const ts2::tga::Pixels* LotUi::fenceThumbnail(std::uint32_t id, std::uint32_t size) {
    if (const auto hit = fencePictures.find({id, size}); hit != fencePictures.end()) return pointerTo(hit->second);
    if (!coveringThumbnailStore) coveringThumbnailStore.emplace(buildThumbnailsPath);
    auto found = fenceListBObjects.count(id) ? coveringThumbnailStore->thumbnailById(id, kStoreSize)
                                             : coveringThumbnailStore->otherThumbnailById(id, kStoreSize);
    return pointerTo(fencePictures.insert_or_assign({id, size}, fitted(std::move(found), size, size)).first->second);
}

// The store is only dropped here and opens on the new path at the next request. Both caches must
// go with it, since their pictures and their "none" entries came from the old path. Design
// pictures stay, as they use a different path.
void LotUi::setBuildThumbnailsPath(std::filesystem::path path) {
    buildThumbnailsPath = std::move(path);
    coveringThumbnailStore.reset();
    coveringPictures.clear();
    fencePictures.clear();
    // A task still running finishes unseen; its future's result is dropped with it.
    coveringPicturesFuture = {};
    fencePicturesFuture = {};
}

} // namespace app
