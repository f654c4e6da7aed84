// The lot panel of a picked lot in one of its four layouts, beside the lot, with the soft white
// callout round it: a glow round the panel and a wedge reaching from the lot's point to it.

#include "app/game/neighborhood_ui.hpp"

#include "content/text_format.hpp"
#include "content/ui_data.hpp"
#include "ui/screen.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace app {

namespace {

constexpr std::uint32_t kTexts = 0x7F3A262A;
// Window ids of the four layouts. The ids of their children start from the same number, and the
// layout's id with its lowest bit set names the child that the callout surrounds.
constexpr std::uint32_t kVacantPanel = 0xD000, kApartmentPanel = 0xD0000, kLotTextPanel = 0xE000,
                        kHouseholdPanel = 0xA000;
constexpr ts2::ui::Color kNormalText{5.0f / 255, 6.0f / 255, 113.0f / 255, 1};
constexpr ts2::ui::Color kAwayText{160.0f / 255, 160.0f / 255, 160.0f / 255, 1};
// panelGlow writes this strength as the byte 112, so both must change together.
constexpr float kGlowAlpha = 112.0f / 255; // the callout's full strength
constexpr float kSoftEdge = 24;            // pixels over which the callout fades out

// Rows count from 1, so row 2 is 0xD0200. Its windows add to that: 0x11 to 0x18 for the members,
// 0x20 for the money, 0x21 for the name and 0x22 for the tab.
std::uint32_t unitRow(int n) { return kApartmentPanel + static_cast<std::uint32_t>(n) * 0x100; }

// An unset amount gives an empty caption, while an amount of 0 is still written out.
std::string moneyOrEmpty(const std::optional<std::int64_t>& amount) {
    return amount ? ts2::content::moneyText(*amount) : std::string();
}

// Gives a glow's strength, from 0 to 1, at a screen pixel, and 0 outside its picture. For a glow
// at 10, 20 that is 100 wide, pixel 12, 21 is column 2 of row 1, so its alpha is byte (100 + 2) *
// 4 + 3 = 411.
float alphaAt(const Glow& glow, int x, int y) {
    const int column = x - glow.left, row = y - glow.top;
    if (glow.picture.width <= 0 || column < 0 || row < 0 || column >= glow.picture.width || row >= glow.picture.height)
        return 0;
    const auto index = (static_cast<std::size_t>(row) * static_cast<std::size_t>(glow.picture.width) +
                        static_cast<std::size_t>(column)) *
                           4 +
                       3;
    return static_cast<float>(glow.picture.rgba[index]) / 255;
}

} // namespace

// Hides the eight member windows in each of the four rows. The chosen unit stays as it is, and
// showApartmentPanel shows the members again when it next fills the rows.
void NeighborhoodUi::hideUnitMembers() {
    if (!screen || lotPanelWindow < 0) return;
    const int panel = screen->findChild(lotPanelWindow, kApartmentPanel);
    for (int n = 1; n <= 4; ++n) {
        const int row = screen->findChild(panel, unitRow(n));
        for (std::uint32_t i = 0x11; i <= 0x18; ++i) screen->setVisible(screen->findChild(row, unitRow(n) + i), false);
    }
}

// Checks the tab of unit n and unchecks the other three, so at most one is checked. Units count
// from 1, and 0 leaves all unchecked. The choice is stored even while there is no panel to show
// it.
void NeighborhoodUi::selectUnit(int n) {
    chosenUnit = n;
    if (!screen || lotPanelWindow < 0) return;
    const int panel = screen->findChild(lotPanelWindow, kApartmentPanel);
    for (int k = 1; k <= 4; ++k) screen->setChecked(screen->findChild(panel, unitRow(k) + 0x22), k == n);
}

// Expects the screen and the lot panel to exist, which showLotPanel has checked, and the other
// layouts to be hidden already.
void NeighborhoodUi::showVacantLotPanel(const LotCard& card) {
    ts2::ui::Screen& s = *screen;
    const int panel = s.findChild(lotPanelWindow, kVacantPanel);
    s.setVisible(panel, true);
    s.setCaption(s.findChild(panel, 0xD002), uiText(0x81, 25));
    s.setCaption(s.findChild(panel, 0xD003), card.lotName);
    s.setCaption(s.findChild(panel, 0xD004), moneyOrEmpty(card.lotValue));
}

