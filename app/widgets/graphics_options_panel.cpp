/*
 * Shows the graphics choices on a panel made from a loaded script plus rows built at run time, and
 * applies them behind a timed confirm box. load reads the stored choices and open builds the
 * windows; clicks then move check marks and list selections, which hold the pending edits. apply
 * turns those into userProps (quality levels) and displayChoices (the rest), keeps the previous
 * values and raises flags that takeChanged and takeDisplayChanged hand out once. Keep writes the
 * differences to disk, while Revert or a run-out countdown restores the previous values. tick has
 * to run regularly, since it supplies the clock for the countdown and the lists.
 */
#include "app/widgets/graphics_options_panel.hpp"

#include "content/ui_data.hpp"
#include "diagnostics/log.hpp"
#include "platform/platform_window.hpp"
#include "ui/screen.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace app {

namespace log = ts2::log;
namespace content = ts2::content;

namespace {

constexpr std::uint32_t kWindowModeGroup = 16;
constexpr int kWindowed = 17, kFullscreen = 18;
constexpr std::uint32_t kScreenSizeList = 53, kFrameRateList = 69;
constexpr std::uint32_t kLotOnly = 148;
constexpr std::uint32_t kSmoothEdgesGroup = 192;
constexpr std::uint32_t kFrameRateTitle = 0xAD7FAA35;
// Index i belongs to button 200 + i of the smooth-edges group, so 1 (off) is button 200 and 8 is
// button 203.
constexpr std::array<int, 4> kSmoothLevels = {1, 2, 4, 8};
// Index i belongs to button 216 + i of the UI Size row, so 150 is button 218.
constexpr std::array<int, 5> kUiScales = {100, 125, 150, 175, 200};
// Ids of the row windows made here, which are also the keys of addedRows. Button ids need to be
// unique only within a row: Sky and Water both use 225 and 226, so a button has to be looked up
// through its row.
constexpr int kRowOcclusion = 211, kRowOcclusionQuality = 210, kRowSky = 232, kRowWater = 224, kRowTerrain = 236,
              kRowUiSize = 215;
constexpr const char* kChangesNothing = "Not working in Orvane yet. The choice is saved, but changes nothing.";

// A frame-rate row whose speed follows the refresh rate. The stored value is zero or negative so
// that it can't be mistaken for a fixed frames-per-second limit; -1 is not used here because it
// stands for Unlimited.
struct Special {
    const char* label;
    int value;
    int divisor;
};
// With a 60 Hz display these come to 60, 30 and 20 fps. fillFrameRates puts them first and in this
// order, and selectFrameLimit relies on that when it uses an index of this array as a list row.
constexpr std::array<Special, 3> kSpecials = {{{"Screen", 0, 1}, {"Half", -2, 2}, {"Third", -3, 3}}};

ts2::uiscript::Element element(std::vector<std::pair<std::string, std::string>> attributes) {
    ts2::uiscript::Element e;
    e.attributes = std::move(attributes);
    return e;
}

std::string flagText(bool on) { return on ? "true" : "false"; }

} // namespace

// Reads the stored state without touching a window, so it can run before open. A panel that is
// already open keeps its old check marks until showQualityChoices runs.
void GraphicsOptionsPanel::load(content::UiData& ui, const std::filesystem::path& install,
                                const std::filesystem::path& folder) {
    saveFolder = folder;
    graphicsRules = content::graphicsRulesText(install);
    // Cleared first so that keys from an earlier save folder don't survive a second load.
    userProps.clear();
    if (!folder.empty())
        for (auto& [key, value] : content::loadUserProps(folder)) userProps[key] = value;
    // The shift binds tighter than the bitwise or, so 0x0001u << 16 | 18 is 0x00010012.
    confirmTitle = ui.text(0x7FA7DC7C, 0x0001u << 16 | 18, 1);
    confirmMessage = ui.text(0x7F232750, 0x0080u << 16 | 16, 1);
    keepLabel = ui.text(0x7FA7DC7C, 0x008Eu << 16 | 3, 1);
    revertLabel = ui.text(0x7FA7DC7C, 0x008Eu << 16 | 4, 1);
    displayChoices = folder.empty() ? GraphicsOptions{} : readGraphicsOptions(folder);
    // Until the player picks a row, the size last chosen is the one just read, which
    // showDisplayChoices uses as its second guess for the row to select.
    chosenScreenSize = {displayChoices.width, displayChoices.height};
}

// Looks up the group first and the button inside it, so equal button ids in different groups don't
// clash. Gives -1 without a screen, a panel or the group.
int GraphicsOptionsPanel::buttonIn(int groupId, int buttonId) const {
    const ts2::ui::Screen* s = screen();
    if (!s || panel < 0) return -1;
    const int group = s->findChild(panel, static_cast<std::uint32_t>(groupId));
    return group < 0 ? -1 : s->findChild(group, static_cast<std::uint32_t>(buttonId));
}

// The counterpart of buttonIn for rows made here: the row's window comes from addedRows rather
// than from a search of the panel. A row that could not be placed has no entry, which gives -1.
int GraphicsOptionsPanel::rowButton(int rowId, int buttonId) const {
    const ts2::ui::Screen* s = screen();
    const auto row = addedRows.find(rowId);
    if (!s || row == addedRows.end()) return -1;
    return s->findChild(row->second, static_cast<std::uint32_t>(buttonId));
}

