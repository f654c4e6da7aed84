#pragma once
// The stair rules' questions answered from a lot and the terrain edit of one stair action. The
// stair coordinates run across the lot's axes: a stair tile (x, y) is the lot grid cell
// (i = y, j = x) of its level index, and as a terrain corner (minX + y, minY + x); wall segments
// and the bounds take y for the lot's x and x for its y.

#include "content/stair_rules.hpp"
#include "content/terrain_edit.hpp"

namespace ts2::content {

// The terrain corner of a stair corner: the one place where the stair axes meet the lot's.
TerrainCorner stairCorner(const WorldBounds& bounds, const StairTile& corner);

// Fills every member of the world that the lot and the edit answer: heights, bounds, water,
// platform regions, walls and corner moves (recorded by the edit). `floorAt` and `pieceBlocked`
// are left to the caller, which knows the floor support and the live objects.
void bindStairTerrain(StairWorld& world, TerrainEdit& edit);

} // namespace ts2::content
