/*
 * Light is first summed per room and then turned into the settings that objects, Sims and walls
 * use. gatherRoomLight adds floor, wall and portal light to six axis faces per room, each with a
 * running weight. Those sums mean nothing until roomOf divides them by their weights, fills in the
 * unlit colour and passes the resulting faces to roomLightOfKind, once for each of the three
 * settings. Faces are addressed by index throughout, so their order has to agree everywhere.
 */
#include "scene/room_light.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace ts2::scene::lotlighting {

namespace {

// Same order as Faces: roomLightOfKind uses the index of the face it picked to look up the
// direction here.
constexpr std::array<std::array<float, 3>, 6> kAxes{
    {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};

Color scaled(const Color& c, float f) { return {c[0] * f, c[1] * f, c[2] * f}; }

void addTo(Color& sum, const Color& c) {
    for (std::size_t i = 0; i < 3; ++i) sum[i] += c[i];
}

// Absolute values matter because roomLightOfKind compares faces after subtracting the ambient,
// which can leave negative channels: (-0.4, 0.1, 0.2) counts as 0.4.
float brightness(const Color& c) { return std::max({std::fabs(c[0]), std::fabs(c[1]), std::fabs(c[2])}); }

Color meanOf(const Faces& faces) {
    Color sum{0, 0, 0};
    for (const Color& f : faces) addTo(sum, f);
    return scaled(sum, 0.16666667f);
}

// Light coming in along a horizontal normal goes to the faces of its two axes by their shares.
void addHorizontal(RoomLightSum& room, float nx, float ny, const Color& light) {
    const float ax = std::fabs(nx), ay = std::fabs(ny);
    // A normal of (0.6, -0.8) adds 0.6 of the light to face 0 and 0.8 to face 3, with the same
    // numbers as weights. A zero component picks the negative face but with a share of 0.
    const std::size_t fx = nx > 0 ? 0 : 1, fy = ny > 0 ? 2 : 3;
    addTo(room.sums[fx], scaled(light, ax));
    room.weights[fx] += ax;
    addTo(room.sums[fy], scaled(light, ay));
    room.weights[fy] += ay;
}

} // namespace

std::map<std::int16_t, RoomLightSum> gatherRoomLight(const content::Lot& lot, const RoomLookups& lookups,
                                                     const std::vector<PortalSummary>& portals, float roomSaturation,
                                                     float roomCeilingStrength, float roomPortalStrength) {
    std::map<std::int16_t, RoomLightSum> rooms;
    const auto surface = [&](bool isFloor, const std::string& name) {
        if (lookups.coveringColor)
            if (const auto c = lookups.coveringColor(isFloor, name)) return *c;
        return Color{0.5f, 0.5f, 0.5f};
    };
    const auto tint = [&](const Color& light, const Color& colour) {
        Color out;
        // Saturation 0 leaves the light as it is and 1 multiplies it by the full colour. A channel
        // of 0.5 at saturation 0.4 gives a factor of 0.8.
        for (std::size_t i = 0; i < 3; ++i) out[i] = ((colour[i] - 1) * roomSaturation + 1) * light[i];
        return out;
    };

    const auto grid = lot.levelGrids.find(0);
    if (grid != lot.levelGrids.end() && lookups.quarterRoom && lookups.floorLight) {
        const auto& g = grid->second;
        const int ground = lot.groundLevelIndex();
        constexpr float third = 1.0f / 3.0f;
        for (std::uint32_t i = 0; i < g.levelCount; ++i) {
            // Grid levels count from 0, while the lookups take levels relative to the ground: with
            // a ground index of 1, grid level 0 becomes -1.
            const std::int32_t level = std::int32_t(i) - ground;
            for (std::uint32_t x = 0; x < g.sizeX; ++x) {
                for (std::uint32_t y = 0; y < g.sizeY; ++y) {
                    for (std::int32_t q = 0; q < 4; ++q) {
                        const std::int16_t room = lookups.quarterRoom(level, std::int32_t(x), std::int32_t(y), q);
                        const std::uint16_t cover = g.u16At(int(i), int(x), int(y), std::size_t(q));
                        if (room <= 0 || cover == 0) continue;
                        const auto name = lot.floorPatternMap.find(cover);
                        if (name == lot.floorPatternMap.end()) continue;
                        // The light is sampled a third of a tile from the centre, towards the
                        // quarter's own edge. For tile (4, 7), quarter 0 samples at about (4.17,
                        // 7.5).
                        float px = float(x) + 0.5f, py = float(y) + 0.5f;
                        if (q == 0) px -= third;
                        if (q == 1) py += third;
                        if (q == 2) px += third;
                        if (q == 3) py -= third;
                        // Each quarter brings a quarter of the light but a weight of 1, so a white
                        // floor evenly lit at 0.8 averages 0.2 in roomOf.
                        const Color light = scaled(lookups.floorLight(level, px, py), 0.25f);
                        RoomLightSum& sum = rooms[room];
                        addTo(sum.sums[4], tint(light, surface(true, name->second.name)));
                        addTo(sum.sums[5], scaled(light, roomCeilingStrength));
                        sum.weights[4] += 1;
                        sum.weights[5] += 1;
                    }
                }
            }
        }
    }

    if (lot.wallGraph && lookups.wallRoom && lookups.wallLight) {
        std::map<std::int32_t, const lotrecords::WallLayerEntry*> layer;
        // A later entry for the same wall id replaces an earlier one, whereas emplace below keeps
        // the first node of an id.
        for (const auto& entry : lot.wallLayer) layer[entry.wallId] = &entry;
        std::map<std::uint32_t, const lotrecords::WallGraph::Node*> nodes;
        for (const auto& node : lot.wallGraph->nodes) nodes.emplace(node.id, &node);
        std::set<std::tuple<std::int32_t, float, float, float, float>> seen;
        // Rejecting NaN keeps the ordering of the set valid, and the bound keeps the casts to
        // int32 below in range.
        const auto usable = [](float v) { return std::isfinite(v) && std::fabs(v) <= 4096.0f; };
        for (const auto& wall : lot.wallGraph->walls) {
            const auto a = nodes.find(wall.nodeA), b = nodes.find(wall.nodeB);
            if (a == nodes.end() || b == nodes.end()) continue;
            const auto& A = *a->second;
            const auto& B = *b->second;
            if (A.level != B.level || !usable(A.x) || !usable(A.y) || !usable(B.x) || !usable(B.y)) continue;
            // Sorting the two ends gives a wall and its reverse the same key: (1,2)-(3,2) and
            // (3,2)-(1,2) both have (3,2) as hi. Coincident walls on a level are thus counted
            // once.
            const bool aFirst = A.x > B.x || (A.x == B.x && A.y >= B.y);
            const auto& hi = aFirst ? A : B;
            const auto& lo = aFirst ? B : A;
            if (!seen.emplace(A.level, hi.x, hi.y, lo.x, lo.y).second) continue;
            const auto entry = layer.find(wall.id);
            if (entry == layer.end()) continue;
            for (int side = 0; side < 2; ++side) {
                // The second side walks the wall backwards, which flips both the lookup key and
                // the normal.
                const auto& start = side == 0 ? A : B;
                const auto& end = side == 0 ? B : A;
                const wallruns::Key key =
                    wallruns::keyOf(A.level, std::int32_t(std::trunc(start.x)), std::int32_t(std::trunc(start.y)),
                                    std::int32_t(std::trunc(end.x)), std::int32_t(std::trunc(end.y)));
                const std::int16_t room = lookups.wallRoom(key);
                const std::uint16_t cover = side == 0 ? entry->second->frontPattern : entry->second->backPattern;
                const auto name = lot.wallPatternMap.find(cover);
                if (room <= 0 || name == lot.wallPatternMap.end() || name->second.name.empty()) continue;
                const Color light = tint(scaled(lookups.wallLight(key), 0.5f), surface(false, name->second.name));
                // The normal is the wall's direction turned a quarter. From (0,0) to (2,0) it is
                // (0,-2), which goes to face 3 after division by the length; the other side goes
                // to face 2. Because of that division a long wall weighs no more than a short one.
                const float nx = end.y - start.y, ny = start.x - end.x;
                const float length = std::sqrt(nx * nx + ny * ny);
                RoomLightSum& sum = rooms[room];
                if (length > 0) addHorizontal(sum, nx / length, ny / length, light);
            }
        }
    }

    for (const PortalSummary& portal : portals) {
        if (portal.room <= 0) continue;
        // The strength scales the light but not the weight, so it changes how bright a portal is
        // and not its share in the average.
        addHorizontal(rooms[portal.room], portal.normalX, portal.normalY, scaled(portal.light, roomPortalStrength));
    }
    return rooms;
}

float unlitAmount(const Faces& faces, const Color& unlitColor, float threshold, bool lit) {
    if (unlitColor[0] == 0 && unlitColor[1] == 0 && unlitColor[2] == 0) return 0;
    // Without a positive threshold the lit flag alone decides; otherwise the flag is ignored. With
    // a threshold of 0.5, a mean brightness of 0.2 gives 0.6.
    if (!(threshold > 0)) return lit ? 0.0f : 1.0f;
    const float b = brightness(meanOf(faces));
    return threshold > b ? 1 - b / threshold : 0.0f;
}

std::optional<RoomLightOfKind> roomLightOfKind(const Faces& c, const RoomSettings& s) {
    const std::int32_t t = s.roomLightingType;
    if (t < 2 || t > 8) return std::nullopt;
    Faces k;
    for (std::size_t f = 0; f < 4; ++f)
        for (std::size_t i = 0; i < 3; ++i)
            k[f][i] = (c[4][i] * s.roomSideCrossover + c[f][i]) * s.roomSideStrength * s.roomOverallStrength;
    for (std::size_t f = 4; f < 6; ++f) {
        for (std::size_t i = 0; i < 3; ++i) {
            // This is a sum, not a mean: four sides at 0.5 with a crossover of 0.1 add 0.2.
            // Reading from c and writing to k keeps the crossovers independent of the order of the
            // loops.
            const float sides = c[0][i] + c[1][i] + c[2][i] + c[3][i];
            k[f][i] = (sides * s.roomBounceCrossover + c[f][i]) * s.roomBounceStrength * s.roomOverallStrength;
        }
    }
    RoomLightOfKind out;
    out.ambient = meanOf(k);
    for (Color& face : k)
        for (std::size_t i = 0; i < 3; ++i) face[i] -= out.ambient[i];
    out.lightMapMix = s.roomFromLightMapMix != 0;
    out.specular = s.roomSpecular;
    const int n = t - 2;
    // Types 2 to 8 ask for 0 to 6 lights. With one or two, only the horizontal faces compete; from
    // three on, up and down join in.
    const std::size_t candidates = n < 3 ? 4 : 6;
    for (int i = 0; i < n; ++i) {
        std::size_t best = 0;
        for (std::size_t f = 1; f < candidates; ++f)
            if (brightness(k[f]) > brightness(k[best])) best = f;
        RoomDirectionalLight light;
        light.color = scaled(k[best], s.roomDirectionalBoost);
        light.direction = kAxes[best];
        if (best < 4) light.direction[2] = -s.roomSideSlope;
        out.lights.push_back(light);
        // Clearing the face lets the next pass find the next brightest. Ties go to the lower
        // index.
        k[best] = {0, 0, 0};
    }
    return out;
}

Room roomOf(const RoomLightSum& sum, const Color& unlitColor, float unlitThreshold, bool lit,
            const RoomSettings& objectRoom, const RoomSettings& simRoom, const RoomSettings& wallRoom) {
    Room room;
    room.faces = sum.sums;
    for (std::size_t f = 0; f < 6; ++f) {
        // A face that received nothing stays black instead of being divided by zero.
        if (sum.weights[f] == 0) continue;
        const double inverse = 1.0 / double(sum.weights[f]);
        for (float& v : room.faces[f]) v = float(double(v) * inverse);
    }
    // Measured on the averaged faces before the unlit colour is added. The three kinds and the
    // average below then include that colour.
    const float u = unlitAmount(room.faces, unlitColor, unlitThreshold, lit);
    if (u > 0)
        for (Color& face : room.faces) addTo(face, scaled(unlitColor, u));
    room.forObjects = roomLightOfKind(room.faces, objectRoom);
    room.forSims = roomLightOfKind(room.faces, simRoom);
    room.forWalls = roomLightOfKind(room.faces, wallRoom);
    room.average = meanOf(room.faces);
    room.unlitAmount = u;
    return room;
}

} // namespace ts2::scene::lotlighting
