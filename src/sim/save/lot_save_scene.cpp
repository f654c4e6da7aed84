/*
 * Produces the scene records of a save, either by refreshing a stored record or by building one
 * for a new object or Sim. Each path works out a root placement from the live position, then fills
 * in materials, joints and blend weights, and passes animated and person records through
 * updateSceneRecord, which rebuilds the clip list. The ClipHandles given to that step are shared
 * state: its counters are copied into the record once the clips are done. Callbacks in TypeOwners
 * supply what the live scene shows, and a missing callback leaves that part of the record as it
 * was or at a plain default.
 */
#include "sim/save/lot_save_scene.hpp"

#include "content/unpacked_bytes.hpp"
#include "platform/lowercase.hpp"
#include "sim/route/route_facing.hpp"
#include "sim/save/lot_save.hpp"
#include "sim/save/lot_save_map.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace ts2::sim::lot_save_detail {
namespace {

// Placements hold floats as raw 32-bit patterns, so they have to go through this and back through
// bit_cast, not through a numeric conversion.
std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// Three position values followed by a quaternion in x, y, z, w order. The turn is about the
// vertical axis only, hence the two zeros; a half turn gives (0, 0, 1, 0) up to rounding.
cobject::Placement withPosition(float x, float y, float z, float angle) {
    return {bits(x), bits(y), bits(z), bits(0.0f), bits(0.0f), bits(std::sin(angle / 2)), bits(std::cos(angle / 2))};
}

// The last word is the bit pattern of 1.0f, the w of a quaternion that turns nothing.
constexpr cobject::Placement kIdentity = {0, 0, 0, 0, 0, 0, 0x3F800000};

std::string objtJointName(const SimObject& object) { return object.type.name + "_objt"; }

} // namespace

cobject::Placement placementOf(const SimObject& object, const FloorHeight& floorHeight) {
    // A contained object has no place of its own in the lot; heldPlacement adds where it is shown.
    if (object.objectData[od::container] >= 1) return kIdentity;
    const auto x = static_cast<float>(double(object.y) / 65536.0);
    const auto y = static_cast<float>(double(object.x) / 65536.0);
    float z = 0;
    // The record's height source and value; a negative source follows the ground.
    if (object.facingIndex >= 0) z = object.facing;
    else if (floorHeight) z = floorHeight(object.level, x, y);
    // Direction 2 is angle 0, and each step up turns back by an eighth: direction 0 gives π/2 and
    // direction 4 gives -π/2. An angle still negative after snapping and wrapping gets a full turn
    // added, so -π/2 is stored as 3π/2.
    const float turned = static_cast<float>((2 - object.objectData[od::direction]) * std::numbers::pi / 4);
    float angle = wrapAngle(snapAngle(turned));
    if (angle < 0) angle += static_cast<float>(2 * std::numbers::pi);
    return withPosition(x, y, z, angle);
}

std::optional<std::array<std::uint32_t, 14>> heldPlacement(const SimObject& object, const cobject::Placement& placement,
                                                           const TypeOwners& owners) {
    // Outside a container both halves of the result are the same placement. Inside one, the second
    // half comes from shownPlacement, and without an answer there is no result at all, which
    // callers must handle.
    cobject::Placement shown = placement;
    if (object.objectData[od::container] > 0) {
        if (!owners.shownPlacement) return std::nullopt;
        const auto answer = owners.shownPlacement(object.id);
        if (!answer) return std::nullopt;
        shown = *answer;
    }
    std::array<std::uint32_t, 14> held{};
    std::copy(placement.begin(), placement.end(), held.begin());
    std::copy(shown.begin(), shown.end(), held.begin() + 7);
    return held;
}

std::optional<int> sceneRecordKind(const ObjectType& definition) {
    switch (definition.word(9)) {
    case 2:
    case 16: return 2;
    case 8:
    case 9: return 1;
    case 4:
    case 5:
    case 7:
    case 10:
    case 11:
    case 12:
    case 13:
    case 18:
    case 19:
        // For these types word 99 decides between plain and animated, and any value but 0 or 1
        // means no record.
        if (definition.word(99) == 0) return 0;
        if (definition.word(99) == 1) return 1;
        return std::nullopt;
    default: return std::nullopt;
    }
}

