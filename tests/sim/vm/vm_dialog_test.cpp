// The Dialog primitive: notifications, the queues and their answers.

#include "../vm_fixture.hpp"

#include "sim/object_defaults.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::test;

namespace {

// Both exits of the dialog instruction leave the tree, so the run's result is the dialog's own
// true or false and no later instruction can hide it.
constexpr std::uint16_t T = bhav::kReturnTrue;
constexpr std::uint16_t F = bhav::kReturnFalse;

// Named operand bytes with zero defaults, so a test spells out just what matters to it. Designated
// initializers must follow the declaration order here, which is not the byte order that dialog()
// writes.
struct DialogBytes {
    std::uint8_t kind = 0, b3 = 0, b4 = 0, caption = 0, flags = 0, textFlags = 0, style1 = 0, style2 = 0, noteKind = 0;
    std::uint16_t message = 0, third = 0;
};

// Packs the fields into the operand of opcode 36. message is low byte first in bytes 13 and 14,
// but third is split around byte 1: 0x0104 would put 4 in byte 0 and 1 in byte 2.
bhav::Instruction dialog(const DialogBytes& d) {
    return op(36, T, F,
              {std::uint8_t(d.third), 0, std::uint8_t(d.third >> 8), d.b3, d.b4, d.kind, d.caption, d.flags,
               d.textFlags, d.style1, d.style2, 0, d.noteKind, std::uint8_t(d.message), std::uint8_t(d.message >> 8)});
}

// Adds a neighborhood, a text table and a second Sim to the base fixture, with every dialog switch
// on. Dialogs that wait need start() and then one step() per pass, with the test writing the
// answer into the world's queue in between. Text entries are numbered from 1, so message 1 is
// "Hello"; 0 gives an empty text.
struct DialogFixture : VmFixture {
    std::shared_ptr<sim::SavedNeighborhood> hood = std::make_shared<sim::SavedNeighborhood>();
    sim::SimObject* other = nullptr;
    DialogFixture() {
        // Slot 3 is the one neighbor set up here; the neighbor dialog and the failure rows rely on
        // other ids being unknown.
        hood->neighbors[3].guid = kSimGuid;
        world.setSavedNeighborhood(hood);
        code.texts[{kSimGroup, 301}] = {"Hello", "Yes", "No", "Maybe", "Caption"};
        world.showsMessageBoxes = world.showsObjectChoices = world.showsGuidChoices = true;
        world.showsAppearanceDialogs = world.showsNeighborDialogs = true;
        other = world.newObject(kSimGroup, sim->type, 0);
    }
    // One pass of the thread. A result of sleeping means the dialog is still open and the next
    // pass looks at it again.
    sim::RunKind step(sim::SimObject& s) { return vm.runObjectThread(s).kind; }
    // Each call stores its tree under the same id, 0x1001, replacing the last one. Old frames are
    // cleared first so that back() is the new frame, whose stack object is set to obj because the
    // pickers read their choices from its arrays.
    void start(sim::SimObject& s, const bhav::Instruction& in) {
        code.put(kSimGroup, 0x1001, tree("Ask", {in}));
        s.thread.frames.clear();
        startThread(code, s, 0x1001);
        s.thread.frames.back().stackObject = obj->id;
    }
};

TEST(VmDialog, NotificationsAreAddedReplacedAppendedAndRemoved) {
    DialogFixture f;
    // Kind 8 with entry 1: the id goes to temp 2 (byte 7 bits 4..6).
    ASSERT_EQ(f.run({dialog({.kind = 8, .flags = 0x20, .style1 = 1, .message = 1})}).kind, sim::RunKind::returnedTrue);
    ASSERT_EQ(f.world.notifications.size(), 1u);
    const auto id = f.sim->thread.temps[2];
    EXPECT_EQ(id, 1);
    EXPECT_EQ(f.world.notifications[0].text, "Hello");
    EXPECT_EQ(f.world.notifications[0].objectId, f.obj->id); // subject mode 0: the stack object
    EXPECT_EQ(f.world.notifications[0].style1, 1);
    // Entry from temp 0 + 1, appended, with new styles: two changes.
    f.sim->thread.temps[0] = 1;
    const auto before = f.world.notificationChanges;
    // With message left at 0, text flag 0x02 takes the entry from temp 0: 1 + 1 = 2, "Yes", joined
    // to "Hello". Temp 2 still holds id 1 from the first run, which is how the notification is
    // found.
    ASSERT_EQ(f.run({dialog({.kind = 28, .flags = 0x20, .textFlags = 0x02, .style1 = 2})}).kind,
              sim::RunKind::returnedTrue);
    EXPECT_EQ(f.world.notifications[0].text, "HelloYes");
    EXPECT_EQ(f.world.notificationChanges, before + 2);
    // Replace of an unknown id; kind above 2; the 65th notification; id wrap.
    f.sim->thread.temps[2] = 9;
    EXPECT_EQ(f.run({dialog({.kind = 10, .flags = 0x20, .message = 1})}).kind, sim::RunKind::returnedFalse);
    EXPECT_EQ(f.run({dialog({.kind = 8, .noteKind = 3, .message = 1})}).kind, sim::RunKind::returnedFalse);
    EXPECT_EQ(f.world.notifications.size(), 1u);
    // The last id before the wrap: the next one is 1, not 0 or a negative number. One notification
    // plus 64 more leaves 64, and the empty text at the front shows that the old "HelloYes" is
    // gone.
    f.world.lastNotificationId = 0x7FFF;
    for (int i = 0; i < 64; ++i) f.run({dialog({.kind = 8, .flags = 0x20})});
    EXPECT_EQ(f.world.notifications.size(), 64u);
    EXPECT_EQ(f.world.notifications.front().id, 1);
    EXPECT_EQ(f.world.notifications.front().text, "");
    // Kind 4: object id from temp 1, stored as kind 0.
    f.sim->thread.temps[1] = 12;
    // This addition goes over the limit of 64 again and pushes out the front entry, id 1. That is
    // why removing id 1 below answers false.
    f.run({dialog({.kind = 8, .flags = 0x20, .noteKind = 4})});
    EXPECT_EQ(f.world.notifications.back().objectId, 12);
    EXPECT_EQ(f.world.notifications.back().kind, 0);
    // Kind 9 removes by the result temp's id.
    f.sim->thread.temps[2] = 1;
    EXPECT_EQ(f.run({dialog({.kind = 9, .flags = 0x20})}).kind, sim::RunKind::returnedFalse); // already gone
    f.sim->thread.temps[2] = f.world.notifications.back().id;
    EXPECT_EQ(f.run({dialog({.kind = 9, .flags = 0x20})}).kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.world.notifications.size(), 63u);
}

TEST(VmDialog, EveryKindIsAnsweredByTheController) {
    DialogFixture f;
    // A three-button box: the answer 2 makes the result temp 1 and answers false.
    f.start(*f.sim, dialog({.kind = 2, .b3 = 2, .b4 = 3, .caption = 5, .flags = 0x30, .message = 1, .third = 4}));
    EXPECT_EQ(f.step(*f.sim), sim::RunKind::sleeping);
    ASSERT_EQ(f.world.messageBoxes.size(), 1u);
    // A reference into the queue, valid only until the answered request is removed; after that
    // step the test must not use it.
    const auto& box = f.world.messageBoxes[0];
    EXPECT_EQ(box.buttons, (std::vector<std::string>{"Yes", "No", "Maybe"}));
    EXPECT_EQ(box.caption, "Caption");
    EXPECT_EQ(box.message, "Hello");
    EXPECT_EQ(box.state, sim::kDialogShown);
    EXPECT_EQ(f.step(*f.sim), sim::RunKind::sleeping); // not answered yet
    // The test plays the controller: it sets the state and the answer, and the next step reads
    // them, removes the request and ends the tree.
    f.world.messageBoxes[0].state = sim::kDialogAnswered;
    f.world.messageBoxes[0].answer = 2;
    EXPECT_EQ(f.step(*f.sim), sim::RunKind::returnedFalse);
    EXPECT_EQ(f.sim->thread.temps[3], 1);
    EXPECT_TRUE(f.world.messageBoxes.empty());
    // Object choice: the chosen id becomes the stack object's only array entry.
    f.obj->objectArrays = {{f.obj->id, f.sim->id}};
    f.start(*f.sim, dialog({.kind = 6}));
    EXPECT_EQ(f.step(*f.sim), sim::RunKind::sleeping);
    ASSERT_EQ(f.world.objectChoices.size(), 1u);
    EXPECT_EQ(f.world.objectChoices[0].objects, f.obj->objectArrays[0]);
    f.world.objectChoices[0].state = sim::kDialogAnswered;
    f.world.objectChoices[0].answer = f.sim->id;
    EXPECT_EQ(f.step(*f.sim), sim::RunKind::returnedTrue);
    EXPECT_EQ(f.obj->objectArrays[0], (std::vector<std::int16_t>{f.sim->id}));
    // Object type choice: GUIDs from pairs, an odd last element left out.
    f.obj->objectArrays = {{0x0001, 0x1111, 0x0002, 0x2222, 7}};
    f.start(*f.sim, dialog({.kind = 52}));
    EXPECT_EQ(f.step(*f.sim), sim::RunKind::sleeping);
    // Each pair is low word first: 0x0001 and 0x1111 make 0x11110001. The trailing 7 has no
    // partner. The chosen GUID is written back to the array in the same order.
    EXPECT_EQ(f.world.guidChoices[0].guids, (std::vector<std::uint32_t>{0x11110001, 0x22220002}));
    f.world.guidChoices[0].state = sim::kDialogAnswered;
    f.world.guidChoices[0].answer = 0x22220002;
    EXPECT_EQ(f.step(*f.sim), sim::RunKind::returnedTrue);
    EXPECT_EQ(f.obj->objectArrays[0], (std::vector<std::int16_t>{0x0002, 0x2222}));
    // Change Appearance, refused.
    f.start(*f.sim, dialog({.kind = 21}));
    EXPECT_EQ(f.step(*f.sim), sim::RunKind::sleeping);
    // No answer value is set, so the request's default counts as the refusal.
    f.world.appearanceRequests[0].state = sim::kDialogAnswered;
    EXPECT_EQ(f.step(*f.sim), sim::RunKind::returnedFalse);
    // Neighbor dialog: unknown neighbors dropped; no.
    f.sim->thread.temps = {3, 44, 0, 0, 0, 0, 0, 0};
    f.start(*f.sim, dialog({.kind = 23}));
    EXPECT_EQ(f.step(*f.sim), sim::RunKind::sleeping);
    ASSERT_EQ(f.world.neighborDialogs.size(), 1u);
    EXPECT_EQ(f.world.neighborDialogs[0].neighbors, (std::array<std::int16_t, 4>{3, 0, 0, 0}));
    // Here the refusal is carried by the state itself rather than by an answer value.
    f.world.neighborDialogs[0].state = sim::kDialogAnsweredNo;
    EXPECT_EQ(f.step(*f.sim), sim::RunKind::returnedFalse);
    // Kinds switched off wait one tick and answer true.
    f.world.showsMessageBoxes = false;
    f.start(*f.sim, dialog({.kind = 0}));
    // Nothing is answered between these two steps; the second one finishes by itself.
    EXPECT_EQ(f.step(*f.sim), sim::RunKind::sleeping);
    EXPECT_EQ(f.step(*f.sim), sim::RunKind::returnedTrue);
}

TEST(VmDialog, AQueueShowsOneRequestAndAResetSimsRequestsLeaveIt) {
    DialogFixture f;
    f.start(*f.sim, dialog({.kind = 0, .message = 1}));
    f.start(*f.other, dialog({.kind = 0, .message = 2}));
    // The order of the steps decides the queue: the first Sim to run gets the shown place and the
    // other waits behind it.
    EXPECT_EQ(f.step(*f.sim), sim::RunKind::sleeping);
    EXPECT_EQ(f.step(*f.other), sim::RunKind::sleeping);
    ASSERT_EQ(f.world.messageBoxes.size(), 2u);
    EXPECT_EQ(f.world.messageBoxes[0].state, sim::kDialogShown);
    EXPECT_EQ(f.world.messageBoxes[1].state, sim::kDialogWaiting);
    // The same Sim asking again while its request waits: the new one is dropped.
    sim::vm_detail::queueRequest(f.world.messageBoxes, sim::MessageBoxRequest{.sim = f.other->id, .message = "x"});
    EXPECT_EQ(f.world.messageBoxes[1].message, "Yes");
    // A reset Sim's request leaves the queue; the other's is shown.
    sim::resetObject(f.world, *f.sim, *f.code.definition(kSimGuid), f.code);
    ASSERT_EQ(f.world.messageBoxes.size(), 1u);
    EXPECT_EQ(f.world.messageBoxes[0].sim, f.other->id);
    EXPECT_EQ(f.world.messageBoxes[0].state, sim::kDialogShown);
}

TEST(VmDialog, FailureRows) {
    // kind is the number from kindOf, where 0 is true, 1 is false and 2 is the failure expected in
    // each row.
    struct Case {
        const char* name;
        bhav::Instruction in;
        std::int32_t kind;
        std::string message, detail;
    };
    const std::vector<Case> cases = {
        {"picker without an array", dialog({.kind = 6}), 2, "bad object array", "Dialog picker"},
        {"hidden picker without an array", dialog({.kind = 5}), 2, "bad object array", "Dialog picker"},
        {"neighbor subject unknown", dialog({.kind = 8, .flags = 0x04}), 2, "neighbor not found", "1"},
    };
    for (const auto& c : cases) {
        // A new fixture per row keeps one failure's state out of the next. Clearing the arrays is
        // what makes both picker rows fail; the neighbor row fails on its lookup instead.
        DialogFixture f;
        f.obj->objectArrays.clear();
        auto r = f.run({c.in});
        EXPECT_EQ(kindOf(r), c.kind) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        EXPECT_EQ(r.detail, c.detail) << c.name;
    }
}

} // namespace
