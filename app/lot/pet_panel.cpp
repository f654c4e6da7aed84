/*
 * Runs the tabbed panel of a selected pet. build loads the pages into one holder window, clicked
 * turns window ids into a change of openTab, and layOut derives visibility, sizes and the panel's
 * width from openTab alone. showJob and showPage4 write a person's data words into the third and
 * fourth page, independent of which tab is open. Pages are indexed from 0 while openTab counts
 * from 1, with 0 meaning that no page is open.
 */
#include "app/lot/pet_panel.hpp"

#include "app/lot/personality_page.hpp"
#include "ui/screen.hpp"

#include <vector>

namespace app {

namespace {

constexpr std::uint32_t kPageScripts[4] = {0x49064905, 0x49065002, 0xFEED2006, 0xFEED2008};
constexpr std::uint32_t kTabRow = 0x31D5BA3A, kHolder = 0xA94E97EA, kCapWithPage = 0xA94E97EB, kCapWithout = 0xD152176B,
                        kStretch = 0xA94E97F5, kTabOneOrNone = 0x49064801, kWithoutPage = 0x4906480B,
                        kOpenFirst = 0x49064809;
constexpr std::uint32_t kSignNames = 0x90;

} // namespace

void PetPanel::build(ts2::ui::Screen& s, int panelWindow) {
    screen = &s;
    panel = panelWindow;
    const int holder = s.findChild(panel, kHolder);
    for (std::size_t i = 0; i < pages.size(); ++i)
        pages[i] = s.loadScript(kPanelScripts, kPageScripts[i], 0, 0, holder);
    motives.build(s, pages[0], true);
    tab2List.attach(s, pages[1]);
    mood.build(s, panel);
    age.build(s, panel, std::vector<std::uint32_t>(AgeMeter::kPetIds.begin(), AgeMeter::kPetIds.end()));
    s.setVisible(s.findChild(panel, kTabRow), true);
    layOut();
}

bool PetPanel::clicked(int w) {
    if (!screen || w < 0) return false;
    ts2::ui::Screen& s = *screen;
    const std::uint32_t id = s.id(w);
    // 0 stands for a click that is on no tab button.
    int tab = 0;
    if (id == kOpenFirst && s.isWithin(w, panel)) tab = 1;
    else if (s.id(s.parent(w)) == kTabRow && s.isWithin(w, panel))
        for (std::size_t t = 0; t < kTabButtons.size(); ++t)
            if (id == kTabButtons[t]) tab = static_cast<int>(t) + 1;
    // The four buttons of page 4 act as a radio group, each with its own window: button 178 gives
    // k = 1 and shows window 0x20000000. The check of pages[3] keeps a window without a parent
    // from matching a page that failed to load.
    if (id >= 177 && id <= 180 && pages[3] >= 0 && s.parent(w) == pages[3]) {
        const int k = static_cast<int>(id) - 177;
        for (int j = 0; j < 3; ++j) {
            s.setChecked(directChild(s, pages[3], 177 + static_cast<std::uint32_t>(j)), j == k);
            s.setVisible(s.findChild(pages[3], static_cast<std::uint32_t>(j + 1) * 0x10000000u), j == k);
        }
        s.setChecked(directChild(s, pages[3], 180), k == 3);
        s.setVisible(s.findChild(pages[3], 0x40000000), k == 3);
        return true;
    }
    // Clicks that are neither a tab nor a page 4 button are left to the relationship list, whose
    // answer is passed on.
    if (tab == 0) return tab2List.click(w);
    // Clicking the tab that is already open closes its page.
    openTab = openTab == tab ? 0 : tab;
    layOut();
    return true;
}

void PetPanel::layOut() {
    if (!screen) return;
    ts2::ui::Screen& s = *screen;
    const int row = s.findChild(panel, kTabRow);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        s.setVisible(pages[i], static_cast<int>(i) + 1 == openTab);
        s.setChecked(s.findChild(row, kTabButtons[i]), static_cast<int>(i) + 1 == openTab);
    }
    s.setVisible(s.findChild(panel, kTabOneOrNone), openTab == 0 || openTab == 1);
    const int holder = s.findChild(panel, kHolder);
    const bool withPage = openTab >= 1 && openTab <= 4;
    const int page = withPage ? pages[static_cast<std::size_t>(openTab - 1)] : -1;
    s.setVisible(holder, withPage);
    if (withPage) {
        s.setPosition(page, 0, 0);
        // The holder takes the page's size before it is placed, since the next step uses its
        // height to put it on the panel's bottom edge.
        s.setSize(holder, s.width(page), s.height(page));
    }
    s.setPosition(holder, s.x(holder), s.height(panel) - s.height(holder));
    const int capWith = s.findChild(panel, kCapWithPage), capWithout = s.findChild(panel, kCapWithout),
              stretch = s.findChild(panel, kStretch), without = s.findChild(panel, kWithoutPage);
    s.setVisible(capWith, withPage);
    s.setVisible(stretch, withPage);
    s.setVisible(capWithout, !withPage);
    s.setVisible(without, !withPage);
    if (withPage) {
        // The cap has to move before the stretch is sized and the panel width is taken from it.
        // With a holder at 100, 300 wide, and a cap 20 wide, the cap goes to 380; a stretch
        // starting at 150 becomes 230 wide and the panel 400.
        s.setPosition(capWith, s.x(holder) + s.width(holder) - s.width(capWith), s.y(capWith));
        s.setSize(stretch, s.x(capWith) - s.x(stretch), s.height(stretch));
    }
    const int cap = withPage ? capWith : capWithout;
    s.setSize(panel, s.x(cap) + s.width(cap), s.height(panel));
}

