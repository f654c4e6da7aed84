#pragma once
// The first thing the program does: take the diagnostics options out of the command line, open
// the log, look for runs that ended without a word, leave this run's marker, start the crash
// handler, offer the newest earlier crash, prune old crash folders and, on request, crash on
// purpose. With "--send-report <folder>" the process only sends that report and ends.

#include <filesystem>
#include <optional>
#include <string>

namespace app {

// The diagnostics options of one command line.
struct DiagnosticsOptions {
    std::filesystem::path logFolder; // empty when not given (or given empty)
    std::string crashTest;           // empty when none
    bool showDialogs = true;
    // A scripted run (--play, --run, --shot, --numbers or --bench on its line): no one is there to
    // answer a dialog. Those options stay on the line.
    bool scripted = false;
    // Set when "--send-report" came with a folder; the arguments after it were not looked at.
    std::optional<std::filesystem::path> sendReportFolder;
};

// Removes the diagnostics options and their values from argv (argv[0] stays first, argv[argc] is
// null afterwards) and returns them. Stops at "--send-report" with a value, leaving that and all
// that follows untouched. Throws std::system_error for a value that is not UTF-8.
DiagnosticsOptions takeDiagnosticsOptions(int& argc, char** argv);

// Whether this run may wait for the player in a dialog: not when scripted, nor told to show none,
// nor without a display to show one on.
bool waitsForDialogs(const DiagnosticsOptions& options, bool hasDisplay);
// Whether the environment names a display (X11's DISPLAY or WAYLAND_DISPLAY).
bool displayNamed();

// Once, on the main thread, before anything else. Doesn't return for "--send-report" and for a
// crash test that crashes.
void startDiagnostics(int& argc, char** argv);

// The build's version text.
const char* versionText();
// Beside the program ("logs", when it can be written), else "Orvane/logs" in the user's state
// folder, else "logs" in the preference folder; empty when none is known.
std::filesystem::path defaultLogFolder();
// "<system>, <n> logical cores, <m> MB of memory".
std::string systemText();
// The log file's first line: version, system and the command line left after the options.
std::string bannerText(int argc, char** argv);
// Crashes as the kind says; returns only for a kind it doesn't know.
void runCrashTest(const std::string& kind);

} // namespace app
