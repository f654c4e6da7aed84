/*
 * Checks how a Sim's animation names, slot names and hair picture look are found in game packages.
 * The helpers at the top write raw records byte by byte, so the tests control each index, flag and
 * name. Object and model packages are written by finish() before Assets opens them, while the
 * Sims' own files are written later and given to the functions by path. A definition leads to its
 * slot resource, and the slots lead by index to a text list, whose names come back in lower case.
 */
#include "scene/sim_animations.hpp"

#include "formats/record_writer.hpp"
#include "formats/text_list.hpp"
#include "scene/assets.hpp"
#include "scene/sims.hpp"
#include "sim_body_fixture.hpp"

#include <gtest/gtest.h>

namespace ts2::scene {
namespace {

using simbody::partKey;

constexpr std::uint32_t kTextList = 0x53545223;
constexpr std::uint32_t kSlot = 0x534C4F54;
constexpr std::uint32_t kDefinition = 0x4F424A44;

// The bytes of an animation that is there but does not read.
std::vector<std::byte> animationBytes() { return {}; }

// Each text becomes an entry of language 1 with an empty second text. The list is taken by value
// so that its strings can be moved out.
std::vector<std::byte> textList(std::vector<std::string> texts) {
    str::TextList list;
    list.format = str::kFormatLanguages;
    for (auto& t : texts) list.entries.push_back({1, std::move(t), ""});
    return str::writeTextList(list);
}

// Puts the text at index 37 behind 37 empty ones, which is the entry that listedAnimation reads.
std::vector<std::string> entry37(const std::string& text) {
    std::vector<std::string> texts(37);
    texts.push_back(text);
    return texts;
}

// A definition of word 20 `slots`, as 64 bytes of name then its words.
std::vector<std::byte> definition(std::uint16_t slots, std::uint32_t guid = 0) {
    std::vector<std::byte> bytes(64, std::byte{0});
    for (std::size_t i = 0; i < 40; ++i) {
        // The guid is split over two words, low half first: 0x11112222 puts 0x2222 in word 14 and
        // 0x1111 in word 15. Word 20 is the instance of the slot resource.
        const std::uint16_t word = i == 20   ? slots
                                   : i == 14 ? std::uint16_t(guid)
                                   : i == 15 ? std::uint16_t(guid >> 16)
                                             : 0;
        bytes.push_back(std::byte(word & 0xFF));
        bytes.push_back(std::byte(word >> 8));
    }
    return bytes;
}

// A slot resource of version 71 with entries of (kind, flags, name index).
std::vector<std::byte> slots(const std::vector<std::tuple<std::uint16_t, std::uint32_t, std::int32_t>>& entries) {
    std::vector<std::byte> out(64, std::byte{0});
    for (const std::uint32_t w : {kSlot, 71u, 0u, static_cast<std::uint32_t>(entries.size())}) ts2::appendU32(out, w);
    for (const auto& [kind, flags, name] : entries) {
        // An entry takes 78 bytes: 2 for the kind, 24 of zeros, 4 each for flags and name index,
        // and 44 more zeros. A wrong count here would shift every entry after it.
        ts2::appendU16(out, kind);
        for (int i = 0; i < 6; ++i) ts2::appendU32(out, 0);
        ts2::appendU32(out, flags);
        ts2::appendU32(out, static_cast<std::uint32_t>(name));
        for (int i = 0; i < 11; ++i) ts2::appendU32(out, 0);
    }
    return out;
}

TEST(SimAnimations, BaseClipsAndNeutralPoses) {
    simbody::BodyInstall install;
    for (const char* name : {"a-pose-neutral-stand", "adult-idle", "child-idle", "k-pose-neutral-stand", "dog-idle"}) {
        // Animations are stored under the hash of their name with "_anim" added, so the key has to
        // be made in the same way for a lookup to find them.
        const auto [instance, high] = dbpf::instancePairOfName(std::string(name) + "_anim");
        // The empty record is enough for these cases: a listed name counts when its resource is
        // there, even though it can't be read.
        install.models.put({kAnimationType, scenetest::kGroup, instance, high}, animationBytes());
    }
    // The text holds more than a name: the part from the space on is dropped here, and the spaces
    // around "dog-idle" below are trimmed.
    install.objects.put({kTextList, 0x7F05CC2C, 129, 0}, textList(entry37("adult-idle (idle)")));
    install.objects.put({kTextList, 0x7F05CC2C, 130, 0}, textList(entry37("child-idle")));
    install.objects.put({kTextList, 0x7F05CC2C, 138, 0}, textList(entry37("teen-idle"))); // not there
    install.objects.put({kTextList, 0x7F820EC2, 153, 0}, textList(entry37(" dog-idle ")));
    install.finish();
    Assets assets(install.install());
    struct Case {
        std::uint32_t age, species;
        std::string listed, neutral;
    };
    const Case cases[] = {
        {8, 1, "adult-idle", "a-pose-neutral-stand"},
        {2, 1, "child-idle", "a-pose-neutral-stand"}, // the child's pose is missing: the adult's
        {4, 1, "adult-idle", "a-pose-neutral-stand"}, // the teen's list names a missing one: list 129
        {32, 1, "adult-idle", ""},                    // no pose for a baby
        {32, 4, "dog-idle", ""},                      // a young dog's list; no pose of its prefix
        {16, 4, "", ""},
        {4, 8, "", "k-pose-neutral-stand"},
        {16, 8, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(listedAnimation(assets, c.age, c.species), c.listed) << c.age << " " << c.species;
        EXPECT_EQ(neutralPoseAnimation(assets, c.age, c.species), c.neutral) << c.age << " " << c.species;
    }
    EXPECT_FALSE(loadAnimation(assets, "missing"));
    EXPECT_FALSE(readAnimation(assets, "adult-idle")); // no animation record: noted
    // The one note covers the whole test, so neither the missing name nor the lookups in the table
    // left another.
    EXPECT_EQ(assets.notesSnapshot().size(), 1u);
}

TEST(SimAnimations, SlotsOfSimsAndDefinitions) {
    simbody::BodyInstall install;
    // The person template's names, in its object package.
    install.objects.put({kDefinition, 0x7F00AAAA, 1, 0}, definition(0, 0x7FD96B54));
    install.objects.put({kTextList, 0x7F00AAAA, 144, 0}, textList({"template_slot"}));
    // An object of slots 5 with its names.
    install.objects.put({kDefinition, 0x7F00BBBB, 1, 0}, definition(5, 0x11112222));
    install.objects.put({kSlot, 0x7F00BBBB, 5, 0}, slots({{4, 0, 0}, {0, 0x20000, 1}}));
    install.objects.put({kTextList, 0x7F00BBBB, 144, 0}, textList({"Hand_R", "seat"}));
    install.finish();
    Assets assets(install.install());
    const auto write = [&](const std::string& file, bool names, bool behaviour) {
        dbpf::PackageImage image;
        image.put({kDefinition, simbody::kLocal, 0x41A7, 0}, definition(7));
        // Three entries are of kind 0: one flagged with name 1, one without the flag, and one
        // flagged with name 5, past the two names of the list. The kind 4 entry between them has
        // no flag and is named all the same.
        image.put({kSlot, simbody::kLocal, 7, 0}, slots({{0, 0x20000, 1}, {0, 0, 0}, {4, 0, 0}, {0, 0x20000, 5}}));
        if (names) image.put({kTextList, simbody::kLocal, 144, 0}, textList({"R_Hand", "L_Hand"}));
        if (behaviour) image.put({0x42484156, simbody::kLocal, 0x1000, 0}, {std::byte{0}});
        const auto path = install.folder.path() / file;
        scenetest::writeImage(path, image);
        return path;
    };
    // Sim files are opened by path when asked for, so they can be written after Assets is made.
    const auto own = write("own.package", true, true);
    // Container slots: named when flagged (and in range), a place kept for the others.
    EXPECT_EQ(simSlots(assets, own, 0), (std::vector<std::string>{"l_hand", "", ""}));
    EXPECT_EQ(simSlots(assets, own, 1), (std::vector<std::string>{"r_hand"}));
    EXPECT_EQ(simSlotName(assets, own, 0), "l_hand");
    EXPECT_EQ(simSlotName(assets, own, 1), "");
    // There are three container slots, so number 3 is past the end and gives an empty name instead
    // of failing.
    EXPECT_EQ(simSlotName(assets, own, 3), "");
    // Without names of its own, a file without code takes the template's; one with code has none.
    EXPECT_EQ(simSlots(assets, write("template.package", false, false), 1), std::vector<std::string>{"template_slot"});
    EXPECT_TRUE(simSlots(assets, write("coded.package", false, true), 0).empty());
    EXPECT_TRUE(simSlots(assets, install.folder.path() / "missing.package", 0).empty());

    // With true the kind 4 slots are listed, with false the kind 0 ones. Word 20 of the
    // definition, 5, leads to the slot resource in the same group.
    EXPECT_EQ(definitionSlots(assets, 0x11112222, true), std::vector<std::string>{"hand_r"});
    EXPECT_EQ(definitionSlots(assets, 0x11112222, false), std::vector<std::string>{"seat"});
    EXPECT_TRUE(definitionSlots(assets, 0x7FD96B54, false).empty()); // no slot resource
    EXPECT_TRUE(definitionSlots(assets, 0x99999999, false).empty());
    // The Sim files keep their records under the group 0xFFFFFFFF; after reading several of them,
    // no local group may remain set on the shared assets.
    EXPECT_FALSE(assets.localGroup);

    EXPECT_EQ(textEntry({"A", "B"}, 1), "b");
    EXPECT_EQ(textEntry({"A"}, -1), "");
    EXPECT_EQ(textEntry({"A"}, 1), "");
    EXPECT_EQ(propertyString({{"Key", "v"}}, "Key"), "v");
    // Text entries are put in lower case, but property keys are compared exactly, so "key" doesn't
    // find "Key".
    EXPECT_EQ(propertyString({{"Key", "v"}}, "key"), "");
}

TEST(SimAnimations, HairPictures) {
    simbody::BodyInstall install;
    for (const auto& model : {"hair", "face", "skin", "top", "other"}) {
        simbody::putModel(install.models, model, {{"all", std::string(model) + "_mat"}});
        simbody::putSimMaterial(install.models, std::string(model) + "_mat");
    }
    const std::string tone = "00000002-0000-0000-0000-000000000000";
    // Each part fits age 4 and, with gender 3, both gender 1 and gender 2. The parts value is a
    // set of bits, so "12" is the kinds 4 and 8 together.
    const auto part = [&](std::uint32_t instance, const std::string& parts, const std::string& model,
                          const std::string& partTone, const std::string& fitness = "0") {
        simbody::putPart(install.skins, partKey(instance),
                         {{"age", "4"},
                          {"gender", "3"},
                          {"category", "128"},
                          {"parts", parts},
                          {"skintone", partTone},
                          {"fitness", fitness}},
                         model, {{model + "_mat", "all"}});
    };
    part(1, "8", "other", tone, "1");                              // not of fitness 0
    part(2, "8", "other", "00000003-0000-0000-0000-000000000000"); // another tone
    part(3, "2", "face", tone);
    part(4, "12", "skin", tone); // the skin of kinds 4 and 8
    part(5, "4", "top", tone);   // a later kind 4: not chosen
    part(6, "1", "other", tone);
    simbody::putPart(install.skins, partKey(7), {{"age", "4"}}, "hair", {{"hair_mat", "hair"}});
    simbody::putSkeleton(install.models, "auskel", {"root_trans"});
    install.finish();
    // The catalog is built from the written packages, so the parts must all be in place and
    // finish() called before this line.
    Assets assets(install.install());
    const auto& catalog = assets.outfitCatalog();
    const SimLook look = hairPictureLook(assets, catalog.parts, 4, 1, *catalog.find(partKey(7)));
    EXPECT_FLOAT_EQ(look.stretch, 0.94f);
    EXPECT_EQ(look.skeleton, "auskel");
    EXPECT_EQ(look.skinColor, guidKey(tone));
    std::vector<std::string> models;
    for (const auto& p : look.parts) models.push_back(p.model);
    // The face fills kind 2, the one skin part fills both 4 and 8 and is listed twice, and the
    // hair being pictured comes last. The kind 1 part is left out as a model.
    EXPECT_EQ(models, (std::vector<std::string>{"face", "skin", "skin", "hair"}));
    // Part 6 shows only here: its material is kept for the hair tone although its model is not in
    // the look.
    EXPECT_EQ(look.category128Materials[0], "other_mat");
    EXPECT_EQ(look.category128Materials[1], "skin_mat");
    EXPECT_EQ(look.category128Materials[3], "skin_mat");
    // The same parts at age 8 stand at full height; only age 4 is stretched to 0.94.
    EXPECT_FLOAT_EQ(hairPictureLook(assets, catalog.parts, 8, 1, *catalog.find(partKey(7))).stretch, 1.0f);
}

} // namespace
} // namespace ts2::scene
