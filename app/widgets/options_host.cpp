/*
 * Swaps a panel window in for the area's own content window and back again. `show` stores the
 * area's size and the panel's extra height, and `close` undoes the move from those same fields, so
 * a change to one needs its mirror in the other. A child window that isn't found travels on as -1.
 */
#include "app/widgets/options_host.hpp"

#include "ui/screen.hpp"

#include <algorithm>

namespace app {

namespace {

// The area's window of that id: a direct child first, else the first one below.
int childOf(const ts2::ui::Screen& screen, int window, std::uint32_t id) {
    if (window < 0) return -1;
    for (const int child : screen.children(window))
        if (screen.id(child) == id) return child;
    return screen.findChild(window, id);
}

} // namespace

int OptionsHost::tabButton(std::uint32_t id) const {
    if (!screen || window < 0) return -1;
    return childOf(*screen, window, id);
}

void OptionsHost::place(int panel) const {
    if (!screen || panel < 0) return;
    screen->setVisible(panel, false);
    const int content = childOf(*screen, window, kOptionsAreaContent);
    const int before = childOf(*screen, window, kOptionsAreaPanelsBefore);
    if (content < 0 || before < 0) return;
    screen->setPosition(panel, screen->x(content), 0);
    screen->placeBefore(panel, before);
}

void OptionsHost::shiftOthers(int panel, int by) {
    if (!screen || window < 0) return;
    // Adding to each child what the area's top loses keeps their sum, the place on the screen,
    // unchanged. The panel is left out, so it rises with the area.
    for (const int child : screen->children(window))
        if (child != panel) screen->setPosition(child, screen->x(child), screen->y(child) + by);
    screen->setPosition(window, screen->x(window), screen->y(window) - by);
}

void OptionsHost::show(int panel, std::uint32_t tabId) {
    if (!screen || window < 0 || panel < 0) return;
    // Must come before the size is saved, or the grown size of a panel still open would be taken
    // as the one to restore.
    close();
    savedWidth = screen->width(window);
    savedHeight = screen->height(window);
    // A panel 500 high in an area 420 high gives 80; a lower panel gives 0.
    shift = std::max(screen->height(panel) - savedHeight, 0);
    shiftOthers(panel, shift);
    screen->setSize(window, std::max(savedWidth, screen->x(panel) + screen->width(panel)), savedHeight + shift);
    screen->setVisible(childOf(*screen, window, kOptionsAreaContent), false);
    openPanel = panel;
    tab = tabId;
    screen->setChecked(childOf(*screen, window, tabId), true);
    screen->setVisible(panel, true);
}

void OptionsHost::close() {
    if (!screen || openPanel < 0) return;
    screen->setVisible(openPanel, false);
    shiftOthers(openPanel, -shift);
    screen->setSize(window, savedWidth, savedHeight);
    screen->setVisible(childOf(*screen, window, kOptionsAreaContent), true);
    screen->setChecked(childOf(*screen, window, tab), false);
    openPanel = -1;
}

} // namespace app
