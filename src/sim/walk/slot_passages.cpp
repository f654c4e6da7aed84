/*
 * Finds the pairs of slots that a Sim can pass between. passageGroups or slotPassagesOf gathers
 * the placed objects that belong together, and buildSlotPassages gives their bone slots named
 * spots, pairs the names and appends the passages to a shared list. Names are matched only within
 * one call, so equal names in different groups do not meet. The objects are borrowed from the
 * world by pointer and must outlive the groups.
 */
#include "sim/walk/slot_passages.hpp"

#include "sim/vm/code_source.hpp"
#include "sim/walk/slot_positions.hpp"
#include "sim/walk/snap.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <optional>

namespace ts2::sim {

namespace {

// A slot with this flag names its partner as the second piece of its own text; other slots find
// theirs through partnerName.
constexpr std::uint32_t kPairedSlotFlag = 0x200000;
constexpr std::size_t kPassageFunction = 15;

const CodeSource::Definition* definitionOf(CodeSource& code, const SimObject& object) {
    return code.definition(object.guid());
}

// The object's definition has a function table whose entry 15 names an action tree.
bool hasPassageFunction(CodeSource& code, const CodeSource::Definition& definition) {
    const auto* table = code.objectFunctions(definition);
    return table && table->size() > kPassageFunction && (*table)[kPassageFunction].actionTree != 0;
}

bool isPlaced(const SimObject& o) { return o.x != kNoPlace && o.y != kNoPlace; }

// Object and slot identify an end; the position is left out because it follows from them.
bool sameEnd(const PassageEnd& a, const PassageEnd& b) { return a.object == b.object && a.slot == b.slot; }

} // namespace

// The match is case-sensitive and expects the lower-case names splitCommaList makes. "door_n"
// gives "door_s", while a bare "_n" gives nothing because a stem is required. The underscore keeps
// "_se" from matching "_e", so the order of the table does not matter.
std::string partnerName(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> pairs[] = {
        {"_bottom", "_top"}, {"_top", "_bottom"}, {"_nw", "_se"}, {"_se", "_nw"}, {"_ne", "_sw"},
        {"_sw", "_ne"},      {"_n", "_s"},        {"_s", "_n"},   {"_e", "_w"},   {"_w", "_e"}};
    for (const auto& [suffix, partner] : pairs) {
        if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix)
            return std::string(name.substr(0, name.size() - suffix.size())) + std::string(partner);
    }
    return {};
}

