#include "scene/effect_player.hpp"

#include "scene/painted_terrain.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::scene {

void PlayingEffect::place(const Transform& where, float size) {
    placement = where;
    scale = size;
    placed = true;
}

void PlayingEffect::startEmitting(bool keepCounters) {
    if (!keepCounters) emissions = 0;
    emitting = true;
    ++emissions;
}

std::shared_ptr<PlayingEffect> EffectPlayer::play(std::string_view name) {
    const effects::Effect* effect = file_ ? file_->findEffect(name, static_cast<std::uint16_t>(0xFFFF)) : nullptr;
    if (!effect) return nullptr;
    auto playing = std::make_shared<PlayingEffect>(std::string(name), effect);
    playing_.push_back(playing);
    return playing;
}

void EffectPlayer::setCamera(const std::array<float, 3>& at, const std::array<float, 3>& towards,
                             const std::array<float, 3>& upward) {
    eye = at;
    direction = towards;
    up = upward;
}

void EffectPlayer::setLightState(float level) { lightState_ = std::clamp(level, 1.0f, 4.9999f); }

void EffectPlayer::update(float t, float step) {
    (void)t;
    time += std::clamp(step, 0.0f, 1.0f);
    std::erase_if(playing_, [](const std::shared_ptr<PlayingEffect>& e) { return e->finished; });
}

void EffectPlayer::clear() {
    for (auto& e : playing_) e->finished = true;
    playing_.clear();
}

ObjectEffects::Running* ObjectEffects::find(std::int32_t objectId, const std::string& slot, const std::string& name) {
    for (auto& r : running_)
        if (r.objectId == objectId && r.slot == slot && r.name == name && !r.once) return &r;
    return nullptr;
}

void ObjectEffects::start(std::int32_t objectId, const std::string& slot, const std::string& name, std::int32_t value,
                          std::uint32_t flags) {
    if (find(objectId, slot, name)) return;
    auto effect = player_->play(name);
    if (!effect) return;
    effect->startEmitting(false);
    running_.push_back({objectId, slot, name, value, flags, std::move(effect), false});
}

void ObjectEffects::queueStart(std::int32_t objectId, const std::string& name, const std::string& slot,
                               std::int32_t value, std::uint32_t flags, double startTime, std::string texture,
                               std::int32_t textValue) {
    queued_.push_back({objectId, name, slot, value, flags, startTime, std::move(texture), textValue});
}

void ObjectEffects::setText(std::int32_t objectId, const std::string& slot, const std::string& name, std::string text,
                            std::int32_t value) {
    if (Running* r = find(objectId, slot, name)) {
        r->effect->text = std::move(text);
        r->effect->textValue = value;
    }
}

void ObjectEffects::playOnce(std::int32_t objectId, const std::string& slot, const std::string& name) {
    auto effect = player_->play(name);
    if (!effect) return;
    effect->startEmitting(false);
    running_.push_back({objectId, slot, name, 0, 0, std::move(effect), true});
}

void ObjectEffects::stop(std::int32_t objectId, const std::string& slot, const std::string& name) {
    std::erase_if(running_, [&](const Running& r) {
        if (r.objectId != objectId || r.slot != slot || r.name != name) return false;
        r.effect->finished = true;
        return true;
    });
}

void ObjectEffects::stopAll(std::int32_t objectId, std::optional<std::int32_t> kind) {
    std::erase_if(running_, [&](const Running& r) {
        // Effects started to outlast a stop of their kind are kept by it.
        if (r.objectId != objectId ||
            (kind && (static_cast<std::int32_t>(r.flags & 0xFF) != *kind || (r.flags & 0x100))))
            return false;
        r.effect->finished = true;
        return true;
    });
    std::erase_if(queued_, [&](const Queued& q) {
        return q.objectId == objectId && (!kind || static_cast<std::int32_t>(q.flags & 0xFF) == *kind);
    });
}

void ObjectEffects::removeObject(std::int32_t objectId) { stopAll(objectId, std::nullopt); }

void ObjectEffects::apply(std::int32_t objectId, const std::string& name, const std::string& slot, std::int32_t value,
                          std::uint32_t flags, const WhereFunction& where) {
    start(objectId, slot, name, value, flags);
    if (Running* r = find(objectId, slot, name); r && where) {
        const Where at = where(objectId, slot);
        if (at.kind == Where::Placed) r->effect->place(at.transform, at.scale);
    }
}

void ObjectEffects::update(double worldTime, const WhereFunction& where) {
    std::vector<Queued> due;
    std::erase_if(queued_, [&](Queued& q) {
        if (q.startTime > worldTime) return false;
        due.push_back(std::move(q));
        return true;
    });
    for (auto& q : due) {
        if (find(q.objectId, q.slot, q.name)) continue;
        apply(q.objectId, q.name, q.slot, q.value, q.flags, where);
        if (!q.texture.empty()) setText(q.objectId, q.slot, q.name, q.texture, q.textValue);
    }
}

