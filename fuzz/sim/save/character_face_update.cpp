// Face updates of arbitrary character files: damaged files end in exceptions only.
#include "sim/save/character_look.hpp"
#include "sim/save/newborn_save.hpp"

#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(d), n);
    const ts2::sim::FaceComposition composition{"base", {{"t", "m"}}, {"eyes"}};
    try {
        (void)ts2::sim::updateCharacterFace(bytes, composition, 1, {});
    } catch (const std::exception&) {}
    return 0;
}
