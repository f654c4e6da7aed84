// The neighborhood screen's panels: built from the game's neighborhood scripts for each opened
// neighborhood, with the control bar, the bins, the options window and the answers to their
// clicks.

#include "app/game/neighborhood_ui.hpp"

#include "content/ui_data.hpp"
#include "ui/screen.hpp"

#include <algorithm>
#include <limits>
#include <map>

namespace app {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kScriptGroup = 0xA99D8A11;
constexpr std::uint32_t kMainPanel = 0x49000000, kFamilyBinScript = 0x49001004, kLotBinScript = 0x49001003,
                        kLotPanelScript = 0x49001000, kOptionsScript = 0x49001028, kSlotScript = 0x49001006;
constexpr std::uint32_t kBar = 0x4BE6ED7D, kVariantGroups = 0x4BE6ED7E;
constexpr std::uint32_t kOptionsButton = 0x2BF08BEC, kDayNightButton = 0x0FB31A16, kFamilyBinButton = 0x2BE6F563,
                        kLotBinButton = 0x4BE6F571;
// The order matters: heldCameraButton returns a button's place in this list, counted from 1.
constexpr std::array<std::uint32_t, 4> kCameraButtons{0x2BE6FB52, 0x2BE6FB57, 0x2BE6FB48, 0x2BE6FB4E};
constexpr int kSlotStep = 95;

int directChild(const ts2::ui::Screen& screen, int window, std::uint32_t id) {
    if (window < 0) return -1;
    for (const int child : screen.children(window))
        if (screen.id(child) == id) return child;
    return -1;
}

// Tells whether the folder holds a package named after itself and the word: for folder N001 and
// "Suburb", a file such as N001_Suburb001.package matches.
bool nameMatches(const fs::path& folder, const std::string& word) {
    const fs::path normal = folder.lexically_normal();
    // A path ending in a separator has an empty filename, so the folder's name is then taken from
    // the parent path.
    const std::string own = (normal.filename().empty() ? normal.parent_path() : normal).filename().string();
    const std::string prefix = own + "_" + word;
    // With an error code, a missing or unreadable folder ends the loop and counts as no match
    // instead of throwing.
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(prefix) && it->path().extension() == ".package") return true;
    }
    return false;
}

} // namespace

ts2::uiscript::Element windowElement(const std::string& iid,
                                     const std::vector<std::pair<std::string, std::string>>& pairs) {
    ts2::uiscript::Element e;
    e.attributes = {{"iid", iid}, {"paint", "yes"}, {"area", "(0,0,1,1)"}, {"winflag_visible", "yes"}};
    e.attributes.insert(e.attributes.end(), pairs.begin(), pairs.end());
    return e;
}

std::vector<int> childrenWithId(const ts2::ui::Screen& screen, int window, std::uint32_t id) {
    std::vector<int> found;
    if (window < 0) return found;
    for (const int child : screen.children(window))
        if (screen.id(child) == id) found.push_back(child);
    return found;
}

int findAnchorWindow(const ts2::ui::Screen& screen, int window) {
    if (window < 0) return -1;
    for (const int child : screen.children(window)) {
        const std::string& caption = screen.caption(child);
        if (caption.size() > 3 && (caption.ends_with(":tl") || caption.ends_with(":bl"))) return child;
        if (const int below = findAnchorWindow(screen, child); below >= 0) return below;
    }
    return -1;
}

// Groups the direct children by id and leaves one visible per group. Children with id 0 and ids
// used just once keep their state. The result depends on which windows are visible on entry, so
// callers set visibility first.
void pickWindowVariants(ts2::ui::Screen& screen, int window, const fs::path& folder,
                        const std::set<std::uint32_t>& excluded) {
    if (window < 0) return;
    std::map<std::uint32_t, std::vector<int>> groups;
    for (const int child : screen.children(window))
        if (const std::uint32_t id = screen.id(child); id != 0) groups[id].push_back(child);
    static const std::map<std::uint32_t, std::string> kSubNeighborhoods{
        {8, "Vacation"}, {0x10000003, "Suburb"}, {6, "Downtown"}, {4, "University"}};
    for (const auto& [id, group] : groups) {
        if (group.size() < 2) continue;
        // Excluded groups show their first window whatever was visible before and skip the folder
        // check.
        if (excluded.count(id)) {
            for (std::size_t i = 0; i < group.size(); ++i) screen.setVisible(group[i], i == 0);
            continue;
        }
        std::vector<int> candidates;
        for (const int w : group)
            if (screen.isVisible(w)) candidates.push_back(w);
        // A group that is entirely hidden stays hidden.
        if (candidates.empty()) continue;
        std::size_t chosen = 0;
        // The first visible variant is for a folder with that kind of package, the second for one
        // without. With a single visible variant there is no choice, and it stays.
        if (const auto sub = kSubNeighborhoods.find(id); sub != kSubNeighborhoods.end() && candidates.size() >= 2)
            chosen = nameMatches(folder, sub->second) ? 0 : 1;
        for (std::size_t i = 0; i < candidates.size(); ++i) screen.setVisible(candidates[i], i == chosen);
    }
}

