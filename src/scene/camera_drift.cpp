/*
 * Turns an effects file's "nhoodcam" chain into camera yaw and position. The constructor copies
 * the data and sets valid; step divides by cameraDuration, which check proves positive, so valid
 * has to hold before step is called. Step then passes through a delay, a pause and one segment.
 * All random values come from one generator, so the order of draws decides what a seed produces.
 */
#include "scene/camera_drift.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::scene {
namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kStartAfter = 0.25416666f; // seconds without input before the drift starts
constexpr float kSubStep = 0.06666667f;

bool sane(float v) { return std::isfinite(v) && std::fabs(v) <= 1000000.0f; }

template <typename T>
bool within(std::int32_t index, const std::vector<T>& table) {
    return index >= 0 && static_cast<std::size_t>(index) < table.size();
}

// A part of the right kind whose blockIndex lies outside the table is passed over and the search
// goes on, so callers may index the table with the result.
const effects::EffectPart* firstPart(const effects::Effect* effect, std::uint8_t kind, std::size_t tableSize) {
    if (!effect) return nullptr;
    for (const auto& part : effect->parts)
        if (part.kind == kind && part.blockIndex >= 0 && static_cast<std::size_t>(part.blockIndex) < tableSize)
            return &part;
    return nullptr;
}

} // namespace

// Zero would stay zero under draw's multiplication and make every draw 0.5, so 1 replaces it.
CameraDrift::CameraDrift(const effects::EffectsFile& file, std::int32_t seed) : random(seed == 0 ? 1 : seed) {
    valid = read(file) && check();
}

bool CameraDrift::read(const effects::EffectsFile& file) {
    const auto* sequencePart = firstPart(file.findEffect("nhoodcam", 3), 6, file.sequences.size());
    if (!sequencePart) return false;
    const std::string* next = nullptr;
    for (const auto& item : file.sequences[static_cast<std::size_t>(sequencePart->blockIndex)].entries) {
        // Unnamed entries ahead of the first named one are pauses; the named one is the move, and
        // entries after it are ignored.
        if (item.effectName.empty()) {
            pauses.emplace_back(effects::durationMin(item), effects::durationMax(item));
            continue;
        }
        moveMin = effects::durationMin(item);
        moveMax = effects::durationMax(item);
        next = &item.effectName;
        break;
    }
    if (!next) return false;
    const auto* metaPart = firstPart(file.findEffect(*next, 3), 2, file.metaParticles.size());
    if (!metaPart) return false;
    block = effects::metaParticleFields(file.metaParticles[static_cast<std::size_t>(metaPart->blockIndex)]);
    const auto* cameraPart = firstPart(file.findEffect(block.effectName, 3), 8, file.cameras.size());
    if (!cameraPart) return false;
    const effects::CameraBlock& camera = file.cameras[static_cast<std::size_t>(cameraPart->blockIndex)];
    cameraFlags = camera.flags;
    cameraDuration = effects::duration(camera);
    for (std::size_t i = 0; i < curves.size() && i < camera.curves.size(); ++i) curves[i] = camera.curves[i];
    cameraName = camera.text;
    return true;
}

bool CameraDrift::check() const {
    if (!sane(moveMin) || !sane(moveMax) || !sane(block.lifeMin) || !sane(block.lifeMax)) return false;
    // With advance's largest sub-step, 0.0667 * 15 is about 1, so the drag factor 1 - h * drag
    // falls to about 0 at most and doesn't reverse the velocity. The negated test also rejects
    // NaN.
    if (!(block.drag >= 0 && block.drag <= 15)) return false;
    if (!(cameraDuration > 0) || !sane(cameraDuration)) return false;
    for (const auto& [low, high] : pauses)
        if (!sane(low) || !sane(high)) return false;
    for (const auto& w : block.wobbleSettings)
        for (float v : {w.intervalMin, w.intervalMax, w.strengthMin, w.strengthMax, w.jitter, w.minTurn})
            if (!sane(v)) return false;
    return std::all_of(curves[5].values.begin(), curves[5].values.end(), sane);
}

// The unsigned product wraps modulo 2^32; read as signed and scaled by 2^-32 it lies in [-0.5,
// 0.5), so the result lies in [0, 1). From state 1 the first draw is about 0.6545.
double CameraDrift::draw() {
    random = static_cast<std::int32_t>(static_cast<std::uint32_t>(random) * 663608941u);
    return static_cast<double>(random) * 2.3283064365386963e-10 + 0.5;
}

