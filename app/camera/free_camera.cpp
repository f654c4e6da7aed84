// The free camera and the floor probe.

#include "app/camera/free_camera.hpp"

#include "scene/scene.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace app {

namespace {

constexpr float kDegree = 0.017453292f;
// The free camera's yaw runs a quarter turn ahead of the orbit's; startFrom adds this and
// handToOrbit takes it off again.
constexpr float kQuarterTurn = 1.5707964f;

float param(const ts2::content::CameraSettings& s, const char* name, float fallback) {
    const auto it = s.params.find(name);
    return it == s.params.end() ? fallback : it->second;
}

// The two settings count only as a pair: if either is missing, both defaults are used. The step
// count is cut to a whole number of at least 1, so 7.9 gives 7 and 0.4 gives 1.
FreeCamera::Smoothing smoothing(const ts2::content::CameraSettings& s, const char* steps, const char* change,
                                float defaultSteps, float defaultChange) {
    const auto a = s.params.find(steps), b = s.params.find(change);
    if (a == s.params.end() || b == s.params.end()) return {defaultSteps, defaultChange};
    return {std::max(1.0f, std::trunc(a->second)), b->second};
}

Quat normalized(Quat q) {
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // Written as a negation so that a NaN length also ends in the identity rotation.
    if (!(length > 0)) return {1, 0, 0, 0};
    for (float& c : q) c /= length;
    return q;
}

} // namespace

// Quaternion in the order w, x, y, z: pitch about the x axis first, then yaw about the vertical z
// axis. The half angles make yaw and yaw plus a full turn opposite quaternions for the same
// rotation.
Quat rotationOf(float yaw, float pitch) {
    const float cp = std::cos(pitch / 2), sp = std::sin(pitch / 2), cy = std::cos(yaw / 2), sy = std::sin(yaw / 2);
    return {cp * cy, sp * cy, sp * sy, cp * sy};
}

