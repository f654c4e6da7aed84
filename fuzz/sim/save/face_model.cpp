// New face models from arbitrary skeleton models: refused skeletons end in runtime errors only.
#include "sim/save/newborn_save.hpp"

#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(d), n);
    const std::vector<ts2::sim::GripAdjust> grips{{"head", {1, 2, 3}, {0, 0, 0, 1}}};
    const std::vector<std::string> morphs{"a::b"};
    try {
        (void)ts2::sim::newFaceModel(bytes, n % 2 == 0 ? 2 : 5, 0x1C0532FA, grips, morphs, static_cast<int>(n % 3));
    } catch (const std::runtime_error&) {}
    return 0;
}
