/*
 * Checks how a model's base name is cut from its resource name, and which source supplies that
 * name for an object. The object's own text wins, then the string its graphic word points to, then
 * the one its definition names.
 */
#include "sim/model_names.hpp"

#include "sim/world.hpp"

#include <gtest/gtest.h>

namespace ts2::sim {
namespace {

TEST(ModelNames, BaseModelName) {
    // The suffix goes whatever its case and the rest keeps its case; the two names for no model
    // become empty.
    const std::pair<const char*, const char*> cases[] = {
        {"Chair_CRES", "Chair"}, {"chair_cres", "chair"}, {"Lamp", "Lamp"}, {"NullModel_cres", ""}, {"NOMODEL", ""},
        {"_cres", ""},           {"_CRE", "_CRE"},        {"", ""},         {"abcd", "abcd"},       {"x_cres", "x"},
    };
    for (const auto& [name, base] : cases) EXPECT_EQ(baseModelName(name), base) << name;
}

TEST(ModelNames, ModelNameOfFallsBackToTheDefinition) {
    SimObject object;
    object.type.words.assign(80, 0);
    object.type.words[72] = 3;
    const ModelString strings = [](std::uint16_t index) -> std::optional<std::string> {
        if (index == 3) return "Sofa_cres";
        if (index == 5) return "Bed_cres";
        return std::nullopt;
    };
    EXPECT_EQ(modelNameOf(object, strings), "Sofa");
    // A graphic other than 0 replaces index 3 from word 72. Graphic 9 below has no string and
    // gives an empty name, with no return to index 3.
    object.objectData[od::graphic] = 5;
    EXPECT_EQ(modelNameOf(object, strings), "Bed");
    object.objectData[od::graphic] = 9;
    EXPECT_EQ(modelNameOf(object, strings), "");
    object.modelText = "Own_CRES";
    EXPECT_EQ(modelNameOf(object, strings), "Own");
    object.objectData[od::lookFlags] = 0x20;
    EXPECT_TRUE(object.lookFlagsSet());
    object.objectData[od::lookFlags] = 0x02;
    EXPECT_FALSE(object.lookFlagsSet());
}

} // namespace
} // namespace ts2::sim
