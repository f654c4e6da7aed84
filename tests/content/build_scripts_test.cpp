/*
 * Checks the readers of build-mode scripts against short inline texts. The readers fill a
 * BuildCatalog that the caller owns, so several reads can add to one catalog. An opening key such
 * as wall or fence starts an entry, and the lines after it apply to that entry. What a repeated id
 * does differs by reader: walls and fence arches start again, while modular stairs keep the first
 * definition.
 */
#include "content/build_scripts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tc = ts2::content;

namespace {

std::vector<std::pair<std::string, std::string>> lines(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    tc::forEachScriptLine(text, [&](const std::string& k, const std::string& v) { out.emplace_back(k, v); });
    return out;
}

// Reads into a new catalog, so nothing carries over between checks. The contains check comes
// before operator[], which would add a default style for a missing id.
tc::WallStyle wallOf(const std::string& text, std::uint32_t id = 12) {
    tc::BuildCatalog c;
    tc::readWallsScript(c, text);
    EXPECT_TRUE(c.wallStyles.contains(id)) << text;
    return c.wallStyles[id];
}

} // namespace

TEST(ScriptLines, KeysValuesCommentsAndQuotes) {
    // A # ends the line even between quotes, which is why ff has an empty value. Quotes are
    // dropped from values but kept in keys, and the blank inside the last quotes of Mixed Case is
    // trimmed too.
    const auto got =
        lines("wall 12 # comment\n# wall 13\n  \t\n\tkey\t \"Mixed \"Case\" \" \r\nmaterial  two words \r\n"
              "k#\nalone\r\nquote\"d  x\"y\"\n\v\fff \"#\"\n");
    const std::vector<std::pair<std::string, std::string>> want{
        {"wall", "12"}, {"key", "Mixed Case"}, {"material", "two words"}, {"k", ""}, {"alone", ""}, {"quote\"d", "xy"},
        {"ff", ""}};
    EXPECT_EQ(got, want);
    EXPECT_TRUE(lines("").empty());
}

TEST(ScriptLines, NumberConversions) {
    EXPECT_EQ(tc::firstTwoNumbers("4 x5 6"), (std::vector<std::int32_t>{4, 0}));
    EXPECT_EQ(tc::firstTwoNumbers("  -7 "), (std::vector<std::int32_t>{-7}));
    // The prefix picks the base, so 010 is octal 8, and reading stops at the first bad character,
    // so 7q gives 7.
    EXPECT_EQ(tc::numberList("0x3 010 7q -2"), (std::vector<std::int64_t>{3, 8, 7, -2}));
    std::string nineteen;
    for (int i = 0; i < 19; ++i) nineteen += "1 ";
    EXPECT_EQ(tc::numberList(nineteen).size(), 16u);
}

TEST(BuildScripts, Patterns) {
    tc::BuildCatalog c;
    // With the flag false the wallPattern line is passed over and wood_a stays open, so second
    // replaces my mat. The empty floorPattern ends wood_a, so lost goes nowhere.
    tc::readPatternScript(c,
                          "material orphan\nfloorPattern \"Wood_A\"\nmaterial  my mat \r\n"
                          "wallPattern w\nmaterial second\nfloorPattern\nmaterial lost\n",
                          false);
    EXPECT_EQ(c.floorPatternMaterials, (std::map<std::string, std::string>{{"wood_a", "second"}}));
    tc::readPatternScript(c, "wallPattern Brick\nmaterial b\n", true);
    EXPECT_EQ(c.wallPatternMaterials.at("brick"), "b");
}

