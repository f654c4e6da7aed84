/*
 * Turns a flat list of interaction entries into a tree and shows one level of it at a time as rows
 * of picture and text windows. Opening the menu builds the tree and pushes the first page. Each
 * change of page throws the windows away and builds them again from the top of the page stack.
 * Mouse events are tested against the last layout, and a release leads to the next page, a deeper
 * level, the level above or a chosen entry. Pages hold pointers into the tree, so the tree may
 * change only while no page is on the stack.
 */
#include "app/lot/pie_menu.hpp"

#include "content/ui_data.hpp"
#include "ui/screen.hpp"

#include <fmt/format.h>

#include <charconv>

namespace app {

namespace {

constexpr std::uint32_t kScriptGroup = 0xA99D8A11, kScript = 0x090617B7, kIconList = 0x0BD726B1;
// Piece codes are joined by OR with the base of the label's level to make a picture instance: the
// left cap on the first level is 0x98000000 | 0x100 = 0x98000100.
constexpr std::uint32_t kLeftCap = 0x100, kMiddle = 0x10000, kRightCap = 0x200, kHighlighted = 0x100000;
// Indexed by the kind of a layout item, 0 to 8. Kind 0 has no pointer piece, so its entry is not
// used as a picture.
constexpr std::array<std::uint32_t, 9> kDirectionBits = {0, 1, 16, 8, 64, 2, 128, 4, 32};
constexpr std::size_t kMostPieces = 8;

// Channels come as 0 to 255 and leave as 0 to 1, so 178 becomes about 0.698; alpha is fully
// opaque.
ts2::ui::Color colorOf(int r, int g, int b) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, 1.0f};
}
const ts2::ui::Color kNormal = colorOf(178, 193, 255), kGreyedText = colorOf(80, 80, 80), kHovered = colorOf(0, 255, 0);

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

} // namespace

// The area holds edges, not a size: left 10 and width 16 give a right edge of 26. The image is
// written as lower-case hex, for example {499db772,98000100}.
ts2::uiscript::Element pieFrameElement(int left, int top, int width, int height, std::uint32_t instance, bool shown) {
    ts2::uiscript::Element e;
    e.attributes = {{"iid", "IGZWinGen"},
                    {"paint", "yes"},
                    {"area", fmt::format("({},{},{},{})", left, top, left + width, top + height)},
                    {"image", fmt::format("{{{:08x},{:08x}}}", PieMenu::kPictures, instance)},
                    {"winflag_visible", shown ? "yes" : "no"}};
    return e;
}

// The box is two pixels wider and higher than the measured text.
ts2::uiscript::Element pieTextElement(int x, int y, int textWidth, int lineHeight, const std::string& text) {
    ts2::uiscript::Element e;
    e.attributes = {{"iid", "IGZWinText"},
                    {"area", fmt::format("({},{},{},{})", x, y, x + textWidth + 2, y + lineHeight + 2)},
                    {"caption", text},
                    {"font", PieMenu::kFont},
                    {"winflag_visible", "yes"}};
    return e;
}

// A caption such as "kIcon3=0x99100203" gives {3, 0x99100203}. Anything that breaks the pattern
// gives nothing, so other captions of the list are passed over.
std::optional<std::pair<std::uint32_t, std::uint32_t>> PieMenu::iconCaption(const std::string& caption) {
    const std::size_t equals = caption.find('=');
    if (caption.size() <= 4 || equals == std::string::npos || !caption.starts_with("kIcon")) return std::nullopt;
    const std::string_view value = std::string_view(caption).substr(equals + 1);
    if (!value.starts_with("0x") || value.size() <= 1) return std::nullopt;
    // The prefix "kIcon" holds no equals sign, so equals is at least 5 here and the subtraction
    // cannot wrap.
    const std::string_view number = std::string_view(caption).substr(5, equals - 5);
    if (number.empty() || !std::all_of(number.begin(), number.end(), isDigit)) return std::nullopt;
    std::uint32_t n = 0;
    // Digits alone do not make the number fit: from_chars also reports a value too big for 32
    // bits.
    if (const auto r = std::from_chars(number.data(), number.data() + number.size(), n);
        r.ec != std::errc() || r.ptr != number.data() + number.size())
        return std::nullopt;
    // Hex digits are taken up to the first other character, so text after the number is ignored;
    // "0x" with no digit behind it is refused.
    std::size_t run = 2;
    while (run < value.size() && isHex(value[run])) ++run;
    if (run == 2) return std::nullopt;
    std::uint32_t h = 0;
    if (const auto r = std::from_chars(value.data() + 2, value.data() + run, h, 16);
        r.ec != std::errc() || r.ptr != value.data() + run)
        return std::nullopt;
    // The number becomes an index into the sixteen slots of icons, and the constructor stores it
    // there without another check.
    if (n >= 16) return std::nullopt;
    return std::pair{n, h};
}

