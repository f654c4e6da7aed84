// The window tree, its handles and its picture table; windows made from script elements.

#include "ui/screen.hpp"

#include "content/ui_data.hpp"
#include "platform/lowercase.hpp"

#include <algorithm>
#include <cstdlib>

namespace ts2::ui {

namespace {

// `children` returns a reference, so its answer for an unknown handle needs an object that
// outlives the call.
const std::vector<int> kNoChildren;

// Script numbers that place or pad a window are kept within the screen's coordinate range, so
// that sums of positions, sizes and gutters can't overflow.
int coordinate(std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, -1000000, 1000000)); }
// The empty caption that `caption` can return by reference when the handle names no window.
const std::string kNoText;

// Turns the first three numbers of an attribute into an opaque colour by dividing by 255, so 51
// becomes 0.2. With fewer than three numbers the result is empty, which lets callers keep or
// choose their own default. Values above 255 aren't clamped and give components above 1.
std::optional<Color> colorOf(const uiscript::Element& e, std::string_view key) {
    const std::vector<std::int64_t> v = e.numbers(key);
    if (v.size() < 3) return std::nullopt;
    return Color{static_cast<float>(static_cast<std::uint32_t>(v[0])) / 255.0f,
                 static_cast<float>(static_cast<std::uint32_t>(v[1])) / 255.0f,
                 static_cast<float>(static_cast<std::uint32_t>(v[2])) / 255.0f, 1.0f};
}

// A string-table reference of exactly two items whose first is not 0.
std::optional<std::pair<std::uint32_t, std::uint32_t>> textReference(const uiscript::Element& e, std::string_view key) {
    // Callers fall back to the literal text attribute when this is empty, so both a wrong item
    // count and a first number of 0 select the literal.
    const std::vector<std::int64_t> v = e.numbers(key);
    if (v.size() != 2 || static_cast<std::uint32_t>(v[0]) == 0) return std::nullopt;
    return std::pair{static_cast<std::uint32_t>(v[0]), static_cast<std::uint32_t>(v[1])};
}

} // namespace

// The white pixel is pushed before any other picture and so gets index 0, the value of
// `whitePicture`. It bypasses `addPicture`, so `takeChangedPictures` doesn't report it.
Screen::Screen(content::UiData& uiData, Fonts& fontSet) : ui(uiData), fonts(fontSet) {
    tga::Pixels white;
    white.width = 1;
    white.height = 1;
    white.rgba = {255, 255, 255, 255};
    pictures_.push_back(std::move(white));
}

// Turns a handle into its record, or null when it is outside the table. A destroyed window's slot
// still gives a non-null, blank record. The pointer stays good only until `newSlot` grows the
// table.
Window* Screen::win(int w) {
    if (w < 0 || static_cast<std::size_t>(w) >= windows_.size()) return nullptr;
    return &windows_[static_cast<std::size_t>(w)];
}
const Window* Screen::win(int w) const {
    if (w < 0 || static_cast<std::size_t>(w) >= windows_.size()) return nullptr;
    return &windows_[static_cast<std::size_t>(w)];
}
const Window* Screen::window(int w) const { return win(w); }

// Stores the record in the slot freed last, or appends one. Appending may move the whole table, so
// pointers and references to records must be fetched again after this call.
int Screen::newSlot(Window record) {
    if (!freeWindows_.empty()) {
        const int h = freeWindows_.back();
        freeWindows_.pop_back();
        windows_[static_cast<std::size_t>(h)] = std::move(record);
        return h;
    }
    windows_.push_back(std::move(record));
    return static_cast<int>(windows_.size() - 1);
}

// Gives the picture index of a game image and loads it on first use. Windows showing the same
// image share one index, so it must not be released with any one of them. A failed load gives -1
// and isn't remembered, so the next request tries again.
int Screen::imagePicture(std::uint32_t group, std::uint32_t instance, bool keyed) {
    // The group fills the upper 32 bits: group 1 with instance 2 gives 0x100000002.
    const std::uint64_t key = (std::uint64_t(group) << 32) | instance;
    // The keyed and plain forms of one image have different pixels, so each has its own cache.
    auto& cache = keyed ? keyedImageCache_ : imageCache_;
    if (const auto it = cache.find(key); it != cache.end()) return it->second;
    std::optional<tga::Pixels> image = ui.image(group, instance);
    if (!image) return -1;
    // Pure magenta (255, 0, 255) becomes fully transparent. This has to happen before
    // `addPicture`, which gives transparent pixels the colour of a visible neighbour; done later,
    // magenta could spread along the edges.
    if (keyed) {
        for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4)
            if (image->rgba[i] == 255 && image->rgba[i + 1] == 0 && image->rgba[i + 2] == 255)
                image->rgba[i] = image->rgba[i + 1] = image->rgba[i + 2] = image->rgba[i + 3] = 0;
    }
    const int index = addPicture(std::move(*image));
    cache.emplace(key, index);
    return index;
}