// The lowest 32-bit value can't be mistaken for a real screen position, as the default of 0 could.
NeighborhoodUi::NeighborhoodUi() { lastPoint = {std::numeric_limits<std::int32_t>::min(), 0}; }

NeighborhoodUi::NeighborhoodUi(ts2::ui::Screen& s, ts2::content::UiData& ui, int w, int h) : NeighborhoodUi() {
    attach(s, ui, w, h);
}

// Keeps plain pointers to both objects, so they must outlive their use here. No window is built
// until open.
void NeighborhoodUi::attach(ts2::ui::Screen& s, ts2::content::UiData& ui, int w, int h) {
    screen = &s;
    uiData = &ui;
    width = w;
    height = h;
    optionsHost.screen = &s;
}

// Returns to the state before open, keeping the attached screen and its size. The panels close
// first, while their window still exists.
void NeighborhoodUi::reset() {
    gameOptions.close();
    graphicsOptions.close();
    audioOptions.close();
    // The host holds the same handle as optionsWindowHandle, so it is just forgotten here; the
    // loop below destroys the window once.
    optionsHost.window = optionsHost.openPanel = -1;
    if (screen)
        for (int* w : {&mainWindow, &familyBinWindow, &lotBinWindow, &glowWindow, &wedgeWindow, &lotPanelWindow,
                       &tipWindow, &optionsWindowHandle})
            if (*w >= 0) screen->destroyWindow(*w);
    mainWindow = familyBinWindow = lotBinWindow = glowWindow = wedgeWindow = lotPanelWindow = tipWindow =
        optionsWindowHandle = calloutTarget = barWindow = tipIcon = -1;
    tipRows.clear();
    tipLot = 0;
    cards.clear();
    chosenLotId = 0;
    // Old entries would make a later setHidden(false) touch destroyed windows.
    hiddenWindows.clear();
    familyBin = lotBin = Bin{};
    binMode = 0;
}

