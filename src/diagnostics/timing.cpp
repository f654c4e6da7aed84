/*
 * Collects how often and how long named scopes run, and turns the totals into a text report. A
 * Scope reads the clock when made, if the flag is on, and its destructor passes the elapsed time
 * to record, which adds it to a map behind a mutex; takeReport empties that map and formats it.
 */
#include "diagnostics/timing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string_view>

namespace ts2::timing_detail {

namespace {

using StatsByName = std::map<const char*, timing::Stats, std::less<const char*>>;

struct Statistics {
    std::mutex mutex;
    StatsByName byName;
};

Statistics& statistics() {
    // Made on first use, so a scope that runs during the static initialization of another file
    // finds it ready.
    static Statistics s;
    return s;
}

std::atomic<bool> enabledFlag{false};

std::int64_t nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void record(const char* name, std::int64_t elapsed) {
    Statistics& s = statistics();
    std::lock_guard lock(s.mutex);
    timing::Stats& stats = s.byName[name];
    stats.calls += 1;
    stats.total += elapsed;
    stats.longest = std::max(stats.longest, elapsed);
}

} // namespace ts2::timing_detail

namespace ts2::timing {

Scope::Scope(const char* name)
    : name_(name),
      start_(timing_detail::enabledFlag.load(std::memory_order_relaxed) ? timing_detail::nowNanoseconds() : -1) {}

Scope::~Scope() {
    // A scope begun while timing was on still records after it is switched off.
    if (start_ < 0) return;
    timing_detail::record(name_, timing_detail::nowNanoseconds() - start_);
}

void setEnabled(bool on) { timing_detail::enabledFlag.store(on, std::memory_order_relaxed); }

bool enabled() { return timing_detail::enabledFlag.load(std::memory_order_relaxed); }

std::string takeReport() {
    timing_detail::StatsByName taken;
    {
        auto& s = timing_detail::statistics();
        std::lock_guard lock(s.mutex);
        // Only the swap needs the lock; merging and formatting run on the private copy without
        // holding up record.
        taken.swap(s.byName);
    }
    // Call sites that share a name text make one row.
    std::map<std::string_view, Stats> rows;
    for (const auto& [name, stats] : taken) {
        Stats& row = rows[name ? std::string_view(name) : std::string_view()];
        row.calls += stats.calls;
        row.total += stats.total;
        row.longest = std::max(row.longest, stats.longest);
    }
    std::string report;
    // record creates an entry only together with its first call, so row.calls is never zero in the
    // division.
    for (const auto& [name, row] : rows)
        report += fmt::format("{}: {} calls, {:.3f} ms on average, {:.3f} ms longest\n", name, row.calls,
                              double(row.total) / double(row.calls) / 1e6, double(row.longest) / 1e6);
    return report;
}

} // namespace ts2::timing