// Where the rotation takes the +y axis. For a quaternion from rotationOf this is (-sin yaw · cos
// pitch, cos yaw · cos pitch, sin pitch), so a positive pitch looks up. The formula expects unit
// length.
std::array<float, 3> forwardOf(const Quat& q) {
    const float w = q[0], x = q[1], y = q[2], z = q[3];
    // The rotation matrix's second column.
    return {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
}

// Angles are given in degrees and kept in radians. Fields of view outside 0 to 180 are dropped,
// and an empty list gets one entry of 60 degrees, so zoomStep has an entry to index.
FreeCamera::FreeCamera(const ts2::content::CameraSettings& s) {
    for (const auto& row : s.zoomTable)
        if (std::isfinite(row.fov) && row.fov > 0 && row.fov < 180) fieldsOfView.push_back(row.fov * kDegree);
    if (fieldsOfView.empty()) fieldsOfView.push_back(1.0471976f);
    if (s.hasFixedClip) {
        nearClip = std::max(0.001f, s.fixedNear);
        farClip = std::max(2 * nearClip, s.fixedFar);
    }
    headingSensitivity = param(s, "mouseheadingsensitivity", 0.0045f);
    pitchSensitivity = param(s, "mousepitchsensitivity", 0.001f);
    upperPitchLimit = param(s, "upperpitchlimit", 30.0f) * kDegree;
    lowerPitchLimit = param(s, "lowerpitchlimit", 30.0f) * kDegree;
    minHeight = param(s, "mincameraheight", 1.0f);
    maxHeight = std::max(minHeight, param(s, "maxcameraheight", 100.0f));
    speed = param(s, "maxvelocity", 10.0f);
    slowFactor = param(s, "velocitysensitivitymin", 0.25f);
    longestStep = std::max(1.0f, param(s, "ticklimit", 50.0f));
    constraintWidth = param(s, "constraintwidth", 0.0f);
    const float d = param(s, "defaultminchange", 0.5f);
    translationSmoothing = smoothing(s, "translationsteps", "translationminchange", 100, d);
    orientationSmoothing = smoothing(s, "orientationsteps", "orientationminchange", 10, d);
    velocitySmoothing = smoothing(s, "velocitysteps", "velocityminchange", 5, d);
    fovSmoothing = smoothing(s, "fovsteps", "fovminchange", 30, d);
}

// A limit of 0 means no limit on that side. The lower limit is stored as a positive angle, so 30
// degrees allows looking down to -30.
float FreeCamera::limitPitch(float p) const {
    if (upperPitchLimit != 0) p = std::min(p, upperPitchLimit);
    if (lowerPitchLimit != 0) p = std::max(p, -lowerPitchLimit);
    return p;
}

// Takes over the orbit's view without a jump: current, wanted and previous values are set equal,
// so there is nothing left to glide or blend.
void FreeCamera::startFrom(const Orbit& orbit) {
    const ts2::render::Camera v = orbit.view();
    position = previousPosition = target = v.eye;
    const float f = v.horizontalFov > 0 ? v.horizontalFov : v.verticalFov;
    zoomStep = 0;
    // Ends on the last entry not above the current field of view, or 0 if there is none. With
    // entries 0.5 and 1.0 and a view of 0.7, zoomStep is 0.
    for (std::size_t i = 0; i < fieldsOfView.size(); ++i)
        if (f >= fieldsOfView[i]) zoomStep = static_cast<int>(i);
    fieldOfView = wantedFieldOfView = previousFieldOfView = f;
    yaw = orbit.yaw + kQuarterTurn;
    // The orbit counts looking down as positive and this camera as negative, hence the sign.
    pitch = limitPitch(-orbit.pitch);
    orientation = wantedOrientation = previousOrientation = rotationOf(yaw, pitch);
    velocity = wantedVelocity = input = {0, 0, 0};
    positionCache = targetCache = {-200, -200, -200, -200};
    blending = false;
    blend = 1;
    accumulator = 0;
    msCarry = 0;
}

void FreeCamera::step(unsigned ms, const GroundFunction& ground, const BoundsFunction& bounds) {
    // Moves faster the higher the camera is over the ground, using the height fraction left by the
    // previous step. With a slowFactor of 0.25 and a fraction of 0.5 the factor is 0.625, so a
    // speed of 10 becomes 6.25.
    const float factor = (1 - slowFactor) * heightFraction + slowFactor;
    for (int i = 0; i < 3; ++i)
        wantedVelocity[static_cast<std::size_t>(i)] = speed * input[static_cast<std::size_t>(i)] * factor;
    // The target runs ahead of the position by the smoothed velocity, turned to the heading:
    // velocity[1] goes along the view, velocity[0] to its right, velocity[2] straight up. With no
    // input the target stays put and the position glides up to it.
    if (wantedVelocity != std::array<float, 3>{0, 0, 0}) {
        const auto f = forwardOf(orientation);
        target = {position[0] + velocity[0] * f[1] + velocity[1] * f[0],
                  position[1] - velocity[0] * f[0] + velocity[1] * f[1], position[2] + velocity[2]};
        if (bounds) bounds(target);
    }
    stepToward(position, target, ms, translationSmoothing.steps, translationSmoothing.minChange);

    Quat diff;
    float length = 0;
    for (int i = 0; i < 4; ++i) {
        diff[static_cast<std::size_t>(i)] =
            wantedOrientation[static_cast<std::size_t>(i)] - orientation[static_cast<std::size_t>(i)];
        length += diff[static_cast<std::size_t>(i)] * diff[static_cast<std::size_t>(i)];
    }
    length = std::sqrt(length);
    // The share of the remaining difference to cover now. With 8 ms and 10 steps it is 0.016.
    const float fraction = static_cast<float>(ms) * 0.02f / std::max(orientationSmoothing.steps, 1e-6f);
    const float stepLength = length * fraction;
    // Three cases: a share of the difference while that is at least minChange; a jump to the end
    // when no more than minChange is left; otherwise a fixed move of minChange. The minimum makes
    // the turn finish instead of creeping ever closer.
    if (stepLength >= orientationSmoothing.minChange) {
        if (length <= stepLength) orientation = wantedOrientation;
        else
            for (int i = 0; i < 4; ++i)
                orientation[static_cast<std::size_t>(i)] += diff[static_cast<std::size_t>(i)] * fraction;
    } else if (length <= orientationSmoothing.minChange) {
        orientation = wantedOrientation;
    } else {
        for (int i = 0; i < 4; ++i)
            orientation[static_cast<std::size_t>(i)] +=
                diff[static_cast<std::size_t>(i)] / length * orientationSmoothing.minChange;
    }
    // Adding to the four components separately breaks the unit length that forwardOf relies on.
    orientation = normalized(orientation);

    stepToward(velocity, wantedVelocity, ms, velocitySmoothing.steps, velocitySmoothing.minChange);
    stepTowardValue(fieldOfView, wantedFieldOfView, ms, fovSmoothing.steps, fovSmoothing.minChange);

    // The ground function is required, while an empty bounds function just means no bounds.
    if (!ground) throw std::bad_function_call();
    const float g = ground(position[0], position[1], positionCache, counter);
    if (position[2] > g + maxHeight) position[2] = g + maxHeight;
    else if (position[2] < g + minHeight) position[2] = g + minHeight;
    // The fraction runs from 0 at minHeight to 1 at maxHeight: with 1 and 100, a camera 50.5 over
    // the ground gets 0.5. Equal limits would divide by zero, so the old fraction is kept then.
    if (minHeight < maxHeight) {
        const float h = (position[2] - g - minHeight) / (maxHeight - minHeight);
        if (h >= 0 && h <= 1) heightFraction = h;
    }
    // The target is held to the same limits over its own ground, or it would keep pulling the
    // position out of them. It has its own cache so that its samples don't mix with the
    // position's.
    const float gt = ground(target[0], target[1], targetCache, counter);
    if (target[2] > gt + maxHeight) target[2] = gt + maxHeight;
    else if (target[2] < gt + minHeight) target[2] = gt + minHeight;
}

// Runs the motion in fixed steps of 1/120 second, whatever the frame rate. At most 0.1 second is
// taken per call, so a long pause costs about twelve steps and not a burst of catching up.
void FreeCamera::advance(float seconds, const GroundFunction& ground, const BoundsFunction& bounds) {
    accumulator += std::min(seconds, 0.1f);
    constexpr float kStep = 0.008333334f;
    while (accumulator >= kStep) {
        accumulator -= kStep;
        // The state before the step is kept so that view can blend from it to the new one.
        previousPosition = position;
        previousOrientation = orientation;
        previousFieldOfView = fieldOfView;
        blending = true;
        // A step lasts 8.33 ms but step takes whole milliseconds. The remainder is carried over,
        // so most steps get 8 and about every third gets 9.
        msCarry += 8.333333333333334;
        const double whole = std::floor(msCarry);
        msCarry -= whole;
        step(static_cast<unsigned>(std::min(whole, static_cast<double>(static_cast<int>(longestStep)))), ground,
             bounds);
    }
    // The time left over as a part of a step, used by view as the blend weight.
    blend = accumulator / kStep;
}

// Returns whether the key belongs to the camera, for presses and releases alike. Movement keys set
// their axis rather than add to it, so the last event on an axis decides its value.
bool FreeCamera::key(ts2::platform::Key physical, bool down) {
    using ts2::platform::Key;
    const float v = down ? 1.0f : 0.0f;
    switch (physical) {
    case Key::A: input[0] = -v; return true;
    case Key::D: input[0] = v; return true;
    case Key::S: input[1] = -v; return true;
    case Key::W: input[1] = v; return true;
    case Key::Q: input[2] = -v; return true;
    case Key::E: input[2] = v; return true;
    case Key::X:
    case Key::KeypadMinus:
    case Key::Minus:
        // Only the wanted field of view changes; step glides to it. At the end of the list the key
        // is still taken but nothing moves.
        if (down && zoomStep + 1 < static_cast<int>(fieldsOfView.size()))
            wantedFieldOfView = fieldsOfView[static_cast<std::size_t>(++zoomStep)];
        return true;
    case Key::Z:
    case Key::KeypadPlus:
    case Key::Equals:
        if (down && zoomStep > 0) wantedFieldOfView = fieldsOfView[static_cast<std::size_t>(--zoomStep)];
        return true;
    default: return false;
    }
}

void FreeCamera::look(float dx, float dy) {
    if (dx == 0 && dy == 0) return;
    // The yaw is not wrapped on purpose of continuity: wrapping would flip the sign of the
    // quaternion from rotationOf, and step, which compares components, would take the flipped one
    // for a distant rotation.
    yaw -= dx * headingSensitivity;
    pitch = limitPitch(pitch - dy * pitchSensitivity);
    wantedOrientation = rotationOf(yaw, pitch);
}

// Blends the last two steps by the leftover time, so the picture moves smoothly between fixed
// steps. With positions 2 and 4 and a blend of 0.25 the eye is at 2.5.
ts2::render::Camera FreeCamera::view() const {
    std::array<float, 3> p = position;
    Quat q = orientation;
    float f = fieldOfView;
    if (blending && blend < 1) {
        for (int i = 0; i < 3; ++i)
            p[static_cast<std::size_t>(i)] =
                (position[static_cast<std::size_t>(i)] - previousPosition[static_cast<std::size_t>(i)]) * blend +
                previousPosition[static_cast<std::size_t>(i)];
        for (int i = 0; i < 4; ++i)
            q[static_cast<std::size_t>(i)] =
                (orientation[static_cast<std::size_t>(i)] - previousOrientation[static_cast<std::size_t>(i)]) * blend +
                previousOrientation[static_cast<std::size_t>(i)];
        // A straight blend of two unit quaternions is shorter than unit length.
        q = normalized(q);
        f = (fieldOfView - previousFieldOfView) * blend + previousFieldOfView;
    }
    const auto forward = forwardOf(q);
    ts2::render::Camera camera;
    camera.eye = p;
    camera.target = {p[0] + forward[0], p[1] + forward[1], p[2] + forward[2]};
    camera.verticalFov = 0.7f;
    camera.horizontalFov = f;
    camera.far = farClip;
    return camera;
}

// Finds an orbit that looks about the same way from about the same place. The pitch and distance
// are held to what the orbit's settings allow, so the view can shift. Without settings or zoom
// rows the orbit is left untouched.
void FreeCamera::handToOrbit(Orbit& orbit,
                             const std::function<std::array<float, 3>(const std::array<float, 3>&)>& toLot,
                             const std::function<std::array<float, 3>(const std::array<float, 3>&)>& toWorld) const {
    if (!orbit.settings || orbit.settings->zoomTable.empty()) return;
    const auto& last = orbit.settings->zoomTable.back();
    const auto p0 = toLot(position);
    // The downward pitch in degrees, held between the last zoom row's two pitches.
    float c = -pitch / kDegree;
    c = c > last.secondPitch ? last.secondPitch : std::max(c, last.firstPitch);
    const float sine = std::sin(c * kDegree);
    // The distance along the view at which it has come down by the camera's height: 10 units of
    // height at 30 degrees give 10 / 0.5 = 20. A view that doesn't look down has no such point and
    // takes the largest distance.
    float r = sine > 0 ? (p0[2] - orbit.heightOffset) / sine : orbit.maxDistance;
    r = r > orbit.maxDistance ? orbit.maxDistance : std::max(r, orbit.minDistance);
    const auto forward = forwardOf(orientation);
    // toLot converts points, so the direction in lot coordinates comes from the difference of two
    // converted points.
    const auto p1 = toLot({position[0] + forward[0], position[1] + forward[1], position[2] + forward[2]});
    const auto w = toWorld({p0[0] + (p1[0] - p0[0]) * r, p0[1] + (p1[1] - p0[1]) * r, 0});
    const float y = wrapAngle(yaw - kQuarterTurn);
    const float v = orbit.settings->pitchAt(r, 0), wp = orbit.settings->pitchAt(r, 1);
    // Tilt is the place of the pitch between the two pitches allowed at this distance: 30 between
    // 20 and 60 gives 0.25. An empty range gives 0.
    const float tilt = wp > v ? (std::min(std::max(v, c), wp) - v) / (wp - v) : 0;
    // Each value and the one it glides to are set together, so the orbit starts at rest.
    orbit.target = w;
    orbit.tilt = orbit.tiltTarget = tilt;
    orbit.goal = w;
    orbit.yaw = orbit.yawTarget = y;
    orbit.setDistance(r);
    orbit.distanceTarget = orbit.distance;
    orbit.panStep = {0, 0};
    orbit.blending = false;
}

// Collects the triangles of terrain, lot skirt and roofs in lot coordinates and sorts them into a
// grid of cells one unit wide. Scene and placement are not watched here; what is stored stays
// valid for this pair.
void FloorProbe::rebuild(const ts2::scene::Scene& s, const ts2::scene::Transform& placement) {
    scene = &s;
    triangles.clear();
    cells.clear();
    width = height = 0;
    base = 0;
    if (s.floorHeight && s.lotSize[0] > 0 && s.lotSize[1] > 0) {
        // Heights for the camera are measured from the level 1 floor at the middle of the lot, or
        // from 0 when that can't be read.
        const float middle = s.floorHeight(1, 0.5f * s.lotSize[0], 0.5f * s.lotSize[1]);
        if (std::isfinite(middle)) base = middle;
    }
    const ts2::scene::Transform toLot = placement.inverse();
    float minX = std::numeric_limits<float>::max(), minY = minX, maxX = -minX, maxY = -minX;
    for (std::size_t i = 0; i < s.instances.size(); ++i) {
        const auto& instance = s.instances[i];
        const ts2::scene::Mesh* mesh = s.meshAt(instance.mesh);
        if (!mesh) continue;
        if (!(mesh->name == "terrain" || mesh->name == "lot skirt" || instance.kind == ts2::scene::instance_kind::roof))
            continue;
        const ts2::scene::Transform where = toLot.compose(instance.placement);
        for (const auto& part : mesh->parts) {
            if (part.indices.size() < 3) continue;
            const std::size_t vertices = part.vertexCount();
            for (std::size_t t = 0; t + 2 < part.indices.size(); t += 3) {
                Triangle triangle;
                triangle.instance = i;
                bool valid = true;
                for (int k = 0; k < 3; ++k) {
                    const std::size_t index = part.indices[t + static_cast<std::size_t>(k)];
                    if (index >= vertices) {
                        valid = false;
                        break;
                    }
                    std::array<float, 3> p{part.positions[index * 3], part.positions[index * 3 + 1],
                                           part.positions[index * 3 + 2]};
                    where.apply(p, true);
                    triangle.corners[static_cast<std::size_t>(k)] = p;
                    minX = std::min(minX, p[0]), maxX = std::max(maxX, p[0]);
                    minY = std::min(minY, p[1]), maxY = std::max(maxY, p[1]);
                }
                // A broken index leaves that triangle out rather than reading past the mesh.
                if (valid) triangles.push_back(triangle);
            }
        }
    }
    if (triangles.empty()) return;
    // Limits the extent before the bounds are turned into integers and a grid is sized. With no
    // triangles kept, heightAt falls back to the terrain heights.
    if (maxX - minX > 4096 || maxY - minY > 4096) {
        triangles.clear();
        return;
    }
    // Floor and not a plain cast, since a cast rounds negative values up. Bounds of -0.5 and 2.0
    // give an origin of -1 and a width of 2 + 1 + 1 = 4.
    originX = static_cast<int>(std::floor(minX));
    originY = static_cast<int>(std::floor(minY));
    width = static_cast<int>(std::floor(maxX)) - originX + 1;
    height = static_cast<int>(std::floor(maxY)) - originY + 1;
    // Caps the grid at 1,048,576 cells, so 1000 by 1000 passes and 2000 by 2000 does not.
    if (static_cast<std::int64_t>(width) * height > 0x100000) {
        triangles.clear();
        width = height = 0;
        return;
    }
    cells.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), {});
    // Each triangle is listed in every cell its bounding box touches, so heightAt has to look at
    // just one cell.
    for (std::uint32_t t = 0; t < triangles.size(); ++t) {
        const auto& c = triangles[t].corners;
        const int x0 = static_cast<int>(std::floor(std::min({c[0][0], c[1][0], c[2][0]}))) - originX;
        const int x1 = static_cast<int>(std::floor(std::max({c[0][0], c[1][0], c[2][0]}))) - originX;
        const int y0 = static_cast<int>(std::floor(std::min({c[0][1], c[1][1], c[2][1]}))) - originY;
        const int y1 = static_cast<int>(std::floor(std::max({c[0][1], c[1][1], c[2][1]}))) - originY;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]
                    .push_back(t);
    }
}

