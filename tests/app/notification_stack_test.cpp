// The notification stack on a stepped clock: boxes entering one at a time, their order, timeouts
// counted in unpaused time, rebuilds, resizes, clicks, late pictures, long texts and boxes whose
// layout is missing.

#include "app/notification_stack.hpp"
#include "content/ui_data.hpp"
#include "ui/screen.hpp"
#include "ui/ui_test_support.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace {

namespace test = ts2::test;
using ts2::sim::Notification;
// Second field of both resource keys in make(); the two scripts there differ in the third field
// alone.
constexpr std::uint32_t kScripts = 0xA99D8A11;
constexpr double kFrame = 1.0 / 16; // exact in binary, so sums of frames are exact too

// Takes a position and a size, but writes the area as two corners: (72, 8) with size 120 by 30
// becomes area=(72,8,192,38). `extra` lands right behind the last attribute, so it has to bring
// its own leading space.
std::string win(const char* kind, unsigned id, int x, int y, int w, int h, const std::string& extra = "") {
    return fmt::format("<LEGACY iid={} id=0x{:X} area=({},{},{},{}) winflag_visible=yes{}>\n", kind, id, x, y, x + w,
                       y + h, extra);
}

// Style 0: a 64-pixel icon on the left, the text, a second icon on the right; style 1: text and a
// close button. `withStyleTwo` adds the layout of the other styles.
std::string layouts(bool withStyleTwo) {
    // A CHILDREN block belongs to the window written just before it, so the order of the pieces is
    // the tree: button 0x3000 holds 0x3001, which holds 1, 2 and 4. The 1 by 1 windows carry
    // constants in their captions. The sizes here return in the tests' sums, above all the text's
    // 72 and 120, the box's 240 and kMaxWidth=400.
    std::string s =
        win("IGZWinGen", 0xA0000000, 0, 0, 240, 80) + "<CHILDREN>\n" + win("IGZWinBMP", 0x4000, 0, 0, 240, 80) +
        win("IGZWinText", 0x6000, 72, 8, 120, 30, " font=Default") +
        win("IGZWinText", 0x6001, 72, 40, 120, 20, " font=Default") + win("IGZWinBtn", 0x3000, 4, 4, 64, 64) +
        "<CHILDREN>\n" + win("IGZWinGen", 0x3001, 0, 0, 64, 64) + "<CHILDREN>\n" + win("IGZWinBMP", 1, 0, 0, 64, 64) +
        win("IGZWinBMP", 2, 0, 0, 64, 64) + win("IGZWinGen", 4, 0, 0, 1, 1) + "<CHILDREN>\n" +
        win("IGZWinText", 9, 0, 0, 1, 1, " caption=\"kShadowOffsetX=3\"") + "</CHILDREN>\n" +
        "</CHILDREN>\n</CHILDREN>\n" + win("IGZWinBtn", 0x3100, 196, 8, 40, 40) + "<CHILDREN>\n" +
        win("IGZWinGen", 0x3101, 0, 0, 40, 40) + "<CHILDREN>\n" + win("IGZWinBMP", 1, 0, 0, 40, 40) +
        "</CHILDREN>\n</CHILDREN>\n" + win("IGZWinGen", 0xA000, 0, 0, 1, 1) + "<CHILDREN>\n" +
        win("IGZWinText", 5, 0, 0, 1, 1, " caption=\"kMaxWidth=400\"") + "</CHILDREN>\n" +
        win("IGZWinBtn", 0x2000, 226, 2, 12, 12) + win("IGZWinBtn", 0x8000, 0, 66, 60, 12) +
        win("IGZWinBtn", 0x9000, 0, 66, 30, 12) + "</CHILDREN>\n";
    // 150 by 40 is what the position checks count with: a settled box of this style has its left
    // edge at 800 - 10 - 150 = 640, and the next box starts 40 + 3 pixels lower.
    s += win("IGZWinGen", 0xB0000000, 0, 0, 150, 40) + "<CHILDREN>\n" +
         win("IGZWinText", 0x6000, 8, 5, 120, 30, " font=Default") + win("IGZWinBtn", 0x2000, 136, 2, 12, 12) +
         "</CHILDREN>\n";
    // Left out, a notification of style 2 finds no layout and gets a box without a window.
    if (withStyleTwo)
        s += win("IGZWinGen", 0xC0000000, 0, 0, 100, 30) + "<CHILDREN>\n" +
             win("IGZWinText", 0x6000, 4, 0, 90, 30, " font=Default") + "</CHILDREN>\n";
    return s;
}

