/*
 * Copies an install's neighborhoods, thumbnails and lots into a save folder. Neighborhoods are
 * gathered from the products into a work folder that is put in place only when everything was
 * copied. Thumbnails and lots go straight to a target folder, both fed by `shippedFiles`, which
 * lists one product's folder at a time. The steps share an `InstallCopy`, whose result carries the
 * running file and byte counts checked against the set-up limits. They return false to stop the
 * run, with failure texts passed to `copy.fail`.
 */
#include "content/shipped_content.hpp"

#include "content/package_copies.hpp"
#include "platform/child_named.hpp"
#include "platform/name_key.hpp"
#include "platform/utf8_name.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <map>
#include <string>
#include <system_error>

namespace ts2::content {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTooManyLots = "the install ships more lots than any real install";
constexpr std::string_view kTooManyThumbnails = "the install ships more thumbnail files than any real install";
constexpr std::string_view kLotPrefix = "cx_";
constexpr std::string_view kCharacterPrefix = "cx_character_cx_";
constexpr std::string_view kPackageExtension = ".package";

// When no child matches the name key, the plain name is joined on instead, so callers always get a
// path they can test for existence.
fs::path shippedFolder(const fs::path& userData, std::string_view name) {
    fs::path found = platform::childNamed(userData, paths::nameKeyOf(name));
    return found.empty() ? userData / fs::path(std::string(name)) : found;
}

bool allDigits(std::string_view text) {
    // A plain range test keeps the result independent of the locale. Empty text would pass, but
    // both callers hand in exactly eight characters.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// "cx_" + eight digits + ".package".
bool isShippedLotKey(std::string_view key) {
    // The size is 3 + 8 + 8 = 19, as in "cx_00000012.package". Testing it first keeps the fixed
    // offsets after it within the text.
    return key.size() == 19 && key.substr(0, 3) == kLotPrefix && allDigits(key.substr(3, 8)) &&
           key.substr(11) == kPackageExtension;
}

// "cx_character_cx_" + eight digits + "_" ... ".package".
bool isLotCharacterKey(std::string_view key) {
    // 16 for the prefix, 8 digits, the underscore and 8 for the extension make 33, so the minimum
    // of 34 demands at least one character between underscore and extension.
    return key.size() >= 34 && key.substr(0, 16) == kCharacterPrefix && allDigits(key.substr(16, 8)) &&
           key[24] == '_' && endsWith(key, kPackageExtension);
}

// What is left of the run's byte allowance.
std::uint64_t bytesLeft(const SetUpResult& result) {
    // The counts are unsigned, so subtracting past the limit would wrap to a huge allowance; a
    // used-up allowance gives 0.
    return result.bytes < kMostSetUpBytes ? kMostSetUpBytes - result.bytes : 0;
}

bool makeFolder(InstallCopy& copy, const fs::path& folder) {
    std::error_code ec;
    // A folder that already exists is no error here, so this also serves a second run into the
    // same target.
    fs::create_directories(folder, ec);
    if (ec) return copy.fail("can't make " + utf8Name(folder) + ": " + ec.message());
    return true;
}

// The entries of a product's shipped folder whose own status is a regular file, counting every
// entry listed. A product without the folder has none; false on a failure, kept in the copy.
bool shippedFiles(InstallCopy& copy, const InstallProduct& product, std::string_view name, std::int32_t& listed,
                  std::string_view tooMany, std::vector<fs::path>& files) {
    files.clear();
    const auto userData = userDataFolder(product);
    if (!userData) return true;
    const fs::path folder = shippedFolder(*userData, name);
    const auto check = copy.checkInstallFolder(folder);
    if (!check.ok) return false;
    if (!check.exists) return true;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return copy.fail("can't read " + utf8Name(folder) + ": " + ec.message());
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // `listed` belongs to the caller and runs on from product to product, so the limit of
        // 50000 covers all products together, skipped entries included.
        if (++listed > kMostShippedEntries) return copy.fail(tooMany);
        std::error_code statusError;
        // symlink_status doesn't follow links, so a link to a file is left out. An entry whose
        // status can't be read isn't regular either and is skipped.
        if (fs::is_regular_file(it->symlink_status(statusError))) files.push_back(it->path());
    }
    // A failed increment turns the iterator into the end iterator, which ends the loop as if the
    // listing were complete. Only this test tells the two apart.
    if (ec) return copy.fail("can't read " + utf8Name(folder) + ": " + ec.message());
    return true;
}

bool gatherNeighborhoods(const fs::path& install, const paths::SaveFolder& claim, SetUpResult& result) {
    InstallCopy copy{&result, {}};
    const fs::path& folder = claim.folder;
    if (folder.empty() || !claim.held) return copy.fail("the save folder isn't held for this game");
    // A folder that already has neighborhoods ends the run with false, without a failure text
    // being set here.
    if (!paths::hasNoNeighborhoods(folder)) return false;
    if (const auto problem = paths::saveFolderProblem(folder, install)) return copy.fail(*problem);

    const fs::path existing = platform::childNamed(folder, "neighborhoods");
    // An existing folder keeps its own spelling; a second one that differs only in letter case
    // would otherwise appear on a case-sensitive file system.
    const fs::path target = existing.empty() ? folder / "Neighborhoods" : existing;
    const fs::path work = workFolderOf(folder, ".orvane-neighborhoods");
    if (!copy.useInstall(install)) return false;
    bool ok = startWorkFolder(copy, work);
    WorkFolderGuard guard(copy, work);
    const auto products = ok ? installProducts(install) : std::vector<InstallProduct>{};
    for (const auto& product : products) {
        if (!ok) break;
        if (product.code == "?") continue;
        const auto userData = userDataFolder(product);
        if (!userData) continue;
        ok = copy.copyTree(shippedFolder(*userData, "Neighborhoods"), work);
    }
    // A run that copied no file counts as a failure, so an empty work folder is never put in
    // place.
    if (ok && result.files == 0) ok = copy.fail("your install ships no neighborhoods");
    if (ok) {
        // Copying takes time, so the folder is checked again just before the swap; neighborhoods
        // that turned up meanwhile are left alone.
        if (paths::hasNoNeighborhoods(folder)) ok = putWorkFolderInPlace(copy, work, target);
        else ok = copy.fail("neighborhoods were put in " + utf8Name(folder) + " while they were being added");
    }
    clearWorkFolder(copy, work);
    return ok;
}

} // namespace