// The script is loaded only to read the captions of one list, then destroyed. If it cannot be
// loaded, every icon slot stays zero and the menu works without those icons.
PieMenu::PieMenu(ts2::ui::Screen& s, ts2::content::UiData& ui) : screen(s) {
    moreText = ui.text(0x7FA7DC7C, 0x00AB0019, 1);
    const int script = s.loadScript(kScriptGroup, kScript, 0, 0, -1);
    if (script < 0) return;
    // When two captions carry the same number, the later one wins.
    for (const std::string& caption : s.childCaptions(s.findChild(script, kIconList)))
        if (const auto icon = iconCaption(caption)) icons[icon->first] = icon->second;
    s.destroyWindow(script);
}

// Closing uses the screen, so the screen has to outlive the menu.
PieMenu::~PieMenu() { close(); }

// "Talk/Joke" and "Talk/Sing" give one sub-menu "Talk" with two leaves. Order within a level is
// that of first appearance.
std::vector<PieMenu::Node> PieMenu::buildTree(const std::vector<ts2::sim::PieMenuEntry>& entries) {
    std::vector<Node> tree;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ts2::sim::PieMenuEntry& entry = entries[i];
        std::vector<std::string_view> pieces;
        std::string_view rest = entry.name;
        // At most seven cuts are made, so the eighth piece keeps its slashes: "a/b/c/d/e/f/g/h/i"
        // ends in a leaf named "h/i".
        while (pieces.size() + 1 < kMostPieces) {
            const std::size_t slash = rest.find('/');
            if (slash == std::string_view::npos) break;
            pieces.push_back(rest.substr(0, slash));
            rest.remove_prefix(slash + 1);
        }
        pieces.push_back(rest);
        std::vector<Node>* list = &tree;
        for (std::size_t p = 0; p + 1 < pieces.size(); ++p) {
            // Leaves are left out of the search, so a leaf and a sub-menu of the same name can
            // stand side by side.
            auto found =
                std::find_if(list->begin(), list->end(), [&](const Node& n) { return !n.leaf && n.name == pieces[p]; });
            if (found == list->end()) {
                // The extra icon of a sub-menu comes from the entry that first made it; later
                // entries do not change it.
                list->push_back(Node{std::string(pieces[p]), 0, false, false, {}, entry.nested, 0});
                found = list->end() - 1;
            }
            // A sub-menu shows the icons of all the entries below it: masks 1 and 4 make 5.
            found->iconMask |= entry.extra;
            // Within one entry only the list now pointed at can still grow, so this pointer into a
            // node of the level above stays good.
            list = &found->children;
        }
        // The leaf stores the entry's index, which choose later uses on entries_; both must come
        // from the same list.
        list->push_back(Node{std::string(pieces.back()), i, true, entry.state != 0, {}, entry.nested, entry.extra});
    }
    return tree;
}

