/*
 * Runs the input through the graphics rules, options schema and float option readers. An accepted
 * schema must hold 1 to 16 values, each found again by its own text.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "content/user_props.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::int32_t level : {0, 1, 3}) (void)ts2::content::readGraphicsRules(text, "Shadows", level);
    (void)ts2::content::graphicsRuleValue({{"optionShadows", "3"}}, text, "Shadows", "objectShadows");
    // The first line doubles as a schema text and a float option.
    const std::string_view first = text.substr(0, text.find('\n'));
    if (const auto option = ts2::content::readOptionsSchema(first)) {
        if (option->values.empty() || option->values.size() > 16) __builtin_trap();
        // valueText is asked from 1 up to and including size.
        for (std::size_t i = 1; i <= option->values.size(); ++i)
            if (!option->indexOf(option->valueText(i))) __builtin_trap();
    }
    const auto f = ts2::content::floatOption({{"k", std::string(first)}}, "k");
    // No value is fine; a NaN fails both comparisons and traps.
    if (f && !(*f >= -64.0f && *f <= 64.0f)) __builtin_trap();
    return 0;
}
