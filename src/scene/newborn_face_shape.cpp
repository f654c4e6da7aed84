// The face data of the install: the skin sets that serve as base faces, the face record, the face
// region masks, face templates, and the base face geometry prepared for look-ups by texture
// coordinate.

#include "scene/newborn_face_shape.hpp"

#include "diagnostics/log.hpp"
#include "formats/binary_reader.hpp"
#include "formats/property_set.hpp"
#include "formats/reference_list.hpp"
#include "formats/scenegraph_shape.hpp"
#include "scene/assets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <exception>

namespace ts2::scene {

namespace sg = scenegraph;

namespace {

constexpr std::uint32_t kSkinPartType = 0xEBCF3E27;
constexpr std::uint32_t kReferenceListType = 0xAC506764;

std::string readRecordString(BinaryReader& r) {
    const std::uint32_t length = r.readCount(1);
    return r.readBytes(length);
}

FacePair readPair(BinaryReader& r) {
    FacePair pair;
    pair.firstRegion = readRecordString(r);
    pair.secondRegion = readRecordString(r);
    pair.raisedRegion = readRecordString(r);
    pair.loweredRegion = readRecordString(r);
    return pair;
}

// Leaves the reader just behind the pairs, where readFaceRecord goes on with the ranges.
std::vector<FacePair> readPairs(BinaryReader& r) {
    r.readU32(); // a word the game doesn't use
    // 16 is the least a pair takes: four empty strings, each with a four-byte length.
    const std::uint32_t count = r.readCount(16);
    std::vector<FacePair> pairs;
    pairs.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) pairs.push_back(readPair(r));
    return pairs;
}

// The reference list stored beside a property set (same group and instance); empty without one.
std::vector<dbpf::ResourceKey> referenceListOf(Assets& assets, const sg::Link& set) {
    const auto bytes = assets.readSkin({kReferenceListType, set.group, set.instance, set.instanceHigh});
    // With an empty list any index is out of range and any search by type finds nothing, so the
    // callers end without a resource rather than with an error.
    if (!bytes) return {};
    return sg::readReferenceList(*bytes);
}

// The name of a shape's first model entry with "LOD15" before its first "_"; empty when the shape,
// its entries or the "_" are missing.
std::string lod15ModelName(Assets& assets, const sg::Link& shape) {
    const auto bytes = assets.read(shape);
    if (!bytes) return {};
    const auto read = sg::readShape(*bytes);
    if (read.itemNames.empty()) return {};
    const auto& name = read.itemNames.front();
    // Without a "_" find gives npos, which withLod15 turns into an empty name. "head_a_b" becomes
    // "headLOD15_a_b".
    return withLod15(name, name.find('_'));
}

bool sharesBit(std::uint32_t a, std::uint32_t b) { return (a & b) != 0; }

// The first part of the age and gender whose "skintone" is the skin tone (by `sameTone`), else the
// first of the age and gender.
template <typename SameTone>
const FacePart* chooseFacePart(std::span<const FacePart> parts, std::uint32_t ageFlags, std::uint32_t genderFlags,
                               const std::string& skinTone, SameTone&& sameTone) {
    // The result points into the caller's parts and lives no longer than they do; it is null when
    // no part has the age and gender.
    const FacePart* fallback = nullptr;
    for (const auto& part : parts) {
        // A missing age or gender reads as 0, which shares no bit with anything, so such a part is
        // passed over.
        if (!sharesBit(propertyNumber(part.properties, "age"), ageFlags) ||
            !sharesBit(propertyNumber(part.properties, "gender"), genderFlags))
            continue;
        const auto tone = part.properties.find("skintone");
        if (tone != part.properties.end() && sameTone(tone->second, skinTone)) return &part;
        // Only the first fitting part is kept, and the loop goes on, because a later part may
        // still match the skin tone and then wins.
        if (!fallback) fallback = &part;
    }
    return fallback;
}

} // namespace

// --- Numbers and names.

