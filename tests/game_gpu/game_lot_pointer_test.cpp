// Clicks on the sample lot through the game's input handling: the pie menu of live mode, the buy
// hand's drag, the Design Tool with its panel and the eyedropper, the build tools' pointer, and
// the lot's boxes holding the pointer.

#include "game_fixture.hpp"

#include "app/lot/lot_life.hpp"
#include "app/widgets/paged_grid.hpp"
#include "formats/object_data.hpp"
#include "formats/ui_script.hpp"
#include "sim/dialog_requests.hpp"
#include "sim/sim_clock.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>

namespace {

using namespace game_test;

// Lot 1 of the sample entered with its lowest storey and walls down, and the window point over
// the middle of an object's top that the pick finds.
struct LotPointer : GameTest {
    std::int16_t id = 0;
    float x = 0, y = 0;
    // With `wanted`, that object's point; else the first object's.
    void enterLotOne(std::int16_t wanted = 0) {
        openFirstNeighborhood();
        enter(1);
        game->storeys.setWalls(0);
        game->storeys.storey = game->storeys.lowest;
        game->frame();
        ASSERT_TRUE(until([&] { return game->jobsIdle(); }));
        // The first object (no Sim) that the pick finds at the middle of its top.
        game->shownLot->pickAt(0, 0); // the picker's bounds made for the shown scene
        const auto& instances = game->scene.instances;
        for (std::size_t i = 0; i < instances.size() && id == 0; ++i) {
            if (instances[i].objectId == 0 || instances[i].kind != ts2::scene::instance_kind::object) continue;
            const auto& box = game->shownLot->picker.bounds.at(i);
            const auto at = game->orbit.view().project(
                game->windowWidth, game->windowHeight,
                {(box.min[0] + box.max[0]) / 2, (box.min[1] + box.max[1]) / 2, box.max[2] - 0.05f});
            const auto pick = game->shownLot->pickAt(std::floor(at[0]), std::floor(at[1]));
            if (!pick || pick->hit.objectId != instances[i].objectId) continue;
            const auto hit = static_cast<std::int16_t>(pick->hit.objectId);
            if (!game->shownLot->lotLife->object(hit) || game->shownLot->lotLife->isPerson(hit)) continue;
            if (wanted != 0 && hit != wanted) continue;
            id = hit;
            x = std::floor(at[0]);
            y = std::floor(at[1]);
        }
        ASSERT_NE(id, 0);
        const auto ui = game->shownLot->toUiPoint(x, y);
        ASSERT_FALSE(game->screen.isOverUi(ui[0], ui[1]));
    }
    void mode(int m) { game->lotUi.mode = game->shownLot->previousMode = m; }
    void send(EventKind kind, float px, float py, std::uint8_t button = 3, std::uint8_t buttons = 0) {
        Event e;
        e.kind = kind;
        e.x = px;
        e.y = py;
        e.button = button;
        e.buttons = buttons;
        game->handleEvent(e);
    }
    void click(float px, float py) {
        send(EventKind::ButtonDown, px, py, 0, 1);
        send(EventKind::ButtonUp, px, py, 0, 0);
    }
};

// The pie menu drawn over the object: its labels lie at the layout's boxes, and a press and
// release on the first label's box queues that entry for the selected Sim.
TEST_F(LotPointer, APressAndReleaseOnAPieLabelQueuesItsEntry) {
    enterLotOne();
    if (HasFatalFailure()) return;
    mode(0);
    game->shownLot->actionableObject = id;
    send(EventKind::MouseMove, x, y);
    send(EventKind::ButtonDown, x, y, 0, 1);
    send(EventKind::ButtonUp, x, y, 0, 0);
    auto& menu = game->shownLot->pieMenu;
    ASSERT_TRUE(menu.isOpen()) << "the release at the click point is no press of the menu's";
    ASSERT_FALSE(menu.labels.empty());
    const auto& layout = menu.layout;
    std::vector<int> widths;
    for (const auto& label : menu.labels)
        widths.push_back(game->screen.measureText(app::PieMenu::kFont, game->screen.caption(label.text)).first);
    for (std::size_t i = 0; i < menu.labels.size(); ++i) {
        const auto& box = layout.items[i];
        EXPECT_EQ(game->screen.x(menu.labels[i].text), box.left + box.textLeft) << i;
        EXPECT_EQ(game->screen.y(menu.labels[i].text), box.top + box.iconTop) << i;
        EXPECT_TRUE(game->screen.isShown(menu.labels[i].text));
    }
    const std::int16_t sim = game->shownLot->lotLife->selectedSim();
    ASSERT_NE(sim, 0);
    const auto* actor = game->shownLot->lotLife->simulation().world.object(sim);
    ASSERT_NE(actor, nullptr);
    const std::size_t queued = actor->queue.size();
    const auto& first = layout.items[0];
    const float lx = static_cast<float>(first.left + first.width / 2) * game->uiScale;
    const float ly =
        static_cast<float>(first.kind == 1 ? first.top + 10 : first.top + first.height / 2) * game->uiScale;
    const std::string chosen = menu.entries().at(0).name;
    send(EventKind::MouseMove, lx, ly);
    EXPECT_TRUE(game->screen.isVisible(menu.labels[0].highlighted)) << "the hovered label is highlighted";
    send(EventKind::ButtonDown, lx, ly, 0, 1);
    EXPECT_TRUE(menu.isOpen());
    send(EventKind::ButtonUp, lx, ly, 0, 0);
    EXPECT_FALSE(menu.isOpen());
    ASSERT_EQ(actor->queue.size(), queued + 1) << chosen;
    EXPECT_EQ(actor->queue.back().target, id);
}

// The sample chair's menu: its offered entries folded into a sub-menu, the greyed one in its grey
// pieces, at the layout's boxes in layout order; a release on the sub-menu's first label queues
// that entry for the selected Sim.
TEST_F(LotPointer, TheChairsMenuFoldsItsEntriesIntoASubMenuAndGreysOne) {
    enterLotOne(1); // the sample dining chair
    if (HasFatalFailure()) return;
    mode(0);
    game->shownLot->actionableObject = id;
    send(EventKind::MouseMove, x, y);
    send(EventKind::ButtonDown, x, y, 0, 1);
    send(EventKind::ButtonUp, x, y, 0, 0);
    auto& menu = game->shownLot->pieMenu;
    ASSERT_TRUE(menu.isOpen());
    std::vector<std::string> names;
    for (const auto& e : menu.entries()) names.push_back(e.name);
    ASSERT_EQ(names, (std::vector<std::string>{"Sit", "Move/Closer", "Move/Away", "Stand On"}));
    EXPECT_EQ(menu.entries()[0].state, 0u);
    EXPECT_NE(menu.entries()[3].state, 0u) << "the check tree offers it greyed";
    ASSERT_EQ(menu.tree.size(), 3u);
    EXPECT_TRUE(menu.tree[0].leaf);
    EXPECT_FALSE(menu.tree[1].leaf);
    ASSERT_EQ(menu.tree[1].children.size(), 2u);
    EXPECT_EQ(menu.tree[1].children[0].name, "Closer");
    EXPECT_EQ(menu.tree[1].children[1].name, "Away");
    EXPECT_TRUE(menu.tree[2].greyed);

    // In layout order, at the boxes the layout gives the click point and the texts.
    ASSERT_EQ(menu.labels.size(), 3u);
    std::vector<int> widths;
    for (const char* t : {"Sit", "Move", "Stand On"})
        widths.push_back(game->screen.measureText(app::PieMenu::kFont, t).first);
    ASSERT_FALSE(menu.pages.empty());
    const auto expected = ts2::ui::layoutPie(menu.pages[0].x, menu.pages[0].y, widths, menu.lineHeight, 250, 370,
                                             menu.screenWidth, menu.screenHeight, {0, 0, 0});
    ASSERT_EQ(expected.items.size(), 3u);
    const std::array<const char*, 3> texts{"Sit", "Move", "Stand On"};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& b = expected.items[i];
        EXPECT_EQ(game->screen.caption(menu.labels[i].text), texts[i]);
        EXPECT_EQ(game->screen.x(menu.labels[i].text), b.left + b.textLeft) << i;
        EXPECT_EQ(game->screen.y(menu.labels[i].text), b.top + b.iconTop) << i;
        EXPECT_EQ(menu.labels[i].greyed, i == 2) << i;
    }
    // The greyed label's pieces are the grey pictures, the others the first level's.
    const auto middle = [&](int window) {
        const auto& picture =
            game->screen.pictures().at(static_cast<std::size_t>(game->screen.window(window)->picture));
        const std::size_t at = (static_cast<std::size_t>(picture.height / 2) * static_cast<std::size_t>(picture.width) +
                                static_cast<std::size_t>(picture.width / 2)) *
                               4;
        return std::array<int, 3>{picture.rgba.at(at), picture.rgba.at(at + 1), picture.rgba.at(at + 2)};
    };
    ASSERT_GE(menu.labels[2].pointer, 0);
    ASSERT_GE(menu.labels[0].pointer, 0);
    EXPECT_EQ(middle(menu.labels[2].pointer), (std::array<int, 3>{90, 90, 90})) << "0x76000000's grey";
    EXPECT_EQ(middle(menu.labels[0].pointer), (std::array<int, 3>{40, 60, 150})) << "0x98000000's blue";

