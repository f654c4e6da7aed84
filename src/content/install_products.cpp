/*
 * Walks an install for object packages and catalog bundles and groups what it finds into products.
 * installProducts identifies a file's product from the folder that holds the data folder, by sound
 * settings files and then the registry, and falls back on the words in the folder names. The
 * remaining functions work on its result: release order, the pack mask, the load order and the
 * search for one data file. Two numberings run side by side and must not be mixed: the table row
 * kept in InstallProduct::number and the release number derived from the code. The registered
 * packs are cached across calls behind a mutex.
 */
#include "content/install_products.hpp"

#include "diagnostics/log.hpp"
#include "formats/package.hpp"
#include "platform/child_named.hpp"
#include "platform/name_key.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace ts2::content {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxInstallEntries = 500000;
// Bounds two listings: the entries of a Sys folder and the folders beside a product folder.
constexpr std::size_t kMaxSysEntries = 1000;
// One past the last row of productTable (0 to 17), so an unidentified product can't share a map
// key with a table row. It has to move when the table grows.
constexpr int kFirstUnidentified = 18;

std::string lowerName(const fs::path& path) { return paths::lowerAscii(path.filename().native()); }

const std::string& dataFolderKey() {
    static const std::string key = paths::nameKeyOf(paths::kDataFolderName);
    return key;
}

// Release numbers aren't table rows: "sp3" stands at index 11 of releaseOrder and yields 12, while
// its table row is 7. The "?" of an unidentified product yields -1.
int releaseNumber(std::string_view code) {
    if (code == "base") return 0;
    for (std::size_t i = 0; i < releaseOrder.size(); ++i)
        if (releaseOrder[i] == code) return static_cast<int>(i) + 1;
    return -1;
}

// Text of a name for the product list; names that aren't UTF-8 were skipped before.
std::string utf8Of(const fs::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

struct RegistryCache {
    std::mutex mutex;
    fs::path install;
    std::vector<paths::RegisteredPack> packs;
};

RegistryCache& registryCache() {
    static RegistryCache cache;
    return cache;
}

} // namespace

// The suffix is 15 characters long, so the size check asks for at least one character in front of
// it.
bool isCatalogBundle(const fs::path& file) {
    const std::string name = lowerName(file);
    const fs::path bins = file.parent_path();
    return name.size() >= 16 && name.ends_with(".bundle.package") && name != "globalcatbin.bundle.package" &&
           lowerName(bins) == "bins" && lowerName(bins.parent_path()) == "catalog";
}

// Accepts both layouts, Res/Objects and Res/StuffPack/Objects, with names compared in lower case.
bool isObjectPackage(const fs::path& file) {
    const std::string name = lowerName(file);
    if (name != "objects.package" && name != "spobjects.package") return false;
    const fs::path objects = file.parent_path();
    if (lowerName(objects) != "objects") return false;
    const fs::path parent = objects.parent_path();
    const std::string parentName = lowerName(parent);
    return parentName == "res" || (parentName == "stuffpack" && lowerName(parent.parent_path()) == "res");
}

// Exact matches are tried over the whole table before contained words. "the sims 2 freetime"
// doesn't contain "free time" and is found only by its exact folder, row 13; "ep9" leads to row
// 17, whose code is sp9. A name that contains the words of two rows gets the lower row.
int productOfWord(std::string_view word) {
    for (std::size_t i = 0; i < productTable.size(); ++i)
        if (word == productTable[i].code ||
            (!productTable[i].exactFolder.empty() && word == productTable[i].exactFolder))
            return static_cast<int>(i);
    for (std::size_t i = 0; i < productTable.size(); ++i)
        if (!productTable[i].containedWord.empty() &&
            word.find(productTable[i].containedWord) != std::string_view::npos)
            return static_cast<int>(i);
    return -1;
}