// Fills the building's price line and its four unit rows, then chooses the first unit with a
// household. Like the vacant layout, it relies on showLotPanel for the checks and for hiding the
// other layouts.
void NeighborhoodUi::showApartmentPanel(const LotCard& card) {
    ts2::ui::Screen& s = *screen;
    const int panel = s.findChild(lotPanelWindow, kApartmentPanel);
    s.setVisible(panel, true);
    s.setCaption(s.findChild(panel, 0xD0007), card.familyName);
    std::string line = uiText(0xDF, 1);
    // Each round replaces the first placeholder still left, so the first price takes the first one
    // and the second price the next. A text with fewer placeholders just leaves a price out.
    for (const std::uint32_t price : {card.priceFrom, card.priceTo})
        if (const auto at = line.find("%s"); line.size() >= 2 && at != std::string::npos)
            line.replace(at, 2, ts2::content::moneyText(price));
    s.setCaption(s.findChild(panel, 0xD0008), line);

    // Cleared first, so that the loop can tell whether a unit has been chosen yet.
    chosenUnit = 0;
    const int listed = static_cast<int>(card.units.size());
    // A building that counts 4 units but lists 2 gets four rows, the last two as free units.
    // Listed units beyond the fourth have no row.
    const int rows = std::max(card.unitCount, listed);
    for (int n = 1; n <= 4; ++n) {
        const std::uint32_t rowId = unitRow(n);
        const int row = s.findChild(panel, rowId);
        const int tab = s.findChild(panel, rowId + 0x22);
        const bool shown = n <= rows;
        s.setVisible(row, shown);
        s.setVisible(tab, shown);
        if (!shown) continue;
        for (std::uint32_t i = 1; i <= 8; ++i) s.setEnabled(s.findChild(row, rowId + i), false);
        const int money = s.findChild(row, rowId + 0x20), name = s.findChild(row, rowId + 0x21);
        if (n > listed) {
            // A free unit the building counts but doesn't list.
            s.setCaption(name, uiText(0xDF, 3));
            s.setTextColor(name, kNormalText);
            s.setVisible(money, false);
            s.setEnabled(tab, false);
            continue;
        }
        const auto& unit = card.units[std::size_t(n - 1)];
        if (!unit) continue;
        const ts2::ui::Color colour = unit->atHome ? kNormalText : kAwayText;
        s.setCaption(name, unit->familyName);
        s.setTextColor(name, colour);
        s.setCaption(money, moneyOrEmpty(unit->funds));
        s.setTextColor(money, colour);
        s.setVisible(money, true);
        for (int i = 0; i < 8; ++i) {
            const int member = s.findChild(row, rowId + 0x11 + static_cast<std::uint32_t>(i));
            // A member whose portrait is empty still gets a window, only without the picture in
            // it, so the row shows the household's size.
            const bool has = static_cast<int>(unit->portraits.size()) > i;
            s.setVisible(member, has);
            if (!has) continue;
            const auto& portrait = unit->portraits[std::size_t(i)];
            const int picture = s.findChild(member, 1);
            s.setVisible(picture, portrait.width > 0);
            if (portrait.width > 0) s.setPicture(picture, portrait);
        }
        s.setEnabled(tab, true);
        // The first row with a household becomes the chosen unit; free rows before it are passed
        // over.
        if (chosenUnit == 0) selectUnit(n);
    }
    s.setChecked(s.findChild(panel, 0xD0004), false);
    s.setVisible(s.findChild(panel, 0xD0002), true);
    s.setVisible(s.findChild(panel, 0xD0009), false);
    s.setVisible(s.findChild(panel, 0xD000B), false);
}

