/*
 * Plays effects as trees of parts. EffectPlayer keeps a flat list of all playing effects, nested
 * ones included; start adds one, resolve chooses its parts by light, conditions and chance, and
 * expand builds them. The caller then places the effect and starts its emission. Each update
 * applies changed conditions, runs the effects that no parent runs, adjusts the shared emission
 * rate to the particle budget, ends effects with nothing left alive and frees those nobody else
 * holds. SequencePlayer plays effects one after another by way of the same list.
 */
#include "scene/effect_player.hpp"

#include "scene/effect_warning.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace ts2::scene {
namespace {

using namespace vec3;

// Just under 5, so that the whole part stays at most 4 and the fraction below 1.
constexpr float kLightTop = 4.9999f;
constexpr std::array<float, 9> kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

EmitterPlace localPlace(const effects::PartValues& v) {
    EmitterPlace p;
    p.rotation = v.rotation;
    p.scale = v.scale;
    p.position = v.position;
    return p;
}

template <typename T>
bool within(std::int32_t index, const std::vector<T>& table) {
    // The sign is tested first, since a negative index would turn into a huge unsigned one.
    return index >= 0 && static_cast<std::size_t>(index) < table.size();
}

// Maps a state to a value from 0 to 1 without advancing it, so the caller must step the state
// first. State 1 gives 0.
float draw32(std::uint32_t state) {
    return static_cast<float>(static_cast<std::uint32_t>(state - 1u)) * 2.3283064365386963e-10f;
}

} // namespace

// Sequences.

SequencePlayer::SequencePlayer(const effects::SequenceBlock& b, EffectPlayer& p, std::int32_t d, std::uint32_t seed)
    : block(&b), player(&p), depth(d), random(seed == 0 ? 1 : seed) {}

// Resets the clock but neither running nor the current effect; update retires an effect left from
// before when the first item starts a new one.
void SequencePlayer::restart() {
    index = 0;
    elapsed = 0;
    nextTime = 0;
    waiting = false;
    fresh_ = true;
}

void SequencePlayer::setHidden(bool h) {
    hidden = h;
    if (current) current->setHidden(h);
    for (auto& c : children) c->setHidden(h);
}

void SequencePlayer::placeCurrent() {
    // Retired children are not moved; they stay where they were when the sequence went on.
    if (current) current->place(place, space);
}

void SequencePlayer::removeDeadChildren() {
    // Letting go here is what allows EffectPlayer::update to free the effect, as it erases only
    // those held by nobody else.
    std::erase_if(children, [](const std::shared_ptr<PlayingEffect>& c) { return !c->emitting; });
}

void SequencePlayer::stop(bool now) {
    // Even a gentle stop lets go of the current effect: it runs out on its own in the player's
    // list.
    if (current) {
        current->stopEmitting(now);
        current.reset();
    }
    if (now) {
        for (auto& c : children)
            if (c->emitting) c->stopEmitting(true);
        children.clear();
    }
    running = false;
}

void SequencePlayer::retireCurrent() {
    if (!current) return;
    if (current->emitting) {
        // With 0x8 the old effect goes on emitting beside the new one; without it, it is told to
        // run out. In both cases it is kept in children, except with 0x4 alone, when the sequence
        // drops it.
        if (!flag(0x8)) current->stopEmitting(false);
        if (flag(0x8) || !flag(0x4)) {
            children.push_back(current);
            removeDeadChildren();
        }
    }
    current.reset();
}

