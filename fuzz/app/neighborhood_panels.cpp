// The neighborhood panels' data read from a neighborhood folder whose files are the input: the
// first byte's bits choose which of the neighborhood package, the family pictures package, lot
// 1's package and a "cx_" lot of the lot catalog hold the rest of the input. Nothing may escape.
#include "app/game/neighborhood_ui.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    namespace fs = std::filesystem;
    static const fs::path root = fs::temp_directory_path() / ("orvane-fuzz-hood-panels-" + std::to_string(::getpid()));
    const fs::path hood = root / "Neighborhoods" / "N001";
    const fs::path files[] = {hood / "N001_Neighborhood.package", hood / "Thumbnails" / "N001_FamilyThumbnails.package",
                              hood / "Lots" / "N001_Lot1.package", root / "LotCatalog" / "cx_fuzz.package"};
    for (std::size_t i = 0; i < 4; ++i) {
        std::error_code ignored;
        fs::remove(files[i], ignored);
        if ((data[0] >> i & 1) == 0) continue;
        fs::create_directories(files[i].parent_path());
        std::ofstream out(files[i], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    const auto read = app::NeighborhoodUi::readData(hood, root);
    (void)read;
    return 0;
}