// Puts a glow's picture into its window, or hides the window when the glow is empty. The glow is
// taken by value because its pixels are moved into the screen; showLotPanel passes a copy of
// panelGlow, which pointerGlow still reads later. The size must be set before that move.
void NeighborhoodUi::placeGlow(int window, Glow glow) {
    if (!screen || window < 0) return;
    if (glow.picture.width <= 0) {
        screen->setVisible(window, false);
        return;
    }
    screen->setPosition(window, glow.left, glow.top);
    screen->setSize(window, glow.picture.width, glow.picture.height);
    screen->setPicture(window, std::move(glow.picture));
    screen->setVisible(window, true);
}

// Picks the layout from the lot's card, fills it, places the panel beside the lot's screen point
// and builds both parts of the callout. An unknown lot or a vacant apartment base returns early
// and leaves whatever was shown before.
void NeighborhoodUi::showLotPanel(std::uint32_t lot, int x, int y) {
    if (!screen || lotPanelWindow < 0) return;
    const auto found = cards.find(lot);
    if (found == cards.end()) return;
    const LotCard& card = found->second;
    if (card.vacant && card.apartmentBase) return;
    ts2::ui::Screen& s = *screen;
    // The four layouts share one parent window, so the last lot's layout must go before the new
    // one appears.
    for (const int child : s.children(lotPanelWindow)) s.setVisible(child, false);
    descriptionEditActive = card.kind == CardKind::Household && !card.vacant && card.units.empty();

    std::uint32_t layout = kHouseholdPanel;
    // The order of these tests matters: readLotCards sets no kind on vacant cards or on apartment
    // buildings, so both must be sorted out before the kind is asked for.
    if (card.vacant) {
        layout = kVacantPanel;
        showVacantLotPanel(card);
    } else if (!card.units.empty()) {
        layout = kApartmentPanel;
        showApartmentPanel(card);
    } else if (card.kind == CardKind::Lot) {
        layout = kLotTextPanel;
        const int panel = s.findChild(lotPanelWindow, layout);
        s.setVisible(panel, true);
        s.setCaption(s.findChild(panel, 0xE003), card.lotName);
        if (!card.description.empty()) s.setCaption(s.findChild(panel, 0xE004), card.description);
    } else {
        const int panel = s.findChild(lotPanelWindow, layout);
        s.setVisible(panel, true);
        s.setCaption(s.findChild(panel, 0xA006), card.familyName);
        s.setCaption(s.findChild(panel, 0xA007), card.lotName);
        s.setCaption(s.findChild(panel, 0xA008), moneyOrEmpty(card.money));
        if (descriptionEdit.window >= 0) descriptionEdit.setText(s, card.description);
        if (card.picture.width > 0) s.setPicture(s.findChild(panel, 0xA005), card.picture);
    }
    const int panel = s.findChild(lotPanelWindow, layout);

    const int panelWidth = s.width(lotPanelWindow), panelHeight = s.height(lotPanelWindow);
    // A lot can lie off the screen, so the panel is placed as if its point were at the nearest
    // edge.
    const int px = std::clamp(x, 0, std::max(width, 0));
    const int half = width / 2;
    int left = 0;
    // The panel goes to the side with more room, 60 pixels from the point. On a screen 800 wide, a
    // panel of 300 goes from x 100 to 160, and from x 700 to 340. If a panel of 380 for x 390
    // would end at 830, it starts at the middle, 400, instead; one wider than half the screen is
    // put against the right edge.
    if (px < half) {
        left = px + 60;
        if (left + panelWidth > width) left = panelWidth > half ? width - panelWidth : half;
    } else {
        left = px - panelWidth - 60;
        if (left <= 0) left = 0;
    }
    s.setPosition(lotPanelWindow, left, (height - panelHeight) / 2);
    s.setVisible(lotPanelWindow, true);

    // Without the layout or its inner window there is nothing to surround, and the empty glows
    // below hide both parts of the callout.
    calloutTarget = panel >= 0 ? s.findChild(panel, layout | 1) : -1;
    RoundedRect shape;
    if (calloutTarget < 0) {
        panelGlow = Glow{};
        placeGlow(glowWindow, Glow{});
        placeGlow(wedgeWindow, Glow{});
    } else {
        // Read only after the panel was moved, since the callout is drawn in screen coordinates.
        const auto [tx, ty] = s.screenPosition(calloutTarget);
        calloutRect = {static_cast<float>(tx), static_cast<float>(ty), static_cast<float>(tx + s.width(calloutTarget)),
                       static_cast<float>(ty + s.height(calloutTarget))};
        shape = roundedPanelShape(calloutRect[0], calloutRect[1], calloutRect[2], calloutRect[3]);
        // The free function needs its namespace here because the member of the same name hides it.
        panelGlow = app::panelGlow(shape, width, height);
        placeGlow(glowWindow, panelGlow);
    }
    // No real point has this x, so if the wedge isn't drawn now, the next setLotPoint won't take
    // its point for an unchanged one.
    lastPoint = {std::numeric_limits<std::int32_t>::min(), 0};
    if (wedgeWindow >= 0 && s.isVisible(lotPanelWindow) && calloutTarget >= 0) {
        lastPoint = {x, y};
        placeGlow(wedgeWindow, pointerGlow(shape, panelGlow, x, y, width, height));
    }
    // Each call puts its window above the previous ones, so the panel ends on top and the callout
    // stays behind it.
    for (const int w : {glowWindow, wedgeWindow, lotPanelWindow}) s.bringToFront(w);
    chosenLotId = lot;
}

