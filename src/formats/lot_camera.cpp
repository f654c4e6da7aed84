/*
 * Converts saved camera records between bytes, structs and a working pose. A lot record is read
 * strictly, turned into a pose from its first entry, and later updated from a pose and written
 * back in the same layout. Only version 4 records take part in the pose steps; version 1 entries
 * are carried as raw words. The neighbourhood camera is read from fixed offsets and has no writer
 * here.
 */
#include "formats/lot_camera.hpp"
#include "platform/lowercase.hpp"

#include "formats/binary_reader.hpp"
#include "formats/record_writer.hpp"
#include "formats/resource_key.hpp"

#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace ts2::sim {

// Swaps x and y and mirrors the yaw to match, as pi/2 - yaw, brought into one turn from 0. A yaw
// of pi gives -pi/2, which becomes 3pi/2. The remaining fields are copied.
LotCameraPose LotCameraPose::toOrbit() const {
    LotCameraPose p = *this;
    p.x = y;
    p.y = x;
    constexpr double kTurn = 2 * std::numbers::pi;
    double turned = std::fmod(std::numbers::pi / 2 - double(yaw), kTurn);
    // fmod keeps the sign of its first argument, so negative angles need one more turn.
    if (turned < 0) turned += kTurn;
    p.yaw = static_cast<float>(turned);
    return p;
}

} // namespace ts2::sim

