#pragma once
// Small packages written into a temporary folder for the content tests.

#include "formats/package_writer.hpp"
#include "formats/resource_key.hpp"
#include "support/temp_folder.hpp"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::test {

inline std::vector<std::byte> textBytes(std::string_view s) {
    std::vector<std::byte> out;
    for (char c : s) out.push_back(std::byte(static_cast<unsigned char>(c)));
    return out;
}

inline std::string textOf(const std::vector<std::byte>& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Writes a package holding each key with its text; returns the path.
inline std::filesystem::path writePackage(const std::filesystem::path& path,
                                          const std::vector<std::pair<dbpf::ResourceKey, std::string>>& resources) {
    dbpf::PackageImage image;
    for (const auto& [key, text] : resources) image.put(key, textBytes(text));
    std::filesystem::create_directories(path.parent_path());
    writeFile(path, image.toBytes());
    return path;
}

// The text lines the process log holds right now.
std::string recentLog();

} // namespace ts2::test
