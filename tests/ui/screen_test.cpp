/*
 * Drives a Screen through small window scripts and checks the window table, mouse handling,
 * captions, tips, balloons and the sprites it produces. A test builds an install from in-memory
 * resources, parses script text into windows, changes them through setters or mouse events, then
 * reads window fields or the sprite list. Handles and picture numbers are indices into tables
 * whose slots are reused, so several tests depend on the order of creation and release. Pictures
 * that change are queued until they are taken, which is how redundant rendering is detected. The
 * last parts check balloon layout and the merging of line pictures directly, without a screen.
 */
#include "ui/screen.hpp"

#include "content/ui_data.hpp"
#include "ui_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

namespace {

using ts2::dbpf::ResourceKey;
using ts2::ui::Screen;
using ts2::ui::Sprite;
namespace ui = ts2::ui;
namespace test = ts2::test;

constexpr std::uint32_t kGroup = 0xA99D8A11;
// The scripts below spell this group inside their image keys, with the instance in hex:
// image={499DB772,A} means picture(10).
constexpr std::uint32_t kPictures = 0x499DB772;

// A 32-bit top-down TGA whose pixels come from the function.
std::vector<std::byte> tga(int w, int h, const std::function<std::array<std::uint8_t, 4>(int, int)>& pixel) {
    // The header is the 18 bytes of an uncompressed true-colour TGA: no id text, no colour map,
    // origin 0, then size and depth. The descriptor 0x28 marks rows from the top down and 8 alpha
    // bits.
    std::vector<std::byte> out;
    const auto u8 = [&](unsigned v) { out.push_back(std::byte(v & 0xFF)); };
    // TGA numbers are little-endian, so the low byte goes first: 400, or 0x190, is written as
    // 0x90, 0x01.
    const auto u16 = [&](unsigned v) {
        u8(v);
        u8(v >> 8);
    };
    u8(0);
    u8(0);
    u8(2);
    for (int i = 0; i < 5; ++i) u8(0);
    u16(0);
    u16(0);
    u16(static_cast<unsigned>(w));
    u16(static_cast<unsigned>(h));
    u8(32);
    u8(0x28);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto p = pixel(x, y);
            // The function returns red, green, blue, alpha, while TGA stores blue, green, red,
            // alpha.
            u8(p[2]);
            u8(p[1]);
            u8(p[0]);
            u8(p[3]);
        }
    return out;
}
std::vector<std::byte> solidTga(int w, int h, std::array<std::uint8_t, 4> c) {
    return tga(w, h, [c](int, int) { return c; });
}

ResourceKey script(std::uint32_t instance) { return {0, kGroup, instance, 0}; }
ResourceKey picture(std::uint32_t instance) { return {0x856DDBAC, kPictures, instance, 0}; }

// Holds what a Screen is built from, plus the Screen itself. Members are destroyed in reverse
// order, so the screen goes before the fonts, the data and the install. SetUp fills only the
// fonts; the other pointers stay null until a test calls make, which must come before load and
// drawWindow.
struct ScreenFixture : ::testing::Test {
    std::unique_ptr<test::UiInstall> install;
    std::unique_ptr<ts2::content::UiData> data;
    ui::Fonts fonts;
    std::unique_ptr<Screen> screen;

    // Each step uses the one before it: the data reads the install, and the screen takes the data
    // and the fonts.
    void make(std::vector<std::pair<ResourceKey, std::vector<std::byte>>> resources) {
        install = std::make_unique<test::UiInstall>(resources);
        data = std::make_unique<ts2::content::UiData>(install->install);
        screen = std::make_unique<Screen>(*data, fonts);
    }
    // The default style of size 12 gives a line height of 12, the number that line counts and
    // picture heights further down are worked out from.
    void SetUp() override {
        test::addFaces(fonts, {test::kDejaVu},
                       "Default = DejaVu Sans, 12\nBig = DejaVu Sans, 20\n"
                       "HoverTipTitle = DejaVu Sans, 12, bold\nTipText = DejaVu Sans, 11, , 0xa85f1a83\n");
    }
    // Returns the handle of the first window in the text. The x and y of the area are passed on as
    // the position; without an area of four numbers the window goes to (0, 0).
    int load(const std::string& text, int parent = -1) {
        // The first window stays where its script's area puts it.
        const auto elements = ts2::uiscript::parse(std::as_bytes(std::span(text.data(), text.size())));
        const auto area = elements.empty() ? std::vector<std::int64_t>{} : elements[0].numbers("area");
        const int x = area.size() == 4 ? static_cast<int>(area[0]) : 0;
        const int y = area.size() == 4 ? static_cast<int>(area[1]) : 0;
        return screen->addWindows(elements, x, y, parent);
    }
    // Gives the sprites of one window and its children without clipping. Tips, balloons and other
    // top-level windows come only from draw.
    std::vector<Sprite> drawWindow(int w) {
        std::vector<Sprite> out;
        screen->appendWindowSprites(w, out, ui::kNoClip);
        return out;
    }
};

constexpr const char* kPlain = "<LEGACY iid=IGZWinGen area=(0,0,100,100) winflag_visible=yes>\n";

TEST_F(ScreenFixture, HandlesAreReusedLastFreedFirstAndSpecialsClear) {
    make({});
    const int a = load(kPlain), b = load(kPlain), c = load(kPlain);
    // One handle is put in all four special roles, because a handle left in any of them could
    // later point at an unrelated window that reuses the slot.
    screen->pressed = a;
    screen->modal = a;
    screen->hoveredTip = a;
    screen->tipPopup = a;
    screen->destroyWindow(a);
    EXPECT_EQ(screen->pressed, -1);
    EXPECT_EQ(screen->modal, -1);
    EXPECT_EQ(screen->hoveredTip, -1);
    EXPECT_EQ(screen->tipPopup, -1);
    screen->destroyWindow(b);
    screen->destroyWindow(b); // the second time finds it free
    // The slots were freed in the order a, b and come back as b, a. Freeing b twice must not list
    // its slot twice, or two windows would share it.
    EXPECT_EQ(load(kPlain), b);
    EXPECT_EQ(load(kPlain), a);
    // A reused low handle does not bring back the old place in the order: new windows go to the
    // end.
    EXPECT_EQ(screen->topLevel(), (std::vector<int>{c, b, a}));
}

