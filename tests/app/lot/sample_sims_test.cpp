// The sample couple's bodies and looks from the sample install: the husband's everyday look wears
// hair, face and body under one skin composite and his outfit of category 4 a top and a bottom;
// the simulation's outfit questions go through the World's callbacks to his character file; made,
// aged and baby looks come from the sample's catalogs. ORVANE_SAMPLE_MAKER names the sample maker
// (the tests are skipped without it).

#include "app/lot/outfit_callbacks.hpp"
#include "content/downloads.hpp"
#include "scene/assets.hpp"
#include "scene/baby_bodies.hpp"
#include "scene/builder.hpp"
#include "scene/made_sim_look.hpp"
#include "scene/new_age_look.hpp"
#include "scene/outfit_properties.hpp"
#include "scene/sim_materials.hpp"
#include "scene/sims.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/lua/lua_call.hpp"
#include "sim/lua/lua_runtime.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ts2::scene;

struct Sample {
    ts2::test::TempFolder folder;
    std::filesystem::path root = folder.path() / "sample";
    std::filesystem::path install = root / "install";
    std::filesystem::path save = root / "save" / "The Sims 2";
    std::filesystem::path characters = save / "Neighborhoods" / "N001" / "Characters";
    std::filesystem::path lot = save / "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package";
    bool made = false;
    explicit Sample(const char* maker) {
        const std::string command = "\"" + std::string(maker) + "\" \"" + root.string() + "\" >/dev/null";
        made = std::system(command.c_str()) == 0;
    }
    std::filesystem::path husband() const { return characters / "N001_User00001.package"; }
};

const char* maker() { return std::getenv("ORVANE_SAMPLE_MAKER"); }

std::vector<std::uint32_t> kinds(const SimLook& look) {
    std::vector<std::uint32_t> out;
    for (const auto& part : look.parts) out.push_back(part.kind);
    return out;
}