    // A release on "Move" opens its sub-menu, one on its first label queues "Move/Closer".
    const auto releaseOn = [&](const ts2::ui::PieItemBox& b) {
        const float lx = static_cast<float>(b.left + b.width / 2) * game->uiScale;
        const float ly = static_cast<float>(b.kind == 1 ? b.top + 10 : b.top + b.height / 2) * game->uiScale;
        send(EventKind::MouseMove, lx, ly);
        send(EventKind::ButtonDown, lx, ly, 0, 1);
        send(EventKind::ButtonUp, lx, ly, 0, 0);
    };
    releaseOn(menu.layout.items[1]);
    ASSERT_TRUE(menu.isOpen());
    ASSERT_EQ(menu.labels.size(), 2u);
    EXPECT_EQ(game->screen.caption(menu.labels[0].text), "Closer");
    EXPECT_TRUE(menu.centreShown);
    EXPECT_EQ(game->screen.caption(menu.centreLabel.text), "Move");
    const std::int16_t sim = game->shownLot->lotLife->selectedSim();
    const auto* actor = game->shownLot->lotLife->simulation().world.object(sim);
    ASSERT_NE(actor, nullptr);
    const std::size_t queued = actor->queue.size();
    releaseOn(menu.layout.items[0]);
    EXPECT_FALSE(menu.isOpen());
    ASSERT_EQ(actor->queue.size(), queued + 1);
    EXPECT_EQ(actor->queue.back().number, 1) << "the chair's second interaction";
    EXPECT_EQ(actor->queue.back().name, "Move/Closer");
}

