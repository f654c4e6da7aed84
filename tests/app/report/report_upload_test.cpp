/*
 * Checks how a crash folder reaches the collection service, from the small parsing helpers up to
 * whole uploads against a loopback server. uploadReport sends three requests in order: one asks
 * for an upload address, one puts a zip archive there, and one commits that address with the
 * archive's MD5. A failed step ends the sequence, so the number of requests the server saw tells
 * how far it got. In the result, sent and answered are separate, which keeps a refusal by the
 * service apart from getting no answer.
 */
#include "app/report/report_archive.hpp"
#include "app/report/report_upload.hpp"

#include "report_service.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

using ts2::test::bytesOf;
using ts2::test::goodService;
using ts2::test::HttpReply;
using ts2::test::HttpRequest;
using ts2::test::Service;

// Twenty digits at most are kept, so the 25-digit number is cut to its first 20. The crash_id
// spelling is accepted too, but crashId wins even when it comes second. A null, or the bare word
// without a value, gives an empty id.
TEST(CrashIdOf, ReadsUpToTwentyDigits) {
    const struct {
        std::string answer;
        std::string id;
    } cases[] = {
        {R"({"crashId": 4051})", "4051"},
        {R"({"crash_id":"77"})", "77"},
        {R"({"crashId": 1234567890123456789012345})", "12345678901234567890"},
        {R"({"crashId": null})", ""},
        {R"({"crash_id": 5, "crashId": 6})", "6"},
        {R"({"id": 5})", ""},
        {R"("crashId")", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(app::crashIdOf(c.answer), c.id) << c.answer;
}

// The address comes from the service's answer and goes into a request, so control characters,
// spaces and line breaks are refused. The scheme must be in lower case.
TEST(UsableUploadAddress, OnlyPlainHttpsAddresses) {
    EXPECT_TRUE(app::usableUploadAddress("https://"));
    EXPECT_TRUE(app::usableUploadAddress("https://bucket.example/x?sig=a%20b"));
    EXPECT_FALSE(app::usableUploadAddress("http://bucket.example/x"));
    EXPECT_FALSE(app::usableUploadAddress("https:/"));
    EXPECT_FALSE(app::usableUploadAddress("HTTPS://bucket.example/x"));
    EXPECT_FALSE(app::usableUploadAddress("https://a/x\r\nX-Injected: 1"));
    EXPECT_FALSE(app::usableUploadAddress("https://a/x\nb"));
    EXPECT_FALSE(app::usableUploadAddress("https://a/x b"));
    // The explicit length 11 keeps the zero byte as the last character. Made from the literal
    // alone, the string would stop before it and the case would test nothing.
    EXPECT_FALSE(app::usableUploadAddress(std::string("https://a/\0b", 11)));
    EXPECT_FALSE(app::usableUploadAddress("https://a/\x7F"));
    EXPECT_TRUE(app::usableUploadAddress("https://" + std::string(app::kUploadAddressLimit - 8, 'a')));
    EXPECT_FALSE(app::usableUploadAddress("https://" + std::string(app::kUploadAddressLimit - 7, 'a')));
}

TEST(UploadReport, TheThreeStepsAgainstALoopbackService) {
    Service service(goodService());
    ASSERT_TRUE(service.server->running()) << service.server->error();
    const std::string origin = service.origin();

    // The word "fallback" must not show up in the requests: crash.txt has a Version line, and its
    // value is used instead.
    const app::UploadResult result = app::uploadReport(service.crash(), "fallback", nullptr, service.settings);
    EXPECT_TRUE(result.sent);
    EXPECT_TRUE(result.answered);
    EXPECT_EQ(result.crashId, "4051");

    const auto requests = service.server->requests();
    ASSERT_EQ(requests.size(), 3u);
    const std::string& archive = requests[1].body;
    // The size announced in the first request is that of the body put in the second, so the
    // archive has to be complete before the first request goes out. The plus sign in the version
    // must be sent as %2B, since a bare one can be read as a space.
    EXPECT_EQ(requests[0].target, "/api/getCrashUploadUrl?database=Orvane&appName=Orvane&appVersion=1.0%20beta%2B2"
                                  "&crashPostSize=" +
                                      std::to_string(archive.size()));
    EXPECT_EQ(requests[0].headers.at("user-agent"), "Orvane");
    EXPECT_EQ(requests[1].headers.at("content-type"), "application/octet-stream");
    ASSERT_GE(archive.size(), 4u);
    EXPECT_EQ(archive.substr(0, 4), "PK\x03\x04");
    // A zip archive stores its file names uncompressed, so a plain search of the bytes finds them.
    EXPECT_NE(archive.find("orvane.dmp"), std::string::npos);
    EXPECT_NE(archive.find("crash.txt"), std::string::npos);

    const std::string md5 = app::md5Hex(bytesOf(archive));
    // The boundary is worked out from the MD5 and not drawn at random, so the test can rebuild the
    // whole commit body and compare it byte for byte.
    const std::string boundary = app::commitBoundary(md5);
    EXPECT_EQ(requests[2].headers.at("content-type"), "multipart/form-data; boundary=" + boundary);
    EXPECT_EQ(requests[2].body,
              ts2::multipartBody(app::commitForm("1.0 beta+2", origin + "/upload/abc?sig=1", md5), boundary));
}

TEST(UploadReport, FailuresEndTheStepsEarly) {
    struct Case {
        std::string name;
        std::string url; // the step-one answer's url
        int putStatus;
        std::string commit; // the commit's answer
        bool sent, answered;
        std::size_t requests;
        std::string crashId;
    };
    const Case cases[] = {
        {"plain http", "http://127.0.0.1/upload/abc?sig=1", 200, "{}", false, true, 1, ""},
        {"line break", "ORIGIN/upload/abc?sig=1\r\nX: y", 200, "{}", false, true, 1, ""},
        {"put refused", "ORIGIN/upload/abc?sig=1", 500, "{}", false, true, 2, ""},
        {"no crash id", "ORIGIN/upload/abc?sig=1", 200, R"({"crashId": null})", true, true, 3, ""},
        {"bare https", "https://", 200, "{}", false, false, 1, ""},
    };
    for (const Case& c : cases) {
        Service service([&](const HttpRequest& r) -> HttpReply {
            if (r.method == "GET") {
                std::string url = c.url;
                // The server's port isn't known when the table is written, so ORIGIN stands for it
                // and is replaced from the request's own Host header.
                if (url.rfind("ORIGIN", 0) == 0) url = ts2::test::originOf(r) + url.substr(6);
                std::string escaped;
                // Raw line breaks aren't allowed inside a JSON string. Sent as escapes, they
                // become real line breaks again when the answer is read, which is what the address
                // check has to catch.
                for (char ch : url) escaped += ch == '\r' ? "\\r" : ch == '\n' ? "\\n" : std::string(1, ch);
                return {200, "{\"url\": \"" + escaped + "\"}"};
            }
            if (r.method == "PUT") return {c.putStatus, ""};
            return {200, c.commit};
        });
        ASSERT_TRUE(service.server->running()) << service.server->error();
        const app::UploadResult result = app::uploadReport(service.crash(), "v", nullptr, service.settings);
        EXPECT_EQ(result.sent, c.sent) << c.name;
        EXPECT_EQ(result.answered, c.answered) << c.name;
        EXPECT_EQ(result.crashId, c.crashId) << c.name;
        EXPECT_EQ(service.server->requests().size(), c.requests) << c.name;
    }
}

TEST(UploadReport, NothingIsSentWithoutADumpOrAService) {
    Service service(goodService());
    ASSERT_TRUE(service.server->running()) << service.server->error();
    std::filesystem::remove(service.crash() / "orvane.dmp");
    app::UploadResult result = app::uploadReport(service.crash(), "v", nullptr, service.settings);
    EXPECT_FALSE(result.sent);
    EXPECT_FALSE(result.answered);
    EXPECT_TRUE(service.server->requests().empty());

    // Puts a dump back, so that the missing service address is the one reason left for sending
    // nothing.
    ts2::test::writeFile(service.crash() / "orvane.dmp", bytesOf("MDMP"));
    app::ReportSettings none;
    result = app::uploadReport(service.crash(), "v", nullptr, none);
    EXPECT_FALSE(result.answered);
    EXPECT_TRUE(service.server->requests().empty());
}

// The connection fails while it is being set up, so the server records no request and the result
// counts as unanswered.
TEST(UploadReport, CertificatesAreVerified) {
    Service service(goodService());
    ASSERT_TRUE(service.server->running()) << service.server->error();
    app::ReportSettings untrusted = service.settings;
    untrusted.caFile.clear(); // the system's authorities don't know the test's certificate
    const app::UploadResult result = app::uploadReport(service.crash(), "v", nullptr, untrusted);
    EXPECT_FALSE(result.sent);
    EXPECT_FALSE(result.answered);
    EXPECT_TRUE(service.server->requests().empty());
}

TEST(UploadReport, CancelDuringThePutEndsWithoutACommit) {
    // Declared before the service because the handler refers to it, so it outlives the server.
    std::atomic<bool> release{false};
    Service service([&](const HttpRequest& r) -> HttpReply {
        if (r.method == "PUT") {
            // Holds the put open until the test releases it, or for 200 times 50 ms, about 10
            // seconds, so a failing test can't hang for good.
            for (int i = 0; i < 200 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return {200, ""};
        }
        return goodService()(r);
    });
    ASSERT_TRUE(service.server->running()) << service.server->error();
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
        // Waits until the server has seen the second request, the put, so the cancel falls in the
        // middle of it.
        for (int i = 0; i < 400 && service.server->requests().size() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        // The flag is set before the abort, so uploadReport already finds it when the broken-off
        // request returns.
        cancel = true;
        app::abortCurrentRequest();
    });
    const app::UploadResult result = app::uploadReport(service.crash(), "v", &cancel, service.settings);
    release = true;
    canceller.join();
    EXPECT_FALSE(result.sent);
    EXPECT_FALSE(result.answered);
    EXPECT_EQ(service.server->requests().size(), 2u);
    // Back at 0, so a later abort finds no finished request to act on.
    EXPECT_EQ(app::currentRequest.load(), 0u);
}

} // namespace

namespace {

TEST(HttpsRequest, LongAnswersAreCutAfterOneMebibyteAndOnlyHttpsIsSent) {
    Service service([](const HttpRequest&) { return HttpReply{201, std::string(3 << 20, 'a')}; });
    ASSERT_TRUE(service.server->running()) << service.server->error();
    const auto answer =
        app::httpsRequest("GET", service.origin() + "/big", "X-Test: 1\r\n", {}, service.settings.caFile);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 201);
    // The server sends 3 MiB. Reading stops some way past 1 MiB and not exactly there, so the test
    // checks a range.
    EXPECT_GT(answer->body.size(), std::size_t(1) << 20);
    EXPECT_LT(answer->body.size(), std::size_t(3) << 20);
    ASSERT_EQ(service.server->requests().size(), 1u);
    EXPECT_EQ(service.server->requests()[0].headers.at("x-test"), "1");

    std::string plain = service.origin();
    // Replaces the five letters of "https" with "http" and keeps the host and port.
    plain.replace(0, 5, "http");
    EXPECT_FALSE(app::httpsRequest("GET", plain + "/x", {}, {}, service.settings.caFile));
    EXPECT_FALSE(app::httpsRequest("DELETE", service.origin() + "/x", {}, {}, service.settings.caFile));
    EXPECT_EQ(service.server->requests().size(), 1u);
}

} // namespace
