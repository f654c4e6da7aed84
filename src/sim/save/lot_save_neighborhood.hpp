#pragma once
// The neighborhood package brought up to date with an entered lot at save: the Sim
// descriptions, relationships, families and lot description the lot touched, the wants and
// fears, and the bookkeeping records of neighbors added on the lot. The image read from disk is
// the template: records are rewritten only when they read in the form this system writes,
// everything else keeps its bytes. The World is only read.

#include "formats/neighborhood.hpp"
#include "formats/package_writer.hpp"
#include "formats/property_set.hpp"
#include "sim/world.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

namespace ts2::sim {

struct NeighborhoodSaveCounts {
    std::int32_t simDescriptions = 0;
    bool lotDescriptionWritten = false;
    bool householdFundsWritten = false;
    std::optional<std::pair<std::uint32_t, std::int32_t>> householdFunds;
    std::int32_t relationships = 0;
    std::int32_t addedSimDescriptions = 0;
    std::int32_t addedDnaRecords = 0;
    std::int32_t familyMemberLists = 0;
    bool familyTiesWritten = false;
    bool nextNeighborIdWritten = false;
    std::int32_t inventoryEntries = 0;
    std::int32_t wantsAndFears = 0;
    friend bool operator==(const NeighborhoodSaveCounts&, const NeighborhoodSaveCounts&) = default;
};

inline constexpr std::uint32_t kLotDescriptionType = 0x0BF999E7;
inline constexpr std::uint32_t kLotRecordType = 0x6C589723;
inline constexpr std::uint32_t kDnaType = 0xEBFEE33F;

// Rewrites the neighborhood image from the lot's World. `allNewSimsWritten` false leaves the
// neighbors added on the lot out of every record. A writer's refusal throws; the image is then
// to be dropped.
NeighborhoodSaveCounts fillNeighborhoodPackage(dbpf::PackageImage& neighborhood, const dbpf::PackageImage& lot,
                                               std::int32_t lotNumber, const World& world,
                                               std::span<const std::int16_t> globals, bool allNewSimsWritten);

std::uint32_t relationshipInstance(std::int16_t owner, std::int16_t partner);
std::optional<std::int32_t> familyFundsOnLot(const World& world, std::uint32_t family);
std::vector<std::uint32_t> savedFamilyMembers(const World& world, std::uint32_t family);
// The lot's room light levels as the lot description stores them.
std::set<std::pair<std::uint16_t, std::uint16_t>> lotPairList(const World& world);
// The live Sim of every neighbor on the lot.
std::map<std::int16_t, const SimObject*> simsByNeighbor(const World& world);
// The neighbor pairs the World took into its own relationship map: the new ones first in the
// order of their first use, then the ones the saved neighborhood held, ascending.
std::vector<std::pair<std::int16_t, std::int16_t>> relationshipOrder(const World& world);
// Puts a resource at the end of the resources and of the data order.
void appendResource(dbpf::PackageImage& image, const dbpf::ResourceKey& key, std::vector<std::byte> bytes);

// The wants-and-fears record of every Sim whose want history the World holds; answers how many
// were written.
std::int32_t updateWantsAndFears(dbpf::PackageImage& neighborhood, const World& world,
                                 const std::set<std::int16_t>& leftOut);

// The bookkeeping of neighbors added on the lot and of the neighborhood record.
std::int32_t addNewSimDescriptions(dbpf::PackageImage& neighborhood, const World& world);
std::int32_t addNewDnaRecords(dbpf::PackageImage& neighborhood, const World& world);
bool updateFamilyTies(dbpf::PackageImage::Resource& record, const World& world, const std::set<std::int16_t>& leftOut);
std::int32_t updateNeighborhoodInventories(dbpf::PackageImage::Resource& record, const World& world,
                                           const std::set<std::int16_t>& leftOut);
bool updateNextNeighborId(dbpf::PackageImage::Resource& record, const World& world);
// A neighbor's DNA as the property set its record holds; none when it names a gene this system
// does not write.
std::optional<propertyset::PropertySet> dnaPropertySet(const std::map<std::string, std::string>& dna);
// Sets one owner's entry of a per-owner inventory list sorted by owner id.
void setOwnerInventory(ngbh::InventoryList& list, std::int16_t owner, const Inventory& tokens);

} // namespace ts2::sim
