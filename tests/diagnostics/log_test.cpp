/*
 * Checks the log: lines go to the console, to a ring in memory that crash reports read, and, once
 * openFile has succeeded, to a file with a size limit. Most tests use a LogState of their own
 * through the LogTest fixture; one writes through the process-wide log. The ring and the file cut
 * and drop lines by different rules, so many tests write once and then compare both. The names of
 * log files, run markers and crash folders, the time stamp and the conversion to UTF-8 are checked
 * at the end.
 */
#include "diagnostics/log.hpp"
#include "diagnostics/log_state.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ts2::log::Level;
using ts2::log_detail::LogState;

// Tests read the file while the log is still alive and may have it open, so they rely on a line
// being in the file by the time write returns.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The count returned leaves out the closing zero, so it is the length of the text.
std::string recent(const LogState& log) {
    std::vector<char> buffer(ts2::log::kRecentLinesBufferSize);
    const std::size_t n = log.copyRecentLines(buffer.data(), buffer.size());
    return std::string(buffer.data(), n);
}

// An old log file name: 2000-01-<day>.
std::string logNameOfDay(int day) {
    // Works for days 0 to 99, one digit at a time. The year 2000 makes these names sort before
    // that of any log opened now.
    return std::string("orvane-200001") + char('0' + day / 10) + char('0' + day % 10) + "-000000.log";
}

// The text of a line after its time stamp and level.
std::string textOf(const std::string& line) {
    // The colons inside the time stamp have no space after them, so the first match is the one
    // behind the level. Later ones stay in the text: "info: a: b" gives "a: b".
    const auto colon = line.find(": ");
    return colon == std::string::npos ? line : line.substr(colon + 2);
}

// Gives each test a fresh log, so ring lines, an open file and remembered call sites never carry
// over. The console output is captured and thrown away.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        folder = fs::temp_directory_path() / ("orvane-log-" + std::to_string(getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
    }
    void TearDown() override {
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        // The log is destroyed only after this, so its file may still be open; POSIX allows
        // removing it all the same.
        fs::remove_all(folder);
    }
    // Gives the first match, so it is only meaningful while the folder holds a single log file.
    // The folder must exist, or the iterator throws.
    fs::path onlyLogFile() const {
        for (const auto& e : fs::directory_iterator(folder))
            if (ts2::log::isLogFileName(e.path().filename().string())) return e.path();
        return {};
    }

    fs::path folder;
    std::unique_ptr<LogState> log = std::make_unique<LogState>();
};

TEST_F(LogTest, LinesCarryTimeAndLevel) {
    log->write(Level::info, "hello");
    log->write(Level::step, "neighborhood: day");
    log->write(static_cast<Level>(7), "odd");
    const auto lines = linesOf(recent(*log));
    ASSERT_EQ(lines.size(), 3u);
    const std::regex stamped(R"(\d\d:\d\d:\d\d\.\d\d\d info: hello)");
    EXPECT_TRUE(std::regex_match(lines[0], stamped)) << lines[0];
    // The 13 characters skipped are the 12 of the time stamp and one space.
    EXPECT_EQ(lines[1].substr(13), "step: neighborhood: day");
    EXPECT_EQ(lines[2].substr(13), "?: odd");
}

// Doesn't use the fixture, because that already captures both streams and GoogleTest allows only
// one capture of a stream at a time.
TEST(LogConsole, ErrorsAndWarningsGoToTheErrorStream) {
    LogState log;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    log.write(Level::warning, "w");
    log.write(Level::error, "e");
    log.write(Level::info, "i");
    log.write(static_cast<Level>(7), "seven");
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Exactly two lines here means that the info line and the unknown level both went to standard
    // output.
    EXPECT_EQ(linesOf(err).size(), 2u);
    EXPECT_NE(err.find("warning: w\n"), std::string::npos);
    EXPECT_NE(err.find("error: e\n"), std::string::npos);
    EXPECT_NE(out.find("info: i\n"), std::string::npos);
    EXPECT_NE(out.find("?: seven\n"), std::string::npos);
}

