/*
 * Builds the bytes of one scene record from a short list of node descriptions, so a test can state
 * a stage in a few lines. The helpers fill plain StageNode values; stageBytes then turns them into
 * blocks in list order behind a root it makes itself, and hands the finished record to
 * sg::writeRecord. Nodes refer to one another by block index only, so the order of the list
 * decides what a child index means. Floats of transforms and cameras are stored as their bit
 * patterns through fbits.
 */
#pragma once
// Picture stages for the tests, written as the game lays them out: a node tree (CRES) of
// transform nodes (marks), light reference nodes and viewer nodes with camera values, and the
// light resources (LGHT) of the four kinds.

#include "scene_fixture.hpp"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace stagetest {

using namespace scenetest;

inline Bytes lightResource(const sg::Light& light) { return lightBytes(light); }

inline sg::Light light(std::string lightClass, std::string tag, float intensity, std::array<float, 3> colour) {
    sg::Light l;
    l.lightClass = std::move(lightClass);
    l.tag = std::move(tag);
    l.intensity = intensity;
    l.color = colour;
    return l;
}

// One node of a stage below its root (block 0); nodes are blocks 1, 2, ... in order.
struct StageNode {
    enum class Kind { transform, light, camera } kind = Kind::transform;
    std::string name;
    std::array<float, 3> translation{0, 0, 0};
    std::array<float, 4> rotation{0, 0, 0, 1};
    // The root takes index 0, so the first entry of the node list is 1. A parent at list position
    // 0 with its child at position 1 therefore holds {2}. Nothing here checks the range.
    std::vector<std::uint32_t> children; // block indices
    float fov = 0.5f, nearPlane = 0.1f, farPlane = 50.0f;
    std::uint32_t version = 14; // of a camera's viewer block; only 14 carries camera values
};

inline StageNode node(StageNode::Kind kind, std::string name, std::array<float, 3> translation = {0, 0, 0},
                      std::array<float, 4> rotation = {0, 0, 0, 1}, std::vector<std::uint32_t> children = {}) {
    StageNode n;
    n.kind = kind;
    n.name = std::move(name);
    n.translation = translation;
    n.rotation = rotation;
    n.children = std::move(children);
    return n;
}
// The lens values have their own parameters because node() leaves the defaults in place. The
// version goes into the viewer block's header; stageBytes fills in the lens values whatever the
// version is.
inline StageNode cameraNode(std::string name, std::array<float, 3> translation, std::array<float, 4> rotation,
                            float fov, float nearPlane, float farPlane, std::uint32_t version = 14) {
    StageNode n = node(StageNode::Kind::camera, std::move(name), translation, rotation);
    n.fov = fov;
    n.nearPlane = nearPlane;
    n.farPlane = farPlane;
    n.version = version;
    return n;
}

// Shared by light and camera nodes, which both carry a name, placement and children in a nested
// transform block. transformBlock takes no rotation, so the four components are written
// afterwards, in the order x, y, z, w.
inline sg::RenderablePart renderable(const std::string& className, std::uint32_t version, std::uint32_t id,
                                     const StageNode& n) {
    sg::RenderablePart r;
    r.header = header(className, version, id);
    r.renderable = header("cRenderableNode", 5);
    r.bounded = header("cBoundedNode", 5);
    r.transform = transformBlock(n.name, n.translation, n.children);
    for (std::size_t i = 0; i < 4; ++i) r.transform.rotation[i] = fbits(n.rotation[i]);
    return r;
}

// The root lists `top` (block indices) as its children.
inline Bytes stageBytes(const std::string& name, std::vector<sg::Link> links, const std::vector<StageNode>& nodes,
                        std::vector<std::uint32_t> top) {
    sg::Record r;
    r.versioned = true;
    r.links = std::move(links);
    sg::ResourceNodeBlock root;
    root.header = header("cResourceNode", 7, kCres);
    root.hasResource = 1;
    root.resource = resourcePart(name);
    root.composition = {header("cCompositionTreeNode", 11), graphPart(""), {}};
    // The children must be in place before the root goes into r.blocks below, since the braces
    // copy it; later changes to the local root would not reach the record.
    for (auto c : top) root.composition.children.push_back({1, 0, c});
    root.u8Value = 1;
    // blockTypes and blocks run in parallel: entry i of one describes entry i of the other. Each
    // case of the switch has to push to both, or the types of all later blocks shift.
    r.blockTypes = {kCres};
    r.blocks = {root};
    for (const StageNode& n : nodes) {
        switch (n.kind) {
        case StageNode::Kind::transform: {
            auto t = transformBlock(n.name, n.translation, n.children);
            for (std::size_t i = 0; i < 4; ++i) t.rotation[i] = fbits(n.rotation[i]);
            r.blockTypes.push_back(0x65246462);
            r.blocks.push_back(std::move(t));
            break;
        }
        case StageNode::Kind::light: {
            sg::LightRefBlock b;
            b.renderable = renderable("cLightRefNode", 10, 0x253D2018, n);
            r.blockTypes.push_back(0x253D2018);
            r.blocks.push_back(std::move(b));
            break;
        }
        case StageNode::Kind::camera: {
            sg::ViewerRefBlock b;
            // The viewer block holds the parts of a renderable side by side with a base header of
            // its own, so the common part is built first and then taken over field by field.
            const auto part = renderable("cViewerRefNode", n.version, 0xDCA76DBB, n);
            b.header = part.header;
            b.base = header("cViewerRefNodeBase", 5);
            b.renderable = part.renderable;
            b.bounded = part.bounded;
            b.transform = part.transform;
            Bytes fixed(155, std::byte{0});
            // Writes float number k, least significant byte first, into the bytes from 36 + 4k.
            // The field of view is k = 15, bytes 96 to 99; a value of 0.5 has the bits 0x3F000000
            // and gives 00 00 00 3F. The 155 bytes have room up to k = 29, and bytes not written
            // stay zero.
            const auto put = [&](std::size_t k, float v) {
                const auto bits = fbits(v);
                for (std::size_t i = 0; i < 4; ++i) fixed[36 + 4 * k + i] = std::byte((bits >> (8 * i)) & 0xFF);
            };
            put(10, n.nearPlane);
            put(11, n.farPlane);
            put(15, n.fov);
            b.fixed = std::move(fixed);
            r.blockTypes.push_back(0xDCA76DBB);
            r.blocks.push_back(std::move(b));
            break;
        }
        }
    }
    return sg::writeRecord(r);
}

// A unit quaternion needs half the angle in radians, so the constant is pi / 360. For 90 degrees h
// is about 0.785, and both the axis component and w become 0.7071. The axis must be 0, 1 or 2; 3
// would overwrite w.
inline std::array<float, 4> turnAbout(int axis, float degrees) {
    const float h = degrees * 0.008726646f;
    std::array<float, 4> q{0, 0, 0, std::cos(h)};
    q[std::size_t(axis)] = std::sin(h);
    return q;
}

} // namespace stagetest
