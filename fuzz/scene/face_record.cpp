// The game's face record read from arbitrary bytes: a record or a reader's error, and its pairs
// read alone the same as within the whole record.
#include "scene/newborn_face_shape.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span bytes(reinterpret_cast<const std::byte*>(data), size);
    ts2::scene::FaceInfo info;
    try {
        info = ts2::scene::readFaceRecord(bytes);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const auto pairs = ts2::scene::readFacePairs(bytes);
    if (pairs.size() != info.pairs.size() || info.pairs.size() > size / 16 || info.ranges.size() > size / 24)
        __builtin_trap();
    for (std::size_t i = 0; i < pairs.size(); ++i)
        if (pairs[i].firstRegion != info.pairs[i].firstRegion || pairs[i].loweredRegion != info.pairs[i].loweredRegion)
            __builtin_trap();
    return 0;
}