void SequencePlayer::update(float t) {
    if (!running) {
        removeDeadChildren();
        return;
    }
    if (block->entries.empty()) {
        running = false;
        return;
    }
    elapsed += t;
    float x = 0;
    if (waiting) {
        // While waiting, nextTime follows the clock, so the next item's length counts from the
        // moment the wait ends.
        nextTime = elapsed;
        if (current && current->emitting) return;
        x = elapsed;
    } else {
        if (nextTime > elapsed) return;
        // The planned time, not the clock, so that late frames do not add up: with items of 1
        // second and steps of 0.3, the second item starts at 1.2 but still ends at 2.0.
        x = nextTime;
    }
    // Items of no length still go one by one: the first item after a restart starts at time 0 and
    // is not passed over, and every later update moves on.
    if (x > 0 || !fresh_) {
        ++index;
        if (index >= block->entries.size()) {
            // Past the last item, 0x1 starts over; otherwise the sequence ends, and 0x4 makes that
            // end immediate for the children as well.
            if (flag(0x1)) {
                index = 0;
            } else {
                stop(flag(0x4));
                return;
            }
        }
        retireCurrent();
    }
    fresh_ = false;
    const effects::SequenceEntry& item = block->entries[static_cast<std::size_t>(index)];
    const float low = effects::durationMin(item), high = effects::durationMax(item);
    // A negative least length means the item lasts until its effect stops emitting.
    if (low < 0) {
        waiting = true;
    } else {
        waiting = false;
        random = xorshift(random);
        // Added to the planned start, so lengths of 2 to 4 with a draw of 0.5 move it on by 3.
        nextTime += low + (high - low) * draw32(random);
    }
    if (!item.effectName.empty() && player->file->hasEffect(item.effectName)) {
        // Needed for the first item after a restart, which skipped the call above; otherwise
        // current is already empty and this does nothing.
        retireCurrent();
        current = player->startNested(item.effectName, depth + 1);
        if (current) {
            current->setHidden(hidden);
            // Placed before it starts, so that it does not emit from the default place.
            current->place(place, space);
            current->startEmitting(flag(0x2));
        }
    }
}

// Parts.

PlayingPart::~PlayingPart() = default;

// A model has no end of its own: it counts as alive until the part is stopped.
bool PlayingPart::alive() const {
    if (emitter) return emitter->emitting;
    if (meta) return meta->emitting;
    if (sequence) return sequence->alive();
    if (model) return modelShown;
    if (nestedEffect) return nestedEffect->emitting;
    return false;
}

void PlayingPart::stop(bool now) {
    if (emitter) emitter->stopEmitting(now);
    if (meta) meta->stopEmitting(now);
    if (sequence) sequence->stop(now);
    if (nestedEffect) nestedEffect->stopEmitting(now);
    // Models vanish at once, even on a gentle stop, since they have nothing to run out.
    if (model) modelShown = false;
}

// Playing effects.

void PlayingEffect::place(const EmitterPlace& p, const EmitterPlace& s) {
    // The effect stands at s composed with p. The steps below adapt copies of both according to
    // the effect's flags, and their order matters, since each works on what the earlier ones left.
    if (!record || !player) return;
    // With 0x2000 the first placement after a start holds until the effect stops; startEmitting
    // clears placed to let a new one in.
    if (hasFlag(0x2000) && placed && emitting) return;
    // Kept unchanged, because update places camera-facing effects again from these; using the
    // adapted values would add one turn on top of another.
    givenPlace = p;
    givenSpace = s;
    currentPlace = p;
    space = s;
    if (hasFlag(0x100)) currentPlace.scale = space.scale = 1;
    if (hasFlag(0x200)) currentPlace.rotation = space.rotation = kIdentity;
    // The space is scaled by the light, and its position is shifted to make up for that. With an
    // unturned space of scale 1, t = 0.5 and the effect at x = 10, scaling gives 5 and the shift
    // adds 5, so it stays at 10. A negative lightScaleNow turns this off.
    if (lightScaleNow >= 0) {
        const float t = lightScaleNow + (lightScaleNext - lightScaleNow) * player->lightFraction;
        space.scale *= t;
        space.position = add(space.position, mul(currentPlace.position, 1 - t));
    }
    // Keeps only the heading about z, taken from where the x axis points on the ground. An x axis
    // standing upright has no heading and gives no rotation.
    if (hasFlag(0x400)) {
        const float c0 = currentPlace.rotation[0], s0 = currentPlace.rotation[3];
        const float l = std::sqrt(c0 * c0 + s0 * s0);
        currentPlace.rotation = kIdentity;
        if (l > 0) currentPlace.rotation = {c0 / l, -s0 / l, 0, s0 / l, c0 / l, 0, 0, 0, 1};
    }
    // Moves the whole placement into the space. The effect stands in the same spot, but its parts
    // now get that placement through space.
    if (hasFlag(0x20)) {
        space = space.compose(currentPlace);
        currentPlace = EmitterPlace{};
    }
    if (hasFlag(0x1) && player->cameraSet) {
        const Vec3 at = space.compose(currentPlace).position;
        std::array<float, 9> m;
        if (hasFlag(0x2)) {
            // The x axis is pointed at the eye, with side and up at right angles to it. If the
            // camera's up lies along that line the cross product is 0, and the fixed axes stand
            // in.
            Vec3 d = sub(player->cameraEye, at);
            const float dl = length(d);
            if (dl > 0) d = mul(d, 1 / dl);
            const Vec3 c = cross(player->cameraUp, d);
            const float cl = length(c);
            Vec3 side{1, 0, 0}, up{0, 1, 0};
            if (cl > 0) {
                side = mul(c, 1 / cl);
                up = cross(d, side);
            }
            m = {d[0], side[0], up[0], d[1], side[1], up[1], d[2], side[2], up[2]};
        } else {
            // Without 0x2 only the camera's heading is followed, so the effect stays upright.
            m = turnAboutZ(std::atan2(player->cameraForward[1], player->cameraForward[0]));
        }
        EmitterPlace turn;
        turn.rotation = m;
        // Turns the space about the effect's own position: at is taken away before the turn and
        // added after it, so the effect turns on the spot.
        space.rotation = rotate(m, space.rotation);
        space.position = add(turn.turn(sub(space.position, at)), at);
    }
    for (PlayingPart& part : parts) player->placePart(*this, part);
    placed = true;
}

