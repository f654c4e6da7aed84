// The Dialog primitive: questions to the player wait in the World's queues until the game
// controller answers them; notifications are written at once.

#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/world.hpp"

#include <algorithm>

namespace ts2::sim {

// Queues questions by the id of the asking Sim and lets the asking instruction poll for the
// answer. On its first run a dialog adds a request, sets the frame's dialogWaiting and returns no
// result; later runs look the request up again and, once it is answered, erase it, let the next
// one in the queue show and clear the flag. The two neighbor functions here are the World's side
// of that exchange, and the Execution methods below choose the kind of dialog and turn answers
// into true, false or changed temps and arrays.
void World::askNeighborDialog(std::int16_t sim, const std::array<std::int16_t, 4>& neighbors) {
    vm_detail::queueRequest(neighborDialogs, NeighborDialogRequest{sim, neighbors, kDialogWaiting});
}

// No value means still waiting. Reading the answer removes the request, so it can be had only
// once; a Sim without a request gets false, which also ends the wait of one whose request was
// dropped.
std::optional<bool> World::neighborDialogAnswer(std::int16_t sim) {
    const auto it = std::find_if(neighborDialogs.begin(), neighborDialogs.end(),
                                 [sim](const NeighborDialogRequest& r) { return r.sim == sim; });
    if (it == neighborDialogs.end()) return false;
    if (it->state != kDialogAnswered && it->state != kDialogAnsweredNo) return std::nullopt;
    // Read before the erase, which invalidates the iterator.
    const bool yes = it->state == kDialogAnswered;
    neighborDialogs.erase(it);
    vm_detail::showFirstWaiting(neighborDialogs);
    return yes;
}

namespace {
// The request removed may have been the one on show, so the queue is asked to show its first
// waiting one again.
template <class Request>
void dropFrom(std::vector<Request>& queue, std::int16_t sim) {
    std::erase_if(queue, [sim](const Request& r) { return r.sim == sim; });
    vm_detail::showFirstWaiting(queue);
}

template <class Request>
typename std::vector<Request>::iterator entryOf(std::vector<Request>& queue, std::int16_t sim) {
    return std::find_if(queue.begin(), queue.end(), [sim](const Request& r) { return r.sim == sim; });
}
} // namespace

// Frames still waiting aren't touched. On their next run they find no request and finish by
// themselves: a message box as if answered 0, the other kinds with false.
void World::dropDialogsOf(std::int16_t sim) {
    dropFrom(messageBoxes, sim);
    dropFrom(objectChoices, sim);
    dropFrom(guidChoices, sim);
    dropFrom(appearanceRequests, sim);
    dropFrom(neighborDialogs, sim);
}

namespace vm_detail {

namespace {

constexpr std::uint32_t kGlobalGroup = 0x7FD46CD0;
constexpr std::uint32_t kTipsGroup = 0x7FE066DD;
constexpr std::uint16_t kDialogTexts = 301;

// Kinds that can't go on without an array on the stack object. Kinds 6 and 52 get as far as this
// check only when the World doesn't show their pickers.
bool needsObjectArray(std::uint8_t kind) {
    switch (kind) {
    case 5:
    case 6:
    case 7:
    case 11:
    case 12:
    case 13:
    case 15:
    case 33:
    case 51:
    case 52:
    case 70: return true;
    default: return false;
    }
}

} // namespace

// Bit 0x01 wins over 0x40 when both are set; with neither, the texts come from the frame's owner
// group.
std::uint32_t Execution::dialogTextGroup(const bhav::Instruction& in, const Frame& frame) {
    const std::uint8_t flags = in.operands[8];
    if (flags & 0x01) return code->semiGlobalGroup(frame.ownerGroup);
    if (flags & 0x40) return kGlobalGroup;
    return frame.ownerGroup;
}

// Numbers count from 1, so number 1 reads index 0, and 0 means no text. The subject is cleared on
// each call, even for an empty text, so after several calls it describes only the last one.
std::string Execution::dialogText(std::uint32_t group, std::uint16_t number, Frame& frame,
                                  NotificationSubject& subject) {
    subject = NotificationSubject{};
    if (number == 0) return {};
    auto text = code->text(group, kDialogTexts, static_cast<std::size_t>(number - 1));
    if (!text) return {};
    return fillTextTokens(std::move(*text), frame, &subject);
}

std::optional<bool> Execution::dialog(const bhav::Instruction& in, Frame& frame) {
    const std::uint8_t kind = in.operands[5], flags = in.operands[7];
    // Bits 4 to 6 of the flags choose the temp: flags 0x30 give temp 3.
    std::int16_t& resultTemp = thread->temps[(flags >> 4) & 7];
    if (kind == 8 || kind == 10 || kind == 28) return writeNotification(in, frame, &resultTemp);
    if (kind == 9) {
        World& w = world();
        // For this kind the temp is an input: the id of the notification to take away. The change
        // counter moves only when something was removed.
        const std::int16_t key = resultTemp;
        const auto removed = std::erase_if(w.notifications, [key](const Notification& n) { return n.id == key; });
        if (removed == 0) return false;
        ++w.notificationChanges;
        return true;
    }
    if (kind == 22 || kind == 25 || kind == 57) return true;
    // Tested after the notification kinds, so this flag doesn't hold those back.
    if (flags & 0x01) return true;
    if (kind == 23 || kind == 6 || kind == 52 || kind == 21) {
        World& w = world();
        if (kind == 23 && w.showsNeighborDialogs) return neighborDialog(frame);
        if (kind == 6 && w.showsObjectChoices) return objectChoiceDialog(in, frame);
        if (kind == 52 && w.showsGuidChoices) return guidChoiceDialog(in, frame);
        if (kind == 21 && w.showsAppearanceDialogs) return appearanceDialog(frame);
    }
    // With tips off, a box from the tips group is never queued: it falls through to the plain wait
    // below and ends with false on its second run.
    const bool tips = worldPtr && worldPtr->noGameTips && frame.treeGroup == kTipsGroup;
    if ((kind == 0 || kind == 1 || kind == 2 || kind == 4) && !(flags & 0x80) && !tips && world().showsMessageBoxes)
        return messageBoxDialog(in, frame, resultTemp);
    // Dialogs without a queue wait for one run and then succeed. This comes before the array
    // check, so the array is needed only on the first run.
    if (frame.dialogWaiting) {
        frame.dialogWaiting = 0;
        return !tips;
    }
    if (kind == 18) return true;
    if (needsObjectArray(kind)) {
        SimObject* s = worldPtr ? worldPtr->object(frame.stackObject) : nullptr;
        if (!s || s->objectArrays.empty()) stop(2, "bad object array", "Dialog picker");
    }
    frame.dialogWaiting = 1;
    return std::nullopt;
}

// The first run builds the whole request, so temps that change during the wait don't alter the
// texts. Later runs only poll, and a missing request counts as answer 0.
std::optional<bool> Execution::messageBoxDialog(const bhav::Instruction& in, Frame& frame, std::int16_t& resultTemp) {
    const std::uint8_t kind = in.operands[5], flags = in.operands[7], textFlags = in.operands[8];
    if (!frame.dialogWaiting) {
        const std::uint32_t group = dialogTextGroup(in, frame);
        SimObject& m = me();
        const auto& t = thread->temps;
        // A set bit takes the text number from a temp, a clear one from the operand.
        const auto number = [&](std::uint8_t bit, std::size_t temp, std::uint16_t fixed) {
            return (textFlags & bit) ? static_cast<std::uint16_t>(t[temp]) : fixed;
        };
        // The third button's fixed number is split over two operands: 1 in operand 2 and 4 in
        // operand 0 give 260.
        const std::array<std::uint16_t, 3> buttonNumbers{
            number(0x04, 1, in.operands[3]), number(0x08, 2, in.operands[4]),
            number(0x20, 4, static_cast<std::uint16_t>(in.operands[2] << 8 | in.operands[0]))};
        const std::size_t buttonCount = kind == 2 ? 3 : kind == 1 ? 2 : 1;
        MessageBoxRequest request;
        request.sim = m.id;
        request.kind = kind;
        NotificationSubject subject;
        for (std::size_t i = 0; i < buttonCount; ++i)
            request.buttons.push_back(dialogText(group, buttonNumbers[i], frame, subject));
        request.caption = dialogText(group, number(0x10, 3, in.operands[6]), frame, subject);
        // Must stay the last text filled, because the subject kept for the box is the one this
        // call leaves behind.
        request.message = dialogText(group, number(0x02, 0, operandWord(in, 13)), frame, subject);
        if ((flags & 0x0E) == 0) {
            // The stack object stands in only when the message named neither a neighbor nor a
            // GUID.
            if (subject.neighbor == 0 && subject.guid == 0 && worldPtr)
                if (SimObject* s = worldPtr->object(frame.stackObject)) subject = subjectOf(*s);
        } else {
            subject = NotificationSubject{};
        }
        request.subject = subject;
        queueRequest(world().messageBoxes, std::move(request));
        frame.dialogWaiting = 1;
        return std::nullopt;
    }
    World& w = world();
    SimObject& m = me();
    std::uint8_t answer = 0;
    const auto it = entryOf(w.messageBoxes, m.id);
    if (it != w.messageBoxes.end()) {
        if (it->state != kDialogAnswered) return std::nullopt;
        answer = it->answer;
        w.messageBoxes.erase(it);
        showFirstWaiting(w.messageBoxes);
    }
    frame.dialogWaiting = 0;
    // Three-button boxes need more than true or false: answer 1 stores 0 and answer 2 stores 1,
    // both with a false result. Answer 0 returns true and leaves the temp alone.
    if (kind == 2 && answer != 0) resultTemp = answer == 1 ? 0 : 1;
    return answer == 0;
}

// Shared course of the two pickers: `fill` copies the choices from the stack object's first array
// into the request, and `take` writes the chosen one back into that array. An answer of 0 or a
// lost request gives false and leaves the array as it was.
template <class Request, class Fill, class Take>
std::optional<bool> Execution::choiceDialog(std::vector<Request>& queue, const bhav::Instruction& in, Frame& frame,
                                            Fill fill, Take take) {
    SimObject* s = world().object(frame.stackObject);
    if (!frame.dialogWaiting) {
        if (!s || s->objectArrays.empty()) stop(2, "bad object array", "Dialog picker");
        Request request;
        request.group = dialogTextGroup(in, frame);
        request.sim = me().id;
        request.message = operandWord(in, 13);
        request.caption = in.operands[6];
        fill(request, s->objectArrays[0]);
        queueRequest(queue, std::move(request));
        frame.dialogWaiting = 1;
        return std::nullopt;
    }
    SimObject& m = me();
    const auto it = entryOf(queue, m.id);
    if (it == queue.end()) {
        frame.dialogWaiting = 0;
        return false;
    }
    if (it->state != kDialogAnswered) return std::nullopt;
    const auto answer = it->answer;
    queue.erase(it);
    showFirstWaiting(queue);
    frame.dialogWaiting = 0;
    if (answer == 0) return false;
    // The stack object is looked up anew on each run and may be gone by now; the choice then still
    // counts as made but is stored nowhere.
    if (s && !s->objectArrays.empty()) take(s->objectArrays[0], answer);
    return true;
}

std::optional<bool> Execution::objectChoiceDialog(const bhav::Instruction& in, Frame& frame) {
    return choiceDialog(
        world().objectChoices, in, frame,
        [](ObjectChoiceRequest& r, const std::vector<std::int16_t>& a) { r.objects = a; },
        [](std::vector<std::int16_t>& a, std::int16_t chosen) { a = {chosen}; });
}

std::optional<bool> Execution::guidChoiceDialog(const bhav::Instruction& in, Frame& frame) {
    return choiceDialog(
        world().guidChoices, in, frame,
        [](GuidChoiceRequest& r, const std::vector<std::int16_t>& a) {
            // A GUID takes two entries, low half first: 0x5678, 0x1234 gives 0x12345678. An odd
            // entry at the end is ignored.
            for (std::size_t k = 0; k + 1 < a.size(); k += 2)
                r.guids.push_back(static_cast<std::uint16_t>(a[k]) | std::uint32_t{static_cast<std::uint16_t>(a[k + 1])}
                                                                         << 16);
        },
        [](std::vector<std::int16_t>& a, std::uint32_t chosen) {
            // Written back in the same order, so the array holds just the chosen pair.
            a = {static_cast<std::int16_t>(chosen & 0xFFFF), static_cast<std::int16_t>(chosen >> 16)};
        });
}

std::optional<bool> Execution::appearanceDialog(Frame& frame) {
    World& w = world();
    SimObject& m = me();
    if (!frame.dialogWaiting) {
        queueRequest(w.appearanceRequests, AppearanceRequest{m.id, kDialogWaiting, 0});
        frame.dialogWaiting = 1;
        return std::nullopt;
    }
    const auto it = entryOf(w.appearanceRequests, m.id);
    if (it == w.appearanceRequests.end()) {
        frame.dialogWaiting = 0;
        return false;
    }
    if (it->state != kDialogAnswered) return std::nullopt;
    const bool accepted = it->answer != 0;
    w.appearanceRequests.erase(it);
    showFirstWaiting(w.appearanceRequests);
    frame.dialogWaiting = 0;
    return accepted;
}

// Temps 0 to 3 name the neighbors. One without a saved record leaves a 0 in its place, and with
// none left the result is true without asking.
std::optional<bool> Execution::neighborDialog(Frame& frame) {
    if (!frame.dialogWaiting) {
        std::array<std::int16_t, 4> ids{};
        bool any = false;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::int16_t v = thread->temps[i];
            if (v != 0 && world().savedNeighborRecord(v)) {
                ids[i] = v;
                any = true;
            }
        }
        if (!any) return true;
        World& w = world();
        w.askNeighborDialog(me().id, ids);
        frame.dialogWaiting = 1;
        return std::nullopt;
    }
    World& w = world();
    const auto answer = w.neighborDialogAnswer(me().id);
    // Tests that an answer exists, not that it is yes, so a no ends the wait too.
    if (answer) frame.dialogWaiting = 0;
    return answer;
}

} // namespace vm_detail

} // namespace ts2::sim
