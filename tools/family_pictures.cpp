// Writes the family pictures of a neighborhood as PNG pictures: every household's picture that its
// family pictures package holds, and with an install, the picture that a save of a lot draws of
// the household living there: laid out on the family picture stage, the Sims' actors made from
// their character files, posed in their portrait clips, drawn offscreen and given their ground
// shadow.

#include "app/game/family_picture.hpp"
#include "content/lot_reader.hpp"
#include "content/neighborhood.hpp"
#include "formats/jpeg.hpp"
#include "formats/object_definition.hpp"
#include "formats/package.hpp"
#include "platform/command_line.hpp"
#include "render/sdl_gpu_renderer.hpp"
#include "scene/animation_cache.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/sim_actor.hpp"
#include "scene/sim_animations.hpp"
#include "scene/sims.hpp"
#include "sim/family_picture.hpp"

#include <SDL3/SDL.h>
#include <fmt/format.h>

#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace scene = ts2::scene;

constexpr std::uint32_t kFamilyPictureType = 0x8C3CE95A;
constexpr std::uint32_t kObjectDefinitionType = 0x4F424A44;
// Passed to the JPEG decoder as the limit for a side of a stored picture.
constexpr std::uint32_t kMostPictureSide = 4096;
// Positions in a Sim's person data. The same three serve the neighborhood's records and the person
// objects on a lot, so the two sources can stand in for each other.
constexpr std::size_t kSpecies = 186, kAge = 58, kGender = 65;

// Writes to a neighbouring name first and renames only after success, so a failed write can't
// leave half a picture under the final name or spoil an older one there. The pixels have to be
// four bytes each with no padding between rows.
void writePng(const fs::path& path, const ts2::tga::Pixels& picture) {
    const fs::path temporary = fs::path(path).concat(".writing");
    if (!stbi_write_png(temporary.string().c_str(), picture.width, picture.height, 4, picture.rgba.data(),
                        picture.width * 4))
        throw std::runtime_error("can't write " + path.string());
    fs::rename(temporary, path);
}

// Every household picture of the package, decoded with its alpha.
int writeStoredPictures(const fs::path& neighborhood, const fs::path& out) {
    const fs::path path = app::familyPicturesPath(neighborhood);
    // A neighborhood without the package is no error: the count is 0 and the caller can still go
    // on to draw a lot's household.
    if (!fs::exists(path)) {
        fmt::print("no family pictures package {}\n", path.filename().string());
        return 0;
    }
    ts2::dbpf::Package package(path);
    int written = 0;
    for (const auto& entry : package.entries) {
        if (entry.key.type != kFamilyPictureType) continue;
        const auto bytes = package.read(entry);
        auto picture = ts2::tga::decodeJpeg(bytes, kMostPictureSide);
        // One unreadable picture stops the whole run, but the files written before it stay.
        if (!picture) throw std::runtime_error(fmt::format("household {}'s picture can't be read", entry.key.instance));
        // The pixel count is multiplied in 64 bits and tells the reader how many alpha values
        // belong to the picture.
        const auto alpha = ts2::tga::readAlfa(bytes, std::uint64_t(picture->width) * std::uint64_t(picture->height));
        // Alpha is the fourth byte of a pixel, so pixel 2 gets byte 11. Without alpha data the
        // loop does nothing and the decoder's values stay.
        for (std::size_t i = 0; i < alpha.size(); ++i) picture->rgba[4 * i + 3] = alpha[i];
        const fs::path file = out / fmt::format("family-{}.png", entry.key.instance);
        writePng(file, *picture);
        fmt::print("household {}: {} x {}{} -> {}\n", entry.key.instance, picture->width, picture->height,
                   alpha.empty() ? ", no alpha" : "", file.filename().string());
        ++written;
    }
    return written;
}

