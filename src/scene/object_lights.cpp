/*
 * Decides which lights fall on each object or Sim part. Lamps and lit portals are first turned
 * into local lights with a range and a score; a thing's room then supplies the starting lighting,
 * or the outdoor lighting does in room 0. For each part, the corners of its box are scored against
 * the local lights of that room, and the eight strongest lights remain. For a whole scene the
 * results go into one shared table without repeats, and the instances keep indexes into it;
 * thingLights offers the same selection as a function for single things.
 */
#include "scene/object_lights.hpp"

#include "scene/object_sun.hpp"
#include "scene/placed_shadow.hpp"
#include "scene/scene.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::scene {

// Picks at most three of the leading lights: those without a position in list order, then one
// local light if there is room. For a list of lamp, sun and spot it gives the sun, then the lamp.
PickedLights pickLights(const ObjectLighting& lighting, std::size_t first) {
    PickedLights picked;
    const std::size_t n = std::min(first, lighting.lights.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (lighting.lights[i].local) continue;
        picked.indexes[picked.count++] = i;
        if (picked.count == 3) return picked;
    }
    // A local light without a cone is preferred, wherever it stands in the list; a spot is taken
    // only when there is none.
    for (const bool cone : {false, true}) {
        for (std::size_t i = 0; i < n; ++i) {
            const ObjectLight& light = lighting.lights[i];
            if (light.local && light.spot == cone) {
                picked.indexes[picked.count++] = i;
                return picked;
            }
        }
    }
    return picked;
}

