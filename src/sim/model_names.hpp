#pragma once
// The model an object shows.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ts2::sim {

struct SimObject;

// The text list (STR# of the object's code group) that holds the model names by model index.
inline constexpr std::uint16_t kModelStrings = 0x85;

// The model name stored under a model index of the object, when there is one.
using ModelString = std::function<std::optional<std::string>(std::uint16_t index)>;

// The object's own model text, else the model of its index (object data 0, else definition
// word 72), without its "_cres" ending; empty for no model.
std::string modelNameOf(const SimObject& object, const ModelString& modelString);
// The name without a "_cres" ending (any case); empty for the null models.
std::string baseModelName(std::string_view name);

} // namespace ts2::sim
