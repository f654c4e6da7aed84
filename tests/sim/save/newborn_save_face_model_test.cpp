/*
 * Builds a character's face model out of a skeleton record and checks the block tree that results.
 * The small skeleton made here is written to bytes, run through newFaceModel and read back, after
 * which blocks are looked up by the new numbers the function gave them. Other tests damage the
 * skeleton in one way at a time and compare the error text. The last test feeds randomly changed
 * skeleton bytes to the body of the fuzz target, which is compiled into this program.
 */
#include "sim/save/newborn_save.hpp"

#include "formats/scenegraph_record_fixtures.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace ts2::sim {
namespace {

namespace sgr = scenegraph;
using namespace ts2::test::sg;

// The type ids stand beside the blocks in a list of their own, so a test that moves or adds a
// block has to do the same to its id.
constexpr std::uint32_t kResourceNode = 0xE519C933;
constexpr std::uint32_t kTransform = 0x65246462;
constexpr std::uint32_t kBoneData = 0xE9075BC5;

// Children and extensions are block positions in the finished record, so they must agree with the
// order in skeleton(). Children become tree links, while extensions are appended to the refs of
// the joint's graph node.
sgr::TransformNodeBlock joint(std::string name, std::vector<std::uint32_t> children = {},
                              std::vector<std::uint32_t> extensions = {}) {
    auto t = transformBlock(std::move(name), 0, std::move(children));
    for (auto i : extensions) t.composition.graph.refs.push_back({1, 0, i});
    return t;
}

// Blocks: 0 the model, 1 the top joint, 2 c0, 3 c1, 4 head_ikctr, 5 l_upperarm (with bone data 6).
// The top joint's children are stored in the reverse of the order the model is read in.
sgr::Record skeleton() {
    // Positions count from zero through this list. A block inserted in the middle shifts all later
    // numbers and breaks the links given to joint().
    return recordOf({{kResourceNode, rootBlock("auSkel", {1})},
                     {kTransform, joint("top", {5, 4, 3, 2})},
                     {kTransform, joint("c0")},
                     {kTransform, joint("c1")},
                     {kTransform, joint("head_ikctr")},
                     {kTransform, joint("l_upperarm", {}, {6})},
                     {kBoneData, boneDataBlock()}});
}

std::vector<std::uint32_t> indexes(const std::vector<sgr::NodeRef>& refs) {
    std::vector<std::uint32_t> out;
    for (const auto& r : refs) out.push_back(r.index);
    return out;
}

// Age 3, group 1 and no grips or morphs are given for every record, so that a message can come
// from the record alone.
std::string errorOf(const sgr::Record& record) {
    try {
        newFaceModel(sgr::writeRecord(record), 3, 1, {}, {}, 0);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(NewFaceModel, GripsShapeReferenceAndTreeOrder) {
    // Only the first grip has an offset worth reading back; the other two show that the order is
    // kept and that empty values are accepted.
    const std::vector<GripAdjust> grips{{"g1", {1, 2, 3}, {0, 0, 0, 1}}, {"g2", {}, {}}, {"g3", {}, {}}};
    const std::vector<std::string> morphs{"a::b", "c::"};
    for (const int age : {2, 3}) {
        const sgr::Record out =
            sgr::readRecord(newFaceModel(sgr::writeRecord(skeleton()), age, 0x1C0532FA, grips, morphs, 0));
        // The seven skeleton blocks gain one for each of the three grips and one for the shape
        // reference.
        ASSERT_EQ(out.blocks.size(), 7u + 4u);
        const auto& root = std::get<sgr::ResourceNodeBlock>(out.blocks[0]);
        EXPECT_EQ(root.resource.name, fmt::format("#0x1c0532fa!age{}_0_cres", age));
        EXPECT_EQ(root.u32Value, 9u);
        // The grips take places 1 to 3, directly behind the model, and are reached through its
        // refs. The top joint is thereby pushed from 1 to 4.
        EXPECT_EQ(indexes(root.composition.graph.refs), (std::vector<std::uint32_t>{1, 2, 3}));
        for (int g = 0; g < 3; ++g) {
            const auto& list = std::get<sgr::DataListBlock>(out.blocks[1 + g]);
            EXPECT_EQ(list.root.name, "bone_adjust");
            EXPECT_EQ(list.root.children[0].text, grips[g].boneTag);
            EXPECT_EQ(out.blockTypes[1 + g], 0x6A836D56u);
        }
        // The second part of the offset {1, 2, 3}, stored as the bits of a float.
        EXPECT_EQ(std::get<sgr::DataListBlock>(out.blocks[1]).root.children[1].words[1], fbits(2));
        EXPECT_EQ(indexes(root.composition.children), (std::vector<std::uint32_t>{4}));
        const auto& top = std::get<sgr::TransformNodeBlock>(out.blocks[4]);
        // head_ikctr first, then l_upperarm, the shape reference, c0, c1.
        EXPECT_EQ(indexes(top.composition.children), (std::vector<std::uint32_t>{5, 6, 7, 8, 9}));
        EXPECT_EQ(std::get<sgr::TransformNodeBlock>(out.blocks[5]).composition.graph.name, "head_ikctr");
        EXPECT_EQ(std::get<sgr::TransformNodeBlock>(out.blocks[8]).composition.graph.name, "c0");
        const auto& shape = std::get<sgr::ShapeRefBlock>(out.blocks[7]);
        EXPECT_EQ(out.blockTypes[7], 0x65245517u);
        EXPECT_EQ(shape.valueNames, morphs);
        EXPECT_EQ(shape.values, (std::vector<std::uint32_t>{0, 0}));
        // Two morph names bring two zero values and 16 zero bytes; a model without morphs has none
        // of the three.
        EXPECT_EQ(shape.data, std::vector<std::byte>(16, std::byte{0}));
        // The bone data hangs from l_upperarm at 6, yet sits at 10: all five children of the top
        // joint are numbered before anything below them.
        const auto& bone = std::get<sgr::BoneDataBlock>(out.blocks[10]);
        EXPECT_EQ(bone.header.version, 5u);
        // This word depends on the age, which is why the loop runs over two ages.
        EXPECT_EQ(bone.words[2], age == 2 ? 1u : 6u);
        // The shape is linked by a hash of its name and not by the name itself. The last argument
        // of newFaceModel comes before the final 0: here 0 gives "00", in the overlay test 2 gives
        // "20".
        const auto [instance, high] = dbpf::instancePairOfName(fmt::format("age{}_00_shpe", age));
        ASSERT_EQ(out.links.size(), 1u);
        EXPECT_EQ(out.links[0], (sgr::Link{0xFC6EB1F7, 0xFFFFFFFF, instance, high}));
        EXPECT_TRUE(out.versioned);
    }
}

TEST(NewFaceModel, OverlayModel) {
    auto plain = skeleton();
    // Block 4 is head_ikctr. Renaming it takes away the joint at which the children are cut.
    std::get<sgr::TransformNodeBlock>(plain.blocks[4]).composition.graph.name = "neck";
    const sgr::Record out = sgr::readRecord(newFaceModel(sgr::writeRecord(plain), 3, 0x1C0532FA, {}, {}, 2));
    // Without grips the shape reference is the one added block, 7 + 1.
    ASSERT_EQ(out.blocks.size(), 8u);
    EXPECT_EQ(std::get<sgr::ResourceNodeBlock>(out.blocks[0]).resource.name, "#0x1c0532fa!age3_2_cres");
    const auto [instance, high] = dbpf::instancePairOfName("age3_20_shpe");
    EXPECT_EQ(out.links[0], (sgr::Link{0xFC6EB1F7, 0xFFFFFFFF, instance, high}));
    // Without head_ikctr the reversed children keep their order, the shape reference last.
    const auto& top = std::get<sgr::TransformNodeBlock>(out.blocks[1]);
    ASSERT_EQ(top.composition.children.size(), 5u);
    // The child list holds block numbers, so the block is found through the last entry and not by
    // a number written out here.
    const auto& shape = std::get<sgr::ShapeRefBlock>(out.blocks[top.composition.children.back().index]);
    EXPECT_TRUE(shape.data.empty());
    EXPECT_TRUE(shape.values.empty());
    EXPECT_TRUE(shape.valueNames.empty());
    EXPECT_EQ(std::get<sgr::TransformNodeBlock>(out.blocks[top.composition.children[0].index]).composition.graph.name,
              "c0");
}

TEST(NewFaceModel, SkeletonsItCannotUse) {
    auto twoTops = skeleton();
    // The model now has two children, where exactly one top joint is required.
    std::get<sgr::ResourceNodeBlock>(twoTops.blocks[0]).composition.children.push_back({1, 0, 2});
    auto transformFirst = skeleton();
    // Blocks and type ids are swapped together, so that the record stays readable and the wrong
    // first block is what gets refused.
    std::swap(transformFirst.blocks[0], transformFirst.blocks[1]);
    std::swap(transformFirst.blockTypes[0], transformFirst.blockTypes[1]);
    auto unreached = skeleton();
    // The added block is readable but no joint refers to it. It is refused, not dropped silently.
    unreached.blocks.push_back(boneDataBlock());
    unreached.blockTypes.push_back(kBoneData);
    auto dangling = skeleton();
    // A reference from within the tree to a block number far past the last one.
    std::get<sgr::TransformNodeBlock>(dangling.blocks[2]).composition.graph.refs.push_back({1, 0, 99});
    auto boneTop = skeleton();
    // Block 6 exists but is bone data.
    std::get<sgr::ResourceNodeBlock>(boneTop.blocks[0]).composition.children[0].index = 6;
    auto pastTheEnd = skeleton();
    // The blocks are numbered 0 to 6, so 7 is the first number past the end. For the top joint
    // this gives the same message as a block of the wrong kind.
    std::get<sgr::ResourceNodeBlock>(pastTheEnd.blocks[0]).composition.children[0].index = 7;
    // The unchanged skeleton comes first and must raise no error; otherwise the failures below
    // could have a cause other than the change made.
    const std::pair<sgr::Record, std::string> cases[] = {
        {skeleton(), ""},
        {twoTops, "a skeleton model that isn't a model with one top joint"},
        {transformFirst, "a skeleton model that isn't a model with one top joint"},
        {unreached, "a skeleton model with blocks its tree doesn't reach"},
        {dangling, "a skeleton model naming a block it doesn't have"},
        {boneTop, "a skeleton model whose top joint isn't a joint"},
        {pastTheEnd, "a skeleton model whose top joint isn't a joint"},
    };
    for (const auto& [record, error] : cases) EXPECT_EQ(errorOf(record), error);
}

TEST(NewFaceModel, MorphNamesOfAMesh) {
    sgr::Mesh mesh;
    // The halves are joined by "::" even when one is empty. A pair with both halves empty is left
    // out, so four pairs give three names.
    mesh.namePairs = {{"a", "b"}, {"", ""}, {"", "c"}, {"d", ""}};
    EXPECT_EQ(meshMorphNames(mesh), (std::vector<std::string>{"a::b", "::c", "d::"}));
    EXPECT_EQ(groupedName(0xAB, "x"), "#0x000000ab!x");
}

} // namespace
} // namespace ts2::sim

// The macro gives the included entry point another name, by which the test below calls it. It is
// undefined straight after the include so that no later code is renamed.
#define LLVMFuzzerTestOneInput faceModelFuzzInput // one fuzz entry point per test program
#include "../../../fuzz/sim/save/face_model.cpp"
#undef LLVMFuzzerTestOneInput

namespace ts2::sim {
namespace {

// The fuzz target's body over byte-mutated copies of a usable skeleton.
TEST(NewFaceModel, MutatedSkeletonsEndInErrorsOnly) {
    const auto good = sgr::writeRecord(skeleton());
    // The starting state is a constant, so a round that fails can be run again.
    std::uint32_t state = 777;
    for (int round = 0; round < 4000; ++round) {
        auto bytes = good;
        // Between one and four bytes are overwritten, going round with the round number.
        const int flips = 1 + round % 4;
        for (int f = 0; f < flips; ++f) {
            const auto at = randomRollBelow(state, static_cast<std::uint32_t>(bytes.size()));
            bytes[at] = static_cast<std::byte>(randomRollBelow(state, 256));
        }
        // Rounds 0, 50, 100 and so on, 80 of the 4000, are also cut short. The new length is below
        // the old one and may be zero, which covers empty input.
        if (round % 50 == 0) bytes.resize(randomRollBelow(state, static_cast<std::uint32_t>(bytes.size())));
        faceModelFuzzInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    // There is no result to compare: the test passes if no round crashes or lets an exception out.
    SUCCEED();
}

} // namespace
} // namespace ts2::sim
