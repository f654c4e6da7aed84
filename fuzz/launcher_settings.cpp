// The launcher's settings file: whatever parses writes back to a text that parses the same.
#include "launcher/launcher.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto settings = launcher::parseSettings(text);
    if (!settings) return 0;
    const auto again = launcher::parseSettings(settings->toText());
    if (!again || !launcher::sameSettings(*settings, *again)) __builtin_trap();
    return 0;
}
