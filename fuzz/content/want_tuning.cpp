/*
 * Runs the input through the want category, level and influence readers, then through the
 * definition reader as a property text map. Levels and percentages must stay in range, and a curve
 * that is returned must have points, but no more than the limit.
 */
#include "content/wants.hpp"
#include "formats/property_set.hpp"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace tc = ts2::content;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)tc::readWantCategories(text);
    for (const auto& [age, row] : tc::readWantLevels(text))
        for (std::int32_t v : row)
            if (v < tc::kMinWantThreshold || v > tc::kMaxWantThreshold + 6) __builtin_trap();
    const auto curve = tc::readInfluenceTuning(text);
    if (curve && (curve->empty() || curve->size() > tc::kMaxInfluencePoints)) __builtin_trap();
    // Takes in both ends of the 16-bit range and values between them.
    for (int influence : {-32768, -1, 0, 30, 75, 32767}) {
        // Without a curve the function gets null and must still answer 0 to 100.
        const int percent = tc::influencePercent(curve ? &*curve : nullptr, static_cast<std::int16_t>(influence));
        if (percent < 0 || percent > 100) __builtin_trap();
    }
    // The same bytes as one want definition.
    try {
        bool unknown = false;
        (void)tc::wantDefinitionOf(ts2::propertyset::textMap({reinterpret_cast<const std::byte*>(data), size}),
                                   unknown);
    } catch (const std::runtime_error&) {}
    return 0;
}
