// The game object's small rules: job polls, the UI scale, lot package paths, sprite scaling,
// the message box's buttons and layout, the storey view and the options the game reads.

#include "app/camera/input.hpp"
#include "app/game/camera_view.hpp"
#include "app/game/game.hpp"
#include "app/game/jobs.hpp"
#include "app/game/parts.hpp"
#include "app/game/portraits.hpp"
#include "app/lot/lot_dialogs.hpp"
#include "content/ui_data.hpp"
#include "diagnostics/log.hpp"
#include "formats/lot_camera.hpp"
#include "formats/package_writer.hpp"
#include "formats/text_list.hpp"
#include "sim/fake_code_source.hpp"
#include "support/temp_folder.hpp"
#include "ui/screen.hpp"
#include "ui/ui_test_support.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <future>
#include <map>
#include <stdexcept>

namespace {

namespace test = ts2::test;

// Copies the log's recent lines into a string: the buffer is sized for the largest copy, then cut
// to the count that was written, so no padding is left to search. The log isn't cleared between
// tests, so a search can also match a line from an earlier case; tests that need to tell cases
// apart use different texts.
std::string recentLog() {
    std::string text(ts2::log::kRecentLinesBufferSize, '\0');
    text.resize(ts2::log::copyRecentLines(text.data(), text.size()));
    return text;
}

// Walks one future through its three states. While it waits, polling gives nothing and leaves it
// valid; once ready, the first take moves the value out and empties it; after that it is neither
// pending nor able to give anything, so a caller can go on polling every frame.
TEST(Jobs, TakeReadyTakesOnlyAReadyResultOnce) {
    std::promise<int> promise;
    std::future<int> job = promise.get_future();
    EXPECT_TRUE(app::jobPending(job));
    EXPECT_FALSE(app::takeReady(job, "lot", false).has_value());
    EXPECT_TRUE(job.valid()); // still waiting, untouched
    promise.set_value(7);
    EXPECT_FALSE(app::jobPending(job));
    EXPECT_EQ(app::takeReady(job, "lot", false), 7);
    EXPECT_FALSE(job.valid());
    // An emptied future has no shared state, and asking it for its status is undefined, so
    // validity has to be checked before the wait.
    EXPECT_FALSE(app::jobPending(job));
    EXPECT_FALSE(app::takeReady(job, "lot", false).has_value());

    // A deferred job runs only when someone waits for it or gets its result, so a poll with a
    // timeout never reports it ready. It counts as pending, and takeReady must not run it on the
    // caller's thread.
    std::future<int> deferred = std::async(std::launch::deferred, [] { return 1; });
    EXPECT_TRUE(app::jobPending(deferred));
    EXPECT_FALSE(app::takeReady(deferred, "lot", false).has_value());
}

// The last argument of takeReady picks what follows the log line: false swallows the exception and
// gives no value, true throws it on to the caller. The name passed in ends up in the message.
TEST(Jobs, AFailedJobIsLoggedOnceAndGivesNothingOrGoesOnInAScriptedRun) {
    for (const bool rethrow : {false, true}) {
        std::promise<int> promise;
        std::future<int> job = promise.get_future();
        // Each pass has its own error text, so the log search of the second pass can't be
        // satisfied by the line from the first.
        promise.set_exception(std::make_exception_ptr(std::runtime_error(rethrow ? "bad bytes" : "no such file")));
        if (rethrow) {
            EXPECT_THROW(app::takeReady(job, "lot", true), std::runtime_error);
            EXPECT_NE(recentLog().find("couldn't load the lot: bad bytes"), std::string::npos);
        } else {
            EXPECT_FALSE(app::takeReady(job, "neighborhood", false).has_value());
            EXPECT_NE(recentLog().find("couldn't load the neighborhood: no such file"), std::string::npos);
        }
        // The future is used up on both paths, even when the exception leaves takeReady, so a
        // later poll can't report the same failure again.
        EXPECT_FALSE(job.valid());
    }
}

// The asked percentage is capped by what the window can hold of a 600 high layout, then raised to
// at least 1. 200% in 1280 x 800 is cut to 800 / 600 = 1.333, while 150% in 1600 x 1200 fits and
// stays 1.5. At 640 x 480 the cap would be 0.8, and the floor makes it 1.
TEST(Game, UiScaleFitsTheWindowAndNeverShrinksBelowOne) {
    struct Case {
        int percent, width, height;
        float scale;
    };
    for (const Case c : {Case{200, 1280, 800, 800.0f / 600.0f}, Case{100, 1024, 700, 1.0f}, Case{100, 640, 480, 1.0f},
                         Case{150, 1600, 1200, 1.5f}, Case{300, 640, 480, 1.0f}})
        EXPECT_FLOAT_EQ(app::uiScaleFor(c.percent, c.width, c.height), c.scale) << c.percent << " " << c.width;
    // Comes from the first case, the one where the window cut the asked 200% down to 1.333.
    EXPECT_NE(recentLog().find("the UI is drawn at 133% to fit the window"), std::string::npos);
}

// The package name repeats the neighborhood folder's name. A path ending in a slash has an empty
// filename(), so the folder name has to be taken from the part before it, or "/s/Town/" would give
// "_Lot12.package". The lot number is written unsigned: the largest one must not come out as -1.
TEST(Game, LotPackagePathsAndFolderNames) {
    EXPECT_EQ(app::lotPackagePath("/s/N001", 1), std::filesystem::path("/s/N001/Lots/N001_Lot1.package"));
    EXPECT_EQ(app::lotPackagePath("/s/Town/", 12), std::filesystem::path("/s/Town/Lots/Town_Lot12.package"));
    EXPECT_EQ(app::lotPackagePath("/s/N002", 0).filename(), "N002_Lot0.package");
    EXPECT_EQ(app::lotPackagePath("/s/N002", 4294967295u).filename(), "N002_Lot4294967295.package");
    EXPECT_EQ(app::folderName("/a/b/N001"), "N001");
    EXPECT_EQ(app::folderName("/a/b/N001/"), "N001");
}

// Two rules act together: no button is narrower than 82, and one that is nearly as wide as the
// widest takes the widest's width. In {72, 122, 132}, 122 is only 10 short and becomes 132, while
// 72 is far off and is just raised to 82. In {100, 150} the gap of 50 is too big, so both stay. No
// buttons give no widths.
TEST(Game, ButtonWidthsAreEvenedOut) {
    struct Case {
        std::vector<int> in, out;
    };
    for (const Case& c : {Case{{72, 122, 132}, {82, 132, 132}}, Case{{}, {}}, Case{{200}, {200}},
                          Case{{50, 50}, {82, 82}}, Case{{100, 150}, {100, 150}}, Case{{140, 125, 40}, {140, 140, 82}}})
        EXPECT_EQ(app::evenButtonWidths(c.in), c.out);
}

// Free edges grow outwards to whole pixels and the texture coordinates grow with them, so the
// picture keeps its scale instead of being stretched. Edges flagged in seams are rounded to the
// nearest pixel, so two sprites that share an edge land on the same one without overlap or gap.
TEST(Game, SpritesScaleOutwardsToWholePixelsExceptAtSeams) {
    ts2::ui::Sprite s;
    s.x0 = 10, s.y0 = 10, s.x1 = 15, s.y1 = 15;
    s.tx0 = 0, s.ty0 = 0, s.tx1 = 1, s.ty1 = 1;
    s.picture = 4;
    s.r = 0.5f;
    std::vector<ts2::render::Sprite> out;
    app::scaleSprites({s}, 1.0f, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0].x1, 15);
    EXPECT_EQ(out[0].picture, 4);
    EXPECT_FLOAT_EQ(out[0].color[0], 0.5f);