// Definition GUID to character file: the first package of the folder that gives a GUID keeps it.
std::map<std::uint32_t, fs::path> characterFiles(const fs::path& neighborhood) {
    std::map<std::uint32_t, fs::path> files;
    for (const auto& path : ts2::content::characterPackages(neighborhood)) {
        ts2::dbpf::Package package(path);
        for (const auto& entry : package.entries) {
            if (entry.key.type != kObjectDefinitionType) continue;
            const auto definition = ts2::objd::readObjectDefinition(package.read(entry));
            // A definition shorter than expected reads as 0 instead of running past its end.
            const auto word = [&](std::size_t i) -> std::uint32_t {
                return i < definition.words.size() ? definition.words[i] : 0;
            };
            // The GUID is split over two words with the high half second: 0x0100 in word 14 and
            // 0x5A3C in word 15 give 0x5A3C0100. An entry that exists already is kept.
            files.try_emplace((word(15) << 16) | word(14), path);
            // Only the first object definition of a package counts, so each file adds at most one
            // GUID.
            break;
        }
    }
    return files;
}

// Gives 0 when the record is too short to hold the index, as the reader for lot objects does.
std::int16_t personDatum(const ts2::content::NeighborhoodSim& sim, std::size_t index) {
    return index < sim.personData.size() ? sim.personData[index] : 0;
}

// A household id with its members in the form that the picture's layout takes them.
struct Household {
    std::uint32_t id = 0;
    std::vector<ts2::sim::FamilyPictureSim> members;
};

// The species, age and gender of the Sims standing on the lot, by neighbor id: its person
// objects' own data, which a save of the lot holds newer than the neighborhood's.
std::map<std::int16_t, std::array<std::int16_t, 3>> lotPeople(const ts2::content::LoadedNeighborhood& hood,
                                                              const fs::path& lotPackage) {
    std::map<std::int16_t, std::array<std::int16_t, 3>> people;
    // Without a lot file the map is empty, and the caller falls back on the neighborhood's data
    // for every member.
    if (!fs::exists(lotPackage)) return people;
    const auto lot = ts2::content::readLot(lotPackage);
    for (const auto& object : lot.objects) {
        // Both are needed: an entry of kind 2 and a person part, since the data is read from that
        // part.
        if (!object.typeEntry || object.typeEntry->kind != 2 || !object.record.personPart) continue;
        const auto& data = object.record.personPart->personData;
        const auto datum = [&](std::size_t i) { return i < data.size() ? data[i] : std::int16_t(0); };
        // The table is keyed by neighbor id while the object knows only its definition's GUID, so
        // it is searched by value. Id 0 is skipped, and if two objects match the same Sim, the
        // first one keeps the place.
        for (const auto& [id, sim] : hood.sims)
            if (id != 0 && sim.guid == object.typeEntry->definitionId)
                people.try_emplace(id, std::array<std::int16_t, 3>{datum(kSpecies), datum(kAge), datum(kGender)});
    }
    return people;
}

// The household whose home is the lot, its members those with a neighbor record.
Household householdOf(const ts2::content::LoadedNeighborhood& hood, std::int32_t lot, const fs::path& lotPackage) {
    const auto people = lotPeople(hood, lotPackage);
    for (const auto& [id, family] : hood.families) {
        // The first family whose home is this lot is the answer, and later ones aren't looked at.
        if (std::int32_t(family.homeLot) != lot) continue;
        Household household{id, {}};
        // The family record lists its members by the GUIDs of their character definitions.
        for (const std::uint32_t member : family.members) {
            // Sims are keyed by neighbor id, so finding one by GUID takes a walk over the table.
            const auto sim = std::find_if(hood.sims.begin(), hood.sims.end(),
                                          [member](const auto& s) { return s.first != 0 && s.second.guid == member; });
            // A member of 0 is an empty place and must not match a Sim whose GUID is 0 too.
            // Members without a neighbor record are left out without a message.
            if (member == 0 || sim == hood.sims.end()) continue;
            const std::int16_t neighborId = sim->first;
            std::array<std::int16_t, 3> data{personDatum(sim->second, kSpecies), personDatum(sim->second, kAge),
                                             personDatum(sim->second, kGender)};
            // The lot's three values replace the neighborhood's as a set, so species, age and
            // gender come from one source.
            if (const auto onLot = people.find(neighborId); onLot != people.end()) data = onLot->second;
            household.members.push_back({neighborId, member, data[0], data[1], data[2]});
        }
        return household;
    }
    throw std::runtime_error(fmt::format("no household lives on lot {}", lot));
}

