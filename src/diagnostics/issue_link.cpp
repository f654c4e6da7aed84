#include "diagnostics/issue_link.hpp"

#include "diagnostics/redaction.hpp"

#include <fmt/format.h>

#include <vector>

namespace ts2::crash {

namespace {

bool keptInQuery(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Characters, not bytes: UTF-8 continuation bytes don't count.
std::size_t characters(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

void wrapLine(std::string_view line, std::size_t width, std::string& out) {
    std::vector<std::string_view> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t space = line.find(' ', start);
        if (space == std::string_view::npos) {
            if (start < line.size()) pieces.push_back(line.substr(start));
            break;
        }
        pieces.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    std::size_t lineLength = 0;
    for (std::string_view piece : pieces) {
        const std::size_t length = characters(piece);
        if (lineLength > 0) {
            if (lineLength + 1 + length > width) {
                out += '\n';
                lineLength = 0;
            } else {
                out += ' ';
                ++lineLength;
            }
        }
        out.append(piece);
        lineLength += length;
    }
}

} // namespace

std::string issuePageAddress() {
    std::string page = ts2::log::environmentUtf8("ORVANE_ISSUE_PAGE");
#ifdef ORVANE_ISSUE_PAGE_ADDRESS
    if (page.empty()) page = ORVANE_ISSUE_PAGE_ADDRESS;
#endif
    return page;
}

std::string percentEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (keptInQuery(c))
            out += ch;
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

std::string wrapText(std::string_view text, std::size_t width) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t start = 0;;) {
        const std::size_t feed = text.find('\n', start);
        wrapLine(text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start), width,
                 out);
        if (feed == std::string_view::npos) break;
        out += '\n';
        start = feed + 1;
    }
    return out;
}

} // namespace ts2::crash
