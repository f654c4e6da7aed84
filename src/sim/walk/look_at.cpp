/*
 * Steers a head toward a point, holds it there and brings it back to rest. A caller hands in a
 * target with setSecondTarget; update, run once per frame, promotes it, eases the orientation
 * toward a clamped goal and moves the target through the states 9901 to 9906. Changes made between
 * frames by release and blendOut wait in pendingChanges until the next update hands them out. The
 * orientation is relative to the rest pose, so the identity quaternion is a head at rest. Speeds
 * are in radians per second and times in milliseconds, hence the factors 0.001 and 1000.
 */
#include "sim/walk/look_at.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::sim {

namespace {

// Head limits in radians. Angle 0 is negative when looking up, so the head may go about 51 degrees
// up and 36 down; the other two limits are about 70 and 40 degrees to either side.
constexpr float kLowA0 = -0.8901179f;
constexpr float kHighA0 = 0.62831855f;
constexpr float kLimitA1 = 1.2217305f;
constexpr float kLimitA2 = 0.6981317f;
constexpr float kThirtyDegrees = 0.5235988f;
constexpr float kCloseTurnOut = 3.4906585f; // 200 degrees per second
// Bounds the state changes followed within one frame; a pass that changes no state leaves the loop
// by itself.
constexpr int kMaxPasses = 16;

// This is the inverse only for a unit quaternion.
Quaternion conj(const Quaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }

Quaternion fromArray(const std::array<float, 4>& a) { return {a[0], a[1], a[2], a[3]}; }

Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

std::int32_t roundHalfAway(double value) { return static_cast<std::int32_t>(std::round(value)); }

// Speeds become divisors in the ramps and time estimates of update, so zero, negative, infinite
// and NaN values are turned away; NaN fails the first comparison.
bool speedUsable(float speed) { return speed > 0 && std::isfinite(speed); }

} // namespace

float WeightRamp::valueAt(float x) const {
    if (x <= delay) return from;
    // Testing the duration first keeps the division below from seeing zero. A ramp from 1 to 0
    // with delay 200 and duration 400 gives 0.5 at x = 400.
    if (duration <= 0 || x >= delay + duration) return to;
    return from + (to - from) * (x - delay) / duration;
}