// The first settings file with a product code decides, in whatever order the directory lists them.
// A missing data or Sys folder, or a listing that fails, gives -1 so that the caller can try other
// rules.
int productOfAudioFiles(const fs::path& folder) {
    const fs::path data = platform::childNamed(folder, dataFolderKey());
    if (data.empty()) return -1;
    const fs::path sys = platform::childNamed(data, "sys");
    if (sys.empty()) return -1;
    std::error_code ec;
    fs::directory_iterator it(sys, ec);
    for (std::size_t n = 0; !ec && it != fs::directory_iterator() && n < kMaxSysEntries; it.increment(ec), ++n) {
        const std::string key = paths::nameKey(it->path().filename());
        for (std::string_view prefix : audioFilePrefixes) {
            // The 7 characters after the prefix are a three-letter code and ".ini".
            // "tsaudiopackedep3.ini" has 20 characters, 13 of them prefix, which leaves "ep3" and
            // table row 3.
            if (key.size() != prefix.size() + 7 || !key.starts_with(prefix) || !key.ends_with(".ini")) continue;
            const std::string_view code = std::string_view(key).substr(prefix.size(), 3);
            if ((code[0] == 'e' || code[0] == 's') && code[1] == 'p' && code[2] >= '1' && code[2] <= '9')
                return productOfWord(code);
        }
    }
    return -1;
}

// The settings files in the folder go before the registry, which is asked only when they name no
// product.
int productOfFolder(const fs::path& folder, const std::vector<paths::RegisteredPack>& packs) {
    if (const int row = productOfAudioFiles(folder); row >= 0) return row;
    for (const auto& pack : packs) {
        // Keeps releaseOrder[pack.number - 1] within bounds: numbers run from 0 for the base game
        // to 17. Number 12 reads index 11, "sp3", and so returns row 7.
        if (pack.number < 0 || pack.number > static_cast<int>(releaseOrder.size())) continue;
        if (!paths::sameFolder(pack.folder, folder)) continue;
        return productOfWord(pack.number == 0 ? std::string_view("base") : releaseOrder[pack.number - 1]);
    }
    return -1;
}

// Returns a copy made under the lock, so a later refill can't change a list a caller is still
// reading.
std::vector<paths::RegisteredPack> registeredPacksFor(const fs::path& install) {
    RegistryCache& cache = registryCache();
    std::lock_guard lock(cache.mutex);
    // Only the latest install is remembered; a different or empty path reads the packs again. The
    // packs are stored before the path, so if reading them throws, the cache isn't marked as
    // filled for the new install.
    if (cache.install.empty() || cache.install != install) {
        cache.packs = paths::installedPacks();
        cache.install = install;
    }
    return cache.packs;
}

namespace {

// The product folder and the product folders beside it, the given one first.
std::vector<fs::path> productFoldersBeside(const fs::path& productFolder,
                                           const std::vector<paths::RegisteredPack>& packs) {
    std::vector<fs::path> folders{productFolder};
    const fs::path common = productFolder.parent_path();
    std::error_code ec;
    std::size_t n = 0;
    for (fs::directory_iterator it(common, ec), end; !ec && it != end && n < kMaxSysEntries; it.increment(ec), ++n) {
        const fs::path folder = it->path();
        std::error_code kind;
        // The given folder is already first in the list, so its own entry is passed over here.
        if (folder.filename() == productFolder.filename() || !it->is_directory(kind)) continue;
        if (platform::childNamed(folder, dataFolderKey()).empty()) continue;
        // Only what reads as a pack of the game: the folder may hold other programs too.
        if (productOfFolder(folder, packs) >= 0 || productOfWord(lowerName(folder)) >= 0) folders.push_back(folder);
    }
    // Directory order is unspecified, so the neighbours are sorted to give the same walk each
    // time. The first element stays out of the sort to remain the given folder.
    std::sort(folders.begin() + 1, folders.end());
    return folders;
}

} // namespace