TEST(BuildScripts, WallFlagsAndSpans) {
    const auto plain = wallOf("wall 12");
    EXPECT_TRUE(plain.wallThickness && plain.rendered && plain.spanFloorToFloor && plain.blocksLocomotion);
    EXPECT_EQ(plain.deleteTool, 15);
    EXPECT_EQ(plain.verticalSpan, tc::kFloorToFloor);

    EXPECT_FALSE(wallOf("wall 12\nrequiresFlatTop FaLsE").requiresFlatTop);
    // The word false, in any letter case, clears this flag; 0, no and an empty value read as true.
    for (const char* v : {"no", "0", ""})
        EXPECT_TRUE(wallOf(std::string("wall 12\nrequiresFlatTop ") + v).requiresFlatTop) << v;
    // Unlike false above, none must be in lower case to switch the thickness off.
    EXPECT_TRUE(wallOf("wall 12\nwallThickness None").wallThickness);
    EXPECT_FALSE(wallOf("wall 12\nwallThickness none").wallThickness);

    // The three bools repeat parts of verticalSpan, so a change of span must also clear the
    // floor-to-floor start value.
    const auto stairs = wallOf("wall 12\nverticalSpan FloorToStairs");
    EXPECT_EQ(stairs.verticalSpan, tc::kFloorToStairs);
    EXPECT_FALSE(stairs.spanFloorToFloor || stairs.spanFloorToRoof || stairs.spanFloorToFloorBasedCeiling);
    const auto fixed = wallOf("wall 12\nverticalSpan fixedheight");
    EXPECT_EQ(fixed.verticalSpan, tc::kFixedHeight);
    EXPECT_FALSE(fixed.spanFloorToFloor);
    const auto roof = wallOf("wall 12\nverticalSpan FloorToRoof\ndeleteTool Roof\nnotRendered\n"
                             "defaultPattern \"Brick_RED\"\nstageWall");
    EXPECT_TRUE(roof.spanFloorToRoof);
    EXPECT_EQ(roof.verticalSpan, tc::kFloorToRoof);
    EXPECT_EQ(roof.deleteTool, tc::kDeleteRoof);
    EXPECT_FALSE(roof.rendered);
    EXPECT_EQ(roof.defaultPattern, "brick_red");
    EXPECT_EQ(roof.specialKind, tc::kStageWall);
    EXPECT_FALSE(roof.spanFloorToFloor);
    EXPECT_EQ(wallOf("wall 12\ndeleteTool shovel").deleteTool, 15);
    EXPECT_EQ(wallOf("wall 12\ninvisibleLightBlocking").specialKind, tc::kInvisibleLightBlockingWall);

    // a redefinition starts again from the start values
    EXPECT_TRUE(wallOf("wall 12\nblocksLight false\nwall 12 # again\n").blocksLight);
    // keys before the first wall touch nothing
    tc::BuildCatalog c;
    tc::readWallsScript(c, "blocksLight false\nnotRendered\n");
    EXPECT_TRUE(c.wallStyles.empty());
}