// Tears down a panel left from before and builds a new one, leaving it for clicked or setShown to
// bring up. Mode 0 is the one in which the lot-only controls are enabled. With no host window or
// no script, panel stays -1, which the other methods take as "not built".
void GraphicsOptionsPanel::open(int mode) {
    ts2::ui::Screen* s = screen();
    if (!s) return;
    confirmBox.close(*s);
    if (panel >= 0) {
        // The host has to let go of the panel before its window is destroyed, or it would go on
        // holding the number of a dead window.
        if (host->openPanel == panel) host->close();
        s->destroyWindow(panel);
    }
    panel = -1;
    addedRows.clear();
    // The old lists were attached to windows of the destroyed panel, so they start afresh and are
    // attached again below.
    screenSizeList = ChoiceList{};
    frameRateList = ChoiceList{};
    if (host->window < 0) return;
    panel = s->loadScript(kScriptGroup, kScript, 0, 0, host->window);
    if (panel < 0) {
        log::warnOnce("graphics options: the panel's script is missing, so Graphics opens nothing", __FILE__, __LINE__);
        return;
    }
    host->place(panel);
    s->setEnabled(s->findChild(panel, kLotOnly), mode == 0);
    for (const int id : {145, 146, 147}) s->setEnabled(buttonIn(144, id), mode == 0);
    s->setCaption(s->findChild(panel, kFrameRateTitle), "Frame Rate");
    // The caption to change has no id of its own, so it is found as the child of the group whose
    // id is 0.
    if (const int modes = s->findChild(panel, kWindowModeGroup); modes >= 0)
        for (const int child : s->children(modes))
            if (s->id(child) == 0) s->setCaption(child, "Fullscreen");
    // Collected before a single row is added, because added rows are children of the panel too and
    // would otherwise be pushed down together with the script's own bottom windows in
    // extendBackground.
    std::vector<int> lower;
    for (const int child : s->children(panel))
        if (s->y(child) > 300) lower.push_back(child);

    const int a = s->findChild(panel, kScreenSizeList);
    const int b = s->findChild(panel, kFrameRateList);
    // Widens the frame-rate list to match the screen-size list, as its labels are longer than
    // plain numbers, such as "Screen 60 fps".
    if (a >= 0 && b >= 0 && s->width(b) < s->width(a)) {
        // Copied before the loop, since the list is itself among the parent's children: once it is
        // resized, its live width would no longer match the siblings that share its rectangle.
        const int bx = s->x(b), by = s->y(b), bw = s->width(b), bh = s->height(b);
        const int parent = s->parent(b);
        for (const int child : s->children(parent))
            if (s->x(child) == bx && s->y(child) == by && s->width(child) == bw && s->height(child) == bh)
                s->setSize(child, s->width(a), bh);
        // A holder between list and panel grows as well, so the widened list doesn't reach past
        // its right edge. With the list at x 10 and a new width of 150, the holder becomes at
        // least 160 wide.
        if (parent != panel && bx + s->width(a) > s->width(parent))
            s->setSize(parent, bx + s->width(a), s->height(parent));
    }
    if (a >= 0) screenSizeList.attach(*s, a);
    if (b >= 0) frameRateList.attach(*s, b);

    // Both captions must be fetched before the rows are built: buildSmoothEdges uses the first,
    // and addExtraRows uses the two of them.
    offText = s->ui.text(0x7F232750, 0x0080u << 16 | 3, 1);
    middleText = s->ui.text(0x7F232750, 0x0080u << 16 | 5, 1);
    fillFrameRates();
    fillScreenSizes();
    // Has to come before addExtraRows, which places the Sky row by the height that the
    // smooth-edges group is given here.
    buildSmoothEdges();
    addUiSizeRow();
    extendBackground(lower, addExtraRows());

    // The name must be one that qualityGroupNamed knows, because the result is used without a
    // check.
    const auto tipGroup = [&](const char* name, const std::string& tip) {
        const QualityGroup* g = qualityGroupNamed(name);
        for (int i = 0; i < g->buttonCount; ++i) s->setTipText(buttonIn(g->window, g->buttons[i].first), tip);
    };
    tipGroup("MaterialDetail", "In Orvane this only changes bump maps so far. The rest of it is not working yet.");
    for (const char* name : {"ObjectDetail", "ObjectHiding", "SnowOnGround"}) tipGroup(name, kChangesNothing);
    // Comes last, as it sets check marks and selections on buttons and list rows that must exist
    // by then.
    showQualityChoices();
}

// Makes one button of 83 by 16, placed relative to its parent. Nothing here unchecks its
// neighbours: clicked does that for the whole group, so a new group of these buttons needs
// handling there. The caller must have made sure that there is a screen.
int GraphicsOptionsPanel::addChoiceButton(int parent, int id, int y, const std::string& label, int x) {
    ts2::ui::Screen* s = screen();
    const int button = s->addWindows({element({{"iid", "IGZWinBtn"},
                                               {"id", fmt::format("0x{:08x}", id)},
                                               {"area", fmt::format("({},{},{},{})", x, y, x + 83, y + 16)},
                                               {"winflag_visible", "yes"},
                                               {"winflag_enabled", "yes"},
                                               {"winflag_alphablend", "yes"},
                                               {"image", "{499db772,ac76e165}"},
                                               {"font", "OptionsText"},
                                               {"colorfontnormal", "(5,6,113)"},
                                               {"colorfontdisabled", "(84,85,105)"},
                                               {"colorfonthilited", "(204,214,255)"},
                                               {"showcaption", "yes"},
                                               {"fill", "yes"},
                                               {"style", "radiocheck"},
                                               {"gutters", "(0,2,0,2)"},
                                               {"align", "center"},
                                               {"btnclicksnd", "{00000000,ff391ba9}"}})},
                                     x, y, parent);
    s->setCaption(button, label);
    return button;
}

// The title is given no id and ignores the mouse. clicked depends on the missing id: it skips
// children with id 0 when it moves the check mark within a row.
int GraphicsOptionsPanel::addRowTitle(int parent, int y, const std::string& title) {
    ts2::ui::Screen* s = screen();
    const int window = s->addWindows({element({{"iid", "IGZWinBtn"},
                                               {"area", fmt::format("(0,{},155,{})", y, y + 30)},
                                               {"winflag_visible", "yes"},
                                               {"winflag_ignoremouse", "yes"},
                                               {"font", "OptionsText"},
                                               {"colorfontnormal", "(5,6,113)"},
                                               {"showcaption", "yes"},
                                               {"gutters", "(3,0,0,0)"},
                                               {"align", "left"}})},
                                     0, y, parent);
    s->setCaption(window, title);
    return window;
}