// Collects into a map keyed by product number, so the packages and bundles of an identified
// product meet in one record wherever they lie, and the result comes out by ascending number.
std::vector<InstallProduct> installProducts(const fs::path& given) {
    std::map<int, InstallProduct> records;
    std::map<fs::path, int> folderCache;
    int nextUnidentified = kFirstUnidentified;
    const std::vector<paths::RegisteredPack> packs = registeredPacksFor(given);

    // A product's own folder (it holds the data folder, "…/EA GAMES/The Sims 2") is read as the
    // folder that holds it would be, limited to it and the packs installed beside it; the product
    // names then come from the folders' names as they do for the common folder.
    const fs::path named = given.has_filename() ? given : given.parent_path();
    std::vector<fs::path> roots{given};
    fs::path install = given;
    // The last two conditions rule out a folder without a parent, such as a file-system root,
    // which is its own parent.
    if (!platform::childNamed(named, dataFolderKey()).empty() && named.has_parent_path() &&
        named.parent_path() != named) {
        roots = productFoldersBeside(named, packs);
        install = named.parent_path();
    }

    // Counted across all roots, so the limit holds for the whole call and not for one product
    // folder.
    std::size_t count = 0;
    for (const fs::path& root : roots)
        for (const fs::directory_entry& entry :
             fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied)) {
            if (++count > kMaxInstallEntries)
                throw std::runtime_error(utf8Of(install) + " holds far more files than a game install");
            if (!entry.is_regular_file()) continue; // status follows links; throws for errors but not-found
            const fs::path& file = entry.path();
            const bool bundle = isCatalogBundle(file);
            if (!bundle && !isObjectPackage(file)) continue;

            std::error_code ec;
            // Taken from install rather than root: when a product's own folder was given, the
            // first step is then still the product folder's name, which the word rules need.
            const fs::path relative = fs::relative(file, install, ec);
            if (ec || relative.empty()) continue;
            // A copy from another system may hold names that aren't UTF-8; such a file can't be
            // named in the product list and would stop the whole start-up, so it is left out.
            if (!paths::isUtf8(relative.native())) {
                std::string shown = relative.native();
                for (char& c : shown)
                    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
                log::warnOnce(fmt::format("install: a file whose name isn't UTF-8 is left out: {}", shown), __FILE__,
                              __LINE__);
                continue;
            }

            std::vector<std::string> words;
            // Grows step by step until the data folder is met, so it ends as the folder that holds
            // it. For "The Sims 2 Pets/<data folder>/Res/Objects" that is install/"The Sims 2
            // Pets". Without a data folder on the way it isn't used.
            fs::path productFolder = install;
            bool dataSeen = false;
            for (const fs::path& part : relative.parent_path()) {
                if (!dataSeen && paths::nameKey(part) == dataFolderKey()) dataSeen = true;
                words.push_back(paths::lowerAscii(part.native()));
                if (!dataSeen) productFolder /= part;
            }
            int number = -1;
            if (dataSeen) {
                // A result of -1 is cached too, so the settings files and registry are consulted
                // once per product folder and not again for its other files.
                auto [it, fresh] = folderCache.try_emplace(productFolder, -1);
                if (fresh) it->second = productOfFolder(productFolder, packs);
                number = it->second;
            }
            // Runs from the folder nearest the file outwards, so the innermost name that matches
            // wins. With "the sims 2 pets" as the only matching step, the result is row 6. The
            // loop is skipped when the product folder was already identified.
            for (auto w = words.rbegin(); number < 0 && w != words.rend(); ++w) number = productOfWord(*w);

            InstallProduct* record = nullptr;
            if (number >= 0) {
                record = &records[number];
                record->code = std::string(productTable[static_cast<std::size_t>(number)].code);
                record->name = std::string(productTable[static_cast<std::size_t>(number)].name);
                record->number = number;
            } else {
                // The number advances with each file that reaches this branch, so two unidentified
                // files get separate records, 18 and then 19, even from one folder.
                record = &records[nextUnidentified];
                record->code.assign(1, '?'); // not = "?": g++ 12 warns falsely (-Wrestrict) on that form
                record->name = utf8Of(*relative.begin());
                record->number = nextUnidentified++;
            }
            (bundle ? record->catalogBundles : record->objectPackages).push_back(file);
        }

    auto byName = [](const fs::path& a, const fs::path& b) { return lowerName(a) < lowerName(b); };
    std::vector<InstallProduct> out;
    out.reserve(records.size());
    for (auto& [number, record] : records) {
        // Files come in walk order, which the file system decides; sorting by name fixes it, and
        // files with equal names keep the walk order.
        std::stable_sort(record.objectPackages.begin(), record.objectPackages.end(), byName);
        std::stable_sort(record.catalogBundles.begin(), record.catalogBundles.end(), byName);
        out.push_back(std::move(record));
    }
    return out;
}