TEST_F(LotPointer, ThePieMenuOfTheHoveredObjectHoldsThePointerUntilAPress) {
    enterLotOne();
    if (HasFatalFailure()) return;
    mode(0);
    game->shownLot->actionableObject = id;
    const std::size_t offered = game->shownLot->lotLife->offeredActions(id, 0).size();
    ASSERT_GT(offered, 0u) << "the sample's object offers the selected Sim something";
    game->shownLot->worldPointer = std::array<float, 2>{1, 1};
    game->shownLot->currentCursor = 45;
    send(EventKind::ButtonDown, x, y, 0, 1);
    ASSERT_TRUE(game->shownLot->pieMenu.isOpen());
    EXPECT_EQ(game->shownLot->pieMenu.object(), id);
    EXPECT_EQ(game->shownLot->pieMenu.entries().size(), offered);
    EXPECT_FALSE(game->shownLot->worldPointer);
    EXPECT_EQ(game->shownLot->currentCursor, 1);

    // An open menu keeps motion from the world; a press closes it and gives the world the pointer.
    ts2::sim::PieMenuEntry entry;
    entry.name = "Sit";
    game->shownLot->pieMenu.open({entry}, id, 10, 10, game->uiWidth, game->uiHeight);
    game->shownLot->worldPointer.reset();
    send(EventKind::MouseMove, x + 5, y);
    EXPECT_TRUE(game->shownLot->pieMenu.isOpen());
    EXPECT_FALSE(game->shownLot->worldPointer);
    send(EventKind::ButtonDown, x + 5, y, 0, 1);
    EXPECT_FALSE(game->shownLot->pieMenu.isOpen());
    EXPECT_EQ(game->shownLot->worldPointer, (std::array<float, 2>{x + 5, y}));
    // With the menu closed a motion with no button held points the world again.
    send(EventKind::ButtonUp, x + 5, y, 0, 0);
    send(EventKind::MouseMove, x + 7, y + 1);
    EXPECT_EQ(game->shownLot->worldPointer, (std::array<float, 2>{x + 7, y + 1}));
    // A right press is the open menu's too, not the camera's; the end of a right drag points the world.
    game->shownLot->pieMenu.open({entry}, id, 10, 10, game->uiWidth, game->uiHeight);
    send(EventKind::ButtonDown, x, y, 2, 2);
    EXPECT_FALSE(game->shownLot->pieMenu.isOpen());
    EXPECT_FALSE(game->rightDrag);
    send(EventKind::ButtonUp, x, y, 2, 0);
    send(EventKind::ButtonDown, x, y, 2, 2);
    ASSERT_TRUE(game->rightDrag);
    send(EventKind::ButtonUp, x + 3, y + 2, 2, 0);
    EXPECT_FALSE(game->rightDrag);
    EXPECT_EQ(game->shownLot->worldPointer, (std::array<float, 2>{x + 3, y + 2}));

    // The ground's menu needs the ground: an object's instance or nothing under the pointer opens none.
    game->shownLot->actionableObject = 0;
    EXPECT_FALSE(game->shownLot->openGroundMenu(x, y));
    EXPECT_FALSE(game->shownLot->pieMenu.isOpen());
    // A press on the terrain opens the menu of what the selected Sim may do there, for the spot
    // lot life made.
    std::optional<std::array<float, 2>> ground;
    for (float gy = 20; gy < 600 && !ground; gy += 40)
        for (float gx = 20; gx < 800 && !ground; gx += 40)
            if (const auto pick = game->shownLot->pickAt(gx, gy);
                pick && game->scene.instances[pick->hit.instance].name == "terrain")
                ground = std::array<float, 2>{gx, gy};
    ASSERT_TRUE(ground);
    game->shownLot->worldPointer = ground;
    send(EventKind::ButtonDown, (*ground)[0], (*ground)[1], 0, 1);
    ASSERT_TRUE(game->shownLot->pieMenu.isOpen()) << "the sample's selected Sim may go to the ground";
    EXPECT_NE(game->shownLot->pieMenu.object(), 0);
    EXPECT_NE(game->shownLot->pieMenu.object(), id);
    EXPECT_FALSE(game->shownLot->worldPointer);
    EXPECT_NE(recentLog().find("level 1: destination"), std::string::npos);
}

