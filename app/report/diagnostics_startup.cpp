/*
 * Sets up logging and crash reports before the rest of the program runs. startDiagnostics drives
 * everything: it takes its own options out of argv, opens the log, looks for earlier runs that
 * left a report, writes a marker for this run and then starts the crash handler, which is given
 * the log folder and the marker. A request to send a report ends the process before any of this.
 * Arguments it doesn't take stay in argv for the program's own parser.
 */
#include "app/report/diagnostics_startup.hpp"

#include "app/report/crash_handler.hpp"
#include "app/report/report_dialogs.hpp"
#include "app/report/report_sender.hpp"
#include "app/report/run_markers.hpp"
#include "diagnostics/log.hpp"
#include "diagnostics/redaction.hpp"
#include "platform/crash_hooks.hpp"
#include "platform/path_from_utf8.hpp"
#include "platform/process_info.hpp"
#include "platform/system_paths.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <thread>

#include <csignal>
#include <sys/utsname.h>
#include <unistd.h>

extern "C" void __cxa_pure_virtual();

namespace app {

namespace {

// Writes through an address the compiler can't see is null, so the write really happens.
__attribute__((noinline, no_sanitize("null"))) void writeToNull(int value) {
    volatile std::uintptr_t zero = 0;
    *reinterpret_cast<volatile int*>(zero) = value;
}

// Every call puts 4096 bytes on the stack, so about 2048 calls fill 8 MB. Reading local[0] after
// the inner call keeps the compiler from turning the recursion into a loop.
__attribute__((noinline)) int overflowStack(int depth) {
    volatile char local[4096];
    local[depth % sizeof local] = static_cast<char>(depth);
    volatile bool deeper = true; // always: but the compiler mustn't know
    if (!deeper) return depth;
    return overflowStack(depth + 1) + local[0];
}

} // namespace

const char* versionText() { return "0.1.0"; }

// Packs the arguments it doesn't take to the front of argv: `game --no-crash-dialog lot` becomes
// `game lot` with argc 2. argv[0] has to exist.
DiagnosticsOptions takeDiagnosticsOptions(int& argc, char** argv) {
    DiagnosticsOptions options;
    int kept = 1;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option without its value falls through to the last branch and stays for the program's
        // parser.
        const bool hasValue = i + 1 < argc;
        if (arg == "--log-folder" && hasValue) {
            options.logFolder = pathFromUtf8(argv[++i]);
        } else if (arg == "--crash-test" && hasValue) {
            options.crashTest = argv[++i];
        } else if (arg == "--send-report" && hasValue) {
            options.sendReportFolder = pathFromUtf8(argv[i + 1]);
            break; // acts at once: it and everything after it stay as they are
        } else if (arg == "--no-crash-dialog") {
            options.showDialogs = false;
        } else {
            // Only noted here; these options stay in argv.
            if (arg == "--play" || arg == "--run" || arg == "--shot" || arg == "--numbers" || arg == "--bench")
                options.scripted = true;
            argv[kept++] = argv[i];
        }
    }
    for (; i < argc; ++i) argv[kept++] = argv[i];
    argc = kept;
    // Keeps argv null-terminated at its new length, as C++ promises for main.
    argv[argc] = nullptr;
    return options;
}

bool waitsForDialogs(const DiagnosticsOptions& options, bool hasDisplay) {
    return options.showDialogs && !options.scripted && hasDisplay;
}

bool displayNamed() {
    // A variable that is set but empty counts as no display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
}

std::filesystem::path defaultLogFolder() {
    namespace fs = std::filesystem;
    const fs::path base = ts2::platform::basePath();
    if (!base.empty()) {
        const fs::path logs = base / "logs";
        std::error_code ignored;
        fs::create_directories(logs, ignored);
        // An existing folder may still be read-only, so only opening a file in it tells whether
        // the log can go there.
        const fs::path probe = logs / ".write-test";
        bool writable = false;
        {
            std::ofstream test(probe, std::ios::trunc);
            writable = test.is_open();
        }
        if (writable) {
            fs::remove(probe, ignored);
            return logs;
        }
    }
    const fs::path state = ts2::platform::stateHome();
    if (!state.empty()) return state / "Orvane" / "logs";
    const fs::path preferences = ts2::platform::prefPath("Orvane");
    if (!preferences.empty()) return preferences / "logs";
    // Empty: the run goes on without a log file or a run marker.
    return {};
}

