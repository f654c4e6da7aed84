// What of a model the install lacks, resource by resource.

#include "scene/model_resources.hpp"

#include "formats/scenegraph.hpp"
#include "formats/scenegraph_node.hpp"
#include "formats/scenegraph_shape.hpp"

#include <fmt/format.h>

#include <exception>
#include <optional>
#include <set>

namespace ts2::scene {

namespace {

// Each of the three parts is padded to eight upper-case hex digits, so a group of 0x1A prints as
// 0x0000001A. The link's type is left out; the messages say in words which kind of resource is
// meant.
std::string keyText(const scenegraph::Link& link) {
    return fmt::format("0x{:08X}:0x{:08X}:0x{:08X}", link.group, link.instanceHigh, link.instance);
}

// Walks down from a shape to its mesh nodes, meshes and materials, adding a line for each gap and
// then carrying on with the next item. One instance serves a whole model, so the lines keep the
// order of the walk and materialsSeen spans all its shapes.
struct Check {
    Assets& assets;
    std::vector<std::string> lines;
    std::set<std::string> materialsSeen;

    // The mesh node of a shape's item and the meshes it links.
    void meshNode(const std::optional<Bytes>& node, const std::string& name, const std::string& shapeName) {
        if (!node) {
            lines.push_back(fmt::format("no mesh node {} (of shape {})", name, shapeName));
            return;
        }
        scenegraph::Header links;
        try {
            links = scenegraph::readLinks(*node);
        } catch (const std::exception& e) {
            lines.push_back(fmt::format("the mesh node {} can't be read: {}", name, e.what()));
            return;
        }
        bool any = false;
        for (const auto& link : links.links) {
            // Links of other types don't count, so a node that has only those is reported as
            // linking no mesh.
            if (link.type != kGeometryType) continue;
            // Set before the read: a linked but absent mesh gets its own line and not the "links
            // no mesh" line as well.
            any = true;
            if (!assets.read(link)) lines.push_back(fmt::format("no mesh {} (linked from {})", keyText(link), name));
        }
        if (!any) lines.push_back(fmt::format("the mesh node {} links no mesh", name));
    }

    // The bytes must hold a value, as they are dereferenced unchecked; both callers test them
    // first.
    void shape(const std::optional<Bytes>& bytes, const std::string& name) {
        scenegraph::Shape s;
        try {
            s = scenegraph::readShape(*bytes);
        } catch (const std::exception& e) {
            lines.push_back(fmt::format("the shape {} can't be read: {}", name, e.what()));
            return;
        }
        if (s.itemNames.empty()) lines.push_back(fmt::format("the shape {} names no mesh node", name));
        for (std::size_t i = 0; i < s.itemNames.size(); ++i) {
            // The list of links may be shorter than the list of names; an item without a link is
            // looked up by its name instead.
            const auto link = i < s.itemLinks.size() ? s.itemLinks[i] : std::nullopt;
            if (link) {
                // An index past the header's links counts as a missing node: with 3 links, index 3
                // yields "no mesh node link 3".
                const bool known = *link < s.header.links.size();
                meshNode(known ? assets.read(s.header.links[*link]) : std::nullopt,
                         known ? keyText(s.header.links[*link]) : fmt::format("link {}", *link), name);
            } else {
                meshNode(assets.readNamed(kGeometryNodeType, s.itemNames[i]), s.itemNames[i], name);
            }
        }
        for (const auto& part : s.parts) {
            // The name is recorded before the lookup, so a missing material shared by several
            // parts or shapes is reported once, under the first that uses it.
            if (part.material.empty() || !materialsSeen.insert(part.material).second) continue;
            if (!assets.readNamed(kMaterialDefinitionType, part.material + "_txmt"))
                lines.push_back(
                    fmt::format("no material {}_txmt (of shape {}, part {})", part.material, name, part.subset));
        }
    }
};

} // namespace

// An empty result means that the walk found no gap. Resources that can't be parsed become lines
// too, beside those that are absent.
std::vector<std::string> missingModelResources(Assets& assets, const std::string& model) {
    Check check{assets, {}, {}};
    const std::string nodeName = model + "_cres";
    const auto node = assets.readNamed(kResourceNodeType, nodeName);
    if (!node) {
        // A model may also be a shape of its own name.
        if (const auto shape = assets.readNamed(kShapeType, model)) check.shape(shape, model);
        else check.lines.push_back(fmt::format("no resource node {} (nor a shape named {})", nodeName, model));
        return check.lines;
    }
    scenegraph::ResourceNode tree;
    try {
        tree = scenegraph::readResourceNode(*node);
    } catch (const std::exception& e) {
        check.lines.push_back(fmt::format("the resource node {} can't be read: {}", nodeName, e.what()));
        return check.lines;
    }
    bool any = false;
    for (const auto& link : tree.header.links) {
        if (link.type != kShapeType) continue;
        any = true;
        const auto shape = assets.read(link);
        if (shape) check.shape(shape, keyText(link));
        else check.lines.push_back(fmt::format("no shape {} (linked from {})", keyText(link), nodeName));
    }
    if (!any) check.lines.push_back(fmt::format("the resource node {} links no shape", nodeName));
    return check.lines;
}

} // namespace ts2::scene
