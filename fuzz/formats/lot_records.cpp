// The tolerant readers of a lot package's build-state records, chosen by the first input byte.
#include "formats/lot_grid.hpp"
#include "formats/lot_layers.hpp"
#include "formats/neighbor_remap.hpp"
#include "formats/roofs.hpp"
#include "formats/wall_graph.hpp"
#include "formats/weather.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The selector byte must exist before data[0] is read and size - 1 is taken.
    if (size == 0) return 0;
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data + 1), size - 1);
    using namespace ts2::lotrecords;
    try {
        // The modulus matches the cases 0 to 12, so a new reader needs both a case and a larger
        // modulus. Byte 19 gives 6, the wall graph.
        switch (data[0] % 13) {
        case 0: readLevelGrid(bytes); break;
        case 1: readListGrid(bytes); break;
        case 2: readTileGrid(bytes); break;
        case 3: readCountedTileGrid(bytes); break;
        case 4: readLotTexturePaints(bytes); break;
        case 5:
            // This reader can also answer with an empty result, which must not reach writeGrid.
            if (auto g = readGrid(bytes)) writeGrid(*g);
            break;
        case 6: {
            auto g = readWallGraph(bytes);
            // The index is built from the graph as read, and the wall keys are taken before
            // dropBasementLevels changes the graph.
            const auto index = indexWallNodes(g);
            for (const auto& w : g.walls) wallKey(w, index);
            g.dropBasementLevels();
            writeWallGraph(g);
            break;
        }
        case 7: writeStringMap(readStringMap(bytes)); break;
        case 8: writeFencePostLayer(readFencePostLayer(bytes)); break;
        case 9: writeWallLayer(readWallLayer(bytes)); break;
        case 10: readRoofs(bytes); break;
        case 11: readNeighborRemap(bytes); break;
        case 12: ts2::ngbh::readWeather(bytes); break;
        }
    } catch (const std::runtime_error&) {}
    return 0;
}
