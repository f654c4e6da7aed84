// The lot interface's modes and the small controls of its control panel: the mode switch, the
// tool buttons, the object panel of a held object, the menu bar, the level, ceiling and wall-view
// buttons, and the notifications handed to their stack.

#include "app/lot/lot_life.hpp"
#include "app/lot/lot_ui.hpp"
#include "app/lot/panel_support.hpp"
#include "app/lot/phone_book_dialog.hpp"

#include "content/ui_data.hpp"
#include "sim/lot_simulation.hpp"
#include "ui/screen.hpp"

#include <algorithm>
#include <array>

namespace app {

namespace {

// Brings the lot interface's screen windows in line with its stored state. setMode is the centre:
// it shows the panels of one mode, hides those of the others, and passes on to the live panel, the
// skewer and the lot menu. showToolButtons and showObjectPanel then refresh the buy or build side
// from the current tool and the held object. Several of the small setters store their value before
// they look for a screen, so the state is kept even with no screen to show it. showNotifications
// works the other way too: what times out on screen is removed from the simulated world.
constexpr std::uint32_t kLiveButton = 0x37D97B25, kBuyButton = 0x67D97B2A, kBuildButton = 0x77D97B28,
                        kOptionsButton = 0x67D97B2F, kHouseholdButton = 0x27D97B2D;
// Holds both the object panel's value line and the two tips of the lot menu button.
constexpr std::uint32_t kBadgeTexts = 0x7FA7DC7C;

// Carriage returns, alone or before a line feed, become line feeds.
std::string lineFeeds(const std::string& text) {
    // "a\r\nb\rc" becomes "a\nb\nc", and line feeds that stand alone pass through unchanged.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        // Skips the line feed of a pair, which would otherwise count as a second break. The bound
        // check covers a carriage return at the very end.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

} // namespace

// Mode 0 is live, 1 buy, 2 build and 3 options. The mode and the queue are updated even when the
// screen or the options panel is missing. A call with the current mode is not a no-op: it applies
// everything again, which setHousehold uses after the household changes.
void LotUi::setMode(int m) {
    mode = m;
    interactionQueue.setShown(m == 0);
    if (!screen || optionsPanel < 0) return;
    ts2::ui::Screen& s = *screen;
    s.setVisible(optionsPanel, m == 3);
    // The options panel lies over the control panel's foot while it shows: its tabs stay in reach.
    if (m == 3) s.bringToFront(optionsPanel);
    s.setVisible(buyPanel, m == 1);
    // Both grids are closed in live and options mode; in buy or build mode only the other mode's
    // grid is.
    if (m != 1) buyCatalogPanel.grid.close();
    if (m != 2) buildCatalogPanel.grid.close();
    s.setVisible(buildPanel, m == 2);
    // Runs on each call in buy mode, even a repeated one, so the catalog panel starts over; build
    // does the same below.
    if (m == 1) buyCatalogPanel.reset();
    if (m == 2) buildCatalogPanel.reset();
    if (lotMenu >= 0) {
        // The menu needs a visible control panel besides options mode. Its box is closed on each
        // mode change, so it doesn't come back open.
        s.setVisible(lotMenu, m == 3 && controlPanel >= 0 && s.isVisible(controlPanel));
        s.setVisible(lotMenuButton, true);
        setLotMenuOpen(false);
    }
    // Without a household the live panel stays hidden in live mode too, and the live button below
    // is disabled and unchecked.
    showLivePanel(m == 0 && householdPresent);
    skewer.setShown(m == 0);
    s.setChecked(s.findChild(controlPanel, kOptionsButton), m == 3);
    s.setChecked(directChild(s, controlPanel, kBuyButton), m == 1);
    s.setChecked(directChild(s, controlPanel, kBuildButton), m == 2);
    const int live = s.findChild(controlPanel, kLiveButton);
    s.setEnabled(live, householdPresent);
    s.setChecked(live, m == 0 && householdPresent);
}

// Copies the tool, camera and undo state to the buttons of the buy or build panel. In live and
// options mode it leaves the screen alone.
void LotUi::showToolButtons() {
    if (!screen || (mode != 1 && mode != 2)) return;
    const bool buy = mode == 1;
    const int panel = buy ? buyPanel : buildPanel;
    if (panel < 0) return;
    ts2::ui::Screen& s = *screen;
    // One row for each button position: the id in the buy panel, then the id in the build panel.
    // Position 7, the undo button, is 0xCC607033 in buy mode and 0xA1 in build mode. The code
    // below addresses rows by position, so their order matters.
    static constexpr std::array<std::array<std::uint32_t, 2>, 9> kButtons = {{{0xCC607031, 0xA5},
                                                                              {0xCC607030, 0xAB},
                                                                              {0xCC607032, 0xA4},
                                                                              {0xAE, 0xAE},
                                                                              {0xCC607035, 0xAA},
                                                                              {0xCC607036, 0xA3},
                                                                              {0xCC6070AF, 0xAF},
                                                                              {0xCC607033, 0xA1},
                                                                              {0xCC607034, 0xA2}}};
    const auto button = [&](std::size_t position) { return s.findChild(panel, kButtons[position][buy ? 0 : 1]); };
    // Position 0 stands for tool 0 and is unchecked while the hand is busy, even though the tool
    // hasn't changed.
    s.setChecked(button(0), !handBusy && tool == 0);
    // Positions 1 to 3 are also the tool numbers, so with tool 2 only position 2 of these three is
    // checked.
    for (std::size_t p = 1; p <= 3; ++p) s.setChecked(button(p), tool == static_cast<int>(p));
    s.setChecked(button(5), buildCameraShown);
    s.setChecked(button(6), ceilingCameraShown);
    s.setEnabled(button(7), undoShown);
    s.setEnabled(button(8), redoShown);
    // Tool 4 has no row in the table; its button belongs to the build catalog panel.
    if (!buy) buildCatalogPanel.setListButtonChecked(tool == 4);
}

// Puts the object panel in place of the buy or build panel while an object is held, and fills it
// when the object or the mode changes.
void LotUi::showObjectPanel(LotLife& lotLife) {
    if (!screen || objectPanel < 0 || openState < 2) return;
    ts2::ui::Screen& s = *screen;
    if (heldObject == 0 || (mode != 1 && mode != 2) || hidden) {
        // The catalog panel comes back only at the moment the object panel goes away, so later
        // calls with nothing held don't touch it. Clearing shownObject makes the same object fill
        // the panel again when it is next picked up.
        if (s.isVisible(objectPanel)) {
            if (mode == 1 && !hidden) s.setVisible(buyPanel, true);
            if (mode == 2 && !hidden) s.setVisible(buildPanel, true);
            shownObject = 0;
        }
        s.setVisible(objectPanel, false);
        return;
    }
    s.setVisible(buyPanel, false);
    s.setVisible(buildPanel, false);
    s.setVisible(objectPanel, true);
    const bool build = mode == 2;
    // The mode counts as well as the object, because buy and build use different layouts.
    if (heldObject == shownObject && build == shownObjectBuild) return;
    const auto value = lotLife.objectValue(heldObject);
    // shownObject isn't set yet at this point, so an object without a value is tried again on the
    // next call.
    if (!value) return;
    shownObject = heldObject;
    shownObjectBuild = build;
    // Child 11 is the build layout and child 10 the buy layout; the one not in use is hidden.
    const int layout = directChild(s, objectPanel, build ? 11 : 10);
    s.setVisible(layout, true);
    s.setVisible(directChild(s, objectPanel, build ? 10 : 11), false);
    std::string text = s.ui.text(kBadgeTexts, 0x00880005, 1);
    // The amount takes the place of the first "%s"; a text without one is shown as it is.
    if (const auto at = text.find("%s"); text.size() > 1 && at != std::string::npos)
        text.replace(at, 2, moneyText(value->value));
    text = lineFeeds(text);
    // The catalog's guid goes before the object's own, and both the name and the picture below
    // follow it.
    const std::uint32_t guid = lotLife.catalogGuid(heldObject).value_or(value->guid);
    s.setCaption(directChild(s, layout, 1), lotLife.definitionName(guid) + "\n\n" + text);
    if (const int picture = directChild(s, layout, 3); picture >= 0) {
        const int w = s.width(picture), h = s.height(picture);
        const ts2::tga::Pixels* thumbnail = objectThumbnail(lotLife, guid, w, h, 0);
        // An empty picture replaces the previous object's when there is no thumbnail.
        s.setPicture(picture, thumbnail ? *thumbnail : ts2::tga::Pixels{});
    }
}

// Switches the menu box and the button's tip together, so the tip matches what the next click
// does.
void LotUi::setLotMenuOpen(bool open) {
    if (!screen) return;
    ts2::ui::Screen& s = *screen;
    s.setVisible(lotMenuBox, open);
    s.setTipText(s.findChild(lotMenuButton, 0x46000005), s.ui.text(kBadgeTexts, open ? 0xBB41004C : 0xBB41004B, 1));
}

// The name is stored first, so it is kept even when there is no menu box to show it.
void LotUi::setNeighborhoodName(const std::string& name) {
    neighborhoodName = name;
    if (!screen || lotMenuBox < 0) return;
    ts2::ui::Screen& s = *screen;
    // The tip is built from the untouched template each time; a filled-in tip would have no "%s"
    // left for the next name.
    if (const auto at = lotMenuTipTemplate.find("%s"); lotMenuTipTemplate.size() > 1 && at != std::string::npos) {
        std::string tip = lotMenuTipTemplate;
        tip.replace(at, 2, name);
        s.setTipText(s.findChild(lotMenuBox, 5), tip);
    }
    int label = -1, last = -1;
    std::vector<int> labels;
    // The candidates are tried in this order, and the first that fits the name within 200 wins.
    // Fitted widths of 260, 190 and 150 choose 179; if all three are wider than 200, the last one
    // found is used. Widths can be compared only after fitToText.
    for (const std::uint32_t id : {3u, 179u, 163u}) {
        const int w = s.findChild(lotMenuBox, id);
        if (w < 0) continue;
        labels.push_back(w);
        s.setCaption(w, name);
        s.fitToText(w);
        if (label < 0 && s.width(w) <= 200) label = w;
        last = w;
    }
    if (label < 0) label = last;
    if (label < 0) return;
    for (const int w : labels) s.setVisible(w, w == label);
    s.setSize(label, std::max(50, s.width(label)), s.height(label));
    const int frame = s.findChild(lotMenuBox, 1);
    // The frame ends 20 past the label's right edge: a label at 30 with width 120 in a frame at 10
    // gives 30 + 120 - 10 + 20 = 160.
    s.setSize(frame, s.x(label) + s.width(label) - s.x(frame) + 20, s.height(frame));
}

void LotUi::setHouseholdButton(bool on) {
    householdWindowEnabled = on;
    if (screen) screen->setEnabled(directChild(*screen, controlPanel, kHouseholdButton), on);
}

void LotUi::setCeilingsButton(bool shown) {
    ceilingsShown = shown;
    if (screen) screen->setChecked(directChild(*screen, controlPanel, 0x7000), shown);
}

void LotUi::setLevelButtons(bool up, bool down) {
    canGoUp = up;
    canGoDown = down;
    if (!screen) return;
    screen->setEnabled(directChild(*screen, controlPanel, 0x2001), up);
    screen->setEnabled(directChild(*screen, controlPanel, 0x2000), down);
}

// Unlike the setters above, this stores nothing without a screen or control panel, so the view
// must be set again once they exist.
void LotUi::setWallView(int view) {
    if (!screen || controlPanel < 0 || view == wallViewShown) return;
    wallViewShown = view;
    // View 2 shows child 0x1102 and hides the other three; a view outside 0 to 3 hides all four.
    for (std::uint32_t v = 0; v < 4; ++v)
        screen->setVisible(directChild(*screen, controlPanel, 0x1100 + v), static_cast<int>(v) == view);
}

// Counts from 1 so that 0 can mean none; if several are pressed, the first in the array wins.
int LotUi::heldCameraButton() const {
    if (!screen) return 0;
    for (std::size_t i = 0; i < cameraButtons.size(); ++i)
        if (cameraButtons[i] >= 0 && screen->isPressed(cameraButtons[i])) return static_cast<int>(i) + 1;
    return 0;
}

void LotUi::showNotifications(LotLife& lotLife, double seconds) {
    if (!screen) return;
    auto& world = lotLife.simulation().world;
    notificationLoader.collect();
    notificationSmallLoader.collect();
    // The callbacks let the stack ask for names and pictures without knowing LotLife; they are
    // made anew on each call and refer to the caller's objects.
    NotificationStack::Callbacks callbacks;
    callbacks.portrait = [&](std::int16_t neighbor, int size) {
        return simPortrait(size != 0 ? notificationSmallLoader : notificationLoader, lotLife, neighbor);
    };
    callbacks.thumbnail = [&](std::uint32_t guid, int size) { return objectThumbnail(lotLife, guid, size, size, 0); };
    callbacks.simName = [&](std::int16_t neighbor) {
        const auto names = lotLife.namesOf(neighbor);
        return names ? joinWords(names->first, names->last) : std::string();
    };
    callbacks.objectName = [&](std::uint32_t guid) { return lotLife.definitionName(guid); };
    callbacks.neighborOf = [&](std::int16_t object) { return lotLife.neighborIdOf(object); };
    callbacks.guidOf = [&](std::int16_t object) -> std::uint32_t {
        const ts2::sim::SimObject* o = world.object(object);
        // The guid is read only from a type of at least 15 words; a missing object or a shorter
        // type gives 0.
        if (!o || o->type.words.size() < 15) return 0;
        return o->type.guid();
    };
    const std::vector<std::int16_t> timedOut =
        notifications.update(*screen, world.notifications, seconds, lotLife.paused(), callbacks);
    // The stack only reports which ids ran out; the world's list is changed here. The change
    // counter rises only if an entry was really removed, so an id already gone leaves it alone.
    for (const std::int16_t id : timedOut) {
        const std::size_t before = world.notifications.size();
        std::erase_if(world.notifications, [&](const ts2::sim::Notification& n) { return n.id == id; });
        if (world.notifications.size() != before) ++world.notificationChanges;
    }
}

} // namespace app