TEST(BuildScripts, WallCatalogEntries) {
    // None of these lines makes an entry: slot 16 is too high, two numbers are too few and slot -1
    // is negative.
    auto w = wallOf("wall 12\nthumbnailResource 16 1 2\nthumbnailResource 1 2\nthumbnailResource -1 2 3");
    EXPECT_TRUE(w.catalogEntries.empty());
    // Slot 3 lengthens the list to four entries, and slot 0 keeps its start value, text index -1.
    w = wallOf("wall 12\nthumbnailResource 0x3 0x10 7");
    ASSERT_EQ(w.catalogEntries.size(), 4u);
    EXPECT_EQ(w.catalogEntries[3].thumbnail, (std::array<std::uint32_t, 2>{16, 7}));
    EXPECT_EQ(w.catalogEntries[0].catalogTextIndex, -1);

    // Build tips given before the wall still reach it, slot by slot: slot 0 gets 9, and slot 2 has
    // no number and stays 0.
    w = wallOf("buildTipIndices 9\nwall 12\ncatalogTextIndices 4 5 6");
    ASSERT_EQ(w.catalogEntries.size(), 3u);
    EXPECT_EQ(w.catalogEntries[0].catalogTextIndex, 4);
    EXPECT_EQ(w.catalogEntries[0].buildTipIndex, 9);
    EXPECT_EQ(w.catalogEntries[2].catalogTextIndex, 6);
    EXPECT_EQ(w.catalogEntries[2].buildTipIndex, 0);

    tc::BuildCatalog c;
    // notInCatalog empties wall 12 for good: the entry made before it goes and the later lines add
    // none. A text resource without a number leaves the earlier pair in place.
    tc::readWallsScript(c, "catalogTextResource walls 12\nwall 12\ncatalogTextIndex 1\nnotInCatalog\n"
                           "catalogTextIndices 4 5\nthumbnailResource 0 1 2\nwall 13\ncatalogTextIndex 7\n"
                           "catalogTextResource broken\n");
    EXPECT_TRUE(c.wallStyles[12].catalogEntries.empty());
    ASSERT_EQ(c.wallStyles[13].catalogEntries.size(), 1u);
    EXPECT_EQ(c.wallText, (tc::TextResource{"walls", 12}));

    std::string many = "wall 12\ncatalogTextIndices";
    for (int i = 0; i < 16; ++i) many.append(1, ' ').append(std::to_string(i));
    EXPECT_EQ(wallOf(many).catalogEntries.size(), 16u);
}

TEST(BuildScripts, RoofsArchesAndFences) {
    tc::BuildCatalog c;
    tc::readRoofPatternsScript(c,
                               "rooftop early\nroofPattern 3\nrooftop Top_A\nroofunder u\nroofedges e\nrooftrim t\n");
    EXPECT_EQ(c.roofPatterns[3].rooftop, "Top_A");
    EXPECT_EQ(c.roofPatterns[3].rooftrim, "t");

    // The second fenceArch 7 resets the entry where it stands rather than adding one, so 7 stays
    // at index 0.
    tc::readFenceArchesScript(c, "fenceArch 7\narchCenterModel C_cres\ncatalogTextIndex 3\nfenceArch 8\nnotInCatalog\n"
                                 "fenceArch 7\narchPostModel P\ncatalogTextResource arches 0x10\n");
    ASSERT_EQ(c.fenceArches.size(), 2u);
    EXPECT_EQ(c.fenceArchIds, (std::set<std::uint32_t>{7, 8}));
    EXPECT_EQ(c.fenceArches[0].id, 7u);
    EXPECT_EQ(c.fenceArches[0].archCenterModel, ""); // reset by the second definition
    EXPECT_EQ(c.fenceArches[0].archPostModel, "P");
    EXPECT_EQ(c.fenceArches[0].catalogTextIndex, -1);
    EXPECT_FALSE(c.fenceArches[1].inCatalog);
    EXPECT_EQ(c.fenceArchText, (tc::TextResource{"arches", 0})); // decimal: "0x10" reads 0
    EXPECT_EQ(c.findById(8), &c.fenceArches[1]);
    EXPECT_EQ(c.findById(9), nullptr);

    tc::readFencesScript(c, "fence 5\ncatalogTextIndex 2x\nfence 6\nnotInCatalog\ncatalogTextResource f 3\n");
    ASSERT_EQ(c.fences.size(), 2u);
    EXPECT_EQ(c.fences[0].catalogTextIndex, 2);
    EXPECT_FALSE(c.fences[1].inCatalog);
    EXPECT_EQ(c.fenceText, (tc::TextResource{"f", 3}));
}

