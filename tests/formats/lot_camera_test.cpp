/*
 * Checks the reader and writer of saved lot camera records, and the way from a record to a camera
 * pose and back. Records are put together byte by byte, so the offsets and sizes in the tests
 * follow from the two builders below. The settings supply zoom rows and orientation angles:
 * reading a pose takes its zoom limits from them, and updating a record picks its indexes from
 * them. Poses go through entry 0.
 */
#include "formats/lot_camera.hpp"

#include "formats/resource_key.hpp"
#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using ts2::test::ByteBuilder;
namespace lr = ts2::lotrecords;

constexpr float kPi = std::numbers::pi_v<float>;

// One entry takes 42 bytes: zoom index, byte A, distance, rotation index, byte B, yaw, factor,
// three target floats, level and view mode. The floats differ from each other by default, so
// swapped fields show up.
ByteBuilder& entry4(ByteBuilder& b, float distance = 30, float yaw = 0.5f) {
    return b.u32(2).u8(0xAA).f32(distance).u32(1).u8(0xBB).f32(yaw).f32(0.25f).f32(10).f32(20).f32(3).u32(1).u32(2);
}

// A version 4 record with only entry 0 present.
ByteBuilder entryZeroRecord(float distance = 30, float yaw = 0.5f) {
    ByteBuilder b;
    // The version is at offset 64, the entry count 7 at 65 and the presence byte of entry 0 at 66.
    // RefusedForms edits these offsets directly, so a layout change here must be followed there.
    b.zeros(64).u8(4).u8(7).u8(1);
    entry4(b, distance, yaw);
    // An absent entry costs just its presence byte, which gives 64 + 1 + 1 + 1 + 42 + 6 = 115
    // bytes.
    for (int i = 0; i < 6; ++i) b.u8(0);
    return b;
}

ts2::content::CameraSettings settings() {
    ts2::content::CameraSettings s;
    s.name = "LotCamera";
    // The rows fall from 40 to 10; the zoom index expected in the update test depends on this
    // order.
    for (float z : {40.f, 20.f, 10.f}) s.zoomTable.push_back({z, 0, 0, 0, 0, 0});
    s.orientationAngles = {0, 90, 180, 270};
    return s;
}

TEST(LotCamera, ReadsAndWritesEntryZero) {
    auto b = entryZeroRecord();
    ASSERT_EQ(b.size(), 115u);
    auto rec = lr::readLotCameraView(b.span());
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->version, 4);
    ASSERT_TRUE(rec->entries[0]);
    for (int i = 1; i < 7; ++i) EXPECT_FALSE(rec->entries[i]);
    const auto& e = *rec->entries[0];
    EXPECT_EQ(e.zoomIndex, 2u);
    EXPECT_EQ(e.byteA, 0xAA);
    EXPECT_EQ(e.distance, 30.f);
    EXPECT_EQ(e.byteB, 0xBB);
    EXPECT_EQ(e.target, (std::array<float, 3>{10, 20, 3}));
    EXPECT_EQ(e.viewMode, 2u);
    EXPECT_EQ(lr::writeLotCameraView(*rec), b.bytes);

    auto n = lr::readNeighborhoodCamera(b.span());
    ASSERT_TRUE(n);
    EXPECT_EQ(n->distance, 30.f);
    EXPECT_EQ(n->yaw, 0.5f);
    EXPECT_EQ(n->target, e.target);
    // The length must match exactly: one byte more and the same record is refused.
    b.u8(0);
    EXPECT_FALSE(lr::readNeighborhoodCamera(b.span()));
}

