// The simulation's sound events on a lot: each goes to the sound system with the object's sound
// context (its surface and quality texts and, for a Sim, its voice) and where it sounds.

#include "app/game/game.hpp"
#include "app/lot/lot_life.hpp"
#include "app/lot/shown_lot.hpp"

#include "audio/system.hpp"
#include "sim/world.hpp"

namespace app {

namespace {

// The object's text list of sound contexts: text 1 its surface, text 2 its quality.
constexpr std::uint16_t kSoundContextTexts = 148;

} // namespace

std::optional<std::array<float, 3>> ShownLot::soundPosition(std::int16_t id) const {
    if (!lotLife) return std::nullopt;
    if (lotLife->isPerson(id)) return game.bonePosition(static_cast<std::uint32_t>(id), "root_rot");
    // Another object sounds at its place on the lot, on its storey's floor.
    const ts2::sim::SimObject* object = lotLife->object(id);
    if (!object || object->x == ts2::sim::kNoPlace || object->y == ts2::sim::kNoPlace) return std::nullopt;
    constexpr auto one = static_cast<float>(ts2::sim::kFixedOne);
    return lotLife->worldPoint(static_cast<float>(object->x) / one, static_cast<float>(object->y) / one, object->level);
}

void ShownLot::simSoundEvent(std::int16_t objectId, const std::string& name) {
    if (!lotLife) return;
    if (const ts2::sim::SimObject* object = lotLife->object(objectId); object && (object->data(98) & 0x2)) return;
    playSoundEvent(ts2::sim::SoundEvent{name, objectId, 0}, false);
}

void ShownLot::playSoundEvent(const ts2::sim::SoundEvent& event, bool ownContext) {
    if (!game.audio || !lotLife) return;
    ts2::audio::ObjectSoundEvent out;
    out.name = event.name;
    out.object = event.objectId;
    out.stop = event.stop != 0;
    if (!out.stop && !ownContext) {
        ts2::audio::SoundDetails details;
        if (const ts2::sim::SimObject* object = lotLife->object(event.objectId)) {
            auto& code = lotLife->simulation().codeSource;
            const auto text = [&](std::size_t entry) -> std::optional<std::string> {
                auto t = code.text(object->groupId, kSoundContextTexts, entry);
                if (!t || t->empty()) return std::nullopt;
                return t;
            };
            details.sourceSurface = text(1);
            details.objectQuality = text(2);
            if (object->isPerson()) {
                const auto data = lotLife->personData(event.objectId);
                const auto word = [&](std::size_t i) -> std::int16_t { return i < data.size() ? data[i] : 0; };
                details.speaker = ts2::audio::Speaker{word(58), word(65), word(68), word(88), word(175), word(186)};
            }
        }
        out.details = std::move(details);
        out.position = soundPosition(event.objectId);
    }
    game.audio->soundEvent(out);
}

void ShownLot::connectSoundEvents() {
    if (!lotLife) return;
    auto& world = lotLife->simulation().world;
    world.soundEventHandler = [this](const ts2::sim::SoundEvent& event) { playSoundEvent(event, false); };
    world.playSoundEvent = [this](std::int16_t id, const std::string& name) { simSoundEvent(id, name); };
}

} // namespace app
