// The Downloads index reader on any bytes: it never reads past them, and
// whatever it accepts writes back to bytes that read the same.
#include "content/downloads_index.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <system_error>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    std::vector<ts2::content::ScannedPackage> list;
    try {
        list = ts2::content::readDownloadsIndex(bytes);
    } catch (const std::system_error&) {
        return 0; // a path that is not UTF-8
    }
    const std::vector<std::byte> written = ts2::content::writeDownloadsIndex(list);
    const std::vector<ts2::content::ScannedPackage> again = ts2::content::readDownloadsIndex(written);
    if (again.size() != list.size()) std::abort();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (again[i].path != list[i].path || again[i].entries.size() != list[i].entries.size() ||
            again[i].fileSize != list[i].fileSize || again[i].writeTime != list[i].writeTime)
            std::abort();
    if (ts2::content::writeDownloadsIndex(again) != written) std::abort();
    return 0;
}