TEST_F(LogTest, RingKeepsTheLast200LinesCut) {
    EXPECT_EQ(recent(*log), "");
    char small[10];
    EXPECT_EQ(log->copyRecentLines(small, sizeof small), 0u);
    EXPECT_EQ(log->copyRecentLines(nullptr, 100), 0u);

    const std::string longText(300, 'x');
    log->write(Level::info, longText);
    auto lines = linesOf(recent(*log));
    ASSERT_EQ(lines.size(), 1u);
    // The cut counts the whole line: 12 for the time, a space and "info: " make 19, which leaves
    // room for 220 of the 300 letters.
    EXPECT_EQ(lines[0].size(), 239u);

    for (int i = 2; i <= 201; ++i) log->write(Level::info, "line " + std::to_string(i));
    lines = linesOf(recent(*log));
    ASSERT_EQ(lines.size(), 200u);
    EXPECT_EQ(textOf(lines.front()), "line 2");
    EXPECT_EQ(textOf(lines.back()), "line 201");

    // A small buffer gets what fits and a closing zero.
    EXPECT_EQ(log->copyRecentLines(small, sizeof small), 9u);
    EXPECT_EQ(small[9], '\0');
    EXPECT_EQ(std::string(small), lines.front().substr(0, 9));
}

TEST_F(LogTest, TextWithLineFeedsIsOneRingSlot) {
    ASSERT_TRUE(log->openFile(folder, "header", 0x1000000));
    log->write(Level::info, "a\nb");
    // The header and the two halves of the text make three lines in the file, but the ring counts
    // the text as one entry.
    EXPECT_EQ(linesOf(readFile(onlyLogFile())).size(), 3u);
    EXPECT_EQ(textOf(recent(*log)), "a\nb\n");
}

TEST_F(LogTest, FileTakesLinesUntilItsLimit) {
    EXPECT_TRUE(log->filePath().empty());
    // With its line feed the header takes 50 of the 100 bytes, so the one line below, also 50,
    // fills the file exactly. Reaching the limit is allowed; passing it is not.
    const std::string header(49, 'h');
    ASSERT_TRUE(log->openFile(folder, header, 100));
    const fs::path path = log->filePath();
    EXPECT_EQ(path, onlyLogFile());

    // 12 + 1 + 4 + 2 bytes of stamp and level, 30 of text: 49 bytes, 100 counted.
    const std::string text(30, 't');
    log->write(Level::info, text);
    log->write(Level::info, "does not fit");
    log->write(Level::info, "later");
    const std::string longLine(300, 'x');
    log->write(Level::info, longLine);

    const auto lines = linesOf(readFile(path));
    // The notice is written once, beyond the limit, and neither of the last two lines adds
    // anything.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], header);
    EXPECT_EQ(lines[1].size(), 49u);
    EXPECT_EQ(textOf(lines[1]), text);
    EXPECT_EQ(lines[2], "(the log is full; later lines are only kept for crash reports)");
    // The path stays; the ring still has every line.
    EXPECT_EQ(log->filePath(), path);
    const auto kept = linesOf(recent(*log));
    // All four lines written are here, including the three the file refused.
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(textOf(kept[2]), "later");
}

TEST_F(LogTest, LongLinesGoWholeToTheFile) {
    ASSERT_TRUE(log->openFile(folder, "header", 0x1000000));
    const std::string longText(300, 'y');
    log->write(Level::info, longText);
    const auto lines = linesOf(readFile(onlyLogFile()));
    ASSERT_EQ(lines.size(), 2u);
    // The cut to 239 characters belongs to the ring alone.
    EXPECT_EQ(textOf(lines[1]), longText);
}

TEST_F(LogTest, OpeningFailsWhenTheFolderCantBeMade) {
    fs::create_directories(folder);
    // A plain file stands where a folder would be needed, so the path below it can't be made,
    // whatever rights the test runs with.
    std::ofstream(folder / "file") << "x";
    EXPECT_FALSE(log->openFile(folder / "file" / "logs", "header", 100));
    EXPECT_TRUE(log->filePath().empty());
    log->write(Level::info, "still kept");
    EXPECT_EQ(textOf(recent(*log)), "still kept\n");
    // A later open may succeed.
    EXPECT_TRUE(log->openFile(folder / "logs", "header", 100));
    EXPECT_FALSE(log->filePath().empty());
}

