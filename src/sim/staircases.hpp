#pragma once
// The staircases of a lot read from its save. A saved lot keeps a staircase only as its pieces:
// each step's object record holds the ids of the step before and after it (attributes 0 and 1,
// -1 at the ends), while the staircase's number and the World's map of staircases live in no
// record. Lot life ties the pieces together again when a lot comes to life, so that a reopened
// staircase is sold as one.

#include "content/build_scripts.hpp"
#include "sim/world.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>

namespace ts2::sim {

// The stair kinds' pieces by GUID: the steps, which are linked one to the next, and the pieces
// laid beside them (landings and placeholders).
struct StairPieceKinds {
    std::set<std::uint32_t> steps;
    std::set<std::uint32_t> others;
};

// The pieces of every modular stair kind of the build catalog; a GUID of 0 names no piece.
StairPieceKinds stairPieceKinds(const std::map<std::int32_t, content::ModularStair>& stairs);

// Ties the World's stair pieces that belong to no staircase into staircases again:
// - a staircase starts at a step whose attribute 0 is -1 and runs on through attribute 1 to each
//   next step that names the one before it in its attribute 0, every step once;
// - a landing or placeholder joins the staircase of the step nearest to it in the plane (within
//   three quarters of a tile, on its level or below; the first staircase on a tie), since the
//   stairs tool lays it there: a landing a step's length before the first step and half a tile past
//   the last, a placeholder over a step on each level the run passes;
// - staircases are numbered in the order of their first steps' ids, each by the smallest number
//   the World's map does not hold yet, with the steps in their order and then the other pieces in id
//   order, as linking a new staircase files them; every piece and every part of its multi-tile group
//   takes the number, and each step its previous and next piece.
// Pieces that reach no staircase, and pieces already in one, are left as they are. Answers the
// number of staircases made.
std::size_t restoreStaircases(World& world, const StairPieceKinds& kinds);

} // namespace ts2::sim
