/*
 * Carries one crash folder from the first check to the player's last answer. Folders already sent,
 * without a usable dump, or without an https service are turned away first; then each attempt
 * uploads on a second thread while this one shows the sending box. The two threads share a
 * SendState: its atomics carry "done" one way and "cancel" the other, and its plain fields are
 * read only after the join. A finished send leaves "sent.txt" in the folder, which stops later
 * runs from sending it again.
 */
#include "app/report/report_sender.hpp"

#include "app/report/report_archive.hpp"
#include "diagnostics/issue_link.hpp"
#include "platform/atomic_file.hpp"
#include "platform/process.hpp"

#include <csignal>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace app {

namespace {

constexpr int kAttempts = 5;
constexpr const char* kOnGitHub =
    "Report on GitHub instead\nOpens a new report in your browser, and the saved files to add to it.";

std::span<const std::byte> bytesOf(std::string_view text) {
    // Only a view: the text must outlive its use. A temporary string lasts until the end of the
    // full call it is passed to, which is enough for writeFileAtomically below.
    return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

void reportOnIssuePage(Dialogs& dialogs, const ReportSettings& settings, const std::filesystem::path& folder,
                       std::string_view body) {
    openAddress(dialogs, issueAddress(settings.issuePage, "Crash report", body));
    openFolder(dialogs, folder);
}

// One attempt: the upload on its own thread while the sending box is shown. False when the
// thread can't be had.
bool attempt(SendState& state, const std::filesystem::path& folder, std::string_view version, Dialogs& dialogs,
             const ReportSettings& settings) {
    std::thread upload;
    try {
        // The thread borrows `state`, `folder` and `settings` and views the text of `version`;
        // this holds because attempt() joins it before returning.
        upload = std::thread([&state, &folder, version, &settings] {
            UploadResult result;
            try {
                result = uploadReport(folder, version, &state.cancel, settings);
            } catch (const std::exception&) {
                // Only memory can run out here; it counts as a failed attempt.
            }
            state.sent = result.sent;
            state.answered = result.answered;
            state.crashId = result.crashId;
            // Stored last, and also after a failure: the sending box closes on it, so a path that
            // skipped it would leave the box open.
            state.done.store(true);
        });
    } catch (const std::system_error&) {
        // No thread was started, so there is nothing to join, and sendReport gives up without a
        // further box.
        return false;
    }
    dialogs.showProgress(
        {"Sending the report", "This takes a few seconds."}, [&state] { return state.done.load(); },
        [&state] {
            // Both are needed: the flag stops uploadReport between two requests, as during its
            // pause, and the call ends a request that is under way.
            state.cancel.store(true);
            abortCurrentRequest();
        });
    // When the box couldn't be shown, showProgress returns at once and the whole wait happens
    // here. The join also makes the thread's writes to the plain fields visible to this one.
    upload.join();
    return true;
}

} // namespace

bool canSendReport(const std::filesystem::path& folder) {
    if (folder.empty()) return false;
    std::error_code ec;
    const std::filesystem::path dump = folder / "orvane.dmp";
    // The error_code forms don't throw, so a missing or unreadable dump simply means "can't send".
    // The limit below is the one readCrashFolder applies, so a dump too big for it is refused
    // before any upload starts.
    if (!std::filesystem::is_regular_file(dump, ec) || ec) return false;
    const std::uintmax_t size = std::filesystem::file_size(dump, ec);
    return !ec && size <= kDumpLimit;
}

bool startSendingProcess(const std::filesystem::path& folder) {
    return ts2::platform::startSelf({"--send-report", folder.string()});
}

std::string issueAddress(std::string_view issuePage, std::string_view title, std::string_view body) {
    if (issuePage.empty()) return {};
    // Both texts are encoded so that a "&" or a line feed in them can't end the value early.
    return std::string(issuePage) + "?title=" + ts2::crash::percentEncode(title) +
           "&body=" + ts2::crash::percentEncode(body);
}

int sendReport(const std::filesystem::path& folder, std::string_view version) {
    return sendReport(folder, version, systemDialogs(), reportSettings());
}

int sendReport(const std::filesystem::path& folder, std::string_view version, Dialogs& dialogs,
               const ReportSettings& settings) {
    // A service that hangs up mid-answer must not end this process.
    std::signal(SIGPIPE, SIG_IGN);

    std::error_code ec;
    // Asked before the dump is checked, so a sent report whose dump was deleted since still counts
    // as sent. symlink_status doesn't follow links, so even a dangling one counts; when the status
    // can't be read, sending goes on.
    if (std::filesystem::exists(std::filesystem::symlink_status(folder / "sent.txt", ec))) {
        askDialog(dialogs, "This report was already sent", "Thank you, it reached us before.", {"Close"});
        return 0;
    }
    // The dialog made this check too, but this process can be started with any folder.
    if (!canSendReport(folder)) {
        const int answer = askDialog(dialogs, "This report can't be sent from here",
                                     "Its crash dump is missing or too big.\nIt is still saved on this computer.",
                                     {kOnGitHub, "Close"});
        if (answer == 0)
            reportOnIssuePage(dialogs, settings, folder,
                              "**What I was doing:**\n\n\nPlease attach crash.txt from the folder that opened.\n");
        return 1;
    }
    // rfind from position 0 can match only at the start, so this tests a prefix. It also turns
    // away an empty address, which is what an unset service gives.
    if (settings.service.rfind("https://", 0) != 0) {
        const int answer = askDialog(dialogs, "This report can't be sent from here",
                                     "This copy of Orvane has no report service set up.\n"
                                     "The report is still saved on this computer.",
                                     {kOnGitHub, "Close"});
        if (answer == 0)
            reportOnIssuePage(dialogs, settings, folder,
                              "**What I was doing:**\n\n\nPlease attach crash.txt and orvane.dmp from the folder "
                              "that opened.\n");
        return 1;
    }

    // No condition here: only "Try again" goes round, and every other way out returns.
    for (int attemptNumber = 1;; ++attemptNumber) {
        // New each time, since a leftover `done` or `cancel` would end the next attempt at once.
        SendState state;
        if (!attempt(state, folder, version, dialogs, settings)) return 1;
        // Looked at before `cancel`: a Cancel pressed while the last answer came in doesn't undo a
        // report that arrived.
        if (state.sent) {
            try {
                // Only the file's existence is tested later, so it works even when the service
                // gave no id and the line is just "crashId=".
                ts2::platform::writeFileAtomically(folder / "sent.txt", bytesOf("crashId=" + state.crashId + "\n"));
            } catch (const std::runtime_error&) {
                // Still sent; a later send of this folder uploads it again.
            }
            // The id "42" gives " (report 42)"; without an id the texts below read on with no gap.
            const std::string suffix = state.crashId.empty() ? "" : " (report " + state.crashId + ")";
            const int answer =
                askDialog(dialogs, "Thank you", "The report was sent" + suffix + ".\nIt helps fix the problem.",
                          {"Tell us more on GitHub\nOpens a page in your browser to say what you were doing. Optional.",
                           "Close"});
            if (answer == 0)
                openAddress(dialogs,
                            issueAddress(settings.issuePage, "Crash" + suffix,
                                         "Orvane sent a crash report" + suffix + ".\n\n**What I was doing:**\n\n"));
            return 0;
        }
        // The player ended it, so no failure box follows.
        if (state.cancel.load()) return 1;
        const std::string reason = state.answered ? "The report service didn't take it just now. It may be busy."
                                                  : "Maybe there's no internet connection right now.";
        const int answer =
            askDialog(dialogs, "The report couldn't be sent", reason + "\nThe report is still saved on this computer.",
                      {"Try again", kOnGitHub, "Close"});
        // After the fifth failed attempt "Try again" no longer goes round; it ends the process
        // with 1, like Close.
        if (answer == 0 && attemptNumber < kAttempts) continue;
        if (answer == 1)
            reportOnIssuePage(dialogs, settings, folder,
                              "**What I was doing:**\n\n\nPlease attach crash.txt and orvane.dmp from the folder "
                              "that opened.\n");
        return 1;
    }
}

} // namespace app
