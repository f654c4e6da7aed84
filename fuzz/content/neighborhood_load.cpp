#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "content/neighborhood.hpp"
#include "formats/package.hpp"

// Loads each input as a neighborhood package: only a package that can't be opened may throw, and
// every other failure must be one problem line of at most one per resource.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("orvane-fuzz-hood-" + std::to_string(::getpid())) / "N001";
    static const std::filesystem::path file = [] {
        std::filesystem::create_directories(folder);
        return folder / "N001_Neighborhood.package";
    }();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        const auto hood = ts2::content::loadNeighborhood(file);
        const ts2::dbpf::Package package(file);
        if (hood.problems.size() > package.entries.size()) __builtin_trap();
    } catch (const std::runtime_error&) {}
    return 0;
}
