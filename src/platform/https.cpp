/*
 * Performs one blocking HTTPS request on a fresh curl handle. httpsRequest first refuses what it
 * won't send, then sets the options, runs the transfer and turns its outcome into an answer or
 * nothing. During curl_easy_perform, libcurl calls back on the same thread: onData gathers the
 * body in a Reading on httpsRequest's stack, and onProgress asks the caller's function whether to
 * stop. An HTTP error such as 404 still counts as an answer.
 */
#include "platform/https.hpp"

#include <curl/curl.h>

#include <memory>

namespace ts2::platform {

namespace {

struct Reading {
    std::vector<std::byte> body;
    std::size_t limit = 0;
    bool full = false;
};

// The limit is tested before a piece is added, so the body can pass it: with a limit of 10, a
// first piece of 16 bytes is kept whole and the next one ends the transfer. Taking fewer bytes
// than offered makes libcurl fail with CURLE_WRITE_ERROR; `full` marks that this was intended.
std::size_t onData(char* data, std::size_t size, std::size_t count, void* user) {
    auto& reading = *static_cast<Reading*>(user);
    if (reading.body.size() > reading.limit) {
        reading.full = true;
        return 0; // ends the transfer; the answer so far stands
    }
    const auto* bytes = reinterpret_cast<const std::byte*>(data);
    reading.body.insert(reading.body.end(), bytes, bytes + size * count);
    return size * count;
}

// A result other than 0 makes libcurl end the transfer with an error, which becomes no answer. An
// empty function is tested first, since calling it would throw.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& aborted = *static_cast<const std::function<bool()>*>(user);
    return aborted && aborted() ? 1 : 0;
}

bool startsWithHttps(std::string_view address) {
    constexpr std::string_view scheme = "https://";
    if (address.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = address[i];
        if ((c >= 'A' && c <= 'Z' ? char(c + 32) : c) != scheme[i]) return false;
    }
    return true;
}

void initialiseOnce() {
    // The function-local static makes threads that arrive together wait for one initialisation,
    // which is over before any of them makes a handle.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

} // namespace

std::optional<HttpsAnswer> httpsRequest(std::string_view verb, const std::string& address,
                                        const std::vector<std::string>& headers, std::span<const std::byte> body,
                                        const HttpsOptions& options, const std::function<bool()>& aborted) {
    if (!startsWithHttps(address)) return std::nullopt;
    if (verb != "GET" && verb != "PUT" && verb != "POST") return std::nullopt;
    if (body.size() > 0xFFFFFFFFu) return std::nullopt;
    initialiseOnce();
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return std::nullopt;
    CURL* c = curl.get();

    curl_slist* list = nullptr;
    // The body goes in one piece; a wait for "100 Continue" would only add a round trip.
    for (const std::string& line : headers) list = curl_slist_append(list, line.c_str());
    // A name with nothing after its colon tells libcurl to leave out the header it would add
    // itself.
    list = curl_slist_append(list, "Expect:");
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(list, &curl_slist_free_all);

    Reading reading;
    reading.limit = options.bodyLimit;
    // libcurl keeps bare pointers to the header list, `reading` and `aborted`, so all three must
    // outlive the transfer. The low-speed time takes whole seconds and is rounded up: 1500 ms
    // gives 2. NOPROGRESS must be 0, or onProgress is never called.
    bool ok = curl_easy_setopt(c, CURLOPT_URL, address.c_str()) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_USERAGENT, options.userAgent.c_str()) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(options.timeoutMs)) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long((options.timeoutMs + 999) / 1000)) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_HTTPHEADER, list) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &onData) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_WRITEDATA, &reading) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &onProgress) == CURLE_OK &&
              curl_easy_setopt(c, CURLOPT_XFERINFODATA, &aborted) == CURLE_OK;
    if (ok && !options.caFile.empty()) ok = curl_easy_setopt(c, CURLOPT_CAINFO, options.caFile.c_str()) == CURLE_OK;
    if (ok && verb != "GET") {
        // PUT is sent as a POST with another verb. The body isn't copied, and its size is given
        // because it may hold zero bytes; an empty body passes "" since a null pointer would make
        // libcurl ask a read callback for data.
        ok = curl_easy_setopt(c, CURLOPT_POST, 1L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.empty() ? "" : reinterpret_cast<const char*>(body.data())) ==
                 CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size())) == CURLE_OK;
        if (ok && verb == "PUT") ok = curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT") == CURLE_OK;
    }
    if (!ok) return std::nullopt;

    const CURLcode result = curl_easy_perform(c);
    // A transfer that onData cut off at the limit still yields its status and the body so far.
    if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && reading.full)) return std::nullopt;
    HttpsAnswer answer;
    long status = 0;
    if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0 && status < 1000)
        answer.status = static_cast<std::int32_t>(status);
    answer.body = std::move(reading.body);
    return answer;
}

} // namespace ts2::platform
