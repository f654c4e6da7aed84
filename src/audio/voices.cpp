/*
 * Decides which sound requests become voices and turns the live voices into gains and pitches for
 * the mixer. A request passes the refusal checks in start, gets a place through makeRoom and joins
 * the list; each update then moves the group levels, drops stopped voices and has place compute
 * one entry per remaining voice. The stop functions only set a flag, so a stopped voice stays in
 * the list until the next update, whereas clear empties it at once. Fades share one mechanism:
 * held sets the target level to 0, and place moves the level toward it over fadeMs.
 */
#include "audio/voices.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::audio {

namespace {

float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float length(const Vec3& a) { return std::sqrt(dot(a, a)); }
float distance(const Vec3& a, const Vec3& b) { return length(sub(a, b)); }

// Guards the indexing of the per-group arrays. A voice of a group outside the range has no group
// limit and obeys only the global mute.
bool validGroup(std::int32_t g) { return g >= 0 && g < SoundGroup::kCount; }

// Groups whose voices go on while the simulation is paused.
bool playsWhilePaused(std::int32_t g) {
    return g == SoundGroup::Music || g == SoundGroup::Interface || g == SoundGroup::Cine;
}

} // namespace

// A linear congruential step modulo 2^32. The low bits of such a state repeat quickly, so bits 16
// to 30 are returned, giving 0 to 32767.
std::uint32_t nextRandom(std::uint32_t& state) {
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7FFF;
}

// The order of tests matters: a k of 0 means no falloff, even beyond maxDistance, and a
// minDistance of 0 or less must be caught before the division. With minDistance 2 and k 1.8, a
// distance of 4 gives 1 / ((4 / 2 - 1) * 1.8 + 1), about 0.36.
float rolloff(float d, float minDistance, float maxDistance, float k) {
    if (d < minDistance) return 1.0f;
    if (k == 0.0f) return 1.0f;
    if (d > maxDistance) return 0.0f;
    if (minDistance <= 0.0f) return d > 0.0f ? 0.0f : 1.0f;
    return 1.0f / ((d / minDistance - 1.0f) * k + 1.0f);
}

// The squares of the two gains add up to 1, so the power stays constant as a sound moves across.
// Angle 0 gives about 0.707 on both sides, a quarter turn to the right gives 0 and 1. The max
// keeps rounding from passing a negative number to sqrt.
std::array<float, 2> panPair(float angle) {
    const float s = std::sin(angle);
    return {std::sqrt(std::max(0.0f, (1.0f - s) * 0.5f)), std::sqrt(std::max(0.0f, (1.0f + s) * 0.5f))};
}

// The lowest score is stolen first. Over its last 250 ms a voice's score sinks linearly to 0:
// priority 100, gain 0.5 and 125 ms left give 100 * 0.5 * 0.5 = 25.
float stealScore(float priority, float distanceGain, double remainingMs) {
    const double k = remainingMs < 250.0 ? std::max(0.0, remainingMs) * 0.004 : 1.0;
    return static_cast<float>(static_cast<double>(priority) * distanceGain * k);
}

// The listener sits at the camera's target, moved back by offset along the view and raised by
// minHeight on the third axis. The pan position lies between the eye (scalar 0) and that point
// (scalar 1).
Listener listenerFromCamera(const Vec3& eye, const Vec3& target, const Vec3& up, float minHeight, float offset,
                            float scalar) {
    Listener l;
    Vec3 forward = sub(target, eye);
    const float fl = length(forward);
    // When eye and target coincide, or below when the view runs along up, there is no direction to
    // normalize, so a fixed axis replaces a division by almost zero.
    forward = fl > 1e-6f ? Vec3{forward[0] / fl, forward[1] / fl, forward[2] / fl} : Vec3{0.0f, 1.0f, 0.0f};
    Vec3 right = cross(forward, up);
    const float rl = length(right);
    right = rl > 1e-6f ? Vec3{right[0] / rl, right[1] / rl, right[2] / rl} : Vec3{1.0f, 0.0f, 0.0f};
    l.forward = forward;
    l.right = right;
    l.up = cross(right, forward);
    l.position = {target[0] - offset * forward[0], target[1] - offset * forward[1],
                  target[2] - offset * forward[2] + minHeight};
    for (int i = 0; i < 3; ++i) l.panPosition[i] = eye[i] + (l.position[i] - eye[i]) * scalar;
    return l;
}

