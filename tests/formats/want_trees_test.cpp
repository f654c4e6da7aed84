/*
 * Reads small want tree documents from strings and checks the flat node list, the ads slots, the
 * size limits and the two text helpers, parseNumber and attributeValue. Nodes are listed in
 * document order and linked by index: parent is -1 for the root, and children holds positions in
 * the same list. Input that is malformed or cut short raises no error in these tests; the reader
 * keeps what it had finished.
 */
#include "formats/want_trees.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace wt = ts2::want_trees;

// Some callers pass a temporary string, so what readTrees returns can't point into the text.
wt::TreeFile read(const std::string& xml) {
    return wt::readTrees(std::span(reinterpret_cast<const std::byte*>(xml.data()), xml.size()));
}

// nodes(2, true) puts one node inside the other; nodes(2, false) puts two side by side.
std::string nodes(int n, bool nested) {
    std::string s;
    for (int i = 0; i < n; ++i) s += nested ? "<wantNode>" : "<wantNode></wantNode>";
    if (nested)
        for (int i = 0; i < n; ++i) s += "</wantNode>";
    return s;
}

TEST(WantTrees, DocumentFieldsAndNesting) {
    // maxScore and scoreOverride stand after the two inner nodes, so they reach the root only if
    // closing a child makes its parent current again.
    const auto f = read(R"(<?xml version="1.0"?>
<treeFile>
  <AnyUint32 key="id">  42 </AnyUint32>
  <AnyString key="folder">  Wants/Base  </AnyString>
  <!-- a <wantNode> inside a comment is not a node -->
  <wantNode>
    <AnyUint32 key="wantId">0x10</AnyUint32>
    <AnyBoolean key="visible"> true </AnyBoolean>
    <AnyBoolean key="regeneration">TRUE</AnyBoolean>
    <wantNode><AnyUint32 key="lifetime"> 12 </AnyUint32></wantNode>
    <wantNode><AnyUint32 key="lifetime">12x</AnyUint32><AnyUint32 key="id">-5</AnyUint32></wantNode>
    <AnyUint32 key="maxScore">4294967295</AnyUint32>
    <AnyInt32 key="scoreOverride">abc</AnyInt32>
  </wantNode>
  <wantNode><AnyUint32 key="lifetime">7</AnyUint32></wantNode>
</treeFile>)");
    EXPECT_EQ(f.id, 42);
    EXPECT_EQ(f.folder, "Wants/Base");
    ASSERT_EQ(f.trees.size(), 3u); // the second root is skipped
    const auto& root = f.trees[0];
    EXPECT_EQ(root.wantId, 16);
    EXPECT_TRUE(root.visible);
    // Blanks around true are dropped, but the all-capitals spelling counts as false.
    EXPECT_FALSE(root.regeneration);
    // 4294967295 is accepted as a number and then stored in a signed 32-bit field, where it
    // becomes -1.
    EXPECT_EQ(root.maxScore, -1);
    // Text that isn't a number still sets the field, to 0. A node without the field has no value
    // at all, as trees[1] shows below.
    EXPECT_EQ(root.scoreOverride, 0);
    EXPECT_EQ(root.parent, -1);
    EXPECT_EQ(root.children, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(f.trees[1].lifetime, 12);
    EXPECT_EQ(f.trees[1].parent, 0);
    EXPECT_EQ(f.trees[2].lifetime, 0);
    EXPECT_EQ(f.trees[2].id, -5);
    EXPECT_FALSE(f.trees[1].scoreOverride.has_value());
}

TEST(WantTrees, AdsSlots) {
    const auto f = read(R"(<wantNode>
  <ads key="mood" weight="7" superZero=" true ">
    <bool key="hungry" value="True"/><bool key="tired" value="TRUE"/>
    <range min="-2" max="0x20" index="x"/>
  </ads>
  <ads key="nothing" weight="9"><bool key="lost" value="true"/><range min="5"/></ads>
  <ads key="age"/><bool key="late" value="true"/>
  <ads key="personality"><bool key="a"value="true"/></ads>
</wantNode>)");
    ASSERT_EQ(f.trees.size(), 1u);
    const auto& ads = f.trees[0].ads;
    // The key picks a fixed slot: age is 0, mood is 2 and personality is 3.
    EXPECT_EQ(ads[2].weight, 7);
    EXPECT_TRUE(ads[2].superZero);
    // An entry is kept by its key when its value is true or True; TRUE is not accepted.
    EXPECT_EQ(ads[2].bools, (std::vector<std::string>{"hungry"}));
    EXPECT_EQ(ads[2].min, -2);
    EXPECT_EQ(ads[2].max, 32);
    EXPECT_EQ(ads[2].index, 0);
    // "ads/" names "ads" and stays the current slot until "/ads".
    EXPECT_EQ(ads[0].bools, (std::vector<std::string>{"late"}));
    EXPECT_TRUE(ads[3].bools.empty()); // the attribute right after a quotation mark is not found
    // The key "nothing" has no slot, so its weight 9, its bool and its min 5 must not turn up in
    // another one.
    for (int i : {1, 4, 5, 6}) {
        EXPECT_EQ(ads[i].weight, 0);
        EXPECT_TRUE(ads[i].bools.empty());
        EXPECT_EQ(ads[i].min, 0);
    }
}

TEST(WantTrees, BoolsPerSlotAreCapped) {
    std::string xml = "<wantNode><ads key=\"age\">";
    // Names run from b0 to b32. The first 32 are kept, so the last one left is b31 and b32 is
    // dropped.
    for (int i = 0; i < 33; ++i) xml += "<bool key=\"b" + std::to_string(i) + "\" value=\"true\"/>";
    const auto f = read(xml + "</ads></wantNode>");
    ASSERT_EQ(f.trees[0].ads[0].bools.size(), 32u);
    EXPECT_EQ(f.trees[0].ads[0].bools.back(), "b31");
}

TEST(WantTrees, NodeLimits) {
    // The 65th nested node is skipped with its contents; its close only lowers the skip depth.
    auto deep = read(nodes(64, true).insert(64 * 10, "<wantNode><wantNode></wantNode></wantNode>"));
    // An opening tag has ten characters, so offset 64 * 10 lies just after the 64th one, where the
    // extra nodes are inserted.
    EXPECT_EQ(deep.trees.size(), 64u);
    EXPECT_EQ(deep.trees[63].parent, 62);

    // The outer node and its 4096 children make 4097, one over the limit. The outer node takes one
    // place, which leaves 4095 children.
    std::string wide = "<wantNode>" + nodes(4096, false) + "</wantNode>";
    const auto many = read(wide);
    EXPECT_EQ(many.trees.size(), 4096u);
    EXPECT_EQ(many.trees[0].children.size(), 4095u);
}

TEST(WantTrees, UnfinishedInputEndsTheScan) {
    EXPECT_TRUE(read("<!-- only a comment -->").trees.empty());
    EXPECT_TRUE(read("<!-- never closed <wantNode>").trees.empty());
    // A field is stored only once its closing tag is found, so the 5 is lost while the node itself
    // stays.
    EXPECT_EQ(read("<wantNode><AnyUint32 key=\"lifetime\">5").trees.at(0).lifetime, 0);
    EXPECT_EQ(read("<wantNode><wantNode").trees.size(), 1u);
    EXPECT_TRUE(read("").trees.empty());
}

TEST(WantTrees, Numbers) {
    // The limit is 32 bits although the result has 64: 4294967295 passes and 4294967296 doesn't. A
    // minus sign goes before the 0x prefix, and a plus sign is refused.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases{{" 12 ", 12},
                                                                                 {"-5", -5},
                                                                                 {"0x10", 16},
                                                                                 {"0XfF", 255},
                                                                                 {"-0x10", -16},
                                                                                 {"0x", std::nullopt},
                                                                                 {"", std::nullopt},
                                                                                 {"-", std::nullopt},
                                                                                 {"12x", std::nullopt},
                                                                                 {"4294967295", 4294967295},
                                                                                 {"4294967296", std::nullopt},
                                                                                 {"0xFFFFFFFF", 0xFFFFFFFF},
                                                                                 {"1 2", std::nullopt},
                                                                                 {"+1", std::nullopt}};
    for (const auto& [text, want] : cases) EXPECT_EQ(wt::parseNumber(text), want) << text;
}

TEST(WantTrees, Attributes) {
    EXPECT_EQ(wt::attributeValue(R"(ads key="mood")", "key"), "mood");
    // The name must match as a whole word, so the key inside xkey is passed over.
    EXPECT_EQ(wt::attributeValue(R"(ads xkey="a" key="b")", "key"), "b");
    EXPECT_EQ(wt::attributeValue(R"(key="a")", "key"), std::nullopt); // never at the very start
    EXPECT_EQ(wt::attributeValue(R"(ads key = "a")", "key"), std::nullopt);
    EXPECT_EQ(wt::attributeValue(R"(ads key="a)", "key"), std::nullopt);
    // A tab separates as well as a blank does, and an empty value is returned as empty text, not
    // as nullopt.
    EXPECT_EQ(wt::attributeValue("ads\tkey=\"\"", "key"), "");
}

} // namespace
