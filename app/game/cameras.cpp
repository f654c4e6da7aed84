// The game's cameras beyond the orbit: the free camera switched on and off, its ground and bounds
// in the neighborhood and on a lot, the mouse look, and the lot orbit's goal kept above the ground.

#include "app/game/game.hpp"
#include "app/lot/shown_lot.hpp"

#include "diagnostics/log.hpp"
#include "platform/platform_window.hpp"
#include "scene/scene.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace app {

// Switches between the orbit and a free flying camera, moves the free camera every step, and turns
// mouse and key input into orbit changes. Switching on copies the orbit's pose into the free
// camera and hides the panels and pointer; switching off restores the saved neighborhood orbit or,
// on a lot, derives the orbit from where the flight ended. A step applies the pending mouse look
// first, then advances with a ground height callback and a bounds callback chosen by view. Drags
// and keys write targets and steps into the orbit, so running drags are cancelled before the free
// camera takes over.
void Game::toggleFreeCamera() {
    if (freeCamera) {
        if (orbitBeforeFreeCamera) {
            // A saved orbit means the flight began over the neighborhood, so the view returns to
            // where it was and the flight's end position is dropped.
            orbit = *orbitBeforeFreeCamera;
            orbitBeforeFreeCamera.reset();
            neighborhoodUi.setHidden(false);
        } else if (onLot) {
            // The two callbacks convert between world and lot coordinates, because on a lot the
            // orbit gets its pose from the flight. They hold copies of the transforms.
            const ts2::scene::Transform placement = shownLot->lotPlacement, inverse = shownLot->lotPlacement.inverse();
            freeCamera->handToOrbit(
                orbit,
                [inverse](const std::array<float, 3>& p) {
                    auto q = p;
                    inverse.apply(q, true);
                    return q;
                },
                [placement](const std::array<float, 3>& p) {
                    auto q = p;
                    placement.apply(q, true);
                    return q;
                });
            lotUi.setHidden(false);
        }
        // The free camera goes last, since handToOrbit above still reads its pose.
        freeCamera.reset();
        pendingLook.reset();
        ts2::platform::showCursor();
        return;
    }
    if (onLot) {
        if (!shownLot->lotCameraSettings || !orbit.settings) return;
        shownLot->pieMenu.close();
        // Cancelling a middle drag shows the pointer again, so this has to come before the
        // hideCursor at the end.
        cancelCameraDrags();
        freeCamera.emplace(*shownLot->lotCameraSettings);
        freeCamera->startFrom(orbit);
        // What the mouse pointed at goes: the free camera hides the pointer.
        shownLot->actionableObject = 0;
        shownLot->actionableIsSim = false;
        screen.setHoverLabel("");
        clearTip();
        lotUi.setHidden(true);
    } else if (neighborhoodShown) {
        if (!neighborhoodCameraSettings || !orbit.settings) return;
        cancelCameraDrags();
        orbitBeforeFreeCamera = orbit;
        freeCamera.emplace(*neighborhoodCameraSettings);
        freeCamera->startFrom(orbit);
        neighborhoodUi.showLotTip(0, 0, 0);
        neighborhoodUi.setHidden(true);
    } else {
        return;
    }
    ts2::platform::hideCursor();
}

// Turns the last pointer position into a turn of the camera, measured from the window's centre,
// then puts the pointer back there so that it never runs into an edge. In an 800 by 600 window a
// pending position of (410, 295) gives a look of (10, -5).
void Game::freeLook() {
    ts2::platform::Window* focus = ts2::platform::mouseFocusWindow();
    if (!focus || !pendingLook) {
        // Without a focused window the position is dropped, so that it cannot turn the camera
        // later.
        pendingLook.reset();
        return;
    }
    int w = 0, h = 0;
    focus->size(w, h);
    const auto [x, y] = *pendingLook;
    pendingLook.reset();
    const float dx = x - static_cast<float>(w / 2), dy = y - static_cast<float>(h / 2);
    // A move event caused by the warp itself lands on the centre and ends here. The integer halves
    // match those of the warp, so odd window sizes leave no remainder that would make the view
    // drift.
    if (dx == 0 && dy == 0) return;
    if (!freeCamera) return;
    freeCamera->look(dx, dy);
    focus->warpMouse(static_cast<float>(w / 2), static_cast<float>(h / 2));
}