// Builds everything afresh after a reset, so it may be called again for another neighborhood.
// Windows are loaded, given their variants and laid out, then hidden until a click or call shows
// them; the main panel stays visible.
void NeighborhoodUi::open(const fs::path& neighborhoodFolder, const std::string& name, Data data) {
    reset();
    folder = neighborhoodFolder;
    // Without a screen the cards are still kept, so questions such as canEnterLot and chosenLot
    // can be answered.
    if (!screen) {
        cards = std::move(data.cards);
        livedInLots = data.livedInLots;
        return;
    }
    ts2::ui::Screen& s = *screen;
    mainWindow = s.loadScript(kScriptGroup, kMainPanel, 0, 0, -1);
    s.setSize(mainWindow, width, height);
    barWindow = s.findChild(mainWindow, kBar);
    s.setPosition(barWindow, 0, height - s.height(barWindow));
    pickWindowVariants(s, barWindow, folder, {});
    // Each visible container has variants of its own, so the choice is repeated one level down.
    for (const int child : childrenWithId(s, mainWindow, kVariantGroups))
        if (s.isVisible(child)) pickWindowVariants(s, child, folder, {});

    if (const int label = s.findVisibleChild(mainWindow, 3); label >= 0) {
        s.setCaption(label, name);
        // Stretches the plate to end 25 pixels past the text. With the plate at x 10, the label at
        // 30 and a caption 100 wide, the width is 145 and the right edge 155.
        if (const int plate = directChild(s, s.parent(label), 1); plate >= 0)
            s.setSize(plate, 25 - s.x(plate) + s.captionWidth(label) + s.x(label), s.height(plate));
    }

    // Measured from the bar, so the bar must already be in its final place.
    const int binX = s.x(barWindow) + 112, binY = s.y(barWindow) - 33;
    familyBinWindow = s.loadScript(kScriptGroup, kFamilyBinScript, binX, binY, -1);
    pickWindowVariants(s, familyBinWindow, folder, {0x6D13DDA1, 10});
    const auto variants = childrenWithId(s, familyBinWindow, 0x8EA600A9);
    for (std::size_t i = 0; i < variants.size(); ++i) {
        s.setVisible(variants[i], i == 0);
        s.setEnabled(variants[i], false);
    }
    if (const int holder = s.findChild(familyBinWindow, 0xB); holder >= 0) {
        s.setVisible(s.findChild(holder, 0x2000), false);
        familyBin.strip = s.findChild(holder, 0x1000);
    }
    familyPictures = data.familyPictures;
    livedInLots = data.livedInLots;
    layOutBin(familyBin, familyPictures);
    s.setVisible(familyBinWindow, false);

    lotBinWindow = s.loadScript(kScriptGroup, kLotBinScript, binX, binY, -1);
    const auto lotVariants = childrenWithId(s, lotBinWindow, 0xC200);
    for (std::size_t i = 0; i < lotVariants.size(); ++i) s.setVisible(lotVariants[i], i == 0);
    for (const std::uint32_t id : {0xD200u, 0xD000u, 0x1111D000u, 0xF000u})
        for (const int w : childrenWithId(s, lotBinWindow, id)) s.setVisible(w, false);
    const int lots = s.findChild(lotBinWindow, 0xC000);
    s.setVisible(lots, true);
    // Runs after the visibility changes above, because it picks among visible windows: the groups
    // just hidden stay hidden, and the first 0xC200 window remains the one shown.
    pickWindowVariants(s, lotBinWindow, folder, {});
    for (const int w : childrenWithId(s, lotBinWindow, 0xC100)) s.setChecked(w, true);
    s.setChecked(s.findChild(lots, 0xC600), true);
    if (const int holder = s.findChild(lots, 0xC300); holder >= 0) {
        s.setVisible(s.findChild(holder, 0x2000), false);
        lotBin.strip = s.findChild(holder, 0x1000);
    }
    catalogPictures = data.catalogPictures;
    layOutBin(lotBin, catalogPictures);
    s.setVisible(lotBinWindow, false);

    glowWindow = s.addWindows({windowElement("IGZWinBMP", {})}, 0, 0, -1);
    wedgeWindow = s.addWindows({windowElement("IGZWinBMP", {})}, 0, 0, -1);
    lotPanelWindow = s.loadScript(kScriptGroup, kLotPanelScript, 0, 0, -1);
    for (const int child : s.children(lotPanelWindow)) s.setVisible(child, false);
    s.setVisible(lotPanelWindow, false);
    hideUnitMembers();
    for (const int w : {glowWindow, wedgeWindow}) {
        s.makePassive(w);
        s.setVisible(w, false);
    }
    if (const int field = s.findChild(s.findChild(lotPanelWindow, 0xA000), 0xA009); field >= 0)
        TextEdit::attach(descriptionEdit, s, field, 1000, false);
    descriptionEditActive = false;

    cards = std::move(data.cards);
    chosenLotId = 0;
    buildTip();

    optionsWindowHandle = s.loadScript(kScriptGroup, kOptionsScript, 0, 0, -1);
    if (optionsWindowHandle >= 0) {
        // Without a bar to anchor to, the window keeps to the bottom of the screen.
        s.setPosition(optionsWindowHandle, 0, height - s.height(optionsWindowHandle));
        if (const int anchor = findAnchorWindow(s, optionsWindowHandle); anchor >= 0) {
            const std::string& caption = s.caption(anchor);
            std::uint32_t id = 0;
            // Reads the hexadecimal id at the start of the caption and stops at the first other
            // character: "1a:tl" gives 1 * 16 + 10 = 26.
            for (const char c : caption) {
                const int digit = c >= '0' && c <= '9'   ? c - '0'
                                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
                if (digit < 0) break;
                id = id * 16 + static_cast<std::uint32_t>(digit);
            }
            if (const int target = s.findChild(barWindow, id); target >= 0) {
                const auto [tx, ty] = s.screenPosition(target);
                const auto [ax, ay] = s.screenPosition(anchor);
                // Moves the window so that its anchor lands on the target. With the window at x 0,
                // the anchor at 40 and the target at 200, the window goes to 160. If no target is
                // found, the bottom position set above stands.
                s.setPosition(optionsWindowHandle, tx - (ax - s.x(optionsWindowHandle)),
                              ty - (ay - s.y(optionsWindowHandle)));
            }
        }
        s.setVisible(optionsWindowHandle, false);
        if (const int edge = s.findChild(optionsWindowHandle, kOptionsAreaPanelsBefore); edge >= 0)
            s.setSize(optionsWindowHandle, s.x(edge) + s.width(edge), s.height(optionsWindowHandle));
        // The three panels share this host, so it needs the new window before they open.
        optionsHost.window = optionsWindowHandle;
        optionsHost.openPanel = -1;
        gameOptions.open(1);
        graphicsOptions.open(1);
        audioOptions.open();
    }
    s.bringToFront(mainWindow);
    binMode = 0;
}