TEST(SampleSims, TheHusbandWearsHisOutfitsUnderOneSkinComposite) {
    if (!maker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    const Sample sample(maker());
    ASSERT_TRUE(sample.made);
    Assets assets(sample.install);
    const SimLook everyday = characterSimLook(assets, sample.husband());
    EXPECT_TRUE(everyday.notes.empty()) << everyday.notes.front();
    EXPECT_EQ(everyday.outfit, 1u);
    EXPECT_EQ(kinds(everyday), (std::vector<std::uint32_t>{1, 2, 8}));
    EXPECT_EQ(everyday.skeleton, "auskel");
    EXPECT_EQ(everyday.category128Materials[3], "sampleskin_tan");
    SceneBuilder builder(assets);
    const auto composites = skinComposites(builder, assets, everyday, {});
    ASSERT_EQ(composites.size(), 1u);
    EXPECT_EQ(composites.begin()->first, (std::pair<std::uint64_t, std::uint64_t>{2, 0}));
    EXPECT_EQ(composites.begin()->second, "_sampleskin_tan_sampleclothes_everyday");

    // Category 4: the top and the bottom (their composite shared under "top"), not the shadowed
    // body; the skin's hair stands in for the hair the category lacks.
    const SimLook four = characterSimLook(assets, sample.husband(), 4);
    EXPECT_TRUE(four.notes.empty());
    EXPECT_EQ(kinds(four), (std::vector<std::uint32_t>{4, 16, 1}));
    for (const auto& part : four.parts) EXPECT_NE(part.model, "sampleBody");
    const auto separates = skinComposites(builder, assets, four, {});
    ASSERT_EQ(separates.size(), 2u);
    for (const auto& [key, name] : separates) EXPECT_EQ(name, "_sampleskin_tan_sampleclothes_top_sampleclothes_bottom");
}

TEST(SampleSims, OutfitQuestionsGoThroughTheWorldToTheCharacterFiles) {
    if (!maker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    const Sample sample(maker());
    ASSERT_TRUE(sample.made);
    ts2::sim::LotSimulation simulation(sample.install, sample.lot, nullptr, std::uint32_t{1}, std::int16_t{0}, nullptr);
    auto assets = std::make_shared<Assets>(sample.install);
    auto outfits = std::make_shared<OutfitProperties>(*assets);
    EXPECT_FALSE(simulation.world.ownsOutfit);
    app::installOutfitCallbacks(simulation, outfits);
    ASSERT_TRUE(simulation.world.ownsOutfit && simulation.world.outfitProperty);
    const ts2::sim::SimObject* husband = simulation.world.object(4);
    ASSERT_TRUE(husband);
    // The everyday category is whole; the formal one names a part that no package holds; the
    // category of separates has both its top and its bottom.
    EXPECT_EQ(simulation.world.ownsOutfit(*husband, 1), std::optional<bool>(true));
    EXPECT_EQ(simulation.world.ownsOutfit(*husband, 2), std::optional<bool>(false));
    EXPECT_EQ(simulation.world.ownsOutfit(*husband, 4), std::optional<bool>(true));
    EXPECT_EQ(assets->localGroup, std::nullopt); // each question puts the groups back

    // The script's question: the stubble of the face material's overlays answers property 3; once
    // asked it is remembered, also when the file is gone.
    const std::int16_t neighbor = simulation.world.neighborIdOf(*husband);
    ts2::sim::LuaRuntime lua;
    // Whether the script's answer for the property is the value.
    const auto answers = [&](int property, int value) {
        ts2::sim::lua_detail::ScriptCall call;
        call.world = &simulation.world;
        call.codeSource = &simulation.codeSource;
        const std::string text = "SetScriptReturnValue(CachedNeighbor.new(" + std::to_string(neighbor) +
                                 "):getOutfitProperty(1, " + std::to_string(property) +
                                 ") == " + std::to_string(value) + ")";
        lua.runText(text, text, call);
        EXPECT_EQ(call.errorText, "") << text;
        return call.returnValue;
    };
    EXPECT_TRUE(answers(3, 1));
    EXPECT_TRUE(answers(6, 0));
    EXPECT_EQ(outfits->answers.size(), 1u);
    std::filesystem::remove(sample.husband());
    EXPECT_TRUE(answers(3, 1));
    EXPECT_EQ(outfits->outfitProperty(sample.husband(), 1, 3), 1u);
}

TEST(SampleSims, MadeAgedAndBabyLooksFromTheSampleCatalogs) {
    if (!maker()) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    const Sample sample(maker());
    ASSERT_TRUE(sample.made);
    ts2::content::scanDownloads(sample.save, {});
    Assets assets(sample.install);
    const OutfitCatalog& catalog = assets.outfitCatalog();
    // The Downloads' hair names no product; the base game's hair keeps its own.
    const auto* custom = catalog.find({kPartSetType, 0x1C0532FA, 0x6301, 0});
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->product, 0xFFFFu);
    EXPECT_EQ(catalog.find({kPartSetType, 0x1C0532FA, 0x6101, 0})->product, 1u);
    // The custom top's override without a subset is left out, not the part.
    std::vector<std::string> notes;
    const auto top = partFromPropertySet(assets, {kPartSetType, 0x1C0532FA, 0x6302, 0}, 4, notes, 0);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->overrides.size(), 1u);
    EXPECT_EQ(notes, std::vector<std::string>{"an override without a subset is left out"});

    // A fixed generator state makes the same look twice.
    const LookRequest request{8, 2, 0};
    std::uint32_t first = 7, second = 7;
    const MadeSimLook a = madeSimLook(request, {}, catalog, first);
    const MadeSimLook b = madeSimLook(request, {}, catalog, second);
    EXPECT_EQ(first, second);
    EXPECT_EQ(a.properties, b.properties);
    EXPECT_EQ(a.lists, b.lists);
    EXPECT_EQ(a.overlays, b.overlays);
    EXPECT_EQ(a.notes, b.notes);
    EXPECT_FALSE(a.lists.at(0x10001).empty());

    // The baby set: the skin-tone parts of the baby's tone and the body of any tone.
    const BabyCatalog babies = loadBabyCatalog(assets.skinPackages());
    BabyRequest baby;
    baby.gender = 1;
    baby.skinTone = "SampleOlive";
    const SimLook body = babyBody(assets, babies, baby);
    EXPECT_TRUE(body.notes.empty()) << body.notes.front();
    EXPECT_EQ(kinds(body), (std::vector<std::uint32_t>{1, 2, 8}));
    EXPECT_EQ(body.age, 32u);
    EXPECT_EQ(body.category128Materials[3], "sampleskin_tan");
    EXPECT_EQ(babyParts(babies, baby).body,
              std::optional<ts2::dbpf::ResourceKey>({kPartSetType, 0x1C0532FA, 0x5B0, 0}));
}

} // namespace
