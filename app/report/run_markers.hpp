#pragma once
// Run markers: every run with a log folder leaves "running-<pid>.txt" there and removes it when it
// ends normally (the crash handler removes it once its report is written). A marker found at the
// next start belongs to a run that ended without a word; it becomes a crash folder of its own.

#include "diagnostics/crash_text.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace app {

struct EarlierRunReport {
    std::filesystem::path folder;
    ts2::crash::EarlierRun run;
};

// Writes this run's marker; its path, or empty when it can't be written. Registers its removal at
// normal exit.
std::filesystem::path writeRunMarker(const std::filesystem::path& logFolder, std::string_view version,
                                     const std::filesystem::path& logFile);
// Removes this run's marker (errors ignored).
void removeRunMarker();
// This run's marker; empty when none was written.
std::filesystem::path runMarkerPath();

// A marker's key=value lines; empty when the file can't be read or is larger than 4096 bytes.
std::map<std::string, std::string> readRunMarker(const std::filesystem::path& path);

// Turns the markers of runs that are no longer alive into crash folders, oldest start first.
std::vector<EarlierRunReport> findEarlierRuns(const std::filesystem::path& logFolder);

// The system's own crash dump and crash note for that process. This system keeps neither for the
// program to find, so both are always empty.
std::filesystem::path werDumpPath(std::uint32_t pid, std::uint64_t created);
std::map<std::string, std::string> findCrashEvent(std::uint32_t pid, std::uint64_t created);

// The last 64 lines of a text file, oldest first; none when it can't be opened.
std::vector<std::string> lastLines(const std::filesystem::path& path);
// The started text's digits, its blanks as '-'; "unknown" when nothing is left.
std::string folderStamp(std::string_view started);
std::string asciiLower(std::string_view text);

} // namespace app
