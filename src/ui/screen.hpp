/*
 * Keeps windows and pictures in two tables and refers to both by index, so records link to each
 * other through plain integers, with -1 for none. `Screen` fills a `Window` from each script
 * element, and its setters change that record and lay the text out again where needed. New pixels
 * go into the picture table and are noted until `takeChangedPictures` collects them; a `Sprite`
 * then names its picture by index. Slots of destroyed windows and released pictures are reused, so
 * a caller must drop its handle or index once it has given it up.
 */
#pragma once
// The retained user interface: one tree of windows built from the game's user-interface
// scripts, addressed by integer handles, hit-tested and hovered by the pointer, and turned every
// frame into a flat list of textured rectangles for the renderer.

#include "formats/tga.hpp"
#include "formats/ui_script.hpp"
#include "ui/fonts.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ts2::content {
// Only a reference is kept here, so the declaration is enough and the content header isn't pulled
// in.
class UiData;
}

namespace ts2::ui {

// `createWindow` chooses the kind from the element's "iid", with `Other` for any it doesn't know.
// The enumerators convert to int, which is how `Window::kind` stores them.
enum WindowKind : int { Gen = 0, Bmp = 1, Btn = 2, Text = 3, TextEdit = 4, FlatRect = 5, Other = 6 };
enum ButtonState : int { Normal = 0, Hover = 1, Down = 2, Disabled = 3 };

using Color = std::array<float, 4>;
using Rect = std::array<int, 4>; // left, top, right, bottom

// Everything known about one window, as plain data. A default record is also what a destroyed
// window's slot holds, apart from being hidden.
struct Window {
    int kind = Other;
    std::uint32_t id = 0;
    int parent = -1;
    // Handles in sibling order, which `placeBefore` changes. Each child's `parent` must name this
    // window in return.
    std::vector<int> children;
    // Relative to the parent; for a top-level window, relative to the screen.
    int x = 0, y = 0;
    int width = 0, height = 0;
    bool visible = true;
    int picture = -1;
    // True once `setPicture` has given the window a picture of its own. While false, `picture` may
    // be shared through the image caches and must not be released with the window.
    bool ownsPicture = false;
    Rect imageRect{0, 0, 0, 0};
    // Set by `setSourceRect` and kept when `setPicture` replaces the picture, unlike `imageRect`.
    Rect sourceRect{0, 0, 0, 0};
    Color color{1, 1, 1, 1};
    bool edge = false;
    bool tiled = false;
    // Stays 0 when the script asks for an edge; `setEdge` gives a positive size or switches the
    // edge off.
    int edgeSize = 0;
    bool passive = false;
    bool enabled = true;
    bool ignoreMouse = false;
    bool container = false;
    bool mouseTransparent = false;
    bool alphaHit = false;
    // Inherited from the parent when the window is created, like `pbuffTree`.
    bool colorKey = false;
    bool pbuff = false;
    bool pbuffTree = false;
    bool cutOut = false;
    bool toggle = false;
    bool autosize = false;
    bool checkStyle = false;
    bool radioCheck = false;
    // Negative means no group; `sameButtonGroup` compares the others.
    int buttonGroup = -1;
    std::string caption;
    std::string font;
    std::uint32_t clickSound = 0;
    // 1 is centred and 2 is right, or bottom for `vAlign`; 0 stands for every other alignment.
    int hAlign = 0;
    int vAlign = 0;
    Color textColor{1, 1, 1, 1};
    // Empty when the script names no such colour, which differs from naming white.
    std::optional<Color> disabledTextColor;
    std::optional<Color> hilitedTextColor;
    // Left, top, right, bottom. The fitting methods use the first two for both sides.
    Rect gutters{0, 0, 0, 0};
    bool wrapped = false;
    // For a button the script flag replaces this default, so a button without the flag has it off.
    bool showCaption = true;
    bool wrapCaption = false;
    std::optional<std::pair<int, int>> textMetrics;
    int lineCount = 1;
    bool drawPicture = true;
    int textPicture = -1;
    std::string tipText;
    // Goes back to -1 when the tip text changes, since the old picture no longer fits.
    int tipPicture = -1;
    int tipOrigin = 0, tipWidth = 0, tipHeight = 0;
    bool tipsTimeout = true;
    int textTop = 0;
    std::vector<int> lineWidths;
    int linePictureHeight = 0; // the row pitch of a line-by-line text picture
    int lineHeight = 1;
    int lineAscent = 0;
    int buttonState = Normal;
    bool checked = false;
    // `setSelection` keeps the start at or before the end; equal values select nothing.
    std::size_t selectionStart = 0, selectionEnd = 0;
    // Empty means that the window has no caret, which differs from a caret at offset 0.
    std::optional<std::size_t> caret;
    Color selectionColor{0, 0, 1, 1};
    Color selectedTextColor{1, 1, 1, 1};
    Color caretColor{0, 0, 0, 1};
    std::vector<std::size_t> lineStarts;
    int editLineHeight = 1;
    // Kept by `setFirstLine` between 0 and the last entry of `lineStarts`.
    int firstLine = 0;
};

// One textured rectangle. The default texture coordinates run from 0 to 1 and so cover the whole
// picture.
struct Sprite {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float tx0 = 0, ty0 = 0, tx1 = 1, ty1 = 1;
    int picture = -1;
    float r = 1, g = 1, b = 1, a = 1;
    std::uint8_t seams = 0;
};

struct BalloonLayout {
    int side = 1;
    Rect outer{0, 0, 0, 0};
    Rect box{0, 0, 0, 0};
    Rect tail{0, 0, 0, 0};
    int textOffsetX = 0, textOffsetY = 0;
};

struct LinePicture {
    TextPicture line;
    int y = 0; // where its baseline goes
};
tga::Pixels mergeLinePictures(const std::vector<LinePicture>& lines, int& origin);

BalloonLayout layoutBalloon(int anchorX, int anchorY, int textWidth, int textHeight, Bounds bounds, int unit);
tga::Pixels buildBalloonFrame(const tga::Pixels& frameImage, const BalloonLayout& layout);

// The number after "name=" in the first caption that begins so; the fallback when none does.
int constantValue(const std::vector<std::string>& captions, const std::string& name, int fallback);

// The largest possible value, which no index into a vector of sprites can reach.
inline constexpr std::size_t kNoClip = std::numeric_limits<std::size_t>::max();

// Holds references to the interface data and the fonts, so both must outlive it.
class Screen {
public:
    Screen(content::UiData& ui, Fonts& fonts);

