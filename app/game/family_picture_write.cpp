// The household's family picture written by a lot save: its Sims placed on the family picture
// stage in the lot's live scene, drawn, taken out again, and the picture put into the
// neighborhood's family pictures package, which the save commits with the lot.

#include "app/game/family_picture.hpp"

#include "app/game/game.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/shown_lot.hpp"
#include "content/save_transaction.hpp"
#include "diagnostics/log.hpp"
#include "formats/jpeg.hpp"
#include "platform/child_named.hpp"
#include "platform/name_key.hpp"
#include "platform/save_file_ops.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/world.hpp"

#include <exception>
#include <string>
#include <utility>

namespace app {

namespace fs = std::filesystem;
namespace scene = ts2::scene;

namespace {

constexpr std::uint32_t kFamilyPictureType = 0x8C3CE95A;
constexpr std::uint32_t kFamilyPictureGroup = 0xFFFFFFFF;

void warn(const std::string& text) { ts2::log::write(ts2::log::Level::warning, text); }

// The folder's child of that name in any letter case; the name as given when there is none.
fs::path childOrNamed(const fs::path& folder, const std::string& name) {
    fs::path found = ts2::platform::childNamed(folder, ts2::paths::nameKeyOf(name));
    return found.empty() ? folder / name : found;
}

// Takes the picture actors out of the scene and the renderer, and gives the renderer back the lot
// view's shown list, however the drawing between ended.
class PictureActorsCleanUp {
public:
    PictureActorsCleanUp(Game& game, LotLife& life, std::vector<PictureActor>& actors)
        : game_(game), life_(life), actors_(actors) {}
    PictureActorsCleanUp(const PictureActorsCleanUp&) = delete;
    PictureActorsCleanUp& operator=(const PictureActorsCleanUp&) = delete;
    ~PictureActorsCleanUp() {
        try {
            for (const PictureActor& picture : actors_) {
                life_.clearActorInstances(game_.scene, picture.actor);
                putActorInstances(game_.renderer, game_.scene, picture.actor);
            }
            game_.renderer.setShownInstances(std::vector<std::uint8_t>(game_.shownLot->shownInstances));
        } catch (const std::exception& e) {
            warn(std::string("save: the family picture's Sims can't be taken out of the lot: ") + e.what());
        }
        actors_.clear();
    }

private:
    Game& game_;
    LotLife& life_;
    std::vector<PictureActor>& actors_;
};

} // namespace

fs::path familyPicturesPath(const fs::path& neighborhoodFolder) {
    fs::path folder = neighborhoodFolder.lexically_normal();
    if (folder.filename().empty()) folder = folder.parent_path();
    return childOrNamed(childOrNamed(folder, "Thumbnails"), folder.filename().string() + "_FamilyThumbnails.package");
}

void putFamilyPicture(ts2::dbpf::PackageImage& package, std::uint32_t household, std::vector<std::byte> picture) {
    package.setResource({kFamilyPictureType, kFamilyPictureGroup, household, 0}, std::move(picture));
}

void placePictureActors(const ts2::sim::FamilyPicture& layout, const scene::FamilyPictureStage& stage,
                        const MakePictureActor& make, std::vector<PictureActor>& actors) {
    for (const auto& pose : layout.poses) {
        const auto mark = stage.marks.find(pose.slot);
        if (mark == stage.marks.end()) continue;
        auto actor = make(pose.neighborId, mark->second);
        if (!actor) continue;
        actors.push_back({std::move(*actor), poseClipName(pose.animation)});
    }
}

void putActorInstances(ts2::render::IRenderer& renderer, const scene::Scene& scene, const scene::Actor& actor) {
    for (const auto& part : actor.parts)
        if (part.instance < scene.instances.size()) renderer.putInstance(scene, part.instance);
    for (const auto& attachment : actor.attachments)
        if (attachment.instance < scene.instances.size()) renderer.putInstance(scene, attachment.instance);
}

std::optional<std::pair<fs::path, std::vector<std::byte>>> Game::writeFamilyPicture() {
    // The picture is a part of the save the player doesn't ask for: nothing that goes wrong with
    // it, a damaged package or a failing renderer, may cost the save of the lot.
    try {
        LotLife* life = shownLife();
        if (!life) return std::nullopt;
        const auto household = life->simulation().world.householdFamily();
        if (!household) return std::nullopt;
        const fs::path path = familyPicturesPath(neighborhoodFile);
        std::vector<std::byte> bytes;
        try {
            ts2::platform::SaveFileOps ops;
            bytes = ts2::content::readWholeFile(path, ops);
        } catch (const std::exception&) {}
        if (bytes.empty()) {
            warn("save: the neighborhood has no family pictures package, so the household's picture is not written");
            return std::nullopt;
        }
        // Taken apart before drawing, so that a damaged package costs no drawing.
        ts2::dbpf::PackageImage package(bytes);
        const auto picture = familyPicture();
        if (!picture) return std::nullopt;
        auto encoded = ts2::tga::encodeJpegAlfa(*picture);
        if (encoded.empty()) {
            warn("save: the household's family picture can't be encoded");
            return std::nullopt;
        }
        putFamilyPicture(package, *household, std::move(encoded));
        return std::make_pair(path, package.toBytes());
    } catch (const std::exception& e) {
        warn(std::string("save: the household's family picture is not written: ") + e.what());
        return std::nullopt;
    }
}

std::optional<ts2::tga::Pixels> Game::familyPicture() {
    LotLife* life = shownLife();
    if (!life || !shownLot) return std::nullopt;
    const auto layout = life->familyPicture();
    if (!layout) return std::nullopt;
    if (!layout->refusal.empty()) {
        warn("save: the household's family picture is not drawn, as it needs a rule not known yet: " + layout->refusal);
        return std::nullopt;
    }
    const auto stage = life->familyPictureStage(*layout);
    if (!stage) {
        warn("save: the family picture's stage can't be read from the game's files");
        return std::nullopt;
    }
    std::vector<PictureActor> actors;
    const PictureActorsCleanUp cleanUp(*this, *life, actors);
    placePictureActors(
        *layout, *stage,
        [this, life](std::int16_t neighbor, const scene::Transform& mark) {
            return life->familyPictureActor(scene, neighbor, mark);
        },
        actors);
    renderer.syncMaterials(scene);
    renderer.syncMeshes(scene);
    for (const PictureActor& picture : actors) putActorInstances(renderer, scene, picture.actor);
    return drawFamilyPicture(scene, renderer, life->animations, actors, *stage);
}

} // namespace app
