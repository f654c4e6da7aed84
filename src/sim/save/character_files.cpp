/*
 * Links Sims to the package files that hold their characters, and to the household of the lot.
 * collectCharacterFiles maps GUIDs to files; look-ups by neighbor id go through neighborGuid
 * first, then into that map or the code source. Household lists run from family member GUIDs to
 * live object ids, where 0 means that no such Sim is on the lot.
 */
#include "diagnostics/log.hpp"
#include "formats/object_definition.hpp"
#include "sim/lot_simulation.hpp"

namespace ts2::sim {

namespace {
constexpr std::uint32_t kObjectDefinitionType = 0x4F424A44;
}

void LotSimulation::collectCharacterFiles() {
    characterFiles.clear();
    for (const auto* entry : index.allEntries()) {
        if (entry->key.type != kObjectDefinitionType) continue;
        const auto& path = index.packagePath(entry->package);
        if (path.parent_path().filename() != "Characters") continue;
        // Caught per entry, so one unreadable definition doesn't end the walk over the others.
        try {
            const auto definition = objd::readObjectDefinition(index.read(*entry));
            ObjectType type{definition.name, definition.words};
            // emplace keeps the first file when two definitions carry the same GUID.
            characterFiles.emplace(type.guid(), path);
        } catch (const std::exception& e) {
            log::warnOnce(std::string("Sims: a character's object definition that can't be read is left out: ") +
                              e.what(),
                          "src/sim/lot_simulation", __LINE__);
        }
    }
}

std::int16_t LotSimulation::liveSimOf(std::uint32_t guid) const {
    for (const auto& [id, object] : world.objects)
        if (!object->removed && object->isPerson() && object->guid() == guid) return id;
    return 0;
}

void LotSimulation::findHouseholdSims(const content::LoadedNeighborhood& neighborhood,
                                      const std::filesystem::path& lotPackage) {
    const auto number = content::lotNumberOf(lotPackage);
    if (!number) return;
    for (const auto& [id, family] : neighborhood.families) {
        // A family without members doesn't end the search; the first one with members does, even
        // when none of them is live.
        if (static_cast<std::int32_t>(family.homeLot) != *number || family.members.empty()) continue;
        for (const auto guid : family.members)
            if (const auto sim = liveSimOf(guid)) householdIds.push_back(sim);
        return;
    }
}

std::optional<std::uint32_t> LotSimulation::neighborGuid(std::int16_t id) const {
    const auto* neighbor = world.savedNeighborRecord(id);
    return neighbor ? std::optional<std::uint32_t>(neighbor->guid) : std::nullopt;
}

std::optional<std::filesystem::path> LotSimulation::characterFileOf(std::int16_t id) const {
    const auto guid = neighborGuid(id);
    if (!guid) return std::nullopt;
    const auto it = characterFiles.find(*guid);
    return it == characterFiles.end() ? std::nullopt : std::optional<std::filesystem::path>(it->second);
}

// Replaces an existing entry, unlike the collecting pass, and does nothing without a neighbor
// record. A later collecting pass clears what was set here.
void LotSimulation::setCharacterFileOf(std::int16_t id, const std::filesystem::path& file) {
    if (const auto guid = neighborGuid(id)) characterFiles[*guid] = file;
}

std::optional<std::uint32_t> LotSimulation::neighborGroup(std::int16_t id) {
    const auto guid = neighborGuid(id);
    if (!guid) return std::nullopt;
    const auto* definition = codeSource.definition(*guid);
    return definition ? std::optional<std::uint32_t>(definition->group) : std::nullopt;
}

const std::vector<std::int16_t>& LotSimulation::householdSims() {
    const auto family = world.householdFamily();
    if (!family) return householdIds;
    householdWork_.clear();
    const auto members = world.savedNeighborhood->familyMembers.find(static_cast<std::int32_t>(*family));
    if (members != world.savedNeighborhood->familyMembers.end())
        for (const auto guid : members->second)
            if (const auto sim = liveSimOf(static_cast<std::uint32_t>(guid))) householdWork_.push_back(sim);
    // The list is built aside and assigned only when it differs, so iterators a caller holds from
    // an earlier call stay valid while the household is unchanged.
    if (householdWork_ != householdCache) householdCache = householdWork_;
    return householdCache;
}

} // namespace ts2::sim
