#pragma once
// Writing an entered lot back into its package image: the package read from disk is the
// template, only what the live simulation owns is replaced, everything else is carried over
// byte for byte. Nothing here touches the disk; the caller commits the image through the save
// transaction.

#include "formats/camera_settings.hpp"
#include "formats/lot_camera.hpp"
#include "formats/object_module.hpp"
#include "formats/package_writer.hpp"
#include "sim/save/lot_save_records.hpp"
#include "sim/save/lot_save_state.hpp"
#include "sim/world.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ts2::sim {

// The camera the game wants stored with the lot, in the camera record's axes, and the camera
// settings in force, whose name picks the record.
struct LotCameraView {
    LotCameraPose pose;
    content::CameraSettings settings;
};

// True when the image holds a SIMI record and an object module (ObjM instance 1) that both read
// completely in a layout this system writes back.
bool lotWritable(const dbpf::PackageImage& image);

// Rewrites the image from the world, the simulator globals (more than 36 of them) and the
// random-number state. Throws std::runtime_error when the lot can't be saved; the image is then
// to be dropped.
LotSaveCounts fillLotPackage(dbpf::PackageImage& image, const World& world, std::span<const std::int16_t> globals,
                             std::uint32_t randomState, const TypeOwners& owners, const LotCameraView* camera);

namespace lot_save_detail {

inline constexpr std::uint32_t kRelationshipType = 0xCC364C2A;

struct LotWriter {
    dbpf::PackageImage* image = nullptr;
    const World* world = nullptr;
    TypeOwners owners;
    std::optional<objt::ObjectTypeTable> typeTable;
    bool versionDiffers = false;
    std::uint32_t objectVersion = 216;
    std::unordered_map<std::uint32_t, std::uint32_t> listedObjects;
    std::unordered_map<std::int16_t, std::size_t> recordTemplates;
    std::unordered_set<std::uint32_t> writtenObjects;
    std::unordered_set<std::uint32_t> leftOutTypes;
    ReferenceIds referenceIds;
    const cobject::Animation* simAnimation = nullptr;
    ClipHandles clips;
    LotSaveCounts counts;
};

// The greatest interaction number (signed) of the saved interactions of the package's Sim
// records; records that don't read are passed over.
std::uint32_t greatestInteractionNumber(const dbpf::PackageImage& image, std::uint32_t objectVersion);

// Puts new bytes over the resource at the index: its key and place stay, compression is decided anew.
void replaceResource(dbpf::PackageImage& image, std::size_t index, std::vector<std::byte> bytes);

// The first objt resource of any instance; throws when it does not read.
std::optional<objt::ObjectTypeTable> typeTableOf(const dbpf::PackageImage& image);

// The SIMI record with the first (at most 60) globals and the random state; empty when it does not read.
std::optional<std::vector<std::byte>> rewrittenSimulatorRecord(std::span<const std::byte> bytes,
                                                               std::span<const std::int16_t> globals,
                                                               std::uint32_t randomState);
// The camera record with the view merged into its first entry; empty when it does not read.
std::optional<std::vector<std::byte>> rewrittenCameraRecord(std::span<const std::byte> bytes,
                                                            const LotCameraView& camera);

// The default partners: the object's relationship ids with values held in the world.
std::vector<std::uint32_t> partnersOf(const World& world, const SimObject& object);

// New bytes for a stored object record, or none when it is kept (and counted).
std::optional<std::vector<std::byte>> rewriteObjectRecord(LotWriter& writer, std::size_t index);
void writeRelationshipRecords(LotWriter& writer);
void rewriteObjectModule(LotWriter& writer);
void rewriteObjectGroups(LotWriter& writer);
void rewriteTypeTable(LotWriter& writer);

} // namespace lot_save_detail
} // namespace ts2::sim
