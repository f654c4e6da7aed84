// Objects made again from inventory tokens: a fresh object of the token's GUID, or the objects
// of an archive kept in the neighborhood, with the ids their saved data holds mapped to the
// new ones.

#include "diagnostics/log.hpp"
#include "formats/object_archive.hpp"
#include "sim/object_defaults.hpp"
#include "sim/save/saved_lot.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/world.hpp"

#include <map>

namespace ts2::sim::vm_detail {

// Makes objects that have no place in the world yet, fresh from a definition or from archived
// records, and gives back the id of the lead, or 0 when nothing could be made. Both ways build
// their objects here: a single one, or a whole set when type word 10 is nonzero and word 11 is
// 0xFFFF, with the lead at the front. The archive path then goes over everything it made in
// separate passes: fill, map ids, clear the placement, run trees, turn. A pass counts on the
// earlier ones being complete for the whole archive.
std::vector<SimObject*> makeObjectParts(World& world, CodeSource& code, const CodeSource::Definition& d) {
    std::vector<const CodeSource::Definition*> defs{&d};
    if (d.type.words.size() > 11 && d.type.words[10] != 0 && d.type.words[11] == 0xFFFF) {
        defs = code.multiTileParts(d);
        if (defs.empty()) return {};
    }
    std::vector<SimObject*> parts;
    for (const CodeSource::Definition* part : defs) {
        SimObject* o = world.newObject(part->group, part->type, slotCountFor(code, *part));
        // Clamped because the word is a signed 16-bit value, so a larger count would turn
        // negative.
        o->objectData[od::routingSlotCount] =
            static_cast<std::int16_t>(std::min<std::size_t>(part->kindFourSlots.size(), 32767));
        o->objectData[od::semiGlobalTextCount] = static_cast<std::int16_t>(semiGlobalTextCount(code, *part));
        parts.push_back(o);
    }
    return parts;
}

std::int16_t Execution::createFromToken(std::uint32_t guid) {
    const CodeSource::Definition* d = code ? code->definition(guid) : nullptr;
    if (!d) return 0;
    // Refused types leave before an object is made, so there is nothing to undo.
    const std::uint16_t type = d->type.word(9);
    if (type == 2 || type == 16 || type == 17) return 0;
    World& w = world();
    const auto parts = makeObjectParts(w, *code, *d);
    if (parts.empty()) return 0;
    // The parts get their room and their link to the lead before the create call below, which
    // works on the whole set. A single object keeps the lead word it was made with.
    for (SimObject* p : parts) {
        stampCreationGlobals(*p);
        p->objectData[od::room] = -1;
        if (parts.size() >= 2) p->objectData[od::lead] = parts.front()->id;
    }
    if (parts.size() >= 2) {
        // The price of a set comes from the token's own definition, not from that of the lead
        // part, and goes on the lead alone; it is 0 when the definition is too short to hold word
        // 18.
        parts.front()->objectData[od::price] =
            d->type.words.size() > 18 ? static_cast<std::int16_t>(d->type.words[18]) : 0;
        machine->createPartsRun(parts);
    } else {
        machine->createObjectRun(*parts.front(), d->type);
        takeDefinitionPrice(*parts.front());
    }
    return parts.front()->id;
}

// Returns the new id of the first archived object's lead, or 0 on failure. The archive is only
// read here; the params go unchanged to the tree run on each restored object.
std::int16_t Execution::restoreArchived(std::uint32_t link, std::span<const std::int16_t> params) {
    World& w = world();
    if (link == 0 || !w.objectArchive || !code) return 0;
    const auto bytes = w.objectArchive(link);
    if (!bytes) return 0;
    const auto archive = archive::readObjectArchive(*bytes);
    if (!archive || archive->objects.empty()) return 0;
    // Old id to new id, filled while the objects are made. Mapping has to wait until the loop
    // ends, since an object can refer to one that comes later in the archive.
    std::map<std::int16_t, std::int16_t> ids;
    std::vector<std::vector<SimObject*>> restored;
    for (const archive::ArchivedObject& archived : archive->objects) {
        const CodeSource::Definition* d = code->definition(archived.definitionId);
        auto parts = d ? makeObjectParts(w, *code, *d) : std::vector<SimObject*>{};
        if (parts.empty()) {
            log::warnOnce("simulation: an archived object whose type is missing or has no lead part is left out",
                          "src/sim/vm_archive_restore", 61);
            // Only the first archived object can fail with nothing restored, and without it there
            // is no lead, so the restore ends. A later failure drops just that object, and
            // references to it become 0.
            if (restored.empty()) return 0;
            continue;
        }
        // Parts and records are paired by position up to the shorter count; surplus new parts stay
        // as they were made.
        for (std::size_t i = 0; i < parts.size() && i < archived.parts.size(); ++i) {
            const CodeSource::Definition* own = code->definition(parts[i]->guid());
            const auto& record = archived.parts[i].record;
            for (const std::string& text : restoreSavedData(*parts[i], record, *code, own ? *own : *d))
                log::warnOnce("simulation: an archived object: " + text, "src/sim/vm_archive_restore", 70);
            ids[record.objectData[od::objectId]] = parts[i]->id;
        }
        restored.push_back(std::move(parts));
    }
    // An id from outside the archive gives 0, so no reference can hit an unrelated object that now
    // has the old number.
    auto mapped = [&](std::int16_t old) {
        const auto it = ids.find(old);
        return it == ids.end() ? std::int16_t{0} : it->second;
    };
    for (const auto& parts : restored) {
        for (SimObject* p : parts) {
            p->objectData[od::objectId] = p->id;
            p->objectData[od::lead] = parts.size() >= 2 ? parts.front()->id : p->id;
            for (const int word : {od::container, 90, 95}) p->objectData[word] = mapped(p->objectData[word]);
            for (std::int16_t& held : p->slotContents)
                if (held != 0) held = mapped(held);
            p->objectData[od::inUse] = 0;
            p->objectData[od::frameUses] = 0;
            if (code->treeIdByName(p->groupId, "CT - Handle Object ID Change"))
                log::warnOnce("simulation: a restored object's \"CT - Handle Object ID Change\" isn't run yet",
                              "src/sim/vm_archive_restore", 96);
        }
    }
    // The lead stands for the whole restored group, so it must not claim to be in a container; the
    // others keep their mapped ones.
    SimObject& lead = *restored.front().front();
    lead.objectData[od::container] = 0;
    lead.objectData[od::containerSlot] = -1;
    for (const auto& parts : restored) {
        for (SimObject* p : parts) {
            p->objectData[od::flags] = static_cast<std::int16_t>(p->objectData[od::flags] & ~0x0120);
            p->objectData[od::frameUses] = 0;
            p->objectData[od::room] = -1;
            p->x = kNoPlace;
            p->y = kNoPlace;
            p->level = 1;
            p->tile.reset();
            if (const auto* d = code->definition(p->guid())) resetThread(*p, *d, *code);
        }
    }
    // A pass of its own, so a tree that looks at another restored object finds its ids mapped and
    // its thread reset. Objects without an action tree in entry 2 are passed over.
    for (const auto& parts : restored) {
        for (SimObject* p : parts) {
            const auto* d = code->definition(p->guid());
            const auto* table = d ? code->objectFunctions(*d) : nullptr;
            if (!table || table->size() < 3 || (*table)[2].actionTree == 0) continue;
            (void)runTreeOnObject(*p, d->group, (*table)[2].actionTree, 0, params);
        }
    }
    // Copied before the loop, which changes the lead's direction too. Directions become relative
    // to the lead modulo 8: with the lead at 6, a part at 1 gets (1 - 6) & 7 = 3.
    const std::int16_t r = lead.objectData[od::direction];
    for (const auto& parts : restored) {
        for (SimObject* p : parts) {
            p->objectData[od::direction] = static_cast<std::int16_t>((p->objectData[od::direction] - r) & 7);
            for (const std::int16_t held : p->slotContents)
                if (held > 0)
                    if (SimObject* h = w.object(held))
                        h->objectData[od::direction] =
                            static_cast<std::int16_t>((h->objectData[od::direction] - r) & 7);
        }
    }
    return lead.id;
}

} // namespace ts2::sim::vm_detail
