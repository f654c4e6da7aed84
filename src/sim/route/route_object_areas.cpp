// The areas objects put into the route world: footprints and their margins, and for doors the
// door areas and the openings that let Sims through the wall the door stands in.

#include "sim/route/route_model.hpp"
#include "sim/route/route_world.hpp"
#include "sim/walk/slot_passages.hpp"
#include "sim/world.hpp"

#include <cmath>

namespace ts2::sim {

namespace {

constexpr std::uint16_t kDoorMarker = 147; // definition word 75 of a door that routes as an object
// Index into the object's function table. A non-zero action tree in this entry is passed to
// routeBlockOf and, unless the object can be walked over, marks its areas as dynamic.
constexpr std::size_t kIntersectionFunction = 5;

RouteRect toRoute(const FootprintRect& r) { return {r[0], r[1], r[2], r[3]}; }

std::vector<RouteRect> toRoute(const FootprintRects& rects) {
    std::vector<RouteRect> out;
    out.reserve(rects.size());
    for (const auto& r : rects) out.push_back(toRoute(r));
    return out;
}

// Object positions are fixed point with 16 fractional bits, so 98304 becomes 1.5.
float positionOf(std::int32_t fixed) { return static_cast<float>(fixed) / 65536.0f; }

RouteRect grown(const RouteRect& r, float by) { return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by}; }

} // namespace

// Gathers what footprintFromNibbles needs for one part. The size words come from the given
// definition, while the variant comes from the lead, so the parts of an object share one variant.
// None is returned when partOffset cannot place the part relative to its lead; the callers then
// answer with no rectangles.
std::optional<FootprintPart> footprintSpec(const SimObject& part, const SimObject& lead,
                                           const CodeSource::Definition& definition, const RouteModel* model) {
    FootprintPart spec;
    spec.packed = (part.objectData[od::flags] & 0x80) != 0;
    const auto& words = definition.type.words;
    // The word counts sixteenths, so 24 gives 1.5. A missing word or a zero means full size, 1.0.
    spec.size = words.size() > 67 && words[67] != 0 ? static_cast<float>(words[67]) / 16.0f : 1.0f;
    spec.nibbles = words.size() > 77 ? words[77] : 0;
    spec.variant = lead.objectData[od::footprintVariant];
    if (model) {
        if (model->bounds) {
            spec.hasBox = true;
            spec.box = {model->bounds->x0, model->bounds->y0, model->bounds->x1, model->bounds->y1};
        }
        // This points into the model instead of copying, so the spec must not be used after the
        // model is gone.
        if (model->footprint) spec.data = &*model->footprint;
    }
    // The lead itself keeps tile 0, 0. Another part gets its tile offset from both positions and
    // the lead's direction, not from its own direction.
    if (&part != &lead && part.id != lead.id) {
        int dx = 0, dy = 0;
        if (!partOffset(positionOf(lead.x), positionOf(lead.y), static_cast<unsigned>(lead.objectData[od::direction]),
                        positionOf(part.x), positionOf(part.y), dx, dy))
            return std::nullopt;
        spec.tileX = dx;
        spec.tileY = dy;
    }
    return spec;
}

// Footprint of a part as if it stood at x, y with the given facing, whatever its present position.
// The part's own position still counts in footprintSpec, where it gives the tile offset from the
// lead.
std::vector<RouteRect> footprintRects(const SimObject& part, const SimObject& lead,
                                      const CodeSource::Definition& definition, const RouteModel* model, float x,
                                      float y, int facing) {
    const auto spec = footprintSpec(part, lead, definition, model);
    if (!spec) return {};
    return toRoute(rotatedRects(footprintFromNibbles(*spec), x, y, static_cast<unsigned>(facing)));
}

// Builds the same footprint as footprintRects but places it with placedRects, which takes the
// facing as a signed number instead of an unsigned one.
std::vector<RouteRect> footprintAt(const SimObject& part, const SimObject& lead,
                                   const CodeSource::Definition& definition, const RouteModel* model, float x, float y,
                                   int facing) {
    const auto spec = footprintSpec(part, lead, definition, model);
    if (!spec) return {};
    return toRoute(placedRects(footprintFromNibbles(*spec), x, y, facing));
}