void buildSlotPassages(const World& world, CodeSource& code, std::int16_t group, std::vector<const SimObject*> objects,
                       std::vector<SlotPassage>& out) {
    // The first object to use a name keeps it, so sorting by id makes the result independent of
    // the order the caller passes.
    std::sort(objects.begin(), objects.end(), [](const SimObject* a, const SimObject* b) { return a->id < b->id; });
    std::vector<const SimObject*> list;
    for (const auto* object : objects) {
        list.push_back(object);
        const auto* definition = definitionOf(code, *object);
        if (!definition || definition->type.word(9) != 12) continue;
        const SimObject* at = object;
        // Follows the links from a type 12 object and adds only the last one reached, not those
        // between. The walk stops at a zero link, an unknown id or the starting object; the limit
        // of 64 ends a ring that never comes back to the start.
        for (int step = 0; step < 64; ++step) {
            const auto next = at->objectData[od::nextPassage];
            if (next == 0) break;
            const auto* found = world.object(next);
            if (!found || found == object) break;
            at = found;
        }
        if (at != object) list.push_back(at);
    }

    std::vector<std::pair<std::string, PassageEnd>> spots;
    // The returned pointer goes into the vector and is lost when spots grows. While spots are
    // being added it is only tested for null; the last loop can keep it because nothing is added
    // there.
    const auto spotOf = [&](const std::string& name) -> const PassageEnd* {
        for (const auto& [n, end] : spots)
            if (n == name) return &end;
        return nullptr;
    };
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto* x : list) {
        const auto* definition = definitionOf(code, *x);
        if (!definition) continue;
        const auto& entries = definition->kindThreeSlots;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto& e = entries[i];
            if (!slotUsesBone(e) || e.int4 < 0) continue;
            const auto text = code.text(definition->group, kSlotNameList, static_cast<std::size_t>(e.int4));
            if (!text) continue;
            const auto names = splitCommaList(*text);
            // splitCommaList returns at least one piece, so front() exists even for an empty text.
            const auto& n = names.front();
            if (n.empty()) continue;
            const bool paired = (e.flags & kPairedSlotFlag) != 0;
            // A repeated name is ignored for a plain slot, but a flagged slot goes on to add
            // another pair to the known spot. Slots "a,b" and "a,c" give one spot "a" with two
            // partners.
            if (spotOf(n) && !paired) continue;
            if (!spotOf(n)) {
                const auto bone = slotPosition(world, *x, n);
                if (!bone) continue;
                const auto target = slotTarget(*x, e, bone);
                if (!target) continue;
                spots.emplace_back(n, PassageEnd{static_cast<float>(target->x) / 65536.0f,
                                                 static_cast<float>(target->y) / 65536.0f, x->level, x->id,
                                                 static_cast<std::int32_t>(i), target->direction,
                                                 static_cast<std::uint8_t>(target->hasDirection ? 1 : 0)});
            }
            // Pairs are kept as names because the partner's spot may come from an object later in
            // the list, or not exist at all.
            if (!paired) {
                auto partner = partnerName(n);
                if (!partner.empty()) pairs.emplace_back(n, std::move(partner));
            } else if (names.size() > 1 && !names[1].empty()) {
                pairs.emplace_back(n, names[1]);
            }
        }
    }

    // Each pair runs from a to b, and only the object at a needs the passage function. Suffix
    // names normally give both directions, as "x_n" and "x_s" each name the other.
    for (const auto& [a, b] : pairs) {
        const auto* spotA = spotOf(a);
        const auto* spotB = spotOf(b);
        if (!spotA || !spotB || spotA == spotB) continue;
        const auto* objectA = world.object(spotA->object);
        if (!objectA) continue;
        const auto* definitionA = definitionOf(code, *objectA);
        if (!definitionA || !hasPassageFunction(code, *definitionA)) continue;
        SlotPassage passage;
        // A lone slot 0 becomes the first end whichever way the pair runs, so both directions
        // yield the same ends. With slots 0 and 1, the pair from 0 sets fromFirst and the pair
        // from 1 sets fromSecond. If neither or both are slot 0, b goes first, so the two
        // directions stay separate passages.
        const bool aFirst = spotA->slot == 0 && spotB->slot != 0;
        passage.first = aFirst ? *spotA : *spotB;
        passage.second = aFirst ? *spotB : *spotA;
        passage.bothIndexed = spotA->slot != 0 && spotB->slot != 0;
        passage.fromFirst = aFirst;
        passage.fromSecond = !aFirst;
        passage.group = group;
        const auto same = std::find_if(out.begin(), out.end(), [&](const SlotPassage& p) {
            return p.group == group && sameEnd(p.first, passage.first) && sameEnd(p.second, passage.second);
        });
        // Joins the two directions into one passage, and also absorbs repeats from an object that
        // is in the list twice, as itself and as the end of a chain.
        if (same != out.end()) {
            same->fromFirst = same->fromFirst || passage.fromFirst;
            same->fromSecond = same->fromSecond || passage.fromSecond;
        } else {
            out.push_back(passage);
        }
    }
}

// Takes the object and the parts that name it as lead, with no check of their type. Called on a
// part, it sees that part alone unless others name it as lead.
std::vector<SlotPassage> slotPassagesOf(const World& world, CodeSource& code, const SimObject& object) {
    std::vector<const SimObject*> members;
    for (const auto& [id, o] : world.objects) {
        if (!o || o->removed || o->isPerson() || !isPlaced(*o)) continue;
        if (id == object.id || o->objectData[od::lead] == object.id) members.push_back(o.get());
    }
    std::vector<SlotPassage> out;
    buildSlotPassages(world, code, object.id, std::move(members), out);
    return out;
}

std::map<std::int16_t, std::vector<const SimObject*>> passageGroups(const World& world, CodeSource& code) {
    std::map<std::int16_t, std::vector<const SimObject*>> groups;
    for (const auto& [id, o] : world.objects) {
        if (!o || o->removed || o->isPerson() || !isPlaced(*o)) continue;
        const auto* definition = definitionOf(code, *o);
        if (!definition) continue;
        const auto type = definition->type.word(9);
        // Types 10, 11 and 12 count without a passage function, type 8 never does, and other types
        // need one. This is decided per object, so a part that fails is left out although its lead
        // is in the group.
        const bool holds =
            type == 10 || type == 11 || type == 12 || (type != 8 && hasPassageFunction(code, *definition));
        if (!holds) continue;
        const auto lead = o->objectData[od::lead];
        // Parts are filed under the lead's id and an object without a lead under its own, so a
        // lead of 40 and its parts share key 40.
        groups[lead != 0 ? lead : id].push_back(o.get());
    }
    return groups;
}

std::vector<SlotPassage> allSlotPassages(const World& world, CodeSource& code) {
    std::vector<SlotPassage> out;
    // All groups append to the same list; the group number in the duplicate test keeps their
    // passages apart.
    for (const auto& [group, members] : passageGroups(world, code)) buildSlotPassages(world, code, group, members, out);
    return out;
}

} // namespace ts2::sim