// The style goes into `kind`, the priority into `style1` and the timeout in seconds into `style2`.
// The change number starts equal to the id, so a test reissues a notification by giving it another
// number under the same id.
Notification note(std::int16_t id, std::uint8_t style, std::uint8_t priority = 0, std::uint8_t timeout = 0,
                  std::string text = "Hi") {
    Notification n;
    n.id = id;
    n.kind = style;
    n.text = std::move(text);
    n.style1 = priority;
    n.style2 = timeout;
    n.changeNumber = static_cast<std::uint32_t>(id);
    return n;
}

// The screen is built from `data` and `fonts` and declared after them, so it is destroyed before
// them. Tests edit `list` directly and hand it to update() each frame, as the owner of the
// notifications would.
struct Stack : ::testing::Test {
    std::unique_ptr<test::UiInstall> install;
    std::unique_ptr<ts2::content::UiData> data;
    ts2::ui::Fonts fonts;
    std::unique_ptr<ts2::ui::Screen> screen;
    app::NotificationStack stack;
    app::NotificationStack::Callbacks callbacks;
    std::vector<Notification> list;
    ts2::tga::Pixels portrait;
    // Read at each call of the portrait callback, so a test can flip it in the middle of a run to
    // let the picture arrive.
    bool portraitLoaded = true;

    // Has to run first in each test, since `screen` is null until then. `withStyleTwo` decides
    // whether style 2 has a layout, `withConstants` whether the script with the top offset and the
    // margin exists at all.
    void make(bool withStyleTwo = true, bool withConstants = true) {
        test::addFaces(fonts, {test::kDejaVu}, "Default = DejaVu Sans, 10\n");
        std::vector<std::pair<ts2::dbpf::ResourceKey, std::vector<std::byte>>> resources = {
            {{0, kScripts, 0x8C354A82, 0}, test::scriptBytes(layouts(withStyleTwo))}};
        if (withConstants)
            resources.push_back(
                {{0, kScripts, 0xCCD02692, 0},
                 test::scriptBytes(win("IGZWinGen", 1, 0, 0, 1, 1) + "<CHILDREN>\n" +
                                   win("IGZWinText", 2, 0, 0, 1, 1, " caption=\"kTopOffset=8\"") +
                                   win("IGZWinText", 3, 0, 0, 1, 1, " caption=\"kNotificationMargin=3\"") +
                                   "</CHILDREN>\n")});
        install = std::make_unique<test::UiInstall>(resources);
        data = std::make_unique<ts2::content::UiData>(install->install);
        screen = std::make_unique<ts2::ui::Screen>(*data, fonts);
        // Boxes are placed from the right edge, so the expected positions start from this width.
        screen->screenWidth = 800;
        portrait.width = portrait.height = 128;
        portrait.rgba.assign(128 * 128 * 4, 200);
        // Hands out a pointer to the fixture's own picture, or null while it counts as not loaded
        // yet.
        callbacks.portrait = [this](std::int16_t, int) { return portraitLoaded ? &portrait : nullptr; };
        callbacks.simName = [](std::int16_t n) { return fmt::format("Sim {}", n); };
    }
    // Steps whole frames, so a time between two frames is rounded up: 0.6 s takes 10 frames, which
    // is 0.625 s. The result is what the last frame returned, not a collection over the run.
    std::vector<std::int16_t> run(double seconds, bool paused = false) {
        std::vector<std::int16_t> out;
        for (double t = 0; t < seconds - 1e-9; t += kFrame)
            out = stack.update(*screen, list, kFrame, paused, callbacks);
        return out;
    }
    // Null while the box is still waiting or entering, or once it is gone. The pointer leads into
    // `stack.shown`, so use it before the next update changes that container.
    const app::NotificationStack::Box* shownBox(std::int16_t id) const {
        for (const auto& b : stack.shown)
            if (b.id == id) return &b;
        return nullptr;
    }
};

