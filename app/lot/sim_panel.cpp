/*
 * Assembles the panel from loaded scripts and keeps its windows in step with two pieces of state,
 * expanded and openTab. build must run first; it loads the wants window and the five tab windows,
 * hands each to the class that fills it, and ends with layOut. clicked changes one of the two
 * state fields and calls layOut again, or passes the click on to the wants panel or a tab's class.
 * layOut works out the whole arrangement from that state, so it can be called at any time after
 * build.
 */
#include "app/lot/sim_panel.hpp"

#include "ui/screen.hpp"

#include <algorithm>
#include <vector>

namespace app {

namespace {

constexpr std::uint32_t kWantsScript = 0x49064900;
// Indexed by tab number less one, in step with tabWindows and kTabButtons.
constexpr std::uint32_t kTabScripts[5] = {0x49064905, 0x49065002, 0x49065003, 0x49064820, 0x49064800};
// Indexed by marker bit. The 0 at index 3 means that bit has no window, and build stores -1 for
// it.
constexpr std::uint32_t kMarkers[9] = {0xCD8B8B13, 0xCD8B8B11, 0xCD8B8B14, 0,         0xCD8B8B15,
                                       0xCD8B8B12, 0xCD8B8B16, 0xCD8B8B17, 0xCD8B8B18};
constexpr std::uint32_t kWantsHolder = 0xA94E97E7, kPageHolder = 0xA94E97EA, kStrip = 0xA94E97E5,
                        kCollapsedOnly = 0xA94E97F7, kExpandedOnly = 0xA94E97F6, kStretch = 0xA94E97F5,
                        kToggles = 0xCD8B8B10, kToggleButton = 0xBB0001, kPopupMeasure = 0x2E9CAC56;
// Each pair is the collapsed window followed by its expanded twin. The second pair holds the two
// rows of tab buttons, which build, clicked and layOut pick out as kPairs[1].
constexpr std::uint32_t kPairs[3][2] = {{0xA94E97F3, 0xA94E97F1}, {0xA94E97E8, 0xA94E97F4}, {0x49064801, 0x49064802}};
constexpr std::uint32_t kCapNoTabCollapsed = 0xA94E97F2, kCapTabCollapsed = 0xA94E97EB, kCapNoTabExpanded = 0xA94E97E6,
                        kCapTabExpanded = 0xA94E97EC;

} // namespace

// Loads all five tabs at once, so opening one later only changes visibility. layOut comes last
// because it measures the wants and tab windows loaded here.
void SimPanel::build(ts2::ui::Screen& s, int panelWindow) {
    screen = &s;
    panel = panelWindow;
    const auto child = [&](std::uint32_t id) { return s.findChild(panel, id); };
    wantsWindow = s.loadScript(kPanelScripts, kWantsScript, 0, 0, child(kWantsHolder));
    wantsPanel.build(s, wantsWindow);
    const int holder = child(kPageHolder);
    tabWindows[0] = s.loadScript(kPanelScripts, kTabScripts[0], 0, 0, holder);
    motives.build(s, tabWindows[0], false);
    mood.build(s, panel);
    for (std::size_t i = 0; i < markers.size(); ++i) markers[i] = kMarkers[i] != 0 ? child(kMarkers[i]) : -1;
    aspiration.build(s, panel);
    popup.build(s, panel);
    age.build(s, panel, std::vector<std::uint32_t>(AgeMeter::kPersonIds.begin(), AgeMeter::kPersonIds.end()));
    for (std::size_t t = 1; t < 5; ++t) tabWindows[t] = s.loadScript(kPanelScripts, kTabScripts[t], 0, 0, holder);
    tab4Pages.attach(s, tabWindows[3]);
    tab5Panel.attach(s, tabWindows[4]);
    career.build(s, tabWindows[2]);
    tab2List.attach(s, tabWindows[1]);
    s.setVisible(child(kToggles), true);
    s.setVisible(child(kPopupMeasure), false);
    for (const std::uint32_t row : {kPairs[1][0], kPairs[1][1]}) {
        const int r = child(row);
        s.setVisible(s.findChild(r, 0x8B85BA4E), true);
        s.setVisible(s.findChild(r, 0x8B85BADD), false);
    }
    layOut();
}

// Copies the clock into the three members that keep time, so a later change to the caller's clock
// object needs another call.
void SimPanel::setClock(const PanelClock& clock) {
    motives.clock = clock;
    popup.clock = clock;
    wantsPanel.clock = clock;
}

// Tries the expand toggles, then the tab buttons, then the contents, and stops at the first that
// takes the click.
bool SimPanel::clicked(int w) {
    if (!screen || w < 0) return false;
    ts2::ui::Screen& s = *screen;
    if (s.id(s.parent(w)) == kToggles && s.isWithin(w, panel)) {
        expanded = !expanded;
        layOut();
        return true;
    }
    const std::uint32_t id = s.id(w);
    if (id == kToggleButton && s.isWithin(w, panel)) {
        expanded = !expanded;
        layOut();
        return true;
    }
    // Both rows are searched, since the collapsed and expanded panels have separate buttons with
    // the same ids.
    const int rows[2] = {s.findChild(panel, kPairs[1][0]), s.findChild(panel, kPairs[1][1])};
    for (const int row : rows)
        if (row >= 0 && s.parent(w) == row)
            for (std::size_t t = 0; t < kTabButtons.size(); ++t)
                if (id == kTabButtons[t]) {
                    const int tab = static_cast<int>(t) + 1;
                    // Clicking the open tab closes it: with tab 3 open, its button sets openTab to
                    // 0 and the page goes away.
                    openTab = openTab == tab ? 0 : tab;
                    layOut();
                    return true;
                }
    // The wants holder is hidden while collapsed, so it gets no clicks then.
    if (expanded && wantsPanel.clicked(w)) return true;
    return tab4Pages.click(w) || career.clicked(w) || tab2List.click(w) || tab5Panel.click(w);
}

void SimPanel::layOut() {
    if (!screen) return;
    ts2::ui::Screen& s = *screen;
    const auto child = [&](std::uint32_t id) { return s.findChild(panel, id); };
    // x0 is where the paired windows start and x1 where the page area starts. Expanded, the strip
    // at 316 with width 184 ends at 500, exactly x0.
    const int x0 = expanded ? 500 : 316, x1 = expanded ? 524 : 343;
    s.setVisible(child(kCollapsedOnly), !expanded);
    s.setVisible(child(kExpandedOnly), expanded);
    const int wantsHolder = child(kWantsHolder);
    s.setVisible(wantsHolder, expanded);
    s.setPosition(wantsHolder, 333, 92);
    s.setSize(wantsHolder, s.width(wantsWindow), s.height(wantsWindow));
    const int strip = child(kStrip);
    s.setVisible(strip, expanded);
    s.setPosition(strip, 316, 136);
    s.setSize(strip, 184, s.height(strip));
    for (const auto& pair : kPairs) {
        const int a = child(pair[0]), b = child(pair[1]);
        s.setVisible(a, !expanded);
        s.setVisible(b, expanded);
        s.setPosition(expanded ? b : a, x0, 136);
    }
    // Must follow the loop above, which has just shown one window of this pair. It stays visible
    // only with no tab or the first tab open.
    if (openTab != 0 && openTab != 1) {
        s.setVisible(child(kPairs[2][0]), false);
        s.setVisible(child(kPairs[2][1]), false);
    }
    const int pageWindow = openTab >= 1 && openTab <= 5 ? tabWindows[static_cast<std::size_t>(openTab - 1)] : -1;
    for (std::size_t t = 0; t < tabWindows.size(); ++t) s.setVisible(tabWindows[t], static_cast<int>(t) + 1 == openTab);
    // The tabs take the new mode before the page is measured below, so that any size change they
    // make is counted.
    career.setExpanded(expanded);
    s.setVisible(s.findChild(tabWindows[0], 0xA001), expanded);
    s.setVisible(s.findChild(tabWindows[0], 0xA002), !expanded);
    s.setVisible(s.findChild(tabWindows[3], 0xA002), expanded);
    s.setVisible(s.findChild(tabWindows[3], 0xA001), !expanded);
    tab2List.setWide(expanded);
    tab4Pages.setWide(expanded);
    tab5Panel.setWide(expanded);
    const bool withPage = openTab != 0;
    const int holder = child(kPageHolder), stretch = child(kStretch);
    s.setVisible(holder, withPage);
    s.setVisible(stretch, withPage);
    s.setPosition(stretch, x1, 136);
    if (withPage) {
        // Hangs the page from a fixed bottom edge at 280, so a taller page grows upwards.
        s.setPosition(holder, x1 - 10, 280 - s.height(pageWindow));
        s.setSize(holder, s.width(pageWindow), s.height(pageWindow));
    }
    // Four end caps exist, one for each mix of expanded and open tab; the loop shows the chosen
    // one and hides the rest.
    const std::uint32_t capId = expanded ? (withPage ? kCapTabExpanded : kCapNoTabExpanded)
                                         : (withPage ? kCapTabCollapsed : kCapNoTabCollapsed);
    int cap = -1;
    for (const std::uint32_t id : {kCapNoTabCollapsed, kCapTabCollapsed, kCapNoTabExpanded, kCapTabExpanded}) {
        const int w = child(id);
        s.setVisible(w, id == capId);
        if (id == capId) cap = w;
    }
    // With a page the cap moves right by the page width less 45. Expanded with a page 400 wide,
    // capX is 524 - 45 + 400 = 879 and the stretch piece is 355 wide; with no page the stretch is
    // 0 wide.
    const int capX = withPage ? x1 - 45 + s.width(pageWindow) : x1;
    s.setPosition(cap, capX, 136);
    s.setSize(stretch, capX - x1, s.height(stretch));
    s.setSize(panel, capX + s.width(cap), s.height(panel));
    for (const int c : s.children(child(kToggles))) s.setChecked(c, expanded);
    // Both rows are checked alike, so the right button is already down when the panel switches
    // between them.
    for (const std::uint32_t rowId : {kPairs[1][0], kPairs[1][1]}) {
        const int row = child(rowId);
        for (std::size_t t = 0; t < kTabButtons.size(); ++t)
            s.setChecked(s.findChild(row, kTabButtons[t]), static_cast<int>(t) + 1 == openTab);
    }
}

void SimPanel::showMarkers(std::uint16_t bits) {
    // shownMarkers starts at -1, which no 16-bit value equals, so a first call with 0 still hides
    // the markers.
    if (!screen || bits == shownMarkers) return;
    shownMarkers = bits;
    for (std::size_t i = 0; i < markers.size(); ++i) screen->setVisible(markers[i], (bits >> i) & 1u);
}

} // namespace app
