/*
 * Keeps a small text file on disk for as long as a run lives, and at a later start turns the files
 * whose process is gone into crash folders. writeRunMarker stores the path in one static that
 * removeRunMarker and runMarkerPath read, and leaves the removal to atexit, so a run that never
 * reaches a normal exit leaves its file behind. findEarlierRuns reads such files back, asks the
 * platform whether the process still runs, and for a dead one deletes the file before it writes
 * the report.
 */
#include "app/report/run_markers.hpp"

#include "diagnostics/log.hpp"
#include "diagnostics/redaction.hpp"
#include "platform/process_info.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>

namespace app {

namespace {

std::filesystem::path& keptMarker() {
    static std::filesystem::path path;
    return path;
}

// The standard unsigned decimal reading: leading blanks, a sign, digits up to the first other
// character; nothing when there are no digits or the value doesn't fit.
std::optional<std::uint64_t> decimal(const std::string& text, std::uint64_t largest) {
    // "12abc" reads as 12. "-1" wraps round to the largest 64-bit value, which the pid's limit of
    // 0xFFFFFFFF then refuses.
    const char* start = text.c_str();
    char* end = nullptr;
    // strtoull sets errno on overflow but never clears it, so an older ERANGE would otherwise
    // spoil a good value.
    errno = 0;
    const unsigned long long value = std::strtoull(start, &end, 10);
    if (end == start || errno == ERANGE || value > largest) return std::nullopt;
    return value;
}

// A missing key and an empty value look the same to the callers.
std::string valueOf(const std::map<std::string, std::string>& fields, const char* key) {
    const auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}

// Zero-padded from year down to second, so comparing two of these as text compares the local
// times; the sort in findEarlierRuns relies on that.
std::string localStartText() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                       t.tm_min, t.tm_sec);
}

} // namespace

std::filesystem::path writeRunMarker(const std::filesystem::path& logFolder, std::string_view version,
                                     const std::filesystem::path& logFile) {
    const std::string started = localStartText();
    const std::uint32_t pid = ts2::platform::currentProcessId();
    // The pid in the name keeps runs that share a log folder from writing over each other's
    // markers.
    const std::filesystem::path path = logFolder / fmt::format("running-{}.txt", pid);
    // This first use constructs the static path before atexit is called below, so at exit the
    // handler runs before the path is destroyed.
    keptMarker() = path;
    std::ofstream out(path, std::ios::trunc);
    // The process's start time goes in beside the pid because a pid can be given to another
    // process later. Of the log only the file name is kept; findEarlierRuns joins it to the folder
    // again.
    out << "pid=" << pid << '\n'
        << "created=" << ts2::platform::processStartTime(pid) << '\n'
        << "version=" << version << '\n'
        << "started=" << started << '\n'
        << "log=" << (logFile.empty() ? std::string() : ts2::toUtf8(logFile.filename())) << '\n'
        << "debugger=" << (ts2::platform::debuggerAttached() ? 1 : 0) << '\n';
    // Flushing brings a write error into the stream's state before the test, and hands the text to
    // the system, where it outlives a crash of this process.
    out.flush();
    if (!out) {
        keptMarker().clear();
        return {};
    }
    static std::once_flag registered;
    // One handler is enough for repeated calls: it reads the kept path only when it runs.
    std::call_once(registered, [] { std::atexit(removeRunMarker); });
    return path;
}

void removeRunMarker() {
    std::error_code ignored;
    if (!keptMarker().empty()) std::filesystem::remove(keptMarker(), ignored);
}

std::filesystem::path runMarkerPath() { return keptMarker(); }

std::map<std::string, std::string> readRunMarker(const std::filesystem::path& path) {
    std::map<std::string, std::string> fields;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // Exactly 4096 bytes is still read.
    if (error || size > 4096) return fields;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only the first '=' splits, so "log=a=b" gives "a=b" for "log". A repeated key keeps its
        // last value.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        fields[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return fields;
}

std::filesystem::path werDumpPath(std::uint32_t, std::uint64_t) { return {}; }

std::map<std::string, std::string> findCrashEvent(std::uint32_t, std::uint64_t) { return {}; }