TEST_F(Stack, BoxesEnterOneAtATimeAndSettle) {
    make();
    list = {note(1, 1), note(2, 1)};
    // A single frame takes both in: the first becomes the incoming box and the second is left in
    // `waiting`.
    stack.update(*screen, list, kFrame, false, callbacks);
    ASSERT_TRUE(stack.incoming);
    EXPECT_EQ(stack.incoming->id, 1);
    EXPECT_EQ(stack.phase, 2) << "nothing shown: it slides in at once";
    ASSERT_EQ(stack.waiting.size(), 1u);
    // One at a time: while a box enters the other waits off screen.
    for (int frame = 0; frame < 40; ++frame) {
        // 40 frames are 2.5 s, enough for both boxes to enter one after the other.
        stack.update(*screen, list, kFrame, false, callbacks);
        // x = 800 is the screen's width, so the window starts just past the right edge and none of
        // it shows.
        for (const auto& b : stack.waiting) EXPECT_EQ(screen->x(b.window), 800);
    }
    ASSERT_EQ(stack.shown.size(), 2u);
    EXPECT_EQ(stack.shown[0].id, 2) << "the newer on top";
    const int width = screen->width(stack.shown[0].window);
    // 800 - 10 - 150 = 640. The script in make() sets no right offset; the 10 is the value the
    // stack uses without one.
    EXPECT_EQ(screen->x(stack.shown[0].window), 800 - 10 - width);
    EXPECT_EQ(screen->y(stack.shown[0].window), 8);
    EXPECT_EQ(screen->x(stack.shown[1].window), 800 - 10 - width);
    // Top offset 8, the upper box's height 40 and the margin 3: the second box starts at 51.
    EXPECT_EQ(screen->y(stack.shown[1].window), 8 + 40 + 3);
}

TEST_F(Stack, SlideOvershootsAndSettles) {
    // Sampled positions of a box entering: 10 past the goal at 0.3 s, 5 back past it at 0.4 s.
    make();
    list = {note(1, 1)};
    // A step of zero time makes the box incoming without moving it, so the samples below count
    // from the very start of the slide.
    stack.update(*screen, list, 0, false, callbacks);
    // Kept now, because `incoming` is emptied once the box has settled.
    const int w = stack.incoming->window;
    const int goal = 800 - 10 - 150;
    struct Sample {
        double after;
        int x;
    };
    // `after` is the time since the previous sample, so these are 0.15, 0.3, 0.4 and 0.5 s into
    // the slide. The first leg covers 800 to 630, which is 170 pixels in 0.3 s; halfway through it
    // the box has moved 85 and stands at 715. Then come 630, 645 and the goal, 640.
    for (const Sample s : {Sample{0.15, 800 - 85}, Sample{0.15, goal - 10}, Sample{0.1, goal + 5}, Sample{0.1, goal}}) {
        stack.update(*screen, list, s.after, false, callbacks);
        EXPECT_EQ(screen->x(w), s.x);
    }
    // The slide is over at 0.5 s; one more frame and the box has to be among the shown ones.
    stack.update(*screen, list, kFrame, false, callbacks);
    EXPECT_EQ(stack.shown.size(), 1u);
    // The way from 800 to 640 is -160, and the first leg goes 10 further.
    EXPECT_EQ(app::threeLegPath(-160, true)[0].dx, -170);
}

