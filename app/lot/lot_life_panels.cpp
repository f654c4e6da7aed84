// The live-mode panels' data: each Sim's portrait (from its character file, else its definition's
// picture), memories, interaction queue, relationships, wants and fears, and the holds the player
// puts on wants and fears.

#include "app/lot/lot_life.hpp"

#include "content/neighborhood.hpp"
#include "diagnostics/log.hpp"
#include "formats/object_data.hpp"
#include "formats/package.hpp"
#include "scene/assets.hpp"
#include "sim/autonomy/offered_actions.hpp"
#include "sim/lot_simulation.hpp"

#include <algorithm>
#include <system_error>

namespace app {

namespace {

namespace log = ts2::log;
using ts2::sim::SimObject;

// Entries of this type are told apart by instance, which holds the age flag from ageBit, both in a
// character file and in a definition's own group.
constexpr std::uint32_t kPictureType = 0x856DDBAC;
constexpr std::uint16_t kMemoryType = 15;
// Limit handed to the decoder for a definition's picture; images from the route hooks are decoded
// under the larger limit below.
constexpr std::uint32_t kPortraitSizeLimit = 1024;
constexpr std::uint32_t kImageSizeLimit = 16384;

// The cast keeps the bits of the age word, so a negative age reaches ageFlag as a large number (-1
// as 65535). Callers take an empty result to mean there is no picture to look for.
std::optional<std::uint32_t> ageBit(std::int16_t age) { return ts2::content::ageFlag(static_cast<std::uint16_t>(age)); }

// Every "$Subject" of the text, left to right, becomes the word; the word is not searched again.
std::string fillSubject(const std::string& text, const std::string& word) {
    static constexpr std::string_view kSubject = "$Subject";
    // A text shorter than the eight characters of the placeholder can't contain it and is returned
    // as it is.
    if (text.size() < kSubject.size()) return text;
    std::string out;
    std::size_t from = 0;
    // The search runs over the source text and resumes behind the last placeholder. With "Met
    // $Subject today" and "Ann", the match is at 4, "Met " and "Ann" are appended, and the search
    // goes on from 12.
    for (std::size_t at = text.find(kSubject); at != std::string::npos; at = text.find(kSubject, from)) {
        out.append(text, from, at - from);
        out += word;
        from = at + kSubject.size();
    }
    // The rest behind the last match; without a match `from` is still 0 and this copies the whole
    // text.
    out.append(text, from, std::string::npos);
    return out;
}

// Catalog text `entry` of the definition; the list one above the usual one first when `next`.
std::string memoryCatalogText(ts2::sim::CodeSource& code, const ts2::sim::CodeSource::Definition& d, std::size_t entry,
                              bool next) {
    const std::uint16_t list = d.type.word(41);
    // A missing or empty text in the higher list falls through to the usual one, so a definition
    // that lacks the variant still has its words. If the usual list has none either, the result is
    // an empty string.
    if (next)
        if (auto text = code.catalogText(d.group, static_cast<std::uint16_t>(list + 1), entry); text && !text->empty())
            return std::move(*text);
    return code.catalogText(d.group, list, entry).value_or(std::string());
}

// The functions that return want lists by reference need a list that outlives the call when there
// is no neighbor; they share this constant empty one.
const std::vector<ts2::swaf::Want>& noWants() {
    static const std::vector<ts2::swaf::Want> none;
    return none;
}

} // namespace

// Tells where the portrait is without decoding it: the file, plus the age flag that is the
// picture's instance. Which pictures a file holds is remembered by path in portraitFiles and read
// again when the file's write time changes.
std::optional<LotLife::PortraitFile> LotLife::portrait(std::int16_t neighbor) {
    const auto& world = simulation_->world;
    const auto* record = world.savedNeighborRecord(neighbor);
    // A record with fewer than 59 words counts as having no portrait, and this is checked before
    // the age word is indexed.
    if (!record || record->personData.size() < 59) return std::nullopt;
    const auto age = ageBit(record->personData[ts2::xobj::person::age]);
    const auto file = simulation_->characterFileOf(neighbor);
    if (!age || !file) return std::nullopt;
    std::error_code error;
    const auto time = std::filesystem::last_write_time(*file, error);
    auto& entry = portraitFiles[*file];
    // A write time that can't be read makes the entry unknown, so the package is opened again on
    // the next call.
    const bool known = !error && entry.writeTime && *entry.writeTime == time; // a new entry has no time
    if (!known) {
        entry.writeTime = error ? std::nullopt : std::optional(time);
        // Emptied before the file is opened, so a failed read leaves no instances of the earlier
        // contents. The write time is already stored by then, so a broken file with a readable
        // time isn't opened again until it changes.
        entry.instances.clear();
        try {
            const ts2::dbpf::Package package(*file);
            for (const auto& e : package.entries)
                if (e.key.type == kPictureType) entry.instances.insert(e.key.instance);
        } catch (const std::exception& e) {
            log::warnOnce(std::string("portraits: a character file that can't be read has none: ") + e.what(), __FILE__,
                          __LINE__);
        }
    }
    if (!entry.instances.contains(*age)) return std::nullopt;
    return PortraitFile{*file, *age};
}

// The counterpart of portrait(): it answers for neighbors without a character file and returns
// decoded pixels, taken from the group of the neighbor's definition.
std::optional<ts2::tga::Pixels> LotLife::definitionPortrait(std::int16_t neighbor) {
    const auto* record = simulation_->world.savedNeighborRecord(neighbor);
    if (!record || record->personData.size() < 59 || simulation_->characterFileOf(neighbor)) return std::nullopt;
    if (const auto cached = definitionPortraits.find(neighbor); cached != definitionPortraits.end())
        return cached->second;
    // The empty entry is made before the checks below, so a neighbor with no age flag, definition
    // or picture is remembered as having none and isn't looked up again.
    auto& entry = definitionPortraits[neighbor];
    const auto age = ageBit(record->personData[ts2::xobj::person::age]);
    const auto* d = simulation_->codeSource.definition(record->guid);
    if (!age || !d) return std::nullopt;
    try {
        ts2::scene::LocalGroupScope scope(assets);
        assets.localGroup = d->group;
        if (const auto bytes = assets.read({kPictureType, d->group, *age, 0}))
            entry = ts2::tga::decodeImage(*bytes, kPortraitSizeLimit);
    } catch (const std::exception&) {
        // A picture that fails to decode is remembered as none, which also keeps the failure from
        // being repeated on later calls.
        entry.reset();
    }
    return entry;
}

// Takes an object id, not a neighbor id, and reads the age from the live object, so no saved
// record is needed. Nothing is cached: the image is fetched and decoded on each call.
std::optional<ts2::tga::Pixels> LotLife::simImage(std::int16_t id) const {
    const SimObject* o = object(id);
    if (!o) return std::nullopt;
    const auto age = ageBit(o->personWord(ts2::sim::person::age));
    if (!age) return std::nullopt;
    const auto bytes = simulation_->routeHooks.objectImage(id, *age);
    if (bytes.empty()) return std::nullopt;
    return ts2::tga::decodeImage(bytes, kImageSizeLimit);
}

std::vector<LotLife::Memory> LotLife::memoriesOf(std::int16_t id) const {
    std::vector<Memory> memories;
    const SimObject* o = object(id);
    auto& world = simulation_->world;
    // Neighbor 0 stands for nobody here and in the functions below: a missing object or one that
    // isn't a person ends up with it.
    const std::int16_t neighbor = o && o->isPerson() ? world.neighborIdOf(*o) : 0;
    if (neighbor == 0) return memories;
    const ts2::Inventory* inventory = world.inventory(3, neighbor);
    if (!inventory) return memories;
    auto& code = simulation_->codeSource;
    // Walked from the back, so the last token in the inventory becomes the first memory in the
    // list.
    for (auto token = inventory->secondTokens.rbegin(); token != inventory->secondTokens.rend(); ++token) {
        // Both low flag bits must be set: flags of 3 or 7 pass, 1 or 2 don't. The size check
        // covers the property reads below, which go up to index 6.
        if ((token->flags & 0x3) != 0x3 || token->properties.size() < 12) continue;
        const auto* d = code.definition(token->guid);
        if (!d || d->type.word(9) != kMemoryType) continue;
        Memory m;
        m.tokenGuid = token->guid;
        // The subject's guid is split over two 16-bit properties, high half in 6 and low half in
        // 5. The low half is made unsigned first, since a negative value would otherwise fill the
        // high half with ones: 0x0012 and 0xFFFF must give 0x0012FFFF.
        m.subjectGuid = std::uint32_t(static_cast<std::uint16_t>(token->properties[6])) << 16 |
                        static_cast<std::uint16_t>(token->properties[5]);
        // False for 4, 5 and 6, true for other values.
        m.flag = token->properties[0] < 4 || token->properties[0] > 6;
        m.group = d->group;
        std::string word;
        bool preferNext = false;
        // A subject guid of 0, or one without a definition, leaves the word empty, so "$Subject"
        // simply drops out of the title and text.
        if (const auto* subject = m.subjectGuid != 0 ? code.definition(m.subjectGuid) : nullptr) {
            word = memoryCatalogText(code, *subject, 0, false);
            // Subjects of this type get a neighbor and a two-part name from texts 0 and 2; other
            // subjects supply just the word for the placeholders.
            if (subject->type.word(9) == 2) {
                m.subjectNeighbor = world.neighborIdOfGuid(m.subjectGuid);
                // The subject's person value 65 picks the wording: when it is 1, title and text
                // come from the list one higher where that has them.
                preferNext = world.neighborPersonValue(m.subjectNeighbor, 65) == 1;
                m.subjectName = word + " " + memoryCatalogText(code, *subject, 2, false);
            }
        }
        m.title = fillSubject(memoryCatalogText(code, *d, 0, preferNext), word);
        m.text = fillSubject(memoryCatalogText(code, *d, 1, preferNext), word);
        memories.push_back(std::move(m));
    }
    return memories;
}

// For callers with no list to reuse; the other overload does the work on an empty one.
std::vector<LotLife::QueueEntry> LotLife::queueEntries(std::int16_t id) const {
    std::vector<QueueEntry> entries;
    queueEntries(id, entries);
    return entries;
}

// Lists the running interaction, then the pending one, then the queue in its own order. An entry
// with neither an icon guid nor an existing icon object is left out, so the result can be shorter
// than what the Sim holds.
void LotLife::queueEntries(std::int16_t id, std::vector<QueueEntry>& out) const {
    // Entries are written over those the list holds, so a queue like the last one takes no room.
    std::size_t count = 0;
    const SimObject* sim = object(id);
    if (!sim) {
        out.clear();
        return;
    }
    auto& world = simulation_->world;
    auto& code = simulation_->codeSource;
    const auto add = [&](const ts2::sim::QueuedInteraction& qi, bool active, std::int16_t iconObject,
                         std::uint32_t iconGuid, std::uint32_t iconValue, const std::string& name) {
        const SimObject* icon = world.object(iconObject);
        // Both 0 and 0xFFFFFFFF mean that no icon guid was given and the icon comes from an
        // object.
        const bool objectIcon = iconGuid == 0 || iconGuid == 0xFFFFFFFF;
        // This must come before `count` moves on, or a skipped interaction would leave a stale
        // entry in the list.
        if (objectIcon && !icon) return;
        if (count == out.size()) out.emplace_back();
        QueueEntry& e = out[count++];
        e.queueId = qi.queueId;
        e.active = active;
        e.stopAsked = qi.stopping;
        e.flagB = qi.nested;
        e.iconGuid = iconGuid;
        e.iconValue = iconValue;
        // The entry may still hold the values of an earlier interaction, so even fields that stay
        // at nothing are written.
        e.iconNeighbor = 0;
        if (objectIcon) {
            if (icon->isPerson()) {
                e.iconNeighbor = world.neighborIdOf(*icon);
                // A person is shown through iconNeighbor; the guid is set to 0 because it may have
                // come in as 0xFFFFFFFF.
                e.iconGuid = 0;
            } else {
                // An object whose lead word names an existing object is shown by that lead;
                // otherwise it stands for itself.
                const SimObject* shown = icon;
                if (const std::int16_t lead = dataWordOf(*icon, ts2::xobj::dataWord::lead); lead != 0)
                    if (const SimObject* l = world.object(lead)) shown = l;
                e.iconGuid = shown->guid();
                // The object's graphic fills in for an icon value of 0, but not when type word 55
                // is set. The size is tested first because shorter types have no word 55.
                if (e.iconValue == 0 && (shown->type.words.size() < 56 || shown->type.word(55) == 0))
                    e.iconValue = static_cast<std::uint16_t>(dataWordOf(*shown, ts2::xobj::dataWord::graphic));
            }
        }
        // A stored name wins over one worked out from the target. With neither, the name is
        // cleared so that a reused entry doesn't keep its old one.
        if (!name.empty()) {
            e.name.assign(name);
        } else {
            const SimObject* target = world.object(qi.target);
            if (target) e.name = ts2::sim::interactionName(code, *target, qi.number);
            else e.name.clear();
        }
    };
    // Order of choice: the icon object, then none if the shown object is marked missing, then the
    // shown object, and last the target.
    const auto recordIcon = [](const ts2::sim::QueuedInteraction& qi) -> std::int16_t {
        if (qi.iconObject != 0) return qi.iconObject;
        if (qi.shownObjectMissing != 0) return 0;
        return qi.shownObject != 0 ? qi.shownObject : qi.target;
    };
    // The running interaction takes its icon and name from the Sim's own fields, not from its
    // record. It is active when not nested, while the pending one is active when nested; queued
    // ones are not.
    if (const auto* running = sim->running.get())
        add(*running, running->nested == 0, sim->runningIconObject, sim->runningIcon[0], sim->runningIcon[1],
            sim->runningName);
    if (const auto* next = sim->pending.get())
        add(*next, next->nested != 0, recordIcon(*next), next->iconGuid, next->iconIndex, next->name);
    for (const auto& qi : sim->queue) add(qi, false, recordIcon(qi), qi.iconGuid, qi.iconIndex, qi.name);
    // Cuts off entries left over from a longer earlier list.
    out.resize(count);
}

std::vector<LotLife::Relationship> LotLife::relationshipsOf(std::int16_t id) const {
    std::vector<Relationship> list;
    const SimObject* sim = object(id);
    auto& world = simulation_->world;
    const std::int16_t self = sim && sim->isPerson() ? world.neighborIdOf(*sim) : 0;
    // A person without a family gets an empty list. The first test also guards the second: `self`
    // can't be nonzero unless `sim` exists.
    if (self == 0 || sim->personWord(ts2::sim::person::familyId) == 0) return list;
    // Both sets hold neighbor ids, not object ids, because the partners below are known by
    // neighbor.
    std::set<std::int16_t> household, present;
    for (const std::int16_t member : simulation_->householdSims())
        if (const SimObject* m = world.object(member)) household.insert(world.neighborIdOf(*m));
    for (const auto& [other, o] : world.objects)
        if (!o->removed && o->isPerson()) present.insert(world.neighborIdOf(*o));
    for (const std::int16_t other : world.relationshipPartners(self)) {
        if (other == self || !world.savedNeighborRecord(other)) continue;
        const auto* values = world.findRelationship(self, other);
        // A missing or short relationship reads as 0, so with four stored values value(9) is 0 and
        // value9Bit comes out false.
        const auto value = [&](std::size_t k) -> std::int16_t {
            return values && values->size() > k ? (*values)[k] : std::int16_t{0};
        };
        Relationship r;
        r.neighbor = other;
        r.value0 = value(0);
        r.value1 = value(1);
        r.value2 = value(2);
        r.value3Set = value(3) != 0;
        r.value9Bit = (value(9) & 1) != 0;
        r.person186 = world.neighborPersonValue(other, 186);
        r.person58 = world.neighborPersonValue(other, 58);
        r.person65IsOne = world.neighborPersonValue(other, 65) == 1;
        r.person68Bit = (world.neighborPersonValue(other, 68) & 1) != 0;
        r.inHousehold = household.contains(other);
        r.onLot = present.contains(other);
        list.push_back(r);
    }
    return list;
}

// The result is a reference, either to the world's own list or to the shared empty one, so later
// changes to the world's list show through it.
const std::vector<ts2::swaf::Want>& LotLife::wantsOf(std::int16_t id) {
    const SimObject* sim = object(id);
    const std::int16_t neighbor = sim && sim->isPerson() ? simulation_->world.neighborIdOf(*sim) : 0;
    return neighbor != 0 ? simulation_->world.wantsOf(neighbor) : noWants();
}

const std::vector<ts2::swaf::Want>& LotLife::fearsOf(std::int16_t id) {
    const SimObject* sim = object(id);
    const std::int16_t neighbor = sim && sim->isPerson() ? simulation_->world.neighborIdOf(*sim) : 0;
    return neighbor != 0 ? simulation_->world.fearsOf(neighbor) : noWants();
}

// Gives the number of want slots, of fear slots, and a third number that toggleHold uses as its
// limit on holds. Neighbors with nothing saved get 4, 3 and 1.
std::array<std::uint32_t, 3> LotLife::wantSlots(std::int16_t id) const {
    const SimObject* sim = object(id);
    const auto& world = simulation_->world;
    const std::int16_t neighbor = sim && sim->isPerson() ? world.neighborIdOf(*sim) : 0;
    if (neighbor != 0 && world.savedNeighborhood) {
        const auto& slots = world.savedNeighborhood->wantSlots;
        if (const auto it = slots.find(neighbor); it != slots.end())
            return {static_cast<std::uint32_t>(it->second.wants), static_cast<std::uint32_t>(it->second.fears),
                    static_cast<std::uint32_t>(it->second.nextWantId)};
    }
    return {4, 3, 1};
}

bool LotLife::wantsPending(std::int16_t id) const {
    const SimObject* sim = object(id);
    const std::int16_t neighbor = sim && sim->isPerson() ? simulation_->world.neighborIdOf(*sim) : 0;
    return neighbor != 0 && simulation_->world.refillPending(neighbor);
}

const std::map<std::uint64_t, std::int32_t>& LotLife::neighborTable(std::int16_t id) const {
    static const std::map<std::uint64_t, std::int32_t> none;
    const SimObject* sim = object(id);
    const auto& world = simulation_->world;
    const std::int16_t neighbor = sim && sim->isPerson() ? world.neighborIdOf(*sim) : 0;
    const auto it = world.satisfactionCounts.find(neighbor);
    return it == world.satisfactionCounts.end() ? none : it->second;
}

// Flips the hold on one want or fear and keeps the neighbor's holds within the limit. Wants and
// fears share one queue, oldest first, so holding a fear can release a want.
void LotLife::toggleHold(std::int16_t id, std::size_t index, bool fear) {
    const SimObject* sim = object(id);
    auto& world = simulation_->world;
    const std::int16_t neighbor = sim && sim->isPerson() ? world.neighborIdOf(*sim) : 0;
    if (neighbor == 0) return;
    auto& list = fear ? world.fearsOf(neighbor) : world.wantsOf(neighbor);
    // An index past the end, or a slot whose wantId is 0, has nothing to hold.
    if (index >= list.size() || list[index].wantId == 0) return;
    auto [found, made] = holdQueues.try_emplace(neighbor);
    auto& queue = found->second;
    // On the first toggle for a neighbor the queue is filled from the flags already set. They
    // carry no order, so wants go in before fears and count as older.
    if (made) {
        for (const auto& w : world.wantsOf(neighbor))
            if ((w.flag & 1) != 0) queue.push_back({0, w.wantId});
        for (const auto& w : world.fearsOf(neighbor))
            if ((w.flag & 1) != 0) queue.push_back({1, w.wantId});
    }
    auto& record = list[index];
    record.flag ^= 1;
    const auto kind = static_cast<std::uint8_t>(fear ? 1 : 0);
    const auto stillHeld = [&](const Hold& h) {
        const auto& of = h.kind == 1 ? world.fearsOf(neighbor) : world.wantsOf(neighbor);
        return std::any_of(of.begin(), of.end(), [&](const auto& w) { return w.wantId == h.wantId && (w.flag & 1); });
    };
    // Takes out the toggled record, so a new hold goes to the back, along with holds whose record
    // is gone or was released elsewhere. Those would otherwise use up the limit.
    std::erase_if(queue, [&](const Hold& h) { return (h.kind == kind && h.wantId == record.wantId) || !stillHeld(h); });
    if ((record.flag & 1) != 0) {
        queue.push_back({kind, record.wantId});
        // With a limit of 1 and want A held, holding fear B makes the queue A, B; 2 exceeds 1, so
        // A leaves the front and loses its flag while B stays.
        const std::uint32_t limit = wantSlots(id)[2];
        while (queue.size() > limit) {
            // Copied, because pop_front destroys the element while its kind and id are still
            // needed.
            const Hold oldest = queue.front();
            queue.pop_front();
            for (auto& w : oldest.kind == 1 ? world.fearsOf(neighbor) : world.wantsOf(neighbor))
                if (w.wantId == oldest.wantId) w.flag &= static_cast<std::uint8_t>(~1u);
            log::write(log::Level::step, "released the oldest hold");
        }
    }
    // What the record is after the limit: a limit of 0 releases it again at once.
    const bool held = (record.flag & 1) != 0;
    log::write(log::Level::step, std::string(held ? "held " : "released ") + (fear ? "a fear" : "a want"));
}

} // namespace app