std::uint32_t propertyNumber(const std::map<std::string, std::string>& properties, const char* key) {
    const auto it = properties.find(key);
    if (it == properties.end()) return 0;
    const std::string& text = it->second;
    std::size_t at = 0;
    unsigned base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        at = 2;
    } else if (!text.empty() && text[0] == '0') {
        // The leading zero is itself read as a digit: "0" gives 0, "017" gives 15, and "08" stops
        // at the 8 and gives 0.
        base = 8;
    }
    // Wider than the result so that one more digit on a clamped value can't overflow: 0xFFFFFFFF *
    // 16 + 15 is still below 2^36.
    std::uint64_t value = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
        else break;
        // Letters are recognised as digits whatever the base, so this check is what ends a decimal
        // number: "12ab" gives 12, while "0x12ab" is read to its end.
        if (digit >= base) break;
        // A number too large for 32 bits reads as the largest, as the C library's reading does.
        value = std::min<std::uint64_t>(value * base + digit, 0xFFFFFFFFull);
    }
    return static_cast<std::uint32_t>(value);
}

std::string withLod15(std::string_view name, std::size_t position) {
    // A position equal to the length is allowed and puts the mark at the end; beyond it substr
    // would throw.
    if (position == std::string_view::npos || position > name.size()) return {};
    std::string out(name.substr(0, position));
    out += "LOD15";
    out += name.substr(position);
    return out;
}

// --- The face record.

FaceInfo readFaceRecord(std::span<const std::byte> bytes) {
    BinaryReader r = readerOf(bytes);
    FaceInfo info;
    info.pairs = readPairs(r);
    // 24 is the least a range takes: two words, two empty strings and two floats, four bytes each.
    const std::uint32_t count = r.readCount(24);
    info.ranges.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        FacePairRange range;
        range.ageIndex = r.readU32();
        range.gender = r.readU32();
        range.firstRegion = readRecordString(r);
        range.secondRegion = readRecordString(r);
        // The word's bits are taken over as they are; a plain conversion would turn the stored
        // pattern into a large whole number.
        range.low = std::bit_cast<float>(r.readU32());
        range.high = std::bit_cast<float>(r.readU32());
        info.ranges.push_back(std::move(range));
    }
    return info;
}

std::vector<FacePair> readFacePairs(std::span<const std::byte> bytes) {
    // Stops before the ranges, so a record with damaged ranges still gives its pairs here, though
    // readFaceRecord needs both.
    BinaryReader r = readerOf(bytes);
    return readPairs(r);
}

std::optional<FaceInfo> faceInfo(Assets& assets) {
    std::optional<FaceInfo> info;
    assets.forEachSkinResource(kFaceRecordType, [&](const std::vector<std::byte>& bytes) {
        // The first record read to its end wins, even one without pairs. One that throws leaves
        // info unset, so the next is tried.
        if (info) return;
        try {
            info = readFaceRecord(bytes);
        } catch (const std::exception& e) {
            log::warnOnce(fmt::format("newborn face shape: FaceInfo can't be read: {}", e.what()), __FILE__, __LINE__);
        }
    });
    return info;
}

// --- Face data of the skins.

std::vector<FacePart> faceParts(Assets& assets) {
    std::vector<FacePart> parts;
    assets.forEachSkinResourceWithLink(kSkinPartType, [&](const sg::Link& key, const std::vector<std::byte>& bytes) {
        try {
            auto properties = propertyset::textMap(bytes);
            const auto species = propertyNumber(properties, "species");
            // Both bits must be set, and a missing category or outfit reads as 0 and fails. A
            // species of 0, stored or missing, passes, as do odd ones: 0, 1 and 3 are kept, 2 and
            // 4 left out.
            if ((propertyNumber(properties, "category") & 0x80) == 0 ||
                (propertyNumber(properties, "outfit") & 2) == 0 || (species != 0 && species % 2 == 0))
                return;
            // The key is kept with the properties because the set's reference list is found by its
            // group and instance.
            parts.push_back({key, std::move(properties)});
        } catch (const std::exception& e) {
            log::warnOnce(fmt::format("newborn face shape: a skin part that can't be read is left out: {}", e.what()),
                          __FILE__, __LINE__);
        }
    });
    return parts;
}

std::optional<sg::Mesh> nodeMesh(Assets& assets, const std::optional<std::vector<std::byte>>& node) {
    if (!node) return std::nullopt;
    for (const auto& link : sg::readLinks(*node).links) {
        if (link.type != kGeometryType) continue;
        // A geometry link whose resource is missing is passed over, and the first one with bytes
        // decides the result.
        if (const auto bytes = assets.read(link)) return sg::readMesh(*bytes);
    }
    return std::nullopt;
}

