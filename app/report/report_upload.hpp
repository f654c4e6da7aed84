#pragma once
// Sending one crash folder's report to the crash-collection service in three HTTPS steps: ask
// for an upload address, put the archive there, commit it with a form. Shows and logs nothing;
// network and file failures come back in the result.

#include "formats/json_string.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// Where reports go. The environment or the build sets them; nothing is built in.
struct ReportSettings {
    // The crash-collection service's base address: "https://" ... "/api/".
    std::string service;
    // A file of certificate authorities to trust instead of the system's; empty for the system's.
    std::string caFile;
    // The new-issue page of the project's tracker, to which "?title=" and "&body=" are appended.
    std::string issuePage;
};

// ORVANE_REPORT_SERVICE, ORVANE_REPORT_CA_FILE and ORVANE_ISSUE_PAGE, each falling back to the
// build's ORVANE_REPORT_SERVICE_ADDRESS, ORVANE_REPORT_CA and ORVANE_ISSUE_PAGE_ADDRESS when given.
ReportSettings reportSettings();

struct HttpResponse {
    std::int32_t status = 0;
    std::vector<std::byte> body;
};

struct UploadResult {
    bool sent = false;
    bool answered = false;
    std::string crashId;
};

// The request in flight, as a number (0 for none), so that another thread can end it.
extern std::atomic<std::uint64_t> currentRequest;
// Ends the request in flight, if any; any thread.
void abortCurrentRequest();

// The longest upload address taken from the service.
inline constexpr std::size_t kUploadAddressLimit = 4096;

// One request; an answer whenever one came, whatever its status. `headerText` holds whole
// header lines, each ended by CR LF.
std::optional<HttpResponse> httpsRequest(std::string_view verb, const std::string& address, std::string_view headerText,
                                         std::span<const std::byte> body, const std::string& caFile);

// The whole upload of one crash folder; blocks until its steps end.
UploadResult uploadReport(const std::filesystem::path& folder, std::string_view version,
                          const std::atomic<bool>* cancel, const ReportSettings& settings);
UploadResult uploadReport(const std::filesystem::path& folder, std::string_view version,
                          const std::atomic<bool>* cancel);

// Whether an upload address from the service may be used: https, no control characters,
// spaces or line breaks, at most kUploadAddressLimit bytes.
bool usableUploadAddress(std::string_view address);

// The crash id in the commit step's answer: up to 20 digits, or empty.
std::string crashIdOf(std::string_view answer);

} // namespace app
