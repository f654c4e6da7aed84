/*
 * Runs the dialogs around sending a crash report from end to end, with scripted button presses in
 * place of a user and a loopback HTTPS server in place of the real service. The SendReport tests
 * prepare a crash folder, call sendReport, and compare its return value, the texts shown, the
 * pages opened, the requests received and the sent.txt file. A return of 0 means the report is
 * sent, now or by an earlier call, and 1 means it is not. The last test covers askDialog, which
 * turns a pressed button id into an index.
 */
#include "app/report/report_archive.hpp"
#include "app/report/report_sender.hpp"

#include "report_service.hpp"
#include "scripted_dialogs.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using ts2::test::askButton;
using ts2::test::bytesOf;
using ts2::test::goodService;
using ts2::test::HttpReply;
using ts2::test::HttpRequest;
using ts2::test::readText;
using ts2::test::ScriptedDialogs;
using ts2::test::Service;

constexpr std::string_view kPage = "https://tracker.example/issues/new";

// Changes its own copy, so service.settings keeps an issue page that Service never fills in. Tests
// that expect no page to open pass service.settings as it is.
app::ReportSettings withPage(app::ReportSettings settings) {
    settings.issuePage = std::string(kPage);
    return settings;
}

// Follows the id 123 from the commit's answer into sent.txt, the thank-you text and the title of
// the issue page.
TEST(SendReport, SentWithAnIdThenAlreadySent) {
    Service service(goodService(R"({"crashId": 123})"));
    ASSERT_TRUE(service.server->running()) << service.server->error();
    ScriptedDialogs dialogs;
    dialogs.answers = {askButton(0)};
    EXPECT_EQ(app::sendReport(service.crash(), "v", dialogs, withPage(service.settings)), 0);
    EXPECT_EQ(readText(service.crash() / "sent.txt"), "crashId=123\n");
    ASSERT_EQ(dialogs.progress.size(), 1u);
    EXPECT_EQ(dialogs.progress[0].title, "Sending the report");
    EXPECT_EQ(dialogs.progress[0].text, "This takes a few seconds.");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Thank you");
    EXPECT_EQ(dialogs.shown[0].text, "The report was sent (report 123).\nIt helps fix the problem.");
    EXPECT_EQ(ScriptedDialogs::label(dialogs.shown[0], 0),
              "Tell us more on GitHub\nOpens a page in your browser to say what you were doing. Optional.");
    EXPECT_EQ(ScriptedDialogs::label(dialogs.shown[0], 1), "Close");
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0],
              app::issueAddress(kPage, "Crash (report 123)",
                                "Orvane sent a crash report (report 123).\n\n**What I was doing:**\n\n"));
    // Spells the start of the address out, because the check above builds its expected value with
    // issueAddress itself. Spaces must become %20 and the parentheses %28 and %29.
    EXPECT_EQ(dialogs.opened[0].rfind(std::string(kPage) + "?title=Crash%20%28report%20123%29&body=Orvane%20sent", 0),
              0u);

    const std::size_t requests = service.server->requests().size();
    EXPECT_EQ(requests, 3u);
    // Calls again with the same folder. The sent.txt from the first call must end it before any
    // progress dialog or request, so the server's count stays at 3.
    ScriptedDialogs again;
    EXPECT_EQ(app::sendReport(service.crash(), "v", again, service.settings), 0);
    ASSERT_EQ(again.shown.size(), 1u);
    EXPECT_EQ(again.shown[0].title, "This report was already sent");
    EXPECT_EQ(again.shown[0].text, "Thank you, it reached us before.");
    EXPECT_TRUE(again.progress.empty());
    EXPECT_EQ(service.server->requests().size(), requests);
}

// An answer without an id still counts as sent. The marker is written with nothing after the
// equals sign, so a later call can find it, and the text leaves out the part in parentheses.
TEST(SendReport, EmptyIdWritesABareMarkerAndNoSuffix) {
    Service service(goodService("{}"));
    ASSERT_TRUE(service.server->running()) << service.server->error();
    ScriptedDialogs dialogs;
    EXPECT_EQ(app::sendReport(service.crash(), "v", dialogs, service.settings), 0);
    EXPECT_EQ(readText(service.crash() / "sent.txt"), "crashId=\n");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "The report was sent.\nIt helps fix the problem.");
    EXPECT_TRUE(dialogs.opened.empty());
}