// Wraps the neighborhood's tables as two functions, so the layout code needs no knowledge of them.
// Both hold a reference to hood, which has to outlive the returned object.
ts2::sim::FamilyPictureLookups lookupsOf(const ts2::content::LoadedNeighborhood& hood) {
    return {[&hood](std::int16_t id, ts2::famt::TieType type) {
                std::vector<std::int16_t> out;
                // A Sim without ties yields an empty list, the same as one with no tie of this
                // type.
                if (const auto ties = hood.familyTies.find(id); ties != hood.familyTies.end())
                    for (const auto& tie : ties->second)
                        if (tie.tieType == type) out.push_back(tie.otherSim);
                return out;
            },
            [&hood](std::int16_t from, std::int16_t to) -> std::optional<std::vector<std::int32_t>> {
                // The pair has a direction: the record from 3 to 5 is a different one from 5 to 3.
                // A missing record comes back as no value, which the layout can tell apart from a
                // record with an empty list.
                const auto it = hood.relationships.find({from, to});
                if (it == hood.relationships.end()) return std::nullopt;
                return it->second;
            }};
}

// Opens a hidden window and the renderer and draws the picture actors.
std::optional<ts2::tga::Pixels> drawPicture(const scene::Scene& built, scene::AnimationCache& animations,
                                            const std::vector<app::PictureActor>& actors,
                                            const scene::FamilyPictureStage& stage) {
    if (!SDL_Init(SDL_INIT_VIDEO)) throw std::runtime_error(std::string("no video: ") + SDL_GetError());
    SDL_Window* window = SDL_CreateWindow("orvane-family-pictures", 64, 64, SDL_WINDOW_HIDDEN);
    if (!window) {
        SDL_Quit();
        throw std::runtime_error(std::string("no window: ") + SDL_GetError());
    }
    std::optional<ts2::tga::Pixels> picture;
    // The renderer lives inside this block, so it is destroyed before the window it was built on,
    // both on success and when something throws. Moving it out would turn that order around.
    try {
        // SDL may give no base path, and the shaders are then looked for under the current folder.
        const auto folder = fs::path(SDL_GetBasePath() ? SDL_GetBasePath() : ".") / "shaders";
        ts2::render::SdlGpuRenderer renderer(window, folder);
        // The scene has to be prepared and set before the drawing call uses the renderer.
        renderer.setScene(renderer.prepareScene(built));
        picture = app::drawFamilyPicture(built, renderer, animations, actors, stage);
    } catch (...) {
        SDL_DestroyWindow(window);
        SDL_Quit();
        throw;
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return picture;
}

// The picture a save of the lot draws of its household.
void writeDrawnPicture(const fs::path& install, const fs::path& neighborhood, std::int32_t lot, const fs::path& out) {
    const auto hood = ts2::content::loadNeighborhood(ts2::content::neighborhoodPackagePath(neighborhood));
    const std::string name = neighborhood.filename().string();
    // The lot's file is named after the neighborhood's folder: N001 and lot 3 give
    // Lots/N001_Lot3.package.
    const Household household =
        householdOf(hood, lot, neighborhood / "Lots" / fmt::format("{}_Lot{}.package", name, lot));
    const auto layout = ts2::sim::arrangeFamilyPicture(household.members, lookupsOf(hood));
    // A layout with a refusal text can't be drawn, so the run stops before the game's files are
    // opened.
    if (!layout.refusal.empty())
        throw std::runtime_error("household " + std::to_string(household.id) +
                                 "'s picture is not drawn, as it needs a rule not known yet: " + layout.refusal);
    scene::Assets assets(install);
    // The stage depends on the camera that the layout chose, so the arrangement has to come first.
    const auto stage = scene::neighborhoodPortraitSetup(assets, layout.camera);
    if (!stage) throw std::runtime_error("the family picture's stage can't be read from the game's files");
    const auto files = characterFiles(neighborhood);
    scene::SceneBuilder builder(assets);
    scene::RigCache rigs(assets);
    std::vector<app::PictureActor> actors;
    // Places one actor for each pose that has a mark on the stage, a Sim record, a character file
    // and a look with parts. A pose that lacks one of them is skipped, so the picture can show
    // fewer Sims than the household has.
    for (const auto& pose : layout.poses) {
        const auto mark = stage->marks.find(pose.slot);
        const auto sim = hood.sims.find(pose.neighborId);
        if (mark == stage->marks.end() || sim == hood.sims.end()) continue;
        const auto file = files.find(sim->second.guid);
        if (file == files.end()) continue;
        // The scope lasts for one turn of the loop. It has to be open before the character package
        // is put to use and stay open until the actor is made from it.
        scene::LocalGroupScope scope(assets);
        assets.useCharacterPackage(file->second);
        const scene::SimLook look = scene::characterSimLook(assets, file->second);
        if (look.parts.empty()) continue;
        // Filled by makeActor but not needed afterwards, as the pose comes from the clip named in
        // the actor.
        std::vector<scene::Transform> bones;
        app::PictureActor actor{scene::makeActor(builder, rigs, look, mark->second, 0, "familyPicture",
                                                 scene::listedAnimation(assets, look.age, look.species), bones),
                                app::poseClipName(pose.animation)};
        actor.actor.id = std::uint32_t(pose.neighborId);
        fmt::print("  Sim {} on mark {} in {}\n", pose.neighborId, pose.slot, pose.animation);
        actors.push_back(std::move(actor));
    }
    scene::AnimationCache animations(assets);
    // Runs after the loop because the builder's scene has to hold what all the actors brought in
    // before the renderer prepares it.
    const auto picture = drawPicture(builder.scene, animations, actors, *stage);
    if (!picture) throw std::runtime_error("the family picture draws nothing");
    const fs::path file = out / "family.png";
    writePng(file, *picture);
    // The number of Sims is that of the actors drawn, not of the household's members.
    fmt::print("household {} on lot {}: camera {}, {} Sims, drawn {} x {} -> {}\n", household.id, lot, layout.camera,
               actors.size(), picture->width, picture->height, file.filename().string());
}

} // namespace

