// Set To Next, behaviour code's iterator over objects, neighbors, families, ties, relationship
// partners and definitions, and the objects a Sim sees in front of it.

#include "sim/idle_spot.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::sim {

namespace {

// Calls `tile` with each (x, y) of the cone; a tile may come more than once.
template <class F>
void forEachConeTile(const SimObject& sim, std::int16_t range, F&& tile) {
    // Walks rows j ahead of the Sim and columns k across, then turns each point by the Sim's
    // direction. The first row covers k from -1 to 1, so it includes the Sim's own tile.
    if (range <= 0) return;
    // The unsigned cast turns negative directions into large ones, so a single test sends every
    // invalid value to 0.
    std::uint16_t d = static_cast<std::uint16_t>(sim.objectData[od::direction]);
    if (d > 7) d = 0;
    const bool diagonal = (d & 1) != 0;
    // Diagonal points end up scaled by one half in (k, j) sums, so the grid needs more rows and
    // twice the squared limit for the same reach. Range 10 gives 15 rows and limit 242 = 2 * 121,
    // against 10 rows and 121 when straight.
    const std::int32_t n =
        diagonal ? static_cast<std::int32_t>(static_cast<float>(range) * std::sqrt(2.0f)) + 1 : range;
    const std::int32_t limit = diagonal ? (range + 1) * (2 * range + 2) : (range + 1) * (range + 1);
    const float c = 0.70710677f;
    const float s = static_cast<float>(1.0 / std::sqrt(2.0));
    for (std::int32_t j = 0; j < n; ++j) {
        // Rows widen by one tile on both sides per step: row 3 spans -7 to 7, clamped to n. The
        // squared limit then rounds off the far edge.
        const std::int32_t w = 2 * j + 1;
        for (std::int32_t k = std::max(-w, -n); k <= std::min(w, n); ++k) {
            if (k * k + j * j > limit) continue;
            const float fk = static_cast<float>(k);
            const float fj = static_cast<float>(j);
            float ox = 0;
            float oy = 0;
            // Forward is -y for direction 0, +x for 2, +y for 4 and -x for 6, with the odd
            // directions between them.
            switch (d) {
            case 0: ox = fk, oy = -fj; break;
            case 1: ox = (fk + fj) * c, oy = (fk - fj) * c; break;
            case 2: ox = fj, oy = fk; break;
            case 3: ox = (fj - fk) * c, oy = (fk + fj) * c; break;
            case 4: ox = -fk, oy = fj; break;
            case 5: ox = (-fj - fk) * c, oy = (fj - fk) * c; break;
            case 6: ox = -fj, oy = -fk; break;
            default: ox = (fk - fj) * c, oy = (-fj - fk) * c; break;
            }
            auto fx = static_cast<std::int64_t>(ox * 65536.0f);
            auto fy = static_cast<std::int64_t>(oy * 65536.0f);
            // Second factor of 1/√2 for the diagonals. Facing 1 with j = 2 and k = 0, the offset
            // goes from (1.41, -1.41) to about (1, -1), one tile diagonally ahead.
            if (diagonal) {
                fx = static_cast<std::int64_t>(static_cast<float>(fx) * s);
                fy = static_cast<std::int64_t>(static_cast<float>(fy) * s);
            }
            // The shift rounds down, so a point just off the low edge becomes -1 and is skipped
            // rather than landing in tile 0.
            const std::int64_t tx = (std::int64_t(sim.x) + fx) >> 16;
            const std::int64_t ty = (std::int64_t(sim.y) + fy) >> 16;
            if (tx < 0 || tx > 255 || ty < 0 || ty > 255) continue;
            tile(static_cast<std::uint8_t>(tx), static_cast<std::uint8_t>(ty));
        }
    }
}

} // namespace

// The set absorbs tiles that the cone reports twice. Unlike objectsInView, this puts no upper
// limit on the range.
std::set<std::array<std::uint8_t, 3>> viewConeTiles(const SimObject& sim, std::int16_t range) {
    std::set<std::array<std::uint8_t, 3>> tiles;
    forEachConeTile(sim, range, [&](std::uint8_t x, std::uint8_t y) {
        tiles.insert({x, y, static_cast<std::uint8_t>(sim.level)});
    });
    return tiles;
}

