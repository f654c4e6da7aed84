/*
 * Works out where slots lie and which way they face. slotPosition finds a single bone in the
 * object's own frame, slotBoneTargets does so for the names in a slot's text, and slotChainSpot
 * adds up slot offsets from container to container. containerSlotPosition and slotPositionOf are
 * two ways into that chain, differing in the container they start with. Positions stay in 16.16
 * fixed point, while bones and heights are floats.
 */
#include "sim/walk/slot_positions.hpp"

#include "formats/resource_key.hpp"
#include "sim/route/route_slot_bones.hpp"
#include "sim/walk/slot_goals.hpp"
#include "sim/walk/snap.hpp"
#include "sim/world.hpp"

#include <cctype>
#include <cmath>

namespace ts2::sim {

namespace {

// An eighth of a turn in radians, the angle between two neighbouring facings.
constexpr float kQuarter = 0.7853982f;

int facingOf(const SimObject& object) { return object.objectData[od::direction] & 7; }

float fixedToFloat(std::int32_t v) { return static_cast<float>(v) / 65536.0f; }

} // namespace

std::vector<std::string> splitCommaList(std::string_view text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : text) {
        if (c == ',') {
            pieces.push_back(std::move(piece));
            // A moved-from string has an unspecified value, so it must be cleared before the next
            // name is gathered.
            piece.clear();
        } else if (c != ' ') {
            // The cast to unsigned char is needed because tolower is undefined for negative
            // values, which plain char can give for non-ASCII bytes.
            piece.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    pieces.push_back(std::move(piece));
    return pieces;
}

std::optional<ModelBone> slotPosition(const World& world, const SimObject& object, const std::string& bone) {
    if (!world.boneOf) return std::nullopt;
    const std::int16_t lead = object.objectData[od::lead];
    // An object without a lead, or one that leads itself, has the bone in its own model, so no
    // change of frame is needed.
    if (lead == 0 || lead == object.id) return world.boneOf(object.id, bone);
    const SimObject* leader = world.object(lead);
    if (!leader) return std::nullopt;
    const auto b = world.boneOf(leader->id, bone);
    if (!b) return std::nullopt;
    // The bone is turned by the lead's facing, shifted by the distance between the two objects,
    // then turned back by the object's own facing. Facing 2 is the zero angle.
    const float aP = static_cast<float>(2 - facingOf(*leader)) * kQuarter;
    const float aO = -static_cast<float>(2 - facingOf(object)) * kQuarter;
    // The first component runs along y and the second along x. With both objects facing 2, the
    // lead one tile further in y and a bone at (0.5, 0), the result is (1.5, 0). Swapping the axes
    // would misplace the bones of such parts.
    const float u = (fixedToFloat(leader->y) - fixedToFloat(object.y)) + std::cos(aP) * b->x - std::sin(aP) * b->y;
    const float v = (fixedToFloat(leader->x) - fixedToFloat(object.x)) + std::sin(aP) * b->x + std::cos(aP) * b->y;
    return ModelBone{u * std::cos(aO) - v * std::sin(aO), v * std::cos(aO) + u * std::sin(aO), b->angle, b->z};
}

std::vector<std::optional<ModelBone>> slotBoneTargets(const World& world, CodeSource& code, const SimObject& object,
                                                      const slot::Entry& entry, std::uint32_t group) {
    std::vector<std::optional<ModelBone>> targets;
    if (!slotUsesBone(entry) || entry.int4 < 0 || !world.boneOf) return targets;
    const auto name = code.text(group, kSlotNameList, static_cast<std::size_t>(entry.int4));
    if (!name) return targets;
    // A bone that is not found keeps its place as an empty entry, so indexes still match the order
    // of the names.
    for (const auto& bone : splitCommaList(*name)) targets.push_back(slotPosition(world, object, bone));
    return targets;
}

// Each round adds one slot's offset from its container, then moves on to what holds that
// container. Offsets of 16384 and 8192 on a start of 65536 give 90112, or 1.375 tiles. A failed
// step ends the walk and keeps the sum so far, so the caller cannot tell a partial result from a
// full one.
SlotSpot slotChainSpot(const World& world, CodeSource& code, SlotSpot start, std::int16_t container,
                       std::int32_t slot) {
    SlotSpot spot = start;
    std::int16_t a = container;
    std::int32_t c = slot;
    // The limit also ends a chain in which containers hold each other.
    for (int round = 0; round < 8; ++round) {
        if (a == 0) break;
        const SimObject* q = world.object(a);
        if (!q) break;
        const auto* definition = code.definition(q->guid());
        // The slot number is checked before it is used as an index; negative numbers and those
        // with bit 0x8000 set end the chain.
        if (!definition || (c & 0x8000) != 0 || c < 0 ||
            static_cast<std::size_t>(c) >= definition->kindZeroSlots.size())
            break;
        const auto& entry = definition->kindZeroSlots[static_cast<std::size_t>(c)];
        const auto bones = slotBoneTargets(world, code, *q, entry, q->groupId);
        const std::optional<ModelBone> firstBone = bones.empty() ? std::nullopt : bones.front();
        const auto target = slotTarget(*q, entry, firstBone);
        float h = entry.z;
        // A bone slot takes its height from the first bone rather than the entry, and without that
        // bone the chain ends before anything is added.
        if (slotUsesBone(entry)) {
            if (bones.empty() || !bones.front()) break;
            h = bones.front()->z;
        }
        if (!target || !std::isfinite(h)) break;
        spot.x += target->x - q->x;
        spot.y += target->y - q->y;
        spot.height += h;
        a = q->objectData[od::container];
        c = q->objectData[od::containerSlot];
    }
    return spot;
}

// An object in no container comes back at its own position with height 0.
SlotSpot containerSlotPosition(const World& world, CodeSource& code, const SimObject& object) {
    return slotChainSpot(world, code, {object.x, object.y, 0}, object.objectData[od::container],
                         object.objectData[od::containerSlot]);
}

// The object itself is the first container, so its own slot is added before the slots that hold
// it. The slot offset is read from the world's object with this id, while the start comes from the
// object passed in.
SlotSpot slotPositionOf(const World& world, CodeSource& code, const SimObject& object, std::int32_t slot) {
    return slotChainSpot(world, code, {object.x, object.y, 0}, object.id, slot);
}

// Only x and y change; the height is dropped and the container fields still name the same slot.
SimObject objectAtSlot(const World& world, CodeSource& code, const SimObject& object) {
    SimObject copy = object;
    const auto spot = containerSlotPosition(world, code, object);
    copy.x = spot.x;
    copy.y = spot.y;
    return copy;
}

std::optional<int> slotFacing(const SimObject& object, const slot::Entry& entry, std::int32_t x, std::int32_t y) {
    int d = facingOf(object);
    // The subtraction is done in 64 bits because the difference of two 32-bit positions can
    // overflow.
    const std::int64_t dx = std::int64_t{x} - object.x;
    const std::int64_t dy = std::int64_t{y} - object.y;
    // A point exactly on the object has no direction, so the object's own facing is kept instead
    // of the 7 that directionCode would give.
    if (dx != 0 || dy != 0) d = directionCode(static_cast<float>(dx) / 65536.0f, static_cast<float>(dy) / 65536.0f);
    switch (entry.int5) {
    // d points from the object to the Sim, so adding half a turn makes the Sim face the object: a
    // Sim on the +x side has d = 2 and faces 6.
    case -2: return (d + 4) & 7;
    case -1: return d;
    default:
        // The mask wraps negative results into 0 to 7: facing 1 with a turn of 3 gives -2, then 6.
        if (entry.int5 >= 0 && entry.int5 <= 7) return (facingOf(object) - entry.int5) & 7;
        return std::nullopt;
    }
}

bool slotIsPositionOnly(const slot::Entry& entry) { return (entry.flags & 0xFF) == 0 && !slotUsesBone(entry); }

std::uint32_t slotBoneHash(CodeSource& code, const CodeSource::Definition& definition, std::int32_t slot) {
    if (slot < 0 || (slot & 0x8000) != 0 || static_cast<std::size_t>(slot) >= definition.kindZeroSlots.size()) return 0;
    const auto& entry = definition.kindZeroSlots[static_cast<std::size_t>(slot)];
    if (entry.int4 < 0) return 0;
    const auto name = code.text(slotNameGroup(code, definition), kSlotNameList, static_cast<std::size_t>(entry.int4));
    if (!name) return 0;
    const auto pieces = splitCommaList(*name);
    if (pieces.front().empty()) return 0;
    // The hash is taken after spaces are dropped and letters lower-cased, so spelling differences
    // of that kind give the same value.
    return dbpf::crc32(pieces.front());
}

} // namespace ts2::sim
