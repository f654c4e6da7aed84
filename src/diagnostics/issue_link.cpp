/*
 * Builds the address of a prefilled new-issue page from a crash, and wraps plain text to a width.
 * issueLink writes a title and a body from the crash, passes both through percentEncode and leaves
 * out stack frames until the address fits its limit. wrapText works apart from that: it splits the
 * text at line feeds and has wrapLine fill each line.
 */
#include "diagnostics/issue_link.hpp"

#include "diagnostics/crash_text.hpp"
#include "diagnostics/redaction.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace ts2::crash {

namespace {

// Counted in bytes of the finished address, after encoding, where one line feed already takes
// three ("%0A").
constexpr std::size_t kIssueAddressLimit = 2000;
constexpr std::size_t kIssueFrames = 8;
constexpr std::size_t kIssueTitleCut = 200;

// Plain ASCII ranges keep the result the same in every locale, which std::isalnum wouldn't.
bool keptInQuery(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Characters, not bytes: UTF-8 continuation bytes don't count.
std::size_t characters(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// Splits at each single space and puts the pieces back together. Double spaces inside a line
// survive as an empty piece, while spaces at its start are dropped.
void wrapLine(std::string_view line, std::size_t width, std::string& out) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t space = line.find(' ', start);
        if (space == std::string_view::npos) {
            if (start < line.size()) pieces.push_back(line.substr(start));
            break;
        }
        pieces.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    std::size_t lineLength = 0;
    for (std::string_view piece : pieces) {
        const std::size_t length = characters(piece);
        if (lineLength > 0) {
            // The 1 is the joining space. At width 5, "ab cd ef" keeps "ab cd" (2 + 1 + 2 = 5) and
            // breaks before "ef" (5 + 1 + 2 = 8). A word on a fresh line skips this test, so a
            // long one is never cut.
            if (lineLength + 1 + length > width) {
                out += '\n';
                lineLength = 0;
            } else {
                out += ' ';
                ++lineLength;
            }
        }
        out.append(piece);
        lineLength += length;
    }
}

} // namespace

std::string issuePageAddress() {
    std::string page = ts2::log::environmentUtf8("ORVANE_ISSUE_PAGE");
#ifdef ORVANE_ISSUE_PAGE_ADDRESS
    if (page.empty()) page = ORVANE_ISSUE_PAGE_ADDRESS;
#endif
    return page;
}

std::string issueLink(const CrashInfo& crash) { return issueLink(crash, issuePageAddress()); }

std::string issueLink(const CrashInfo& crash, std::string_view issuePage) {
    if (issuePage.empty()) return {};
    const std::string title =
        "Crash: " + crash.what + " at " + shortFrameText(crash.where) + " (" + crash.version + ")";
    const std::string head = std::string(issuePage) + "?title=" + percentEncode(title) + "&body=";
    // Each pass allows one frame fewer, from 8 down to none, and the first address that fits wins.
    // The frames dropped are those furthest from the crash.
    for (std::size_t dropped = 0; dropped <= kIssueFrames; ++dropped) {
        std::string body = "**Version:** " + crash.version + "\n**What:** " + crash.what + " (" + hexText(crash.code) +
                           ")\n\n**Stack:**\n```\n";
        const std::size_t frames = std::min(kIssueFrames - dropped, crash.stack.size());
        for (std::size_t i = 0; i < frames; ++i) body += shortFrameText(crash.stack[i]) + "\n";
        body += "```\n\n**What I was doing:**\n\n\nPlease attach crash.txt and orvane.dmp from the crash folder that "
                "opened (or that the message named), after reading what they hold at the end of crash.txt.\n";
        std::string address = head + percentEncode(body);
        if (address.size() <= kIssueAddressLimit) return address;
    }
    // Even without frames the body was too long, so only the title is sent, cut before encoding:
    // 200 bytes become at most 600.
    return std::string(issuePage) + "?title=" + percentEncode(std::string_view(title).substr(0, kIssueTitleCut));
}

std::string percentEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Where char is signed, bytes from 0x80 up would be negative; as unsigned, 0xE9 becomes
        // "%E9".
        const auto c = static_cast<unsigned char>(ch);
        if (keptInQuery(c)) out += ch;
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

// Line feeds already in the text stay, so empty lines and paragraphs survive the wrapping.
std::string wrapText(std::string_view text, std::size_t width) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t start = 0;;) {
        const std::size_t feed = text.find('\n', start);
        wrapLine(text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start), width,
                 out);
        if (feed == std::string_view::npos) break;
        out += '\n';
        start = feed + 1;
    }
    return out;
}

} // namespace ts2::crash
