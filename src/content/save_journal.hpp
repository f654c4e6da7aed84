#pragma once
// The save journal and the recovery of an interrupted save.
//
// A save replaces whole package files in the save folder's Neighborhoods folder. Before it moves
// any of them it writes a journal beside the save folder listing every package; after the last
// one is in place and read back it appends "done". A save stopped in between is undone from the
// journal: every package goes back to its previous content, and the work files (".orvane-new"
// staged copies, ".orvane-old" old copies) are swept away.

#include "content/save_folder.hpp"
#include "platform/save_file_ops.hpp"

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::content {

inline constexpr std::string_view kStagedSuffix = ".orvane-new";
inline constexpr std::string_view kOldSuffix = ".orvane-old";
inline constexpr std::string_view kJournalSuffix = ".orvane-journal";
inline constexpr std::string_view kJournalHeader = "Orvane save journal 1\n";
// A save writes one short line per package; anything larger is not a journal of ours.
inline constexpr std::size_t kMaxJournalBytes = 1'048'576;

struct SaveJournalEntry {
    bool create = false;        // a new file; false: replaces an existing package
    std::filesystem::path path; // full path of the package
};

enum class JournalState {
    Unreadable, // not a journal this program wrote, or one it can't read: never acted on
    Incomplete, // the save stopped before it moved anything
    Unfinished, // the save may have moved packages and did not finish
    Done,       // the save finished
};

struct SaveRecovery {
    int putBack = 0;     // packages put back or removed again
    int removed = 0;     // work files removed
    std::string message; // for the player; empty when a save may go on
};

// The path with a UTF-8 suffix appended to its last element.
std::filesystem::path withSuffix(const std::filesystem::path& path, std::string_view suffix);
std::filesystem::path stagedName(const std::filesystem::path& package);
std::filesystem::path oldCopyName(const std::filesystem::path& package);
// The save folder's normalized path with ".orvane-journal" appended: beside the save folder.
std::filesystem::path journalPath(const std::filesystem::path& saveFolder);
// The save folder's "Neighborhoods" folder: the entry of that exact name when it is there, else
// the one whose name differs only in letter case (folders copied from Windows), else the exact
// name.
std::filesystem::path neighborhoodsFolder(const std::filesystem::path& saveFolder);

// The last element, lower-cased, is at least 9 bytes, ends with ".package" and doesn't begin
// with a dot.
bool isSavePackageName(const std::filesystem::path& path);

// True when the folder is the outer folder or lies below it, both as written and with every link
// resolved, and no element below the outer folder is a symbolic link (elements that don't exist
// yet are fine). Lexical tests alone would let a link inside Neighborhoods carry a save's moves
// and removals out of the save folder.
bool isPlainlyInside(const std::filesystem::path& folder, const std::filesystem::path& outer);

// The path lies below the Neighborhoods folder as written; relative text with '/' between
// elements. Throws std::system_error when a name isn't UTF-8.
std::string journalRelativeText(const std::filesystem::path& neighborhoods, const std::filesystem::path& path);
// Lines 1 to n+2: header, one "create "/"replace " line per entry, "end".
std::string writeSaveJournal(const std::filesystem::path& neighborhoods, const std::vector<SaveJournalEntry>& entries);
// Judges a journal's bytes; appends the entries before "end" with full paths. Throws
// std::system_error for a path text that isn't UTF-8.
JournalState parseSaveJournal(std::span<const std::byte> bytes, const std::filesystem::path& neighborhoods,
                              std::vector<SaveJournalEntry>& entries);
// A journal that can't be read, for whatever reason, missing included, is Unreadable.
JournalState readSaveJournal(const std::filesystem::path& journal, const std::filesystem::path& neighborhoods,
                             std::vector<SaveJournalEntry>& entries, platform::SaveFileOps& ops);
JournalState readSaveJournal(const std::filesystem::path& journal, const std::filesystem::path& neighborhoods,
                             std::vector<SaveJournalEntry>& entries);

// True when the path's own status (links not followed) shows something there.
bool pathExists(const std::filesystem::path& path);
// Removes the name; true only when that reported no error and nothing is there any more.
bool removeAndCheck(const std::filesystem::path& path, platform::SaveFileOps& ops);

// Undoes one package of a save; counts into the two counters. False when it could not.
bool putBackEntry(const SaveJournalEntry& entry, int& putBack, int& removed, platform::SaveFileOps& ops);
// Removes stray staged and old copies (plain files only) below the folder; returns how many.
int removeLeftoverWorkFiles(const std::filesystem::path& neighborhoods, platform::SaveFileOps& ops);

// Finishes or undoes an interrupted save before anything else reads or writes the save folder.
// Never throws for what it finds on disk; only exhausted memory or a path text that isn't UTF-8
// leave it as an exception.
SaveRecovery recoverInterruptedSave(const paths::SaveFolder& folder, platform::SaveFileOps& ops);
SaveRecovery recoverInterruptedSave(const paths::SaveFolder& folder);

// Start-up calls this right after it has claimed the save folder (the folder's `held` is true)
// and before anything lists or loads the folder's neighborhoods: a save that was interrupted
// would otherwise be loaded as a mix of old and new packages, and saved again from that mix.
// When the recovery gives a message, the folder is refused: its `problem` becomes the message
// (start-up shows it and ends as for any refused save folder), its lock is released and `held`
// becomes false. Returns the recovery's result; any exception becomes the message for an
// unreadable journal.
SaveRecovery recoverSaveFolderAtStartUp(paths::SaveFolder& folder);

} // namespace ts2::content