// Returns the ids, in ascending order, of objects that stand in the cone on the Sim's level and in
// its room with no wall between. Set To Next type 24 keeps the list on the Sim and walks it.
std::vector<std::int16_t> objectsInView(const World& world, const SimObject& sim, std::int16_t range) {
    std::vector<std::int16_t> ids;
    if (range <= 0) return ids;
    // The cone as a bit per tile of the Sim's level: one look-up per object.
    std::vector<std::uint64_t> cone(256 * 256 / 64, 0);
    forEachConeTile(sim, std::min<std::int16_t>(range, 16), [&](std::uint8_t x, std::uint8_t y) {
        // x and y form a 16-bit key; its upper ten bits pick the word and its lower six the bit.
        // Tile (1, 2) is 258: word 4, bit 2. The lookup below must build its key the same way.
        const unsigned at = unsigned(x) << 8 | y;
        cone[at >> 6] |= std::uint64_t{1} << (at & 63);
    });
    const auto levelByte = static_cast<std::uint8_t>(sim.level);
    const float sx = static_cast<float>(sim.x) / 65536.0f;
    const float sy = static_cast<float>(sim.y) / 65536.0f;
    for (const auto& [id, o] : world.objects) {
        if (o->removed || !o->tile) continue;
        const unsigned at = unsigned(o->tile->x) << 8 | o->tile->y;
        if (o->tile->level != levelByte || !(cone[at >> 6] >> (at & 63) & 1)) continue;
        if (id == sim.id) continue;
        // What the Sim itself carries does not count as seen.
        if (std::find(sim.slotContents.begin(), sim.slotContents.end(), id) != sim.slotContents.end()) continue;
        if (o->type.words.size() >= 10 && o->type.words[9] == 5) continue;
        if (o->objectData[od::room] != sim.objectData[od::room]) continue;
        // Sharing a room is not enough: the straight line from Sim to object must also cross no
        // wall.
        if (wallCrossed(world.wallSides, sim.level - 1, sx, sy, static_cast<float>(o->x) / 65536.0f,
                        static_cast<float>(o->y) / 65536.0f))
            continue;
        ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

namespace vm_detail {

namespace {

// The object filter from operands 8 to 12. Flags 0x1 and 0x4 loosen it, admitting hidden and
// unsearched objects; 0x2 tightens it by demanding a given value in one object data word.
struct ObjectFilter {
    std::uint8_t flags = 0;
    std::uint16_t index = 0;
    std::int16_t value = 0;

    bool accepts(const SimObject& o) const {
        if (!(flags & 0x1) && (o.objectData[od::hiddenFlags] & 0x5)) return false;
        if (!(flags & 0x4) && o.objectData[od::unsearched] != 0) return false;
        // The index is not checked here; setToNext stops on 128 or more before a search that uses
        // this filter begins.
        if ((flags & 0x2) && o.objectData[index] != value) return false;
        return true;
    }
};

bool isPersonOf(const SimObject& o, int species) { return o.isPerson() && o.personWord(person::species) == species; }

} // namespace

// One call makes one step. The target variable is both cursor and result: its value says where to
// go on, and the next id is written back over it. Callers loop until false, normally starting from
// 0. Some searches write 0 at the end, while others return false and leave the target as it was.
bool Execution::setToNext(const bhav::Instruction& in, Frame& frame) {
    // The low seven bits choose the search and the top bit says that operands 5 and 7 name the
    // target; otherwise it is owner 10, index 0.
    const std::uint8_t type = in.operands[4] & 0x7F;
    const bool explicitTarget = (in.operands[4] & 0x80) != 0;
    const std::uint8_t owner = explicitTarget ? in.operands[5] : 10;
    const std::uint16_t index = explicitTarget ? in.operands[7] : 0;
    const auto current = static_cast<std::int16_t>(read(owner, index, frame));
    auto put = [&](std::int16_t v) { write(owner, index, frame, static_cast<std::uint16_t>(v)); };
    auto found = [&](std::int16_t v) {
        put(v);
        return true;
    };
    // Writing 0 at the end makes a further call start the search over.
    auto none = [&] {
        put(0);
        return false;
    };
    // Low word first: words 0x5678 and 0x1234 make 0x12345678.
    const std::uint32_t guidOperand = std::uint32_t(operandWord(in, 0)) | std::uint32_t(operandWord(in, 2)) << 16;

    // Handled before the world is fetched, since it needs just the definitions. The cursor is a
    // position plus one, so 0 means the start and a stored 5 goes on at index 5.
    if (type == 38) {
        if (!code) return false;
        const auto& guids = code->definitions();
        for (std::size_t i = static_cast<std::size_t>(std::max<std::int16_t>(current, 0)); i < guids.size(); ++i) {
            const auto* d = code->definition(guids[i]);
            if (!d) continue;
            const std::int16_t t0 = tempValue(0);
            const std::int16_t t1 = tempValue(1);
            // A negative temp 0 accepts every definition; otherwise word 75 must match it, and
            // word 76 must match temp 1 unless that is negative.
            if (!(t0 < 0 || (d->type.signedWord(75) == t0 && (t1 < 0 || d->type.signedWord(76) == t1)))) continue;
            // The cursor is a signed 16-bit word and cannot hold a larger position.
            if (i + 1 > 32767) return false;
            put(static_cast<std::int16_t>(i + 1));
            // The cursor does not identify the definition, so its GUID is handed over as well, low
            // half in temp 2 and high half in temp 3.
            thread->temps[2] = static_cast<std::int16_t>(guids[i] & 0xFFFF);
            thread->temps[3] = static_cast<std::int16_t>(guids[i] >> 16);
            return true;
        }
        return false;
    }
    World& w = world();
    auto needHood = [&] {
        if (!w.savedNeighborhood) stop(3, "Set to Next needs the neighborhood", hexText(type, 2));
        return w.savedNeighborhood.get();
    };
    auto isNeighbor = [&](std::int16_t id) {
        return w.savedNeighborhood && w.savedNeighborhood->neighbors.contains(id);
    };
    auto needNeighbor = [&](std::int16_t id) {
        needHood();
        if (!isNeighbor(id)) stop(2, "neighbor not found", std::to_string(id));
    };
    // Searches that do not use the object filter, so whatever stands in its operands must not stop
    // them. A new search that calls filter.accepts must stay out of this list, as the index check
    // depends on it.
    static constexpr std::array<std::uint8_t, 20> kOwnSteps{3,  7,  8,  9,  11, 14, 15, 16, 21, 22,
                                                            23, 26, 28, 29, 30, 31, 32, 35, 36, 38};
    const bool ownSteps = std::find(kOwnSteps.begin(), kOwnSteps.end(), type) != kOwnSteps.end();
    ObjectFilter filter{in.operands[8], operandWord(in, 9), static_cast<std::int16_t>(operandWord(in, 11))};
    if (!ownSteps && (filter.flags & 0x2) && filter.index >= 128)
        stop(2, "object data index out of range", std::to_string(filter.index));

    // The neighbor's Sim on the lot must pass the filter, when it is here.
    auto onLotPasses = [&](std::int16_t neighbor) {
        // A neighbor without a record, or with no Sim on the lot, passes: the filter can judge
        // only a live object. The Sim is matched by GUID, and the first match decides.
        const auto* record = w.savedNeighborRecord(neighbor);
        if (!record) return true;
        for (const auto& [id, o] : w.objects)
            if (!o->removed && o->isPerson() && o->guid() == record->guid) return filter.accepts(*o);
        return true;
    };
    auto neighborWalk = [&](const std::function<bool(std::int16_t, const std::vector<std::int16_t>&)>& test) {
        const auto* hood = needHood();
        // Starting above the cursor works even if the neighbor it names is gone, so the walk goes
        // on in ascending id order. Neighbors without person data are skipped.
        for (auto it = hood->neighbors.upper_bound(current); it != hood->neighbors.end(); ++it) {
            const auto* pd = w.neighborPersonData(it->first);
            if (!pd) continue;
            if (!test(it->first, *pd)) continue;
            if (!onLotPasses(it->first)) continue;
            return found(it->first);
        }
        return none();
    };
    // Data too short to hold the species word counts as species 0, so such neighbors turn up in
    // search 5 and not in 47.
    auto word186 = [](const std::vector<std::int16_t>& pd) {
        return pd.size() > 186 ? pd[person::species] : std::int16_t{0};
    };
    auto worldOrderWalk = [&](const std::function<bool(const SimObject&)>& test) {
        // Follows the world's own order and not the ids. A cursor whose object no longer exists
        // starts the walk again from the first object.
        std::int16_t id = w.object(current) ? w.nextInOrder(current) : w.firstInOrder();
        for (; id != 0; id = w.nextInOrder(id)) {
            const SimObject* o = w.object(id);
            if (!o) continue;
            if (test(*o) && filter.accepts(*o)) return found(id);
        }
        return none();
    };
    auto idOrderWalk = [&](const std::function<bool(const SimObject&)>& test) {
        // Unlike worldOrderWalk, this resumes at the next higher id when the object under the
        // cursor has gone.
        for (auto it = w.objects.upper_bound(current); it != w.objects.end(); ++it) {
            const SimObject& o = *it->second;
            if (o.removed) continue;
            if (test(o) && filter.accepts(o)) return found(it->first);
        }
        return none();
    };
    // Walks the neighbors and tests the relationship from the one in temp 0 towards each. The
    // record passed to the test may be null, so tests must check it and its size before reading.
    auto relationTest = [&](const std::function<bool(const std::vector<std::int16_t>*, std::int16_t)>& test) {
        const std::int16_t from = tempValue(0);
        needNeighbor(from);
        for (auto it = w.savedNeighborhood->neighbors.upper_bound(current); it != w.savedNeighborhood->neighbors.end();
             ++it) {
            if (it->first <= 0) continue;
            if (!test(w.findRelationship(from, it->first), it->first)) continue;
            return found(it->first);
        }
        return none();
    };

    switch (type) {
    case 0: return worldOrderWalk([](const SimObject&) { return true; });
    case 1: return idOrderWalk([](const SimObject& o) { return isPersonOf(o, 0); });
    case 2: return worldOrderWalk([](const SimObject& o) { return !o.isPerson(); });
    case 3: {
        const auto part = w.previousGroupPart(current);
        return part ? found(*part) : none();
    }
    // Type 4 takes the GUID from the operands, type 18 from temps 0 (low) and 1 (high). An unknown
    // GUID returns false without touching the target.
    case 4:
    case 18: {
        const std::uint32_t guid = type == 4 ? guidOperand
                                             : std::uint32_t(static_cast<std::uint16_t>(tempValue(0))) |
                                                   std::uint32_t(static_cast<std::uint16_t>(tempValue(1))) << 16;
        if (!code || !code->definition(guid)) return false;
        return idOrderWalk([guid](const SimObject& o) { return o.guid() == guid; });
    }
    case 5: return neighborWalk([&](std::int16_t, const auto& pd) { return word186(pd) == 0; });
    // Like type 12, but the object kind comes from the tree's first parameter, or is 0 if there
    // are none, instead of from temp 0.
    case 6: {
        const std::int16_t p0 = frame.params.empty() ? std::int16_t{0} : frame.params[0];
        return worldOrderWalk([p0](const SimObject& o) { return o.objectData[od::objectKind] == p0; });
    }
    case 7: {
        const auto* hood = needHood();
        // Writes each candidate into the target as it goes, so the target is already right when a
        // match is found and is 0 once the neighbors run out.
        auto step = [&](std::int16_t from) -> std::int16_t {
            for (auto it = hood->neighbors.upper_bound(from); it != hood->neighbors.end(); ++it) {
                if (w.detachedNeighbors.contains(it->first)) continue;
                const auto* d = code ? code->definition(it->second.guid) : nullptr;
                if (d && d->type.word(9) == 17) continue;
                put(it->first);
                return it->first;
            }
            put(0);
            return 0;
        };
        // The step comes before the check on the wanted definition, so the target moves on even
        // when that GUID is unknown.
        std::int16_t candidate = step(current);
        const auto* target = code ? code->definition(guidOperand) : nullptr;
        if (!target) return false;
        const std::uint16_t dtype = target->type.word(9);
        while (candidate != 0) {
            const auto& record = hood->neighbors.at(candidate);
            std::optional<std::uint32_t> key;
            // When the wanted definition has 16 in word 9, the GUID is compared with words 70 and
            // 71 of the neighbor's definition; otherwise with the neighbor's own GUID.
            if (dtype == 16) {
                if (const auto* d = code->definition(record.guid))
                    key = std::uint32_t(d->type.word(71)) << 16 | d->type.word(70);
            } else {
                key = record.guid;
            }
            if (key && *key == guidOperand) return true;
            candidate = step(candidate);
        }
        return false;
    }
    case 8: {
        const SimObject* c = current != 0 ? w.object(current) : nullptr;
        if (!c || !c->tile) return false;
        // A looser test than filter.accepts: unsearched objects pass, and a data index of 128 or
        // more reads as 0 instead of stopping. The object under the cursor must pass it too.
        auto reduced = [&](const SimObject& o) {
            if (!(filter.flags & 0x1) && (o.objectData[od::hiddenFlags] & 0x5)) return false;
            if (filter.flags & 0x2) {
                const std::int16_t v = filter.index < 128 ? o.objectData[filter.index] : std::int16_t{0};
                if (v != filter.value) return false;
            }
            return true;
        };
        if (!reduced(*c)) return false;
        if (c->objectData[od::surfaceFlags] & 0x2000)
            stop(2, "could not find object reference", std::to_string(current));
        const auto next = w.nextOnSameTile(*c, reduced);
        return next ? found(*next) : false;
    }
    case 9: {
        const std::uint8_t n = in.operands[6];
        if (n >= frame.locals.size()) stop(2, "stack number out of range", std::to_string(n));
        const std::int16_t refId = frame.locals[n];
        const SimObject* ref = w.object(refId);
        if (!ref) stop(2, "reference to tree parameter when no parameter exists", std::to_string(refId));
        if (!ref->tile) return false;
        const std::uint8_t x = ref->tile->x;
        const std::uint8_t y = ref->tile->y;
        // The four tiles beside the reference object are visited in the order +x, +y, -x, -y.
        const std::array<std::array<std::uint8_t, 2>, 4> tiles{
            {{std::uint8_t(x + 1), y}, {x, std::uint8_t(y + 1)}, {std::uint8_t(x - 1), y}, {x, std::uint8_t(y - 1)}}};
        std::size_t start = 0;
        // The side on which the current object lies tells which tile was visited last. One on the
        // +x side came from tile 0, so the search goes on at 1; on +y at 2; on -x at 3. One on the
        // -y side was in the last tile, and the search ends.
        if (const SimObject* c = w.object(current); c && c->tile) {
            const int sx = (c->x > ref->x) - (c->x < ref->x);
            const int sy = (c->y > ref->y) - (c->y < ref->y);
            if (sx > 0) start = 1;
            else if (sx < 0) start = 3;
            else if (sy > 0) start = 2;
            else return false;
        }
        for (std::size_t t = start; t < 4; ++t) {
            for (const auto& [id, o] : w.objects) {
                if (o->removed || !o->tile) continue;
                if (o->tile->x != tiles[t][0] || o->tile->y != tiles[t][1] || o->tile->level != ref->tile->level)
                    continue;
                // The first object met on a tile settles it: if it is in another room, the search
                // leaves that tile without looking at what else stands there.
                if (o->objectData[od::room] == ref->objectData[od::room]) return found(id);
                break;
            }
        }
        return false;
    }
    case 11: {
        const auto ids = w.familyIds();
        std::int32_t next = 0;
        // Zero starts with the first family. The last family, or an id that is not in the list,
        // leads to 0 and thus to false.
        if (current == 0) {
            next = ids.empty() ? 0 : ids.front();
        } else if (const auto it = std::find(ids.begin(), ids.end(), current); it != ids.end() && it + 1 != ids.end()) {
            next = *(it + 1);
        }
        put(static_cast<std::int16_t>(next));
        return read(owner, index, frame) != 0;
    }
    case 12: {
        const std::int16_t t0 = tempValue(0);
        return worldOrderWalk([t0](const SimObject& o) { return o.objectData[od::objectKind] == t0; });
    }
    // A lookup rather than a walk: the target holds a person (14) or neighbor (15) and is replaced
    // by the first object whose GUID equals that person's career GUID. If the definition exists
    // but no such object does, the target becomes 0 and the result is still true.
    case 14:
    case 15: {
        std::uint32_t guid = 0;
        if (type == 14) {
            const SimObject* p = w.object(current);
            if (!p || !p->isPerson()) stop(2, "object referred to must be a person", std::to_string(current));
            guid = std::uint32_t(static_cast<std::uint16_t>(p->personWord(person::careerGuidHigh))) << 16 |
                   static_cast<std::uint16_t>(p->personWord(person::careerGuidLow));
        } else {
            needNeighbor(current);
            guid = std::uint32_t(static_cast<std::uint16_t>(w.neighborPersonValue(current, 90))) << 16 |
                   static_cast<std::uint16_t>(w.neighborPersonValue(current, 89));
        }
        if (!code || !code->definition(guid)) return false;
        for (const auto& [id, o] : w.objects)
            if (id > 0 && !o->removed && o->guid() == guid) return found(id);
        put(0);
        return true;
    }
    case 16: {
        const auto ids = w.idsOfTypes13And18();
        auto it = ids.begin();
        // A cursor that is not in the list ends the search instead of restarting it.
        if (current != 0) {
            it = std::find(ids.begin(), ids.end(), current);
            if (it == ids.end()) return none();
            ++it;
        }
        for (; it != ids.end(); ++it)
            if (w.object(*it)) return found(*it);
        return none();
    }
    case 17: {
        const std::int16_t t0 = tempValue(0);
        // Family id is read only from records long enough to hold it; shorter ones do not match.
        return neighborWalk(
            [t0](std::int16_t, const auto& pd) { return pd.size() > 61 && pd[person::familyId] == t0; });
    }
    case 21: {
        const std::int16_t who = tempValue(0);
        needNeighbor(who);
        const auto mothers = w.familyTies(who, 0);
        if (!mothers) return false;
        const auto fathers = w.familyTies(who, 1);
        const std::int16_t g = mothers->empty() ? std::int16_t{0} : mothers->front();
        const std::int16_t h = fathers && !fathers->empty() ? fathers->front() : std::int16_t{0};
        // Steps from the first entry of tie list 0 to the first of list 1 and then ends: with 12
        // and 15 the target goes 0, 12, 15, 0. If list 0 is empty, g is 0 and equals the starting
        // cursor, so the search moves straight on to h.
        if (current == g) {
            put(h);
            return h >= 1 && isNeighbor(h);
        }
        if (current == h && h != 0) return none();
        put(g);
        return g >= 1 && isNeighbor(g);
    }
    case 22:
    case 23: {
        const std::int16_t who = tempValue(0);
        needNeighbor(who);
        const auto list = w.familyTies(who, type == 22 ? 3 : 4).value_or(std::vector<std::int16_t>{});
        auto it = list.begin();
        // A cursor that is not in the tie list starts from the beginning, unlike type 16. Ties to
        // ids that are no longer neighbors are passed over.
        if (current >= 1 && isNeighbor(current)) {
            const auto at = std::find(list.begin(), list.end(), current);
            if (at != list.end()) it = at + 1;
        }
        for (; it != list.end(); ++it)
            if (*it >= 1 && isNeighbor(*it)) return found(*it);
        return none();
    }
    case 24: {
        if (!mePtr) stop(3, "run has no 'me' object");
        SimObject& m = *mePtr;
        if (!m.isPerson()) stop(2, "object referred to must be a person", std::to_string(m.id));
        if (!m.tile) return false;
        // The list is rebuilt only at the start of a walk and only when marked stale, so a walk in
        // progress keeps one fixed list. Temp 0 gives the range and matters just for that rebuild.
        if (m.nearbyStale && current == 0) {
            m.nearbyIds = objectsInView(w, m, tempValue(0));
            m.nearbyStale = 0;
        }
        auto it = m.nearbyIds.begin();
        if (current != 0) {
            it = std::find(m.nearbyIds.begin(), m.nearbyIds.end(), current);
            if (it == m.nearbyIds.end()) return none();
            ++it;
        }
        for (; it != m.nearbyIds.end(); ++it) {
            // The list may be older than the world, so each id is looked up again and must still
            // have a tile.
            const SimObject* o = w.object(*it);
            if (o && o->tile && filter.accepts(*o)) return found(*it);
        }
        return none();
    }
    case 25: {
        const std::int16_t t0 = tempValue(0);
        return worldOrderWalk([t0](const SimObject& o) { return o.objectData[od::room] == t0; });
    }
    // A plain test of the target: it says whether the object exists and writes nothing. Types 29
    // and 30 work the same way for neighbors and persons.
    case 26: return w.object(current) != nullptr;
    case 28: return relationTest([](const auto* v, std::int16_t) { return v && v->size() >= 4 && (*v)[3] != 0; });
    case 29: needHood(); return isNeighbor(current);
    case 30: {
        const SimObject* o = w.object(current);
        return o && o->isPerson();
    }
    // Gives the first entry of tie list 2 whatever the cursor holds, so repeated calls find the
    // same neighbor again. On failure the target is left alone.
    case 31: {
        const std::int16_t who = tempValue(0);
        needNeighbor(who);
        const auto spouses = w.familyTies(who, 2);
        if (!spouses) return false;
        const std::int16_t e = spouses->empty() ? std::int16_t{0} : spouses->front();
        if (e > 0 && isNeighbor(e)) return found(e);
        return false;
    }
    case 32: {
        const SimObject* from = w.object(tempValue(0));
        if (!from) return false;
        const auto partners = w.relationshipTargets(from->id);
        auto it = partners.begin();
        // An unknown cursor goes to the end of the list, while 0 or less starts from the
        // beginning.
        if (current >= 1)
            it = std::find(partners.begin(), partners.end(), current) == partners.end()
                     ? partners.end()
                     : std::find(partners.begin(), partners.end(), current) + 1;
        // Compared as unsigned, so negative values rank above positive ones: with a least of 1, a
        // stored -5 becomes 0xFFFFFFFB and passes.
        const auto least = static_cast<std::uint32_t>(static_cast<std::int32_t>(tempValue(1)));
        for (; it != partners.end(); ++it) {
            // This name hides the `found` helper inside the loop, which is why a match is written
            // with put and an explicit return.
            const auto found = w.relationships.find({from->id, *it});
            if (found == w.relationships.end() || found->second.size() < 2) continue;
            if (static_cast<std::uint32_t>(static_cast<std::int32_t>(found->second[1])) >= least) {
                put(*it);
                return true;
            }
        }
        // This search ends on -1 where others use 0; a further call with -1 begins again.
        put(-1);
        return false;
    }
    case 33: return worldOrderWalk([](const SimObject& o) { return o.type.word(28) != 0; });
    // The first relationship value must be strictly above temp 1; a neighbor without a record does
    // not match.
    case 35: {
        const std::int16_t t1 = tempValue(1);
        return relationTest([t1](const auto* v, std::int16_t) { return v && !v->empty() && (*v)[0] > t1; });
    }
    // Temp 1 is a mask here, and one shared bit in the second relationship value is enough.
    case 36: {
        const std::int16_t t1 = tempValue(1);
        return relationTest([t1](const auto* v, std::int16_t) { return v && v->size() >= 2 && ((*v)[1] & t1) != 0; });
    }
    // Here a missing relationship passes. Left out are the neighbor in temp 0 itself, those whose
    // second value is negative, that is, has its top bit set, and those whose Sim on the lot fails
    // the filter.
    case 39: {
        const std::int16_t from = tempValue(0);
        return relationTest([&](const auto* v, std::int16_t n) {
            if (n == from) return false;
            if (v && v->size() >= 2 && (*v)[1] < 0) return false;
            return onLotPasses(n);
        });
    }
    // Types 40 to 45 walk the persons on the lot and differ only in the species they admit: 40
    // takes them all, 41 all but species 0, and 42 joins 43 and 44.
    case 40: return idOrderWalk([](const SimObject& o) { return o.isPerson(); });
    case 41: return idOrderWalk([](const SimObject& o) { return o.isPerson() && o.personWord(person::species) != 0; });
    case 42: return idOrderWalk([](const SimObject& o) { return isPersonOf(o, 1) || isPersonOf(o, 2); });
    case 43: return idOrderWalk([](const SimObject& o) { return isPersonOf(o, 1); });
    case 44: return idOrderWalk([](const SimObject& o) { return isPersonOf(o, 2); });
    case 45: return idOrderWalk([](const SimObject& o) { return isPersonOf(o, 3); });
    // Types 46 to 51 mirror 40 to 45 over the saved neighbors, so they also find those who are not
    // on the lot.
    case 46: return neighborWalk([](std::int16_t, const auto&) { return true; });
    case 47: return neighborWalk([&](std::int16_t, const auto& pd) { return word186(pd) != 0; });
    case 48: return neighborWalk([&](std::int16_t, const auto& pd) { return word186(pd) == 1 || word186(pd) == 2; });
    case 49: return neighborWalk([&](std::int16_t, const auto& pd) { return word186(pd) == 1; });
    case 50: return neighborWalk([&](std::int16_t, const auto& pd) { return word186(pd) == 2; });
    case 51: return neighborWalk([&](std::int16_t, const auto& pd) { return word186(pd) == 3; });
    default: stop(3, "Set to Next search type not implemented", hexText(type, 2));
    }
}

} // namespace vm_detail
} // namespace ts2::sim
