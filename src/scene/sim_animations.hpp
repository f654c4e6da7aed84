#pragma once
// What a Sim's actor is made and posed with: the base clip and neutral pose of an age and
// species, animations read by name, the named slots of a Sim or an object definition, the look
// of a Change Appearance hair picture, and the property-text look-up the Sim code shares.

#include "formats/anim.hpp"
#include "formats/slot.hpp"
#include "scene/outfit_catalog.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ts2::scene {

class Assets;
struct SimLook;

// The base clip: entry 37 of the game's animation list of the age and species, when that
// animation is there; empty otherwise.
std::string listedAnimation(Assets& assets, std::uint32_t age, std::uint32_t species);
// The neutral pose of the age and species, when it is there; empty otherwise.
std::string neutralPoseAnimation(Assets& assets, std::uint32_t age, std::uint32_t species);
// The animation of that name (without "_anim"); a damaged one is noted in the assets' notes.
std::optional<anim::Animation> loadAnimation(Assets& assets, const std::string& name);
inline std::optional<anim::Animation> readAnimation(Assets& assets, const std::string& name) {
    return loadAnimation(assets, name);
}

// The names of the character package's container slots (selector 0) or of its kind-4 slots (1);
// empty on any error.
std::vector<std::string> simSlots(Assets& assets, const std::filesystem::path& characterFile, int selector);
// The name of container slot `slot`; empty past the end.
std::string simSlotName(Assets& assets, const std::filesystem::path& characterFile, std::int32_t slot);
std::vector<std::string> definitionSlots(Assets& assets, std::uint32_t guid, bool which);
std::vector<std::string> slotNames(std::span<const slot::Entry> slots, const std::vector<std::string>& names,
                                   bool which);
// The entry lower-cased; empty out of range.
std::string textEntry(const std::vector<std::string>& names, std::int32_t index);
std::string propertyString(const std::map<std::string, std::string>& properties, const std::string& key);

// The look of a hair picture: the default skin parts of the age and gender with the given hair.
SimLook hairPictureLook(Assets& assets, std::span<const CatalogPart> parts, std::uint32_t age, std::uint32_t gender,
                        const CatalogPart& hair);

} // namespace ts2::scene