// The highest shown surface at a lot point, or else the terrain grid's height, or nothing. The
// triangles are rebuilt when the scene's address differs from the last one; a scene changed in
// place or a new placement needs a call of rebuild.
std::optional<float> FloorProbe::heightAt(const ts2::scene::Scene& s, const std::vector<std::uint8_t>& shown,
                                          const ts2::scene::Transform& placement, float x, float y) {
    if (scene != &s) rebuild(s, placement);
    const int cx = static_cast<int>(std::floor(x)) - originX, cy = static_cast<int>(std::floor(y)) - originY;
    std::optional<float> best;
    if (!cells.empty() && cx >= 0 && cy >= 0 && cx < width && cy < height) {
        for (const std::uint32_t t :
             cells[static_cast<std::size_t>(cy) * static_cast<std::size_t>(width) + static_cast<std::size_t>(cx)]) {
            const Triangle& tri = triangles[t];
            // An instance past the end of shown counts as shown.
            if (tri.instance < shown.size() && shown[tri.instance] == 0) continue;
            const auto& a = tri.corners[0];
            const auto& b = tri.corners[1];
            const auto& c = tri.corners[2];
            // Weights of the corners seen from above. For corners (0,0), (1,0), (0,1) and the
            // point (0.25, 0.25), det is 1 and the weights are 0.5, 0.25 and 0.25, so heights 1, 2
            // and 3 give 1.75. A triangle standing upright has no area here and is skipped.
            const float det = (b[1] - c[1]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[1] - c[1]);
            if (std::fabs(det) < 1e-12f) continue;
            const float wa = ((b[1] - c[1]) * (x - c[0]) + (c[0] - b[0]) * (y - c[1])) / det;
            const float wb = ((c[1] - a[1]) * (x - c[0]) + (a[0] - c[0]) * (y - c[1])) / det;
            if (wa < 0 || wb < 0 || wa + wb > 1) continue;
            const float h = wa * a[2] + wb * b[2] + (1 - wa - wb) * c[2];
            // Surfaces more than 200 over the base don't count, however high the others are.
            if (h > base + 200) continue;
            if (!best || h > *best) best = h;
        }
    }
    if (best) return best;
    if (s.terrain && s.terrain->width > 1 && s.terrain->height > 1 &&
        s.terrain->heights.size() == static_cast<std::size_t>(s.terrain->width) * s.terrain->height) {
        const auto& t = *s.terrain;
        const float gx = x / t.cellSize, gy = y / t.cellSize;
        if (gx >= 0 && gy >= 0 && gx <= static_cast<float>(t.width - 1) && gy <= static_cast<float>(t.height - 1)) {
            // Held to the last but one point so that ix + 1 exists. On the far edge, gx = width -
            // 1 gives ix = width - 2 and fx = 1, which reads the edge point itself.
            const std::uint32_t ix = std::min(static_cast<std::uint32_t>(gx), t.width - 2);
            const std::uint32_t iy = std::min(static_cast<std::uint32_t>(gy), t.height - 2);
            const float fx = gx - static_cast<float>(ix), fy = gy - static_cast<float>(iy);
            const auto h = [&](std::uint32_t px, std::uint32_t py) {
                return t.heights[static_cast<std::size_t>(py) * t.width + px];
            };
            return (h(ix, iy) * (1 - fx) + h(ix + 1, iy) * fx) * (1 - fy) +
                   (h(ix, iy + 1) * (1 - fx) + h(ix + 1, iy + 1) * fx) * fy;
        }
    }
    return std::nullopt;
}

