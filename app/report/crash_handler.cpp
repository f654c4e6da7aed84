/*
 * Hands a crash from the thread it happened on to a waiting thread that writes the report. One
 * state object, reached through a global pointer, carries the settings, the crash and four events
 * between them. startCrashHandler has to come first; then crashFilter copies the crash and sets
 * `crashed`, and the handler thread sets `reportWritten`, `dialogShown` and `finished` as it gets
 * on, which tells the crashed thread how long to wait. The closing watchdog and the
 * invalid-parameter entry raise crashes of their own that take the same path.
 */
#include "app/report/crash_handler.hpp"

#include "app/report/report_dialogs.hpp"
#include "diagnostics/issue_link.hpp"
#include "diagnostics/log.hpp"
#include "diagnostics/redaction.hpp"
#include "platform/minidump.hpp"
#include "platform/process_info.hpp"
#include "platform/stack_walk.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace app {

namespace {

// Lives for the whole process and is never destroyed, so a crash during exit still finds it.
struct CrashState {
    CrashHandlerSettings settings;
    ts2::platform::WakeEvent crashed, reportWritten, dialogShown, finished;
    std::atomic<pid_t> handlerThread{0};
    std::atomic<bool> taken{false};
    ts2::platform::CrashSignal crash; // written by the crashed thread before `crashed` is set
    std::filesystem::path folder;     // set by the report writer
    ts2::crash::CrashInfo info;       // filled by the report writer, read by the crash dialog
};

// Null before startCrashHandler and after it failed; crashFilter then returns at once.
CrashState* theState = nullptr;

constexpr std::size_t kMaxFrames = 48;

// True only when one write took all the bytes and the close succeeded, so a short write counts as
// a failure. writeCrashReport removes the run marker on this answer. Mode 0600 leaves a new file
// to its owner alone.
bool writeWholeFile(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    const bool closed = ::close(fd) == 0;
    return closed && written == static_cast<ssize_t>(bytes.size());
}

// Splits at newlines and drops what follows the last one: `a\nb\nc` gives `a` and `b`.
std::vector<std::string> linesOf(const char* text, std::size_t length) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] != '\n') continue;
        lines.emplace_back(text + start, i - start);
        start = i + 1;
    }
    return lines;
}

bool isTerminateFunction(const std::string& function) {
    return function == "terminate" || function.starts_with("std::terminate(") ||
           function.starts_with("__gnu_cxx::__verbose_terminate_handler(");
}

} // namespace

std::filesystem::path crashFolderFallback() {
    const std::filesystem::path runtime = ts2::platform::runtimeFolder();
    return runtime.empty() ? runtime : runtime / "Orvane";
}

void startCrashHandler(const CrashHandlerSettings& settings) {
    if (theState) return;
    auto* state = new CrashState;
    state->settings = settings;
    const bool eventsMade =
        state->crashed.valid() && state->reportWritten.valid() && state->dialogShown.valid() && state->finished.valid();
    // Published before the thread starts, because crashHandlerThread reads it first.
    theState = state;
    // Invalid events stop the thread from being started at all, so on either failure no thread
    // holds the state and it can be deleted.
    if (!eventsMade || !ts2::platform::startThread(crashHandlerThread, 0x40000)) {
        theState = nullptr;
        delete state;
        ts2::log::write(ts2::log::Level::warning, "crash reports are off: the crash handler couldn't start");
        return;
    }
    // Last, so that a hook can't fire before there is a state and a thread to take the crash.
    ts2::platform::installCrashHooks(crashFilter);
}

void crashFilter(const ts2::platform::CrashSignal& crash) {
    CrashState* state = theState;
    if (!state) return;
    // exchange returns the old value, so just one thread gets past here. A crash on the handler
    // thread itself must end the process, since the first crashed thread is waiting for that very
    // thread; _exit runs no exit handlers. Any other thread is parked.
    if (state->taken.exchange(true)) {
        if (ts2::platform::currentThreadId() == state->handlerThread.load()) _exit(3);
        for (;;) pause(); // the first crash ends the process
    }
    // Copied before the event is set: the handler thread reads it as soon as it wakes.
    state->crash = crash;
    state->crashed.set();
    // The wait for the report is bounded, so a stuck writer can't keep the process alive. With
    // dialogs on, a second bounded wait ends when the dialog appears or the thread finishes; 0
    // means the dialog is up, and then the player may take any time to close it.
    if (state->reportWritten.wait(5000) && state->settings.showDialog) {
        if (ts2::platform::WakeEvent::waitEither(state->dialogShown, state->finished, 10000) == 0)
            state->finished.wait(-1);
    }
}

