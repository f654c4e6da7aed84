// Doors and windows in walls: the wall-mask materials named after the wall tile and side they
// cut, their placement on the lot's wall records, the cutout materials of the covered sides, and
// the wall records of objects that stand in walls without masks.
#include "scene/lot_scene.hpp"

#include "scene/lowercase.hpp"

#include <cmath>
#include <mutex>
#include <string_view>

namespace ts2::scene {

namespace {

// Lower case, because it is compared with the lowered name.
constexpr std::string_view kMaskEnding = "_wallmask_txmt";

// True for an empty text, so callers check the length themselves.
bool allDigits(std::string_view text) {
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// "0", or one to five digits followed by one of the two letters; the signed offset.
std::optional<std::int32_t> tileOffset(std::string_view field, char positive, char negative) {
    if (field == "0") return 0;
    // At most five digits also keeps std::stoi within range.
    if (field.size() < 2 || field.size() > 6) return std::nullopt;
    const char letter = field.back();
    const std::string_view digits = field.substr(0, field.size() - 1);
    if ((letter != positive && letter != negative) || !allDigits(digits)) return std::nullopt;
    const std::int32_t n = std::stoi(std::string(digits));
    // With 'e' and 'w', "3e" gives 3 and "3w" gives -3; a bare "3" is rejected, as only "0" may
    // stand without a letter.
    return letter == positive ? n : -n;
}

// In the two-letter names n or s comes first and e or w last; wallMaskPlacements relies on this
// when it reads the front and back letters.
bool isDirection(std::string_view d) {
    for (const std::string_view known : {"n", "s", "e", "w", "ne", "nw", "se", "sw"})
        if (d == known) return true;
    return false;
}

// The position of the first "-cutout-" in a material name, compared lower-cased; none for a
// name shorter than the marker.
std::size_t cutoutAt(const std::string& material) {
    constexpr std::string_view marker = "-cutout-";
    if (material.size() < marker.size()) return std::string::npos;
    // Callers apply this position to the original string, so lowercase must keep every character
    // in its place.
    return lowercase(material).find(marker);
}

} // namespace

// Returns the lower-cased model name with its mask. "Chair_1e_0_0_n_wallmask_txmt" gives the model
// "chair", x 1, y 0, level 0, direction "n" and the mask name "Chair_1e_0_0_n_wallmask".
std::optional<std::pair<std::string, WallMask>> parseWallMaskName(const std::string& name) {
    // The fields after the model name hold no underscore, so the last four underscores before
    // the ending split the name the way the pattern's greedy model group does.
    const std::string lowered = lowercase(name);
    if (lowered.size() <= kMaskEnding.size() || !lowered.ends_with(kMaskEnding)) return std::nullopt;
    // The views point into lowered, so whatever leaves the function is copied into strings first.
    std::string_view rest(lowered.data(), lowered.size() - kMaskEnding.size());
    std::array<std::string_view, 4> fields;
    // Fields are cut off from the right, last one first, and whatever remains is the model.
    for (int i = 3; i >= 0; --i) {
        const std::size_t cut = rest.rfind('_');
        if (cut == std::string_view::npos) return std::nullopt;
        fields[std::size_t(i)] = rest.substr(cut + 1);
        rest = rest.substr(0, cut);
    }
    if (rest.empty()) return std::nullopt;
    const auto x = tileOffset(fields[0], 'e', 'w');
    const auto y = tileOffset(fields[1], 's', 'n');
    if (!x || !y || fields[2].empty() || fields[2].size() > 5 || !allDigits(fields[2]) || !isDirection(fields[3]))
        return std::nullopt;
    WallMask mask;
    mask.x = *x;
    mask.y = *y;
    mask.level = std::stoi(std::string(fields[2]));
    mask.direction = std::string(fields[3]);
    // Cuts the five characters of "_txmt" and keeps the original case, unlike the model name.
    mask.name = name.size() < 5 ? name : name.substr(0, name.size() - 5);
    return std::pair{std::string(rest), std::move(mask)};
}

// Keeps the material's own part before the marker and takes the rest from the override:
// "a-cutout-x" with an override "b-cutout-y" becomes "a-cutout-y". A material without the marker
// is kept whole and the ending is appended.
std::string cutoutName(const std::string& material, const std::string& subset, const OverridePairs& pairs) {
    if (subset.empty()) return material;
    const std::string wanted = lowercase(subset);
    // Searched from the back, so the last pair for a subset wins. If that pair has no marker the
    // search ends there, without trying earlier ones.
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
        if (lowercase(it->second) != wanted) continue;
        const std::size_t from = cutoutAt(it->first);
        if (from == std::string::npos) return material;
        const std::size_t own = cutoutAt(material);
        return material.substr(0, own) + it->first.substr(from);
    }
    return material;
}

std::vector<MaskPlacement> wallMaskPlacements(const std::vector<LotWall>& records, const std::vector<WallMask>& masks,
                                              const Transform& placement, int level) {
    std::vector<MaskPlacement> placements;
    for (const auto& mask : masks) {
        if (mask.direction.empty()) continue;
        // East and west are read from the last letter, north and south from the first, so "ne"
        // sets both and "n" only c.
        const float b = mask.direction.back() == 'e' ? 1.0f : mask.direction.back() == 'w' ? -1.0f : 0.0f;
        const float c = mask.direction.front() == 'n' ? 1.0f : mask.direction.front() == 's' ? -1.0f : 0.0f;
        const bool straight = (b == 0) != (c == 0);
        // Mask y grows to the south while the point's y grows to the north, hence the sign.
        std::array<float, 3> point{float(mask.x), -float(mask.y), 0};
        // A straight mask belongs to the tile edge opposite its direction; a diagonal one stays at
        // the tile centre. Tile (1, 0) facing "n" gives the point (1, -0.5).
        if (straight) {
            point[0] -= b * 0.5f;
            point[1] -= c * 0.5f;
        }
        std::array<float, 3> direction{b, c, 0};
        placement.apply(point, true);
        placement.apply(direction, false);
        // Twice the point equals the sum of a wall's two ends, which makes half-tile midpoints
        // whole numbers. The point (1, -0.5) gives the keys 2 and -1, matching a wall from (0.5,
        // -0.5) to (1.5, -0.5).
        const long keyX = std::lround(2.0f * point[0]);
        const long keyY = std::lround(2.0f * point[1]);
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto& w = records[i];
            if (w.level != level + mask.level || std::lround(w.y0 + w.y1) != keyY || std::lround(w.x0 + w.x1) != keyX)
                continue;
            // Positive if the direction points to the record's right, the same side as the right
            // normal in drawWallPiece. A wall along +x with direction (0, 1) gives a negative
            // value, so the left side.
            const bool right = (w.y1 - w.y0) * direction[0] - (w.x1 - w.x0) * direction[1] > 0;
            placements.push_back({i, right, mask.name});
            // One mask goes to one record, the first that matches.
            break;
        }
    }
    return placements;
}

} // namespace ts2::scene