TEST_F(Stack, PriorityOrder) {
    make();
    list = {note(1, 1, 0), note(2, 1, 0)};
    stack.update(*screen, list, kFrame, false, callbacks);
    list.push_back(note(3, 1, 5));
    // Box 1 is already entering, so the new priority 5 doesn't push it back; it overtakes box 2,
    // which is still waiting.
    stack.update(*screen, list, kFrame, false, callbacks);
    EXPECT_EQ(stack.incoming->id, 1);
    ASSERT_EQ(stack.waiting.size(), 2u);
    EXPECT_EQ(stack.waiting[0].id, 3) << "higher priority waits first";
    EXPECT_EQ(stack.waiting[1].id, 2);
    run(3);
    ASSERT_EQ(stack.shown.size(), 3u);
    // The boxes enter in the order 1, 3, 2 and a newcomer goes on top, so the last to enter is
    // first in `shown`.
    EXPECT_EQ(stack.shown[0].id, 2);
}

TEST_F(Stack, TimeoutsCountUnpausedTime) {
    make();
    list = {note(1, 1, 0, 2), note(2, 1, 0, 0)};
    // 0.625 s: the slide takes 0.5 s, so box 1 is in the stack by now and its timeout runs.
    run(0.6);
    ASSERT_TRUE(shownBox(1));
    const double shownAt = shownBox(1)->shownAt;
    const double unpaused = stack.unpausedTime;
    // 3 s of paused frames is longer than the timeout of 2 s, so a clock that ran on during the
    // pause would return box 1 here.
    EXPECT_TRUE(run(3.0, true).empty()) << "paused: no time passes for timeouts";
    EXPECT_EQ(stack.unpausedTime, unpaused);
    // 2 s of unpaused time after it was shown.
    while (stack.unpausedTime - shownAt < 2 - kFrame)
        EXPECT_TRUE(stack.update(*screen, list, kFrame, false, callbacks).empty());
    // The loop stops one frame short of the timeout, at 2 - 1/16 s. This frame reaches 2 s
    // exactly, which can be tested without a tolerance because a frame is exact in binary.
    EXPECT_EQ(stack.update(*screen, list, kFrame, false, callbacks), std::vector<std::int16_t>{1});
    EXPECT_EQ(stack.update(*screen, list, kFrame, false, callbacks), std::vector<std::int16_t>{1})
        << "again until the caller erases it";
    // update() just names the boxes whose time is up. Taking them out of the list is the caller's
    // part, and the box goes once its notification is gone.
    list.erase(list.begin());
    EXPECT_TRUE(run(10).empty()) << "a timeout of 0 never runs out";
    EXPECT_EQ(stack.shown.size(), 1u);
}

TEST_F(Stack, ClicksDismissOrGoToTheSim) {
    make();
    Notification withSim = note(4, 1);
    // The subject is set so that the check of `goTo` below means something: closing a box about a
    // Sim dismisses it and doesn't go to the Sim.
    withSim.subjectNeighbor = 33;
    list = {withSim};
    run(1);
    ASSERT_EQ(stack.shown.size(), 1u);
    const int box = stack.shown[0].window;
    const auto close = stack.clicked(*screen, screen->findChild(box, 0x2000));
    ASSERT_TRUE(close);
    EXPECT_EQ(close->dismiss, 4);
    EXPECT_FALSE(close->goTo);
    // A click inside a box that hits nothing useful still gives a result, with both fields empty.
    // That tells it apart from a click outside the stack, which gives no result.
    const auto text = stack.clicked(*screen, screen->findChild(box, 0x6000));
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->dismiss);
    EXPECT_FALSE(text->goTo);
    EXPECT_FALSE(stack.clicked(*screen, -1));
    // The screen can hold windows the stack didn't make; a click on one isn't the stack's.
    EXPECT_FALSE(stack.clicked(*screen, screen->addWindows({}, 0, 0, -1)));
    // Replacing the list drops box 4 and brings in box 5, so after the run the new box is the
    // first one shown.
    list = {note(5, 0)};
    list[0].subjectNeighbor = 12;
    run(2);
    const int big = stack.shown[0].window;
    // In style 0 the icon button 0x3000 leads to the subject and 0x8000 dismisses; 0x9000 belongs
    // to the box but does neither.
    EXPECT_EQ(stack.clicked(*screen, screen->findChild(big, 0x3000))->goTo, 12);
    EXPECT_EQ(stack.clicked(*screen, screen->findChild(big, 0x8000))->dismiss, 5);
    const auto neither = stack.clicked(*screen, screen->findChild(big, 0x9000));
    EXPECT_TRUE(neither && !neither->dismiss && !neither->goTo);
    // The name comes from the simName callback, called with the subject's number.
    EXPECT_EQ(screen->tipText(screen->findChild(big, 0x3000)), "Sim 12");
    EXPECT_TRUE(screen->isVisible(screen->findChild(screen->findChild(big, 0x3001), 2))) << "a Sim's shadow";
}

