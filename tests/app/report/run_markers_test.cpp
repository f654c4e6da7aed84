/*
 * Checks what a run leaves behind for the next one, and how the next start uses it. A run writes a
 * marker file while it lives and removes it on a normal end; findEarlierRuns turns a marker whose
 * process is gone into a crash folder with the end of that run's log. Other tests cover the
 * command-line options, the log folder and the pruning of crash folders. Most files lie in
 * temporary folders, but the recent log lines, the remembered marker path and the environment
 * belong to the whole process, so the tests share them.
 */
#include "app/report/crash_handler.hpp"
#include "app/report/diagnostics_startup.hpp"
#include "app/report/run_markers.hpp"
#include "diagnostics/log.hpp"
#include "platform/process_info.hpp"
#include "platform/system_paths.hpp"

#include "support/temp_folder.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

namespace app {
namespace {

namespace fs = std::filesystem;

// Reads the log lines kept in memory, not a file. The string starts at the full buffer size and is
// then cut to the number of bytes copied.
std::string recentLog() {
    std::string buffer(ts2::log::kRecentLinesBufferSize, '\0');
    buffer.resize(ts2::log::copyRecentLines(buffer.data(), buffer.size()));
    return buffer;
}

// Binary mode writes line ends just as given, which the tests with "\r\n" and with damaged bytes
// need.
void writeText(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DiagnosticsOptions, AreTakenOutOfTheCommandLine) {
    struct Case {
        std::vector<std::string> in;
        std::vector<std::string> kept;
        std::string logFolder, crashTest;
        bool showDialogs;
        std::string send;
    };
    // An option without a value, like the last word "--crash-test", stays on the line, while an
    // empty value is taken out with its option. When an option is repeated the last one wins.
    // Everything from "--send-report" on is left as it is, so a later "--log-folder" has no effect
    // there, but options before it are still taken out. Names must match in case.
    const Case cases[] = {
        {{"orvane", "--log-folder", "/d/logs", "--menu"}, {"orvane", "--menu"}, "/d/logs", "", true, ""},
        {{"orvane", "--crash-test"}, {"orvane", "--crash-test"}, "", "", true, ""},
        {{"orvane", "--no-crash-dialog", "x", "--no-crash-dialog"}, {"orvane", "x"}, "", "", false, ""},
        {{"orvane", "--log-folder", "", "--crash-test", ""}, {"orvane"}, "", "", true, ""},
        {{"orvane", "--crash-test", "a", "--crash-test", "b", "--log-folder", "/1", "--log-folder", "/2"},
         {"orvane"},
         "/2",
         "b",
         true,
         ""},
        {{"orvane", "--menu", "--send-report", "/c/crash-1", "--log-folder", "/x"},
         {"orvane", "--menu", "--send-report", "/c/crash-1", "--log-folder", "/x"},
         "",
         "",
         true,
         "/c/crash-1"},
        {{"orvane", "--crash-test", "x", "--menu", "--send-report", "/c", "--no-crash-dialog"},
         {"orvane", "--menu", "--send-report", "/c", "--no-crash-dialog"},
         "",
         "x",
         true,
         "/c"},
        {{"orvane", "--LOG-FOLDER", "/d"}, {"orvane", "--LOG-FOLDER", "/d"}, "", "", true, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> storage = c.in;
        std::vector<char*> argv;
        // The pointers lead into storage, which must not change size while argv is in use.
        for (std::string& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(storage.size());
        const DiagnosticsOptions options = takeDiagnosticsOptions(argc, argv.data());
        std::vector<std::string> kept(argv.begin(), argv.begin() + argc);
        EXPECT_EQ(kept, c.kept) << c.in[1];
        // The closing null pointer has to move down with the words that were taken out, because
        // main's callers may rely on argv[argc] being null.
        EXPECT_EQ(argv[argc], nullptr);
        EXPECT_EQ(options.logFolder.string(), c.logFolder);
        EXPECT_EQ(options.crashTest, c.crashTest);
        EXPECT_EQ(options.showDialogs, c.showDialogs);
        EXPECT_EQ(options.sendReportFolder ? options.sendReportFolder->string() : "", c.send);
        if (c.send.empty()) {
            // The banner quotes each word that is left, so the options taken out above don't
            // appear in it.
            EXPECT_EQ(bannerText(argc, argv.data()).substr(bannerText(argc, argv.data()).find("\ncommand line:")), [&] {
                std::string line = "\ncommand line:";
                for (const std::string& k : c.kept) line += " \"" + k + "\"";
                return line;
            }());
        }
    }
    // The byte ff occurs in no valid UTF-8 text, so it can't be turned into a path and the call
    // throws.
    std::string bad = "\xff";
    std::string name = "orvane", option = "--log-folder";
    char* argv[] = {name.data(), option.data(), bad.data(), nullptr};
    int argc = 3;
    EXPECT_THROW(takeDiagnosticsOptions(argc, argv), std::system_error);
}

TEST(DiagnosticsOptions, BannerAndSystemLine) {
    std::string name = "orvane", menu = "--menu";
    char* argv[] = {name.data(), menu.data(), nullptr};
    const std::string banner = bannerText(2, argv);
    EXPECT_TRUE(banner.starts_with(std::string("Orvane ") + versionText() + "\nsystem: ")) << banner;
    EXPECT_TRUE(banner.ends_with("\ncommand line: \"orvane\" \"--menu\"")) << banner;
    // The figures differ between computers, so only the fixed words around them are compared.
    EXPECT_NE(systemText().find(" logical cores, "), std::string::npos);
    EXPECT_TRUE(systemText().ends_with(" MB of memory"));
}

// Needs the test program to lie in a folder it may write to. The folder is created if needed, and
// no .write-test file may stay in it.
TEST(DiagnosticsOptions, DefaultLogFolderBesideAWritableProgram) {
    const fs::path folder = defaultLogFolder();
    EXPECT_EQ(folder, ts2::platform::basePath() / "logs");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(fs::exists(folder / ".write-test"));
}

TEST(RunMarkers, SmallTextHelpers) {
    // The dashes and colons go and the space becomes a dash, which makes the stamp fit for a
    // folder name. A time that doesn't have this form gives "unknown".
    EXPECT_EQ(folderStamp("2026-01-02 03:04:05"), "20260102-030405");
    EXPECT_EQ(folderStamp(""), "unknown");
    EXPECT_EQ(folderStamp("x:y"), "unknown");
    // Only A to Z are changed. The last two bytes are one UTF-8 letter, and changing either of
    // them alone would damage it.
    EXPECT_EQ(asciiLower("0xABcd\xC3\x84"), "0xabcd\xC3\x84");

    ts2::test::TempFolder folder;
    std::string many;
    for (int i = 0; i < 70; ++i) many += "line " + std::to_string(i) + "\r\n";
    writeText(folder / "log.txt", many);
    const std::vector<std::string> lines = lastLines(folder / "log.txt");
    ASSERT_EQ(lines.size(), 64u);
    EXPECT_EQ(lines.front(), "line 6");
    EXPECT_EQ(lines.back(), "line 69");
    EXPECT_TRUE(lastLines(folder / "missing.txt").empty());
}

TEST(RunMarkers, WrittenMarkerReadsBackAndIsOurOwnLiveRun) {
    ts2::test::TempFolder folder;
    const fs::path marker = writeRunMarker(folder.path(), "9.9", folder / "orvane-20260102-030405.log");
    ASSERT_FALSE(marker.empty());
    EXPECT_EQ(marker, runMarkerPath());
    const auto fields = readRunMarker(marker);
    const std::uint32_t pid = ts2::platform::currentProcessId();
    EXPECT_EQ(fields.at("pid"), std::to_string(pid));
    // The start time goes with the process id because the system uses ids again. Together they
    // tell this run from a later process with the same id.
    EXPECT_EQ(fields.at("created"), std::to_string(ts2::platform::processStartTime(pid)));
    EXPECT_EQ(fields.at("version"), "9.9");
    // A time such as "2026-01-02 03:04:05" has 19 characters.
    EXPECT_EQ(fields.at("started").size(), 19u);
    // Just the file name is stored, without the folder, so the log is looked for beside the
    // marker.
    EXPECT_EQ(fields.at("log"), "orvane-20260102-030405.log");
    // This holds only while the tests run without a debugger attached.
    EXPECT_EQ(fields.at("debugger"), "0");
    // A live run keeps its marker and is not reported.
    EXPECT_TRUE(findEarlierRuns(folder.path()).empty());
    EXPECT_TRUE(fs::exists(marker));
    removeRunMarker();
    EXPECT_FALSE(fs::exists(marker));
    // The missing folders are not created. The call returns an empty path, and no marker path
    // stays remembered.
    EXPECT_TRUE(writeRunMarker(folder / "missing" / "deeper", "9.9", {}).empty());
    EXPECT_TRUE(runMarkerPath().empty());
}

// Sets up three ended runs: one with a full marker and a log, one that names a log outside the
// folder, and one that ran under a debugger.
TEST(RunMarkers, StaleMarkersBecomeCrashFolders) {
    ts2::test::TempFolder folder;
    const std::uint32_t self = ts2::platform::currentProcessId();
    const std::uint64_t created = ts2::platform::processStartTime(self);
    // Our own id with another start time: the id was used again, so that run has ended.
    writeText(folder / fmt::format("running-{}.txt", self),
              fmt::format("pid={}\ncreated={}\nversion=1.0\nstarted=2026-03-04 05:06:07\n"
                          "log=orvane-20260304-050607.log\ndebugger=0\n",
                          self, created + 1));
    writeText(folder / "orvane-20260304-050607.log", "Orvane 1.0\n10:00:00.000 info: last words\n");
    // The id is far above those Linux gives out, so no live process can have it. The marker has no
    // debugger line, and its run is still reported.
    writeText(folder / "running-4000000000.txt",
              "pid=4000000000\ncreated=5\nversion=0.9\nstarted=2026-01-01 00:00:00\nlog=../elsewhere.log\n");
    // A run under a debugger is often stopped by hand, so it gets no crash folder and no log line.
    // Its marker is deleted all the same.
    writeText(folder / "running-4000000001.txt",
              "pid=4000000001\ncreated=5\nstarted=2026-01-01 00:00:01\ndebugger=1\n");

    const std::vector<EarlierRunReport> reports = findEarlierRuns(folder.path());
    // Two reports come from three markers, oldest run first.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].run.started, "2026-01-01 00:00:00");
    EXPECT_EQ(reports[0].folder, folder / "crash-20260101-000000-unexpected-4000000000");
    EXPECT_EQ(reports[1].run.version, "1.0");
    // The folder name joins the stamp of the start time and the process id: "2026-03-04 05:06:07"
    // becomes 20260304-050607. The id keeps two runs that started in the same second apart.
    EXPECT_EQ(reports[1].folder, folder / fmt::format("crash-20260304-050607-unexpected-{}", self));
    EXPECT_TRUE(reports[1].run.eventData.empty());

    const std::string text = readText(reports[1].folder / "crash.txt");
    EXPECT_TRUE(text.starts_with("Orvane closed unexpectedly\n\n")) << text;
    // The log's lines are indented by two spaces in crash.txt.
    EXPECT_NE(text.find("\n  10:00:00.000 info: last words\n"), std::string::npos) << text;
    // A log named outside the log folder is not read.
    EXPECT_NE(readText(reports[0].folder / "crash.txt").find("Last lines of that run's log:\n\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "crash-20260101-000001-unexpected-4000000001"));
    for (const char* name : {"running-4000000000.txt", "running-4000000001.txt"})
        EXPECT_FALSE(fs::exists(folder / name));
    const std::string log = recentLog();
    EXPECT_NE(log.find("warning: the run started 2026-01-01 00:00:00 ended unexpectedly; its report is in "),
              std::string::npos);
    EXPECT_EQ(log.find("the run started 2026-01-01 00:00:01"), std::string::npos);
}

// Three kinds of damage: bytes without fields, 5000 characters without a field, and a process id
// that is no number. Each marker is deleted and logged once, so the next start doesn't meet it
// again.
TEST(RunMarkers, DamagedMarkersAreLeftOutWithALogLine) {
    ts2::test::TempFolder folder;
    writeText(folder / "running-12.txt", "\x01\x02garbage without fields");
    writeText(folder / "running-13.txt", std::string(5000, 'x'));
    writeText(folder / "running-14.txt", "pid=abc\nstarted=2026-01-01 00:00:00\n");
    EXPECT_TRUE(findEarlierRuns(folder.path()).empty());
    for (const char* name : {"running-12.txt", "running-13.txt", "running-14.txt"}) {
        EXPECT_FALSE(fs::exists(folder / name)) << name;
        EXPECT_NE(recentLog().find(std::string("run markers: a marker that can't be read is left out: ") + name),
                  std::string::npos);
    }
    // An empty folder shows that the markers are gone and also that no crash folder was made from
    // them.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder.path())) ++entries;
    EXPECT_EQ(entries, 0u);
    // A log folder that doesn't exist gives an empty list and no exception.
    EXPECT_TRUE(findEarlierRuns(folder / "missing").empty());
}

TEST(CrashFolders, PruningKeepsTheTenNewest) {
    ts2::test::TempFolder folder;
    // Twelve folders are dated 1 to 12 January. Ten stay, so the 1st and the 2nd have to go.
    for (int i = 0; i < 12; ++i) {
        const fs::path crash = folder / fmt::format("crash-202601{:02}-000000", i + 1);
        fs::create_directories(crash);
        writeText(crash / "crash.txt", "x");
    }
    // Nothing follows the last dash, so this isn't a complete crash folder name. By its date it
    // would be the first to go, yet it must stay.
    fs::create_directories(folder / "crash-20250101-000000-unexpected-");
    writeText(folder / "crash-20250101-000001", "a file named like a crash folder");
    // A link to the newest folder, under an older name. Pruning must not follow it and delete what
    // it points to, so the folder of the 12th is among those checked below.
    fs::create_directory_symlink(folder / "crash-20260112-000000", folder / "crash-20250101-000002");
    pruneCrashFolders(folder.path());
    EXPECT_FALSE(fs::exists(folder / "crash-20260101-000000"));
    EXPECT_FALSE(fs::exists(folder / "crash-20260102-000000"));
    for (int i = 3; i <= 12; ++i) EXPECT_TRUE(fs::exists(folder / fmt::format("crash-202601{:02}-000000", i)));
    EXPECT_TRUE(fs::exists(folder / "crash-20250101-000000-unexpected-"));
    EXPECT_TRUE(fs::exists(folder / "crash-20250101-000001"));
    EXPECT_NE(recentLog().find("crash folders: an entry named like a crash folder that is no folder is left alone: "
                               "crash-20250101-000001"),
              std::string::npos);
    // An empty path must be accepted without an exception.
    pruneCrashFolders({});
}

} // namespace
} // namespace app

namespace app {
namespace {

TEST(CrashFolders, WithoutALogFolderOnlyTheUsersOwnRuntimeFolder) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copies the value, because the pointer from getenv may no longer be valid once setenv has
    // run.
    const std::string kept = old ? old : "";
    setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    EXPECT_EQ(crashFolderFallback(), std::filesystem::path("/run/user/1234/Orvane"));
    unsetenv("XDG_RUNTIME_DIR");
    // Without the variable there is no folder at all, rather than one in a place shared with other
    // users.
    EXPECT_TRUE(crashFolderFallback().empty());
    // If the variable wasn't set at the start, the unsetenv above has already restored that state.
    if (old) setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
}

} // namespace
} // namespace app

namespace app {
namespace {

TEST(DiagnosticsOptions, ScriptedRunsWaitForNoDialog) {
    struct Case {
        std::vector<std::string> in;
        bool scripted;
    };
    // The options to play, run, take a shot, write numbers or measure mark a run as scripted.
    // "--preview" doesn't, though it takes a value in the same way.
    const Case cases[] = {
        {{"orvane", "/i", "--menu"}, false},
        {{"orvane", "/i", "--menu", "--play", "0"}, true},
        {{"orvane", "/i", "--menu", "--run", "2"}, true},
        {{"orvane", "/i", "--menu", "--shot", "/p.png"}, true},
        {{"orvane", "/i", "/lot.package", "--numbers", "/n.txt"}, true},
        {{"orvane", "/i", "/lot.package", "--bench", "10"}, true},
        {{"orvane", "/i", "--menu", "--preview", "0"}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> storage = c.in;
        std::vector<char*> argv;
        for (std::string& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(storage.size());
        const DiagnosticsOptions options = takeDiagnosticsOptions(argc, argv.data());
        // Unlike "--log-folder", these options are only noticed and not taken out, so the count of
        // words must not change.
        EXPECT_EQ(argc, static_cast<int>(c.in.size())) << "the scripted options stay on the line";
        EXPECT_EQ(options.scripted, c.scripted) << c.in.back();
        // The second argument says whether there is a display. A dialog is waited for only when
        // there is one and the run isn't scripted, because nobody would be there to close it.
        EXPECT_EQ(waitsForDialogs(options, true), !c.scripted) << c.in.back();
        EXPECT_FALSE(waitsForDialogs(options, false)) << "no display, no dialog: " << c.in.back();
    }
    // Turning dialogs off is enough by itself, even with a display and no scripted option.
    DiagnosticsOptions quiet;
    quiet.showDialogs = false;
    EXPECT_FALSE(waitsForDialogs(quiet, true));
}

} // namespace
} // namespace app
