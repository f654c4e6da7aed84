/*
 * Picks an object's model name from its own text or, failing that, from a numbered entry, and
 * cleans both the same way.
 */
#include "sim/model_names.hpp"

#include "platform/lowercase.hpp"
#include "sim/world.hpp"

namespace ts2::sim {

std::string baseModelName(std::string_view name) {
    // The lowercase copy serves comparison only; the result keeps its case, so "Sofa_CRES" gives
    // "Sofa".
    std::string lower = lowercase(name);
    std::string kept(name);
    constexpr std::string_view suffix = "_cres";
    if (name.size() > 4 && lower.ends_with(suffix)) {
        lower.resize(lower.size() - suffix.size());
        kept.resize(kept.size() - suffix.size());
    }
    if (lower.empty() || lower == "nullmodel" || lower == "nomodel") return {};
    return kept;
}

std::string modelNameOf(const SimObject& object, const ModelString& modelString) {
    if (!object.modelText.empty()) return baseModelName(object.modelText);
    std::uint16_t index = static_cast<std::uint16_t>(object.objectData[od::graphic]);
    // Zero means no index here, and a second zero from the definition means no model.
    if (index == 0) index = object.type.word(72);
    if (index == 0 || !modelString) return {};
    const auto name = modelString(index);
    return name ? baseModelName(*name) : std::string();
}

} // namespace ts2::sim