TEST_F(ScreenFixture, HandlesOutsideTheTableAnswerAsNoWindow) {
    make({});
    const int a = load(kPlain);
    // Covers the usual no-window value, another negative, the first handle past the end, and one
    // far beyond the table.
    for (const int bad : {-1, -7, a + 1, 1 << 30}) {
        EXPECT_EQ(screen->id(bad), 0u);
        EXPECT_EQ(screen->parent(bad), -1);
        EXPECT_TRUE(screen->children(bad).empty());
        // The two queries differ for a missing window: isShown answers true, while isVisible
        // answers false.
        EXPECT_TRUE(screen->isShown(bad));
        EXPECT_FALSE(screen->isVisible(bad));
        EXPECT_EQ(screen->visibleLineCount(bad), 1);
        screen->setCaption(bad, "x");
        screen->setPicture(bad, {});
        screen->destroyWindow(bad);
        // A bad handle reports id 0, so this also checks that a search for id 0 does not return
        // the bad handle as a match.
        EXPECT_EQ(screen->findChild(bad, 0), -1);
    }
    // A child made under a parent handle outside the table becomes a window without a parent.
    const int orphan = load(kPlain, 99);
    EXPECT_EQ(screen->parent(orphan), -1);
    EXPECT_EQ(screen->windowCount(), 2u);
}

TEST_F(ScreenFixture, TreeQueriesAndOrder) {
    make({});
    const int top = load("<LEGACY iid=IGZWinGen id=1 area=(100,50,300,250) winflag_visible=yes>\n<CHILDREN>\n"
                         "<LEGACY iid=IGZWinGen id=2 area=(10,20,30,40) winflag_visible=yes>\n"
                         "<LEGACY iid=IGZWinText id=3 area=(0,0,10,10) caption=\"kSpeed=12\">\n"
                         "<LEGACY iid=IGZWinText id=3 caption=kSpeedy=3 winflag_visible=yes>\n"
                         "</CHILDREN>\n");
    const int child = screen->findChild(top, 2);
    const int hidden = screen->findChild(top, 3);
    // Two children share id 3 and the first is hidden, so the search must go on to the third
    // child.
    EXPECT_EQ(screen->findVisibleChild(top, 3), screen->children(top)[2]);
    EXPECT_EQ(screen->findVisibleChild(hidden, 3), -1);
    // Captions of hidden children count as constants too. The whole name must match: kSpeed does
    // not pick up kSpeedy, and the shorter kSpee finds nothing and returns the fallback of -1.
    EXPECT_EQ(ui::constantValue(screen->childCaptions(top), "kSpeed", -1), 12);
    EXPECT_EQ(ui::constantValue(screen->childCaptions(top), "kSpeedy", -1), 3);
    EXPECT_EQ(ui::constantValue(screen->childCaptions(top), "kSpee", -1), -1);
    // Child positions are relative to the parent: 100 + 10 and 50 + 20.
    EXPECT_EQ(screen->screenPosition(child), (std::pair<int, int>{110, 70}));
    // Detaching a window keeps its place on the screen, so its own coordinates change from (10,
    // 20) to (110, 70).
    screen->makeTopLevel(child, -1);
    EXPECT_EQ(screen->parent(child), -1);
    EXPECT_EQ(screen->x(child), 110);
    EXPECT_EQ(screen->y(child), 70);
    EXPECT_EQ(screen->findTopLevel(2), child);
    EXPECT_EQ(screen->topLevel().back(), child);
    screen->bringToFront(top);
    EXPECT_EQ(screen->topLevel().back(), top);
    // After the child with id 2 has left, the list holds the hidden window and the visible one, so
    // index 1 is the visible one.
    const int last = screen->children(top)[1];
    screen->placeBefore(last, hidden);
    EXPECT_EQ(screen->children(top)[0], last);
}

TEST_F(ScreenFixture, SettersFollowTheirRules) {
    make({});
    const int b = load("<LEGACY iid=IGZWinBtn area=(0,0,10,10) winflag_visible=yes>\n");
    screen->setEnabled(b, false);
    EXPECT_EQ(screen->window(b)->buttonState, ui::Disabled);
    screen->setEnabled(b, true);
    EXPECT_EQ(screen->window(b)->buttonState, ui::Normal);
    // The ends arrive in reverse and are stored in order, so code using them can rely on start not
    // being past end.
    screen->setSelection(b, 9, 3);
    EXPECT_EQ(screen->window(b)->selectionStart, 3u);
    EXPECT_EQ(screen->window(b)->selectionEnd, 9u);
    screen->setFirstLine(b, -3);
    EXPECT_EQ(screen->firstLine(b), 0);
}

TEST_F(ScreenFixture, PictureTableReusesAndFillsTransparentPixels) {
    make({});
    ts2::tga::Pixels p;
    p.width = 2;
    p.height = 1;
    // The second pixel is fully transparent with a colour of its own. It takes the colour of the
    // opaque pixel beside it and keeps alpha 0.
    p.rgba = {10, 20, 30, 255, 99, 99, 99, 0};
    const int i = screen->addPicture(p);
    EXPECT_EQ(screen->pictures()[static_cast<std::size_t>(i)].rgba,
              (std::vector<std::uint8_t>{10, 20, 30, 255, 10, 20, 30, 0}));
    // The size claims 3 x 3 pixels, which needs 36 bytes, but only 4 are given. Such a picture is
    // stored untouched, since filling it by its size would run past the data.
    ts2::tga::Pixels odd;
    odd.width = 3;
    odd.height = 3;
    odd.rgba = {1, 2, 3, 0};
    const int j = screen->addPicture(odd);
    EXPECT_EQ(screen->pictures()[static_cast<std::size_t>(j)].rgba, (std::vector<std::uint8_t>{1, 2, 3, 0}));
    screen->releasePicture(j);
    screen->releasePicture(j);
    // The white picture cannot be released; slot 0 still holds its single pixel afterwards.
    screen->releasePicture(screen->whitePicture);
    EXPECT_EQ(screen->pictures()[0].width, 1);
    // Picture j was added and released before the list was taken, so only i is reported.
    EXPECT_EQ(screen->takeChangedPictures(), std::vector<int>{i});
    EXPECT_EQ(screen->addPicture(p), j);
    EXPECT_EQ(screen->addPicture(p), j + 1) << "a slot released twice is reused once";
}

