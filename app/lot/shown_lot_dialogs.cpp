// The behaviour code's pickers and panels on a lot: the phone book, the object type picker, the
// baby names dialog and the Change Appearance dialog. Each opens for its queue's shown request and
// holds the simulation paused while open; a dialog whose script is missing answers at once with
// its fallback so the simulation never waits on it.

#include "app/lot/lot_dialogs.hpp"
#include "app/lot/shown_lot.hpp"

#include "app/game/game.hpp"
#include "app/lot/lot_life.hpp"

#include "diagnostics/log.hpp"
#include "sim/dialog_requests.hpp"

#include <algorithm>

namespace app {

namespace log = ts2::log;

namespace {

template <class Request>
Request* shownRequest(std::vector<Request>& queue) {
    const auto it =
        std::find_if(queue.begin(), queue.end(), [](const Request& r) { return r.state == ts2::sim::kDialogShown; });
    return it == queue.end() ? nullptr : &*it;
}

template <class Request, class Answer>
void answerRequest(Request& request, Answer answer) {
    request.answer = answer;
    request.state = ts2::sim::kDialogAnswered;
}

} // namespace

void ShownLot::openLotDialog(PauseRecord& record) {
    record.open(lotLife->paused());
    lotLife->setPaused(true);
}

void ShownLot::closeLotDialog(ScriptDialog& dialog, PauseRecord& record) {
    dialog.close(game.screen);
    if (const auto paused = record.close(); paused && lotLife) lotLife->setPaused(*paused);
}

void ShownLot::closeLotDialogs() {
    closeLotDialog(babyNamesDialog, babyNamesPause);
    closeLotDialog(phoneBookDialog, phoneBookPause);
    closeLotDialog(objectTypePicker, objectTypePause);
    closeLotDialog(changeAppearanceDialog, appearancePause);
    closeSimDialog(true);
    simDialogWaitStart.reset();
}

bool ShownLot::lotDialogOpen() const {
    return babyNamesDialog.isOpen() || phoneBookDialog.isOpen() || objectTypePicker.isOpen() ||
           changeAppearanceDialog.isOpen() || simDialogWindow >= 0 || objectErrorWindow >= 0 ||
           game.messageBox.isOpen();
}

void ShownLot::updateBabyNames() {
    if (!lotLife) return;
    auto& world = lotLife->simulation().world;
    const std::vector<std::int16_t> ids = world.pendingNaming();
    if (ids.empty()) {
        if (babyNamesDialog.isOpen() || babyNamesPause.recorded) closeLotDialog(babyNamesDialog, babyNamesPause);
        return;
    }
    if (babyNamesDialog.isOpen()) return;
    const std::int16_t a = ids[0], b = ids.size() > 1 ? ids[1] : 0;
    const auto personData = [this](std::int16_t sim, int index) -> std::int16_t {
        const auto data = lotLife->personData(sim);
        return static_cast<std::size_t>(index) < data.size() ? data[static_cast<std::size_t>(index)] : 0;
    };
    if (babyNamesDialogWanted(a, b, personData)) {
        std::vector<BabyNameEntry> entries;
        for (const std::int16_t id : {a, b}) {
            if (id == 0) continue;
            const auto name = world.objectNames.find(id);
            entries.push_back(
                {personData(id, 65) == 1, name == world.objectNames.end() ? std::string() : name->second});
        }
        game.cancelCameraDrags();
        if (babyNamesDialog.open(game.screen, game.uiWidth, game.uiHeight, std::move(entries))) {
            openLotDialog(babyNamesPause);
            return;
        }
    }
    log::warnOnce("baby names: only the baby and twins panels are shown so far, other names are kept", __FILE__,
                  __LINE__);
    world.nameNewborns(true, {});
}

void ShownLot::updatePhoneBook() {
    if (!lotLife) return;
    auto& simulation = lotLife->simulation();
    ts2::sim::ObjectChoiceRequest* request = shownRequest(simulation.world.objectChoices);
    if (!request) {
        if (phoneBookDialog.isOpen() || phoneBookPause.recorded) closeLotDialog(phoneBookDialog, phoneBookPause);
        return;
    }
    const auto portraitOf = [this](std::int16_t sim) { return game.lotUi.simPortrait(*lotLife, sim); };
    if (phoneBookDialog.isOpen()) {
        phoneBookDialog.update(portraitOf);
        return;
    }
    auto rows = phoneBookRows(
        request->objects, lotLife->relationshipsOf(request->sim),
        [this](std::int16_t sim) { return lotLife->namesOf(sim); }, portraitOf);
    game.cancelCameraDrags();
    if (phoneBookDialog.open(game.screen, game.uiWidth, game.uiHeight,
                             requestText(simulation.codeSource, request->group, request->caption),
                             requestText(simulation.codeSource, request->group, request->message), std::move(rows))) {
        openLotDialog(phoneBookPause);
        return;
    }
    log::warnOnce("phone book: its UI script is missing, the first Sim is called", __FILE__, __LINE__);
    answerRequest(*request, request->objects.empty() ? std::int16_t{0} : request->objects.front());
}

void ShownLot::updateObjectTypePicker() {
    if (!lotLife) return;
    auto& simulation = lotLife->simulation();
    ts2::sim::GuidChoiceRequest* request = shownRequest(simulation.world.guidChoices);
    if (!request) {
        if (objectTypePicker.isOpen() || objectTypePause.recorded) closeLotDialog(objectTypePicker, objectTypePause);
        return;
    }
    if (objectTypePicker.isOpen()) return;
    std::vector<ObjectTypeRow> rows;
    for (const std::uint32_t guid : request->guids) {
        const auto* definition = simulation.codeSource.definition(guid);
        if (!definition) {
            log::warnOnce("object type picker: an unknown object type is left out of the list (UI-57)", __FILE__,
                          __LINE__);
            continue;
        }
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
    answerRequest(*request, request->guids.empty() ? std::uint32_t{0} : request->guids.front());
}

void ShownLot::updateChangeAppearance() {
    if (!lotLife) return;
    auto& world = lotLife->simulation().world;
    ts2::sim::AppearanceRequest* request = shownRequest(world.appearanceRequests);
    if (!request) {
        if (changeAppearanceDialog.isOpen() || appearancePause.recorded)
            closeLotDialog(changeAppearanceDialog, appearancePause);
        return;
    }
    if (changeAppearanceDialog.isOpen() && changeAppearanceDialog.sim != request->sim)
        changeAppearanceDialog.close(game.screen);
    if (changeAppearanceDialog.isOpen()) {
        changeAppearanceDialog.update();
        return;
    }
    std::string name;
    if (const auto names = lotLife->namesOf(lotLife->neighborIdOf(request->sim))) name = names->first;
    game.cancelCameraDrags();
    if (changeAppearanceDialog.open(game.screen, game.uiWidth, game.uiHeight, request->sim, std::move(name))) {
        openLotDialog(appearancePause);
        return;
    }
    log::warnOnce("Change Appearance: its UI script is missing, the look is left as it is", __FILE__, __LINE__);
    answerRequest(*request, std::uint8_t{0});
}

} // namespace app
