/*
 * Turns a skeleton model into the model of one part of a new Sim's face by adding grip adjustments
 * and a shape reference, then renumbering the blocks in tree order. Blocks refer to one another by
 * index, and blockReferenceLists is the single place that knows where each kind of block keeps
 * those indices. Reversing, inserting and renumbering all go through it. The tree must be complete
 * before numbering starts, because the numbers follow the order of the lists. Failures throw
 * std::runtime_error.
 */
#include "sim/save/newborn_save.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <deque>
#include <stdexcept>

namespace ts2::sim {

namespace sg = scenegraph;

namespace {

constexpr std::uint32_t kShapeRefBlockId = 0x65245517;
constexpr std::uint32_t kTransformBlockId = 0x65246462;
constexpr std::uint32_t kShapeType = 0xFC6EB1F7;

[[noreturn]] void fail(const char* what) { throw std::runtime_error(what); }

// Keeps the exact bit pattern instead of converting the number: 1.0f becomes 0x3F800000, not 1.
std::vector<std::uint32_t> floatBits(std::span<const float> values) {
    std::vector<std::uint32_t> bits;
    for (const float v : values) bits.push_back(std::bit_cast<std::uint32_t>(v));
    return bits;
}

// Null for blocks that aren't plain transform nodes, shape references included, so callers must
// test before comparing. The pointer refers into the block.
const std::string* transformName(const sg::RecordBlock& block) {
    const auto* transform = std::get_if<sg::TransformNodeBlock>(&block);
    return transform ? &transform->composition.graph.name : nullptr;
}

} // namespace

// Returns pointers into the block itself, so edits through them change the record, and they dangle
// once the block vector grows or the block is moved. Either pointer may be null: a resource node
// without a composition has extensions but no children, and a kind of block not handled here has
// neither. A new kind of block with references needs a branch, or its indices would escape
// renumbering.
BlockReferenceLists blockReferenceLists(sg::RecordBlock& block) {
    return std::visit(
        [](auto& b) -> BlockReferenceLists {
            using T = std::decay_t<decltype(b)>;
            if constexpr (std::is_same_v<T, sg::ResourceNodeBlock>) {
                if (b.hasResource != 0) return {&b.composition.children, &b.composition.graph.refs};
                return {nullptr, &b.graph.refs};
            } else if constexpr (std::is_same_v<T, sg::TransformNodeBlock>) {
                return {&b.composition.children, &b.composition.graph.refs};
            } else if constexpr (std::is_same_v<T, sg::ShapeRefBlock> || std::is_same_v<T, sg::LightRefBlock>) {
                auto& t = b.renderable.transform;
                return {&t.composition.children, &t.composition.graph.refs};
            } else if constexpr (std::is_same_v<T, sg::ViewerRefBlock>) {
                return {&b.transform.composition.children, &b.transform.composition.graph.refs};
            } else {
                return {};
            }
        },
        block);
}

// The group is padded to eight lowercase hex digits: group 0x1A and name "x" give "#0x0000001a!x".
std::string groupedName(std::uint32_t group, std::string_view name) { return fmt::format("#0x{:08x}!{}", group, name); }

sg::DataListBlock boneAdjustBlock(const GripAdjust& grip) {
    sg::DataListBlock block;
    block.header = {"cDataListExtension", sg::kDataListBlockId, 1};
    block.extension = {"cExtension", 0, 3};
    block.root.kind = 7;
    block.root.name = "bone_adjust";
    sg::RecordValue tag;
    tag.kind = 6;
    tag.name = "bone_adjust_bone_tag";
    tag.text = grip.boneTag;
    sg::RecordValue translation;
    translation.kind = 5;
    translation.name = "bone_adjust_translation";
    translation.words = floatBits(grip.translation);
    sg::RecordValue rotation;
    rotation.kind = 8;
    rotation.name = "bone_adjust_rotation";
    rotation.words = floatBits(grip.rotation);
    // The values are moved into the list in the order tag, translation, rotation; the tag holds
    // text, the other two the bits of their floats.
    block.root.children = {std::move(tag), std::move(translation), std::move(rotation)};
    return block;
}

sg::ShapeRefBlock shapeRefNodeBlock(std::span<const std::string> morphNames, bool face) {
    sg::ShapeRefBlock block;
    auto& r = block.renderable;
    r.header = {"cShapeRefNode", kShapeRefBlockId, 21};
    r.renderable = {"cRenderableNode", 0, 5};
    r.bounded = {"cBoundedNode", 0, 5};
    r.transform.header = {"cTransformNode", kTransformBlockId, 7};
    r.transform.composition.header = {"cCompositionTreeNode", 0, 11};
    r.transform.composition.graph.header = {"cObjectGraphNode", 0, 4};
    r.transform.translation = {0, 0, 0};
    // The last component is the bits of 1.0f and the rest zero, which is no rotation; with the
    // zero translation the shape stays where its parent puts it.
    r.transform.rotation = {0, 0, 0, std::bit_cast<std::uint32_t>(1.0f)};
    r.transform.u32Value = 0x7FFFFFFF;
    r.u16Value = 1;
    r.names = {"Practical"};
    r.u32Value = 0;
    r.u8Value = 1;
    // The final 0 is the position of the shape link, the one link newFaceModel writes.
    // blockReferenceLists doesn't return this list, so renumbering leaves it alone.
    block.shapeRefs = {sg::NodeRef{1, 1, 0}};
    block.u32Value = 0;
    // One zero per morph name; values and valueNames must stay the same length.
    block.values.assign(morphNames.size(), 0);
    block.valueNames.assign(morphNames.begin(), morphNames.end());
    if (face) block.data.assign(16, std::byte{0});
    block.tailValue = 0xFFFFFFFF;
    return block;
}

// Pairs with both halves empty are skipped, while one half is enough: "a" with an empty second
// gives "a::".
std::vector<std::string> meshMorphNames(const sg::Mesh& mesh) {
    std::vector<std::string> names;
    for (const auto& pair : mesh.namePairs)
        if (!pair.first.empty() || !pair.second.empty()) names.push_back(pair.first + "::" + pair.second);
    return names;
}

std::vector<std::byte> newFaceModel(std::span<const std::byte> skeleton, int ageIndex, std::uint32_t group,
                                    std::span<const GripAdjust> grips, std::span<const std::string> morphNames,
                                    int part) {
    sg::Record record = sg::readRecord(skeleton);
    {
        const auto* root = record.blocks.empty() ? nullptr : std::get_if<sg::ResourceNodeBlock>(&record.blocks[0]);
        // Later steps rely on this check: block 0 has a children list, and front() on it is valid.
        if (!root || root->hasResource == 0 || root->composition.children.size() != 1)
            fail("a skeleton model that isn't a model with one top joint");
    }

    // Both lists are reversed before anything is added, so the insertions below land in the final
    // order.
    for (auto& block : record.blocks) {
        const auto lists = blockReferenceLists(block);
        if (lists.children) std::reverse(lists.children->begin(), lists.children->end());
        if (lists.extensions) std::reverse(lists.extensions->begin(), lists.extensions->end());
        if (auto* bone = std::get_if<sg::BoneDataBlock>(&block)) bone->header.version = 5;
    }
    // The teen's upper arms are marked in the bone data they name.
    if (ageIndex == 2) {
        for (auto& block : record.blocks) {
            const std::string* name = transformName(block);
            if (!name || (*name != "l_upperarm" && *name != "r_upperarm")) continue;
            // A transform node has an extensions list in every case, so the dereference is sound.
            // The indices still refer to the skeleton's own blocks, as nothing has been appended
            // yet.
            for (const auto& ref : *blockReferenceLists(block).extensions) {
                if (ref.index >= record.blocks.size()) continue;
                if (auto* bone = std::get_if<sg::BoneDataBlock>(&record.blocks[ref.index])) bone->words[2] = 1;
            }
        }
    }

    // Marks the end of the skeleton's own blocks. With 60 of them and two grips, the grips become
    // blocks 60 and 61 and the shape reference 62.
    const std::size_t n = record.blocks.size();
    std::vector<sg::NodeRef> gripRefs;
    for (const auto& grip : grips) {
        gripRefs.push_back({1, 0, static_cast<std::uint32_t>(record.blocks.size())});
        record.blocks.emplace_back(boneAdjustBlock(grip));
        record.blockTypes.push_back(sg::kDataListBlockId);
    }
    const auto shapeRefAt = static_cast<std::uint32_t>(record.blocks.size());
    record.blocks.emplace_back(shapeRefNodeBlock(morphNames, part == 0));
    record.blockTypes.push_back(kShapeRefBlockId);

    // Taken only after the last append, since growing the block vector would leave the reference
    // dangling. The grips go ahead of the root's existing extensions and are therefore numbered
    // directly after the root.
    auto& rootExtensions = *blockReferenceLists(record.blocks[0]).extensions;
    rootExtensions.insert(rootExtensions.begin(), gripRefs.begin(), gripRefs.end());

    const std::uint32_t topAt = blockReferenceLists(record.blocks[0]).children->front().index;
    auto* topChildren = topAt < n ? blockReferenceLists(record.blocks[topAt]).children : nullptr;
    if (!topChildren) fail("a skeleton model whose top joint isn't a joint");
    topChildren->push_back({1, 0, shapeRefAt});
    // Brings head_ikctr to the front while keeping the cyclic order: children a, head_ikctr, b,
    // shape become head_ikctr, b, shape, a. The shape reference must already be in the list to
    // take part. Without such a joint, find_if returns end and the rotation changes nothing.
    const auto head = std::find_if(topChildren->begin(), topChildren->end(), [&](const sg::NodeRef& ref) {
        const std::string* name = ref.index < record.blocks.size() ? transformName(record.blocks[ref.index]) : nullptr;
        return name && *name == "head_ikctr";
    });
    std::rotate(topChildren->begin(), head, topChildren->end());

    // Number the blocks in the order the game's tree walk reaches them.
    const std::size_t count = record.blocks.size();
    // Breadth first: work is both the queue and the final order, and number maps an old index to
    // its new one. If the root has extension 5 and child 1, block 5 becomes 1 and block 1 becomes
    // 2. UINT32_MAX means not reached yet.
    std::vector<std::uint32_t> number(count, UINT32_MAX);
    std::vector<std::uint32_t> work{0};
    number[0] = 0;
    for (std::size_t w = 0; w < work.size(); ++w) {
        const auto lists = blockReferenceLists(record.blocks[work[w]]);
        for (const auto* list : {lists.extensions, lists.children}) {
            if (!list) continue;
            for (const auto& ref : *list) {
                // Checked before number is indexed; the renumbering loop further down relies on it
                // too.
                if (ref.index >= count) fail("a skeleton model naming a block it doesn't have");
                // Blocks named twice keep their first number, which also ends the walk when
                // references form a loop.
                if (number[ref.index] != UINT32_MAX) continue;
                number[ref.index] = static_cast<std::uint32_t>(work.size());
                work.push_back(ref.index);
            }
        }
    }
    // Only reached blocks are copied to the output, so an unreached one would be lost without this
    // check.
    if (work.size() != count) fail("a skeleton model with blocks its tree doesn't reach");

    sg::Record out;
    out.versioned = true;
    // Part 0 at age 2 links to "age2_00_shpe", part 1 to "age2_10_shpe", the names the shape
    // builders use. The skeleton's own links aren't carried over.
    const auto [instance, high] = dbpf::instancePairOfName(fmt::format("age{}_{}0_shpe", ageIndex, part));
    out.links = {sg::Link{kShapeType, 0xFFFFFFFF, instance, high}};
    out.blocks.reserve(count);
    for (const std::uint32_t old : work) {
        out.blocks.push_back(std::move(record.blocks[old]));
        out.blockTypes.push_back(record.blockTypes[old]);
    }
    // The moved blocks still hold old indices. Each block was moved once, so each list is
    // translated once; a second pass would scramble the references.
    for (auto& block : out.blocks) {
        const auto lists = blockReferenceLists(block);
        for (auto* list : {lists.extensions, lists.children})
            if (list)
                for (auto& ref : *list) ref.index = number[ref.index];
    }
    auto& root = std::get<sg::ResourceNodeBlock>(out.blocks[0]);
    root.resource.name = groupedName(group, fmt::format("age{}_{}_cres", ageIndex, part));
    root.u32Value = 9;
    return sg::writeRecord(out);
}

} // namespace ts2::sim
