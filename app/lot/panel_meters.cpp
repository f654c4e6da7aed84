/*
 * Draws the mood, aspiration and age meters from values handed to their update methods. Each class
 * needs its build first, which finds the windows and loads the pictures; until then update does
 * nothing because the screen is null. A value is turned into a palette column or a bar length, and
 * that step is remembered instead of the value, so changes too small to show cost no new picture.
 * Windows shown or hidden beside a meter are tracked apart from its colour.
 */
#include "app/lot/panel_meters.hpp"

#include "app/lot/panel_support.hpp"
#include "content/panel_values.hpp"
#include "content/picture_ops.hpp"
#include "content/text_format.hpp"
#include "ui/screen.hpp"

#include <algorithm>
#include <string>

namespace app {

namespace {

constexpr std::uint32_t kAgeTexts = 0x83;

struct MoodTable {
    std::uint32_t holder, shape, extraA, extraB;
};
// One row per mood picture: child 3 of the holder gets painted with the shape, while both extras
// are looked up under the panel itself.
constexpr MoodTable kMood[2] = {{0x49064803, 0xB0725, 0x49064805, 0x49064807},
                                {0x49064804, 0xB0715, 0x49064806, 0x49064808}};
constexpr std::uint32_t kMoodPalette = 0xB0160;

constexpr std::uint32_t kLevelHolders[5] = {0xCE9375A1, 0xCE9375A2, 0xCE9375A3, 0xCE9375A4, 0xCE9375A5};
constexpr std::uint32_t kLevelShapes[5] = {0xBB41022, 0xBB41025, 0xBB41030, 0xBB41033, 0xBB41036};

// The palette's width is passed along, so the number of colour steps follows from the picture and
// not from a constant here.
int paletteColumn(const ts2::tga::Pixels& palette, int value, int low, int high) {
    return ts2::tga::stripIndex(value, low, high, static_cast<int>(palette.width));
}

} // namespace

void MoodMeter::build(ts2::ui::Screen& s, int panel) {
    screen = &s;
    palette = panelPicture(s, kMoodPalette);
    for (std::size_t i = 0; i < 2; ++i) {
        Part& m = meters[i];
        // The reset puts the column back to -1, so a rebuilt meter is painted again even when its
        // mood has not changed.
        m = {};
        m.window = s.findChild(s.findChild(panel, kMood[i].holder), 3);
        m.shape = panelPicture(s, kMood[i].shape);
        m.extras[0] = s.findChild(panel, kMood[i].extraA);
        m.extras[1] = s.findChild(panel, kMood[i].extraB);
    }
}

void MoodMeter::update(int value, bool extras) {
    if (!screen) return;
    ts2::ui::Screen& s = *screen;
    const int column = paletteColumn(palette, value, -100, 100);
    for (Part& m : meters) {
        if (m.window < 0 || m.column == column) continue;
        m.column = column;
        s.setPicture(m.window, ts2::tga::paintWithColumn(m.shape, palette, column));
    }
    // The extras are compared on their own since they can change while the column stays. As
    // lastExtras starts false, a first update with false leaves their visibility as the script set
    // it.
    if (extras == lastExtras) return;
    lastExtras = extras;
    for (const Part& m : meters)
        for (const int w : m.extras) s.setVisible(w, extras);
}

void MoodMeter::updateForPerson(int mood, std::int16_t score) {
    // The score is used twice: it enters the meter value together with the mood, and it alone
    // decides whether the extras show.
    update(ts2::panel::meterValue(mood, score), ts2::panel::isHigh(score));
}

// Passing false also hides extras that an earlier update had shown.
void MoodMeter::updateForPet(int mood) { update(mood, false); }

void AspirationMeters::build(ts2::ui::Screen& s, int panel) {
    screen = &s;
    scorePalette = panelPicture(s, 0xB0151);
    pointsPalette = panelPicture(s, 0xBB41096);
    levelPalette = panelPicture(s, 0xB5180);
    const auto single = [&](Part& part, std::uint32_t holder, std::uint32_t shape, const ts2::tga::Pixels& palette,
                            std::uint32_t extra) {
        part = {};
        part.holder = s.findChild(panel, holder);
        part.window = s.findChild(part.holder, 3);
        part.shape = panelPicture(s, shape);
        // The part points at a palette member of this very object, so a copied or moved
        // AspirationMeters must be built again before it is updated.
        part.palette = &palette;
        part.extra = s.findChild(panel, extra);
        s.setSize(part.window, static_cast<int>(part.shape.width), static_cast<int>(part.shape.height));
        s.setVisible(part.holder, true);
    };
    single(score, 0x4BDEFFA1, 0xBB41003, scorePalette, 0x4BDEFFA2);
    single(points, 0x4BDEFFB1, 0xBB41051, pointsPalette, 0x4BDEFFB2);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        Part& part = levels[i];
        part = {};
        part.holder = s.findChild(panel, kLevelHolders[i]);
        part.window = s.findChild(part.holder, 3);
        part.shape = panelPicture(s, kLevelShapes[i]);
        part.palette = &levelPalette;
        s.setVisible(s.findChild(part.holder, 14), false);
        s.setVisible(s.findChild(part.holder, 15), false);
    }
    // No clamped level equals -1, so the next update sets the visibility of all five holders.
    level = -1;
    s.setVisible(s.parent(levels[0].holder), true);
}

