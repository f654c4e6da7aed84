/*
 * Loads one inventory record from the save folder's package and writes it back only if its bytes
 * changed. The constructor decides maySave_: it stays false unless the package was opened and its
 * record was either decoded or absent, so a damaged record isn't overwritten by an empty one.
 * addTo puts the changed package into a transaction that the caller commits; save wraps that in a
 * transaction of its own.
 */
#include "sim/vm/game_inventory.hpp"

#include "content/save_transaction.hpp"
#include "content/unpacked_bytes.hpp"
#include "diagnostics/log.hpp"
#include "formats/neighborhood.hpp"
#include "formats/package_writer.hpp"

#include <exception>
#include <string>
#include <system_error>

namespace ts2::sim {
namespace {

namespace fs = std::filesystem;

// The error code overload makes a failed lookup read as no file instead of throwing.
bool isRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

const dbpf::PackageImage::Resource* findResource(const dbpf::PackageImage& image) {
    for (const auto& resource : image.resources)
        if (resource.key == kGameInventoryKey) return &resource;
    return nullptr;
}

} // namespace

GameInventory::GameInventory(const fs::path& saveFolder) {
    if (saveFolder.empty()) return;
    path_ = saveFolder / "Neighborhoods" / "NeighborhoodManager.package";
    if (!isRegularFile(path_)) return;
    try {
        platform::SaveFileOps ops;
        const dbpf::PackageImage image(content::readWholeFile(path_, ops));
        const auto* resource = findResource(image);
        if (resource == nullptr) {
            // A readable package without the record counts as an empty inventory, so a first item
            // can be saved.
            maySave_ = true;
        } else {
            auto record = ngbh::readInventory(unpackedBytes(*resource));
            if (!record) {
                log::write(log::Level::warning, "the game-wide inventory in NeighborhoodManager.package can't be "
                                                "read, so it starts empty and is not saved");
                return;
            }
            *inventory_ = std::move(*record);
            maySave_ = true;
        }
        // Encoded again rather than kept from the package, so that a record stored in a different
        // but equal form doesn't count as changed.
        baseline_ = ngbh::writeInventory(*inventory_);
    } catch (const std::exception& error) {
        *inventory_ = Inventory{};
        // Also undoes a true that was set before encoding the baseline failed.
        maySave_ = false;
        log::write(log::Level::warning,
                   std::string("NeighborhoodManager.package can't be read, so the game-wide inventory starts empty "
                               "and is not saved: ") +
                       error.what());
    }
}

bool GameInventory::changed() const { return maySave_ && ngbh::writeInventory(*inventory_) != baseline_; }

std::optional<std::vector<std::byte>> GameInventory::addTo(content::SaveTransaction& transaction,
                                                           platform::SaveFileOps& ops) const {
    if (!maySave_) return std::nullopt;
    std::vector<std::byte> record = ngbh::writeInventory(*inventory_);
    if (record == baseline_) return std::nullopt;
    // Read afresh, so the package's other resources go back as they are on disk now, not as at
    // start.
    dbpf::PackageImage image(content::readWholeFile(path_, ops));
    image.setResource(kGameInventoryKey, record);
    transaction.add(path_, image.toBytes(), false);
    return record;
}

void GameInventory::save(const paths::SaveFolder* folder) {
    platform::SaveFileOps ops;
    save(folder, ops);
}

void GameInventory::save(const paths::SaveFolder* folder, platform::SaveFileOps& ops) {
    if (folder == nullptr || !folder->held || !maySave_) return;
    try {
        content::SaveTransaction transaction(*folder, ops);
        auto record = addTo(transaction, ops);
        // Nothing to write, so the transaction ends without a commit.
        if (!record) return;
        transaction.commit();
        log::write(log::Level::info, "saved the game-wide inventory");
    } catch (const std::exception& error) {
        log::write(log::Level::warning, std::string("the game-wide inventory can't be saved: ") + error.what());
    }
}

} // namespace ts2::sim
