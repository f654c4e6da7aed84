#pragma once
// The save folder's "Neighborhoods" folder as the game lays it out: one folder N per
// neighborhood holding N_Neighborhood.package, its menu picture N_Neighborhood.png, further
// N_*.package files, its lots in "Lots" (N_Lot<number>.package) and its Sims' packages in
// "Characters". Nothing here writes; every call reads the folder afresh.

#include "content/resource_index.hpp"
#include "formats/data_tables.hpp"
#include "formats/family.hpp"
#include "formats/family_ties.hpp"
#include "formats/neighborhood.hpp"
#include "formats/neighborhood_id.hpp"
#include "formats/wants_and_fears.hpp"
#include "formats/weather.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::content {

struct NeighborhoodEntry {
    std::filesystem::path folder;
    std::string name; // empty when it couldn't be read
    std::string description;
    std::filesystem::path picture; // need not exist
};

// The neighborhoods of a "Neighborhoods" folder (never its "Tutorial"), by folder name. Throws
// std::filesystem::filesystem_error when the folder's status can't be read.
std::vector<NeighborhoodEntry> listNeighborhoods(const std::filesystem::path& neighborhoodsFolder);
// N/N_Neighborhood.package for the folder N.
std::filesystem::path neighborhoodPackagePath(const std::filesystem::path& neighborhoodFolder);
// The lot package's neighborhood folder: N for N/Lots/N_Lot3.package.
std::filesystem::path neighborhoodFolderOfLot(const std::filesystem::path& lotPackage);
// The number after the last "_Lot" of the file's stem: 1 to 9 decimal digits.
std::optional<std::int32_t> lotNumberOf(const std::filesystem::path& lotPackage);
// The ".package" files of the neighborhood's "Characters" folder, sorted, without Mac metadata.
std::vector<std::filesystem::path> characterPackages(const std::filesystem::path& neighborhoodFolder);
// The group a character package's own (group 0xFFFFFFFF) resources are indexed under.
std::uint32_t characterGroupOf(const std::filesystem::path& characterPackage);
// Adds every character package under its group; returns how many were listed.
std::size_t addCharacterPackages(ResourceIndex& index, const std::filesystem::path& neighborhoodFolder);
// The identity records of every neighborhood folder's packages (at most 1024 packages opened),
// the last one met first.
std::vector<nhoodid::NeighborhoodId> readNeighborhoodIds(const std::filesystem::path& neighborhoodsFolder);
// Neighborhood id to its record; for an id met twice, the first of readNeighborhoodIds.
std::map<std::int32_t, nhoodid::NeighborhoodId> neighborhoodIds(const std::filesystem::path& neighborhoodsFolder);
// The catalogs' age bit of a Sim's age code.
std::optional<std::uint32_t> ageFlag(std::uint16_t ageCode);
// -1, 0 or 1 as the standard path comparison orders the two.
int comparePathText(const std::filesystem::path& path, std::wstring_view text);

inline constexpr std::size_t kMostIdentityPackages = 1024;

struct NeighborhoodSim {
    std::uint32_t guid = 0;
    std::vector<std::int16_t> personData;
    std::vector<std::uint32_t> idList; // empty when the neighbor record isn't of the written form
};

struct LotSummary {
    std::uint32_t width = 0;
    std::uint32_t depth = 0;
    std::optional<std::uint8_t> flaggedOrientation; // creation orientation when flag 0x80 is set
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint8_t orientation = 0;
    std::uint8_t creationOrientation = 0;
};

struct LoadedNeighborhood {
    std::set<std::int16_t> simIds;
    std::map<std::int16_t, NeighborhoodSim> sims;
    std::set<std::int32_t> lotNumbers;
    std::map<std::int32_t, std::uint8_t> lotTypes;
    std::map<std::int32_t, std::int32_t> lotNeighborhoods;
    std::map<std::int32_t, std::uint32_t> lotWord14;
    std::map<std::int32_t, std::uint32_t> lotWord18;
    std::map<std::int32_t, std::vector<std::array<std::uint32_t, 4>>> lotEntries;
    std::map<std::int32_t, std::map<std::int16_t, std::uint16_t>> lotRoomLevels;
    std::map<std::int32_t, LotSummary> lotSummaries;
    std::map<std::uint32_t, fami::Family> families;
    std::map<std::pair<std::int16_t, std::int16_t>, std::vector<std::int32_t>> relationships;
    std::uint32_t relationshipsWithLeftovers = 0;
    std::map<std::int16_t, std::vector<famt::Tie>> familyTies;
    std::map<std::int16_t, swaf::WantsAndFears> wants;
    std::map<std::int16_t, std::map<std::string, std::string>> dna;
    std::uint32_t wantsWithLeftovers = 0;
    std::optional<ngbh::Neighborhood> record;
    std::map<std::int16_t, datatables::DataTables> dataTables;
    std::optional<nhoodid::NeighborhoodId> identity;
    std::optional<std::uint16_t> nextNeighborId;
    std::optional<ngbh::Weather> weather;
    std::vector<std::string> problems; // one line per record that couldn't be read
};

// Reads the neighborhood package, the lot numbers of its "Lots" folder and the lot
// descriptions of the folder's other packages. Throws only when the neighborhood package can't
// be opened or the file system fails outside a record; a record that can't be read becomes a
// line of `problems`.
LoadedNeighborhood loadNeighborhood(const std::filesystem::path& neighborhoodPackage);

} // namespace ts2::content
