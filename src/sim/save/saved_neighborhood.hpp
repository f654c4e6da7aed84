#pragma once
// The neighborhood as a lot sees it: Sim descriptions, neighbors, families, relationships,
// family ties, wants and fears, script data tables and inventories, condensed once from the
// loaded neighborhood and shared read-only. Also the value type of script data tables and
// the game's hashed order of id lists.

#include "content/neighborhood.hpp"
#include "content/wants.hpp"
#include "formats/data_tables.hpp"
#include "formats/family_ties.hpp"
#include "formats/neighborhood.hpp"
#include "formats/neighborhood_id.hpp"
#include "formats/wants_and_fears.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ts2::sim {

// A value of a script data table. Only the member of its kind is meaningful.
struct DataValue {
    using Table = std::map<DataValue, DataValue>;
    enum Kind : std::uint8_t { number = 0, integer = 1, unsignedInteger = 2, truth = 3, text = 4, table = 5 };

    std::uint8_t kind = integer;
    float numberValue = 0;
    std::int32_t integerValue = 0;
    std::uint32_t unsignedValue = 0;
    std::uint8_t truthValue = 0;
    std::string textValue;
    std::shared_ptr<const Table> tableValue;

    static DataValue ofNumber(float value);
    static DataValue ofInteger(std::int32_t value);
    static DataValue ofUnsigned(std::uint32_t value);
    static DataValue ofTruth(bool value);
    static DataValue ofText(std::string value);
    static DataValue ofTable(std::shared_ptr<const Table> value);

    // Kinds order by number; within a kind by value (NaNs last, equal to each other), and
    // tables by identity.
    friend bool operator<(const DataValue& a, const DataValue& b);
};

struct DataTable {
    std::string name;
    std::map<DataValue, DataValue> entries;
};

struct SavedNeighborhood {
    // One Sim description of the neighborhood.
    struct Description {
        std::uint32_t guid = 0;
        std::vector<std::int16_t> personData;
        std::vector<std::uint32_t> idList;
    };
    struct Neighbor {
        std::uint32_t guid = 0;
        std::vector<std::int16_t> personData;
        std::map<std::string, std::string> dna;
        // Filled on the lot.
        std::int16_t valueA = 0;
        std::int16_t valueB = 0;
        std::vector<std::int32_t> values;
        std::uint32_t word = 0;
        std::array<std::uint8_t, 16> bytes{};
        std::uint8_t flag = 0;
        std::vector<std::int32_t> relationIds; // hashed order
        // A newborn's face regions, each with whether it came from the first parent.
        std::vector<std::pair<std::string, bool>> regionSources;
    };
    struct LotArea {
        std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    };
    struct WantSlots {
        std::int32_t wants = 4;
        std::int32_t fears = 3;
        std::int32_t nextWantId = 1;
    };
    struct WantHistory {
        std::int32_t value = 0;
        std::map<std::int32_t, std::vector<swaf::Want>> lists;
    };
    using NeighborPair = std::pair<std::int16_t, std::int16_t>;

