#pragma once
// One save's packages, written into the save folder's Neighborhoods folder all or none.
//
// `add` checks each package before anything is written. `commit` stages every new package
// beside its target (".orvane-new") and reads it back, writes the save journal, swaps each
// package in by renames that never replace (the previous content kept as ".orvane-old"), reads
// every package back again, marks the journal done and only then removes it and the old copies.
// A failure undoes the save at once; what can't be undone stays recorded in the journal, which
// the recovery (see save_journal.hpp) acts on before the folder is used again.

#include "content/save_folder.hpp"
#include "platform/save_file_ops.hpp"

#include <cstddef>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ts2::content {

// A failed save; the text is for the player as it stands.
class SaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SaveTransaction {
public:
    struct Entry {
        std::filesystem::path path;   // normalized, below the Neighborhoods folder as written
        std::vector<std::byte> bytes; // the whole new package file
        bool create = false;          // a new file; false: replaces an existing package
    };

    // Touches no file. The claim must outlive the transaction.
    explicit SaveTransaction(const paths::SaveFolder& folder);
    // Every file operation goes through ops, which must outlive the transaction.
    SaveTransaction(const paths::SaveFolder& folder, platform::SaveFileOps& ops);
    SaveTransaction(const SaveTransaction&) = delete;
    SaveTransaction& operator=(const SaveTransaction&) = delete;

    // Checks one package and records it; throws SaveError when refused, and then nothing changed.
    void add(const std::filesystem::path& package, std::vector<std::byte> bytes, bool create);
    // Writes every recorded package; throws SaveError when the save did not complete. Without
    // entries it does nothing. On success the entries are emptied.
    void commit();

    const std::vector<Entry>& entries() const { return entries_; }

private:
    void rollBack(std::size_t begun);
    void moveFile(const std::filesystem::path& from, const std::filesystem::path& to);

    const paths::SaveFolder& folder_;
    platform::SaveFileOps ownOps_;
    platform::SaveFileOps* ops_;
    std::filesystem::path neighborhoods_;
    std::vector<Entry> entries_;
};

// A new file (never an existing one) with the bytes, flushed; throws SaveError.
void writeNewFile(const std::filesystem::path& path, std::span<const std::byte> bytes, platform::SaveFileOps& ops);
// The whole file; throws SaveError.
std::vector<std::byte> readWholeFile(const std::filesystem::path& path, platform::SaveFileOps& ops);
// Why a rename failed, from its errno value.
std::string moveFailureReason(int error);

} // namespace ts2::content
