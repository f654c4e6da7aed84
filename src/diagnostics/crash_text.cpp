/*
 * Turns crash data into the readable report text; no state is kept between calls. A crash of this
 * run goes from CrashInfo straight through crashText. An earlier run goes through earlierRunText,
 * which has crashInfoFromEvent pick the known fields out of the event map and shape them as a
 * CrashInfo; readEventData makes such a map from the event's XML. Both reports print addresses
 * with frameText, indent the log lines the same way and share the first and last closing
 * paragraphs.
 */
#include "diagnostics/crash_text.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

namespace ts2::crash {

namespace {

// The closing lines tell the player what the two files hold before anything is sent.
constexpr std::string_view kClosingHead =
    "\n"
    "What these files hold, for you to decide what to send:\n"
    "  crash.txt   this text. The log lines can name files and folders on your computer\n"
    "              (your own user folder is written as %USERPROFILE%, so not your user name).\n";

// This paragraph states the dump as a fact and belongs to crashText, while the earlier run's
// version makes it conditional on Windows having written one.
constexpr std::string_view kClosingThisRun =
    "  orvane.dmp  a small minidump: the program's threads, their stacks and registers, and\n"
    "              which modules were loaded. It holds some of the program's memory near\n"
    "              those stacks, which can include paths and names of files it had open.\n";

constexpr std::string_view kClosingEarlierRun =
    "  orvane.dmp  only when Windows made a crash dump for that run (if it is set to): the\n"
    "              program's threads and some of its memory, which can include such paths too.\n";

// The report can be uploaded from the report dialog, so the promise is about the player's choice.
constexpr std::string_view kClosingLast =
    "Nothing is sent anywhere by Orvane unless you choose to send the report; you can also\n"
    "attach these files to a report yourself, only if you want to.\n";

// The standard unsigned conversion in base 16: leading blanks, an optional sign and "0x", then
// digits up to the first other character. Nothing when there are no digits or the value is too
// large for `bits`.
std::optional<std::uint64_t> hexNumber(const std::string& text, int bits) {
    // strtoull reads up to a zero byte, which is why the parameter is a std::string and not a
    // view.
    const char* start = text.c_str();
    char* end = nullptr;
    // strtoull sets errno on overflow but never clears it, so an old ERANGE would otherwise reject
    // a good number.
    errno = 0;
    const unsigned long long value = std::strtoull(start, &end, 16);
    if (end == start || errno == ERANGE) return std::nullopt;
    // 64 bits must skip this test, because shifting a 64-bit one by 64 is undefined. For 32 bits
    // the largest value let through is 0xFFFFFFFF, so "100000000" gives nothing.
    if (bits < 64 && value > ((1ull << bits) - 1)) return std::nullopt;
    return value;
}

void appendLines(std::string& out, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        out += "  ";
        out += line;
        out += '\n';
    }
}

} // namespace

std::string hexText(std::uint64_t value) { return fmt::format("0x{:x}", value); }

// Both separators count, so "C:\a/b.dll" gives "b.dll". A path without any comes back whole, and
// one that ends in a separator gives an empty string.
std::string baseName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A full frame reads "game.exe+0x1a2b  run  (main.cpp:12)". Unknown parts are left out, except the
// module, which becomes "?" so that the offset still has something before its plus sign.
std::string frameText(const StackFrame& frame) {
    std::string out = frame.module.empty() ? "?" : frame.module;
    out += '+';
    out += hexText(frame.offset);
    if (!frame.function.empty()) {
        out += "  ";
        out += frame.function;
    }
    if (!frame.source.empty()) {
        out += "  (";
        out += frame.source;
        out += ')';
    }
    return out;
}

// Works on a copy, so the caller's frame keeps its full paths. The line number survives the cut
// because it follows the last separator: "src/a/main.cpp:12" becomes "main.cpp:12".
std::string shortFrameText(const StackFrame& frame) {
    StackFrame shortened = frame;
    shortened.module = baseName(frame.module);
    shortened.source = baseName(frame.source);
    return frameText(shortened);
}

std::string exceptionName(std::uint32_t code) {
    switch (code) {
    case 0xC0000005: return "access violation";
    case 0xC0000006: return "in-page error (a file read failed)";
    case 0xC000001D: return "illegal instruction";
    case 0xC000008C: return "array bounds exceeded";
    case 0xC000008E: return "float division by zero";
    case 0xC0000094: return "integer division by zero";
    case 0xC0000095: return "integer overflow";
    case 0xC0000096: return "privileged instruction";
    case 0xC00000FD: return "stack overflow";
    case 0xC0000374: return "heap corruption";
    case 0xC0000409: return "security check failed (stack buffer overrun or fail-fast)";
    case kTerminateCode: return "std::terminate";
    case kAbortCode: return "abort";
    case kPureCallCode: return "pure virtual call";
    case kInvalidParameterCode: return "invalid parameter to a C runtime function";
    case kClosingTooLongCode: return "closing took too long";
    case kUncaughtExceptionCode: return "C++ exception not caught";
    // A code not listed still gives usable text: 0x80000003 becomes "exception 0x80000003".
    default: return "exception " + hexText(code);
    }
}

