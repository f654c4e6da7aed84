#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "content/animation_naming.hpp"
#include "content/leading_number.hpp"
#include "content/nhood_catalog.hpp"
#include "content/panel_layout.hpp"

// The small text readers of the catalogs: animation names, panel constants and the numbers that
// catalog texts hold.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int kind = ts2::content::animationKindOf(text);
    if (kind < 0 || kind > 9) __builtin_trap();
    if (ts2::content::animationBaseName(text).size() > text.size()) __builtin_trap();
    (void)ts2::content::namedInteger({std::string(text)}, "k");
    (void)ts2::content::leadingFloat(text);
    (void)ts2::content::leadingInteger(text, 0);
    try {
        (void)ts2::content::guidOfText(text);
    } catch (const std::runtime_error&) {}
    return 0;
}
