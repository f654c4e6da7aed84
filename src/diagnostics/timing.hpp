#pragma once
// Timing statistics: how long named stretches of work take, when the player asks for timings.
// A scope times the work it lives through; while timing is off it costs one flag test.

#include <cstdint>
#include <string>

namespace ts2::timing {

struct Stats {
    std::uint64_t calls = 0;
    std::int64_t total = 0;   // nanoseconds
    std::int64_t longest = 0; // nanoseconds
};

// Times the work from its making to its end under `name`, a text that lives for the whole run
// (a literal): the pointer is the key, texts are merged only in the report. Whether it records is
// decided when it starts.
class Scope {
public:
    explicit Scope(const char* name);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    const char* name_;
    std::int64_t start_; // steady clock nanoseconds; -1 when not recording
};

void setEnabled(bool on);
bool enabled();

// One line per name ("name: N calls, A ms on average, L ms longest"), in text order, of all
// that was recorded since the last report, which empties the statistics. Empty when nothing was.
std::string takeReport();

} // namespace ts2::timing

namespace ts2::timing_detail {
// Adds one timed stretch to the statistics of a name.
void record(const char* name, std::int64_t elapsedNanoseconds);
} // namespace ts2::timing_detail