void AspirationMeters::paint(Part& part, int value, int low, int high) {
    // The palette pointer is null until build has run, and a missing window is skipped before its
    // column is recorded.
    if (part.window < 0 || !part.palette) return;
    const int column = paletteColumn(*part.palette, value, low, high);
    if (column == part.column) return;
    part.column = column;
    screen->setPicture(part.window, ts2::tga::paintWithColumn(part.shape, *part.palette, column));
}

void AspirationMeters::showExtra(Part& part, bool shown) {
    // extraShown alone can't tell "hidden" from "not set yet"; extraKnown makes the first call
    // after build go through whichever way it points.
    if (part.extraKnown && part.extraShown == shown) return;
    part.extraKnown = true;
    part.extraShown = shown;
    screen->setVisible(part.extra, shown);
}

void AspirationMeters::update(std::int16_t scoreValue, std::int16_t pointsValue, int influence, int levelValue) {
    if (!screen) return;
    paint(score, scoreValue, -100, 100);
    showExtra(score, ts2::panel::isHigh(scoreValue));
    // Dividing by 300 maps 0 to 30000 points onto 0 to 100: 15000 gives 50 and 29999 gives 99. The
    // extra shows at exactly 30000.
    paint(points, pointsValue / 300, 0, 100);
    showExtra(points, pointsValue == 30000);
    // All five level pictures are painted, the hidden ones too, so the right colour is already
    // there when the level switches.
    for (Part& part : levels) paint(part, influence, 0, 100);
    // Levels outside the five pictures use the nearest end: 7 shows the last holder and -1 the
    // first.
    const int shownLevel = std::clamp(levelValue, 0, 4);
    if (shownLevel == level) return;
    level = shownLevel;
    for (std::size_t i = 0; i < levels.size(); ++i) screen->setVisible(levels[i].holder, static_cast<int>(i) == level);
}

void AgeMeter::build(ts2::ui::Screen& s, int panel, const std::vector<std::uint32_t>& ids) {
    screen = &s;
    holder = s.findChild(panel, 0x2E9AF844);
    tipWindow = s.findChild(holder, 0xAD8A9F10);
    entries.clear();
    for (const std::uint32_t id : ids) {
        Entry e;
        e.id = id;
        e.window = s.findChild(holder, id);
        // The bar is child 3 of the entry's child 1. The loop below hides the entry's own direct
        // children 2 and 3, which are other windows.
        e.bar = s.findChild(s.findChild(e.window, 1), 3);
        if (e.window >= 0)
            for (const int c : s.children(e.window))
                if (s.id(c) == 2 || s.id(c) == 3) s.setVisible(c, false);
        entries.push_back(e);
    }
    bar = panelPicture(s, 0xB1180);
    // Forgetting both the tip and the drawn step makes the next update set them anew on the
    // freshly found windows.
    textShown = hasDrawn = false;
}

void AgeMeter::update(std::uint32_t id, int first, int second, std::pair<std::int16_t, int> text) {
    if (!screen) return;
    ts2::ui::Screen& s = *screen;
    // The tip is checked apart from the bar, because its number can change while the bar keeps the
    // same length in pixels.
    if (!textShown || text != shownText) {
        textShown = true;
        shownText = text;
        // A text number of 0 or below leaves the format empty instead of looking up a text.
        const std::string format =
            text.first > 0 ? panelText(s, kAgeTexts, static_cast<std::uint32_t>(text.first)) : std::string();
        const std::string value = std::to_string(text.second);
        s.setTipText(tipWindow, ts2::content::fillPlaceholders(format, {value}));
    }
    const int length = static_cast<int>(ts2::panel::scaledLength(first, second, bar.width));
    if (hasDrawn && drawn.first == id && drawn.second == length) return;
    // Only the entry with the given id stays visible, so an id that no entry has hides them all.
    for (const Entry& e : entries) s.setVisible(e.window, e.id == id);
    for (const Entry& e : entries) {
        if (e.id != id || e.window < 0) continue;
        // barPart gives an empty picture for length 0, so the bar window is hidden instead of
        // being given that picture.
        s.setVisible(e.bar, length > 0);
        if (length > 0) {
            s.setPicture(e.bar, barPart(bar, length, static_cast<int>(bar.height), false));
            s.setSize(e.bar, length, static_cast<int>(bar.height));
        }
    }
    drawn = {id, length};
    hasDrawn = true;
}

void AgeMeter::updateForPerson(std::int16_t age, int first, int second, std::pair<std::int16_t, int> text) {
    const int index = ts2::panel::bandOfFive(age);
    // An age outside the five bands passes id 0, which is not among kPersonIds, so every entry
    // built from that list is hidden.
    update(index < 0 ? 0u : kPersonIds[static_cast<std::size_t>(index)], first, second, text);
}

} // namespace app