void crashHandlerThread() {
    CrashState* state = theState;
    state->handlerThread.store(ts2::platform::currentThreadId());
    ts2::platform::ensureAlternateSignalStack();
    state->crashed.wait(-1);
    writeCrashReport();
    state->reportWritten.set();
    if (state->settings.showDialog) showCrashDialog();
    // Set with or without a dialog, so a dialog that never came up doesn't hold crashFilter to its
    // limit.
    state->finished.set();
}

ts2::crash::StackFrame codeLocation(std::uintptr_t address, bool returnAddress) {
    static ts2::platform::Symbolizer* symbols = nullptr;
    if (!symbols) symbols = new ts2::platform::Symbolizer; // the handler thread's alone
    const ts2::platform::CodePlace place = symbols->locate(address, returnAddress);
    ts2::crash::StackFrame frame;
    frame.module = ts2::crash::baseName(place.modulePath);
    frame.offset = place.offset;
    frame.function = place.function;
    if (!place.sourceFile.empty())
        frame.source = fmt::format("{}:{}", ts2::crash::baseName(place.sourceFile), place.line);
    return frame;
}

std::vector<ts2::crash::StackFrame> walkStack(const ucontext_t& context) {
    std::vector<ts2::crash::StackFrame> frames;
    const std::vector<std::uintptr_t> addresses = ts2::platform::walkStack(context, kMaxFrames);
    // Frame 0 is the instruction that was running; the later addresses are return addresses, which
    // lie just past their calls.
    for (std::size_t i = 0; i < addresses.size(); ++i) frames.push_back(codeLocation(addresses[i], i > 0));
    return frames;
}

void writeCrashReport() {
    CrashState& state = *theState;
    const ts2::platform::CrashSignal& crash = state.crash;
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // The zero padding makes names sort by time, which pruneCrashFolders relies on. tm_year counts
    // from 1900 and tm_mon from 0: 99 and 0 give 199901.
    const std::string name = fmt::format("crash-{:04}{:02}{:02}-{:02}{:02}{:02}", t.tm_year + 1900, t.tm_mon + 1,
                                         t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    std::filesystem::path logFolder = state.settings.logFolder;
    if (logFolder.empty()) logFolder = crashFolderFallback();
    const ts2::log::Redaction redaction = ts2::log::currentUserRedaction();
    std::error_code ignored;
    if (!logFolder.empty()) {
        state.folder = logFolder / name;
        std::filesystem::create_directories(state.folder, ignored);
        // The dump is scrubbed of the user's name as soon as it exists.
        const std::filesystem::path dump = state.folder / "orvane.dmp";
        ts2::platform::MinidumpCrash minidump{crash.code,  crash.address, crash.dataAddress,
                                              crash.write, crash.thread,  crash.context};
        if (ts2::platform::writeMinidump(dump, minidump)) ts2::log::redactFile(dump, redaction, 0x10000000);
    }

    ts2::crash::CrashInfo& info = state.info;
    info.version = state.settings.version;
    info.code = crash.code;
    info.what = ts2::crash::exceptionName(crash.code);
    info.signal = ts2::platform::signalName(crash.signal);
    info.when = fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                            t.tm_min, t.tm_sec);
    info.where = codeLocation(crash.address, false);
    if (crash.context) info.stack = walkStack(*crash.context);
    // An abort says little by itself: when a terminate function is among the frames, the crash
    // came through std::terminate and is named after it.
    if (crash.code == ts2::crash::kAbortCode &&
        std::any_of(info.stack.begin(), info.stack.end(),
                    [](const ts2::crash::StackFrame& f) { return isTerminateFunction(f.function); }))
        info.what = "std::terminate";

    static char recent[ts2::log::kRecentLinesBufferSize];
    const std::size_t length = ts2::log::copyRecentLines(recent, sizeof recent);
    const std::string text = ts2::log::redact(ts2::crash::crashText(info, linesOf(recent, length)), redaction);
    // The marker goes only once the text is safely written: a report cut short before that is
    // still found as an earlier run at the next start.
    if (!state.folder.empty() && writeWholeFile(state.folder / "crash.txt", text) && !state.settings.runMarker.empty())
        std::filesystem::remove(state.settings.runMarker, ignored);
    // Without the dialog the terminal is all the player sees: the line says where the report is,
    // made here on the handler thread and written in one write before the process ends.
    if (!state.settings.showDialog) {
        const std::string line =
            state.folder.empty()
                ? fmt::format("orvane: crashed ({}, {}); no crash folder could be written\n", info.what, info.signal)
                : fmt::format("orvane: crashed ({}, {}); the crash report is in {}\n", info.what, info.signal,
                              ts2::toUtf8(state.folder));
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    }
}