// Sizes the strip to the pictures and fills it with slots. Slots are appended, so the bin must
// come in with none, as it does after reset; a bin without a strip is left alone.
void NeighborhoodUi::layOutBin(Bin& bin, const std::vector<ts2::tga::Pixels>& pictures) {
    if (!screen || bin.strip < 0) return;
    ts2::ui::Screen& s = *screen;
    // Counts the slots that fit between the strip's left edge and a margin of 166, but at least 4.
    // With width 1024 and the strip at 120, 738 / 95 gives 7.
    const int fit = std::max(4, (width - s.screenPosition(bin.strip).first - 166) / kSlotStep);
    const int count = static_cast<int>(pictures.size());
    // If 7 fit, 3 pictures still get room for 4, 5 get 5, and 10 get 7 with `more` set.
    const int shown = count > fit ? fit : std::max(count, 4);
    const bool more = count > shown;
    const int span = shown * kSlotStep;
    // The parts to the right of the slots are placed from the span, so they follow the strip's
    // width: 4 slots span 380 and make the strip 483 wide.
    s.setSize(bin.strip, span + 103, s.height(bin.strip));
    const auto child = [&](std::uint32_t id) { return s.findChild(bin.strip, id); };
    s.setSize(child(0x1002), span + 48, s.height(child(0x1002)));
    s.setPosition(child(0x1003), span + 78, 0);
    s.setVisible(child(0x1004), false);
    s.setPosition(child(0x1005), span + 53, s.y(child(0x1005)));
    s.setVisible(child(0x1005), more);
    s.setPosition(child(0x1009), span + 72, s.y(child(0x1009)));
    s.setVisible(child(0x1009), more);
    const int pages = child(0x100A);
    s.setPosition(pages, span + 59, s.y(pages));
    if (pages >= 0)
        for (const int w : s.children(pages)) s.setEnabled(w, false);
    s.setVisible(child(0x1008), more);
    s.setVisible(child(0x1006), false);
    // Room may be kept for more slots than there are pictures, so the loop is bounded by both
    // counts.
    for (int i = 0; i < std::min(shown, count); ++i) {
        const int slot = s.loadScript(kScriptGroup, kSlotScript, 52 + kSlotStep * i, 9, bin.strip);
        if (slot < 0) break;
        // An empty picture still takes a slot, which keeps slot numbers in step with picture
        // numbers.
        if (pictures[std::size_t(i)].width > 0) s.setPicture(s.findChild(slot, 2), pictures[std::size_t(i)]);
        bin.slots.push_back(slot);
    }
}