// Each listener axis is rolled off on its own and the three are multiplied, so being past
// maxDistance along a single axis is enough for silence. aspect scales only the vertical axis; at
// 0, height has no effect.
float Listener::axisRolloff(const Vec3& point, float minDistance, float maxDistance, float r, float factor,
                            float aspect) const {
    const Vec3 d = sub(point, position);
    return rolloff(std::fabs(dot(d, right)), minDistance, maxDistance, r * factor) *
           rolloff(std::fabs(dot(d, forward)), minDistance, maxDistance, r * factor) *
           rolloff(std::fabs(dot(d, up)), minDistance, maxDistance, r * factor * aspect);
}

// 0 is straight ahead, positive is to the right; the part along up is ignored. A point directly
// behind gives pi, whose sine is 0, so panPair centres it as well.
float Listener::panAngle(const Vec3& point) const {
    const Vec3 d = sub(point, panPosition);
    return std::atan2(dot(d, right), dot(d, forward));
}

std::pair<std::int32_t, bool> Voices::start(const SoundRequest& r, const Track& t, std::span<const std::uint64_t> keys,
                                            double now, std::int32_t* reason) {
    const auto refuse = [&](StartReason why) {
        if (reason != nullptr) *reason = why;
        return std::pair<std::int32_t, bool>{0, false};
    };
    const auto alive = [&](auto&& pred) {
        return std::any_of(list.begin(), list.end(), [&](const Voice& v) { return !v.stopped && pred(v); });
    };
    // At speeds above 2, a Vox request is refused while its object has any live voice, whatever
    // group that voice is in.
    if (simSpeed > 2 && r.group == SoundGroup::Vox && alive([&](const Voice& v) { return v.object == r.object; }))
        return refuse(kVoxBusy);
    if (t.instanceMode == 2 && alive([&](const Voice& v) { return v.object == r.object && v.key == r.key; }))
        return refuse(kOnePerObject);
    if (t.probability != 0) {
        // The roll runs from 0 to 100, so a probability of 100 or more always passes, while 0
        // skips the test altogether. A draw of 16384 gives a roll of 50, which passes at
        // probability 50. Requests refused above use no random number.
        const std::uint32_t roll = nextRandom(random) * 100u / 32767u;
        if (!(t.probability >= roll)) return refuse(kChanceFailed);
    }
    bool held = false;
    // During a pause, loops and the listed groups still join the list, but held and silent;
    // setPaused(false) later releases them. Other one-shots are refused, as they would be heard
    // only after the pause.
    if (paused && !playsWhilePaused(r.group)) {
        held = true;
        if (!t.loop && r.group != SoundGroup::Stereo && r.group != 7 && r.group != 8) return refuse(kPaused);
    }
    float gain = 1.0f;
    if (t.positional && r.hasPosition)
        gain = rolloff(distance(r.position, listener.position), t.minDistance, t.maxDistance, tuning.rolloff);
    // Infinite time left means the newcomer competes with its full priority times its distance
    // gain.
    const float score = stealScore(t.priority, gain, std::numeric_limits<double>::infinity());
    if (!makeRoom(r.group, score)) return refuse(kNoRoom);
    if (keys.empty()) return refuse(kNoSamples);

    Voice v;
    v.id = nextId;
    // The step goes through unsigned because signed overflow is undefined. 0 is skipped after a
    // wrap, since start returns it for a refusal.
    nextId = static_cast<std::int32_t>(static_cast<std::uint32_t>(nextId) + 1u);
    if (nextId == 0) nextId = 1;
    v.sampleKey = keys[nextRandom(random) % keys.size()];
    v.key = r.key;
    v.eventKey = r.eventKey;
    v.object = r.object;
    v.group = r.group;
    v.position = r.position;
    v.hasPosition = r.hasPosition;
    v.lowPassHz = r.lowPassHz;
    v.highPassHz = r.highPassHz;
    v.loop = t.loop;
    v.positional = t.positional;
    v.minDistance = t.minDistance;
    v.maxDistance = t.maxDistance;
    v.priority = t.priority;
    v.volume = t.volume;
    v.fadeMs = t.fadeMs;
    v.probability = t.probability;
    v.instanceMode = t.instanceMode;
    v.rolloffFactor = t.rolloffFactor;
    v.song = t.song;
    v.startMs = now;
    v.held = held;
    // A held voice begins at 0 and fades in over fadeMs once released; any other voice starts at
    // full level without a fade.
    v.level = held ? 0.0f : 1.0f;
    // Stored now so that makeRoom can score this voice before its first update.
    v.distanceGain = gain;
    list.push_back(v);
    if (reason != nullptr) *reason = kStarted;
    return {v.id, true};
}

