// The face shapes of Sims born or made on the lot: a newborn's face blended region by region from
// its parents' faces, the gaps of the game's face pairs kept within their ranges, and a made Sim's
// face taken from a face template; both written as offsets from the base faces.

#include "scene/newborn_face_shape.hpp"

#include "diagnostics/log.hpp"
#include "scene/assets.hpp"

#include <fmt/format.h>

#include <cmath>
#include <exception>
#include <set>

namespace ts2::scene {

namespace sg = scenegraph;

namespace {

// Computes reshaped vertex positions and stores them as one offset per triangle corner. A
// newborn's face starts as the base face; each region of a face pair is blended in from one
// parent, and the pair's gap is then pulled back into its range. A made face copies positions from
// a template wherever texture coordinates match. Both paths end by restoring the "hairneck" region
// to the base, so that step must stay last. The shape builders repeat this for every age, gender
// and level of detail, and return nothing if one combination fails.
constexpr float kBlendWeight = 0.001f;
// Much stricter than the blending limit: only the core of a region counts towards its mean height,
// while its soft border is still blended and moved.
constexpr float kMeanWeight = 0.9f;
constexpr float kMoveWeight = 0.0001f;
// Stands for a missing limit; it works because gaps between face regions are far smaller than
// this.
constexpr float kNoLimit = 9999.0f;
// The order in which the ages are written to the face shape's lists.
constexpr std::uint8_t kAgeOrder[] = {5, 0, 1, 2, 3, 4};

// The positions of a template mesh's vertices copied onto the base vertices whose texture
// coordinates match; `forMatches(u, v, visit)` finds those base vertices.
template <typename ForMatches>
std::vector<float> copyTemplate(const FaceGeometry& geometry, const sg::Mesh& faceTemplate, const CornerMasks& masks,
                                ForMatches&& forMatches) {
    // Starting from the base positions means that a vertex no template vertex matches simply stays
    // where it was.
    std::vector<float> out = geometry.positions;
    for (const auto& linkage : faceTemplate.linkages) {
        const auto positions = sg::partElementFloats(faceTemplate, linkage, sg::kPositionElement, 0);
        const auto uvs = sg::partElementFloats(faceTemplate, linkage, sg::kUvElement, 0);
        // Skips a linkage without positions or without exactly one texture coordinate pair per
        // position, because the loop below indexes both arrays with the same j.
        if (positions.empty() || uvs.size() / 2 != positions.size() / 3 || uvs.size() < 2) continue;
        const std::size_t count = uvs.size() / 2;
        for (std::size_t j = 0; j < count; ++j) {
            const float* p = &positions[3 * j];
            // A template vertex that isn't a number would put no face at all into the character file.
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
            // One template vertex may move several base vertices that share its texture
            // coordinates. If several template vertices match the same base vertex, the last one
            // wins.
            forMatches(uvs[2 * j], uvs[2 * j + 1], [&](std::size_t k) {
                out[3 * k] = p[0];
                out[3 * k + 1] = p[1];
                out[3 * k + 2] = p[2];
            });
        }
    }
    // Runs after the copying, so that whatever the template holds there, each vertex with some
    // weight in this region returns to the base.
    if (const auto hairneck = masks.find("hairneck"); hairneck != masks.end()) {
        const auto weights = geometry.vertexWeights(hairneck->second);
        for (std::size_t i = 0; i < weights.size(); ++i)
            if (weights[i] > 0)
                for (std::size_t k = 0; k < 3; ++k) out[3 * i + k] = geometry.positions[3 * i + k];
    }
    return out;
}

// Writes one entry per corner, not per vertex, so a shared vertex is repeated. This gives the
// entry count that fitsBaseFace asks of a list.
faceshape::PointList pointList(std::uint8_t ageIndex, std::uint8_t gender, std::uint8_t lod,
                               const FaceGeometry& geometry, std::span<const float> positions) {
    faceshape::PointList list;
    list.key = {ageIndex, gender, lod};
    list.pairs.reserve(geometry.corners.size());
    for (const std::uint16_t c : geometry.corners) {
        faceshape::PointPair point;
        // A vertex at 0.5 in the base and 0.7 in the new face is stored as 0.2; an unmoved vertex
        // is stored as zero.
        for (std::size_t k = 0; k < 3; ++k) point.first[k] = positions[3 * c + k] - geometry.positions[3 * c + k];
        point.second = {geometry.uvs[2 * c], geometry.uvs[2 * c + 1]};
        list.pairs.push_back(point);
    }
    return list;
}

std::optional<FaceGeometry> baseFaceGeometry(Assets& assets, std::span<const FacePart> parts, std::uint32_t ageFlags,
                                             std::uint32_t genderFlags, bool lod15, const std::string& skinTone) {
    const auto mesh = nodeMesh(assets, findBaseFaceNode(assets, parts, ageFlags, genderFlags, lod15, skinTone));
    if (!mesh) return std::nullopt;
    return faceGeometry(*mesh);
}

} // namespace

// Accepts a null list and answers false, so callers can pass the result of findPoint straight in
// and dereference it after a true answer.
bool face_detail::fitsBaseFace(const faceshape::PointList* list, const FaceGeometry& geometry) {
    if (!list || list->pairs.size() != geometry.corners.size()) return false;
    // One offset that isn't finite rejects the whole list, since blending would spread it into the
    // new face.
    for (const auto& pair : list->pairs)
        for (const float f : pair.first)
            if (!std::isfinite(f)) return false;
    return true;
}

// Averages over corners, so a vertex counts once for each triangle corner that uses it. Returns 0
// if no corner has enough weight, which a caller can't tell from a real mean of 0.
float regionMeanZ(const FaceGeometry& geometry, std::span<const float> positions, std::span<const float> weights) {
    double sum = 0;
    std::size_t count = 0;
    for (const std::uint16_t c : geometry.corners) {
        if (c >= weights.size() || 3 * std::size_t{c} + 2 >= positions.size() || !(weights[c] >= kMeanWeight)) continue;
        sum += static_cast<double>(positions[3 * c + 2]);
        ++count;
    }
    if (count == 0) return 0.0f;
    // The sum is rounded to single precision before it is multiplied by the reciprocal of the
    // count. Dividing the double sum directly could change the last bits of the result.
    return static_cast<float>(static_cast<double>(static_cast<float>(sum)) * (1.0 / static_cast<double>(count)));
}

// Works through the pairs in order on one shared buffer, so overlapping regions depend on that
// order: a later blend mixes with what earlier blends and moves have left.
std::vector<float> newbornFacePositions(const FaceGeometry& geometry, const faceshape::PointList& first,
                                        const faceshape::PointList& second, const NewbornFaceContext& context) {
    const auto fromFirst = geometry.offsetPositions(first);
    const auto fromSecond = geometry.offsetPositions(second);
    std::vector<float> out = geometry.positions;
    const std::size_t n = geometry.vertexCount();

    std::map<std::string, std::vector<float>> weightsByRegion;
    // Weights are computed once per region and cached. The returned pointers stay valid while more
    // regions are added because std::map never moves its elements; a vector or a flat map here
    // would break the pairs below. Null means that the region has no mask.
    const auto weightsOf = [&](const std::string& region) -> const std::vector<float>* {
        if (const auto it = weightsByRegion.find(region); it != weightsByRegion.end()) return &it->second;
        if (!context.masks) return nullptr;
        const auto mask = context.masks->find(region);
        if (mask == context.masks->end()) return nullptr;
        return &weightsByRegion.emplace(region, geometry.vertexWeights(mask->second)).first->second;
    };
    std::set<std::string> blended;
    const auto blend = [&](const std::string& region, const std::vector<float>& weights) {
        // A region that occurs in several pairs is blended only the first time. Blending it again
        // would partly undo the move made for an earlier pair.
        if (!blended.insert(region).second) return;
        // A region without an entry in the parents' list comes from the first parent; with several
        // entries, the first one decides.
        bool fromFirstParent = true;
        if (context.regionParents)
            for (const auto& [name, parent] : *context.regionParents)
                if (name == region) {
                    fromFirstParent = parent;
                    break;
                }
        const auto& source = fromFirstParent ? fromFirst : fromSecond;
        for (std::size_t i = 0; i < n; ++i) {
            const float w = weights[i];
            if (!(w >= kBlendWeight)) continue;
            const double dw = w;
            // Mixes with the current value, not with the base: weight 0.25, source 2.0 and current
            // 1.0 give 1.25. A weight of 1 replaces the current value entirely.
            for (std::size_t k = 3 * i; k < 3 * i + 3; ++k)
                out[k] =
                    static_cast<float>(dw * static_cast<double>(source[k]) + (1.0 - dw) * static_cast<double>(out[k]));
        }
    };

    if (context.info) {
        for (const auto& pair : context.info->pairs) {
            const auto* firstWeights = weightsOf(pair.firstRegion);
            const auto* secondWeights = weightsOf(pair.secondRegion);
            // If either region lacks a mask, the pair is skipped whole, and neither region is
            // blended on its account.
            if (!firstWeights || !secondWeights) continue;
            blend(pair.firstRegion, *firstWeights);
            blend(pair.secondRegion, *secondWeights);
            // Measured after both blends, because regions from different parents are what can push
            // the gap out of its range.
            const float gap = regionMeanZ(geometry, out, *firstWeights) - regionMeanZ(geometry, out, *secondWeights);
            float low = -kNoLimit, high = kNoLimit;
            // There is no break, so if several ranges match, the last one is used. If none does,
            // the wide default limits leave the pair as blended.
            for (const auto& range : context.info->ranges)
                if (range.ageIndex == context.ageIndex && range.gender == context.gender &&
                    range.firstRegion == pair.firstRegion && range.secondRegion == pair.secondRegion) {
                    low = range.low;
                    high = range.high;
                }
            const std::string* moved = nullptr;
            float amount = 0;
            // For means 0.30 and 0.25 the gap is 0.05; with a high limit of 0.02 the amount is
            // 0.03. If the raised region is the pair's second one, its mean becomes 0.28 at full
            // weight and the gap is back at 0.02. Below the low limit the amount is negative, so
            // the same addition lowers the region.
            if (gap > high) {
                moved = &pair.raisedRegion;
                amount = gap - high;
            } else if (gap < low) {
                moved = &pair.loweredRegion;
                amount = gap - low;
            }
            if (!moved || moved->empty()) continue;
            const auto* movedWeights = weightsOf(*moved);
            if (!movedWeights) continue;
            for (std::size_t i = 0; i < n; ++i) {
                const float w = (*movedWeights)[i];
                if (!(w >= kMoveWeight)) continue;
                // Only the z coordinate moves, scaled by the weight, so the shift fades out
                // towards the region's border.
                out[3 * i + 2] = static_cast<float>(static_cast<double>(out[3 * i + 2]) +
                                                    static_cast<double>(w) * static_cast<double>(amount));
            }
        }
    }

    // Must follow the pairs, since a blend or move may have reached into this region. Each vertex
    // with a weight above zero returns fully to the base, with no fading.
    if (const auto* hairneck = weightsOf("hairneck"))
        for (std::size_t i = 0; i < n; ++i)
            if ((*hairneck)[i] > 0)
                for (std::size_t k = 3 * i; k < 3 * i + 3; ++k) out[k] = geometry.positions[k];
    return out;
}

// Gives the same points as a full shape would hold for this age and gender. The level of detail
// only goes into the list's key, which is dropped here.
std::vector<faceshape::PointPair> newbornShapePoints(const FaceGeometry& geometry, const faceshape::PointList& first,
                                                     const faceshape::PointList& second,
                                                     const NewbornFaceContext& context) {
    const auto positions = newbornFacePositions(geometry, first, second, context);
    return pointList(context.ageIndex, context.gender, 0, geometry, positions).pairs;
}

std::vector<float> templateFacePositions(const FaceGeometry& geometry, const sg::Mesh& faceTemplate,
                                         const CornerMasks& masks) {
    // Leaves the matching to the geometry's own lookup by texture coordinates, where the variant
    // below tests each base vertex in turn.
    return copyTemplate(geometry, faceTemplate, masks,
                        [&](float u, float v, auto&& visit) { geometry.forEachVertexAt(u, v, visit); });
}

std::vector<float> templateFacePositionsByScan(const FaceGeometry& geometry, const sg::Mesh& faceTemplate,
                                               const CornerMasks& masks) {
    return copyTemplate(geometry, faceTemplate, masks, [&](float u, float v, auto&& visit) {
        // Takes time proportional to template vertices times base vertices. Both differences must
        // be strictly below 0.0001: 0.00005 matches, while a coordinate that isn't a number
        // matches nothing.
        for (std::size_t k = 0; k < geometry.vertexCount(); ++k) {
            const float du = geometry.uvs[2 * k] - u;
            const float dv = geometry.uvs[2 * k + 1] - v;
            if (std::fabs(du) < 0.0001f && std::fabs(dv) < 0.0001f) visit(k);
        }
    });
}

// Builds 24 lists: six ages, two genders and two levels of detail. Each needs a base face and a
// fitting list from both parents under the same key, and a single failure discards the lists made
// so far.
std::optional<faceshape::FaceShape> newbornFaceShape(Assets& assets, const faceshape::FaceShape& first,
                                                     const faceshape::FaceShape& second, const RegionParents& regions,
                                                     const std::string& skinTone) {
    const auto info = faceInfo(assets);
    if (!info) {
        log::warnOnce("newborn face shape: no FaceInfo, so no face shape is made", __FILE__, __LINE__);
        return std::nullopt;
    }
    const auto parts = faceParts(assets);
    faceshape::FaceShape shape;
    shape.version = 5;
    for (const std::uint8_t age : kAgeOrder) {
        const std::uint32_t ageFlags = faceAgeFlags(age);
        // Loaded once per age, outside the gender loop, since masks depend only on age and level
        // of detail. Element 0 is for level 0 and element 1 for level 15.
        const CornerMasks masks[] = {cornerMasks(assets, ageFlags, false), cornerMasks(assets, ageFlags, true)};
        for (const std::uint8_t gender : {0, 1}) {
            for (const std::uint8_t lod : {0, 15}) {
                const auto geometry =
                    baseFaceGeometry(assets, parts, ageFlags, faceGenderFlags(gender), lod == 15, skinTone);
                const auto* a = first.findPoint(age, gender, lod);
                const auto* b = second.findPoint(age, gender, lod);
                // Checked before the blend, which dereferences both lists; the test for the base
                // face comes first because the fit needs its corner count.
                if (!geometry || !face_detail::fitsBaseFace(a, *geometry) || !face_detail::fitsBaseFace(b, *geometry)) {
                    log::warnOnce(
                        fmt::format("newborn face shape: {}, so no face shape is made",
                                    geometry ? "a parent's face doesn't fit the base face" : "a base face is missing"),
                        __FILE__, __LINE__);
                    return std::nullopt;
                }
                const NewbornFaceContext context{age, gender, &*info, &masks[lod == 15 ? 1 : 0], &regions};
                const auto positions = newbornFacePositions(*geometry, *a, *b, context);
                shape.lists.push_back(pointList(age, gender, lod, *geometry, positions));
            }
        }
    }
    return shape;
}

// Writes the same 24 keys in the same order as a newborn's shape, but needs no FaceInfo, because
// no pair gaps are corrected here.
std::optional<faceshape::FaceShape> madeFaceShape(Assets& assets, std::span<const CatalogPart> templates,
                                                  const std::string& faceTemplate, const std::string& skinTone) {
    const auto parts = faceParts(assets);
    faceshape::FaceShape shape;
    shape.version = 5;
    try {
        for (const std::uint8_t age : kAgeOrder) {
            const std::uint32_t ageFlags = faceAgeFlags(age);
            const CornerMasks masks[] = {cornerMasks(assets, ageFlags, false), cornerMasks(assets, ageFlags, true)};
            for (const std::uint8_t gender : {0, 1}) {
                for (const std::uint8_t lod : {0, 15}) {
                    const std::uint32_t genderFlags = faceGenderFlags(gender);
                    const auto geometry = baseFaceGeometry(assets, parts, ageFlags, genderFlags, lod == 15, skinTone);
                    if (!geometry) {
                        log::warnOnce("made face shape: a base face is missing, so no face shape is made", __FILE__,
                                      __LINE__);
                        return std::nullopt;
                    }
                    std::optional<sg::Mesh> mesh;
                    // With an empty template name no mesh is loaded, the positions equal the base
                    // face, and all offsets in the list are zero.
                    if (!faceTemplate.empty())
                        mesh = faceTemplateMesh(assets, templates, faceTemplate, ageFlags, genderFlags, lod == 15);
                    const auto positions =
                        mesh ? templateFacePositions(*geometry, *mesh, masks[lod == 15 ? 1 : 0]) : geometry->positions;
                    shape.lists.push_back(pointList(age, gender, lod, *geometry, positions));
                }
            }
        }
    } catch (const std::exception& e) {
        log::warnOnce(
            fmt::format("made face shape: a face template can't be read, so no face shape is made: {}", e.what()),
            __FILE__, __LINE__);
        // The exception may come after some lists are finished; returning nullopt keeps a partly
        // filled shape from reaching the caller.
        return std::nullopt;
    }
    return shape;
}

} // namespace ts2::scene