// Offers the click to the options panels first, then matches ids from the bar to the lot panel.
// Clicks that change only these panels are handled here and answer None; the rest become an action
// for the caller.
NeighborhoodUi::Action NeighborhoodUi::windowClicked(int window) {
    if (graphicsOptions.clicked(window))
        return graphicsOptions.takeChanged() ? Action::GraphicsOptionsChanged : Action::None;
    if (audioOptions.clicked(window)) return audioOptions.takeChanged() ? Action::AudioOptionsChanged : Action::None;
    if (gameOptions.clicked(window)) return gameOptions.takeChanged() ? Action::GameOptionsChanged : Action::None;
    if (!screen || window < 0) return Action::None;
    ts2::ui::Screen& s = *screen;
    const std::uint32_t id = s.id(window);
    const int parent = s.parent(window);
    if (id == 2) return Action::MainMenu;
    // The parent is checked too, so the same id elsewhere doesn't count. The barWindow test keeps
    // a parent of -1 from matching an absent bar.
    if (parent == barWindow && barWindow >= 0 && id == kOptionsButton) {
        showOptions(!s.isVisible(optionsWindowHandle));
        return Action::None;
    }
    if (parent == barWindow && barWindow >= 0 && id == kDayNightButton) return Action::ToggleDayNight;
    if (optionsWindowHandle >= 0) {
        // The clicked window is never negative here, so a child that isn't found (-1) can't match.
        if (window == s.findChild(optionsWindowHandle, 0xA220)) return Action::QuitGame;
        if (window == s.findChild(optionsWindowHandle, 0xA221)) return Action::MainMenu;
    }
    if (parent == barWindow && barWindow >= 0 && id == kFamilyBinButton) {
        // A second click on the button of the open bin closes it.
        setBinMode(binMode == 1 ? 0 : 1);
        return Action::None;
    }
    if (parent == barWindow && barWindow >= 0 && id == kLotBinButton) {
        setBinMode(binMode == 2 ? 0 : 2);
        return Action::None;
    }
    if (id == 0xA00A || id == 0xE007 || id == 0xD000A) {
        closeLotPanel();
        return Action::None;
    }
    if (lotPanelWindow >= 0 && parent >= 0 && parent == s.findChild(lotPanelWindow, 0xD000)) {
        if (id == 0xD007) {
            closeLotPanel();
            return Action::None;
        }
        // An apartment lot yields 0 until a unit whose household is at home is chosen, and then
        // the click does nothing.
        if (id == 0xD005) return chosenLot() != 0 ? Action::EnterLot : Action::None;
    }
    if (lotPanelWindow >= 0 && parent >= 0 && parent == s.findChild(lotPanelWindow, 0xD0000)) {
        for (int n = 1; n <= 4; ++n)
            if (id == 0xD0022u + 0x100u * static_cast<std::uint32_t>(n)) {
                // Clicks on a unit the card doesn't have, or on an empty one, are swallowed.
                const auto card = cards.find(chosenLotId);
                if (card != cards.end() && static_cast<int>(card->second.units.size()) >= n &&
                    card->second.units[std::size_t(n - 1)])
                    selectUnit(n);
                return Action::None;
            }
    }
    if (id == 0xA002 || id == 0xD0002) return chosenLot() != 0 ? Action::EnterLot : Action::None;
    return Action::None;
}

// Mode 1 shows the family bin, 2 the lot bin and 0 neither. The mode is stored even without a
// screen, since canEnterLot reads it.
void NeighborhoodUi::setBinMode(int mode) {
    binMode = mode;
    // Bins and options exclude each other. The two methods call each other only with 0 or false,
    // which calls no further, so this can't loop.
    if (mode != 0) showOptions(false);
    if (!screen) return;
    screen->setVisible(familyBinWindow, mode == 1);
    screen->setVisible(lotBinWindow, mode == 2);
    for (const int w : childrenWithId(*screen, barWindow, kFamilyBinButton)) screen->setChecked(w, mode == 1);
    for (const int w : childrenWithId(*screen, barWindow, kLotBinButton)) screen->setChecked(w, mode == 2);
}

// Opening closes both bins; closing first shuts the panel open in the window. The bar button's
// check mark follows.
void NeighborhoodUi::showOptions(bool open) {
    if (!screen || optionsWindowHandle < 0) return;
    if (open) setBinMode(0);
    else optionsHost.close();
    screen->setVisible(optionsWindowHandle, open);
    screen->setChecked(directChild(*screen, barWindow, kOptionsButton), open);
}

void NeighborhoodUi::openOptions(const std::string& page) {
    // The window must be shown before a page is; a name not listed below leaves it without
    // choosing one.
    showOptions(true);
    if (page == "game") gameOptions.setShown(true);
    else if (page == "graphics") graphicsOptions.setShown(true);
    else if (page == "audio") audioOptions.setShown(true);
}

