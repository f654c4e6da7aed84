// Lists the packages below a folder with their resource counts, reading every resource
// once so that damage shows.

#include "formats/package.hpp"
#include "platform/command_line.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

// Gathers the regular files ending in .package from the folder tree, sorts their paths so the
// listing has a steady order, then opens them one by one and reads their entries. An exception
// from a package is printed on its own line and counted, and the loop goes on with the next file.
// One such failure is enough to make the exit status 1.
int main(int argc, char** argv) {
    ts2::platform::CommandLine command("orvane-packages", "orvane-packages FOLDER",
                                       "Lists the packages under a folder with their resource counts.");
    std::string folder;
    command.app().add_option("FOLDER", folder, "The folder to list")->required();
    if (const auto end = command.parse(argc, argv)) return *end;
    const fs::path root = folder;
    std::vector<fs::path> files;
    std::error_code ec;
    // An error from is_regular_file doesn't end the walk, since increment sets ec anew before the
    // loop tests it; only a failing start or step does.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec) && it->path().extension() == ".package") files.push_back(it->path());
    }
    if (ec) {
        fmt::print(stderr, "orvane-packages: can't list {}: {}\n", root.string(), ec.message());
        return 1;
    }
    std::sort(files.begin(), files.end());
    int failures = 0;
    std::size_t total = 0;
    for (const auto& file : files) {
        try {
            ts2::dbpf::Package package(file);
            std::size_t resources = 0, compressed = 0;
            for (const auto& entry : package.entries) {
                // The compression directory is neither read nor counted as a resource.
                if (entry.key.type == ts2::dbpf::kCompressionDirectoryType) continue;
                (void)package.read(entry);
                ++resources;
                if (entry.compressed) ++compressed;
            }
            // Reached only once the whole package has been read, so a damaged one adds nothing to
            // the total, though the last line still counts its file.
            total += resources;
            fmt::print("{}  index 7.{}  {} resources ({} compressed)\n", fs::relative(file, root).string(),
                       package.header.indexMinor, resources, compressed);
        } catch (const std::exception& e) {
            ++failures;
            fmt::print("{}  can't be read: {}\n", fs::relative(file, root).string(), e.what());
        }
    }
    fmt::print("{} packages, {} resources\n", files.size(), total);
    return failures ? 1 : 0;
}