// Builds a function that moves a point into the lot's rectangle, inset by the margin; a negative
// margin widens it. The clamping happens in lot coordinates so that it also fits a turned lot, and
// the point's own height is kept. Without a lot or a positive size the result is an empty
// function.
std::function<void(std::array<float, 3>&)> Game::keepNearLot(float margin) const {
    const float width = scene.lotSize[0], depth = scene.lotSize[1];
    if (!shownLot || !(width > 0) || !(depth > 0)) return {};
    const ts2::scene::Transform placement = shownLot->lotPlacement, inverse = shownLot->lotPlacement.inverse();
    return [=](std::array<float, 3>& p) {
        const float z = p[2];
        auto q = p;
        inverse.apply(q, true);
        // This form stays defined when the margin exceeds half the lot, where std::clamp would
        // have its limits reversed: width 10 and margin 6 give 4.
        q[0] = std::min(std::max(q[0], margin), width - margin);
        q[1] = std::min(std::max(q[1], margin), depth - margin);
        placement.apply(q, true);
        p = {q[0], q[1], z};
    };
}

// Takes a world position, samples the ground in lot coordinates on the shown storey, and carries
// the found height back through the placement, so that the result is a world height.
float Game::lotGround(float x, float y, std::array<float, 4>& corners, unsigned& counter) {
    // The free camera keeps above the same ground as the following orbit, with its own ring and counter.
    if (!shownLot) return kNoGround;
    const ts2::scene::Transform inverse = shownLot->lotPlacement.inverse();
    std::array<float, 3> p{x, y, 0};
    inverse.apply(p, true);
    p[2] = cameraGroundSample(shownLot->floorProbe, scene, shownLot->shownInstances, shownLot->lotPlacement,
                              storeys.storey, p[0], p[1], corners, counter)
               .value_or(kNoGround);
    shownLot->lotPlacement.apply(p, true);
    return p[2];
}

// Reads the height of the grid point at the lower corner of the cell, without blending: with a
// cell size of 10, x = 47 gives 4.7 and so column 4. Missing or inconsistent terrain counts as
// height 0.
float Game::hoodGround(float x, float y) const {
    float h = 0;
    // The size check makes the index below valid, since its largest value is width * height - 1.
    if (scene.terrain && scene.terrain->width > 1 && scene.terrain->height > 1 &&
        scene.terrain->heights.size() == static_cast<std::size_t>(scene.terrain->width) * scene.terrain->height) {
        const auto& t = *scene.terrain;
        // Clamping comes before the cast, because converting a negative float to an unsigned index
        // is undefined.
        const float gx = std::clamp(x / t.cellSize, 0.0f, static_cast<float>(t.width - 1));
        const float gy = std::clamp(y / t.cellSize, 0.0f, static_cast<float>(t.height - 1));
        h = t.heights[static_cast<std::size_t>(gy) * t.width + static_cast<std::size_t>(gx)];
    }
    return std::clamp(h, -200.0f, 10000.0f);
}

void Game::stepFreeCamera(float seconds) {
    if (!freeCamera) return;
    // The look goes first so that this step's movement already follows the new heading.
    freeLook();
    if (onLot) {
        const auto bounds = keepNearLot(freeCamera->constraintWidth);
        freeCamera->advance(
            seconds,
            [this](float x, float y, std::array<float, 4>& corners, unsigned& counter) {
                return lotGround(x, y, corners, counter);
            },
            bounds);
        return;
    }
    // The neighborhood's size is scaled by 10 into world units: a sizeX of 128 bounds x to 0
    // through 1280.
    const float width = 10.0f * static_cast<float>(neighborhood.stats.sizeX);
    const float height = 10.0f * static_cast<float>(neighborhood.stats.sizeY);
    freeCamera->advance(
        seconds, [this](float x, float y, std::array<float, 4>&, unsigned&) { return hoodGround(x, y); },
        [width, height](std::array<float, 3>& p) {
            p[0] = std::clamp(p[0], 0.0f, width);
            p[1] = std::clamp(p[1], 0.0f, height);
        });
}