// Follows the lot's point while the panel is shown. Only the wedge is rebuilt, from the rectangle
// and glow that showLotPanel stored; the panel itself stays where it was placed.
void NeighborhoodUi::setLotPoint(int x, int y) {
    if (!screen || wedgeWindow < 0 || lotPanelWindow < 0 || !screen->isVisible(lotPanelWindow) || calloutTarget < 0)
        return;
    // Drawing the wedge goes through every pixel of its picture, so an unmoved point is skipped.
    if (lastPoint[0] == x && lastPoint[1] == y) return;
    lastPoint = {x, y};
    placeGlow(wedgeWindow,
              pointerGlow(roundedPanelShape(calloutRect[0], calloutRect[1], calloutRect[2], calloutRect[3]), panelGlow,
                          x, y, width, height));
}

// Describes a rounded panel as an inner rectangle and a radius round it. A panel of 200 by 100 at
// 0, 0 gets a radius of 30 and an inset of 36, so the inner rectangle runs from 36, 36 to 164, 64,
// and the outline lies 6 pixels inside the panel's edge.
RoundedRect roundedPanelShape(float left, float top, float right, float bottom) {
    const float w = right - left, h = bottom - top;
    if (w <= 12 || h <= 12) return {};
    const float radius = std::min(std::min(w, h) * 0.5f, 30.0f);
    const float inset = radius + 6;
    return {{left + inset, top + inset, right - inset, bottom - inset}, radius};
}

// Makes a picture for the part of an area that is on the screen, widened to whole pixels: 10.4 to
// 20.2 becomes 10 to 21, 11 pixels wide. An area wholly off the screen shrinks to nothing and
// gives an empty glow. The pixels start as opaque white, so the caller must set every alpha.
Glow glowArea(float l, float t, float r, float b, int screenWidth, int screenHeight) {
    // Limited before the conversion, so that no far-off shape overflows an int.
    const auto limit = [](float v, int high) {
        return static_cast<int>(std::clamp(v, 0.0f, static_cast<float>(high)));
    };
    const int left = limit(std::floor(l), screenWidth), top = limit(std::floor(t), screenHeight);
    const int right = limit(std::ceil(r), screenWidth), bottom = limit(std::ceil(b), screenHeight);
    Glow glow;
    if (!(left < right && top < bottom) || std::isnan(l) || std::isnan(t) || std::isnan(r) || std::isnan(b))
        return glow;
    glow.left = left;
    glow.top = top;
    glow.picture.width = right - left;
    glow.picture.height = bottom - top;
    glow.picture.rgba.assign(
        static_cast<std::size_t>(glow.picture.width) * static_cast<std::size_t>(glow.picture.height) * 4, 255);
    return glow;
}