void applyMaterials(cobject::ObjectPart& part, const SimObject& object) {
    // Gathered before any override is applied, because the overrides below erase pairs that may
    // hold the cutout text.
    std::vector<std::pair<std::string, std::string>> cutOuts; // (slot, text after "-cutout-")
    for (const auto& group : part.textGroups)
        for (const auto& [first, second] : group.pairs)
            if (const auto p = lowercase(first).find("-cutout-"); p != std::string::npos)
                cutOuts.emplace_back(second, first.substr(p + 8));
    // Looked up afresh for each override, since adding a group can move the others in memory and
    // leave an older pointer dangling.
    const auto own = [&part]() -> cobject::TextGroup* {
        for (auto& group : part.textGroups)
            if (group.name == part.name) return &group;
        return nullptr;
    };
    for (const auto& override : object.materialOverrides) {
        if (override.subset.empty()) continue;
        std::string material = override.material;
        // The record's cutout suffix is carried over to the new material. If the slot's stored
        // text ends in "-cutout-red", an override of "wood" becomes "wood-cutout-red", and
        // "wood-cutout-blue" becomes "wood-cutout-red" too. The first entry for the slot wins.
        for (const auto& [slot, rest] : cutOuts) {
            if (slot != override.subset) continue;
            const auto at = lowercase(material).find("-cutout-");
            material = material.substr(0, at) + "-cutout-" + rest;
            break;
        }
        auto* group = own();
        if (group == nullptr) {
            part.textGroups.push_back({part.name, 12, {}});
            group = &part.textGroups.back();
        }
        // Erasing before appending leaves one pair for the subset in this group, so of two
        // overrides for the same subset the later one stays. Pairs in other groups are not
        // touched.
        std::erase_if(group->pairs, [&](const auto& pair) { return pair.second == override.subset; });
        group->pairs.emplace_back(material, override.subset);
    }
}

void applyBlendWeights(cobject::ObjectPart& part, std::int16_t id, const TypeOwners& owners) {
    if (!owners.blendWeights) return;
    const auto answer = owners.blendWeights(id);
    if (!answer) return;
    // An empty list takes the whole answer. Otherwise only weights already in the record get new
    // values, matched on both names, and none are added.
    if (part.textLinks.empty()) {
        part.textLinks = *answer;
        return;
    }
    for (auto& weight : part.textLinks)
        for (const auto& given : *answer)
            if (given.first == weight.first && given.second == weight.second) {
                weight.value = given.value;
                break;
            }
}

cobject::Record updateSceneRecord(const cobject::Record& record, const SimObject& object, const World& world,
                                  double time, const cobject::Animation* simTemplate, ClipHandles* handles) {
    cobject::Record out = record;
    if (!object.isPerson()) applyMaterials(out.object, object);
    auto entries = clipEntriesOf(object, world, time, record.animatable.animations, simTemplate);
    for (auto& entry : entries) {
        // An entry with a partner but no actor is credited to this object. With neither, actor
        // stays 0, yet the GUID below is still this object's.
        if (entry.actor == 0 && entry.partner != 0) entry.actor = static_cast<std::uint16_t>(object.id);
        const SimObject* actor = entry.actor == 0 ? &object : world.object(static_cast<std::int16_t>(entry.actor));
        entry.ownerGuid = actor ? actor->guid() : 0;
        // Without the game's clip test no clip counts as one it answers yes for: code 3, 4 for an overlay.
        const bool overlay = entry.slotName.starts_with("ov") || entry.slotName == "osl";
        if (!entry.clip.empty() && (overlay || entry.slotName.starts_with("si") || entry.slotName == "obj"))
            entry.code = overlay ? 4 : 3;
    }
    // Parts of kind 2 are carried over unchanged and come first. Matched clips follow, and blank
    // parts fill up to the stored count: five stored parts with one of kind 2 and two matched
    // clips give three parts and two blanks. More clips can make the list longer than before.
    std::vector<cobject::Animation> parts;
    for (const auto& part : record.animatable.animations)
        if (part.kind == 2) parts.push_back(part);
    for (const auto& entry : entries) {
        const auto* matched = findAnimationPart(record.animatable.animations, entry.clip, entry.slotName, simTemplate);
        // A clip with no part to model its record on is left out.
        if (matched == nullptr) continue;
        parts.push_back(animationPartFor(*matched, entry, handles));
    }
    while (parts.size() < record.animatable.animations.size()) parts.push_back(cobject::Animation{});
    out.animatable.animations = std::move(parts);
    // Read after the loop because animationPartFor is given the same handles. Plain records skip
    // this.
    if (handles != nullptr && out.kind != 0) {
        out.animatable.savedPlacement[0] = handles->simClipCount;
        out.animatable.savedPlacement[1] = handles->secondCount;
    }
    return out;
}

