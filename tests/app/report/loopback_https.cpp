#include "loopback_https.hpp"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <csignal>
#include <cstdio>
#include <memory>

namespace ts2::test {

namespace {

// The few libssl calls the server makes, looked up in the library that libcurl already loaded.
struct Ssl {
    // TLS objects are plain void pointers here, so no libssl header is needed; the X509 and
    // EVP_PKEY types come from libcrypto, which is called directly.
    const void* (*serverMethod)() = nullptr;
    void* (*contextNew)(const void*) = nullptr;
    void (*contextFree)(void*) = nullptr;
    int (*useCertificate)(void*, X509*) = nullptr;
    int (*usePrivateKey)(void*, EVP_PKEY*) = nullptr;
    void* (*sslNew)(void*) = nullptr;
    void (*sslFree)(void*) = nullptr;
    int (*setFd)(void*, int) = nullptr;
    int (*accept)(void*) = nullptr;
    int (*read)(void*, void*, int) = nullptr;
    int (*write)(void*, const void*, int) = nullptr;
    int (*shutdown)(void*) = nullptr;
    // True only when the library opened and every name below was found; the pointers may be called
    // only then.
    bool loaded = false;

    Ssl() {
        // The handle is never closed, so the pointers stay valid until the process ends.
        void* lib = dlopen("libssl.so.3", RTLD_NOW | RTLD_GLOBAL);
        if (lib == nullptr) return;
        bool all = true;
        // Taking the pointer by reference lets decltype supply its exact signature for the cast.
        // One missing name turns `all` false for good.
        auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            all = all && fn != nullptr;
        };
        get(serverMethod, "TLS_server_method");
        get(contextNew, "SSL_CTX_new");
        get(contextFree, "SSL_CTX_free");
        get(useCertificate, "SSL_CTX_use_certificate");
        get(usePrivateKey, "SSL_CTX_use_PrivateKey");
        get(sslNew, "SSL_new");
        get(sslFree, "SSL_free");
        get(setFd, "SSL_set_fd");
        get(accept, "SSL_accept");
        get(read, "SSL_read");
        get(write, "SSL_write");
        get(shutdown, "SSL_shutdown");
        loaded = all;
    }
};

const Ssl& ssl() {
    static const Ssl s;
    return s;
}

// Passes the certificate as both issuer and subject because it signs itself. The "hash" value is
// computed from the public key, so the key must be set before this is called.
void addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext != nullptr) {
        // The certificate stores its own copy, so the extension made here still has to be freed.
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

} // namespace

LoopbackHttps::LoopbackHttps(const std::filesystem::path& certificateFile, Handler handler, int maxRequests,
                             std::chrono::seconds lifetime)
    : handler_(std::move(handler)), maxRequests_(maxRequests), deadline_(std::chrono::steady_clock::now() + lifetime) {
    // A client that gives up mid-answer must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    if (!ssl().loaded) {
        error_ = "libssl.so.3 can't be loaded";
        return;
    }
    // The smart pointers free both on every return. The TLS context takes its own references, so
    // it outlives them.
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    const std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
    if (!key || !cert) {
        error_ = "no key or certificate";
        return;
    }
    // Version numbers count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // The issuer is a copy of the subject, so this has to follow the CN entry.
    X509_set_issuer_name(cert.get(), name);
    // CA:TRUE and keyCertSign let a client accept this certificate as its own authority;
    // digitalSignature covers the handshake.
    addExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    // The client connects by address, and host checks compare that with an IP entry, not a DNS
    // name.
    addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1");
    addExtension(cert.get(), NID_subject_key_identifier, "hash");
    // The signature covers all the fields above, so nothing in the certificate may change after
    // it.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
        error_ = "the certificate can't be signed";
        return;
    }
    std::FILE* out = std::fopen(certificateFile.c_str(), "w");
    if (out == nullptr || PEM_write_X509(out, cert.get()) != 1) {
        if (out != nullptr) std::fclose(out);
        error_ = "the certificate can't be written";
        return;
    }
    std::fclose(out);

    context_ = ssl().contextNew(ssl().serverMethod());
    if (context_ == nullptr || ssl().useCertificate(context_, cert.get()) != 1 ||
        ssl().usePrivateKey(context_, key.get()) != 1) {
        error_ = "no TLS context";
        return;
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free one; getsockname below reads back which.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error_ = "no listening socket";
        return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

LoopbackHttps::~LoopbackHttps() {
    // An idle thread sees the flag within one 50 ms poll. A connection already being served is
    // finished first, so the join can take longer.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
    if (context_ != nullptr) ssl().contextFree(context_);
}

std::string LoopbackHttps::origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::vector<HttpRequest> LoopbackHttps::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackHttps::serve() {
    // The limits are checked only between connections. Every accepted connection counts, even one
    // whose handshake fails.
    for (int served = 0; served < maxRequests_ && !stop_ && std::chrono::steady_clock::now() < deadline_;) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) continue;
        // Bounds each wait on the socket, so a silent client can't hold the thread for good.
        timeval timeout{5, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        serveOne(socket);
        ::close(socket);
        ++served;
    }
}