TEST(BuildScripts, DeckFoundations) {
    tc::BuildCatalog c;
    // One text goes through two readers that fill separate parts of the catalog: foundations by
    // id, and a list of catalog entries.
    const std::string text = "catalogTextResource decks 4\nbuildTipIndices 11 12 13\n"
                             "foundation 1\nfloorPattern Wood\nwallStyle 301\ncatalogTextIndices 3 4\n"
                             "supportLayout Supports-FloodFill-Corners\nsupportObject 0x10\n"
                             "supportObjectUpperLevel 010\n"
                             "deck 5\ncatalogTextIndex 8\npool 6\ncatalogTextIndices 1 2\nstage 6\n";
    tc::readDeckFoundationsScript(c, text);
    tc::readDeckCatalogScript(c, text);
    const auto& f = c.deckFoundations.at(1);
    EXPECT_EQ(f.kind, tc::kFoundation);
    EXPECT_EQ(f.wallStyle, 301u);
    EXPECT_EQ(f.catalogTextIndex, 3);
    EXPECT_EQ(f.supportLayout, tc::kSupportFloodFill | tc::kSupportCorners);
    EXPECT_EQ(f.supportObject, 16u);
    EXPECT_EQ(f.supportObjectUpperLevel, 8u);
    EXPECT_EQ(c.deckFloorPatterns.at(1), "wood");
    EXPECT_EQ(c.deckFoundations.at(6).kind, tc::kStage); // the later opening key resets
    EXPECT_EQ(c.deckText, (tc::TextResource{"decks", 4}));

    // catalog entries: id 5 one, other ids two, a repeated id none
    ASSERT_EQ(c.deckCatalogEntries.size(), 5u);
    // Foundation 1 takes positions 0 and 1, deck 5 takes 2 and pool 6 takes 3 and 4. The tips 11
    // and 12 go to the two entries of foundation 1.
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(c.deckCatalogEntries[i].position, i);
    EXPECT_EQ(c.deckCatalogEntries[0].catalogTextIndex, 3);
    EXPECT_EQ(c.deckCatalogEntries[0].buildTipIndex, 11);
    EXPECT_EQ(c.deckCatalogEntries[1].buildTipIndex, 12);
    EXPECT_EQ(c.deckCatalogEntries[2].id, 5u);
    EXPECT_EQ(c.deckCatalogEntries[2].catalogTextIndex, 8);
    // This list keeps the first definition of id 6, a pool, while the foundations map holds the
    // last one, a stage.
    EXPECT_EQ(c.deckCatalogEntries[4].kind, static_cast<std::uint32_t>(tc::kPool));
    EXPECT_EQ(c.deckCatalogEntries[4].variant, 1u);
    EXPECT_EQ(c.deckCatalogEntries[4].catalogTextIndex, 2);
    // An id already listed is skipped in a later read too, and its lines with it, so 99 does not
    // reach the entries of id 6.
    tc::readDeckCatalogScript(c, "stage 6\ncatalogTextIndex 99\n");
    EXPECT_EQ(c.deckCatalogEntries.size(), 5u);
    EXPECT_EQ(c.deckCatalogEntries[3].catalogTextIndex, 1);

    tc::BuildCatalog full;
    std::string many;
    // 300 ids at two entries each would make 600; the list stops at 512, after 256 ids.
    for (int id = 100; id < 400; ++id) many += "deck " + std::to_string(id) + "\n";
    tc::readDeckCatalogScript(full, many);
    EXPECT_EQ(full.deckCatalogEntries.size(), 512u);
    full.deckCatalogEntries.pop_back(); // 511 entries: no further id is taken
    // Id 5 takes a single entry and would still fit within 512, yet it is refused: there must be
    // room for two entries whatever the id.
    tc::readDeckCatalogScript(full, "deck 5\n");
    EXPECT_EQ(full.deckCatalogEntries.size(), 511u);
}

