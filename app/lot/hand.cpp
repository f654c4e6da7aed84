// The hand's feedback on a lot: the sounds and costs of its clicks, sales and history steps, and
// the refusal tip.

#include "app/lot/shown_lot.hpp"

#include "app/game/game.hpp"

#include "app/lot/lot_life.hpp"
#include "app/lot/refusal_text.hpp"
#include "audio/system.hpp"
#include "content/ui_data.hpp"

namespace app {

namespace {

constexpr std::uint32_t kUiTexts = 0x7FA7DC7C;
constexpr std::int32_t kSimInSlotReason = 36;

} // namespace

void ShownLot::playUi(const char* name) {
    if (game.audio) game.audio->playUiSound(name);
}

void ShownLot::handClicked(const HandResult& result) {
    switch (result.code) {
    // Both codes set the change flag, but only code 1 with a nonzero amount adds the purchase
    // sound and the cost.
    case 1:
    case 5:
        handChanged = true;
        if (game.audio && result.sound != 0) game.audio->playUiSoundId(result.sound);
        if (result.code == 1 && result.amount != 0) {
            playUi("ui_object_buy");
            costIndicator.show(result.amount, handClickPoint);
        }
        break;
    case 2: playUi("ui_error"); break;
    case 3: refusedHand(result.refusal); break;
    case 4: playUi("ui_object_pickup"); break;
    default: break;
    }
}

// The indicator takes costs, so a refund of 50 is passed as -50, where a purchase of 50 passes 50.
void ShownLot::soldFeedback(std::int64_t refund) {
    handChanged = true;
    playUi("ui_object_sell");
    costIndicator.show(-refund, handClickPoint);
}

void ShownLot::sellHeld() {
    if (!lotLife) return;
    // A refund of zero gives no sound, cost or change flag. The cursor is set back only once the
    // hand is empty, so it stays while something is still held.
    if (const auto refund = buyHand.sellHeld(*lotLife); refund && *refund != 0) soldFeedback(*refund);
    if (!buyHand.holds() && game.cursors) game.cursors->set(1);
}

void ShownLot::sellObject(std::int16_t objectId) {
    if (!lotLife) return;
    // Checked before the sale, so an object with a Sim in its slots never reaches the buy hand.
    if (lotLife->hasSimInSlots(objectId)) {
        refusedHand({kSimInSlotReason, lotLife->leadObjectId(objectId), std::nullopt});
        return;
    }
    if (const auto refund = buyHand.sell(*lotLife, objectId)) soldFeedback(*refund);
}

void ShownLot::undoRedo(bool redo) {
    if (!lotLife) return;
    if (!(redo ? buyHand.redo(*lotLife) : buyHand.undo(*lotLife))) return;
    handChanged = true;
    playUi(redo ? "ui_redo" : "ui_undo");
}

void ShownLot::refusedHand(const HandRefusal& refusal) {
    playUi("ui_error");
    if (!lotLife) return;
    const ts2::sim::SimObject* object = lotLife->object(refusal.object);
    // The key packs the table above the low 16 bits: table 2, number 5 gives 0x20005. An object
    // that can't be found supplies zero for both data words.
    const std::string text = refusalText(
        [this](unsigned table, unsigned number) { return game.uiData.text(kUiTexts, table << 16 | number, 1); },
        refusal.reason, object ? object->data(68) : 0, object ? object->data(106) : 0);
    // The refusal's own point wins over the object's position; without an anchor or a text, the
    // error sound is the only feedback.
    std::optional<std::array<float, 3>> anchor;
    if (refusal.point)
        anchor = lotLife->worldPoint((*refusal.point)[0], (*refusal.point)[1],
                                     static_cast<std::int32_t>((*refusal.point)[2]));
    else anchor = lotLife->objectPosition(refusal.object, game.scene);
    if (anchor && !text.empty()) game.showTip(text, *anchor);
}

} // namespace app
