/*
 * Runs a modal dialog for picking one person from a list, shown as pages of portrait tiles or as a
 * list of names. open takes the rows, creates a tile and a button for each and makes the window
 * modal; clicked then handles sorting, paging and selection and reports when the choice is final,
 * and close restores the earlier modal window. rows, tiles and rowButtons run in parallel, index
 * for index, and selected is an index into them, so whatever reorders one has to reorder them all.
 */
#include "app/lot/phone_book_dialog.hpp"

#include "app/widgets/text_edit.hpp"
#include "content/picture_ops.hpp"
#include "content/text_format.hpp"
#include "content/ui_data.hpp"
#include "ui/screen.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>

namespace app {

namespace {

constexpr std::uint32_t kTitle = 0xA000, kEmptied = 0x7000, kHidden = 0x1008, kTileGrid = 0x1006, kWithTiles = 0x9000,
                        kNameList = 0x8001, kTileButton = 0x3000, kListButton = 0x4000, kPreviousPage = 0x1004,
                        kNextPage = 0x1005, kPortrait = 0x5002, kCaption = 0x6000;
constexpr std::array<std::uint32_t, 3> kSortButtons = {0x1000, 0x2000, 0xB000};
constexpr std::uint32_t kSecondMarkPicture = 0xA9590171, kSecondMarkAlternative = 0xA9590166,
                        kFirstMarkPicture = 0xA9590161, kFirstMarkAlternative = 0xA9590157;
constexpr int kTileSide = 52;

// Changes only ASCII letters, whatever the locale, so bytes of other characters are compared as
// they are.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Describes a 10 by 10 picture window. The image attribute names the picture group and the picture
// as two eight-digit hex numbers in one pair of braces.
ts2::uiscript::Element markElement(int x, int y, std::uint32_t picture) {
    ts2::uiscript::Element e;
    e.attributes = {{"iid", "IGZWinBMP"},
                    {"winflag_visible", "yes"},
                    {"area", fmt::format("({},{},{},{})", x, y, x + 10, y + 10)},
                    {"image", fmt::format("{{{:08x},{:08x}}}", PhoneBookDialog::kPictures, picture)}};
    return e;
}

} // namespace

// Adds the space only between two non-empty words, so a person with a single name gets no stray
// blank.
std::string joinWords(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + " " + b;
}

// Returns -1, 0 or 1. Bytes are compared as unsigned, so those above 127 sort after ASCII, and a
// string that is the start of the other comes first: "Ann" before "anna".
int compareNoCase(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(lowerAscii(a[i])), y = static_cast<unsigned char>(lowerAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool compareByName(const PhoneBookDialog::Row& a, const PhoneBookDialog::Row& b) {
    if (const int c = compareNoCase(a.firstName, b.firstName); c != 0) return c < 0;
    return compareNoCase(a.lastName, b.lastName) < 0;
}

// Rows with either form of the second mark come first, then higher scores, then names. The two
// forms count as equal here, although they are drawn with different pictures.
bool compareByMarkThenScore(const PhoneBookDialog::Row& a, const PhoneBookDialog::Row& b) {
    const bool ma = a.secondMark || a.secondMarkAlternative, mb = b.secondMark || b.secondMarkAlternative;
    if (ma != mb) return ma;
    if (a.score != b.score) return a.score > b.score;
    return compareByName(a, b);
}

// Higher ranks come first, with names deciding between equal ranks.
bool compareByRank(const PhoneBookDialog::Row& a, const PhoneBookDialog::Row& b) {
    if (a.rank != b.rank) return a.rank > b.rank;
    return compareByName(a, b);
}

// The picture is resized to the mask's size so that the two match pixel for pixel when the alpha
// is multiplied. Without a usable mask it comes back unchanged in its own size.
ts2::tga::Pixels fitToMask(const ts2::tga::Pixels& picture, const std::optional<ts2::tga::Pixels>& mask,
                           bool filtered) {
    if (!mask || mask->width <= 0 || mask->height <= 0) return picture;
    const auto w = static_cast<std::uint32_t>(mask->width), h = static_cast<std::uint32_t>(mask->height);
    const ts2::tga::Pixels sized =
        filtered ? ts2::tga::resizeFiltered(picture, w, h) : ts2::tga::resizeBox(picture, w, h);
    return ts2::tga::multiplyAlpha(sized, *mask);
}

bool PhoneBookDialog::open(ts2::ui::Screen& screen, int screenWidth, int screenHeight, const std::string& title,
                           std::string pattern, std::vector<Row> offered) {
    // Closing first restores the modal window from before an earlier open, so savedModal below
    // can't pick up this dialog's own old window.
    close(screen);
    const int loaded = screen.loadScript(kScriptGroup, kScript, 0, 0, -1);
    if (loaded < 0) return false;
    window = loaded;
    savedModal = screen.modal;
    rows = std::move(offered);
    captionPattern = std::move(pattern);
    // A mask that can't be loaded becomes an empty picture, and its width of 0 later tells
    // showTilePortrait to do without one.
    tileMask = screen.ui.image(kPictures, kTileMask).value_or(ts2::tga::Pixels{});
    screen.setCaption(screen.findChild(window, kTitle), title);
    screen.setCaption(screen.findChild(window, kEmptied), "");
    screen.setVisible(screen.findChild(window, kHidden), false);
    applyFillColors(screen, window, kScriptGroup, kScript);
    // Sorted before the tiles and buttons are built, so that selected = 0 below means the first
    // person by name. sortRows keeps that person selected, checks the matching sort button and
    // lays out the tiles.
    std::stable_sort(rows.begin(), rows.end(), compareByName);
    buildTiles(screen);
    buildRows(screen);
    selected = 0;
    sortRows(screen, 0);
    setTileView(screen, true);
    // Centring needs the loaded window's size.
    screen.setPosition(window, (screenWidth - screen.width(window)) / 2, (screenHeight - screen.height(window)) / 2);
    screen.bringToFront(window);
    screen.modal = window;
    return true;
}

void PhoneBookDialog::buildTiles(ts2::ui::Screen& screen) {
    tiles.clear();
    const int grid = screen.findChild(window, kTileGrid);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int tile = grid >= 0 ? screen.loadScript(kScriptGroup, kTileScript, 0, 0, grid) : -1;
        // A tile that failed to load is stored as -1, so the indices still match rows.
        tiles.push_back(tile);
        if (tile < 0) continue;
        const Row& r = rows[i];
        screen.setVisible(screen.findChild(tile, 3), r.firstMark);
        // The alternative form of a mark shows only when the mark itself is not set.
        screen.setVisible(screen.findChild(tile, 4), !r.firstMark && r.firstMarkAlternative);
        screen.setVisible(screen.findChild(tile, 5), r.secondMark);
        screen.setVisible(screen.findChild(tile, 6), !r.secondMark && r.secondMarkAlternative);
        showTilePortrait(screen, i);
    }
}

void PhoneBookDialog::buildRows(ts2::ui::Screen& screen) {
    const int listWindow = screen.findChild(window, kNameList);
    // The list is built before the buttons because its width is what they are made with.
    list.buildWithRowHeight(screen, listWindow, 20, kListPictures);
    const int width = list.listWidth;
    rowButtons.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (listWindow < 0) {
            // Without a list window each row still gets an entry, so rowButtons stays as long as
            // rows.
            rowButtons.push_back(-1);
            continue;
        }
        ts2::uiscript::Element e;
        // The id comes from the row's position at build time and isn't renumbered by sorting, so
        // clicked compares windows instead of working out a row from the id.
        e.attributes = {{"iid", "IGZWinBtn"},
                        {"winflag_visible", "yes"},
                        {"id", fmt::format("0x{:08x}", 0xC00000u + static_cast<unsigned>(i))},
                        {"area", fmt::format("({},{},{},{})", 0, 0, width, 20)},
                        {"showcaption", "yes"},
                        {"font", "PhoneBooksListBox"},
                        {"colorfontnormal", "(5,6,113)"},
                        {"colorfonthilited", "(204,214,255)"},
                        {"gutters", fmt::format("({},0,0,0)", 4)},
                        {"align", "left"}};
        const int button = screen.addWindows({e}, 0, 0, listWindow);
        const Row& r = rows[i];
        screen.setCaption(button, joinWords(r.firstName, r.lastName));
        const auto mark = [&](int x, std::uint32_t picture) {
            const int m = screen.addWindows({markElement(x, 5, picture)}, x, 5, button);
            // Uses only the leftmost square of the picture: one of 40 by 10 shows its first 10 by
            // 10 pixels.
            const int h = screen.pictureSize(m).second;
            screen.setSourceRect(m, 0, 0, h, h);
        };
        if (r.secondMark || r.secondMarkAlternative)
            mark(359, r.secondMark ? kSecondMarkPicture : kSecondMarkAlternative);
        if (r.firstMark || r.firstMarkAlternative) mark(375, r.firstMark ? kFirstMarkPicture : kFirstMarkAlternative);
        rowButtons.push_back(button);
    }
}

void PhoneBookDialog::sortRows(ts2::ui::Screen& screen, int mode) {
    // Remembers the selected person by id, because the index means another row after sorting. If
    // the id isn't found again, the first row is selected.
    const std::int16_t keep = selected < rows.size() ? rows[selected].id : std::int16_t{0};
    // Sorts indices instead of rows so that one order can be applied to rows, tiles and buttons
    // alike: an order of 2, 0, 1 moves row 2 with its tile and button to the front. The
    // comparisons are finished before the rows are moved from.
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto compare = mode == 1 ? compareByMarkThenScore : mode == 2 ? compareByRank : compareByName;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return compare(rows[a], rows[b]); });
    std::vector<Row> sortedRows;
    std::vector<int> sortedTiles, sortedButtons;
    for (const std::size_t i : order) {
        sortedRows.push_back(std::move(rows[i]));
        sortedTiles.push_back(i < tiles.size() ? tiles[i] : -1);
        sortedButtons.push_back(i < rowButtons.size() ? rowButtons[i] : -1);
    }
    rows = std::move(sortedRows);
    tiles = std::move(sortedTiles);
    rowButtons = std::move(sortedButtons);
    selected = 0;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == keep) {
            selected = i;
            break;
        }
    page = 0;
    sortMode = mode;
    // The position in kSortButtons is the mode number, so mode 1 checks button 0x2000.
    for (std::size_t m = 0; m < kSortButtons.size(); ++m)
        screen.setChecked(screen.findChild(window, kSortButtons[m]), static_cast<int>(m) == mode);
    std::vector<int> listed;
    // Missing buttons are left out here, so the list's own positions may differ from the indices
    // of rows.
    for (const int b : rowButtons)
        if (b >= 0) listed.push_back(b);
    list.setRows(listed);
    layOutTiles(screen);
    showSelection(screen);
}