    app::scaleSprites({s}, 1.3f, out); // 13 .. 19.5: outwards to 13 .. 20
    EXPECT_FLOAT_EQ(out[0].x0, 13);
    EXPECT_FLOAT_EQ(out[0].x1, 20);
    // The unrounded sprite is 6.5 pixels wide for a texture span of 1. The extra half pixel
    // therefore adds 0.5 / 6.5 to the right texture coordinate.
    EXPECT_NEAR(out[0].s1, 1 + 0.5f / 6.5f, 1e-5f);
    s.seams = 4 | 8;     // right and bottom edges are shared: rounded
    s.x1 = s.y1 = 15.2f; // 19.76 rounds to 20, 13 stays
    app::scaleSprites({s}, 1.3f, out);
    EXPECT_FLOAT_EQ(out[0].x1, 20);
    s.x1 = s.y1 = 14.9f; // 19.37 rounds down to 19 at a seam
    app::scaleSprites({s}, 1.3f, out);
    EXPECT_FLOAT_EQ(out[0].x1, 19);
    EXPECT_FLOAT_EQ(out[0].y1, 19);
    // The edge moved inwards from 19.37 to 19, so the texture is cut short by the same share,
    // about 0.37 / 6.37.
    EXPECT_LT(out[0].s1, 1.0f);
    // The output vector is replaced by each call, not added to; the checks on out[0] above rely on
    // that too.
    app::scaleSprites({}, 2.0f, out);
    EXPECT_TRUE(out.empty());
}

