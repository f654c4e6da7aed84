#include "app/lot/relationship_list.hpp"

#include "app/lot/panel_support.hpp"
#include "content/picture_ops.hpp"
#include "content/ui_data.hpp"
#include "ui/screen.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace app {

namespace {

constexpr std::uint32_t kCardScript = 0x49065005;

void setFrame(ts2::ui::Screen& s, int w, const ts2::tga::Pixels& strip, int frameWidth, int frame) {
    s.setSourceRect(w, frame * frameWidth, 0, (frame + 1) * frameWidth, static_cast<int>(strip.height));
}

} // namespace

bool RelationshipList::listed(const RelationshipEntry& e, int which) {
    if (e.hidden || (e.flags & 0x8000) == 0) return false;
    switch (which) {
    case 1: return e.flagB;
    case 2: return e.flagA;
    case 3: return (e.flags & 0x30) != 0 || e.secondProgress > 0.001f;
    case 4: return e.level > 4;
    default: return true;
    }
}

bool RelationshipList::before(const RelationshipEntry& a, const RelationshipEntry& b, int which) {
    if (which == 4) return a.rank > b.rank;
    if (a.group != b.group) return a.group < b.group;
    if (a.second != b.second) return a.second > b.second;
    if (a.name != b.name) return a.name < b.name;
    return a.secondName < b.secondName;
}

void RelationshipList::buildLayout(Layout& layout, std::uint32_t base, int count) {
    ts2::ui::Screen& s = *screen;
    layout = {};
    layout.window = s.findChild(panel, base);
    layout.previous = s.findChild(layout.window, base + 4);
    layout.next = s.findChild(layout.window, base + 5);
    layout.toggle = s.findChild(layout.window, base + 9);
    for (std::size_t f = 0; f < kFilterButtons.size(); ++f)
        layout.filters[f] = s.findChild(layout.window, kFilterButtons[f]);
    const int holder = s.findChild(layout.window, base + 6);
    if (holder < 0) return;
    const int markerWidth = static_cast<int>(markerStrip.width) / 12;
    for (int i = 0; i < count; ++i) {
        const int w = s.loadScript(kPanelScripts, kCardScript, (i % 6) * 62, (i / 6) * 108, holder);
        if (w < 0) break;
        s.setVisible(w, false);
        Card card;
        card.window = w;
        card.firstBarWindow = s.findChild(s.findChild(w, 161), 3);
        card.secondBarWindow = s.findChild(s.findChild(w, 162), 3);
        card.firstNumber = s.findChild(w, 169);
        card.secondNumber = s.findChild(w, 170);
        card.portrait = s.findChild(w, 163);
        card.tip = s.findChild(w, 164);
        card.flagMarker = s.findChild(w, 171);
        card.firstStrip = s.findChild(w, 240);
        card.secondStrip = s.findChild(w, 250);
        for (std::size_t m = 0; m < 4; ++m) {
            card.markers[m] = s.findChild(w, 165 + static_cast<std::uint32_t>(m));
            if (card.markers[m] >= 0 && markerStrip.width > 0) {
                s.setPicture(card.markers[m], markerStrip);
                setFrame(s, card.markers[m], markerStrip, markerWidth, 0);
            }
        }
        for (std::size_t l = 0; l < 5; ++l) card.levels[l] = s.findChild(w, 192 + static_cast<std::uint32_t>(l));
        for (std::size_t o = 0; o < 9; ++o) card.others[o] = s.findChild(w, 197 + static_cast<std::uint32_t>(o));
        if (card.firstStrip >= 0 && firstStrip.width > 0) s.setPicture(card.firstStrip, firstStrip);
        if (card.secondStrip >= 0 && secondStrip.width > 0) s.setPicture(card.secondStrip, secondStrip);
        layout.cards.push_back(std::move(card));
    }
}