// Fills a local record from the element's attributes, stores it in a slot, then builds the child
// elements the same way. It links the window to a valid parent but doesn't enter a parentless one
// in `topLevel_`; `addWindows` does that.
int Screen::createWindow(const uiscript::Element& e, int parentHandle) {
    const Window* parentRecord = win(parentHandle);
    Window w;
    const std::string iid = e.text("iid");
    w.kind = iid == "IGZWinGen"        ? Gen
             : iid == "IGZWinBMP"      ? Bmp
             : iid == "IGZWinBtn"      ? Btn
             : iid == "IGZWinText"     ? Text
             : iid == "IGZWinTextEdit" ? TextEdit
             : iid == "IGZWinFlatRect" ? FlatRect
                                       : Other;
    w.id = e.number("id").value_or(0);
    // The area is given as left, top, right, bottom: 10, 20, 110, 50 makes a window of 100 by 30
    // at (10, 20). With another count of numbers the window stays at 0, 0 with no size.
    if (const std::vector<std::int64_t> area = e.numbers("area"); area.size() == 4) {
        w.x = coordinate(area[0]);
        w.y = coordinate(area[1]);
        w.width = coordinate(area[2]) - w.x;
        w.height = coordinate(area[3]) - w.y;
    }
    w.visible = e.flag("winflag_visible");
    // Enabled is the default, so only the value "no" turns it off, unlike the flags around it.
    w.enabled = e.attribute("winflag_enabled") != std::optional<std::string_view>("no");
    w.ignoreMouse = e.flag("winflag_ignoremouse");
    w.container = e.flag("winflag_container");
    // The class id is lowercased first, so the case of its hex digits doesn't matter. The alpha
    // test also needs a pixel buffer with either keyed or premultiplied transparency.
    if (e.flag("winflag_mousetrans")) {
        const std::string clsid = lowercase(e.text("clsid"));
        w.mouseTransparent = clsid == "0x49495e7f" || clsid == "0x0c683787";
        w.alphaHit = e.flag("winflag_pbuff") && (e.flag("winflag_pbufftrans") || e.flag("winflag_premulalpha"));
    }
    w.pbuff = e.flag("winflag_pbuff");
    // Both properties pass down from the parent, which works because a parent's record is stored
    // before its children are built. `colorKey` must be settled before the image is loaded below,
    // since it selects the keyed form.
    w.pbuffTree = w.pbuff || (parentRecord && parentRecord->pbuffTree);
    w.colorKey = e.flag("winflag_pbufftrans") || (parentRecord && parentRecord->colorKey);
    // The last two numbers are the group and instance; any numbers before them are ignored.
    if (const std::vector<std::int64_t> image = e.numbers("image"); image.size() >= 2)
        w.picture = imagePicture(static_cast<std::uint32_t>(image[image.size() - 2]),
                                 static_cast<std::uint32_t>(image.back()), w.colorKey);
    if (const std::vector<std::int64_t> r = e.numbers("imagerect"); r.size() == 4)
        w.imageRect = {coordinate(r[0]), coordinate(r[1]), coordinate(r[2]), coordinate(r[3])};
    w.edge = e.flag("edgeimage");
    const std::string style = e.text("style");
    w.toggle = style == "toggle";
    // "radiocheck" sets both this and `radioCheck`, while "checkbox" and "radiobtn" set only this.
    w.checkStyle = style == "checkbox" || style == "radiobtn" || style == "radiocheck";
    w.radioCheck = style == "radiocheck";
    w.autosize = e.flag("autosize");
    // A string-table reference wins over literal text. Without one, a button, bitmap or unknown
    // kind keeps an empty caption.
    if (const auto ref = textReference(e, "captionres")) w.caption = ui.text(ref->first, ref->second, 1);
    else if (w.kind == Gen || w.kind == Text || w.kind == FlatRect) w.caption = e.text("caption");
    else if (w.kind == TextEdit) w.caption = e.text("initvalue");
    w.font = e.text("font");
    if (const std::vector<std::int64_t> snd = e.numbers("btnclicksnd"); snd.size() >= 2)
        w.clickSound = static_cast<std::uint32_t>(snd.back());
    // The horizontal part is read from the start of the word and the vertical part from its end:
    // "leftcenter" gives 0 and 1, "rightbottom" gives 2 and 2, and "center" alone gives 1 and 1.
    if (const auto align = e.attribute("align")) {
        const std::string_view a = *align;
        w.hAlign = a.starts_with("center") ? 1 : a.starts_with("right") ? 2 : 0;
        w.vAlign = a.ends_with("center") ? 1 : a.find("bottom") != std::string_view::npos ? 2 : 0;
    }
    if (const auto c = colorOf(e, w.kind == Text ? "forecolor" : "colorfontnormal")) w.textColor = *c;
    if (w.kind == Btn) {
        w.disabledTextColor = colorOf(e, "colorfontdisabled");
        w.hilitedTextColor = colorOf(e, "colorfonthilited");
    }
    // A colour missing from the script becomes white here, which replaces the blue selection and
    // black caret a plain record starts with.
    if (w.kind == TextEdit) {
        w.selectionColor = colorOf(e, "highlightcolor").value_or(Color{1, 1, 1, 1});
        w.selectedTextColor = colorOf(e, "colorfonthilited").value_or(Color{1, 1, 1, 1});
        w.caretColor = colorOf(e, "caretcolor").value_or(Color{1, 1, 1, 1});
    }
    // Other kinds keep the record's default and draw their picture without asking for it.
    if (w.kind == Gen) w.drawPicture = e.flag("paint");
    // Two numbers serve both sides: 5, 3 becomes 5, 3, 5, 3 for left, top, right and bottom.
    if (const std::vector<std::int64_t> g = e.numbers("gutters"); g.size() >= 4)
        w.gutters = {coordinate(g[0]), coordinate(g[1]), coordinate(g[2]), coordinate(g[3])};
    else if (g.size() >= 2) w.gutters = {coordinate(g[0]), coordinate(g[1]), coordinate(g[0]), coordinate(g[1])};
    w.wrapped = e.flag("wrapped");
    if (w.kind == Btn) {
        w.wrapCaption = e.flag("wrapcaption");
        w.showCaption = e.flag("showcaption");
        if (e.flag("tips")) {
            if (const auto ref = textReference(e, "tipres")) w.tipText = ui.text(ref->first, ref->second, 1);
            else w.tipText = e.text("tiptext");
            w.tipsTimeout = e.attribute("tipstimeout") != std::optional<std::string_view>("no");
        }
    }

    // `parentRecord` may dangle from here on, because the new slot can move the table. That is why
    // the parent is looked up again by handle below.
    const int handle = newSlot(std::move(w));
    if (Window* p = win(parentHandle)) p->children.push_back(handle);
    // A parent handle outside the table is stored as -1, so walks up the tree end here.
    if (parentHandle >= 0) windows_[static_cast<std::size_t>(handle)].parent = win(parentHandle) ? parentHandle : -1;
    // Children are built in script order, which becomes their order in the parent's list and the
    // order in which `findChild` searches them.
    for (const uiscript::Element& child : e.children) createWindow(child, handle);
    updateText(handle);
    return handle;
}