    // Building and destroying.
    int createWindow(const uiscript::Element& element, int parent);
    int addWindows(const std::vector<uiscript::Element>& elements, int x, int y, int parent);
    int loadScript(std::uint32_t group, std::uint32_t instance, int x, int y, int parent);
    void destroyWindow(int window);

    // Queries; a handle outside the table answers as -1 does.
    std::uint32_t id(int w) const;
    int parent(int w) const;
    // The reference points into the window's record. Copy the list before creating or destroying
    // windows while going through it.
    const std::vector<int>& children(int w) const;
    std::vector<std::string> childCaptions(int w) const;
    int x(int w) const;
    int y(int w) const;
    int width(int w) const;
    int height(int w) const;
    std::pair<int, int> screenPosition(int w) const;
    // Returns a reference into the record, so it shouldn't be kept across a caption change or the
    // creation of windows; `tipText` returns a copy instead.
    const std::string& caption(int w) const;
    std::string tipText(int w) const;
    std::uint32_t clickSound(int w) const;
    std::pair<int, int> pictureSize(int w) const;
    bool isVisible(int w) const;
    bool isShown(int w) const;
    bool isChecked(int w) const;
    bool isPressed(int w) const;
    bool isWithin(int w, int ancestor) const;
    bool sameButtonGroup(int a, int b) const;
    int findChild(int w, std::uint32_t id) const;
    int findVisibleChild(int w, std::uint32_t id) const;
    int findTopLevel(std::uint32_t id) const;
    // The record itself, for tests and tools; null outside the table.
    const Window* window(int w) const;

    // Setters.
    void setVisible(int w, bool visible);
    void setPosition(int w, int x, int y);
    void setSize(int w, int width, int height);
    void fitToText(int w);
    void fitHeightToText(int w);
    void setCaption(int w, const std::string& text);
    void setTextColor(int w, Color c);
    void setColor(int w, Color c);
    // Takes the pixels by value, so a caller that is done with them can move them in.
    void setPicture(int w, tga::Pixels picture);
    void setSourceRect(int w, int left, int top, int right, int bottom);
    void setEdge(int w, int size);
    void setTiled(int w, bool tiled);
    void setClipChildren(int w, bool on);
    void setChecked(int w, bool checked);
    void setEnabled(int w, bool enabled);
    void setButtonGroup(int w, int group);
    void setTipText(int w, const std::string& text);
    void setWrapped(int w, bool wrapped);
    void setFirstLine(int w, int line);
    void setSelection(int w, std::size_t a, std::size_t b);
    void setCaret(int w, std::optional<std::size_t> caret);
    void makePassive(int w);

    // Order in the tree.
    void bringToFront(int w);
    void placeBefore(int w, int sibling);
    void makeTopLevel(int w, int before);

    // Pictures.
    int addPicture(tga::Pixels picture);
    void replacePicture(int index, tga::Pixels picture);
    void releasePicture(int index);
    // Each call empties the list, so a single consumer should collect the changes.
    std::vector<int> takeChangedPictures();
    const std::vector<tga::Pixels>& pictures() const { return pictures_; }

