/*
 * Answers questions about processes from /proc and finds per-user folders from the environment.
 * processRunning combines a signal test with processStartTime, which reads one field through
 * processStatField. Failures come back as 0, false or an empty path, not as exceptions of their
 * own.
 */
#include "platform/process_info.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace ts2::platform {

namespace {

// Files in /proc report no useful size, so this reads until the data ends, or stops after the
// block that passes 65536 bytes. A file that can't be opened gives "".
std::string readSmallFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    char buffer[4096];
    // The last, short block fails the read but still has a count.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (text.size() > 65536) break;
    }
    return text;
}

// A relative value is treated like an unset one.
std::filesystem::path absoluteEnvironmentFolder(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return {};
    return std::filesystem::path(value);
}

} // namespace

std::uint32_t currentProcessId() { return static_cast<std::uint32_t>(getpid()); }

std::uint64_t processStatField(std::uint32_t pid, int field) {
    if (pid == 0 || field < 3) return 0;
    const std::string stat = readSmallFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name (field 2) is in brackets and may itself hold blanks and brackets: the
    // fields after it follow the last closing bracket, starting with field 3.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 1));
    std::string text;
    // Field 22 is the 20th word after the bracket.
    for (int n = 3; n <= field; ++n) {
        if (!(fields >> text)) return 0;
    }
    // Refuses letters and signs, so the state letter in field 3 gives 0.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    // strtoull sets errno on overflow but doesn't clear it.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0 ? value : 0;
}

std::uint64_t processStartTime(std::uint32_t pid) { return processStatField(pid, 22); }

bool processRunning(std::uint32_t pid, std::uint64_t startTime) {
    // A larger id would turn negative, which kill takes as a process group.
    if (pid == 0 || pid > 0x7FFFFFFF) return false;
    // Signal 0 only tests for existence; EPERM means the process exists but may not be signalled.
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    return processStartTime(pid) == startTime && startTime != 0;
}

bool debuggerAttached() {
    std::istringstream status(readSmallFile("/proc/self/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            const std::string value = line.substr(10);
            // The id after the ten characters of "TracerPid:" is 0 without a tracer, so any other
            // digit means one.
            return value.find_first_not_of(" \t0") != std::string::npos;
        }
    }
    return false;
}

std::filesystem::path executablePath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

std::filesystem::path stateHome() {
    std::filesystem::path folder = absoluteEnvironmentFolder("XDG_STATE_HOME");
    if (!folder.empty()) return folder;
    folder = absoluteEnvironmentFolder("HOME");
    return folder.empty() ? folder : folder / ".local" / "state";
}

std::filesystem::path runtimeFolder() { return absoluteEnvironmentFolder("XDG_RUNTIME_DIR"); }

} // namespace ts2::platform