int main(int argc, char** argv) {
    std::string neighborhood, out, install;
    std::int32_t lot = 0;
    ts2::platform::CommandLine command(
        "orvane-family-pictures", "orvane-family-pictures [OPTIONS] NHOOD DIR",
        "Writes the household pictures of a neighborhood's family pictures package into DIR as family-<household>.png;"
        "\nwith --install and --lot, also draws the picture a save of that lot draws of its household as "
        "family.png.");
    CLI::App& app = command.app();
    command.requireFolder(app.add_option("NHOOD", neighborhood, "The neighborhood's folder")->required(),
                          "neighborhood");
    app.add_option("DIR", out, "The folder the pictures go to")->required();
    app.add_option("--install", install, "The game's install folder, to draw a lot's household");
    app.add_option("--lot", lot, "The lot whose household is drawn");
    if (const auto end = command.parse(argc, argv)) return *end;
    // True when just one of the two options is given: an install with lot 0 compares false with
    // true and is refused, while neither option compares true with true and passes. Lot 0
    // therefore counts as not given.
    if (install.empty() != (lot == 0)) {
        std::fputs("orvane-family-pictures: --install and --lot draw together\n", stderr);
        return ts2::platform::kUsageExit;
    }
    try {
        fs::create_directories(out);
        // The stored pictures come first, so they are already on disk if drawing the lot's
        // household fails later.
        const int stored = writeStoredPictures(neighborhood, out);
        fmt::print("{} stored family pictures\n", stored);
        if (!install.empty()) writeDrawnPicture(install, neighborhood, lot, out);
        return 0;
    } catch (const std::exception& e) {
        fmt::print(stderr, "orvane-family-pictures: {}\n", e.what());
        return 1;
    }
}