// Builds a row as a direct child of the panel, with x and y in panel coordinates, and records it
// in addedRows, where rowButton and clicked look for it.
int GraphicsOptionsPanel::addChoiceRow(int id, int x, int y, const std::string& title,
                                       const std::vector<std::pair<int, std::string>>& choices) {
    ts2::ui::Screen* s = screen();
    // The title takes 24 and each choice 16: three choices give a height of 72, with buttons at
    // 24, 40 and 56.
    const int height = 24 + 16 * static_cast<int>(choices.size());
    const int row = s->addWindows({element({{"iid", "IGZWinGen"},
                                            {"id", fmt::format("0x{:08x}", id)},
                                            {"winflag_visible", "yes"},
                                            {"area", fmt::format("(0,0,{},{})", 163, height)}})},
                                  x, y, panel);
    addRowTitle(row, 0, title);
    for (std::size_t i = 0; i < choices.size(); ++i)
        addChoiceButton(row, choices[i].first, 24 + 16 * static_cast<int>(i), choices[i].second, 0);
    addedRows[id] = row;
    return row;
}

// Places a row 4 under another window and returns the new row, so calls can be chained. When the
// window above is missing it returns -1, and rows chained below that one are left out as well. If
// bottom is given, it is raised to the row's lower edge but not lowered.
int GraphicsOptionsPanel::addRowBelow(int below, int id, const std::string& title,
                                      const std::vector<std::pair<int, std::string>>& choices, int* bottom) {
    ts2::ui::Screen* s = screen();
    if (below < 0) return -1;
    int x = 0, y = s->height(below);
    // Window positions are relative to the parent, so the offsets are summed up to the panel. A
    // window at y 40 and 20 high, inside a group at y 100, puts the new row at 20 + 40 + 100 + 4 =
    // 164.
    for (int w = below; w >= 0 && w != panel; w = s->parent(w)) {
        x += s->x(w);
        y += s->y(w);
    }
    const int row = addChoiceRow(id, x, y + 4, title, choices);
    if (bottom) {
        int rowBottom = s->height(row);
        for (int w = row; w >= 0 && w != panel; w = s->parent(w)) rowBottom += s->y(w);
        *bottom = std::max(*bottom, rowBottom);
    }
    return row;
}

// Adds two columns, one under the screen-size list and one under the smooth-edges group, each row
// hanging from the one above it. Returns the lowest edge of the two in panel coordinates, or 0 if
// nothing could be placed; extendBackground grows the panel by it.
int GraphicsOptionsPanel::addExtraRows() {
    ts2::ui::Screen* s = screen();
    int bottom = 0;
    const int occlusion = addRowBelow(s->findChild(panel, kScreenSizeList), kRowOcclusion, "Ambient Occlusion",
                                      {{204, offText}, {205, "Light"}, {206, middleText}, {207, "Dark"}}, &bottom);
    addRowBelow(occlusion, kRowOcclusionQuality, "AO Quality", {{208, "Full Size"}, {209, "Half Size"}}, &bottom);
    const int sky = addRowBelow(s->findChild(panel, kSmoothEdgesGroup), kRowSky, "Sky",
                                {{225, "Classic"}, {226, "Realistic"}}, &bottom);
    const int water = addRowBelow(sky, kRowWater, "Water", {{225, "Classic"}, {226, "Realistic"}}, &bottom);
    addRowBelow(water, kRowTerrain, "Terrain Detail", {{240, "Classic"}, {241, "Fine"}, {242, "Finer"}}, &bottom);
    const std::string detailTip = "Not in the original game: the neighborhood's ground pictures are drawn smaller, so "
                                  "more of their detail shows, and they repeat more often.";
    s->setTipText(rowButton(kRowTerrain, 241), detailTip);
    s->setTipText(rowButton(kRowTerrain, 242), detailTip);
    s->setTipText(rowButton(kRowSky, 226),
                  "Not in the original game: the game's skies recoloured. It shows the next time a lot or "
                  "neighborhood opens.");
    s->setTipText(rowButton(kRowWater, 226),
                  "Not in the original game: ponds and the sea are drawn like pools, with waves, a colour that "
                  "deepens with the water and caustics, on lots and in the neighborhood.");
    return bottom;
}

void GraphicsOptionsPanel::addUiSizeRow() {
    ts2::ui::Screen* s = screen();
    std::vector<std::pair<int, std::string>> choices;
    for (std::size_t i = 0; i < kUiScales.size(); ++i)
        choices.emplace_back(216 + static_cast<int>(i), fmt::format("{}%", kUiScales[i]));
    // No bottom is passed, so this row plays no part in how far the panel is extended.
    addRowBelow(s->findChild(panel, kFrameRateList), kRowUiSize, "UI Size", choices, nullptr);
}

// Hides three of the group's script windows and puts four buttons in the group instead. They start
// at 15, 31, 47 and 63, and the last ends at 79, within the new height of 86.
void GraphicsOptionsPanel::buildSmoothEdges() {
    ts2::ui::Screen* s = screen();
    const int group = s->findChild(panel, kSmoothEdgesGroup);
    if (group < 0) return;
    for (const std::uint32_t id : {0xECD97AFEu, 0x2E10C53Du, 0x2E10C541u})
        s->setVisible(s->findChild(group, id), false);
    s->setSize(group, 163, 86);
    for (int i = 0; i < 4; ++i)
        addChoiceButton(group, 200 + i, 15 + 16 * i, i == 0 ? offText : fmt::format("{}x", kSmoothLevels[i]), 0);
}