TEST(SendReport, FiveAttemptsAtMost) {
    Service service([](const HttpRequest&) { return HttpReply{503, ""}; });
    ASSERT_TRUE(service.server->running()) << service.server->error();
    ScriptedDialogs dialogs;
    // Presses the first button, "Try again", on each of the five dialogs. The fifth press starts
    // no sixth attempt. Each attempt stops at its first request because of the 503, so five
    // attempts make five requests.
    dialogs.answers = {askButton(0), askButton(0), askButton(0), askButton(0), askButton(0)};
    EXPECT_EQ(app::sendReport(service.crash(), "v", dialogs, service.settings), 1);
    EXPECT_EQ(service.server->requests().size(), 5u);
    EXPECT_EQ(dialogs.progress.size(), 5u);
    ASSERT_EQ(dialogs.shown.size(), 5u);
    EXPECT_EQ(dialogs.shown[4].title, "The report couldn't be sent");
    EXPECT_EQ(dialogs.shown[4].text,
              "The report service didn't take it just now. It may be busy.\nThe report is still saved on this "
              "computer.");
    EXPECT_EQ(ScriptedDialogs::label(dialogs.shown[4], 0), "Try again");
    EXPECT_FALSE(fs::exists(service.crash() / "sent.txt"));
}

TEST(SendReport, NoAnswerOffersTheIssuePage) {
    Service service(goodService());
    ASSERT_TRUE(service.server->running()) << service.server->error();
    app::ReportSettings settings = withPage(service.settings);
    settings.service = "https://127.0.0.1:1/api/"; // nothing listens there
    ScriptedDialogs dialogs;
    // Picks the second button. It opens the issue page first and then the crash folder, since the
    // page's text asks for files from that folder.
    dialogs.answers = {askButton(1)};
    EXPECT_EQ(app::sendReport(service.crash(), "v", dialogs, settings), 1);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text,
              "Maybe there's no internet connection right now.\nThe report is still saved on this computer.");
    ASSERT_EQ(dialogs.opened.size(), 2u);
    EXPECT_EQ(dialogs.opened[0],
              app::issueAddress(kPage, "Crash report",
                                "**What I was doing:**\n\n\nPlease attach crash.txt and orvane.dmp from the folder "
                                "that opened.\n"));
    EXPECT_EQ(dialogs.opened[1], "folder:" + service.crash().string());
}

TEST(SendReport, CancelEndsWithoutAResult) {
    Service service(goodService());
    ASSERT_TRUE(service.server->running()) << service.server->error();
    ScriptedDialogs dialogs;
    dialogs.cancelProgress = true;
    EXPECT_EQ(app::sendReport(service.crash(), "v", dialogs, service.settings), 1);
    EXPECT_TRUE(dialogs.shown.empty());
    // The cancel can take effect before the first request leaves or while it is under way, so both
    // 0 and 1 are right here.
    EXPECT_LE(service.server->requests().size(), 1u);
    EXPECT_FALSE(fs::exists(service.crash() / "sent.txt"));
}