// The old pages are dropped before the tree they point into is replaced. An empty list leaves the
// menu closed.
void PieMenu::open(std::vector<ts2::sim::PieMenuEntry> list, int x, int y, int width, int height) {
    const std::int16_t object = object_;
    close();
    object_ = object;
    entries_ = std::move(list);
    screenWidth = width;
    screenHeight = height;
    tree = buildTree(entries_);
    if (tree.empty()) return;
    pages.push_back(Page{&tree, 0, x, y, nullptr});
    showPage();
}

// May be called when nothing is open. The tree, the entries and the object are kept, so entries()
// and object() still answer afterwards.
void PieMenu::close() {
    if (window >= 0) screen.destroyWindow(window);
    window = -1;
    pages.clear();
    labels.clear();
    centreShown = false;
    centreLabel = {};
    hover.reset();
    centreHovered = false;
    pressed = false;
}

// Missing pictures are remembered too, as an empty size, so each instance is looked up only once.
std::optional<std::pair<int, int>> PieMenu::iconSize(std::uint32_t instance) {
    const auto found = iconSizes_.find(instance);
    if (found != iconSizes_.end()) return found->second;
    std::optional<std::pair<int, int>> size;
    if (const auto picture = screen.ui.image(kPictures, instance)) size = std::pair{picture->width, picture->height};
    iconSizes_.emplace(instance, size);
    return size;
}

// The extra icon comes first, then the mask's bits from the lowest up: mask 5 gives slots 0 and 2.
// Slots that got no picture are skipped.
std::vector<std::uint32_t> PieMenu::iconsOf(const Node& node) const {
    std::vector<std::uint32_t> out;
    if (node.extraIcon) out.push_back(kExtraIcon);
    for (std::size_t j = 0; j < 16; ++j)
        if ((node.iconMask >> j & 1) && icons[j] != 0) out.push_back(icons[j]);
    return out;
}

// Pictures without a size add nothing, just as addLabel draws nothing for them, so the width
// reserved and the width drawn agree.
int PieMenu::iconWidth(const std::vector<std::uint32_t>& pictures) {
    int width = 0;
    for (const std::uint32_t p : pictures)
        if (const auto size = iconSize(p)) width += size->first;
    return width;
}

void PieMenu::showPage() {
    if (window >= 0) screen.destroyWindow(window);
    ts2::uiscript::Element root;
    root.attributes = {{"iid", "IGZWinGen"},
                       {"area", fmt::format("(0,0,{},{})", screenWidth, screenHeight)},
                       {"winflag_visible", "yes"}};
    window = screen.addWindows({root}, 0, 0, -1);
    labels.clear();
    // The old hover index belonged to the old labels. Clearing the press as well means a new page
    // needs a press of its own before a release counts.
    hover.reset();
    centreHovered = false;
    pressed = false;
    lineHeight = screen.measureText(kFont, "Ag").second;
    const Page& page = pages.back();
    const std::vector<Node>& nodes = *page.nodes;
    range = ts2::ui::piePage(nodes.size(), page.first);
    std::vector<std::string> texts;
    std::vector<std::vector<std::uint32_t>> pictures;
    std::vector<bool> greyed;
    // The paging label takes index 0 and moves the nodes up by one, which choose reckons back. It
    // gets an empty picture list and a false flag so that the parallel lists stay in step.
    if (range.paged) {
        texts.push_back(moreText);
        pictures.emplace_back();
        greyed.push_back(false);
    }
    for (std::size_t i = range.first; i < range.first + range.shown; ++i) {
        texts.push_back(nodes[i].name);
        pictures.push_back(iconsOf(nodes[i]));
        greyed.push_back(nodes[i].greyed);
    }
    std::vector<int> textWidths, iconWidths;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        textWidths.push_back(screen.measureText(kFont, texts[i]).first);
        iconWidths.push_back(iconWidth(pictures[i]));
    }
    const bool sub = page.parent != nullptr;
    layout = ts2::ui::layoutPie(page.x, page.y, textWidths, lineHeight, sub ? 0 : 250, sub ? 0 : 370, screenWidth,
                                screenHeight, iconWidths);
    for (std::size_t i = 0; i < layout.items.size(); ++i)
        labels.push_back(addLabel(layout.items[i], sub ? kSubLevel : kFirstLevel, greyed[i], texts[i], pictures[i]));
    // Below the first level the parent's name stands in the centre as the way back up; the first
    // level has no centre label.
    if (sub) {
        const std::vector<std::uint32_t> parentIcons = iconsOf(*page.parent);
        centreItem = ts2::ui::pieLabelBox(layout.x, layout.y, screen.measureText(kFont, page.parent->name).first,
                                          lineHeight, iconWidth(parentIcons));
        centreLabel = addLabel(centreItem, kFirstLevel, false, page.parent->name, parentIcons);
        centreShown = true;
    } else {
        centreShown = false;
        centreLabel = {};
    }
}