SetUpResult addInstallNeighborhoods(const fs::path& install, const paths::SaveFolder& claim) {
    return settledSetUp("adding the neighborhoods failed: ",
                        [&](SetUpResult& result) { return gatherNeighborhoods(install, claim, result); });
}

bool mergeShippedThumbnails(InstallCopy& copy, const std::vector<InstallProduct>& orderedProducts,
                            const fs::path& target) {
    struct Group {
        std::string key;
        std::vector<fs::path> files;
    };
    // A vector with a linear search, not a map, keeps the groups in the order their names first
    // appear and each group's files in product order.
    std::vector<Group> groups;
    std::int32_t listed = 0;
    std::vector<fs::path> files;
    for (const auto& product : orderedProducts) {
        if (!shippedFiles(copy, product, "Thumbnails", listed, kTooManyThumbnails, files)) return false;
        for (const auto& file : files) {
            if (paths::nameKey(file.extension()) != kPackageExtension) continue;
            const std::string key = paths::nameKey(file.filename());
            // If one product ships "A.package" and a later one "a.package", their keys match and
            // both land in one group. The output takes the first file's spelling.
            auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.key == key; });
            if (group == groups.end()) group = groups.insert(groups.end(), Group{key, {}});
            group->files.push_back(file);
        }
    }
    if (!makeFolder(copy, target)) return false;
    for (const auto& group : groups) {
        // Counted before the merge, so the file limit stops the run before another package is
        // written.
        if (++copy.result->files > kMostSetUpFiles) return copy.fail(kTooMuchShipped);
        const fs::path first = group.files.front();
        try {
            const std::uint64_t written =
                buildThumbnailsPackage(group.files, target / first.filename(), bytesLeft(*copy.result));
            if (!copy.countBytes(written)) return false;
        } catch (const std::exception& e) {
            return copy.fail("can't merge the thumbnails in " + utf8Name(first.filename()) + ": " + e.what());
        }
    }
    return true;
}

bool importShippedLots(InstallCopy& copy, const std::vector<InstallProduct>& orderedProducts, const fs::path& target) {
    if (!makeFolder(copy, target)) return false;
    std::int32_t listed = 0;
    // Runs on across products, so a lot number is used once in the target folder.
    std::uint32_t nextNumber = 1;
    std::vector<fs::path> files;
    for (const auto& product : orderedProducts) {
        if (!shippedFiles(copy, product, "LotCatalog", listed, kTooManyLots, files)) return false;
        std::vector<std::pair<std::string, fs::path>> lots;
        std::vector<std::pair<std::string, fs::path>> characters;
        for (const auto& file : files) {
            std::string key = paths::nameKey(file.filename());
            if (isShippedLotKey(key)) lots.emplace_back(std::move(key), file);
            else if (isLotCharacterKey(key)) characters.emplace_back(std::move(key), file);
        }
        // Directory order is unspecified; sorting by key makes the numbering the same on every
        // run.
        std::sort(lots.begin(), lots.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

        // Kept per product, because two products may both ship a cx_00000001 and their characters
        // must follow their own lot.
        std::map<std::string, std::uint32_t> renumbered;
        for (const auto& [key, file] : lots) {
            if (nextNumber > kLargestLotNumber || copy.result->files + 1 > kMostSetUpFiles)
                return copy.fail(kTooManyLots);
            ++copy.result->files;
            try {
                const std::uint64_t written =
                    importShippedLot(file, target / fmt::format("cx_{:08}.package", nextNumber),
                                     static_cast<std::uint32_t>(productOrder(product)), bytesLeft(*copy.result));
                if (!copy.countBytes(written)) return false;
            } catch (const std::exception& e) {
                return copy.fail("can't import the lot " + utf8Name(file) + ": " + e.what());
            }
            // The number advances only after the lot was written. If the first product ships lots
            // 00000005 and 00000009 they become 1 and 2, and the next product starts at 3.
            renumbered[key.substr(3, 8)] = nextNumber++;
        }
        // Characters wait until all the product's lots have numbers, since the listing may name a
        // character before its lot.
        for (const auto& [key, file] : characters) {
            const auto lot = renumbered.find(key.substr(16, 8));
            if (lot == renumbered.end()) continue; // its lot isn't this product's
            const std::string own = utf8Name(file.filename());
            // Offset 24 is the 16-character prefix plus 8 digits, so the tail from the underscore
            // on keeps its spelling. With lot 00000005 now number 1,
            // "cx_Character_cx_00000005_7.package" becomes "cx_Character_cx_00000001_7.package".
            const fs::path renamed =
                target / fs::path(fmt::format("cx_Character_cx_{:08}{}", lot->second, own.substr(24)));
            if (!copy.copyFile(file, renamed)) return false;
        }
    }
    return true;
}

} // namespace ts2::content
