/*
 * Turns a crash folder into the bytes and form fields of an upload. The files are read whole under
 * a size limit, the version is taken from the crash text, both buffers are scrubbed in place, and
 * only then are they moved into archive entries, so no unscrubbed copy gets that far. The digest
 * of the finished archive then feeds both the commit form and the boundary that separates its
 * fields.
 */
#include "app/report/report_archive.hpp"

#include "diagnostics/redaction.hpp"
#include "platform/digest.hpp"

#include <cstdio>
#include <memory>
#include <system_error>

namespace app {

namespace {

// The line feed in front ties the match to the start of a line: "\nOS Version: 10" doesn't match,
// and neither does a version on the very first line.
constexpr std::string_view kVersionLine = "\nVersion: ";
constexpr std::size_t kVersionLimit = 64;

} // namespace

std::optional<std::vector<std::byte>> readWholeFile(const std::filesystem::path& path, std::uint64_t limit) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    // Checked before anything is allocated, so an oversized file costs no memory. A missing file
    // ends here too, through `ec`.
    if (ec || size > limit) return std::nullopt;
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return std::nullopt;
    std::vector<std::byte> bytes(static_cast<std::size_t>(size));
    // A file that shrank since its size was taken gives nothing; one that grew is cut at the old
    // size. An empty file gives an empty vector, not nothing.
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return std::nullopt;
    return bytes;
}

std::string reportVersion(std::span<const std::byte> crashText, std::string_view fallback) {
    const std::string_view text(reinterpret_cast<const char*>(crashText.data()), crashText.size());
    const std::size_t at = text.find(kVersionLine);
    if (at == std::string_view::npos) return std::string(fallback);
    const std::string_view rest = text.substr(at + kVersionLine.size());
    // "\nVersion: 1.4\r\n" gives "1.4". When no line end follows, the rest of the text is the
    // value, and the length check below decides whether it is used.
    const std::string_view value = rest.substr(0, rest.find_first_of("\r\n"));
    if (value.empty() || value.size() > kVersionLimit) return std::string(fallback);
    return std::string(value);
}

std::optional<CrashFolderContents> readCrashFolder(const std::filesystem::path& folder,
                                                   std::string_view fallbackVersion) {
    std::optional<std::vector<std::byte>> dump = readWholeFile(folder / "orvane.dmp", kDumpLimit);
    if (!dump) return std::nullopt;
    CrashFolderContents contents;
    contents.version = std::string(fallbackVersion);
    contents.dump = std::move(*dump);
    // The crash text is optional: without it the report goes out with the dump alone and the
    // fallback version.
    contents.crashText = readWholeFile(folder / "crash.txt", kCrashTextLimit);
    if (contents.crashText) contents.version = reportVersion(*contents.crashText, fallbackVersion);
    const ts2::log::Redaction redaction = ts2::log::currentUserRedaction();
    // Must come before reportEntries, which moves these same buffers into the archive.
    ts2::log::redactBytes(contents.dump, redaction);
    if (contents.crashText) ts2::log::redactBytes(*contents.crashText, redaction);
    return contents;
}

std::vector<ts2::ZipEntry> reportEntries(CrashFolderContents&& contents) {
    std::vector<ts2::ZipEntry> entries;
    entries.push_back({"orvane.dmp", std::move(contents.dump)});
    if (contents.crashText) entries.push_back({"crash.txt", std::move(*contents.crashText)});
    // A moved-from optional still holds a value, so it is emptied by hand to show that the text is
    // gone.
    contents.crashText.reset();
    return entries;
}

std::string md5Hex(std::span<const std::byte> bytes) {
    const auto digest = ts2::platform::md5(bytes);
    if (!digest) return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (std::byte b : *digest) {
        const auto v = std::to_integer<unsigned>(b);
        // High half first: the byte 0x3F becomes "3f".
        hex += kDigits[v >> 4];
        hex += kDigits[v & 0xF];
    }
    return hex;
}

FormFields commitForm(std::string_view version, std::string_view uploadAddress, std::string_view archiveMd5) {
    return {
        {"database", "Orvane"},           {"appName", "Orvane"}, {"appVersion", std::string(version)},
        {"crashType", "Windows.Native"},  {"crashTypeId", "1"},  {"s3key", std::string(uploadAddress)},
        {"md5", std::string(archiveMd5)},
    };
}

std::string commitBoundary(std::string_view archiveMd5) {
    // 16 fixed characters and up to 16 digits make 32 at most, within the 70 a multipart boundary
    // may have. An empty digest leaves the fixed part alone.
    return "----OrvaneReport" + std::string(archiveMd5.substr(0, 16));
}

} // namespace app

namespace ts2 {

std::string multipartBody(const std::vector<std::pair<std::string, std::string>>& fields, std::string_view boundary) {
    std::string body;
    // Nothing is escaped, so callers must keep quotes and line ends out of the names and the
    // boundary out of the values. The fields are written in the order of the vector.
    for (const auto& [name, value] : fields) {
        body += "--";
        body += boundary;
        body += "\r\nContent-Disposition: form-data; name=\"";
        body += name;
        body += "\"\r\n\r\n";
        body += value;
        body += "\r\n";
    }
    // The closing boundary has two more dashes at its end; without them the receiver would wait
    // for another field.
    body += "--";
    body += boundary;
    body += "--\r\n";
    return body;
}

} // namespace ts2