void LoopbackHttps::serveOne(int socket) {
    const Ssl& s = ssl();
    void* connection = s.sslNew(context_);
    if (connection == nullptr) return;
    // Frees only the TLS object; the descriptor stays open and serve() closes it.
    const std::unique_ptr<void, void (*)(void*)> guard(connection, s.sslFree);
    if (s.setFd(connection, socket) != 1 || s.accept(connection) != 1) return;

    std::string data;
    char buffer[16384];
    std::size_t headEnd;
    // The head may arrive in several pieces, and the blank line may be split between two, so the
    // whole text is searched after each read.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const int n = s.read(connection, buffer, sizeof buffer);
        if (n <= 0 || data.size() > 65536) return;
        data.append(buffer, std::size_t(n));
    }
    HttpRequest request;
    const std::string head = data.substr(0, headEnd);
    std::size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const std::size_t space1 = first.find(' ');
    const std::size_t space2 = first.find(' ', space1 + 1);
    // For "GET /x HTTP/1.1" the spaces are at 3 and 6, so the target is the 6 - 3 - 1 = 2
    // characters from 4: "/x".
    request.method = first.substr(0, space1);
    request.target = first.substr(space1 + 1, space2 - space1 - 1);
    while (lineEnd != std::string::npos && lineEnd < head.size()) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::size_t valueStart = colon + 1;
        while (valueStart < line.size() && line[valueStart] == ' ') ++valueStart;
        // Lower-case names make the content-length lookup work however the client writes it. A
        // repeated header replaces the earlier value.
        request.headers[lower(line.substr(0, colon))] = line.substr(valueStart);
    }
    std::size_t length = 0;
    if (auto it = request.headers.find("content-length"); it != request.headers.end()) length = std::stoul(it->second);
    // The last read may have brought part of the body along; it starts after the four bytes of the
    // blank line.
    request.body = data.substr(headEnd + 4);
    while (request.body.size() < length && length <= (64u << 20)) {
        const int n = s.read(connection, buffer, sizeof buffer);
        if (n <= 0) return;
        request.body.append(buffer, std::size_t(n));
    }
    {
        // Recorded before the reply is written, so a client that has its answer finds the request
        // in requests(). The lock ends before the handler runs.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    const HttpReply reply = handler_(request);
    const std::string answer = "HTTP/1.1 " + std::to_string(reply.status) +
                               " X\r\nContent-Length: " + std::to_string(reply.body.size()) +
                               "\r\nConnection: close\r\n\r\n" + reply.body;
    s.write(connection, answer.data(), int(answer.size()));
    s.shutdown(connection);
}

} // namespace ts2::test
