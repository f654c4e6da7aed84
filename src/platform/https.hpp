#pragma once
// One HTTPS request through libcurl: https only, certificates verified, proxies taken from the
// environment, no redirects followed. Failures come back as no answer, never as exceptions.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::platform {

struct HttpsAnswer {
    // The status code; 0 when it couldn't be read.
    std::int32_t status = 0;
    std::vector<std::byte> body;
};

struct HttpsOptions {
    std::string userAgent;
    // Certificate authorities to trust instead of the system's; empty for the system's.
    std::string caFile;
    // For resolving and connecting, and for any stretch of 30 s without a byte moving.
    std::int64_t timeoutMs = 30000;
    // Reading stops once the body holds more than this.
    std::size_t bodyLimit = 1 << 20;
};

// Sends the request and reads the answer. `verb` is "GET", "PUT" or "POST"; `headers` are whole
// header lines without line ends; `aborted`, when set, is asked several times a second and ends
// the request with no answer once it holds. Nothing is sent for an address that is not https.
std::optional<HttpsAnswer> httpsRequest(std::string_view verb, const std::string& address,
                                        const std::vector<std::string>& headers, std::span<const std::byte> body,
                                        const HttpsOptions& options, const std::function<bool()>& aborted);

} // namespace ts2::platform