// Goes from the shape to its items' nodes and from each node to its geometry, and returns the
// first mesh with bytes. Items of any level count here, while findBaseFaceNode takes level 0 only.
std::optional<sg::Mesh> shapeMesh(Assets& assets, const sg::Link& shapeKey) {
    const auto bytes = assets.read(shapeKey);
    if (!bytes) return std::nullopt;
    const auto shape = sg::readShape(*bytes);
    for (std::size_t i = 0; i < shape.itemNames.size(); ++i) {
        std::optional<std::vector<std::byte>> node;
        // The links may be fewer than the names; an item past their end is treated like one
        // without a link and found by name.
        const auto link = i < shape.itemLinks.size() ? shape.itemLinks[i] : std::nullopt;
        if (link) {
            // A link outside the header's table leaves the node empty, and the item is skipped
            // without trying its name.
            if (*link < shape.header.links.size()) node = assets.read(shape.header.links[*link]);
        } else {
            node = assets.readNamed(kGeometryNodeType, shape.itemNames[i]);
        }
        if (!node) continue;
        for (const auto& geometry : sg::readLinks(*node).links) {
            if (geometry.type != kGeometryType) continue;
            if (const auto mesh = assets.read(geometry)) return sg::readMesh(*mesh);
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::byte>> referencedResource(Assets& assets, const sg::Link& set,
                                                         const std::map<std::string, std::string>& properties,
                                                         const char* indexKey) {
    const auto references = referenceListOf(assets, set);
    // A missing key reads as 0 and so picks the first reference. A caller that must tell the two
    // apart has to check for the key first, as faceTemplateMesh does.
    const auto index = propertyNumber(properties, indexKey);
    if (index >= references.size()) return std::nullopt;
    return assets.read(references[index]);
}

CornerMasks cornerMasks(Assets& assets, std::uint32_t ageFlags, bool lod15) {
    CornerMasks masks;
    assets.forEachSkinResourceWithLink(kFaceRegionSetType, [&](const sg::Link& key,
                                                               const std::vector<std::byte>& bytes) {
        try {
            const auto properties = propertyset::textMap(bytes);
            const auto name = properties.find("name");
            if (name == properties.end() || !sharesBit(propertyNumber(properties, "age"), ageFlags)) return;
            // A species that is given must be odd, so a stored 0 is left out here although
            // faceParts accepts it; a set without the key passes.
            if (properties.contains("species") && propertyNumber(properties, "species") % 2 == 0) return;
            if (masks.contains(name->second)) return;

            const auto references = referenceListOf(assets, key);
            const auto shape = std::find_if(references.begin(), references.end(),
                                            [](const dbpf::ResourceKey& r) { return r.type == kShapeType; });
            if (shape == references.end()) return;
            std::optional<sg::Mesh> mesh;
            if (!lod15) {
                mesh = shapeMesh(assets, *shape);
            } else if (const auto node = lod15ModelName(assets, *shape); !node.empty()) {
                // The smaller model is reached by its node's name, put together from the shape's
                // first item, and not through the shape's links.
                mesh = nodeMesh(assets, assets.readNamed(kGeometryNodeType, node));
            }
            if (!mesh) return;

            // Made only now that there is a mesh, so a set that failed above leaves its name to a
            // later one. From here on the name is taken, even if no point is added.
            auto& points = masks[name->second];
            for (const auto& group : mesh->groups) {
                if (group.linkage >= mesh->linkages.size()) continue;
                const auto& linkage = mesh->linkages[group.linkage];
                const auto uvs = sg::partElementFloats(*mesh, linkage, sg::kUvElement, 0);
                const auto* mask = sg::findElement(*mesh, linkage.elements, kMaskElement);
                if (!mask) continue;
                for (const std::uint16_t c : group.corners) {
                    // Both coordinates and all four mask bytes of the corner must be there: corner
                    // 10 needs uvs 20 and 21 and mask bytes up to 43. The widening keeps the sums
                    // in size_t.
                    if (2 * std::size_t{c} + 1 >= uvs.size() || 4 * std::size_t{c} + 3 >= mask->data.size()) continue;
                    const float weight =
                        static_cast<float>(std::to_integer<unsigned>(mask->data[4 * c + 3])) * (1.0f / 255.0f);
                    // The smallest byte above zero gives 1/255, about 0.0039, so this drops only
                    // zeros. A vertex used by several corners is added once for each;
                    // vertexWeights sets weights instead of summing them, so the repeats do no
                    // harm.
                    if (weight >= 0.0001f) points.push_back({uvs[2 * c], uvs[2 * c + 1], weight});
                }
            }
        } catch (const std::exception& e) {
            log::warnOnce(fmt::format("newborn face shape: a face region that can't be read is left out: {}", e.what()),
                          __FILE__, __LINE__);
        }
    });
    return masks;
}

std::optional<std::vector<std::byte>> findBaseFaceNode(Assets& assets, std::span<const FacePart> parts,
                                                       std::uint32_t ageFlags, std::uint32_t genderFlags, bool lod15,
                                                       const std::string& skinTone) {
    // The skin tone must match exactly here, while skinFaceMaterial compares with
    // equalsIgnoringCase. Without a match the first part of the age and gender serves.
    const auto* part = chooseFacePart(parts, ageFlags, genderFlags, skinTone,
                                      [](const std::string& a, const std::string& b) { return a == b; });
    if (!part) return std::nullopt;
    const auto references = referenceListOf(assets, part->key);
    const auto index = propertyNumber(part->properties, "shapekeyidx");
    if (index >= references.size()) return std::nullopt;
    auto shapeBytes = assets.read(references[index]);
    if (!shapeBytes) return std::nullopt;
    auto shape = sg::readShape(*shapeBytes);
    if (lod15) {
        // The other shape is found by name: "face_untagged" leads to "faceLOD15_untagged". A shape
        // name without "_untagged" gives no face.
        const auto name = withLod15(shape.name, shape.name.find("_untagged"));
        if (name.empty()) return std::nullopt;
        shapeBytes = assets.readNamed(kShapeType, name);
        if (!shapeBytes) return std::nullopt;
        // Replaces the whole shape, since the item links below are indices into the header of the
        // shape they came from.
        shape = sg::readShape(*shapeBytes);
    }
    for (std::size_t i = 0; i < shape.itemNames.size(); ++i) {
        // Only items of level 0 can be the base face; an item without a stored level counts as
        // one.
        if (i < shape.itemLevels.size() && shape.itemLevels[i] != 0) continue;
        std::optional<std::vector<std::byte>> node;
        const auto link = i < shape.itemLinks.size() ? shape.itemLinks[i] : std::nullopt;
        if (link) {
            if (*link < shape.header.links.size()) node = assets.read(shape.header.links[*link]);
        } else {
            node = assets.readNamed(kGeometryNodeType, shape.itemNames[i]);
        }
        // The mesh is read only to prove that the node leads to one, then dropped, as the caller
        // wants the node's bytes. An item that fails gives way to the next.
        if (node && nodeMesh(assets, node)) return node;
    }
    return std::nullopt;
}

std::optional<std::vector<std::byte>> baseFaceNode(Assets& assets, std::uint32_t ageFlags, std::uint32_t genderFlags,
                                                   bool lod15, const std::string& skinTone) {
    // Every call scans the skin parts again. For several faces, collect faceParts once and call
    // findBaseFaceNode with it.
    const auto parts = faceParts(assets);
    return findBaseFaceNode(assets, parts, ageFlags, genderFlags, lod15, skinTone);
}

std::optional<std::vector<std::byte>> skinFaceMaterial(Assets& assets, std::uint32_t ageFlags,
                                                       std::uint32_t genderFlags, const std::string& skinTone) {
    const auto parts = faceParts(assets);
    const auto* part = chooseFacePart(parts, ageFlags, genderFlags, skinTone, equalsIgnoringCase);
    if (!part) return std::nullopt;
    return referencedResource(assets, part->key, part->properties, "override0resourcekeyidx");
}

std::optional<sg::Mesh> faceTemplateMesh(Assets& assets, std::span<const CatalogPart> templates,
                                         const std::string& family, std::uint32_t ageFlags, std::uint32_t genderFlags,
                                         bool lod15) {
    // Takes the first template of the family in catalog order with an odd species and a shared age
    // and gender bit; if its data is missing, no other template is tried.
    const auto found = std::find_if(templates.begin(), templates.end(), [&](const CatalogPart& part) {
        return part.family == family && part.species % 2 == 1 && sharesBit(part.age, ageFlags) &&
               sharesBit(part.gender, genderFlags);
    });
    if (found == templates.end()) return std::nullopt;
    const auto& key = found->key;
    const auto set = assets.readSkin(key);
    const auto list = assets.readSkin({kReferenceListType, key.group, key.instance, key.instanceHigh});
    if (!set || !list) return std::nullopt;
    const auto properties = propertyset::textMap(*set);
    const auto references = sg::readReferenceList(*list);
    // Checked separately because propertyNumber gives 0 for a missing key, which would quietly
    // pick the first reference.
    if (!properties.contains("shapekeyidx")) return std::nullopt;
    const auto index = propertyNumber(properties, "shapekeyidx");
    if (index >= references.size()) return std::nullopt;
    if (!lod15) return shapeMesh(assets, references[index]);
    const auto name = lod15ModelName(assets, references[index]);
    if (name.empty()) return std::nullopt;
    return nodeMesh(assets, assets.readNamed(kGeometryNodeType, name));
}

const sg::MeshGroup* firstTriangleGroup(const sg::Mesh& mesh) {
    for (const auto& group : mesh.groups)
        if (group.primitiveType == 2 && group.linkage < mesh.linkages.size()) return &group;
    return nullptr;
}

std::optional<FaceGeometry> faceGeometry(const sg::Mesh& mesh) {
    const auto* group = firstTriangleGroup(mesh);
    if (!group) return std::nullopt;
    const auto& linkage = mesh.linkages[group->linkage];
    auto positions = sg::partElementFloats(mesh, linkage, sg::kPositionElement, 0);
    auto uvs = sg::partElementFloats(mesh, linkage, sg::kUvElement, 0);
    const std::size_t n = positions.size() / 3;
    // Both lists must describe the same vertices: 30 position floats and 20 texture floats make 10
    // each. A mismatch would pair positions with the wrong coordinates.
    if (n == 0 || uvs.size() / 2 != n) return std::nullopt;
    // Cuts off floats left over from an incomplete last vertex, so the sizes are exact multiples
    // from here on.
    positions.resize(3 * n);
    uvs.resize(2 * n);
    const auto finite = [](float f) { return std::isfinite(f); };
    // A NaN coordinate has no place in an order, and the constructor's sort by u needs a strict
    // one.
    if (!std::all_of(positions.begin(), positions.end(), finite) || !std::all_of(uvs.begin(), uvs.end(), finite))
        return std::nullopt;
    // offsetPositions uses the corners as indices without checking them, so one bad corner rejects
    // the whole mesh.
    if (std::any_of(group->corners.begin(), group->corners.end(), [&](std::uint16_t c) { return c >= n; }))
        return std::nullopt;
    return FaceGeometry(std::move(positions), std::move(uvs), group->corners);
}

// --- The prepared geometry.

FaceGeometry::FaceGeometry(std::vector<float> positionsIn, std::vector<float> uvsIn,
                           std::vector<std::uint16_t> cornersIn)
    : positions(std::move(positionsIn)), uvs(std::move(uvsIn)), corners(std::move(cornersIn)) {
    const std::size_t n = std::min(positions.size() / 3, uvs.size() / 2);
    byU.reserve(n);
    for (std::size_t i = 0; i < n; ++i) byU.emplace_back(uvs[2 * i], i);
    // forEachVertexAt searches this list by halving, which works only while it is sorted by u.
    // Code that changes uvs afterwards must rebuild it.
    std::sort(byU.begin(), byU.end());
}

std::vector<float> FaceGeometry::vertexWeights(std::span<const MaskPoint> points) const {
    // Vertices that no point matches keep 0. One point can set several vertices, as those doubled
    // along a seam share their texture coordinates.
    std::vector<float> weights(vertexCount(), 0.0f);
    for (const auto& point : points)
        forEachVertexAt(point.u, point.v, [&](std::size_t c) { weights[c] = point.weight; });
    return weights;
}

std::vector<float> FaceGeometry::offsetPositions(const faceshape::PointList& points) const {
    std::vector<float> out = positions;
    // With fewer points than corners, the corners past the end add nothing, and a vertex used only
    // by them stays at its base position.
    const std::size_t n = std::min(corners.size(), points.pairs.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t c = corners[i];
        // Adds to the base position and not to out, so shared corners don't add up: a base of 1.0
        // with an offset of 0.2 at two corners gives 1.2, not 1.4.
        for (std::size_t k = 0; k < 3; ++k) out[3 * c + k] = positions[3 * c + k] + points.pairs[i].first[k];
    }
    return out;
}

} // namespace ts2::scene