TEST(BuildScripts, FireplacesAndStairs) {
    tc::BuildCatalog c;
    // Keys match in any letter case. The text resource and build tip are picked up when a
    // fireplace opens, so the lines under fireplace 1 take effect from fireplace 2 on, and the
    // last tip, 8, reaches neither.
    tc::readFireplacesScript(c, "FirePlace 1\nMantle M1\ncatalogTextResource fp 2\nBuildTipIndex 7\nfireplace 2\n"
                                "chimneyTopFP T\ncatalogtextindex 4\nbuildtipindex 8\n");
    EXPECT_EQ(c.fireplaces[1].mantle, "M1");
    EXPECT_EQ(c.fireplaces[1].buildTipIndex, 0);
    EXPECT_EQ(c.fireplaces[1].text, tc::TextResource{});
    EXPECT_EQ(c.fireplaces[2].buildTipIndex, 7);
    EXPECT_EQ(c.fireplaces[2].text, (tc::TextResource{"fp", 2}));
    EXPECT_EQ(c.fireplaces[2].chimneytopfp, "T");
    EXPECT_EQ(c.fireplaces[2].catalogTextIndex, 4);

    // Object ids are hexadecimal without a prefix, so 1A2B is 0x1A2B. The second block for id 7
    // changes nothing, so landing does not become 9.
    tc::readModularStairsScript(c, "objectid landing 1\nbuildtipindex 3\nModularStairs 7\nObjectID Landing 1A2B\n"
                                   "objectid step\nobjectid rail 5\nnotincatalog\nmodularstairs 7\nobjectid landing 9\n"
                                   "modularstairs 8\ncatalogtextindex 2\n");
    // The first definition holds across reads as well: topstep for the known id 8 is ignored.
    tc::readModularStairsScript(c, "modularstairs 8\nobjectid topstep 0x10\n");
    const auto& s7 = c.modularStairs.at(7);
    EXPECT_EQ(s7.landing, 0x1A2Bu);
    EXPECT_EQ(s7.step, 0u);
    EXPECT_FALSE(s7.inCatalog);
    EXPECT_EQ(s7.buildTipIndex, 3);
    const auto& s8 = c.modularStairs.at(8);
    EXPECT_EQ(s8.catalogTextIndex, 2);
    EXPECT_EQ(s8.topstep, 0u);
}

TEST(BuildScripts, ProxiesAndSculptBrushes) {
    tc::BuildCatalog c;
    // Text resource and build tip apply to the open proxy itself here, not to the next one. The
    // last thumbnail line has one number and leaves the earlier pair.
    tc::readUserToolProxiesScript(c, "UserToolProxy 0x20\nthumbnailResource 0x1 2\ncatalogTextResource p 3\n"
                                     "buildTipIndex 4\ncatalogTextIndex 5\nthumbnailresource 9\n");
    const auto& p = c.userToolProxies.at(0x20);
    EXPECT_EQ(p.thumbnail, (std::array<std::uint32_t, 2>{1, 2}));
    EXPECT_EQ(p.text, (tc::TextResource{"p", 3}));
    EXPECT_EQ(p.buildTipIndex, 4);
    EXPECT_EQ(p.catalogTextIndex, 5);

    // Brush names are compared with letter case, so Raise and raise are two entries. Naming Raise
    // again changes its operation in place, at index 0.
    tc::readSculptBrushesScript(c, "catalogTextResource brushes 1\nSculptBrush Raise\noperationName raise\n"
                                   "sculptbrush raise\noperationname Smoothen\nsculptbrushstrength 0.25\n"
                                   "profiletextureid 0xFF\nnotincatalog\nsculptbrush Raise\noperationname LOWER\n");
    ASSERT_EQ(c.sculptBrushes.size(), 2u);
    EXPECT_EQ(c.sculptBrushes[0].name, "Raise");
    EXPECT_EQ(c.sculptBrushes[0].operation, tc::kSculptLower);
    EXPECT_EQ(c.sculptBrushes[0].text, (tc::TextResource{"brushes", 1}));
    EXPECT_EQ(c.sculptBrushes[1].operation, tc::kSculptSmooth);
    EXPECT_FLOAT_EQ(c.sculptBrushes[1].strength, 0.25f);
    EXPECT_EQ(c.sculptBrushes[1].profileTextureId, 255u);
    EXPECT_FALSE(c.sculptBrushes[1].inCatalog);
}
