// Neighbors as real houses around the entered lot: which lots are built, the house jobs that
// build them two at a time, and the taking of each finished house into the lot view scene.

#include "app/game/game.hpp"
#include "app/game/neighbor_houses.hpp"
#include "app/lot/shown_lot.hpp"

#include "app/lot/lot_frame.hpp"
#include "app/lot/lot_light.hpp"
#include "diagnostics/log.hpp"
#include "diagnostics/timing.hpp"
#include "scene/assets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

namespace app {

namespace log = ts2::log;

namespace {

// The upper limit for houses already standing and planned ones together.
constexpr std::size_t kMostRealHouses = 32;

// Rectangles are low x, low y, high x, high y. The comparisons are strict, so lots that merely
// share an edge don't overlap: {0,0,10,10} and {10,0,20,10} give false.
bool overlaps(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

// Full opacity is given as no tint at all; below 1 the color stays white and the fade goes into
// the alpha.
std::optional<std::array<float, 4>> tintOf(float fade) {
    if (fade < 1) return std::array<float, 4>{1, 1, 1, fade};
    return std::nullopt;
}

} // namespace

// Can be called again at no cost to the slots: one that has its packages, or a job opening them,
// is left alone.
void ShownLot::refreshRealHouses() {
    publishRealHouses();
    planNeighborHouses();
    // Each slot's packages are opened while the lot is first looked at, not by its first house.
    if (game.lotView.realHouses)
        for (NeighborHouseSlot& slot : houseSlots)
            if (!slot.assets && !slot.assetsJob.valid())
                slot.assetsJob = std::async(std::launch::async, [install = game.installFolder] {
                    return std::make_shared<ts2::scene::Assets>(install);
                });
}

// Rebuilds both lists of hidden imposters from realHouses, so it has to run after that list
// changes. With real houses switched off it sends empty lists, and the imposters show again though
// the houses are kept.
void ShownLot::publishRealHouses() {
    realHouseAreas.clear();
    std::set<std::int32_t> hidden;
    if (game.lotView.realHouses)
        for (const RealHouse& house : realHouses) {
            hidden.insert(static_cast<std::int32_t>(house.lotId));
            realHouseAreas.push_back(house.area);
        }
    game.renderer.setHiddenImposters(std::move(hidden));
    game.renderer.setHiddenImposterAreas(realHouseAreas);
}

void ShownLot::planNeighborHouses() {
    // Emptied before the early return, so that a missing margin or the switched off setting leaves
    // no old plan behind.
    housesToBuild.clear();
    const auto margin = builtMargins.find(shownMarginKey);
    if (margin == builtMargins.end() || !game.lotView.realHouses) return;
    // Lots are considered only if the shown margin has an imposter of them; those already standing
    // as real houses are left out below.
    std::set<std::uint32_t> candidates;
    for (const auto& imposter : margin->second.imposters) candidates.insert(imposter.lot);
    for (const auto& lot : game.neighborhood.footprints)
        if (candidates.count(lot.lotId) &&
            std::none_of(realHouses.begin(), realHouses.end(),
                         [&lot](const RealHouse& house) { return house.lotId == lot.lotId; }))
            housesToBuild.push_back(lot);
    const float ox = lotPlacement.at(0, 3), oy = lotPlacement.at(1, 3);
    // The squared distance from the lot's middle to the entered lot's origin; the order is the
    // same without the square root.
    const auto distance = [ox, oy](const ts2::scene::LotFootprint& lot) {
        const float dx = (lot.bounds[0] + lot.bounds[2]) / 2 - ox, dy = (lot.bounds[1] + lot.bounds[3]) / 2 - oy;
        return dx * dx + dy * dy;
    };
    std::stable_sort(housesToBuild.begin(), housesToBuild.end(),
                     [&distance](const auto& a, const auto& b) { return distance(a) < distance(b); });
    // With 5 houses standing, 27 places are left. The inner minimum keeps the unsigned subtraction
    // from wrapping round if more than 32 were standing. Cutting after the sort drops the farthest
    // lots.
    housesToBuild.resize(
        std::min(housesToBuild.size(), kMostRealHouses - std::min(realHouses.size(), kMostRealHouses)));
    // The nearest lot is now last, and buildNextNeighborHouse reads the list from its back.
    std::reverse(housesToBuild.begin(), housesToBuild.end());
    log::write(log::Level::info, fmt::format("lot view: {} neighbors to build as real houses", housesToBuild.size()));
}

// Offers work to both slots; a slot that is busy or still opening its packages returns at once.
void ShownLot::buildNeighborHouses() {
    buildNextNeighborHouse(0);
    buildNextNeighborHouse(1);
}

// Gathers the rectangles that take precedence over this lot's ground: the skirt source's lot and
// overlapping lots with a lower id. Comparing ids settles each overlapping pair one way, so two
// neighbors don't both give way to each other.
std::vector<std::array<float, 4>> ShownLot::coveringLots(const ts2::scene::LotFootprint& lot) const {
    std::vector<std::array<float, 4>> rectangles;
    if (skirtSource && overlaps(skirtSource->footprint.bounds, lot.bounds))
        rectangles.push_back(skirtSource->footprint.bounds);
    for (const auto& other : game.neighborhood.footprints)
        if (other.lotId < lot.lotId && overlaps(other.bounds, lot.bounds)) rectangles.push_back(other.bounds);
    return rectangles;
}

// Starts at most one job for the slot and doesn't wait for anything unfinished. New houses go
// first; a house with outdated light is chosen only when no planned lot is free.
void ShownLot::buildNextNeighborHouse(std::uint64_t s) {
    if (s >= houseSlots.size() || !game.onLot) return;
    NeighborHouseSlot& slot = houseSlots[static_cast<std::size_t>(s)];
    if (slot.houseJob.valid()) return; // busy
    if (slot.assetsJob.valid()) {
        // Asking first avoids blocking in get(), which would hold up the caller until the packages
        // are open.
        if (jobPending(slot.assetsJob)) return;
        // get() rethrows what the job threw and leaves the future invalid either way. After a
        // failure slot.assets stays empty, and the house job tries to open the packages itself.
        try {
            slot.assets = slot.assetsJob.get();
        } catch (const std::exception& e) {
            log::write(log::Level::error,
                       fmt::format("couldn't open the game's packages for the neighbors' houses: {}", e.what()));
        }
    }
    const std::string environment = lotDaylight ? lotDaylight->environment() : std::string("day");
    // A planned lot stays in housesToBuild until its result is taken, so both slots would pick the
    // same one without this check.
    const auto building = [this](std::uint32_t lot) {
        return std::any_of(houseSlots.begin(), houseSlots.end(), [lot](const NeighborHouseSlot& other) {
            return other.houseJob.valid() && other.lotId == static_cast<std::int64_t>(lot);
        });
    };
    std::optional<ts2::scene::LotFootprint> chosen;
    bool relight = false;
    for (auto it = housesToBuild.rbegin(); it != housesToBuild.rend() && !chosen; ++it)
        if (!building(it->lotId)) chosen = *it;
    // Reached when the planned lots are built or in work: looks for a house whose light was made
    // for another environment, for instance "day" after the lot's environment has changed.
    if (!chosen)
        for (const RealHouse& house : realHouses)
            if (house.lightName != environment && !building(house.lotId)) {
                chosen = house.footprint;
                relight = true;
                break;
            }
    if (!chosen) return;
    // Set before the job starts, as the other slot's check reads it as soon as houseJob is valid.
    slot.lotId = chosen->lotId;
    // Made once and then shared by the jobs; the shared pointer captured below keeps the copy
    // alive while a job reads it.
    if (!houseGround && skirtSource && skirtSource->neighborhood && skirtSource->neighborhood->scene.terrain) {
        // Only the grid is read: a copy of it keeps the jobs off the neighborhood's own terrain.
        const ts2::scene::PaintedTerrain& terrain = *skirtSource->neighborhood->scene.terrain;
        auto ground = std::make_shared<ts2::scene::PaintedTerrain>();
        ground->width = terrain.width;
        ground->height = terrain.height;
        ground->cellSize = terrain.cellSize;
        ground->heights = terrain.heights;
        houseGround = std::move(ground);
    }
    // Without a renderer the job prepares no upload. A relight needs none, because it only
    // replaces light map images of a house that is already shown.
    ts2::render::IRenderer* renderer = game.renderer.capabilities().features[6] && !relight ? &game.renderer : nullptr;
    // The job works on values captured here, so changes to the lot view while it runs don't reach
    // it. names is therefore a snapshot of lotImages, which may have grown by the time the house
    // is taken.
    slot.houseJob = std::async(std::launch::async, [install = game.installFolder, assets = slot.assets,
                                                    package = lotPackagePath(game.neighborhoodFile, chosen->lotId),
                                                    lotId = chosen->lotId, s, names = lotImages, renderer,
                                                    ponds = game.poolStylePonds, ground = houseGround,
                                                    placement = chosen->placement, covering = coveringLots(*chosen),
                                                    environment, relight]() mutable {
        NeighborBuilt built;
        built.lotId = lotId;
        built.slot = s;
        built.lightName = environment;
        built.relight = relight;
        ts2::timing::Scope whole("house: whole");
        // Exceptions end here as a log line and the failed flag, so the result still carries its
        // lot id and slot and can be matched to the plan.
        try {
            if (!assets) {
                ts2::timing::Scope scope("house: open assets");
                assets = std::make_shared<ts2::scene::Assets>(install);
            }
            built.assets = assets;
            built.scene = buildHouseScene(*assets, package, environment, built.imageNames, ponds, ground.get(),
                                          placement, covering);
            built.sharedImages = sharedImageIndices(built.imageNames, names, built.scene.textures.size());
            if (renderer) {
                ts2::timing::Scope scope("house: prepare upload");
                built.prepared = renderer->addMeshes(built.scene, built.sharedImages);
            }
        } catch (const std::exception& e) {
            log::write(log::Level::error, fmt::format("couldn't build neighbor's house, lot {}: {}", lotId, e.what()));
            built.failed = true;
        }
        return built;
    });
}

// Adds a finished house to the scene and the renderer. The order matters: indexes are noted before
// the scene grows, built.scene is read before it is moved, and pixels are released after the
// upload.
void ShownLot::takeNeighborHouse(NeighborBuilt&& taken) {
    NeighborBuilt built = std::move(taken); // destroyed on return
    // Kept even if the house itself failed, so the slot's next job needn't open the packages
    // again.
    if (built.slot < houseSlots.size() && built.assets)
        houseSlots[static_cast<std::size_t>(built.slot)].assets = built.assets;
    if (built.relight) {
        relightNeighborHouse(std::move(built));
        return;
    }
    const auto planned = std::find_if(housesToBuild.begin(), housesToBuild.end(),
                                      [&built](const auto& lot) { return lot.lotId == built.lotId; });
    // The plan may have changed while the job ran; a house it no longer lists is dropped.
    if (!game.onLot || planned == housesToBuild.end()) return;
    // A copy, since erasing the entry makes the iterator invalid. Erasing comes before the test
    // for failure, so a lot that failed isn't tried again from this plan.
    const ts2::scene::LotFootprint footprint = *planned;
    housesToBuild.erase(planned);
    if (built.failed) return;

    ts2::scene::Scene& view = game.scene;
    // Brings the renderer level with the scene as it stands, before the new house extends its
    // lists.
    game.renderer.syncMaterials(view);
    game.renderer.syncMeshes(view);
    const std::size_t firstImage = view.textures.size(), firstMesh = view.meshes.size();
    RealHouse house;
    house.firstInstance = view.instances.size();
    house.instanceCount = built.scene.instances.size();

    const std::size_t images = built.scene.textures.size();
    // Worked out again with the present lotImages, because the job compared against its older
    // snapshot.
    const std::vector<int> shared = sharedImageIndices(built.imageNames, lotImages, images);
    if (built.prepared && built.sharedImages.size() == shared.size()) {
        // Images another house brought since the job ran are shared now: the upload drops its copies.
        std::vector<std::size_t> nowShared;
        // Counts positions within the upload, which holds just the images not shared when the job
        // ran. If the job had {-1, 4, -1} and the list is now {-1, 4, 9}, image 2 is the upload's
        // number 1, and that is what gets dropped.
        std::size_t numbered = 0;
        for (std::size_t i = 0; i < images; ++i) {
            if (built.sharedImages[i] >= 0) continue;
            if (shared[i] >= 0) nowShared.push_back(numbered);
            ++numbered;
        }
        if (!nowShared.empty()) game.renderer.dropAdditionTextures(built.prepared, nowShared);
    }
    const auto sharedCount = std::count_if(shared.begin(), shared.end(), [](int i) { return i >= 0; });
    // Collects the house's images that instances use as light maps; these are the ones a later
    // relight replaces.
    std::set<std::int32_t> lightMaps;
    for (const auto& instance : built.scene.instances)
        for (const std::int32_t image : {instance.lightTexture, instance.lightTexture2})
            if (image >= 0) lightMaps.insert(image);
    // Foretells the index each new image gets in appendScene, which skips shared ones. With 100
    // images in the view and shared {-1, 4, -1}, image 0 becomes 100 and image 2 becomes 101. Both
    // the relight pairs and lotImages depend on this count matching.
    std::uint64_t next = firstImage;
    for (std::size_t i = 0; i < images; ++i) {
        if (shared[i] >= 0) continue;
        if (lightMaps.count(static_cast<std::int32_t>(i))) house.lightMapImages.emplace_back(i, next);
        if (i < built.imageNames.size() && !built.imageNames[i].empty())
            lotImages.try_emplace(built.imageNames[i], next);
        ++next;
    }
    appendScene(view, std::move(built.scene), footprint.placement, &shared);
    game.renderer.syncSceneFrom(view, std::move(built.prepared));
    // The house's instances lie in one unbroken range, which fadeRealHouses relies on as well.
    for (std::uint64_t i = house.firstInstance; i < house.firstInstance + house.instanceCount; ++i)
        game.renderer.putInstance(view, static_cast<std::size_t>(i));
    // The renderer holds them now: the lot view keeps no copy of the house's pictures and shapes.
    for (std::size_t i = firstImage; i < view.textures.size(); ++i) {
        ts2::scene::Image& image = view.textures[i];
        image.pixels = {};
        image.levels = {};
        image.compressedLevels = {};
    }
    for (std::size_t m = firstMesh; m < view.meshes.size(); ++m)
        for (ts2::scene::MeshPart& part : view.meshes[m].parts) {
            // Copies over the small fields and replaces the part, which frees its geometry without
            // having to name each buffer.
            ts2::scene::MeshPart kept;
            kept.material = part.material;
            kept.name = std::move(part.name);
            kept.opacity = part.opacity;
            kept.groupIndex = part.groupIndex;
            kept.pivot = part.pivot;
            kept.mirrorPlane = part.mirrorPlane;
            part = std::move(kept);
        }

    house.lotId = footprint.lotId;
    house.footprint = footprint;
    house.lightName = built.lightName;
    const auto& b = footprint.bounds;
    // The order changes here from low x, low y, high x, high y to low x, high x, low y, high y.
    house.area = {b[0], b[2], b[1], b[3]};
    const ts2::scene::Transform toLot = lotPlacement.inverse();
    std::array<float, 3> low{b[0], b[1], footprint.baseHeight}, high{b[2], b[3], footprint.topHeight};
    toLot.apply(low, true);
    toLot.apply(high, true);
    // Carrying the corners into the lot's space can turn them round: x from 10 to 20 may become
    // -10 to -20. Taking the minimum and maximum per axis keeps the box the right way round for
    // boxFade.
    for (std::size_t c = 0; c < 3; ++c) {
        house.box.min[c] = std::min(low[c], high[c]);
        house.box.max[c] = std::max(low[c], high[c]);
    }
    // The house must be in the list before publishing, or its imposter would go on showing along
    // with it.
    realHouses.push_back(std::move(house));
    publishRealHouses();
    auto shown = instanceVisibility();
    shownInstances = shown;
    game.renderer.setShownInstances(std::move(shown));
    log::write(log::Level::info, fmt::format("lot view: lot {} shows as a real house ({} instances, {} images shared)",
                                             footprint.lotId, realHouses.back().instanceCount, sharedCount));
}

// Swaps new light map images into a house already standing; its meshes and instances stay as they
// are. A house that has gone in the meantime is passed over.
void ShownLot::relightNeighborHouse(NeighborBuilt&& taken) {
    NeighborBuilt built = std::move(taken);
    const auto house = std::find_if(realHouses.begin(), realHouses.end(),
                                    [&built](const RealHouse& h) { return h.lotId == built.lotId; });
    if (!game.onLot || house == realHouses.end()) return;
    // Set even when the job failed; otherwise buildNextNeighborHouse would choose the same house
    // for this environment again and again.
    house->lightName = built.lightName;
    if (built.failed) return;
    ts2::scene::Scene& view = game.scene;
    std::vector<std::int32_t> changed;
    // Each pair holds the image's index in the house's own scene and its index in the view, as
    // noted by takeNeighborHouse. The rebuilt scene must number its images as before; pairs out of
    // range are skipped.
    for (const auto& [from, to] : house->lightMapImages) {
        if (from >= built.scene.textures.size() || to >= view.textures.size()) continue;
        view.textures[static_cast<std::size_t>(to)] = std::move(built.scene.textures[static_cast<std::size_t>(from)]);
        changed.push_back(static_cast<std::int32_t>(to));
    }
    // Needs the new pixels, so it comes before the loop that releases them.
    game.renderer.setLotLight(view, changed, true);
    for (const std::int32_t i : changed) {
        ts2::scene::Image& image = view.textures[static_cast<std::size_t>(i)];
        image.pixels = {};
        image.levels = {};
        image.compressedLevels = {};
    }
}

void ShownLot::fadeRealHouses(const std::array<float, 3>& eye) {
    // A range of 0 or less turns fading off, and the houses return to full opacity.
    const float range = game.lotView.propFadeDistanceSquared;
    const std::optional<float> outside =
        range > 0 ? ts2::scene::distanceOutsideRect(eye, game.scene.lotSize) : std::optional<float>();
    ts2::scene::Scene& view = game.scene;
    for (RealHouse& house : realHouses) {
        const float f = outside ? ts2::scene::boxFade(house.box, eye, *outside, range) : 1.0f;
        // An unchanged fade costs no instance updates, which is the usual case while the eye
        // rests.
        if (f == house.fade) continue;
        house.fade = f;
        const auto tint = tintOf(f);
        for (std::uint64_t i = house.firstInstance; i < house.firstInstance + house.instanceCount; ++i) {
            if (i >= view.instances.size()) break;
            // Scene and renderer each hold the tint, so both are told. At a fade of 1 this clears
            // it.
            view.instances[static_cast<std::size_t>(i)].tint = tint;
            game.renderer.setInstanceTint(static_cast<std::size_t>(i), tint);
        }
    }
}

void ShownLot::dropRealHouses() {
    // Waits for running jobs before the lists are cleared, since a house job may still be using
    // the renderer. wait() leaves the futures valid, so a slot counts as busy until its result is
    // fetched or replaced.
    for (NeighborHouseSlot& slot : houseSlots) {
        if (slot.houseJob.valid()) slot.houseJob.wait();
        if (slot.assetsJob.valid()) slot.assetsJob.wait();
    }
    realHouses.clear();
    housesToBuild.clear();
    realHouseAreas.clear();
    // With empty lists the renderer shows the neighbors' imposters again.
    game.renderer.setHiddenImposterAreas({});
    game.renderer.setHiddenImposters({});
}

} // namespace app