void PhoneBookDialog::layOutTiles(ts2::ui::Screen& screen) {
    const int grid = screen.findChild(window, kTileGrid);
    // At least one column and one line, so that the divisions below never divide by zero when the
    // grid is narrower or lower than a tile.
    const int columns = std::max(screen.width(grid) / kTileSide, 1);
    const int lines = std::max(screen.height(grid) / kTileSide, 1);
    const auto perPage = static_cast<std::uint64_t>(columns * lines);
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (tiles[i] < 0) continue;
        // A grid of 260 by 156 has 5 columns and 3 lines, 15 tiles a page, so tile 17 is on page 1
        // in place 2, at 104, 0.
        const std::uint64_t k = i % perPage;
        screen.setVisible(tiles[i], i / perPage == page);
        screen.setPosition(tiles[i], static_cast<int>(k % static_cast<std::uint64_t>(columns)) * kTileSide,
                           static_cast<int>(k / static_cast<std::uint64_t>(columns)) * kTileSide);
    }
    screen.setVisible(screen.findChild(window, kPreviousPage), tileView && page > 0);
    // The next button shows only if a tile lies beyond this page: 31 tiles at 15 a page allow it
    // on page 1 (30 < 31) but not on page 2. Both buttons stay hidden in the list view.
    screen.setVisible(screen.findChild(window, kNextPage), tileView && perPage * (page + 1) < tiles.size());
}

