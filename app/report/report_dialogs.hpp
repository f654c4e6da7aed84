#pragma once
// The report dialog: through it the player hears of a crash and chooses to send its report,
// to see the saved files, or to close. Sending happens in a new process of the program.

#include "app/report/dialogs.hpp"

#include <filesystem>
#include <functional>
#include <string>

namespace app {

struct EarlierRunReport;

struct ReportDialog {
    std::string title;
    std::string text;
    std::string details;
    std::filesystem::path folder;
    // The prepared new-issue page for this crash; empty when the build names no issue page.
    std::string issueAddress;
    std::string closeLabel;
    // Called once the dialog is on screen, or not at all when null.
    std::function<void()> onShown;
};

inline constexpr int kSendReportButton = 100;
inline constexpr int kShowFilesButton = 101;
inline constexpr int kCloseButton = 8;

// Shows the dialog and carries out the choices; returns when the player is done.
void showReportDialog(const ReportDialog& dialog);
void showReportDialog(Dialogs& dialogs, const ReportDialog& dialog);
// The same choices in a plain message box.
void showReportMessageBox(Dialogs& dialogs, const ReportDialog& dialog);
// Carries out one choice; true when the sending process was started.
bool reportDialogAction(Dialogs& dialogs, int button, const ReportDialog& dialog);

// The dialog for the newest earlier run that ended without a word.
ReportDialog earlierRunDialog(const EarlierRunReport& report);
// What that dialog says, in one log line: its title and details, the lines joined by "; ".
std::string earlierRunNote(const EarlierRunReport& report);
void showEarlierRunDialog(const EarlierRunReport& report);
void showEarlierRunDialog(Dialogs& dialogs, const EarlierRunReport& report);

} // namespace app