// Settings 2 and 3 share wall code 0 and differ only in the roofs flag, so walls() has to look at
// both fields to give the setting back.
TEST(Game, StoreyViewWallsSettingsAndStoreySteps) {
    // setting -> wall code and roofs; read back the same; out-of-range settings are clamped.
    struct Case {
        int asked, code;
        bool roofs;
        int kept;
    };
    app::StoreyView view;
    for (const Case& c : {Case{0, 2, false, 0}, Case{1, 1, false, 1}, Case{2, 0, false, 2}, Case{3, 0, true, 3},
                          Case{9, 0, true, 3}, Case{-4, 2, false, 0}}) {
        view.setWalls(c.asked);
        EXPECT_EQ(view.wallsCode, c.code) << c.asked;
        EXPECT_EQ(view.roofs, c.roofs) << c.asked;
        EXPECT_EQ(view.walls(), c.kept) << c.asked;
    }
    EXPECT_NE(recentLog().find("view: walls cutaway"), std::string::npos);
    const auto before = recentLog();
    // The loop's last case, -4, was clamped to 0, which is why this call changes nothing.
    // Reordering the cases would break the comparison.
    view.setWalls(0); // already walls down: nothing logged
    EXPECT_EQ(recentLog(), before);

    // Storeys stay within lowest .. highest; the orbit's target rises 3 a storey unless it has a
    // goal; a change stops the camera following.
    view.lowest = 1;
    view.highest = 3;
    view.storey = 1;
    app::Orbit orbit;
    // The callback yields no position; it is there so that the test can see whether changeStorey
    // clears it.
    orbit.follow = [] { return std::optional<app::Vec3f>(); };
    view.changeStorey(1, orbit);
    EXPECT_EQ(view.storey, 2);
    EXPECT_FLOAT_EQ(orbit.target[2], 3);
    EXPECT_FALSE(orbit.follow);
    EXPECT_NE(recentLog().find("view: storey 2"), std::string::npos);
    // With a goal set, the target keeps its height of 3 although the storey goes from 2 to 3. The
    // step of 5 is clamped to the highest storey.
    orbit.goal = app::Vec3f{0, 0, 0};
    orbit.follow = [] { return std::optional<app::Vec3f>(); };
    view.changeStorey(5, orbit);
    EXPECT_EQ(view.storey, 3);
    EXPECT_FLOAT_EQ(orbit.target[2], 3);
    orbit.follow = [] { return std::optional<app::Vec3f>(); };
    view.changeStorey(1, orbit); // at the top: nothing changes, the camera keeps following
    EXPECT_EQ(view.storey, 3);
    EXPECT_TRUE(orbit.follow);
    // 3 - 7 = -4 is clamped to the lowest storey, 1.
    view.changeStorey(-7, orbit);
    EXPECT_EQ(view.storey, 1);
}

// The starting fields are set to values the set-up must overwrite, so a field it forgot would
// show. The stored level of -1 must not lower the highest storey, and the stored level of 4 must
// raise it to at least 4.
TEST(Game, TheFirstLotViewIsWallsUpWithRoofsAtTheHighestShownStorey) {
    ts2::scene::Scene scene;
    scene.groundLevelIndex = 1;
    for (const int stored : {-1, 4}) {
        scene.storedLevelIndex = stored;
        app::StoreyView view;
        view.wallsCode = 1;
        view.roofs = false;
        view.ceilings = true;
        app::Orbit orbit;
        // A distance to recognise the old orbit by; it must be gone afterwards.
        orbit.distance = 77;
        app::setUpLotView(view, scene, orbit);
        EXPECT_EQ(view.walls(), 3);
        EXPECT_FALSE(view.ceilings);
        EXPECT_EQ(view.lowest, 1);
        EXPECT_EQ(view.storey, scene.highestShownLevel());
        EXPECT_EQ(view.highest, std::max({view.storey, 1, stored}));
        EXPECT_NE(orbit.distance, 77.0f); // a new orbit
    }
}

