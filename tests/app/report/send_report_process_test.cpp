// The report sender as its own process. Started as "<this program> --send-report <folder>", this
// test program becomes the sender before any test runs, as the game program does at start-up.

#include "app/report/report_archive.hpp"
#include "app/report/report_sender.hpp"

#include "report_service.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using ts2::test::goodService;
using ts2::test::readText;
using ts2::test::Service;

std::vector<std::string> ownArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (std::size_t start = 0; start < all.size();) {
        const std::size_t end = all.find('\0', start);
        args.push_back(all.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return args;
}

const bool senderProcess = [] {
    const std::vector<std::string> args = ownArguments();
    if (args.size() < 3 || args[1] != "--send-report") return false;
    const int code = app::sendReport(args[2], "test");
    std::fflush(nullptr);
    std::_Exit(code);
}();

// The environment of a sender that reaches the service and has no display to show boxes on; the
// sending box is drawn off screen when `offscreen`.
std::vector<std::string> senderEnvironment(const Service& service, bool offscreen = true) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            entry.rfind("ORVANE_", 0) == 0 || entry.rfind("SDL_VIDEO_DRIVER=", 0) == 0)
            continue;
        env.emplace_back(entry);
    }
    env.push_back("ORVANE_REPORT_SERVICE=" + service.settings.service);
    env.push_back("ORVANE_REPORT_CA_FILE=" + service.settings.caFile);
    if (offscreen) env.push_back("SDL_VIDEO_DRIVER=offscreen");
    return env;
}

// Runs the program (this one when none is named) as the sender of the folder and gives its exit
// code; -1 when it couldn't be run or had to be stopped after a minute.
int runSender(const fs::path& folder, const std::vector<std::string>& environment,
              const std::string& program = "/proc/self/exe") {
    std::vector<std::string> args{program, "--send-report", folder.string()};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envCopy = environment;
    for (auto& e : envCopy) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    for (int i = 0; i < 1200; ++i) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

TEST(SendReportProcess, SendsOnceAndLeavesTheMarker) {
    ASSERT_FALSE(senderProcess);
    Service service(goodService(), "crash folder with spaces");
    ASSERT_TRUE(service.server->running()) << service.server->error();
    const auto env = senderEnvironment(service);

    EXPECT_EQ(runSender(service.crash(), env), 0);
    EXPECT_EQ(readText(service.crash() / "sent.txt"), "crashId=4051\n");
    ASSERT_EQ(service.server->requests().size(), 3u);

    EXPECT_EQ(runSender(service.crash(), env), 0);
    EXPECT_EQ(service.server->requests().size(), 3u);
}

TEST(SendReportProcess, RefusesADumpOverTheCap) {
    Service service(goodService());
    ASSERT_TRUE(service.server->running()) << service.server->error();
    fs::resize_file(service.crash() / "orvane.dmp", app::kDumpLimit + 1);
    EXPECT_EQ(runSender(service.crash(), senderEnvironment(service)), 1);
    EXPECT_TRUE(service.server->requests().empty());
    EXPECT_FALSE(fs::exists(service.crash() / "sent.txt"));
}

TEST(SendReportProcess, StartedByTheDialogsSide) {
    Service service(goodService(), "started crash");
    ASSERT_TRUE(service.server->running()) << service.server->error();
    ::setenv("ORVANE_REPORT_SERVICE", service.settings.service.c_str(), 1);
    ::setenv("ORVANE_REPORT_CA_FILE", service.settings.caFile.c_str(), 1);
    ::setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ASSERT_TRUE(app::startSendingProcess(service.crash()));
    for (int i = 0; i < 600 && !fs::exists(service.crash() / "sent.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(readText(service.crash() / "sent.txt"), "crashId=4051\n");
}

// The game program itself, built beside this test program.
TEST(SendReportProcess, TheGameProgramSendsAReport) {
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "orvane";
    if (!fs::exists(program)) GTEST_SKIP() << "no game program at " << program;
    Service service(goodService(R"({"crash_id": "77"})"), "game crash");
    ASSERT_TRUE(service.server->running()) << service.server->error();
    // Without the off-screen drawing, whose graphics libraries keep memory to the end, so that a
    // leak check at the program's exit sees only the program's own.
    const auto env = senderEnvironment(service, false);
    EXPECT_EQ(runSender(service.crash(), env, program.string()), 0);
    EXPECT_EQ(readText(service.crash() / "sent.txt"), "crashId=77\n");
    EXPECT_EQ(service.server->requests().size(), 3u);
    EXPECT_EQ(runSender(service.crash(), env, program.string()), 0);
    EXPECT_EQ(service.server->requests().size(), 3u);
}

} // namespace
