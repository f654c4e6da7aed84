// The imposter cache reader over arbitrary file contents; the stamp is taken from the file's own
// header so that the entries are reached.
#include "scene/imposter_cache.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("orvane-fuzz-imposter-" + std::to_string(::getpid()));
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ts2::scene::FileStamp stamp;
    if (size >= 28) {
        std::memcpy(&stamp.size, data + 12, 8);
        std::memcpy(&stamp.lastWriteTime, data + 20, 8);
    }
    if (auto pictures = ts2::scene::readImposterCache(path, stamp)) {
        std::uint64_t total = 0;
        for (const auto& [name, image] : *pictures) total += image.compressedLevels.at(0).size();
        if (total > size) __builtin_trap();
    }
    return 0;
}
