#pragma once
// The inside of the log: its ring of recent lines, its table of once-only call sites and the
// state behind the log functions. The program has one of each (in log.cpp); tests make their own.

#include "diagnostics/log.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <utility>

namespace ts2::log_detail {

// The last 200 lines, each cut to 239 bytes. One writer at a time (the log mutex); any number of
// readers that never wait: each slot is stored as atomic words with a sequence number, so a
// reader racing a writer gets a torn slot at worst, never a fault.
class RecentLines {
public:
    static constexpr std::size_t kSlots = 200;
    static constexpr std::size_t kSlotBytes = 240;

    // Keeps the line's first 239 bytes in the next slot, then counts it.
    void keep(std::string_view line);
    std::size_t copy(char* buffer, std::size_t size) const;
    std::uint64_t count() const { return counter_.load(std::memory_order_acquire); }

private:
    static constexpr std::size_t kWords = kSlotBytes / 8;
    struct Slot {
        std::atomic<std::uint64_t> sequence{0};
        std::array<std::atomic<std::uint64_t>, kWords> words{};
    };
    std::array<Slot, kSlots> slots_{};
    std::atomic<std::uint64_t> counter_{0};
};

// The call sites that have logged a once-only warning.
class OnceSites {
public:
    static constexpr std::size_t kCapacity = 256;
    // True the first time a call site comes by while there is room for it.
    bool firstVisit(const char* sourceFile, int line);

private:
    std::mutex mutex_;
    std::array<std::pair<const char*, int>, kCapacity> sites_{};
    std::size_t count_ = 0;
};

class LogState {
public:
    void write(log::Level level, std::string_view text);
    void warnOnce(std::string_view message, const char* sourceFile, int line);
    bool openFile(const std::filesystem::path& folder, std::string_view header, std::uint64_t sizeLimit);
    std::filesystem::path filePath();
    void setRedaction(log::Redaction redaction);
    std::size_t copyRecentLines(char* buffer, std::size_t size) const { return recent_.copy(buffer, size); }

private:
    bool fileTakesLines() const { return file_.is_open() && file_.good(); }

    std::mutex mutex_;
    std::ofstream file_;
    std::filesystem::path path_;
    std::uint64_t counted_ = 0;
    std::uint64_t sizeLimit_ = 0x1000000;
    log::Redaction redaction_;
    RecentLines recent_;
    OnceSites once_;
};

// The word a level is shown by: "info", "warning", "error", "step", or "?".
std::string_view levelWord(log::Level level);

} // namespace ts2::log_detail
