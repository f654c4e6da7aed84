#pragma once
// Small effects files for the effect player's tests, made with the effects builder, and the log's
// recent lines for the warnings.

#include "diagnostics/log.hpp"
#include "support/effects_builder.hpp"

#include <string>
#include <vector>

namespace effectstest {

using Builder = ts2::test::EffectsBuilder;
using ts2::effects::MetaParticleFields;
using ts2::effects::ParticleFields;

constexpr std::uint64_t bit(int b) { return std::uint64_t(1) << b; }

inline ts2::effects::Curve curve(std::initializer_list<float> values) {
    ts2::effects::Curve c;
    c.values = values;
    return c;
}

// Particles by rate from the origin, straight up, one size and fully opaque, without delays.
inline ParticleFields steady(float perSecond, float life = 1) {
    ParticleFields b;
    b.lifeMin = b.lifeMax = life;
    b.startDelayMin = b.startDelayMax = -1;
    b.repeatDelayMin = b.repeatDelayMax = -1;
    b.directionMin = b.directionMax = {0, 0, 1};
    b.speedMin = b.speedMax = 1;
    b.rateCurve = curve({perSecond});
    b.period = 1;
    b.sizeCurve = curve({0.5f});
    b.aspectCurve = curve({1});
    b.alphaCurve = curve({1});
    b.materialName = "spark";
    return b;
}

// A kept population of n long-lived particles.
inline ParticleFields population(float n) {
    ParticleFields b = steady(n, 1000);
    b.flags = bit(1);
    return b;
}

// One burst of n particles.
inline ParticleFields burst(float n, float life = 1) {
    ParticleFields b = steady(n, life);
    b.flags = bit(0);
    b.cycleCount = 1;
    return b;
}

// An effect of that name with one particle part on the block; returns the part for more settings.
inline Builder::Part& particleEffect(Builder& f, const std::string& name, ParticleFields block,
                                     std::uint32_t flags = 0) {
    auto& e = f.effect(name, flags);
    e.parts.push_back(Builder::part(1, f.add(std::move(block))));
    return e.parts.back();
}

inline std::string recentLog() {
    std::string text(ts2::log::kRecentLinesBufferSize, '\0');
    text.resize(ts2::log::copyRecentLines(text.data(), text.size()));
    return text;
}

inline std::size_t timesLogged(const std::string& text) {
    const std::string log = recentLog();
    std::size_t n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

} // namespace effectstest