void PetPanel::showJob(PersonWords p, bool hasJob) {
    if (!screen || pages[2] < 0) return;
    ts2::ui::Screen& s = *screen;
    const int species = wordOf(p, 186), agedWord = wordOf(p, 58);
    int c = -1;
    // Species 1 to 3 are split by word 58: below 19 is 0, 19 to 50 is 1, above 50 is 2. Other
    // species keep -1, which leaves only window 0xD002 visible.
    if (species >= 1 && species <= 3) c = agedWord < 19 ? 0 : agedWord <= 50 ? 1 : 2;
    // Group 2 counts as working only while word 123 is below 1; otherwise it gets window 169
    // instead. Species 2 with word 58 at 60, word 123 at 0 and no job shows 165, 0x71ECC38B and
    // 0xD002.
    const bool working = c == 1 || (c == 2 && wordOf(p, 123) < 1);
    const int page = pages[2];
    const auto show = [&](std::uint32_t id, bool v) { s.setVisible(s.findChild(page, id), v); };
    show(161, c == 0);
    show(169, c == 2 && wordOf(p, 123) > 0);
    show(164, working && hasJob);
    show(165, working && !hasJob);
    show(167, working && hasJob);
    show(0x71ECC381, c == 1);
    show(0x71ECC38B, c == 2);
    show(0x71ECC38C, false);
    show(0xD002, c != 0);
}

void PetPanel::showPage4(PersonWords p) {
    if (!screen || pages[3] < 0) return;
    ts2::ui::Screen& s = *screen;
    const int page = pages[3];
    const int bits = static_cast<std::uint16_t>(wordOf(p, 199));
    for (int i = 0; i < 5; ++i) {
        const int pair = s.findChild(page, 4096 + static_cast<std::uint32_t>(i));
        // Each pair takes two bits, the low one first. The value 9 (binary 1001) lights child 1 of
        // pair 0 and child 3 of pair 1, and the remaining pairs show the neutral child 2. With
        // both bits set, children 1 and 3 are both visible.
        const bool low = (bits >> (2 * i)) & 1, high = (bits >> (2 * i + 1)) & 1;
        s.setVisible(directChild(s, pair, 1), low);
        s.setVisible(directChild(s, pair, 3), high);
        s.setVisible(directChild(s, pair, 2), !low && !high);
    }
    // Only the stored word counts here: a value outside 1 to 12 hides the picture and clears the
    // tip, and no sign is worked out from other words as on the personality page.
    const std::int16_t value = wordOf(p, 70);
    if (value == sign) return;
    sign = value;
    const int picture = s.findChild(page, 4102), tip = s.findChild(page, 4103);
    if (value >= 1 && value <= 12) {
        ts2::tga::Pixels signPicture =
            panelPicture(s, PersonalityPage::kSignPictures[static_cast<std::size_t>(value - 1)]);
        if (signPicture.width > 0) s.setPicture(picture, std::move(signPicture));
        s.setVisible(picture, true);
        s.setTipText(tip, panelText(s, kSignNames, static_cast<std::uint32_t>(value)));
    } else {
        s.setVisible(picture, false);
        s.setTipText(tip, "");
    }
}

} // namespace app