namespace {

// The camera ground measured from the probe's base height: what the limits and weights of the
// camera ground are made for. The ring holds heights over the base as well.
std::optional<float> groundOverBase(FloorProbe& probe, const ts2::scene::Scene& scene,
                                    const std::vector<std::uint8_t>& shown, const ts2::scene::Transform& placement,
                                    int levels, float x, float y, std::array<float, 4>& ring, unsigned& counter) {
    const auto over = [&](float px, float py) -> std::optional<float> {
        const auto h = probe.heightAt(scene, shown, placement, px, py);
        if (!h) return std::nullopt;
        return *h - probe.base;
    };
    const auto centre = over(x, y);
    float d = centre.value_or(kNoGround);
    bool found = centre.has_value();
    const unsigned c = counter++;
    // Successive counter values visit the four corners of a square around the point: (-,-), (+,-),
    // (+,+), (-,+).
    const float sx = (c % 4 == 1 || c % 4 == 2) ? probe.jitter : -probe.jitter;
    const float sy = (c & 2) ? probe.jitter : -probe.jitter;
    const auto second = over(x + sx, y + sy);
    // The ring keeps the samples of the last four calls. A corner lower than the centre is stored
    // as empty, so the ring can raise the result but not lower it.
    ring[c % 4] = second && *second >= d ? *second : kNoGround;
    // An empty ring place is no sample: weighting its -200 would pull an empty spot up to -100.
    for (const float r : ring)
        if (r != kNoGround) {
            d = std::max(d, probe.sampleWeight * r);
            found = true;
        }
    d = std::clamp(d, kNoGround, 200.0f);
    if (scene.tileFloorHeight) {
        const int reach = static_cast<int>(std::ceil(probe.heightRadius));
        const int fx = static_cast<int>(std::floor(x)), fy = static_cast<int>(std::floor(y));
        for (int v = -reach; v <= reach; ++v)
            for (int w = -reach; w <= reach; ++w) {
                const float r = std::sqrt(static_cast<float>(v * v + w * w));
                if (!(r < probe.heightRadius)) continue;
                // Searches from the top level down, so the highest floor on each tile is the one
                // that counts.
                for (int level = levels; level >= 0; --level) {
                    const auto h = scene.tileFloorHeight(level, fx + v, fy + w);
                    if (!h) continue;
                    float height = *h - probe.base;
                    // The full height holds up to innerRadius and then fades to nothing at
                    // heightRadius. With radii 1 and 3, a floor 4 high at distance 2 counts as 2,
                    // so the camera rises gradually as it nears a building.
                    if (r > probe.innerRadius)
                        height *= 1 - (r - probe.innerRadius) / (probe.heightRadius - probe.innerRadius);
                    d = std::max(d, height);
                    found = true;
                    break;
                }
            }
    }
    if (!found) return std::nullopt;
    return d;
}

} // namespace