TEST_F(LogTest, RedactionAppliesToLinesAndHeader) {
    ts2::log::Redaction r;
    r.profile = "/home/jo";
    r.addName("jo");
    // Has to come before openFile, because the header is written there and holds the command line.
    log->setRedaction(r);
    ASSERT_TRUE(log->openFile(folder, "command line: \"/home/jo/orvane\" /srv/jo/x", 0x1000000));
    log->write(Level::info, "reading /home/jo/Saves and /mnt/jo/y");
    const auto lines = linesOf(readFile(log->filePath()));
    ASSERT_EQ(lines.size(), 2u);
    // The profile folder is replaced before the bare name. The other way round, /home/jo would
    // turn into /home/%USERNAME% and no longer match the profile.
    EXPECT_EQ(lines[0], "command line: \"%USERPROFILE%/orvane\" /srv/%USERNAME%/x");
    EXPECT_EQ(textOf(lines[1]), "reading %USERPROFILE%/Saves and /mnt/%USERNAME%/y");
    EXPECT_EQ(textOf(recent(*log)), "reading %USERPROFILE%/Saves and /mnt/%USERNAME%/y\n");
}

TEST_F(LogTest, OpeningKeepsTheTenNewestLogFiles) {
    fs::create_directories(folder);
    for (int day = 1; day <= 11; ++day) std::ofstream(folder / logNameOfDay(day)) << "old";
    std::ofstream(folder / "orvane-20000101-000000.log.bak") << "not a log";
    fs::create_directories(folder / "crash-20000101-000000");
    // The new file counts among the ten: it and days 3 to 11 stay, so days 1 and 2 go. The .bak
    // file and the folder don't have the name of a log and are neither counted nor removed.
    ASSERT_TRUE(log->openFile(folder, "header", 0x1000000));
    EXPECT_FALSE(fs::exists(folder / logNameOfDay(1)));
    EXPECT_FALSE(fs::exists(folder / logNameOfDay(2)));
    EXPECT_TRUE(fs::exists(folder / logNameOfDay(3)));
    EXPECT_TRUE(fs::exists(log->filePath()));
    EXPECT_TRUE(fs::exists(folder / "orvane-20000101-000000.log.bak"));
    EXPECT_TRUE(fs::exists(folder / "crash-20000101-000000"));
}

TEST_F(LogTest, WarnOnceLogsEachCallSiteOnce) {
    // Two arrays are sure to have different addresses, while equal string literals may be merged
    // into one. The call site is known by pointer and line, so these count as two.
    static const char fileA[] = "src/content/downloads.cpp";
    static const char fileB[] = "src/content/downloads.cpp"; // same text, another pointer
    log->warnOnce("first", fileA, 10);
    // Same pointer and line as before, so nothing is logged, although the message differs.
    log->warnOnce("again", fileA, 10);
    log->warnOnce("other line", fileA, 11);
    log->warnOnce("other pointer", fileB, 10);
    log->warnOnce("windows path", "C:\\src\\x.cpp", 1);
    // A null file is allowed and shows as an empty name before the line number.
    log->warnOnce("no file", nullptr, 2);
    const auto lines = linesOf(recent(*log));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].substr(13), "warning: first (downloads.cpp:10)");
    EXPECT_EQ(textOf(lines[1]), "other line (downloads.cpp:11)");
    EXPECT_EQ(textOf(lines[2]), "other pointer (downloads.cpp:10)");
    EXPECT_EQ(textOf(lines[3]), "windows path (x.cpp:1)");
    EXPECT_EQ(textOf(lines[4]), "no file (:2)");
}

TEST_F(LogTest, WarnOnceRemembers256CallSites) {
    static const char file[] = "sites.cpp";
    for (int line = 1; line <= 256; ++line) log->warnOnce("site", file, line);
    // The 257th call site finds no room and is never logged, not even the first time. Site 1 stays
    // remembered, although the ring of 200 lines has long lost its message.
    log->warnOnce("site", file, 257);
    log->warnOnce("site", file, 257);
    log->warnOnce("site", file, 1);
    const auto lines = linesOf(recent(*log));
    ASSERT_EQ(lines.size(), 200u);
    // Still 256 at the end, so none of the last three calls wrote a line.
    EXPECT_EQ(textOf(lines.back()), "site (sites.cpp:256)");
}

