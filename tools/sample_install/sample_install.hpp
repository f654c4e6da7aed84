#pragma once
// The sample-install maker writes a small install laid out as a real one, and a save
// folder, so that the programs and tests have something believable to play.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/anim.hpp"
#include "formats/behavior.hpp"
#include "formats/constants.hpp"
#include "formats/data_tables.hpp"
#include "formats/interaction_table.hpp"
#include "formats/inventory.hpp"
#include "formats/lot_grid.hpp"
#include "formats/neighborhood_id.hpp"
#include "formats/neighborhood_terrain.hpp"
#include "formats/object_definition.hpp"
#include "formats/package_writer.hpp"
#include "formats/property_set.hpp"
#include "formats/roofs.hpp"
#include "formats/slot.hpp"
#include "formats/text_list.hpp"

namespace sample {

struct SampleInstall {
    std::filesystem::path root;       // everything goes below here
    std::filesystem::path install;    // the base game's product folder
    std::filesystem::path saveFolder; // the player's save folder
};

// Writes a package image through a temporary file moved into place.
void writePackage(const std::filesystem::path& path, const ts2::dbpf::PackageImage& image);
std::vector<std::byte> bytesOf(std::string_view text);
// Writes a text file likewise, making its folders.
void writeText(const std::filesystem::path& path, std::string_view text);

// Property-set entries the sample content is built from: a text, or a number of the given type.
inline ts2::propertyset::Entry textEntry(std::string key, std::string text) {
    ts2::propertyset::Entry e;
    e.type = ts2::propertyset::kAnyString;
    e.key = std::move(key);
    e.text = std::move(text);
    return e;
}
inline ts2::propertyset::Entry numberEntry(std::uint32_t type, std::string key, std::uint32_t value) {
    ts2::propertyset::Entry e;
    e.type = type;
    e.key = std::move(key);
    e.value = value;
    return e;
}

// Behaviour code of the sample objects, added to the objects package: global and
// semi-global trees and constants, each object's init, main, timer and refusing check
// trees (in its own group), its tree names for Run Tree by Name, and the person template.
struct SampleObjectCode {
    std::uint32_t group = 0;
    const char* semiGlobal = "";
};
inline constexpr std::uint16_t kInitTree = 0x1100;
inline constexpr std::uint16_t kMainTree = 0x1101;
inline constexpr std::uint16_t kRefusingCheckTree = 0x1102;
inline constexpr std::uint16_t kTimerTree = 0x1103;
inline constexpr std::uint32_t kPersonTemplateGuid = 0x7FD96B54;
// The template character object that the couple's definitions name and their child is made from.
inline constexpr std::uint32_t kCharacterTemplateGuid = 0x7FD90001;
// The person tree that makes a child of two neighbors (params 0 and 1).
inline constexpr std::uint16_t kHaveBabyTree = 0x1140;
void addBehaviourContent(ts2::dbpf::PackageImage& image, std::span<const SampleObjectCode> objects);
// An Expression instruction: left owner and index, operator, right owner and index.
ts2::bhav::Instruction expression(std::uint8_t lOwner, std::uint16_t l, std::uint8_t oper, std::uint8_t rOwner,
                                  std::uint16_t r, std::uint16_t onTrue, std::uint16_t onFalse);
// A text list in the languages format, every text in language 1.
ts2::str::TextList textList(std::string name, std::vector<std::string> texts);
// A tree in format 0x8009.
ts2::bhav::Behavior behaviourTree(std::string name, std::vector<ts2::bhav::Instruction> instructions,
                                  std::uint8_t args = 0, std::uint8_t locals = 0);

// Animation, effect, light, material, sound, dialog and script names of the sample objects.
void addSimOutputTexts(ts2::dbpf::PackageImage& image, std::span<const SampleObjectCode> objects);
// One instruction of a sample tree (node version 1).
ts2::bhav::Instruction instruction(std::uint16_t opcode, std::uint16_t onTrue, std::uint16_t onFalse,
                                   std::initializer_list<std::uint8_t> operands);

// The sample lots keep their ground at height 0 in their own height grids, within the range the
// terrain tools may change; each lot's description lifts it to the street's ground in the
// neighborhood, flat at kSampleStreetHeight.
inline constexpr float kSampleLotGround = 0.0f;
inline constexpr float kSampleStreetHeight = 300.0f;

// One function per kind of content.
void writeBaseGameLayout(const SampleInstall& s);
void writeObjectsPackage(const SampleInstall& s);
void writeObjectModels(const SampleInstall& s);
// What the neighborhood view reads: terrain paints, lighting, textures, catalog, effects, the
// saved view, the family bin, the lot catalog and the lots' imposters (after every lot is written).
void writeNeighborhoodView(const SampleInstall& s);
// Lot 1's door: its definition, code, slots and model with its light (with the lots' fence post
// model and fence) after writeObjectsPackage; the scene records of both doors and of the window
// and the yard's road floor after writeLot.
inline constexpr std::uint32_t kSampleDoorGuid = 0x5A3C0005;
inline constexpr std::uint16_t kSampleDoorId = 6;
inline constexpr float kSampleDoorX = 8.5f; // beside the room's west wall, inside
inline constexpr float kSampleDoorY = 9.5f;
// The door between lot 1's rooms stands beside their shared wall in the second room, as the outer
// door stands beside its wall. Like the rooms, the doors, the window and the furniture stand where
// both of the lot's readings agree: with x taken as the row, the inner door stands beside the other
// shared wall and the window beside the second room's other outer wall.
inline constexpr std::uint16_t kSampleInnerDoorId = 8;
inline constexpr float kSampleInnerDoorX = 12.5f;
inline constexpr float kSampleInnerDoorY = 10.5f;
inline constexpr std::uint32_t kRoadFirst = 14; // road floor on tiles 14..15 both ways
void writeSampleDoor(const SampleInstall& s);
// The window in the second room's outer wall: its definition (an object of type 9) after
// writeObjectsPackage, and its model with a light in a package of its own.
inline constexpr std::uint32_t kSampleWindowGuid = 0x5A3C0030;
inline constexpr std::uint16_t kSampleWindowId = 9;
inline constexpr float kSampleWindowX = 13.5f;
inline constexpr float kSampleWindowY = 9.5f;
inline constexpr std::int16_t kSampleWindowFacing = 4; // its wall on its +x side
void writeSampleWindow(const SampleInstall& s);
// The whole of a file written earlier; throws when it can't be read.
std::vector<std::byte> fileBytesOf(const std::filesystem::path& path);
void writeLotDoorAndRoad(const SampleInstall& s);
// The door's two wall-mask materials, their doorway picture and their name map.
void writeDoorWallMasks(const SampleInstall& s);
// The dining chair's routing slot, bone slot and slot names; after writeObjectsPackage.
void writeRoutingContent(const SampleInstall& s); // the floor lamp's model, material, texture and light
// The skinned strip, the chest of many materials, Terrain.ini and a bundle material.
void writeSceneAssets(const SampleInstall& s);
// The skinned strip under a model name of its own (bones "strip_base" and "strip_tip"), drawn in a
// Sim material of that name over a texture of one colour.
void putSkinnedStrip(ts2::dbpf::PackageImage& image, const std::string& model, const std::string& skin,
                     std::array<std::uint8_t, 4> colour);
// Wall tops, floor edges, build grids, the day sky and the road materials of the lot scene.
void writeLotSceneAssets(const SampleInstall& s);
// The model of lot 1's dining chair.
void writeDiningChair(const SampleInstall& s);
// The materials of the coverings lot 1's walls and floor are covered with.
void writeLotCoverings(const SampleInstall& s);
void writeBuildSelectionColours(const SampleInstall& s);
// A Downloads package broken on purpose; written after the read-back, which would refuse it.
void writeBrokenDownloads(const SampleInstall& s);
void writeUiPackage(const SampleInstall& s);
// The screen's test script, tip pop-up, balloon, drag arrow and paged grid in the interface package,
// the font folder and the cursor folder; after writeUiPackage.
void writeScreenContent(const SampleInstall& s);
// The lot-mode panels' scripts, pictures and text lists in the interface package; after
// writeScreenContent.
void writeLotPanelContent(const SampleInstall& s);
// The lot-mode interface's windows in the scripts of its panels (by script instance; other
// scripts come back unchanged), and its own scripts, pictures and texts.
std::string withLotInterfaceChildren(std::string script, std::uint32_t instance);
void writeLotInterface(const SampleInstall& s);
// The main menu's scripts, pictures and box texts, and the sample neighborhood's tile movie;
// after writeScreenContent and writeNeighborhood.
void writeMainMenu(const SampleInstall& s);
// The options areas, panels, pie menu and dialogs of the interface package and the install's
// global properties; after writeMainMenu and writeInstallProducts.
void writeOptionsAndDialogs(const SampleInstall& s);
void writeCatalogBins(const SampleInstall& s);
// The Sims' bodies: the skin catalogs, their parts' models and materials, a bin package, the adults'
// animation list, the couple's face models and slots, and the Downloads' custom parts; after
// writeNewCharacterContent.
void writeSimBodies(const SampleInstall& s);
// A Sim part's property set and its reference list in the Sims' model group: the model first, then
// the materials of its overrides, each override on its subset.
struct PartSet {
    std::uint32_t instance = 0;
    std::string name;
    std::uint32_t age = 0x18, gender = 3, parts = 0, category = 0;
    std::string model;
    std::vector<std::pair<std::string, std::string>> overrides; // material, subset ("" leaves the subset out)
    std::vector<ts2::propertyset::Entry> more = {};
    std::string baseFace = {}; // a face part's base face shape, listed last ("shapekeyidx")
};
void putPart(ts2::dbpf::PackageImage& image, const PartSet& p);
// A SimSkin material of the Sims' model group over a texture of one colour, both of the name.
void putFlatSimMaterial(ts2::dbpf::PackageImage& image, const std::string& name, std::array<std::uint8_t, 4> colour);
// A character file's own face model of the name (as "age3_0"), a head drawn in the material.
void putCharacterFaceModel(ts2::dbpf::PackageImage& image, const std::string& model, const std::string& material);
// The couple's child on lot 1: its neighbor record, family membership and ties, character file,
// flat child parts and person record; after every other writer of N001 and lot 1.
void writeLotChild(const SampleInstall& s);
// The Change Appearance choices: hairs of two families in a clothing bin and overlays of two
// families in a cosmetics bin; after writeSimFaces.
void writeAppearanceChoices(const SampleInstall& s);
// The couple's outfit lists by list key, and the overlay families their face materials name.
std::map<std::uint32_t, std::vector<ts2::dbpf::ResourceKey>> coupleLookLists(bool husband);
std::vector<std::string> coupleFaceOverlayFamilies();
// The instance of the couple's container slots, which their definitions name.
inline constexpr std::uint32_t kCoupleSlotInstance = 0x41A8;
// The couple's household funds: in their family record and in lot 1's simulator globals, which the
// game saves from one value.
inline constexpr std::int32_t kSampleHouseholdFunds = 20000;
// The couple's person data as the game keeps it: age code 19 (an adult) and family 1 (theirs).
inline constexpr std::int16_t kSampleAdultAge = 19;
inline constexpr std::int16_t kSampleFamily = 1;
// The base game's want definitions, want tuning and want trees.
void writeWantPackages(const SampleInstall& s);
// The want tree grown three levels under the start event, with its definitions.
void writeGrownWantTree(const SampleInstall& s);
// The build catalog scripts of the base game.
void writeCatalogScripts(const SampleInstall& s);
// The platform tool's deck on columns and its stage, with the two column objects.
void writeBuildPlatforms(const SampleInstall& s);
// Their entries' price, name and description, after the base game's in the deck texts.
std::vector<std::string> platformToolTexts();
// The stuff pack's wall style and recolour in its Res/Catalog, overriding the base game's wall
// style; read back through the build and recolour catalogs.
void writeStuffPackCatalogs(const SampleInstall& s);
std::vector<std::string> readBackStuffPackCatalogs(const SampleInstall& s);
void writeCameraFile(const SampleInstall& s);
void writeGameCameras(const SampleInstall& s);
// The sports station's tiny movies, and the lot's build and ceiling cameras.
void writeTvStationAndLotCameras(const SampleInstall& s);
// The television: its definition, code and model, and its scene record in lot 1's room (its saved
// object is listed with lot 1's others).
inline constexpr std::uint32_t kSampleTelevisionGuid = 0x5A3C0007;
inline constexpr std::uint16_t kSampleTelevisionId = 7;
inline constexpr float kSampleTelevisionX = 11.5f;
inline constexpr float kSampleTelevisionY = 11.5f;
inline constexpr std::uint16_t kSampleTelevisionMainTree = 0x1001;
void writeTelevision(const SampleInstall& s);
void writeLotTelevision(const SampleInstall& s);
// The message board: asks a question of kind 4 from lot 3's west room (its saved object is
// listed with lot 3's others, its thread at the start of its main tree).
inline constexpr std::uint32_t kSampleMessageBoardGuid = 0x5A3C0008;
inline constexpr std::uint16_t kSampleMessageBoardMainTree = 0x1001;
void writeMessageBoard(const SampleInstall& s);
// The phone: asks once from lot 1's second room which Sim of the household to call, a Dialog of
// kind 6 (its saved object is listed with lot 1's others, its thread at the start of its main tree
// and its object array holding the couple).
inline constexpr std::uint32_t kSamplePhoneGuid = 0x5A3C0009;
inline constexpr std::uint16_t kSamplePhoneMainTree = 0x1001;
inline constexpr std::uint16_t kSamplePhoneId = 11;
inline constexpr float kSamplePhoneX = 13.5f;
inline constexpr float kSamplePhoneY = 12.5f;
void writePhone(const SampleInstall& s);
// Lot life's sample content: the chair's own walk to its first routing slot (queued for the wife in
// the saved lot), and the swing, an object drawn on the skinned strip in a colour no other object of
// lot 1 has, saved looping its 1.5 s swing clip whose events start and stop an effect, which its
// main tree plays again and again. Its saved object is listed with lot 1's others; its scene record, definition,
// material and clip are written by writeLotLifeSample after writeObjectsPackage, writeLot and writeSceneAssets.
inline constexpr std::uint16_t kChairWalkTree = 0x1120;
inline constexpr std::uint32_t kSampleSwingGuid = 0x5A3C0031;
inline constexpr std::uint16_t kSampleSwingId = 12;
inline constexpr float kSampleSwingX = 4.5f; // in the yard west of the house, clear of its roof
inline constexpr float kSampleSwingY = 7.5f;
inline constexpr std::int16_t kSampleSwingFacing = 6; // a quarter turn, its strip's face to the camera
inline constexpr std::string_view kSampleSwingClip = "o-sample-swing";
// The swing's main tree plays its clip, sleeps the clip's length in ticks and plays it again; the
// saved lot has its thread asleep in it, the clip just begun.
inline constexpr std::uint16_t kSampleSwingMainTree = 0x1001;
inline constexpr std::uint16_t kSampleSwingMainSleep = 2;  // the node of its sleep
inline constexpr std::int16_t kSampleSwingSleepTicks = 36; // 36 ticks of 41.96 ms outlast the 1.5 s clip
void writeLotLifeSample(const SampleInstall& s);
// The sample outfit, an outfit object that dresses an adult man in the everyday dress: lot 2's Sim takes
// it by default, and the person template's trees put a Sim in it before a ray trace and make a new
// neighbor in it; after writeObjectsPackage.
inline constexpr std::uint32_t kSampleOutfitGuid = 0x5A3C0040;
inline constexpr std::uint16_t kDressAndLookTree = 0x1141; // params: the Sim, the object he looks at
inline constexpr std::uint16_t kMakeNeighborTree = 0x1142; // the stack object gets the neighbor
// The person template's interactions, which the couple's definitions name: the selected Sim
// dresses in the outfit and looks at the Sim clicked, or makes a new neighbor whose id the clicked
// Sim's object array keeps.
inline constexpr std::uint16_t kSimInteractionTable = 0x80;
inline constexpr std::uint16_t kDressUpInteractionTree = 0x1143;
inline constexpr std::uint16_t kMakeNeighborInteractionTree = 0x1144;
void writeSampleOutfit(const SampleInstall& s);
// The Sims' interaction table and its menu texts, for the couple's character files.
std::vector<ts2::dbpf::PackageImage::Resource> simInteractionTable();
// What the build and buy tools deal in, in the objects package and none of it on a lot, so the
// saved lots look as before: a counter of four container slots whose Slot Redirection answers its
// third, a mug that fits them, a two-tile table with its master (its second part halves the
// table's value), a stair piece that stands on bare ground, a column, a mug listed under the first
// mug's GUID, an heirloom not for sale, a floor tile bought again and again, and the memory of
// buying the counter that both of the couple keep (the husband may hold two wants at once). Each
// object's function entries 7, 9, 10, 11, 12 and 50 count in global 100 and note their turn in
// the object's attribute of that entry (kBuyTurnEntries). The buy hand's placement icons and the
// column's model, whose top is its "post_trans" bone, go into a Sims3D package of their own.
inline constexpr std::uint32_t kSampleCounterGuid = 0x5A3C0050;
inline constexpr std::uint32_t kSampleMugGuid = 0x5A3C0051;
inline constexpr std::uint32_t kSampleTableMasterGuid = 0x5A3C0052; // its lead 0x5A3C0053, its second part 0x5A3C0054
inline constexpr std::uint32_t kSampleStairGuid = 0x5A3C0055;
inline constexpr std::uint32_t kSampleColumnGuid = 0x5A3C0056;
inline constexpr std::uint32_t kSampleOtherMugGuid = 0x5A3C0057;
inline constexpr std::uint32_t kSampleHeirloomGuid = 0x5A3C0058;
inline constexpr std::uint32_t kSampleFloorTileGuid = 0x5A3C0059;
inline constexpr std::uint32_t kSampleMemoryGuid = 0x5A3C005A;
// The modular stair kind 7 of the build catalog and its five pieces (build_stairs.cpp): the
// catalog script that names them, and their objects, written after the buy objects.
inline constexpr std::uint32_t kSampleStairLandingGuid = 0x5A3C0160;
inline constexpr std::uint32_t kSampleStairPlaceholderGuid = 0x5A3C0161;
inline constexpr std::uint32_t kSampleStairStepGuid = 0x5A3C0162;
inline constexpr std::uint32_t kSampleStairTopStepGuid = 0x5A3C0163;
inline constexpr std::uint32_t kSampleStairBottomStepGuid = 0x5A3C0164;
std::string modularStairsScript();
void writeStairObjects(const SampleInstall& s);
// The stair kind's catalog texts, beside the other build catalog texts (after they are written).
void writeStairTexts(const SampleInstall& s);
inline constexpr std::uint16_t kSampleStairStepPrice = 30;
inline constexpr std::int16_t kCounterRedirectSlot = 2;
// The counter and the table's lead are drawn (models "samplecounter" and "sampletable", one box
// each of part "body"); the counter's body is recoloured by the Design Tool from its oak to a flat
// cyan that no other sample material has (both exact in a 16-bit texture colour).
inline constexpr const char* kSampleCounterModel = "samplecounter_cres";
inline constexpr const char* kSampleCounterOak = "samplecounter_body_oak";
inline constexpr const char* kSampleCounterCyan = "samplecounter_body_cyan";
inline constexpr std::array<std::uint8_t, 4> kSampleCounterOakColour{156, 101, 57, 255};
inline constexpr std::array<std::uint8_t, 4> kSampleCounterCyanColour{0, 207, 222, 255};
inline constexpr std::uint16_t kBuyTurnGlobal = 100;
// Function entries 7, 9, 10, 11, 12, 50 note their turns in attributes 0 to 5.
inline constexpr std::array<int, 6> kBuyTurnEntries{7, 9, 10, 11, 12, 50};
// The memory token: flags 3 (visible, a memory), twelve properties, its subject's GUID in 5 and 6.
ts2::InventoryToken sampleMemoryToken();
void writeBuyObjects(const SampleInstall& s);
// The lot interface's catalogs: the words that list a buy object in buy mode's first category
// with its own picture (none for an object left out), and the pictures, texts and script lines
// the catalogs show; written after the buy objects, the catalog scripts and the thumbnails.
std::vector<std::pair<int, std::uint16_t>> buyCatalogWords(std::uint32_t guid);
void writeLotInterfaceCatalogs(const SampleInstall& s);
// The sculpt brushes' profile picture and the raise and lower brushes of the terrain catalog.
void writeBuildTerrain(const SampleInstall& s);
// The effects package ("lotfx" with a fountain, "sample_burst", "sample_meta", "nhoodcam", ...)
// and the texture of its sparks, whose colour no other sample texture has.
void writeEffects(const SampleInstall& s);
void writeSaveFolder(const SampleInstall& s);
// The packs beside the base game and a Wine prefix (root/wineprefix) whose registry names them.
void writeInstallProducts(const SampleInstall& s);
// The launcher's Documents and EA Games folders and a Steam root naming a second install.
void writeLauncherFolders(const SampleInstall& s);
// The save folder's Downloads at several depths, and a ".files" folder the scan passes over.
void writeDownloads(const SampleInstall& s);
// Build mode's coverings and a fence in the base game's Catalog/Patterns, read back through the
// covering and fence catalogs.
void writePatternPackage(const SampleInstall& s);
std::vector<std::string> readBackPatterns(const SampleInstall& s);
// The floor tool's priced floor coverings (lot 1's own among them), with their materials.
inline constexpr std::size_t kPricedFloorCoverings = 2;
void writeFloorCoverings(const SampleInstall& s);
void writeNeighborhood(const SampleInstall& s);   // N001: its neighborhood package and picture
void writeGameInventory(const SampleInstall& s);  // NeighborhoodManager.package with the game-wide inventory
void writeLotSaveRecords(const SampleInstall& s); // lot 1's object groups and the Sims' relationships
void writeLot(const SampleInstall& s);            // N001's lot 1
void writeLotObjects(const SampleInstall& s);     // lot 1's saved objects and rooms
void writeLotBounds(const SampleInstall& s);      // lot 1's box of tiles and levels
void writeMoodCurves(const SampleInstall& s);
void writeHappinessCurves(const SampleInstall& s); // happiness curves 650 to 664
// A resource to append to a package, its bytes uncompressed.
ts2::dbpf::PackageImage::Resource resourceOf(ts2::dbpf::ResourceKey key, std::vector<std::byte> bytes);
void writeEndTable(
    const SampleInstall& s); // an end table with two container slots   // mood curves 550 to 563 and thresholds 383
void writeLotSims(const SampleInstall& s);
// Base faces, skeletons, a baby outfit and the couple's face shapes for the Sims born on the lot.
void writeNewCharacterContent(const SampleInstall& s); // the Sims' definitions in their character files
// The Sims' faces: base faces, face regions, the face record, grips, face overlays, the catalog's
// face template, makeup and beard, and the couple's face shapes; after everything that writes the
// base game's Skins.package and the couple's character files.
void writeSimFaces(const SampleInstall& s);
// The picture stages with their cameras, marks and lights, the Create-a-Sim, UI and couple poses,
// and the neighborhood's family pictures package with the picture of a household of no lot.
inline constexpr std::uint32_t kOtherHousehold = 2;
void writeSimPictures(const SampleInstall& s);
// Shipped and further neighborhood content: N001's lot 2 and its Sims' character packages,
// the "Tutorial" neighborhood (in the save folder and shipped with the base game), and the
// thumbnails and ready-made lots that the base game and University ship for a new save folder.
void writeSecondLot(const SampleInstall& s);
// Lot 2's walls one tile to a piece, lot 1's door in its west wall and a pond in the yard; after
// writeSecondLot and lot 1's door.
void writeSecondLotScene(const SampleInstall& s);
// Lot 2 stored by an older game: its object module and object records at version 180; after
// everything that writes lot 2.
void writeOlderSecondLot(const SampleInstall& s);
// The wife's wants and fears stored by an older game, at version 3; after everything that writes
// N001's neighborhood package.
void writeOlderWants(const SampleInstall& s);
// The reflection cube, bump maps and caustics of pond and pool water.
void writeLotWaterAssets(const SampleInstall& s);
// The lots' roof pattern: its catalog property set and its textures.
void writeRoofPattern(const SampleInstall& s);
void writeCharacters(const SampleInstall& s);
void writeTutorial(const SampleInstall& s);
void writeShippedThumbnails(const SampleInstall& s);
void writeShippedLots(const SampleInstall& s);
// The lot package of a 20 × 20 lot with one closed room, named by its street address (lot 1 adds
// a second room to it).
ts2::dbpf::PackageImage oneRoomLot(std::string_view street);
// A lot grid of two levels, `side` cells square, each cell written by `cell` (level, row, column).
ts2::lotrecords::GridBytes levelGrid(std::uint32_t side, std::size_t bytesPerCell,
                                     const std::function<void(std::vector<std::byte>&, int, int, int)>& cell);
// The floor covering table of a floor grid (two bytes to each of a cell's four quarters): each id
// the grid uses, named from `names`, with the number of quarters that carry it as its use count,
// as the game keeps it; an id without a name throws.
std::vector<std::byte> floorNamesOf(const ts2::lotrecords::GridBytes& floors,
                                    const std::map<std::uint16_t, std::string>& names);
// A one-level grid of one byte per cell.
ts2::lotrecords::GridBytes tileGrid(std::uint32_t side, const std::function<std::uint8_t(int, int)>& cell);
// The platform grid (four type ids a cell) of a lot without platforms, two levels `side` cells square.
ts2::lotrecords::GridBytes emptyPlatformGrid(std::uint32_t side);
// N001's lot 3: two rooms parted by a wall with a diagonal piece, a carried upper floor, a fence,
// a roof, platforms, a slope, a flooded corner, its bounds and its description.
void writeThirdLot(const SampleInstall& s);
// A "cWorldDB" record of the box minX, minY, minLevel, maxX, maxY, maxLevel; every lot the game
// saves keeps one.
std::vector<std::byte> worldBoundsRecord(const std::array<std::int32_t, 6>& box);
// The catalogs beside the objects and the save folder's thumbnail packages.
inline constexpr std::string_view kSampleRecolourModel = "sample_chair_cres";
inline constexpr std::string_view kSampleWallCovering = "00001234";
inline constexpr std::int32_t kSampleThumbnailGuid = 0x7F000001;
inline constexpr std::uint32_t kBrokenScriptInstance = 0x7002;
void writeRecolourCatalog(const SampleInstall& s); // Catalog/Materials
void writeGeneticsCatalog(const SampleInstall& s); // Catalog/Skins
void writeObjectScripts(const SampleInstall& s);   // one module and one broken script
// Lua 5.0 modules and scripts: a helper module, one refusing module and five scripts.
void addLuaScripts(ts2::dbpf::PackageImage& image);
void writeBuildModeThumbnails(const SampleInstall& s);
void writeObjectThumbnails(const SampleInstall& s);
// The catalogs read through their own readers; one line per catalog kind.
std::vector<std::string> readBackCatalogs(const SampleInstall& s);

// Reads every resource of every package below the root with the project's own readers;
// one line per record kind with its count. Throws, naming the package and the key, at
// the first resource that does not read back.
std::vector<std::string> readBackSampleInstall(const SampleInstall& s);
// Reads the wants, the build catalog and the camera file back through their readers; one line
// per kind. Throws at the first thing that does not read as written.
std::vector<std::string> readBackTuning(const SampleInstall& s);
// The base game's sounds and music (and University's replacement tone); read back through the
// sound bank and decoders, one line per kind.
void writeSounds(const SampleInstall& s);
std::vector<std::string> readBackSounds(const SampleInstall& s);
// The sound resource kinds the read-back knows, and their check (throws when one doesn't read).
inline constexpr std::pair<std::uint32_t, std::string_view> kSoundResourceKinds[] = {
    {0x2026960B, "sounds"}, {0x7B1ACFCD, "sample lists"}, {0x0B9EB87E, "track settings"}};
void checkSoundResource(std::uint32_t type, std::span<const std::byte> bytes);

// Pictures: RGBA rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};
struct PictureSize {
    int width = 0;
    int height = 0;
};
std::vector<std::byte> tgaBytes(const Picture& picture);
std::vector<std::byte> pngBytes(const Picture& picture);
// The size of a TGA or PNG that decodes, or nothing.
std::optional<PictureSize> decodedPictureSize(std::span<const std::byte> bytes);
Picture neighborhoodPicture();

// Walking: the person template's route trees (function-table entries 37 to 39) and its
// interaction tree that walks a Sim to the stack object's first routing slot; the global route
// trees, the make-way destination object and the walk clips.
inline constexpr std::uint16_t kRouteStartTree = 0x1110;
inline constexpr std::uint16_t kRouteEndTree = 0x1111;
inline constexpr std::uint16_t kRouteApproachTree = 0x1112;
inline constexpr std::uint16_t kGoToChairTree = 0x1113;
void writeWalkingContent(const SampleInstall& s);
// The walk to the stack object's first routing slot, with walk style 2 of its group pushed, and the
// walk style texts (text list 132) that style is read from.
ts2::bhav::Behavior goToChairTree();
std::vector<std::byte> walkStyleTexts();
// A walk clip as its animation header holds it: length (ms), kind, and distance, phase,
// velocity, speed and turn.
struct WalkClip {
    std::string name;
    float length = 0;
    std::int16_t kind = 0;
    std::array<float, 5> figures{};
};
std::vector<WalkClip> sampleWalkClips();
std::vector<std::byte> animationBytes(const WalkClip& clip); // an animation of no channels
// An animation record with its channels (keys of whole milliseconds, flat tangents), IK records and
// channel groups; throws for what it can't store exactly.
std::vector<std::byte> animationBytes(const ts2::anim::Animation& animation);
void writeWalkClips(const SampleInstall& s);

// The adult skeleton "auskel": its bones by name and parent (none for the one under the model's
// root), rest translation and rotation (x, y, z, w), and bone data words (turn, mirror and
// stretch axes, stretch weight, orientation); and the clips posed on it.
struct SampleBone {
    std::string name;
    std::string parent;
    std::array<float, 3> translation{};
    std::array<float, 4> rotation{0, 0, 0, 1};
    std::uint32_t turnAxis = 3;
    std::uint32_t mirrorAxis = 0;
    std::uint32_t stretchAxis = 1;
    float stretchWeight = 1.0f;
    std::array<float, 4> orientation{0, 0, 0, 1};
};
std::vector<SampleBone> sampleSkeletonBones();
// The skeleton model: a resource node, one transform node per bone and its bone data block.
std::vector<std::byte> skeletonBytes(const std::string& name, const std::vector<SampleBone>& bones);
std::vector<ts2::anim::Animation> sampleSkeletonClips();
void writeSimSkeleton(const SampleInstall& s);

// Object formats the project only reads, laid out as their readers read them.
std::vector<std::byte> objectDefinitionBytes(const ts2::objd::ObjectDefinition& definition);
// A definition of every word 0 but its version (word 0), object type (word 9), GUID (words 14
// and 15) and, for a drawn object, its model (word 72); characters are stored with version 0.
ts2::objd::ObjectDefinition sampleDefinition(std::string name, std::uint32_t guid, std::uint16_t type,
                                             std::uint16_t version = 0x008C);
// Word 72 of a drawn sample object's definition, numbering its model in its model-name list.
void nameSampleModel(ts2::objd::ObjectDefinition& definition);
void writeObjectModelNames(const SampleInstall& s);
void writeCoveringTextures(const SampleInstall& s);
// The stripes wall covering's material and flat texture.
void writeWallCoveringTexture(const SampleInstall& s);
std::vector<std::byte> behaviorBytes(const ts2::bhav::Behavior& tree);                  // format 0x8009
std::vector<std::byte> interactionTableBytes(const ts2::ttab::InteractionTable& table); // version 84
std::vector<std::byte> constantTableBytes(const ts2::bcon::ConstantTable& table);
std::vector<std::byte> functionTableBytes(std::string_view name, const std::vector<ts2::objf::FunctionEntry>& entries);
std::vector<std::byte> tuningConstantsBytes(const ts2::fcns::Constants& constants);
std::vector<std::byte> semiGlobalBytes(const ts2::glob::SemiGlobalReference& reference);

// Neighborhood and lot records the project only reads, likewise.
std::vector<std::byte> neighborhoodIdBytes(const ts2::nhoodid::NeighborhoodId& id); // version 10
std::vector<std::byte> dataTablesBytes(const ts2::datatables::DataTables& tables);
std::vector<std::byte> terrainBytes(const ts2::nhoodterrain::NeighborhoodTerrain& terrain);
std::vector<std::byte> neighborhoodObjectsBytes(const ts2::nhoodobjects::NeighborhoodObjects& objects);
std::vector<std::byte> roofsBytes(const std::vector<ts2::lotrecords::Roof>& roofs); // version 3

// Objects for autonomy, added to the objects package: a Sim that asks autonomy, three
// advertisers, a multi-tile table, action strings and notification texts.
inline constexpr std::uint32_t kAutonomyGroup = 0x7F0A0001;
inline constexpr std::uint32_t kAutonomySimGuid = 0x5A3C0100;
inline constexpr std::uint32_t kAutonomySnackGuid = 0x5A3C0101;
inline constexpr std::uint32_t kAutonomyTableGuid = 0x5A3C0110;
inline constexpr std::uint16_t kAutonomyFindTree = 0x1201;
inline constexpr std::uint16_t kAutonomyTokenTree = 0x1202;
void addAutonomyObjects(ts2::dbpf::PackageImage& image);
// A SLOT resource of version 71: 78-byte entries after the name and header.
std::vector<std::byte> slotBytes(std::string_view name, const std::vector<ts2::slot::Entry>& entries);
// The object archive (link 1) of the snack bar token in the husband's inventory.
inline constexpr std::uint32_t kAutonomyArchiveLink = 1;
std::vector<std::byte> autonomyArchiveBytes();

} // namespace sample