// Makes room for the added rows: moves the lower windows down, makes the panel taller and rebuilds
// the background from three pieces. It counts on the panel's first child being the background
// picture.
void GraphicsOptionsPanel::extendBackground(const std::vector<int>& lower, int lowestBottom) {
    ts2::ui::Screen* s = screen();
    // A copy taken before the strips are added, so the first two entries still mean the background
    // and the window after it.
    const std::vector<int> children = s->children(panel);
    if (children.size() < 2 || lower.empty()) return;
    int top = std::numeric_limits<int>::max();
    for (const int w : lower) top = std::min(top, s->y(w));
    // How far the lower windows must move to start 4 below the lowest added row. If they begin at
    // 310 and the rows end at 400, that is 94; it is 0 when there is already room.
    const int f = std::max(lowestBottom - top + 4, 0);
    for (const int w : lower) s->setPosition(w, s->x(w), s->y(w) + f);
    s->setSize(panel, s->width(panel), s->height(panel) + f);
    const int before = children[1];
    const auto strip = [&](int y, int height, int rowFrom, int rowTo) {
        const int w = s->addWindows({element({{"iid", "IGZWinBMP"},
                                              {"area", fmt::format("(0,{},{},{})", y, 681, y + height)},
                                              {"winflag_visible", "yes"},
                                              {"winflag_mousetrans", "yes"},
                                              {"winflag_pbuff", "yes"},
                                              {"winflag_pbufftrans", "yes"},
                                              {"winflag_alphablend", "yes"},
                                              {"image", "{499db772,dafe9000}"}})},
                                    0, y, panel);
        s->setSourceRect(w, 0, rowFrom, 681, rowTo);
        // Placing the strips before the second child keeps them next to the background in the
        // window order, rather than after the panel's controls.
        s->placeBefore(w, before);
    };
    // The picture's top 300 rows stay where they are, rows 301 to 303 fill the gap, and rows 304
    // to 430 close the bottom. With a shift of 94 the filler covers 300 to 398 and the bottom
    // piece 398 to 524, so the pieces meet without a gap.
    strip(300, f + 4, 301, 303);
    strip(f + 304, 126, 304, 430);
    s->setSize(children[0], 681, 300);
    s->setSourceRect(children[0], 0, 0, 681, 300);
}

// Empty while the refresh rate is unknown, in which case fillFrameRates compares against nothing
// and offers the whole fixed list.
std::vector<double> GraphicsOptionsPanel::specialRates() const {
    std::vector<double> rates;
    if (refreshRate > 0)
        for (const Special& sp : kSpecials) rates.push_back(refreshRate / sp.divisor);
    return rates;
}

// Fills labels and frameRateValues in step, so a list row number is also the index of its value.
// Anything added to one must be added to the other at the same place.
void GraphicsOptionsPanel::fillFrameRates() {
    frameRateValues.clear();
    std::vector<std::string> labels;
    const std::vector<double> specials = specialRates();
    for (const Special& sp : kSpecials) {
        std::string label = sp.label;
        if (refreshRate > 0) label += fmt::format(" {} fps", std::lround(refreshRate / sp.divisor));
        labels.push_back(std::move(label));
        frameRateValues.push_back(sp.value);
    }
    for (const int f : {30, 60, 90, 120, 144}) {
        if (refreshRate > 0) {
            // A limit above the refresh rate is not offered. At 60 Hz the list ends up as Screen,
            // Half, Third and Unlimited: 90, 120 and 144 fall out here, 30 and 60 at the next
            // test.
            if (f > refreshRate) continue;
            // Drops a fixed rate within 2% of a special one, so the same speed isn't listed twice.
            // At 59.94 Hz, Half is 29.97, which differs from 30 by 0.03 and so replaces it.
            if (std::any_of(specials.begin(), specials.end(), [f](double r) { return std::fabs(f - r) <= 0.02 * f; }))
                continue;
        }
        labels.push_back(fmt::format("{} fps", f));
        frameRateValues.push_back(f);
    }
    labels.emplace_back("Unlimited");
    frameRateValues.push_back(-1);
    frameRateList.setRows(labels);
}

void GraphicsOptionsPanel::fillScreenSizes() {
    screenSizes.clear();
    std::vector<std::string> labels;
    const auto modes = fullscreenModes ? fullscreenModes() : ts2::platform::fullscreenModes();
    for (const auto& [w, h] : modes) {
        // Leaves out small sizes and those that are square or taller than wide: 1280x1024 stays,
        // 1080x1920 goes. screenSizes gets just the sizes that get a label, so row numbers match
        // its indexes.
        if (w < 800 || h < 600 || h >= w) continue;
        screenSizes.emplace_back(w, h);
        labels.push_back(fmt::format("{}x{}", w, h));
    }
    screenSizeList.setRows(labels);
}

// Rebuilds the frame-rate rows for a new refresh rate while keeping what the player has selected,
// even if it isn't applied yet.
void GraphicsOptionsPanel::setRefreshRate(double hertz) {
    if (hertz == refreshRate) return;
    refreshRate = hertz;
    if (panel < 0) return;
    const int selected = frameRateList.selected;
    // Read before fillFrameRates replaces the values, since the same row number can mean another
    // rate afterwards. With nothing selected, the applied limit is used.
    const int keep = selected >= 0 && static_cast<std::size_t>(selected) < frameRateValues.size()
                         ? frameRateValues[static_cast<std::size_t>(selected)]
                         : displayChoices.frameLimit;
    fillFrameRates();
    selectFrameLimit(keep);
}

// Looks for the exact value first. If a fixed limit has no row, because fillFrameRates dropped it
// as a near double, the special row within 2% is selected: a limit of 30 at 59.94 Hz selects Half.
// With no match the selection is -1, and gatherChoices then leaves the stored limit alone.
void GraphicsOptionsPanel::selectFrameLimit(int limit) {
    int found = -1;
    for (std::size_t i = 0; i < frameRateValues.size(); ++i)
        if (frameRateValues[i] == limit) found = static_cast<int>(i);
    if (found < 0 && limit > 0 && refreshRate > 0) {
        for (std::size_t i = 0; i < kSpecials.size(); ++i)
            if (std::fabs(refreshRate / kSpecials[i].divisor - limit) <= 0.02 * limit) {
                found = static_cast<int>(i);
                break;
            }
    }
    frameRateList.select(found);
}

