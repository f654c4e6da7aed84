// Design choices of lot objects: the recolourable parts of an object's models (two at most, one
// per subset name, read once per model), the options each part wears, choices written into the
// objects, and the looks kept and put back while the Design Tool previews a change.

#include "lot_life_services_fixture.hpp"

#include "../../sim/sim_test_support.hpp"
#include "formats/package_append.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace app::test;
using Choice = ts2::content::RecolourCatalog::Choice;

// Model names (text list 0x85) and material strings (text list 0x88) of the services objects, and
// a model name for the small install's Sim, added before the lot loads.
struct DesignInstall {
    explicit DesignInstall(const ts2::test::SmallInstall& install) {
        using namespace ts2::test;
        const auto objects = install.install / "TSData" / "Res" / "Objects" / "objects.package";
        addServicesObjects(objects);
        std::vector<ts2::dbpf::PackageImage::Resource> resources;
        resources.emplace_back(k(kStrType, kServicesGroup, 0x85),
                               textListBytes({{"Counter_cres", ""}, {"TablePart", ""}, {"", ""}}));
        resources.emplace_back(k(kStrType, kServicesGroup, 0x88),
                               textListBytes({{"counter_body_wood", ""}, {"", ""}, {"counter_legs_black", ""}}));
        resources.emplace_back(k(kStrType, kGroup, 0x85), textListBytes({{"counter_cres", ""}}));
        ts2::dbpf::appendToPackage(objects, resources);
    }
};

struct DesignLot {
    ts2::test::SmallInstall install;
    DesignInstall added{install};
    ts2::scene::Assets assets{install.install};
    std::unique_ptr<app::LotLife> life;
    std::int16_t counter = 0, sim = 0;

    DesignLot() {
        auto loaded = app::loadSimulation(install.install, install.lot, 1u, std::int16_t{5});
        EXPECT_TRUE(loaded.simulation);
        life = std::make_unique<app::LotLife>(std::move(loaded), assets, nullptr);
        // The counter's model offers its body (materials of its own model) and its legs (the
        // catalog's records of the counter's GUID); a second model offers a body and a top.
        life->designPartsCache["counter"] = {{"Body", "counter_cres"}, {"Legs", ""}};
        life->designPartsCache["tablepart"] = {{"BODY", "tablepart_cres"}, {"Top", "tablepart_cres"}};
        auto& catalog = life->simulation().recolours;
        add(catalog, {"counter_cres", "body", "counter_body_wood", "wood", 1, 0, true, kCounterGuid});
        add(catalog, {"counter_cres", "body", "counter_body_steel", "steel", 2, 0, false, kCounterGuid});
        add(catalog, {"counter_cres", "legs", "counter_legs_black", "black", 3, 0, true, kCounterGuid});
        add(catalog, {"counter_cres", "legs", "counter_legs_white", "white", 4, 0, false, kCounterGuid});
        counter = make(kCounterGuid);
        const auto* d = life->simulation().codeSource.definition(ts2::test::kSimGuid);
        auto& person = *world().newObject(d->group, d->type, 0);
        ts2::sim::initFromDefinition(person, *d, life->simulation().codeSource);
        sim = person.id;
    }
    static void add(ts2::content::RecolourCatalog& c, ts2::content::RecolourCatalog::Entry e) {
        c.byModel[ts2::content::RecolourCatalog::modelKey(e.modelName)].push_back(c.entries.size());
        c.byGuid[e.objectGUID].push_back(c.entries.size());
        c.entries.push_back(std::move(e));
    }
    std::int16_t make(std::uint32_t guid) {
        const auto id = life->createObject(guid);
        EXPECT_TRUE(id);
        return id ? static_cast<std::int16_t>(*id) : std::int16_t{0};
    }
    ts2::sim::World& world() { return life->simulation().world; }
    ts2::sim::SimObject& object(std::int16_t id) { return *world().object(id); }
};

Choice steel() { return {"counter_cres", "body", "counter_body_steel", "steel"}; }
Choice wood() { return {"counter_cres", "body", "counter_body_wood", "wood"}; }
Choice white() { return {"counter_cres", "legs", "counter_legs_white", "white"}; }

std::vector<std::string> partsText(const std::vector<app::DesignPart>& parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.push_back(p.subset + "|" + p.materialsModel + "|" + p.model);
    return out;
}

