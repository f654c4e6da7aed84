/*
 * Drifts a Sim's motives and scores its mood from them. update is the entry point: once 60 ticks
 * have passed since the Sim's own stamp it decays the motives, copies them to motiveShadow and
 * then scores the mood, so the mood sees the drifted values. mood gets its curves through
 * curvesFor, which caches them by age and species, and writes its result back into motives 3 and
 * 4. The motive changes in force are applied last, on top of that result.
 */
#include "sim/autonomy/person_update.hpp"

#include "sim/vm/code_source.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::sim {

namespace {

// A reductionWord of 0 means the motive has no reduction.
struct RateRow {
    int motive;
    int rateWord;
    int reductionWord;
};
constexpr RateRow kRates[] = {{15, 101, 224}, {8, 97, 223}, {9, 95, 221}, {14, 99, 225}, {7, 93, 219},
                              {5, 96, 222},   {6, 94, 220}, {0, 100, 0},  {1, 106, 0}};

constexpr std::uint32_t kCapsGuid = 0xD216EE01;

// Rows are species and columns are age bands, so species 0 at age 20 gives 551 and species 1 at
// age 10 gives 560. A species outside 0..3 gets 551 whatever the age.
std::uint16_t curveSetId(const SimObject& sim) {
    const int kind = sim.personWord(person::species);
    const int age = sim.personWord(person::age);
    const int column = age > 50 ? 0 : age >= 19 ? 1 : age >= 16 ? 2 : age >= 3 ? 3 : age == 2 ? 4 : 5;
    static constexpr std::uint16_t kTable[4][6] = {{550, 551, 552, 553, 554, 555},
                                                   {556, 557, 560, 560, 560, 560},
                                                   {558, 559, 560, 560, 560, 560},
                                                   {561, 562, 563, 563, 563, 563}};
    if (kind < 0 || kind > 3) return 551;
    return kTable[kind][column];
}

} // namespace

int motiveRateWord(int motive) {
    for (const auto& row : kRates)
        if (row.motive == motive) return row.rateWord;
    return 0;
}

// The factor is 1/720: a rate of -720 with a reduction of 25 becomes -540 and takes 0.75 off the
// motive per pass.
void decayMotives(SimObject& sim) {
    for (const auto& row : kRates) {
        float a = sim.personWord(static_cast<std::size_t>(row.rateWord));
        // The reduction softens falling motives; a positive rate is left whole.
        if (row.reductionWord != 0 && !(a > 0)) {
            const float s =
                std::clamp(sim.personWord(static_cast<std::size_t>(row.reductionWord)) / 100.0f, 0.0f, 1.0f);
            a *= 1 - s;
        }
        sim.motives[static_cast<std::size_t>(row.motive)] += a * 0.0013888889f;
    }
    for (auto& motive : sim.motives) motive = std::clamp(motive, -100.0f, 100.0f);
}

// A failed load is cached as an empty entry too, so it is not tried again for that id. The pointer
// stays valid because map entries do not move.
const CurveSet* PersonUpdate::curvesFor(const SimObject& sim) {
    const auto id = curveSetId(sim);
    auto it = curveSets_.find(id);
    if (it == curveSets_.end()) {
        std::optional<CurveSet> set;
        if (code_) {
            set.emplace();
            for (std::size_t i = 0; i < 16; ++i) {
                const auto text = code_->text(kGlobalGroup, id, i);
                if (!text) {
                    set.reset();
                    break;
                }
                (*set)[i] = parseScoreCurve(*text);
            }
        }
        it = curveSets_.emplace(id, std::move(set)).first;
    }
    return it->second ? &*it->second : nullptr;
}

// The mood is the mean of the motives weighted by their curves: 50 at weight 3 and -50 at weight 1
// give 25.
void PersonUpdate::mood(SimObject& sim) {
    const CurveSet* curves = curvesFor(sim);
    if (!curves) return;
    const auto ignored = static_cast<std::uint16_t>(sim.personWord(person::ignoredMotives));
    float weights = 0;
    float weighted = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 2 || i == 10 || i == 11 || i == 12 || (ignored >> i) & 1) continue;
        float value = sim.motives[static_cast<std::size_t>(i)];
        if (i == 13 && sim.personWord(person::hungerOverride) != 0) value = sim.personWord(person::hungerOverride);
        const float w = curveValue((*curves)[static_cast<std::size_t>(i)], value);
        weights += w;
        weighted += value * w;
    }
    float m = weights == 0 ? 0.0f : weighted / weights;
    m = std::clamp(sim.personWord(person::motiveOffset) + m, -100.0f, 100.0f);
    if (capsEnabled_) {
        // Set before reading, so constants that are absent are not looked up again and leave
        // zeros.
        if (!capsLoaded_ && code_) {
            capsLoaded_ = true;
            if (const auto* values = code_->constants(kGlobalGroup, 383))
                for (std::size_t j = 0; j < thresholds_.size() && j < values->size(); ++j)
                    thresholds_[j] = (*values)[j];
            if (const auto* definition = code_->definition(kCapsGuid))
                if (const auto* values = code_->constants(definition->group, 4119))
                    for (std::size_t j = 0; j < caps_.size() && j < values->size(); ++j) caps_[j] = (*values)[j];
        }
        const auto level = sim.personWord(person::motiveCapLevel);
        // The first threshold reached decides, so the order of the table matters.
        for (std::size_t j = 0; j < thresholds_.size(); ++j) {
            if (level >= thresholds_[j]) {
                m = std::min(m, static_cast<float>(caps_[j]));
                break;
            }
        }
    }
    sim.motives[3] = m;
    // A cap may lie below -100, so motive 4 is clamped again while motive 3 keeps the capped
    // value.
    sim.motives[4] = std::clamp(m, -100.0f, 100.0f);
}

void PersonUpdate::update(SimObject& sim, std::int64_t tick) {
    if (!sim.isPerson()) return;
    // The stamp jumps to the current tick, so a gap of 600 ticks gives one pass, not ten.
    if (tick >= static_cast<std::int64_t>(sim.motiveUpdateTick) + 60) {
        sim.motiveUpdateTick = static_cast<std::uint64_t>(tick);
        sim.personData();
        if (sim.personWord(person::motiveDecay) == 0) {
            decayMotives(sim);
            sim.motiveShadow = sim.motives;
            mood(sim);
        }
    }
    auto* person = sim.personData();
    person[person::motiveUpdates] = static_cast<std::int16_t>(person[person::motiveUpdates] + 1);
    // A word of 1 stops the drift but not these changes; 2 or more stops both.
    if (person[person::motiveDecay] >= 2) return;
    for (const auto& change : sim.motiveChanges) {
        if (change.motive >= 16) continue;
        float& v = sim.motives[change.motive];
        // A step ends exactly on the limit: -95 with rate -10 and limit -100 gives -100. A value
        // already past the limit is left alone.
        if (change.rate < 0) {
            if (v > change.limit) v = std::max(v + change.rate, change.limit);
        } else if (v < change.limit) {
            v = std::min(v + change.rate, change.limit);
        }
    }
}

} // namespace ts2::sim
