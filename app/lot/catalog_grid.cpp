/*
 * Shows one page of catalog entries as a grid of buttons, and places an info popup above it.
 * attach loads the popup and records the script's own measures, layOut turns those into a column
 * count and creates the buttons, and refresh puts the current page of ids onto them through cells.
 * The collapsed and expanded lists are separate windows, so buttons, bars and layouts are indexed
 * by current(). Input handlers change the page, highlight or option, and refresh and followBar
 * keep page and scroll bar equal. attach must run first, and layOut has to run before there are
 * buttons for refresh to fill.
 */
#include "app/lot/catalog_grid.hpp"

#include "ui/screen.hpp"

#include <algorithm>

namespace app {

namespace {

constexpr std::uint32_t kScripts = 0xA99D8A11;
constexpr std::uint32_t kPictures = 0x499DB772;
constexpr std::uint32_t kInfoScript = 0x49063003;
constexpr std::uint32_t kButtonScript = 0x49063002;
constexpr std::uint32_t kBarPictureA = 0xA9200330, kBarPictureB = 0xA9200335;
// A cell is the 44-pixel button plus a 4-pixel gap, which is why the sums below add or subtract 4:
// the last cell of a row or column needs no gap after it.
constexpr int kCell = 48;
constexpr int kFrame = 44;

// Info popup windows.
constexpr std::uint32_t kBackground = 1, kBottom = 2, kTitle = 0x3000, kDescription = 0x4000, kExtra = 0x5000,
                        kFooter = 0x7000, kFooterOne = 0x1000, kFooterTwo = 0x2000, kCentred = 0x8000,
                        kPreview = 0x8001, kRowOne = 0x9000, kRowTwo = 0xA000, kStrip = 0x2323;
// Entry button children.
constexpr std::uint32_t kButtonBackground = 1, kThumbnail = 2, kClickPart = 3;

// A direct child by id first (the popup's own background and bottom piece share ids with
// grandchildren), else the first one found below.
int childOf(const ts2::ui::Screen& s, int w, std::uint32_t id) {
    for (const int c : s.children(w))
        if (s.id(c) == id) return c;
    return s.findChild(w, id);
}

int bottomOf(const ts2::ui::Screen& s, int w) { return s.y(w) + s.height(w); }

} // namespace

std::uint64_t CatalogGrid::nowMs() const { return clock.ns() / 1000000; }

// Takes the measures once, before anything is resized, because layOut and layOutInfo compute from
// them each time. If they read the live sizes instead, repeated layouts would add up their
// changes. A negative panel leaves the grid unattached, and the other methods then skip their
// window work.
void CatalogGrid::attach(ts2::ui::Screen& s, int panelWindow) {
    screen = &s;
    panel = panelWindow;
    if (panel < 0) return;
    info = s.loadScript(kScripts, kInfoScript, 0, 0, -1);
    if (info >= 0) {
        s.setVisible(info, false);
        infoHeight = s.height(info);
        const int footer = s.findChild(info, kFooter);
        // The distance from the footer's lower edge to the popup's lower edge. With a popup 200
        // high and a footer at 160 that is 20 high, it is 20.
        infoBottomMargin = infoHeight - s.y(footer) - s.height(footer);
        const int bottom = childOf(s, info, kBottom);
        infoSideMargin = s.width(info) - s.x(bottom) - s.width(bottom);
        // How far the bottom piece's inner child sits from its left edge; layOutInfo lets the
        // bottom piece reach this far past the grid on both sides.
        infoTailInset = s.x(childOf(s, bottom, 1));
        s.setClipChildren(bottom, true);
        for (const std::uint32_t id : {0x6000u, 0x7122A8B5u, 0x8003u, kRowTwo, kFooterTwo})
            s.setVisible(s.findChild(info, id), false);
        s.setWrapped(s.findChild(info, kDescription), true);
        s.setWrapped(s.findChild(info, kExtra), true);
        rows[0].attach(s, s.findChild(info, kRowOne), 7);
        rows[1].attach(s, s.findChild(info, kRowTwo), 7);
    }
    for (const std::uint32_t id : {0x4000u, 0x3300u, 0x5500u}) s.setVisible(s.findChild(panel, id), false);
    for (int l = 0; l < 2; ++l) {
        const std::uint32_t b = l == 0 ? 0x1000 : 0x2000;
        const int list = s.findChild(panel, b);
        lists[l] = list;
        Layout& layout = layouts[l];
        // Clearing the layout first leaves inner at -1 when the list or its inner window is
        // missing, which makes layOut skip that list.
        layout = {};
        const int inner = s.findChild(list, b + 6);
        if (list < 0 || inner < 0) continue;
        layout.inner = inner;
        layout.listWidth = s.width(list);
        layout.innerWidth = s.width(inner);
        s.setVisible(inner, true);
        s.setVisible(s.findChild(list, 0x3001), false);
        s.setVisible(s.findChild(s.findChild(list, b + 0xA), 10), false);
        const int bar = s.findChild(list, b + 8);
        if (bar >= 0) bars[l].build(s, bar, kPictures, kBarPictureA, kBarPictureB, true);
        const int innerRight = s.x(inner) + s.width(inner);
        for (const int c : s.children(list)) {
            const std::uint32_t id = s.id(c);
            // Pieces that span the grid grow with it, while pieces that start at or beyond its
            // right edge only move. Anything else in the list keeps its place.
            if (c == inner || id == b + 2 || id == b + 8) layout.pieces.push_back({c, s.x(c), s.width(c), true});
            else if (s.x(c) >= innerRight) layout.pieces.push_back({c, s.x(c), s.width(c), false});
        }
    }
}

// Replaces the listed ids and returns to the first page. The key recalls whether this set was last
// left expanded. close runs before refresh so that the old highlight is gone when the buttons are
// checked again. No buttons are created here, so the column count follows the new ids only at the
// next layOut.
void CatalogGrid::setEntries(std::vector<int> newIds, std::uint64_t newKey) {
    ids = std::move(newIds);
    key = newKey;
    expanded = expandedKeys.count(key) != 0;
    page = 0;
    close();
    refresh();
}

// Sizes the current list to its entries, up to the screen's right edge, and rebuilds the buttons
// if their number changed. It ends in refresh, so callers need not call that themselves.
void CatalogGrid::layOut() {
    if (!attached()) return;
    ts2::ui::Screen& s = *screen;
    const int l = current();
    const int list = lists[l];
    const Layout& layout = layouts[l];
    if (list >= 0 && layout.inner >= 0) {
        const int innerHeight = s.height(layout.inner);
        const int rows = std::max(1, (innerHeight + 4) / kCell);
        // The columns that fit if the list reached the screen's right edge. With an inner width of
        // 300 in a list 400 wide at x 200 on a 1024-pixel screen, (300 - 400 - 200 + 1024 + 4) /
        // 48 gives 15.
        const int fit = std::max(
            1, (layout.innerWidth - layout.listWidth - s.screenPosition(list).first + s.screenWidth + 4) / kCell);
        const int n = static_cast<int>(ids.size());
        // Rounds up, so 10 entries in 3 rows need 4 columns. The result is held between 1 and the
        // columns that fit; the remaining entries go to further pages.
        const int needed = (n + rows - 1) / rows;
        const int columns = needed < 1 ? 1 : needed <= fit ? needed : fit;
        // The growth over the script's inner width, with the final gap taken off where it is used.
        // For 15 columns and an inner width of 300, delta is 420 and the inner window becomes 300
        // - 4 + 420 = 716, which is 15 cells less one gap.
        const int delta = columns * kCell - layout.innerWidth;
        for (const Piece& p : layout.pieces) {
            if (p.stretch) s.setSize(p.window, p.width - 4 + delta, s.height(p.window));
            else s.setPosition(p.window, p.x - 4 + delta, s.y(p.window));
        }
        s.setSize(list, layout.listWidth - 4 + delta, s.height(list));
        s.setSize(panel, layout.listWidth - 4 + delta, s.height(panel));
        const std::size_t count = static_cast<std::size_t>(columns * rows);
        std::vector<int>& made = buttons[l];
        // The row count depends only on the inner height, which is not changed here, so an equal
        // button count also means equal columns and the old buttons can stay where they are.
        if (made.size() != count) {
            for (const int b : made) s.destroyWindow(b);
            made.clear();
            // Centres the rows vertically, leaving the last row's missing gap out of the sum.
            const int top = (innerHeight - rows * kCell + 4) / 2;
            for (std::size_t i = 0; i < count; ++i) {
                const int column = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
                const int b = s.loadScript(kScripts, kButtonScript, column * kCell, row * kCell + top, layout.inner);
                s.setSourceRect(childOf(s, b, kButtonBackground), kFrame, 0, 2 * kFrame, kFrame);
                s.setVisible(b, false);
                made.push_back(b);
            }
        }
    }
    refresh();
}

// Maps the current page onto the existing buttons and updates arrows and scroll bar. Since it
// resets cells, every thumbnail is hidden and every mark is unknown afterwards, so showThumbnails
// and markEntries have to run again.
void CatalogGrid::refresh() {
    if (!attached()) return;
    ts2::ui::Screen& s = *screen;
    const int l = current();
    s.setVisible(lists[l], true);
    s.setVisible(lists[1 - l], false);
    const std::vector<int>& made = buttons[l];
    // At least 1, so that the divisions below hold when no buttons exist yet. The loop then steps
    // back from a page past the end: with 20 entries, 8 per page and page 3, 24 >= 20 moves it to
    // page 2. An empty list ends at page 0.
    const std::size_t perPage = std::max<std::size_t>(1, made.size());
    const std::size_t n = ids.size();
    while (page > 0 && static_cast<std::size_t>(page) * perPage >= n) --page;
    const std::size_t first = static_cast<std::size_t>(page) * perPage;
    // An id of 0 stands for an empty cell in the other methods, so buttons past the last entry
    // ignore clicks, thumbnails and marks.
    cells.assign(made.size(), Cell{});
    for (std::size_t i = 0; i < made.size(); ++i) {
        const int b = made[i];
        const bool visible = first + i < n;
        s.setVisible(b, visible);
        s.setVisible(childOf(s, b, kThumbnail), false);
        if (visible) cells[i].id = ids[first + i];
        s.setChecked(childOf(s, b, kClickPart), visible && highlighted && *highlighted == cells[i].id);
    }
    const std::uint32_t b = base();
    s.setVisible(s.findChild(lists[l], b + 4), page != 0);
    s.setVisible(s.findChild(lists[l], b + 5), first + perPage < n);
    WindowScrollBar& bar = bars[l];
    // The bar counts in pages, not entries: 20 entries at 8 per page give a content of 3 with one
    // page visible, so its offset is directly the page number.
    bar.content = static_cast<int>((n + perPage - 1) / perPage);
    bar.page = 1;
    bar.offset = std::clamp(page, 0, std::max(bar.content - 1, 0));
    bar.update(s);
    // The button that expands the list is offered only when one page does not hold everything.
    if (!expanded) s.setVisible(s.findChild(lists[0], 0x1009), n > perPage);
}

// Returns whether the click was used. The popup is tested before the panel. Clicks on entries and
// options only set the pending fields, while paging and expanding take effect at once.
bool CatalogGrid::click(int w) {
    if (!attached() || w < 0) return false;
    ts2::ui::Screen& s = *screen;
    if (info >= 0 && s.isWithin(w, info)) {
        for (std::size_t r = 0; r < rowCount; ++r) {
            bool handled = false;
            const std::optional<std::size_t> index = rows[r].click(w, handled);
            if (!handled) continue;
            if (index) {
                // Two separate flags, so that each of the two readers can clear its own without
                // hiding the pick from the other.
                optionPickedForGame = optionPickedForUi = true;
                if (r < optionPreviews.size() && *index < optionPreviews[r].size() && optionPreviews[r][*index]) {
                    const int preview = s.findChild(info, kPreview);
                    s.setPicture(preview, *optionPreviews[r][*index]);
                    s.setVisible(preview, true);
                }
            }
            return true;
        }
        return false;
    }
    if (!s.isWithin(w, panel)) return false;
    // The clickable part is a child of the entry button, so its parent is what has to be found
    // among the buttons. A cell without an id falls through and is treated like a click on the
    // panel's background.
    if (s.id(w) == kClickPart) {
        const auto& made = buttons[current()];
        const auto it = std::find(made.begin(), made.end(), s.parent(w));
        if (it != made.end()) {
            const std::size_t i = static_cast<std::size_t>(it - made.begin());
            if (i < cells.size() && cells[i].id != 0) {
                pendingInfo = highlighted = cells[i].id;
                for (const int b : made) s.setChecked(childOf(s, b, kClickPart), b == *it);
                return true;
            }
        }
    }
    // Any other click inside the panel drops the highlight and hides the popup, even if it hits
    // none of the cases below.
    close();
    switch (s.id(w)) {
    case 0x1004:
    case 0x2004:
        page = std::max(0, page - 1);
        refresh();
        break;
    case 0x1005:
    case 0x2005:
        // No upper check is needed here, because refresh steps back from a page past the end.
        ++page;
        refresh();
        break;
    case 0x1009:
        // expanded switches current() to the other list, so layOut has to run to size that list
        // and make its buttons. The page number is kept and refresh limits it to the new page
        // size.
        expanded = true;
        expandedKeys.insert(key);
        layOut();
        break;
    case 0x2009:
        expanded = false;
        expandedKeys.erase(key);
        layOut();
        break;
    default: break;
    }
    return true;
}

// Takes over the bar's offset as the page. refresh writes the same value back to the bar, so a
// second call finds nothing to do.
void CatalogGrid::followBar() {
    const WindowScrollBar& bar = bars[current()];
    if (bar.offset != page) {
        page = bar.offset;
        refresh();
    }
}

void CatalogGrid::mouseMoved(int x, int y) {
    if (!attached()) return;
    ts2::ui::Screen& s = *screen;
    mouseX = x;
    mouseY = y;
    WindowScrollBar& bar = bars[current()];
    if (bar.window >= 0) {
        if (bar.pressed == 3) {
            const int length = s.width(bar.window);
            const int range = bar.content - bar.page;
            if (range > 0 && length - bar.thumbLength > 0) {
                // Scales the thumb's travel to pages. On a bar 200 long with a thumb of 40 and 5
                // pages, range is 4, and a thumb position of 80 gives 80 * 4 / 160 = page 2. The
                // check above keeps the divisor positive.
                bar.offset = std::clamp(
                    (bar.offsetAlong(s, x, y) - bar.dragOffset) * range / (length - bar.thumbLength), 0, range);
                bar.update(s);
            }
        } else {
            bar.hovered = bar.hitTest(s, x, y);
            bar.showPressed(s);
        }
        followBar();
    }
    if (info >= 0 && s.isVisible(info)) {
        const auto inside = [&](int w) {
            const auto [wx, wy] = s.screenPosition(w);
            return x >= wx && y >= wy && x < wx + s.width(w) && y < wy + s.height(w);
        };
        // The popup stays while the pointer is over it or the panel, so the pointer can cross from
        // an entry to the options. Only the window is hidden; the highlight remains.
        if (!inside(info) && !inside(panel)) s.setVisible(info, false);
    }
}

void CatalogGrid::mouseButton(int x, int y, bool down) {
    if (!attached()) return;
    ts2::ui::Screen& s = *screen;
    mouseX = x;
    mouseY = y;
    WindowScrollBar& bar = bars[current()];
    if (bar.window < 0) return;
    if (down) {
        const ScrollBarPart part = bar.hitTest(s, x, y);
        if (part != 0) {
            bar.pressed = part;
            if (part == 3) {
                // Remembers where on the thumb it was grabbed, so that it does not jump to the
                // pointer on the first move.
                bar.dragOffset = bar.offsetAlong(s, x, y) - bar.thumbPosition;
            } else {
                bar.pageStep(s);
                // Starts the wait for repeatScroll, which would otherwise measure from an earlier
                // press and could step again at once.
                bar.lastRepeat = nowMs();
            }
            bar.showPressed(s);
            close();
        }
    } else {
        bar.pressed = 0;
        bar.hovered = bar.hitTest(s, x, y);
        bar.showPressed(s);
    }
    followBar();
}

// Meant to be called regularly while a button is held. It steps again once more than 300 ms have
// passed, and only while the pointer is still on the part that was pressed. The time is renewed
// even when the pointer has left, so coming back waits for the next interval.
void CatalogGrid::repeatScroll() {
    if (!attached()) return;
    ts2::ui::Screen& s = *screen;
    WindowScrollBar& bar = bars[current()];
    if (bar.pressed != 1 && bar.pressed != 2) return;
    const std::uint64_t now = nowMs();
    if (now - bar.lastRepeat <= 300) return;
    bar.lastRepeat = now;
    if (bar.hitTest(s, mouseX, mouseY) == bar.pressed) bar.pageStep(s);
    followBar();
}

// Stores the id even when unattached or when the entry is on another page; refresh checks the
// right button once that page is shown.
void CatalogGrid::highlight(int id) {
    highlighted = id;
    if (!attached()) return;
    const auto& made = buttons[current()];
    for (std::size_t i = 0; i < made.size() && i < cells.size(); ++i)
        screen->setChecked(childOf(*screen, made[i], kClickPart), cells[i].id != 0 && cells[i].id == id);
}

// Turns to the page holding the entry: index 17 with 8 per page is page 2. An id that is not
// listed still becomes the highlight but leaves the page alone.
void CatalogGrid::showEntry(int id) {
    highlight(id);
    if (!attached()) return;
    const auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return;
    const auto perPage = static_cast<std::ptrdiff_t>(std::max<std::size_t>(1, buttons[current()].size()));
    page = static_cast<int>((it - ids.begin()) / perPage);
    refresh();
}

// Leaves the first nonzero id in pendingChoice, not in pendingInfo as a click does, and does not
// turn the page.
void CatalogGrid::chooseFirst() {
    const auto it = std::find_if(ids.begin(), ids.end(), [](int id) { return id != 0; });
    if (it == ids.end()) return;
    pendingChoice = *it;
    highlight(*it);
}

void CatalogGrid::close() {
    highlighted.reset();
    if (!attached()) return;
    screen->setVisible(info, false);
    for (const int b : buttons[current()]) screen->setChecked(childOf(*screen, b, kClickPart), false);
}

// Accepts the entry button itself or a direct child of it, since the window under the pointer may
// be either.
std::optional<int> CatalogGrid::entryAt(int w) const {
    if (!attached() || w < 0) return std::nullopt;
    const auto& made = buttons[current()];
    for (std::size_t i = 0; i < made.size() && i < cells.size(); ++i)
        if (cells[i].id != 0 && (made[i] == w || made[i] == screen->parent(w))) return cells[i].id;
    return std::nullopt;
}

// Makes the next showThumbnails ask for the picture again; until then the old one stays on the
// button.
void CatalogGrid::forgetThumbnail(int id) {
    for (Cell& c : cells)
        if (c.id == id) c.pictured = false;
}

void CatalogGrid::showThumbnails(const std::function<const ts2::tga::Pixels*(int)>& pictureOf) {
    if (!attached() || !screen->isShown(panel)) return;
    const auto& made = buttons[current()];
    for (std::size_t i = 0; i < made.size() && i < cells.size(); ++i) {
        Cell& c = cells[i];
        if (c.id == 0 || c.pictured || !screen->isVisible(made[i])) continue;
        const ts2::tga::Pixels* picture = pictureOf(c.id);
        // A null picture leaves the cell unpictured, so it is asked for again at the next call and
        // pictures may arrive late.
        if (!picture) continue;
        const int thumbnail = childOf(*screen, made[i], kThumbnail);
        screen->setPicture(thumbnail, *picture);
        screen->setVisible(thumbnail, true);
        c.pictured = true;
    }
}

void CatalogGrid::markEntries(const std::function<bool(int)>& marked) {
    if (!attached() || !screen->isShown(panel)) return;
    const auto& made = buttons[current()];
    for (std::size_t i = 0; i < made.size() && i < cells.size(); ++i) {
        Cell& c = cells[i];
        if (c.id == 0 || !screen->isVisible(made[i])) continue;
        const bool v = marked(c.id);
        // marked is empty after a refresh, so the first call sets the frame whatever the answer
        // is. Later calls touch only buttons whose answer changed.
        if (c.marked == v) continue;
        c.marked = v;
        const int left = v ? kFrame : 0;
        screen->setSourceRect(childOf(*screen, made[i], kButtonBackground), left, 0, left + kFrame, kFrame);
    }
}

void CatalogGrid::swapHeaderPieces(bool plain) {
    if (!attached()) return;
    screen->setVisible(screen->findChild(lists[0], 183), plain);
    screen->setVisible(screen->findChild(lists[0], 0x1001), !plain);
}

// Fills the popup, then lays it out, then shows it. The visibility of the extra text and second
// row must be set before layOutInfo, which reads it to decide what to stack.
void CatalogGrid::showInfo(const Info& shown) {
    if (!attached() || info < 0) return;
    ts2::ui::Screen& s = *screen;
    rowCount = std::min<std::size_t>(2, shown.options.size());
    showFooter = shown.showFooter;
    // Copies the pointers, not the pictures, and click uses them later, so the pictures must live
    // until the next showInfo replaces them.
    optionPreviews = shown.previews;
    for (std::size_t r = 0; r < 2; ++r) rows[r].setItems(r < rowCount ? &shown.options[r] : nullptr);
    const int rowTwo = s.findChild(info, kRowTwo);
    s.setVisible(rowTwo, rowCount > 1);
    std::size_t most = 0;
    for (std::size_t r = 0; r < rowCount; ++r) most = std::max(most, shown.options[r].thumbnails.size());
    const int strip = s.findChild(rowTwo, kStrip);
    // Room for at most 7 thumbnails of 50 pixels, less the last gap of 4: three give 146, and none
    // gives 0 instead of -4.
    s.setSize(strip, std::max(0, static_cast<int>(std::min<std::size_t>(7, most)) * 50 - 4), s.height(strip));
    s.setCaption(s.findChild(info, kTitle), shown.name + "   " + shown.price);
    s.setCaption(s.findChild(info, kDescription), shown.description);
    const int extra = s.findChild(info, kExtra);
    s.setCaption(extra, shown.extra);
    s.setVisible(extra, !shown.extra.empty());
    setPreview(shown.preview);
    layOutInfo();
    s.setVisible(info, true);
    s.bringToFront(info);
}

void CatalogGrid::setPreview(const ts2::tga::Pixels* picture) {
    if (!attached() || info < 0) return;
    const int preview = screen->findChild(info, kPreview);
    if (picture) screen->setPicture(preview, *picture);
    screen->setVisible(preview, picture != nullptr);
}

// Stacks the texts and option rows, fits the height, then places the popup across the grid.
// Heights are fitted first because each position depends on the bottom of the piece above.
void CatalogGrid::layOutInfo() {
    if (!attached() || info < 0) return;
    ts2::ui::Screen& s = *screen;
    const int title = s.findChild(info, kTitle), description = s.findChild(info, kDescription),
              extra = s.findChild(info, kExtra);
    for (const int w : {title, description, extra}) s.fitHeightToText(w);
    s.setPosition(title, s.x(title), 17);
    s.setPosition(description, s.x(description), bottomOf(s, title));
    s.setPosition(extra, s.x(extra), bottomOf(s, description));
    int last = s.isVisible(extra) ? extra : description;
    const int rowOne = s.findChild(info, kRowOne), rowTwo = s.findChild(info, kRowTwo);
    s.setVisible(rowOne, rowCount > 0);
    s.setPosition(rowOne, s.x(rowOne), bottomOf(s, last) + 5);
    s.setPosition(rowTwo, s.x(rowTwo), bottomOf(s, rowOne) + 5);
    const bool withRows = rowCount > 0;
    if (withRows) last = s.isVisible(rowTwo) ? rowTwo : rowOne;
    const int bottom = childOf(s, info, kBottom);
    // Never lower than the height the script gave the popup, so short texts leave it at its normal
    // size.
    int height = std::max(infoHeight, bottomOf(s, last) + s.height(bottom) + 16);
    const int footer = s.findChild(info, kFooter), footerOne = s.findChild(info, kFooterOne),
              footerTwo = s.findChild(info, kFooterTwo);
    s.setVisible(footer, showFooter);
    s.setVisible(footerOne, showFooter && withRows && !s.isVisible(rowTwo));
    s.setVisible(footerTwo, showFooter && s.isVisible(rowTwo));
    if (!withRows && showFooter) {
        // Without option rows the footer keeps its scripted distance from the lower edge but stays
        // at least 5 below the description. With y at 100 and the description ending at 102,
        // shortfall is 7, so the footer and popup height both move by 7.
        int y = height - infoBottomMargin - s.height(footer);
        const int shortfall = 5 - (y - bottomOf(s, description));
        if (shortfall > 0) {
            height += shortfall;
            y += shortfall;
        }
        s.setPosition(footer, s.x(footer), y);
    } else if (withRows) {
        // With option rows the footer pieces are centred on the height the rows take up, from the
        // top of the first to the bottom of the last.
        const int middle = (s.y(rowOne) + bottomOf(s, last)) / 2;
        for (const int w : {footer, footerOne, footerTwo}) s.setPosition(w, s.x(w), middle - s.height(w) / 2);
    }
    s.setPosition(bottom, s.x(bottom), height - s.height(bottom));
    const int background = childOf(s, info, kBackground);
    s.setSize(background, s.width(background), s.y(bottom) + 2);
    const int centred = s.findChild(info, kCentred);
    s.setPosition(centred, s.x(centred), (s.height(background) + 2 - s.height(centred)) / 2);
    s.setSize(info, s.width(info), bottomOf(s, bottom));

    const int inner = layouts[current()].inner;
    const int popupWidth = s.width(info), m = infoSideMargin, t = infoTailInset, w = s.width(inner);
    const int sx = s.screenPosition(inner).first;
    int tailWidth = 0, left = 0, margin = 0;
    // A popup narrower than the grid keeps its full bottom piece and is centred on the grid. With
    // width 300, m 10, t 5 and a grid 400 wide at x 100, left becomes 165, then 150 below, and
    // both centres are at 300. In the other case the bottom piece narrows to the grid's width plus
    // t on each side.
    if (popupWidth - 2 * m - 2 * t < w) {
        tailWidth = popupWidth - 2 * m;
        left = sx + (2 * t - (popupWidth - 2 * m) + w) / 2;
        margin = m;
    } else {
        tailWidth = 2 * t + w;
        margin = popupWidth - m - tailWidth;
        left = sx;
    }
    left = left - t - margin;
    // Pushes the popup back onto the screen. The bottom piece moves the opposite way by the same
    // amount, so it stays over the grid. If both edges stick out, the right edge decides.
    int shift = left < 0 ? -left : 0;
    if (left + popupWidth > s.screenWidth) shift = s.screenWidth - left - popupWidth;
    s.setPosition(bottom, margin - shift, s.y(bottom));
    s.setSize(bottom, tailWidth, s.height(bottom));
    const int anchor = s.findChild(lists[current()], base() + 7);
    // Puts the popup's lower edge 8 pixels below the anchor's top, so a taller popup grows
    // upwards.
    s.setPosition(info, left + shift, (s.screenPosition(anchor).second + 7) - s.height(info) + 1);
}

void CatalogGrid::updateOptions(const std::vector<PagedItems>& optionLists) {
    for (std::size_t r = 0; r < rowCount && r < optionLists.size(); ++r) rows[r].updateItems(optionLists[r]);
}

// One value per shown row, in row order, with 0 for a row that has no items.
std::vector<std::uint64_t> CatalogGrid::chosenOptions() const {
    std::vector<std::uint64_t> out;
    for (std::size_t r = 0; r < rowCount; ++r) out.push_back(rows[r].items ? rows[r].items->chosen : 0);
    return out;
}

} // namespace app