TEST_F(Stack, ReissueRebuildsInPlaceResizeMovesEmptyListClears) {
    make();
    list = {note(1, 1, 0, 3)};
    run(2);
    const int before = stack.shown[0].window;
    const int x = screen->x(before), y = screen->y(before);
    // The id stays the same and the change number differs: that is what makes the stack rebuild
    // the box with the new text.
    list[0].changeNumber = 99;
    list[0].text = "Again";
    stack.update(*screen, list, kFrame, false, callbacks);
    // Read again, because a rebuild may give the box another window.
    const int after = stack.shown[0].window;
    EXPECT_EQ(screen->caption(screen->findChild(after, 0x6000)), "Again");
    EXPECT_EQ(screen->x(after), x);
    EXPECT_EQ(screen->y(after), y);
    // Compared right after the update that rebuilt the box, so the two times have to be equal, not
    // just close.
    EXPECT_EQ(stack.shown[0].shownAt, stack.unpausedTime) << "the timeout starts again";
    // The box belongs at 1000 - 10 - 150 = 840 now; the run gives it a second to get there.
    screen->screenWidth = 1000;
    run(1);
    EXPECT_EQ(screen->x(after), 1000 - 10 - 150);
    // Counted after the rebuild, so one window fewer at the end means that emptying the list took
    // away the box's window and nothing else.
    const std::size_t windows = screen->topLevel().size();
    list.clear();
    stack.update(*screen, list, kFrame, false, callbacks);
    EXPECT_TRUE(stack.shown.empty());
    EXPECT_EQ(screen->topLevel().size(), windows - 1);
}

TEST_F(Stack, LatePicturesWaitTwoSecondsThenRebuild) {
    make();
    portraitLoaded = false;
    Notification n = note(1, 0);
    n.subjectNeighbor = 3;
    list = {n};
    // 31 frames, 1.9375 s: still inside the 2 s a box waits for its pictures. The 4 frames of the
    // next run bring it to 2.1875 s.
    run(1.9);
    EXPECT_FALSE(stack.incoming) << "waiting for its portrait";
    EXPECT_TRUE(stack.waiting.front().picturesMissing);
    run(0.2);
    EXPECT_TRUE(stack.incoming || !stack.shown.empty()) << "shown without it after 2 s";
    run(1);
    const int window = stack.shown[0].window;
    // Shown without a portrait, the box hides the whole icon button instead of leaving an empty
    // frame.
    EXPECT_FALSE(screen->isVisible(screen->findChild(window, 0x3000)));
    portraitLoaded = true;
    // One update is enough to notice the picture. The check below looks up the window anew, since
    // the box has been rebuilt.
    stack.update(*screen, list, kFrame, false, callbacks);
    EXPECT_FALSE(stack.shown[0].picturesMissing);
    EXPECT_TRUE(screen->isVisible(screen->findChild(stack.shown[0].window, 0x3000)));
}