namespace ts2::lotrecords {

namespace {

constexpr std::size_t kPrefix = 64;
constexpr std::uint8_t kEntryCount = 7;

float f32(BinaryReader& r) { return std::bit_cast<float>(r.readU32()); }

bool finite(float v) { return std::isfinite(v); }

} // namespace

// Lowercasing first makes names that differ only in case share a hash; only the low 16 bits of the
// checksum are kept.
std::uint16_t nameHash16(std::string_view name) {
    return static_cast<std::uint16_t>(dbpf::crc24(ts2::lowercase(name)) & 0xFFFF);
}

// Expects 64 zero bytes, a version, the entry count and then seven slots, each led by a presence
// byte. Any deviation rejects the whole record.
std::optional<LotCameraRecord> readLotCameraView(std::span<const std::byte> bytes) {
    if (bytes.size() < kPrefix + 2) return std::nullopt;
    for (std::size_t i = 0; i < kPrefix; ++i)
        if (bytes[i] != std::byte{0}) return std::nullopt;
    try {
        BinaryReader r = readerOf(bytes);
        r.position = kPrefix;
        LotCameraRecord rec;
        rec.version = r.readU8();
        if (rec.version != 4 && rec.version != 1) return std::nullopt;
        if (r.readU8() != kEntryCount) return std::nullopt;
        for (std::size_t i = 0; i < kEntryCount; ++i) {
            const std::uint8_t present = r.readU8();
            if (present > 1) return std::nullopt;
            // An absent entry takes up only its presence byte.
            if (!present) continue;
            if (rec.version == 4) {
                CameraEntry e;
                e.zoomIndex = r.readU32();
                e.byteA = r.readU8();
                e.distance = f32(r);
                e.rotationIndex = r.readU32();
                e.byteB = r.readU8();
                e.yaw = f32(r);
                e.factor = f32(r);
                for (float& t : e.target) t = f32(r);
                e.level = r.readU32();
                e.viewMode = r.readU32();
                rec.entries[i] = e;
            } else {
                CameraEntryV1 e{};
                for (auto& w : e) w = r.readU32();
                rec.entriesV1[i] = e;
            }
        }
        // Leftover bytes mean the layout was not the expected one.
        if (r.remaining() != 0) return std::nullopt;
        return rec;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

// Mirrors readLotCameraView field by field, so a change of order or width must be made in both.
// Any version other than 4 is written from entriesV1.
std::vector<std::byte> writeLotCameraView(const LotCameraRecord& record) {
    std::vector<std::byte> out(kPrefix, std::byte{0});
    appendU8(out, record.version);
    appendU8(out, kEntryCount);
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        if (record.version == 4) {
            const auto& e = record.entries[i];
            appendU8(out, e ? 1 : 0);
            if (!e) continue;
            appendU32(out, e->zoomIndex);
            appendU8(out, e->byteA);
            appendF32(out, e->distance);
            appendU32(out, e->rotationIndex);
            appendU8(out, e->byteB);
            appendF32(out, e->yaw);
            appendF32(out, e->factor);
            for (float t : e->target) appendF32(out, t);
            appendU32(out, e->level);
            appendU32(out, e->viewMode);
        } else {
            const auto& e = record.entriesV1[i];
            appendU8(out, e ? 1 : 0);
            if (!e) continue;
            for (std::uint32_t w : *e) appendU32(out, w);
        }
    }
    return out;
}

// Builds a pose from the first entry; the other six are not consulted.
std::optional<sim::LotCameraPose> savedCameraPose(const LotCameraRecord& record,
                                                  const content::CameraSettings& settings) {
    if (record.version != 4 || !record.entries[0]) return std::nullopt;
    const CameraEntry& e = *record.entries[0];
    sim::LotCameraPose p;
    p.x = e.target[0];
    p.y = e.target[1];
    p.z = e.target[2];
    p.distance = e.distance;
    p.zoomDistance = e.distance;
    p.yaw = e.yaw;
    p.factor = e.factor;
    p.level = e.level;
    p.viewMode = e.viewMode;
    // This must come before the clamping, since comparisons with NaN are false and would let it
    // through.
    if (!finite(p.x) || !finite(p.y) || !finite(p.z) || !finite(p.distance) || !finite(p.yaw) || !finite(p.factor))
        return std::nullopt;
    // The table runs from the farthest zoom to the nearest. Only zoomDistance is limited; distance
    // keeps the saved value.
    if (!settings.zoomTable.empty()) {
        const float nearest = settings.zoomTable.back().zoom;
        const float farthest = settings.zoomTable.front().zoom;
        if (p.zoomDistance < nearest) p.zoomDistance = nearest;
        if (p.zoomDistance > farthest) p.zoomDistance = farthest;
    }
    return p;
}

// Works on a copy and changes only its first entry; byteA and byteB keep their saved values.
// Without a version 4 first entry the copy comes back unchanged.
LotCameraRecord updateLotCameraRecord(const LotCameraRecord& record, const content::CameraSettings& settings,
                                      const sim::LotCameraPose& pose) {
    LotCameraRecord out = record;
    if (out.version != 4 || !out.entries[0]) return out;
    CameraEntry& e = *out.entries[0];
    e.target = {pose.x, pose.y, pose.z};
    e.distance = pose.distance;
    e.yaw = pose.yaw;
    e.factor = pose.factor;
    e.level = pose.level;
    e.viewMode = pose.viewMode;
    const int row = settings.zoomRow(pose.zoomDistance);
    // A negative row leaves the saved index as it was.
    if (row >= 0) e.zoomIndex = static_cast<std::uint32_t>(row);
    if (!settings.orientationAngles.empty()) {
        double degrees = std::fmod(double(pose.yaw) * 180.0 / std::numbers::pi, 360.0);
        if (degrees < 0) degrees += 360.0;
        // A small tolerance, so that a yaw of 90.0005 degrees after float rounding still matches
        // an angle of 90.
        degrees -= 0.001;
        // Stays 0 when no angle is large enough, which wraps round: with angles 45, 135, 225 and
        // 315, a yaw of 350 selects index 0.
        e.rotationIndex = 0;
        for (std::size_t i = 0; i < settings.orientationAngles.size(); ++i)
            if (double(settings.orientationAngles[i]) >= degrees) {
                e.rotationIndex = static_cast<std::uint32_t>(i);
                break;
            }
    }
    return out;
}

// The size must be exactly 115 bytes. The fields sit at fixed offsets and the bytes between them
// are skipped; unlike in savedCameraPose, the floats are not checked for being finite.
std::optional<NeighborhoodCamera> readNeighborhoodCamera(std::span<const std::byte> bytes) {
    if (bytes.size() != 115) return std::nullopt;
    BinaryReader r = readerOf(bytes);
    NeighborhoodCamera c;
    r.position = 72;
    c.distance = f32(r);
    r.position = 81;
    c.yaw = f32(r);
    r.position = 89;
    for (float& t : c.target) t = f32(r);
    return c;
}

} // namespace ts2::lotrecords