TEST(LotCamera, AllEntriesAndTheOldForm) {
    ByteBuilder all;
    all.zeros(64).u8(4).u8(7);
    for (int i = 0; i < 7; ++i) entry4(all.u8(1));
    auto rec = lr::readLotCameraView(all.span());
    ASSERT_TRUE(rec);
    EXPECT_EQ(lr::writeLotCameraView(*rec), all.bytes);

    ByteBuilder none;
    none.zeros(64).u8(4).u8(7).zeros(7);
    EXPECT_EQ(none.size(), 73u);
    rec = lr::readLotCameraView(none.span());
    ASSERT_TRUE(rec);
    EXPECT_FALSE(lr::savedCameraPose(*rec, settings()));

    ByteBuilder v1;
    v1.zeros(64).u8(1).u8(7).u8(1);
    // A version 1 entry is ten plain words. Here they are 0, 3, 6 and so on, so word 9 reads as
    // 27.
    for (std::uint32_t w = 0; w < 10; ++w) v1.u32(w * 3);
    // Presence bytes of the absent entries 1 to 5, then entry 6, making seven with the first.
    v1.zeros(5).u8(1);
    for (std::uint32_t w = 0; w < 10; ++w) v1.u32(w);
    rec = lr::readLotCameraView(v1.span());
    ASSERT_TRUE(rec);
    EXPECT_EQ((*rec->entriesV1[0])[9], 27u);
    EXPECT_FALSE(lr::savedCameraPose(*rec, settings()));
    // A version 1 record gives no pose and takes none either: the update must return it unchanged.
    const auto same = lr::updateLotCameraRecord(*rec, settings(), ts2::sim::LotCameraPose{});
    EXPECT_EQ(lr::writeLotCameraView(same), v1.bytes);
}

TEST(LotCamera, RefusedForms) {
    const auto good = entryZeroRecord().bytes;
    auto edited = [&](auto&& f) {
        // Each edit works on a fresh copy, so the one change alone decides the result.
        auto v = good;
        f(v);
        return lr::readLotCameraView(v);
    };
    EXPECT_FALSE(lr::readLotCameraView(std::span(good).first(65)));
    EXPECT_FALSE(edited([](auto& v) { v[3] = std::byte{1}; }));
    EXPECT_FALSE(edited([](auto& v) { v[64] = std::byte{2}; }));
    EXPECT_FALSE(edited([](auto& v) { v[65] = std::byte{6}; }));
    EXPECT_FALSE(edited([](auto& v) { v[66] = std::byte{2}; }));
    // Offset 110 is the presence byte of entry 2. Only 4 bytes follow it, where an entry needs 42.
    EXPECT_FALSE(edited([](auto& v) { v[110] = std::byte{1}; })); // an entry that runs past the end
    EXPECT_FALSE(edited([](auto& v) { v.push_back(std::byte{0}); }));
    EXPECT_FALSE(edited([](auto& v) { v.pop_back(); }));
}

TEST(LotCamera, PoseFromEntryZero) {
    auto rec = *lr::readLotCameraView(entryZeroRecord(30).span());
    auto pose = lr::savedCameraPose(rec, settings());
    ASSERT_TRUE(pose);
    EXPECT_EQ(pose->x, 10.f);
    EXPECT_EQ(pose->y, 20.f);
    EXPECT_EQ(pose->z, 3.f);
    EXPECT_EQ(pose->distance, 30.f);
    EXPECT_EQ(pose->zoomDistance, 30.f);
    EXPECT_EQ(pose->factor, 0.25f);
    EXPECT_EQ(pose->level, 1u);
    EXPECT_EQ(pose->viewMode, 2u);

    // Zoom distance held inside the table; the distance itself is kept.
    rec.entries[0]->distance = 100;
    EXPECT_EQ(lr::savedCameraPose(rec, settings())->zoomDistance, 40.f);
    EXPECT_EQ(lr::savedCameraPose(rec, settings())->distance, 100.f);
    rec.entries[0]->distance = 1;
    EXPECT_EQ(lr::savedCameraPose(rec, settings())->zoomDistance, 10.f);
    // Without zoom rows there are no limits, so the distance of 1 passes through unchanged.
    EXPECT_EQ(lr::savedCameraPose(rec, ts2::content::CameraSettings{})->zoomDistance, 1.f);

    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        auto r = rec;
        r.entries[0]->target[1] = bad;
        EXPECT_FALSE(lr::savedCameraPose(r, settings()));
        // Brings back the finite target, so that the bad factor alone causes the second refusal.
        r = rec;
        r.entries[0]->factor = bad;
        EXPECT_FALSE(lr::savedCameraPose(r, settings()));
    }
}