// The signal joins the code only when there is one: "What: access violation (0xc0000005,
// SIGSEGV)", or just "(0xc0000005)" without it. Frames keep the module text they were given here,
// unlike in the issue link, which shortens them.
std::string crashText(const CrashInfo& info, const std::vector<std::string>& logLines) {
    std::string out = "Orvane crashed\n\n";
    out += fmt::format("Version: {}\n", info.version);
    out += fmt::format("When: {}\n", info.when);
    // The code in the numbering crash reports share, and the signal as the system names it.
    out +=
        fmt::format("What: {} ({}{}{})\n", info.what, hexText(info.code), info.signal.empty() ? "" : ", ", info.signal);
    out += fmt::format("Where: {}\n\n", frameText(info.where));
    out += "Stack (most recent call first):\n";
    for (const StackFrame& frame : info.stack) out += fmt::format("  {}\n", frameText(frame));
    out += "\nLast log lines:\n";
    appendLines(out, logLines);
    out += kClosingHead;
    out += kClosingThisRun;
    out += kClosingLast;
    return out;
}

// Looks the name up with find, since the map is const and must not gain an entry. Callers can't
// tell a missing field from one that is present but empty.
std::string eventValue(const EarlierRun& run, const char* name) {
    const auto it = run.eventData.find(name);
    return it == run.eventData.end() ? std::string() : it->second;
}

// Finds the fields by plain text search, not with an XML parser, so entities such as "&amp;" stay
// as written. The text <Data Name='ModuleName'>a.dll</Data> gives the entry ModuleName = "a.dll".
std::map<std::string, std::string> readEventData(std::string_view xml) {
    std::map<std::string, std::string> fields;
    // The opening text alone is 11 bytes, so anything of 10 or fewer can't hold a field.
    if (xml.size() <= 10) return fields;
    constexpr std::string_view open = "<Data Name=";
    constexpr std::string_view close = "</Data>";
    std::size_t pos = 0;
    while (true) {
        const std::size_t at = xml.find(open, pos);
        if (at == std::string_view::npos) break;
        pos = at + open.size();
        // pos already stands past this opening, so continuing here, or at the two checks below,
        // moves on to the next field and can't loop forever.
        if (pos >= xml.size() || (xml[pos] != '\'' && xml[pos] != '"')) continue;
        const char quote = xml[pos];
        const std::size_t nameEnd = xml.find(quote, pos + 1);
        if (nameEnd == std::string_view::npos) continue;
        const std::string_view name = xml.substr(pos + 1, nameEnd - pos - 1);
        // The search starts after the name's closing quote, so a '>' inside the name doesn't end
        // the tag.
        const std::size_t gt = xml.find('>', nameEnd + 1);
        if (gt == std::string_view::npos) continue;
        // A self-closed field has no value and no closing tag. Without this skip, the search below
        // would run on to the next field's closing tag and take that whole stretch as this one's
        // value.
        if (xml[gt - 1] == '/') {
            pos = gt + 1;
            continue;
        }
        const std::size_t valueEnd = xml.find(close, gt + 1);
        // With no closing tag left, no later field can be complete either; the fields found so far
        // are kept.
        if (valueEnd == std::string_view::npos) break;
        // When a name comes twice, the later value replaces the earlier one.
        fields[std::string(name)] = std::string(xml.substr(gt + 1, valueEnd - gt - 1));
        pos = valueEnd + close.size();
    }
    return fields;
}

// Each field is optional. Without a readable exception code the text stays "closed unexpectedly"
// and the offset isn't looked at, but the module is filled in either way.
CrashInfo crashInfoFromEvent(const EarlierRun& run) {
    CrashInfo info;
    info.version = run.version;
    info.when = run.started;
    info.what = "closed unexpectedly";
    const std::string code = eventValue(run, "ExceptionCode");
    if (!code.empty()) {
        // The code may come with or without "0x": "c0000005" and "0xc0000005" both end up as
        // "access violation".
        if (const auto value = hexNumber(code, 32)) {
            info.code = static_cast<std::uint32_t>(*value);
            info.what = exceptionName(info.code);
            const std::string offset = eventValue(run, "FaultingOffset");
            if (!offset.empty()) {
                if (const auto where = hexNumber(offset, 64)) info.where.offset = *where;
            }
        }
    }
    // A missing module gives an empty name here, which frameText then shows as "?".
    info.where.module = baseName(eventValue(run, "ModuleName"));
    return info;
}

std::string earlierRunText(const EarlierRun& run, const std::vector<std::string>& logLines) {
    std::string out = "Orvane closed unexpectedly\n\n";
    out += fmt::format("The run that started {} ended without a word: Windows ended it at once (some\n"
                       "crashes can't be caught from inside), or it was closed from outside (Task Manager, shutting\n"
                       "down), or the power went. This was found when Orvane started again.\n\n",
                       run.started);
    out += fmt::format("Version: {}\n", run.version);
    // An empty map stands for no note from Windows, and then the What and Where lines are left out
    // altogether.
    if (!run.eventData.empty()) {
        const CrashInfo c = crashInfoFromEvent(run);
        out += fmt::format("What (as Windows noted it): {}\n", c.what);
        out += fmt::format("Where: {}\n\n", frameText(c.where));
        out += "Windows' note:\n";
        // Every field is listed, including those crashInfoFromEvent doesn't use, in the map's
        // order by name and not in the order of the event.
        for (const auto& [name, value] : run.eventData) out += fmt::format("  {}: {}\n", name, value);
    } else {
        out += "Windows noted no crash for it (so it was most likely closed from outside).\n";
    }
    out += "\nLast lines of that run's log:\n";
    appendLines(out, logLines);
    out += kClosingHead;
    out += kClosingEarlierRun;
    out += kClosingLast;
    return out;
}

} // namespace ts2::crash