// Builds all elements as siblings but moves just the first one to x, y; the others keep the
// position from their own area. The handle of the first is returned, or -1 for an empty list.
int Screen::addWindows(const std::vector<uiscript::Element>& elements, int x, int y, int parentHandle) {
    if (elements.empty()) return -1;
    int first = -1;
    for (const uiscript::Element& e : elements) {
        const int h = createWindow(e, parentHandle);
        // A window with a valid parent is already in that parent's child list. Listing it here too
        // would give it two places in the tree.
        if (!win(parentHandle)) topLevel_.push_back(h);
        if (first < 0) first = h;
    }
    setPosition(first, x, y);
    return first;
}

int Screen::loadScript(std::uint32_t group, std::uint32_t instance, int x, int y, int parentHandle) {
    const std::optional<std::vector<uiscript::Element>> script = ui.uiScript(group, instance);
    if (!script || script->empty()) return -1;
    return addWindows(*script, x, y, parentHandle);
}

// Destroys the children first, then releases the window's pictures, unlinks it and frees its slot
// for reuse. Any handle the caller still holds may later name a different window.
void Screen::destroyWindow(int w) {
    if (!win(w)) return;
    // A freed slot still passes `win`. Without this check a second call would list the slot twice,
    // and two new windows would end up sharing it.
    if (std::find(freeWindows_.begin(), freeWindows_.end(), w) != freeWindows_.end()) return;
    // Each destroyed child erases itself from the parent's list, so the loop needs a copy.
    const std::vector<int> kids = windows_[static_cast<std::size_t>(w)].children;
    for (const int c : kids) destroyWindow(c);
    Window& rec = windows_[static_cast<std::size_t>(w)];
    releasePicture(rec.textPicture);
    releasePicture(rec.tipPicture);
    // Images from the caches are shared with other windows and stay; only a picture set through
    // `setPicture` goes with its window.
    if (rec.ownsPicture) releasePicture(rec.picture);
    if (Window* p = win(rec.parent)) {
        p->children.erase(std::remove(p->children.begin(), p->children.end(), w), p->children.end());
    } else {
        topLevel_.erase(std::remove(topLevel_.begin(), topLevel_.end(), w), topLevel_.end());
    }
    // These members hold handles, and a stale one would point to whichever window takes the slot
    // next.
    for (int* member : {&pressed, &modal, &hoveredTip, &tipPopup})
        if (*member == w) *member = -1;
    // A default record is visible, so it is hidden explicitly to keep the free slot from counting
    // as shown.
    rec = Window{};
    rec.visible = false;
    freeWindows_.push_back(w);
}