TEST_F(ScreenFixture, WindowsFromScriptKeys) {
    make({{script(1), test::scriptBytes("")},
          {picture(10), solidTga(64, 32, {255, 0, 255, 255})},
          {{0x53545223, 0x7FE59FD0, 0x1234, 0}, {}}});
    // The area lists left, top, right and bottom, so (10,20,110,70) makes a window 100 wide and 50
    // high. The children are reached by index below, so their order in this text matters.
    const int gen =
        load("<LEGACY iid=IGZWinGen area=(10,20,110,70) winflag_visible=yes image={499DB772,A} gutters=(4,2)>\n"
             "<CHILDREN>\n"
             "<LEGACY iid=IGZWinBMP area=(0,0,10,10) image={499DB772,A} winflag_enabled=no>\n"
             "<LEGACY iid=IGZWinBMP area=(10,20,110) image={499DB772,A} winflag_pbufftrans=yes>\n"
             "<CHILDREN><LEGACY iid=IGZWinBMP image={499DB772,A}></CHILDREN>\n"
             "<LEGACY iid=IGZWinBtn area=(0,0,10,10) caption=Hello showcaption=no btnclicksnd=(5) align=rightbottom>\n"
             "<LEGACY iid=IGZWinText area=(0,0,10,10) caption=Label align=center forecolor=(255,0,0)>\n"
             "<LEGACY iid=Unknown>\n"
             "</CHILDREN>\n");
    const ui::Window& g = *screen->window(gen);
    EXPECT_EQ(g.x, 10);
    EXPECT_EQ(g.width, 100);
    EXPECT_EQ(g.height, 50);
    EXPECT_TRUE(g.visible);
    EXPECT_FALSE(g.drawPicture) << "a Gen window draws its picture only with paint";
    // Two gutter numbers serve all four sides: the first for left and right, the second for top
    // and bottom.
    EXPECT_EQ(g.gutters, (ui::Rect{4, 2, 4, 2}));
    const auto& kids = g.children;
    const ui::Window& bmp = *screen->window(kids[0]);
    // Visibility has to be stated: this window lacks winflag_visible and so starts hidden.
    EXPECT_FALSE(bmp.visible);
    EXPECT_FALSE(bmp.enabled);
    EXPECT_EQ(bmp.picture, g.picture) << "one image, one shared picture";
    const ui::Window& keyed = *screen->window(kids[1]);
    EXPECT_EQ(keyed.width, 0) << "an area of three items is no area";
    // The keyed version needs its own slot, because making magenta transparent in the shared
    // picture would also change the windows that show it unkeyed.
    EXPECT_NE(keyed.picture, g.picture);
    EXPECT_EQ(screen->pictures()[static_cast<std::size_t>(keyed.picture)].rgba[3], 0) << "magenta keyed out";
    EXPECT_EQ(screen->window(keyed.children[0])->picture, keyed.picture) << "keying is inherited";
    const ui::Window& btn = *screen->window(kids[2]);
    EXPECT_TRUE(btn.caption.empty()) << "buttons take captions from string tables only";
    EXPECT_FALSE(btn.showCaption);
    // A click sound list with a single number sets no sound.
    EXPECT_EQ(btn.clickSound, 0u);
    // Alignment is stored as a number on each axis: 1 for the centre and 2 for right or bottom.
    EXPECT_EQ(btn.hAlign, 2);
    EXPECT_EQ(btn.vAlign, 2);
    const ui::Window& text = *screen->window(kids[3]);
    EXPECT_EQ(text.caption, "Label");
    EXPECT_EQ(text.hAlign, 1);
    EXPECT_EQ(text.vAlign, 1);
    EXPECT_EQ(text.textColor, (ui::Color{1, 0, 0, 1}));
    EXPECT_GE(text.textPicture, 0);
    // An unknown kind still becomes a window, so it keeps its place among its siblings.
    EXPECT_EQ(screen->window(kids[4])->kind, ui::Other);
    EXPECT_EQ(screen->loadScript(kGroup, 1, 0, 0, -1), -1) << "an empty script makes nothing";
    EXPECT_EQ(screen->loadScript(kGroup, 2, 0, 0, -1), -1) << "a missing script makes nothing";
}

