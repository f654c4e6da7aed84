// Arbitrary bytes as a neighborhood object archive restored through Manage Inventory's
// operation 17: a damaged archive restores nothing, and nothing crashes.

#include "../../../tests/sim/vm_fixture.hpp"
#include "sim/world.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ts2;
    test::VmFixture f;
    const std::vector<std::byte> bytes(reinterpret_cast<const std::byte*>(data),
                                       reinterpret_cast<const std::byte*>(data) + size);
    f.world.objectArchive = [&](std::uint32_t) -> std::optional<std::vector<std::byte>> { return bytes; };
    auto* inventory = f.world.inventory(0, 0);
    inventory->secondTokens.push_back({test::kObjGuid, 0, 0, 1, 0, {}});
    // Manage Inventory, global, singular, operation 17 on token number 1 (a literal).
    f.run({test::op(51, bhav::kReturnTrue, bhav::kReturnFalse, {0, 7, 0, 0, 17, 0, 0, 0, 0, 0, 7, 1, 0, 7, 0, 0})});
    return 0;
}
