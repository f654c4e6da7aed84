// The paused simulation's frame: its pieces line the screen's edges, a screen too small for the
// corners hides it until the screen grows again, and missing or broken scripts show nothing.

#include "app/lot/pause_frame.hpp"
#include "content/ui_data.hpp"
#include "ui/screen.hpp"
#include "ui/ui_test_support.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace {

namespace test = ts2::test;
constexpr std::uint32_t kScripts = 0xA99D8A11;

// Corners 20 x 24, edges 8 thick; `skip` leaves one piece out.
std::string frameScript(int skip = -1) {
    // Piece order: top left corner, top edge, top right corner, left edge, right edge, bottom left
    // corner, bottom edge, bottom right corner. The tests index the frame's pieces in this same
    // order.
    const int sizes[8][2] = {{20, 24}, {5, 8}, {20, 24}, {8, 5}, {8, 5}, {20, 24}, {5, 8}, {20, 24}};
    std::string s;
    // Piece ids count up from the first one. The area is given as left, top, right, bottom, so a
    // corner becomes (3,4,23,28), which is 20 x 24.
    for (int i = 0; i < 8; ++i)
        if (i != skip)
            s += fmt::format("<LEGACY iid=IGZWinBtn id=0x{:X} area=(3,4,{},{}) winflag_visible=yes>\n", 0x6C364770 + i,
                             3 + sizes[i][0], 4 + sizes[i][1]);
    // This window is no part of the frame; a test raises it to see whether the frame comes to the
    // front again.
    return s + "<LEGACY iid=IGZWinGen id=0x99 area=(0,0,5,5)>\n";
}

struct Frame : ::testing::Test {
    std::unique_ptr<test::UiInstall> install;
    std::unique_ptr<ts2::content::UiData> data;
    ts2::ui::Fonts fonts;
    std::unique_ptr<ts2::ui::Screen> screen;
    app::PauseFrame frame;

    // Replaces the install, the data and the screen, so piece handles from an earlier call mean
    // nothing afterwards. Tests that call it twice reset the frame in between.
    void make(const std::string& script, int w, int h) {
        install =
            std::make_unique<test::UiInstall>(std::vector<std::pair<ts2::dbpf::ResourceKey, std::vector<std::byte>>>{
                {{0, kScripts, 0x8C364B93, 0}, test::scriptBytes(script)}});
        data = std::make_unique<ts2::content::UiData>(install->install);
        screen = std::make_unique<ts2::ui::Screen>(*data, fonts);
        frame.build(*screen, w, h);
    }
    std::array<int, 4> rect(int i) const {
        const int p = frame.pieces[static_cast<std::size_t>(i)];
        return {screen->x(p), screen->y(p), screen->width(p), screen->height(p)};
    }
    int visible() const {
        int n = 0;
        for (const int p : frame.pieces) n += screen->isVisible(p);
        return n;
    }
};

TEST_F(Frame, PiecesLineTheEdges) {
    make(frameScript(), 800, 600);
    using R = std::array<int, 4>;
    // Corners keep their size and edges stretch between them: the top edge is 800 - 2 * 20 = 760
    // wide, the left one 600 - 2 * 24 = 552 high, and the right one starts at 800 - 8 = 792.
    const R expected[8] = {{0, 0, 20, 24},    {20, 0, 760, 8},  {780, 0, 20, 24},  {0, 24, 8, 552},
                           {792, 24, 8, 552}, {0, 576, 20, 24}, {20, 592, 760, 8}, {780, 576, 20, 24}};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rect(i), expected[i]) << "piece " << i;
    EXPECT_EQ(visible(), 0);
    frame.setShown(true);
    EXPECT_EQ(visible(), 8);
    EXPECT_EQ(screen->topLevel().back(), frame.pieces[7]) << "brought to the front in piece order";
    // With another window now in front, a second setShown(true) must change nothing, since the
    // frame is already shown.
    screen->bringToFront(screen->findTopLevel(0x99));
    frame.setShown(true);
    EXPECT_NE(screen->topLevel().back(), frame.pieces[7]) << "pausing again does not raise it again";
    frame.setEnabled(false);
    EXPECT_EQ(screen->window(frame.pieces[0])->buttonState, ts2::ui::Disabled);
    frame.setShown(false);
    EXPECT_EQ(visible(), 0);
}

TEST_F(Frame, TooSmallHidesUntilItFitsAgain) {
    // The limit is two corners plus one pixel between them: 2 * 20 + 1 = 41 and 2 * 24 + 1 = 49.
    // The steps miss it by one in width, meet it exactly, then miss it by one in height.
    struct Step {
        int w, h;
        int visible;
    };
    make(frameScript(), 800, 600);
    frame.setShown(true);
    // The corners need 41 x 49.
    const Step steps[] = {{40, 600, 0}, {41, 49, 8}, {41, 48, 0}, {300, 200, 8}};
    for (const Step& s : steps) {
        SCOPED_TRACE(fmt::format("{} x {}", s.w, s.h));
        frame.layOut(s.w, s.h);
        EXPECT_EQ(visible(), s.visible);
        EXPECT_EQ(frame.pieces[0] >= 0, true) << "the handles are kept";
    }
    EXPECT_EQ(rect(7), (std::array<int, 4>{280, 176, 20, 24}));
    // Unpaused while small, paused again after growing: shown.
    frame.layOut(10, 10);
    // The wish to be shown is kept apart from whether the frame fits: these calls show nothing at
    // 10 x 10, but the later layOut acts on the last of them.
    frame.setShown(false);
    frame.setShown(true);
    EXPECT_EQ(visible(), 0);
    frame.layOut(400, 300);
    EXPECT_EQ(visible(), 8);
    frame.setShown(false);
    frame.layOut(10, 10);
    frame.layOut(400, 300);
    EXPECT_EQ(visible(), 0) << "growing while running shows nothing";
}

TEST_F(Frame, BuiltTooSmallShowsOnceItFits) {
    // Building on a 30 x 30 screen still finds the pieces, so a later layOut can show them without
    // another build.
    make(frameScript(), 30, 30);
    frame.setShown(true);
    EXPECT_EQ(visible(), 0);
    frame.layOut(100, 100);
    EXPECT_EQ(visible(), 8);
}

TEST_F(Frame, MissingPiecesAndBrokenScripts) {
    // Without the left edge the other seven pieces still show, but none is laid out: a laid out
    // piece 2 would start at x 780.
    make(frameScript(3), 800, 600);
    frame.setShown(true);
    EXPECT_EQ(visible(), 7);
    EXPECT_EQ(rect(2), (std::array<int, 4>{0, 0, 20, 24})) << "unlaid: where the script puts it";
    // Drops the handles into the old screen before make replaces it.
    frame = {};
    make(frameScript(0), 800, 600);
    frame.setShown(true);
    EXPECT_EQ(visible(), 0) << "no button: nothing shows";
    EXPECT_FALSE(frame.shown);
    for (const std::string bad : {std::string(), std::string("<LEGACY iid=\"\n<<<")}) {
        frame = {};
        make(bad, 800, 600);
        frame.setShown(true);
        EXPECT_EQ(visible(), 0);
    }
    // A frame that was never built has no screen, so its calls must do nothing and leave it not
    // shown.
    app::PauseFrame never;
    never.layOut(100, 100);
    never.setShown(true);
    never.setEnabled(true);
    EXPECT_FALSE(never.shown);
}

} // namespace