// Takes one folder through several states in turn: no dump, a dump at the limit, one byte over it,
// a directory in its place, and then a sent marker. Each step builds on what the one before left
// there.
TEST(SendReport, FoldersThatCantBeSent) {
    ts2::test::TempFolder folder;
    const app::ReportSettings settings{"https://127.0.0.1:1/api/", "", std::string(kPage)};

    ScriptedDialogs missing;
    missing.answers = {askButton(0)};
    EXPECT_EQ(app::sendReport(folder.path(), "v", missing, settings), 1);
    ASSERT_EQ(missing.shown.size(), 1u);
    EXPECT_EQ(missing.shown[0].title, "This report can't be sent from here");
    EXPECT_EQ(missing.shown[0].text, "Its crash dump is missing or too big.\nIt is still saved on this computer.");
    EXPECT_EQ(ScriptedDialogs::label(missing.shown[0], 0),
              "Report on GitHub instead\nOpens a new report in your browser, and the saved files to add to it.");
    ASSERT_EQ(missing.opened.size(), 2u);
    // The text names crash.txt alone, because this folder holds no orvane.dmp to attach.
    EXPECT_EQ(missing.opened[0],
              app::issueAddress(kPage, "Crash report",
                                "**What I was doing:**\n\n\nPlease attach crash.txt from the folder that opened.\n"));
    EXPECT_TRUE(missing.progress.empty());

    ts2::test::writeFile(folder / "orvane.dmp", {});
    // Growing an empty file gives the exact size without writing out the content. A dump of
    // kDumpLimit bytes still passes, and one byte more is refused.
    fs::resize_file(folder / "orvane.dmp", app::kDumpLimit);
    EXPECT_TRUE(app::canSendReport(folder.path()));
    fs::resize_file(folder / "orvane.dmp", app::kDumpLimit + 1);
    EXPECT_FALSE(app::canSendReport(folder.path()));
    ScriptedDialogs tooBig;
    EXPECT_EQ(app::sendReport(folder.path(), "v", tooBig, settings), 1);
    ASSERT_EQ(tooBig.shown.size(), 1u);
    EXPECT_EQ(tooBig.shown[0].title, "This report can't be sent from here");
    EXPECT_TRUE(tooBig.opened.empty());
    EXPECT_FALSE(app::canSendReport(""));

    // A directory with the dump's name must not pass for a dump, though something does exist at
    // that path.
    fs::remove(folder / "orvane.dmp");
    fs::create_directory(folder / "orvane.dmp");
    EXPECT_FALSE(app::canSendReport(folder.path()));

    // A directory named sent.txt is enough, so it is the name's presence that counts and not what
    // it holds. The marker is looked at before the dump, which still can't be sent here, yet the
    // result is 0.
    fs::create_directory(folder / "sent.txt");
    ScriptedDialogs sent;
    EXPECT_EQ(app::sendReport(folder.path(), "v", sent, settings), 0);
    ASSERT_EQ(sent.shown.size(), 1u);
    EXPECT_EQ(sent.shown[0].title, "This report was already sent");
}

TEST(SendReport, WithoutAServiceItSaysSo) {
    Service service(goodService());
    // An empty address and a plain http one are treated alike: both count as no service, and
    // neither leads to a request.
    for (const std::string address : {"", "http://127.0.0.1/api/"}) {
        ScriptedDialogs dialogs;
        dialogs.answers = {askButton(0)};
        app::ReportSettings settings = withPage({});
        settings.service = address;
        EXPECT_EQ(app::sendReport(service.crash(), "v", dialogs, settings), 1);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].title, "This report can't be sent from here");
        EXPECT_EQ(dialogs.shown[0].text,
                  "This copy of Orvane has no report service set up.\nThe report is still saved on this computer.");
        EXPECT_TRUE(dialogs.progress.empty());
        // The first button here is the GitHub one, which opens the issue page and the crash
        // folder.
        EXPECT_EQ(dialogs.opened.size(), 2u);
    }
    EXPECT_TRUE(service.server->requests().empty());
}

TEST(AskDialog, IndexOfTheChosenLabelOrMinusOne) {
    ScriptedDialogs dialogs;
    // The first answer is the id of label 1. The others belong to no label: a bare 2, a -1, and
    // the id for index 3, one past the three labels. Each of them must give -1 and not an index
    // out of range.
    dialogs.answers = {askButton(1), 2, -1, askButton(3)};
    const std::vector<std::string> labels{"a", "b", "c"};
    EXPECT_EQ(app::askDialog(dialogs, "i", "c", labels), 1);
    EXPECT_EQ(app::askDialog(dialogs, "i", "c", labels), -1);
    EXPECT_EQ(app::askDialog(dialogs, "i", "c", labels), -1);
    EXPECT_EQ(app::askDialog(dialogs, "i", "c", labels), -1);
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown[0].buttons[2].id, askButton(2));
    // The text is 30 + 1 + 30 = 61 characters long and must be broken at its space, which the line
    // break replaces.
    EXPECT_EQ(app::askDialog(dialogs, "i", std::string(30, 'a') + " " + std::string(30, 'b'), labels), -1);
    EXPECT_EQ(dialogs.shown.back().text, std::string(30, 'a') + "\n" + std::string(30, 'b'));
}

} // namespace