// Emitters and models have no hidden state of their own; forEachEmitter and forEachModel check the
// effect's instead.
void PlayingEffect::setHidden(bool h) {
    hidden = h;
    for (PlayingPart& part : parts) {
        if (part.nestedEffect) part.nestedEffect->setHidden(h);
        if (part.meta) part.meta->setHidden(h);
        if (part.sequence) part.sequence->setHidden(h);
    }
}

void PlayingEffect::startEmitting(bool warm) {
    if (!record || !player) return;
    for (PlayingPart& part : parts) {
        if (part.emitter) part.emitter->startEmitting(warm);
        if (part.meta) part.meta->startEmitting(warm);
        if (part.sequence) {
            SequencePlayer& s = *part.sequence;
            if (s.block->entries.empty()) {
                s.running = false;
            } else {
                s.running = true;
                // A warm start lets a sequence go on from where it was, unless a reset is pending.
                if (!warm || s.resetPending) s.restart();
            }
            s.resetPending = false;
        }
        if (part.nestedEffect) part.nestedEffect->startEmitting(warm);
        if (part.model) part.modelShown = true;
    }
    emitting = true;
    emissionOver = false;
    placed = false;
}

void PlayingEffect::stopEmitting(bool now) {
    if (!record) return;
    // 0x10 turns every stop into an immediate one.
    if (hasFlag(0x10)) now = true;
    for (PlayingPart& part : parts) part.stop(now);
    if (now) {
        emitting = false;
        emissionOver = false;
    } else {
        // On a gentle stop emitting stays true, so the effect is still updated until
        // EffectPlayer::update finds no part alive.
        emissionOver = true;
    }
}

void PlayingEffect::setMaterial(const std::string& material) {
    if (!record || hasFlag(0x40)) return;
    // Remembered as well as passed on, because expand gives it to parts made later.
    materialOverride = material;
    for (PlayingPart& part : parts) {
        if (part.ownLook()) continue;
        if (part.emitter) part.emitter->materialOverride = material;
        if (part.meta) part.meta->materialOverride = material;
        if (part.nestedEffect) part.nestedEffect->setMaterial(material);
    }
}

void PlayingEffect::setFirstFrame(std::int32_t frame) {
    if (!record || hasFlag(0x40)) return;
    firstFrame = frame;
    for (PlayingPart& part : parts) {
        if (part.ownLook()) continue;
        if (part.emitter) part.emitter->firstFrame = static_cast<std::uint8_t>(frame);
        if (part.meta) part.meta->firstFrame = frame;
        if (part.nestedEffect) part.nestedEffect->setFirstFrame(frame);
    }
}

