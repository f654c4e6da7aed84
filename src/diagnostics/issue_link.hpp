#pragma once
// The prepared new-issue page for a crash, and the two text helpers the report boxes use.

#include <cstddef>
#include <string>
#include <string_view>

namespace ts2::crash {

struct CrashInfo;

// The project's new-issue page: ORVANE_ISSUE_PAGE, else the build's ORVANE_ISSUE_PAGE_ADDRESS,
// else empty (no page).
std::string issuePageAddress();

// The issue page with a title and body describing the crash, at most 2000 bytes; empty when
// there is no issue page.
std::string issueLink(const CrashInfo& crash);
std::string issueLink(const CrashInfo& crash, std::string_view issuePage);

// Query-value encoding: letters, digits, '-', '.', '_' and '~' stay, every other byte is %XX.
std::string percentEncode(std::string_view text);

// Wraps each line of the text at spaces to `width` characters; a longer word stands alone.
std::string wrapText(std::string_view text, std::size_t width);

} // namespace ts2::crash
