/*
 * Picks the group for slot names: the definition's own, except that a person whose group lacks the
 * text takes the fixed definition's group if found.
 */
#include "sim/route/route_slot_bones.hpp"

namespace ts2::sim {

namespace {
constexpr std::uint32_t kPersonSlotNames = 0x7FD96B54;
} // namespace

std::uint32_t slotNameGroup(CodeSource& code, const CodeSource::Definition& definition) {
    std::uint32_t group = definition.group;
    if (definition.type.isPerson() && !code.text(group, kSlotNameList, 0)) {
        if (const auto* person = code.definition(kPersonSlotNames)) group = person->group;
    }
    return group;
}

} // namespace ts2::sim