namespace objectlights {

namespace {

using Vec = std::array<float, 3>;

float length(const Vec& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

struct Candidate {
    float score = 0;
    ObjectLight light;
};

// The candidates of one selection; kept per thread so that lighting many parts allocates once.
std::vector<Candidate>& scratch() {
    // All selections on a thread share this list, so each must clear it first and must not run
    // inside another.
    thread_local std::vector<Candidate> list;
    return list;
}

LocalLight prepared(std::int16_t room, const Vec& position, const Vec& colour, float falloff, float cutoff) {
    LocalLight l;
    l.room = room;
    l.light.color = colour;
    l.light.position = position;
    l.light.falloff = falloff;
    l.light.local = true;
    l.light.radius = lightRange(colour, falloff, cutoff);
    // The same measure is used for the starting lights in selectLights, which makes the two kinds
    // comparable. White (1, 1, 1) has length 1.73 and scores about 0.43.
    l.score = 0.25f * length(colour);
    return l;
}

// Turns a prepared light into a spot along `direction`; false for a direction without length.
bool makeSpot(LocalLight& l, const Vec& direction, float coneAngle, float conePenumbra) {
    const float len = length(direction);
    // Written this way, the test also turns down a length that isn't a number.
    if (!(len > 0)) return false;
    l.light.direction = {direction[0] / len, direction[1] / len, direction[2] / len};
    l.light.spot = true;
    // Both angles are full widths in radians, hence the halves. A cone of 60 degrees with a
    // penumbra of 20 is full up to 30 degrees from the axis and ends at 40.
    l.light.cosInner = std::cos(coneAngle * 0.5f);
    l.light.cosOuter = std::cos((coneAngle + conePenumbra) * 0.5f);
    return true;
}

// Drops lights that are black, too weak to reach the cutoff at any distance, or not finite, before
// they can upset the sorting.
bool worthIt(const LocalLight& l) {
    return l.score > 0 && std::isfinite(l.score) && l.light.radius > 0 && std::isfinite(l.light.radius);
}

// The room's record for the group, tinted by the room's average; none without one.
std::optional<ObjectLighting> roomStart(const Rooms& rooms, std::int16_t room, LightGroup group) {
    const auto it = rooms.find(room);
    if (it == rooms.end()) return std::nullopt;
    const auto& record = group == LightGroup::Sims ? it->second.forSims : it->second.forObjects;
    if (!record) return std::nullopt;
    ObjectLighting start = roomLighting(*record);
    start.tint = it->second.average;
    return start;
}

bool anyLocal(const ObjectLighting& lighting) {
    return std::any_of(lighting.lights.begin(), lighting.lights.end(), [](const ObjectLight& l) { return l.local; });
}

// Steps 1 to 5 of lighting a thing at (x, y) of a level.
std::vector<ObjectLighting> lightAt(const Mesh& mesh, const Transform& placement, int level, LightGroup group, float x,
                                    float y, const Rooms& rooms, const ObjectLighting& outdoor,
                                    const std::vector<LocalLight>& lights, const RoomAt& roomAt) {
    const std::int16_t room = roomAt(level, x, y);
    ObjectLighting start;
    if (room != 0) {
        auto found = roomStart(rooms, room, group);
        // A room without a record for this group gives an empty result, not the outdoor lighting.
        if (!found) return {};
        start = std::move(*found);
    } else {
        // selectLights scores only the main list, so the lights meant for Sims have to be merged
        // into it here.
        start = group == LightGroup::Sims ? keepBrightest(outdoor) : outdoor;
    }
    std::vector<ObjectLighting> out;
    out.reserve(mesh.parts.size());
    bool local = false;
    for (const auto& part : mesh.parts) {
        out.push_back(selectLights(start, lights, room, boxCorners(part, placement)));
        local = local || anyLocal(out.back());
    }
    // Outdoors, a thing that no local light reaches gets no lighting of its own. If a single part
    // is reached, the entries of all parts are kept.
    if (room == 0 && !local) out.clear();
    return out;
}

// The light-map texel under a lot point of a level, as a colour × 1.5 / 255.
std::optional<Vec> lightMapAmbient(const Scene& scene, int level, float x, float y) {
    // A coordinate that isn't a number would pass the range test below, since every comparison
    // with it is false, and then be used as an index.
    if (!scene.lotLightMaps || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    const auto& block = *scene.lotLightMaps;
    const std::int64_t i = std::int64_t(level) - block.firstLevel;
    if (i < 0 || i >= std::int64_t(block.levelTextures.size())) return std::nullopt;
    const Image* map = scene.textureAt(block.levelTextures[std::size_t(i)]);
    if (!map || !map->hasPixels()) return std::nullopt;
    // The map has eight texels per lot unit, so the point (2.5, 1) reads column 20 of row 8.
    const double tx = std::floor(8.0 * double(x)), ty = std::floor(8.0 * double(y));
    if (tx < 0 || ty < 0 || tx >= map->width || ty >= map->height) return std::nullopt;
    const std::uint8_t* p = &map->pixels[(std::size_t(ty) * map->width + std::size_t(tx)) * 4];
    // The factor lets the map go beyond full brightness: a byte of 170 gives 1 and 255 gives 1.5.
    return Vec{float(p[0]) * 1.5f / 255.0f, float(p[1]) * 1.5f / 255.0f, float(p[2]) * 1.5f / 255.0f};
}

void pushKey(std::vector<float>& key, const Vec& v) { key.insert(key.end(), v.begin(), v.end()); }

} // namespace

// Merges the Sim lights into the main list and keeps the eight brightest. Squared lengths order
// them as the lengths would, and equal lights stay in their old order. Ambient and tint pass
// through unchanged.
ObjectLighting keepBrightest(const ObjectLighting& gathered) {
    ObjectLighting out = gathered;
    out.lights.insert(out.lights.end(), out.simLights.begin(), out.simLights.end());
    out.simLights.clear();
    const auto brightness = [](const ObjectLight& l) {
        return l.color[0] * l.color[0] + l.color[1] * l.color[1] + l.color[2] * l.color[2];
    };
    std::stable_sort(out.lights.begin(), out.lights.end(),
                     [&](const ObjectLight& a, const ObjectLight& b) { return brightness(a) > brightness(b); });
    if (out.lights.size() > 8) out.lights.resize(8);
    return out;
}

float lightRange(const Vec& colour, float k, float t) {
    if (!(t > 0)) return 0;
    const float L = length(colour);
    if (!(L / t > 1)) return 0;
    // Without falloff the strength never drops, and the formula would divide by zero, so a large
    // fixed range stands in.
    if (!(k > 0)) return 10000;
    return std::sqrt((L / t - 1) / k);
}

std::vector<LocalLight> localLights(const std::vector<lotlighting::PortalLight>& portals,
                                    const std::vector<LampLight>& lamps, float cutoff) {
    std::vector<LocalLight> out;
    for (const auto& lamp : lamps) {
        LocalLight l = prepared(lamp.room, lamp.position, lamp.color, lamp.falloff, cutoff);
        // A spot lamp without a direction is left out altogether, not turned into a light that
        // shines all round.
        if (lamp.spot && !makeSpot(l, lamp.direction, lamp.coneAngle, lamp.conePenumbra)) continue;
        if (worthIt(l)) out.push_back(l);
    }
    for (const auto& portal : portals) {
        if (!portal.lit) continue;
        LocalLight direct =
            prepared(portal.room, portal.lampPosition, portal.light.directColor, portal.light.directValue, cutoff);
        // A portal can give two lights. When its direct light is a spot without direction, only
        // that one is lost and the spill is still considered.
        if (!portal.spot || makeSpot(direct, portal.lampDirection, portal.coneAngle, portal.conePenumbra))
            if (worthIt(direct)) out.push_back(direct);
        if (portal.light.spillLit) {
            LocalLight spill =
                prepared(portal.room, portal.lampPosition, portal.light.spillColor, portal.light.spillValue, cutoff);
            // The spill counts only on the side of the window plane its normal points to;
            // selectLights tests this for each corner.
            spill.oneSided = true;
            spill.planePoint = {portal.spillPoint[0], portal.spillPoint[1]};
            spill.spillHeight = portal.spillPoint[2];
            spill.planeNormal = portal.window.normal;
            if (worthIt(spill)) out.push_back(spill);
        }
    }
    return out;
}

ObjectLighting roomLighting(const lotlighting::RoomLightOfKind& record) {
    ObjectLighting out;
    out.ambient = record.ambient;
    for (const auto& light : record.lights) {
        ObjectLight l;
        l.color = light.color;
        const Vec& d = light.direction;
        // Adding (0, 0, -1) to the direction gives the axis about which that vector is mirrored.
        // For a unit direction the result is its opposite: (1, 0, 0) becomes (-1, 0, 0), which
        // points towards the light as ObjectLight expects.
        const Vec v{d[0], d[1], d[2] - 1};
        const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        if (squared > 1.1920929e-7f && std::isfinite(squared)) {
            const float len = std::sqrt(squared);
            const Vec n{v[0] / len, v[1] / len, v[2] / len};
            const float dot = -n[2]; // (0, 0, -1) · n
            l.direction = {-2 * dot * n[0], -2 * dot * n[1], -1 - 2 * dot * n[2]};
        } else {
            // A direction straight up cancels the sum and leaves no axis; its opposite is set
            // directly.
            l.direction = {0, 0, -1};
        }
        out.lights.push_back(l);
    }
    return out;
}

Corners boxCorners(const MeshPart& part, const Transform& placement) {
    // A part without one whole vertex gets a box shrunk to its pivot, so it can still be lit.
    Vec lo = part.pivot, hi = part.pivot;
    const std::size_t whole = part.positions.size() / 3 * 3;
    if (whole > 0) {
        lo = hi = {part.positions[0], part.positions[1], part.positions[2]};
        for (std::size_t i = 3; i < whole; i += 3)
            for (std::size_t c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], part.positions[i + c]);
                hi[c] = std::max(hi[c], part.positions[i + c]);
            }
    }
    Corners out{};
    for (int i = 0; i < 8; ++i) {
        // The three bits of i choose low or high for x, y and z; corner 5 has high x, low y and
        // high z. The box is measured in the part's coordinates and its corners are placed
        // afterwards, so it turns with the object.
        Vec p{(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]};
        placement.apply(p, true);
        out[std::size_t(i)] = p;
    }
    return out;
}

ObjectLighting selectLights(const ObjectLighting& start, const std::vector<LocalLight>& lights, std::int16_t room,
                            const Corners& corners) {
    auto& candidates = scratch();
    candidates.clear();
    // Starting lights have no distance to lose strength over, so they compete with their full
    // score.
    for (const auto& light : start.lights) candidates.push_back({0.25f * length(light.color), light});
    for (const auto& local : lights) {
        if (local.room != room) continue;
        const ObjectLight& l = local.light;
        // A local light counts by the corner it reaches best. If it reaches none, its score stays
        // 0 and it is removed below.
        float best = 0;
        for (const auto& c : corners) {
            // A corner exactly on the plane still counts as lit.
            if (local.oneSided && (c[0] - local.planePoint[0]) * local.planeNormal[0] +
                                          (c[1] - local.planePoint[1]) * local.planeNormal[1] <
                                      0)
                continue;
            const Vec d{c[0] - l.position[0], c[1] - l.position[1], c[2] - l.position[2]};
            const float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
            if (!(l.radius * l.radius > d2)) continue;
            // With a score of 0.4, falloff 0.5 and a squared distance of 2, the value is 0.4 / 2 =
            // 0.2.
            float value = local.score / (d2 * l.falloff + 1);
            if (l.spot) {
                // A corner at the light itself has no direction to compare with the cone, and the
                // division by E would fail.
                if (!(d2 > 0)) continue;
                const float E = std::sqrt(d2);
                // B is the distance times the cosine of the angle off the axis, positive in front
                // of the light. Comparing it with multiples of E puts off the division until it is
                // needed.
                const float B = -(d[0] * l.direction[0] + d[1] * l.direction[1] + d[2] * l.direction[2]);
                if (!(B > l.cosOuter * E)) continue;
                // Between the cones the value falls linearly with the cosine: at 0.8 between 0.9
                // and 0.7 half is left. Getting here means the inner cosine is the larger, so the
                // divisor isn't zero.
                if (B < l.cosInner * E) value *= (B / E - l.cosOuter) / (l.cosInner - l.cosOuter);
            }
            best = std::max(best, value);
        }
        candidates.push_back({best, l});
    }
    std::erase_if(candidates, [](const Candidate& c) { return !(c.score > 0); });
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    if (candidates.size() > 8) candidates.resize(8);
    // Done after the cut, so it changes the order of the eight but not which ones survive. Within
    // each group the strongest stays first.
    std::stable_partition(candidates.begin(), candidates.end(), [](const Candidate& c) { return !c.light.local; });
    // Ambient, tint and the other values come from the start; only the light list is replaced.
    ObjectLighting out = start;
    out.lights.clear();
    for (const auto& c : candidates) out.lights.push_back(c.light);
    return out;
}

LightingFunction thingLights(Rooms rooms, ObjectLighting outdoor, const std::vector<lotlighting::PortalLight>& portals,
                             const std::vector<LampLight>& lamps, float cutoff, RoomAt roomAt) {
    if (!roomAt) return {};
    // The local lights are computed once and held with the rooms and outdoor lighting, so the
    // function doesn't depend on the arguments living on. It is empty when rooms can't be looked
    // up.
    return [rooms = std::move(rooms), outdoor = std::move(outdoor), lights = localLights(portals, lamps, cutoff),
            roomAt = std::move(roomAt)](const Mesh& mesh, const Transform& placement, int level, LightGroup group) {
        return lightAt(mesh, placement, level, group, placement.at(0, 3), placement.at(1, 3), rooms, outdoor, lights,
                       roomAt);
    };
}

std::vector<ObjectLighting> lightObject(const Scene& scene, const Instance& instance, int level, const Rooms& rooms,
                                        const ObjectLighting& outdoor, const std::vector<LocalLight>& lights,
                                        const RoomAt& roomAt) {
    const Mesh* mesh = scene.meshAt(instance.mesh);
    if (!mesh || !roomAt) return {};
    float x = instance.placement.at(0, 3), y = instance.placement.at(1, 3);
    // For this sampling the room is looked up at the first sample point and not at the object's
    // origin. The part boxes still use the placement.
    if (instance.sunSampling == 2) {
        const auto points = objectsun::samplePoints(scene, instance);
        if (!points.empty()) x = points[0][0], y = points[0][1];
    }
    const int l = levelOfPlacement(scene.floorHeight, instance.placement, level);
    return lightAt(*mesh, instance.placement, l, LightGroup::Objects, x, y, rooms, outdoor, lights, roomAt);
}

std::vector<std::optional<ObjectLighting>> lightObjectParts(const Scene& scene, const Instance& instance, int level,
                                                            const Rooms& rooms, const ObjectLighting& outdoor,
                                                            const std::vector<LocalLight>& lights,
                                                            const RoomAt& roomAt) {
    const Mesh* mesh = scene.meshAt(instance.mesh);
    if (!mesh || !roomAt) return {};
    const auto points = objectsun::samplePoints(scene, instance);
    std::vector<std::optional<ObjectLighting>> out;
    bool any = false;
    // Each part pairs with the sample point of the same index, so parts of one object may lie in
    // different rooms.
    for (std::size_t i = 0; i < mesh->parts.size() && i < points.size(); ++i) {
        const auto& [x, y, z] = points[i];
        const std::int16_t room = roomAt(level, x, y);
        const Corners corners = boxCorners(mesh->parts[i], instance.placement);
        std::optional<ObjectLighting> entry;
        if (room != 0) {
            const auto it = rooms.find(room);
            // Parts lit one by one use the room's record for walls, with the light map's colour as
            // ambient where there is a texel and the record's own otherwise.
            if (it != rooms.end() && it->second.forWalls) {
                ObjectLighting start = roomLighting(*it->second.forWalls);
                start.tint = it->second.average;
                if (const auto ambient = lightMapAmbient(scene, level, x, y)) start.ambient = *ambient;
                entry = selectLights(start, lights, room, corners);
            }
        } else {
            ObjectLighting selected = selectLights(outdoor, lights, 0, corners);
            // An outdoor part gets an entry only when a local light reaches it.
            if (anyLocal(selected)) entry = std::move(selected);
        }
        any = any || entry.has_value();
        out.push_back(std::move(entry));
    }
    // An empty list stands for no part having an entry; otherwise the gaps stay, so that positions
    // match the parts.
    if (!any) out.clear();
    return out;
}

// Flattens the lighting into a list of numbers and looks that up, so parts lit alike share one
// entry.
std::int32_t LightingTable::internLighting(const ObjectLighting& lighting) {
    std::vector<float> key;
    key.reserve(6 + lighting.lights.size() * 16);
    pushKey(key, lighting.ambient);
    pushKey(key, lighting.tint);
    for (const auto& l : lighting.lights) {
        key.push_back(l.local ? 1.0f : 0.0f);
        pushKey(key, l.direction);
        pushKey(key, l.color);
        pushKey(key, l.position);
        key.push_back(l.falloff);
        key.push_back(l.radius);
        key.push_back(l.spot ? 1.0f : 0.0f);
        key.push_back(l.cosInner);
        key.push_back(l.cosOuter);
    }
    // The new index is the table's size before the append, so it names exactly the entry pushed
    // next. A known key leaves the table as it is.
    const auto [it, fresh] = index_.try_emplace(std::move(key), std::int32_t(table_.size()));
    if (fresh) table_.push_back(lighting);
    return it->second;
}

void lightSceneObjects(Scene& scene, const Rooms& rooms, const ObjectLighting& outdoor,
                       const std::vector<lotlighting::PortalLight>& portals, const std::vector<LampLight>& lamps,
                       float cutoff, const RoomAt& roomAt, int groundLevelIndex) {
    const auto lights = localLights(portals, lamps, cutoff);
    // Emptying the table makes all earlier indexes meaningless, so the loop resets those of every
    // instance, even ones it doesn't light.
    scene.objectLightings.clear();
    LightingTable table(scene.objectLightings);
    for (auto& instance : scene.instances) {
        instance.lightingIndex = -1;
        instance.lightingIndexes.clear();
        if (instance.kind != instance_kind::object || !scene.meshAt(instance.mesh) || !roomAt) continue;
        const int level = instance.level - groundLevelIndex;
        if (instance.lightingMode == 2) {
            // Parts without lighting hold -1 to keep the list in step with the mesh's parts.
            for (const auto& entry : lightObjectParts(scene, instance, level, rooms, outdoor, lights, roomAt))
                instance.lightingIndexes.push_back(entry ? table.internLighting(*entry) : -1);
        } else if (instance.lightingMode == 0) {
            for (const auto& lighting : lightObject(scene, instance, level, rooms, outdoor, lights, roomAt))
                instance.lightingIndexes.push_back(table.internLighting(lighting));
            const auto& list = instance.lightingIndexes;
            // When all parts share one entry, a single index replaces the list: 4, 4, 4 becomes 4,
            // while 4, 5, 4 stays a list.
            if (!list.empty() && std::all_of(list.begin(), list.end(), [&](std::int32_t i) { return i == list[0]; })) {
                instance.lightingIndex = list[0];
                instance.lightingIndexes.clear();
            }
        }
    }
}

} // namespace objectlights
} // namespace ts2::scene
