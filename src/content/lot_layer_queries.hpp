#pragma once
// The build tools' reads and writes of a lot's floor coverings and raw height cells, by grid
// indices (level index, i, j): one quarter's covering, the covering table's ids and use
// counts kept right while quarters are painted or lifted, and the height cells under
// upper-level floors levelled with a record that puts them back.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ts2::lotrecords {
struct LevelGrid;
}

namespace ts2::content {

struct Lot;

// One quarter's covering: a request, or the state a write replaced. Quarters are 0 on the
// tile's low-i side, 1 high-j, 2 high-i, 3 low-j.
struct QuarterCovering {
    std::int32_t level = 0; // level index
    std::int32_t i = 0;
    std::int32_t j = 0;
    std::int32_t quarter = 0;
    std::string covering; // empty for none
    std::int32_t quarterFlags = 0;
    friend bool operator==(const QuarterCovering&, const QuarterCovering&) = default;
};

struct HeightCell {
    std::int32_t level = 0; // level index
    std::int32_t i = 0;
    std::int32_t j = 0;
    float height = 0;
    friend bool operator==(const HeightCell&, const HeightCell&) = default;
};

// The height grid's cell, empty without a height grid of one float a cell or outside it.
std::span<std::byte> heightCell(Lot& lot, int level, int i, int j);
std::string floorCoveringAt(const Lot& lot, int level, int i, int j, int quarter);
// The floor covering grid read quarter by quarter, for reads of many quarters of a lot that
// keeps its grids meanwhile: the grid is found once and names are not copied.
class FloorCoverings {
public:
    explicit FloorCoverings(const Lot& lot);
    // The quarter's covering id; 0 for none, outside the grid or without a floor grid.
    std::uint16_t idAt(int level, int i, int j, int quarter) const;
    // The quarter's covering name; empty for none or an id the covering table lacks.
    const std::string& at(int level, int i, int j, int quarter) const;
    // The name of a covering id, as `at` gives it.
    const std::string& name(std::uint16_t id) const;

private:
    const Lot& lot_;
    const lotrecords::LevelGrid* grid_;
    std::string none_;
};
// The id of a covering name, added to the table when new; 0 for an empty name or a full table.
std::uint16_t floorCoveringId(Lot& lot, const std::string& name);
// Writes every request; returns the previous state of each quarter written, in request order.
std::vector<QuarterCovering> setFloorCoverings(Lot& lot, const std::vector<QuarterCovering>& requests);
// Writes every request as setFloorCoverings does, for a caller that keeps no record of the writes.
void putFloorCoverings(Lot& lot, const std::vector<QuarterCovering>& requests);
// Levels the height cells around upper-level floor pieces; returns each changed cell as it was.
std::vector<HeightCell> levelUnderFloors(Lot& lot, const std::vector<QuarterCovering>& pieces, int groundLevel);
void restoreHeightCells(Lot& lot, const std::vector<HeightCell>& cells);

} // namespace ts2::content
