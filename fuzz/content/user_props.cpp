/*
 * Parses the input as options text, then edits copies of it and looks the edited elements up
 * again.
 */
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "content/user_props.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto values = ts2::content::parseOptionsText(text);
    // An edit that succeeds must be read back; one that fails must leave the text alone.
    std::string edited(text);
    if (ts2::content::setOptionElement(edited, "fuzzKey", "42", true)) {
        // The range is a begin and an end offset, so the length is their difference.
        const auto range = ts2::content::findOptionElement(edited, "fuzzKey");
        if (!range || edited.substr(range->first, range->second - range->first) != "42") __builtin_trap();
    } else if (edited != text) {
        __builtin_trap();
    }
    // Only the first parsed pair is tried, as the break below ends the loop after one pass.
    for (const auto& [key, value] : values) {
        std::string copy(text);
        if (ts2::content::setStringElement(copy, key, "1.5") && !ts2::content::findOptionElement(copy, key))
            __builtin_trap();
        break;
    }
    return 0;
}