// Returns whether a voice of group g with this score may join, stopping at most one weaker voice
// for it. A limit of 0 or less means none. An exceeded group limit restricts the victims to that
// group; otherwise the total decides, from which group 8 is exempt, and the victim may come from
// any group that can be stolen from.
bool Voices::makeRoom(std::int32_t g, float score) {
    std::size_t n = 0;
    std::size_t c = 0;
    for (const auto& v : list) {
        if (v.stopped) continue;
        ++n;
        if (v.group == g) ++c;
    }
    const std::int32_t level = std::clamp(performanceLevel, 0, 2);
    const std::int32_t total = tuning.maxPlayingSounds[static_cast<std::size_t>(level)];
    const std::int32_t limit =
        validGroup(g) ? tuning.maxPlayingSoundsByGroup[static_cast<std::size_t>(g * 3 + level)] : -1;
    bool onlyGroup = false;
    if (limit > 0 && c > static_cast<std::size_t>(limit)) {
        onlyGroup = true;
    } else if (g == 8 || total <= 0 || n <= static_cast<std::size_t>(total)) {
        return true;
    }
    Voice* victim = nullptr;
    float victimScore = 0.0f;
    for (auto& v : list) {
        // Loops, songs and voices that are held or out of range are never stolen, nor are those of
        // the groups listed next.
        if (v.stopped || v.held || v.outOfRange || v.loop || v.song) continue;
        if (v.group == 3 || v.group == 4 || v.group == 6 || v.group == 7 || v.group == 8) continue;
        if (onlyGroup && v.group != g) continue;
        // A voice whose length is not known yet counts as endless and keeps its full score.
        const double remaining = v.lengthMs > 0.0 ? v.lengthMs - v.playedMs : std::numeric_limits<double>::infinity();
        const float s = stealScore(v.priority, v.distanceGain, remaining);
        if (victim == nullptr || s < victimScore) {
            victim = &v;
            victimScore = s;
        }
    }
    // The newcomer must score strictly higher; on a tie the playing voice stays and the request is
    // refused.
    if (victim == nullptr || !(score > victimScore)) return false;
    victim->stopped = true;
    return true;
}

