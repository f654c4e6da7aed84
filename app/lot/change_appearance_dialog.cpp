/*
 * Runs a modal dialog for trying out hair, tone and makeup on a picture of the Sim. open loads the
 * window and its limits, and setUp then supplies the person's tone, parts and the callbacks that
 * deliver hairs and pictures. Clicks change tone and parts, which redrawView passes to the picture
 * callback, while dragging only marks the view for the next tick. The result is held in the dialog
 * until close clears it, so it has to be read before that.
 */
#include "app/lot/change_appearance_dialog.hpp"

#include "app/lot/phone_book_dialog.hpp"
#include "app/widgets/text_edit.hpp"
#include "content/picture_ops.hpp"
#include "content/ui_data.hpp"
#include "scene/guid_keys.hpp"
#include "ui/screen.hpp"

#include <algorithm>

namespace app {

namespace {

struct ToneTab {
    std::uint32_t id;
    const char* tone;
};
constexpr std::array<ToneTab, 4> kToneTabs = {{{0x8800, "00000001-0000-0000-0000-000000000000"},
                                               {0x8801, "00000002-0000-0000-0000-000000000000"},
                                               {0x8802, "00000003-0000-0000-0000-000000000000"},
                                               {0x8803, "00000004-0000-0000-0000-000000000000"}}};
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 5> kSwatches = {
    {{0x8800, 0xCA2A0015}, {0x8801, 0xCA2A0010}, {0x8802, 0xCA2A0000}, {0x8803, 0xCA2A0005}, {0x8805, 0xCA2A0017}}};
// Each pair is a category tab and the panel it opens. Several tabs share a panel, so a panel does
// not identify its tab.
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 8> kCategories = {{{0x4CEDF125, 0x2CEDF326},
                                                                                 {0x4CEDF132, 0x2CEDF329},
                                                                                 {0x4CEDF126, 0x2CEDF327},
                                                                                 {0x4CEDF128, 0x2CEDF328},
                                                                                 {0x4CEDF127, 0x2CEDF328},
                                                                                 {0x4CEDF130, 0xAD4F1B1C},
                                                                                 {0x4CEDF131, 0xAD4F1B1C},
                                                                                 {0x4CEDF129, 0xAD4F1B1C}}};
constexpr int kMakeupCategory = 2;
constexpr int kHairCellSide = 75;

// Turns a negative script value into 0 before the unsigned conversion, which would otherwise make
// it huge and clamp it to the upper limit. So -3 with limits 1 and 64 gives 1, not 64.
std::uint64_t clampConstant(int value, std::uint64_t low, std::uint64_t high) {
    return std::clamp<std::uint64_t>(value < 0 ? 0 : static_cast<std::uint64_t>(value), low, high);
}

} // namespace

// Gives -1 while the dialog is closed, so lookups never reach into another window.
int ChangeAppearanceDialog::find(const ts2::ui::Screen& screen, std::uint32_t id) const {
    return window < 0 ? -1 : screen.findChild(window, id);
}

bool ChangeAppearanceDialog::open(ts2::ui::Screen& screen, int screenWidth, int screenHeight) {
    // Closing first keeps savedModal from recording this dialog's own window when it is opened
    // twice.
    close(screen);
    const int loaded = screen.loadScript(kScriptGroup, kScript, 0, 0, -1);
    if (loaded < 0) return false;
    window = loaded;
    savedModal = screen.modal;
    applyFillColors(screen, window, kScriptGroup, kScript);
    screen.setPosition(window, (screenWidth - screen.width(window)) / 2, (screenHeight - screen.height(window)) / 2);
    screen.bringToFront(window);
    loadSwatches(screen);
    screen.modal = window;
    setUpOverlays(screen);
    const int grid = find(screen, kHairGrid);
    const std::vector<std::string> constants = screen.childCaptions(screen.parent(grid));
    // The limits keep both values at 1 or more, because layOutHairs divides by the column count,
    // and stop a page from having more columns than cells.
    hairPerPage = clampConstant(ts2::ui::constantValue(constants, "kHairGridNumPerPage", 8), 1, 64);
    hairColumns = clampConstant(ts2::ui::constantValue(constants, "kHairGridNumColumns", 2), 1, hairPerPage);
    // No hairs are listed yet at this point, so layOutHairs only clears the grid and hides the
    // paging arrows; setUp fills it.
    showCategory(screen, 0);
    layOutHairs(screen);
    return true;
}

void ChangeAppearanceDialog::loadSwatches(ts2::ui::Screen& screen) {
    const auto mask = screen.ui.image(kPictures, kSwatchMask);
    if (!mask) return;
    for (const auto& [id, picture] : kSwatches) {
        const int listed = find(screen, id);
        if (listed < 0) continue;
        int swatch = -1;
        // The swatch is a sibling of the listed window, found by id 1 under their common parent.
        for (const int child : screen.children(screen.parent(listed)))
            if (screen.id(child) == 1) swatch = child;
        const auto pixels = screen.ui.image(kPictures, picture);
        if (swatch < 0 || !pixels) continue;
        screen.setPicture(swatch, ts2::tga::multiplyAlpha(*pixels, *mask));
    }
}

// index must be a valid position in kCategories, as it is used without a check.
void ChangeAppearanceDialog::showCategory(ts2::ui::Screen& screen, int index) {
    category = index;
    const std::uint32_t shownPanel = kCategories[static_cast<std::size_t>(index)].second;
    for (std::size_t i = 0; i < kCategories.size(); ++i) {
        screen.setChecked(find(screen, kCategories[i].first), static_cast<int>(i) == index);
        // Compares panel ids instead of positions because tabs share panels. By position, choosing
        // tab 3 would show 0x2CEDF328 and then hide it again at tab 4, which names the same panel.
        screen.setVisible(find(screen, kCategories[i].second), kCategories[i].second == shownPanel);
    }
    if (index == kMakeupCategory) {
        fillOverlays();
        for (OverlayGrid& g : grids) layOutOverlays(screen, g);
    }
}

// Starts a session for one person and needs the window from open. The given tone and parts are
// also kept unchanged beside the working copies. An empty hairs callback simply gives empty lists.
void ChangeAppearanceDialog::setUp(ts2::ui::Screen& screen, const std::string& toneText, const Parts& given,
                                   Callbacks given_callbacks) {
    callbacks = std::move(given_callbacks);
    tone = givenTone = toneText;
    parts = givenParts = given;
    // Cached pictures came from the previous callbacks, so they must not be reused for the new
    // person.
    hairPictures.clear();
    extraHairs = callbacks.hairs ? callbacks.hairs(kExtraTone, true) : std::vector<Link>{};
    screen.setEnabled(find(screen, kExtraTab), !extraHairs.empty());
    showToneHairs(screen, tone);
    const std::string key = ts2::scene::guidKey(tone);
    const bool tabTone = std::any_of(kToneTabs.begin(), kToneTabs.end(),
                                     [&](const ToneTab& t) { return ts2::scene::guidKey(t.tone) == key; });
    // No tone tab matches this person, so the extra list replaces the one just shown, provided it
    // has hairs.
    if (!tabTone && !extraHairs.empty()) showExtraHairs(screen);
    redrawView(screen);
}

void ChangeAppearanceDialog::enableCategories(ts2::ui::Screen& screen, const std::array<bool, 8>& flags) {
    // The first category is enabled whatever its flag says, because the dialog falls back to it
    // right after.
    for (std::size_t i = 0; i < kCategories.size(); ++i)
        screen.setEnabled(find(screen, kCategories[i].first), i == 0 || flags[i]);
    showCategory(screen, 0);
}

void ChangeAppearanceDialog::checkToneTab(ts2::ui::Screen& screen, const std::string& t) {
    const std::string key = ts2::scene::guidKey(t);
    for (const ToneTab& tab : kToneTabs) screen.setChecked(find(screen, tab.id), ts2::scene::guidKey(tab.tone) == key);
    screen.setChecked(find(screen, kExtraTab), false);
}

void ChangeAppearanceDialog::showToneHairs(ts2::ui::Screen& screen, const std::string& t) {
    shownTone = t;
    hairs = callbacks.hairs ? callbacks.hairs(t, false) : std::vector<Link>{};
    hairFirst = 0;
    checkToneTab(screen, t);
    layOutHairs(screen);
}

// Leaves shownTone as it was, and unchecks the tone tabs; clicked relies on this to tell that a
// tone's list is no longer showing.
void ChangeAppearanceDialog::showExtraHairs(ts2::ui::Screen& screen) {
    hairs = extraHairs;
    hairFirst = 0;
    for (const ToneTab& tab : kToneTabs) screen.setChecked(find(screen, tab.id), false);
    screen.setChecked(find(screen, kExtraTab), true);
    layOutHairs(screen);
}

// Rebuilds the cells of the current page from scratch. It must run after a change to hairs or
// hairFirst, or clicks would be matched to the wrong hair.
void ChangeAppearanceDialog::layOutHairs(ts2::ui::Screen& screen) {
    for (const int cell : hairCells) screen.destroyWindow(cell);
    hairCells.clear();
    const int grid = find(screen, kHairGrid);
    if (grid >= 0) {
        // The outer optional says whether the mask was looked up and the inner whether it exists,
        // so one pass looks it up at most once, and only when a new picture needs it.
        std::optional<std::optional<ts2::tga::Pixels>> mask;
        const std::uint64_t end = std::min<std::uint64_t>(hairFirst + hairPerPage, hairs.size());
        for (std::uint64_t i = hairFirst; i < end; ++i) {
            const std::uint64_t k = i - hairFirst;
            // Cells fill row by row: with 2 columns, k = 5 is column 1 of row 2, at 75, 150.
            const int cell =
                screen.loadScript(kScriptGroup, kHairCellScript, static_cast<int>(k % hairColumns) * kHairCellSide,
                                  static_cast<int>(k / hairColumns) * kHairCellSide, grid);
            // Stored even if loading failed, so that a cell's position in hairCells remains its
            // offset from hairFirst.
            hairCells.push_back(cell);
            const Link& hair = hairs[i];
            auto cached = hairPictures.find(hair);
            if (cached == hairPictures.end()) {
                std::optional<ts2::tga::Pixels> picture =
                    callbacks.hairPicture ? callbacks.hairPicture(hair) : std::nullopt;
                if (picture) {
                    if (!mask) mask = screen.ui.image(kPictures, kHairCellMask);
                    picture = fitToMask(*picture, *mask, false);
                }
                // A missing picture is cached too, so the callback is not asked again for that
                // hair while the dialog is open.
                cached = hairPictures.emplace(hair, std::move(picture)).first;
            }
            if (cell >= 0 && cached->second) screen.setPicture(screen.findChild(cell, 6), *cached->second);
        }
    }
    showHairChecks(screen);
    screen.setVisible(find(screen, kNextHairs), hairFirst + hairPerPage < hairs.size());
    screen.setVisible(find(screen, kPreviousHairs), hairFirst > 0);
}

void ChangeAppearanceDialog::showHairChecks(ts2::ui::Screen& screen) {
    for (std::size_t k = 0; k < hairCells.size(); ++k) {
        const std::uint64_t i = hairFirst + k;
        const bool chosen = i < hairs.size() && parts[0] && *parts[0] == hairs[i];
        screen.setChecked(screen.findChild(hairCells[k], 5), chosen);
    }
}

// Makes the hair the current choice and moves the tone along with it. The listed hairs stay as
// they are even if the checked tab changes, so the user keeps their place in the grid.
void ChangeAppearanceDialog::pickHair(ts2::ui::Screen& screen, const Link& hair) {
    const std::string hairToneText = callbacks.hairTone ? callbacks.hairTone(hair) : std::string();
    const std::string key = ts2::scene::guidKey(hairToneText);
    // A hair whose tone key is empty or has only zeros leaves the current tone alone.
    if (key.find_first_not_of('0') != std::string::npos && key != ts2::scene::guidKey(tone)) setTone(hairToneText);
    const std::string toneKey = ts2::scene::guidKey(tone);
    bool tabbed = false;
    for (const ToneTab& tab : kToneTabs) {
        const bool on = ts2::scene::guidKey(tab.tone) == toneKey;
        screen.setChecked(find(screen, tab.id), on);
        tabbed = tabbed || on;
    }
    screen.setChecked(find(screen, kExtraTab), !tabbed);
    // Only parts already present are replaced, so an absent part stays absent. This has to follow
    // setTone, which may put a variant into parts[1].
    for (auto& part : parts)
        if (part) part = hair;
    showHairChecks(screen);
    redrawView(screen);
}

// Asks for a picture at the view's own size. Without a view, callback or positive size it returns
// before clearing viewDirty, so a pending redraw is kept. If the callback gives nothing, the old
// picture stays.
void ChangeAppearanceDialog::redrawView(ts2::ui::Screen& screen) {
    const int view = find(screen, kSimPicture);
    if (view < 0 || !callbacks.simPicture || screen.width(view) <= 0 || screen.height(view) <= 0) return;
    viewDirty = false;
    if (auto picture = callbacks.simPicture(parts, worn, tone, static_cast<std::uint32_t>(screen.width(view)),
                                            static_cast<std::uint32_t>(screen.height(view)), angle))
        screen.setPicture(view, std::move(*picture));
}

// Ignores texts that are not hair tones. When both parts are set, the second is changed to the
// matching variant of the first if there is one; the first is left unchanged.
void ChangeAppearanceDialog::setTone(const std::string& t) {
    if (!ts2::scene::isHairToneGuid(t)) return;
    tone = t;
    if (parts[0] && parts[1] && callbacks.toneVariant)
        if (const auto variant = callbacks.toneVariant(*parts[0], 1, t, false)) parts[1] = *variant;
}

// Accept and cancel are only reported, with the second value true for both. The window stays open
// here, so the caller can read the chosen parts before calling close.
ChangeAppearanceDialog::Clicked ChangeAppearanceDialog::clicked(ts2::ui::Screen& screen, int w) {
    if (window < 0 || w < 0) return {};
    const std::uint32_t id = screen.id(w);
    if (id == kAccept) return {true, true};
    if (id == kCancel) return {false, true};
    if (overlayClicked(screen, w)) return {};
    for (std::size_t i = 0; i < kCategories.size(); ++i)
        if (w == find(screen, kCategories[i].first)) {
            showCategory(screen, static_cast<int>(i));
            return {};
        }
    if (id == kNextHairs) {
        if (hairFirst + hairPerPage < hairs.size()) {
            hairFirst += hairPerPage;
            layOutHairs(screen);
        }
        return {};
    }
    if (id == kPreviousHairs) {
        // Tests before subtracting because the values are unsigned: with 8 per page, going back
        // from 8 or less gives 0 and cannot wrap around.
        hairFirst = hairPerPage < hairFirst ? hairFirst - hairPerPage : 0;
        layOutHairs(screen);
        return {};
    }
    // The id 5 is only meaningful inside the hair grid, so the position is checked as well. The
    // clicked window's parent is the cell.
    if (id == 5 && screen.isWithin(w, find(screen, kHairGrid))) {
        const auto cell = std::find(hairCells.begin(), hairCells.end(), screen.parent(w));
        if (cell != hairCells.end()) {
            const std::uint64_t i = hairFirst + static_cast<std::uint64_t>(cell - hairCells.begin());
            if (i < hairs.size()) pickHair(screen, hairs[i]);
        }
        return {};
    }
    if (id == kExtraTab && !extraHairs.empty()) {
        showExtraHairs(screen);
        return {};
    }
    for (const ToneTab& tab : kToneTabs) {
        if (w != find(screen, tab.id)) continue;
        const std::string key = ts2::scene::guidKey(tab.tone);
        // Does nothing if this tone's list is already showing. The check state matters after the
        // extra list, which leaves shownTone unchanged, and the key comparison matters after
        // pickHair, which can check a tab without listing its hairs.
        if (ts2::scene::guidKey(shownTone) != key || !screen.isChecked(w)) {
            const bool differed = ts2::scene::guidKey(tone) != key;
            if (differed) setTone(tab.tone);
            showToneHairs(screen, tab.tone);
            if (differed) redrawView(screen);
        }
        return {};
    }
    return {};
}

bool ChangeAppearanceDialog::isOverView(const ts2::ui::Screen& screen, int x, int y) const {
    const int view = find(screen, kSimPicture);
    if (view < 0 || !screen.isVisible(view)) return false;
    const auto [left, top] = screen.screenPosition(view);
    // The right and bottom edges are outside, so a view at 100 that is 50 wide covers 100 to 149.
    return x >= left && x < left + screen.width(view) && y >= top && y < top + screen.height(view);
}

void ChangeAppearanceDialog::beginDrag(int x) {
    lastX = x;
    dragging = true;
}

void ChangeAppearanceDialog::drag(int x) {
    if (!dragging || x == lastX) return;
    // Each pixel turns the view by 0.01, so 50 pixels add 0.5. The redraw is left to tick, so many
    // moves between two ticks cost one picture.
    angle += static_cast<float>(x - lastX) * 0.01f;
    lastX = x;
    viewDirty = true;
}

// Returns the middle of the view in screen coordinates, or 0, 0 without a view.
std::pair<int, int> ChangeAppearanceDialog::endDrag(const ts2::ui::Screen& screen) {
    dragging = false;
    const int view = find(screen, kSimPicture);
    if (view < 0) return {0, 0};
    const auto [left, top] = screen.screenPosition(view);
    return {left + screen.width(view) / 2, top + screen.height(view) / 2};
}

void ChangeAppearanceDialog::tick(ts2::ui::Screen& screen) {
    if (window >= 0 && viewDirty) redrawView(screen);
}

// Does nothing when already closed, which lets open call it freely. Besides restoring the earlier
// modal window it drops the callbacks, with whatever they hold, and all per-person state.
void ChangeAppearanceDialog::close(ts2::ui::Screen& screen) {
    if (window < 0) return;
    screen.destroyWindow(window);
    screen.modal = savedModal;
    window = -1;
    savedModal = -1;
    hairs.clear();
    callbacks = {};
    shownTone.clear();
    tone.clear();
    parts = {};
    angle = 0;
    dragging = false;
    viewDirty = false;
    extraHairs.clear();
    hairCells.clear();
    hairPictures.clear();
    hairFirst = 0;
    category = 0;
    makeupSource = {};
    worn.clear();
    makeupChanged = false;
    makeupPictures.clear();
    grids = {};
}

} // namespace app
