/*
 * Lets the player decide what happens to a saved crash report. A ReportDialog is turned into a
 * full box, or into a plain message box when the full one can't be shown; both run the same loop,
 * which hands each choice to reportDialogAction and shows the box again until the player closes it
 * or a sending process has started. For an earlier run, the same ReportDialog supplies the box and
 * the log line, so the two say the same.
 */
#include "app/report/report_dialogs.hpp"

#include "app/report/report_sender.hpp"
#include "app/report/run_markers.hpp"
#include "diagnostics/crash_text.hpp"
#include "diagnostics/issue_link.hpp"
#include "diagnostics/log.hpp"

#include <memory>

namespace app {

namespace {

constexpr int kMostShows = 10;

// onShown is for the first time the dialog is on screen, whichever form shows it.
std::function<void()> once(const std::function<void()>& f) {
    // Null stays null, so the callers' tests for a missing callback still work.
    if (!f) return {};
    // The flag is shared because std::function copies what it holds: the box and the ReportDialog
    // each have a copy, and a flag per copy would let `f` run twice.
    auto called = std::make_shared<bool>(false);
    return [f, called] {
        if (*called) return;
        *called = true;
        f();
    };
}

// The loop both forms share: Send starts the sending process and ends the dialog; Send without
// a sendable folder opens the issue page and the folder; Show files opens the folder; both of
// these show the dialog again, ten times at most. False when the box couldn't be shown.
bool runChoices(Dialogs& dialogs, const DialogBox& box, const ReportDialog& dialog) {
    for (int shown = 0; shown < kMostShows; ++shown) {
        const std::optional<int> answer = dialogs.show(box, kCloseButton);
        // This can also happen in a later round, after the box has been seen; the caller then goes
        // on with the plain form.
        if (!answer) return false;
        // Any id but these two counts as closing, so an unexpected answer ends the dialog.
        if (*answer != kSendReportButton && *answer != kShowFilesButton) return true;
        if (reportDialogAction(dialogs, *answer, dialog)) return true;
    }
    return true;
}

} // namespace

bool reportDialogAction(Dialogs& dialogs, int button, const ReportDialog& dialog) {
    if (button == kSendReportButton) {
        // The folder is checked first so that no process is started only to turn it down. If
        // either step fails, the player gets the issue page and, below, the folder with the files
        // to attach.
        if (canSendReport(dialog.folder) && startSendingProcess(dialog.folder)) return true;
        openAddress(dialogs, dialog.issueAddress);
    }
    openFolder(dialogs, dialog.folder);
    return false;
}

void showReportDialog(const ReportDialog& dialog) { showReportDialog(systemDialogs(), dialog); }

void showReportDialog(Dialogs& dialogs, const ReportDialog& dialog) {
    // A copy, because the callback is replaced; the box and the fallback below must both use the
    // wrapped one.
    ReportDialog shown = dialog;
    shown.onShown = once(dialog.onShown);
    DialogBox box;
    box.title = shown.title;
    box.text = ts2::crash::wrapText(shown.text, 60);
    box.details = shown.details;
    box.buttons = {
        {kSendReportButton, canSendReport(shown.folder)
                                ? "Send a report\nSends the saved report to the Orvane developers."
                                : "Send a report\nOpens a new report on GitHub in your browser, and the saved files "
                                  "to add to it."},
        {kShowFilesButton, "Show the saved files\nOpens the folder with the report."},
        {kCloseButton, shown.closeLabel},
    };
    box.returnButton = kSendReportButton;
    box.escapeButton = kCloseButton;
    box.onShown = shown.onShown;
    if (!runChoices(dialogs, box, shown)) showReportMessageBox(dialogs, shown);
}

void showReportMessageBox(Dialogs& dialogs, const ReportDialog& dialog) {
    // Called here and not through the box. When showReportDialog falls back to this form the
    // callback is already wrapped, so it does nothing if it has run before.
    if (dialog.onShown) dialog.onShown();
    DialogBox box;
    // This form has no title and no details, so the folder's path goes into the text.
    box.text = dialog.text + "\n\nThe report was saved in:\n" + ts2::toUtf8(dialog.folder);
    box.buttons = {
        {kSendReportButton, "Send a report"}, {kShowFilesButton, "Show files"}, {kCloseButton, dialog.closeLabel}};
    box.returnButton = kSendReportButton;
    box.escapeButton = kCloseButton;
    // The result is dropped: there is no further form to fall back to.
    runChoices(dialogs, box, dialog);
}

void showEarlierRunDialog(const EarlierRunReport& report) { showEarlierRunDialog(systemDialogs(), report); }

ReportDialog earlierRunDialog(const EarlierRunReport& report) {
    const ts2::crash::CrashInfo c = ts2::crash::crashInfoFromEvent(report.run);
    ReportDialog dialog;
    dialog.title = "Orvane closed unexpectedly last time";
    dialog.text = "If you closed it yourself, you can ignore this.\nWhat it noted before closing was saved on this "
                  "computer.\n\nSending it to us helps fix the problem.\nNothing is sent unless you choose to.";
    dialog.details = c.what;
    // Without a known module there is no place to name, and the line ends after what happened.
    if (!c.where.module.empty()) dialog.details += " at " + ts2::crash::frameText(c.where);
    dialog.details += "\nVersion: " + report.run.version + "\nStarted: " + report.run.started +
                      "\nSaved in: " + ts2::toUtf8(report.folder);
    dialog.folder = report.folder;
    dialog.issueAddress = ts2::crash::issueLink(c);
    dialog.closeLabel = "Close and continue to the game";
    return dialog;
}

std::string earlierRunNote(const EarlierRunReport& report) {
    const ReportDialog dialog = earlierRunDialog(report);
    std::string details = dialog.details;
    // The search goes on from the place just replaced; this ends because "; " has no line feed in
    // it. "a\nb\nc" becomes "a; b; c".
    for (std::size_t at = details.find('\n'); at != std::string::npos; at = details.find('\n', at))
        details.replace(at, 1, "; ");
    return dialog.title + ": " + details;
}

void showEarlierRunDialog(Dialogs& dialogs, const EarlierRunReport& report) {
    showReportDialog(dialogs, earlierRunDialog(report));
}

} // namespace app
