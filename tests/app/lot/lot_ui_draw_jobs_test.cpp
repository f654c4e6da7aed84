// The pictures the lot interface asks the game to draw: an object without a picture of its own
// asks once, the drawing handed back takes the place of none, a redraw asks again, and the jobs
// leave in the order preview, objects, swatches.

#include "lot_life_services_fixture.hpp"

#include "app/camera/orbit.hpp"
#include "app/lot/feedback_rules.hpp"
#include "app/lot/lot_ui.hpp"
#include "content/picture_ops.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace app::test;
using ts2::tga::Pixels;

// Writes only the green and alpha bytes, so the tests can recognise this picture by channel 1
// reading 200.
Pixels flat(int width, int height) {
    Pixels p = ts2::tga::blankPicture(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) p.rgba[i + 1] = 200, p.rgba[i + 3] = 255;
    return p;
}

// The whole life of one request: a lookup that finds nothing queues a job, nextDrawJob takes it
// out, and takeDrawnPicture answers it. Until the answer comes, objectThumbnail returns null.
TEST(LotUiDrawJobs, AnObjectWithoutPictureIsDrawnOnceAndItsDrawingTakesThePlace) {
    ServicesLot lot;
    app::LotUi ui;
    EXPECT_EQ(ui.objectThumbnail(*lot.life, kMugGuid, 40, 40, 0), nullptr) << "the small install draws no mug";
    EXPECT_EQ(ui.objectThumbnail(*lot.life, kMugGuid, 60, 60, 0), nullptr);
    ASSERT_EQ(ui.thumbnailJobs.size(), 1u) << "asked at two sizes, one drawing";
    auto job = ui.nextDrawJob();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->guid, kMugGuid);
    EXPECT_FALSE(job->preview);
    EXPECT_EQ(job->storeKey, kServicesGroup);
    EXPECT_FALSE(ui.nextDrawJob()) << "handed out once";

    ui.takeDrawnPicture(*job, flat(30, 20));
    EXPECT_TRUE(ui.changedThumbnails.count(kMugGuid));
    // The 30 by 20 drawing goes into a 40 by 40 box. The middle pixel (20, 20) lies on it whatever
    // the margins, and its green byte is at (20 * 40 + 20) * 4 + 1 = 3281.
    const Pixels* shown = ui.objectThumbnail(*lot.life, kMugGuid, 40, 40, 0);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->width, 40);
    EXPECT_EQ(shown->rgba[(20 * 40 + 20) * 4 + 1], 200) << "the drawing, centred";
    EXPECT_TRUE(ui.thumbnailJobs.empty());

    // A redraw forgets the drawing and asks again; a drawing that fails leaves none, asked no more.
    ui.redrawThumbnail(static_cast<int>(kMugGuid));
    EXPECT_EQ(ui.objectThumbnail(*lot.life, kMugGuid, 40, 40, 0), nullptr);
    job = ui.nextDrawJob();
    ASSERT_TRUE(job);
    // The redraw mark outlives the handing out of the job; only the answer clears it, and a failed
    // drawing counts as an answer too.
    EXPECT_TRUE(ui.redrawRequested.count(kMugGuid));
    ui.takeDrawnPicture(*job, std::nullopt);
    EXPECT_FALSE(ui.redrawRequested.count(kMugGuid));
    EXPECT_EQ(ui.objectThumbnail(*lot.life, kMugGuid, 40, 40, 0), nullptr);
    EXPECT_FALSE(ui.nextDrawJob());
    EXPECT_TRUE(!ui.objectThumbnailStore || ui.objectThumbnailStore->thumbnailIndex.empty()) << "nothing was kept";
}

// The requests go in as swatch, object, preview, the reverse of the expected order, so the result
// can't come from the order of insertion.
TEST(LotUiDrawJobs, ThePreviewLeavesFirstThenObjectsThenSwatches) {
    ServicesLot lot;
    app::LotUi ui;
    app::LotUi::DrawJob swatch;
    swatch.key = "model";
    swatch.storeKey = 1;
    swatch.hash = 2;
    ui.designPictureRequests.emplace(std::pair<std::uint32_t, std::uint32_t>{1, 2}, swatch);
    ui.objectThumbnail(*lot.life, kCounterGuid, 40, 40, 0);
    app::LotUi::DrawJob preview;
    preview.guid = kMugGuid;
    preview.preview = true;
    ui.previewJob = preview;
    // The swatch never gets a GUID, so it shows up in this list as 0.
    std::vector<std::pair<std::uint32_t, bool>> order;
    while (const auto job = ui.nextDrawJob()) order.emplace_back(job->guid, job->preview);
    EXPECT_EQ(order,
              (std::vector<std::pair<std::uint32_t, bool>>{{kMugGuid, true}, {kCounterGuid, false}, {0, false}}));
}

TEST(LotCameraButtons, HeldButtonsTurnAndZoomTheOrbit) {
    struct Case {
        int held;
        bool sims1;
        app::CameraButtonMotion motion;
    };
    // Buttons 1 and 2 turn, and sims1 swaps their directions. Button 3 gives zoom -1 and button 4
    // zoom 1, while 0 and 5 give no motion.
    const Case cases[] = {{0, false, {0, 0}}, {1, false, {-1, 0}}, {2, false, {1, 0}}, {1, true, {1, 0}},
                          {2, true, {-1, 0}}, {3, false, {0, -1}}, {4, true, {0, 1}},  {5, false, {0, 0}}};
    for (const Case& c : cases) EXPECT_EQ(app::cameraButtonMotion(c.held, c.sims1), c.motion) << c.held;
}

TEST(LotCameraButtons, TheOrbitTurnsWhileAButtonIsHeldAndStopsOnRelease) {
    app::Orbit orbit;
    // Goal and target distance start equal to the current values, so no pending move mixes with
    // the motion of the buttons.
    orbit.goal = orbit.target;
    orbit.gameKeys = true;
    orbit.distanceTarget = orbit.distance;
    // Both motion fields are set anew on each frame, so passing 0 releases whatever the frames
    // before held. At 1/60 s a frame, 30 frames are half a second.
    const auto frames = [&](int held, int count) {
        for (int i = 0; i < count; ++i) {
            const app::CameraButtonMotion m = app::cameraButtonMotion(held, false);
            orbit.rotateButton = m.rotate;
            orbit.zoomButton = m.zoom;
            orbit.update(1.0f / 60, 800, 600);
        }
    };
    frames(0, 10);
    const float still = orbit.yaw;
    frames(0, 10);
    EXPECT_FLOAT_EQ(orbit.yaw, still) << "no button, no turn";
    frames(2, 30);
    const float turned = orbit.yaw;
    // The remainder brings the difference into the range from -pi to pi, so a yaw that wraps
    // around isn't taken for nearly a full turn: a raw difference of 6.2 counts as about 0.08.
    EXPECT_GT(std::fabs(std::remainder(turned - still, 6.2831853f)), 0.05f) << "held: it turns";
    frames(2, 10);
    EXPECT_NE(orbit.yaw, turned) << "held on: it turns on";
    // Two seconds without a button let the turn run out before the resting yaw is read.
    frames(0, 120);
    const float settled = orbit.yaw;
    frames(0, 30);
    EXPECT_NEAR(orbit.yaw, settled, 1e-4f) << "released: it stops";
    const float far = orbit.distanceTarget;
    frames(3, 5);
    EXPECT_LT(orbit.distanceTarget, far) << "button 3 zooms in";
}

} // namespace
