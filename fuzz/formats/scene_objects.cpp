// The scene object record (exact and embedded forms, and the lot object loader) and the
// lot camera view, chosen by the first input byte. A record the exact readers accept
// must write and read back to the same bytes.
#include "formats/cobject.hpp"
#include "formats/lot_camera.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace {

// Compares the first written form with the second, not with the input, so a record may still
// change form on its first write but must be stable from then on.
void checkRecordRoundTrip(std::span<const std::byte> bytes) {
    if (auto rec = ts2::cobject::readRecord(bytes)) {
        const auto once = ts2::cobject::writeRecord(*rec);
        auto again = ts2::cobject::readRecord(once);
        if (!again || ts2::cobject::writeRecord(*again) != once) __builtin_trap();
        // The entry point swallows runtime errors, so a refusal by the loader has to be caught
        // here to become a trap.
        try {
            ts2::cobject::readLotObjects(once); // whatever the writer writes, the loader reads
        } catch (const std::runtime_error&) {
            __builtin_trap();
        }
    }
}

void checkEmbeddedRoundTrip(std::span<const std::byte> bytes) {
    // An embedded record may end before the input does, so the reader reports how many bytes it
    // took.
    std::size_t used = 0;
    if (auto rec = ts2::cobject::readEmbeddedRecord(bytes, used)) {
        if (used > bytes.size()) __builtin_trap();
        const auto once = ts2::cobject::writeEmbeddedRecord(*rec);
        std::size_t usedAgain = 0;
        auto again = ts2::cobject::readEmbeddedRecord(once, usedAgain);
        // The written form holds nothing but the record, so the second read must use it up to the
        // last byte.
        if (!again || usedAgain != once.size() || ts2::cobject::writeEmbeddedRecord(*again) != once) __builtin_trap();
    }
}

void checkCamera(std::span<const std::byte> bytes) {
    ts2::lotrecords::readNeighborhoodCamera(bytes);
    if (auto rec = ts2::lotrecords::readLotCameraView(bytes)) {
        const auto once = ts2::lotrecords::writeLotCameraView(*rec);
        // Stricter than the record checks above: the written view is compared with the input
        // itself, length included.
        if (std::vector<std::byte>(bytes.begin(), bytes.end()) != once) __builtin_trap();
        ts2::content::CameraSettings settings;
        // The settings are the same for every input, so only the record decides which pose comes
        // out.
        settings.zoomTable.push_back({40, 0, 0, 0, 0, 0});
        settings.zoomTable.push_back({10, 0, 0, 0, 0, 0});
        settings.orientationAngles = {0, 90, 180, 270};
        // The pose goes back into the record it came from, as an orbit; the result is not
        // compared, the call only has to survive.
        if (auto pose = ts2::lotrecords::savedCameraPose(*rec, settings))
            ts2::lotrecords::updateLotCameraRecord(*rec, settings, pose->toOrbit().toOrbit());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data + 1), size - 1);
    try {
        switch (data[0] % 4) {
        case 0: ts2::cobject::readLotObjects(bytes); break;
        case 1: checkRecordRoundTrip(bytes); break;
        case 2: checkEmbeddedRoundTrip(bytes); break;
        case 3: checkCamera(bytes); break;
        }
    } catch (const std::runtime_error&) {}
    return 0;
}