void showCrashDialog() {
    const CrashState& state = *theState;
    ReportDialog dialog;
    dialog.title = "Orvane had to close";
    dialog.text = "Something went wrong inside Orvane.\nA report was saved on this computer.\n\n"
                  "Sending it to us helps fix the problem.\nNothing is sent unless you choose to.";
    dialog.details = state.info.what + " at " + ts2::crash::frameText(state.info.where) +
                     "\nVersion: " + state.info.version + "\nSaved in: " + ts2::toUtf8(state.folder);
    dialog.folder = state.folder;
    dialog.issueAddress = ts2::crash::issueLink(state.info);
    dialog.closeLabel = "Close";
    // The event is set through the global pointer because `state` is const here. It moves
    // crashFilter from its bounded wait to the unbounded one.
    CrashState* shared = theState;
    dialog.onShown = [shared] { shared->dialogShown.set(); };
    showReportDialog(dialog);
}

void pruneCrashFolders(const std::filesystem::path& logFolder) {
    namespace fs = std::filesystem;
    if (logFolder.empty()) return;
    std::vector<fs::path> folders;
    std::error_code error;
    // The error_code overloads don't throw: a missing folder or a failed step ends the loop, and
    // the folders found so far are still pruned.
    for (fs::directory_iterator it(logFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = ts2::toUtf8(it->path().filename());
        if (!ts2::log::isCrashFolderName(name)) continue;
        std::error_code kind;
        // is_directory follows links, so a link to a folder has to be ruled out by itself.
        if (it->is_symlink(kind) || !it->is_directory(kind)) {
            ts2::log::write(ts2::log::Level::warning,
                            "crash folders: an entry named like a crash folder that is no folder is left alone: " +
                                name);
            continue;
        }
        folders.push_back(it->path());
    }
    std::sort(folders.begin(), folders.end());
    if (folders.size() <= 10) return;
    // Sorted names run from oldest to newest. With 12 folders i takes 0 and 1 and the last ten
    // stay; adding 10 to i rather than subtracting it from the size can't wrap below zero.
    for (std::size_t i = 0; i + 10 < folders.size(); ++i) {
        std::error_code ignored;
        fs::remove_all(folders[i], ignored);
        if (ignored)
            ts2::log::write(ts2::log::Level::warning, "crash folders: an old crash folder can't be removed: " +
                                                          ts2::toUtf8(folders[i].filename()) + ": " +
                                                          ignored.message());
    }
}

void startClosingWatchdog(int seconds) {
    std::thread([seconds] {
        ts2::platform::ensureAlternateSignalStack();
        // Widened before multiplying: 3000000 s is 3000000000 ms, more than a 32-bit int holds.
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>(seconds) * 1000));
        ts2::log::write(ts2::log::Level::error,
                        fmt::format("closing has taken more than {} s: reported as stuck", seconds));
        ts2::platform::raiseCrash(ts2::crash::kClosingTooLongCode);
    }).detach();
}

void invalidParameterHandler() { ts2::platform::raiseCrash(ts2::crash::kInvalidParameterCode); }

} // namespace app
