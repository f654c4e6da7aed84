/*
 * Uploads one crash folder in three requests: a GET asks the service for an upload address, a PUT
 * sends the archive there, and a POST commits it with the archive's digest. A step starts only
 * when the one before it was answered with status 200. Each request has its own number, by which
 * another thread can end it: abortCurrentRequest moves the number from currentRequest to
 * abortedRequest, and the running request finds it there. Between requests the caller's cancel
 * flag does that work.
 */
#include "app/report/report_upload.hpp"

#include "app/report/report_archive.hpp"
#include "diagnostics/issue_link.hpp"
#include "diagnostics/redaction.hpp"
#include "platform/https.hpp"

#include <chrono>
#include <thread>

namespace app {

// The number of the request under way, 0 for none.
std::atomic<std::uint64_t> currentRequest{0};

namespace {

// The request that a cancel ended; a request stops as soon as it sees its own number here.
std::atomic<std::uint64_t> abortedRequest{0};
// Raised before use, so the first request is 1 and 0 stays free to mean "none".
std::atomic<std::uint64_t> requestCounter{0};

constexpr std::string_view kDatabase = "Orvane";
constexpr std::string_view kAppName = "Orvane";

std::string setting(const char* variable, const char* built) {
    std::string value = ts2::log::environmentUtf8(variable);
    // The environment goes before the built-in value; an empty variable counts as unset, so it
    // can't switch the built-in value off.
    if (value.empty() && built != nullptr) value = built;
    return value;
}

// "A: 1\r\nB: 2\r\n" gives "A: 1" and "B: 2". Empty lines are dropped, and a last line without a
// line end is kept.
std::vector<std::string> headerLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find("\r\n");
        std::string_view line = text.substr(0, end);
        if (!line.empty()) lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 2);
    }
    return lines;
}

std::span<const std::byte> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

std::string_view textOf(const std::vector<std::byte>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool isCancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(); }

} // namespace

ReportSettings reportSettings() {
#ifdef ORVANE_REPORT_SERVICE_ADDRESS
    const char* service = ORVANE_REPORT_SERVICE_ADDRESS;
#else
    const char* service = nullptr;
#endif
#ifdef ORVANE_REPORT_CA
    const char* ca = ORVANE_REPORT_CA;
#else
    const char* ca = nullptr;
#endif
    return {setting("ORVANE_REPORT_SERVICE", service), setting("ORVANE_REPORT_CA_FILE", ca),
            ts2::crash::issuePageAddress()};
}

void abortCurrentRequest() {
    // Taking the number and clearing it in one step means a second cancel finds 0 and does
    // nothing.
    const std::uint64_t taken = currentRequest.exchange(0);
    if (taken != 0) abortedRequest.store(taken);
}

std::optional<HttpResponse> httpsRequest(std::string_view verb, const std::string& address, std::string_view headerText,
                                         std::span<const std::byte> body, const std::string& caFile) {
    const std::uint64_t id = ++requestCounter;
    // Set before the request starts, so that a cancel can find it from its first moment on.
    currentRequest.store(id);
    ts2::platform::HttpsOptions options;
    options.userAgent = "Orvane";
    options.caFile = caFile;
    // Compares with this request's own number, so an abort meant for an earlier request doesn't
    // stop this one, and abortedRequest never needs clearing.
    const std::function<bool()> aborted = [id] { return abortedRequest.load() == id; };
    auto answer = ts2::platform::httpsRequest(verb, address, headerLines(headerText), body, options, aborted);
    std::uint64_t expected = id;
    // Clears the number only while it is still this request's; after an abort it is 0 already, and
    // a newer request's number is left alone.
    currentRequest.compare_exchange_strong(expected, 0);
    // An answer that came in together with the abort is dropped, so a cancelled request looks like
    // one without an answer.
    if (!answer || aborted()) return std::nullopt;
    return HttpResponse{answer->status, std::move(answer->body)};
}