// Adds the base back to get a lot height. The caller brings the ring and counter, which must be
// kept between calls for the samples to build up.
std::optional<float> cameraGroundSample(FloorProbe& probe, const ts2::scene::Scene& scene,
                                        const std::vector<std::uint8_t>& shown, const ts2::scene::Transform& placement,
                                        int levels, float x, float y, std::array<float, 4>& ring, unsigned& counter) {
    const auto d = groundOverBase(probe, scene, shown, placement, levels, x, y, ring, counter);
    if (!d) return std::nullopt;
    return probe.base + *d;
}

float cameraGround(FloorProbe& probe, const ts2::scene::Scene& scene, const std::vector<std::uint8_t>& shown,
                   const ts2::scene::Transform& placement, int levels, float x, float y, std::array<float, 4>& ring) {
    return cameraGroundSample(probe, scene, shown, placement, levels, x, y, ring, probe.sampleCount)
        .value_or(probe.base + kNoGround);
}

// Sets the height of the orbit's goal from the ground below it and from the ground on the arrived
// camera's line of sight. Does nothing without a goal or zoom rows.
void followGround(Orbit& orbit, FloorProbe& probe, const ts2::scene::Scene& scene,
                  const std::vector<std::uint8_t>& shown, const ts2::scene::Transform& placement, int levels) {
    if (!orbit.goal || !orbit.settings || orbit.settings->zoomTable.empty()) return;
    const auto& table = orbit.settings->zoomTable;
    const float a = table.back().zoom, c = table.front().zoom, t = orbit.distanceTarget;
    float k = 0;
    // k is 1 at the last row's zoom and 0 at the first's. With 10 and 50, a wanted distance of 20
    // gives 1 - 10 / 40 = 0.75. A range of almost nothing leaves k at 0 instead of dividing by it.
    if (!(c - a < 0.001f)) {
        const float m = t > c ? c : std::max(a, t);
        k = 1 - (m - a) / (c - a);
    }
    const ts2::scene::Transform inverse = placement.inverse();
    const auto groundAt = [&](float x, float y, std::array<float, 4>& ring) {
        std::array<float, 3> p{x, y, 0};
        inverse.apply(p, true);
        return groundOverBase(probe, scene, shown, placement, levels, p[0], p[1], ring, probe.sampleCount);
    };
    // Heights over the lot's base: far away the goal sits on the base, close by on the ground.
    const auto setGoalHeight = [&](float f) {
        std::array<float, 3> p{(*orbit.goal)[0], (*orbit.goal)[1], 0};
        inverse.apply(p, true);
        p[2] = probe.base + f;
        placement.apply(p, true);
        (*orbit.goal)[2] = p[2];
    };
    // Nothing under the goal and nothing on the line of sight leaves the goal where it is: a
    // missing floor is no floor at -200 for the camera to sink to.
    std::optional<float> f;
    if (const auto under = groundAt((*orbit.goal)[0], (*orbit.goal)[1], probe.orbitRings[0])) f = k * *under;
    // Must come before the arrived view is taken, because that view starts from the goal.
    if (f) setGoalHeight(*f);
    // The view as it will be once the camera has arrived.
    const Orbit kept = orbit;
    // Puts the orbit at its end state for a moment, just to ask it for the view.
    orbit.target = *orbit.goal;
    orbit.yaw = orbit.yawTarget;
    orbit.tilt = orbit.tiltTarget;
    orbit.blending = false;
    orbit.setDistance(orbit.distanceTarget);
    const ts2::render::Camera arrived = orbit.view();
    const auto goal = *orbit.goal;
    // Gives back everything changed for that view; a field left out would make the camera jump
    // toward its arrival.
    orbit.target = kept.target;
    orbit.yaw = kept.yaw;
    orbit.tilt = kept.tilt;
    orbit.distance = kept.distance;
    orbit.pitch = kept.pitch;
    orbit.from = kept.from;
    orbit.blending = kept.blending;
    const std::array<float, 3> e = arrived.eye;
    const float dx = goal[0] - e[0], dy = goal[1] - e[1], dz = goal[2] - e[2];
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (length > 0) {
        // The part of the way from the eye to the goal at which to sample: a column value of 5
        // over a length of 20 gives 0.25.
        const float s = orbit.settings->thirdColumnAt(orbit.distanceTarget) / length;
        // The ground in the line of sight is not scaled by k, and the higher of the two wins, so a
        // rise in front of the camera lifts the goal even from afar.
        if (const auto sight = groundAt(e[0] + s * dx, e[1] + s * dy, probe.orbitRings[1]))
            f = f ? std::max(*f, *sight) : *sight;
    }
    if (f) setGoalHeight(*f);
}

} // namespace app