void GraphicsOptionsPanel::setFullscreenChoice(bool fullscreen) {
    ts2::ui::Screen* s = screen();
    if (!s) return;
    s->setChecked(buttonIn(kWindowModeGroup, kWindowed), !fullscreen);
    s->setChecked(buttonIn(kWindowModeGroup, kFullscreen), fullscreen);
    // The listed size applies to the window alone, so the list is disabled while Fullscreen is
    // chosen.
    screenSizeList.setEnabled(!fullscreen);
}

// The level in force for a group by userProps. A missing key, text that isn't a number or a number
// outside int gives the group's default, while empty text counts as level 0.
int GraphicsOptionsPanel::currentLevel(const QualityGroup& group) const {
    const auto it = userProps.find(qualityOptionKey(group));
    if (it == userProps.end()) return group.defaultLevel;
    if (it->second.empty()) return 0;
    const auto v = content::parseInteger(it->second);
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return group.defaultLevel;
    return static_cast<int>(*v);
}

// Reads a group's properties from the rules text once per group and level, then serves them from
// the cache. The returned reference points into that cache, so don't keep it across a change of
// graphicsRules, which empties it.
const content::OptionValues& GraphicsOptionsPanel::levelProperties(const QualityGroup& group) const {
    if (cachedRules_.size() != graphicsRules.size() || cachedRules_ != graphicsRules) {
        levelCache_.clear();
        cachedRules_ = graphicsRules;
    }
    const int level = currentLevel(group);
    const auto key = std::pair{std::string(group.name), level};
    if (const auto found = levelCache_.find(key); found != levelCache_.end()) return found->second;
    return levelCache_.emplace(key, content::readGraphicsRules(graphicsRules, group.name, level)).first->second;
}

// The number that the group's current level gives for the key. The fallback covers an unknown
// group, a missing key, and text that is no number or doesn't fit an int.
int GraphicsOptionsPanel::qualityInt(const std::string& group, const std::string& key, int fallback) const {
    const QualityGroup* g = qualityGroupNamed(group);
    if (!g) return fallback;
    const auto& props = levelProperties(*g);
    const auto it = props.find(key);
    if (it == props.end()) return fallback;
    const auto v = content::parseInteger(it->second);
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) return fallback;
    return static_cast<int>(*v);
}

// True unless the property is exactly "false", so an unknown group or a missing key counts as on.
bool GraphicsOptionsPanel::qualityFlag(const std::string& group, const std::string& key) const {
    const QualityGroup* g = qualityGroupNamed(group);
    if (!g) return true;
    const auto& props = levelProperties(*g);
    const auto it = props.find(key);
    return it == props.end() || it->second != "false";
}

// Sets the check marks from the applied state, which discards clicks not yet applied. A stored
// level that has no button leaves its group unchecked, and apply then leaves that property as it
// is.
void GraphicsOptionsPanel::showQualityChoices() {
    ts2::ui::Screen* s = screen();
    if (s && panel >= 0) {
        for (const QualityGroup& g : qualityGroups()) {
            const int level = currentLevel(g);
            for (int i = 0; i < g.buttonCount; ++i)
                s->setChecked(buttonIn(g.window, g.buttons[i].first), g.buttons[i].second == level);
        }
    }
    showDisplayChoices();
}

void GraphicsOptionsPanel::showDisplayChoices() {
    ts2::ui::Screen* s = screen();
    if (!s || panel < 0) return;
    const GraphicsOptions& d = displayChoices;
    // Picks the row in three passes: the exact size, then the size the player last chose, then the
    // first row at least as large both ways. For a 1000x700 window and rows 800x600 and 1280x720,
    // the last pass selects 1280x720.
    int size = -1;
    for (std::size_t i = 0; i < screenSizes.size() && size < 0; ++i)
        if (screenSizes[i] == std::pair{d.width, d.height}) size = static_cast<int>(i);
    for (std::size_t i = 0; i < screenSizes.size() && size < 0; ++i)
        if (screenSizes[i] == chosenScreenSize) size = static_cast<int>(i);
    for (std::size_t i = 0; i < screenSizes.size() && size < 0; ++i)
        if (screenSizes[i].first >= d.width && screenSizes[i].second >= d.height) size = static_cast<int>(i);
    screenSizeList.select(size);
    // Remembered so that gatherChoices and apply can tell a row the player picked from one
    // selected here.
    shownSizeRow = size;
    selectFrameLimit(d.frameLimit);
    setFullscreenChoice(d.fullscreen);
    // The stored value is capped for display but not changed. With 8 stored and a largest level of
    // 4, the 4x button is checked; a value between levels goes down, so 3 shows as 2x.
    const int smooth = std::min(largestSmoothEdges, d.smoothEdges);
    int highest = -1;
    for (int i = 0; i < 4; ++i)
        if (kSmoothLevels[static_cast<std::size_t>(i)] <= smooth) highest = i;
    for (int i = 0; i < 4; ++i) {
        const int button = buttonIn(kSmoothEdgesGroup, 200 + i);
        s->setEnabled(button, largestSmoothEdges >= kSmoothLevels[static_cast<std::size_t>(i)]);
        s->setChecked(button, i == highest);
    }
    for (int i = 0; i < 4; ++i) s->setChecked(rowButton(kRowOcclusion, 204 + i), d.ambientOcclusion == i);
    s->setChecked(rowButton(kRowOcclusionQuality, 208), !d.ambientOcclusionHalfSize);
    s->setChecked(rowButton(kRowOcclusionQuality, 209), d.ambientOcclusionHalfSize);
    s->setChecked(rowButton(kRowWater, 225), !d.realisticWater);
    s->setChecked(rowButton(kRowWater, 226), d.realisticWater);
    s->setChecked(rowButton(kRowSky, 225), !d.realisticSky);
    s->setChecked(rowButton(kRowSky, 226), d.realisticSky);
    for (int i = 0; i < 3; ++i) s->setChecked(rowButton(kRowTerrain, 240 + i), d.terrainDetail == i);
    for (int i = 0; i < 5; ++i)
        s->setChecked(rowButton(kRowUiSize, 216 + i), d.uiScale == kUiScales[static_cast<std::size_t>(i)]);
}