// An image's number is the first number plus its place in the list, and names that are skipped
// still use up a number. From 3 on, "a" is 3, the empty name 4, "b" 5, the second "a" 6 and "c" 7.
// The empty name and the repeat are dropped, and "c" is dropped because the scene's images end
// before 7.
TEST(Game, TheLotsImageIndexKeepsTheFirstOfANameAndOnlyImagesTheSceneHas) {
    using Index = std::map<std::string, std::uint64_t>;
    EXPECT_EQ(app::lotImageIndex({}, 3, 10), Index{});
    EXPECT_EQ(app::lotImageIndex({"a", "", "b", "a", "c"}, 3, 7), (Index{{"a", 3}, {"b", 5}}));
}

// The lookup goes from the player's properties to the global ones and then to the default passed
// in. Only "d", which neither map has, gets the default.
TEST(Game, BoolOptionsPreferThePlayersOverTheInstalls) {
    app::GameOptionsPanel panel;
    panel.userProps = {{"a", "true"}, {"b", "TRUE"}};
    panel.globalProps = {{"b", "false"}, {"c", "true"}};
    EXPECT_TRUE(panel.boolOption("a", false));
    // The default is true here, so the false shows that "TRUE" in capitals isn't read as true and
    // that the default isn't used for a key that exists.
    EXPECT_FALSE(panel.boolOption("b", true)); // the player's text is no truth value
    EXPECT_TRUE(panel.boolOption("c", false));
    EXPECT_TRUE(panel.boolOption("d", true));
}

// Gives each test a UI screen over a small install that holds just the texts the message box
// needs. The members are declared in the order they are built, so the screen is destroyed before
// the fonts and data it was made from.
struct Box : ::testing::Test {
    std::unique_ptr<test::UiInstall> install;
    std::unique_ptr<ts2::content::UiData> data;
    ts2::ui::Fonts fonts;
    std::unique_ptr<ts2::ui::Screen> screen;

    void SetUp() override {
        test::addFaces(fonts, {test::kDejaVu}, "Default = DejaVu Sans, 12\n");
        ts2::str::TextList buttons;
        buttons.format = ts2::str::kFormatLanguages;
        buttons.entries = {{1, "OK", ""}, {1, "Cancel", ""}, {1, "Yes", ""}, {1, "No", ""}};
        // Copied for its format; the button entries are then replaced by the messages.
        ts2::str::TextList leave = buttons;
        leave.entries.clear();
        // Each text ends in its own number, counted from 1, so a test can tell which message the
        // box picked.
        for (int i = 1; i <= 7; ++i) leave.entries.push_back({1, "Leave text " + std::to_string(i), ""});
        // The two lists differ only in the third key number: 0x8E holds the button captions and
        // 0x99 the leave messages. They must be in the install before UiData is made from it.
        install =
            std::make_unique<test::UiInstall>(std::vector<std::pair<ts2::dbpf::ResourceKey, std::vector<std::byte>>>{
                {{0x53545223, 0x7FA7DC7C, 0x8E, 0}, ts2::str::writeTextList(buttons)},
                {{0x53545223, 0x7FA7DC7C, 0x99, 0}, ts2::str::writeTextList(leave)}});
        data = std::make_unique<ts2::content::UiData>(install->install);
        screen = std::make_unique<ts2::ui::Screen>(*data, fonts);
        // The same 800 x 600 that the tests pass when they open a box, so centring can be checked
        // against it.
        screen->screenWidth = 800;
        screen->screenHeight = 600;
    }
};

