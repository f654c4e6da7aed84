// The real frame loop under Xvfb with SDL's software renderer: hidden for three frames, then
// shown at its content's size with something drawn, and ended by a pushed quit event; once
// settled it draws nothing until an event comes.
#include "launcher/launcher.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// The launcher shows a message box when SDL's video does not start, which no one would click
// here; a busy X server can refuse the connection for a moment, so the test asks first.
bool videoStarts() {
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (SDL_Init(SDL_INIT_VIDEO)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

} // namespace

TEST(LauncherWindowX11, ShownFittedAndDrawnFromFrameFour) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run by the launcher.window_x11 test)";
    ts2::test::TempFolder home;
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    ::unsetenv("WINEPREFIX");
    ASSERT_TRUE(videoStarts()) << SDL_GetError();
    int frames = 0, hiddenEarly = 0, shownLater = 0, drawn = 0;
    int width = 0, height = 0;
    const int rc = launcher::runWindow([&](SDL_Window* window, SDL_Renderer* renderer, int frame, launcher::Launcher&) {
        ++frames;
        const bool hidden = (SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN) != 0;
        if (frames <= 3 && hidden) ++hiddenEarly;
        if (frame == 4 && frames >= 6) {
            if (!hidden) ++shownLater;
            SDL_GetWindowSize(window, &width, &height);
            if (SDL_Surface* shot = SDL_RenderReadPixels(renderer, nullptr)) {
                SDL_Surface* rgba = SDL_ConvertSurface(shot, SDL_PIXELFORMAT_RGBA32);
                const auto* p = static_cast<const unsigned char*>(rgba->pixels);
                for (int y = 0; y < rgba->h; ++y)
                    for (int x = 0; x < rgba->w; ++x)
                        if (p[y * rgba->pitch + 4 * x] > 40) ++drawn;
                SDL_DestroySurface(rgba);
                SDL_DestroySurface(shot);
            }
            SDL_Event quit{};
            quit.type = SDL_EVENT_QUIT;
            SDL_PushEvent(&quit);
        }
        return frames < 50;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(hiddenEarly, 3);
    EXPECT_GE(shownLater, 1);
    EXPECT_GE(width, 760); // at least 760 pixels at scale 1
    EXPECT_GT(height, 200);
    EXPECT_LT(height, 1024);
    EXPECT_GT(drawn, 1000);
    EXPECT_LT(frames, 50); // the pushed quit event ended the loop
}

namespace {

// A second after the window shows, a second of idle is counted; then a wake-up event, and half a
// second later a quit event. Runs on SDL's timer thread.
struct IdleSteps {
    std::atomic<int> frames{0}, step{0}, atIdleStart{-1}, atIdleEnd{-1};
};

Uint32 idleStep(void* userData, SDL_TimerID, Uint32) {
    auto* s = static_cast<IdleSteps*>(userData);
    SDL_Event e{};
    switch (s->step++) {
    case 0: s->atIdleStart = s->frames.load(); return 1000;
    case 1:
        s->atIdleEnd = s->frames.load();
        e.type = SDL_EVENT_USER;
        SDL_PushEvent(&e);
        return 500;
    default:
        e.type = SDL_EVENT_QUIT;
        SDL_PushEvent(&e);
        return 0;
    }
}

} // namespace

TEST(LauncherWindowX11, IdleDrawsNothingUntilAnEvent) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run by the launcher.window_x11 test)";
    ts2::test::TempFolder home;
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
    ::unsetenv("WINEPREFIX");
    ASSERT_TRUE(videoStarts()) << SDL_GetError();
    IdleSteps steps;
    bool timerStarted = false;
    const int rc = launcher::runWindow([&](SDL_Window*, SDL_Renderer*, int frame, launcher::Launcher&) {
        ++steps.frames;
        if (frame == 4 && !timerStarted) timerStarted = SDL_AddTimer(1000, idleStep, &steps) != 0;
        return steps.frames < 500;
    });
    EXPECT_EQ(rc, 0);
    ASSERT_TRUE(timerStarted);
    ASSERT_GE(steps.atIdleEnd, 0) << "the quit event came before the idle second ended";
    EXPECT_EQ(steps.atIdleEnd - steps.atIdleStart, 0); // nothing drawn while idle
    EXPECT_GE(steps.frames - steps.atIdleEnd, 3);      // the event's frames, then the quit's
    EXPECT_LT(steps.frames, 500);
}