cobject::Record newSimSceneRecord(const cobject::Record& templateRecord, const SimObject& sim, const World& world,
                                  double time, const cobject::Animation* simTemplate, float height,
                                  const TypeOwners& owners, ClipHandles* handles) {
    // The fixed height counts only when the Sim's height source is negative; otherwise placementOf
    // uses the Sim's own value.
    const auto placement = placementOf(sim, [height](int, float, float) { return height; });
    cobject::Record record;
    record.kind = 2;
    record.object.placement = placement;
    record.object.joints.push_back({objtJointName(sim), placement});
    if (owners.posedJoints)
        if (const auto joints = owners.posedJoints(sim.id))
            record.object.joints.insert(record.object.joints.end(), joints->begin(), joints->end());
    record.animatable.head = bits(1.0f);
    record.animatable.movement = heldPlacement(sim, placement, owners);
    // If handles are passed, updateSceneRecord overwrites the first two of these words with the
    // current counters; the rest stay as in the template.
    record.animatable.savedPlacement = templateRecord.animatable.savedPlacement;
    record.animatable.placement = placement;
    record.locomotable.head = templateRecord.locomotable.head;
    // The new record has no animation parts yet, so simTemplate is the only part on offer for
    // matching the Sim's clips.
    return updateSceneRecord(record, sim, world, time, simTemplate, handles);
}

cobject::Record newObjectSceneRecord(int kind, const cobject::Placement& counters, const std::string& modelName,
                                     const SimObject& object, const World& world, double time,
                                     const cobject::Animation* simTemplate, const TypeOwners& owners,
                                     ClipHandles* handles) {
    cobject::Record record;
    record.object.name = modelName;
    // The group must bear the model's name, as applyMaterials finds the object's own group by
    // comparing it with the part name.
    record.object.textGroups.push_back({modelName, 12, {}});
    // Needed here because plain records return before updateSceneRecord. For other kinds that call
    // applies the overrides again, replacing the pairs instead of doubling them.
    applyMaterials(record.object, object);
    const auto placement = placementOf(object, owners.floorHeight);
    record.object.placement = placement;
    record.object.joints.push_back({objtJointName(object), placement});
    if (owners.posedJoints)
        if (const auto joints = owners.posedJoints(object.id))
            record.object.joints.insert(record.object.joints.end(), joints->begin(), joints->end());
    applyBlendWeights(record.object, object.id, owners);
    if (kind == 0) return record;
    record.kind = kind;
    record.animatable.head = bits(1.0f);
    record.animatable.savedPlacement = counters;
    record.animatable.movement = heldPlacement(object, placement, owners);
    record.animatable.placement = placement;
    // The animated placement is the shown half when there is one, so a contained object is
    // recorded where the scene has it and not at the identity.
    if (record.animatable.movement)
        std::copy(record.animatable.movement->begin() + 7, record.animatable.movement->end(),
                  record.animatable.placement.begin());
    return updateSceneRecord(record, object, world, time, simTemplate, handles);
}

namespace {

bool endsInObjt(const std::string& name) { return name.size() >= 5 && name.ends_with("_objt"); }

// Moved by more than float noise: position off by over 0.001, or a turn (|dot| below 0.999).
bool moved(const cobject::Placement& a, const cobject::Placement& b) {
    // Only the two horizontal values are compared; a change in height alone does not count as a
    // move.
    for (int i = 0; i < 2; ++i)
        if (std::fabs(std::bit_cast<float>(a[i]) - std::bit_cast<float>(b[i])) > 0.001f) return true;
    // The absolute value is taken because a quaternion and its negation are the same turn. The dot
    // product is the cosine of half the angle between them: an eighth turn gives about 0.924 and
    // counts, while 5 degrees gives about 0.99905 and does not.
    double dot = 0;
    for (int i = 3; i < 7; ++i) dot += double(std::bit_cast<float>(a[i])) * std::bit_cast<float>(b[i]);
    return std::fabs(dot) < 0.999;
}

} // namespace

