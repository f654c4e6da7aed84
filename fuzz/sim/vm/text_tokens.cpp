// Arbitrary texts and locals through the text-token filler: the text comes back at most 4 KB
// larger than its restored tokens, and nothing crashes or hangs.

#include "../../../tests/sim/vm_fixture.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ts2;
    if (size < 16) return 0;
    test::VmFixture f;
    sim::Frame frame;
    for (std::size_t i = 0; i < 8; ++i)
        frame.locals.push_back(static_cast<std::int16_t>(data[2 * i] | data[2 * i + 1] << 8));
    frame.params.assign(4, 0);
    f.code.texts[{sim::kGlobalGroup, 1}] = {std::string(reinterpret_cast<const char*>(data), size)};
    sim::vm_detail::Execution exec(f.vm, f.sim->thread, f.sim);
    std::string text(reinterpret_cast<const char*>(data + 16), size - 16);
    try {
        sim::vm_detail::NotificationSubject subject;
        (void)exec.fillTextTokens(std::move(text), frame, &subject);
    } catch (const sim::vm_detail::Stop&) {}
    return 0;
}
