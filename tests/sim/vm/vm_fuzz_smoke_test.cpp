// The fuzz target's body on a few thousand fixed pseudo-random inputs, so that
// every build (and the sanitizer build) runs arbitrary trees.

#include "../../../fuzz/sim/vm/vm.cpp"

#include <gtest/gtest.h>

TEST(VmFuzzSmoke, ArbitraryInstructionBytesEndInResults) {
    std::uint32_t state = 12345;
    std::vector<std::uint8_t> bytes;
    for (int round = 0; round < 3000; ++round) {
        bytes.resize(24 * (1 + round % 12));
        for (auto& b : bytes) {
            state = state * 1103515245u + 12345u;
            b = static_cast<std::uint8_t>(state >> 16);
        }
        // Keep most opcodes among the implemented primitives and tree calls.
        for (std::size_t at = 0; at + 1 < bytes.size(); at += 24) {
            static constexpr std::uint16_t kOps[] = {0,  2,  2,  2,  7,   8,   13,  15,  17, 20,
                                                     28, 30, 35, 48, 115, 118, 122, 256, 4};
            const std::uint16_t o = kOps[bytes[at] % std::size(kOps)];
            bytes[at] = static_cast<std::uint8_t>(o);
            bytes[at + 1] = static_cast<std::uint8_t>(o >> 8);
            bytes[at + 12] %= 52; // operand owners in range more often
            bytes[at + 13] %= 52;
        }
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    SUCCEED();
}
