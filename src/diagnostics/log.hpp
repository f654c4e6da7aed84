#pragma once
// The program's one log: every line gets the time of day and its level, has the user's name
// hidden, and goes to the console, to this run's log file and to a ring of the last 200 lines
// that a crash report can copy without taking a lock.

#include "diagnostics/redaction.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ts2::log {

enum class Level : int { info = 0, warning = 1, error = 2, step = 3 };

// Logs one line. Any thread, before or after the log file is open.
void write(Level level, std::string_view text);
// Logs "message (file:line)" at level warning the first time a call site comes by; a call site is
// the pointer sourceFile and the line. Up to 256 call sites are remembered, later new ones are
// never logged.
void warnOnce(std::string_view message, const char* sourceFile, int line);

// Opens this run's log file "orvane-YYYYMMDD-hhmmss.log" in the folder, writes the header as its
// first line and keeps the folder's 10 newest log files; false when it can't be opened.
bool openFile(const std::filesystem::path& folder, std::string_view header, std::uint64_t sizeLimit);
// The current log file's path; empty when none was opened.
std::filesystem::path filePath();
// Installs the redaction applied to every later line and header.
void setRedaction(Redaction redaction);

// The ring's lines, oldest first, each followed by a line feed, cut to fit the buffer with a
// closing zero byte; returns the text's length. Takes no lock, allocates nothing.
std::size_t copyRecentLines(char* buffer, std::size_t size);
// A buffer of this size holds the whole ring.
inline constexpr std::size_t kRecentLinesBufferSize = 200 * 241 + 1;

// The local time of day, "hh:mm:ss.mmm".
std::string timestamp();
// Shows one finished line on standard output, or standard error when isError.
void writeConsole(bool isError, std::string_view line);
// Removes all but the 10 newest log files of the folder.
void pruneFiles(const std::filesystem::path& folder);

// Names in the log folder (UTF-8, no folders).
// The position after prefix + 8 digits + '-' + 6 digits, or 0 when the name doesn't start so.
std::size_t stampedNameEnd(std::string_view name, std::string_view prefix);
bool isLogFileName(std::string_view name);
bool isRunMarkerName(std::string_view name);
bool isCrashFolderName(std::string_view name);

} // namespace ts2::log

namespace ts2 {

// UTF-8 of UTF-16 text; throws std::system_error for a lone surrogate or text too long to count.
std::string toUtf8(std::u16string_view text);
// A path's text as UTF-8 (the native form here).
template <class Path>
requires std::same_as<Path, std::filesystem::path> std::string toUtf8(const Path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

} // namespace ts2
