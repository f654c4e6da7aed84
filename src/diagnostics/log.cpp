/*
 * Carries each log line along one path: LogState::write stamps and redacts it, then gives it to
 * the console, to the log file while that has room, and to the ring of recent lines. The free
 * functions for logging forward to a single process-wide LogState, whose mutex puts writers in
 * order. RecentLines::copy reads the ring without a lock and relies on a sequence number in each
 * slot to notice a line being rewritten. The rest names, recognises and prunes files in the log
 * folder and converts UTF-16 to UTF-8.
 */
#include "diagnostics/log.hpp"

#include "diagnostics/log_state.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>
#include <vector>

namespace ts2::log_detail {

namespace {

constexpr std::string_view kFullNotice = "(the log is full; later lines are only kept for crash reports)";

// localtime_r fills the caller's own struct, so threads logging at once don't share a result as
// they could with localtime.
std::tm localNow(std::chrono::system_clock::time_point now) {
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

// True for an empty text as well, so callers check the length themselves.
bool allDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::string_view levelWord(log::Level level) {
    switch (level) {
    case log::Level::info: return "info";
    case log::Level::warning: return "warning";
    case log::Level::error: return "error";
    case log::Level::step: return "step";
    }
    // Reached only by a value cast to Level from outside the listed ones.
    return "?";
}

// Only one thread may be in here at a time, because the counter and the sequence are read and then
// stored in separate steps; LogState::write ensures that with its mutex. Readers may run
// alongside. Once the ring is full, each new line replaces the oldest.
void RecentLines::keep(std::string_view line) {
    const std::uint64_t n = counter_.load(std::memory_order_relaxed);
    Slot& slot = slots_[n % kSlots];
    char bytes[kSlotBytes] = {};
    // A longer line is cut so that at least one zero byte is left, which is how copy finds the
    // end.
    const std::size_t length = std::min(line.size(), kSlotBytes - 1);
    std::memcpy(bytes, line.data(), length);
    const std::uint64_t sequence = slot.sequence.load(std::memory_order_relaxed);
    slot.sequence.store(sequence + 1, std::memory_order_relaxed); // odd: being written
    // Keeps the odd sequence ahead of the words below: a reader that picks up a new word will also
    // find the sequence changed when it checks again.
    std::atomic_thread_fence(std::memory_order_release);
    for (std::size_t w = 0; w < kWords; ++w) {
        std::uint64_t word;
        std::memcpy(&word, bytes + 8 * w, 8);
        // The words are atomics so that a reader may load them during the write without a data
        // race.
        slot.words[w].store(word, std::memory_order_relaxed);
    }
    // Even again. The release order makes the words visible to a reader that sees this number.
    slot.sequence.store(sequence + 2, std::memory_order_release);
    // Raised last, so a reader never goes to a slot whose first line isn't finished.
    counter_.fetch_add(1, std::memory_order_release);
}

std::size_t RecentLines::copy(char* buffer, std::size_t size) const {
    if (!buffer || size == 0) return 0;
    const std::uint64_t counter = counter_.load(std::memory_order_acquire);
    const std::uint64_t first = counter > kSlots ? counter - kSlots : 0;
    std::size_t used = 0;
    // A byte goes in only while room for the closing zero remains after it.
    const auto put = [&](char c) {
        if (used + 1 >= size) return false;
        buffer[used++] = c;
        return true;
    };
    for (std::uint64_t n = first; n < counter; ++n) {
        const Slot& slot = slots_[n % kSlots];
        char bytes[kSlotBytes];
        // A slot being rewritten at this moment is read again a few times; if the writer has
        // stopped in the middle, what was read last is taken. The copy never waits.
        for (int attempt = 0; attempt < 4; ++attempt) {
            const std::uint64_t before = slot.sequence.load(std::memory_order_acquire);
            for (std::size_t w = 0; w < kWords; ++w) {
                const std::uint64_t word = slot.words[w].load(std::memory_order_relaxed);
                std::memcpy(bytes + 8 * w, &word, 8);
            }
            // Keeps the word loads above from moving past the second look at the sequence.
            std::atomic_thread_fence(std::memory_order_acquire);
            // The bytes are whole only if the sequence was even before the read and is the same
            // after it.
            if ((before & 1) == 0 && slot.sequence.load(std::memory_order_relaxed) == before) break;
        }
        bool room = true;
        for (std::size_t i = 0; room && i < kSlotBytes - 1 && bytes[i] != '\0'; ++i) room = put(bytes[i]);
        // Once the buffer is full the copy ends, perhaps in the middle of a line and without its
        // line feed.
        if (!room || !put('\n')) break;
    }
    buffer[used] = '\0';
    return used;
}

// Looking up and adding happen under one lock, so two threads at the same site can't both be
// first. The pointer is compared, not the text it points to.
bool OnceSites::firstVisit(const char* sourceFile, int line) {
    std::lock_guard lock(mutex_);
    const auto key = std::make_pair(sourceFile, line);
    if (std::find(sites_.begin(), sites_.begin() + count_, key) != sites_.begin() + count_) return false;
    // With the table full, an unknown site counts as already seen; otherwise it would log on every
    // visit.
    if (count_ == kCapacity) return false;
    sites_[count_++] = key;
    return true;
}

// The lock covers everything from the timestamp to the ring, so all three places get the lines in
// the same order. Redaction runs on the finished line, before it goes anywhere.
void LogState::write(log::Level level, std::string_view text) {
    std::lock_guard lock(mutex_);
    const std::string line =
        log::redact(fmt::format("{} {}: {}", log::timestamp(), levelWord(level), text), redaction_);
    log::writeConsole(level == log::Level::warning || level == log::Level::error, line);
    // The 1 is the line feed. With a limit of 100 and 90 bytes counted, a line of 10 would make
    // 101, so the notice goes in instead and the file is closed.
    if (fileTakesLines() && counted_ + line.size() + 1 > sizeLimit_) {
        file_ << kFullNotice << '\n';
        file_.close();
    }
    // Asked again because the file may just have been closed.
    if (fileTakesLines()) {
        file_ << line << '\n';
        // Flushed after each line, so that a crash right afterwards doesn't lose it in the
        // stream's buffer.
        file_.flush();
        counted_ += line.size() + 1;
    }
    recent_.keep(line);
}

// The site is checked before anything is formatted, which keeps repeats cheap. A null file name is
// shown as empty, and "src/a/b.cpp" as "b.cpp".
void LogState::warnOnce(std::string_view message, const char* sourceFile, int line) {
    if (!once_.firstVisit(sourceFile, line)) return;
    std::string_view file = sourceFile ? sourceFile : "";
    const std::size_t slash = file.find_last_of("/\\");
    if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
    // write takes the log's mutex itself, so it must not be held here.
    write(log::Level::warning, fmt::format("{} ({}:{})", message, file, line));
}

bool LogState::openFile(const std::filesystem::path& folder, std::string_view header, std::uint64_t sizeLimit) {
    std::error_code ec;
    // An error isn't checked here, since a folder that can't be used makes the open below fail.
    std::filesystem::create_directories(folder, ec);
    const std::tm t = localNow(std::chrono::system_clock::now());
    // tm_year counts from 1900 and tm_mon from 0. The zero padding makes the order of names the
    // order of time, which pruneFiles depends on.
    const std::string name = fmt::format("orvane-{:04}{:02}{:02}-{:02}{:02}{:02}.log", t.tm_year + 1900, t.tm_mon + 1,
                                         t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    {
        std::lock_guard lock(mutex_);
        if (file_.is_open()) file_.close();
        file_.clear();
        path_ = folder / name;
        // Opened for appending, so a second open within the same second adds to the file and
        // doesn't empty it.
        file_.open(path_, std::ios::out | std::ios::app);
        if (!file_.is_open()) {
            path_.clear();
            file_.clear();
            return false;
        }
        const std::string line = log::redact(header, redaction_);
        file_ << line << '\n';
        counted_ = line.size() + 1;
        sizeLimit_ = sizeLimit;
        file_.flush();
    }
    // Runs after the lock is released, so other threads can log during the folder scan, and after
    // the new file exists, so that it counts among the ten kept.
    log::pruneFiles(folder);
    return true;
}

std::filesystem::path LogState::filePath() {
    // The path is copied under the lock because openFile may be replacing it.
    std::lock_guard lock(mutex_);
    return path_;
}

void LogState::setRedaction(log::Redaction redaction) {
    std::lock_guard lock(mutex_);
    redaction_ = std::move(redaction);
}

namespace {
// The process-wide log. Made on first use, so that lines logged while other files' statics are
// made find it ready; destroyed at exit, which closes the file.
LogState& theLog() {
    static LogState state;
    return state;
}
} // namespace

} // namespace ts2::log_detail

namespace ts2::log {

void write(Level level, std::string_view text) { log_detail::theLog().write(level, text); }

void warnOnce(std::string_view message, const char* sourceFile, int line) {
    log_detail::theLog().warnOnce(message, sourceFile, line);
}

bool openFile(const std::filesystem::path& folder, std::string_view header, std::uint64_t sizeLimit) {
    return log_detail::theLog().openFile(folder, header, sizeLimit);
}

std::filesystem::path filePath() { return log_detail::theLog().filePath(); }

void setRedaction(Redaction redaction) { log_detail::theLog().setRedaction(std::move(redaction)); }

std::size_t copyRecentLines(char* buffer, std::size_t size) {
    return log_detail::theLog().copyRecentLines(buffer, size);
}

std::string timestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::tm t = log_detail::localNow(now);
    // Taken from the same moment as the seconds above, so the two parts can't disagree.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return fmt::format("{:02}:{:02}:{:02}.{:03}", t.tm_hour, t.tm_min, t.tm_sec, ms);
}

void writeConsole(bool isError, std::string_view line) {
    // The console takes UTF-8 as it is.
    std::FILE* stream = isError ? stderr : stdout;
    // Written by length, since a view need not end in a zero byte.
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
}

void pruneFiles(const std::filesystem::path& folder) {
    std::error_code ec;
    std::vector<std::filesystem::path> logs;
    std::filesystem::directory_iterator it(folder, ec);
    // The error_code forms don't throw: a folder that can't be read ends the loop, and whatever
    // was found by then is used.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        if (isLogFileName(toUtf8(it->path().filename()))) logs.push_back(it->path());
    if (logs.size() <= 10) return;
    // All paths share the folder, so sorting them sorts by the time stamp in the name, oldest
    // first.
    std::sort(logs.begin(), logs.end());
    // With 13 files, those at 0, 1 and 2 go. One that can't be removed is passed over.
    for (std::size_t i = 0; i + 10 < logs.size(); ++i) std::filesystem::remove(logs[i], ec);
}

// The stamp is 8 + 1 + 6 = 15 characters, so "orvane-00000000-000000.log" gives 7 + 15 = 22. Only
// digits are checked, not whether they make a real date.
std::size_t stampedNameEnd(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix)) return 0;
    const std::string_view stamp = name.substr(prefix.size());
    if (stamp.size() < 15 || !log_detail::allDigits(stamp.substr(0, 8)) || stamp[8] != '-' ||
        !log_detail::allDigits(stamp.substr(9, 6)))
        return 0;
    return prefix.size() + 15;
}

bool isLogFileName(std::string_view name) {
    const std::size_t end = stampedNameEnd(name, "orvane-");
    return end != 0 && name.substr(end) == ".log";
}

// Takes "running-42.txt", but not "running-.txt" or a name with more than 10 digits.
bool isRunMarkerName(std::string_view name) {
    constexpr std::string_view prefix = "running-", suffix = ".txt";
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() < prefix.size() + suffix.size())
        return false;
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return !digits.empty() && digits.size() <= 10 && log_detail::allDigits(digits);
}

