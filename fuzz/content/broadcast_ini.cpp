/*
 * Parses the input as broadcast records and traps unless they stay within the name limit, have
 * unique, non-empty names and give one station each.
 */
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

#include "content/broadcasts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto records = ts2::content::parseBroadcastIni(text);
    if (records.size() > ts2::content::kBroadcastNameLimit) __builtin_trap();
    std::set<std::string> names;
    for (const auto& r : records)
        if (r.name.empty() || !names.insert(r.name).second) __builtin_trap();
    ts2::content::MovieGroups groups{{"x", {"/x/a.movie"}}};
    // Gives each record's folder a movie; records with the same folder key add to one group.
    for (const auto& r : records) groups[ts2::content::folderKey(r.folder)].push_back("/f/b.movie");
    const auto stations = ts2::content::buildBroadcasts(records, groups);
    if (stations.size() != records.size()) __builtin_trap();
    return 0;
}