std::uint32_t Screen::id(int w) const { return win(w) ? win(w)->id : 0; }
int Screen::parent(int w) const { return win(w) ? win(w)->parent : -1; }
const std::vector<int>& Screen::children(int w) const { return win(w) ? win(w)->children : kNoChildren; }
// The captions keep the order of the children, in the form that `constantValue` searches.
std::vector<std::string> Screen::childCaptions(int w) const {
    std::vector<std::string> out;
    for (const int c : children(w)) out.push_back(caption(c));
    return out;
}
int Screen::x(int w) const { return win(w) ? win(w)->x : 0; }
int Screen::y(int w) const { return win(w) ? win(w)->y : 0; }
int Screen::width(int w) const { return win(w) ? win(w)->width : 0; }
int Screen::height(int w) const { return win(w) ? win(w)->height : 0; }

// Adds up the offsets from the window to its root: a child at (5, 7) in a window at (100, 50) is
// at (105, 57). An unknown handle gives (0, 0).
std::pair<int, int> Screen::screenPosition(int w) const {
    int sx = 0, sy = 0;
    // The walk is bounded by the table's size, so a damaged parent chain can't loop for ever.
    for (std::size_t steps = 0; const Window* r = win(w); w = r->parent) {
        sx += r->x;
        sy += r->y;
        if (++steps > windows_.size()) break;
    }
    return {sx, sy};
}

const std::string& Screen::caption(int w) const { return win(w) ? win(w)->caption : kNoText; }
std::string Screen::tipText(int w) const { return win(w) ? win(w)->tipText : std::string(); }
std::uint32_t Screen::clickSound(int w) const { return win(w) ? win(w)->clickSound : 0; }

std::pair<int, int> Screen::pictureSize(int w) const {
    const Window* r = win(w);
    if (!r || r->picture < 0 || static_cast<std::size_t>(r->picture) >= pictures_.size()) return {0, 0};
    const tga::Pixels& p = pictures_[static_cast<std::size_t>(r->picture)];
    return {p.width, p.height};
}

