// The behaviour code's pickers and panels on a lot: the phone book, the object type picker, the
// baby names dialog and the Change Appearance dialog. Each opens for its queue's shown request and
// holds the simulation paused while open; a dialog whose script is missing answers at once with
// its fallback so the simulation never waits on it.

#include "app/lot/lot_dialogs.hpp"
#include "app/lot/shown_lot.hpp"

#include "app/game/game.hpp"
#include "app/lot/lot_life.hpp"

#include "diagnostics/log.hpp"
#include "platform/platform_window.hpp"
#include "sim/dialog_requests.hpp"

#include <algorithm>

namespace app {

namespace log = ts2::log;

namespace {

// Finds the first request in the shown state, so when several are shown the earliest in the queue
// is served. The pointer goes straight into the vector: use it before anything adds to or erases
// from the queue.
template <class Request>
Request* shownRequest(std::vector<Request>& queue) {
    const auto it =
        std::find_if(queue.begin(), queue.end(), [](const Request& r) { return r.state == ts2::sim::kDialogShown; });
    return it == queue.end() ? nullptr : &*it;
}

// Stores the answer before the state moves on. Once answered, shownRequest no longer finds the
// request, and the next update call sees it as gone.
template <class Request, class Answer>
void answerRequest(Request& request, Answer answer) {
    request.answer = answer;
    request.state = ts2::sim::kDialogAnswered;
}

} // namespace

void ShownLot::openLotDialog(PauseRecord& record) {
    // The pause state must be recorded before the next line sets it. The other way round the
    // record would hold true, and closing the dialog would leave a running simulation paused. The
    // caller must have checked lotLife.
    record.open(lotLife->paused());
    lotLife->setPaused(true);
}

// Counterpart of openLotDialog. The earlier pause state is put back only if the record yields one,
// so a simulation that was already paused when the dialog opened stays paused after it closes.
template <class Dialog>
void ShownLot::closeLotDialog(Dialog& dialog, PauseRecord& record) {
    dialog.close(game.screen);
    if (const auto paused = record.close(); paused && lotLife) lotLife->setPaused(*paused);
}

// Looks in phonePortraits first and makes the picture only on a miss. A null result is not stored,
// so a portrait that could not be made is tried again at the next call. The cache and the dialog
// rows share one block of pixels.
std::shared_ptr<const ts2::tga::Pixels> ShownLot::phonePortrait(std::int16_t sim) {
    if (const auto found = phonePortraits.find(sim); found != phonePortraits.end()) return found->second;
    if (!lotLife) return nullptr;
    auto picture = game.lotUi.simPortrait(*lotLife, sim);
    if (!picture) return nullptr;
    auto shared = std::make_shared<const ts2::tga::Pixels>(std::move(*picture));
    phonePortraits.emplace(sim, shared);
    return shared;
}

// Closes the four dialogs without answering their requests. The update methods go by the request
// and not by the window, so a request that is still shown makes its update method open the dialog
// again.
void ShownLot::closeLotDialogs() {
    closeLotDialog(babyNamesDialog, babyNamesPause);
    closeLotDialog(phoneBookDialog, phoneBookPause);
    closeLotDialog(objectTypePicker, objectTypePause);
    closeLotDialog(changeAppearanceDialog, appearancePause);
    closeSimDialog(true);
    simDialogWaitStart.reset();
}

bool ShownLot::lotDialogOpen() const {
    // The dialogs are asked directly, while simDialogWindow and objectErrorWindow hold a window
    // number in which a negative value means no window is open.
    return babyNamesDialog.isOpen() || phoneBookDialog.isOpen() || objectTypePicker.isOpen() ||
           changeAppearanceDialog.isOpen() || simDialogWindow >= 0 || objectErrorWindow >= 0 ||
           game.messageBox.isOpen();
}

// Driven by the list of newborns awaiting a name rather than by a request queue: an empty list
// closes the dialog, a filled one opens it or, failing that, settles the names at once.
void ShownLot::updateBabyNames() {
    if (!lotLife) return;
    auto& world = lotLife->simulation().world;
    const std::vector<std::int16_t> ids = world.pendingNaming();
    if (ids.empty()) {
        // The pause record is tested as well as the window, so the simulation is released even if
        // the window has already gone.
        if (babyNamesDialog.isOpen() || babyNamesPause.recorded) closeLotDialog(babyNamesDialog, babyNamesPause);
        return;
    }
    if (babyNamesDialog.isOpen()) return;
    // Id 0 stands for no second baby and is skipped when the entries are built. With ids {12} this
    // gives a = 12 and b = 0, hence one entry.
    const std::int16_t a = ids[0], b = ids.size() > 1 ? ids[1] : 0;
    const auto personData = [this](std::int16_t sim, int index) -> std::int16_t {
        const auto data = lotLife->personData(sim);
        // An index past the end reads as 0, so a Sim with short or missing person data is treated
        // as having a zero there. A negative index turns into a huge unsigned one and gives 0 too.
        return static_cast<std::size_t>(index) < data.size() ? data[static_cast<std::size_t>(index)] : 0;
    };
    if (babyNamesDialogWanted(a, b, personData)) {
        std::vector<BabyName> entries;
        for (const std::int16_t id : {a, b}) {
            if (id == 0) continue;
            const auto name = world.objectNames.find(id);
            // The flag is true only when value 65 of the person data is exactly 1. A baby without
            // an entry in objectNames starts with an empty name.
            entries.push_back(
                {personData(id, 65) == 1, name == world.objectNames.end() ? std::string() : name->second});
        }
        game.cancelCameraDrags();
        if (babyNamesDialog.open(game.screen, game.uiWidth, game.uiHeight, entries)) {
            openLotDialog(babyNamesPause);
            return;
        }
    }
    log::warnOnce("baby names: only the baby and twins panels are shown so far, other names are kept", __FILE__,
                  __LINE__);
    // Reached when the dialog is not wanted for these babies and also when it failed to open. The
    // empty list passes no typed names, where the OK button passes those from the dialog.
    world.nameNewborns(true, {});
}

// Meant to be called repeatedly. The shown request decides each time whether the book is closed,
// refreshed or opened, so an answer given in lotDialogPointer needs no other signal.
void ShownLot::updatePhoneBook() {
    if (!lotLife) return;
    auto& simulation = lotLife->simulation();
    ts2::sim::ObjectChoiceRequest* request = shownRequest(simulation.world.objectChoices);
    if (!request) {
        if (phoneBookDialog.isOpen() || phoneBookPause.recorded) closeLotDialog(phoneBookDialog, phoneBookPause);
        return;
    }
    if (phoneBookDialog.isOpen()) {
        // Portraits are asked for again while the book is open, so one that was not available when
        // the rows were built can still appear.
        phoneBookDialog.updatePortraits(game.screen, [this](std::int16_t sim) { return phonePortrait(sim); });
        // The platform clock counts nanoseconds and the list works in milliseconds: 2,500,000,000
        // becomes 2500. lotDialogPointer hands its presses the same unit, and the two must agree.
        phoneBookDialog.list.tick(ts2::platform::ticksNs() / 1'000'000);
        return;
    }
    // phoneBookRows takes pictures by value, so this wrapper copies the shared pixels and turns a
    // null pointer into an empty optional.
    const auto portraitOf = [this](std::int16_t sim) -> std::optional<ts2::tga::Pixels> {
        if (const auto shared = phonePortrait(sim)) return *shared;
        return std::nullopt;
    };
    // The phone book weighs the first two relationship values and reads the flag word, value 2.
    std::vector<RelationshipEntry> relationships;
    for (const auto& r : lotLife->relationshipsOf(request->sim)) {
        RelationshipEntry& entry = relationships.emplace_back();
        entry.other = r.neighbor;
        entry.first = r.value0;
        entry.second = r.value1;
        // The cast keeps the low 16 bits unchanged, so a value2 of -1 becomes 0xFFFF and each flag
        // can be tested without sign trouble.
        entry.flags = static_cast<std::uint16_t>(r.value2);
    }
    auto rows = phoneBookDialogRows(phoneBookRows(
        request->objects, relationships, [this](std::int16_t sim) { return lotLife->namesOf(sim); }, portraitOf));
    // The finished rows get the shared pointer from the cache, the same kind of portrait that
    // updatePortraits supplies later.
    for (auto& row : rows) row.portrait = phonePortrait(row.id);
    game.cancelCameraDrags();
    if (phoneBookDialog.open(game.screen, game.uiWidth, game.uiHeight,
                             requestText(simulation.codeSource, request->group, request->caption),
                             requestText(simulation.codeSource, request->group, request->message), std::move(rows))) {
        openLotDialog(phoneBookPause);
        return;
    }
    log::warnOnce("phone book: its UI script is missing, the first Sim is called", __FILE__, __LINE__);
    // An empty list is answered with 0, the same value the pointer code sends when the book is
    // closed without a choice.
    answerRequest(*request, request->objects.empty() ? std::int16_t{0} : request->objects.front());
}

// Follows the same course as updatePhoneBook, with type ids in place of Sims: no request closes
// the picker, an open picker only ticks its list, and otherwise the rows are built and the picker
// opened.
void ShownLot::updateObjectTypePicker() {
    if (!lotLife) return;
    auto& simulation = lotLife->simulation();
    ts2::sim::GuidChoiceRequest* request = shownRequest(simulation.world.guidChoices);
    if (!request) {
        if (objectTypePicker.isOpen() || objectTypePause.recorded) closeLotDialog(objectTypePicker, objectTypePause);
        return;
    }
    if (objectTypePicker.isOpen()) {
        objectTypePicker.list.tick(ts2::platform::ticksNs() / 1'000'000);
        return;
    }
    std::vector<ObjectTypePicker::Item> rows;
    for (const std::uint32_t guid : request->guids) {
        const auto* definition = simulation.codeSource.definition(guid);
        if (!definition) {
            log::warnOnce("object type picker: an unknown object type is left out of the list (UI-57)", __FILE__,
                          __LINE__);
            // Skipping the type keeps the definition from being dereferenced while null; the
            // remaining rows keep the order of the request.
            continue;
        }
        // A type without catalog text still gets a row with an empty label, so it can be picked.
        rows.push_back({guid, simulation.codeSource.catalogText(definition->group, definition->type.word(41), 0)
                                  .value_or(std::string())});
    }
    // The requesting Sim's object shows no picture yet: pictures of objects come with the lot's
    // object thumbnails.
    game.cancelCameraDrags();
    if (objectTypePicker.open(game.screen, game.uiWidth, game.uiHeight,
                              requestText(simulation.codeSource, request->group, request->caption),
                              requestText(simulation.codeSource, request->group, request->message), std::move(rows),
                              std::nullopt)) {
        openLotDialog(objectTypePause);
        return;
    }
    log::warnOnce("object type picker: its UI script is missing, the first type is picked", __FILE__, __LINE__);
    // As with the phone book, an empty list is answered with 0, which is also what closing the
    // picker without a choice sends.
    answerRequest(*request, request->guids.empty() ? std::uint32_t{0} : request->guids.front());
}

void ShownLot::updateChangeAppearance() {
    if (!lotLife) return;
    auto& world = lotLife->simulation().world;
    ts2::sim::AppearanceRequest* request = shownRequest(world.appearanceRequests);
    if (!request) {
        // The record test matters when the dialog was closed for a change of Sim and could not be
        // opened again: the window is gone then, but the simulation is still held paused.
        if (changeAppearanceDialog.isOpen() || appearancePause.recorded)
            closeLotDialog(changeAppearanceDialog, appearancePause);
        return;
    }
    // When the shown request has moved to another Sim, the dialog is closed directly and not
    // through closeLotDialog. The simulation therefore stays paused, and the code below sets the
    // dialog up for the new Sim in the same call.
    if (changeAppearanceDialog.isOpen() && appearanceSim != request->sim) changeAppearanceDialog.close(game.screen);
    if (changeAppearanceDialog.isOpen()) {
        changeAppearanceDialog.tick(game.screen);
        return;
    }
    game.cancelCameraDrags();
    if (changeAppearanceDialog.open(game.screen, game.uiWidth, game.uiHeight)) {
        // Remembers whose look is being edited. answerChangeAppearance compares it with the
        // request, so that changes made for one Sim are not applied on behalf of another.
        appearanceSim = request->sim;
        // The Sim's hair choices, makeup and pictures come with its body and looks: until then the
        // dialog lists none and shows the Sim's parts as they are.
        changeAppearanceDialog.setOverlaySource({}, {});
        changeAppearanceDialog.setUp(game.screen, std::string(), {}, {});
        changeAppearanceDialog.enableCategories(game.screen, {});
        openLotDialog(appearancePause);
        return;
    }
    log::warnOnce("Change Appearance: its UI script is missing, the look is left as it is", __FILE__, __LINE__);
    // The answer 0 is the one a cancelled dialog gives, so a missing script counts as no change.
    answerRequest(*request, std::uint8_t{0});
}

// Applies the edits, answers the request and closes, in that order, because the edits are read
// from the dialog's own fields. The caller must make sure that lotLife exists.
void ShownLot::answerChangeAppearance(bool accepted) {
    ChangeAppearanceDialog& dialog = changeAppearanceDialog;
    ts2::sim::AppearanceRequest* request = shownRequest(lotLife->simulation().world.appearanceRequests);
    // All four conditions must hold before the Sim is touched: the player accepted, the request is
    // still shown, it is for the Sim being edited, and something was changed.
    if (accepted && request && request->sim == appearanceSim && dialog.hasChanges()) {
        lotLife->setHair(appearanceSim, dialog.parts, dialog.tone);
        if (dialog.makeupChanged) lotLife->setFace(appearanceSim, dialog.worn);
        pendingPortrait = appearanceSim;
    }
    // The answer follows the button and not the edits: accepting without a change still answers 1.
    if (request) answerRequest(*request, std::uint8_t{accepted ? std::uint8_t{1} : std::uint8_t{0}});
    // beginDrag goes together with hiding the cursor, so closing in the middle of a drag has to
    // bring it back.
    if (dialog.dragging) ts2::platform::showCursor();
    closeLotDialog(dialog, appearancePause);
}

// Returns true when the event is used up here. The order of the blocks sets the priority: naming a
// baby comes before the pie menu, and the wheel for the lists comes last.
bool ShownLot::lotKeyEvent(const ts2::platform::Event& e) {
    using ts2::platform::EventKind;
    using ts2::platform::Key;
    // While a message box is open, typing does not reach the name field beneath it.
    if (babyNamesDialog.isOpen() && !game.messageBox.isOpen()) {
        if (e.kind == EventKind::KeyDown) {
            babyNamesDialog.key(game.screen, e.key);
            return true;
        }
        if (e.kind == EventKind::Text) {
            babyNamesDialog.typeText(game.screen, e.text);
            return true;
        }
    }
    if (pieMenu.isOpen() && e.kind == EventKind::KeyDown) {
        // Tab turns the page, Shift alone leaves the menu as it is, and other keys close it. The
        // key press is used up in all three cases.
        if (e.key == Key::Tab) pieMenu.nextPage();
        else if (e.key != Key::Shift) pieMenu.close();
        return true;
    }
    if (e.kind == EventKind::Wheel && (phoneBookDialog.isOpen() || objectTypePicker.isOpen())) {
        const int ux = game.uiCoordinate(e.x), uy = game.uiCoordinate(e.y);
        // Only the direction of the wheel is kept, so movements of 3 and of 0.5 both scroll by one
        // step.
        const int turn = e.wheel > 0 ? 1 : e.wheel < 0 ? -1 : 0;
        if (phoneBookDialog.isOpen()) phoneBookDialog.list.wheel(ux, uy, turn);
        else objectTypePicker.list.wheel(ux, uy, turn);
        return true;
    }
    return false;
}

// Once one of these dialogs is open the answer is true even if nothing was hit, which keeps the
// pointer from reaching the lot behind it. The first open dialog in this order gets the event.
bool ShownLot::lotDialogPointer(const ts2::platform::Event& e, int ux, int uy, bool leftHeld) {
    using ts2::platform::EventKind;
    constexpr int kCursorArrow = 1, kCursorRotate = 27;
    const bool move = e.kind == EventKind::MouseMove;
    const bool leftPress = e.kind == EventKind::ButtonDown && e.button == 0;
    const bool leftRelease = e.kind == EventKind::ButtonUp && e.button == 0;
    const std::uint64_t nowMs = ts2::platform::ticksNs() / 1'000'000;
    const auto screenClick = [&]() -> std::optional<int> {
        // The screen needs presses, moves and releases to work out a click, so it is called for
        // events that cannot be one. It takes the time in seconds, unlike the lists, and a
        // negative result counts as no click.
        const auto clicked =
            game.screen.handleMouse(ux, uy, leftHeld, static_cast<double>(ts2::platform::ticksNs()) / 1e9);
        if (clicked && *clicked >= 0) return clicked;
        return std::nullopt;
    };
    if (babyNamesDialog.isOpen()) {
        setCursor(kCursorArrow);
        if (leftPress) babyNamesDialog.mouseDown(game.screen, ux, uy);
        if (move) babyNamesDialog.mouseMoved(game.screen, ux);
        if (leftRelease) babyNamesDialog.dragging = false;
        if (const auto clicked = screenClick(); clicked && babyNamesDialog.isOkButton(game.screen, *clicked)) {
            // The typed names are taken while the dialog is still open, before closing it can
            // disturb them.
            const std::vector<std::string> names = babyNamesDialog.names();
            closeLotDialog(babyNamesDialog, babyNamesPause);
            if (lotLife) lotLife->simulation().world.nameNewborns(true, names);
        }
        return true;
    }
    if (phoneBookDialog.isOpen() || objectTypePicker.isOpen()) {
        setCursor(kCursorArrow);
        OptionsList& list = phoneBookDialog.isOpen() ? phoneBookDialog.list : objectTypePicker.list;
        // A press that the list uses ends here, so the screen does not handle the same press a
        // second time.
        if (leftPress && list.mouseDown(ux, uy, nowMs)) return true;
        if (move) list.mouseMoved(ux, uy);
        if (leftRelease) list.mouseUp(ux, uy);
        const auto clicked = screenClick();
        if (!clicked || !lotLife) return true;
        auto& world = lotLife->simulation().world;
        if (phoneBookDialog.isOpen()) {
            std::optional<std::int16_t> answer;
            // A true result means the dialog is finished. An empty answer then stands for no
            // choice and is sent as 0. The dialog closes even if no request is shown any more.
            if (phoneBookDialog.clicked(game.screen, *clicked, answer)) {
                if (ts2::sim::ObjectChoiceRequest* request = shownRequest(world.objectChoices))
                    answerRequest(*request, answer.value_or(std::int16_t{0}));
                closeLotDialog(phoneBookDialog, phoneBookPause);
            }
        } else {
            std::optional<std::uint32_t> choice;
            if (objectTypePicker.clicked(game.screen, *clicked, choice)) {
                if (ts2::sim::GuidChoiceRequest* request = shownRequest(world.guidChoices))
                    answerRequest(*request, choice.value_or(std::uint32_t{0}));
                closeLotDialog(objectTypePicker, objectTypePause);
            }
        }
        return true;
    }
    if (changeAppearanceDialog.isOpen()) {
        ChangeAppearanceDialog& dialog = changeAppearanceDialog;
        // During a drag the view takes all pointer events and the screen's buttons get none, until
        // the left button is released.
        if (dialog.dragging) {
            if (move) dialog.drag(ux);
            if (leftRelease) {
                const auto [cx, cy] = dialog.endDrag(game.screen);
                ts2::platform::showCursor();
                // endDrag gives the cursor's place in UI units while the window wants its own,
                // hence the scale: 300, 200 at a scale of 2 moves the cursor to 600, 400.
                if (auto* window = ts2::platform::mouseFocusWindow())
                    window->warpMouse(static_cast<float>(cx) * game.uiScale, static_cast<float>(cy) * game.uiScale);
            }
            return true;
        }
        // Tested before the click handling, so a press on the view turns the Sim and is not
        // offered to the screen. The cursor stays hidden until the drag ends or the dialog closes.
        if (leftPress && dialog.isOverView(game.screen, ux, uy)) {
            dialog.beginDrag(ux);
            ts2::platform::hideCursor();
            return true;
        }
        setCursor(dialog.isOverView(game.screen, ux, uy) ? kCursorRotate : kCursorArrow);
        if (const auto clicked = screenClick()) {
            const auto result = dialog.clicked(game.screen, *clicked);
            // The lotLife test belongs here because answerChangeAppearance uses it without
            // checking.
            if (result.finished && lotLife) answerChangeAppearance(result.accepted);
        }
        return true;
    }
    return false;
}

} // namespace app
