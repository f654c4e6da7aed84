/*
 * Stacks the portraits of several Sims upwards on two tracks beside the panel and moves those that
 * do not fit into overflow columns. attach reads the spacing constants, the mood palette and the
 * portrait mask; setSims then replaces all entries and lays them out. The other setters find
 * entries by Sim number and change their windows in place, while setShown and setHidden go back
 * through layOut. Selected and active Sims are kept apart from the entries, so they survive a
 * rebuild.
 */
#include "app/lot/skewer.hpp"

#include "app/lot/panel_support.hpp"
#include "content/picture_ops.hpp"
#include "ui/screen.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <utility>

namespace app {

namespace {

constexpr std::uint32_t kSkewer = 0x4BDEFFAB, kBaseLine = 0x4BDEFFAC, kConstants = 0x515D96DC;
constexpr std::uint32_t kPortraitScript = 0x49060053, kSecondPortraitScript = 0xFEED2002;
// Child ids inside one portrait window. kPlain and kWithStatus are two forms of the same button,
// of which setStatus shows one, so checks and enabling are applied to both.
constexpr std::uint32_t kFrame = 0x1000, kPlain = 0x2000, kWithStatus = 0x3000, kActive = 0x4000, kHiddenPart = 0x9000;
constexpr std::uint32_t kTopCap1 = 0xA001, kTrack1 = 0xA002, kTrackRoom = 0xA003, kBottomCap = 0xA004,
                        kBottomCap2 = 0xA005, kTopCap2 = 0xA006, kTrack2 = 0xA007;

// Links a status bit to the child window that shows it.
struct Marker {
    int bit;
    std::uint32_t window;
};
constexpr std::array<Marker, 9> kSimMarkers = {{{0, 0x5000},
                                                {1, 0x6000},
                                                {2, 0x7000},
                                                {3, 0x8000},
                                                {5, 0x900A},
                                                {6, 0xB00A},
                                                {7, 0xA00A},
                                                {8, 0xD00A},
                                                {9, 0xD00B}}};
// The order is the priority, because only the first set bit is shown. With bits 0 and 2 both set,
// bit 2 comes first and 0x7000 wins.
constexpr std::array<Marker, 8> kPetMarkers = {
    {{2, 0x7000}, {0, 0x5000}, {4, 0xA000}, {5, 0x900A}, {7, 0xA00A}, {6, 0xB00A}, {8, 0xD00A}, {9, 0xD00B}}};
// Every window cleared before a pet's marker is chosen. It includes some that kPetMarkers never
// shows, so it must stay at least as wide as that table.
constexpr std::array<std::uint32_t, 11> kPetCandidates = {0x5000, 0x7000, 0xA000, 0x900A, 0xA00A, 0xB00A,
                                                          0xC00A, 0xD00A, 0xD00B, 0x6000, 0x8000};

} // namespace

void Skewer::attach(ts2::ui::Screen& s, int panelWindow) {
    screen = &s;
    panel = panelWindow;
    skewer = s.findChild(panel, kSkewer);
    const std::vector<std::string> captions = s.childCaptions(s.findChild(skewer, kConstants));
    // Overwrites a field only when the layout's constants contain its name; otherwise the field
    // keeps the value it had.
    for (auto [name, field] :
         std::initializer_list<std::pair<const char*, int*>>{{"kThumbnailOffsetX", &kThumbnailOffsetX},
                                                             {"kThumbnailSpacer", &kThumbnailSpacer},
                                                             {"kOverflowCeiling", &kOverflowCeiling},
                                                             {"kThumbnailTopMargin1", &kThumbnailTopMargin1},
                                                             {"kThumbnailTopMargin2", &kThumbnailTopMargin2},
                                                             {"kThumbnailBottomMargin1", &kThumbnailBottomMargin1},
                                                             {"kThumbnailBottomMargin2", &kThumbnailBottomMargin2},
                                                             {"kSkewerCeiling1", &kSkewerCeiling1},
                                                             {"kSkewerCeiling2", &kSkewerCeiling2}})
        if (const std::optional<int> v = captionValue(captions, name)) *field = *v;
    palette = panelPicture(s, 0xE9100002);
    mask = panelPicture(s, 0xA9300115);
    if (skewer < 0) return;
    // Stays hidden until layOut finds entries to show. As a top-level window it is later placed
    // with the panel's own position added in.
    s.setVisible(skewer, false);
    s.makeTopLevel(skewer, panel);
}

// Crops to the middle, scales to the mask's size and cuts the shape out through alpha. Without a
// mask the cropped picture is used at its own size.
ts2::tga::Pixels Skewer::portraitPicture(const ts2::tga::Pixels& picture) const {
    ts2::tga::Pixels cropped = ts2::tga::cropToMiddle(picture);
    if (mask.width == 0 || mask.height == 0) return cropped;
    return ts2::tga::multiplyAlpha(ts2::tga::resizeBox(cropped, mask.width, mask.height), mask);
}

// Gives the frame a sharp picture and a blurred copy behind separate windows. Showing window 2
// matters for setPortrait, since setSims hides it for a Sim that came without a portrait. Needs a
// screen, which the callers check.
void Skewer::givePortrait(const Entry& e, const ts2::tga::Pixels& picture) {
    ts2::ui::Screen& s = *screen;
    const int frame = s.findChild(e.window, kFrame);
    s.setVisible(s.findChild(frame, 2), true);
    s.setPicture(s.findChild(frame, 2), portraitPicture(ts2::tga::softBlur(picture)));
    s.setPicture(s.findChild(frame, 1), portraitPicture(picture));
}

void Skewer::setSims(std::vector<Sim> sims) {
    if (!screen || skewer < 0) return;
    ts2::ui::Screen& s = *screen;
    // The windows go before the entries are cleared, as the entries hold the only handles used
    // here to destroy them.
    for (const Entry& e : entries) s.destroyWindow(e.window);
    entries.clear();
    for (const Sim& sim : sims) {
        const int w =
            s.loadScript(kPanelScripts, sim.secondColumn ? kSecondPortraitScript : kPortraitScript, 0, 0, skewer);
        // A failed load ends the list early, and the portraits made so far are kept.
        if (w < 0) break;
        // A new entry takes nothing from the old one's shown status or mood row, so those have to
        // be set again after a rebuild.
        Entry e;
        e.sim = sim.sim;
        e.secondColumn = sim.secondColumn;
        e.petMarkers = sim.petMarkers;
        e.window = w;
        const int frame = s.findChild(w, kFrame);
        e.backdrop = s.findChild(frame, 3);
        s.setVisible(s.findChild(w, kHiddenPart), false);
        s.setVisible(s.findChild(w, kActive), sim.sim == active);
        s.setVisible(s.findChild(frame, 2), sim.portrait.has_value());
        if (sim.portrait) givePortrait(e, *sim.portrait);
        entries.push_back(e);
    }
    layOut();
    // The new buttons start without the stored selection, so it is applied again here.
    setSelected(selected);
}

// Sizes both tracks from the bottom cap upwards, places the portraits, then grows the skewer
// window around the result and sets its bottom on the base line.
void Skewer::layOut() {
    if (!screen) return;
    ts2::ui::Screen& s = *screen;
    // With no entries there is nothing to measure and it stops. When merely hidden it still lays
    // everything out, so the positions are current.
    if (entries.empty() || !shown || hidden) {
        s.setVisible(skewer, false);
        if (entries.empty()) return;
    } else {
        s.setVisible(skewer, true);
    }
    std::vector<const Entry*> columns[2];
    // Walks backwards, so the last Sim of each column sits at the bottom and the first ends up
    // highest. The pointers hold only while entries is unchanged, which is true within this call.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) columns[it->secondColumn ? 1 : 0].push_back(&*it);
    // The first window's height stands for all of them, in both columns.
    const int h = s.height(entries.front().window);
    const int pitch = h + kThumbnailSpacer;
    const int line = s.findChild(panel, kBaseLine);
    // The bottom edge of the base line, with the panel's own offset added; the skewer's bottom is
    // set on it at the end.
    const int base = s.y(panel) + s.y(line) + s.height(line);
    int up = 0;
    // Adds up the vertical offsets of all the skewer's ancestors, which reduces the room left for
    // the tracks.
    for (int p = s.parent(skewer); p >= 0; p = s.parent(p)) up += s.y(p);
    const auto child = [&](std::uint32_t id) { return s.findChild(skewer, id); };
    const int bottomCap = child(kBottomCap);
    s.setPosition(bottomCap, s.x(bottomCap), s.height(skewer) - s.height(bottomCap));

    const int k0 = static_cast<int>(columns[0].size()), k1 = static_cast<int>(columns[1].size());
    const int track1 = child(kTrack1), top1 = child(kTopCap1);
    int height1 = 0;
    if (k0 > 0 && h > 0) {
        // The height free below the ceiling, but never under 100, so a cramped screen still gets a
        // usable track.
        const int room = std::max(100, base + kThumbnailSpacer - s.height(child(kTrackRoom)) - kSkewerCeiling1 -
                                           kThumbnailBottomMargin1 - kThumbnailTopMargin1 - up);
        // n portraits have n - 1 gaps, hence one spacer taken off. With height 40, spacer 5,
        // margins of 10 and 3 portraits this is 10 + 135 - 5 + 10 = 150.
        const int need = kThumbnailBottomMargin1 + k0 * pitch - kThumbnailSpacer + kThumbnailTopMargin1;
        height1 = std::max(0, std::min(room, need));
    }
    s.setSize(track1, s.width(track1), height1);
    // Grows upwards from the bottom cap, and the top cap then rests on it. These moves depend on
    // each other and must keep this order.
    s.setPosition(track1, s.x(track1), s.y(bottomCap) - height1);
    s.setPosition(top1, s.x(top1), s.y(track1) - s.height(top1));
    const int bottom2 = child(kBottomCap2), track2 = child(kTrack2), top2 = child(kTopCap2);
    // The second track stands on a cap of its own above the shared bottom cap, so it starts higher
    // than the first.
    s.setPosition(bottom2, s.x(bottom2), s.y(bottomCap) - s.height(bottom2));
    int height2 = 0;
    if (k1 > 0 && h > 0) {
        const int room = std::max(100, base + kThumbnailSpacer - kSkewerCeiling2 - s.height(bottom2) -
                                           s.height(bottomCap) - kThumbnailTopMargin2 - kThumbnailBottomMargin2 - up);
        const int need = kThumbnailTopMargin2 + k1 * pitch - kThumbnailSpacer + kThumbnailBottomMargin2;
        height2 = std::max(0, std::min(room, need));
    }
    s.setSize(track2, s.width(track2), height2);
    s.setPosition(track2, s.x(track2), s.y(bottom2) - height2);
    s.setPosition(top2, s.x(top2), s.y(track2) - s.height(top2));
    for (const int w : {bottom2, track2, top2}) s.setVisible(w, k1 > 0);
    for (const int w : {track1, top1}) s.setVisible(w, k0 > 0);

    const int dx = s.x(track2) - s.x(track1);
    // Overflow continues at the spacing of the two tracks. With an offset of 4, the first track at
    // x 0 and the second at 50, the columns stand at 4 and 54 and overflow begins at 104.
    int overflowX = kThumbnailOffsetX + 2 * dx;
    const int start0 = s.y(track1) + height1 - kThumbnailBottomMargin1 - h;
    // Overflow starts level with the lowest portrait of the first column. Both columns share this
    // position, so the second column's extras follow on from the first's.
    int overflowY = start0;
    const int ceiling = s.y(top1) + kOverflowCeiling - kSkewerCeiling1 + kThumbnailTopMargin1;
    for (int c = 0; c < 2; ++c) {
        const int track = c == 0 ? track1 : track2;
        const int bottomMargin = c == 0 ? kThumbnailBottomMargin1 : kThumbnailBottomMargin2;
        const int topMargin = c == 0 ? kThumbnailTopMargin1 : kThumbnailTopMargin2;
        const int x = kThumbnailOffsetX + s.x(track);
        int y = s.y(track) + s.height(track) - bottomMargin - h;
        bool overflowing = false;
        for (const Entry* e : columns[c]) {
            if (!overflowing) {
                s.setPosition(e->window, x, y);
                y -= pitch;
                // Tests the next place, not the one just filled. In a track 120 high with margins
                // of 10 and a pitch of 45, portraits of 40 go at 70 and 25 from its top; the next
                // would be at -20, above the margin, so the third overflows.
                if (y < s.y(track) + topMargin) overflowing = true;
                continue;
            }
            s.setPosition(e->window, overflowX, overflowY);
            overflowY -= pitch;
            // Past the ceiling the next overflow portrait starts a new column to the right, back
            // at the bottom.
            if (overflowY < ceiling) {
                overflowX += dx;
                overflowY = start0;
            }
        }
    }

    // Starting from the present size and 0 means the window can grow here but not shrink. Children
    // without area are left out of the bounds.
    int left = 0, top = 0, right = s.width(skewer), bottom = s.height(skewer);
    for (const int c : s.children(skewer)) {
        if (s.width(c) <= 0 || s.height(c) <= 0) continue;
        left = std::min(left, s.x(c));
        top = std::min(top, s.y(c));
        right = std::max(right, s.x(c) + s.width(c));
        bottom = std::max(bottom, s.y(c) + s.height(c));
    }
    // Children above or left of the origin are shifted into the window. If the highest is at -60
    // and the lowest ends at 300, all move down 60 and the height becomes 360.
    if (left < 0 || top < 0)
        for (const int c : s.children(skewer)) s.setPosition(c, s.x(c) - left, s.y(c) - top);
    s.setSize(skewer, right - left, bottom - top);
    // Taking off the new height keeps the bottom on the base line, so growth goes upwards.
    s.setPosition(skewer, s.x(panel) + s.x(line), base - s.height(skewer));
}

void Skewer::setShown(bool value) {
    if (value == shown) return;
    shown = value;
    layOut();
}

// A second switch beside shown: the skewer is visible only when shown is true and hidden is false.
void Skewer::setHidden(bool value) {
    if (value == hidden) return;
    hidden = value;
    layOut();
}

// Has no early return for an unchanged Sim, because setSims calls it with the stored one to mark
// new windows.
void Skewer::setSelected(std::int16_t sim) {
    selected = sim;
    if (!screen) return;
    for (const Entry& e : entries) {
        screen->setChecked(screen->findChild(e.window, kPlain), e.sim == sim);
        screen->setChecked(screen->findChild(e.window, kWithStatus), e.sim == sim);
    }
}

// An unchanged Sim can return at once, since setSims already applies active to the windows it
// creates.
void Skewer::setActive(std::int16_t sim) {
    if (sim == active) return;
    active = sim;
    if (!screen) return;
    for (const Entry& e : entries) screen->setVisible(screen->findChild(e.window, kActive), e.sim == sim);
}

// Sim portraits show a marker for each set bit they know, pet portraits one at most. An entry
// whose bits are unchanged is skipped.
void Skewer::setStatus(std::int16_t sim, std::uint16_t bits, bool alternate) {
    if (!screen) return;
    ts2::ui::Screen& s = *screen;
    for (Entry& e : entries) {
        if (e.sim != sim || e.shownStatus == bits) continue;
        e.shownStatus = bits;
        const auto set = [&](int bit) { return (bits >> bit) & 1u; };
        if (e.petMarkers) {
            // Clears the last marker first, since the loop below only turns one on and then stops.
            for (const std::uint32_t id : kPetCandidates) s.setVisible(s.findChild(e.window, id), false);
            for (const Marker& m : kPetMarkers)
                if (set(m.bit)) {
                    s.setVisible(s.findChild(e.window, m.window), true);
                    break;
                }
        } else {
            for (const Marker& m : kSimMarkers)
                s.setVisible(s.findChild(e.window, m.window), set(m.bit) && (m.window != 0x5000 || !alternate));
            s.setVisible(s.findChild(e.window, 0xC00A), set(0) && alternate);
        }
        // Any bit selects the status form, even one without a marker window.
        s.setVisible(s.findChild(e.window, kPlain), bits == 0);
        s.setVisible(s.findChild(e.window, kWithStatus), bits != 0);
    }
}

// Turns the mood into a palette row and tints the portrait mask with that row's first pixel.
// Nearby moods can share a row, so comparing rows avoids needless recolouring.
void Skewer::setMood(std::int16_t sim, int mood) {
    if (!screen || palette.height == 0) return;
    const int row = ts2::tga::reversedStripIndex(mood, static_cast<int>(palette.height));
    for (Entry& e : entries) {
        if (e.sim != sim || e.shownMoodRow == row) continue;
        e.shownMoodRow = row;
        const auto colour = ts2::tga::pixelColour(palette, 0, static_cast<std::uint32_t>(row));
        screen->setPicture(e.backdrop, ts2::tga::recolour(mask, colour));
    }
}

void Skewer::setTip(std::int16_t sim, const std::string& tip) {
    if (!screen) return;
    for (const Entry& e : entries)
        if (e.sim == sim) screen->setTipText(screen->findChild(e.window, kFrame), tip);
}

void Skewer::setPortrait(std::int16_t sim, const ts2::tga::Pixels& picture) {
    if (!screen) return;
    for (const Entry& e : entries)
        if (e.sim == sim) givePortrait(e, picture);
}

// Sets both button forms, so a later status change does not reveal one in the wrong state.
void Skewer::setEnabled(std::int16_t sim, bool enabled) {
    if (!screen) return;
    for (const Entry& e : entries)
        if (e.sim == sim) {
            screen->setEnabled(screen->findChild(e.window, kPlain), enabled);
            screen->setEnabled(screen->findChild(e.window, kWithStatus), enabled);
        }
}

// Matches the window's direct parent, so a hit on one of the buttons gives its Sim, while the
// portrait window itself or anything nested deeper gives nothing.
std::optional<std::int16_t> Skewer::simAt(int window) const {
    if (!screen || window < 0) return std::nullopt;
    const int parent = screen->parent(window);
    for (const Entry& e : entries)
        if (e.window == parent) return e.sim;
    return std::nullopt;
}

} // namespace app
