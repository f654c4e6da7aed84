/*
 * Builds a complete sample tree under one folder given on the command line, then reads parts of it
 * back and prints what it finds. main fills a SampleInstall with the root, install and save paths
 * and hands that same object to one writer after another. The writers share no other state here
 * than the files on disk, so a writer that extends a package depends on the earlier call that made
 * it. writePackage, writeText and bytesOf are the shared helpers for putting content on disk. An
 * exception from a writer or a read-back ends the run with exit code 1.
 */
#include "sample_install.hpp"
#include "settings_files.hpp"

#include "platform/atomic_file.hpp"
#include "platform/command_line.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <exception>

namespace sample {

// Makes the parent folders first, so callers need not care which of them is first to use a folder.
// The image becomes the whole file: to add to an existing package, a caller must load it and put
// its entries into that image, as writeMainMenu does.
void writePackage(const std::filesystem::path& path, const ts2::dbpf::PackageImage& image) {
    std::filesystem::create_directories(path.parent_path());
    const auto bytes = image.toBytes();
    ts2::platform::writeFileAtomically(path, bytes);
}

// The text is written byte for byte, with no newline or terminator added, so callers supply their
// own line ends.
void writeText(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    ts2::platform::writeFileAtomically(path, bytesOf(text));
}

// Copies the bytes, so the result may outlive the text it came from. Empty text gives an empty
// vector.
std::vector<std::byte> bytesOf(std::string_view text) {
    const auto b = std::as_bytes(std::span(text.data(), text.size()));
    return {b.begin(), b.end()};
}

} // namespace sample

int main(int argc, char** argv) {
    ts2::platform::CommandLine command(
        "orvane-sample-install", "orvane-sample-install FOLDER",
        "Makes a small sample install, save folder, Wine prefix and Steam root in FOLDER.");
    std::string folder;
    command.app().add_option("FOLDER", folder, "The folder to make the sample in")->required();
    // A value here is the exit code for a run that should stop at the command line; nothing has
    // been written by then.
    if (const auto end = command.parse(argc, argv)) return *end;
    try {
        sample::SampleInstall s;
        s.root = folder;
        s.install = s.root / "install" / "The Sims 2";
        s.saveFolder = s.root / "save" / "The Sims 2";
        // The order matters where a writer loads what an earlier one left. writeLotSaveRecords
        // rewrites records already in the first lot's package, and writeMainMenu throws if
        // ui.package can't be opened, so neither can move ahead of the calls that create those
        // files.
        sample::writeBaseGameLayout(s);
        sample::writeObjectsPackage(s);
        sample::writeRoutingContent(s);
        sample::writeSampleDoor(s);
        sample::writeSampleWindow(s);
        sample::writeObjectModels(s);
        sample::writeSceneAssets(s);
        sample::writeLotSceneAssets(s);
        sample::writeDiningChair(s);
        sample::writeLotCoverings(s);
        sample::writeBuildSelectionColours(s);
        sample::writeUiPackage(s);
        sample::writeScreenContent(s);
        sample::writeLotPanelContent(s);
        sample::writeCatalogBins(s);
        sample::writeSaveFolder(s);
        sample::writeWantPackages(s);
        sample::writeGrownWantTree(s);
        sample::writeCatalogScripts(s);
        sample::writeBuildPlatforms(s);
        sample::writeCameraFile(s);
        sample::writeGameCameras(s);
        sample::writeTvStationAndLotCameras(s);
        sample::writeTelevision(s);
        sample::writeMessageBoard(s);
        sample::writePhone(s);
        sample::writeEffects(s);
        sample::writeInstallProducts(s);
        sample::writeLauncherFolders(s);
        sample::writeSettingsFiles(s);
        sample::writePatternPackage(s);
        sample::writeFloorCoverings(s);
        sample::writeDownloads(s);
        sample::writeNeighborhood(s);
        sample::writeLot(s);
        sample::writeLotDoorAndRoad(s);
        sample::writeDoorWallMasks(s);
        sample::writeGameInventory(s);
        sample::writeLotObjects(s);
        sample::writeLotTelevision(s);
        sample::writeLotLifeSample(s);
        sample::writeSampleOutfit(s);
        sample::writeBuyObjects(s);
        sample::writeStairObjects(s);
        sample::writeLotSaveRecords(s);
        sample::writeLotBounds(s);
        sample::writeThirdLot(s);
        sample::writeMoodCurves(s);
        sample::writeHappinessCurves(s);
        sample::writeEndTable(s);
        sample::writeSecondLot(s);
        sample::writeSecondLotScene(s);
        sample::writeLotWaterAssets(s);
        sample::writeRoofPattern(s);
        sample::writeCharacters(s);
        sample::writeTutorial(s);
        sample::writeShippedThumbnails(s);
        sample::writeShippedLots(s);
        sample::writeRecolourCatalog(s);
        sample::writeGeneticsCatalog(s);
        sample::writeObjectScripts(s);
        sample::writeBuildModeThumbnails(s);
        sample::writeObjectThumbnails(s);
        sample::writeLotInterfaceCatalogs(s);
        sample::writeBuildTerrain(s);
        sample::writeStairTexts(s);
        sample::writeSounds(s);
        sample::writeStuffPackCatalogs(s);
        sample::writeLotSims(s);
        sample::writeNewCharacterContent(s);
        sample::writeSimBodies(s);
        sample::writeMainMenu(s);
        sample::writeOptionsAndDialogs(s);
        sample::writeLotInterface(s);
        sample::writeWalkingContent(s);
        sample::writeSimSkeleton(s);
        sample::writeOlderSecondLot(s);
        sample::writeOlderWants(s);
        sample::writeNeighborhoodView(s);
        sample::writeSimFaces(s);
        sample::writeSimPictures(s);
        sample::writeAppearanceChoices(s);
        sample::writeObjectModelNames(s);
        sample::writeCoveringTextures(s);
        sample::writeWallCoveringTexture(s);
        sample::writeLotChild(s);
        for (const auto& line : sample::readBackSampleInstall(s)) fmt::print("{}\n", line);
        for (const auto& line : sample::readBackTuning(s)) fmt::print("{}\n", line);
        for (const auto& line : sample::readBackPatterns(s)) fmt::print("{}\n", line);
        for (const auto& line : sample::readBackSounds(s)) fmt::print("{}\n", line);
        for (const auto& line : sample::readBackStuffPackCatalogs(s)) fmt::print("{}\n", line);
        // Comes after the read-backs, so they see the tree without these downloads.
        sample::writeBrokenDownloads(s);
        fmt::print("sample install written to {}\n", s.root.string());
        return 0;
    } catch (const std::exception& e) {
        // Files written before the failure stay in the folder, since nothing is removed here.
        fmt::print(stderr, "orvane-sample-install: {}\n", e.what());
        return 1;
    }
}
