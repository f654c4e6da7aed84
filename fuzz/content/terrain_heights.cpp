// Corner height checks and terrain edits on a small lot made from the input. A check never
// changes the lot, and the record of all the edits, applied once, gives back every byte of the
// grids as they were.
#include "build_lot.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzlot::Input in{data, size};
    fuzzlot::BuildLot b(in);
    auto& edit = *b.edit;
    const auto start = b.snapshot();
    while (!in.done()) {
        const std::uint8_t op = in.byte();
        const ts2::content::TerrainCorner c{in.corner(), in.corner(), in.level()};
        const float h = in.height();
        switch (op % 10) {
        case 0:
        case 1: {
            const unsigned flags = unsigned(in.byte()) | unsigned(in.byte()) << 8;
            const auto before = b.snapshot();
            ts2::content::BuildRefusals list;
            const bool all = edit.canSetHeight(c, h, flags, &list);
            const bool first = edit.canSetHeight(c, h, flags, nullptr);
            if (all != first || (all && !list.empty())) __builtin_trap();
            if (b.snapshot() != before) __builtin_trap();
            break;
        }
        case 2: edit.setHeight(c, h, op & 0x10); break;
        case 3: edit.setGroundHeight(c, h); break;
        case 4: {
            ts2::content::BuildRefusals list;
            edit.trySetHeight(c, h, (op & 0x10) ? &list : nullptr);
            break;
        }
        case 5: edit.levelRect(c, in.corner(), in.corner(), h); break;
        case 6: {
            static const int ids[] = {1, 5, 100, 104};
            const ts2::content::TerrainCorner d{in.corner(), in.corner(), c.level};
            ts2::content::BuildRefusals list;
            if (op & 0x10) edit.levelDiagonalForWall(c, d, h, ids[op % 4], &list);
            else edit.levelRectForWall(c, d, h, ids[op % 4], &list);
            break;
        }
        case 7: edit.setPlatformCornerHeight(c, h); break;
        case 8: edit.restoreFloorCorner(c); break;
        default: edit.keepLevelClearance(c, h); break;
        }
    }
    b.changes.applyTo(b.lot);
    if (b.snapshot() != start) __builtin_trap();
    return 0;
}
