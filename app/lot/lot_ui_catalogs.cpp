// The buy and build catalogs each frame: their object lists read from the simulation's
// definitions, the build scripts' lists, coverings and fences read once when their mode is first
// used (their pictures on two tasks of their own), the eyedropper's picks, the grid of the mode
// with its pictures made within a budget, and the recolour swatches of the catalog's details and
// of the Design Tool.

#include "app/lot/catalog_lists.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/lot_ui.hpp"
#include "content/covering_catalog.hpp"
#include "content/picture_ops.hpp"
#include "content/text_format.hpp"
#include "content/ui_data.hpp"
#include "diagnostics/log.hpp"
#include "platform/lowercase.hpp"
#include "sim/vm/code_source.hpp"
#include "ui/screen.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

namespace app {

namespace {

// Edge in pixels of the square grid pictures. The picture caches use it as part of their keys, so
// the picture tasks' results must be filed under this same value to be found again.
constexpr std::uint32_t kThumbnailSize = 40;
// Edge of the larger picture in the details. takeDrawnPicture fits a drawn preview to this size,
// and each recolour option is asked for at this size as well as at kSwatchSize.
constexpr std::uint32_t kPreviewSize = 117;
constexpr int kSwatchSize = 44;
constexpr std::uint32_t kModelNames = 0x85;
constexpr std::uint32_t kDesignTexts = 0x7FA7DC7C, kDesignCaption = 0x00930015;

// A multi-tile object's parts other than its lead stay out of the catalogs.
bool nonLeadPart(const ts2::sim::ObjectType& t) { return t.word(10) != 0 && t.word(11) != 0xFFFF; }

// Takes the grid's 1-based entry number: 1 reads list[0], while 0 or a number past the end gives
// null. The pointer leads into the list itself, so the list must outlive whatever use the grid
// makes of it.
template <typename Entry>
const ts2::tga::Pixels* entryPicture(const std::vector<Entry>& list, int n) {
    if (n < 1 || static_cast<std::size_t>(n) > list.size()) return nullptr;
    const auto& p = list[static_cast<std::size_t>(n - 1)].pictures.thumbnail;
    return p ? &*p : nullptr;
}

const ts2::tga::Pixels* entryPreview(const LotUi::EntryPictures& pictures) {
    return pictures.preview ? &*pictures.preview : nullptr;
}

// A task's result once it is ready; a task that threw gives none, logged once.
std::optional<std::map<std::uint32_t, ts2::tga::Pixels>>
readyPictures(std::future<std::map<std::uint32_t, ts2::tga::Pixels>>& future) {
    // Waiting zero seconds only polls, so a frame never blocks on a running task. get() leaves the
    // future invalid, so the result is handed out once and later frames stop at the valid() test.
    if (!future.valid() || future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return std::nullopt;
    try {
        return future.get();
    } catch (const std::exception& e) {
        ts2::log::warnOnce(std::string("catalogs: a picture task failed: ") + e.what(), __FILE__, __LINE__);
        // An empty map rather than no value: the failed future is spent by get(), the caller
        // merges nothing, and the entries without a picture are then made by the catalogs' own
        // thumbnail calls.
        return std::map<std::uint32_t, ts2::tga::Pixels>{};
    }
}

std::optional<std::string> modelNameOf(ts2::sim::CodeSource& code, const ts2::sim::CodeSource::Definition& d) {
    // Two 16-bit words make one 32-bit text index, word 73 being the high half: words 73 = 1 and
    // 72 = 2 give 0x00010002. The cast comes before the shift so that the high half is shifted as
    // an unsigned 32-bit value.
    const std::uint32_t index = std::uint32_t(d.type.word(73)) << 16 | d.type.word(72);
    return code.text(d.group, kModelNames, index);
}

} // namespace

namespace {

// The lead definitions that `listed` takes, as the entries it makes of them, in order of price
// (word 18), those of one price in the order the code source lists them.
template <class Object, class Listed>
std::vector<Object> objectsByPrice(ts2::sim::CodeSource& code, Listed listed) {
    // The price travels beside each entry because the entry types made by `listed` need not hold
    // it; it is dropped again once the order is settled.
    std::vector<std::pair<std::uint16_t, Object>> records;
    for (const std::uint32_t guid : code.definitions()) {
        const auto* d = code.definition(guid);
        // These tests hold for both catalogs and run before `listed`, which therefore sees only
        // existing lead definitions whose word 16 is zero.
        if (!d || nonLeadPart(d->type) || d->type.word(16) != 0) continue;
        if (const std::optional<Object> object = listed(static_cast<int>(guid), d->type))
            records.emplace_back(d->type.word(18), *object);
    }
    // The sort has to be stable: entries of equal price would otherwise lose the code source's
    // order. Prices 50a, 20, 50b come out as 20, 50a, 50b.
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Object> out;
    out.reserve(records.size());
    for (auto& r : records) out.push_back(std::move(r.second));
    return out;
}

} // namespace

std::vector<BuyCatalogPanel::Object> buyCatalogObjects(ts2::sim::CodeSource& code) {
    return objectsByPrice<BuyCatalogPanel::Object>(
        code, [](int guid, const auto& t) -> std::optional<BuyCatalogPanel::Object> {
            // Both words must be nonzero for an object to be listed for buying. Word 40 is then a
            // field of the entry too, so an entry never carries a zero there.
            if (t.word(39) == 0 || t.word(40) == 0) return std::nullopt;
            return BuyCatalogPanel::Object{guid, t.word(40), t.word(94)};
        });
}

std::vector<BuildCatalogPanel::Object> buildCatalogObjects(ts2::sim::CodeSource& code) {
    return objectsByPrice<BuildCatalogPanel::Object>(
        code, [](int guid, const auto& t) -> std::optional<BuildCatalogPanel::Object> {
            // Word 69 alone decides here, apart from the words the buy catalog tests, so one
            // definition can pass both filters and stand in both lists.
            if (t.word(69) == 0) return std::nullopt;
            return BuildCatalogPanel::Object{guid, t.word(69), t.word(74)};
        });
}

// The order of the steps matters. Lists are read before the eyedropper's picks, which wait for
// them, and the picks are settled before the grid of the mode is shown. The swatch flag is cleared
// last because both the object catalog and the Design Tool read it.
void LotUi::showCatalogs(LotLife& life) {
    auto& code = life.simulation().codeSource;
    // 1, 2. The object lists, read the first time their mode shows.
    if (mode == 1 && buyCatalogPanel.objects.empty()) buyCatalogPanel.setObjects(buyCatalogObjects(code));
    // An empty list stands in for a "not loaded" flag, so as long as the panel holds no objects
    // the definitions are read again on the next frame in this mode.
    if (mode == 2 && buildCatalogPanel.objects.empty()) buildCatalogPanel.setObjects(buildCatalogObjects(code));
    // 3. The build scripts' lists.
    if (!productFolders.empty()) {
        // This list is read in whatever mode comes first, once the product folders are known; the
        // two below wait for build mode.
        if (!listSixLoaded) {
            // The flag is raised before the work, here and in the steps below, so a read that
            // throws is not tried again on every later frame.
            listSixLoaded = true;
            buildListSix(code);
        }
        if (mode == 2 && !listSevenLoaded) {
            listSevenLoaded = true;
            buildListSeven(code);
        }
        if (mode == 2 && !wallToolsLoaded && buildCatalogPanel.lists[0].empty()) {
            wallToolsLoaded = true;
            buildWallTools();
        }
    }
    // 4. Coverings, for build mode and for the eyedropper in buy mode.
    if ((mode == 2 || (mode == 1 && tool == 2)) && !coveringsLoaded && buildCatalogPanel.coverings.empty() &&
        !installFolder.empty()) {
        coveringsLoaded = true;
        // The entries, once read, are kept apart from the panel's list; only the first read goes
        // to the product folders.
        if (coverings.empty()) {
            for (const ts2::content::CatalogPattern& p : ts2::content::readPatterns(productFolders)) {
                // The index is taken before the push, so it is the place the new entry will have.
                // The maps hold indexes rather than pointers, which a growing vector would
                // invalidate.
                const std::size_t at = coverings.size();
                coverings.push_back({p.isWall ? 1 : 0, p.guid, p.name, p.description, ts2::lowercase(p.filename),
                                     p.subsort, saturatedPrice(p.cost)});
                // The first pattern with a given id wins; a later duplicate still joins the list,
                // but a lookup leads to the first. The wall flag is part of the key because a wall
                // and a floor covering may share an id.
                coveringsById.try_emplace({p.isWall, p.guid}, at);
                // The file name in this key was lower-cased just above, so a lookup must
                // lower-case its name as well.
                coveringsByFile.try_emplace({p.isWall, coverings.back().file}, at);
            }
        }
        std::vector<std::pair<std::uint32_t, bool>> list;
        std::vector<BuildCatalogPanel::Covering> shown;
        for (const CoveringEntry& c : coverings) {
            list.emplace_back(c.id, c.kind == 1);
            shown.push_back({static_cast<int>(c.id), c.kind == 1, c.material});
        }
        if (!coveringPicturesStarted) {
            coveringPicturesStarted = true;
            // std::async copies its arguments, so the task works on its own path and list while
            // this thread goes on using the coverings. The started flag matters too: assigning
            // over a future that is still running would wait for that task.
            coveringPicturesFuture = std::async(std::launch::async, coveringPicturesTask, buildThumbnailsPath, list);
        }
        buildCatalogPanel.setCoverings(std::move(shown));
    }
    // 5. Fences: the half walls, then the fences with the scripts' arches after them.
    if (mode == 2 && !fencesLoaded && !installFolder.empty()) {
        fencesLoaded = true;
        fenceListA = ts2::content::readHalfWallCatalog(productFolders);
        const ts2::content::BuildCatalog catalog = ts2::content::readBuildCatalog(productFolders);
        const auto texts = [&](const ts2::content::TextResource& set) -> std::vector<std::string> {
            ts2::ui::Screen* screen = uiScreen();
            // No screen, no set name or a failed read all give an empty list. The fences are still
            // listed then, only without the scripts' texts and prices.
            if (!screen || set.name.empty()) return {};
            try {
                return screen->ui.texts(ts2::dbpf::instanceOfName(set.name), set.instance, 1);
            } catch (const std::exception&) {
                return {};
            }
        };
        const auto record = [](const std::vector<std::string>& strings, std::uint32_t id, std::int64_t index,
                               bool shown) {
            ts2::content::CatalogFence f;
            f.guid = id;
            f.shown = shown;
            // Three strings belong to each index: price, name, description. Index 2 reads strings
            // 6, 7 and 8 and needs at least nine. The test is made in signed 64-bit numbers, so a
            // negative index is refused instead of wrapping to a huge one.
            if (index >= 0 && 3 * index + 2 < static_cast<std::int64_t>(strings.size())) {
                const auto i = static_cast<std::size_t>(3 * index);
                f.price = catalogNumber(strings[i]);
                f.name = strings[i + 1];
                f.description = strings[i + 2];
            }
            return f;
        };
        const auto fenceTexts = texts(catalog.fenceText);
        std::vector<ts2::content::CatalogFence> scriptFences;
        for (const ts2::content::FenceEntry& e : catalog.fences)
            scriptFences.push_back(record(fenceTexts, e.id, e.catalogTextIndex, e.inCatalog));
        // Fences go on with their shown flag set from the script, whether in the catalog or not,
        // whereas the arches below are dropped here when the script keeps them out.
        fenceListB = ts2::content::buildFenceCatalog(productFolders, scriptFences);
        const auto archTexts = texts(catalog.fenceArchText);
        std::vector<ts2::content::CatalogFence> arches;
        for (const ts2::content::FenceArch& a : catalog.fenceArches) {
            if (!a.inCatalog) continue;
            arches.push_back(record(archTexts, a.id, a.catalogTextIndex, true));
            // Arch ids are remembered so that the picture task can be told, by the flag in its
            // list, which entries are arches. The set must be filled before that list is built.
            fenceListBObjects.insert(a.id);
        }
        std::stable_sort(arches.begin(), arches.end(), [](const auto& a, const auto& b) { return a.price < b.price; });
        // Only the arches were sorted by price. They follow the fences as a block, so a cheap arch
        // still stands after a dear fence.
        fenceListB.insert(fenceListB.end(), arches.begin(), arches.end());
        std::vector<int> idsA, idsB;
        std::vector<std::pair<std::uint32_t, bool>> list;
        for (const auto& f : fenceListA) {
            idsA.push_back(static_cast<int>(f.guid));
            list.emplace_back(f.guid, fenceListBObjects.count(f.guid) != 0);
        }
        for (const auto& f : fenceListB) {
            idsB.push_back(static_cast<int>(f.guid));
            list.emplace_back(f.guid, fenceListBObjects.count(f.guid) != 0);
        }
        buildCatalogPanel.setFenceListA(std::move(idsA));
        buildCatalogPanel.setFenceListB(std::move(idsB));
        if (!fencePicturesStarted) {
            fencePicturesStarted = true;
            // One task serves both fence lists, and showFenceCatalog collects its result whichever
            // of the two is open.
            fencePicturesFuture = std::async(std::launch::async, fencePicturesTask, buildThumbnailsPath, list);
        }
    }
    // 6. A railing or arch the eyedropper picked.
    if (pendingFenceB != 0) {
        if (mode != 2) {
            // A pick is dropped when build mode is left. Within build mode it waits until the
            // fences have been read, which step 5 does in this same call once the install folder
            // is known.
            pendingFenceB = 0;
        } else if (fencesLoaded) {
            // Set before step 8, so showFenceCatalog already highlights the picked entry in this
            // frame if its tool is open.
            chosenFenceB = pendingFenceB;
            buildCatalogPanel.pickFenceBEntry(static_cast<int>(pendingFenceB));
            pendingFenceB = 0;
        }
    }
    // 7. An object the eyedropper picked, once its grid has entries.
    if (pendingPick != 0) {
        // Stays true in a mode without an object grid, so the pick is forgotten there. In modes 1
        // and 2 an empty list keeps it waiting; once there are entries it is tried a single time,
        // whether or not the entry is found.
        bool done = true;
        if (mode == 1) {
            if (buyCatalogPanel.objects.empty()) done = false;
            else buyCatalogPanel.pickEntry(static_cast<int>(pendingPick));
        } else if (mode == 2) {
            // The stairs tool is taken up only if the grid really had the entry and the eyedropper
            // had marked it as a stair.
            if (buildCatalogPanel.objects.empty()) done = false;
            else if (buildCatalogPanel.pickEntry(static_cast<int>(pendingPick)) && pendingPickIsStair)
                stairsToolPicked = true;
        }
        if (done) {
            pendingPick = 0;
            pendingPickIsStair = false;
        }
    }
    // 8. The grid of the mode.
    if (mode == 1) {
        showCatalog(life, buyCatalogPanel.grid);
    } else if (mode == 2) {
        CatalogGrid& grid = buildCatalogPanel.grid;
        // Walls and floors share one function, told apart by the flag. The two fence lists share
        // another, which gets its list and a reference to that list's own chosen id.
        switch (buildCatalogPanel.tool) {
        case 0: showCatalog(life, grid); break;
        case 1: showCoveringCatalog(grid, true); break;
        case 2: showCoveringCatalog(grid, false); break;
        case 3: showWallToolCatalog(grid); break;
        case 4: showFenceCatalog(grid, fenceListA, chosenFenceA); break;
        case 5: showFenceCatalog(grid, fenceListB, chosenFenceB); break;
        case 6: showPlatformCatalog(grid); break;
        case 7: showElevationCatalog(grid); break;
        default: break;
        }
    }
    // 9. Swatches that arrived go to the open Design Tool.
    if (swatchesChanged && designGrid.window >= 0) {
        // The rows are built anew, which lets designThumbnail return the pictures that have
        // arrived since the tool was opened.
        shownDesignItems = designToolItems(life);
        designGrid.updateItems(shownDesignItems);
    }
    // Cleared even when neither the details nor the Design Tool is open: both build their rows
    // afresh on opening, so nothing is lost.
    swatchesChanged = false;
}

void LotUi::showCatalog(LotLife& life, CatalogGrid& grid) {
    auto& code = life.simulation().codeSource;
    // A stair goes to the stairs tool and leaves catalogClick and pendingObjectGrid as they were.
    // Any other object is left in those two for the code that acts on a click.
    const auto record = [&](int id) {
        const auto guid = static_cast<std::uint32_t>(id);
        if (const auto stair = stairIds.find(guid); stair != stairIds.end()) {
            chosenStair = stair->second;
            stairsToolPicked = true;
        } else {
            catalogClick = guid;
            pendingObjectGrid = &grid;
        }
    };
    // The exchange empties the request while reading it, so each click is handled once. A request
    // here only records the entry; pendingChoice below records it and fills the details too.
    if (const auto clicked = std::exchange(grid.pendingInfo, std::nullopt)) record(*clicked);
    if (const auto chosen = std::exchange(grid.pendingChoice, std::nullopt)) {
        record(*chosen);
        const auto guid = static_cast<std::uint32_t>(*chosen);
        // Remembered per grid, because option picks and late swatches arrive in later frames, when
        // the request itself is gone.
        chosenOfGrid[&grid] = guid;
        if (const auto* d = code.definition(guid)) {
            CatalogGrid::Info info;
            // True if the last object recorded came from this grid. It decides whether the
            // recolour options found below also become activeBuyOptions.
            const bool current = pendingObjectGrid == &grid;
            if (const auto built = buildObjects.find(guid); built != buildObjects.end()) {
                info.name = built->second.name;
                info.price = ts2::content::moneyText(built->second.price);
                info.description = built->second.description;
                info.preview = entryPreview(built->second.pictures);
            } else {
                // Objects without a buildObjects entry take their texts from the catalog text set
                // that word 41 names, string 0 for the name and 1 for the description; a missing
                // text becomes an empty one.
                info.name = code.catalogText(d->group, d->type.word(41), 0).value_or("");
                info.description = code.catalogText(d->group, d->type.word(41), 1).value_or("");
                info.price = ts2::content::moneyText(d->type.word(18));
                info.showFooter = true;
            }
            info.extra = catalogRatingsText(d->type.words);
            // Reached by objects outside buildObjects and by those inside it that have no preview
            // of their own.
            if (!info.preview)
                info.preview =
                    objectThumbnail(life, guid, static_cast<int>(kPreviewSize), static_cast<int>(kPreviewSize), 0);
            const auto rows = catalogRecolourOptions(life, guid, current);
            for (const SwatchRow& row : rows) {
                PagedItems items;
                items.thumbnails = row.small;
                // The value of a swatch is its index in the row, the same index by which
                // previewJobOf looks up an option among a part's choices.
                for (std::size_t i = 0; i < row.small.size(); ++i) items.values.push_back(i);
                items.chosen = row.marked;
                info.options.push_back(std::move(items));
                info.previews.push_back(row.large);
            }
            grid.showInfo(info);
        }
    }
    // An option picked in the details asks the game for a preview of the entry in it.
    if (std::exchange(grid.optionPickedForUi, false))
        if (const auto shown = chosenOfGrid.find(&grid); shown != chosenOfGrid.end())
            if (auto job = previewJobOf(shown->second, grid.chosenOptions())) {
                // The grid is stored with the job because the picture comes back later through
                // takeDrawnPicture, which needs to know whose details to update.
                previewJob = std::move(job);
                previewGrid = &grid;
            }
    // Swatches that arrived since show in the details' option rows.
    if (swatchesChanged)
        if (const auto shown = chosenOfGrid.find(&grid); shown != chosenOfGrid.end())
            grid.updateOptions(optionRows(life, shown->second, pendingObjectGrid == &grid));
    // Pictures: the visible entries within the budget, then the others ahead of their pages.
    const auto cached = [&](std::uint32_t guid) {
        // The size key holds 40 in both halves, 0x00280028 or 2621480. It must match the key under
        // which objectThumbnail files these pictures, or finished ones would count as missing and
        // use up the budgets.
        return thumbnailCache.count({0, kThumbnailSize + (kThumbnailSize << 16), guid}) != 0;
    };
    const std::uint64_t start = catalogClock.ns();
    grid.showThumbnails([&](int id) -> const ts2::tga::Pixels* {
        const auto guid = static_cast<std::uint32_t>(id);
        if (const auto built = buildObjects.find(guid); built != buildObjects.end() && built->second.pictures.thumbnail)
            return &*built->second.pictures.thumbnail;
        // Pictures already cached are returned however late it is. For the others the clock is
        // read before the work starts, so one slow picture can overrun the budget; a null leaves
        // the entry for a later frame.
        if (!cached(guid) && catalogClock.ns() - start > kVisibleBudgetNs) return nullptr;
        return objectThumbnail(life, guid, static_cast<int>(kThumbnailSize), static_cast<int>(kThumbnailSize), 0);
    });
    // The pictures made ahead have a budget of their own, counted from here, so a costly visible
    // page does not use it up.
    const std::uint64_t prepare = catalogClock.ns();
    for (const int id : grid.ids) {
        const auto guid = static_cast<std::uint32_t>(id);
        // Passing over the cached entries lets the work move along the grid from frame to frame
        // instead of starting over at its head.
        if (cached(guid)) continue;
        if (catalogClock.ns() - prepare >= kPrepareBudgetNs) break;
        objectThumbnail(life, guid, static_cast<int>(kThumbnailSize), static_cast<int>(kThumbnailSize), 0);
    }
    grid.markEntries([&](int id) { return life.canAfford(static_cast<std::uint32_t>(id)); });
}

// Works on what catalogRecolourOptions stored for this object, so that must have run first.
// Anything but exactly two parts with two choices gives no job.
std::optional<LotUi::DrawJob> LotUi::previewJobOf(std::uint32_t guid, const std::vector<std::uint64_t>& chosen) const {
    const auto found = recolourOptions.find(guid);
    if (found == recolourOptions.end()) return std::nullopt;
    const auto& [parts, modelOfSubset] = found->second;
    if (parts.size() != 2 || chosen.size() != 2) return std::nullopt;
    DrawJob job;
    job.guid = guid;
    job.preview = true;
    for (std::size_t i = 0; i < 2; ++i) {
        // A choice out of range ends the loop. For the first part that leaves the key empty and no
        // job results; for the second the job keeps the first part alone.
        if (chosen[i] >= parts[i].choices.size()) break;
        const RecolourOption& option = parts[i].choices[chosen[i]];
        const auto mapped = modelOfSubset.find(ts2::content::RecolourCatalog::modelKey(option.subsetName));
        // The model that supplies the subset comes first, and the option's own model name serves
        // when the subset is not mapped.
        const std::string key = mapped != modelOfSubset.end() ? mapped->second : option.modelName;
        if (i == 0) {
            job.key = key;
            job.second = option.subsetName;
            job.third = option.name;
        } else if (ts2::lowercase(key) == ts2::lowercase(job.key)) {
            job.pairs.emplace_back(option.name, option.subsetName);
        }
    }
    if (job.key.empty()) return std::nullopt;
    return job;
}

void LotUi::showCoveringCatalog(CatalogGrid& grid, bool wall) {
    // Finished pictures replace any made here in the meantime. Until the task is done, the
    // allowance below fills the grid a few at a time.
    if (auto ready = readyPictures(coveringPicturesFuture))
        for (auto& [id, picture] : *ready) coveringPictures.insert_or_assign({id, kThumbnailSize}, std::move(picture));
    const auto choose = [&](int id) {
        (wall ? wallCoveringId : floorCoveringId) = static_cast<std::uint32_t>(id);
        (wall ? coveringToolPicked : floorToolPicked) = true;
    };
    if (const auto clicked = std::exchange(grid.pendingInfo, std::nullopt)) choose(*clicked);
    if (const auto chosen = std::exchange(grid.pendingChoice, std::nullopt)) {
        const auto id = static_cast<std::uint32_t>(*chosen);
        // An id not found among the coverings changes neither the details nor the chosen tool.
        if (const auto found = coveringsById.find({wall, id}); found != coveringsById.end()) {
            const CoveringEntry& c = coverings[found->second];
            CatalogGrid::Info info;
            info.name = c.name;
            info.price = ts2::content::moneyText(c.price);
            info.description = c.description;
            info.preview = coveringThumbnail(id, wall, kPreviewSize);
            info.showFooter = true;
            grid.showInfo(info);
            choose(*chosen);
        }
    }
    // Limits by count, not time, how many new pictures one call may make. Cached entries cost
    // nothing, so with all pictures at hand the allowance is never touched.
    int allowance = kNewCoveringPictures;
    grid.showThumbnails([&](int id) -> const ts2::tga::Pixels* {
        const auto key = std::pair{static_cast<std::uint32_t>(id), kThumbnailSize};
        // A stored entry may be empty. It then counts as an answer, no picture, and is not tried
        // again.
        if (const auto hit = coveringPictures.find(key); hit != coveringPictures.end())
            return hit->second ? &*hit->second : nullptr;
        if (allowance <= 0) return nullptr;
        --allowance;
        return coveringThumbnail(key.first, wall, kThumbnailSize);
    });
}

void LotUi::showFenceCatalog(CatalogGrid& grid, const std::vector<ts2::content::CatalogFence>& list,
                             std::uint32_t& chosen) {
    if (auto ready = readyPictures(fencePicturesFuture))
        for (auto& [id, picture] : *ready) fencePictures.insert_or_assign({id, kThumbnailSize}, std::move(picture));
    const std::uint64_t start = catalogClock.ns();
    // A plain click moves the choice but does not take up the tool; that happens below, and only
    // for an id found in this list.
    if (const auto clicked = std::exchange(grid.pendingInfo, std::nullopt))
        chosen = static_cast<std::uint32_t>(*clicked);
    if (const auto picked = std::exchange(grid.pendingChoice, std::nullopt)) {
        const auto id = static_cast<std::uint32_t>(*picked);
        const auto found =
            std::find_if(list.begin(), list.end(), [&](const ts2::content::CatalogFence& f) { return f.guid == id; });
        if (found != list.end()) {
            chosen = id;
            wallToolPicked = true;
            CatalogGrid::Info info;
            info.name = found->name;
            info.price = ts2::content::moneyText(found->price);
            info.description = found->description;
            info.preview = fenceThumbnail(id, kPreviewSize);
            grid.showInfo(info);
        }
    }
    // Zero means nothing chosen yet, so the first entry becomes the default. The reference writes
    // it back to the caller's member, and it holds from then on.
    if (chosen == 0 && !list.empty()) chosen = list.front().guid;
    if (chosen != 0) grid.highlight(static_cast<int>(chosen));
    grid.showThumbnails([&](int id) -> const ts2::tga::Pixels* {
        const auto key = std::pair{static_cast<std::uint32_t>(id), kThumbnailSize};
        if (const auto hit = fencePictures.find(key); hit != fencePictures.end())
            return hit->second ? &*hit->second : nullptr;
        if (catalogClock.ns() - start > kVisibleBudgetNs) return nullptr;
        return fenceThumbnail(key.first, kThumbnailSize);
    });
}

namespace {

// The wall-tool, platform and elevation catalogs: entries are 1-based indexes into their list.
template <typename Entry>
void showIndexedCatalog(CatalogGrid& grid, const std::vector<Entry>& list, std::size_t& chosen, bool& picked,
                        bool clickPicks) {
    // Guards both requests, since their numbers become vector indexes. In a list of three, 1 to 3
    // pass and become 0 to 2.
    const auto inside = [&](int n) { return n >= 1 && static_cast<std::size_t>(n) <= list.size(); };
    // The request is taken out even when its number is out of range, so a stale one does not
    // linger.
    if (const auto clicked = std::exchange(grid.pendingInfo, std::nullopt); clicked && inside(*clicked)) {
        chosen = static_cast<std::size_t>(*clicked - 1);
        // Platforms and terrain tools are taken up by the click alone; wall tools need the choice
        // that follows.
        if (clickPicks) picked = true;
    }
    if (const auto choice = std::exchange(grid.pendingChoice, std::nullopt); choice && inside(*choice)) {
        chosen = static_cast<std::size_t>(*choice - 1);
        picked = true;
        const Entry& e = list[chosen];
        CatalogGrid::Info info;
        info.name = e.name;
        info.price = ts2::content::moneyText(e.price);
        info.description = e.description;
        info.preview = entryPreview(e.pictures);
        grid.showInfo(info);
    }
    // `chosen` counts from 0 and the grid's entries from 1, so chosen 0 highlights entry 1.
    grid.highlight(static_cast<int>(chosen + 1));
    grid.showThumbnails([&](int n) { return entryPicture(list, n); });
}

// A terrain tool's price is its number only for a paint; the sculpt tool's number is its kind.
struct ElevationShown {
    // The field names are those showIndexedCatalog reads from its Entry type. `pictures` is there
    // to satisfy it and stays empty.
    std::string name, description;
    int price = 0;
    LotUi::EntryPictures pictures;
};

} // namespace

void LotUi::showWallToolCatalog(CatalogGrid& grid) {
    showIndexedCatalog(grid, wallTools, chosenWallTool, wallToolPicked, false);
}

void LotUi::showPlatformCatalog(CatalogGrid& grid) {
    showIndexedCatalog(grid, platforms, chosenPlatformIndex, platformToolPicked, true);
}

void LotUi::showElevationCatalog(CatalogGrid& grid) {
    std::vector<ElevationShown> shown;
    shown.reserve(terrainTools.size());
    // A paint with number 12 is shown at a price of 12, a sculpt tool at 0, whatever its number.
    for (const TerrainToolEntry& e : terrainTools) shown.push_back({e.name, e.description, e.paint ? e.number : 0, {}});
    // Pictures stay with the entries; the shown copies carry only the texts and prices.
    showIndexedCatalog(grid, shown, chosenTerrainIndex, terrainToolPicked, true);
    // A second pass, because the first found no pictures in the copies. The pointers lead into
    // terrainTools, as the copies are gone when this function returns.
    grid.showThumbnails([&](int n) { return entryPicture(terrainTools, n); });
}

// Sorts a finished job three ways: a preview for the details, an object's picture when the job has
// a guid, or else a design swatch. A picture that fails the validity check is treated like none at
// all.
void LotUi::takeDrawnPicture(const DrawJob& job, std::optional<ts2::tga::Pixels> picture) {
    if (picture && !ts2::tga::isValid(*picture)) picture.reset();
    if (job.preview) {
        if (picture && previewGrid) {
            // Kept in a member because the grid is given only a pointer to it.
            previewPicture = fitPicture(*picture, kPreviewSize, kPreviewSize);
            previewGrid->setPreview(&*previewPicture);
        }
        // Previews are not filed in any cache. Without a picture the preview already shown stays.
        return;
    }
    if (job.guid != 0) return keepDrawnObjectPicture(job, std::move(picture));
    // Must come before the next statement, which moves the picture away. Only real pictures go to
    // the store.
    if (picture && designThumbnailStore) designThumbnailStore->keep(job.storeKey, job.hash, *picture);
    // A failed drawing is recorded too, as an empty entry, so the result is known to be in.
    drawnDesignPictures.insert_or_assign({job.storeKey, job.hash}, std::move(picture));
    // Drops the entries made for this key and hash, whatever the rest of their key, so that they
    // are made again from the new result. erase() returns the next iterator, which keeps the walk
    // valid.
    for (auto it = designPictures.begin(); it != designPictures.end();)
        it = std::get<0>(it->first) == job.storeKey && std::get<1>(it->first) == job.hash ? designPictures.erase(it)
                                                                                          : std::next(it);
    designPictureRequests.erase({job.storeKey, job.hash});
    swatchesChanged = true;
}

// Finds the recolours for an object's models and asks for a small and a large picture of each. It
// also stores the options for previewJobOf, and as activeBuyOptions if `active`, so calling it is
// more than a query.
std::vector<LotUi::SwatchRow> LotUi::catalogRecolourOptions(LotLife& life, std::uint32_t guid, bool active) {
    auto& code = life.simulation().codeSource;
    const auto* lead = code.definition(guid);
    if (!lead) return {};
    std::vector<const ts2::sim::CodeSource::Definition*> definitions{lead};
    // Only the lead of a multi-tile object, with word 10 set and word 11 equal to 0xFFFF, brings
    // in its other parts, whose models can have subsets of their own.
    if (lead->type.word(10) != 0 && lead->type.word(11) == 0xFFFF)
        for (const auto* part : code.multiTileParts(*lead)) definitions.push_back(part);
    std::map<std::string, std::uint32_t> groupOfModel;
    std::vector<std::string> models;
    for (const auto* d : definitions)
        if (auto model = modelNameOf(code, *d); model && !model->empty()) {
            // The first definition with a model decides its group. The key is made before the name
            // is moved into the list below.
            groupOfModel.try_emplace(ts2::content::RecolourCatalog::modelKey(*model), d->group);
            models.push_back(std::move(*model));
        }
    std::map<std::string, std::string> modelOfSubset;
    std::vector<ts2::content::RecolourCatalog::ModelPart> parts;
    for (const DesignPart& part : life.designPartsOfModels(models, guid)) {
        modelOfSubset.try_emplace(ts2::content::RecolourCatalog::modelKey(part.subset), part.model);
        parts.push_back({part.subset, part.materialsModel, part.guid});
    }
    auto options = life.simulation().recolours.recoloursFor(parts);
    recolourOptions[guid] = {options, modelOfSubset};
    if (active) activeBuyOptions = options;
    std::vector<SwatchRow> rows;
    for (const PartRecolours& entry : options) {
        SwatchRow row;
        for (const RecolourOption& option : entry.choices) {
            const auto m = modelOfSubset.find(ts2::content::RecolourCatalog::modelKey(option.subsetName));
            const std::string& model = m != modelOfSubset.end() ? m->second : option.modelName;
            const auto g = groupOfModel.find(ts2::content::RecolourCatalog::modelKey(model));
            // A model that none of the definitions names is looked for in the lead's group.
            const std::uint32_t group = g != groupOfModel.end() ? g->second : lead->group;
            row.small.push_back(
                designThumbnail(group, model, option.subsetName, option.name, kSwatchSize, kSwatchSize));
            row.large.push_back(designThumbnail(group, model, option.subsetName, option.name,
                                                static_cast<int>(kPreviewSize), static_cast<int>(kPreviewSize)));
        }
        row.marked = entry.defaultChoice;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Reads designObject and designToolOptions, so openDesignTool must have set both. Unlike the
// catalog's rows these have only small pictures.
std::vector<LotUi::SwatchRow> LotUi::designToolSwatches(LotLife& life) {
    std::map<std::string, std::uint32_t> groupOfModel;
    std::uint32_t fallback = 0;
    for (const LotLife::ObjectModel& m : life.objectModels(designObject)) {
        groupOfModel.try_emplace(ts2::content::RecolourCatalog::modelKey(m.model), m.group);
        // The first nonzero group serves for options whose model is not among the object's own.
        if (fallback == 0) fallback = m.group;
    }
    std::map<std::string, std::string> modelOfSubset;
    for (const DesignPart& part : life.designParts(designObject))
        modelOfSubset.try_emplace(ts2::content::RecolourCatalog::modelKey(part.subset), part.model);
    std::vector<SwatchRow> rows;
    for (const PartRecolours& entry : designToolOptions) {
        SwatchRow row;
        for (const RecolourOption& option : entry.choices) {
            const auto m = modelOfSubset.find(ts2::content::RecolourCatalog::modelKey(option.subsetName));
            const std::string& model = m != modelOfSubset.end() ? m->second : option.modelName;
            const auto g = groupOfModel.find(ts2::content::RecolourCatalog::modelKey(model));
            const std::uint32_t group = g != groupOfModel.end() ? g->second : fallback;
            row.small.push_back(
                designThumbnail(group, model, option.subsetName, option.name, kSwatchSize, kSwatchSize));
        }
        row.marked = entry.defaultChoice;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<PagedItems> LotUi::designToolItems(LotLife& life) {
    std::vector<PagedItems> out;
    for (const SwatchRow& row : designToolSwatches(life)) {
        PagedItems items;
        items.thumbnails = row.small;
        for (std::size_t i = 0; i < row.small.size(); ++i) items.values.push_back(i);
        items.chosen = row.marked;
        out.push_back(std::move(items));
    }
    return out;
}

// The same rows showCatalog puts into new details, without the large pictures. Through
// catalogRecolourOptions it also refreshes the stored options.
std::vector<PagedItems> LotUi::optionRows(LotLife& life, std::uint32_t guid, bool current) {
    std::vector<PagedItems> out;
    for (const SwatchRow& row : catalogRecolourOptions(life, guid, current)) {
        PagedItems items;
        items.thumbnails = row.small;
        for (std::size_t i = 0; i < row.small.size(); ++i) items.values.push_back(i);
        items.chosen = row.marked;
        out.push_back(std::move(items));
    }
    return out;
}

// Lists only the parts whose mark differs from what is worn. Called with true and false it gives
// lists that match part by part: with choice 0 worn and 2 marked, the first holds choice 0 and the
// second choice 2.
DesignChoices LotUi::designChoices(bool worn) const {
    DesignChoices out;
    const std::vector<std::size_t> marks = designGrid.choices();
    for (std::size_t i = 0; i < designToolOptions.size() && i < marks.size(); ++i) {
        const PartRecolours& entry = designToolOptions[i];
        const std::size_t wornIndex = entry.defaultChoice, marked = marks[i];
        // Unchanged parts are left out, as are those where either index lies past the choices,
        // such as a part with none at all.
        if (wornIndex == marked || wornIndex >= entry.choices.size() || marked >= entry.choices.size()) continue;
        out.push_back(entry.choices[worn ? wornIndex : marked]);
    }
    return out;
}

bool LotUi::openDesignTool(LotLife& life, std::int16_t object, int x, int y, std::int64_t price) {
    const auto value = life.objectValue(object);
    designToolOptions = life.designOptions(object);
    ts2::ui::Screen* screen = uiScreen();
    if (!value || designToolOptions.empty() || !screen) return false;
    // Must be set before the items are built, since designToolSwatches looks up the models of this
    // object.
    designObject = object;
    shownDesignItems = designToolItems(life);
    std::string caption = screen->ui.text(kDesignTexts, kDesignCaption, 1);
    // Only the first placeholder is filled; a caption without one is shown as it is.
    if (const auto at = caption.find("%s"); at != std::string::npos)
        caption.replace(at, 2, ts2::content::moneyText(price));
    return designGrid.build(*screen, x, y, life.definitionName(value->guid), caption, shownDesignItems);
}

} // namespace app