TEST_F(LotPointer, TheHandsDragTurnsWhatItHoldsAndItsReleasePutsItDown) {
    enterLotOne();
    if (HasFatalFailure()) return;
    mode(1);
    game->shownLot->buyHand.heldObject = id; // a moved object in the hand
    game->shownLot->heldObjectPoint = game->orbit.target;
    auto& life = *game->shownLot->lotLife;
    auto place = *life.objectPlace(id);
    place.facing = 7; // a facing no drag turns it to
    life.moveObject(id, place);
    send(EventKind::ButtonDown, x, y, 0, 1);
    EXPECT_TRUE(game->shownLot->dragTurning);
    EXPECT_EQ(game->shownLot->dragTurnStart, (std::array<float, 2>{x, y}));
    EXPECT_FALSE(game->shownLot->handPicked);
    EXPECT_TRUE(game->shownLot->buyHand.holds()) << "the press only begins the drag";
    send(EventKind::MouseMove, x + 40, y + 30, 3, 1);
    EXPECT_NE(life.objectFacing(id), 7) << "the drag turned the held object";
    send(EventKind::ButtonUp, x + 40, y + 30, 0, 0);
    EXPECT_FALSE(game->shownLot->dragTurning);
    EXPECT_FALSE(game->shownLot->buyHand.holds());
    EXPECT_EQ(game->shownLot->buyHand.putDowns, 1);
    EXPECT_TRUE(game->shownLot->handChanged);
    EXPECT_EQ(game->shownLot->currentCursor, 1);

    // An empty hand's press picks nothing up here and begins no drag.
    game->shownLot->grabPoint = std::array<float, 3>{1, 2, 3};
    click(x, y);
    EXPECT_FALSE(game->shownLot->buyHand.holds());
    EXPECT_FALSE(game->shownLot->dragTurning);
    EXPECT_FALSE(game->shownLot->grabPoint) << "the grab offset goes with every press of the hand";
    EXPECT_EQ(game->shownLot->buyHand.putDowns, 1);
}