bool Screen::isVisible(int w) const { return win(w) && win(w)->visible; }
// A window is shown when it and all its ancestors are visible. A handle that names no window
// counts as shown, unlike in `isVisible`.
bool Screen::isShown(int w) const {
    if (!win(w)) return true;
    for (std::size_t steps = 0; const Window* r = win(w); w = r->parent) {
        if (!r->visible) return false;
        if (++steps > windows_.size()) break;
    }
    return true;
}
bool Screen::isChecked(int w) const { return win(w) && win(w)->checked; }
bool Screen::isPressed(int w) const { return win(w) && win(w)->buttonState == Down; }
// Walks up from `w`, so a window is within itself as well as within each of its ancestors.
bool Screen::isWithin(int w, int ancestor) const {
    for (std::size_t steps = 0; win(w); w = win(w)->parent) {
        if (w == ancestor) return true;
        if (++steps > windows_.size()) break;
    }
    return false;
}
// A negative group means no group, so two different ungrouped windows don't match each other.
bool Screen::sameButtonGroup(int a, int b) const {
    if (!win(a) || !win(b)) return false;
    return a == b || (win(a)->buttonGroup >= 0 && win(a)->buttonGroup == win(b)->buttonGroup);
}

// Tests the window itself, then searches each child's whole subtree before the next child. With
// duplicate ids the first in that order wins.
int Screen::findChild(int w, std::uint32_t wanted) const {
    const Window* r = win(w);
    if (!r) return -1;
    if (r->id == wanted) return w;
    for (const int c : r->children)
        if (const int found = findChild(c, wanted); found >= 0) return found;
    return -1;
}
// Searches like `findChild` but skips a hidden window together with everything below it. The
// ancestors of `w` aren't tested.
int Screen::findVisibleChild(int w, std::uint32_t wanted) const {
    const Window* r = win(w);
    if (!r || !r->visible) return -1;
    if (r->id == wanted) return w;
    for (const int c : r->children)
        if (const int found = findVisibleChild(c, wanted); found >= 0) return found;
    return -1;
}
// Searches from the back of the list, so among equal ids the window last brought to the front
// wins. Children aren't searched.
int Screen::findTopLevel(std::uint32_t wanted) const {
    for (auto it = topLevel_.rbegin(); it != topLevel_.rend(); ++it)
        if (win(*it) && win(*it)->id == wanted) return *it;
    return -1;
}