// Sets each pixel's alpha by the distance from its centre to the inner rectangle. Up to the radius
// it has full strength, then it falls evenly to 0 over the soft edge.
Glow panelGlow(const RoundedRect& shape, int screenWidth, int screenHeight) {
    if (shape.radius < 0) return {};
    const auto& in = shape.inner;
    const float c = shape.radius + kSoftEdge;
    Glow glow = glowArea(in[0] - c, in[1] - c, in[2] + c, in[3] + c, screenWidth, screenHeight);
    auto& p = glow.picture;
    const auto alphaOf = [&](float d) {
        const float a = std::clamp(1 - (d - shape.radius) / kSoftEdge, 0.0f, 1.0f);
        // With a radius of 30, a distance of 42 is halfway through the soft edge and gives 56 of
        // 112.
        return static_cast<std::uint8_t>(static_cast<int>(a * 112 + 0.5f));
    };
    for (int i = 0; i < p.height; ++i) {
        const float py = static_cast<float>(glow.top + i) + 0.5f;
        // 0 while the row lies between the inner rectangle's top and bottom, otherwise the
        // distance to the nearer of them.
        const float dy = std::max({in[1] - py, 0.0f, py - in[3]});
        // Between the inner rectangle's sides only the row's distance counts: one value for them all.
        const std::uint8_t middle = alphaOf(dy);
        std::uint8_t* row = p.rgba.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(p.width) * 4;
        for (int j = 0; j < p.width; ++j) {
            const float px = static_cast<float>(glow.left + j) + 0.5f;
            const float dx = std::max({in[0] - px, 0.0f, px - in[2]});
            row[static_cast<std::size_t>(j) * 4 + 3] = dx == 0 ? middle : alphaOf(std::sqrt(dx * dx + dy * dy));
        }
    }
    return glow;
}