// An object put down somewhere else is picked where it stands now, by its instance's new box,
// and the Delete key sells it from the hand.
TEST_F(LotPointer, AMovedObjectIsPickedWhereItStandsAndDeleteSellsItFromTheHand) {
    enterLotOne();
    if (HasFatalFailure()) return;
    mode(1);
    app::ShownLot& shown = *game->shownLot;
    auto& life = *shown.lotLife;
    const auto instance = std::find_if(game->scene.instances.begin(), game->scene.instances.end(),
                                       [&](const auto& i) { return i.objectId == id; });
    ASSERT_NE(instance, game->scene.instances.end());
    const std::size_t index = static_cast<std::size_t>(instance - game->scene.instances.begin());
    const float height = shown.picker.bounds.at(index).max[2] - shown.picker.bounds.at(index).min[2];
    auto place = *life.objectPlace(id);
    place.x += 1;
    life.moveObject(id, place);
    game->frame();
    const auto& moved = game->scene.instances[index].placement.m;
    const auto at = game->orbit.view().project(game->windowWidth, game->windowHeight,
                                               {moved[3], moved[7], moved[11] + height - 0.05f});
    const auto pick = shown.pickAt(std::floor(at[0]), std::floor(at[1]));
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->hit.objectId, id) << "the moved object is picked where it stands";

    // The hand holding it as a press would have picked it up (the chair's queued Sit keeps a press
    // from it here), the Delete key sells it.
    shown.buyHand.heldObject = id;
    shown.buyHand.origin = life.objectPlace(id);
    Event key;
    key.kind = EventKind::KeyDown;
    key.key = key.physicalKey = ts2::platform::Key::Delete;
    game->handleEvent(key);
    EXPECT_FALSE(shown.buyHand.holds());
    EXPECT_EQ(life.object(id), nullptr) << "sold";
    ASSERT_FALSE(shown.buyHand.undoSteps.empty());
    EXPECT_EQ(shown.buyHand.undoSteps.back().kind, 1) << "a sale the hand can undo";
}

