#pragma once
// Small packages written into a temporary folder for the content tests.

#include "diagnostics/log.hpp"
#include "formats/package_writer.hpp"
#include "formats/property_set.hpp"
#include "formats/resource_key.hpp"
#include "support/package_builder.hpp"
#include "support/temp_folder.hpp"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::test {

inline std::string textOf(const std::vector<std::byte>& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Writes a package holding each key with its text; returns the path.
inline std::filesystem::path writePackage(const std::filesystem::path& path,
                                          const std::vector<std::pair<dbpf::ResourceKey, std::string>>& resources) {
    dbpf::PackageImage image;
    for (const auto& [key, text] : resources) image.put(key, bytesOf(text));
    std::filesystem::create_directories(path.parent_path());
    writeFile(path, image.toBytes());
    return path;
}

// A binary property set of string values, in the order given.
inline std::vector<std::byte> stringPropertySet(const std::vector<std::pair<std::string, std::string>>& values) {
    propertyset::PropertySet set;
    for (const auto& [key, text] : values) {
        propertyset::Entry e;
        e.type = propertyset::kAnyString;
        e.key = key;
        e.text = text;
        set.entries.push_back(std::move(e));
    }
    return propertyset::writeBinary(set);
}

// The text lines the process log holds right now.
inline std::string recentLog() {
    std::vector<char> buffer(log::kRecentLinesBufferSize);
    return std::string(buffer.data(), log::copyRecentLines(buffer.data(), buffer.size()));
}

} // namespace ts2::test