TEST(LotLifeDesign, PartsAreTheFirstTwoOfTheirModelsOnePerSubsetName) {
    DesignLot lot;
    lot.life->designPartsCache["lamp"] = {{"top", ""}};
    struct Case {
        std::vector<std::string> models;
        std::vector<std::string> parts;
    };
    const std::vector<Case> cases{
        {{"Counter_cres"}, {"Body|counter_cres|Counter_cres", "Legs||Counter_cres"}},
        // Three parts offered: the first two in model order.
        {{"TablePart", "Counter_cres"}, {"BODY|tablepart_cres|TablePart", "Top|tablepart_cres|TablePart"}},
        // A subset name seen before, in any case, is dropped.
        {{"lamp", "TablePart"}, {"top||lamp", "BODY|tablepart_cres|TablePart"}},
        {{"Counter_cres", "TablePart"}, {"Body|counter_cres|Counter_cres", "Legs||Counter_cres"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        const auto parts = lot.life->designPartsOfModels(c.models, 77);
        EXPECT_EQ(partsText(parts), c.parts) << (c.models.empty() ? "" : c.models[0]);
        for (const auto& p : parts) EXPECT_EQ(p.guid, 77u);
    }
    // Names that differ in case and a trailing "_cres" share one entry; a model the assets can't
    // read has none, and that answer is kept too.
    const auto entries = lot.life->designPartsCache.size();
    const std::vector<std::string> same{"COUNTER", "counter_CRES"};
    EXPECT_EQ(lot.life->designPartsOfModels(same, 0).size(), 2u);
    EXPECT_EQ(lot.life->designPartsCache.size(), entries);
    const std::vector<std::string> missing{"NoSuchModel_cres"};
    EXPECT_TRUE(lot.life->designPartsOfModels(missing, 0).empty());
    ASSERT_TRUE(lot.life->designPartsCache.contains("nosuchmodel"));
    EXPECT_TRUE(lot.life->designPartsCache.at("nosuchmodel").empty());
}

TEST(LotLifeDesign, OnlyObjectsThatAreNoSimsAndHaveModelPartsHaveDesignChoices) {
    DesignLot lot;
    const std::int16_t mug = lot.make(kMugGuid);
    lot.object(mug).type.words[72] = 2; // an empty model name: no model
    const std::int16_t plain = lot.make(kRepeatGuid);
    lot.object(plain).type.words[72] = 9; // no such string
    struct Case {
        std::int32_t id;
        bool has;
    };
    for (const Case& c : std::vector<Case>{{lot.counter, true},
                                           {lot.sim, false},
                                           {mug, false},
                                           {plain, false},
                                           {0x7000, false},
                                           {0, false},
                                           {-1, false}})
        EXPECT_EQ(lot.life->hasDesignChoices(c.id), c.has) << c.id;
    // The Sim's model offers the counter's parts all the same.
    EXPECT_EQ(lot.life->designParts(lot.sim).size(), 2u);
    ASSERT_EQ(lot.life->objectModels(lot.counter).size(), 1u);
    EXPECT_EQ(lot.life->objectModels(lot.counter)[0].model, "Counter_cres");
    EXPECT_EQ(lot.life->objectModels(lot.counter)[0].group, kServicesGroup);
    EXPECT_TRUE(lot.life->objectModels(mug).empty());
}

TEST(LotLifeDesign, ChoicesAreTheWornOptionsThatDifferFromTheDefaults) {
    struct Case {
        std::vector<std::vector<Choice>> designs; // setDesign calls in order
        std::vector<Choice> chosen;
        std::vector<std::size_t> worn; // chosen index of each part's options
        std::size_t triples, pairs;
        std::int32_t changes;
    };
    const Choice unknown{"counter_cres", "body", "counter_body_gold", "gold"};
    const Choice otherModel{"tablepart_cres", "body", "counter_body_steel", "steel"};
    const std::vector<Case> cases{
        {{}, {}, {0, 0}, 0, 0, 0},
        {{{steel()}}, {steel()}, {1, 0}, 1, 1, 1},
        {{{steel(), white()}}, {steel(), white()}, {1, 1}, 2, 2, 2},
        // The same subset twice: one triple and one pair stay, the last one's.
        {{{steel()}, {wood()}}, {}, {0, 0}, 1, 1, 2},
        {{{wood()}, {steel()}}, {steel()}, {1, 0}, 1, 1, 2},
        // A choice the catalog doesn't list, or one of a model whose parts don't take it, changes nothing.
        {{{unknown}}, {}, {0, 0}, 0, 0, 0},
        {{{otherModel}}, {}, {0, 0}, 0, 0, 0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        DesignLot lot;
        EXPECT_TRUE(lot.life->designChoices(lot.counter).empty()) << i;
        for (const auto& design : c.designs) lot.life->setDesign(lot.counter, design);
        EXPECT_EQ(lot.life->designChoices(lot.counter), c.chosen) << i;
        const auto options = lot.life->designOptions(lot.counter);
        ASSERT_EQ(options.size(), 2u) << i;
        EXPECT_EQ(options[0].subset, "body");
        EXPECT_EQ(options[1].subset, "legs");
        EXPECT_EQ(options[0].choices.size(), 2u);
        EXPECT_EQ((std::vector<std::size_t>{options[0].defaultChoice, options[1].defaultChoice}), c.worn) << i;
        const auto& o = lot.object(lot.counter);
        EXPECT_EQ(o.materialOverrides.size(), c.triples) << i;
        EXPECT_EQ(o.designPairs.size(), c.pairs) << i;
        EXPECT_EQ(o.materialChanges, c.changes) << i;
    }
}

TEST(LotLifeDesign, AChosenBodyIsWornInTheMaterialNamesAndIsTheFirstRecolour) {
    DesignLot lot;
    EXPECT_FALSE(lot.life->firstRecolour(lot.counter));
    EXPECT_FALSE(lot.life->firstRecolour(0x7000));
    const std::vector<Choice> design{steel()};
    lot.life->setDesign(lot.counter, design);
    const auto& o = lot.object(lot.counter);
    ASSERT_GE(o.materialNames.size(), 2u);
    EXPECT_EQ(o.materialNames[1], "counter_body_steel");
    ASSERT_TRUE(o.designNames) << "the names before the first recolour are kept";
    ASSERT_EQ(o.designPairs.size(), 1u);
    EXPECT_EQ(o.designPairs[0].first, "body");
    EXPECT_EQ(o.designPairs[0].second, "counter_body_steel");
    const auto first = lot.life->firstRecolour(lot.counter);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->model, "counter_cres");
    EXPECT_EQ(first->subset, "body");
    EXPECT_EQ(first->material, "counter_body_steel");
    EXPECT_EQ(first->group, kServicesGroup);
}

TEST(LotLifeDesign, AKeptDesignComesBackAsOftenAsItIsRestored) {
    DesignLot lot;
    auto& o = lot.object(lot.counter);
    lot.life->keepDesign(lot.counter);
    const auto names = o.materialNames;
    const std::vector<Choice> design{steel(), white()};
    lot.life->setDesign(lot.counter, design);
    ASSERT_TRUE(o.designNames);
    for (int round = 1; round <= 2; ++round) {
        const auto version = o.materialChanges;
        lot.life->restoreKeptDesign();
        EXPECT_TRUE(o.designPairs.empty()) << round;
        EXPECT_TRUE(o.materialOverrides.empty()) << round;
        EXPECT_EQ(o.materialNames, names) << round;
        EXPECT_FALSE(o.designNames) << "the names the recolour kept are dropped";
        EXPECT_EQ(o.materialChanges, version + 1) << "the version still rises";
        EXPECT_TRUE(lot.life->designChoices(lot.counter).empty());
        lot.life->setDesign(lot.counter, design);
    }
    // A kept design with recolours puts them back, names before the recolour included; an object
    // gone since is passed over.
    lot.life->keepDesign(lot.counter);
    lot.life->restoreKeptDesign();
    lot.life->setDesign(lot.counter, std::vector<Choice>{wood()});
    lot.life->restoreKeptDesign();
    EXPECT_EQ(lot.life->designChoices(lot.counter), design);
    EXPECT_TRUE(o.designNames);
    lot.life->keepDesign(0x7000);
    EXPECT_TRUE(lot.life->keptDesign.empty());
    lot.life->restoreKeptDesign();
}

} // namespace