void ObjectEffects::place(const WhereFunction& where) {
    std::erase_if(running_, [&](Running& r) {
        if (r.effect->finished) return true;
        const Where at = where ? where(r.objectId, r.slot) : Where{};
        if (at.kind == Where::Removed || at.kind == Where::Gone) {
            r.effect->finished = true;
            return true;
        }
        if (at.kind == Where::Placed) {
            r.effect->place(at.transform, at.scale);
            r.effect->hidden = at.hidden;
        } else {
            r.effect->hidden = true;
        }
        return false;
    });
}

namespace {

// The grid cell and the weights within it of a world point, clamped onto the grid.
struct GridSample {
    std::size_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float fx = 0, fy = 0;
};

std::optional<GridSample> sampleAt(const PaintedTerrain& t, float x, float y) {
    if (t.width == 0 || t.height == 0 || !(t.cellSize > 0) || t.heights.size() < std::size_t{t.width} * t.height)
        return std::nullopt;
    const auto axis = [&](float v, std::uint32_t count, std::size_t& lo, std::size_t& hi, float& f) {
        float g = v / t.cellSize;
        if (!std::isfinite(g)) g = 0;
        g = std::clamp(g, 0.0f, static_cast<float>(count - 1));
        lo = static_cast<std::size_t>(g);
        hi = std::min<std::size_t>(lo + 1, count - 1);
        f = g - static_cast<float>(lo);
    };
    GridSample s;
    axis(x, t.width, s.x0, s.x1, s.fx);
    axis(y, t.height, s.y0, s.y1, s.fy);
    return s;
}

} // namespace

EffectTerrain effectTerrain(const PaintedTerrain& terrain) {
    auto shared = std::make_shared<const PaintedTerrain>(terrain);
    EffectTerrain out;
    out.height = [shared](float x, float y) {
        const auto s = sampleAt(*shared, x, y);
        if (!s) return 0.0f;
        const auto& h = shared->heights;
        const std::size_t w = shared->width;
        const float a = h[s->y0 * w + s->x0] + (h[s->y0 * w + s->x1] - h[s->y0 * w + s->x0]) * s->fx;
        const float b = h[s->y1 * w + s->x0] + (h[s->y1 * w + s->x1] - h[s->y1 * w + s->x0]) * s->fx;
        return a + (b - a) * s->fy;
    };
    out.normal = [shared](float x, float y) -> std::array<float, 3> {
        const auto s = sampleAt(*shared, x, y);
        const auto& n = shared->normals;
        const std::size_t w = shared->width;
        if (!s || n.size() < 3 * w * shared->height) return {0, 0, 1};
        std::array<float, 3> sum{};
        const std::pair<std::size_t, float> corners[] = {
            {s->y0 * w + s->x0, (1 - s->fx) * (1 - s->fy)},
            {s->y0 * w + s->x1, s->fx * (1 - s->fy)},
            {s->y1 * w + s->x0, (1 - s->fx) * s->fy},
            {s->y1 * w + s->x1, s->fx * s->fy},
        };
        for (const auto& [at, weight] : corners)
            for (int k = 0; k < 3; ++k) sum[k] += n[3 * at + k] * weight;
        const float length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
        if (!(length > 1e-6f)) return {0, 0, 1};
        return {sum[0] / length, sum[1] / length, sum[2] / length};
    };
    return out;
}

bool appendEffectSprites(const EffectPlayer& player, const ParticleView&, const EffectMaterialLookUp& lookUp,
                         std::vector<ParticleVertex>&, std::vector<SpriteBatch>&) {
    bool added = false;
    if (!lookUp) return false;
    for (const auto& effect : player.playing())
        if (effect && effect->placed && !effect->hidden && !effect->finished && !effect->text.empty())
            lookUp(effect->text, added);
    return added;
}

void EffectModels::place(const EffectPlayer& player, std::vector<Placed>& placed) const {
    placed.clear();
    const effects::EffectsFile* file = player.file();
    for (const Model& model : models) {
        Placed p;
        p.instance = model.instance;
        for (const auto& effect : player.playing()) {
            if (!effect || !effect->effect || !effect->placed || effect->hidden || effect->finished) continue;
            const bool shows =
                file &&
                std::any_of(effect->effect->parts.begin(), effect->effect->parts.end(),
                            [&](const effects::EffectPart& part) {
                                return part.kind == 10 && part.blockIndex >= 0 &&
                                       static_cast<std::size_t>(part.blockIndex) < file->models.size() &&
                                       file->models[static_cast<std::size_t>(part.blockIndex)].name == model.name;
                            });
            if (!shows) continue;
            p.shown = true;
            p.placement = effect->placement;
            break;
        }
        placed.push_back(p);
    }
}

} // namespace ts2::scene