// The product a * b applies b first and then a when it is used in rotateVector.
Quaternion multiplyQuaternions(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Vec3 rotateVector(const Quaternion& q, const Vec3& v) {
    const Quaternion p{v[0], v[1], v[2], 0};
    const Quaternion r = multiplyQuaternions(multiplyQuaternions(q, p), conj(q));
    return {r.x, r.y, r.z};
}

Quaternion anglesToQuaternion(const Vec3& angles) {
    const float c0 = std::cos(angles[0] * 0.5f), s0 = std::sin(angles[0] * 0.5f);
    const float c1 = std::cos(angles[1] * 0.5f), s1 = std::sin(angles[1] * 0.5f);
    const float c2 = std::cos(angles[2] * 0.5f), s2 = std::sin(angles[2] * 0.5f);
    const Quaternion rx{s0, 0, 0, c0};
    const Quaternion ry{0, s1, 0, c1};
    const Quaternion rz{0, 0, s2, c2};
    // The turn about x comes first, then y, then z; quaternionToAngles undoes exactly this order,
    // so the two must change together.
    return multiplyQuaternions(multiplyQuaternions(rz, ry), rx);
}

Vec3 quaternionToAngles(const Quaternion& q) {
    const float a0 = std::atan2(2 * (q.z * q.y + q.w * q.x), 1 - 2 * (q.x * q.x + q.y * q.y));
    // Rounding can push the sine slightly past 1, where asin would give NaN.
    const float a1 = std::asin(std::clamp(-2 * (q.z * q.x - q.w * q.y), -1.0f, 1.0f));
    const float a2 = std::atan2(2 * (q.w * q.z + q.x * q.y), 1 - 2 * (q.z * q.z + q.y * q.y));
    return {a0, a1, a2};
}

bool clampHeadAngles(Vec3& angles) {
    const Vec3 before = angles;
    angles[0] = std::clamp(angles[0], kLowA0, kHighA0);
    angles[1] = std::clamp(angles[1], -kLimitA1, kLimitA1);
    angles[2] = std::clamp(angles[2], -kLimitA2, kLimitA2);
    return angles != before;
}

// Compares the two forward directions (0, 0, 1), so a roll about the line of sight does not count.
float angleBetween(const Quaternion& a, const Quaternion& b) {
    const Vec3 fa = rotateVector(a, {0, 0, 1});
    const Vec3 fb = rotateVector(b, {0, 0, 1});
    const float dot = fa[0] * fb[0] + fa[1] * fb[1] + fa[2] * fb[2];
    // A dot product rounded up to 1 or more means no angle, and the negated test also catches NaN
    // before acos sees it.
    if (!(dot > -1.0f && dot < 1.0f)) return 0;
    return std::acos(dot);
}

Quaternion slerpQuaternion(const Quaternion& a, const Quaternion& bIn, float t) {
    Quaternion b = bIn;
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // A quaternion and its negation are the same rotation; flipping one makes the blend take the
    // shorter way round.
    if (dot < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        dot = -dot;
    }
    float wa = 1 - t;
    float wb = t;
    // For nearly equal rotations the sine is close to zero, so the plain linear weights stay in
    // use and the normalization below corrects the length.
    if (dot < 0.9995f) {
        const float theta = std::acos(dot);
        const float s = std::sin(theta);
        wa = std::sin((1 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    Quaternion r{wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
    const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    if (!(length > 0)) return a;
    return {r.x / length, r.y / length, r.z / length, r.w / length};
}

// Spends dt on up to three phases in turn, with h as the time still left. The new speed goes back
// through the reference for the next frame, while the returned mean is what the caller multiplies
// by the step. Total and remaining are angles, easeTime is in milliseconds.
float easeTurnSpeed(float& speed, float top, float total, float remaining, float easeTime, float easeAngle,
                    float endZone, float dt) {
    float h = dt;
    float mean = speed;
    const float travelled = std::fabs(total - remaining);
    // Speed climbs from 30 percent of top to top within easeTime, so 70 percent is gained over
    // that time.
    const float acceleration = top / easeTime * 0.7f;
    if (easeAngle > travelled) {
        const float r = travelled / easeAngle;
        const float m = std::min(h, (1 - r) * easeTime);
        // With top 2, easeTime 100, easeAngle 0.1, travelled 0.05 and dt 20: r is 0.5, m is 20 and
        // v is 1.3 + 20 * 0.014 = 1.58.
        const float v = std::min(top, (r * 0.7f + 0.3f) * top + m * acceleration);
        speed = v;
        h -= m;
        mean = (v + mean) / 2;
        if (h <= 0) return mean;
    }
    if (remaining > endZone) {
        speed = top;
        // Takes off the time needed to reach the end zone at top speed; whatever is left is spent
        // slowing down.
        h -= std::min(h, (remaining - endZone) / (top * 0.001f));
        mean = (mean + top) / 2;
        if (h <= 0) return mean;
    }
    // The floor of 30 percent keeps the head moving, so it still arrives when the remaining angle
    // gets tiny.
    const float v = std::max(top * 0.3f, (std::min(remaining / endZone, 1.0f) * 0.7f + 0.3f) * top - h * acceleration);
    speed = v;
    return (v + mean) / 2;
}

void LookController::setSecondTarget(const Target& target) {
    if (!speedUsable(target.turnInSpeed) || !speedUsable(target.turnOutSpeed)) return;
    // The target only waits here, replacing one that was already waiting; the running look goes on
    // until update makes the switch.
    secondTarget = target;
    secondTarget->holdsUnlimited = target.unlimited;
}

void LookController::release(double time) {
    // A look already turning back or finished is left alone, and so is a waiting second target.
    if (firstTarget && firstTarget->state < 9904) setState(*firstTarget, 9904, time, pendingChanges);
}

void LookController::blendOut(double time, float speed) {
    if (!speedUsable(speed)) return;
    for (auto* target : {&firstTarget, &secondTarget}) {
        if (!*target || (*target)->state >= 9904) continue;
        (*target)->turnOutSpeed = speed;
        // A target that never began has nothing to turn back from and ends at once with 9906. The
        // new speed is stored beforehand because setState derives the starting speed from it.
        setState(**target, (*target)->state == 9900 ? 9906 : 9904, time, pendingChanges);
    }
}

const LookController::Target* LookController::active() const {
    return firstTarget && firstTarget->state < 9905 ? &*firstTarget : nullptr;
}

std::int32_t LookController::lookTarget() const {
    // A waiting target already counts as the one looked at, ahead of the look it will replace.
    if (secondTarget && secondTarget->state < 9905) return secondTarget->id;
    if (firstTarget && firstTarget->state < 9905) return firstTarget->id;
    return 0;
}

float LookController::weightAt(double time) const {
    if (!firstTarget) return 0;
    if (firstTarget->rampActive)
        return firstTarget->weightRamp.valueAt(static_cast<float>(time - firstTarget->startTime));
    return firstTarget->weight;
}

void LookController::setState(Target& target, std::int32_t state, double time, std::vector<Change>& into) {
    // States from 9902 on can only move forward, while 9901 may be entered from any other state to
    // start a turn afresh.
    if (state == target.state || (state > 9901 && state < target.state)) return;
    // Ends the turn-in ramp at full weight. The cleared rampActive is also how update recognizes
    // the first step of the turn back.
    if (target.state <= 9902 && state >= 9903) {
        target.rampActive = 0;
        target.weight = 1.0f;
    }
    if (state == 9901) {
        turnInScale = 1.0f;
        // Starts at the same 30 percent that easeTurnSpeed uses as its lowest speed. The stored
        // orientation becomes the start from which the whole turn is measured.
        turnSpeed = target.turnInSpeed * 0.3f;
        startOrientation = orientation;
    } else if (state == 9903 || state == 9904) {
        turnOutScale = 1.0f;
        turnSpeed = target.turnOutSpeed * 0.3f;
        startOrientation = orientation;
    }
    const float e = static_cast<float>(time - target.startTime);
    const float sum = e + remainingEstimate;
    // Share of the look already done: 300 ms elapsed with 900 ms estimated to remain gives 0.25,
    // reported as 25. The zero test avoids dividing 0 by 0.
    const float f = sum == 0 ? 0.0f : e / sum;
    // Clearing the limits before the change is recorded makes it report 0 ms remaining.
    if (f >= 1 || state >= 9903) {
        target.timeLimit = 0;
        target.holdsUnlimited = 0;
    }
    target.state = state;
    into.push_back(Change{target.id, state, time, target.unlimited ? 0 : roundHalfAway(f * 100.0),
                          target.holdsUnlimited ? -1 : static_cast<std::int32_t>(target.timeLimit)});
}

void LookController::update(double time, const content::HeadPlace& place, const Vec3& targetPoint,
                            std::vector<Change>& changes) {
    // Changes made since the last frame go out first, so the receiver sees them in the order they
    // happened.
    changes.insert(changes.end(), pendingChanges.begin(), pendingChanges.end());
    pendingChanges.clear();
    const std::optional<double> previous = lastTime;
    lastTime = time;

    bool isSwitch = false;
    std::optional<float> switchWeight;
    if (secondTarget && secondTarget->state < 9905) {
        if (firstTarget) {
            if (firstTarget->state < 9905) setState(*firstTarget, 9906, time, changes);
            // Read before firstTarget is overwritten, so that the new look's weight ramp continues
            // from the old one instead of starting at 0.001.
            if (initialized) switchWeight = weightAt(time);
        }
        // A huge estimate keeps the progress reported with the coming 9901 change near 0; the
        // estimate of the old look would distort it.
        remainingEstimate = 2147483648.0f;
        firstTarget = secondTarget;
        isSwitch = true;
    }
    // Also drops a waiting target that blendOut ended before it ever started.
    secondTarget.reset();

    if (!firstTarget || firstTarget->state >= 9905) {
        firstTarget.reset();
        // The next look will then take its starting pose from the place again.
        initialized = 0;
        return;
    }
    Target& target = *firstTarget;
    // Time before the target's start does not count toward its turn.
    const double stepStart = previous && *previous > target.startTime ? *previous : target.startTime;

    float startWeight = 0.001f;
    if (initialized) {
        startWeight = switchWeight ? *switchWeight : weightAt(time);
    } else {
        restRotation = fromArray(place.bindRotation);
        // Taking the rest rotation out of the head rotation leaves the turn away from rest.
        orientation = multiplyQuaternions(conj(restRotation), fromArray(place.headRotation));
        angles = quaternionToAngles(orientation);
        anglesValid = 0;
        initialized = 1;
    }
    // Must follow the setup of orientation, which setState copies as the start of the turn, and
    // precede the speeds below, which use the scale it resets.
    if (isSwitch) setState(target, 9901, time, changes);

    float c = target.turnInSpeed * turnInScale;
    float d = target.turnOutSpeed * turnOutScale;
    const float elapsed = static_cast<float>(time - target.startTime);

    const Quaternion q = multiplyQuaternions(fromArray(place.parentRotation), restRotation);
    const Vec3 head = add(place.headPosition, rotateVector(q, place.gripOffset));
    const Vec3 local = rotateVector(conj(q), sub(targetPoint, head));
    const float distance = std::sqrt(local[0] * local[0] + local[1] * local[1] + local[2] * local[2]);
    // With the point at (1, 0, 1) in the head's rest frame the angles are 0 and 0.785, or 45
    // degrees to the side. At (1, 0, -1) the second is 2.356, which the clamp cuts to 1.2217 and
    // reports as out of range.
    Vec3 goalAngles{std::atan2(-local[1], std::sqrt(local[0] * local[0] + local[2] * local[2])),
                    std::atan2(local[0], local[2]), 0};
    const bool outOfRange = clampHeadAngles(goalAngles);
    const Quaternion goal = anglesToQuaternion(goalAngles);
    {
        Vec3 current = angles;
        // A pose that begins outside the limits is not snapped inside them; the final clamp
        // applies only once the angles have been within range.
        if (!clampHeadAngles(current)) anglesValid = 1;
    }

    double dt = time - stepStart;
    // A new look gets at least 1 ms, so the loop runs and sets up its easing.
    if (isSwitch && dt <= 0) dt = 1;
    float lastG = 0;
    const Quaternion rest{};

    // A change of state may continue with another pass, so that one frame can end a turn and begin
    // the next phase.
    for (int pass = 0; dt > 0 && pass < kMaxPasses; ++pass) {
        const auto step = static_cast<float>(dt);
        if (target.state == 9901 || target.state == 9902) {
            // A point this near the head ends the look, and the turn back uses the fixed fast
            // speed.
            if (distance < 0.3f) {
                target.turnOutSpeed = kCloseTurnOut;
                d = turnOutScale * kCloseTurnOut;
                setState(target, 9904, time, changes);
                if (target.state == 9904) continue;
                break;
            }
            const float G = angleBetween(orientation, goal);
            const float K = angleBetween(startOrientation, goal);
            if (isSwitch) {
                // Short turns run slower: 15 degrees gives 0.5 and halves both speeds, and from 30
                // degrees on they are unscaled. Dividing by the old scale first keeps the factors
                // from piling up.
                const float f = std::clamp(K / kThirtyDegrees, 0.3f, 1.0f);
                c = c / turnInScale * f;
                turnInScale = f;
                turnSpeed *= f;
                d = d / turnOutScale * f;
                turnOutScale = f;
                // A quarter of the turn's time at full speed, kept between 25 and 300 ms. For K =
                // 0.5236 and c = 2 it is about 65 ms, and easeAngle about 0.065.
                easeTime = std::clamp(K * 0.25f / (c * 0.001f), 25.0f, 300.0f);
                easeAngle = c * 0.001f * easeTime * 0.5f;
            }
            float v;
            // While holding, the head follows a moving point at full turn-in speed, without
            // easing.
            if (target.state == 9902) {
                turnSpeed = c;
                v = c;
            } else {
                v = easeTurnSpeed(turnSpeed, c, K, G, easeTime, easeAngle, easeAngle * 0.5f, step);
            }
            const float turn = v * step * 0.001f;
            if (!target.rampActive && G >= turn) {
                // The weight is full after half the time the turn needs at speed c: 1 radian at
                // speed 2 takes 500 ms, the ramp 250.
                target.weightRamp = WeightRamp{startWeight, 1.0f, 0, G / c * 500};
                target.rampActive = 1;
                target.weight = target.weightRamp.valueAt(elapsed);
            }
            if (turn < G) {
                orientation = slerpQuaternion(orientation, goal, turn / G);
                angles = quaternionToAngles(orientation);
                lastG = G;
                if (target.state == 9902 && !target.holdsUnlimited) {
                    // The time limit runs on even while the head is still catching up with the
                    // point.
                    target.timeLimit = std::max(0.0f, target.timeLimit - step);
                    if (target.timeLimit == 0) setState(target, 9903, time, changes);
                }
                break;
            }
            orientation = goal;
            angles = goalAngles;
            anglesValid = 1;
            lastG = 0;
            if (target.state == 9901) {
                const double used = turn > 0 ? std::round((1 - G / turn) * dt) : 0.0;
                // A goal cut off by the head limits is held only if the target asks for it;
                // otherwise the head turns back as soon as it reaches the limit.
                setState(target, !outOfRange || target.keepOutOfRange ? 9902 : 9904, time, changes);
                dt -= used;
                continue;
            }
            if (!target.holdsUnlimited) target.timeLimit = std::max(0.0f, target.timeLimit - step);
            if (outOfRange && !target.keepOutOfRange) {
                setState(target, 9904, time, changes);
            } else if (!target.holdsUnlimited && target.timeLimit == 0) {
                setState(target, 9903, time, changes);
            }
            break;
        }
        if (target.state == 9903 || target.state == 9904) {
            lastG = 0;
            const float K = angleBetween(orientation, rest);
            const float Lr = angleBetween(startOrientation, rest);
            if (!target.rampActive) {
                const float f = std::clamp(Lr / kThirtyDegrees, 0.3f, 1.0f);
                d = d / turnOutScale * f;
                turnOutScale = f;
                turnSpeed *= f;
                easeTime = std::clamp(Lr * 0.25f / (d * 0.001f), 25.0f, 300.0f);
                easeAngle = d * 0.001f * easeTime * 0.5f;
            }
            // The slow-down zone is three times easeAngle here against half of it when turning in,
            // so the return ends more gently.
            const float v = easeTurnSpeed(turnSpeed, d, Lr, K, easeTime, easeAngle, easeAngle * 3, step);
            const float turn = v * step * 0.001f;
            if (K <= turn) {
                orientation = rest;
                angles = {0, 0, 0};
                // Adding 2 keeps the reason for the ending: 9903 becomes 9905 and 9904 becomes
                // 9906.
                setState(target, target.state + 2, time, changes);
            } else {
                orientation = slerpQuaternion(orientation, rest, turn / K);
                const Vec3 forward = rotateVector(orientation, {0, 0, 1});
                angles = {std::atan2(-forward[1], std::sqrt(forward[2] * forward[2] + forward[0] * forward[0])),
                          std::atan2(forward[0], forward[2]), 0};
                if (target.rampActive) {
                    // Once the weight has faded out the look ends, even if the head has not quite
                    // reached rest.
                    if (elapsed >= target.weightRamp.delay + target.weightRamp.duration)
                        setState(target, target.state + 2, time, changes);
                } else {
                    // Ramp times count from the target's start, so the fade is delayed by the time
                    // already elapsed. At 2000 ms with Lr = 0.5 and d = 1 it lasts until 2500.
                    target.weightRamp = WeightRamp{1.0f, 0.001f, elapsed, Lr / d * 1000};
                    target.rampActive = 1;
                    target.weight = 1.0f;
                }
            }
            break;
        }
        target.rampActive = 0;
        target.weight = 0.001f;
        break;
    }

    if (anglesValid) {
        Vec3 clamped = angles;
        if (clampHeadAngles(clamped)) {
            angles = clamped;
            orientation = anglesToQuaternion(angles);
        }
    }
    if (target.state > 9904) return;

    if (target.holdsUnlimited) {
        remainingEstimate = 2147483392.0f;
    } else {
        const float back = target.rampActive
                               ? std::max(0.0f, target.weightRamp.delay + target.weightRamp.duration - elapsed)
                               : angleBetween(orientation, rest) / d * 1000;
        const float ahead = lastG > 0 ? lastG / c * 1000 : 0.0f;
        // For example 250 ms back, 200 ms ahead and a limit of 1000 ms give 1450.
        remainingEstimate = std::round(back + ahead + target.timeLimit);
    }
    const float total = remainingEstimate + elapsed;
    // With nothing left to wait for, the look ends here, and the two points below keep their last
    // values.
    if (total != 0 && elapsed / total >= 1) {
        setState(target, target.state == 9904 ? 9906 : 9905, time, changes);
        return;
    }

    // The point lies at the target's distance along the current direction, so it sweeps toward the
    // target as the head turns.
    lookPoint = add(head, rotateVector(q, rotateVector(orientation, {0, 0, distance})));
    upPoint = add(head, rotateVector(q, {0, 1, 0}));
}

float lookSpeedRadians(std::uint8_t halfDegrees) { return static_cast<float>(halfDegrees) * 2.0f * 0.017453292f; }

LookAtParams parseLookAt(std::span<const std::uint8_t> b) {
    LookAtParams p;
    // A shorter operand yields the default values, not a partly filled result.
    if (b.size() < 16) return p;
    // Low byte first; the cast restores the sign, so FF FF reads as -1. Joining bytes also allows
    // the word at the odd offset 9.
    const auto word = [&](std::size_t i) { return static_cast<std::int16_t>(b[i] | (b[i + 1] << 8)); };
    p.flags = b[0];
    p.turnOutSource = b[15];
    p.objectScope = b[1];
    p.objectData = word(2);
    p.turnInSpeed = b[4];
    p.turnOutSpeed = b[5];
    p.timeLimit = word(6);
    p.requestLow = b[8];
    p.requestHigh = b[14];
    p.eventTree = word(9);
    return p;
}

} // namespace ts2::sim
