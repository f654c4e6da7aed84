#pragma once
// The effects the lot simulation attaches to objects and Sims: started at a named slot, they
// follow their object every frame, hide while it can't be shown, stop when it or its slot is gone,
// play prioritised starts one at a time per object, and report what runs so the lot's save keeps it.

#include "formats/xobj.hpp"
#include "scene/effect_player.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace ts2::scene {

class ObjectEffects {
public:
    // Where an object's slot is: 3 placed; 1 the slot, 2 the object is gone; other answers not
    // placeable now.
    struct Where {
        std::uint8_t answer = 0;
        bool hidden = false; // placed but not to be shown now
        EmitterPlace place;  // the slot's placement in the world, with answer 3
    };
    using WhereFunction = std::function<Where(std::int16_t objectId, const std::string& slot)>;

    // Ordered by name, then slot, then id.
    struct Key {
        std::int32_t id = 0;
        std::string slot, name;
        bool operator<(const Key& other) const {
            return std::tie(name, slot, id) < std::tie(other.name, other.slot, other.id);
        }
    };
    struct Running {
        std::shared_ptr<PlayingEffect> effect;
        std::uint8_t kind = 0;
        bool protectedFromStopAll = false;
        std::uint8_t savedFlag = 0;
    };
    struct QueuedStart {
        std::int32_t id = 0;
        std::string slot, name;
        std::uint8_t protectedFromStopAll = 0;
        std::uint8_t warm = 0;
        std::int32_t priority = 0;
        std::uint64_t expiresAt = 0; // in the caller's clock (the simulation's ticks)
        std::string material;
        std::int32_t firstFrame = -1;
        std::shared_ptr<PlayingEffect> effect;
    };
    // One entry of an object archive's effect list: name, slot, id (number), kind (flag1), flag
    // (flag2).
    using Saved = xobj::Effect;

    // The player outlives this.
    explicit ObjectEffects(EffectPlayer& player) : player(&player) {}

    void start(std::int16_t objectId, const std::string& name, const std::string& slot, std::int32_t id,
               std::uint8_t kind, bool protectedFromStopAll, bool warm, const WhereFunction& where);
    void playOnce(std::int16_t objectId, const std::string& name, const std::string& slot, const WhereFunction& where);
    void stop(std::int16_t objectId, const std::string& name, const std::string& slot, std::int32_t id, bool now);
    // Every unprotected effect of the object that emits, or those of one kind (not 0).
    void stopAll(std::int16_t objectId, std::uint8_t kind, bool now);
    // Drops the object's queued starts.
    void removeObject(std::int16_t objectId);
    void setText(std::int16_t objectId, const std::string& name, const std::string& slot, std::int32_t id,
                 const std::string& material, std::int32_t firstFrame);
    void queueStart(std::int16_t objectId, const std::string& name, const std::string& slot, std::int32_t id,
                    bool protectedFromStopAll, bool warm, std::int32_t priority, std::uint64_t expiresAt,
                    const std::string& material, std::int32_t firstFrame, const WhereFunction& where);
    // Once a frame while the lot's simulation runs: queued starts whose turn has come.
    void update(std::uint64_t now, const WhereFunction& where);
    // Once a frame after update: running effects follow, hide or stop with their objects.
    void place(const WhereFunction& where);
    // A remembered effect of a loaded object, started where it is.
    void apply(std::int16_t objectId, const Saved& saved, const WhereFunction& where);
    // What emits at the object, for its saved record.
    std::vector<Saved> running(std::int16_t objectId) const;

    EffectPlayer* player;
    std::map<std::int16_t, std::map<Key, Running>> runningEffects; // the Parts call it `running`
    std::map<std::int16_t, std::vector<QueuedStart>> queued;

private:
    bool startQueued(std::int16_t objectId, QueuedStart& record, const WhereFunction& where);
    Running* find(std::int16_t objectId, const Key& key);
};

} // namespace ts2::scene
