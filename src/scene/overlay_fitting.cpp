/*
 * Collects the raw resources of a mesh overlay part and moves overlay vertices from one face onto
 * another. outfitPartReferences loads the part's property set and reference list into a
 * PartReader, which follows index properties to the shape, its node and its geometry; the
 * materials come last, because the shape's subsets decide which are still needed. meshMaskBytes
 * and meshPositions turn geometry into the flat arrays that fitOverlayVertices works on. Fitting
 * runs in two passes, and the second uses the moved vertices of the first.
 */
#include "scene/overlay_fitting.hpp"

#include "formats/property_set.hpp"
#include "formats/reference_list.hpp"
#include "formats/scenegraph_mesh.hpp"
#include "formats/scenegraph_shape.hpp"
#include "scene/assets.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>

namespace ts2::scene {

namespace sg = scenegraph;

namespace {

constexpr std::uint32_t kReferenceListType = 0xAC506764;
constexpr std::uint32_t kGeometryNodeType = 0x7BA3838C;
constexpr std::uint32_t kGeometryType = 0xAC4F8687;
constexpr std::uint32_t kMaterialType = 0x49596978;
constexpr std::uint32_t kMaskElement = 0xDB830795;

using Properties = std::map<std::string, std::string>;

// The value's leading digits in the base its prefix gives ("0x" hexadecimal, another leading "0"
// octal, else decimal); none without a digit or past 32 bits.
std::optional<std::uint32_t> prefixedNumber(const std::string& text) {
    // "0x1F" gives 31, "017" gives 15 and "12ab" gives 12. In "08" the leading zero counts as a
    // digit and the 8 ends the octal number, so the result is 0, while "0x" alone has no digits
    // and gives none.
    std::size_t at = 0;
    unsigned base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        at = 2;
    } else if (!text.empty() && text[0] == '0') {
        base = 8;
    }
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; at < text.size(); ++at, ++digits) {
        const char c = text[at];
        unsigned d = 0;
        if (c >= '0' && c <= '9') d = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
        else break;
        if (d >= base) break;
        value = value * base + d;
        // Checking after each digit keeps the 64-bit value far from overflow, however long the
        // text is.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    return std::uint32_t(value);
}

// Looks up resources through a part's properties, some of which hold indexes into its reference
// list. It owns both tables but only borrows the assets, which must outlive it.
class PartReader {
public:
    PartReader(Assets& assets, Properties properties, std::vector<dbpf::ResourceKey> references)
        : assets(assets), properties(std::move(properties)), references(std::move(references)) {}

    // The bound is checked here, so callers can index the list directly: with five references "4"
    // is accepted, while "5" gives none, just like an absent or unreadable property.
    std::optional<std::size_t> referenceIndex(const std::string& key) const {
        const auto it = properties.find(key);
        if (it == properties.end()) return std::nullopt;
        const auto n = prefixedNumber(it->second);
        if (!n || *n >= references.size()) return std::nullopt;
        return *n;
    }
    // An absent or unreadable property counts as 0, so a part without "numoverrides" simply skips
    // the override loop.
    std::uint32_t number(const std::string& key) const {
        const auto it = properties.find(key);
        if (it == properties.end()) return 0;
        return prefixedNumber(it->second).value_or(0);
    }
    // Points into the reader's own table, so it is usable only while the reader lives; null when
    // the property is absent.
    const std::string* text(const std::string& key) const {
        const auto it = properties.find(key);
        return it == properties.end() ? nullptr : &it->second;
    }
    const dbpf::ResourceKey& reference(std::size_t i) const { return references[i]; }