void PlayingEffect::setTint(float a, float red, float green, float blue) {
    if (!record || hasFlag(0x40)) return;
    alpha = a;
    tint = {red, green, blue};
    for (PlayingPart& part : parts) {
        if (part.ownLook()) continue;
        if (part.nestedEffect) part.nestedEffect->setTint(a, red, green, blue);
        if (part.meta) part.meta->alphaScale = a;
        // Worked out from the block's own values, not from the current colour, so repeated tints
        // do not multiply. Emitters pick up the tint in updatePart.
        if (part.model)
            part.colour = {part.model->values[0] * red, part.model->values[1] * green, part.model->values[2] * blue,
                           part.model->values[3] * a};
    }
}

void PlayingEffect::update(float seconds) {
    if (!player) return;
    // The camera may have moved since the last update, so the facing is worked out afresh.
    if (hasFlag(0x1) || hasFlag(0x2)) place(givenPlace, givenSpace);
    for (PlayingPart& part : parts) updatePart(part, seconds * part.values.timeScale);
}

void PlayingEffect::updatePart(PlayingPart& part, float t) {
    if (!part.alive()) return;
    EffectPlayer& p = *player;
    if (part.emitter) {
        ParticleEmitter& e = *part.emitter;
        const float f = p.lightFraction;
        const bool own = part.ownLook();
        // Blends between two whole light steps, so a change of the fraction alone needs no
        // resolve. From 2 to 4 at a fraction of 0.25 gives 2.5.
        e.rateScale = part.rateNow + (part.rateNext - part.rateNow) * f;
        e.sizeScale = part.sizeNow + (part.sizeNext - part.sizeNow) * f;
        e.alphaScale = (part.alphaNow + (part.alphaNext - part.alphaNow) * f) * (own ? 1.0f : alpha);
        e.speedScale = 1;
        e.tint = own ? Vec3{1, 1, 1} : tint;
        e.update(t, p.factors);
        if (e.deathPositions.empty()) return;
        std::vector<Vec3>& deaths = p.deaths_;
        // The emitter gets the emptied buffer in exchange, so both lists keep their memory from
        // frame to frame.
        deaths.clear();
        deaths.swap(e.deathPositions);
        const std::string& name = e.block->deathEffect;
        if (!name.empty() && p.file->hasEffect(name)) {
            for (const Vec3& at : deaths) {
                const auto effect = p.start(name, 0);
                // Death effects are not nested: the player updates them itself and frees them once
                // they end, as nothing else keeps them. An empty result stops the loop, since the
                // list of effects is full.
                if (!effect) break;
                EmitterPlace where;
                where.position = at;
                // Death positions are in the emitter's space, so that space is passed on around
                // them.
                effect->place(where, part.emitterPlace);
                effect->startEmitting(false);
            }
        }
        deaths.clear();
    } else if (part.meta) {
        part.meta->update(t, p.factors);
    } else if (part.sequence) {
        part.sequence->update(t);
    } else if (part.nestedEffect) {
        part.nestedEffect->update(t);
    }
}

// The player.

EffectPlayer::EffectPlayer(const effects::EffectsFile& f, std::uint32_t seed)
    : file(&f), random(seed == 0 ? 1 : seed), blocks(f) {}

EffectPlayer::~EffectPlayer() { clear(); }

// The new state also serves as the seed for the parts that expand makes.
std::uint32_t EffectPlayer::advance() { return random = xorshift(random); }

std::shared_ptr<PlayingEffect> EffectPlayer::play(std::string_view name) {
    // An unknown name gives nothing. For a known one the result still has to be placed and started
    // by the caller.
    if (name.empty() || !file->hasEffect(name)) return {};
    return start(name, 0);
}

