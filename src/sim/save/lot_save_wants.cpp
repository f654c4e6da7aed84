/*
 * Brings the wants and fears records of a neighborhood package in memory up to date with the
 * running world. For each neighbor with a want clock it looks up the stored record, builds a new
 * one from that record's slot counts, the world's want and fear lists and the clock's history,
 * then replaces the resource or appends one. A record that can't be understood or written stays as
 * it is, with a warning.
 */
#include "sim/save/lot_save_neighborhood.hpp"

#include "content/unpacked_bytes.hpp"
#include "diagnostics/log.hpp"
#include "formats/wants_and_fears.hpp"
#include "sim/autonomy/want_clocks.hpp"
#include "sim/save/saved_neighborhood.hpp"

#include <fmt/format.h>

#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace ts2::sim {
namespace {

void warnKept(const World& world, std::int16_t id, std::string_view reason) {
    const auto* entry = world.savedNeighborRecord(id);
    log::write(log::Level::warning, fmt::format("the wants and fears of neighbor {} (GUID 0x{:08X}) keep their "
                                                "stored record: {}",
                                                id, entry ? entry->guid : 0u, reason));
}

// Want id 0 marks an empty slot; the other wants keep their order.
std::vector<swaf::Want> withoutEmptySlots(const std::vector<swaf::Want>& wants) {
    std::vector<swaf::Want> out;
    for (const auto& want : wants)
        if (want.wantId != 0) out.push_back(want);
    return out;
}

// A kept list wins even when it is empty. The result points into one of the maps, so it holds only
// while they are unchanged; null means neither map knows the id.
const std::vector<swaf::Want>* keptOrSaved(const std::map<std::int16_t, std::vector<swaf::Want>>& kept,
                                           const std::map<std::int16_t, std::vector<swaf::Want>>* saved,
                                           std::int16_t id) {
    if (const auto it = kept.find(id); it != kept.end()) return &it->second;
    if (saved != nullptr)
        if (const auto it = saved->find(id); it != saved->end()) return &it->second;
    return nullptr;
}

} // namespace

std::int32_t updateWantsAndFears(dbpf::PackageImage& neighborhood, const World& world,
                                 const std::set<std::int16_t>& leftOut) {
    // Maps instance to position by type and instance alone; of several resources with one
    // instance, emplace keeps the first. Positions stay usable when resources are appended during
    // the loop.
    std::unordered_map<std::uint32_t, std::size_t> index;
    for (std::size_t i = 0; i < neighborhood.resources.size(); ++i)
        if (neighborhood.resources[i].key.type == swaf::kType) index.emplace(neighborhood.resources[i].key.instance, i);
    const SavedNeighborhood* saved = world.savedNeighborhood.get();
    std::int32_t written = 0;
    for (const auto& [id, history] : world.wantClocks) {
        // A negative id would sign-extend into a huge instance, -1 becoming 0xFFFFFFFF.
        if (id <= 0 || leftOut.contains(id)) continue;
        const auto found = index.find(static_cast<std::uint32_t>(id));
        std::vector<std::byte> stored;
        std::optional<swaf::ExactWantsAndFears> read;
        bool older = false;
        if (found != index.end()) {
            stored = unpackedBytes(neighborhood.resources[found->second]);
            std::uint64_t bytesAfter = 0;
            read = swaf::readExactWantsAndFears(stored, &bytesAfter);
            if (!read) {
                std::uint32_t version = 0;
                if (stored.size() >= 4) std::memcpy(&version, stored.data(), 4);
                // Only a failed read gets here. A version below 6 is rebuilt from the saved
                // neighborhood, while version 6 or later, or fewer than four bytes, keeps its
                // stored record.
                older = stored.size() >= 4 && version < 6;
                if (!older) {
                    warnKept(world, id, "it is not in a layout this system writes");
                    continue;
                }
            }
        }
        SavedNeighborhood::WantSlots slots;
        if (saved != nullptr)
            if (const auto it = saved->wantSlots.find(id); it != saved->wantSlots.end()) slots = it->second;
        swaf::ExactWantsAndFears record;
        // A readable record hands on its current value and slot counts unchanged; its want lists
        // are not taken from here.
        if (read) {
            record.current = read->current;
            record.wantSlots = read->wantSlots;
            record.fearSlots = read->fearSlots;
            record.thirdSlots = read->thirdSlots;
        } else {
            if (older && saved != nullptr)
                if (const auto it = saved->lifetimeWant.find(id); it != saved->lifetimeWant.end())
                    record.current = it->second;
            // These counts come from the saved neighborhood, or from the defaults of WantSlots
            // without an entry. For an older record the third count is sign-extended from 16 bits:
            // nextWantId 5 gives 4, and 0 gives 0xFFFFFFFF. A neighbor without a record gets 0.
            record.wantSlots = static_cast<std::uint32_t>(slots.wants);
            record.fearSlots = static_cast<std::uint32_t>(slots.fears);
            // The count after fears is stored one below the slot count it stands for.
            record.thirdSlots =
                older ? static_cast<std::uint32_t>(std::int32_t(std::int16_t(slots.nextWantId - 1))) : 0u;
        }
        // The world's cache goes before the saved lists; with neither, the list stays empty.
        if (const auto* wants = keptOrSaved(world.wantsCache, saved ? &saved->wants : nullptr, id))
            record.wants = withoutEmptySlots(*wants);
        if (const auto* fears = keptOrSaved(world.fearsCache, saved ? &saved->fears : nullptr, id))
            record.fears = withoutEmptySlots(*fears);
        record.historyWord = static_cast<std::uint32_t>(history.clock);
        for (const auto& [key, list] : history.history)
            record.history.emplace_back(static_cast<std::int32_t>(key), list);
        // Unless the stored record is older, its tail is added below when the new bytes are fewer:
        // 100 new bytes over 120 stored ones end with stored bytes 100 to 119.
        std::vector<std::byte> bytes;
        try {
            bytes = swaf::writeWantsAndFears(record);
        } catch (const std::runtime_error& error) {
            // The package has not been touched for this neighbor yet, so skipping leaves the
            // stored record whole and the others still get written.
            warnKept(world, id, error.what());
            continue;
        }
        // A rewritten record is never shorter than the one it replaces.
        if (!older && bytes.size() < stored.size())
            bytes.insert(bytes.end(), stored.begin() + static_cast<std::ptrdiff_t>(bytes.size()), stored.end());
        dbpf::ResourceKey key{swaf::kType, 0xFFFFFFFF, static_cast<std::uint32_t>(id), 0};
        if (found != index.end()) {
            auto& resource = neighborhood.resources[found->second];
            // A record found by its instance alone keeps its key when another resource already has
            // the written one: two resources of one key would fail every later save.
            const bool taken = std::any_of(neighborhood.resources.begin(), neighborhood.resources.end(),
                                           [&](const auto& other) { return &other != &resource && other.key == key; });
            if (taken) key = resource.key;
            // Replacing in place keeps the positions in the index right.
            resource = dbpf::PackageImage::Resource(key, std::move(bytes));
        } else {
            appendResource(neighborhood, key, std::move(bytes));
        }
        // Counts replaced and appended records alike, but not skipped neighbors.
        ++written;
    }
    return written;
}

} // namespace ts2::sim
