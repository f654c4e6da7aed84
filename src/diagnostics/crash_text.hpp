#pragma once
// The readable text of a crash folder ("crash.txt"): one form for a crash of this run, written by
// the crash handler, and one for an earlier run that ended without a word, written at the next
// start. The caller redacts the text before writing it.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::crash {

// One code address.
struct StackFrame {
    std::string module;       // file name of the module holding the address; empty when none does
    std::uint64_t offset = 0; // address minus the module's base (the address itself without module)
    std::string function;     // symbol name; empty when unknown
    std::string source;       // "file.cpp:123"; empty when unknown
};

struct CrashInfo {
    std::string version;
    std::string what;
    std::uint32_t code = 0;
    std::string signal; // the signal's own name ("SIGSEGV"), empty when there was none
    StackFrame where;
    std::vector<StackFrame> stack; // most recent call first
    std::string when;
};

// An earlier run found without a clean end.
struct EarlierRun {
    std::string version;
    std::string started;
    std::map<std::string, std::string> eventData; // the system's crash note for that run, if any
};

std::string crashText(const CrashInfo& info, const std::vector<std::string>& logLines);
std::string earlierRunText(const EarlierRun& run, const std::vector<std::string>& logLines);

CrashInfo crashInfoFromEvent(const EarlierRun& run);
// The field's value; empty when it is missing.
std::string eventValue(const EarlierRun& run, const char* name);
// The <Data Name='...'>value</Data> fields of an event's XML rendering.
std::map<std::string, std::string> readEventData(std::string_view xml);

std::string exceptionName(std::uint32_t code);
std::string frameText(const StackFrame& frame);
std::string shortFrameText(const StackFrame& frame);
// The text after the last '/' or '\'.
std::string baseName(std::string_view path);
// "0x" and lower-case hex digits without leading zeros.
std::string hexText(std::uint64_t value);

// The program's own exception codes.
inline constexpr std::uint32_t kTerminateCode = 0xE0000001;
inline constexpr std::uint32_t kAbortCode = 0xE0000002;
inline constexpr std::uint32_t kPureCallCode = 0xE0000003;
inline constexpr std::uint32_t kInvalidParameterCode = 0xE0000004;
inline constexpr std::uint32_t kClosingTooLongCode = 0xE0000005;
// The code of a thrown exception that nothing caught.
inline constexpr std::uint32_t kUncaughtExceptionCode = 0xE06D7363;

} // namespace ts2::crash
