// The crash path end to end: each crash kind runs in a child process of this test (this same
// program, started again to run the test CrashChild.Run), under a temporary home and log folder.

#include "app/report/crash_handler.hpp"
#include "app/report/diagnostics_startup.hpp"
#include "app/report/run_markers.hpp"
#include "diagnostics/log.hpp"
#include "platform/process_info.hpp"

#include "support/minidump_reader.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace app {
namespace {

namespace fs = std::filesystem;

// The variables through which CrashRun::run talks to the child; the first also tells the child
// that it is one.
constexpr const char* kChildArguments = "ORVANE_CRASH_CHILD_ARGUMENTS";
constexpr const char* kChildStuck = "ORVANE_CRASH_CHILD_STUCK";
// An unusual word, so that finding it in a log or a dump means the user's name got there and not
// that some other text happens to match.
constexpr const char* kUser = "qzcrashuser";

// In a child: starts the program's diagnostics with the arguments handed down, as main does.
TEST(CrashChild, Run) {
    const char* handed = std::getenv(kChildArguments);
    // An ordinary run of the test program comes through here as well, without the variable, and
    // must not start the diagnostics.
    if (!handed) GTEST_SKIP() << "runs only as a child of the crash tests";
    std::vector<std::string> arguments = {"orvane"};
    std::string rest = handed;
    // Splits at the character 0x1F, which leaves spaces and slashes in paths alone. For "a", 0x1F,
    // "b" it takes "a" from 0 to 1 and "b" from 2 to 3, then stops with start at 4. The comparison
    // is <= so that an empty last argument counts too.
    for (std::size_t start = 0; start <= rest.size();) {
        const std::size_t end = std::min(rest.find('\x1f', start), rest.size());
        arguments.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    std::vector<char*> argv;
    // The pointers lead into the strings of `arguments`, which must not grow from here on. argc
    // leaves out the closing null pointer, as it does for main.
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(arguments.size());
    startDiagnostics(argc, argv.data());
    if (std::getenv(kChildStuck)) {
        // A closing that never ends.
        startClosingWatchdog(1);
        // Far longer than the watchdog's 1 s, so the watchdog has to end the process before this
        // test can return normally.
        std::this_thread::sleep_for(std::chrono::seconds(30));
    }
}

// The defaults stand for a child that couldn't be started or had to be stopped. No exit code or
// signal is -1, so such a run can't pass for an expected end.
struct ChildEnd {
    bool exited = false;
    int status = -1; // exit code, or the signal that ended it
};

class CrashRun {
public:
    // Creates the home but not the log folder: that is left to the child, so a test can tell from
    // its absence that no log was begun. `folder_` is declared first because the two paths are
    // built from it.
    CrashRun() : home_(folder_.path() / "home" / kUser), logs_(home_ / "logs") { fs::create_directories(home_); }

    const fs::path& home() const { return home_; }
    const fs::path& logs() const { return logs_; }
    // Lies outside the log folder, since it holds full paths, and those would fail
    // expectNoUserName().
    fs::path errorsPath() const { return folder_.path() / "stderr.txt"; }

    ChildEnd run(const std::vector<std::string>& options, bool stuck = false) {
        std::string handed;
        for (const std::string& option : options) handed += (handed.empty() ? "" : "\x1f") + option;
        // The child gets these variables and inherits none, so it has no display for a dialog and
        // sees the made-up home and user in place of the real ones.
        std::vector<std::string> environment = {std::string(kChildArguments) + "=" + handed, "HOME=" + home_.string(),
                                                std::string("USER=") + kUser, std::string("LOGNAME=") + kUser,
                                                "PATH=/usr/bin:/bin"};
        if (stuck) environment.push_back(std::string(kChildStuck) + "=1");
        std::vector<char*> envp;
        // Taken after the last push_back, which could have moved the strings.
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = ts2::platform::executablePath().string();
        // GoogleTest would otherwise catch an exception leaving the test's body and report a
        // failure, and the crash kinds that throw wouldn't end the process.
        std::string filter = "--gtest_filter=CrashChild.Run", noCatch = "--gtest_catch_exceptions=0";
        char* argv[] = {self.data(), filter.data(), noCatch.data(), nullptr};
        // The child's standard error goes to a file beside its home, for the lines a player sees.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string errors = errorsPath().string();
        // Emptied at each start, so the file holds the last child's lines.
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns the error number itself; anything but 0 means there is no child to
        // wait for.
        if (spawned != 0) return {};
        lastPid_ = pid;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // 0 means the child is still running. Polling instead of a blocking wait makes the limit
        // of 60 s possible.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                // The blocking wait above collects the killed child. Its SIGKILL isn't returned,
                // because that is how the fastfail test expects its child to end.
                return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (WIFEXITED(status)) return {true, WEXITSTATUS(status)};
        if (WIFSIGNALED(status)) return {false, WTERMSIG(status)};
        return {};
    }

    pid_t lastPid() const { return lastPid_; }

    // A missing log folder gives an empty list and no exception, so tests can ask before any log
    // exists. The entries come in no fixed order.
    std::vector<fs::path> entries(std::string_view prefix) const {
        std::vector<fs::path> found;
        std::error_code error;
        for (fs::directory_iterator it(logs_, error), end; !error && it != end; it.increment(error))
            if (it->path().filename().string().starts_with(prefix)) found.push_back(it->path());
        return found;
    }

    // No file in the log folder names the home folder or the user.
    void expectNoUserName() const {
        // Goes into the crash folders too, so the dump's bytes are searched along with the texts.
        // Unlike entries() it throws if the folder is missing, so call it after a run that has
        // logged.
        for (const auto& entry : fs::recursive_directory_iterator(logs_)) {
            if (!entry.is_regular_file()) continue;
            const std::vector<std::byte> bytes = ts2::test::readFile(entry.path());
            const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            EXPECT_EQ(text.find(home_.string()), std::string::npos) << entry.path();
            EXPECT_EQ(text.find(kUser), std::string::npos) << entry.path();
        }
    }

private:
    ts2::test::TempFolder folder_;
    fs::path home_, logs_;
    pid_t lastPid_ = 0;
};

std::string readText(const fs::path& path) {
    const std::vector<std::byte> bytes = ts2::test::readFile(path);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// `code` is what crash.txt and the dump have to state, `signal` what the parent sees. Both are
// needed: "access" and "stack" end with the same signal and differ in the code.
struct CrashKind {
    const char* kind;
    std::uint32_t code;
    int signal;
};

class CrashKinds : public testing::TestWithParam<CrashKind> {};

TEST_P(CrashKinds, LeaveOneCrashFolderWithTextAndDump) {
    const CrashKind& c = GetParam();
    CrashRun run;
    const ChildEnd end = run.run({"--log-folder", run.logs().string(), "--no-crash-dialog", "--crash-test", c.kind});
    // Writing the report must not turn the crash into an ordinary exit: the parent still sees the
    // signal.
    EXPECT_FALSE(end.exited);
    EXPECT_EQ(end.status, c.signal);

    const std::vector<fs::path> folders = run.entries("crash-");
    // Exactly one folder, also for "twice".
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(ts2::log::isCrashFolderName(folders[0].filename().string()));
    // That word marks the reports written at the next start, for runs that couldn't write their
    // own.
    EXPECT_EQ(folders[0].filename().string().find("unexpected"), std::string::npos);
    const std::string text = readText(folders[0] / "crash.txt");
    EXPECT_TRUE(text.starts_with(std::string("Orvane crashed\n\nVersion: ") + versionText() + "\nWhen: ")) << text;
    const std::string what = "\nWhat: " + ts2::crash::exceptionName(c.code) + " (" + ts2::crash::hexText(c.code) +
                             ", " + ts2::platform::signalName(c.signal) + ")\n";
    EXPECT_NE(text.find(what), std::string::npos) << text;
    // The step logged just before the crash has to be in the text, so the last log lines make it
    // into the report.
    EXPECT_NE(text.find("crashing on purpose: " + std::string(c.kind)), std::string::npos) << text;

    const ts2::test::MinidumpSummary dump = ts2::test::readMinidump(ts2::test::readFile(folders[0] / "orvane.dmp"));
    EXPECT_EQ(dump.exceptionCode, c.code);
    // The dump has to describe the thread that crashed, which matters for "thread". Its stack
    // pointer must lie within the saved stack memory, or the calls couldn't be followed from the
    // dump.
    EXPECT_EQ(dump.threadId, dump.exceptionThread);
    EXPECT_GE(dump.stackPointer, dump.stackStart);
    EXPECT_LT(dump.stackPointer, dump.stackStart + dump.stackSize);

    // The marker of a running program has to go once the crash is reported, or the next start
    // would report the same run again.
    EXPECT_TRUE(run.entries("running-").empty());
    run.expectNoUserName();

    // Without the dialog, the terminal shows where the report is.
    const std::string errors = readText(run.errorsPath());
    EXPECT_NE(errors.find("the crash report is in " + folders[0].string() + "\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find(ts2::platform::signalName(c.signal)), std::string::npos) << errors;
}

INSTANTIATE_TEST_SUITE_P(
    All, CrashKinds,
    testing::Values(CrashKind{"access", 0xC0000005, SIGSEGV}, CrashKind{"stack", 0xC00000FD, SIGSEGV},
                    CrashKind{"abort", 0xE0000002, SIGABRT}, CrashKind{"terminate", 0xE0000001, SIGABRT},
                    CrashKind{"throw", 0xE06D7363, SIGABRT}, CrashKind{"purecall", 0xE0000003, SIGABRT},
                    CrashKind{"parameter", 0xE0000004, SIGABRT}, CrashKind{"twice", 0xC0000005, SIGSEGV},
                    CrashKind{"thread", 0xC0000005, SIGSEGV}),
    [](const testing::TestParamInfo<CrashKind>& info) { return std::string(info.param.kind); });

TEST(CrashReports, FastFailIsFoundAtTheNextStart) {
    CrashRun run;
    const ChildEnd first = run.run({"--log-folder", run.logs().string(), "--crash-test", "fastfail"});
    EXPECT_FALSE(first.exited);
    // SIGKILL can't be handled, so no report is written on the way out. What remains is the
    // running marker, and the next start works from that.
    EXPECT_EQ(first.status, SIGKILL);
    // Kept before the second run replaces it; the report's name has to end in the number of the
    // process that died, not of the one that found it.
    const pid_t crashed = run.lastPid();
    ASSERT_EQ(run.entries("running-").size(), 1u);
    EXPECT_TRUE(run.entries("crash-").empty());

    const ChildEnd second = run.run({"--log-folder", run.logs().string(), "--no-crash-dialog"});
    EXPECT_TRUE(second.exited);
    EXPECT_EQ(second.status, 0);
    const std::vector<fs::path> folders = run.entries("crash-");
    ASSERT_EQ(folders.size(), 1u);
    const std::string name = folders[0].filename().string();
    EXPECT_TRUE(name.ends_with("-unexpected-" + std::to_string(crashed))) << name;
    EXPECT_TRUE(ts2::log::isCrashFolderName(name));
    const std::string text = readText(folders[0] / "crash.txt");
    EXPECT_TRUE(text.starts_with("Orvane closed unexpectedly\n\nThe run that started ")) << text;
    // This line was logged by the first run, so the second one has carried that run's log into the
    // report.
    EXPECT_NE(text.find("crashing on purpose: fastfail"), std::string::npos) << text;

    bool logged = false;
    for (const fs::path& log : run.entries("orvane-")) {
        const std::string lines = readText(log);
        // The path in the log has its home part replaced, which is how it can point to the report
        // without naming the user. Any one of the logs may hold the line.
        logged = logged ||
                 (lines.find(" ended unexpectedly; its report is in %USERPROFILE%/logs/" + name) != std::string::npos);
    }
    EXPECT_TRUE(logged);
    EXPECT_TRUE(run.entries("running-").empty()); // the second run ended normally
    run.expectNoUserName();
}

// Without a display the dialogs can't be shown: the crash and the next start go on without them.
TEST(CrashReports, DialogsThatCantBeShownHoldNothingUp) {
    CrashRun run;
    // No --no-crash-dialog here or in the runs below, so the program does try to show its dialogs.
    const ChildEnd crash = run.run({"--log-folder", run.logs().string(), "--crash-test", "access"});
    EXPECT_FALSE(crash.exited);
    EXPECT_EQ(crash.status, SIGSEGV);
    ASSERT_EQ(run.entries("crash-").size(), 1u);
    EXPECT_TRUE(fs::exists(run.entries("crash-")[0] / "crash.txt"));

    // Its end isn't checked: it is there to leave a marker for the next start to find.
    run.run({"--log-folder", run.logs().string(), "--crash-test", "fastfail"});
    const ChildEnd next = run.run({"--log-folder", run.logs().string()});
    EXPECT_TRUE(next.exited);
    EXPECT_EQ(next.status, 0);
    // One from the access crash itself, the other written at the last start for the fastfail run.
    EXPECT_EQ(run.entries("crash-").size(), 2u);
    EXPECT_TRUE(run.entries("running-").empty());
}

TEST(CrashReports, StuckClosingIsReported) {
    CrashRun run;
    const ChildEnd end = run.run({"--log-folder", run.logs().string(), "--no-crash-dialog"}, true);
    EXPECT_FALSE(end.exited);
    // The watchdog ends the process with a signal, and well before the 30 s of sleep are over.
    EXPECT_EQ(end.status, SIGABRT);
    const std::vector<fs::path> folders = run.entries("crash-");
    ASSERT_EQ(folders.size(), 1u);
    const std::string text = readText(folders[0] / "crash.txt");
    EXPECT_NE(text.find("\nWhat: closing took too long (0xe0000005, SIGABRT)\n"), std::string::npos) << text;
    // The 1 s is the limit the child passed to startClosingWatchdog().
    EXPECT_NE(text.find("error: closing has taken more than 1 s: reported as stuck\n"), std::string::npos) << text;
    EXPECT_TRUE(run.entries("running-").empty());
}

TEST(CrashReports, SendReportEndsTheProcessBeforeAnyLog) {
    CrashRun run;
    // Lies in the home and not in the log folder, which must stay missing for the last check.
    const fs::path folder = run.home() / "crash-20260101-000000";
    fs::create_directories(folder); // no dump in it: nothing can be sent
    const ChildEnd end = run.run({"--send-report", folder.string(), "--log-folder", run.logs().string()});
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 1);
    // The log folder was named on the command line and still doesn't exist, so the process ended
    // before it set up a log.
    EXPECT_FALSE(fs::exists(run.logs()));
}

TEST(CrashReports, UnknownKindRunsOn) {
    CrashRun run;
    const ChildEnd end = run.run({"--log-folder", run.logs().string(), "--crash-test", "explode"});
    EXPECT_TRUE(end.exited);
    // A misspelled kind is logged as an error and the program carries on to a normal end, leaving
    // neither a report nor a marker.
    EXPECT_EQ(end.status, 0);
    EXPECT_TRUE(run.entries("crash-").empty());
    EXPECT_TRUE(run.entries("running-").empty());
    const std::vector<fs::path> logs = run.entries("orvane-");
    ASSERT_EQ(logs.size(), 1u);
    const std::string lines = readText(logs[0]);
    // The step is logged before the kind is looked up, so it is there even for a kind that doesn't
    // exist.
    EXPECT_NE(lines.find("step: crashing on purpose: explode\n"), std::string::npos);
    EXPECT_NE(lines.find("error: unknown crash test: explode\n"), std::string::npos);
}

} // namespace
} // namespace app
