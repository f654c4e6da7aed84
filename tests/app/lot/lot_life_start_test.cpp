// The interface's texts that a lot's world gets as the lot comes to life, and the game options
// panel's on/off choice of the simulation's options word.

#include "app/game/parts.hpp"
#include "app/lot/lot_life_start.hpp"
#include "content/ui_data.hpp"
#include "formats/text_list.hpp"
#include "sim/world.hpp"
#include "ui/ui_test_support.hpp"

#include <gtest/gtest.h>

namespace {

using Texts = std::vector<std::string>;

// Gives one package entry, the key and the written bytes of a text list in the world's text group.
// Each pair is a language number and its text, kept in the order given.
std::pair<ts2::dbpf::ResourceKey, std::vector<std::byte>>
textList(std::uint32_t list, const std::vector<std::pair<std::uint8_t, std::string>>& entries) {
    ts2::str::TextList t;
    t.format = ts2::str::kFormatLanguages;
    for (const auto& [language, text] : entries) t.entries.push_back({language, text, ""});
    return {{ts2::content::kTextListType, app::kWorldTextGroup, list, 0}, ts2::str::writeTextList(t)};
}

TEST(LotLifeStart, TheWorldGetsTheInterfaceTextsAndEachMapWhole) {
    // The install holds four lists: one with more texts than the world's pair takes, one in two
    // languages, one without language 1, and one whose bytes are no text list.
    ts2::test::UiInstall install({
        textList(0x95, {{1, "Alpha"}, {2, "Alfa"}, {1, "Beta"}, {1, "Gamma"}}),
        textList(0x96, {{1, "one"}, {2, "eins"}, {1, "two"}}),
        textList(0xED, {{2, "only German"}}),
        {{ts2::content::kTextListType, app::kWorldTextGroup, 0x97, 0}, ts2::test::scriptBytes("damaged")},
    });
    ts2::content::UiData ui(install.install);
    ts2::sim::World world;
    world.interfaceTextLists[0x1234] = {"stale"};
    app::giveWorldTexts(world, ui);
    // The pair takes the first two language 1 texts of list 0x95: "Alfa" is language 2 and is
    // passed over, and "Gamma" comes third.
    EXPECT_EQ(world.interfaceTexts, (std::array<std::string, 2>{"Alpha", "Beta"}));
    ASSERT_EQ(world.interfaceTextLists.size(), 8u) << "the earlier map is replaced whole";
    // Both maps have an entry for each of the eight lists, found or not, so a lookup with at()
    // doesn't throw for a missing list such as 0xCC.
    ASSERT_EQ(world.interfaceTextsByLanguage.size(), 8u);
    EXPECT_EQ(world.interfaceTextLists.at(0x96), (Texts{"one", "two"}));
    // The outer index is the language number less one: slot 0 holds language 1 and slot 1 holds
    // language 2.
    EXPECT_EQ(world.interfaceTextsByLanguage.at(0x96), (std::vector<Texts>{{"one", "two"}, {"eins"}}));
    EXPECT_TRUE(world.interfaceTextLists.at(0x97).empty()) << "a damaged list leaves its texts empty";
    EXPECT_TRUE(world.interfaceTextLists.at(0xCC).empty()) << "a missing list too";
    EXPECT_TRUE(world.interfaceTextLists.at(0xED).empty()) << "language 1 only";
    // Language 1 keeps its empty slot, so that language 2 stays at index 1.
    EXPECT_EQ(world.interfaceTextsByLanguage.at(0xED), (std::vector<Texts>{{}, {"only German"}}));
}

TEST(LotLifeStart, TheOptionsWordShowsOnOneOfItsTwoButtons) {
    app::GameOptionsPanel panel;
    for (const bool on : {true, false}) {
        panel.setSimulationOption(on);
        EXPECT_EQ(panel.buttonChecked(app::GameOptionsPanel::kSimulationOptionOn), on);
        // Each choice must also clear the other button, so the loop sets on first and then off on
        // the same panel.
        EXPECT_EQ(panel.buttonChecked(app::GameOptionsPanel::kSimulationOptionOff), !on);
        EXPECT_FALSE(panel.buttonChecked(0x1234));
    }
}

} // namespace
