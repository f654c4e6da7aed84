// Effects packages and camera files of the install's products.

#include "content/cameras.hpp"

#include "content/install_products.hpp"
#include "diagnostics/log.hpp"
#include "formats/package.hpp"
#include "platform/utf8_name.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>

namespace ts2::content {

namespace fs = std::filesystem;

namespace {

// Changes ASCII letters only, so the result doesn't depend on the locale and other bytes pass
// through untouched.
std::string lowered(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Status of a path, a missing one as not_found; other errors thrown as the standard's "status".
fs::file_status statusOf(const fs::path& p) {
    std::error_code ec;
    const fs::file_status s = fs::status(p, ec);
    // A missing path may set the error code as well, so the type is tested too; otherwise an
    // absent optional file would throw.
    if (ec && s.type() != fs::file_type::not_found) throw fs::filesystem_error("status", p, ec);
    return s;
}

} // namespace

// Climbs from each package path to the nearest part named "res" in any letter case:
// "/g/Res/Objects/objects.package" gives "/g/Res". Without such a part the path's root stays as
// the folder.
std::vector<fs::path> productDataFolders(const fs::path& install) {
    auto products = installProducts(install);
    // Stable, so products with equal numbers keep the order installProducts gave them.
    std::stable_sort(products.begin(), products.end(),
                     [](const InstallProduct& a, const InstallProduct& b) { return a.number < b.number; });
    std::vector<fs::path> folders;
    for (const auto& product : products) {
        for (const auto* list : {&product.objectPackages, &product.catalogBundles}) {
            for (const fs::path& path : *list) {
                fs::path folder = path.root_path();
                for (fs::path p = path; !p.empty(); p = p.parent_path()) {
                    if (lowered(p.filename().string()) == "res") {
                        folder = p;
                        break;
                    }
                    // The parent of a root is the root itself, so without this the climb would
                    // never end.
                    if (p == p.parent_path()) break;
                }
                // A linear search rather than a set, because the order of first appearance is part
                // of the result.
                if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
            }
        }
    }
    return folders;
}

// Products without the package are skipped, but a status error other than a missing path is thrown
// out of the constructor.
Effects::Effects(const fs::path& install) {
    const auto folders = productDataFolders(install);
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        const fs::path p = *it / "Effects" / "effects.package";
        if (fs::is_regular_file(statusOf(p))) packages.push_back(p);
    }
}

const std::optional<effects::EffectsFile>& Effects::file() {
    if (tried_) return file_;
    // Set before the reading starts, so an empty outcome is remembered as well and the packages
    // are not read again on later calls.
    tried_ = true;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::pair<std::uint32_t, effects::EffectsFile>> parsed;
    for (const fs::path& path : packages) {
        // One try per package: a failure loses the rest of that package, while entries already
        // parsed from it and the other packages still count.
        try {
            dbpf::Package package(path);
            for (const auto& entry : package.entries) {
                if (entry.key.type != 0xEA5118B0u) continue;
                const auto bytes = package.read(entry);
                parsed.emplace_back(entry.key.instance, effects::readEffectsFile(bytes));
            }
        } catch (const std::exception& e) {
            log::warnOnce("effects: " + utf8Name(path) + " can't be read and is passed over: " + e.what(), __FILE__,
                          __LINE__);
        }
    }
    // Merging goes by instance number, and the stable sort keeps equal instances in package order,
    // highest product number first. The first element becomes the base that the others are merged
    // into in turn.
    std::stable_sort(parsed.begin(), parsed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (parsed.empty()) return file_;
    const std::size_t count = parsed.size();
    file_ = std::move(parsed.front().second);
    for (std::size_t i = 1; i < parsed.size(); ++i) file_->merge(std::move(parsed[i].second));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    log::write(log::Level::info,
               fmt::format("effects: {} files, {} names, read in {:.0f} ms", count, file_->names.size(), ms));
    return file_;
}

// The pointer leads into this object's own file_, so it must not outlive the Effects object.
const effects::EffectsFile* Effects::fileWith(std::string_view name) {
    const auto& f = file();
    if (!f || f->findEffect(name, 3) == nullptr) return nullptr;
    return &*f;
}

// Folders come by rising product number and each match overwrites the one before, so the camera of
// the highest-numbered product that has the name wins.
std::optional<CameraSettings> readCameras(const fs::path& install, std::string_view name) {
    std::optional<CameraSettings> result;
    for (const fs::path& folder : productDataFolders(install)) {
        const fs::path cameras = folder / "UserData" / "Cameras";
        if (!fs::is_directory(statusOf(cameras))) continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(cameras))
            if (lowered(entry.path().extension().string()) == ".txt") files.push_back(entry.path());
        // Directory iteration has no specified order; sorting makes the last match within a folder
        // the same on every run.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            // A file that can't be opened gives an empty text and therefore no cameras.
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (auto& settings : readCameraSettings(text))
                if (settings.name == name) result = std::move(settings);
        }
    }
    return result;
}

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : text) {
        // Without the cast a negative char would be sign-extended and flip the upper bits of the
        // hash too. The XOR comes before the multiplication, which wraps modulo 2^64; an empty
        // text returns the starting value.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

} // namespace ts2::content
