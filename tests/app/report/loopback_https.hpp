#pragma once
// A small HTTPS server for tests: a thread on 127.0.0.1 with a self-signed certificate made at
// start, serving one connection at a time until it is stopped, a request count is reached or
// its time is up. The TLS side comes from the system's libssl, found at run time.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ts2::test {

struct HttpRequest {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

struct HttpReply {
    int status = 200;
    std::string body;
};

class LoopbackHttps {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    // `certificateFile` receives the certificate (PEM), to be trusted as the only authority.
    LoopbackHttps(const std::filesystem::path& certificateFile, Handler handler, int maxRequests = 16,
                  std::chrono::seconds lifetime = std::chrono::seconds(60));
    ~LoopbackHttps();
    LoopbackHttps(const LoopbackHttps&) = delete;
    LoopbackHttps& operator=(const LoopbackHttps&) = delete;

    // False when the server couldn't start (no libssl, no socket); the reason is in error().
    bool running() const { return port_ != 0; }
    const std::string& error() const { return error_; }
    // "https://127.0.0.1:<port>"
    std::string origin() const;
    std::vector<HttpRequest> requests() const;

private:
    void serve();
    void serveOne(int socket);

    Handler handler_;
    int maxRequests_;
    std::chrono::steady_clock::time_point deadline_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::string error_;
    void* context_ = nullptr;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
    std::thread thread_;
};

} // namespace ts2::test