void RelationshipList::attach(ts2::ui::Screen& s, int panelWindow) {
    screen = &s;
    panel = panelWindow;
    barPalette = panelPicture(s, 0xA9300047);
    firstBar = panelPicture(s, 0xAB201735);
    secondBar = panelPicture(s, 0xAB201745);
    markerStrip = panelPicture(s, 0xA9300037);
    firstStrip = panelPicture(s, 0xAB201698);
    secondStrip = panelPicture(s, 0xAB201699);
    portraitMask = {};
    try {
        const auto script = s.ui.uiScript(kPanelScripts, kCardScript);
        if (script && !script->empty())
            for (const ts2::uiscript::Element& e : script->front().children)
                if (e.number("id") == 163u) {
                    const std::vector<std::int64_t> image = e.numbers("image");
                    if (image.size() >= 2) {
                        if (auto mask = s.ui.image(static_cast<std::uint32_t>(image[image.size() - 2]),
                                                   static_cast<std::uint32_t>(image.back())))
                            portraitMask = std::move(*mask);
                    }
                    break;
                }
    } catch (const std::runtime_error&) {
        // A card script or mask that can't be read leaves the portraits unmasked.
    }
    buildLayout(collapsed, 0x1000, 6);
    buildLayout(expandedLayout, 0x2000, 12);
    refresh();
}

void RelationshipList::setEntries(const std::vector<RelationshipEntry>& given, std::int16_t newSpecies) {
    if (!screen) return;
    order.clear();
    for (std::size_t i = 0; i < given.size(); ++i)
        if (listed(given[i], filter)) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (before(given[a], given[b], filter)) return true;
        if (before(given[b], given[a], filter)) return false;
        return a < b;
    });
    bool same = order.size() == entries.size();
    for (std::size_t i = 0; same && i < order.size(); ++i) same = given[order[i]] == entries[i];
    if (!same) {
        if (order.size() != entries.size()) page = 0;
        entries.resize(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) entries[i] = given[order[i]];
    }
    if (!speciesKnown || newSpecies != species) {
        speciesKnown = true;
        species = newSpecies;
        for (const Layout* l : {&collapsed, &expandedLayout}) screen->setEnabled(l->filters[3], species == 0);
    }
    refresh();
}

void RelationshipList::refresh() {
    if (!screen) return;
    ts2::ui::Screen& s = *screen;
    s.setVisible(collapsed.window, !expanded);
    s.setVisible(expandedLayout.window, expanded);
    for (const Layout* l : {&collapsed, &expandedLayout})
        for (std::size_t f = 0; f < 5; ++f) s.setChecked(l->filters[f], static_cast<int>(f) + 1 == filter);
    Layout& layout = expanded ? expandedLayout : collapsed;
    const std::size_t perPage = std::max<std::size_t>(1, layout.cards.size());
    while (page > 0 && static_cast<std::size_t>(page) * perPage >= entries.size()) --page;
    const std::size_t first = static_cast<std::size_t>(page) * perPage;
    for (std::size_t j = 0; j < layout.cards.size(); ++j) {
        Card& card = layout.cards[j];
        const bool visible = first + j < entries.size();
        s.setVisible(card.window, visible);
        if (visible) fill(card, entries[first + j]);
    }
    s.setVisible(layout.previous, page != 0);
    s.setVisible(layout.next, first + perPage < entries.size());
}

bool RelationshipList::click(int w) {
    if (!screen || w < 0 || !screen->isWithin(w, panel)) return false;
    const std::uint32_t id = screen->id(w);
    if (id == 0x1004 || id == 0x2004) page = std::max(0, page - 1);
    else if (id == 0x1005 || id == 0x2005) ++page;
    else if (id == 0x1009) expanded = true;
    else if (id == 0x2009) expanded = false;
    else {
        const auto it = std::find(kFilterButtons.begin(), kFilterButtons.end(), id);
        if (it == kFilterButtons.end()) return false;
        filter = static_cast<int>(it - kFilterButtons.begin()) + 1;
        page = 0;
    }
    refresh();
    return true;
}

void RelationshipList::setWide(bool wide) {
    if (!screen) return;
    for (const std::uint32_t id : {0x10A1u, 0x10A3u, 0x20A1u, 0x20A3u})
        screen->setVisible(screen->findChild(panel, id), wide);
    for (const std::uint32_t id : {0x1001u, 0x1003u, 0x2001u, 0x2003u})
        screen->setVisible(screen->findChild(panel, id), !wide);
}