std::shared_ptr<PlayingEffect> EffectPlayer::start(std::string_view name, std::int32_t depth) {
    if (effects.size() >= maxEffects) {
        warnEffect([] { return std::string("effects: reached the most effects that may play at once"); }, __FILE__,
                   __LINE__);
        return {};
    }
    const effects::Effect* record =
        file->findEffect(name, static_cast<std::uint16_t>(std::max<std::int16_t>(level, 0)));
    if (record && (record->flags & 0x8084u) != 0)
        warnEffect(
            [&] {
                return fmt::format("effects: an effect placed by the camera or the cursor plays where it was put ({})",
                                   name);
            },
            __FILE__, __LINE__);
    // An effect without a record for the current level is still kept, with no parts; a later
    // change of level looks the record up again.
    auto effect = std::make_shared<PlayingEffect>(this, std::string(name), record, depth);
    // Added before its parts are made, so nested effects come after their parent in the list. The
    // local pointer keeps this one reachable when the list grows.
    effects.push_back(effect);
    resolve(*effect, true, 0);
    return effect;
}

std::shared_ptr<PlayingEffect> EffectPlayer::startNested(std::string_view name, std::int32_t depth) {
    if (depth > maxDepth) {
        warnEffect([&] { return fmt::format("effects: effects inside effects go too deep ({})", name); }, __FILE__,
                   __LINE__);
        return {};
    }
    return start(name, depth);
}

void EffectPlayer::setEffectsLevel(std::int16_t l) {
    if (l == level) return;
    level = l;
    // Makes resolve throw the parts away and build them from the record of the new level.
    rebuilding = true;
    resolveAll();
    rebuilding = false;
}

void EffectPlayer::setLightState(float x) {
    // NaN counts as 1. For instance, 2.75 gives the whole step 2 and the fraction 0.75.
    x = std::isnan(x) ? 1.0f : std::clamp(x, 1.0f, kLightTop);
    if (x == light) return;
    previousLightWhole = lightWhole;
    previousLight = light;
    light = x;
    lightWhole = static_cast<std::int32_t>(x);
    lightFraction = x - static_cast<float>(lightWhole);
    // Parts are chosen by the whole step alone; updates blend in the fraction.
    if (lightWhole != previousLightWhole) resolveAll();
    // Seen by every effect now, as changed conditions are after their pass: a later change of the
    // conditions must not take parts that held all along for newly holding ones and make them twice.
    previousLightWhole = lightWhole;
    previousLight = light;
}

void EffectPlayer::setCamera(const Vec3& eye, const Vec3& forward, const Vec3& up) {
    cameraEye = eye;
    cameraForward = forward;
    cameraUp = up;
    cameraSet = true;
}

bool EffectPlayer::holds(const effects::PartValues& v, std::int32_t whole, std::uint32_t bits) const {
    // The light range leaves out its end. With mask 6 and value 2, the bits 3 hold, since 3 & 6 is
    // 2, but 7 do not.
    return v.lightFirst <= whole && whole < v.lightEnd && (bits & v.conditionMask) == v.conditionValue;
}

void EffectPlayer::resolveAll() {
    // By index, because making parts may add effects to the list and move its storage.
    for (std::size_t i = 0; i < effects.size(); ++i) {
        PlayingEffect* effect = effects[i].get();
        resolve(*effect, false, 0);
    }
}