int productOrder(const InstallProduct& product) { return releaseNumber(product.code); }

std::vector<InstallProduct> orderedProducts(const std::vector<InstallProduct>& products) {
    std::vector<InstallProduct> out;
    for (const auto& p : products)
        if (productOrder(p) >= 0) out.push_back(p);
    std::stable_sort(out.begin(), out.end(), [](const InstallProduct& a, const InstallProduct& b) {
        return productOrder(a) < productOrder(b);
    });
    return out;
}

std::uint32_t productFlags(const std::vector<InstallProduct>& products) {
    // The starting value is bit 12, the same bit that release number 12 (sp3) sets. Base, ep1 and
    // sp9 together give 0x1000 | 0x1 | 0x2 | 0x20000 = 0x21003.
    std::uint32_t flags = 0x1000;
    for (const auto& p : products) {
        const int n = releaseNumber(p.code);
        if (n >= 0) flags |= 1u << n;
    }
    return flags;
}

std::vector<fs::path> objectPackages(const std::vector<InstallProduct>& products) {
    struct Main {
        fs::path path;
        std::uint32_t indexCount;
        std::int32_t number;
    };
    std::vector<Main> main;
    std::vector<fs::path> stuff;
    for (const auto& product : products) {
        for (const auto& file : product.objectPackages) {
            if (lowerName(file) == "spobjects.package") {
                stuff.push_back(file);
            } else {
                // Reads the header from disk, so this step can throw. Stuff-pack packages aren't
                // opened here.
                main.push_back({file, dbpf::readPackageHeader(file).indexCount, product.number});
            }
        }
    }
    // Smaller indexes come first; the product's table row, not its release number, settles a tie.
    std::stable_sort(main.begin(), main.end(), [](const Main& a, const Main& b) {
        return a.indexCount != b.indexCount ? a.indexCount < b.indexCount : a.number < b.number;
    });
    std::vector<fs::path> out;
    for (auto& m : main) out.push_back(std::move(m.path));
    for (auto& s : stuff) out.push_back(std::move(s));
    for (const auto& product : products)
        out.insert(out.end(), product.catalogBundles.begin(), product.catalogBundles.end());
    return out;
}

// Starts from the object packages, so a product with only catalog bundles isn't searched.
// Unidentified products, from 18 up, rank above those in the table.
std::optional<fs::path> findProductFile(const std::vector<InstallProduct>& products, std::string_view relative) {
    int best = -1;
    std::optional<fs::path> result;
    for (const auto& product : products) {
        for (const auto& package : product.objectPackages) {
            // Skips lower products and also the further packages of a product that has already
            // supplied the file.
            if (product.number <= best) continue;
            fs::path folder = package.parent_path();
            // Climbs from the package to its data folder; has_relative_path stops the climb at the
            // root, whose parent is itself.
            while (paths::nameKey(folder.filename()) != dataFolderKey() && folder.has_relative_path())
                folder = folder.parent_path();
            if (paths::nameKey(folder.filename()) != dataFolderKey()) folder = package.root_path();
            const fs::path candidate = platform::descendantNamed(folder, relative);
            if (candidate.empty()) continue;
            if (fs::is_regular_file(fs::status(candidate))) {
                result = candidate;
                best = product.number;
            }
        }
    }
    return result;
}

} // namespace ts2::content