// Computes one voice's entry for this update and advances its fade; dt is in milliseconds, like
// fadeMs. It may also mark the voice stopped, so update must check the flag afterwards.
MixEntry Voices::place(Voice& v, double dt) {
    float vol = v.volume;
    float angle = 0.0f;
    if (v.positional && v.hasPosition) {
        const float d = distance(v.position, listener.position);
        const float g = rolloff(d, v.minDistance, v.maxDistance, tuning.rolloff);
        v.distanceGain = g;
        // A loop beyond its range is silenced but kept, so it returns when the listener comes
        // back. A one-shot there is stopped for good, except songs and groups 3 and 8.
        if (v.loop && d >= v.maxDistance) {
            v.outOfRange = true;
        } else {
            v.outOfRange = false;
            if (!v.loop && !v.song && v.group != 3 && v.group != 8 && d >= v.maxDistance) v.stopped = true;
        }
        // The last factor blends in the plain distance gain g: with g 0.4 and an influence of 0.5
        // it is 1 - 0.6 * 0.5 = 0.7. An influence of 0 leaves only the per-axis rolloff.
        vol *= listener.axisRolloff(v.position, v.minDistance, v.maxDistance, tuning.rolloff, v.rolloffFactor,
                                    tuning.rolloffAspectRatio) *
               (1.0f - (1.0f - g) * tuning.secondaryListenerInfluence);
        angle = listener.panAngle(v.position);
    } else {
        v.distanceGain = 1.0f;
        v.outOfRange = false;
    }
    float target = 1.0f;
    double fadeTime = v.fadeMs;
    // Leaving the range cuts the sound at once; coming back uses the normal fade, since the level
    // then rises from 0.
    if (v.outOfRange) {
        target = 0.0f;
        fadeTime = 0.0;
    } else if (v.held) {
        target = 0.0f;
    }
    if (fadeTime == 0.0) {
        v.level = target;
    } else {
        // A fade of 1000 ms with a dt of 16 moves the level by 0.016; min and max keep it from
        // passing the target.
        const float step = static_cast<float>(dt / fadeTime);
        if (v.level < target) v.level = std::min(target, v.level + step);
        else if (v.level > target) v.level = std::max(target, v.level - step);
    }
    vol *= v.level;
    if (v.stopWhenSilent && v.level <= 0.0f) v.stopped = true;
    if (validGroup(v.group)) {
        const auto g = static_cast<std::size_t>(v.group);
        // Muting only zeroes the volume; the voice stays in the list and its fade goes on.
        vol *= (muted || groupMuted[g]) ? 0.0f : groupLevel[g] * groupVolume[g];
    } else if (muted) {
        vol = 0.0f;
    }
    float pitch = 1.0f;
    if (v.group == SoundGroup::Effects || v.group == SoundGroup::Vox) {
        // Speeds outside 2 to 4 use entry 2, so entries 0 and 1 of the tables are not read here.
        const std::int32_t i = (simSpeed >= 2 && simSpeed <= 4) ? simSpeed : 2;
        vol *= tuning.simSpeedVolume[static_cast<std::size_t>(i)];
        pitch = tuning.simSpeedPitch[static_cast<std::size_t>(i)];
    }
    MixEntry e;
    e.voice = v.id;
    e.pitch = pitch;
    // Follows the fade and not the volume: a muted voice still reports true, one held down to
    // silence reports false.
    e.playing = v.level > 0.0f || target > 0.0f;
    // Three left and right pairs: for a mono sample, then for the left and the right channel of a
    // stereo one, placed a quarter turn to either side. At angle 0 the left channel goes fully
    // left and the right one fully right.
    const auto mono = panPair(angle);
    const auto left = panPair(angle - 1.5707964f);
    const auto right = panPair(angle + 1.5707964f);
    e.gains = {mono[0] * vol, mono[1] * vol, left[0] * vol, left[1] * vol, right[0] * vol, right[1] * vol};
    return e;
}

std::vector<MixEntry> Voices::update(double dt) {
    for (std::size_t g = 0; g < 9; ++g) {
        if (groupLevel[g] == groupTarget[g]) continue;
        // Falling levels take the dipping start time, rising ones the stop time. The step is a
        // share of the whole way from groupFrom, which makes the ramp linear: from 1 to 0.5 in 500
        // ms, a dt of 50 moves 0.05. groupFrom must therefore hold the level at which the ramp
        // began.
        const double ramp = groupTarget[g] < groupLevel[g] ? tuning.dippingStartMs : tuning.dippingStopMs;
        const float span = std::fabs(groupFrom[g] - groupTarget[g]);
        const float step = ramp <= 0.0 ? span : static_cast<float>(span * (dt / ramp));
        if (groupLevel[g] < groupTarget[g]) groupLevel[g] = std::min(groupTarget[g], groupLevel[g] + step);
        else groupLevel[g] = std::max(groupTarget[g], groupLevel[g] - step);
    }
    std::erase_if(list, [](const Voice& v) { return v.stopped; });
    std::vector<MixEntry> entries;
    entries.reserve(list.size());
    for (auto& v : list) entries.push_back(place(v, dt));
    // place can stop voices too, so a second pass removes them. Voice and entry move together
    // because entries[i] belongs to list[i].
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].stopped) continue;
        if (kept != i) {
            list[kept] = list[i];
            entries[kept] = entries[i];
        }
        ++kept;
    }
    list.resize(kept);
    entries.resize(kept);
    return entries;
}