    // The geometry of the shape the key names; the shape's and its node's bytes go out too.
    std::optional<std::vector<std::byte>> referencedShapeMesh(const std::string& key, std::vector<std::byte>* shapeOut,
                                                              std::vector<std::byte>* nodeOut) {
        const auto i = referenceIndex(key);
        if (!i) return std::nullopt;
        auto shapeBytes = assets.read(references[*i]);
        if (!shapeBytes) return std::nullopt;
        // Copied out before the node and geometry are looked up, so the caller's shape is filled
        // even when the method then returns none.
        if (shapeOut) *shapeOut = *shapeBytes;
        const sg::Shape shape = sg::readShape(*shapeBytes);
        // The first item's name decides the lookup. Its link is tried only when there is no name
        // or an empty one, not when the named node can't be read.
        std::optional<std::vector<std::byte>> node;
        if (!shape.itemNames.empty() && !shape.itemNames.front().empty())
            node = assets.readNamed(kGeometryNodeType, shape.itemNames.front());
        else if (!shape.itemLinks.empty() && shape.itemLinks.front() &&
                 *shape.itemLinks.front() < shape.header.links.size())
            node = assets.read(shape.header.links[*shape.itemLinks.front()]);
        if (!node) return std::nullopt;
        // The first geometry link that can be read wins and unreadable ones are passed over. The
        // node goes out only together with a mesh.
        for (const sg::Link& link : sg::readLinks(*node).links) {
            if (link.type != kGeometryType) continue;
            if (auto mesh = assets.read(link)) {
                if (nodeOut) *nodeOut = std::move(*node);
                return mesh;
            }
        }
        return std::nullopt;
    }

private:
    Assets& assets;
    Properties properties;
    std::vector<dbpf::ResourceKey> references;
};

// Sets the reason and gives the empty result in one expression, so a failing step can return it
// directly.
std::optional<OutfitPartReferences> missing(std::string& reason, const char* piece) {
    reason = std::string("a mesh overlay's ") + piece + " isn't in the catalog";
    return std::nullopt;
}

// The elements of an identity that carry vertices of set 0, in element order.
template <typename Take>
void forEachSetZero(std::span<const std::byte> geometry, std::uint32_t identity, Take&& take) {
    // Empty geometry makes no calls, so both callers return an empty vector instead of handing the
    // reader no bytes.
    if (geometry.empty()) return;
    const sg::Mesh mesh = sg::readMesh(geometry);
    for (const sg::MeshElement& element : mesh.elements)
        if (element.identity == identity && element.repeatCount == 0 && element.number != 0) take(element);
}

using Point = std::array<float, 3>;

Point at(std::span<const float> positions, std::size_t i) {
    return {positions[3 * i], positions[3 * i + 1], positions[3 * i + 2]};
}

float squaredDistance(const Point& a, const Point& b) {
    const float x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

// The nearest few, nearest first; of equal distances the one met first stays ahead.
template <std::size_t K>
struct Nearest {
    // One slot more than K: when the list is full, the entry pushed off the end lands there and is
    // ignored, because count stays at K.
    std::array<std::pair<float, std::size_t>, K + 1> held{};
    std::size_t count = 0;

    // With 1, 4 and 9 held and K = 3, an offer of 4 goes in third place, behind the equal one, and
    // the 9 drops out.
    void offer(float d, std::size_t vertex) {
        std::size_t place = 0;
        while (place < count && held[place].first <= d) ++place;
        if (place >= K) return;
        for (std::size_t i = count; i > place; --i) held[i] = held[i - 1];
        held[place] = {d, vertex};
        count = std::min(count + 1, K);
    }
};

// p plus the mean of the moves; the sum in single precision, the division in double.
template <std::size_t K, typename Move>
Point movedByMean(const Point& p, const Nearest<K>& nearest, Move&& move) {
    // The caller must have found at least one neighbour, since the sum is divided by their count.
    Point sum{0, 0, 0};
    for (std::size_t i = 0; i < nearest.count; ++i) {
        const Point m = move(nearest.held[i].second);
        for (std::size_t k = 0; k < 3; ++k) sum[k] += m[k];
    }
    Point out = p;
    for (std::size_t k = 0; k < 3; ++k) out[k] = p[k] + float(double(sum[k]) / double(nearest.count));
    return out;
}

} // namespace

std::optional<OutfitPartReferences> outfitPartReferences(Assets& assets, const sg::Link& part, std::string& reason) {
    const auto set = assets.readSkin(part);
    if (!set) return missing(reason, "part");
    Properties properties = propertyset::textMap(*set);
    // The reference list shares the part's group and instance and differs only in type. It is
    // sought the way the part was, then by the general read.
    const dbpf::ResourceKey listKey{kReferenceListType, part.group, part.instance, part.instanceHigh};
    auto list = assets.readSkin(listKey);
    if (!list) list = assets.read(listKey);
    if (!list) return missing(reason, "reference list");
    PartReader reader(assets, std::move(properties), sg::readReferenceList(*list));

    OutfitPartReferences out;
    auto mesh = reader.referencedShapeMesh("shapekeyidx", &out.shape, &out.node);
    if (!mesh) return missing(reason, "shape");
    out.mesh = std::move(*mesh);
    // The mask is optional: if any step towards it finds nothing, maskMesh stays empty and the
    // part still succeeds.
    if (auto mask = reader.referencedShapeMesh("maskshapekeyidx", nullptr, nullptr)) out.maskMesh = std::move(*mask);

    const std::uint32_t overrides = reader.number("numoverrides");
    for (std::uint32_t n = 0; n < overrides && n < kMostPartMaterials; ++n) {
        const std::string prefix = "override" + std::to_string(n);
        const std::string* subset = reader.text(prefix + "subset");
        std::optional<std::vector<std::byte>> material;
        if (const auto i = reader.referenceIndex(prefix + "resourcekeyidx"))
            material = assets.read(reader.reference(*i));
        // An override needs both its subset name and a readable material; lacking either fails the
        // whole part.
        if (!subset || !material) return missing(reason, "material");
        out.materials.push_back({*subset, std::move(*material)});
    }
    // Subsets without an override get the material their shape part names. Since the list is
    // searched again for each part, a subset that occurs twice is added once. Parts past the
    // material limit are skipped without failing.
    for (const sg::ShapePart& shapePart : sg::readShape(out.shape).parts) {
        const bool listed = std::any_of(out.materials.begin(), out.materials.end(),
                                        [&](const PartMaterial& m) { return m.subset == shapePart.subset; });
        if (listed || out.materials.size() >= kMostPartMaterials) continue;
        auto material = assets.readNamed(kMaterialType, shapePart.material + "_txmt");
        if (!material) return missing(reason, "material");
        out.materials.push_back({shapePart.subset, std::move(*material)});
    }
    return out;
}

// Elements are appended in the same order as in meshPositions, which lets fitOverlayVertices pair
// the four mask bytes at 4 * v with the position at 3 * v.
std::vector<std::byte> meshMaskBytes(std::span<const std::byte> geometry) {
    std::vector<std::byte> out;
    forEachSetZero(geometry, kMaskElement, [&](const sg::MeshElement& element) {
        out.insert(out.end(), element.data.begin(), element.data.end());
    });
    return out;
}

std::vector<float> meshPositions(std::span<const std::byte> geometry) {
    std::vector<float> out;
    forEachSetZero(geometry, sg::kPositionElement, [&](const sg::MeshElement& element) {
        const auto floats = sg::elementFloats(element);
        out.insert(out.end(), floats.begin(), floats.end());
    });
    return out;
}

std::vector<float> fitOverlayVertices(std::span<const float> a, std::span<const float> b,
                                      std::span<const std::byte> mask, std::span<const float> c,
                                      std::span<const float> d) {
    // Source and target face must match vertex for vertex, because the move of vertex s is d[s] -
    // c[s].
    if (a.size() % 3 || b.size() % 3 || c.size() % 3 || d.size() != c.size()) return {};
    const std::size_t na = a.size() / 3, nb = b.size() / 3, nc = c.size() / 3;
    if (!mask.empty() && mask.size() != 4 * nb) return {};
    // The passes below compare vertices pair by pair, so their cost grows with the product of the
    // counts; the limit bounds it.
    if (na > kMostFittedVertices || nb > kMostFittedVertices || nc > kMostFittedVertices) return {};

    std::vector<std::size_t> selected;
    // The fourth byte selects a vertex from 128 up: 128 / 255 is about 0.502, 127 / 255 about
    // 0.498.
    for (std::size_t v = 0; v < nb && !mask.empty(); ++v)
        if (std::to_integer<unsigned>(mask[4 * v + 3]) / 255.0 > 0.5) selected.push_back(v);
    // A mask that selects nothing acts like no mask: every vertex is attached to the face.
    std::vector<bool> attached(na, selected.empty());
    for (std::size_t v = 0; v < na && !selected.empty(); ++v) {
        const Point p = at(a, v);
        // An overlay vertex is attached when some selected mask vertex lies within 0.0001 of it on
        // each axis.
        attached[v] = std::any_of(selected.begin(), selected.end(), [&](std::size_t s) {
            const Point q = at(b, s);
            return std::fabs(p[0] - q[0]) < 0.0001f && std::fabs(p[1] - q[1]) < 0.0001f &&
                   std::fabs(p[2] - q[2]) < 0.0001f;
        });
    }

    // The result starts as a copy, so a vertex that finds nothing to follow keeps its place.
    std::vector<float> r(a.begin(), a.end());
    const auto put = [&r](std::size_t v, const Point& p) { std::copy(p.begin(), p.end(), r.begin() + 3 * v); };
    std::vector<std::size_t> followers;
    for (std::size_t v = 0; v < na; ++v) {
        if (!attached[v]) continue;
        followers.push_back(v);
        const Point p = at(a, v);
        Nearest<3> nearest;
        bool exact = false;
        for (std::size_t s = 0; s < nc && !exact; ++s) {
            const float dist = squaredDistance(p, at(c, s));
            // The distance is squared, so this means closer than 0.001. Such a vertex takes the
            // target position outright and the search ends.
            if (dist < 0.000001f) {
                put(v, at(d, s));
                exact = true;
            } else {
                nearest.offer(dist, s);
            }
        }
        if (exact || nearest.count == 0) continue;
        // Moves are averaged with equal weight: if the three nearest source vertices move 0.3, 0
        // and 0 along x, the vertex moves 0.1.
        put(v, movedByMean(p, nearest, [&](std::size_t s) {
                const Point from = at(c, s), to = at(d, s);
                return Point{to[0] - from[0], to[1] - from[1], to[2] - from[2]};
            }));
    }
    // Must run after the first pass is complete, because it reads the followers' final positions
    // from r. Neighbours are still chosen by the unmoved positions in a, and their move is r minus
    // a.
    for (std::size_t v = 0; v < na; ++v) {
        if (attached[v]) continue;
        const Point p = at(a, v);
        Nearest<5> nearest;
        for (const std::size_t f : followers) nearest.offer(squaredDistance(p, at(a, f)), f);
        if (nearest.count == 0) continue;
        put(v, movedByMean(p, nearest, [&](std::size_t f) {
                const Point from = at(a, f);
                return Point{r[3 * f] - from[0], r[3 * f + 1] - from[1], r[3 * f + 2] - from[2]};
            }));
    }
    return r;
}

} // namespace ts2::scene