// Reads the pending choices from the windows without changing state. It starts from the applied
// choices, so whatever has no checked button or selected row keeps its value.
GraphicsOptions GraphicsOptionsPanel::gatherChoices() const {
    GraphicsOptions g = displayChoices;
    const ts2::ui::Screen* s = screen();
    if (!s || panel < 0) return g;
    // The row shown for a window size that is no fullscreen mode is only the nearest larger one;
    // taking it would resize the window on every Apply.
    const int size = screenSizeList.selected;
    if (size >= 0 && size != shownSizeRow && static_cast<std::size_t>(size) < screenSizes.size() &&
        screenSizes[static_cast<std::size_t>(size)] != chosenScreenSize) {
        g.width = screenSizes[static_cast<std::size_t>(size)].first;
        g.height = screenSizes[static_cast<std::size_t>(size)].second;
    }
    const int rate = frameRateList.selected;
    if (rate >= 0 && static_cast<std::size_t>(rate) < frameRateValues.size())
        g.frameLimit = frameRateValues[static_cast<std::size_t>(rate)];
    const auto checked = [&](int button) { return s->isChecked(button); };
    // The flag is taken when one of the pair is checked. With neither checked, the stored value
    // stays instead of turning to false; the pairs below work the same way.
    if (checked(buttonIn(kWindowModeGroup, kWindowed)) || checked(buttonIn(kWindowModeGroup, kFullscreen)))
        g.fullscreen = checked(buttonIn(kWindowModeGroup, kFullscreen));
    // The level that showDisplayChoices put on display. A checked button equal to it is no new
    // choice, so a stored 8 shown as 4x isn't lowered to 4 by applying something else.
    const int shown = std::min(largestSmoothEdges, displayChoices.smoothEdges);
    for (int i = 0; i < 4; ++i) {
        const int level = kSmoothLevels[static_cast<std::size_t>(i)];
        if (checked(buttonIn(kSmoothEdgesGroup, 200 + i)) && level != shown) g.smoothEdges = level;
    }
    for (int i = 0; i < 4; ++i)
        if (checked(rowButton(kRowOcclusion, 204 + i))) g.ambientOcclusion = i;
    if (checked(rowButton(kRowOcclusionQuality, 208)) || checked(rowButton(kRowOcclusionQuality, 209)))
        g.ambientOcclusionHalfSize = checked(rowButton(kRowOcclusionQuality, 209));
    if (checked(rowButton(kRowWater, 225)) || checked(rowButton(kRowWater, 226)))
        g.realisticWater = checked(rowButton(kRowWater, 226));
    if (checked(rowButton(kRowSky, 225)) || checked(rowButton(kRowSky, 226)))
        g.realisticSky = checked(rowButton(kRowSky, 226));
    for (int i = 0; i < 3; ++i)
        if (checked(rowButton(kRowTerrain, 240 + i))) g.terrainDetail = i;
    for (int i = 0; i < 5; ++i)
        if (checked(rowButton(kRowUiSize, 216 + i))) g.uiScale = kUiScales[static_cast<std::size_t>(i)];
    return g;
}

// Returns true when the click was used up here. Apart from the tab, Apply and the confirm buttons,
// a click just moves marks or selections, and nothing takes effect before apply.
bool GraphicsOptionsPanel::clicked(int w) {
    ts2::ui::Screen* s = screen();
    if (!s || panel < 0 || w < 0) return false;
    // While the box is open, its own buttons are the ones answered; other clicks are reported as
    // not handled.
    if (confirmBox.isOpen()) {
        if (const auto button = confirmBox.buttonOf(*s, w); button && s->parent(w) == confirmBox.window) {
            if (*button == kKeepButton) save();
            else revert();
            return true;
        }
        return false;
    }
    // The tab button sits in the host's window outside this panel, so a window inside the panel
    // that happens to have the same id must not count as the tab.
    if (s->id(w) == kGraphicsOptionsTab && s->isWithin(w, host->window) && !s->isWithin(w, panel)) {
        if (host->openPanel == panel) {
            host->close();
        } else {
            // Refreshed before showing, so marks left unapplied from an earlier visit don't
            // reappear.
            showQualityChoices();
            host->show(panel, kGraphicsOptionsTab);
        }
        return true;
    }
    if (!s->isWithin(w, panel)) return false;
    const std::uint32_t d = s->id(w);
    const int parent = s->parent(w);
    if (d == kApplyButton) {
        apply();
        return true;
    }
    // Moves the quality groups to their default levels and leaves the display choices alone. Apply
    // is still needed for it to take effect.
    if (d == kDefaultsButton) {
        for (const QualityGroup& g : qualityGroups())
            for (int i = 0; i < g.buttonCount; ++i)
                s->setChecked(buttonIn(g.window, g.buttons[i].first), g.buttons[i].second == g.defaultLevel);
        return true;
    }
    if (d == kWindowed || d == kFullscreen) {
        setFullscreenChoice(d == kFullscreen);
        return true;
    }
    if (d >= 200 && d <= 203 && s->isWithin(w, s->findChild(panel, kSmoothEdgesGroup))) {
        for (int i = 0; i < 4; ++i) s->setChecked(buttonIn(kSmoothEdgesGroup, 200 + i), 200u + i == d);
        return true;
    }
    // Rows are told apart by the parent window, not by button id, because Sky and Water share ids.
    // Id 0 is ruled out since the titles have it.
    if (d != 0)
        for (const auto& [id, row] : addedRows)
            if (parent == row) {
                for (const int child : s->children(row))
                    if (s->id(child) != 0) s->setChecked(child, child == w);
                return true;
            }
    if (screenSizeList.clicked(w) || frameRateList.clicked(w)) return true;
    for (const QualityGroup& g : qualityGroups()) {
        if (parent != s->findChild(panel, static_cast<std::uint32_t>(g.window))) continue;
        bool level = false;
        for (int i = 0; i < g.buttonCount; ++i) level = level || g.buttons[i].first == static_cast<int>(d);
        // A button that is no level of this group doesn't end the search, so later groups are
        // still tried.
        if (!level) continue;
        for (int i = 0; i < g.buttonCount; ++i) {
            const int button = buttonIn(g.window, g.buttons[i].first);
            s->setChecked(button, button == w);
        }
        return true;
    }
    // Clicks elsewhere on the panel are used up too, so they don't pass through to what lies
    // behind.
    return true;
}