void RelationshipList::fill(Card& card, const RelationshipEntry& e) {
    if (card.shown && *card.shown == e && card.shownFilter == filter && card.shownSpecies == species) return;
    ts2::ui::Screen& s = *screen;
    const bool sameEntry = card.shown && *card.shown == e;
    card.shown = e;
    card.shownFilter = filter;
    card.shownSpecies = species;
    const int rows = static_cast<int>(barPalette.height);
    const auto bar = [&](int window, int& shownRow, const ts2::tga::Pixels& picture, int value) {
        const int row = ts2::tga::stripIndex(value, -100, 100, rows);
        if (row == shownRow || rows <= 0) return;
        shownRow = row;
        s.setPicture(window, ts2::tga::paintWithRow(picture, barPalette, row));
    };
    bar(card.firstBarWindow, card.firstBarRow, firstBar, e.first);
    bar(card.secondBarWindow, card.secondBarRow, secondBar, e.second);
    if (!sameEntry) {
        setCaptionIfChanged(s, card.firstNumber, std::to_string(e.first));
        setCaptionIfChanged(s, card.secondNumber, std::to_string(e.second));
        s.setVisible(card.portrait, e.portrait != nullptr);
        if (e.portrait) {
            if (portraitMask.width > 0 && portraitMask.height > 0)
                s.setPicture(card.portrait, ts2::tga::multiplyAlpha(ts2::tga::resizeBox(*e.portrait, portraitMask.width,
                                                                                        portraitMask.height),
                                                                    portraitMask));
            else s.setPicture(card.portrait, *e.portrait);
        }
        s.setChecked(card.tip, false);
        s.setTipText(card.tip, e.tip);
    }
    const bool alt = e.altMarkers || species != 0;
    const int frameWidth = static_cast<int>(markerStrip.width) / 12;
    const auto marker = [&](int window, int frame) {
        const bool shown = !alt && frame >= 0;
        s.setVisible(window, shown);
        if (shown) setFrame(s, window, markerStrip, frameWidth, frame);
    };
    marker(card.markers[0], e.flags & 0x1 ? 1 : -1);
    marker(card.markers[1], (e.flags & 0x10) || e.secondProgress > 0.001f ? 7 : -1);
    marker(card.markers[2], e.flags & 0x8 ? 5 : e.flags & 0x4 ? 6 : e.flags & 0x40 ? 10 : e.flags & 0x2 ? 0 : -1);
    marker(card.markers[3], e.special ? 11 : e.flags & 0x20 ? 9 : e.flags & 0x80 ? 8 : -1);
    s.setVisible(card.flagMarker, e.flagA && !alt);
    const auto progress = [&](int window, const ts2::tga::Pixels& strip, float value, bool shown) {
        s.setVisible(window, shown);
        if (!shown) return;
        const int frame = std::clamp(static_cast<int>((1.0f - value) * 24), 0, 23);
        s.setSourceRect(window, 50 * frame, 0, 50 * frame + 50, static_cast<int>(strip.height));
    };
    const bool firstShown = e.firstProgress > 0.001f;
    progress(card.firstStrip, firstStrip, e.firstProgress, firstShown);
    progress(card.secondStrip, secondStrip, e.secondProgress, !firstShown && e.secondProgress > 0.001f);
    int level = -1;
    if (filter == 4 || filter == 5) {
        if (e.level >= 1 && e.level <= 3) level = 0;
        else if (e.level >= 4 && e.level <= 7) level = e.level - 3;
    }
    for (std::size_t l = 0; l < card.levels.size(); ++l) s.setVisible(card.levels[l], static_cast<int>(l) == level);
    const bool others[9] = {
        alt && (e.flags & 0x200) && (species == 1 || species == 2),
        alt && (e.flags & 0x400),
        alt && e.flagA && e.altMarkers,
        alt && (e.flags & 0x1000) && species == 0 && e.altMarkers,
        alt && e.altMarkers && !e.altVariant,
        alt && e.altMarkers && e.altVariant,
        alt && (e.flags & 0x800) && species == 3,
        alt && (e.flags & 0x80),
        alt && (e.flags & 0x2000) && species == 0 && e.altMarkers,
    };
    for (std::size_t o = 0; o < 9; ++o) s.setVisible(card.others[o], others[o]);
}

} // namespace app
