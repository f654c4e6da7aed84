/*
 * Runs a modal list from which one item's value is taken. Opening it loads the script window,
 * sorts the items and adds one button window per item; items[i] and rows[i] belong together from
 * then on. Clicks are fed in by the owner and either move the selection or end the dialog. Ending
 * it only reports the choice: the owner must still call close, which destroys the window and gives
 * the modal state back.
 */
#include "app/lot/object_type_picker.hpp"

#include "app/widgets/text_edit.hpp"
#include "ui/screen.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace app {

bool lessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // tolower is undefined for negative values other than EOF, which bytes above 0x7F would be
        // where char is signed; hence the casts.
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

bool ObjectTypePicker::open(ts2::ui::Screen& screen, int screenWidth, int screenHeight, const std::string& firstText,
                            const std::string& secondText, std::vector<Item> offered,
                            const std::optional<ts2::tga::Pixels>& picture) {
    // Closing an open dialog first puts the earlier modal window back, so savedModal below can't
    // record this dialog's own window.
    if (window >= 0) close(screen);
    const int loaded = screen.loadScript(kScriptGroup, kScript, 0, 0, -1);
    if (loaded < 0) return false;
    window = loaded;
    savedModal = screen.modal;
    items = std::move(offered);
    // The sort must come before the rows are made, since a row's index is later used to find its
    // item. Being stable, it keeps the offered order for names that differ only in case.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return lessNoCase(a.name, b.name); });
    applyFillColors(screen, window, kScriptGroup, kScript);
    screen.setCaption(screen.findChild(window, kFirstText), firstText);
    screen.setCaption(screen.findChild(window, kSecondText), secondText);
    if (picture && picture->width != 0) screen.setPicture(screen.findChild(window, kPicture), *picture);
    const int listWindow = screen.findChild(window, kList);
    list.buildWithRowHeight(screen, listWindow, 21, kListPictures);
    rows.clear();
    // Without a list window no rows exist, yet the dialog opens and accepting still yields the
    // first item, as the selection starts at 0.
    if (listWindow >= 0) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            ts2::uiscript::Element e;
            e.attributes = {{"iid", "IGZWinBtn"},
                            {"winflag_visible", "yes"},
                            {"id", fmt::format("0x{:08x}", kFirstRow + i)},
                            {"area", fmt::format("(0,0,{},{})", list.listWidth, 21)},
                            {"showcaption", "yes"},
                            {"font", "PhoneBooksListBox"},
                            {"colorfontnormal", "(5,6,113)"},
                            {"colorfonthilited", "(204,214,255)"},
                            {"gutters", fmt::format("({},0,0,0)", 4)},
                            {"align", "left"}};
            const int row = screen.addWindows({e}, 0, 0, listWindow);
            screen.setCaption(row, items[i].name);
            rows.push_back(row);
        }
    }
    list.setRows(rows);
    selected = 0;
    showSelection(screen);
    // Half of the leftover space goes before the window: a 300 wide window on an 800 wide screen
    // lands at x 250.
    screen.setPosition(window, (screenWidth - screen.width(window)) / 2, (screenHeight - screen.height(window)) / 2);
    screen.bringToFront(window);
    screen.modal = window;
    return true;
}

void ObjectTypePicker::showSelection(ts2::ui::Screen& screen) {
    // The unselected colour equals the "colorfontnormal" given to the rows in open, so the two
    // must be changed together.
    for (std::size_t i = 0; i < rows.size(); ++i)
        screen.setTextColor(rows[i], i == selected ? ts2::ui::Color{0, 1, 0, 1}
                                                   : ts2::ui::Color{5 / 255.0f, 6 / 255.0f, 113 / 255.0f, 1});
}

bool ObjectTypePicker::clicked(ts2::ui::Screen& screen, int w, std::optional<std::uint32_t>& choice) {
    if (window < 0 || w < 0) return false;
    const std::uint32_t id = screen.id(w);
    if (id == kAccept) {
        // With no items the selection 0 is already out of range, so accepting then gives no
        // choice, just as cancelling does.
        choice = selected < items.size() ? std::optional<std::uint32_t>(items[selected].value) : std::nullopt;
        return true;
    }
    if (id == kCancel) {
        choice.reset();
        return true;
    }
    // Rows are matched by window number, not by id. A row click leaves the choice untouched and
    // the dialog running.
    if (const auto row = std::find(rows.begin(), rows.end(), w); row != rows.end()) {
        selected = static_cast<std::uint64_t>(row - rows.begin());
        showSelection(screen);
    }
    return false;
}

void ObjectTypePicker::close(ts2::ui::Screen& screen) {
    // A second call must stop here, because savedModal is -1 by then and would overwrite the
    // screen's current modal window.
    if (window < 0) return;
    screen.destroyWindow(window);
    screen.modal = savedModal;
    window = -1;
    savedModal = -1;
    items.clear();
    rows.clear();
    list = OptionsList{};
    selected = 0;
}

} // namespace app