TEST_F(LogTest, ManyThreadsWriteWhileTheRingIsCopied) {
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) log->write(Level::info, "thread " + std::to_string(t) + " line");
        });
    // Copies while the writers run and ignores the results; the content is checked only after the
    // threads are joined, when the 2000 writes have settled to the last 200.
    for (int i = 0; i < 200; ++i) (void)recent(*log);
    for (auto& w : writers) w.join();
    const auto lines = linesOf(recent(*log));
    ASSERT_EQ(lines.size(), 200u);
    // The whole text has to match, so a line mixed from two threads would fail.
    for (const auto& line : lines) EXPECT_TRUE(std::regex_match(textOf(line), std::regex("thread \\d line"))) << line;
}

TEST(LogNames, StampedNames) {
    using namespace ts2::log;
    // Gives the position after the stamp: 7 characters of prefix and 15 of date, hyphen and time
    // make 22. 0 means the name doesn't fit.
    EXPECT_EQ(stampedNameEnd("orvane-20240102-030405.log", "orvane-"), 22u);
    EXPECT_EQ(stampedNameEnd("orvane-2024010-030405.log", "orvane-"), 0u);
    EXPECT_EQ(stampedNameEnd("orvane-20240102_030405", "orvane-"), 0u);
    EXPECT_TRUE(isLogFileName("orvane-20240102-030405.log"));
    EXPECT_FALSE(isLogFileName("orvane-20240102-030405.log.old"));
    // The right length but the hyphen one place early, so each digit's position matters.
    EXPECT_FALSE(isLogFileName("orvane-2024010-1030405.log"));
    EXPECT_FALSE(isLogFileName("Orvane-20240102-030405.log"));
    EXPECT_TRUE(isRunMarkerName("running-1.txt"));
    // Ten digits are the most a run marker may have, and at least one is needed.
    EXPECT_TRUE(isRunMarkerName("running-1234567890.txt"));
    EXPECT_FALSE(isRunMarkerName("running-12345678901.txt"));
    EXPECT_FALSE(isRunMarkerName("running-.txt"));
    EXPECT_FALSE(isRunMarkerName("running-12a.txt"));
    EXPECT_FALSE(isRunMarkerName("running-12.txt2"));
    EXPECT_TRUE(isCrashFolderName("crash-20240102-030405"));
    EXPECT_TRUE(isCrashFolderName("crash-20240102-030405-unexpected-12"));
    EXPECT_FALSE(isCrashFolderName("crash-20240102-030405-unexpected-"));
    EXPECT_FALSE(isCrashFolderName("crash-20240102-030405-unexpected-12345678901"));
    EXPECT_FALSE(isCrashFolderName("crash-20240102-030405x"));
}

TEST(LogTime, TimestampShape) {
    // Only the shape can be checked, since the value depends on the clock.
    EXPECT_TRUE(std::regex_match(ts2::log::timestamp(), std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d)")));
}

TEST(LogGlobal, WriteReachesTheProcessRing) {
    ::testing::internal::CaptureStdout();
    ts2::log::write(Level::info, "through the process log");
    ::testing::internal::GetCapturedStdout();
    std::vector<char> buffer(ts2::log::kRecentLinesBufferSize);
    const std::string text(buffer.data(), ts2::log::copyRecentLines(buffer.data(), buffer.size()));
    // The process log is shared by the whole program and may hold lines from elsewhere, so only
    // the newest is compared.
    EXPECT_EQ(textOf(linesOf(text).back()), "through the process log");
}

TEST(Utf8, FromUtf16AndPaths) {
    EXPECT_EQ(ts2::toUtf8(std::u16string_view(u"")), "");
    // One character for each UTF-8 length from one to four bytes; the last is a surrogate pair in
    // UTF-16 and must become one four-byte sequence, not two of three.
    EXPECT_EQ(ts2::toUtf8(std::u16string_view(u"a\u00e9\u20ac\U0001F600")), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    // C++ doesn't allow a lone surrogate as an escape in a string literal, so the arrays are built
    // by hand. Half a pair throws, whether it is the first half or the second.
    const char16_t lone[] = {u'a', char16_t(0xD800), u'b', 0};
    EXPECT_THROW(ts2::toUtf8(std::u16string_view(lone)), std::system_error);
    const char16_t trailing[] = {char16_t(0xDC00), 0};
    EXPECT_THROW(ts2::toUtf8(std::u16string_view(trailing)), std::system_error);
    EXPECT_EQ(ts2::toUtf8(fs::path("/tmp/\xC3\xA9")), "/tmp/\xC3\xA9");
}

} // namespace