TEST_F(ScreenFixture, ClicksHoverAndGroups) {
    make({});
    const int panel = load("<LEGACY iid=IGZWinGen area=(0,0,400,100) winflag_visible=yes>\n<CHILDREN>\n"
                           "<LEGACY iid=IGZWinBtn id=1 area=(0,0,50,50) winflag_visible=yes>\n"
                           "<LEGACY iid=IGZWinBtn id=2 area=(100,0,150,50) winflag_visible=yes>\n"
                           "<LEGACY iid=IGZWinBtn id=3 area=(200,0,250,50) winflag_visible=yes>\n"
                           "<LEGACY iid=IGZWinGen id=4 area=(300,0,350,50) winflag_visible=yes winflag_container=yes>\n"
                           "</CHILDREN>\n");
    const int a = screen->findChild(panel, 1), b = screen->findChild(panel, 2), c = screen->findChild(panel, 3);
    std::vector<int> presses;
    // The callback fires on the press, before the button is put into its down state. It therefore
    // records both presses of a, even though the first is released elsewhere and makes no click.
    screen->onPress = [&](int w) {
        presses.push_back(w);
        EXPECT_NE(screen->window(w)->buttonState, ui::Down);
    };
    // handleMouse returns a window only when a release completes a click; a press or a plain move
    // yields an empty result.
    EXPECT_FALSE(screen->handleMouse(10, 10, true, 0));
    EXPECT_EQ(screen->window(a)->buttonState, ui::Down);
    EXPECT_FALSE(screen->handleMouse(110, 10, true, 0));
    EXPECT_EQ(screen->window(b)->buttonState, ui::Normal) << "no hover while a press is held";
    EXPECT_FALSE(screen->handleMouse(110, 10, false, 0)) << "released on another button: no click";
    screen->handleMouse(10, 10, true, 0);
    // Press and release both fall on a, and only this pairing makes a click.
    EXPECT_EQ(screen->handleMouse(10, 10, false, 0), a);
    EXPECT_EQ(presses, (std::vector<int>{a, a}));
    // Within one group a held press can slide on: moving from a to b puts b down as well, and the
    // release then clicks b, which the ungrouped buttons above did not allow.
    screen->setButtonGroup(a, 3);
    screen->setButtonGroup(b, 3);
    screen->handleMouse(10, 10, true, 0);
    screen->handleMouse(110, 10, true, 0);
    EXPECT_EQ(screen->window(a)->buttonState, ui::Down);
    EXPECT_EQ(screen->window(b)->buttonState, ui::Down);
    EXPECT_EQ(screen->handleMouse(110, 10, false, 0), b);
    EXPECT_EQ(screen->window(b)->buttonState, ui::Hover);
    screen->setEnabled(c, false);
    // A disabled button does not catch the mouse, so the point belongs to the panel behind it.
    // Moving over it must not replace its disabled state with hover.
    EXPECT_EQ(screen->windowAt(210, 10), panel);
    screen->handleMouse(210, 10, false, 0);
    EXPECT_EQ(screen->window(c)->buttonState, ui::Disabled);
    EXPECT_EQ(screen->windowAt(310, 10), panel) << "an empty container is passed over";
    EXPECT_EQ(screen->windowAt(500, 10), -1);
    // While a window is modal, points outside it find nothing at all, not even its own parent.
    screen->modal = a;
    EXPECT_EQ(screen->windowAt(110, 10), -1);
    EXPECT_EQ(screen->windowAt(10, 10), a);
    screen->setVisible(panel, false);
    // Hiding the parent takes its children out of reach, the modal one included.
    EXPECT_EQ(screen->windowAt(10, 10), -1);
}

TEST_F(ScreenFixture, AlphaHitFollowsThePicture) {
    make({{picture(1), tga(2, 1, [](int x, int) {
               return std::array<std::uint8_t, 4>{9, 9, 9, std::uint8_t(x ? 255 : 0)};
           })}});
    const int w = load("<LEGACY iid=IGZWinBMP area=(0,0,20,10) image={499DB772,1} winflag_visible=yes "
                       "winflag_mousetrans=yes winflag_pbuff=yes winflag_premulalpha=yes>\n");
    // The source of 2 x 1 pixels is stretched over 20 x 10. A hit at x 15 reads 15 * 2 / 20 = 1.5,
    // the opaque right pixel, and x 5 reads 0.5, the transparent left one.
    screen->setSourceRect(w, 0, 0, 2, 1);
    EXPECT_EQ(screen->windowAt(15, 5), w);
    EXPECT_EQ(screen->windowAt(5, 5), -1);
}

struct SpriteRect {
    float x0, y0, x1, y1, u0, u1;
};

TEST_F(ScreenFixture, ButtonColumnsAndFrames) {
    // The first picture holds four button states of 100 pixels each. The second is used as eight
    // columns of 10 by the radio button.
    make({{picture(1), solidTga(400, 30, {1, 2, 3, 255})}, {picture(2), solidTga(80, 30, {1, 2, 3, 255})}});
    const int narrow =
        load("<LEGACY iid=IGZWinBtn area=(0,0,100,30) image={499DB772,1} winflag_visible=yes autosize=yes>\n");
    screen->setEnabled(narrow, true);
    // Hover shows column 3 at natural size.
    screen->handleMouse(5, 5, false, 0);
    // Column 3 of four starts at 3 / 4 and ends at the right edge of the picture, hence 0.75 to 1.
    auto s = drawWindow(narrow);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_FLOAT_EQ(s[0].tx0, 0.75f);
    EXPECT_FLOAT_EQ(s[0].tx1, 1.0f);
    EXPECT_FLOAT_EQ(s[0].x1, 100);
    const int wide = load("<LEGACY iid=IGZWinBtn area=(0,100,160,130) image={499DB772,1} winflag_visible=yes>\n");
    // The window is 160 wide but a column only 100, so the column is cut into thirds: 100 / 3
    // gives 33 and 30 / 3 gives 10.
    s = drawWindow(wide);
    ASSERT_EQ(s.size(), 9u) << "stretched: a nine-piece frame";
    EXPECT_FLOAT_EQ(s[0].x1 - s[0].x0, 33);
    EXPECT_FLOAT_EQ(s[0].y1 - s[0].y0, 10);
    // The bits name the sides that touch another piece: 1 left, 2 top, 4 right, 8 bottom. The
    // top-left corner joins on the right and below, 4 + 8 = 12; the centre joins on all sides, 15.
    EXPECT_EQ(s[0].seams, 12);
    EXPECT_EQ(s[4].seams, 15);
    const int check =
        load("<LEGACY iid=IGZWinBtn area=(0,200,20,230) image={499DB772,1} style=checkbox winflag_visible=yes>\n");
    screen->setChecked(check, true);
    s = drawWindow(check);
    EXPECT_FLOAT_EQ(s[0].tx0, 0.5f) << "checked draws the down column";
    screen->setEnabled(check, false);
    s = drawWindow(check);
    // Disabled outranks checked: column 0 is drawn although the check is still set.
    EXPECT_FLOAT_EQ(s[0].tx0, 0.0f);
    const int radio =
        load("<LEGACY iid=IGZWinBtn area=(0,300,10,330) image={499DB772,2} style=radiocheck winflag_visible=yes>\n");
    screen->setChecked(radio, true);
    screen->handleMouse(5, 305, false, 0);
    s = drawWindow(radio);
    // Under the mouse the radio button takes column 2 of eight when checked and column 3 when not.
    EXPECT_FLOAT_EQ(s[0].tx0, 2 / 8.0f);
    EXPECT_FLOAT_EQ(s[0].x1, 10.0f);
    screen->setChecked(radio, false);
    s = drawWindow(radio);
    EXPECT_FLOAT_EQ(s[0].tx0, 3 / 8.0f);
}

