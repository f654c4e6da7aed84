#pragma once
// The save of an entered lot as one call: the lot package read, checked, rewritten from the
// simulation and committed through the save transaction together with what the caller adds
// (build data, character files, pictures) and, when it changed, the game-wide inventory.

#include "content/save_folder.hpp"
#include "platform/save_file_ops.hpp"
#include "sim/save/lot_save.hpp"
#include "sim/save/lot_save_neighborhood.hpp"
#include "sim/save/newborn_save.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ts2::sim {

class LotSimulation;
class GameInventory;

struct ExtraPackage {
    std::filesystem::path path;
    std::vector<std::byte> bytes;
    bool create = false;
};

// A Sim whose clothes or face changed on the lot (from lot life): its character file is rebuilt
// for the look and, with a new face, its face material renamed and recomposed.
struct ChangedLook {
    std::int16_t simId = 0;
    std::filesystem::path characterFile;
    std::shared_ptr<const content::MadeLook> look;
    std::optional<FaceComposition> newFace;
    int firstNumber = 0; // where the search for a free face material name starts
};

struct EnteredLotSave {
    LotCameraView* camera = nullptr;
    std::set<std::int16_t> newCharacters;
    std::function<std::optional<std::array<std::uint32_t, 7>>(std::int16_t id)> shownPlacement;
    std::function<std::optional<std::vector<cobject::PosedJoint>>(std::int16_t id)> posedJoints;
    std::function<std::vector<xobj::Effect>(std::int16_t id)> runningEffects;
    std::function<std::optional<std::vector<cobject::TextLink>>(std::int16_t id)> blendWeights;
    // Writes the lot's build data into the image; answers the number of build records.
    std::function<std::uint32_t(dbpf::PackageImage& lotImage)> buildData;
    std::vector<ExtraPackage> extraPackages;
    GameInventory* gameInventory = nullptr;
    std::vector<ChangedLook> changedLooks;
    // Reads a rewritten character file again (the shared assets and the resource index) after the
    // commit; what it throws is logged.
    std::function<void(const std::filesystem::path&)> readAgain;
    // The number of the entered lot (its lot description's instance); the World's when empty.
    std::optional<std::int32_t> lotNumber;
    // What the character files of Sims added on the lot are made from; without them no file is
    // made, and a live added Sim refuses the save.
    CharacterAssets* characterAssets = nullptr;
    MadeLooks madeLooks;
};

struct EnteredLotSaveResult {
    std::string error; // empty on success
    LotSaveCounts counts;
    std::uint32_t buildRecords = 0;
    std::uint32_t simDescriptions = 0;
    NeighborhoodSaveCounts neighborhood;
    std::vector<std::filesystem::path> rewrittenFiles;
    std::vector<std::int16_t> savedFaces;        // Sims whose new face was saved
    std::vector<std::filesystem::path> newFiles; // character files created for Sims added on the lot
};

// Fills the type knowledge from the simulation and rewrites the lot image (the first overload).
LotSaveCounts fillLotPackage(dbpf::PackageImage& image, LotSimulation& simulation, const LotCameraView* camera,
                             const std::set<std::int16_t>& newCharacters, const EnteredLotSave& callbacks);

// The state digest of the simulation as a save stores it, for comparing a reload with the state
// it was saved from. Values a load renews by rule are taken in the form the load gives them: a
// one-tick wait with nothing to resume is no wait (both run the same instruction next tick, and a
// lot stores no such wait), and each Sim's interaction sequence ids count from 1 in the order a
// load hands them out (running, pending, then the queue). The simulation is left as it was.
std::uint64_t savedFormDigest(LotSimulation& simulation);

EnteredLotSaveResult saveEnteredLot(LotSimulation& simulation, const std::filesystem::path& lotPackage,
                                    const std::filesystem::path& neighborhoodFolder, const paths::SaveFolder& folder,
                                    EnteredLotSave save, platform::SaveFileOps& ops);

} // namespace ts2::sim