bool usableUploadAddress(std::string_view address) {
    if (address.size() <= 7 || address.size() > kUploadAddressLimit || address.substr(0, 8) != "https://") return false;
    for (char ch : address) {
        const auto c = static_cast<unsigned char>(ch);
        // Refuses spaces, line ends and other control characters. The unsigned type matters: where
        // char is signed, bytes from 0x80 up would be negative and be refused too.
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

UploadResult uploadReport(const std::filesystem::path& folder, std::string_view version,
                          const std::atomic<bool>* cancel) {
    return uploadReport(folder, version, cancel, reportSettings());
}

UploadResult uploadReport(const std::filesystem::path& folder, std::string_view version,
                          const std::atomic<bool>* cancel, const ReportSettings& settings) {
    UploadResult result;
    std::optional<CrashFolderContents> contents = readCrashFolder(folder, version);
    if (!contents) return result;
    // Copied before the contents are moved away; the question and the commit form must name the
    // same version.
    const std::string reportedVersion = contents->version;
    std::vector<ts2::ZipEntry> entries = reportEntries(std::move(*contents));
    contents.reset();
    const std::vector<std::byte> archive = ts2::storedZip(entries);
    if (archive.empty()) return result;

    using ts2::crash::percentEncode;
    // The method's name is joined straight to the service address, so that setting has to bring
    // its own final slash.
    const std::string ask = settings.service + "getCrashUploadUrl?database=" + percentEncode(kDatabase) +
                            "&appName=" + percentEncode(kAppName) + "&appVersion=" + percentEncode(reportedVersion) +
                            "&crashPostSize=" + std::to_string(archive.size());
    const auto first = httpsRequest("GET", ask, {}, {}, settings.caFile);
    // Any status counts as an answer; sendReport uses this to tell a busy service from a missing
    // connection.
    result.answered = first.has_value();
    std::string uploadAddress;
    // With any other status the address stays empty, and the check below turns it down.
    if (first && first->status == 200) uploadAddress = ts2::jsonStringValue(textOf(first->body), "url");
    // The address goes into a request line and a form value: nothing may break out of them.
    if (!usableUploadAddress(uploadAddress) || isCancelled(cancel)) return result;

    // The archive holds its own copy of the data, so a dump of up to 256 MiB need not stay in
    // memory twice during the upload.
    entries.clear();
    entries.shrink_to_fit();
    const auto put =
        httpsRequest("PUT", uploadAddress, "Content-Type: application/octet-stream\r\n", archive, settings.caFile);
    if (!put || put->status != 200) {
        result.answered = put.has_value();
        return result;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // No request runs during the pause, so abortCurrentRequest has nothing to end; this flag is
    // what keeps a cancelled report from being committed.
    if (isCancelled(cancel)) return result;

    // Taken over the same bytes that the PUT sent, so that the digest matches what was stored.
    const std::string digest = md5Hex(archive);
    const std::string boundary = commitBoundary(digest);
    const std::string form = ts2::multipartBody(commitForm(reportedVersion, uploadAddress, digest), boundary);
    const auto commit = httpsRequest("POST", settings.service + "commitS3CrashUpload",
                                     "Content-Type: multipart/form-data; boundary=" + boundary + "\r\n", bytesOf(form),
                                     settings.caFile);
    result.answered = commit.has_value();
    // The report counts as sent on the status alone; an answer without an id leaves crashId empty.
    if (commit && commit->status == 200) {
        result.sent = true;
        result.crashId = crashIdOf(textOf(commit->body));
    }
    return result;
}

std::string crashIdOf(std::string_view answer) {
    // Not a JSON parser: it finds the quoted name, then the next colon, then the digits.
    // {"crashId": "123"} and {"crash_id":123} both give "123"; a value that doesn't start with a
    // digit gives an empty id.
    std::size_t at = answer.find("\"crashId\"");
    if (at == std::string_view::npos) at = answer.find("\"crash_id\"");
    if (at == std::string_view::npos) return {};
    std::size_t i = answer.find(':', at);
    if (i == std::string_view::npos) return {};
    ++i;
    while (i < answer.size() && (answer[i] == ' ' || answer[i] == '"')) ++i;
    // Twenty digits hold the largest unsigned 64-bit number; any digits after that are cut off.
    std::string id;
    while (i < answer.size() && answer[i] >= '0' && answer[i] <= '9' && id.size() < 20) id += answer[i++];
    return id;
}

} // namespace app