namespace ts2::scene::lotscene {

// Keys are lower-cased model names, so lookups must lower-case too. Names that don't parse are
// skipped, and masks of one model keep the order of the list.
WallMasksByModel wallMaskTextures(const std::vector<std::string>& names) {
    WallMasksByModel masks;
    for (const auto& name : names)
        if (auto parsed = parseWallMaskName(name)) masks[parsed->first].push_back(std::move(parsed->second));
    return masks;
}

// Builds the map once under the lock and again when the number of material names has changed. The
// shared pointer keeps a map alive for a caller still reading it after a rebuild has replaced it.
std::shared_ptr<const WallMasksByModel> wallMaskTextures(Assets& assets) {
    std::lock_guard lock(assets.wallMaskMutex);
    if (!assets.wallMaskCache || assets.wallMaskNameCount != assets.materialNames.size()) {
        assets.wallMaskCache = std::make_shared<const WallMasksByModel>(wallMaskTextures(assets.materialNames));
        assets.wallMaskNameCount = assets.materialNames.size();
    }
    return assets.wallMaskCache;
}

float cornerAverageHeight(const Heights& heights, int level, float x, float y) {
    // Converting a NaN, infinite or very large float to int is undefined, so such positions get
    // the level's nominal height.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e6f || std::fabs(y) > 1e6f)
        return float(level) * kStoreyHeight;
    const int i = int(x), j = int(y);
    float sum = 0;
    int count = 0;
    for (const auto& [cx, cy] : {std::pair{i, j}, std::pair{i, j + 1}, std::pair{i + 1, j}, std::pair{i + 1, j + 1}}) {
        bool exact = false;
        const float h = heights.at(level, cx, cy, exact);
        // Only corners with an exact height enter the average; if none has one, the nominal height
        // is returned.
        if (!exact) continue;
        sum += h;
        ++count;
    }
    return count == 0 ? float(level) * kStoreyHeight : sum / float(count);
}

std::vector<WallObjectPoint> wallObjectPoints(const content::Lot& lot, int definitionType, int field13, float x,
                                              float y, int level, int direction, std::uint32_t id) {
    std::vector<WallObjectPoint> points;
    // The negated range test also rejects NaN coordinates.
    if (!(x >= 0 && x <= 256 && y >= 0 && y <= 256) || (definitionType != 8 && definitionType != 9)) return points;
    const Transform placement = Transform::fromPositionYaw(x, y, 0, directionYaw(direction));
    // Each bit stands for one tile edge, given as an offset from the object's centre before it is
    // turned. A field13 of 5 has bits 1 and 4 and yields two points on opposite edges.
    constexpr std::array<std::tuple<int, float, float>, 4> sides{
        {{1, 0.0f, 0.5f}, {2, -0.5f, 0.0f}, {4, 0.0f, -0.5f}, {8, 0.5f, 0.0f}}};
    const std::int32_t levelIndex = lot.objectLevelIndex(level);
    for (const auto& [bit, lx, ly] : sides) {
        if ((field13 & bit) == 0) continue;
        std::array<float, 3> p{lx, ly, 0};
        placement.apply(p, true);
        points.push_back({p[0], p[1], levelIndex, id});
    }
    return points;
}

// Works in two steps: first the mask names of all objects are written to the wall sides, then each
// side with both a material and a mask gets its cutout. If several masks land on one side the last
// one stays, and only that one is cut.
void LotSceneBuilder::applyWallMasks() {
    if (wallRecords.empty()) return;
    // Keeps the map alive while the reference below is in use.
    const auto shared = wallMaskTextures(assets);
    const auto& masks = *shared;
    for (const auto& entry : lotObjects) {
        const auto found = masks.find(lowercase(entry.model));
        if (found == masks.end()) {
            // Models without mask materials are tied to walls by their object data instead.
            registerObjectWalls(entry);
            continue;
        }
        const int level = lot.objectLevelIndex(std::int32_t(entry.object->record.number1));
        for (const auto& p : wallMaskPlacements(wallRecords, found->second, entry.placement, level)) {
            auto& record = wallRecords[p.record];
            (p.right ? record.rightMask : record.leftMask) = p.mask;
            // The index into this lot's records is shifted by wallRecordBase before it is stored
            // with the instance.
            if (entry.instance < builder.scene.instances.size())
                builder.scene.instances[entry.instance].wallRecords.push_back(wallRecordBase + std::int32_t(p.record));
            ++report.wallMaskPieces;
        }
    }
    for (auto& w : wallRecords) {
        for (auto [material, mask] :
             {std::pair{&w.rightMaterial, &w.rightMask}, std::pair{&w.leftMaterial, &w.leftMask}}) {
            if (material->empty() || mask->empty()) continue;
            const int cut = builder.cutoutMaterial(*material, *mask);
            // The side now names the cutout material, which is how the mask pictures are found
            // when the wall is drawn. If no cutout could be made, the old material stays.
            if (cut >= 0) *material = builder.scene.materials[std::size_t(cut)].name;
        }
    }
}

void LotSceneBuilder::registerObjectWalls(const LotObjectPlacement& entry) {
    const auto& data = entry.object->record.objectData;
    const std::uint16_t flags8 = std::uint16_t(data.at(8)), flags13 = std::uint16_t(data.at(13));
    // Goes on only if bit 0x400 is set in field 8 and bit 0x1000 is clear in field 13.
    if ((flags8 & 0x400) == 0 || (flags13 & 0x1000) != 0) return;
    // The four edge bits match those of wallObjectPoints; 16 and 64 look at the tile centre, where
    // the midpoint of a diagonal wall lies.
    constexpr std::array<std::tuple<int, float, float>, 6> sides{
        {{1, 0.0f, 0.5f}, {2, -0.5f, 0.0f}, {4, 0.0f, -0.5f}, {8, 0.5f, 0.0f}, {16, 0.0f, 0.0f}, {64, 0.0f, 0.0f}}};
    const int level = lot.objectLevelIndex(std::int32_t(entry.object->record.number1));
    for (const auto& [bit, lx, ly] : sides) {
        if ((flags13 & bit) == 0) continue;
        std::array<float, 3> p{lx, ly, 0};
        entry.placement.apply(p, true);
        // The key is the doubled midpoint with the level, as in wallMaskPlacements. An edge
        // without a wall there is passed over.
        const auto found = wallIndexByKey.find({std::lround(2.0f * p[0]), std::lround(2.0f * p[1]), level});
        if (found == wallIndexByKey.end()) continue;
        if (entry.instance < builder.scene.instances.size())
            builder.scene.instances[entry.instance].wallRecords.push_back(wallRecordBase + std::int32_t(found->second));
        ++report.cutouts;
    }
}

} // namespace ts2::scene::lotscene
