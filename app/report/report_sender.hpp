#pragma once
// A crash report is sent by a fresh process of the program started with "--send-report" and
// the crash folder; that process does nothing else.

#include "app/report/dialogs.hpp"
#include "app/report/report_upload.hpp"

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>

namespace app {

// Shared by the sender, its upload thread and the sending box, fresh for each attempt.
struct SendState {
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    bool sent = false;
    bool answered = false;
    std::string crashId;
};

// Whether the folder holds a minidump small enough to send.
bool canSendReport(const std::filesystem::path& folder);
// Starts the sending process for the folder without waiting for it.
bool startSendingProcess(const std::filesystem::path& folder);
// The whole work of the sending process; its exit code (0 sent now or before, 1 otherwise).
int sendReport(const std::filesystem::path& folder, std::string_view version);
int sendReport(const std::filesystem::path& folder, std::string_view version, Dialogs& dialogs,
               const ReportSettings& settings);

// The new-issue page with the title and body as query values; empty without an issue page.
std::string issueAddress(std::string_view issuePage, std::string_view title, std::string_view body);

} // namespace app
