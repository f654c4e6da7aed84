/*
 * Tests the crash report dialogs through ScriptedDialogs, which replies with queued button ids and
 * records the boxes shown and the addresses or folders opened. A test queues its answers, runs the
 * dialog to its end and then compares those records with the expected wording and order. dialogFor
 * supplies the same content to the showReportDialog tests, while the last test starts from an
 * EarlierRunReport and checks the text made from it. Some tests set environment variables, which
 * stay set for the rest of the process.
 */
#include "app/report/report_dialogs.hpp"
#include "app/report/run_markers.hpp"

#include "scripted_dialogs.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using app::kCloseButton;
using app::kSendReportButton;
using app::kShowFilesButton;
using ts2::test::ScriptedDialogs;
using ts2::test::TempFolder;

// The callback keeps the pointer, so the counter must outlive the returned dialog.
app::ReportDialog dialogFor(const std::filesystem::path& folder, int* shownCount) {
    app::ReportDialog d;
    d.title = "Orvane closed unexpectedly last time";
    // The second line is long enough to need wrapping, which the first test checks.
    d.text = "If you closed it yourself, you can ignore this.\nWhat it noted before closing was saved on this "
             "computer, in its own folder.";
    d.details = "closed unexpectedly\nVersion: 1";
    d.folder = folder;
    d.issueAddress = "https://tracker.example/new?title=x";
    d.closeLabel = "Close and continue to the game";
    d.onShown = [shownCount] { ++*shownCount; };
    return d;
}

TEST(ReportDialog, WithoutADumpSendOpensTheIssuePageAndStays) {
    TempFolder folder;
    int shownCount = 0;
    ScriptedDialogs dialogs;
    // Send and Show files each bring the box back, so three answers make three boxes; only Close
    // ends the loop here.
    dialogs.answers = {kSendReportButton, kShowFilesButton, kCloseButton};
    app::showReportDialog(dialogs, dialogFor(folder.path(), &shownCount));
    ASSERT_EQ(dialogs.shown.size(), 3u);
    const app::DialogBox& box = dialogs.shown[0];
    EXPECT_EQ(box.title, "Orvane closed unexpectedly last time");
    // Wrapping adds a break between "in" and "its" and leaves the existing break alone.
    EXPECT_EQ(box.text, "If you closed it yourself, you can ignore this.\nWhat it noted before closing was saved on "
                        "this computer, in\nits own folder.");
    EXPECT_EQ(box.details, "closed unexpectedly\nVersion: 1");
    ASSERT_EQ(box.buttons.size(), 3u);
    EXPECT_EQ(box.buttons[0].id, kSendReportButton);
    EXPECT_EQ(box.buttons[0].label,
              "Send a report\nOpens a new report on GitHub in your browser, and the saved files to add to it.");
    EXPECT_EQ(box.buttons[1].label, "Show the saved files\nOpens the folder with the report.");
    EXPECT_EQ(box.buttons[2].id, kCloseButton);
    EXPECT_EQ(box.buttons[2].label, "Close and continue to the game");
    // Return sends and Escape closes, so the two keys have opposite results.
    EXPECT_EQ(box.returnButton, kSendReportButton);
    EXPECT_EQ(box.escapeButton, kCloseButton);
    // Send opens the issue page and then the folder, so the files are at hand to attach; Show
    // files opens the folder once more.
    const std::vector<std::string> opened{"https://tracker.example/new?title=x", "folder:" + folder.path().string(),
                                          "folder:" + folder.path().string()};
    EXPECT_EQ(dialogs.opened, opened);
    // The callback runs once for the dialog, not once for each of the three boxes.
    EXPECT_EQ(shownCount, 1);
}

TEST(ReportDialog, SendableFolderStartsTheSenderAndCloses) {
    // The sender started here is this test program; it finds no service and ends.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("ORVANE_REPORT_SERVICE");
    ::setenv("SDL_VIDEO_DRIVER", "offscreen", 1);
    TempFolder folder;
    // An empty file is enough: here the dump's presence makes the folder sendable, not its
    // content.
    ts2::test::writeFile(folder / "orvane.dmp", {});
    int shownCount = 0;
    ScriptedDialogs dialogs;
    // The second answer stays unused. Send alone must end the loop, or a second box would be
    // recorded.
    dialogs.answers = {kSendReportButton, kCloseButton};
    app::showReportDialog(dialogs, dialogFor(folder.path(), &shownCount));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].buttons[0].label, "Send a report\nSends the saved report to the Orvane developers.");
    EXPECT_TRUE(dialogs.opened.empty());
}

