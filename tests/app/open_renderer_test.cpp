// Opening the window and the renderer, with a renderer maker that fails on purpose.

#include "app/start_up.hpp"

#include "support/render_state_only.hpp"

#include "platform/platform_window.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using ts2::render::RendererKind;

// Opens real windows through the platform layer, but on SDL's dummy video driver, so the tests
// need no display.
class OpenRenderer : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEO_DRIVER", "dummy", 1);
        // The driver has to be named before init(), which is when SDL picks one. A skip here
        // leaves out the test's body, but GoogleTest still calls TearDown().
        if (!ts2::platform::init()) GTEST_SKIP() << "no dummy video";
    }
    void TearDown() override { ts2::platform::quit(); }
};

TEST_F(OpenRenderer, FallsBackToTheDefaultKind) {
    std::vector<RendererKind> asked;
    std::unique_ptr<ts2::platform::Window> window;
    auto renderer = app::openRenderer(window, RendererKind::Gl2, {}, "shaders", true,
                                      [&](RendererKind kind, ts2::platform::Window&,
                                          const std::filesystem::path&) -> std::unique_ptr<ts2::render::IRenderer> {
                                          // Noted before the throw, so the failed attempt is in
                                          // the list too and the check sees the order of both.
                                          asked.push_back(kind);
                                          if (kind == RendererKind::Gl2) throw std::runtime_error("no GL here");
                                          return std::make_unique<ts2::test::StateOnly>();
                                      });
    EXPECT_TRUE(renderer);
    EXPECT_TRUE(window);
    EXPECT_EQ(asked, (std::vector<RendererKind>{RendererKind::Gl2, RendererKind::SdlGpu}));
}

TEST_F(OpenRenderer, DefaultFailureKeepsItsOwnText) {
    std::unique_ptr<ts2::platform::Window> window;
    try {
        // The default kind has nothing to fall back to, so its own exception has to reach the
        // caller unchanged.
        app::openRenderer(window, RendererKind::SdlGpu, {}, "shaders", true,
                          [](RendererKind, ts2::platform::Window&, const std::filesystem::path&)
                              -> std::unique_ptr<ts2::render::IRenderer> { throw std::runtime_error("no device"); });
        // Reached when nothing was thrown.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no device");
    }
    // After the failure the caller is left without a window, not with one that has no renderer.
    EXPECT_FALSE(window);
}

} // namespace