TEST_F(LotPointer, TheDesignToolTipsOverAnObjectItCantEditAndTheEyedropperTakesAtTheRelease) {
    enterLotOne();
    if (HasFatalFailure()) return;
    mode(1);
    game->shownLot->toolKind = 1;
    game->tipStart.reset();
    send(EventKind::ButtonDown, x, y, 0, 1);
    EXPECT_EQ(game->shownLot->designPressed, 0) << "the object has no design choices";
    ASSERT_TRUE(game->tipStart);
    const auto pick = game->shownLot->pickAt(x, y);
    ASSERT_TRUE(pick);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(game->tipAnchor[i], pick->point[i]);
    send(EventKind::ButtonUp, x, y, 0, 0);
    EXPECT_EQ(game->lotUi.designObject, 0);

    // The eyedropper does nothing at the press and takes the object's entry at the release.
    const std::uint32_t guid = game->shownLot->lotLife->object(id)->guid();
    game->shownLot->lotLife->object(id)->objectData[ts2::xobj::objectDataIndex(107)] |= 0x2; // the hand may take it
    game->shownLot->toolKind = 2;
    send(EventKind::ButtonDown, x, y, 0, 1);
    EXPECT_FALSE(game->shownLot->buyHand.holds());
    send(EventKind::ButtonUp, x, y, 0, 0);
    ASSERT_TRUE(game->shownLot->buyHand.holdsNew());
    EXPECT_EQ(*game->shownLot->buyHand.heldGuid, guid);
    EXPECT_EQ(game->shownLot->toolKind, 0);
    EXPECT_EQ(game->shownLot->handClickPoint, (std::array<int, 2>{static_cast<int>(x), static_cast<int>(y)}));
}

TEST_F(LotPointer, BuildToolsFollowThePointerOffTheInterfaceAndKeepTheirPress) {
    enterLotOne();
    if (HasFatalFailure()) return;
    mode(2);
    for (int kind = 4; kind <= 10; ++kind) {
        game->shownLot->toolKind = kind;
        send(EventKind::MouseMove, x + static_cast<float>(kind), y);
        EXPECT_EQ(game->shownLot->buildTools.toolPointer[static_cast<std::size_t>(kind - 4)],
                  (std::array<float, 2>{x + static_cast<float>(kind), y}))
            << kind;
        EXPECT_EQ(game->shownLot->buildTools.stairsMoved, kind >= 7) << kind;
    }

    // A window of the interface under the pointer takes it from the tool, unless the tool drags.
    ts2::uiscript::Element element;
    element.attributes = {{"iid", "IGZWinBMP"}, {"area", "(0,0,40,40)"}, {"winflag_visible", "yes"}};
    const int window = game->screen.addWindows({element}, 0, 0, -1);
    ASSERT_GE(window, 0);
    game->screen.setPicture(window, ts2::tga::Pixels{1, 1, {255, 255, 255, 255}});
    const float over = 10 * game->uiScale;
    ASSERT_TRUE(game->screen.isOverUi(10, 10));
    game->shownLot->toolKind = 5;
    send(EventKind::MouseMove, over, over);
    EXPECT_FALSE(game->shownLot->buildTools.toolPointer[1]);
    game->shownLot->buildTools.dragging[1] = true;
    send(EventKind::MouseMove, over, over);
    EXPECT_EQ(game->shownLot->buildTools.toolPointer[1], (std::array<float, 2>{over, over}));

    // The tool's press ends the handling: the hand that holds something begins no drag.
    game->shownLot->buildTools.dragging[1] = false;
    game->shownLot->buyHand.heldObject = id;
    send(EventKind::ButtonDown, x, y, 0, 1);
    EXPECT_FALSE(game->shownLot->dragTurning);
    send(EventKind::ButtonUp, x, y, 0, 0);
    EXPECT_EQ(game->shownLot->buyHand.putDowns, 0);
}

