// The launcher's settings file: whatever parses writes a text that reads back to itself.
#include "launcher/launcher.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto settings = launcher::parseSettings(text);
    if (!settings) return 0;
    const std::string text1 = settings->toText();
    const auto again = launcher::parseSettings(text1);
    if (!again || again->toText() != text1) __builtin_trap();
    return 0;
}