void Screen::setVisible(int w, bool v) {
    if (Window* r = win(w)) r->visible = v;
}
void Screen::setPosition(int w, int px, int py) {
    if (Window* r = win(w)) {
        r->x = px;
        r->y = py;
    }
}
// Line breaks depend on the width alone, so the text is laid out again only when a wrapped
// window's width changes.
void Screen::setSize(int w, int pw, int ph) {
    Window* r = win(w);
    if (!r) return;
    const bool widthChanged = r->width != pw;
    r->width = pw;
    r->height = ph;
    if (widthChanged && r->wrapped) updateText(w);
}
// Counts the left and top gutters twice, for both sides: text 80 wide with a gutter of 5 makes the
// window 90 wide.
void Screen::fitToText(int w) {
    const Window* r = win(w);
    if (!r) return;
    setSize(w, captionWidth(w) + 2 * r->gutters[0], textHeight(w) + 2 * r->gutters[1]);
}
// Keeps the width, and with it the line breaks, so the measured text height still holds after the
// call.
void Screen::fitHeightToText(int w) {
    const Window* r = win(w);
    if (!r) return;
    setSize(w, r->width, textHeight(w) + 2 * r->gutters[1]);
}
// An unchanged caption returns early, so setting the same text repeatedly doesn't lay it out
// again.
void Screen::setCaption(int w, const std::string& text) {
    Window* r = win(w);
    if (!r || r->caption == text) return;
    r->caption = text;
    updateText(w);
}
void Screen::setTextColor(int w, Color c) {
    if (Window* r = win(w)) r->textColor = c;
}
void Screen::setColor(int w, Color c) {
    if (Window* r = win(w)) r->color = c;
}
// A window that already owns its picture has it replaced under the same index. Otherwise the
// current one may be a shared image, so a new index is added and owned.
void Screen::setPicture(int w, tga::Pixels picture) {
    Window* r = win(w);
    if (!r) return;
    if (r->ownsPicture && r->picture >= 0) {
        replacePicture(r->picture, std::move(picture));
    } else {
        const int index = addPicture(std::move(picture));
        r = win(w);
        r->picture = index;
        r->ownsPicture = true;
    }
    // The image rectangle and edge described the previous picture. Call `setEdge` after this
    // method, or its setting is lost; the source rectangle and tiling are kept.
    r->imageRect = {0, 0, 0, 0};
    r->edge = false;
    r->edgeSize = 0;
}
void Screen::setSourceRect(int w, int l, int t, int rr, int b) {
    if (Window* r = win(w)) r->sourceRect = {l, t, rr, b};
}
void Screen::setEdge(int w, int size) {
    if (Window* r = win(w)) {
        r->edge = size > 0;
        r->edgeSize = size > 0 ? size : 0;
    }
}
void Screen::setTiled(int w, bool on) {
    if (Window* r = win(w)) r->tiled = on;
}
void Screen::setClipChildren(int w, bool on) {
    if (Window* r = win(w)) r->cutOut = on;
}
void Screen::setChecked(int w, bool on) {
    if (Window* r = win(w)) r->checked = on;
}
// Enabling resets the state only when it was `Disabled`, so a button that is hovered or held down
// keeps that state.
void Screen::setEnabled(int w, bool on) {
    Window* r = win(w);
    if (!r) return;
    if (!on) r->buttonState = Disabled;
    else if (r->buttonState == Disabled) r->buttonState = Normal;
}
void Screen::setButtonGroup(int w, int group) {
    if (Window* r = win(w)) r->buttonGroup = group;
}
// The old tip picture is released and its index forgotten, since a later `addPicture` may hand
// that index to something else. If this tip is the one hovered, it is updated at once.
void Screen::setTipText(int w, const std::string& text) {
    Window* r = win(w);
    if (!r || r->tipText == text) return;
    r->tipText = text;
    releasePicture(r->tipPicture);
    r->tipPicture = -1;
    if (hoveredTip == w) updateHoverTip(w);
}
void Screen::setWrapped(int w, bool on) {
    Window* r = win(w);
    if (!r || r->wrapped == on) return;
    r->wrapped = on;
    updateText(w);
}
// Keeps the line within the known line starts: with 5 of them the range is 0 to 4, and with none
// it is 0.
void Screen::setFirstLine(int w, int line) {
    Window* r = win(w);
    if (!r) return;
    const int last = std::max(0, static_cast<int>(r->lineStarts.size()) - 1);
    line = std::clamp(line, 0, last);
    if (line == r->firstLine) return;
    r->firstLine = line;
    updateText(w);
}
// The ends may come in either order, as when selecting backwards; equal ends make an empty
// selection. They aren't checked against the caption's length.
void Screen::setSelection(int w, std::size_t a, std::size_t b) {
    if (Window* r = win(w)) {
        r->selectionStart = std::min(a, b);
        r->selectionEnd = std::max(a, b);
    }
}
void Screen::setCaret(int w, std::optional<std::size_t> c) {
    if (Window* r = win(w)) r->caret = c;
}
// Marks the window and its present descendants. Children added later don't inherit the mark.
void Screen::makePassive(int w) {
    Window* r = win(w);
    if (!r) return;
    r->passive = true;
    const std::vector<int> kids = r->children;
    for (const int c : kids) makePassive(c);
}

// The end of `topLevel_` is the front. A window that isn't top-level is left where it is.
void Screen::bringToFront(int w) {
    const auto it = std::find(topLevel_.begin(), topLevel_.end(), w);
    if (it == topLevel_.end()) return;
    topLevel_.erase(it);
    topLevel_.push_back(w);
}

// Reorders `w` among its siblings: with children 4, 5, 6, placing 6 before 4 gives 6, 4, 5.
// Nothing happens unless both have the same valid parent.
void Screen::placeBefore(int w, int sibling) {
    if (w < 0 || sibling < 0 || w == sibling) return;
    Window* r = win(w);
    Window* s = win(sibling);
    if (!r || !s || r->parent < 0 || r->parent != s->parent) return;
    Window* p = win(r->parent);
    if (!p) return;
    auto& list = p->children;
    // Erasing shifts the list, so the sibling's place is looked up only afterwards.
    list.erase(std::remove(list.begin(), list.end(), w), list.end());
    list.insert(std::find(list.begin(), list.end(), sibling), w);
}