// Builds two kinds of area for a door: the costly door areas from the model footprint, then the
// cheap openings on the passages. Parts other than the lead add nothing. Without passages the
// result is empty too, which is what makes passages[nearest] below valid.
std::vector<RouteArea> doorAreas(const SimObject& object, const SimObject& lead, const RouteModel* model,
                                 const std::vector<RouteRect>& passages) {
    std::vector<RouteArea> out;
    if (object.id != lead.id || passages.empty()) return out;
    // Going through 16 bits first keeps a negative id within the low word: -1 becomes 65535. The
    // search looks door rules up by this owner number, so rules must use the same form.
    const auto owner = static_cast<std::uint32_t>(static_cast<std::uint16_t>(lead.id));
    if (model && model->footprint) {
        const int variant = lead.objectData[od::footprintVariant];
        for (const auto& [tx, ty] : modelFootprintTiles(*model->footprint, variant)) {
            auto rects = partFootprint(*model->footprint, variant, tx, ty);
            // The rectangles are relative to their tile. They are moved to the tile before the
            // turn, so that the whole footprint turns about the lead and not each tile about
            // itself.
            for (auto& r : rects) {
                r[0] += static_cast<float>(tx);
                r[2] += static_cast<float>(tx);
                r[1] += static_cast<float>(ty);
                r[3] += static_cast<float>(ty);
            }
            for (const auto& placed : rotatedRects(rects, positionOf(lead.x), positionOf(lead.y),
                                                   static_cast<unsigned>(lead.objectData[od::direction]))) {
                const RouteRect r = toRoute(placed);
                const float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
                // The passage belonging to a rectangle is the one with an end closest to the
                // rectangle's centre. On equal distance the earlier passage stays, because the
                // comparison is strict.
                std::size_t nearest = 0;
                float best = INFINITY;
                for (std::size_t i = 0; i < passages.size(); ++i) {
                    const auto& p = passages[i];
                    const float d = std::min(std::hypot(p.x0 - cx, p.y0 - cy), std::hypot(p.x1 - cx, p.y1 - cy));
                    if (d < best) {
                        best = d;
                        nearest = i;
                    }
                }
                RouteArea door;
                door.rect = r;
                door.cost = 17.0f;
                door.blockClass = 1;
                door.kind = route_kind::doorArea;
                door.owner = owner;
                door.passage = passages[nearest];
                out.push_back(door);
                // The record is reused with its owner, passage and class. The wider copy costs 13
                // against 17, so the cost rises in two steps towards the door.
                door.rect = grown(r, 0.125f);
                door.cost = 13.0f;
                out.push_back(door);
            }
        }
    }
    for (const auto& p : passages) {
        const float cx = (p.x0 + p.x1) / 2, cy = (p.y0 + p.y1) / 2;
        // An opening carries the whole passage line, because the search decides from that line,
        // not from the small box, whether a step crosses the door.
        const auto opening = [&](float x, float y) {
            RouteArea area;
            area.rect = toRoute(pointBox(x, y));
            area.cost = 1.0f;
            area.blockClass = 0;
            area.kind = route_kind::doorOpening;
            area.owner = owner;
            area.passage = p;
            out.push_back(area);
        };
        opening(cx, cy);
        const float angle = std::atan2(p.y1 - p.y0, p.x1 - p.x0);
        // Rounds the direction of the line to the nearest eighth of a turn: 45 degrees gives 1, 90
        // degrees gives 2, -45 degrees gives -1. Odd values are diagonals, and the test is against
        // 0 because the remainder of a negative odd number is -1.
        const auto octant = static_cast<std::int64_t>(std::floor(angle / 6.2831855f * 8 + 0.5f));
        if (octant % 2 != 0) {
            // The length is not zero here: a line without length has angle 0 and octant 0, which
            // does not enter this branch.
            const float length = std::hypot(p.x1 - p.x0, p.y1 - p.y0);
            const float ux = (p.x1 - p.x0) / length, uy = (p.y1 - p.y0) / length;
            opening(cx + 0.25f * ux, cy + 0.25f * uy);
            opening(cx - 0.25f * ux, cy - 0.25f * uy);
        }
    }
    return out;
}

