/*
 * Drives the build catalog, in which a category and one of its buttons decide what the grid lists.
 * A static table ties each button to its category and contents. Clicks and the pick methods change
 * category and chosenSub, and refresh() works out visibility, check marks, entries and layout from
 * those two and the stored lists. attach() has to come before any of this, since it finds the
 * windows and sets the first choices.
 */
#include "app/lot/build_catalog_panel.hpp"

#include "app/lot/panel_support.hpp"
#include "ui/screen.hpp"

#include <algorithm>

namespace app {

namespace {

constexpr std::uint32_t kBar = 168, kHolder = 0xA000, kGrid = 0xAD502BBF, kNoCategory = 166;
constexpr std::uint32_t kHeaderWithButtons = 177, kHeaderPlain = 178, kMiddle = 180, kRightEnd = 181;
constexpr std::uint32_t kHiddenPieces[] = {179, 241, 242, 243, 244, 245, 172, 173};
constexpr std::uint32_t kTerrainModes = 0xB750;

int rightOf(const ts2::ui::Screen& s, int w) { return s.x(w) + s.width(w); }

// The catalog view a row's kind drives the grid with.
int toolOf(int kind) {
    // Kinds 8 and 9 become 6 and 7, while 6, 7 and anything out of range share 0 with kind 0.
    static constexpr int kTools[10] = {0, 1, 2, 3, 4, 5, 0, 0, 6, 7};
    return kind >= 0 && kind < 10 ? kTools[kind] : 0;
}

} // namespace

const std::vector<BuildCatalogPanel::ListRow>& BuildCatalogPanel::table() {
    // A row holds button, category, object filters, kind and material. Kind 1 lists wall coverings
    // and kind 2 the others, a null material meaning all of them; kinds from 3 up list the ids
    // stored by setList(). Button 0 marks a category without buttons of its own. Order counts:
    // attach() takes a category's first button as its default, and pickEntry() takes the first row
    // that matches, so 0xB320 wins over the combined 0xB360.
    static const std::vector<ListRow> rows = {
        {0xB120, 0, {}, 3, ""},
        {0xB130, 0, {}, 4, ""},
        {0, 1, {}, 8, ""},
        {0xB420, 3, {}, 2, "stone"},
        {0xB430, 3, {}, 2, "brick"},
        {0xB440, 3, {}, 2, "wood"},
        {0xB450, 3, {}, 2, "carpet"},
        {0xB460, 3, {}, 2, "tile"},
        {0xB470, 3, {}, 2, "lino"},
        {0xB480, 3, {}, 2, "poured"},
        {0xB490, 3, {}, 2, "other"},
        {0xB4A0, 3, {}, 2, nullptr},
        {0xB520, 4, {}, 1, "brick"},
        {0xB530, 4, {}, 1, "masonry"},
        {0xB540, 4, {}, 1, "siding"},
        {0xB550, 4, {}, 1, "poured"},
        {0xB560, 4, {}, 1, "paint"},
        {0xB570, 4, {}, 1, "wallpaper"},
        {0xB580, 4, {}, 1, "tile"},
        {0xB590, 4, {}, 1, "paneling"},
        {0xB5A1, 4, {}, 1, "other"},
        {0xB5A0, 4, {}, 1, nullptr},
        {0xB320, 2, {0x00010008}, 0, ""},
        {0xB330, 2, {0x00020008}, 0, ""},
        {0xB340, 2, {0x00040008}, 0, ""},
        {0xB350, 2, {0x00100008}, 0, ""},
        {0xB370, 2, {0x01000008}, 0, ""},
        {0xB360, 2, {0x00010008, 0x00020008, 0x00040008, 0x00100008, 0x01000008}, 0, ""},
        {0xB630, 5, {0x00200001}, 0, ""},
        {0xB640, 5, {}, 7, ""},
        {0xB720, 6, {}, 9, ""},
        {0xB820, 7, {0x00010004}, 0, ""},
        {0xB830, 7, {0x00020004}, 0, ""},
        {0xB840, 7, {0x00040004}, 0, ""},
        {0xB850, 7, {0x00000004}, 0, ""},
        {0xBA20, 9, {0x00080001}, 0, ""},
        {0xBA30, 9, {}, 6, ""},
        {0xBA40, 9, {0x00400001}, 0, ""},
        {0xBA50, 9, {}, 5, ""},
        {0xBA60, 9, {0x00080008}, 0, ""},
        {0xBA70, 9, {0x01000001}, 0, ""},
        {0xBA80, 9, {0x02000001}, 0, ""},
        {0xBA90, 9, {0x08000001}, 0, ""},
        {0, 10, {0x04000001}, 0, ""},
        {0, 11, {0x10000001}, 0, ""},
    };
    return rows;
}

// The low half of a filter holds type bits and the high half subtype bits; one shared bit in each
// is enough. 0x00010008 needs type bit 8 and subtype bit 1, while a filter with an empty high half
// accepts any subtype.
bool BuildCatalogPanel::matches(std::uint32_t filter, const Object& o) {
    if ((filter & 0xFFFF & o.typeBits) == 0) return false;
    return filter < 0x10000 || ((filter >> 16) & o.subTypeBits) != 0;
}

void BuildCatalogPanel::attach(ts2::ui::Screen& s, int panelWindow) {
    screen = &s;
    panel = panelWindow;
    if (panel < 0) return;
    categoryBar = s.findChild(panel, kBar);
    categoryButtons = s.findChild(categoryBar, kHolder);
    subPanels.clear();
    // Ids 0xB100 to 0xBC00 in steps of 0x100, so the index in subPanels is the category number.
    for (std::uint32_t i = 0; i < 12; ++i) subPanels.push_back(s.findChild(categoryBar, 0xB100 + 0x100 * i));
    s.setButtonGroup(directChild(s, panel, kNoCategory), 1);
    // A sub-panel's id plus 0x10 is the button that click() treats as the way back to the
    // categories.
    for (const int sub : subPanels) s.setButtonGroup(s.findChild(sub, s.id(sub) + 0x10), 1);
    // Each category starts on its first button in the table; 1, 8, 10 and 11 have none there and
    // stay 0.
    chosenSub.assign(12, 0);
    for (const ListRow& row : table()) {
        unsigned& chosen = chosenSub[static_cast<std::size_t>(row.category)];
        if (chosen == 0 && row.button != 0) chosen = row.button;
    }
    for (const std::uint32_t id : kHiddenPieces) s.setVisible(s.findChild(panel, id), false);
    s.setVisible(s.findChild(panel, kHeaderWithButtons), true);
    grid.attach(s, s.findChild(panel, kGrid));
}

// A row with the chosen button wins, otherwise the category's row without a button. Category 1 has
// chosenSub 0 and so gets its kind 8 row; category 8 has no rows and gives null. The rows are
// static, so the pointer stays valid.
const BuildCatalogPanel::ListRow* BuildCatalogPanel::chosenRow() const {
    if (category < 0) return nullptr;
    const unsigned sub = chosenSub[static_cast<std::size_t>(category)];
    const ListRow* plain = nullptr;
    for (const ListRow& row : table()) {
        if (row.category != category) continue;
        if (row.button == sub && row.button != 0) return &row;
        if (row.button == 0 && !plain) plain = &row;
    }
    return plain;
}

bool BuildCatalogPanel::click(int w) {
    if (!screen || panel < 0) return false;
    // The grid is asked first because any other click in the panel closes it below.
    if (grid.click(w)) return true;
    ts2::ui::Screen& s = *screen;
    if (w < 0 || !s.isWithin(w, panel)) return false;
    grid.close();
    const std::uint32_t id = s.id(w);
    if (id == kNoCategory && s.parent(w) == panel) {
        category = -1;
        refresh();
        return true;
    }
    if (s.parent(w) == categoryButtons && id >= 0xA100 && id <= 0xAC00 && (id & 0xFF) == 0) {
        // 0xA500, for instance, gives category 4.
        category = static_cast<int>((id - 0xA100) / 0x100);
        refresh();
        // Comes after refresh(), which gives the grid the entries to choose from.
        grid.chooseFirst();
        return true;
    }
    if (id >= 0xB751 && id <= 0xB753 && s.id(s.parent(w)) == kTerrainModes) {
        setTerrainMode(static_cast<int>(id - 0xB751));
        // setTerrainMode() only moves the check marks; the choice itself is left in this field.
        pendingTerrainMode = static_cast<int>(id - 0xB751);
        return true;
    }
    if (category >= 0 && s.parent(w) == subPanels[static_cast<std::size_t>(category)]) {
        if ((id & 0xFF) == 0x10) {
            category = -1;
            refresh();
            return true;
        }
        // A button the table lacks leaves the choice as it was, and refresh() just sets the check
        // marks again.
        const bool inTable = std::any_of(table().begin(), table().end(), [&](const ListRow& row) {
            return row.category == category && row.button == id && id != 0;
        });
        if (inTable) {
            chosenSub[static_cast<std::size_t>(category)] = id;
            refresh();
            grid.chooseFirst();
        } else {
            refresh();
        }
        return true;
    }
    // Any click inside the panel counts as handled, even where it changes nothing more.
    return true;
}

void BuildCatalogPanel::refresh() {
    if (!screen || panel < 0) return;
    ts2::ui::Screen& s = *screen;
    s.setVisible(categoryButtons, category < 0);
    s.setChecked(directChild(s, panel, kNoCategory), category < 0);
    for (std::size_t i = 0; i < subPanels.size(); ++i) s.setVisible(subPanels[i], static_cast<int>(i) == category);
    const int shownBar = category < 0 ? categoryButtons : subPanels[static_cast<std::size_t>(category)];
    // The bar ends where its visible part ends, and the layout further down starts from that edge.
    s.setSize(categoryBar, rightOf(s, shownBar), s.height(categoryBar));
    const ListRow* row = chosenRow();
    if (category >= 0) {
        const int sub = subPanels[static_cast<std::size_t>(category)];
        // The buttons for lists 4 and 5 can be used only while those lists have entries.
        if (category == 0) s.setEnabled(s.findChild(sub, 0xB130), !list(4).empty());
        if (category == 9) s.setEnabled(s.findChild(sub, 0xBA50), !list(5).empty());
        for (const ListRow& r : table())
            if (r.category == category && r.button != 0) s.setChecked(s.findChild(sub, r.button), &r == row);
    }
    tool = row ? toolOf(row->kind) : 0;
    std::vector<int> ids;
    if (row) {
        // In the table only kind 0 rows have filters, so stored lists, coverings and filtered
        // objects don't mix in one grid.
        if (row->kind >= 3) ids = list(row->kind);
        else if (row->kind == 1 || row->kind == 2)
            for (const Covering& c : coverings)
                if (c.isWall == (row->kind == 1) && (!row->material || c.material == row->material))
                    ids.push_back(c.id);
        for (const std::uint32_t filter : row->filters)
            for (const Object& o : objects)
                if (matches(filter, o)) ids.push_back(o.id);
    }
    // A row without a button gets the plain header, and the grid's header pieces are swapped to
    // match.
    const bool plain = row && row->button == 0;
    s.setVisible(s.findChild(panel, kHeaderWithButtons), !plain);
    s.setVisible(s.findChild(panel, kHeaderPlain), plain);
    grid.swapHeaderPieces(plain);
    const int header = s.findChild(panel, plain ? kHeaderPlain : kHeaderWithButtons);
    const int middle = s.findChild(panel, kMiddle), right = s.findChild(panel, kRightEnd);
    const int barRight = rightOf(s, categoryBar);
    s.setPosition(middle, rightOf(s, header), s.y(middle));
    // The middle piece fills the gap between header and bar: with the header ending at 120 and the
    // bar at 300 it is 180 wide and the right end sits at 300. A header that reaches the bar's
    // edge hides it, and the right end follows the header directly.
    if (s.x(middle) < barRight) {
        s.setVisible(middle, true);
        s.setSize(middle, barRight - s.x(middle), s.height(middle));
        s.setPosition(right, rightOf(s, middle), s.y(right));
    } else {
        s.setVisible(middle, false);
        s.setPosition(right, s.x(middle), s.y(right));
    }
    s.setPosition(grid.panel, barRight, s.y(grid.panel));
    s.setVisible(grid.panel, row != nullptr);
    // Category in the upper 32 bits, button in the lower: category 9 with 0xBA50 gives
    // 0x90000BA50. The 0 for no row can't clash with category 0, whose rows all have buttons.
    const std::uint64_t key =
        row ? (static_cast<std::uint64_t>(static_cast<std::uint32_t>(category)) << 32) | row->button : 0;
    grid.setEntries(std::move(ids), key);
    if (row) grid.layOut();
    // The grid takes the place of the right end, so the panel's width comes from whichever of the
    // two is shown.
    s.setVisible(right, row == nullptr);
    s.setSize(panel, row ? rightOf(s, grid.panel) : rightOf(s, right), s.height(panel));
}

void BuildCatalogPanel::reset() {
    category = -1;
    grid.close();
    refresh();
}

void BuildCatalogPanel::setObjects(std::vector<Object> given) {
    objects = std::move(given);
    if (screen && panel >= 0) refresh();
}

void BuildCatalogPanel::setCoverings(std::vector<Covering> given) {
    coverings = std::move(given);
    if (screen && panel >= 0) refresh();
}

void BuildCatalogPanel::setList(int kind, std::vector<int> ids) {
    // Stored even without a panel; a later refresh() picks it up.
    list(kind) = std::move(ids);
    if (!screen || panel < 0) return;
    // List 3 shows only under tool 3, so with another tool the layout needn't be redone.
    if (kind == 3 && tool != 3) return;
    refresh();
}

// The number each setter passes has to agree with the kind in table(): list 5 appears under 0xBA50
// and list 9 under 0xB720.
void BuildCatalogPanel::setWallToolList(std::vector<int> ids) { setList(3, std::move(ids)); }
void BuildCatalogPanel::setFenceListA(std::vector<int> ids) { setList(4, std::move(ids)); }
void BuildCatalogPanel::setFenceListB(std::vector<int> ids) { setList(5, std::move(ids)); }
void BuildCatalogPanel::setListSix(std::vector<int> ids) { setList(6, std::move(ids)); }
void BuildCatalogPanel::setListSeven(std::vector<int> ids) { setList(7, std::move(ids)); }
void BuildCatalogPanel::setPlatformList(std::vector<int> ids) { setList(8, std::move(ids)); }
void BuildCatalogPanel::setElevationList(std::vector<int> ids) { setList(9, std::move(ids)); }

// Needs a category from 0 to 11, as it indexes chosenSub unchecked. It doesn't choose the first
// entry, because the callers show a particular one next.
void BuildCatalogPanel::choose(int newCategory, std::uint32_t button) {
    category = newCategory;
    chosenSub[static_cast<std::size_t>(newCategory)] = button;
    grid.close();
    refresh();
}

void BuildCatalogPanel::pickCovering(int id, int surface) {
    if (!screen || panel < 0) return;
    const bool wall = surface == 1;
    // An id counts only on the same side, wall or not, as the surface asked for.
    const auto found = std::find_if(coverings.begin(), coverings.end(),
                                    [&](const Covering& c) { return c.id == id && c.isWall == wall; });
    const int newCategory = wall ? 4 : 3;
    const int kind = wall ? 1 : 2;
    std::uint32_t button = 0, anyMaterial = 0;
    for (const ListRow& row : table()) {
        if (row.category != newCategory || row.kind != kind) continue;
        if (!row.material) {
            if (anyMaterial == 0) anyMaterial = row.button;
        } else if (found != coverings.end() && button == 0 && found->material == row.material) {
            button = row.button;
        }
    }
    // A brick wall covering leads to 0xB520. An unknown id, or a material without a row, falls
    // back to the row for all materials, 0xB5A0 for walls and 0xB4A0 otherwise.
    choose(newCategory, button != 0 ? button : anyMaterial);
    grid.showEntry(id);
}

bool BuildCatalogPanel::pickEntry(int id) {
    if (!screen || panel < 0) return false;
    const auto in = [id](const std::vector<int>& l) { return std::find(l.begin(), l.end(), id) != l.end(); };
    // Lists 6 and 7 come before the objects, so an id found in both opens the list's row. If
    // nothing matches, the panel stays as it was.
    if (in(list(6))) choose(9, 0xBA30);
    else if (in(list(7))) choose(5, 0xB640);
    else {
        const auto found = std::find_if(objects.begin(), objects.end(), [id](const Object& o) { return o.id == id; });
        if (found == objects.end()) return false;
        const ListRow* hit = nullptr;
        for (const ListRow& row : table()) {
            for (const std::uint32_t filter : row.filters)
                if (matches(filter, *found)) hit = &row;
            if (hit) break;
        }
        if (!hit) return false;
        choose(hit->category, hit->button);
    }
    grid.showEntry(id);
    return true;
}

void BuildCatalogPanel::pickFenceBEntry(int id) {
    if (!screen || panel < 0) return;
    choose(9, 0xBA50);
    grid.showEntry(id);
}

bool BuildCatalogPanel::fenceListBShown() const {
    const ListRow* row = chosenRow();
    return category == 9 && row && row->kind == 5;
}

bool BuildCatalogPanel::listSevenShown() const {
    const ListRow* row = chosenRow();
    return category == 5 && row && row->kind == 7;
}

void BuildCatalogPanel::setListButtonChecked(bool checked) {
    if (!screen || category < 0) return;
    // Applies only to category 0 and the list 5 row; elsewhere the marks set by refresh() stand.
    // The next refresh() sets this mark anew as well.
    if (category != 0 && !fenceListBShown()) return;
    screen->setChecked(
        screen->findChild(subPanels[static_cast<std::size_t>(category)], chosenSub[static_cast<std::size_t>(category)]),
        checked);
}

void BuildCatalogPanel::setTerrainMode(int n) {
    if (!screen) return;
    const int modes = screen->findChild(panel, kTerrainModes);
    // Checks one of the three buttons and clears the others; a number outside 0 to 2 clears all
    // three.
    for (int i = 0; i < 3; ++i)
        screen->setChecked(screen->findChild(modes, 0xB751 + static_cast<std::uint32_t>(i)), i == n);
}

} // namespace app
