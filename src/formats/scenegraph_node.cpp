/*
 * Walks a resource's list of block ids and turns the blocks it finds into SceneNode entries, in
 * list order. readResourceNode owns the cursor and hands it, with a fresh node, to the reader for
 * that id, which steps through the nested headers and fills in what it understands. A reader may
 * stop before the end of its block, because the next block is found by searching forward from
 * where the cursor was left. Drawable nodes share readRenderableFront, which ends in
 * readTransformNode.
 */
#include "formats/scenegraph_node.hpp"

#include <cmath>

namespace ts2::scenegraph {

namespace {

void skipNames(BinaryReader& r) {
    const std::uint32_t count = readListCount(r, 1);
    for (std::uint32_t i = 0; i < count; ++i) r.readString();
}

void readResourceNodeBlock(BinaryReader& r, SceneNode& node) {
    expectBlock(r, "cResourceNode");
    if (r.readU8() != 0) {
        expectBlock(r, "cSGResource");
        node.name = r.readString();
        std::string tag;
        // The composition node's own string goes to tag and is dropped, so node.name keeps the
        // resource name read above.
        node.children = readCompositionNode(r, tag);
        node.kind = NodeKind::root;
    } else {
        const std::uint32_t graphVersion = expectBlock(r, "cObjectGraphNode").version;
        readReferenceList(r, &node.extensions);
        if (graphVersion >= 4) node.name = r.readString();
        node.kind = NodeKind::innerResourceNode;
    }
}

// The renderable and bounded headers and the transform part that every
// drawable node carries after its own header.
void readRenderableFront(BinaryReader& r, SceneNode& node) {
    expectBlock(r, "cRenderableNode");
    expectBlock(r, "cBoundedNode");
    readTransformNode(r, node);
}

void readShapeRef(BinaryReader& r, SceneNode& node) {
    expectBlock(r, "cShapeRefNode");
    readRenderableFront(r, node);
    r.readU16();
    skipNames(r);
    r.readU32();
    r.readU8();
    readReferenceList(r, &node.shapeLinks);
    node.kind = NodeKind::shapeReference;
}

void readLightRef(BinaryReader& r, SceneNode& node) {
    expectBlock(r, "cLightRefNode");
    readRenderableFront(r, node);
    node.kind = NodeKind::lightReference;
}

void readViewer(BinaryReader& r, SceneNode& node) {
    const std::uint32_t version = expectBlock(r, "cViewerRefNode").version;
    expectBlock(r, "cViewerRefNodeBase");
    readRenderableFront(r, node);
    r.readU16();
    skipNames(r);
    if (version == 14) {
        r.skip(41);
        float f[16];
        for (float& v : f) v = readFloat(r);
        // The angle must lie between 0 and 3.14159, and 0 < near < far. f[10] needs no finite
        // test, since NaN fails both comparisons. If the test fails, the node is still a viewer,
        // only without a camera.
        if (std::isfinite(f[15]) && std::isfinite(f[11]) && f[15] > 0 && f[15] < 3.14159 && f[10] > 0 && f[10] < f[11])
            node.camera = NodeCamera{f[15], f[10], f[11]};
    }
    node.kind = NodeKind::viewer;
}

void readViewerRecursive(BinaryReader& r, SceneNode& node) {
    expectBlock(r, "cViewerRefNodeRecursive");
    const std::uint32_t version = expectBlock(r, "cViewerRefNodeBase").version;
    readRenderableFront(r, node);
    if (version >= 3) {
        // The plane is read through a copy, so a failure there can't move r or cost the node: it
        // stays a viewer without a plane.
        BinaryReader ahead = r;
        try {
            node.plane = readViewerPlane(ahead);
        } catch (const std::exception&) {
            node.plane.reset();
        }
    }
    node.kind = NodeKind::viewer;
}

void readDataListBlock(BinaryReader& r, SceneNode& node, std::uint32_t& budget) {
    expectBlock(r, "cDataListExtension");
    expectBlock(r, "cExtension");
    // The budget is passed on by reference, so the data lists of one resource draw on the same
    // allowance.
    node.dataList = std::make_shared<const DataValue>(readDataValue(r, 0, budget));
    node.kind = NodeKind::dataList;
}

void readBoneData(BinaryReader& r, SceneNode& node) {
    expectBlock(r, "cBoneDataExtension");
    expectBlock(r, "cExtension");
    std::array<std::uint32_t, 8> words{};
    for (auto& w : words) w = r.readU32();
    // The kind stays other, so a set boneData is what marks such a node.
    node.boneData = words;
}

} // namespace

void readTransformNode(BinaryReader& r, SceneNode& node) {
    expectBlock(r, "cTransformNode");
    node.children = readCompositionNode(r, node.name, &node.extensions);
    for (float& f : node.translation) f = readFloat(r);
    for (float& f : node.rotation) f = readFloat(r);
    // A stored 0xFFFFFFFF becomes -1, the same as the field's default.
    node.boneIndex = static_cast<std::int32_t>(r.readU32());
}

std::optional<NodePlane> readViewerPlane(BinaryReader& r) {
    r.readU16();
    skipNames(r);
    r.readU32();
    r.readU8();
    r.readU8();
    r.readString();
    if (r.readU8() == 0) return std::nullopt;
    r.readU8();
    const std::uint8_t k = r.readU8();
    NodePlane p;
    p.value = r.readU32();
    p.a = readFloat(r);
    p.b = readFloat(r);
    p.c = readFloat(r);
    p.d = readFloat(r);
    const float h = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
    // A normal too short to divide by, or one whose squares overflow to infinity, gives no plane.
    if (k != 0 || !std::isfinite(h) || !std::isfinite(p.d) || !(h > 0.000001f)) return std::nullopt;
    p.a /= h;
    p.b /= h;
    p.c /= h;
    // d is scaled with the normal, so the plane itself doesn't move: (0, 0, 2) with d = 4 has h =
    // 2 and becomes (0, 0, 1) with d = 2.
    p.d /= h;
    return p;
}

ResourceNode readResourceNode(std::span<const std::byte> bytes) {
    BinaryReader r = readerOf(bytes);
    ResourceNode out;
    out.header = readHeader(r);
    std::uint64_t search = r.position;
    std::uint32_t budget = kDataValueBudget;
    for (std::uint32_t id : out.header.blockTypes) {
        if (bytes.size() - search < 6) break;
        const auto start = findBlock(bytes, search, id);
        if (!start) break;
        SceneNode node;
        r.position = *start;
        bool known = true;
        try {
            switch (id) {
            case kResourceNodeBlockId: readResourceNodeBlock(r, node); break;
            case kTransformNodeBlockId:
                readTransformNode(r, node);
                node.kind = NodeKind::transform;
                break;
            case kShapeRefNodeBlockId: readShapeRef(r, node); break;
            case kLightRefNodeBlockId: readLightRef(r, node); break;
            case kViewerRefNodeBlockId: readViewer(r, node); break;
            case kViewerRefNodeRecursiveBlockId: readViewerRecursive(r, node); break;
            case kDataListBlockId: readDataListBlock(r, node, budget); break;
            case kBoneDataBlockId: readBoneData(r, node); break;
            default: known = false; break;
            }
        } catch (const std::exception&) {
            // A damaged block costs only its own node.
            node.kind = NodeKind::other;
        }
        // Unknown and damaged blocks get a node too, so a node's index matches its place in
        // blockTypes; a break above only cuts off the tail.
        out.nodes.push_back(std::move(node));
        // After a known block, damaged or not, the search goes on from where its reader stopped.
        // An unknown block was not read at all, so the search restarts a little past its start.
        search = known ? r.position : *start + 5;
    }
    return out;
}

} // namespace ts2::scenegraph
