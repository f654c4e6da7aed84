/*
 * Reads and edits floor covering quarters and height cells in place in the lot's grids. A covering
 * cell holds ids that floorPatternMap turns into names, and both public covering writers go
 * through writeFloorCoverings, which changes the cell, the table's use counts and the quarter
 * flags together. levelUnderFloors shifts height cells and returns their old values, which
 * restoreHeightCells writes back.
 */
#include "content/lot_layer_queries.hpp"

#include "content/lot.hpp"
#include "content/terrain_grids.hpp"

#include <cstring>
#include <limits>
#include <set>
#include <tuple>

namespace ts2::content {

namespace {

// Folds just A to Z, whatever the locale; the unsigned step keeps bytes above 0x7F from turning
// negative.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    const auto lower = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
    };
    for (std::size_t k = 0; k < a.size(); ++k)
        if (lower(a[k]) != lower(b[k])) return false;
    return true;
}

float readFloat(std::span<const std::byte> cell) {
    float v;
    std::memcpy(&v, cell.data(), 4);
    return v;
}

} // namespace

std::span<std::byte> heightCell(Lot& lot, int level, int i, int j) {
    lotrecords::LevelGrid* grid = grids::heightGrid(lot);
    return grid ? grid->mutableCell(level, i, j) : std::span<std::byte>{};
}

std::string floorCoveringAt(const Lot& lot, int level, int i, int j, int quarter) {
    return FloorCoverings(lot).at(level, i, j, quarter);
}

FloorCoverings::FloorCoverings(const Lot& lot)
    : lot_(lot), grid_(grids::levelGrid(lot, grids::kFloorCoveringGrid, 8)) {}

std::uint16_t FloorCoverings::idAt(int level, int i, int j, int quarter) const {
    if (!grid_ || quarter < 0 || quarter > 3) return 0;
    const auto cell = grid_->cell(level, i, j);
    if (cell.size() < 8) return 0;
    // A cell packs four 16-bit ids in quarter order, so quarter 3 lies in bytes 6 and 7.
    std::uint16_t id;
    std::memcpy(&id, cell.data() + 2 * quarter, 2);
    return id;
}

const std::string& FloorCoverings::at(int level, int i, int j, int quarter) const {
    return name(idAt(level, i, j, quarter));
}

// The reference points into the covering table or at none_, so it lasts only while that entry and
// this object do.
const std::string& FloorCoverings::name(std::uint16_t id) const {
    if (id == 0) return none_;
    const auto it = lot_.floorPatternMap.find(id);
    return it == lot_.floorPatternMap.end() ? none_ : it->second.name;
}

// Names match by exact case here, unlike in the writer's sameName test. An added entry is not yet
// counted as used; writeFloorCoverings does that.
std::uint16_t floorCoveringId(Lot& lot, const std::string& name) {
    if (name.empty()) return 0;
    for (const auto& [id, entry] : lot.floorPatternMap)
        if (entry.name == name) return id;
    // Ids are kept in order, so the first gap in 1, 2, ... is the smallest free id.
    std::uint32_t next = 1;
    // With ids 1, 2 and 4 taken, next stops at 3. The first test passes over an id of 0, which
    // stands for no covering.
    for (const auto& [id, entry] : lot.floorPatternMap) {
        if (id < next) continue;
        if (id > next) break;
        ++next;
    }
    if (next > std::numeric_limits<std::uint16_t>::max()) return 0;
    const auto id = static_cast<std::uint16_t>(next);
    lot.floorPatternMap[id] = lotrecords::StringMapEntry{name, 0};
    return id;
}