PieMenu::LabelWindows PieMenu::addLabel(const ts2::ui::PieItemBox& item, std::uint32_t base, bool greyed,
                                        const std::string& text, const std::vector<std::uint32_t>& pictures) {
    // Greyed labels use one base on all levels, replacing the one passed in.
    if (greyed) base = kGreyed;
    const int L = item.left, T = item.top, W = item.width, d = item.kind;
    // The pointer piece is 68 high and the body 42. For kind 5 the pointer rises above the body,
    // so the body starts 68 - 42 = 26 lower.
    const int R = d == 5 ? T + 26 : T;
    LabelWindows out;
    out.greyed = greyed;
    const auto piece = [&](int x, int y, int w, int h, std::uint32_t code, bool shown) {
        return screen.addWindows({pieFrameElement(x, y, w, h, base | code, shown)}, x, y, window);
    };
    // Both pictures lie on the same spot and colorText shows one of them at a time, so hovering
    // needs no new windows.
    const auto pointerPair = [&](int x, int y, int w, int h) {
        const std::uint32_t bit = kDirectionBits[static_cast<std::size_t>(d)];
        out.pointer = piece(x, y, w, h, bit, true);
        out.highlighted = piece(x, y, w, h, bit | kHighlighted, false);
    };
    if (d == 1 || d == 5) {
        // Two caps of 16 and a pointer of 35 make 67; the rest is halved. A width of 167 gives m =
        // 50: cap to 16, middle to 66, pointer to 101, middle to 151, cap to 167.
        const int m = (W - 67) / 2;
        piece(L, R, 16, 42, kLeftCap, true);
        if (m > 0) piece(L + 16, R, m, 42, kMiddle, true);
        pointerPair(L + 16 + std::max(m, 0), T, 35, 68);
        if (m > 0) piece(L + 51 + m, R, m, 42, kMiddle, true);
        piece(L + W - 16, R, 16, 42, kRightCap, true);
    } else if (d >= 2 && d <= 4) {
        // Here the pointer replaces one cap, so 38 + 16 = 54 pixels are fixed and the middle fills
        // the rest.
        pointerPair(L, T, 38, 42);
        if (W - 54 > 0) piece(L + 38, T, W - 54, 42, kMiddle, true);
        piece(L + W - 16, T, 16, 42, kRightCap, true);
    } else if (d >= 6 && d <= 8) {
        piece(L, T, 16, 42, kLeftCap, true);
        if (W - 54 > 0) piece(L + 16, T, W - 54, 42, kMiddle, true);
        pointerPair(L + W - 38, T, 38, 42);
    } else if (d == 0) {
        piece(L, T, 16, 42, kLeftCap, true);
        if (W - 32 > 0) piece(L + 16, T, W - 32, 42, kMiddle, true);
        piece(L + W - 16, T, 16, 42, kRightCap, true);
    }
    int x = L + item.iconLeft;
    for (const std::uint32_t p : pictures) {
        const auto size = iconSize(p);
        if (!size) continue;
        screen.addWindows({pieFrameElement(x, R, size->first, size->second, p, true)}, x, R, window);
        x += size->first;
    }
    const int tx = L + item.textLeft, ty = T + item.iconTop;
    const int textWidth = screen.measureText(kFont, text).first;
    out.text = screen.addWindows({pieTextElement(tx, ty, textWidth, lineHeight, text)}, tx, ty, window);
    screen.setTextColor(out.text, greyed ? kGreyedText : kNormal);
    return out;
}