    std::map<std::int16_t, Description> simDescriptions;
    std::map<std::int16_t, Neighbor> neighbors;
    std::set<std::int32_t> lotNumbers;
    std::map<std::int32_t, std::uint8_t> describedLots;
    std::map<std::int32_t, std::int32_t> lotValuesA;
    std::map<std::int32_t, std::int32_t> lotValuesB;
    std::map<std::int32_t, std::vector<std::array<std::uint32_t, 4>>> lotEntries;
    std::map<std::int32_t, std::map<std::int16_t, std::uint16_t>> lotSets; // per-lot room levels
    std::map<std::int32_t, std::int32_t> lotTableC;                        // every described lot
    std::map<std::int32_t, LotArea> lotAreas;
    std::map<std::int32_t, std::int32_t> familyLot;
    std::map<std::int32_t, std::int32_t> familySecondLot;
    std::map<std::int32_t, std::int32_t> familyThirdLot;
    std::map<std::int32_t, std::int32_t> familyValueD;
    std::map<std::int32_t, std::int32_t> familyValueE;
    std::map<std::int32_t, std::int32_t> familyFlags;
    std::map<std::int32_t, std::int32_t> familyFunds;
    std::map<std::int32_t, std::vector<std::int32_t>> familyMembers;
    std::map<NeighborPair, std::vector<std::int16_t>> relationships;
    std::map<std::int16_t, std::vector<famt::Tie>> familyTies;
    std::map<std::int16_t, std::vector<swaf::Want>> wants;
    std::map<std::int16_t, std::vector<swaf::Want>> fears;
    std::map<std::int16_t, WantSlots> wantSlots;
    std::map<std::int16_t, WantHistory> wantHistory;
    std::map<std::int16_t, swaf::Want> lifetimeWant;
    std::shared_ptr<const ngbh::Neighborhood> neighborhoodRecord;
    // The owners of the record's saved inventories, keyed by owner kind (1 lots, 2 families,
    // 3 neighbors) and then owner id; the behaviour code counts the lots among them.
    std::set<std::pair<std::uint8_t, std::int32_t>> inventoryOwners;
    std::map<std::int16_t, std::map<std::int32_t, DataTable>> neighborDataTables;
    std::optional<std::int32_t> ownNeighborhoodId;
    std::optional<std::int16_t> nextNeighborId;
    std::shared_ptr<const std::map<std::int32_t, nhoodid::NeighborhoodId>> neighborhoodIds;
    std::shared_ptr<const std::map<std::string, std::vector<std::int32_t>>> neighborhoodsByName;

    // How many owners of the given kind have a saved inventory.
    std::size_t inventoryOwnerCount(std::uint8_t kind) const;

    // Takes the neighbor out of the descriptions, neighbors, family ties and relationships.
    void dropNeighbor(std::int16_t id);
};

// The definition words of a GUID's object definition, or null when the code has none.
using DefinitionWords = std::function<const std::vector<std::uint16_t>*(std::uint32_t guid)>;

// Condenses a loaded neighborhood for a lot. `entries` are the save folder's neighborhood id
// records; this neighborhood's own is appended when it is missing.
std::shared_ptr<SavedNeighborhood> makeSavedNeighborhood(const content::LoadedNeighborhood& loaded,
                                                         const DefinitionWords& definitionWords,
                                                         std::vector<nhoodid::NeighborhoodId>& entries,
                                                         const content::WantDefinitions* definitions);

class CodeSource;
// The same with the definitions of the behaviour code.
std::shared_ptr<SavedNeighborhood> makeSavedNeighborhood(const content::LoadedNeighborhood& loaded, CodeSource& code,
                                                         std::vector<nhoodid::NeighborhoodId>& entries,
                                                         const content::WantDefinitions* definitions);

std::map<std::int32_t, DataTable> dataTablesFrom(const datatables::DataTables& tables);
DataValue dataValueFrom(const datatables::Value& value);
// Brings saved wants up to the current form: older records doubled their time stamp and lacked
// the score and influence.
void upgradeSavedWants(std::vector<swaf::Want>& wants, const content::WantDefinitions* definitions);
void upgradeSavedWant(swaf::Want& want, const content::WantDefinitions* definitions);

// Sets a family tie in a list kept sorted by type: types 3 and 4 (siblings, children) may
// occur several times, any other type replaces that type's entry.
void setFamilyTie(std::vector<famt::Tie>& ties, famt::TieType type, std::int16_t other);

// The bucket (0..192) of an id in the game's 193-bucket hash table.
std::uint32_t hashBucket(std::uint32_t id);
// The ids in the table's iteration order: each id inserted at the front of its bucket; a list
// of 194 or more is given back unchanged.
std::vector<std::int32_t> hashOrderedIds(std::span<const std::int32_t> ids);
// The ids of `old` still in `valid`, each kept at the back of its bucket, then those of
// `added` not yet there, each in front of its bucket (appended in order from 194 ids on).
std::vector<std::int32_t> mergeHashOrderedIds(std::span<const std::int32_t> old, std::span<const std::int32_t> valid,
                                              std::span<const std::int32_t> added);

} // namespace ts2::sim