// The two flags choose the message and whether there is a third button: plain quitting uses text
// 3, unsaved changes text 7 and going to the neighborhood text 5. Cancel and the offer to save
// appear in the last two cases only.
TEST_F(Box, TheQuitBoxHasTwoButtonsAndTheLeaveBoxThree) {
    struct Case {
        bool unsaved, toNeighborhood;
        std::vector<std::uint32_t> buttons;
        std::string message;
    };
    for (const Case& c :
         {Case{false, false, {app::kBoxGoOn, app::kBoxWithoutSaving}, "Leave text 3"},
          Case{true, false, {app::kBoxGoOn, app::kBoxWithoutSaving, app::kBoxCancel}, "Leave text 7"},
          Case{false, true, {app::kBoxGoOn, app::kBoxWithoutSaving, app::kBoxCancel}, "Leave text 5"}}) {
        app::MessageBox box;
        // Any earlier modal window: opening the box must remember this number and take its place,
        // and closing must put it back.
        screen->modal = 17;
        box.openLeaveBox(*screen, *data, 800, 600, c.unsaved, c.toNeighborhood);
        // A failed opening ends the test here, since the checks below use the window's number to
        // look up its children.
        ASSERT_GE(box.window, 0);
        EXPECT_EQ(box.buttonIds, c.buttons);
        EXPECT_EQ(box.offersSaving, c.unsaved || c.toNeighborhood);
        EXPECT_EQ(screen->caption(box.textWindow), c.message);
        EXPECT_EQ(screen->modal, box.window);
        EXPECT_EQ(screen->caption(screen->findChild(box.window, app::kBoxGoOn)), "Yes");
        // One short line: at least 128 wide, the content at least 84 high, the buttons centred below it.
        const int w = screen->width(box.window), h = screen->height(box.window);
        EXPECT_GE(w, 128);
        EXPECT_GE(h, 132);
        const int first = screen->findChild(box.window, c.buttons.front());
        const int last = screen->findChild(box.window, c.buttons.back());
        // The buttons start 48 above the bottom edge: the content's 84 and these 48 make up the
        // least height of 132.
        EXPECT_EQ(screen->y(first), h - 48);
        // The space left of the first button equals the space right of the last. One pixel of
        // difference is allowed for when the spare width is odd.
        EXPECT_NEAR(screen->x(first), w - (screen->x(last) + screen->width(last)), 1);
        EXPECT_EQ(screen->x(box.window), (800 - w) / 2);
        box.close(*screen);
        EXPECT_EQ(box.window, -1);
        EXPECT_EQ(screen->modal, 17);
        box.close(*screen); // closing a closed box does nothing
    }
}

// buttonOf turns a window number into a button id, but only for the buttons of the box that is
// open now. The result is optional, so a click elsewhere can't be confused with a button id.
TEST_F(Box, OnlyTheOpenBoxsOwnButtonsAreItsButtons) {
    app::MessageBox box;
    EXPECT_FALSE(box.buttonOf(*screen, 0)) << "no box";
    box.openLeaveBox(*screen, *data, 800, 600, true, false);
    for (const std::uint32_t id : box.buttonIds)
        EXPECT_EQ(box.buttonOf(*screen, screen->findChild(box.window, id)), id);
    EXPECT_FALSE(box.buttonOf(*screen, box.window)) << "the box itself";
    EXPECT_FALSE(box.buttonOf(*screen, box.textWindow)) << "its text";
    EXPECT_FALSE(box.buttonOf(*screen, -1));
    // Looked up while the box is open, because the button can't be found through the box once it
    // is closed. An old number like this must not count as a click on the closed box.
    const int go = screen->findChild(box.window, app::kBoxGoOn);
    box.close(*screen);
    EXPECT_FALSE(box.buttonOf(*screen, go)) << "a closed box has no buttons";
}

// Checks both ways a line can end: by wrapping, with 300 characters that can't fit on one line,
// and by a break in the text. "\r\n" counts as one break and a lone "\r" as another, so the
// caption holds "\nend\nlast" and no carriage return.
TEST_F(Box, LongMessagesWrapAndLinesBreakAtCarriageReturns) {
    app::MessageBox box;
    std::string longText;
    for (int i = 0; i < 60; ++i) longText += "word ";
    box.open(*screen, 800, 600, "", longText + "\r\nend\rlast", {{1, "OK"}}, std::nullopt);
    const std::string shown = screen->caption(box.textWindow);
    EXPECT_EQ(shown.find('\r'), std::string::npos);
    EXPECT_NE(shown.find("\nend\nlast"), std::string::npos);
    // 132 is the least height, the one a single short line gets, so a taller box shows that the
    // text really took several lines.
    EXPECT_GT(screen->height(box.window), 132);
    EXPECT_LE(screen->width(box.window), 800);
}

} // namespace