std::optional<std::vector<std::byte>> rewriteSceneRecord(LotWriter& writer, std::size_t index) {
    if (!writer.typeTable) return std::nullopt;
    const auto& resource = writer.image->resources[index];
    const auto listed = writer.listedObjects.find(resource.key.instance);
    if (listed == writer.listedObjects.end()) return std::nullopt;
    const SimObject* found = listedObject(*writer.world, *writer.typeTable, listed->first, listed->second);
    if (found == nullptr) return std::nullopt;
    const SimObject& object = *found;
    std::optional<cobject::Record> stored;
    try {
        stored = cobject::readRecord(unpackedBytes(resource));
    } catch (const std::runtime_error&) {}
    if (!stored) return std::nullopt;
    const auto& owners = writer.owners;
    // Part name and group name change together, and before updateSceneRecord, so that
    // applyMaterials still finds the object's own group under the new name.
    if (!object.isPerson() && !object.modelText.empty() && owners.modelName) {
        const auto name = owners.modelName(object);
        if (!name.empty() && name != stored->object.name) {
            for (auto& group : stored->object.textGroups)
                if (group.name == stored->object.name) group.name = name;
            stored->object.name = name;
        }
    }
    auto record =
        updateSceneRecord(*stored, object, *writer.world, writer.world->clockMs, writer.simAnimation, &writer.clips);
    auto& part = record.object;
    const auto posed = owners.posedJoints ? owners.posedJoints(object.id) : std::nullopt;
    if (object.isPerson() && record.kind == 2) {
        const auto p = placementOf(object, owners.floorHeight);
        // Without an answer the stored movement is kept.
        if (const auto held = heldPlacement(object, p, owners)) record.animatable.movement = held;
        part.placement = p;
        std::string root = object.type.name + "_objt";
        for (const auto& joint : part.joints)
            if (endsInObjt(joint.name)) {
                root = joint.name;
                break;
            }
        // The posed joints replace the whole list behind a fresh root. Without them the stored
        // joints stay, and only those ending in "_objt" are set to the new placement below.
        if (posed) {
            part.joints = {{root, p}};
            part.joints.insert(part.joints.end(), posed->begin(), posed->end());
        }
        for (auto& joint : part.joints)
            if (endsInObjt(joint.name)) joint.placement = p;
    } else if (!object.isPerson() && record.kind == 1) {
        const auto has = std::find_if(part.joints.begin(), part.joints.end(),
                                      [](const auto& joint) { return endsInObjt(joint.name); });
        // The root is copied out because assigning part.joints below invalidates the iterator.
        const cobject::PosedJoint root =
            has != part.joints.end() ? *has : cobject::PosedJoint{object.type.name + "_objt", part.placement};
        if (posed) {
            part.joints = {root};
            part.joints.insert(part.joints.end(), posed->begin(), posed->end());
        } else if (has == part.joints.end()) {
            part.joints.insert(part.joints.begin(), root);
        }
        applyBlendWeights(part, object.id, owners);
    }
    // Comes after the joints are settled, since the root added above may have been given the old
    // placement and has to move with the object. Objects with no place or in a container are left
    // alone.
    if (!object.isPerson() && object.x != kNoPlace && object.objectData[od::container] < 1) {
        const auto p = placementOf(object, owners.floorHeight);
        const bool kindOne = record.kind == 1;
        if (moved(p, part.placement) || (kindOne && moved(p, record.animatable.placement))) {
            // The old value is saved before it is overwritten: only root joints that stood exactly
            // there follow the move, and one with a different placement keeps it.
            const auto old = part.placement;
            part.placement = p;
            for (auto& joint : part.joints)
                if (endsInObjt(joint.name) && joint.placement == old) joint.placement = p;
            if (kindOne)
                if (const auto held = heldPlacement(object, p, owners)) {
                    record.animatable.movement = held;
                    std::copy(held->begin() + 7, held->end(), record.animatable.placement.begin());
                }
        }
    }
    auto bytes = cobject::writeRecord(record);
    ++writer.counts.sceneRecords;
    return bytes;
}

} // namespace ts2::sim::lot_save_detail
