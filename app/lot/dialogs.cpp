// The behaviour code's messages on a lot: the first shown request opens the game's message box,
// the simulation waits paused while it is open, and a button or the time answers it.

#include "app/lot/shown_lot.hpp"

#include "app/game/game.hpp"
#include "app/lot/lot_dialogs.hpp"
#include "app/lot/object_error.hpp"

#include "app/lot/lot_life.hpp"
#include "app/report/diagnostics_startup.hpp"

#include "content/ui_data.hpp"
#include "sim/dialog_requests.hpp"

namespace app {

namespace {

constexpr std::uint32_t kDefaultButtonGroup = 0x7FA7DC7C;
// Forms the high 16 bits of a default button's text number, with the button's own number below:
// button 1 gives 0x8E0001.
constexpr std::uint32_t kDefaultButtonList = 0x8E;

// Takes the first request in queue order that is in the shown state, or null. The pointer leads
// into the simulation's own queue, so writing through it answers the real request; callers look it
// up afresh instead of keeping it.
ts2::sim::MessageBoxRequest* shownMessage(LotLife& life) {
    auto& queue = life.simulation().world.messageBoxes;
    const auto it = std::find_if(queue.begin(), queue.end(), [](const ts2::sim::MessageBoxRequest& r) {
        return r.state == ts2::sim::kDialogShown;
    });
    return it == queue.end() ? nullptr : &*it;
}

} // namespace

// With restore false the recorded pause state stays in simDialogPause and the simulation stays
// paused, because another message is about to take over the box.
void ShownLot::closeSimDialog(bool restore) {
    // The message box is shared with the object error dialog, so it is closed only while its
    // window is still the one opened for this message.
    if (simDialogWindow >= 0 && game.messageBox.isOpen() && game.messageBox.window == simDialogWindow)
        game.closeMessageBox();
    simDialogWindow = -1;
    simDialogShown.reset();
    simDialogAnswerAt.reset();
    if (!restore) return;
    // Goes back to the state from before the message instead of simply running on, so a game that
    // was already paused stays paused.
    if (const auto paused = simDialogPause.close(); paused && lotLife) lotLife->setPaused(*paused);
}

// Brings the box in line with the queue on each call: it closes a box whose request is gone,
// replaces one whose message changed, opens one when the box is free, and answers when the time is
// up.
void ShownLot::updateSimDialog() {
    if (!lotLife) return;
    ts2::sim::MessageBoxRequest* request = shownMessage(*lotLife);
    if (!request) {
        // The pause record is tested too because a message change clears simDialogShown but keeps
        // the pause. If the next request vanishes while waiting for its picture, this still
        // restores the pause state.
        if (simDialogShown || simDialogPause.recorded) closeSimDialog(true);
        return;
    }
    const auto shown = std::make_pair(request->sim, request->message);
    const bool ours = simDialogWindow >= 0 && game.messageBox.isOpen() && game.messageBox.window == simDialogWindow;
    if (ours && simDialogShown != shown) closeSimDialog(false);
    // While some other box is open the request stays in the queue untouched and is tried again on
    // a later call.
    if (!game.messageBox.isOpen()) {
        // A message about a Sim or an object shows its picture; it waits 2 s at most for it.
        std::optional<ts2::tga::Pixels> picture;
        if (request->subject.neighbor != 0 || request->subject.guid != 0) {
            picture = game.lotUi.subjectPicture(*lotLife, request->subject.neighbor, request->subject.guid);
            if (picture)
                if (auto framed = game.framePicture(*picture)) picture = std::move(framed);
            const std::uint64_t now = ts2::platform::ticksNs();
            if (!picture) {
                // The start time is kept between calls, so returning here leaves the request for
                // the next call until 2 s have passed; the box then opens without a picture.
                if (!simDialogWaitStart) simDialogWaitStart = now;
                if (now - *simDialogWaitStart < 2'000'000'000ull) return;
            }
        }
        simDialogWaitStart.reset();
        const auto texts = messageButtonTexts(request->buttons, [this](int number) {
            return game.uiData.text(kDefaultButtonGroup, kDefaultButtonList << 16 | static_cast<std::uint32_t>(number),
                                    1);
        });
        std::vector<MessageButton> buttons;
        // Button ids run on from kSimDialogFirstButton in list order, which lets simDialogClicked
        // get the answer back by subtraction.
        for (std::size_t i = 0; i < texts.size(); ++i)
            buttons.push_back({kSimDialogFirstButton + static_cast<std::uint32_t>(i), texts[i]});
        game.cancelCameraDrags();
        game.messageBox.open(game.screen, game.uiWidth, game.uiHeight, request->caption, request->message, buttons,
                             picture);
        game.orbit.modalOpen = true;
        simDialogWindow = game.messageBox.window;
        simDialogShown = shown;
        // A request of kind 4 gets no answer time and waits for a click. For the others the
        // seconds become nanoseconds to match ticksNs.
        if (request->kind != 4)
            simDialogAnswerAt =
                ts2::platform::ticksNs() + static_cast<std::uint64_t>(messageAutoAnswerSeconds(request->message) * 1e9);
        // The pause state must be recorded before pausing; the other way round it would always
        // read as paused and the simulation would not resume.
        simDialogPause.open(lotLife->paused());
        lotLife->setPaused(true);
        return;
    }
    // Time running out counts as pressing the last button: with three buttons the answer is 2, and
    // with none it is 0.
    if (ours && simDialogAnswerAt && ts2::platform::ticksNs() >= *simDialogAnswerAt)
        answerSimDialog(request->buttons.empty() ? 0 : static_cast<std::uint8_t>(request->buttons.size() - 1));
}

void ShownLot::answerSimDialog(std::uint8_t button) {
    if (lotLife)
        if (ts2::sim::MessageBoxRequest* request = shownMessage(*lotLife)) {
            // Once marked answered, the request is no longer found by shownMessage, so the next
            // update moves on to the next shown one.
            request->answer = button;
            request->state = ts2::sim::kDialogAnswered;
        }
    closeSimDialog(true);
}

// Returns true when the click fell inside one of the two dialogs, even if it hit no button, so the
// caller can treat it as used up.
bool ShownLot::simDialogClicked(int window) {
    if (objectErrorWindow >= 0 && game.messageBox.window == objectErrorWindow &&
        game.screen.isWithin(window, game.messageBox.window)) {
        const std::uint32_t id = game.screen.id(window);
        // The range test needs the ids to ascend from Cancel to Delete; the answer passed on is
        // the distance from Cancel, which is itself 0.
        if (id < kObjectErrorCancel || id > kObjectErrorDelete) return true;
        if (lotLife) lotLife->simulation().answerErrorReport(static_cast<int>(id - kObjectErrorCancel));
        closeObjectError();
        return true;
    }
    if (simDialogWindow < 0 || game.messageBox.window != simDialogWindow ||
        !game.screen.isWithin(window, game.messageBox.window))
        return false;
    const std::uint32_t id = game.screen.id(window);
    if (std::find(game.messageBox.buttonIds.begin(), game.messageBox.buttonIds.end(), id) ==
        game.messageBox.buttonIds.end())
        return true;
    answerSimDialog(static_cast<std::uint8_t>(id - kSimDialogFirstButton));
    return true;
}

void ShownLot::closeObjectError() {
    if (objectErrorWindow >= 0 && game.messageBox.isOpen() && game.messageBox.window == objectErrorWindow)
        game.closeMessageBox();
    objectErrorWindow = -1;
    if (const auto paused = objectErrorPause.close(); paused && lotLife) lotLife->setPaused(*paused);
}

// The front report is only read here and stays queued; the player's choice reaches the simulation
// through answerErrorReport. Nothing opens while another lot dialog is up.
void ShownLot::showObjectError() {
    if (!lotLife || lotDialogOpen()) return;
    auto& simulation = lotLife->simulation();
    if (simulation.errorReports.empty()) return;
    const auto& queued = simulation.errorReports.front();
    ObjectErrorReport report;
    report.objectId = queued.objectId;
    report.tick = queued.tick;
    report.error = queued.text;
    const auto name = simulation.world.objectNames.find(queued.objectId);
    // The name counts only while the object still exists.
    report.objectName =
        simulation.world.object(queued.objectId) && name != simulation.world.objectNames.end() ? name->second : "?";
    report.treeGroup = queued.result.group;
    report.tree = queued.result.tree;
    report.node = queued.result.node;
    if (report.treeGroup != 0)
        if (const auto tree = simulation.codeSource.tree(report.treeGroup, report.tree)) report.treeName = tree->name;
    report.stack = queued.result.stack;
    // Stays empty without a neighborhood file or when writing fails, so the box text is never
    // given the path of a file that was not written.
    std::optional<std::filesystem::path> saved;
    if (!game.neighborhoodFile.empty()) {
        const auto path = objectErrorFile(game.neighborhoodFile, report.tick);
        if (writeObjectErrorFile(path, objectErrorFileText(report, versionText()))) saved = path;
    }
    game.messageBox.open(game.screen, game.uiWidth, game.uiHeight, "Object Error", objectErrorBoxText(report, saved),
                         {{kObjectErrorCancel, "Cancel"}, {kObjectErrorReset, "Reset"}, {kObjectErrorDelete, "Delete"}},
                         std::nullopt);
    game.orbit.modalOpen = true;
    objectErrorWindow = game.messageBox.window;
    objectErrorPause.open(lotLife->paused());
    lotLife->setPaused(true);
}

} // namespace app