std::vector<std::string> lastLines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::deque<std::string> kept;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        kept.push_back(std::move(line));
        // The 65th line pushes out the first, so a long log never holds more than 64 lines in
        // memory.
        if (kept.size() > 64) kept.pop_front();
    }
    return {kept.begin(), kept.end()};
}

// "2031-05-06 07:08:09" becomes "20310506-070809". Nothing but digits and '-' gets through, so
// text from a marker can't put a path separator in a folder name.
std::string folderStamp(std::string_view started) {
    std::string stamp;
    for (const char c : started) {
        if (c >= '0' && c <= '9') stamp += c;
        else if (c == ' ') stamp += '-';
    }
    return stamp.empty() ? "unknown" : stamp;
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::vector<EarlierRunReport> findEarlierRuns(const std::filesystem::path& logFolder) {
    namespace fs = std::filesystem;
    std::vector<fs::path> markers;
    std::error_code error;
    for (fs::directory_iterator it(logFolder, error), end; !error && it != end; it.increment(error)) {
        if (ts2::log::isRunMarkerName(ts2::toUtf8(it->path().filename()))) markers.push_back(it->path());
    }
    // Directory order is unspecified; sorting here settles the order of runs with equal start
    // texts, which the stable sort below keeps.
    std::sort(markers.begin(), markers.end());

    const ts2::log::Redaction redaction = ts2::log::currentUserRedaction();
    std::vector<EarlierRunReport> reports;
    for (const fs::path& marker : markers) {
        const std::string name = ts2::toUtf8(marker.filename());
        const auto fields = readRunMarker(marker);
        const std::optional<std::uint64_t> pid = decimal(valueOf(fields, "pid"), 0xFFFFFFFFu);
        if (!pid || *pid == 0) {
            // Nothing in it names a run (cut short, overwritten, or not ours): a report would say
            // nothing, so the marker only goes, with a line in the log.
            std::error_code ignored;
            fs::remove(marker, ignored);
            ts2::log::write(ts2::log::Level::warning, "run markers: a marker that can't be read is left out: " + name);
            continue;
        }
        const std::uint64_t created = decimal(valueOf(fields, "created"), UINT64_MAX).value_or(0);
        // Another copy of the program may be using this folder right now; its marker stays.
        if (ts2::platform::processRunning(static_cast<std::uint32_t>(*pid), created)) continue;

        std::error_code ignored;
        // The marker goes before the report is made, so a failure further down doesn't bring the
        // same run back at the next start.
        fs::remove(marker, ignored);
        if (valueOf(fields, "debugger") == "1") continue;

        EarlierRunReport report;
        report.run.version = valueOf(fields, "version");
        report.run.started = valueOf(fields, "started");
        report.run.eventData = findCrashEvent(static_cast<std::uint32_t>(*pid), created);
        // The pid tells apart two runs that started within the same second.
        report.folder = logFolder / fmt::format("crash-{}-unexpected-{}", folderStamp(report.run.started), *pid);
        fs::create_directories(report.folder, ignored);

        const std::string log = valueOf(fields, "log");
        // The log's name comes from the marker, so it is opened only when it has the form of a log
        // file's name; otherwise the report has no log lines.
        const std::vector<std::string> lines =
            ts2::log::isLogFileName(log) ? lastLines(logFolder / log) : std::vector<std::string>();
        {
            std::ofstream text(report.folder / "crash.txt", std::ios::trunc);
            text << ts2::log::redact(ts2::crash::earlierRunText(report.run, lines), redaction);
        }
        const fs::path dump = werDumpPath(static_cast<std::uint32_t>(*pid), created);
        if (!dump.empty()) {
            const fs::path copy = report.folder / "orvane.dmp";
            if (fs::copy_file(dump, copy, fs::copy_options::overwrite_existing, ignored))
                ts2::log::redactFile(copy, redaction, 0x10000000);
        }
        ts2::log::write(ts2::log::Level::warning, "the run started " + report.run.started +
                                                      " ended unexpectedly; its report is in " +
                                                      ts2::toUtf8(report.folder));
        reports.push_back(std::move(report));
    }
    std::stable_sort(reports.begin(), reports.end(), [](const EarlierRunReport& a, const EarlierRunReport& b) {
        return a.run.started < b.run.started;
    });
    return reports;
}

} // namespace app
