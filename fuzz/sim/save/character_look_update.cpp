// Look updates of arbitrary character files: damaged files end in exceptions only.
#include "content/made_look.hpp"
#include "sim/save/character_look.hpp"

#include <cstdint>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(d), n);
    ts2::content::MadeLook look;
    look.properties = {{"age", "8"}, {"stretch", "1.5"}, {"skincolor", "s1"}};
    look.lists = {{0x10, {{1, 2, 3, 4}}}, {0x20, {}}};
    try {
        (void)ts2::sim::updateCharacterResources(bytes, look);
    } catch (const std::exception&) {}
    return 0;
}