float CameraDrift::uniform(float low, float high) {
    return static_cast<float>(static_cast<double>(low) + (static_cast<double>(high) - low) * draw());
}

// The generator keeps its state, so the next drift draws new values; step and beginSegment set the
// rest again.
void CameraDrift::reset() {
    waited = 0;
    started = false;
}

CameraDrift::Step CameraDrift::step(const Vec3& point, float seconds) {
    Step out;
    if (!started) {
        waited += seconds;
        if (!(waited > kStartAfter)) return out;
        started = true;
        startPosition = point;
        pause = 0;
        // Each pause is drawn separately and summed: ranges 1 to 2 and 3 to 4 give 4 to 6 seconds.
        for (const auto& [low, high] : pauses) pause += uniform(low, high);
        moveElapsed = 0;
        moveDuration = uniform(moveMin, moveMax);
        if (pause <= 0) {
            beginSegment();
            fill(out);
        }
        return out;
    }
    if (pause > 0) {
        pause -= seconds;
        if (pause > 0) return out;
        beginSegment();
        fill(out);
        return out;
    }
    moveElapsed += seconds;
    // The shorter of the two drawn durations ends the motion; after that, steps return an empty
    // Step until reset.
    if (moveElapsed >= moveDuration || segmentElapsed >= segmentDuration) return out;
    segmentElapsed += seconds;
    advance(seconds);
    // Progress follows cameraDuration, not segmentDuration: with 4 seconds, a 0.5 second step adds
    // 0.125. The cap holds the yaw at the curve's end.
    progress = std::min(1.0f, progress + seconds / cameraDuration);
    fill(out);
    return out;
}

void CameraDrift::beginSegment() {
    segmentStarted = true;
    pause = 0;
    segmentElapsed = 0;
    progress = 0;
    segmentDuration = uniform(block.lifeMin, block.lifeMax);
    offset = velocity = {0, 0, 0};
    for (std::size_t k = 0; k < 2; ++k) {
        const auto& s = block.wobbleSettings[k];
        wobbles[k].timer = uniform(s.intervalMin, s.intervalMax);
        wobbles[k].speed = uniform(s.strengthMin, s.strengthMax);
        wobbles[k].angle = 0;
    }
}

void CameraDrift::advance(float t) {
    while (t > 0) {
        const float h = std::min(t, kSubStep);
        for (std::size_t i = 0; i < 3; ++i)
            offset[i] = std::clamp(offset[i] + h * velocity[i], -1000000.0f, 1000000.0f);
        float ax = 0, ay = 0;
        for (std::size_t k = 0; k < 2; ++k) {
            const auto& s = block.wobbleSettings[k];
            WobbleState& w = wobbles[k];
            w.timer -= h;
            if (w.timer < 0) {
                // Adding keeps the overshoot: a timer at -0.02 with a new interval of 1 becomes
                // 0.98.
                w.timer += uniform(s.intervalMin, s.intervalMax);
                w.speed = uniform(s.strengthMin, s.strengthMax);
                // The small term keeps o's sign random even when jitter is 0. With jitter 0.1 and
                // minTurn 0.25, an o of 0.05 turns the angle by 0.3 of a circle.
                const float j = s.jitter + 0.00001f;
                const float o = static_cast<float>(-static_cast<double>(j) + 2.0 * j * draw());
                const float turn = o >= 0 ? s.minTurn * kTwoPi : s.minTurn * -kTwoPi;
                w.angle = std::remainder(w.angle + o * kTwoPi + turn, kTwoPi);
            }
            ax += std::cos(w.angle) * w.speed;
            ay += std::sin(w.angle) * w.speed;
        }
        // Only x and y are accelerated, so the third component of velocity and offset stays 0.
        velocity[0] += ax * h;
        velocity[1] += ay * h;
        for (float& v : velocity) v *= 1 - h * block.drag;
        t -= h;
    }
}

void CameraDrift::fill(Step& out) {
    out.segmentStarted = segmentStarted;
    // Cleared once reported, so one Step per segment carries the flag.
    segmentStarted = false;
    if (cameraFlags & 0x40u) {
        out.yaw = curves[5].at(progress) * 3.1415927f / 180.0f;
        out.hasYaw = true;
    }
    if (cameraFlags & 0x800u) {
        out.position = vec3::add(startPosition, offset);
        out.hasPosition = true;
    }
}

} // namespace ts2::scene
