/*
 * Converts UTF-8 text, or a path's UTF-8 text, to Windows-1252 bytes through iconv. Each call
 * opens its own converter, and text that doesn't convert whole ends in an exception, so a partial
 * name never comes back.
 */
#include "platform/ansi_text.hpp"

#include "platform/utf8_path.hpp"

#include <cerrno>
#include <iconv.h>
#include <memory>
#include <system_error>

namespace ts2::platform {

namespace {

struct IconvCloser {
    void operator()(void* handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};

[[noreturn]] void refuse() {
    throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence),
                            "a name can't be written in the ANSI code page");
}

} // namespace

std::string ansiFromUtf8(std::string_view utf8) {
    const iconv_t opened = iconv_open("WINDOWS-1252", "UTF-8");
    if (opened == reinterpret_cast<iconv_t>(-1))
        throw std::system_error(errno, std::generic_category(), "the ANSI code page isn't available");
    // Closes the converter on every way out, the throw from refuse included.
    const std::unique_ptr<void, IconvCloser> handle(opened);
    // Every character takes at most one byte in the code page.
    std::string out(utf8.size(), '\0');
    std::string in(utf8);
    char* inAt = in.data();
    std::size_t inLeft = in.size();
    char* outAt = out.data();
    std::size_t outLeft = out.size();
    if (iconv(opened, &inAt, &inLeft, &outAt, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) refuse();
    // An "é" is two bytes in UTF-8 and one here, so outLeft ends at 1 and the string shrinks from
    // 2 to 1.
    out.resize(out.size() - outLeft);
    return out;
}

std::string ansiFromPath(const std::filesystem::path& path) { return ansiFromUtf8(utf8FromPath(path)); }

} // namespace ts2::platform
