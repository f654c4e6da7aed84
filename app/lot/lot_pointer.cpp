// Clicks on an entered lot. Every pointer event goes through one fixed order of receivers: the
// lot's dialogs first, then the open pie menu, the drag of the buy hand, the build tools, the
// hand's tools and the hand itself in buy and build mode, the pie menus of live mode, and last
// the lot interface with the camera. The first receiver that takes an event ends its handling.

#include "app/lot/shown_lot.hpp"

#include "app/game/game.hpp"
#include "app/lot/lot_life.hpp"

#include "content/ui_data.hpp"
#include "sim/sim_clock.hpp"
#include "sim/world.hpp"

namespace app {

using ts2::platform::Event;
using ts2::platform::EventKind;

namespace {

constexpr std::uint32_t kUiTexts = 0x7FA7DC7C;
constexpr std::uint32_t kDesignTipTable = 0x8D;
constexpr std::uint32_t kDesignUnpaid = 15; // the object has design choices, the family can't pay
constexpr std::uint32_t kDesignNone = 16;   // the object has none
constexpr std::int64_t kDesignPrice = 15;
constexpr int kDesignTool = 1;
constexpr int kEyedropper = 2;
constexpr int kSledgehammer = 3;
constexpr int kStairsTool = 7;
constexpr int kCursorArrow = 1;
constexpr int kCursorHolding = 26;

} // namespace

void ShownLot::setCursor(int id) {
    currentCursor = id;
    if (game.cursors) game.cursors->set(id);
}

std::optional<ShownLot::WorldPick> ShownLot::pickAt(float x, float y) {
    if (picker.bounds.size() != game.scene.instances.size()) picker.rebuild(game.scene);
    const auto ray = rayThrough(x, y);
    if (!ray) return std::nullopt;
    const auto hit = picker.pick(game.scene, shownInstances, ray->from, ray->direction, &pose);
    if (!hit) return std::nullopt;
    WorldPick pick{*hit, {}};
    for (int i = 0; i < 3; ++i) pick.point[i] = ray->from[i] + ray->direction[i] * hit->distance;
    return pick;
}

bool ShownLot::openGroundMenu(float x, float y) {
    const auto pick = pickAt(x, y);
    if (!pick || !lotLife || pick->hit.instance >= game.scene.instances.size()) return false;
    const ts2::scene::Instance& instance = game.scene.instances[pick->hit.instance];
    if (instance.objectId != 0) return false;
    const bool terrain = instance.name == "terrain";
    const bool floor = instance.kind == ts2::scene::instance_kind::floor && instance.name != "pool water";
    if (!terrain && !floor) return false;
    const std::int32_t level = terrain ? 1 : instance.level - game.scene.lowestLevel() + 1;
    LotLife::GroundClick click = lotLife->groundClicked(pick->point, level);
    if (click.actions.empty()) return false;
    pieMenu.open(std::move(click.actions), click.destination, uiPointer[0], uiPointer[1], game.uiWidth, game.uiHeight);
    return true;
}

void ShownLot::handleLotPointer(const Event& e, float x, float y) {
    const bool move = e.kind == EventKind::MouseMove;
    const bool press = e.kind == EventKind::ButtonDown;
    const bool left = (press || e.kind == EventKind::ButtonUp) && e.button == 0;
    const bool leftPress = left && press;
    const bool leftRelease = left && !press;
    const bool leftHeld = left ? press : (e.buttons & 1) != 0;

    // 1. Where the pointer is in UI units, and Shift for what the pie menu offers. A press that
    // began on a window, and a window that holds the screen, keep the pointer with the interface.
    uiPointer = toUiPoint(x, y);
    const int ux = uiPointer[0], uy = uiPointer[1];
    if (move || press) game.shiftAtPress = e.shift;
    const bool overUi = game.screen.isOverUi(ux, uy) || game.screen.pressed >= 0 || game.screen.modal >= 0;
    const auto screenMouse = [&]() -> std::optional<int> {
        const auto clicked =
            game.screen.handleMouse(ux, uy, leftHeld, static_cast<double>(ts2::platform::ticksNs()) / 1e9);
        if (clicked && *clicked >= 0) return clicked;
        return std::nullopt;
    };
    // 2-8. The lot's dialogs and boxes.
    if (babyNamesDialog.isOpen() && !game.messageBox.isOpen()) {
        lotDialogPointer(e, ux, uy, leftHeld);
        return;
    }
    const bool simDialog =
        simDialogWindow >= 0 && game.messageBox.isOpen() && game.messageBox.window == simDialogWindow;
    if (game.messageBox.isOpen() && !simDialog) {
        setCursor(kCursorArrow);
        if (const auto clicked = screenMouse()) game.windowClicked(*clicked);
        return;
    }
    if (phoneBookDialog.isOpen()) {
        lotDialogPointer(e, ux, uy, leftHeld);
        return;
    }
    if (simDialog) {
        setCursor(kCursorArrow);
        if (const auto clicked = screenMouse())
            if (const auto button = game.messageBox.buttonOf(game.screen, *clicked);
                button && *button >= kSimDialogFirstButton)
                answerSimDialog(static_cast<std::uint8_t>(*button - kSimDialogFirstButton));
        return;
    }
    if (game.lotUi.designGrid.window >= 0) {
        setCursor(kCursorArrow);
        if (const auto clicked = screenMouse()) {
            bool accepted = false;
            if (game.lotUi.designGrid.click(game.screen, *clicked, accepted)) {
                applyDesign(accepted);
            } else if (game.lotUi.designGrid.changed) {
                game.lotUi.designGrid.changed = false;
                previewDesign();
            }
        }
        return;
    }
    if ((objectTypePicker.isOpen() || changeAppearanceDialog.isOpen()) && lotDialogPointer(e, ux, uy, leftHeld)) return;

    // 9. The open pie menu has the pointer.
    if (pieMenu.isOpen()) {
        const int kind = press && e.button == 2 ? 3 : leftPress ? 1 : leftRelease ? 2 : 0;
        const std::int16_t target = pieMenu.object();
        if (const auto chosen = pieMenu.mouse(ux, uy, kind); chosen && lotLife)
            lotLife->tellSelectedSim(target, *chosen);
        if (!pieMenu.isOpen()) worldPointer = std::array<float, 2>{x, y};
        return;
    }

    // 10. The drag of the buy hand turns what it holds; its release puts a moved object down,
    // unless that press picked it up.
    if (dragTurning && lotLife) {
        if (move) {
            dragTurnHand(x, y);
            return;
        }
        if (leftRelease) {
            const bool picked = handPicked;
            dragTurning = pressNotTurned = handPicked = false;
            if (!picked) {
                handClickPoint = {static_cast<int>(x), static_cast<int>(y)};
                handClicked(buyHand.click(*lotLife, 0));
            }
            setCursor(buyHand.holds() ? kCursorHolding : kCursorArrow);
            return;
        }
    }

    const int mode = game.lotUi.mode;
    const bool buyOrBuild = mode == 1 || mode == 2;

    // 11. The current build tool follows the pointer and takes its button.
    if (mode == 2 && toolKind >= BuildTools::kFirstKind && toolKind <= 10) {
        const auto tool = static_cast<std::size_t>(toolKind - BuildTools::kFirstKind);
        const bool dragging = buildTools.dragging[tool];
        if (!overUi || dragging) {
            buildTools.toolPointer[tool] = std::array<float, 2>{x, y};
            if (toolKind == kStairsTool && move) buildTools.stairsMoved = true;
        } else {
            buildTools.toolPointer[tool].reset();
        }
        const auto button = [&](bool down) {
            switch (toolKind) {
            case 4: wallButton(down); break;
            case 5: floorButton(down); break;
            case 6: coveringButton(down); break;
            case 7: stairsButton(down); break;
            case 8: platformButton(down); break;
            case 9: levelButton(down); break;
            default: sculptButton(down); break;
            }
        };
        // A press on the lot starts the tool's drag and its release, wherever it comes, ends it.
        if (leftPress && !overUi) {
            buildTools.dragging[tool] = true;
            button(true);
            return;
        }
        if (leftRelease && dragging) {
            buildTools.dragging[tool] = false;
            button(false);
            return;
        }
    }

    // 12. A press with something in the hand begins the hand's drag.
    if (buyOrBuild && leftPress && !overUi && buyHand.holds()) {
        dragTurning = pressNotTurned = true;
        dragTurnStart = {x, y};
        handPicked = false;
        return;
    }

    // 13. The Design Tool opens on the object pressed and released, when it may edit it and the
    // family can pay.
    if (toolKind == kDesignTool && buyOrBuild && !overUi && left) {
        const auto pick = pickAt(x, y);
        const auto object = static_cast<std::int16_t>(pick ? pick->hit.objectId : 0);
        const bool counts = object != 0 && lotLife && lotLife->hasDesignChoices(object);
        if (leftRelease) {
            if (counts && object == designPressed &&
                game.lotUi.openDesignTool(*lotLife, object, ux, uy, kDesignPrice)) {
                game.lotUi.designObject = object;
                lotLife->keepDesign(object); // what a preview or a cancel puts back
                lotLife->highlightedObject = 0;
                setCursor(kCursorArrow);
            }
            return;
        }
        designPressed = counts ? object : 0;
        if (designPressed != 0) {
            auto& simulation = lotLife->simulation();
            const bool household = simulation.world.householdFamily().has_value() || lotLife->selectedSim() != 0;
            if (household && ts2::sim::familyFunds(simulation.vm.globals) < kDesignPrice) designPressed = 0;
        }
        if (pick && designPressed == 0)
            game.showTip(game.uiData.text(kUiTexts, kDesignTipTable << 16 | (counts ? kDesignUnpaid : kDesignNone), 1),
                         pick->point);
        return;
    }

    // 14. The eyedropper and the sledgehammer act at the release.
    if ((toolKind == kEyedropper || toolKind == kSledgehammer) && buyOrBuild && !overUi && left) {
        if (leftPress) return;
        const auto pick = pickAt(x, y);
        if (toolKind == kSledgehammer && mode == 2 && pick && pick->hit.objectId == 0) {
            // The world keeps no placement index of objects yet, so only parts of the lot are
            // smashed; objects are sold as in buy mode.
            smashAt(pick->hit.instance, pick->point);
            setHoverTip("", {});
            return;
        }
        if (toolKind == kEyedropper && pick) {
            const RailOrArch piece = railOrArchAt(pick->hit.instance, pick->point);
            const auto covering = piece.present ? std::nullopt : coveringAt(pick->hit.instance, pick->point);
            if (piece.present || covering) {
                if (piece.present) game.lotUi.pickWallPiece(piece.id);
                else game.lotUi.pickCovering(covering->key);
                setHoverTip("", {});
                if (lotLife) lotLife->highlightedObject = 0;
                return;
            }
        }
        handClickPoint = {static_cast<int>(x), static_cast<int>(y)};
        objectToolClicked(static_cast<std::int16_t>(pick ? pick->hit.objectId : 0));
        return;
    }

    // 15 has no receiver: the hand has no sell state until the build and buy tools come.
    // 16. A press of the hand: it picks up, buys or puts down what lies under the pointer.
    if (buyOrBuild && leftPress && !overUi) {
        const auto pick = pickAt(x, y);
        const bool heldBefore = buyHand.holds();
        if (lotLife) {
            handClickPoint = {static_cast<int>(x), static_cast<int>(y)};
            handClicked(buyHand.click(*lotLife, static_cast<std::int16_t>(pick ? pick->hit.objectId : 0)));
        }
        grabPoint.reset();
        if (!heldBefore && buyHand.holds()) {
            // The object keeps the point where it was grabbed under the pointer.
            if (const auto at = lotLife ? lotLife->objectPosition(buyHand.heldObject, game.scene) : std::nullopt;
                at && pick) {
                grabPoint = std::array<float, 3>{pick->point[0] - (*at)[0], pick->point[1] - (*at)[1],
                                                 pick->point[2] - (*at)[2]};
                const auto shown = game.currentCamera().project(game.windowWidth, game.windowHeight, *at);
                dragOffset = {shown[0] - x, shown[1] - y};
                heldObjectPoint = *at;
                handDragOffset = true;
            }
            dragTurning = pressNotTurned = handPicked = true;
            dragTurnStart = {x, y};
        }
        setCursor(buyHand.holds() ? kCursorHolding : kCursorArrow);
        return;
    }

    // 17. Live mode: the pie menu of the object under the pointer, else of the ground.
    if (mode == 0 && leftPress && !overUi) {
        if (actionableObject != 0) {
            const std::int16_t target = actionableObject;
            auto actions = lotLife ? lotLife->offeredActions(target, game.shiftAtPress ? 1 : 0)
                                   : std::vector<ts2::sim::PieMenuEntry>{};
            if (!actions.empty()) {
                pieMenu.open(std::move(actions), target, ux, uy, game.uiWidth, game.uiHeight);
                worldPointer.reset();
                setCursor(kCursorArrow);
            }
            return;
        }
        if (openGroundMenu(x, y)) {
            worldPointer.reset();
            setCursor(kCursorArrow);
        }
        return;
    }

    // 18. The lot interface, the camera and the screen's windows.
    game.lotUi.mouseMoved(ux, uy);
    if (left) game.lotUi.mouseButton(ux, uy, leftPress, lotLife.get());
    if (press && e.button == 2)
        if (const auto button = game.screen.buttonAt(ux, uy))
            game.lotAction(game.lotUi.rightClicked(*button, lotLife.get(), e.ctrl));
    if (!overUi) {
        game.orbit.handleEvent(e);
        if (move && (!(e.buttons & 1) || toolKind == kSledgehammer) && !game.rightDrag)
            worldPointer = std::array<float, 2>{x, y};
    } else {
        setCursor(kCursorArrow);
    }
    if (const auto clicked = screenMouse()) {
        // The window click serves the boxes and the main menu over the game; the lot interface
        // answers the rest with its action.
        const bool menu = game.mainMenuOverGame();
        game.windowClicked(*clicked);
        if (!menu) game.lotAction(game.lotUi.windowClicked(*clicked));
    }
}

} // namespace app
