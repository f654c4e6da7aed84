#pragma once
// The saved view of a lot's camera (resource type 0xEC44BDDC of a lot package, instance
// nameHash16 of the camera settings' name): seven optional entries of which entry 0 is
// the view the lot was left in. The game program's orbit camera takes entry 0 as its
// pose on entering the lot, and the lot save puts the current pose back into it.

#include "formats/camera_settings.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ts2::sim {

// The orbit camera's pose: the point looked at, the distances, the turn and the view.
struct LotCameraPose {
    float x = 0;
    float y = 0;
    float z = 0;
    float distance = 0;
    float zoomDistance = 0;
    float yaw = 0; // radians
    float factor = 0;
    std::uint32_t level = 0;
    std::uint32_t viewMode = 0;

    // The same pose in the axes of the other side: x and y swapped, yaw mirrored about
    // a quarter turn into [0, 2π). Its own inverse.
    LotCameraPose toOrbit() const;
};

} // namespace ts2::sim

namespace ts2::lotrecords {

inline constexpr std::uint32_t kLotCameraType = 0xEC44BDDC;

struct CameraEntry {
    std::uint32_t zoomIndex = 0; // row of the settings' zoom table
    std::uint8_t byteA = 0;
    float distance = 0;
    std::uint32_t rotationIndex = 0; // index into the settings' rotation angles
    std::uint8_t byteB = 0;
    float yaw = 0; // radians
    float factor = 0;
    std::array<float, 3> target{};
    std::uint32_t level = 0;
    std::uint32_t viewMode = 0; // 0 to 3
};

using CameraEntryV1 = std::array<std::uint32_t, 10>;

struct LotCameraRecord {
    std::uint8_t version = 4;                              // 4, or 1 for the old form
    std::array<std::optional<CameraEntry>, 7> entries;     // version 4
    std::array<std::optional<CameraEntryV1>, 7> entriesV1; // version 1
};

// The low 16 bits of the CRC-24 of the name lower-cased.
std::uint16_t nameHash16(std::string_view name);

// Empty for anything but the stored form; never throws.
std::optional<LotCameraRecord> readLotCameraView(std::span<const std::byte> bytes);
std::vector<std::byte> writeLotCameraView(const LotCameraRecord& record);

// Entry 0 as a pose, its zoom distance held inside the settings' zoom table; empty
// when the record has no usable entry 0.
std::optional<sim::LotCameraPose> savedCameraPose(const LotCameraRecord& record,
                                                  const content::CameraSettings& settings);

// Entry 0 set from the pose (in the record's axes); other entries and records of the
// old form stay as they are.
LotCameraRecord updateLotCameraRecord(const LotCameraRecord& record, const content::CameraSettings& settings,
                                      const sim::LotCameraPose& pose);

// What the neighborhood view takes from a neighborhood package's camera resource.
struct NeighborhoodCamera {
    float distance = 0;
    float yaw = 0;
    std::array<float, 3> target{};
};

// Entry 0 of a record holding only that entry (exactly 115 bytes); empty otherwise.
std::optional<NeighborhoodCamera> readNeighborhoodCamera(std::span<const std::byte> bytes);

} // namespace ts2::lotrecords
