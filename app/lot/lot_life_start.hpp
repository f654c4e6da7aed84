#pragma once
// What the game hands a lot's simulation as the lot comes to life: the interface's texts for the
// world, and the test whether the install has a model of a name.

#include <array>
#include <cstdint>
#include <string>

namespace ts2::content {
class UiData;
}
namespace ts2::scene {
class Assets;
}
namespace ts2::sim {
class World;
}

namespace app {

// The text lists of the interface that the world keeps: its group, the list of its two single
// texts, and the eight lists kept whole.
inline constexpr std::uint32_t kWorldTextGroup = 0x7F96C284;
inline constexpr std::uint32_t kWorldSingleTexts = 0x95;
inline constexpr std::array<std::uint32_t, 8> kWorldTextLists{0x96, 0x97, 0x98, 0xCC, 0xEA, 0xEB, 0xEC, 0xED};

// Puts texts 1 and 2 of the single-text list and the eight lists (in language 1, and by language)
// into the world, each map replacing the earlier one whole. A list that can't be read leaves its
// texts empty (warned once).
void giveWorldTexts(ts2::sim::World& world, ts2::content::UiData& ui);

// Whether the install has a readable model of the name: a resource node "<name>_cres" (the suffix
// added unless the name has it) that reads as one. Empty names have none.
bool installHasModel(ts2::scene::Assets& assets, const std::string& name);

} // namespace app
