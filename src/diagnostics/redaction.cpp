/*
 * Hides the user's home folder and account names, either in text by building new strings or in raw
 * bytes by overwriting them in place. currentUserRedaction gathers what to look for, and redact
 * and redactBytes then scan for it. Both accept a name only right after a separator and not before
 * a name character, which standsAt checks for 8-bit text and matchesWideName for UTF-16LE.
 * redactFile loads a file, runs the byte scan and writes the result back. No state is kept between
 * calls.
 */
#include "diagnostics/redaction.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>
#include <utility>

namespace ts2::log {

namespace {

constexpr std::string_view kProfileMark = "%USERPROFILE%";
constexpr std::string_view kNameMark = "%USERNAME%";

bool isSeparator(std::uint32_t c) { return c == '/' || c == '\\'; }

// Characters that may continue a file name: a name found right before one of them is only the
// start of a longer name.
bool isNameChar(std::uint32_t c) {
    // Values from 0x80 up count too, so a byte of a multi-byte UTF-8 sequence or a non-ASCII
    // UTF-16 unit continues a name: "ann" does not match in "/anné".
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c >= 0x80;
}

std::uint32_t fold(std::uint32_t c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

bool equalFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// Whether `what` stands at `at` of `text` (case folded) and is not followed by a name character.
bool standsAt(std::string_view text, std::size_t at, std::string_view what) {
    if (text.size() - at < what.size()) return false;
    if (!equalFolded(text.substr(at, what.size()), what)) return false;
    const std::size_t end = at + what.size();
    return end == text.size() || !isNameChar(static_cast<unsigned char>(text[end]));
}

std::string_view trimSeparators(std::string_view s) {
    while (!s.empty() && isSeparator(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::uint32_t profileChar(char c) {
    const std::uint32_t u = fold(static_cast<unsigned char>(c));
    return u == '/' ? '\\' : u;
}

// The code point of the UTF-8 sequence at `at` and its length in bytes; length 0 when no whole
// sequence starts there. Overlong forms and encoded surrogates are let through.
std::pair<std::uint32_t, std::size_t> utf8At(std::string_view s, std::size_t at) {
    const auto b = static_cast<unsigned char>(s[at]);
    const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || s.size() - at < n) return {0, 0};
    // The mask strips the length bits of the lead byte: E2 82 AC has n = 3, so 0xE2 & 0x0F gives
    // 2, and the two following bytes bring it to 0x82 and then 0x20AC. A single byte skips the
    // mask, which would take bit 6 from it.
    std::uint32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[at + k]);
        if ((c & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (c & 0x3F);
    }
    return {cp, n};
}

// Valid UTF-8 as it is; each byte that does not start a whole sequence becomes U+FFFD.
std::string sanitizedUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8At(s, i).second;
        if (n != 0) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::string accountName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A missing account entry is reported by a zero return with found left null, so both are
    // tested. pw_name points into buffer and must be copied before the function ends.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name) return {};
    return sanitizedUtf8(found->pw_name);
}

std::uint32_t unitAt(std::span<const std::byte> bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | (std::uint32_t(bytes[at + 1]) << 8);
}

} // namespace

void Redaction::addName(std::string_view name) {
    if (name.size() < 2) return;
    if (name.find_first_of("/\\") != std::string_view::npos) return;
    for (const auto& existing : names)
        if (equalFolded(existing, name)) return;
    names.emplace_back(name);
}

std::string environmentUtf8(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return {};
    const std::string_view v(value);
    if (v.empty() || v.size() >= 1024) return {};
    return sanitizedUtf8(v);
}

Redaction currentUserRedaction() {
    Redaction r;
    r.profile = environmentUtf8("HOME");
    r.addName(environmentUtf8("USER"));
    r.addName(accountName());
    // trimmed looks into r.profile, so the profile must stay unchanged until the last name is
    // added. For "/home/ann/" the name taken from it is "ann".
    const std::string_view trimmed = trimSeparators(r.profile);
    const std::size_t last = trimmed.find_last_of("/\\");
    if (last != std::string_view::npos) r.addName(trimmed.substr(last + 1));
    return r;
}

std::string redactProfile(std::string_view text, std::string_view profile) {
    // Without its closing separators the profile matches with or without one after it, and the
    // text keeps its own: "/home/ann/x" becomes "%USERPROFILE%/x", while "/home/anna" stays.
    profile = trimSeparators(profile);
    if (profile.size() < 3) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t p = 0;
    while (p < text.size()) {
        bool found = text.size() - p >= profile.size();
        for (std::size_t k = 0; found && k < profile.size(); ++k)
            found = profileChar(text[p + k]) == profileChar(profile[k]);
        const std::size_t end = p + profile.size();
        if (found && (end == text.size() || !isNameChar(static_cast<unsigned char>(text[end])))) {
            out += kProfileMark;
            p = end;
        } else {
            out += text[p++];
        }
    }
    return out;
}

std::string redact(std::string_view text, const Redaction& redaction) {
    // The profile goes first: replacing the name first would turn "/home/ann" into
    // "/home/%USERNAME%", which the profile no longer matches.
    std::string t = redactProfile(text, redaction.profile);
    for (const auto& name : redaction.names) {
        std::string out;
        out.reserve(t.size());
        std::size_t p = 0;
        while (p < t.size()) {
            if (p > 0 && isSeparator(static_cast<unsigned char>(t[p - 1])) && standsAt(t, p, name)) {
                out += kNameMark;
                p += name.size();
            } else {
                out += t[p++];
            }
        }
        t = std::move(out);
    }
    return t;
}

std::u16string utf16FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto [cp, n] = utf8At(text, i);
        if (n == 0) return {};
        // Code points above the 16-bit range become a surrogate pair: 0x1F600 less 0x10000 is
        // 0xF600, giving 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
        i += n;
    }
    return out;
}

bool matchesWideName(std::span<const std::byte> bytes, std::size_t position, std::u16string_view name) {
    // Two bytes are needed before position for the separator unit. position may be even or odd, as
    // wide text can begin at any offset in a dump.
    if (position < 2 || position > bytes.size()) return false;
    if ((bytes.size() - position) / 2 < name.size()) return false;
    if (!isSeparator(unitAt(bytes, position - 2))) return false;
    for (std::size_t k = 0; k < name.size(); ++k)
        if (fold(unitAt(bytes, position + 2 * k)) != fold(name[k])) return false;
    const std::size_t end = position + 2 * name.size();
    // A single leftover byte is no unit, so the name counts as ending there.
    if (bytes.size() - end < 2) return true;
    return !isNameChar(unitAt(bytes, end));
}

bool redactBytes(std::span<std::byte> bytes, const Redaction& redaction) {
    bool changed = false;
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (const auto& name : redaction.names) {
        // Empty when the name is not valid UTF-8; the scan then leaves the wide form out, as an
        // empty name would match without changing a byte.
        const std::u16string wide = utf16FromUtf8(name);
        for (std::size_t i = 1; i < bytes.size(); ++i) {
            if (isSeparator(static_cast<unsigned char>(view[i - 1])) && standsAt(view, i, name)) {
                for (std::size_t k = 0; k < name.size(); ++k) bytes[i + k] = std::byte{'_'};
                changed = true;
            } else if (!wide.empty() && matchesWideName(bytes, i, wide)) {
                for (std::size_t k = 0; k < wide.size(); ++k) {
                    bytes[i + 2 * k] = std::byte{'_'};
                    bytes[i + 2 * k + 1] = std::byte{0};
                }
                changed = true;
            }
        }
    }
    return changed;
}

bool redactFile(const std::filesystem::path& path, const Redaction& redaction, std::uint64_t maxBytes) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > maxBytes) return false;
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file) return false;
    std::vector<std::byte> bytes(static_cast<std::size_t>(size));
    if (!file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) return false;
    // Nothing to hide counts as success and leaves the file unwritten.
    if (!redactBytes(bytes, redaction)) return true;
    // Reading left the position at the end; the seek brings it back and is also required between a
    // read and a write on the same stream.
    file.seekp(0);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    file.flush();
    // Tested after the flush, so that a failed write is seen.
    return bool(file);
}

} // namespace ts2::log