TEST_F(Stack, LongTextsWidenThenSplitBelowTheIcon) {
    make();
    Notification n = note(1, 0);
    n.subjectNeighbor = 1;
    n.objectId = 7;
    // Names a neighbor other than the subject, 2 against 1, which brings out the second icon,
    // 0x3100.
    callbacks.neighborOf = [](std::int16_t) -> std::int16_t { return 2; };
    std::string text;
    // 300 characters, too many for the first text even at its full width, so the rest has to go
    // into 0x6001.
    for (int i = 0; i < 60; ++i) text += "word ";
    n.text = text;
    list = {n};
    run(2);
    const int box = stack.shown[0].window;
    const int main = screen->findChild(box, 0x6000), more = screen->findChild(box, 0x6001);
    EXPECT_TRUE(screen->isVisible(screen->findChild(box, 0x3100))) << "a separate subject's icon";
    // 400 less the second icon's 40, the 48 pixels right of the text in the layout and the 72 left
    // of it: 240.
    EXPECT_EQ(screen->width(main), 400 - 40 - (240 - 72 - 120) - 72) << "widened up to kMaxWidth";
    ASSERT_TRUE(screen->isVisible(more));
    // The split loses no character, not even the space at the break.
    EXPECT_EQ(screen->caption(main) + screen->caption(more), text);
    EXPECT_EQ(screen->width(more), screen->width(main) + 40);
    // 240 + 240 - 80 = 400, exactly kMaxWidth. It is 80 and not the layout's 120 because the
    // second icon takes 40 pixels of the text's room. The close button moves by the same 160, from
    // 226 to 386.
    EXPECT_EQ(screen->width(box), 240 + screen->width(main) - 80);
    EXPECT_EQ(screen->x(screen->findChild(box, 0x2000)), 226 + screen->width(main) - 80);
}

TEST_F(Stack, BoxWithoutALayoutNeverStallsTheOthers) {
    make(false);
    // Priority 9 puts the box without a layout first in line, where it would block box 2 if it
    // waited for a slide that can't happen.
    list = {note(1, 2, 9, 1), note(2, 1)};
    stack.update(*screen, list, kFrame, false, callbacks);
    ASSERT_TRUE(shownBox(1)) << "no window: it stands in the stack at once";
    EXPECT_EQ(shownBox(1)->window, -1);
    ASSERT_TRUE(stack.incoming);
    EXPECT_EQ(stack.incoming->id, 2);
    run(0.6);
    ASSERT_TRUE(shownBox(2));
    EXPECT_EQ(screen->y(shownBox(2)->window), 8) << "a windowless box takes no room";
    // 19 frames have passed since the start, 1.1875 s, so the timeout of 1 s is over. Box 2 has
    // timeout 0 and isn't in the result.
    EXPECT_EQ(run(0.5), std::vector<std::int16_t>{1}) << "it still times out";
    list.erase(list.begin());
    stack.update(*screen, list, kFrame, false, callbacks);
    EXPECT_FALSE(shownBox(1));
}

TEST_F(Stack, ManyHugeRepeatedAndUnknownNotificationsWithoutConstants) {
    make(false, false);
    // One word without a space, so there is no place to break the line.
    const std::string huge(20000, 'x');
    // The ids run from 1 to 50 and then 1 to 14 come a second time. The style wraps around in its
    // byte: i = 7 gives 259, which is style 3, one without a layout.
    for (int i = 0; i < 64; ++i)
        list.push_back(note(static_cast<std::int16_t>(i % 50 + 1), static_cast<std::uint8_t>(i * 37), i & 7, 1, huge));
    run(4);
    // Without the script of constants the stack falls back on these values. They equal the ones
    // make() would have supplied for the top offset and the margin.
    EXPECT_EQ(stack.layout->topOffset, 8);
    EXPECT_EQ(stack.layout->rightOffset, 10);
    EXPECT_EQ(stack.layout->margin, 3);
    list.clear();
    run(0.1);
    // Called on a stack that an empty list has already gone through, so clearing has to cope with
    // there being nothing left.
    stack.clear(*screen);
    EXPECT_TRUE(stack.shown.empty() && stack.waiting.empty() && !stack.incoming);
}

} // namespace