void EffectPlayer::resolve(PlayingEffect& effect, bool restart, std::uint32_t changed) {
    if (rebuilding) {
        for (PlayingPart& part : effect.parts) part.stop(true);
        effect.parts.clear();
        effect.record = file->findEffect(effect.name, static_cast<std::uint16_t>(std::max<std::int16_t>(level, 0)));
    }
    if (!effect.record) return;
    // A change in either of these bits switches parts at once, and the new ones start warm.
    const bool now = (changed & (0x800u | 0x80000u)) != 0;
    for (std::size_t i = 0; i < effect.parts.size();) {
        PlayingPart& part = effect.parts[i];
        if (!holds(part.values, lightWhole, conditions)) {
            part.stop(now);
            // A part stopped gently stays in the list to run out, and a later resolve removes it
            // once it is dead.
            if (now || !part.alive()) {
                effect.parts.erase(effect.parts.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
        }
        if (light != previousLight) lightPairs(part);
        ++i;
    }
    bool skipRest = false;
    std::uint16_t lastGroup = 0;
    std::uint32_t threshold = 0, sum = 0;
    const effects::Effect& record = *effect.record;
    for (const effects::EffectPart& partRecord : record.parts) {
        const effects::PartValues v = effects::partValues(partRecord);
        const bool holdsNow = holds(v, lightWhole, conditions);
        // Only parts that have just begun to hold are added, since those that held before already
        // exist. A restart or rebuild considers them all.
        const bool heldBefore = holds(v, previousLightWhole, previousConditions);
        if (partRecord.blockIndex < 0) continue;
        if (!(restart || rebuilding || (holdsNow && !heldBefore))) continue;
        if (v.group == 0) {
            lastGroup = 0;
        } else {
            if (v.group != lastGroup) {
                // One part of a run with the same group is picked by weight. With weights 20000,
                // 30000 and 15535 and a threshold of 35000, the sums are 20000, then 50000, so the
                // second is taken; the threshold then rises to 65536, which the last sum of 65535
                // does not reach.
                threshold = advance() & 0xFFFFu;
                sum = 0;
            }
            lastGroup = v.group;
            sum += v.weight;
            if (sum < threshold) continue;
            threshold = 65536;
        }
        // Checked after the draw, so on a restart the choice may fall on a part that does not
        // hold, and the group then adds nothing.
        if (!holdsNow) continue;
        if (!skipRest) expand(effect, partRecord, v, restart, now);
        // Once the effect has any part, a record with 0x8 but not 0x10 blocks those after it, and
        // one with both lets them in again. Groups still draw while blocked.
        if ((partRecord.flags & 0x8u) != 0 && !effect.parts.empty()) skipRest = (partRecord.flags & 0x10u) == 0;
    }
}

// Builds one part, gives it the effect's look and place, starts it if the effect is emitting and
// only then adds it. The early returns therefore leave the effect unchanged.
void EffectPlayer::expand(PlayingEffect& effect, const effects::EffectPart& record, const effects::PartValues& values,
                          bool restart, bool now) {
    PlayingPart part;
    part.record = &record;
    part.values = values;
    const std::int32_t index = record.blockIndex;
    switch (record.kind) {
    case 0: {
        if (effect.depth > maxDepth - 1) {
            warnEffect([&] { return fmt::format("effects: effects inside effects go too deep ({})", effect.name); },
                       __FILE__, __LINE__);
            return;
        }
        auto child = start(record.name, effect.depth + 1);
        if (!child) return;
        // Keeps the player's loop from updating the child a second time, as its parent's part does
        // that.
        child->nested = true;
        child->setHidden(effect.hidden);
        part.nestedEffect = std::move(child);
        break;
    }
    case 1:
        if (!within(index, file->particles)) return;
        part.emitter = std::make_unique<ParticleEmitter>(*blocks.particle(index), advance());
        break;
    case 2:
        if (!within(index, file->metaParticles)) return;
        part.meta = std::make_unique<MetaParticles>(*blocks.metaParticle(index), *this, advance(), effect.depth);
        part.meta->setHidden(effect.hidden);
        break;
    case 6:
        if (!within(index, file->sequences)) return;
        part.sequence = std::make_unique<SequencePlayer>(file->sequences[static_cast<std::size_t>(index)], *this,
                                                         effect.depth, advance());
        part.sequence->hidden = effect.hidden;
        break;
    case 10: {
        if (!within(index, file->models)) return;
        const effects::ModelBlock& model = file->models[static_cast<std::size_t>(index)];
        if (model.size != 1) {
            warnEffect(
                [&] { return fmt::format("effects: a model of another size isn't played yet ({})", model.name); },
                __FILE__, __LINE__);
            return;
        }
        part.model = &model;
        part.colour = model.values;
        if (!part.ownLook()) {
            for (int i = 0; i < 3; ++i)
                part.colour[static_cast<std::size_t>(i)] *= effect.tint[static_cast<std::size_t>(i)];
            part.colour[3] *= effect.alpha;
        }
        break;
    }
    case 11:
        if (!within(index, file->kind11Blocks)) return;
        // Kind 5 is passed over without a word; other kinds fall through to the warning.
        if (file->kind11Blocks[static_cast<std::size_t>(index)].kind == 5) return;
        [[fallthrough]];
    default:
        warnEffect(
            [&] {
                return fmt::format("effects: a part of block type {} isn't played yet ({})", int(record.kind),
                                   effect.name);
            },
            __FILE__, __LINE__);
        return;
    }
    // Settings made on the effect before this part existed; parts with a look of their own keep
    // it.
    if (!part.ownLook()) {
        if (!effect.materialOverride.empty()) {
            if (part.nestedEffect) part.nestedEffect->setMaterial(effect.materialOverride);
            if (part.emitter) part.emitter->materialOverride = effect.materialOverride;
            if (part.meta) part.meta->materialOverride = effect.materialOverride;
        }
        if (effect.firstFrame >= 0) {
            if (part.nestedEffect) part.nestedEffect->setFirstFrame(effect.firstFrame);
            if (part.emitter) part.emitter->firstFrame = static_cast<std::uint8_t>(effect.firstFrame);
            if (part.meta) part.meta->firstFrame = effect.firstFrame;
        }
    }
    lightPairs(part);
    placePart(effect, part);
    // Parts made before the effect starts wait for startEmitting, and one that is running out gets
    // no new emission.
    if (effect.emitting && !effect.emissionOver) {
        const bool warm = restart ? false : rebuilding ? true : now;
        if (part.emitter) part.emitter->startEmitting(warm);
        if (part.meta) part.meta->startEmitting(warm);
        if (part.nestedEffect) part.nestedEffect->startEmitting(warm);
        if (part.model) part.modelShown = true;
        if (part.sequence) {
            SequencePlayer& s = *part.sequence;
            if (s.block->entries.empty()) {
                s.running = false;
            } else {
                s.running = true;
                // A restart always begins the sequence anew, a rebuild only when a reset is
                // pending, and a change of conditions unless it is an immediate one without a
                // pending reset.
                const bool again = restart || (rebuilding ? s.resetPending : !(now && !s.resetPending));
                if (again) s.restart();
                s.resetPending = false;
            }
        }
    }
    effect.parts.push_back(std::move(part));
}

void EffectPlayer::lightPairs(PlayingPart& part) const {
    const effects::PartValues& v = part.values;
    const float l = static_cast<float>(lightWhole);
    const float a = v.lightFirst, b = v.lightEnd;
    const auto pair = [&](float first, float last, float& now, float& next) {
        // Works out the values at this light step and the next. For a range of 1 to 5 with a rate
        // from 0 to 8, step 2 gives 2 and 4. A range of a single step runs from first to last
        // within it.
        if (a < b - 1) {
            const float g = 1 / (b - a);
            now = first + (last - first) * (l - a) * g;
            next = first + (last - first) * (l - a + 1) * g;
        } else {
            now = first;
            next = last;
        }
    };
    pair(v.rateFirst, v.rateLast, part.rateNow, part.rateNext);
    pair(v.sizeFirst, v.sizeLast, part.sizeNow, part.sizeNext);
    pair(v.alphaFirst, v.alphaLast, part.alphaNow, part.alphaNext);
    if (part.nestedEffect) {
        part.nestedEffect->lightScaleNow = part.sizeNow;
        part.nestedEffect->lightScaleNext = part.sizeNext;
    }
    if (part.meta) part.meta->setScales(part.rateNow, part.sizeNow);
}

void EffectPlayer::placePart(PlayingEffect& effect, PlayingPart& part) {
    // The place within the effect's space. Emitters, meta-particles, sequences and nested effects
    // get the space separately; a model has both joined, as it is shown by a single placement.
    const EmitterPlace world = effect.currentPlace.compose(localPlace(part.values));
    if (part.emitter) {
        part.emitter->place = world;
        part.emitterPlace = effect.space;
    } else if (part.meta) {
        part.meta->place(world, effect.space);
    } else if (part.sequence) {
        part.sequence->place = world;
        part.sequence->space = effect.space;
        part.sequence->placeCurrent();
    } else if (part.nestedEffect) {
        part.nestedEffect->place(world, effect.space);
    } else if (part.model) {
        part.emitterPlace = effect.space.compose(world);
    }
}

void EffectPlayer::update(float seconds, float secondStep) {
    if (requestedConditions != conditions) {
        const std::uint32_t changed = requestedConditions ^ conditions;
        // Kept for the length of this pass so that resolve can tell which parts newly hold;
        // setting it equal afterwards stops a later light change from adding them again.
        previousConditions = conditions;
        conditions = requestedConditions;
        for (std::size_t i = 0; i < effects.size(); ++i) {
            PlayingEffect* effect = effects[i].get();
            // Effects whose code has none of the changed bits are left alone.
            if (effect->record && (effect->record->code & changed) != 0) resolve(*effect, false, changed);
        }
        previousConditions = conditions;
    }
    // By index, since sequences and death effects add to the list here; those added are updated in
    // the same pass.
    for (std::size_t i = 0; i < effects.size(); ++i) {
        PlayingEffect* effect = effects[i].get();
        if (effect->nested || !effect->emitting || !effect->record) continue;
        effect->update(effect->hasFlag(0x1000) ? secondStep : seconds);
    }

    std::size_t count = 0;
    for (const auto& effect : effects)
        for (const PlayingPart& part : effect->parts)
            if (part.emitter) count += part.emitter->particles.size();
    const float most = static_cast<float>(maxParticles);
    if (static_cast<float>(count) > most) {
        // With a limit of 1000, a count of 2000 halves the rate.
        factors.rateFactor *= most / static_cast<float>(count);
    } else if (factors.rateFactor < 1) {
        // Raises the rate in steps: at a factor of 0.5, a count of 600 gives 0.5 x 1000 / 600,
        // about 0.83, while a count of 400 is below 500 and restores 1. The condition keeps the
        // product under 1.
        if (static_cast<float>(count) > factors.rateFactor * most)
            factors.rateFactor *= most / static_cast<float>(count);
        else factors.rateFactor = 1;
    }

    for (const auto& effect : effects) {
        if (!effect->emitting || !effect->record) continue;
        // With 0x8 the effect lasts, even with nothing alive, until its emission is stopped.
        if (!effect->emissionOver && effect->hasFlag(0x8)) continue;
        const bool alive = std::any_of(effect->parts.begin(), effect->parts.end(),
                                       [](const PlayingPart& part) { return part.keepsEffectAlive() && part.alive(); });
        if (!alive) effect->stopEmitting(true);
    }
    // A caller's pointer keeps an ended effect in the list, so it can be started again.
    std::erase_if(effects, [](const std::shared_ptr<PlayingEffect>& e) { return e.use_count() == 1 && !e->emitting; });
}

void EffectPlayer::clear() {
    // Parts go with the player: their blocks are decoded by it.
    for (auto& effect : effects) effect->player = nullptr;
    // The list still holds the nested effects while their parents let go of them, so none is
    // destroyed in the middle of this loop. Effects that callers still hold have a null player by
    // now, which their methods check.
    for (auto& effect : effects) effect->parts.clear();
    effects.clear();
}

void EffectPlayer::forEachEmitter(const std::function<void(const effects::ParticleFields&, const ParticleEmitter&,
                                                           const EmitterPlace&)>& visit) const {
    // Whether the effect still emits is not asked, so particles that remain are visited too.
    for (const auto& effect : effects) {
        if (effect->hidden) continue;
        for (const PlayingPart& part : effect->parts)
            if (part.emitter) visit(*part.emitter->block, *part.emitter, part.emitterPlace);
    }
}

void EffectPlayer::forEachModel(const std::function<void(const effects::ModelBlock&, const EmitterPlace&,
                                                         const std::array<float, 4>&)>& visit) const {
    for (const auto& effect : effects) {
        if (effect->hidden) continue;
        for (const PlayingPart& part : effect->parts)
            if (part.model && part.modelShown) visit(*part.model, part.emitterPlace, part.colour);
    }
}

} // namespace ts2::scene