// Draws a triangle from the lot's point to the two outline points where the panel's side facing it
// begins and ends, with soft sides. The panel's own glow must come from the same shape, because
// the wedge only adds what that glow lacks.
Glow pointerGlow(const RoundedRect& shape, const Glow& panel, int x, int y, int screenWidth, int screenHeight) {
    if (shape.radius < 0) return {};
    const auto& in = shape.inner;
    const float P[2] = {static_cast<float>(x), static_cast<float>(y)};
    std::array<std::array<float, 2>, 64> outline{};
    const std::array<std::array<float, 2>, 4> corners{{{in[2], in[1]}, {in[0], in[1]}, {in[0], in[3]}, {in[2], in[3]}}};
    float angle = 0;
    for (int c = 0, k = 0; c < 4; ++c)
        for (int i = 0; i < 16; ++i, ++k) {
            // The step is 6 degrees, so 15 steps make a quarter circle. It is left out at the
            // start of a corner, so each corner begins at the angle where the last one ended. As y
            // grows downwards, the subtracted sine makes the outline run counterclockwise on the
            // screen, from the top right corner.
            if (i > 0) angle += 0.10471976f;
            outline[std::size_t(k)] = {corners[std::size_t(c)][0] + std::cos(angle) * shape.radius,
                                       corners[std::size_t(c)][1] - std::sin(angle) * shape.radius};
        }
    // Whether the outline's edge from point k to the next has the lot's point on its outer side.
    // The index wraps round, so -1 means the last edge, 63.
    const auto faces = [&](int k) {
        const auto& a = outline[std::size_t((k % 64 + 64) % 64)];
        const auto& b = outline[std::size_t(((k + 1) % 64 + 64) % 64)];
        return (b[0] - a[0]) * (P[1] - a[1]) - (b[1] - a[1]) * (P[0] - a[0]) > 0;
    };
    int a = -1, b = -1;
    // The outline is convex, so the facing edges form one run, and its ends are the wedge's
    // corners. If edges 60 to 63 and 0 to 3 face the point, a is 60 and b is 4. A point inside the
    // outline faces no edge and gets no wedge.
    for (int k = 0; k < 64; ++k) {
        if (!faces(k)) continue;
        if (!faces(k - 1)) a = k;
        if (!faces(k + 1)) b = (k + 1) % 64;
    }
    if (a < 0 || b < 0) return {};
    const std::array<float, 2> A = outline[std::size_t(a)], B = outline[std::size_t(b)], Q{P[0], P[1]};
    const float minX = std::min({Q[0], A[0], B[0]}), maxX = std::max({Q[0], A[0], B[0]});
    const float minY = std::min({Q[1], A[1], B[1]}), maxY = std::max({Q[1], A[1], B[1]});
    Glow glow =
        glowArea(minX - kSoftEdge, minY - kSoftEdge, maxX + kSoftEdge, maxY + kSoftEdge, screenWidth, screenHeight);

    struct Edge {
        std::array<float, 2> s, v;
        float length;
    };
    const auto edge = [](std::array<float, 2> s, std::array<float, 2> e) {
        const std::array<float, 2> v{e[0] - s[0], e[1] - s[1]};
        return Edge{s, v, std::sqrt(v[0] * v[0] + v[1] * v[1])};
    };
    const Edge edges[3] = {edge(Q, A), edge(A, B), edge(B, Q)};
    // Distance to the line through an edge, positive outside the triangle and negative inside. The
    // sign depends on the edges going round as Q, A, B in this order.
    const auto distance = [](const Edge& e, float qx, float qy) {
        return e.length == 0 ? 0.0f : ((qx - e.s[0]) * e.v[1] - (qy - e.s[1]) * e.v[0]) / e.length;
    };
    // Position along an edge, from 0 at its start to 1 at its end; values beyond these mean the
    // pixel lies past one of the ends.
    const auto along = [](const Edge& e, float qx, float qy) {
        return e.length == 0 ? 0.0f : ((qx - e.s[0]) * e.v[0] + (qy - e.s[1]) * e.v[1]) / (e.length * e.length);
    };
    auto& p = glow.picture;
    for (int i = 0; i < p.height; ++i)
        for (int j = 0; j < p.width; ++j) {
            std::uint8_t& alpha =
                p.rgba[(static_cast<std::size_t>(i) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(j)) *
                           4 +
                       3];
            alpha = 0;
            const int sx = glow.left + j, sy = glow.top + i;
            const float qx = static_cast<float>(sx) + 0.5f, qy = static_cast<float>(sy) + 0.5f;
            // Beyond the chord, or a soft edge's width beside either side, nothing shows.
            if (distance(edges[1], qx, qy) > 0) continue;
            const float d0 = distance(edges[0], qx, qy), d2 = distance(edges[2], qx, qy);
            // Zero or less means the pixel lies between both sides and gets full strength. The
            // distance to a side's line is at most that to the side itself, so a pixel can be
            // dropped here before the exact distance is worked out.
            float o = std::max(d0, d2);
            if (o >= kSoftEdge) continue;
            const float m = alphaAt(panel, sx, sy);
            if (m >= kGlowAlpha) continue;
            if (o > 0) {
                float nearest = std::numeric_limits<float>::max();
                for (const auto& [e, d] : {std::pair{&edges[0], d0}, std::pair{&edges[2], d2}}) {
                    if (d <= 0) continue;
                    const float t = along(*e, qx, qy);
                    float v = d;
                    // Past an end, the distance to the line is too small and would draw the glow
                    // on beyond the point. For a side from 0, 0 to 100, 0, the pixel at -30, -4 is
                    // 4 from the line but about 30 from the end, so it stays clear. This also
                    // rounds the tip.
                    if (t <= 0) v = std::hypot(qx - e->s[0], qy - e->s[1]);
                    else if (t >= 1) v = std::hypot(qx - e->s[0] - e->v[0], qy - e->s[1] - e->v[1]);
                    nearest = std::min(nearest, v);
                }
                o = nearest;
            }
            const float strength = std::clamp(1 - o / kSoftEdge, 0.0f, 1.0f);
            // The wedge is blended with the panel's glow, so it gets just the alpha that brings
            // both together to the wanted strength. At full strength, 0.439, over a glow of 0.2,
            // that is 0.239 / 0.8, or about 0.3, and the overlap shows no brighter seam. The
            // divisor can't be 0, as stronger glows were skipped above.
            const float n = std::max(strength * kGlowAlpha - m, 0.0f) / (1 - m);
            alpha = static_cast<std::uint8_t>(static_cast<int>(n * 255 + 0.5f));
        }
    return glow;
}

} // namespace app