void Game::lotGoalHeight() {
    if (!orbit.smoothFollow || !shownLot) return;
    followGround(orbit, shownLot->floorProbe, scene, shownLot->shownInstances, shownLot->lotPlacement, storeys.storey);
}

} // namespace app

namespace app {

// Returns true when the event belonged to a camera drag. Drags start only off the panels, but
// moves and releases are taken anywhere, so a drag can cross a panel and still end. With both
// buttons held, the middle drag gets the moves.
bool Game::cameraDrag(const ts2::platform::Event& e, float x, float y) {
    using ts2::platform::EventKind;
    // The clamp keeps the value inside the range of int, outside which the cast would be
    // undefined.
    const auto ui = [this](float v) { return static_cast<int>(std::clamp(v / uiScale, -1'000'000.0f, 1'000'000.0f)); };
    const bool overUi = screen.isOverUi(ui(x), ui(y));
    const auto centreOn = [&](int window) {
        screen.setPosition(window, ui(x) - screen.width(window) / 2, ui(y) - screen.height(window) / 2);
    };
    if (e.kind == EventKind::ButtonDown && e.button == 1 && !middleDrag && !overUi) {
        middleDrag = std::array<float, 2>{e.x, e.y};
        ts2::uiscript::Element element;
        element.attributes = {
            {"iid", "IGZWinBMP"},
            {"paint", "yes"},
            {"area", "(0,0,1,1)"},
            {"winflag_visible", "yes"},
            {"winflag_pbufftrans", "yes"},
            {"image", fmt::format("{{{:08x},{:08x}}}", 0x499DB772u, onLot ? 0xCF092010u : 0xCF092011u)}};
        middleDragWindow = screen.addWindows({element}, 0, 0, -1);
        screen.makePassive(middleDragWindow);
        // The window starts at one by one and takes its picture's size before it is centred, as
        // centring uses that size.
        if (const auto [w, h] = screen.pictureSize(middleDragWindow); w > 0 && h > 0)
            screen.setSize(middleDragWindow, w, h);
        centreOn(middleDragWindow);
        ts2::platform::hideCursor();
        return true;
    }
    if (e.kind == EventKind::MouseMove && middleDrag) {
        const float dx = x - (*middleDrag)[0], dy = y - (*middleDrag)[1];
        if (dx == 0 && dy == 0) return true;
        orbit.dragPixels[0] += rotateCameraSims1Mode ? -dx : dx;
        orbit.dragPixels[1] += dy;
        // The pointer goes back to where the drag began, so turning has no edge to hit. The move
        // this causes has no offset and is swallowed above.
        if (ts2::platform::Window* focus = ts2::platform::mouseFocusWindow())
            focus->warpMouse((*middleDrag)[0], (*middleDrag)[1]);
        return true;
    }
    if (e.kind == EventKind::ButtonUp && e.button == 1 && middleDrag) {
        ts2::platform::showCursor();
        middleDrag.reset();
        screen.destroyWindow(middleDragWindow);
        middleDragWindow = -1;
        return true;
    }
    if (e.kind == EventKind::ButtonDown && e.button == 2 && !overUi) {
        rightDrag = std::array<float, 2>{x, y};
        // A second press without a release in between would otherwise leave the earlier marker
        // window behind.
        screen.destroyWindow(rightDragWindow);
        rightDragWindow = screen.loadScript(0xA99D8A11, 0xFFFF8000, 0, 0, -1);
        screen.makePassive(rightDragWindow);
        centreOn(rightDragWindow);
        return true;
    }
    if (e.kind == EventKind::ButtonUp && e.button == 2 && rightDrag) {
        rightDrag.reset();
        orbit.panStep = {0, 0};
        screen.destroyWindow(rightDragWindow);
        rightDragWindow = -1;
        return true;
    }
    if (e.kind == EventKind::MouseMove && rightDrag) {
        const float dx = x - (*rightDrag)[0], dy = y - (*rightDrag)[1];
        // The offset is measured from the press point, which stays put, so a held offset keeps
        // panning. Up to 8 pixels on the larger axis is a dead zone: (6, -8) stops the pan, while
        // (9, 0) pans by (2.25, 0).
        if (std::max(std::fabs(dx), std::fabs(dy)) > 8) {
            orbit.dragPan(dx * 0.25f, dy * 0.25f, windowWidth, windowHeight);
            // Window y grows downward, so the angle is negated: a drag straight down gives minus a
            // quarter turn.
            if (cursors) cursors->setDragArrow(-std::atan2(dy, dx));
        } else {
            orbit.panStep = {0, 0};
            if (cursors) cursors->set(1);
        }
        return true;
    }
    return false;
}

// Ends both drags without a release event. The pointer is shown only if a middle drag had hidden
// it.
void Game::cancelCameraDrags() {
    rightDrag.reset();
    orbit.panStep = {0, 0};
    screen.destroyWindow(rightDragWindow);
    rightDragWindow = -1;
    if (middleDrag) {
        middleDrag.reset();
        screen.destroyWindow(middleDragWindow);
        middleDragWindow = -1;
        ts2::platform::showCursor();
    }
}

// Returns whether the key was used. Keys that need a lot return false elsewhere, leaving them to
// other handlers.
bool Game::storeyAndCameraKey(ts2::platform::Key key) {
    using ts2::platform::Key;
    switch (key) {
    case Key::R:
        if (!onLot) return false;
        // The roofs come and go with walls up.
        if (storeys.wallsCode == 0) storeys.setWalls(storeys.roofs ? 2 : 3);
        return true;
    case Key::Z:
    case Key::KeypadPlus:
    case Key::X:
    case Key::KeypadMinus: {
        if (!orbit.settings || orbit.settings->zoomTable.empty()) return true;
        const bool closer = key == Key::Z || key == Key::KeypadPlus;
        // In this state a closer key only clears the flag, and the zoom target stays as it is.
        if (closer && orbit.zoomMoved && orbit.blending) {
            orbit.zoomMoved = false;
            return true;
        }
        const auto& table = orbit.settings->zoomTable;
        // The row comes from the target distance, not the current one, so quick presses add up
        // while the camera is still gliding. Later rows are nearer, and the ends hold: the last of
        // 5 rows stays at index 4.
        int row = orbit.settings->zoomRow(orbit.distanceTarget);
        row = std::clamp(row + (closer ? 1 : -1), 0, static_cast<int>(table.size()) - 1);
        orbit.distanceTarget =
            std::clamp(table[static_cast<std::size_t>(row)].zoom, orbit.minDistance, orbit.maxDistance);
        return true;
    }
    case Key::Comma: orbit.rotateInput = -1; return true;
    case Key::Period: orbit.rotateInput = 1; return true;
    case Key::Tab:
    case Key::Home:
        if (!onLot) return false;
        // Adding 3 modulo 4 steps back by one without going negative, so 0 becomes 3.
        storeys.setWalls((storeys.walls() + 3) % 4);
        return true;
    case Key::End:
        if (!onLot) return false;
        storeys.setWalls((storeys.walls() + 1) % 4);
        return true;
    case Key::PageUp:
    case Key::PageDown:
        if (!onLot) return false;
        stepStorey(key == Key::PageUp ? 1 : -1);
        return true;
    default: return false;
    }
}

void Game::stepStorey(int steps) { storeys.changeStorey(steps, orbit); }

} // namespace app