namespace {

// Writes the requests; with a record, the previous state of each quarter written, in request order.
void writeFloorCoverings(Lot& lot, const std::vector<QuarterCovering>& requests,
                         std::vector<QuarterCovering>* previous) {
    lotrecords::LevelGrid* grid = grids::levelGrid(lot, grids::kFloorCoveringGrid, 8);
    if (!grid) return;
    lotrecords::LevelGrid* flags = grids::levelGrid(lot, grids::kQuarterFlagGrid, 2);
    const FloorCoverings coverings(lot);
    if (previous) previous->reserve(requests.size());
    // Runs of requests share a covering, so the last id found is kept with its name and table
    // entry. An entry leaves the table only for a request of another covering, which finds its
    // id anew.
    std::string lastName;
    std::uint16_t lastId = 0;
    lotrecords::StringMapEntry* lastEntry = nullptr;
    for (const QuarterCovering& r : requests) {
        if (r.quarter < 0 || r.quarter > 3) continue;
        const auto cell = grid->mutableCell(r.level, r.i, r.j);
        if (cell.size() < 8) continue;
        const auto flagCell = flags ? flags->mutableCell(r.level, r.i, r.j) : std::span<std::byte>{};
        // Each flag byte holds two quarters, the even one in the low four bits: quarter 3 is in
        // byte 1, shifted by 4.
        const std::size_t flagByte = std::size_t(r.quarter) / 2;
        const int shift = (r.quarter % 2) * 4;
        std::uint16_t oldId;
        std::memcpy(&oldId, cell.data() + 2 * r.quarter, 2);
        const std::string& current = coverings.name(oldId); // read before the table changes
        const std::int32_t currentFlags =
            flagCell.size() >= 2 ? (std::to_integer<int>(flagCell[flagByte]) >> shift) & 0xF : r.quarterFlags;
        // Skipped requests leave no record, so the list can be shorter than the requests. The name
        // is copied now because the entry it refers to may be erased below.
        if (previous) previous->push_back({r.level, r.i, r.j, r.quarter, current, currentFlags});
        // A name that differs just in case keeps the quarter's id and the counts as they are; the
        // flags are written either way.
        if (!sameName(r.covering, current)) {
            if (lastId == 0 || r.covering != lastName) {
                lastId = floorCoveringId(lot, r.covering);
                lastName = r.covering;
                lastEntry = lastId != 0 ? &lot.floorPatternMap[lastId] : nullptr;
            }
            const std::uint16_t newId = lastId;
            if (lastEntry) ++lastEntry->useCount;
            // The ids are equal when the quarter held an id the table lacked and the new name was
            // just given that id; then there is no old use to release.
            if (oldId != 0 && oldId != newId) {
                const auto it = lot.floorPatternMap.find(oldId);
                if (it != lot.floorPatternMap.end() && it->second.useCount > 0) {
                    if (--it->second.useCount == 0) lot.floorPatternMap.erase(it);
                }
            }
            std::memcpy(cell.data() + 2 * r.quarter, &newId, 2);
        }
        if (flagCell.size() >= 2) {
            const int kept = std::to_integer<int>(flagCell[flagByte]) & ~(0xF << shift);
            flagCell[flagByte] = std::byte(static_cast<unsigned char>(kept | ((r.quarterFlags & 0xF) << shift)));
        }
    }
}

} // namespace

// A quarter requested twice is recorded twice, so putting the old state back means taking the list
// from last to first.
std::vector<QuarterCovering> setFloorCoverings(Lot& lot, const std::vector<QuarterCovering>& requests) {
    std::vector<QuarterCovering> previous;
    writeFloorCoverings(lot, requests, &previous);
    return previous;
}

void putFloorCoverings(Lot& lot, const std::vector<QuarterCovering>& requests) {
    writeFloorCoverings(lot, requests, nullptr);
}

std::vector<HeightCell> levelUnderFloors(Lot& lot, const std::vector<QuarterCovering>& pieces, int groundLevel) {
    std::vector<HeightCell> recorded;
    lotrecords::LevelGrid* grid = grids::heightGrid(lot);
    if (!grid) return recorded;
    std::set<std::tuple<int, int, int>> seen;
    for (const QuarterCovering& p : pieces) {
        if (p.covering.empty() || p.level <= groundLevel) continue;
        const auto own = grid->cell(p.level, p.i, p.j);
        if (own.size() < 4) continue;
        const float c = readFloat(own);
        // The 4 x 4 block is the tile's own four corners and one ring around them; 64-bit sums
        // keep an index near the int limit from overflowing.
        for (std::int64_t di = -1; di <= 2; ++di) {
            for (std::int64_t dj = -1; dj <= 2; ++dj) {
                const std::int64_t i = p.i + di, j = p.j + dj;
                if (!grids::fitsInt(i) || !grids::fitsInt(j)) continue;
                const auto near = grid->cell(p.level, int(i), int(j));
                if (near.size() < 4) continue;
                const float d = readFloat(near);
                if (d == c) continue;
                // Shifting the whole column keeps the storey spacing: with c = 6.0 and d = 5.5,
                // the cell goes to 6.0 and one above it at 8.5 goes to 9.0.
                const float diff = c - d;
                // Levels are stored from the lowest up, so the first missing cell ends the column.
                for (std::int64_t k = p.level; k < std::int64_t(grid->levelCount); ++k) {
                    const auto cell = grid->mutableCell(int(k), int(i), int(j));
                    if (cell.size() < 4) break;
                    const float before = readFloat(cell);
                    // Only the first change of a cell is recorded, so the list holds the heights
                    // from before the call even where pieces overlap.
                    if (seen.emplace(int(k), int(i), int(j)).second)
                        recorded.push_back({int(k), int(i), int(j), before});
                    const float after = before + diff;
                    std::memcpy(cell.data(), &after, 4);
                }
            }
        }
    }
    return recorded;
}

// Heights are written back as recorded and not by subtracting the shift, which could leave
// rounding errors.
void restoreHeightCells(Lot& lot, const std::vector<HeightCell>& cells) {
    for (const HeightCell& h : cells) {
        const auto cell = heightCell(lot, h.level, h.i, h.j);
        if (cell.size() >= 4) std::memcpy(cell.data(), &h.height, 4);
    }
}

} // namespace ts2::content