// Two forms pass: "crash-" with a stamp alone, or with "-unexpected-" and 1 to 10 digits after it.
bool isCrashFolderName(std::string_view name) {
    const std::size_t end = stampedNameEnd(name, "crash-");
    if (end == 0) return false;
    std::string_view rest = name.substr(end);
    if (rest.empty()) return true;
    constexpr std::string_view unexpected = "-unexpected-";
    if (!rest.starts_with(unexpected)) return false;
    rest.remove_prefix(unexpected.size());
    return !rest.empty() && rest.size() <= 10 && log_detail::allDigits(rest);
}

} // namespace ts2::log

namespace ts2 {

std::string toUtf8(std::u16string_view text) {
    if (text.size() > std::size_t(std::numeric_limits<std::int32_t>::max()))
        throw std::system_error(std::make_error_code(std::errc::value_too_large), "toUtf8");
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A high half must be followed at once by a low half; a low half on its own fails here
            // too.
            const bool pair = cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
            if (!pair) throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence), "toUtf8");
            // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The increment uses up the
            // low half, so the loop doesn't see it again.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            // The lead byte holds the top bits and each following byte six more: 0xE9 becomes C3
            // A9.
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            // Only joined pairs get here: 0x1F600 becomes F0 9F 98 80.
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

} // namespace ts2