// 0 is the normal look and 1 the hovered one.
void PieMenu::colorText(const LabelWindows& label, int which) {
    screen.setVisible(label.pointer, which == 0);
    screen.setVisible(label.highlighted, which == 1);
    screen.setTextColor(label.text, which == 1 ? kHovered : kNormal);
}

// Works only on a change. Greyed labels are remembered as hovered but keep their look.
void PieMenu::setHover(std::optional<std::size_t> hit, bool centre) {
    if (hit == hover && centre == centreHovered) return;
    if (hover && *hover < labels.size() && !labels[*hover].greyed) colorText(labels[*hover], 0);
    if (hit && *hit < labels.size() && !labels[*hit].greyed) colorText(labels[*hit], 1);
    hover = hit;
    centreHovered = centre;
}

std::optional<ts2::sim::PieMenuEntry> PieMenu::mouse(int x, int y, int kind) {
    if (window < 0) return std::nullopt;
    // The centre label is tested first and hides any item below it; right and bottom edges lie
    // outside.
    const bool onCentre = centreShown && x >= centreItem.left && x < centreItem.left + centreItem.width &&
                          y >= centreItem.top && y < centreItem.top + centreItem.height;
    const std::optional<std::size_t> hit = onCentre ? std::nullopt : ts2::ui::pieItemAt(layout, x, y);
    setHover(hit, onCentre);
    switch (kind) {
    case 1:
        // A press only arms the menu; the label under the later release decides, even if it is
        // another one. A press beside the labels closes the menu.
        if (hit || onCentre) pressed = true;
        else close();
        return std::nullopt;
    case 2: {
        if (!pressed) return std::nullopt;
        pressed = false;
        if (onCentre) {
            // The centre is shown only for a page with a parent, so a page always remains below.
            // It kept its own first index, so the player returns to the same part of that level.
            pages.pop_back();
            showPage();
            return std::nullopt;
        }
        if (!hit) {
            close();
            return std::nullopt;
        }
        return choose(*hit);
    }
    case 3: close(); return std::nullopt;
    default: return std::nullopt;
    }
}

std::optional<ts2::sim::PieMenuEntry> PieMenu::choose(std::size_t index) {
    if (range.paged && index == 0) {
        pages.back().first = range.next;
        showPage();
        return std::nullopt;
    }
    // A copy, so that it does not depend on the stack, which is changed below.
    const Page page = pages.back();
    // With paging, first 7 and index 1 mean node 7; without it, index 0 is already a node.
    const std::size_t n = range.first + index - (range.paged ? 1 : 0);
    if (n >= page.nodes->size()) return std::nullopt;
    const Node& node = (*page.nodes)[n];
    if (node.leaf) {
        // A greyed leaf gives no answer and leaves the menu open.
        if (node.greyed) return std::nullopt;
        std::optional<ts2::sim::PieMenuEntry> chosen;
        if (node.entry < entries_.size()) chosen = entries_[node.entry];
        close();
        return chosen;
    }
    // The sub-menu is centred on the middle of the clicked text: left 100, text offset 20 and
    // width 60 give x = 150.
    const ts2::ui::PieItemBox& item = layout.items[index];
    const int textWidth = screen.measureText(kFont, node.name).first;
    pages.push_back(Page{&node.children, 0, item.left + item.textLeft + textWidth / 2,
                         item.top + item.iconTop + lineHeight / 2, &node});
    showPage();
    return std::nullopt;
}

// Does what a click on the paging label does; a level that fits on one page closes the menu
// instead.
void PieMenu::nextPage() {
    if (window < 0) return;
    if (range.paged) {
        pages.back().first = range.next;
        showPage();
    } else {
        close();
    }
}

} // namespace app