TEST_F(ScreenFixture, PicturesTilesEdgesAndClipping) {
    make({{picture(1), solidTga(64, 32, {1, 2, 3, 255})},
          {picture(2), solidTga(16, 16, {1, 2, 3, 255})},
          {picture(3), solidTga(30, 30, {1, 2, 3, 255})}});
    const int bmp = load("<LEGACY iid=IGZWinBMP area=(0,0,10,10) image={499DB772,1} winflag_visible=yes>\n");
    auto s = drawWindow(bmp);
    // A picture named by the script is drawn at its own size of 64 x 32, although the window is
    // only 10 x 10. A picture set from code, as below, is fitted to the window instead.
    EXPECT_FLOAT_EQ(s[0].x1, 64);
    EXPECT_FLOAT_EQ(s[0].y1, 32);
    ts2::tga::Pixels own;
    own.width = own.height = 4;
    own.rgba.assign(64, 200);
    screen->setPicture(bmp, own);
    s = drawWindow(bmp);
    EXPECT_FLOAT_EQ(s[0].x1, 10);

    const int tiled = load("<LEGACY iid=IGZWinBMP area=(0,0,40,20) image={499DB772,2} winflag_visible=yes>\n");
    screen->setTiled(tiled, true);
    s = drawWindow(tiled);
    // Tiles of 16 across 40 pixels make columns of 16, 16 and 8, and across 20 pixels rows of 16
    // and 4: six sprites, row by row.
    ASSERT_EQ(s.size(), 6u);
    EXPECT_FLOAT_EQ(s[2].x1 - s[2].x0, 8);
    // The last tile is cut, not squeezed: 8 of 16 pixels give 0.5 across, and the second row's 4
    // of 16 give 0.25 down.
    EXPECT_FLOAT_EQ(s[2].tx1, 0.5f);
    // The top-right tile has neighbours on its left and below, 1 + 8 = 9. The second row must have
    // the top bit, 2, set throughout.
    EXPECT_EQ(s[2].seams, 9);
    EXPECT_FLOAT_EQ(s[3].ty1, 0.25f);
    for (std::size_t i = 3; i < 6; ++i) EXPECT_TRUE(s[i].seams & 2);

    // A frame of corner size 0 on a window narrower than the picture.
    const std::string framed =
        "<LEGACY iid=IGZWinBMP area=(0,0,15,40) image={499DB772,3} edgeimage=yes winflag_visible=yes";
    s = drawWindow(load(framed + ">\n"));
    // The corners are a third of the 30-pixel picture, so two of them need 20 pixels where the
    // window has 15.
    EXPECT_FLOAT_EQ(s[0].x1, 10) << "outside a pbuff tree the corners overlap";
    s = drawWindow(load(framed + " winflag_pbuff=yes>\n"));
    // The right corner begins at 15 - 10 = 5. The texture is cut to match, 5 / 30, so the corner
    // is not squeezed.
    EXPECT_FLOAT_EQ(s[0].x1, 5) << "inside one the left corner ends where the right begins";
    EXPECT_NEAR(s[0].tx1, 5 / 30.0f, 1e-6);

    const int clip = load("<LEGACY iid=IGZWinGen area=(0,0,50,50) winflag_visible=yes winflag_pbuff=yes>\n<CHILDREN>\n"
                          "<LEGACY iid=IGZWinFlatRect area=(60,0,70,10) image={499DB772,2} winflag_visible=yes>\n"
                          "<LEGACY iid=IGZWinFlatRect area=(40,0,60,10) image={499DB772,2} winflag_visible=yes>\n"
                          "</CHILDREN>\n");
    s = drawWindow(clip);
    // The parent clips at x 50. The first child begins at 60 and vanishes; the second spans 40 to
    // 60 and keeps its left half, so its texture ends at 10 / 20 = 0.5.
    ASSERT_EQ(s.size(), 1u);
    EXPECT_FLOAT_EQ(s[0].x1, 50);
    EXPECT_FLOAT_EQ(s[0].tx1, 0.5f);
    screen->setVisible(clip, false);
    EXPECT_TRUE(drawWindow(clip).empty());

    const int cut = load("<LEGACY iid=IGZWinGen area=(0,0,50,50) winflag_visible=yes winflag_pbuff=yes>\n<CHILDREN>\n"
                         "<LEGACY iid=IGZWinFlatRect area=(0,0,50,50) image={499DB772,2} winflag_visible=yes>\n"
                         "<LEGACY iid=IGZWinGen area=(10,10,20,20) winflag_visible=yes>\n"
                         "</CHILDREN>\n");
    // The flag sits on the later sibling, yet it changes how the rectangle behind it is drawn: the
    // area from 10 to 20 on both axes is left out.
    screen->setClipChildren(screen->children(cut)[1], true);
    s = drawWindow(cut);
    EXPECT_EQ(s.size(), 4u) << "above, below, left and right of the cut-out";
}