void PhoneBookDialog::showTilePortrait(ts2::ui::Screen& screen, std::size_t i) {
    if (i >= tiles.size() || tiles[i] < 0) return;
    const int picture = screen.findChild(tiles[i], 1);
    const Row& r = rows[i];
    screen.setVisible(picture, r.portrait != nullptr);
    if (!r.portrait || picture < 0) return;
    screen.setPicture(picture,
                      fitToMask(*r.portrait, tileMask.width > 0 ? std::optional(tileMask) : std::nullopt, false));
}

void PhoneBookDialog::showSelection(ts2::ui::Screen& screen) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i < tiles.size() && tiles[i] >= 0) screen.setChecked(screen.findChild(tiles[i], 2), i == selected);
        // The colour for the other rows is the same 5, 6, 113 that the buttons are created with,
        // so a row that loses the selection looks as it did at first.
        if (i < rowButtons.size())
            screen.setTextColor(rowButtons[i], i == selected ? ts2::ui::Color{0, 1, 0, 1}
                                                             : ts2::ui::Color{5 / 255.0f, 6 / 255.0f, 113 / 255.0f, 1});
    }
    const int caption = screen.findChild(window, kCaption);
    const int portrait = screen.findChild(window, kPortrait);
    // Reached when there are no rows: the caption and the portrait of an earlier selection are
    // cleared.
    if (selected >= rows.size()) {
        screen.setCaption(caption, "");
        screen.setVisible(portrait, false);
        return;
    }
    const Row& r = rows[selected];
    const std::string name = joinWords(r.firstName, r.lastName);
    screen.setCaption(caption, ts2::content::fillPlaceholders(captionPattern, {name}));
    screen.setVisible(portrait, r.portrait != nullptr);
    if (r.portrait && portrait >= 0)
        screen.setPicture(portrait, fitToMask(*r.portrait, screen.ui.image(kPictures, kSelectedMask), false));
}