// Decides whether the object takes part in routing and turns its footprint into areas. The checks
// run in order: objects that do not stand on the lot themselves, excluded types, the surface flag,
// and then doors, which go to doorAreas before routeBlockOf is asked. A door with the marker word
// skips that branch and is handled like other objects.
std::vector<RouteArea> footprintAreas(const SimObject& object, const SimObject& lead,
                                      const CodeSource::Definition& definition, CodeSource& code,
                                      const RouteModel* model, const std::vector<RouteRect>& passages) {
    if (object.isPerson() || object.x < 0 || object.y < 0 || object.objectData[od::container] != 0) return {};
    const auto type = definition.type.word(9);
    const bool marked = definition.type.word(75) == kDoorMarker;
    if ((type == 9 || type == 12) && !marked) return {};
    if ((object.objectData[od::surfaceFlags] & 0x1000) != 0) return {};
    if (type == 8 && !marked) return doorAreas(object, lead, model, passages);
    const auto* functions = code.objectFunctions(definition);
    const bool intersects =
        functions && functions->size() > kIntersectionFunction && (*functions)[kIntersectionFunction].actionTree != 0;
    const auto kind = routeBlockOf(object.objectData[od::flags], object.objectData[od::walkOverCost],
                                   object.objectData[od::moreFlags], type, intersects ? 1 : 0);
    if (!kind.blocks) return {};
    // An object that can be walked over gives one area per rectangle with its cost factor. An
    // object that blocks gives two, the rectangle and a margin round it.
    const bool walkOver = kind.costs != 0;
    const float cost = kind.costFactor;
    const auto owner = static_cast<std::uint32_t>(static_cast<std::uint16_t>(object.id));
    std::vector<RouteArea> out;
    for (const auto& r : footprintRects(object, lead, definition, model, positionOf(object.x), positionOf(object.y),
                                        object.objectData[od::direction])) {
        RouteArea area;
        area.rect = r;
        area.cost = cost;
        area.blockClass = kind.routeClass;
        area.kind = route_kind::object;
        area.owner = owner;
        area.dynamic = intersects && !walkOver ? 1 : 0;
        area.objectFlag = (object.objectData[od::moreFlags] & 0x4000) != 0 ? 1 : 0;
        out.push_back(area);
        if (walkOver) continue;
        area.rect = grown(r, 0.125f);
        // The margin reaches 0.125 further on each side and is one class weaker, so a class 2
        // object gets a class 1 margin: its cells stay passable while those under the object do
        // not.
        area.blockClass = kind.routeClass - 1;
        area.margin = 1;
        out.push_back(area);
    }
    return out;
}

// Entry point for one object: finds its level, lead, model and door passages, then leaves the
// areas to footprintAreas. An unknown definition or a level outside the grids gives an empty
// result.
ObjectAreas objectRouteAreas(const World& world, CodeSource& code, const std::map<std::int32_t, std::string>& names,
                             const ModelOf& model, const SimObject& object, std::int32_t lowestLevel,
                             std::size_t gridCount) {
    ObjectAreas result;
    const auto* definition = code.definition(object.guid());
    // Object levels count from one above the grid levels. With lowestLevel -1 and three grids,
    // object levels 0 to 2 are accepted. The arithmetic is done in 64 bits so that extreme values
    // cannot overflow.
    const std::int64_t level = std::int64_t{object.level} - 1;
    if (!definition || level < lowestLevel || level >= lowestLevel + static_cast<std::int64_t>(gridCount))
        return result;
    result.level = static_cast<std::int32_t>(level);
    // An object without a lead, or whose lead is not in the world, acts as its own lead.
    const SimObject* lead = &object;
    if (object.objectData[od::lead] >= 1)
        if (const auto* found = world.object(object.objectData[od::lead])) lead = found;
    const RouteModel* routeModel = nullptr;
    // The model is looked up under the lead's id, so all parts use the lead's model.
    if (const auto it = names.find(lead->id); it != names.end() && model) routeModel = model(it->second);
    std::vector<RouteRect> passages;
    if (definition->type.word(9) == 8 && definition->type.word(75) != kDoorMarker && lead == &object) {
        for (const auto& p : slotPassagesOf(world, code, object)) {
            const RouteRect line{p.first.x, p.first.y, p.second.x, p.second.y};
            // Lines with a coordinate that is not finite are dropped, since the distances and
            // directions computed from them in doorAreas would mean nothing.
            if (!std::isfinite(line.x0) || !std::isfinite(line.y0) || !std::isfinite(line.x1) ||
                !std::isfinite(line.y1))
                continue;
            bool kept = false;
            // A line and its reverse count as the same passage: (0,0)-(1,0) matches (1,0)-(0,0).
            // The first one found keeps its direction, and that direction settles which side of
            // the door is side 1.
            for (const auto& k : passages) {
                kept = kept || (k.x0 == line.x0 && k.y0 == line.y0 && k.x1 == line.x1 && k.y1 == line.y1) ||
                       (k.x0 == line.x1 && k.y0 == line.y1 && k.x1 == line.x0 && k.y1 == line.y0);
            }
            if (!kept) passages.push_back(line);
        }
    }
    result.areas = footprintAreas(object, *lead, *definition, code, routeModel, passages);
    return result;
}

} // namespace ts2::sim