// Puts the pending choices into force at once and asks for confirmation; the disk is not written
// until save. When nothing differs, it returns without opening the box.
void GraphicsOptionsPanel::apply() {
    ts2::ui::Screen* s = screen();
    if (!s) return;
    content::OptionValues next = userProps;
    bool qualityChanged = false;
    for (const QualityGroup& g : qualityGroups()) {
        for (int i = 0; i < g.buttonCount; ++i) {
            if (!s->isChecked(buttonIn(g.window, g.buttons[i].first))) continue;
            const int v = g.buttons[i].second;
            // Levels that haven't changed are not written, so a group running on its default gets
            // no key of its own.
            if (v != currentLevel(g)) {
                next[qualityOptionKey(g)] = std::to_string(v);
                qualityChanged = true;
            }
            break;
        }
    }
    const GraphicsOptions chosen = gatherChoices();
    if (!qualityChanged && chosen == displayChoices) return;
    // What revert restores and save compares with, so it has to be taken before the new values
    // overwrite the current ones.
    previousUserProps = userProps;
    userProps = std::move(next);
    changed = true;
    previousDisplayChoices = displayChoices;
    previousChosenScreenSize = chosenScreenSize;
    // Must follow gatherChoices, which compares the selected row with the previous chosen size.
    const int size = screenSizeList.selected;
    if (size >= 0 && size != shownSizeRow && static_cast<std::size_t>(size) < screenSizes.size())
        chosenScreenSize = screenSizes[static_cast<std::size_t>(size)];
    if (chosen != displayChoices) {
        displayChoices = chosen;
        displayChanged = true;
    }
    // Counted down by tick once a second, so the player has about 16 seconds before the choices
    // are reverted.
    countdown = 16;
    nextCountdown = now + 1000;
    confirmBox.open(*s, s->screenWidth, s->screenHeight, confirmTitle, fmt::format("{}\n{}", confirmMessage, 16),
                    {{kKeepButton, keepLabel}, {kRevertButton, revertLabel}}, std::nullopt);
}

// Writes just what differs from the values apply set aside. The choices are already in force, so a
// failed write is logged and changes nothing for the current run.
void GraphicsOptionsPanel::save() {
    if (ts2::ui::Screen* s = screen()) confirmBox.close(*s);
    // Without a save folder the choices hold for the run only.
    if (saveFolder.empty()) return;
    content::OptionChanges levels;
    for (const auto& [key, text] : userProps) {
        const auto before = previousUserProps.find(key);
        if (before == previousUserProps.end() || before->second != text) levels[key] = {text, false};
    }
    if (!levels.empty() && !content::saveUserProps(saveFolder, levels))
        log::warnOnce("graphics options: the choices could not be saved to userProps.xml", __FILE__, __LINE__);
    const GraphicsOptions& d = displayChoices;
    const GraphicsOptions& p = previousDisplayChoices;
    // The size is stored for windowed mode only, in a form such as "1024x768x32x0". The write
    // stands last in the condition, so it runs only if the size changed, and the warning only if
    // the write failed.
    if ((d.width != p.width || d.height != p.height) && !d.fullscreen &&
        !content::saveUserProps(saveFolder,
                                {{"activeDeviceDisplayMode", {fmt::format("{}x{}x32x0", d.width, d.height), false}}}))
        log::warnOnce("graphics options: the screen size could not be saved to userProps.xml", __FILE__, __LINE__);
    // Width and height are left out of this comparison, since they go to userProps above and not
    // to this file.
    const bool displayDiffers = d.fullscreen != p.fullscreen || d.frameLimit != p.frameLimit ||
                                d.smoothEdges != p.smoothEdges || d.ambientOcclusion != p.ambientOcclusion ||
                                d.ambientOcclusionHalfSize != p.ambientOcclusionHalfSize || d.uiScale != p.uiScale ||
                                d.realisticWater != p.realisticWater || d.realisticSky != p.realisticSky ||
                                d.terrainDetail != p.terrainDetail;
    if (displayDiffers &&
        !content::saveOrvProps(saveFolder, {{"fullscreen", {flagText(d.fullscreen), true}},
                                            {"frameLimit", {std::to_string(d.frameLimit), false}},
                                            {"smoothEdges", {std::to_string(d.smoothEdges), false}},
                                            {"ambientOcclusion", {std::to_string(d.ambientOcclusion), false}},
                                            {"ambientOcclusionHalfSize", {flagText(d.ambientOcclusionHalfSize), true}},
                                            {"uiScale", {std::to_string(d.uiScale), false}},
                                            {"realisticWater", {flagText(d.realisticWater), true}},
                                            {"realisticSky", {flagText(d.realisticSky), true}},
                                            {"terrainDetail", {std::to_string(d.terrainDetail), false}}}))
        log::warnOnce("graphics options: the display choices could not be saved", __FILE__, __LINE__);
}

