// Any bytes as a save journal over a real Neighborhoods folder (with a neighborhood, a lot folder
// and a link leading out): the reader must judge them without failing otherwise than by the path
// conversion's error, list entries only for a journal it would act on, keep every entry below
// the folder, and read its own writing of those entries back the same.

#include "content/save_journal.hpp"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

const fs::path& neighborhoods() {
    static const fs::path folder = [] {
        const fs::path base = fs::temp_directory_path() / ("orvane-fuzz-journal-" + std::to_string(::getpid()));
        fs::create_directories(base / "Saves" / "Neighborhoods" / "N001" / "Lots");
        fs::create_directories(base / "Outside");
        std::error_code ec;
        fs::create_directory_symlink(base / "Outside", base / "Saves" / "Neighborhoods" / "Link", ec);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::temp_directory_path() / ("orvane-fuzz-journal-" + std::to_string(::getpid())), ignored);
        });
        return base / "Saves" / "Neighborhoods";
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ts2::content;
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    std::vector<SaveJournalEntry> entries;
    JournalState state;
    try {
        state = parseSaveJournal(bytes, neighborhoods(), entries);
    } catch (const std::system_error&) {
        return 0;
    }
    if (!entries.empty() && state != JournalState::Unfinished && state != JournalState::Done) std::abort();
    for (const auto& e : entries) {
        if (!isSavePackageName(e.path) || !isPlainlyInside(e.path.parent_path(), neighborhoods())) std::abort();
    }
    if (state == JournalState::Unfinished || state == JournalState::Done) {
        const std::string text = writeSaveJournal(neighborhoods(), entries);
        std::vector<SaveJournalEntry> again;
        const JournalState back =
            parseSaveJournal(std::as_bytes(std::span(text.data(), text.size())), neighborhoods(), again);
        if (back != JournalState::Unfinished || again.size() != entries.size()) std::abort();
        for (std::size_t i = 0; i < again.size(); ++i)
            if (again[i].path != entries[i].path || again[i].create != entries[i].create) std::abort();
    }
    return 0;
}
