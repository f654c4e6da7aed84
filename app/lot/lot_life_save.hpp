#pragma once
// What lot life hands the lot save: the changed looks (with new faces) of the Sims that have
// character files, and the made looks of the Sims made on the lot that get new ones.

namespace ts2::sim {
struct EnteredLotSave;
}

namespace app {

class LotLife;

// Fills the save's changed looks and its made-looks function; the function holds on to `life`,
// which must outlive the save.
void addLotLifeLooks(LotLife& life, ts2::sim::EnteredLotSave& save);

} // namespace app
