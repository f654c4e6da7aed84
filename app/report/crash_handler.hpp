#pragma once
// The crash handler: when the program crashes, a thread made in advance writes a crash folder
// ("crash-YYYYMMDD-HHMMSS" in the log folder, with "orvane.dmp" and "crash.txt"), then shows the
// crash dialog unless dialogs are off; the crashed thread only hands over and waits, and the
// process then ends through the crash's signal.

#include "diagnostics/crash_text.hpp"
#include "platform/crash_hooks.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace app {

struct CrashHandlerSettings {
    std::filesystem::path logFolder; // may be empty
    std::string version;
    bool showDialog = true;
    std::filesystem::path runMarker; // empty when there is none
};

// Makes the handler thread and installs the crash hooks; logs a warning and installs nothing
// when the thread or its events can't be made. Once per process.
void startCrashHandler(const CrashHandlerSettings& settings);

// The crash entry, on the crashed thread (inside a signal handler for signals).
void crashFilter(const ts2::platform::CrashSignal& crash);
// The handler thread's body.
void crashHandlerThread();
// Writes the crash folder for the crash handed over; on the handler thread.
void writeCrashReport();
// The crash dialog, filled from the crash written.
void showCrashDialog();

// Where an address lies: module file name, offset, function and source line.
ts2::crash::StackFrame codeLocation(std::uintptr_t address, bool returnAddress);
// The crashed thread's frames, most recent first, at most 48.
std::vector<ts2::crash::StackFrame> walkStack(const ucontext_t& context);

// Keeps the log folder's ten last crash folders.
void pruneCrashFolders(const std::filesystem::path& logFolder);

// After `seconds`, if the process is still alive, logs that closing got stuck and raises
// 0xE0000005 (reported like any crash).
void startClosingWatchdog(int seconds);

// The run-time library's invalid-parameter entry: raises 0xE0000004.
[[noreturn]] void invalidParameterHandler();

// Where a crash folder goes when the run has no log folder: the user's private runtime folder's
// "Orvane"; empty when there is none (then no crash folder is written; a shared temporary folder
// is never used).
std::filesystem::path crashFolderFallback();

} // namespace app