void NeighborhoodUi::setHidden(bool hide) {
    if (!screen) return;
    if (hide) {
        // A second hide would record the windows as invisible, and showing them again would then
        // restore nothing.
        if (!hiddenWindows.empty()) return;
        for (const int w : {mainWindow, familyBinWindow, lotBinWindow, glowWindow, wedgeWindow, lotPanelWindow,
                            tipWindow, optionsWindowHandle}) {
            if (w < 0) continue;
            hiddenWindows.push_back({w, screen->isVisible(w)});
            screen->setVisible(w, false);
        }
        return;
    }
    for (const auto& h : hiddenWindows) screen->setVisible(h.window, h.visible);
    hiddenWindows.clear();
}

// Stretches the main panel and keeps the others at their distance from the bottom: from 768 to
// 1080 high they move down 312. The size is stored even with no window open, for the next open to
// use.
void NeighborhoodUi::fitToWindow(int w, int h) {
    const int old = height;
    width = w;
    height = h;
    if (!screen || mainWindow < 0) return;
    screen->setSize(mainWindow, w, h);
    for (const int window : {barWindow, familyBinWindow, lotBinWindow, optionsWindowHandle})
        if (window >= 0) screen->setPosition(window, screen->x(window), screen->y(window) + h - old);
}

// Returns 1 to 4 for the pressed camera button, or 0 for none; if several are pressed, the first
// in the list wins.
int NeighborhoodUi::heldCameraButton() const {
    if (!screen || barWindow < 0) return 0;
    for (std::size_t i = 0; i < kCameraButtons.size(); ++i) {
        const int w = screen->findChild(barWindow, kCameraButtons[i]);
        if (w >= 0 && screen->isPressed(w)) return static_cast<int>(i) + 1;
    }
    return 0;
}

// A vacant lot can be entered unless it is an apartment base, and a lot with a household can be
// entered at any time. Other occupied lots need the lot bin open.
bool NeighborhoodUi::canEnterLot(std::uint32_t lot) const {
    const auto card = cards.find(lot);
    if (card == cards.end()) return false;
    if (card->second.vacant) return !card->second.apartmentBase;
    if (card->second.kind == CardKind::Household) return true;
    return binMode == 2;
}

bool NeighborhoodUi::isVacantLot(std::uint32_t lot) const {
    const auto card = cards.find(lot);
    return card != cards.end() && card->second.vacant && !card->second.apartmentBase;
}

bool NeighborhoodUi::hasHousehold(std::uint32_t lot) const {
    const auto card = cards.find(lot);
    return card != cards.end() && card->second.kind == CardKind::Household && !card->second.vacant &&
           card->second.units.empty();
}

// Gives the lot that would be entered. For a card with units it is the lot of the chosen unit, so
// unit 2 reads units[1]; an empty unit, one not at home or a number out of range gives 0.
std::uint32_t NeighborhoodUi::chosenLot() const {
    const auto card = cards.find(chosenLotId);
    if (card == cards.end() || card->second.units.empty()) return chosenLotId;
    const auto& units = card->second.units;
    if (chosenUnit >= 1 && chosenUnit <= static_cast<int>(units.size()))
        if (const auto& unit = units[std::size_t(chosenUnit - 1)]; unit && unit->atHome) return unit->lotId;
    return 0;
}

void NeighborhoodUi::closeLotPanel() {
    // Text input ends before the panel that holds the field is hidden.
    if (screen && descriptionEditActive) descriptionEdit.endInput(*screen);
    if (screen && lotPanelWindow >= 0) {
        for (const int w : {lotPanelWindow, glowWindow, wedgeWindow}) screen->setVisible(w, false);
        hideUnitMembers();
    }
    // Cleared even without a screen, so chosenLot gives 0 afterwards.
    chosenLotId = 0;
}

std::string NeighborhoodUi::uiText(std::uint32_t instance, std::uint32_t string) const {
    // Packs both numbers into one key, the instance in the high 16 bits: instance 2 and string 5
    // give 0x20005. The string number must stay below 0x10000 or it would run into the instance.
    return uiData ? uiData->text(0x7F3A262A, instance << 16 | string, 1) : std::string();
}

} // namespace app
