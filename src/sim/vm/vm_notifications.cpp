// The lot's notifications: texts about a Sim or an object that the lot-mode interface shows,
// changed in place by behaviour code through their ids.

#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/world.hpp"

#include <algorithm>

namespace ts2::sim {

// Keeps the world's list of notifications up to date. writeNotification works out a text and its
// subject from the operands, then either adds an entry or has updateNotification find one by id
// and rewrite it. Both paths raise a shared change counter and stamp it on the entry, so a changed
// entry carries a higher number than before. An unknown id changes nothing and gives false.
bool World::updateNotification(std::int16_t id, std::string text, std::int16_t subjectNeighbor,
                               std::uint32_t subjectGuid, std::int16_t objectId, bool append) {
    const auto it =
        std::find_if(notifications.begin(), notifications.end(), [id](const Notification& n) { return n.id == id; });
    if (it == notifications.end()) return false;
    if (append) it->text += text;
    else it->text = std::move(text);
    it->subjectNeighbor = subjectNeighbor;
    it->subjectGuid = subjectGuid;
    it->objectId = objectId;
    ++notificationChanges;
    it->changeNumber = notificationChanges;
    return true;
}

namespace vm_detail {

namespace {
constexpr std::uint32_t kGlobalGroup = 0x7FD46CD0;
constexpr std::uint16_t kNotificationTexts = 301;
} // namespace

bool Execution::writeNotification(const bhav::Instruction& in, Frame& frame, std::int16_t* idTemp) {
    const std::uint8_t dialogKind = in.operands[5], mode = in.operands[7] & 0x0E, source = in.operands[8];
    const std::uint8_t style1 = in.operands[9], style2 = in.operands[10];
    std::uint32_t group = frame.ownerGroup;
    if (source & 0x01) group = code->semiGlobalGroup(frame.ownerGroup);
    else if (source & 0x40) group = kGlobalGroup;
    // Temp 0 counts from 0 and the operand from 1, hence the added 1. An entry below 1 leaves the
    // text empty.
    const std::int32_t entry = (source & 0x02) ? std::int32_t{thread->temps[0]} + 1 : operandWord(in, 13);
    std::string text;
    if (entry >= 1)
        text = code->text(group, kNotificationTexts, static_cast<std::size_t>(entry - 1)).value_or(std::string{});
    NotificationSubject subject;
    // Filling the tokens can also name a subject, which mode 0 below prefers to the stack object.
    text = fillTextTokens(std::move(text), frame, &subject);
    std::int16_t objectId = 0;
    const std::int16_t stackId = stackObjectId();
    if (mode == 0) {
        World& w = world();
        if (subject.neighbor == 0 && subject.guid == 0)
            if (SimObject* o = w.object(stackId)) {
                subject = subjectOf(*o);
                objectId = o->id;
            }
    } else if (mode == 4) {
        World& w = world();
        if (!w.savedNeighborRecord(stackId)) stop(2, "neighbor not found", std::to_string(stackId));
        subject = NotificationSubject{stackId, 0};
    } else {
        subject = NotificationSubject{};
    }
    std::uint8_t kind = in.operands[12];
    // Kinds 4 and 5 are stored as kind 0 with the object id from temp 1. Kind 5 also takes its
    // subject from temp 2, provided that neighbor has a saved record.
    if (kind == 4 || kind == 5) {
        objectId = thread->temps[1];
        if (kind == 5 && world().savedNeighborRecord(thread->temps[2]))
            subject = NotificationSubject{thread->temps[2], 0};
        kind = 0;
    }
    World& w = world();
    if (dialogKind == 8) {
        if (kind > 2) return false;
        // A full list drops its oldest entry, so an id held by a script can stop matching.
        if (w.notifications.size() >= kMaxNotifications) w.notifications.erase(w.notifications.begin());
        // After 0x7FFF the ids restart at 1, which avoids an overflow into negative numbers.
        w.lastNotificationId =
            w.lastNotificationId == 0x7FFF ? std::int16_t{1} : static_cast<std::int16_t>(w.lastNotificationId + 1);
        ++w.notificationChanges;
        w.notifications.push_back(Notification{w.lastNotificationId, kind, std::move(text), subject.neighbor,
                                               subject.guid, objectId, style1, style2, w.notificationChanges});
        if (idTemp) *idTemp = w.lastNotificationId;
    } else if (!w.updateNotification(idTemp ? *idTemp : std::int16_t{0}, std::move(text), subject.neighbor,
                                     subject.guid, objectId, dialogKind == 28)) {
        // Reached when the id is not in the list, for example after its entry was dropped to make
        // room.
        return false;
    }
    const std::int16_t id = idTemp ? *idTemp : std::int16_t{0};
    const auto it = std::find_if(w.notifications.begin(), w.notifications.end(),
                                 [id](const Notification& n) { return n.id == id; });
    // A new entry already has these styles and passes by. An updated one gets a second change
    // number if its styles differ.
    if (it != w.notifications.end() && (it->style1 != style1 || it->style2 != style2)) {
        it->style1 = style1;
        it->style2 = style2;
        ++w.notificationChanges;
        it->changeNumber = w.notificationChanges;
    }
    return true;
}

} // namespace vm_detail

} // namespace ts2::sim
