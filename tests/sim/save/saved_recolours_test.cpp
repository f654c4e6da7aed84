/*
 * Checks how a material's slot is found by matching model name, part and material ending against a
 * list of strings.
 */
#include "sim/save/saved_recolours.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ts2::sim {
namespace {

TEST(SavedRecolours, MaterialSlots) {
    const std::vector<std::string> strings{"chair_seat_dirty", "chair_back_clean", "chair_seat_dirty2", "Chair_cres"};
    // Strings 0 and 2 both begin with "chair_seat_dirty"; the later one is returned.
    EXPECT_EQ(materialSlotOf(strings, "chair_CRES", "seat", "x_dirty"), 2u);
    // String 3 equals the whole name, case included, and wins although it names no part.
    EXPECT_EQ(materialSlotOf(strings, "Chair_cres", "seat", "x_dirty"), 3u);
    EXPECT_EQ(materialSlotOf(strings, "chair", "arm", "x"), std::nullopt);
    EXPECT_EQ(materialSlotOf(strings, "_cres", "back", "y_clean"), 1u);
    // "_unlit" is taken when "_lit" does not occur elsewhere; "_dirty" before "_clean".
    const std::vector<std::string> lights{"lamp_shade_unlit", "lamp_shade_lit"};
    EXPECT_EQ(materialSlotOf(lights, "lamp", "shade", "m_unlit"), 0u);
    EXPECT_EQ(materialSlotOf(lights, "lamp", "shade", "m_lit"), 1u);
    EXPECT_EQ(materialSlotOf(strings, "chair", "seat", "m_dirty_clean"), 2u);
}

} // namespace
} // namespace ts2::sim
