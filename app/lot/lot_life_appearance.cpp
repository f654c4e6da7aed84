// What the Change Appearance dialog offers a Sim on the lot: its record of hairs, the hairs of a
// colour, the makeup, facial hair and glasses choices, which of their categories offer anything,
// the makeup worn; and the dialog's pictures: one Sim per hair choice and the view of the Sim.

#include "app/lot/lot_life.hpp"

#include "diagnostics/log.hpp"
#include "formats/property_set.hpp"
#include "scene/assets.hpp"
#include "scene/portrait_stages.hpp"
#include "scene/scene.hpp"
#include "scene/sim_animations.hpp"
#include "scene/sim_pictures.hpp"
#include "scene/sims.hpp"
#include "sim/lot_simulation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <future>
#include <set>

namespace app {

namespace {

using ts2::scene::CatalogPart;
using ts2::scenegraph::Link;

constexpr std::uint32_t kEveryday = 1;
constexpr std::uint32_t kHairBins = 128, kOverlayBins = 16;
constexpr std::uint32_t kElder = 16;
// Used by overlayKinds in place of the record's own hair colour when the age is kElder.
constexpr const char* kGreyHair = "00000005-0000-0000-0000-000000000000";

// A catalog job's result, waited for; a future that was never started is an error too.
template <class T>
const T& waitFor(const std::shared_future<T>& job) {
    // Calling get() on a future without a shared state is undefined, so that case is made an
    // exception. get() itself blocks until the job ends and rethrows what the job threw.
    if (!job.valid()) throw std::future_error(std::future_errc::no_state);
    return job.get();
}

bool listed(const std::vector<std::uint32_t>& list, std::uint32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The overlays that suit the age, gender and species (and the colour, when given).
std::vector<const CatalogPart*> fittingOverlays(const LotLife::OverlayList& list, std::uint32_t age, int gender,
                                                int species, std::optional<std::string> colour) {
    return ts2::scene::fittingOverlays(list.entries, {age, static_cast<std::uint32_t>(gender),
                                                      static_cast<std::uint32_t>(species), std::move(colour)});
}

// The last part of the look's everyday face list; null without one.
const Link* everydayFace(const ts2::scene::MadeLook& look) {
    // The pointer returned is into the look's own lists, so the look must outlive it.
    const auto faces = look.lists.find(ts2::scene::listKey(kEveryday, 2));
    return faces == look.lists.end() || faces->second.empty() ? nullptr : &faces->second.back();
}

} // namespace

// Goes from the object to its neighbor id and on to the character file, then reads the made look
// that the rest of the record is drawn from. A break in that chain, or a file that can't be read,
// gives a default record.
LotLife::AppearanceHairs LotLife::appearanceHairs(std::int16_t id) {
    const auto& world = simulation_->world;
    const ts2::sim::SimObject* object = world.object(id);
    const std::int16_t neighbor = object ? world.neighborIdOf(*object) : std::int16_t{0};
    const auto file = neighbor != 0 ? simulation_->characterFileOf(neighbor) : std::nullopt;
    if (!file) return {};
    AppearanceHairs record;
    try {
        // The character package is used under a LocalGroupScope, as in wornMakeup and
        // simViewActor; the scope ends with the try block.
        const ts2::scene::LocalGroupScope groups(assets);
        assets.useCharacterPackage(*file);
        // A look held in changedSimLooks wins over the one in the file, which is then not read for
        // it.
        if (const auto changed = changedSimLooks.find(neighbor); changed != changedSimLooks.end())
            record.madeLook = changed->second;
        else if (auto read = ts2::scene::readMadeLook(assets, *file)) record.madeLook = std::move(*read);
        else return {};
    } catch (const std::exception& e) {
        ts2::log::warnOnce(
            fmt::format("Change Appearance: a character file that can't be read offers no hairs: {}", e.what()),
            "app/lot_life_sims", 593);
        return {};
    }
    const auto& properties = record.madeLook.properties;
    record.age = ts2::propertyset::uintValue(properties, "age");
    // Values are brought to ones the matching can use: any gender but 1 becomes 2, and a species
    // of 0 becomes 1.
    record.gender = ts2::propertyset::uintValue(properties, "gender") == 1 ? 1 : 2;
    const std::uint32_t species = ts2::propertyset::uintValue(properties, "species");
    record.species = species == 0 ? 1 : static_cast<int>(species);
    if (const auto colour = properties.find("haircolor"); colour != properties.end())
        record.hairColour = colour->second;
    record.hairs = hairChoices(record.age, record.gender, record.species, record.hairColour, false);
    for (std::size_t n = 0; n < record.outfitHairs.size(); ++n) {
        // The shift binds before the or, so each outfit has its own bit above the low 16: n = 0
        // looks up 0x10001 and n = 3 looks up 0x80001. The last part of the list is taken; an
        // outfit without one keeps its default.
        const auto list = record.madeLook.lists.find(0x10000u << n | 1);
        if (list != record.madeLook.lists.end() && !list->second.empty()) record.outfitHairs[n] = list->second.back();
    }
    record.characterFile = file->string();
    record.neighborId = neighbor;
    return record;
}

// Returns the keys of the everyday hairs that fit. The binned hair list is built on the first
// call, which waits for both catalog jobs and throws if one failed; once built, it is reused.
std::vector<Link> LotLife::hairChoices(std::uint32_t age, int gender, int species, const std::string& colour,
                                       bool exactColour) {
    if (!hairList) {
        const auto& catalog = waitFor(outfitCatalog);
        const auto& bins = waitFor(catalogBins);
        hairList = ts2::scene::binnedPartPointers(bins, catalog, kHairBins);
    }
    ts2::scene::PartChoiceFilter filter;
    filter.age = age;
    filter.gender = static_cast<std::uint32_t>(gender);
    filter.species = static_cast<std::uint32_t>(species);
    filter.kinds = 1;
    filter.category = kEveryday;
    // An empty colour leaves the hair tone out of the filter.
    if (!colour.empty()) filter.hairTone = colour;
    const std::string key = ts2::scene::guidKey(colour);
    std::vector<Link> links;
    // With exactColour, hairs that pass the filter are still dropped unless their tone equals the
    // colour's key; without it the filter alone decides.
    for (const CatalogPart* part : ts2::scene::fittingParts(*hairList, filter))
        if (!exactColour || part->hairTone == key) links.push_back(part->key);
    return links;
}

const LotLife::OverlayList& LotLife::overlayCatalog() {
    if (overlayListStarted) return overlayList;
    // Set before the waits, so building the list is attempted once: if a job throws, later calls
    // return the list as it stands without waiting again.
    overlayListStarted = true;
    const auto& catalog = waitFor(outfitCatalog);
    const auto& bins = waitFor(catalogBins);
    for (auto& binned : ts2::scene::catalogBinEntries(bins, catalog, kOverlayBins)) {
        overlayList.entries.push_back(binned.part);
        if (binned.icon) overlayList.links.emplace(binned.part->key, *binned.icon);
    }
    return overlayList;
}

// Offers one choice per family: the first fitting part of the wanted subtypes and bins stands for
// it, with its icon link if there is one. An empty bins list accepts every bin.
std::vector<ChangeAppearanceDialog::OverlayChoice> LotLife::overlayChoices(std::uint32_t age, int gender, int species,
                                                                           const std::string& colour,
                                                                           const std::vector<std::uint32_t>& subtypes,
                                                                           const std::vector<std::uint32_t>& bins) {
    const bool colourApplies = !ts2::scene::isAllZeros(ts2::scene::guidKey(colour));
    const OverlayList& list = overlayCatalog();
    std::vector<ChangeAppearanceDialog::OverlayChoice> choices;
    std::set<std::string> families;
    for (const CatalogPart* part :
         fittingOverlays(list, age, gender, species, colourApplies ? std::optional(colour) : std::nullopt)) {
        if (!listed(subtypes, part->subtype) || (!bins.empty() && !listed(bins, part->bin))) continue;
        // Must follow the subtype and bin test: a part turned away there would otherwise use up
        // its family and hide a later part that qualifies.
        if (!families.insert(part->family).second) continue;
        const auto link = list.links.find(part->key);
        choices.push_back({part->family, static_cast<int>(part->product),
                           link != list.links.end() ? std::optional(link->second) : std::nullopt});
    }
    return choices;
}

// Judges the kinds from a single list of fitting overlays. A row has something to offer when a
// part has one of its subtypes and, where the row names a bin, is in that bin.
std::array<bool, 8> LotLife::overlayKinds(const AppearanceHairs& record) {
    const std::string colour = record.age == kElder ? std::string(kGreyHair) : record.hairColour;
    const auto fitting = fittingOverlays(overlayCatalog(), record.age, record.gender, record.species, colour);
    struct Row {
        std::vector<std::uint32_t> subtypes;
        std::optional<std::uint32_t> bin;
    };
    static const std::array<Row, 6> rows{
        {{{2, 6, 7}, std::nullopt}, {{5}, std::nullopt}, {{4}, std::nullopt}, {{1}, std::nullopt}, {{0}, 1}, {{0}, 2}}};
    // The first two flags are fixed and the six rows fill the rest, so row i sets kinds[i + 2]:
    // row 4, subtype 0 in bin 1, sets kinds[6].
    std::array<bool, 8> kinds{true, false};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        kinds[i + 2] = std::any_of(fitting.begin(), fitting.end(), [&row](const CatalogPart* part) {
            return listed(row.subtypes, part->subtype) && (!row.bin || part->bin == *row.bin);
        });
    }
    return kinds;
}

std::vector<std::string> LotLife::wornMakeup(const AppearanceHairs& record) {
    // A face change already recorded for the neighbor wins, and the character file isn't opened.
    if (const auto face = faceChanges.find(record.neighborId); face != faceChanges.end()) return face->second.makeup;
    const Link* face = everydayFace(record.madeLook);
    if (!face || record.characterFile.empty()) return {};
    std::vector<std::string> keys;
    try {
        const ts2::scene::LocalGroupScope groups(assets);
        assets.useCharacterPackage(record.characterFile);
        for (const auto& name : ts2::scene::faceOverlayNames(assets, *face)) keys.push_back(ts2::scene::guidKey(name));
    } catch (const std::exception& e) {
        ts2::log::warnOnce(
            fmt::format("Change Appearance: a character file that can't be read shows no makeup worn: {}", e.what()),
            "app/lot_life_sims", 825);
    }
    // After a failed read this holds just the keys gathered before it, which may be none.
    return keys;
}

std::optional<ts2::scene::Actor> LotLife::pictureActor(ts2::scene::Scene& scene, const ts2::scene::SimLook& look,
                                                       const ts2::scene::Transform& placement, const std::string& name,
                                                       const std::string& animation) {
    if (look.parts.empty()) return std::nullopt;
    return liveModels.addActor(look, placement, scene.lowestLevel(), name, animation, scene, freeInstances);
}

// Builds a look for the age and gender with the chosen hair and poses it for that age. Nothing is
// caught here: a failed catalog job throws on to the caller, whereas simViewActor logs it and
// returns nothing.
std::optional<ts2::scene::Actor> LotLife::hairPictureActor(ts2::scene::Scene& scene, std::uint32_t ageFlag, int gender,
                                                           const Link& hair) {
    const auto& catalog = waitFor(outfitCatalog);
    // Only the hair's key is read of it: a hair the catalog doesn't list is still tried.
    CatalogPart chosen;
    chosen.key = hair;
    const ts2::scene::SimLook look =
        ts2::scene::hairPictureLook(assets, catalog.parts, ageFlag, static_cast<std::uint32_t>(gender), chosen);
    for (const auto& note : look.notes)
        ts2::log::warnOnce("Change Appearance: a hair picture's Sim: " + note, "app/lot_life_sims", 834);
    return pictureActor(scene, look, ts2::scene::Transform{}, "picture",
                        ts2::scene::casPose(ts2::scene::portraitAgeIndex(static_cast<int>(ageFlag))));
}

// Works on a copy of the record's look, so trying a hair or colour leaves the record as it was.
// The order matters: the hair is set on the copy before simLook builds from it, and the makeup is
// applied to the built look last. An exception on the way is logged and gives no actor.
std::optional<ts2::scene::Actor> LotLife::simViewActor(ts2::scene::Scene& scene, const AppearanceHairs& record,
                                                       const ts2::scene::CategoryHairs& hair,
                                                       const std::vector<std::string>& makeup,
                                                       const std::string& hairColour) {
    try {
        const ts2::scene::LocalGroupScope groups(assets);
        assets.useCharacterPackage(record.characterFile);
        ts2::scene::MadeLook made = record.madeLook;
        ts2::scene::setHairColor(made, waitFor(outfitCatalog), hair, hairColour);
        ts2::scene::SimLook look = ts2::scene::simLook(assets, made, kEveryday);
        for (const auto& note : look.notes)
            ts2::log::warnOnce("Change Appearance: the Sim view's Sim: " + note, "app/lot_life_sims", 916);
        if (const Link* face = everydayFace(made))
            applySimLook(look, ts2::scene::partFaceMaterial(assets, *face), makeup);
        return pictureActor(scene, look, ts2::scene::Transform{}, "view",
                            ts2::scene::neutralStandPose(static_cast<int>(look.age)));
    } catch (const std::exception& e) {
        ts2::log::warnOnce(fmt::format("Change Appearance: the Sim view's Sim can't be built: {}", e.what()),
                           "app/lot_life_sims", 928);
        return std::nullopt;
    }
}

} // namespace app
