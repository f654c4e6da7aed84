#pragma once
// The inventory that belongs to no lot and no Sim: one resource of the save folder's
// Neighborhoods/NeighborhoodManager.package. Read once when the game starts, shared with the
// World of every entered lot (which changes it in place), written back when the run ends, and
// also by a lot save that changed it, so that an object moved into it is never lost.

#include "content/save_folder.hpp"
#include "formats/inventory.hpp"
#include "formats/resource_key.hpp"
#include "platform/save_file_ops.hpp"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace ts2::content {
class SaveTransaction;
}

namespace ts2::sim {

inline constexpr dbpf::ResourceKey kGameInventoryKey{0x0ABA73AF, 0xFFFFFFFF, 1, 0};

class GameInventory {
public:
    // Reads the inventory of the save folder; an empty path or a missing file gives an empty
    // inventory that is never saved. Logs, never throws.
    explicit GameInventory(const std::filesystem::path& saveFolder);

    // Writes the inventory back through its own save transaction when it may be saved and
    // changed since it was read. Logs, never throws.
    void save(const paths::SaveFolder* folder);
    void save(const paths::SaveFolder* folder, platform::SaveFileOps& ops);

    // True when the inventory may be saved and its record differs from the one last read or saved.
    bool changed() const;
    // Adds the rewritten NeighborhoodManager.package to a transaction when changed(); answers the
    // record bytes to pass to savedAs once the transaction committed. Throws on failure.
    std::optional<std::vector<std::byte>> addTo(content::SaveTransaction& transaction,
                                                platform::SaveFileOps& ops) const;
    // The record now on disk: later saves compare against it.
    void savedAs(std::vector<std::byte> record) { baseline_ = std::move(record); }

    const std::filesystem::path& path() const { return path_; }
    const std::shared_ptr<Inventory>& inventory() const { return inventory_; }
    bool maySave() const { return maySave_; }

private:
    std::filesystem::path path_;
    std::shared_ptr<Inventory> inventory_ = std::make_shared<Inventory>();
    std::vector<std::byte> baseline_;
    bool maySave_ = false;
};

} // namespace ts2::sim
