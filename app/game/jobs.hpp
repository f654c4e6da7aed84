#pragma once
// The game's background jobs are futures of the standard asynchronous call. The main loop polls
// them once a frame and takes a result only when it is ready at that moment, so a frame never
// waits for a job; a job that failed is reported once, by name, when it is taken.

#include "diagnostics/log.hpp"

#include <chrono>
#include <exception>
#include <future>
#include <optional>
#include <string>
#include <utility>

namespace app {

// True when the future holds a job that has not finished; a deferred job counts as running.
template <class T>
bool jobPending(const std::future<T>& job) {
    if (!job.valid()) return false;
    return job.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

// Takes the job's result when it is ready now. A job that threw is logged as "couldn't load
// the <name>: <reason>" and gives nothing, or, when `rethrow` (a scripted picture run), its
// exception goes on after the line is logged. The future is empty afterwards either way.
template <class T>
std::optional<T> takeReady(std::future<T>& job, const char* name, bool rethrow) {
    if (!job.valid() || jobPending(job)) return std::nullopt;
    std::future<T> taken = std::move(job);
    try {
        return std::optional<T>(taken.get());
    } catch (const std::exception& e) {
        ts2::log::write(ts2::log::Level::error, std::string("couldn't load the ") + name + ": " + e.what());
        if (rethrow) throw;
    } catch (...) {
        ts2::log::write(ts2::log::Level::error, std::string("couldn't load the ") + name + ": an unknown failure");
        if (rethrow) throw;
    }
    return std::nullopt;
}

} // namespace app
