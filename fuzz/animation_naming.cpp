/*
 * Reads the input as one text and traps when its animation kind lies outside 0 to 9 or its base
 * name is longer than the text.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "content/animation_naming.hpp"
#include "content/panel_layout.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int kind = ts2::content::animationKindOf(text);
    if (kind < 0 || kind > 9) __builtin_trap();
    if (ts2::content::animationBaseName(text).size() > text.size()) __builtin_trap();
    (void)ts2::content::namedInteger({std::string(text)}, "k");
    return 0;
}
