// The orbit camera's steps, its view and its mouse handling.

#include "app/camera/orbit.hpp"

#include "platform/platform_window.hpp"
#include "scene/scene.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace app {

namespace {

using ts2::platform::Key;
constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
constexpr float kStep = 1.0f / 120.0f;

struct PanKey {
    Key key;
    int axis;
    float value;
};
// The place in this table is also the place in keyHeld, so both need the same length. W and Up are
// -1 because the value goes through dragPan as a downward pixel offset, where a negative one moves
// the view forward.
constexpr std::array<PanKey, 8> kPanKeys{{{Key::D, 0, 1},
                                          {Key::Right, 0, 1},
                                          {Key::A, 0, -1},
                                          {Key::Left, 0, -1},
                                          {Key::S, 1, 1},
                                          {Key::Down, 1, 1},
                                          {Key::W, 1, -1},
                                          {Key::Up, 1, -1}}};

float dot(const Vec3f& a, const Vec3f& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

} // namespace

// The share is 2% of the difference per millisecond, divided by `steps`, which must not be zero.
// From 0 to 10 in 8 ms with 5 steps the value moves 8 * 10 * 0.02 / 5 = 0.32. Squares are compared
// so that the sign of the difference does not matter.
void stepTowardValue(float& value, float goal, unsigned milliseconds, float steps, float minimum) {
    const float d = goal - value;
    const float p = static_cast<float>(milliseconds) * d * 0.02f / steps;
    if (minimum * minimum > p * p) {
        // With a minimum of 0.02, a difference of 0.03 is cut by 0.02 and the remaining 0.01 then
        // snaps. The goal is thus reached exactly, which tests for zero elsewhere rely on.
        if (minimum * minimum >= d * d) value = goal;
        else value += d > 0 ? minimum : -minimum;
    } else {
        if (p * p > d * d) value = goal;
        else value += p;
    }
}

// The limits apply to the length of the move, not to each axis, so the point travels in a straight
// line to its goal.
void stepToward(Vec3f& value, const Vec3f& goal, unsigned milliseconds, float steps, float minimum) {
    const Vec3f d{goal[0] - value[0], goal[1] - value[1], goal[2] - value[2]};
    const float k = static_cast<float>(milliseconds) * 0.02f / steps;
    const Vec3f p{k * d[0], k * d[1], k * d[2]};
    const float pp = dot(p, p), dd = dot(d, d), mm = minimum * minimum;
    if (pp >= mm) {
        if (dd < pp) value = goal;
        else
            for (int i = 0; i < 3; ++i) value[i] += p[i];
    } else {
        if (dd <= mm) {
            value = goal;
        } else {
            const float s = minimum / std::sqrt(dd);
            for (int i = 0; i < 3; ++i) value[i] += d[i] * s;
        }
    }
}

float wrapAngle(float angle) {
    if (!std::isfinite(angle)) return 0;
    // fmod keeps the sign of the angle, so -pi/2 stays negative here and becomes 3 pi/2 by the
    // next line.
    float w = std::fmod(angle, kTwoPi);
    if (w < 0) w += kTwoPi;
    // A tiny negative angle plus 2 pi can round to 2 pi itself, which lies outside the range.
    if (!(w < kTwoPi)) return 0;
    return w;
}

void Orbit::applyDrift(const ts2::scene::CameraDrift::Step& step) {
    if (step.segmentStarted) {
        // view() adds yawOffset to the heading, so the offset moves into yaw and into both older
        // headings it blends from. Leaving one out would make the picture jump when the offset is
        // cleared.
        yaw = wrapAngle(yaw + yawOffset);
        prevFromYaw = wrapAngle(prevFromYaw + yawOffset);
        yawTarget = wrapAngle(yawTarget + yawOffset);
        if (blending) from[3] = wrapAngle(from[3] + yawOffset);
        yawOffset = 0;
    }
    if (step.hasYaw) yawOffset = step.yaw;
    if (step.hasPosition && goal) {
        // The callback runs while `goal` still holds the old point; the new one is passed to it.
        if (onGoalChanged) onGoalChanged(step.position);
        goal = step.position;
    }
}

bool Orbit::held(Key key) const { return keyDown ? keyDown(key) : ts2::platform::isKeyDown(key); }

ts2::render::Camera Orbit::view() const {
    ts2::render::Camera c;
    Vec3f t = target;
    float y = yaw + yawOffset, p = pitch, r = distance;
    if (blending && blend < 1) {
        // `from` holds target, yaw, pitch and distance as they were before the last fixed step.
        for (int i = 0; i < 3; ++i) t[i] = from[i] + (t[i] - from[i]) * blend;
        r = from[5] + (r - from[5]) * blend;
        p = from[4] + (p - from[4]) * blend;
        // remainder gives the short way round: from 6.2 to 0.1 it is about 0.18, not -6.1.
        const float d = std::remainder(yaw - from[3], kTwoPi);
        const float e = std::remainder(prevFromYaw - from[3], kTwoPi);
        // The heading runs from the middle of the previous step's turn to the middle of the last
        // one's. At blend 0 it is from[3] + e/2 and at blend 1 from[3] + d/2, so each step's end
        // meets the next one's start.
        y = from[3] + yawOffset + e / 2 + (d - e) / 2 * blend;
    }
    c.target = {t[0], t[1], t[2] + heightOffset};
    c.far = std::max(3 * r, minFar);
    if (settings && !settings->zoomTable.empty()) {
        c.horizontalFov = settings->secondColumnAt(r) * kPi / 180;
        c.near = settings->thirdColumnAt(r);
        // The far plane comes from the table's first row at every distance, replacing the one
        // worked out above.
        c.far = settings->zoomTable.front().farClip;
    }
    c.eye = {c.target[0] + std::cos(p) * r * std::cos(y), c.target[1] + std::cos(p) * r * std::sin(y),
             c.target[2] + std::sin(p) * r};
    return c;
}

void Orbit::setDistance(float d) {
    distance = std::min(std::max(d, minDistance), maxDistance);
    // With settings the pitch follows from distance and tilt, so this must run after a change of
    // either.
    if (settings) pitch = settings->pitchAt(distance, tilt) * kPi / 180;
}

void Orbit::pan(float a, float b) {
    // In following mode only the goal moves, and the fixed steps bring the target after it.
    Vec3f& p = goal ? *goal : target;
    p[0] += -std::sin(yaw) * a - std::cos(yaw) * b;
    p[1] += std::cos(yaw) * a - std::sin(yaw) * b;
}

void Orbit::dragPan(float dx, float dy, int width, int height) {
    const ts2::render::Camera c = view();
    const float h = static_cast<float>(std::max(height, 1));
    const float fov = c.horizontalFov > 0 ? 2 * std::atan(std::tan(c.horizontalFov / 2) / (width / h)) : c.verticalFov;
    // Ground units per pixel at the target's distance. A vertical angle of 90 degrees, distance 30
    // and a height of 600 give 2 * 30 / 600 = 0.1.
    const float u = std::tan(fov / 2) * 2 * distance / h;
    const float px = dx * u, py = -dy * u;
    panStep = {-std::sin(yaw) * px - std::cos(yaw) * py, std::cos(yaw) * px - std::sin(yaw) * py};
    // Panning by hand ends the following of a point; otherwise the next step could pull the goal
    // back.
    follow = nullptr;
}

void Orbit::update(float dt, int width, int height, const std::function<void()>& beforeStep) {
    if (!goal) {
        if (!textHasKeys) {
            const float s = distance * 0.8f * dt;
            const float right = held(Key::D) || held(Key::Right), left = held(Key::A) || held(Key::Left);
            const float forward = held(Key::W) || held(Key::Up), back = held(Key::S) || held(Key::Down);
            pan((right - left) * s, (forward - back) * s);
            const bool out = held(Key::X) || held(Key::Minus) || held(Key::KeypadMinus);
            const bool in = held(Key::Z) || held(Key::Equals) || held(Key::KeypadPlus);
            // The exponential makes the zoom the same however the time is split into frames.
            if (out != in) setDistance(std::exp((float(out) - float(in)) * 1.5f * dt) * distance);
        }
        yaw += (1 - std::exp(-12 * dt)) * (yawTarget - yaw);
        return;
    }
    frameTimes[frameTimeIndex] = dt;
    frameTimeIndex = (frameTimeIndex + 1) % 8;
    float a = 0;
    for (float t : frameTimes) a += t;
    a /= 8;
    // The share of an average frame that one fixed step covers: 0.5 at 60 frames a second, so a
    // frame's drag is spread over two steps.
    const float q = std::min(1.0f, kStep / std::max(kStep, a));
    for (int axis = 0; axis < 2; ++axis) {
        // Only whole scaled steps are taken and the rest stays for later: 7 pixels at scale 2
        // round to 4 steps and leave -1 pixel.
        const float n = std::round(dragPixels[axis] / displayScale);
        dragPixels[axis] -= n * displayScale;
        // Once the pointer rests on an axis, what is left of its drag goes into the target at
        // once, as the rate becomes zero and no step would take it.
        if (n == 0) {
            dragTaken[axis] = 0;
            if (axis == 0) yawTarget = wrapAngle(yawTarget + std::clamp(dragSteps[0] * 0.003f, -3.0f, 3.0f));
            else tiltTarget = std::clamp(tiltTarget - dragSteps[1] * 0.005f, 0.0f, 1.0f);
            dragSteps[axis] = 0;
        }
        dragSteps[axis] += n;
        dragRate[axis] = std::fabs(n) * q;
    }
    // The averaged frame time is added, not dt, so a single uneven frame shows less in the motion.
    stepTime += a;
    while (stepTime >= 0.008333334f) {
        stepTime -= 0.008333334f;
        if (beforeStep) beforeStep();
        // Must be read before `from` is overwritten. With no blend running the present yaw stands
        // in, so the first step shows no earlier turn.
        prevFromYaw = blending ? from[3] : yaw;
        from = {target[0], target[1], target[2], yaw, pitch, distance};
        blending = true;
        // Steps take whole milliseconds, so the fraction is carried over: mostly 8, and about
        // every third step 9.
        msRemainder += 8.333333333333334;
        const double whole = std::floor(msRemainder);
        msRemainder -= whole;
        fixedStep(static_cast<unsigned>(whole), width, height);
        if (!goal) break;
    }
    blend = stepTime / kStep;
}

void Orbit::fixedStep(unsigned ms, int width, int height) {
    const bool keys = keysEnabled && !textHasKeys && !modalOpen;
    if (keys) {
        for (std::size_t r = 0; r < kPanKeys.size(); ++r) {
            const bool now = held(kPanKeys[r].key);
            // The axis changes only when a key goes down or up, so the latest press wins: with D
            // held, pressing A gives -1.
            if (now != keyHeld[r]) {
                keyHeld[r] = now;
                keyAxis[kPanKeys[r].axis] = now ? kPanKeys[r].value : 0;
            }
        }
    }
    stepToward(keyPanVelocity, {translationSpeed * keyAxis[0], translationSpeed * keyAxis[1], 0}, ms,
               translationLerpSteps, translationLerpMinChange);
    if (keyPanVelocity[0] == 0 && keyPanVelocity[1] == 0) {
        // Only a pan that the keys began is cleared here; a panStep set by a direct dragPan call
        // is left alone.
        if (keyPanActive) {
            panStep = {0, 0};
            keyPanActive = false;
        }
    } else {
        dragPan(keyPanVelocity[0] * displayScale, keyPanVelocity[1] * displayScale, width, height);
        keyPanActive = true;
    }
    if (keys) {
        const bool out =
            (held(Key::X) && !gameKeys) || ((held(Key::Minus) || held(Key::KeypadMinus)) && !keypadZoomKeys);
        const bool in = held(Key::Equals) || (held(Key::Z) && !gameKeys) || (held(Key::KeypadPlus) && !keypadZoomKeys);
        if (out != in)
            distanceTarget = std::clamp(std::exp((float(out) - float(in)) * 1.5f * ms / 1000.0f) * distanceTarget,
                                        minDistance, maxDistance);
    }
    if (zoomButton != 0) {
        // The added 10 keeps the steps from shrinking away close up. At 30, with a scale of 0.04
        // and the button at 1, one step adds 1.6.
        distanceTarget =
            std::clamp(zoomButton * zoomScale * (distanceTarget + 10) + distanceTarget, minDistance, maxDistance);
        zoomMoved = true;
    }
    if (gameKeys) {
        const int m = std::clamp((keys ? rotateInput : 0) + rotateButton, -1, 1);
        stepTowardValue(rotationRate, m * rotationSpeed, ms, rotationLerpSteps, rotationLerpMinChange);
        // A rate below 1 turns nothing. The target is set ahead of the present yaw, not of the old
        // target, so the lead does not pile up: a rate of 200 keeps it 0.6 radians ahead.
        if (std::trunc(rotationRate) != 0)
            yawTarget = wrapAngle(yaw + std::clamp(std::trunc(rotationRate) * 0.003f, -3.0f, 3.0f));
    }
    for (int axis = 0; axis < 2; ++axis) {
        const float k = std::clamp(dragSteps[axis], -dragRate[axis], dragRate[axis]);
        dragSteps[axis] -= k;
        dragTaken[axis] += k;
    }
    // Drag acts at most every second step; what the step between takes stays in dragTaken for the
    // next turn.
    if (dragApplied) {
        dragApplied = false;
    } else if (dragTaken[0] != 0 || dragTaken[1] != 0) {
        float tx = dragTaken[0], ty = dragTaken[1];
        dragTaken = {0, 0};
        dragApplied = true;
        if (tx != 0 && ty != 0) {
            // Only the stronger axis acts, so a drag of 10 by 4 turns without tilting; equal
            // amounts do both.
            const float ratio = std::fabs(tx / ty);
            if (ratio > 1) ty = 0;
            else if (ratio < 1) tx = 0;
        }
        if (tx != 0) yawTarget = wrapAngle(yaw + std::clamp(tx * 0.003f, -3.0f, 3.0f));
        if (ty != 0) tiltTarget = std::clamp(tilt - ty * 0.005f, 0.0f, 1.0f);
    }
    yaw = wrapAngle(yaw);
    const float d = std::remainder(wrapAngle(yawTarget) - yaw, kTwoPi);
    // The goal is given as yaw plus the short way round, so the easing crosses zero without a full
    // turn. The result may leave [0, 2 pi) until the next step wraps it.
    stepTowardValue(yaw, yaw + d, ms, 8, defaultMinChange);
    stepTowardValue(tilt, tiltTarget, ms, 7, defaultMinChange);
    float dist = distance;
    stepTowardValue(dist, distanceTarget, ms, 5, defaultMinChange);
    // Runs even when the distance is unchanged, because the tilt eased above reaches the pitch
    // only through here.
    setDistance(dist);
    // The goal is kept five pan steps ahead of the target itself, so it runs on for as long as
    // panStep stays set.
    if (std::hypot(panStep[0], panStep[1]) > 0.001f) {
        (*goal)[0] = target[0] + 5 * panStep[0];
        (*goal)[1] = target[1] + 5 * panStep[1];
        if (onGoalChanged) onGoalChanged(*goal);
    }
    if (follow && width > 0 && height > 0) {
        if (const auto point = follow()) {
            // view() adds heightOffset to the target, so it is taken off here to compare both
            // points on the same footing.
            const Vec3f q{(*point)[0], (*point)[1], (*point)[2] - heightOffset};
            const ts2::render::Camera c = view();
            const auto a = c.project(width, height, *goal);
            const auto b = c.project(width, height, q);
            // Unless following is tight, the point may wander 30 scaled pixels from the goal on
            // screen before the goal moves. The goal's height is not touched.
            if (followTight || std::hypot(a[0] - b[0], a[1] - b[1]) > 30 * displayScale) {
                (*goal)[0] = q[0];
                (*goal)[1] = q[1];
                if (onGoalChanged) onGoalChanged(*goal);
            }
        }
    }
    // Comes after panning and following have written the goal and before the target eases toward
    // it, so neither can lead the camera past the limits.
    if (constraint) constraint(*goal);
    stepToward(target, *goal, ms, 7, follow && followTight ? 0.0f : defaultMinChange);
}

bool Orbit::handleEvent(const ts2::platform::Event& e) {
    using ts2::platform::EventKind;
    if (e.kind == EventKind::MouseMove && (e.buttons & 2)) {
        // The turn is swallowed but not applied, since in this mode headings change through the
        // fixed steps.
        if (goal) return true;
        // Both are set together, or update() would ease the yaw back to the old target.
        yaw = yawTarget = yaw - e.dx * 0.005f;
        if (!settings) pitch = std::clamp(pitch + e.dy * 0.005f, 0.05f, 1.55f);
        return true;
    }
    if (e.kind == EventKind::MouseMove && (e.buttons & 4)) {
        if (goal) return false;
        const float b = distance * 0.0015f;
        target[0] += -std::sin(yaw) * (-e.dx * b) - std::cos(yaw) * (e.dy * b);
        target[1] += std::cos(yaw) * (-e.dx * b) - std::sin(yaw) * (e.dy * b);
        return true;
    }
    if (e.kind == EventKind::Wheel) {
        if (goal) {
            // One notch takes a tenth of the distance plus 10: from 30 to 26. The fixed steps then
            // ease the distance there.
            distanceTarget =
                std::clamp(distanceTarget - (distanceTarget + 10) * e.wheel * 5 * 0.02f, minDistance, maxDistance);
            zoomMoved = true;
        } else {
            setDistance(std::pow(0.9f, e.wheel) * distance);
        }
        return true;
    }
    return false;
}

void frameScene(const ts2::scene::Scene& scene, Orbit& orbit) {
    // Each instance counts with the middle of its mesh's vertices, placed: lot scenes keep their
    // parts in world coordinates under an identity placement, so the placement alone would aim
    // every lot at the world's origin.
    std::vector<std::optional<Vec3f>> middles(scene.meshes.size());
    // Worked out once for each mesh and kept, as several instances may share one. A mesh without
    // vertices counts as its own origin.
    auto middleOf = [&](std::size_t m) -> const std::optional<Vec3f>& {
        auto& slot = middles[m];
        if (slot) return slot;
        Vec3f lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        bool any = false;
        for (const auto& part : scene.meshes[m].parts) {
            for (std::size_t k = 0; k + 2 < part.positions.size(); k += 3) {
                for (int i = 0; i < 3; ++i) {
                    lo[i] = std::min(lo[i], part.positions[k + static_cast<std::size_t>(i)]);
                    hi[i] = std::max(hi[i], part.positions[k + static_cast<std::size_t>(i)]);
                }
                any = true;
            }
        }
        slot = any ? Vec3f{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2} : Vec3f{0, 0, 0};
        return slot;
    };
    Vec3f lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    bool any = false;
    for (const auto& instance : scene.instances) {
        if (instance.mesh < 0 || static_cast<std::size_t>(instance.mesh) >= scene.meshes.size()) continue;
        const auto m = static_cast<std::size_t>(instance.mesh);
        // Water lies below the ground it fills (a pond, the sea): it would pull the view under the lot.
        const std::string& name = scene.meshes[m].name;
        if (name == "terrain" || name.find("water") != std::string::npos) continue;
        Vec3f t = *middleOf(m);
        instance.placement.apply(t, true);
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], t[i]);
            hi[i] = std::max(hi[i], t[i]);
        }
        any = true;
    }
    // With nothing to aim at, the orbit keeps its former view.
    if (!any) return;
    orbit.target = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    float extent = std::max(hi[0] - lo[0], hi[1] - lo[1]);
    // A lot is shown whole and in the middle, wherever its objects stand on it.
    if (scene.lotSize[0] > 0 && scene.lotSize[1] > 0) {
        orbit.target[0] = scene.lotSize[0] / 2;
        orbit.target[1] = scene.lotSize[1] / 2;
        // The larger side counts, so a 30 by 20 lot whose objects spread no wider is seen from 1.2
        // * 30 = 36.
        extent = std::max({extent, scene.lotSize[0], scene.lotSize[1]});
    }
    // Written directly, so the distance limits and the pitch of setDistance() are not applied
    // here.
    orbit.distance = std::max(1.2f * extent, 10.0f);
}

} // namespace app