// Detaches a window from its parent without moving it on the screen, or reorders one that is
// already top-level.
void Screen::makeTopLevel(int w, int before) {
    Window* r = win(w);
    if (!r) return;
    if (Window* p = win(r->parent)) {
        // The screen position has to be summed while the parent link still exists.
        const auto [sx, sy] = screenPosition(w);
        p->children.erase(std::remove(p->children.begin(), p->children.end(), w), p->children.end());
        r->x = sx;
        r->y = sy;
        r->parent = -1;
    } else {
        topLevel_.erase(std::remove(topLevel_.begin(), topLevel_.end(), w), topLevel_.end());
    }
    // When `before` isn't in the list, for example -1, the search gives the end and the window
    // goes to the front.
    topLevel_.insert(std::find(topLevel_.begin(), topLevel_.end(), before), w);
}

// Gives fully transparent pixels the colour of a visible neighbour and leaves their alpha at 0.
// Sampling that blends neighbouring pixels would otherwise mix a hidden colour into the picture's
// edges.
void Screen::fillTransparent(tga::Pixels& p) {
    // The loops index by width and height, so a picture whose byte count doesn't match them is
    // left alone.
    if (p.width <= 0 || p.height <= 0 ||
        static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4 != p.rgba.size())
        return;
    // Direct neighbours come before diagonal ones, and the first visible one supplies the colour.
    static constexpr int offsets[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    const int w = p.width, h = p.height;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* px = &p.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            // Alpha is never changed, so a pixel filled earlier still counts as transparent. The
            // fill can therefore work in place and reaches one pixel beyond the visible area.
            if (px[3] != 0) continue;
            for (const auto& o : offsets) {
                const int nx = x + o[0], ny = y + o[1];
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                const std::uint8_t* n = &p.rgba[(static_cast<std::size_t>(ny) * w + nx) * 4];
                if (n[3] == 0) continue;
                px[0] = n[0];
                px[1] = n[1];
                px[2] = n[2];
                break;
            }
        }
    }
}

// Stores the picture under the index released last, or a new one, and notes it as changed so that
// `takeChangedPictures` reports it.
int Screen::addPicture(tga::Pixels picture) {
    fillTransparent(picture);
    int index;
    if (!freePictures_.empty()) {
        index = freePictures_.back();
        freePictures_.pop_back();
        pictures_[static_cast<std::size_t>(index)] = std::move(picture);
    } else {
        pictures_.push_back(std::move(picture));
        index = static_cast<int>(pictures_.size() - 1);
    }
    changedPictures_.push_back(index);
    return index;
}

// The index stays the same, so every window or sprite that refers to it shows the new pixels.
void Screen::replacePicture(int index, tga::Pixels picture) {
    if (index < 0 || static_cast<std::size_t>(index) >= pictures_.size()) return;
    fillTransparent(picture);
    pictures_[static_cast<std::size_t>(index)] = std::move(picture);
    changedPictures_.push_back(index);
}

// Empties the entry and offers its index for reuse; the table doesn't shrink, so other indices
// stay valid. The white picture and indices outside the table, such as -1, are ignored.
void Screen::releasePicture(int index) {
    if (index < 0 || index == whitePicture || static_cast<std::size_t>(index) >= pictures_.size()) return;
    // Listing an index twice would give two later pictures the same entry. The width test spares
    // the list search for pictures that still have pixels.
    if (pictures_[static_cast<std::size_t>(index)].width == 0 &&
        std::find(freePictures_.begin(), freePictures_.end(), index) != freePictures_.end())
        return; // already released
    pictures_[static_cast<std::size_t>(index)] = tga::Pixels{};
    freePictures_.push_back(index);
}

// Hands over the changed indices and starts a new list. An index changed several times appears as
// often.
std::vector<int> Screen::takeChangedPictures() {
    std::vector<int> out = std::move(changedPictures_);
    changedPictures_.clear();
    // A picture released since it was noted has no pixels left, so its index is dropped.
    std::erase_if(out, [&](int i) { return pictures_[static_cast<std::size_t>(i)].width == 0; });
    return out;
}

// The "=" belongs to the prefix, so asking for "Gap" finds "Gap=12" and gives 12 but passes over
// "GapTop=3". Text that isn't a number after the sign gives 0, not the fallback.
int constantValue(const std::vector<std::string>& captions, const std::string& name, int fallback) {
    const std::string prefix = name + "=";
    for (const std::string& c : captions)
        if (c.starts_with(prefix)) return std::atoi(c.c_str() + prefix.size());
    return fallback;
}

} // namespace ts2::ui
