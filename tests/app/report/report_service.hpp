#pragma once
// A crash folder and a loopback crash-collection service with the settings that point at it.

#include "app/report/report_upload.hpp"

#include "loopback_https.hpp"
#include "support/temp_folder.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ts2::test {

inline std::vector<std::byte> bytesOf(std::string_view s) {
    std::vector<std::byte> out(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) out[i] = std::byte(static_cast<unsigned char>(s[i]));
    return out;
}

inline std::string readText(const std::filesystem::path& path) {
    const std::vector<std::byte> bytes = readFile(path);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A crash folder, a server and the settings that point at it.
struct Service {
    TempFolder folder;
    std::unique_ptr<LoopbackHttps> server;
    app::ReportSettings settings;

    std::string crashName;

    explicit Service(LoopbackHttps::Handler handler, std::string crashFolderName = "crash")
        : crashName(std::move(crashFolderName)) {
        ::setenv("NO_PROXY", "127.0.0.1", 1);
        ::setenv("no_proxy", "127.0.0.1", 1);
        std::filesystem::create_directory(crash());
        ts2::test::writeFile(crash() / "orvane.dmp", bytesOf("MDMP the dump"));
        ts2::test::writeFile(crash() / "crash.txt", bytesOf("Orvane crashed\n\nVersion: 1.0 beta+2\n"));
        server = std::make_unique<LoopbackHttps>(folder / "ca.pem", std::move(handler));
        settings.service = server->origin() + "/api/";
        settings.caFile = (folder / "ca.pem").string();
    }
    std::filesystem::path crash() const { return folder / crashName; }
    std::string origin() const { return server->origin(); }
};

// "https://" and the host the request was sent to.
inline std::string originOf(const HttpRequest& r) {
    const auto host = r.headers.find("host");
    return "https://" + (host == r.headers.end() ? std::string() : host->second);
}

// The service as it should be: an upload address (slashes escaped), the put, the commit.
inline LoopbackHttps::Handler goodService(std::string commitAnswer = R"({"crashId": 4051})") {
    return [commitAnswer](const HttpRequest& r) -> HttpReply {
        if (r.method == "GET" && r.target.rfind("/api/getCrashUploadUrl?", 0) == 0) {
            std::string url = originOf(r) + "/upload/abc?sig=1";
            std::string escaped;
            for (char c : url) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
            return {200, R"({"ok": "url", "url" : ")" + escaped + "\"}"};
        }
        if (r.method == "PUT" && r.target == "/upload/abc?sig=1") return {200, ""};
        if (r.method == "POST" && r.target == "/api/commitS3CrashUpload") return {200, commitAnswer};
        return {404, ""};
    };
}

} // namespace ts2::test