TEST_F(ScreenFixture, TipsShowFromAQuarterSecondToThreeSeconds) {
    make({});
    const int b =
        load("<LEGACY iid=IGZWinBtn area=(100,100,150,150) winflag_visible=yes tips=yes tiptext=\"Title|Body\">\n");
    const int still = load("<LEGACY iid=IGZWinBtn area=(300,100,350,150) winflag_visible=yes tips=yes "
                           "tiptext=\"Stay\" tipstimeout=no>\n");
    // The screen size is set before the mouse moves, so the tip has real bounds to be placed in.
    screen->screenWidth = 800;
    screen->screenHeight = 600;
    screen->handleMouse(120, 120, false, 10.0);
    EXPECT_EQ(screen->hoveredTip, b);
    EXPECT_GE(screen->window(b)->tipPicture, 0);
    std::vector<Sprite> out;
    // Each call replaces the contents of the list, so the size counts one frame only.
    const auto hasTip = [&](double t) {
        screen->draw(t, out);
        return out.size() > 2;
    };
    const std::size_t plain = [&] {
        screen->draw(10.0, out);
        return out.size();
    }();
    // The buttons have neither picture nor caption, so with no tip showing the frame is empty and
    // sprites seen later belong to the tip.
    EXPECT_EQ(plain, 0u);
    // The hover began at 10.0. The tip is not yet up 0.3 seconds later, is up after 0.5, and is
    // gone again after 3.1.
    EXPECT_FALSE(hasTip(10.3));
    EXPECT_TRUE(hasTip(10.5));
    EXPECT_EQ(out.size(), 11u) << "shadows, fill, border and text";
    EXPECT_FALSE(hasTip(13.1));
    screen->handleMouse(320, 120, false, 20.0);
    EXPECT_EQ(screen->hoveredTip, still);
    // The second button turns the timeout off, so its tip still stands 40 seconds after the hover.
    EXPECT_TRUE(hasTip(60.0));
}

TEST_F(ScreenFixture, TipPopupFromItsScript) {
    make({{script(0x1234),
           test::scriptBytes("<LEGACY iid=IGZWinGen area=(0,0,200,60) winflag_visible=yes>\n<CHILDREN>\n"
                             "<LEGACY iid=IGZWinText id=161 area=(0,0,200,16) winflag_visible=yes>\n"
                             "<LEGACY iid=IGZWinText id=162 area=(0,20,200,30) wrapped=yes winflag_visible=yes>\n"
                             "<LEGACY iid=IGZWinText id=163 area=(0,0,200,10)>\n"
                             "<LEGACY iid=IGZWinGen id=99 area=(0,40,200,50) winflag_visible=yes>\n"
                             "<LEGACY iid=IGZWinText id=43690 area=(5,5,6,6) caption=\"0x77: anchor\">\n"
                             "</CHILDREN>\n")}});
    // Id 119 is 0x77, the number in the caption of the popup's child 43690, or 0xAAAA. That
    // caption names the window on which the child is to be laid.
    const int target = load("<LEGACY iid=IGZWinGen id=119 area=(300,200,310,210) winflag_visible=yes>\n");
    const int b = load(
        "<LEGACY iid=IGZWinBtn area=(0,0,50,50) winflag_visible=yes tips=yes "
        "tiptext=\"Title|A text long enough to take several lines in a narrow window of the popup|More|0|0|1234\">\n");
    // The sixth part of the tip text, 1234, is hex and names the script resource, so hovering
    // builds a popup from it.
    screen->handleMouse(10, 10, false, 0);
    const int popup = screen->tipPopup;
    ASSERT_GE(popup, 0);
    EXPECT_EQ(screen->hoveredTip, b);
    EXPECT_EQ(screen->caption(screen->findChild(popup, 161)), "Title");
    const int text = screen->findChild(popup, 162);
    // The text child is 10 high in the script. What it gains by wrapping is added to the popup's
    // height and to the position of the window below it.
    const int grown = screen->height(text) - 10;
    EXPECT_GT(grown, 0);
    EXPECT_EQ(screen->height(popup), 60 + grown);
    EXPECT_EQ(screen->y(screen->findChild(popup, 99)), 40 + grown);
    const int extra = screen->findChild(popup, 163);
    // The extra text is hidden in the script and shown only because the tip has a third part. It
    // is moved directly under the grown text, which starts at 20.
    EXPECT_TRUE(screen->isVisible(extra));
    EXPECT_EQ(screen->y(extra), 20 + screen->height(text));
    // The whole popup is shifted until its anchor child sits exactly on the target window.
    EXPECT_EQ(screen->screenPosition(screen->findChild(popup, 0xAAAA)), screen->screenPosition(target));
    EXPECT_TRUE(screen->window(popup)->passive);
    screen->handleMouse(500, 500, false, 1);
    EXPECT_EQ(screen->tipPopup, -1);
    // The table entry can still be read after the window is destroyed, so the test looks at its
    // flag instead of expecting null.
    EXPECT_EQ(screen->window(popup)->visible, false) << "destroyed";
}

TEST_F(ScreenFixture, TextFieldCaretAndSelection) {
    make({});
    const int field = load("<LEGACY iid=IGZWinTextEdit area=(10,10,200,30) gutters=(3,2) winflag_visible=yes>\n");
    screen->setCaret(field, 0);
    auto s = drawWindow(field);
    ASSERT_EQ(s.size(), 1u) << "an empty field draws only its caret";
    // The caret stands at the window's left edge plus the gutter, 10 + 3, and is one pixel wide.
    EXPECT_FLOAT_EQ(s[0].x0, 13);
    EXPECT_FLOAT_EQ(s[0].x1, 14);
    screen->setCaption(field, "ab \xC3\xA9t\xC3\xA9");
    screen->setSelection(field, 0, 2);
    screen->setCaret(field, 2);
    s = drawWindow(field);
    // The selected part is drawn a second time over its background, so the selection adds two
    // sprites.
    ASSERT_EQ(s.size(), 4u) << "text, selection, selected text, caret";
    EXPECT_EQ(s[1].r, 1.0f);
    EXPECT_FLOAT_EQ(s[3].x1 - s[3].x0, 1);
    const std::string& cap = screen->caption(field);
    // The caption contains two-byte characters. Whatever the x, the index must fall on the start
    // of a character or the end of the text, since an edit there would otherwise split one.
    for (int x = 0; x < 120; ++x) {
        const std::size_t i = screen->caretIndexAt(field, x);
        ASSERT_TRUE(i == cap.size() || (static_cast<unsigned char>(cap[i]) & 0xC0) != 0x80);
    }
    EXPECT_EQ(screen->caretIndexAt(field, 0), 0u);
    EXPECT_EQ(screen->caretIndexAt(field, 500), cap.size());
}