std::string systemText() {
    const ts2::platform::SystemInfo info = ts2::platform::systemInfo();
    std::string platform = info.platform;
    utsname system{};
    if (uname(&system) == 0) platform = fmt::format("{} {}", system.sysname, system.release);
    return fmt::format("{}, {} logical cores, {} MB of memory", platform, info.logicalCores, info.ramMb);
}

std::string bannerText(int argc, char** argv) {
    std::string banner = fmt::format("Orvane {}\nsystem: {}\ncommand line:", versionText(), systemText());
    // startDiagnostics calls this after its options were taken, so those are missing from the
    // line.
    for (int i = 0; i < argc; ++i) banner += fmt::format(" \"{}\"", argv[i]);
    return banner;
}

// Returns only for an unknown kind, which the caller then logs.
void runCrashTest(const std::string& kind) {
    ts2::log::write(ts2::log::Level::step, "crashing on purpose: " + kind);
    if (kind == "access") {
        writeToNull(1);
    } else if (kind == "stack") {
        overflowStack(0);
    } else if (kind == "abort") {
        std::abort();
    } else if (kind == "terminate") {
        std::terminate();
    } else if (kind == "throw") {
        throw 42;
    } else if (kind == "purecall") {
        __cxa_pure_virtual();
    } else if (kind == "parameter") {
        // This run-time library has no invalid-parameter hook: the handler's entry is called as
        // the library would.
        invalidParameterHandler();
    } else if (kind == "fastfail") {
        // Ends the process at once; no handler in it sees this.
        kill(getpid(), SIGKILL);
        pause();
    } else if (kind == "twice") {
        // Two threads crash at about the same time, to reach the branch of crashFilter for a
        // second crash. Each new thread needs its own alternate signal stack.
        std::thread other([] {
            ts2::platform::ensureAlternateSignalStack();
            writeToNull(3);
        });
        writeToNull(4);
        other.join();
    } else if (kind == "thread") {
        std::thread other([] {
            ts2::platform::ensureAlternateSignalStack();
            writeToNull(2);
        });
        // Holds the calling thread until the crash ends the process; otherwise it would go on with
        // the start.
        other.join();
    }
}

void startDiagnostics(int& argc, char** argv) {
    const DiagnosticsOptions options = takeDiagnosticsOptions(argc, argv);
    if (options.sendReportFolder) {
        // The sending process ends here with the sender's result; nothing else of the program ran
        // in it, so there is nothing to take down.
        const int result = sendReport(*options.sendReportFolder, versionText());
        // _Exit runs no exit handlers and need not flush streams, so they are flushed first.
        std::fflush(nullptr);
        std::_Exit(result);
    }

    const std::filesystem::path logFolder = options.logFolder.empty() ? defaultLogFolder() : options.logFolder;
    const std::string banner = bannerText(argc, argv);
    // Comes before openFile because the banner holds the command line, whose paths can contain the
    // user's name.
    ts2::log::setRedaction(ts2::log::currentUserRedaction());
    if (logFolder.empty() || !ts2::log::openFile(logFolder, banner, 0x1000000))
        ts2::log::write(ts2::log::Level::warning, "no log file: its folder can't be written");

    std::vector<EarlierRunReport> earlier;
    std::filesystem::path marker;
    if (!logFolder.empty()) {
        // Looked up before this run's own marker is written, or the run would find itself.
        earlier = findEarlierRuns(logFolder);
        marker = writeRunMarker(logFolder, versionText(), ts2::log::filePath());
    }
    const bool dialogs = waitsForDialogs(options, displayNamed());
    startCrashHandler({logFolder, versionText(), dialogs, marker});
    ts2::log::write(ts2::log::Level::info,
                    fmt::format("Orvane {}, logging to {}", versionText(), ts2::toUtf8(ts2::log::filePath())));
    if (!earlier.empty()) {
        // No one would answer the dialog of a scripted or headless run: the log says what it would have.
        if (dialogs) showEarlierRunDialog(earlier.back());
        else ts2::log::write(ts2::log::Level::warning, earlierRunNote(earlier.back()));
    }
    // Pruned at start only, so a crash in this run can leave eleven folders until the next one.
    pruneCrashFolders(logFolder);
    if (!options.crashTest.empty()) {
        runCrashTest(options.crashTest);
        ts2::log::write(ts2::log::Level::error, "unknown crash test: " + options.crashTest);
    }
}

} // namespace app