TEST(ReportDialog, TenShowsAtMost) {
    TempFolder folder;
    int shownCount = 0;
    ScriptedDialogs dialogs;
    // Twelve answers are more than the cap, so the loop has to stop by itself after ten with two
    // left over.
    dialogs.answers = std::deque<int>(12, kShowFilesButton);
    app::showReportDialog(dialogs, dialogFor(folder.path(), &shownCount));
    EXPECT_EQ(dialogs.shown.size(), 10u);
    EXPECT_EQ(dialogs.opened.size(), 10u);
}

TEST(ReportDialog, PlainMessageBoxWhenTheDialogCantBeShown) {
    TempFolder folder;
    int shownCount = 0;
    ScriptedDialogs dialogs;
    // The -1 stands for a dialog that couldn't be shown and leaves no record, so shown[0] is
    // already the plain box.
    dialogs.answers = {-1, kShowFilesButton, kCloseButton};
    const app::ReportDialog d = dialogFor(folder.path(), &shownCount);
    app::showReportDialog(dialogs, d);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    const app::DialogBox& box = dialogs.shown[0];
    EXPECT_EQ(box.title, "");
    // The plain box gets the text unwrapped, with the folder path added so that the user can still
    // find the report. Its buttons carry only short labels.
    EXPECT_EQ(box.text, d.text + "\n\nThe report was saved in:\n" + folder.path().string());
    ASSERT_EQ(box.buttons.size(), 3u);
    EXPECT_EQ(box.buttons[0].label, "Send a report");
    EXPECT_EQ(box.buttons[1].label, "Show files");
    EXPECT_EQ(box.buttons[2].label, "Close and continue to the game");
    EXPECT_EQ(box.escapeButton, kCloseButton);
    EXPECT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(shownCount, 1);

    ScriptedDialogs none;
    // Both kinds of box fail, so the call must return without trying again or opening anything.
    none.answers = {-1, -1};
    app::showReportDialog(none, d);
    EXPECT_TRUE(none.shown.empty());
    EXPECT_TRUE(none.opened.empty());
}

TEST(EarlierRunDialog, DetailsFromTheRunAndItsEvent) {
    TempFolder folder;
    ::setenv("ORVANE_ISSUE_PAGE", "https://tracker.example/new", 1);
    // With no event data the first line of the details is just "closed unexpectedly".
    app::EarlierRunReport report;
    report.folder = folder.path();
    report.run.version = "0.4";
    report.run.started = "2026-12-17 10:00:00";
    ScriptedDialogs dialogs;
    app::showEarlierRunDialog(dialogs, report);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const app::DialogBox& box = dialogs.shown[0];
    EXPECT_EQ(box.title, "Orvane closed unexpectedly last time");
    EXPECT_EQ(box.text, "If you closed it yourself, you can ignore this.\nWhat it noted before closing was saved on "
                        "this computer.\n\nSending it to us helps fix the problem.\nNothing is sent unless you "
                        "choose to.");
    EXPECT_EQ(box.details,
              "closed unexpectedly\nVersion: 0.4\nStarted: 2026-12-17 10:00:00\nSaved in: " + folder.path().string());
    EXPECT_EQ(box.buttons.at(2).label, "Close and continue to the game");

    // What a run that waits for no dialog logs instead.
    EXPECT_EQ(app::earlierRunNote(report), "Orvane closed unexpectedly last time: closed unexpectedly; Version: 0.4; "
                                           "Started: 2026-12-17 10:00:00; Saved in: " +
                                               folder.path().string());

    // The event data gives the first line a cause and a place: the code is put into words, the
    // module path is cut to its file name and the offset loses its leading zeros, so
    // 00000000000a1b2c becomes 0xa1b2c.
    report.run.eventData = {{"ExceptionCode", "c0000005"},
                            {"FaultingOffset", "00000000000a1b2c"},
                            {"ModuleName", "/opt/orvane/libgame.so"}};
    ScriptedDialogs faulted;
    faulted.answers = {kSendReportButton, kCloseButton};
    app::showEarlierRunDialog(faulted, report);
    ASSERT_EQ(faulted.shown.size(), 2u);
    // rfind with position 0 looks only at the start, so this is a prefix check; the rest holds the
    // temporary folder's path, which changes between runs.
    EXPECT_EQ(faulted.shown[0].details.rfind("access violation at libgame.so+0xa1b2c\nVersion: 0.4", 0), 0u);
    ASSERT_EQ(faulted.opened.size(), 2u);
    // The same first line becomes the issue title, percent-encoded for the address: %3A is the
    // colon and %20 a space.
    EXPECT_EQ(
        faulted.opened[0].rfind("https://tracker.example/new?title=Crash%3A%20access%20violation%20at%20libgame.so", 0),
        0u);
}

} // namespace