void PhoneBookDialog::setTileView(ts2::ui::Screen& screen, bool on) {
    // Set before layOutTiles runs, which reads it to decide on the page buttons. The page and the
    // selection carry over between the two views.
    tileView = on;
    screen.setVisible(screen.findChild(window, kWithTiles), on);
    screen.setVisible(screen.findChild(window, kTileGrid), on);
    screen.setVisible(screen.findChild(window, kNameList), !on);
    screen.setChecked(screen.findChild(window, kTileButton), on);
    screen.setChecked(screen.findChild(window, kListButton), !on);
    layOutTiles(screen);
}

// Returns true only when the choice is final, by accept or cancel, and only then sets answer. The
// dialog stays open in either case, so closing it is up to the caller.
bool PhoneBookDialog::clicked(ts2::ui::Screen& screen, int w, std::optional<std::int16_t>& answer) {
    if (window < 0 || w < 0) return false;
    const std::uint32_t id = screen.id(w);
    switch (id) {
    case kAccept: {
        const std::uint16_t chosen = selectedId();
        // An id of 0 stands for no selection and gives an empty answer. The cast brings back the
        // sign: an id of -5 arrives as 65531 and leaves as -5.
        answer = chosen != 0 ? std::optional(static_cast<std::int16_t>(chosen)) : std::nullopt;
        return true;
    }
    case kCancel: answer.reset(); return true;
    case kTileButton: setTileView(screen, true); return false;
    case kListButton: setTileView(screen, false); return false;
    case 0x1000: sortRows(screen, 0); return false;
    case 0x2000: sortRows(screen, 1); return false;
    case 0xB000: sortRows(screen, 2); return false;
    case kPreviousPage:
        if (page > 0) {
            --page;
            layOutTiles(screen);
        }
        return false;
    case kNextPage:
        // Has no upper check of its own and relies on layOutTiles hiding the button on the last
        // page.
        ++page;
        layOutTiles(screen);
        return false;
    default: break;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The tiles come from one script and so share their ids; the click is therefore matched by
        // window, either the tile's child 2 or the row's list button.
        const bool tile = i < tiles.size() && tiles[i] >= 0 && screen.findChild(tiles[i], 2) == w;
        const bool button = i < rowButtons.size() && rowButtons[i] == w;
        if (tile || button) {
            selected = i;
            showSelection(screen);
            break;
        }
    }
    return false;
}

void PhoneBookDialog::updatePortraits(ts2::ui::Screen& screen, const PortraitOf& portraitOf) {
    if (window < 0 || rows.empty() || !portraitOf) return;
    bool selectionChanged = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto now = portraitOf(rows[i].id);
        // Portraits are compared as pointers, so only a row that gets a different picture object
        // is redrawn. A null result is a change too and hides the tile's picture.
        if (now == rows[i].portrait) continue;
        rows[i].portrait = std::move(now);
        showTilePortrait(screen, i);
        if (i == selected) selectionChanged = true;
    }
    // Done once after the loop, because showSelection goes through all rows and resizes the large
    // portrait.
    if (selectionChanged) showSelection(screen);
}

// Does nothing when no dialog is open, so open can call it each time. The stored window numbers
// are cleared with the window they belong to, and the list is replaced by a fresh one for the next
// build.
void PhoneBookDialog::close(ts2::ui::Screen& screen) {
    if (window < 0) return;
    screen.destroyWindow(window);
    screen.modal = savedModal;
    window = -1;
    savedModal = -1;
    rows.clear();
    tiles.clear();
    rowButtons.clear();
    list = OptionsList{};
    selected = 0;
    page = 0;
}

// Gives 0 when there are no rows, which clicked reads as no choice.
std::uint16_t PhoneBookDialog::selectedId() const {
    return selected < rows.size() ? static_cast<std::uint16_t>(rows[selected].id) : 0;
}

} // namespace app