// Restores what apply set aside. The changed flag is raised again, because whoever took it after
// apply has already acted on the rejected values and must read them anew.
void GraphicsOptionsPanel::revert() {
    if (ts2::ui::Screen* s = screen()) confirmBox.close(*s);
    userProps = previousUserProps;
    chosenScreenSize = previousChosenScreenSize;
    changed = true;
    if (previousDisplayChoices != displayChoices) {
        displayChoices = previousDisplayChoices;
        displayChanged = true;
    }
    showQualityChoices();
}

void GraphicsOptionsPanel::tick(std::uint64_t nowMs) {
    // Stored before the early return, because apply and mouseDown use it as their current time
    // even when no box is open.
    now = nowMs;
    frameRateList.list.tick(nowMs);
    screenSizeList.list.tick(nowMs);
    if (!confirmBox.isOpen() || now < nextCountdown) return;
    // Counted from the present time, not from the missed deadline, so a five-second stall costs
    // one count instead of five.
    nextCountdown = now + 1000;
    if (--countdown <= 0) {
        revert();
        // revert has closed the box, so there is no text window left to caption.
        return;
    }
    if (ts2::ui::Screen* s = screen())
        s->setCaption(confirmBox.textWindow, fmt::format("{}\n{}", confirmMessage, countdown));
}

// Reading clears the flag, so a change is reported to one caller once.
bool GraphicsOptionsPanel::takeChanged() { return std::exchange(changed, false); }
bool GraphicsOptionsPanel::takeDisplayChanged() { return std::exchange(displayChanged, false); }

// Destroys the windows but keeps the choices in memory, so a later open can rebuild the panel with
// them. As in open, the host lets go of the panel first.
void GraphicsOptionsPanel::close() {
    ts2::ui::Screen* s = screen();
    if (!s) return;
    confirmBox.close(*s);
    if (panel >= 0) {
        if (host->openPanel == panel) host->close();
        s->destroyWindow(panel);
    }
    panel = -1;
    addedRows.clear();
    screenSizeList = ChoiceList{};
    frameRateList = ChoiceList{};
}

// Does nothing if the panel is already in the wanted state, so a repeated call doesn't wipe marks
// that are still to be applied.
void GraphicsOptionsPanel::setShown(bool shown) {
    if (!screen() || panel < 0 || isOpenInHost() == shown) return;
    if (shown) {
        showQualityChoices();
        host->show(panel, kGraphicsOptionsTab);
    } else {
        host->close();
    }
}

// Offers the press to the lists in turn; if the first takes it, the second isn't asked. An open
// confirm box keeps both out of reach.
bool GraphicsOptionsPanel::mouseDown(int x, int y) {
    if (!isOpenInHost() || confirmBox.isOpen()) return false;
    return screenSizeList.list.mouseDown(x, y, now) || frameRateList.list.mouseDown(x, y, now);
}

bool GraphicsOptionsPanel::wheel(int x, int y, int delta) {
    if (!isOpenInHost() || confirmBox.isOpen()) return false;
    return screenSizeList.list.wheel(x, y, delta) || frameRateList.list.wheel(x, y, delta);
}

void GraphicsOptionsPanel::mouseMoved(int x, int y) {
    screenSizeList.mouseMoved(x, y);
    frameRateList.mouseMoved(x, y);
}

// Passed on without the checks made for a press, so a list still gets the release if the confirm
// box opened or the panel closed in between.
void GraphicsOptionsPanel::mouseUp(int x, int y) {
    screenSizeList.list.mouseUp(x, y);
    frameRateList.list.mouseUp(x, y);
}

// Takes over another copy's stored state and shows it. Passing the panel itself is allowed and
// amounts to a refresh. The cached rules need no copying: levelProperties sees the new text and
// empties its cache.
void GraphicsOptionsPanel::syncFrom(const GraphicsOptionsPanel& other) {
    if (&other != this) {
        saveFolder = other.saveFolder;
        userProps = other.userProps;
    }
    graphicsRules = other.graphicsRules;
    confirmTitle = other.confirmTitle;
    confirmMessage = other.confirmMessage;
    keepLabel = other.keepLabel;
    revertLabel = other.revertLabel;
    displayChoices = other.displayChoices;
    chosenScreenSize = other.chosenScreenSize;
    largestSmoothEdges = other.largestSmoothEdges;
    showQualityChoices();
}

// Records a new size without raising displayChanged, so the caller isn't asked to apply it again.
// chosenScreenSize stays: if the player chose 1280x720 and the window became 1270x700, the
// 1280x720 row remains selected.
void GraphicsOptionsPanel::setScreenSize(int width, int height) {
    displayChoices.width = width;
    displayChoices.height = height;
    if (isOpenInHost()) showDisplayChoices();
}

void GraphicsOptionsPanel::setUiScale(int percent) {
    displayChoices.uiScale = percent;
    if (isOpenInHost()) showDisplayChoices();
}

// Refreshes whenever the panel exists, shown or not, because the limit also decides which buttons
// are enabled. Display choices that were not applied go back to the stored ones.
void GraphicsOptionsPanel::setMaxSmoothEdges(int level) {
    largestSmoothEdges = level;
    if (panel >= 0) showDisplayChoices();
}

// Uses the current screen size, so it can be called again after a resize: a box 400 wide on a
// screen 1024 wide goes to x 312.
void GraphicsOptionsPanel::centerConfirmBox() {
    ts2::ui::Screen* s = screen();
    if (!s || !confirmBox.isOpen()) return;
    s->setPosition(confirmBox.window, (s->screenWidth - s->width(confirmBox.window)) / 2,
                   (s->screenHeight - s->height(confirmBox.window)) / 2);
}

} // namespace app