TEST(LotCamera, OrbitAxesAreTheirOwnInverse) {
    ts2::sim::LotCameraPose p;
    p.x = 1;
    p.y = 2;
    p.yaw = 0.25f;
    auto o = p.toOrbit();
    EXPECT_EQ(o.x, 2.f);
    EXPECT_EQ(o.y, 1.f);
    EXPECT_NEAR(o.yaw, kPi / 2 - 0.25f, 1e-6);
    // Swapping x and y and taking π/2 − yaw undoes itself: π/2 − (π/2 − 0.25) is 0.25 again.
    auto back = o.toOrbit();
    EXPECT_EQ(back.x, 1.f);
    EXPECT_NEAR(back.yaw, 0.25f, 1e-6);
    p.yaw = kPi; // π/2 − π is negative: raised by a whole turn
    EXPECT_NEAR(p.toOrbit().yaw, 1.5f * kPi, 1e-5);
}

TEST(LotCamera, UpdateTakesThePoseIntoEntryZero) {
    const auto rec = *lr::readLotCameraView(entryZeroRecord().span());
    ts2::sim::LotCameraPose pose;
    pose.x = 5;
    pose.y = 6;
    pose.z = 7;
    pose.distance = 25;
    pose.zoomDistance = 15;
    pose.factor = 0.5f;
    pose.level = 2;
    pose.viewMode = 3;
    struct Case {
        double degrees;
        std::uint32_t rotation;
    };
    // Angles match with a small tolerance, as 0.0005 degrees off on either side still counts, and
    // −90 is taken as 270. The index isn't that of the nearest angle: 300 lies closer to 270 than
    // to 360, yet gives 0.
    for (Case c : {Case{89.9995, 1}, Case{300, 0}, Case{-90, 3}, Case{0, 0}, Case{180.0005, 2}}) {
        pose.yaw = static_cast<float>(c.degrees * std::numbers::pi / 180);
        const auto up = lr::updateLotCameraRecord(rec, settings(), pose);
        const auto& e = *up.entries[0];
        EXPECT_EQ(e.rotationIndex, c.rotation) << c.degrees;
        EXPECT_EQ(e.zoomIndex, 2u); // 15 is below 20: the first row not above it is 10
        EXPECT_EQ(e.target, (std::array<float, 3>{5, 6, 7}));
        EXPECT_EQ(e.distance, 25.f);
        EXPECT_EQ(e.level, 2u);
        EXPECT_EQ(e.viewMode, 3u);
        EXPECT_EQ(e.byteA, 0xAA);
        EXPECT_EQ(e.byteB, 0xBB);
    }
    // Without a zoom table or angles, those indexes stay as read.
    const auto kept = lr::updateLotCameraRecord(rec, ts2::content::CameraSettings{}, pose);
    EXPECT_EQ(kept.entries[0]->zoomIndex, 2u);
    // The pose still has the yaw of the last case, which gives 2 when angles are present, so 1 can
    // only be the value read.
    EXPECT_EQ(kept.entries[0]->rotationIndex, 1u);
}

TEST(LotCamera, NameHashIgnoresCase) {
    EXPECT_EQ(lr::nameHash16("LotCamera"), lr::nameHash16("LOTCAMERA"));
    // The hash is the low 16 bits of the CRC-24 of the lower-case name.
    EXPECT_EQ(lr::nameHash16("lotcamera"), ts2::dbpf::crc24("lotcamera") & 0xFFFF);
}

} // namespace
