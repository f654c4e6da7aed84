/*
 * Pulls a string out of JSON text by searching for the quoted key rather than parsing the
 * structure, so nesting is ignored and a key matches at any depth. From the colon on, the value is
 * unescaped one character at a time up to its closing quote. An empty result can also be a
 * genuinely empty string.
 */
#include "formats/json_string.hpp"

namespace ts2 {

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

} // namespace

std::string jsonStringValue(std::string_view json, std::string_view key) {
    std::string needle;
    needle.reserve(key.size() + 2);
    needle.append(1, '"').append(key).append(1, '"');
    std::size_t at = json.find(needle);
    std::size_t i = 0;
    for (;;) {
        if (at == std::string_view::npos) return {};
        i = at + needle.size();
        while (i < json.size() && isJsonSpace(json[i])) ++i;
        if (i < json.size() && json[i] == ':') break;
        // Without a colon the match was not a key, for example a value with the same text.
        at = json.find(needle, at + 1);
    }
    ++i;
    while (i < json.size() && isJsonSpace(json[i])) ++i;
    if (i >= json.size() || json[i] != '"') return {};
    ++i;
    std::string value;
    while (i < json.size()) {
        const char c = json[i++];
        if (c == '"') return value;
        if (c != '\\') {
            value += c;
            continue;
        }
        if (i >= json.size()) break;
        const char e = json[i++];
        switch (e) {
        case 'b': value += '\b'; break;
        case 'f': value += '\f'; break;
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        case 't': value += '\t'; break;
        case 'u':
            if (json.size() - i < 4) {
                value += 'u';
            } else {
                int code = 0;
                for (int k = 0; k < 4; ++k) code = code * 16 + hexDigit(json[i + k]);
                i += 4;
                if (code <= 127) value += static_cast<char>(code);
            }
            break;
        default: value += e; break;
        }
    }
    return {};
}

} // namespace ts2