TEST_F(LotPointer, ABehaviourMessageTakesTheClickOnItsButton) {
    enterLotOne();
    if (HasFatalFailure()) return;
    auto& world = game->shownLot->lotLife->simulation().world;
    queueMessage(world, "Go on?", {"Yes", "No", "Later"});
    game->frame();
    ASSERT_TRUE(game->messageBox.isOpen());
    mode(0);
    game->shownLot->actionableObject = id;
    // A press on the world under the box reaches neither the world nor the box's buttons.
    click(x, y);
    EXPECT_FALSE(game->shownLot->pieMenu.isOpen());
    EXPECT_TRUE(game->messageBox.isOpen());
    const int button = game->screen.findChild(game->messageBox.window, 3);
    ASSERT_GE(button, 0);
    const auto [bx, by] = game->screen.screenPosition(button);
    const float px = (static_cast<float>(bx) + static_cast<float>(game->screen.width(button)) / 2) * game->uiScale;
    const float py = (static_cast<float>(by) + static_cast<float>(game->screen.height(button)) / 2) * game->uiScale;
    click(px, py);
    EXPECT_FALSE(game->messageBox.isOpen());
    EXPECT_EQ(world.messageBoxes.front().state, ts2::sim::kDialogAnswered);
    EXPECT_EQ(world.messageBoxes.front().answer, 1);
}

TEST_F(LotPointer, TheDesignPanelPreviewsAChangedChoiceAndAppliesOnItsAcceptButton) {
    enterLotOne();
    if (HasFatalFailure()) return;
    ts2::tga::Pixels thumb{1, 1, {1, 2, 3, 255}};
    app::PagedItems items;
    for (std::uint64_t i = 0; i < 12; ++i) {
        items.thumbnails.push_back(&thumb);
        items.values.push_back(i);
    }
    auto& grid = game->lotUi.designGrid;
    if (!grid.build(game->screen, 100, 100, "Design", "", {items})) GTEST_SKIP() << "the sample has no paged grid";
    const auto clickOn = [&](int window) {
        ASSERT_GE(window, 0);
        const auto [wx, wy] = game->screen.screenPosition(window);
        click((static_cast<float>(wx) + static_cast<float>(game->screen.width(window)) / 2) * game->uiScale,
              (static_cast<float>(wy) + static_cast<float>(game->screen.height(window)) / 2) * game->uiScale);
    };
    mode(1);
    game->shownLot->toolKind = 1;
    game->lotUi.designObject = id;
    const auto choice = [](const char* family) {
        return ts2::content::RecolourCatalog::Choice{"unlisted_cres", "frame", std::string("unlisted_frame_") + family,
                                                     family};
    };
    // The object wears its first option; the grid's mark moves to the third.
    ts2::content::RecolourCatalog::PartChoices part;
    part.subset = "frame";
    part.choices = {choice("green"), choice("red"), choice("blue")};
    game->lotUi.designToolOptions = {part};
    grid.rows[0].items->chosen = 1;
    // A click that ends nothing previews a choice marked as changed.
    grid.changed = true;
    clickOn(game->screen.findChild(grid.rows[0].window, 4101)); // the row's next page
    EXPECT_EQ(grid.rows[0].page, 1);
    EXPECT_FALSE(grid.changed) << "the mark is taken by the preview";
    EXPECT_TRUE(game->shownLot->buyHand.undoSteps.empty()) << "a preview is no change";
    EXPECT_GE(grid.window, 0);
    grid.rows[0].items->chosen = 2;
    clickOn(game->screen.findChild(grid.window, 679938));
    EXPECT_LT(grid.window, 0);
    ASSERT_EQ(game->shownLot->buyHand.undoSteps.size(), 1u);
    EXPECT_EQ(game->shownLot->buyHand.undoSteps[0].newDesign, app::DesignChoices{choice("blue")});
    EXPECT_EQ(game->shownLot->buyHand.undoSteps[0].oldDesign, app::DesignChoices{choice("green")});
    ASSERT_EQ(game->shownLot->costIndicator.shown.size(), 1u);
    EXPECT_EQ(game->shownLot->costIndicator.shown[0].amount, 15);
    EXPECT_EQ(game->lotUi.designObject, 0);
}

} // namespace