    // Pointer input, hover, tips.
    std::optional<int> handleMouse(int x, int y, bool buttonDown, double time);
    int windowAt(int x, int y) const;
    std::optional<int> buttonAt(int x, int y) const;
    bool isOverUi(int x, int y) const;
    bool hitTest(int w, int x, int y, bool evenIgnoringMouse) const;
    void setHoverLabel(const std::string& text);
    void setBalloonText(const std::string& text);
    void setBalloonPlace(int x, int y);

    // Drawing.
    void draw(double time, std::vector<Sprite>& out);
    void appendWindowSprites(int w, std::vector<Sprite>& out, std::size_t clipStart) const;

    // Text layout and caret queries.
    std::pair<int, int> measureText(const std::string& font, const std::string& text) const;
    int captionWidth(int w) const;
    int textHeight(int w) const;
    int lineHeight(int w) const;
    int lineCount(int w) const;
    int firstLine(int w) const;
    int visibleLineCount(int w) const;
    std::vector<std::size_t> lineStarts(int w) const;
    std::vector<std::size_t> textLines(int w) const;
    std::size_t caretIndexAt(int w, int x) const;
    std::size_t caretIndexAtPoint(int w, int x, int y) const;
    std::vector<std::string> wrapText(const std::string& text, const FontStyle& style, int width) const;
    std::vector<std::string> wrapTextIn(const std::string& font, const std::string& text, int width) const;
    std::vector<std::string> captionLines(const Window& w, const FontStyle& style) const;
    std::vector<std::size_t> wrapLineStarts(const Window& w, const FontStyle& style) const;
    std::vector<std::string> wrapBalloonText(const std::string& text, const FontStyle& style, int& width) const;
    int wrapWidth(const Window& w) const;

    void updateText(int w);
    void placeBalloon();

    // Members the game writes directly.
    content::UiData& ui;
    Fonts& fonts;
    std::function<void(int)> onPress;
    // Set back to -1 by `destroyWindow` when its window goes, as are `pressed`, `hoveredTip` and
    // `tipPopup`.
    int modal = -1;
    int screenWidth = 0; // logical screen size in user-interface pixels
    int screenHeight = 0;
    int labelX = 0, labelY = 0;

    // State read by the game and tests.
    int pressed = -1;
    int hoveredTip = -1;
    double hoverStart = 0;
    int tipPopup = -1;
    std::string hoverLabel;
    int labelPicture = -1;
    int labelWidth = 0;
    int labelBaseline = 0;
    std::string balloonText;
    int balloonTextPicture = -1;
    int balloonTextWidth = 0, balloonTextHeight = 0;
    int balloonTextOrigin = 0;
    int balloonFramePicture = -1;
    int balloonX = 0, balloonY = 0;
    BalloonLayout balloonLayout;
    std::optional<tga::Pixels> balloonFrameImage;
    // Matches the entry the constructor adds first; `releasePicture` refuses to free it.
    const int whitePicture = 0;
    // Ordered from back to front.
    const std::vector<int>& topLevel() const { return topLevel_; }
    // Counts slots, including those of destroyed windows, so it doesn't fall when windows go.
    std::size_t windowCount() const { return windows_.size(); }

private:
    Window* win(int w);
    const Window* win(int w) const;
    int newSlot(Window record);
    // Gives -1 when the image can't be loaded, which a window stores as having no picture.
    int imagePicture(std::uint32_t group, std::uint32_t instance, bool keyed);
    void updateHoverTip(int w);
    int tipWindowAt(int x, int y, int within) const;
    int openTipPopup(const TipText& tip);
    void makeTipPicture(int w);
    int findHit(int w, int x, int y) const;
    bool hittable(const Window& w) const;
    bool pointInside(int w, int x, int y, bool evenIgnoringMouse) const;
    void tipBox(std::vector<Sprite>& out, Box box, int picture, int originRow, int textOriginY) const;
    void fillWindowSprites(int w, std::vector<Sprite>& out, std::size_t clipStart) const;
    static void fillTransparent(tga::Pixels& p);

    // A window's handle is its index here, so entries are blanked rather than erased.
    std::vector<Window> windows_;
    std::vector<int> topLevel_;
    std::vector<tga::Pixels> pictures_;
    // Maps group and instance to an index in `pictures_`. The entries aren't removed by
    // `releasePicture`, so a cached index must not be passed to it.
    std::map<std::uint64_t, int> imageCache_;
    std::map<std::uint64_t, int> keyedImageCache_;
    std::vector<int> changedPictures_;
    // Used from the back, so the slot freed last is taken first.
    std::vector<int> freeWindows_;
    std::vector<int> freePictures_;
    mutable std::vector<Sprite> scratch_;
    mutable std::vector<int> prefix_;
};

} // namespace ts2::ui
