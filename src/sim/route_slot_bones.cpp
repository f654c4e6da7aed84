/*
 * Turns a slot number into the hash of its bone's name, and a bone name into a place in an
 * object's own frame. The hash path runs from the slot table through the name group and its text
 * list to the comma splitter. Positions come from the World's bone callback and don't use that
 * path.
 */
#include "sim/route_slot_bones.hpp"

#include "formats/resource_key.hpp"
#include "sim/world.hpp"

#include <cctype>
#include <cmath>

namespace ts2::sim {

namespace {
constexpr std::uint32_t kPersonSlotNames = 0x7FD96B54;
constexpr std::uint16_t kSlotNameList = 0x90;
} // namespace

std::vector<std::string> splitCommaList(std::string_view text) {
    std::vector<std::string> pieces(1);
    for (const char c : text) {
        // tolower is undefined for negative char values, hence the cast. "A b,,C" gives "ab", ""
        // and "c".
        if (c == ',') pieces.emplace_back();
        else if (c != ' ') pieces.back().push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return pieces;
}

std::optional<ModelBone> slotPosition(const World& world, const SimObject& object, const std::string& bone) {
    if (!world.boneOf) return std::nullopt;
    const std::int16_t lead = object.data(od::lead);
    if (lead == 0 || lead == object.id) return world.boneOf(object.id, bone);
    const SimObject* leader = world.object(lead);
    if (!leader) return std::nullopt;
    const auto found = world.boneOf(leader->id, bone);
    if (!found) return std::nullopt;
    // Direction 2 is the zero angle and each step is an eighth of a turn; the part's angle is
    // negated to undo its own turn.
    const float aP = static_cast<float>(2 - leader->data(od::direction)) * 3.14159265f / 4;
    const float aO = -static_cast<float>(2 - object.data(od::direction)) * 3.14159265f / 4;
    // u follows y and v follows x. With both directions 2, a leader kFixedOne further in y simply
    // adds 1 to the bone's x.
    const float u = (static_cast<float>(leader->y) / kFixedOne - static_cast<float>(object.y) / kFixedOne) +
                    std::cos(aP) * found->x - std::sin(aP) * found->y;
    const float v = (static_cast<float>(leader->x) / kFixedOne - static_cast<float>(object.x) / kFixedOne) +
                    std::sin(aP) * found->x + std::cos(aP) * found->y;
    return ModelBone{u * std::cos(aO) - v * std::sin(aO), v * std::cos(aO) + u * std::sin(aO), found->angle, found->z};
}

std::uint32_t slotNameGroup(CodeSource& code, const CodeSource::Definition& definition) {
    std::uint32_t group = definition.group;
    // Entry 0 stands for the whole list: when it is missing, the person definition's group is
    // used, if that definition exists.
    if (definition.type.word(9) == 2 && !code.text(group, kSlotNameList, 0)) {
        if (const auto* person = code.definition(kPersonSlotNames)) group = person->group;
    }
    return group;
}

std::uint32_t slotBoneHash(CodeSource& code, const CodeSource::Definition& definition, std::int32_t slot) {
    if (slot < 0 || (slot & 0x8000) || static_cast<std::size_t>(slot) >= definition.kindZeroSlots.size()) return 0;
    const std::int32_t nameIndex = definition.kindZeroSlots[static_cast<std::size_t>(slot)].int8;
    if (nameIndex < 0) return 0;
    const auto name = code.text(slotNameGroup(code, definition), kSlotNameList, static_cast<std::size_t>(nameIndex));
    if (!name) return 0;
    const auto pieces = splitCommaList(*name);
    // Only the first piece counts: ",a" gives 0 although a name follows.
    if (pieces.front().empty()) return 0;
    return dbpf::crc32(pieces.front());
}

} // namespace ts2::sim