TEST_F(ScreenFixture, WrappingAndLineStarts) {
    make({});
    const auto& style = fonts.style("Default");
    // The limit is measured rather than written as a number, so it is an exact fit: a line as wide
    // as the limit must not be broken.
    const int oneTwo = fonts.textWidth(style, "one two");
    EXPECT_EQ(screen->wrapText("one two three", style, oneTwo), (std::vector<std::string>{"one two", "three"}));
    // A word wider than the limit still gets a line of its own, so a tiny width cannot lose text
    // or loop forever.
    EXPECT_EQ(screen->wrapText("one two three", style, 1).size(), 3u);
    // Leading blanks are kept and empty lines at the end are dropped. In the middle, a line of
    // blanks becomes an empty line and keeps its place.
    EXPECT_EQ(screen->wrapText("  lead\n\n", style, 500), std::vector<std::string>{"  lead"});
    EXPECT_TRUE(screen->wrapText("", style, 500).empty());
    EXPECT_EQ(screen->wrapText("a\n   \nb", style, 500), (std::vector<std::string>{"a", "", "b"}));

    const int field = load("<LEGACY iid=IGZWinTextEdit area=(0,0,200,50) gutters=(5,5) wrapped=yes "
                           "winflag_visible=yes>\n<CHILDREN>\n<LEGACY iid=Bar area=(150,0,160,50)>\n</CHILDREN>\n");
    // The child at x 150 narrows the text: 150 less a gutter of 5 on each side leaves 140.
    EXPECT_EQ(screen->wrapWidth(*screen->window(field)), 140);
    screen->setCaption(field, "ab\ncd");
    // Line starts are byte offsets into the caption; the newline is byte 2, so the second line
    // starts at 3.
    EXPECT_EQ(screen->lineStarts(field), (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(screen->window(field)->editLineHeight, 12);
    // The gutters leave 50 - 10 = 40 pixels of height, and 40 / 12 gives three whole lines.
    EXPECT_EQ(screen->visibleLineCount(field), 3);
    EXPECT_EQ(screen->caretIndexAtPoint(field, 300, -50), 0u) << "above the text: the first shown line's start";
    // Row 20 lies (20 - 5) / 12 = 1 line down, and an x beyond the text gives the end of that
    // line, byte 5.
    EXPECT_EQ(screen->caretIndexAtPoint(field, 300, 20), 5u);

    int width = -1;
    const auto lines = screen->wrapBalloonText("short", style, width);
    EXPECT_EQ(lines.size(), 1u);
    // The width is passed back through the last argument, two pixels less than the measured text.
    EXPECT_EQ(width, fonts.textWidth(style, "short") - 2);
    EXPECT_TRUE(screen->wrapBalloonText("", style, width).empty());
    EXPECT_EQ(width, 0);
    std::string longText;
    for (int i = 0; i < 400; ++i) longText += "word" + std::to_string(i) + " ";
    const auto balloon = screen->wrapBalloonText(longText, style, width);
    // A long text may fill at most 500 pixels of height, 41 lines of 12. To stay under that, the
    // balloon grows wider than 240.
    EXPECT_LE(balloon.size(), 500u / 12u);
    EXPECT_GT(width, 240);
}

TEST_F(ScreenFixture, CaptionPicturesByAlignmentAndLimit) {
    make({});
    const int centred = load("<LEGACY iid=IGZWinText area=(0,0,400,100) align=center winflag_visible=yes>\n");
    screen->setCaption(centred, "WWWWWWWW\nii");
    ASSERT_EQ(screen->window(centred)->lineCount, 1) << "an unwrapped caption is one line, newline and all";
    screen->setWrapped(centred, true);
    EXPECT_EQ(screen->window(centred)->lineCount, 2);
    const int pic = screen->window(centred)->textPicture;
    const auto& p = screen->pictures()[static_cast<std::size_t>(pic)];
    const auto& style = fonts.style("");
    const int wide = fonts.renderText(style, "WWWWWWWW").pixels.width;
    const int narrow = fonts.renderText(style, "ii").pixels.width;
    EXPECT_EQ(p.width, wide);
    // Two lines of 12 plus two extra pixels, the same margin by which a rendered line is wider
    // than its measured width.
    EXPECT_EQ(p.height, 12 * 2 + 2);
    // The second line starts at (wide - narrow) / 2: nothing drawn left of it.
    const int shift = (wide - narrow) / 2;
    // Rows 12 to 23 belong to the second line. Without centring, the letters would leave opaque
    // pixels at the left edge.
    for (int y = 12; y < 24; ++y)
        for (int x = 0; x < shift; ++x) ASSERT_EQ(p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4 + 3], 0);
    screen->setCaption(centred, "");
    // Emptying the caption keeps the picture slot, so a caption that is filled again can go on
    // using the same number.
    EXPECT_EQ(screen->window(centred)->textPicture, pic);

    std::string many;
    for (int i = 0; i < 2000; ++i) many += "x\n";
    const int tall = load("<LEGACY iid=IGZWinText area=(0,0,400,100) wrapped=yes winflag_visible=yes font=Ten>\n");
    screen->setCaption(tall, many);
    // The font name Ten is unknown, so the default style with its lines of 12 applies. The largest
    // picture holds (16384 - 2) / 12 = 1365 of the 2000 lines.
    EXPECT_EQ(screen->window(tall)->lineCount, (16384 - 2) / 12);
    const int quiet = load("<LEGACY iid=IGZWinBtn area=(0,0,40,40) caption=x winflag_visible=yes>\n");
    screen->setCaption(quiet, "Nope");
    EXPECT_EQ(screen->window(quiet)->textPicture, -1) << "a button without showcaption gets no picture";
}

TEST_F(ScreenFixture, TypeOneTextIsDrawnLineByLine) {
    // The face and its style are added to those from SetUp; readStyles can be called again without
    // losing the earlier styles.
    fonts.addFontBytes(ui::readFile(test::kNimbus));
    std::istringstream in("[Font Styles]\nUrw = Nimbus Sans, 14\n");
    fonts.readStyles(in);
    fonts.shareMetrics();
    make({});
    const int w =
        load("<LEGACY iid=IGZWinText area=(10,10,210,110) align=center font=Urw winflag_visible=yes wrapped=yes>\n");
    screen->setCaption(w, "Wide wide line\nok");
    const ui::Window& r = *screen->window(w);
    ASSERT_EQ(r.lineWidths.size(), 2u);
    EXPECT_EQ(r.lineWidths[1], fonts.textWidth(fonts.style("urw"), "ok"));
    const auto t1 = fonts.typeOneAscent(fonts.style("urw"));
    ASSERT_TRUE(t1);
    EXPECT_EQ(r.lineHeight, t1->second);
    const auto s = drawWindow(w);
    // Each line is a sprite of its own here, whereas the lines of other faces are merged into one
    // caption picture.
    ASSERT_EQ(s.size(), 2u);
    // Each line centred on its own width, one line height apart.
    EXPECT_FLOAT_EQ(s[1].x0, 10 + 100 - r.lineWidths[1] / 2);
    EXPECT_FLOAT_EQ(s[1].y0 - s[0].y0, r.lineHeight);
}

TEST(Balloon, LayoutSidesAndFrame) {
    const ui::Bounds b{8, 8, 784, 584};
    const auto above = ui::layoutBalloon(400, 300, 100, 20, b, 16);
    EXPECT_EQ(above.side, 1);
    // The box is centred on x 400 and is 20 wider and 6 higher than the text: 120 x 26. It ends 28
    // above the point, and the outer rectangle reaches 24 further down towards it.
    EXPECT_EQ(above.box, (ui::Rect{340, 246, 460, 272}));
    EXPECT_EQ(above.outer, (ui::Rect{340, 246, 460, 296}));
    const auto cornered = ui::layoutBalloon(10, 10, 900, 700, b, 16);
    EXPECT_EQ(cornered.side, 1) << "no room on any side: above";
    const auto right = ui::layoutBalloon(12, 300, 100, 20, b, 16);
    EXPECT_EQ(right.side, 2);
    // Beside the point the same distance applies: 12 + 28 = 40.
    EXPECT_EQ(right.box[0], 40);

    ts2::tga::Pixels image;
    image.width = image.height = 80;
    image.rgba.assign(80 * 80 * 4, 255);
    const auto frame = ui::buildBalloonFrame(image, above);
    // The frame covers the outer rectangle: 460 - 340 = 120 and 296 - 246 = 50.
    EXPECT_EQ(frame.width, 120);
    EXPECT_EQ(frame.height, 50);
    ts2::tga::Pixels small;
    small.width = small.height = 4;
    small.rgba.assign(64, 255);
    // An image too small to cut a frame from gives an empty picture, which callers can recognise
    // by its width of 0.
    EXPECT_EQ(ui::buildBalloonFrame(small, above).width, 0);
}

TEST_F(ScreenFixture, BalloonKeepsItsFrameWhileItMovesInOpenSpace) {
    make({{picture(0x14416191), solidTga(80, 80, {10, 20, 30, 255})}});
    screen->screenWidth = 800;
    screen->screenHeight = 600;
    screen->setBalloonPlace(400, 300);
    screen->setBalloonText("Hello there");
    const int frame = screen->balloonFramePicture;
    ASSERT_GE(frame, 0);
    // Taking the list empties it, so the next call reports only what the move itself changed.
    screen->takeChangedPictures();
    screen->setBalloonPlace(405, 302);
    EXPECT_TRUE(screen->takeChangedPictures().empty());
    // Near the top edge there is no room above, so the balloon changes sides. Its frame has to be
    // drawn anew, and the same slot is reused.
    screen->setBalloonPlace(400, 20);
    EXPECT_EQ(screen->balloonLayout.side, 3);
    EXPECT_EQ(screen->takeChangedPictures(), std::vector<int>{frame});
    std::vector<Sprite> out;
    screen->draw(0, out);
    // The frame comes first and the text second, so the text lies on top.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].r, 0.0f) << "black text";
    screen->setBalloonText("");
    EXPECT_EQ(screen->balloonFramePicture, -1);
}

TEST_F(ScreenFixture, HoverLabelRendersOncePerText) {
    make({});
    screen->setHoverLabel("Label");
    const int pic = screen->labelPicture;
    ASSERT_GE(pic, 0);
    screen->takeChangedPictures();
    screen->setHoverLabel("Label");
    // Setting the same text again must not render it, which matters because a caller may set the
    // label on every mouse move.
    EXPECT_TRUE(screen->takeChangedPictures().empty());
    screen->screenWidth = 800;
    screen->screenHeight = 600;
    std::vector<Sprite> out;
    screen->draw(0, out);
    // The label is drawn with the same eleven sprites as a tip: shadows, fill, border and text.
    EXPECT_EQ(out.size(), 11u);
    screen->setHoverLabel("");
    EXPECT_EQ(screen->labelPicture, -1);
}

TEST(MergeLines, OriginAndOverlap) {
    ui::TextPicture a;
    a.pixels.width = 2;
    a.pixels.height = 3;
    a.pixels.rgba.assign(24, 100);
    a.baseline = 2;
    ui::TextPicture b = a;
    b.pixels.rgba.assign(24, 200);
    int origin = -1;
    // The second line sits 2 rows lower, so the first covers rows 0 to 2 and the second rows 2 to
    // 4. That makes 5 rows, with row 2 shared.
    const auto merged = ui::mergeLinePictures({{a, 0}, {b, 2}}, origin);
    EXPECT_EQ(origin, 2);
    EXPECT_EQ(merged.height, 5);
    // Row 2, column 0 of a picture 2 wide is pixel 2 * 2, and + 3 picks its alpha. There 100 meets
    // 200, and the values are not added.
    EXPECT_EQ(merged.rgba[(2 * 2) * 4 + 3], 200) << "the more opaque line wins where they overlap";
}

} // namespace