// Also finds voices already marked stopped. The pointer leads into the list, so do not keep it
// across update or clear.
Voice* Voices::find(std::int32_t id) {
    for (auto& v : list)
        if (v.id == id) return &v;
    return nullptr;
}

const Voice* Voices::find(std::int32_t id) const {
    for (const auto& v : list)
        if (v.id == id) return &v;
    return nullptr;
}

// A voice that is held or out of range still counts as playing; only a stopped or removed one does
// not.
bool Voices::isPlaying(std::int32_t id) const {
    const Voice* v = find(id);
    return v != nullptr && !v->stopped;
}

void Voices::stop(std::int32_t id) {
    for (auto& v : list)
        if (v.id == id) v.stopped = true;
}

// Both must match, so the same event goes on sounding at other objects.
void Voices::stopEvent(std::uint64_t eventKey, std::int16_t object) {
    for (auto& v : list)
        if (v.eventKey == eventKey && v.object == object) v.stopped = true;
}

void Voices::stopObject(std::int16_t object) {
    for (auto& v : list)
        if (v.object == object) v.stopped = true;
}

void Voices::clear() { list.clear(); }

// Reuses the hold to bring the level down and lets place stop the voice once it is silent. The
// given time replaces the voice's own fade; 0 or less ends it at the next update.
void Voices::fadeOut(std::int32_t id, double ms) {
    for (auto& v : list) {
        if (v.id != id) continue;
        v.held = true;
        v.fadeMs = ms <= 0.0 ? 0u : ms >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(ms);
        v.stopWhenSilent = true;
    }
}

// The time given here stays as the voice's fade time, for later fades in both directions.
void Voices::setHeld(std::int32_t id, bool held, double ms) {
    for (auto& v : list) {
        if (v.id != id) continue;
        v.held = held;
        v.fadeMs = ms <= 0.0 ? 0u : ms >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(ms);
    }
}

// Nothing is stopped: the affected voices stay in the list and fade out or in with their own
// fadeMs, at once when that is 0.
void Voices::setPaused(bool p) {
    paused = p;
    for (auto& v : list)
        if (!playsWhilePaused(v.group)) v.held = p;
}

void Voices::setObjectPosition(std::int16_t object, const Vec3& position) {
    // Voices with object 0 are never moved, so they keep the position they started with.
    if (object == 0) return;
    for (auto& v : list)
        if (v.object == object && v.hasPosition) v.position = position;
}

void Voices::setLength(std::int32_t id, double ms) {
    if (Voice* v = find(id)) v->lengthMs = ms;
}

// Together with setLength this gives makeRoom the time left: 2900 played of 3000 leaves 100 ms,
// which scales the steal score by 0.4.
void Voices::setPlayedMs(std::int32_t id, double ms) {
    if (Voice* v = find(id)) v->playedMs = ms;
}

void Voices::setGroupMuted(std::int32_t group, bool m) {
    if (validGroup(group)) groupMuted[static_cast<std::size_t>(group)] = m;
}

void Voices::setGroupVolume(std::int32_t group, float volume) {
    if (validGroup(group)) groupVolume[static_cast<std::size_t>(group)] = std::clamp(volume, 0.0f, 1.0f);
}

void Voices::setPerformanceLevel(std::int32_t level) { performanceLevel = std::clamp(level, 0, 2); }

} // namespace ts2::audio