namespace {

// Camera settings shared by the writing and the reading side of the tests. The name matters: the
// saved record is filed under a hash of "Live", so reading with another name would look for
// another record.
ts2::content::CameraSettings liveSettings() {
    ts2::content::CameraSettings settings;
    settings.name = "Live";
    settings.zoomTable = {{60, 40, 1, 500, 50, 30}, {30, 40, 1, 500, 45, 30}, {10, 40, 1, 500, 40, 30}};
    return settings;
}

// Sends a view through the whole chain: orbit to saved view, record, package file, and back into a
// fresh orbit. The view is saved relative to the lot, so the placement that moves the orbit into
// the world must be undone on saving. That is why every case expects the same target (5, 6, 1) and
// yaw 1, even for the lot that is moved by (100, 50) and turned by 0.5.
TEST(CameraView, ASavedViewReadsBackIntoTheOrbitAndStoreyView) {
    struct Case {
        ts2::scene::Transform placement;
        int walls, storey;
    };
    for (const Case& c :
         {Case{{}, 1, 1}, Case{ts2::scene::Transform::fromPositionYaw(100, 50, 0, 0.5f), 3, 2}, Case{{}, 0, 0}}) {
        app::Orbit orbit;
        orbit.settings = liveSettings();
        orbit.target = {5, 6, 1};
        c.placement.apply(orbit.target, true);
        // Adds the lot's own turn, read from the first column of its rotation, so the yaw relative
        // to the lot is 1 in every case.
        orbit.yaw = 1.0f + std::atan2(c.placement.at(1, 0), c.placement.at(0, 0));
        orbit.tilt = 0.25f;
        // Both are set, so the camera is at rest and not on its way to another distance.
        orbit.distance = orbit.distanceTarget = 30;
        app::StoreyView storeys;
        storeys.setWalls(c.walls);
        storeys.storey = c.storey;
        storeys.highest = 2;
        const ts2::sim::LotCameraView view = app::cameraViewToSave(orbit, c.placement, storeys, std::nullopt);

        ts2::lotrecords::LotCameraRecord record;
        record.entries[0] = ts2::lotrecords::CameraEntry{};
        record = ts2::lotrecords::updateLotCameraRecord(record, view.settings, view.pose);
        ts2::dbpf::PackageImage image;
        image.put({ts2::lotrecords::kLotCameraType, 0, ts2::lotrecords::nameHash16("Live"), 0},
                  ts2::lotrecords::writeLotCameraView(record));
        ts2::test::TempFolder folder;
        const auto path = folder.path() / "N001_Lot1.package";
        {
            // The block closes the stream, which writes out what is buffered, before the file is
            // read below.
            std::ofstream out(path, std::ios::binary);
            const auto bytes = image.toBytes();
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        const auto read = app::readLotCameraView(path, liveSettings());
        ASSERT_TRUE(read.has_value());
        app::Orbit back;
        back.settings = liveSettings();
        app::StoreyView backStoreys;
        // Starts on storey 2, so the cases saved on storeys 1 and 0 show that the saved storey
        // replaces it.
        backStoreys.storey = 2;
        backStoreys.highest = 2;
        app::applySavedView(*read, back, backStoreys);
        EXPECT_NEAR(back.target[0], 5, 1e-4f);
        EXPECT_NEAR(back.target[1], 6, 1e-4f);
        EXPECT_NEAR(back.target[2], 1, 1e-4f);
        // Angles are equal if they differ by whole turns; remainder folds the difference to within
        // half a turn of zero.
        EXPECT_NEAR(std::remainder(back.yaw - 1.0f, 2 * 3.14159265f), 0, 1e-4f);
        EXPECT_FLOAT_EQ(back.tilt, 0.25f);
        EXPECT_FLOAT_EQ(back.distanceTarget, 30);
        EXPECT_EQ(backStoreys.storey, c.storey);
        EXPECT_EQ(backStoreys.walls(), c.walls);
    }
    // No record, or a package that doesn't read: nothing, and the second is logged.
    ts2::test::TempFolder folder;
    const auto empty = folder.path() / "empty.package";
    {
        std::ofstream out(empty, std::ios::binary);
        const auto bytes = ts2::dbpf::PackageImage().toBytes();
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_FALSE(app::readLotCameraView(empty, liveSettings()).has_value());
    EXPECT_FALSE(app::readLotCameraView(folder.path() / "missing.package", liveSettings()).has_value());
    EXPECT_NE(recentLog().find("lot camera: the saved view can't be read: "), std::string::npos);
}

// Converting a view to an orbit and back can change the last digits, so saving again and again
// would let the camera creep. While the orbit still matches what was shown after loading, the
// loaded numbers are written back, hence the exact comparisons.
TEST(CameraView, AnUntouchedCameraIsSavedAsItWasLoaded) {
    app::Orbit orbit;
    orbit.settings = liveSettings();
    ts2::sim::LotCameraView loaded{{1.1f, 2.2f, 3.3f, 30, 30, 0.7f, 0.2f, 0, 2}, liveSettings()};
    app::StoreyView storeys;
    storeys.setWalls(2);
    app::applySavedView(loaded, orbit, storeys);
    // Must be taken after applySavedView: it pairs the loaded view with the target and yaw that
    // view produced, and later changes are measured against those.
    const app::ShownView shown{loaded, orbit.target, orbit.yaw};
    const auto saved = app::cameraViewToSave(orbit, {}, storeys, shown);
    EXPECT_EQ(saved.pose.x, loaded.pose.x);
    EXPECT_EQ(saved.pose.y, loaded.pose.y);
    EXPECT_EQ(saved.pose.yaw, loaded.pose.yaw);
    orbit.yaw += 0.5f; // turned: the angle is the orbit's now
    EXPECT_NE(app::cameraViewToSave(orbit, {}, storeys, shown).pose.yaw, loaded.pose.yaw);
}

} // namespace

namespace {

// Each lot is a rectangle at its own height, and the first one the ray meets wins. Lot 2 lies at
// height 3 above the middle of lot 1, so from above (5, 5) gives 2. A rectangle includes its low
// edge but not its high one: x = 0 belongs to lot 1 and x = 10 doesn't, so neighbouring lots never
// both claim a border. 0 means no lot.
TEST(Input, TheLotUnderThePointerIsTheNearestHit) {
    ts2::render::Camera camera;
    camera.eye = {5, 5, 50};
    // The tiny offset keeps the view from being exactly vertical, where a camera has no sideways
    // direction to build its axes from.
    camera.target = {5, 5.0001f, 0}; // straight down
    camera.verticalFov = 0.7f;
    // The centre of the window looks at (5, 5); a point projected there reads back as its lot.
    const std::vector<ts2::scene::NeighborhoodLotRect> lots{
        {1, 0, 0, 10, 10, 0}, {2, 4, 4, 6, 6, 3}, {3, 20, 20, 30, 30, 0}};
    struct Case {
        std::array<float, 3> point;
        std::uint32_t lot;
    };
    for (const Case& c : {Case{{5, 5, 3}, 2}, Case{{1, 1, 0}, 1}, Case{{25, 25, 0}, 3}, Case{{15, 5, 0}, 0},
                          Case{{10, 5, 0}, 0}, Case{{0, 5, 0}, 1}}) {
        // Projecting a known point gives the pixel to test, so the expected lot follows from the
        // point itself.
        const auto at = camera.project(800, 600, c.point);
        EXPECT_EQ(app::lotUnderPointer(camera, 800, 600, at[0], at[1], lots), c.lot) << c.point[0] << " " << c.point[1];
    }
    // A level ray meets no plane.
    camera.target = {10, 5, 50};
    EXPECT_EQ(app::lotUnderPointer(camera, 800, 600, 400, 300, lots), 0u);
}

} // namespace

namespace {

// Request numbers count from 1 and the texts from 0, so number 1 reads text 0. Number 0 means no
// request and must not wrap round to a huge index. A missing text or group gives an empty string.
TEST(Game, RequestTextsComeFromList301OfTheRequestsGroup) {
    ts2::test::FakeCodeSource source;
    source.texts[{0x7F000001, 301, 0}] = "first";
    source.texts[{0x7F000001, 301, 1}] = "second";
    // Lies in the same group at a valid index, so reading from the wrong list would show up as
    // this text.
    source.texts[{0x7F000001, 300, 0}] = "other list";
    struct Case {
        std::uint32_t group;
        std::uint16_t number;
        std::string text;
    };
    for (const Case& c : {Case{0x7F000001, 0, ""}, Case{0x7F000001, 1, "first"}, Case{0x7F000001, 2, "second"},
                          Case{0x7F000001, 3, ""}, Case{0x7F000002, 1, ""}})
        EXPECT_EQ(app::requestText(source, c.group, c.number), c.text);
}

} // namespace

namespace {

// Each named joint is given relative to its parent's world placement; a joint without a parent
// keeps its own. The numbers are stored as the bits of floats, so they are read with bit_cast: the
// position starts at index 0 and the rotation's w is at 6.
TEST(Poses, JointsRelativeToTheirParents) {
    using ts2::scene::Transform;
    std::vector<ts2::scene::Bone> joints(3);
    joints[0].name = "root";
    joints[1].name = "arm";
    joints[1].parent = 0;
    // Though left out of the result, this joint still needs its entry in world, because the two
    // lists are matched by index.
    joints[2].parent = 1; // no name: left out
    const std::vector<Transform> world{Transform::fromPositionYaw(1, 2, 3, 0), Transform::fromPositionYaw(4, 2, 3, 0),
                                       Transform{}};
    const auto posed = app::posedJoints(joints, world);
    ASSERT_TRUE(posed.has_value());
    ASSERT_EQ(posed->size(), 2u);
    EXPECT_EQ((*posed)[0].name, "root");
    EXPECT_EQ(std::bit_cast<float>((*posed)[0].placement[0]), 1.0f);
    EXPECT_EQ(std::bit_cast<float>((*posed)[1].placement[0]), 3.0f); // 4 - 1 along x
    EXPECT_EQ(std::bit_cast<float>((*posed)[1].placement[6]), 1.0f); // no turn: w = 1
    // Two placements for three joints: the lists don't match, so the whole pose is refused.
    EXPECT_FALSE(app::posedJoints(joints, {Transform{}, Transform{}}).has_value());
}

// Higher values at index 58 come first: sim 2 with 9, then sims 3 and 1 with 5 each, then sim 4,
// which has no data. The tie goes to sim 3 although sim 1 stands earlier in the list.
TEST(Portraits, OrderAndMarksFromPersonData) {
    std::map<std::int16_t, std::vector<std::int16_t>> data;
    data[1].assign(256, 0);
    data[2].assign(256, 0);
    data[3].assign(256, 0);
    // An empty record: marking and ordering must check the length before they index into it. Its
    // low neighbor number of 10 doesn't bring it forward.
    data[4] = {};
    data[1][58] = 5;
    data[2][58] = 9;
    data[3][58] = 5;
    data[3][91] = -1;
    data[1][186] = 1;
    data[2][84] = 1 << 11;
    const std::map<std::int16_t, std::int16_t> neighbors{{1, 30}, {2, 20}, {3, 40}, {4, 10}};
    std::vector<app::Portrait> portraits{
        {1, {}, false, false}, {3, {}, false, false}, {2, {}, false, false}, {4, {}, false, false}};
    // The spans point into the vectors in data, so those must not be resized while the portraits
    // are being marked and ordered.
    const auto personData = [&](std::int16_t sim) { return std::span<const std::int16_t>(data[sim]); };
    for (auto& p : portraits) app::markPortrait(p, personData(p.sim));
    app::orderPortraits(portraits, personData, [&](std::int16_t sim) { return neighbors.at(sim); });
    std::vector<std::int16_t> order;
    for (const auto& p : portraits) order.push_back(p.sim);
    EXPECT_EQ(order, (std::vector<std::int16_t>{2, 3, 1, 4}));
    // After sorting, index 2 is sim 1, whose value at 186 sets both marks. Index 0 is sim 2, whose
    // bit 11 at 84 makes it special only.
    EXPECT_TRUE(portraits[2].marked && portraits[2].special);
    EXPECT_TRUE(portraits[0].special && !portraits[0].marked);
    EXPECT_FALSE(portraits[3].special);
}

} // namespace

// The wait is nine tenths of the display's frame less the time already spent, cut to whole
// milliseconds: at 144 Hz 0.9 * 1000 / 144 = 6.25 gives 6, and at 30 Hz 30 - 1 = 29. When more
// time was spent than that, the unsigned result must be 0 and not wrap into a huge wait.
TEST(FramePacing, AFrameLastsNineTenthsOfTheDisplaysFrame) {
    struct Case {
        std::uint64_t spentNs;
        double refreshRate;
        unsigned waitMs;
    };
    const Case cases[] = {
        {0, 60, 15},         // 15 ms of a 16.7 ms frame, whole milliseconds
        {5'000'000, 60, 10}, // what is left after 5 ms
        {15'000'000, 60, 0}, // a frame that waited for the display isn't held back again
        {40'000'000, 60, 0}, // a slow frame waits no more
        {0, 0, 15},          // an unknown rate counts as 60 Hz
        {0, 144, 6},         // a faster display, shorter frames
        {1'000'000, 30, 29},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::frameWaitMs(1'000'000'000, 1'000'000'000 + c.spentNs, c.refreshRate), c.waitMs)
            << c.spentNs << " at " << c.refreshRate;
}
