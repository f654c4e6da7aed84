#include "formats/json_string.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string value = ts2::jsonStringValue(text, "url");
    // Every byte of the value comes from the text or from one escape.
    if (value.size() > text.size()) __builtin_trap();
    ts2::jsonStringValue(text, "");
    return 0;
}
